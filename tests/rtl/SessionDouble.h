// A session for the code that reads the server's password rules: its login ("user", id 40) and a
// node storage holding the content of the server settings node 2 (or failing with an error), with
// a kernel that hands it out.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../support/NullSessionOperations.h"
#include "KernelDouble.h"
#include "rtl/core/Users.h"
#include "rtl/tools/TaggedIO.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv::test {

class ErrorDouble : public TImplements<TInterfacedObject, IError> {
public:
    const char* GetText() noexcept override { return "node 2 cannot be read"; }
    const char* GetMessage() noexcept override { return "Нет доступа"; }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }
};

// A node storage that holds the content of node 2 (or fails with an error) and counts the reads.
class NodesStorageDouble : public TImplements<TInterfacedObject, INodesStorage> {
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
    bool GetTranslatedContent(double, std::vector<uint8_t>&, IError**) noexcept override { return false; }
    bool SetContent(double, int64_t&, const void*, uint32_t, IError**) noexcept override { return false; }
    int32_t GetContentChangeNo(double) noexcept override { return 0; }
    void PrefetchContent(double) noexcept override {}
    void ClearCache() noexcept override {}
    bool GetAsyncContent(double, int32_t, IAsyncContent**, IError**) noexcept override { return false; }
    void SetContentOutOfDate(double) noexcept override {}
    void SetContentOutOfDate2(double) noexcept override {}
    void DumpCache(std::string&) noexcept override {}
    void GetConfigContent(double, std::vector<uint8_t>&) noexcept override {}
    void SetConfigContent(double, const void*, uint32_t) noexcept override {}
    int32_t GetPrefetchParams(double, bool, uint32_t&, uint32_t&) noexcept override { return 2; }
    void ContentPrefetched(double, double, bool, int64_t&, const void*, uint32_t) noexcept override {}
};

// A session without a connection: its login and its node storage.
class SessionDouble : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<NodesStorageDouble> storage{new NodesStorageDouble};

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
