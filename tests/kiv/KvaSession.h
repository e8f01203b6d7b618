// The process's one session of the real network library, logged in to a kva of the test: the
// library stays loaded for the whole executable, so a suite opens it once.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../agent/KvaProcess.h"
#include "../rtl/tools/TempLog.h"
#include "../support/HostManagers.h"
#include "../support/NullSessionOperations.h"
#include "../support/TestPaths.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// The client's log in log's folder and the library from the build; once, before the first session.
inline void UseKvaTestLibrary(TempLog& log) {
    SetLogFileName(log.Dir() + "client.log");
    SetNetLibraryFolder(kivtest::ProgramDir());
}

// A session of user once its login ended: logged in (connection state 1) or refused (2); nil when
// the library gives no session.
inline IKivoraSession* ConnectKvaSession(int port, kivtest::HostStrings& strings, THostByteDynArrayManager& arrays,
                                         const char* user, const char* password) {
    TSessionParams params;
    params.size = sizeof(TSessionParams);
    params.string_manager = ComPtr<IStringManager>(&strings);
    params.byteDynArrayManager = ComPtr<IByteDynArrayManager>(&arrays);
    IKivoraSession* session = CreateKivoraSession(params).Detach();
    if (!session) {
        ADD_FAILURE() << "no session";
        return nullptr;
    }
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    const std::string server = "127.0.0.1:" + std::to_string(port);
    TConnectionParams p;
    p.server_name = server.c_str();
    p.agent_name = "demo";
    p.user_name = user;
    p.password = password;
    p.client_version = Version(5, 2, 156, 7);
    connection->Open(p);
    for (int i = 0; i < 2000 && connection->GetConnectionState() != 1 && connection->GetConnectionState() != 2; ++i)
        usleep(5000);
    return session;
}
// A session of user, logged in (a test failure when the login does not end in time); nil when the
// library gives no session.
inline IKivoraSession* OpenKvaSession(int port, kivtest::HostStrings& strings, THostByteDynArrayManager& arrays,
                                      const char* user, const char* password) {
    IKivoraSession* session = ConnectKvaSession(port, strings, arrays, user, password);
    if (!session) return nullptr;
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (connection->GetConnectionState() != 1) ADD_FAILURE() << "not logged in to kva";
    return session;
}
inline IKivoraSession* OpenKvaSession(kva::test::KvaProcess& kva, kivtest::HostStrings& strings,
                                      THostByteDynArrayManager& arrays, const char* user, const char* password) {
    return OpenKvaSession(kva.Port(), strings, arrays, user, password);
}

// A suite against a kva of its own: the client's log in a test folder, kva with its demo
// database and the network library from the build, made before the suite's first test and
// undone after its last.
class KvaSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSuite({}); }
    // The suite's kva with its demo made with the arguments given (such as "--demo-buildup"),
    // started with the settings given (such as "--renewals DIR").
    static void StartSuite(const std::vector<std::string>& demoArguments,
                           const kva::test::KvaProcess::Settings& settings = {}) {
        log_ = new TempLog;
        UseKvaTestLibrary(*log_);
        kva_ = new kva::test::KvaProcess(settings, demoArguments);
    }
    static void TearDownTestSuite() {
        delete kva_;
        kva_ = nullptr;
        delete log_;
        log_ = nullptr;
    }
    // A new session of user, logged in; nil when the library gives none.
    static ComPtr<IKivoraSession> Login(const char* user, const char* password) {
        return ComPtr<IKivoraSession>::Attach(OpenKvaSession(*kva_, strings_, arrays_, user, password));
    }

    static inline TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
};

// The demo users' own nodes: kva's login answers them as the users' ids.
inline constexpr double kAdminNode = 30;
inline constexpr double kUserNode = 40;

// A datamodel named description as a form stores it, a root and one data source (kind 2, uid 2
// under the root) of table, read through the data node filter when it is not 0 (a search; of
// filterKind 48 or 49 a calculated table or a query run by the server), opened on session: the
// source's rows are loaded once it returns. Closed and released by the caller.
inline ComPtr<IDatamodel> OpenTableDatamodel(IKivoraSession& session, const std::string& description, double table,
                                             double filter = 0, int32_t filterKind = 0) {
    ComPtr<IDatamodel> datamodel;
    session.CreateDatamodel(0, description.c_str(), 0, datamodel.Put());
    if (!datamodel) {
        ADD_FAILURE() << "no datamodel";
        return datamodel;
    }
    datamodel->SetFlags(1);
    TMemoryTaggedWriter w;
    w.PutInt(3, 1);
    w.PutInt(2, 0);
    w.PutInt(3, 2);
    w.PutInt(2, -1);
    w.PutInt(1, 2);
    w.PutDouble(151, table);
    if (filterKind != 0) w.PutInt(43, filterKind);
    if (filter != 0) {
        w.PutEmpty(25);
        w.PutDouble(151, filter);
    }
    const std::vector<uint8_t> bytes = w.ToByteArray();
    ComPtr<IError> error;
    datamodel->Load(bytes.data(), static_cast<int32_t>(bytes.size()), error.Put());
    CheckError(error);
    datamodel->SetActive(true, error.Put());
    CheckError(error);
    // The source loads when its rows are first asked for.
    ComPtr<IDbRowset> rowset;
    datamodel->GetRowset(2, rowset.Put());
    if (rowset)
        rowset->GetRowCount();
    else
        ADD_FAILURE() << "no rowset of the source";
    return datamodel;
}

// The real session with another node-content storage in front of its own (nil: its own).
class TStorageSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<IKivoraSession> real;
    ComPtr<INodesStorage> storage;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { real->CreateSyncExecutor(out); }
    void GetConnection(IConnection** out) noexcept override { real->GetConnection(out); }
    void GetNodesStorage(INodesStorage** out) noexcept override {
        if (!storage) return real->GetNodesStorage(out);
        *out = storage.Get();
        storage->AddRef();
    }
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t* value) noexcept override {
        real->GetLoginInfo(id, name, size, value);
    }
};

}  // namespace kiv::test
