// A session for the code that reads the server's password rules: its login ("user", id 40), a
// node storage holding the content of the server settings node 2 (or failing with an error), an
// optional connection with the rules it announced, and the password check against the password it
// logged in with, with a kernel that hands it out.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/NullNodesStorageOperations.h"
#include "../support/NullSessionOperations.h"
#include "KernelDouble.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class ErrorDouble : public TImplements<TInterfacedObject, IError> {
public:
    const char* GetText() noexcept override { return "node 2 cannot be read"; }
    const char* GetMessage() noexcept override { return "Нет доступа"; }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }
};

// A node storage that holds the content of node 2 (or fails with an error) and counts the reads.
class NodesStorageDouble : public kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
public:
    std::vector<uint8_t> content;
    bool fail = false;
    int reads = 0;

    bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, IError** error,
                    uint32_t&) noexcept override {
        ++reads;
        *error = nullptr;
        if (nodeId != kServerSettingsNode) return false;
        if (fail) {
            *error = new ErrorDouble;
            (*error)->AddRef();
            return true;
        }
        stamp = 1;
        bytes = content;
        return true;
    }
};

// A node storage holding the contents of any nodes a test gives; other nodes fail with an error.
class ContentsStorageDouble : public NodesStorageDouble {
public:
    std::map<double, std::vector<uint8_t>> contents;
    bool GetContent(double nodeId, int64_t&, std::vector<uint8_t>& bytes, IError** error, uint32_t&) noexcept override {
        ++reads;
        *error = nullptr;
        const auto it = contents.find(nodeId);
        if (it == contents.end()) {
            *error = new ErrorDouble;
            (*error)->AddRef();
            return true;
        }
        bytes = it->second;
        return true;
    }
};

// A connection that only tells its connection information.
class ConnectionInfoDouble : public TImplements<TInterfacedObject, IConnection> {
public:
    TConnectionInfo info;

    void EnumerateAgents(const char*, IAgentEnumerator*, const char*, IError**) noexcept override {}
    void Open(const TConnectionParams&) noexcept override {}
    int32_t GetConnectionState() noexcept override { return 1; }
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override {
        state = 1;
        if (size > 0) buffer[0] = 0;
    }
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override { bytes.clear(); }
    void GetServerVersionInfo(TVersionInfo& version) noexcept override { version = {}; }
    bool GetPasswordRequestFlag() noexcept override { return false; }
    void SetPassword(const char*) noexcept override {}
    int32_t GetLoginValue80() noexcept override { return 0; }
    void GetConnectionInfo(TConnectionInfo& out) noexcept override { out = info; }
    void ValidateNeed() noexcept override {}
    void GetClientDataFolder(std::u16string& folder) noexcept override { folder.clear(); }
};

// A session (without a connection unless one is given): its login, its node storage and the check
// against its login password, whose calls it keeps.
class SessionDouble
    : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession, IUserSecurity>> {
public:
    ComPtr<NodesStorageDouble> storage{new NodesStorageDouble};
    ComPtr<ConnectionInfoDouble> connection;
    std::string loginPassword = "Старый-1";
    std::vector<std::string> checked;

    void GetConnection(IConnection** out) noexcept override {
        *out = connection.Get();
        if (*out) (*out)->AddRef();
    }
    bool CheckPassword(const char* password) noexcept override {
        checked.emplace_back(password ? password : "");
        return checked.back() == loginPassword;
    }
    bool IsPasswordHashSupported() noexcept override { return true; }
    int32_t GetPasswordHashSize() noexcept override { return 32; }
    int32_t GetSaltSize() noexcept override { return 16; }
    void MakeSalt(std::vector<uint8_t>& salt) noexcept override { salt.clear(); }
    void MakePasswordHash(std::vector<uint8_t>& hash, const char*, const char*,
                          const std::vector<uint8_t>&) noexcept override {
        hash.clear();
    }

    void GetNodesStorage(INodesStorage** out) noexcept override {
        *out = storage.Get();
        storage->AddRef();
    }
    void GetLoginInfo(double* userId, char* userName, int32_t size, int32_t*) noexcept override {
        if (userId) *userId = 40;
        if (userName && size > 0) std::strncpy(userName, "user", static_cast<size_t>(size - 1));
    }
};

class KernelWithSession : public TKernelDouble {
public:
    ComPtr<SessionDouble> session{new SessionDouble};
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
};

struct Rules {
    std::optional<int32_t> limit;
    std::optional<uint32_t> options;
    std::optional<std::string> realm;
};

inline std::vector<uint8_t> NodeContent(const Rules& rules) {
    TMemoryTaggedWriter writer;
    writer.PutInt(1, 77);  // an item the rules do not use
    if (rules.limit) writer.PutInt(2, *rules.limit);
    writer.PutAnsi(3, "skipped");
    if (rules.options) writer.PutSet(4, *rules.options);
    if (rules.realm) writer.PutAnsi(9, *rules.realm);
    return writer.ToByteArray();
}

}  // namespace kiv::test
