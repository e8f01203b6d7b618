#include "rtl/tools/network/kivnet.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../../agent/KvaProcess.h"
#include "../../../support/HostManagers.h"
#include "../../../support/TestPaths.h"
#include "../TempLog.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/debug/Profiler.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

TEST(KivnetVersions, BuildComparePackAndPrint) {
    struct Case {
        TVersionInfo a, b;
        int32_t expected;
    } cases[] = {
        {Version(5, 2, 156, 1), Version(5, 2, 156, 9), 0},
        {Version(5, 2, 156, 0), Version(4, 9, 999, 0), 1},
        {Version(5, 2, 156, 0), Version(5, 4, 1, 0), -2},
        {Version(5, 2, 150, 0), Version(5, 2, 156, 0), -6},
        // Parts too far apart for their difference keep its sign.
        {Version(INT32_MAX, 0, 0, 0), Version(-1, 0, 0, 0), INT32_MAX},
        {Version(5, INT32_MIN, 0, 0), Version(5, 1, 0, 0), INT32_MIN},
        {Version(5, 2, INT32_MIN, 0), Version(5, 2, INT32_MAX, 0), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a.major << "." << c.a.minor << "." << c.a.release;
    EXPECT_EQ(VersionToNumber(5, 2, 156), 0x0502009Cu);
    EXPECT_EQ(VersionInfoToNumber(Version(5, 2, 156, 77)), 84017308u);
    EXPECT_EQ(VersionNumberToString(84017308u), "5.2.156");
    EXPECT_EQ(VersionInfoToString(Version(5, 2, 156, 77)), "5.2.156");
    // A release above 65535 spills into the minor byte when packed and is cut when printed.
    EXPECT_EQ(VersionToNumber(5, 2, 65536 + 7), 0x05030007u);
    EXPECT_EQ(VersionNumberToString(VersionToNumber(5, 2, 65536 + 7)), "5.3.7");
}

uint32_t FixedParam(const char* name, char* buffer, uint32_t bufferSize) {
    const std::string value = std::string("value of ") + name;
    const uint32_t n = std::min<uint32_t>(bufferSize, static_cast<uint32_t>(value.size()));
    std::memcpy(buffer, value.data(), n);
    return n;
}

TEST(KivnetHostInfo, AnswersOnlyIUnknownAndNeverWritesThroughNil) {
    THostInfo host;
    void* out = &host;
    EXPECT_EQ(host.QueryInterface(IUnknown::IID, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&host));
    EXPECT_EQ(host.QueryInterface(IOutputStream::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(host.QueryInterface(IUnknown::IID, nullptr), E_POINTER);
    EXPECT_EQ(host.QueryInterface(IOutputStream::IID, nullptr), E_POINTER);
}

TEST(KivnetHostInfo, ParametersComeFromTheHook) {
    THostInfo host;
    char buffer[8];
    EXPECT_EQ(host.GetParamValue("database.dir", buffer, sizeof buffer), 0u);
    GetParamValue = &FixedParam;
    ASSERT_EQ(host.GetParamValue("x", buffer, sizeof buffer), 8u);
    EXPECT_EQ(std::string(buffer, 8), "value of");
    GetParamValue = nullptr;
}

TEST(KivnetHostInfo, ThreadNamesAndSectionsReachTheProfiler) {
    THostInfo host;
    static const char kSection[] = "Connection::Send";
    const std::string ansiName = StringToAnsi("Поток отправки");
    host.SetCurrentThreadName(ansiName.c_str());
    host.ProfilerEnter(kSection);
    host.ProfilerLeave();
    bool found = false;
    for (const TThreadStat& stat : PullStatistics()) {
        if (stat.ThreadID != static_cast<uint32_t>(gettid())) continue;
        found = true;
        EXPECT_EQ(stat.ThreadName, "Поток отправки");
        ASSERT_EQ(stat.Root->GetChildren().size(), 1u);
        EXPECT_EQ(stat.Root->GetChildren()[0].Key, kSection);
        EXPECT_EQ(stat.Root->GetChildren()[0].Node->Calls, 1u);
    }
    EXPECT_TRUE(found);
}

TEST(KivnetHostByteArrays, SixOperationsOnTheHostsArrays) {
    THostByteDynArrayManager arrays;
    const uint8_t data[] = {1, 2, 3, 4};
    struct AssignCase {
        const char* name;
        const void* data;
        int32_t size;
        std::vector<uint8_t> expected;
    } assigns[] = {
        {"bytes", data, 4, {1, 2, 3, 4}}, {"a leading part", data, 2, {1, 2}}, {"nil data", nullptr, 4, {}},
        {"zero size", data, 0, {}},       {"negative size", data, -1, {}},
    };
    for (const AssignCase& c : assigns) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> v = {9, 9, 9, 9, 9, 9};
        arrays.Assign(v, c.data, c.size);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(arrays.GetLength(v), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(arrays.GetBytes(v), c.expected.empty() ? nullptr : v.data());
    }

    // Copy takes another array's bytes; the source stays as it was, and a copy onto itself keeps it.
    const std::vector<uint8_t> source = {7, 8};
    std::vector<uint8_t> target = {1};
    arrays.Copy(target, source);
    EXPECT_EQ(target, source);
    target[0] = 0;
    EXPECT_EQ(source[0], 7);
    arrays.Copy(target, target);
    EXPECT_EQ(target, (std::vector<uint8_t>{0, 8}));
    arrays.Copy(target, std::vector<uint8_t>());
    EXPECT_TRUE(target.empty());

    // SetLength keeps the first bytes and zeroes new ones; 0 empties.
    std::vector<uint8_t> v = {5, 6, 7};
    uint8_t* bytes = arrays.SetLength(v, 5);
    ASSERT_EQ(bytes, v.data());
    EXPECT_EQ(v, (std::vector<uint8_t>{5, 6, 7, 0, 0}));
    arrays.SetLength(v, 1);
    EXPECT_EQ(v, (std::vector<uint8_t>{5}));
    EXPECT_EQ(arrays.SetLength(v, 0), nullptr);
    EXPECT_TRUE(v.empty());

    v = {1, 2};
    arrays.Clear(v);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 0u) << "a cleared array keeps no storage";
    EXPECT_EQ(arrays.GetBytes(v), nullptr);
}

size_t NetManagers() {
    size_t n = 0;
    for (const TMemoryUsage& usage : GetMemoryUsages()) n += usage.name == "net";
    return n;
}

// The text of the binding's failure, or "session" when it made one.
std::string Outcome(TSessionParams& params) {
    try {
        return CreateKivoraSession(params) ? "session" : "nil";
    } catch (const KivoraNetException& e) {
        return e.Message();
    }
}

std::string StandIn(const char* variant) { return kivtest::BuildDir() + "/tests/kivnet_standin/" + variant; }

// The stand-in of the variant as it is mapped into the process; nil when it is not.
void* Mapped(const char* variant) {
    return dlopen((StandIn(variant) + "/libkivnet.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
}

int32_t Counter(void* module, const char* name) { return *static_cast<int32_t*>(dlsym(module, name)); }

// Each case names the folder to load from; a failed load or start leaves nothing loaded.
class KivnetBinding : public ::testing::Test {
protected:
    void TearDown() override {
        if (!loaded) {
            EXPECT_EQ(TryGetClassNameFunc, nullptr);
        }
    }
    bool loaded = false;
    test::TempLog log;
    TSessionParams params;
};

TEST_F(KivnetBinding, MissingLibraryTellsTheSystemError) {
    const size_t managers = NetManagers();
    SetNetLibraryFolder(log.Dir());
    try {
        CreateKivoraSession(params);
        FAIL() << "a session without a library";
    } catch (const KivoraNetException& e) {
        EXPECT_EQ(e.Message(), "Ошибка при загрузке kivnet.dll, 2");
        EXPECT_NE(exception2string(e).find("libkivnet.so"), std::string::npos) << exception2string(e);
    }
    EXPECT_EQ(NetManagers(), managers);
}

// Only a full path is loaded: a relative folder would let the current folder decide which
// library runs, even when a loadable one lies there.
TEST_F(KivnetBinding, RelativeFolderIsNeverLoaded) {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir((kivtest::BuildDir() + "/tests/kivnet_standin").c_str()), 0);
    SetNetLibraryFolder("full");
    const std::string outcome = Outcome(params);
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(outcome, "Ошибка при загрузке kivnet.dll, 2");
}

TEST_F(KivnetBinding, LibraryWithoutStartUpIsTheWrongVersion) {
    const size_t managers = NetManagers();
    SetNetLibraryFolder(StandIn("noexports"));
    EXPECT_EQ(Outcome(params), "Неверная версия kivnet.dll");
    EXPECT_EQ(NetManagers(), managers);
}

// The library is started, then found without its session export and given up: the next call
// starts it again, on a new memory manager. A started library is never unmapped (its threads and
// the host's callbacks may still point into it), so its state lives on.
TEST_F(KivnetBinding, LibraryWithoutSessionExportIsStartedAndGivenUp) {
    const size_t managers = NetManagers();
    SetNetLibraryFolder(StandIn("nosession"));
    EXPECT_EQ(Outcome(params), "Неверная версия kivnet.dll");
    EXPECT_EQ(NetManagers(), managers + 1);
    EXPECT_EQ(Outcome(params), "Неверная версия kivnet.dll");
    EXPECT_EQ(NetManagers(), managers + 2);
    void* module = Mapped("nosession");
    ASSERT_NE(module, nullptr) << "the started library was unmapped";
    EXPECT_EQ(Counter(module, "initializeCalls"), 2);
    dlclose(module);
}

// Last: a library that made a session stays loaded for the rest of the process.
TEST_F(KivnetBinding, ZSessionIsMadeOnALibraryStartedOnce) {
    SetLogFileName(log.Dir() + "Журнал é.log");
    SetNetLibraryFolder(StandIn("full"));
    ComPtr<IKivoraSession> first = CreateKivoraSession(params);
    ComPtr<IKivoraSession> second = CreateKivoraSession(params);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_NE(TryGetClassNameFunc, nullptr);

    void* module = Mapped("full");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Counter(module, "initializeCalls"), 1);
    EXPECT_EQ(Counter(module, "sessionCalls"), 2);
    // The template as the log has it, in UTF-8.
    EXPECT_STREQ(static_cast<const char*>(dlsym(module, "logTemplate")), (log.Dir() + "Журнал é").c_str());
    first.Reset();
    second.Reset();
    EXPECT_EQ(Counter(module, "sessionRefs"), 0);
    dlclose(module);
    loaded = true;
}

// Runs one echo of text through a new synchronous executor of the session.
std::string Echo(IKivoraSession& session, const std::string& text, std::string& errorText) {
    ISyncExecutor* raw = nullptr;
    session.CreateSyncExecutor(&raw);
    ComPtr<ISyncExecutor> executor = ComPtr<ISyncExecutor>::Attach(raw);
    if (!executor) return "no executor";
    TRequestHeader header;
    header.RequestID = 60001;
    std::vector<uint8_t> result;
    IError* error = nullptr;
    executor->ExecuteBytes(header, std::vector<uint8_t>(text.begin(), text.end()), result, &error);
    errorText = error ? error->GetMessage() : "";
    if (error) error->Release();
    return std::string(result.begin(), result.end());
}

ComPtr<IConnection> ConnectionOf(IKivoraSession& session) {
    IConnection* raw = nullptr;
    session.GetConnection(&raw);
    return ComPtr<IConnection>::Attach(raw);
}

TConnectionParams OpenParams(const std::string& server) {
    TConnectionParams p;
    p.server_name = server.c_str();
    p.agent_name = "demo";
    p.user_name = "user";
    p.password = kva::test::kUserPassword;
    p.client_version = Version(5, 2, 156, 7);
    return p;
}

// The real library, last of all: once it made a session it stays loaded for the rest of the
// process. Its start is on the host's manager and logged under the host's template; a record of
// another size is refused before a session is made; then an online session logs in to kva, runs
// an echo and closes, and an offline one opens without a server and refuses requests.
TEST_F(KivnetBinding, ZzRealLibrarySessionRunsRequestsOnlineAndOffline) {
    if (TryGetClassNameFunc) {
        loaded = true;
        GTEST_SKIP()
            << "a stand-in made a session earlier in this process and stays loaded; ctest runs each case alone";
    }
    // A folder name outside the ANSI code page reaches the library whole.
    const std::string folder = log.Dir() + "josé/";
    SetLogFileName(folder + "client.log");
    SetNetLibraryFolder(kivtest::ProgramDir());
    params.size = 24;
    EXPECT_EQ(Outcome(params), "Ошибка инициализации kivnet.dll");
    const std::vector<TMemoryUsage> usages = GetMemoryUsages();
    ASSERT_FALSE(usages.empty());
    EXPECT_EQ(usages.back().name, "net");
    EXPECT_GT(usages.back().count, 0u) << "the library's static objects live on the host's manager";

    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    params.size = sizeof(TSessionParams);
    params.string_manager = ComPtr<IStringManager>(&strings);
    params.byteDynArrayManager = ComPtr<IByteDynArrayManager>(&arrays);
    {
        kva::test::KvaProcess kva;
        ComPtr<IKivoraSession> session = CreateKivoraSession(params);
        ASSERT_TRUE(session);
        loaded = true;
        ComPtr<IConnection> connection = ConnectionOf(*session);
        ASSERT_TRUE(connection);
        const std::string server = "127.0.0.1:" + std::to_string(kva.Port());
        connection->Open(OpenParams(server));
        for (int i = 0; i < 2000 && connection->GetConnectionState() != 1; ++i) usleep(5000);
        ASSERT_EQ(connection->GetConnectionState(), 1);
        std::string errorText;
        EXPECT_EQ(Echo(*session, "эхо через библиотеку", errorText), "эхо через библиотеку");
        EXPECT_EQ(errorText, "");

        // An asynchronous request whose result comes as chunks.
        IAsyncExecutor* rawAsync = nullptr;
        session->CreateAsyncExecutor(&rawAsync);
        ComPtr<IAsyncExecutor> async = ComPtr<IAsyncExecutor>::Attach(rawAsync);
        ASSERT_TRUE(async);
        async->SetOptions(1);
        TRequestHeader header;
        header.RequestID = 60001;
        const std::string body = "кусками";
        async->Start(header, body.data(), static_cast<int32_t>(body.size()));
        IInputStream* chunk = nullptr;
        async->WaitChunkRequest(&chunk);
        ASSERT_NE(chunk, nullptr);
        char bytes[32] = {};
        EXPECT_EQ(chunk->Read(bytes, sizeof bytes), static_cast<int32_t>(body.size()));
        EXPECT_EQ(std::string(bytes), body);
        chunk->Release();

        // The server's properties, through the host's byte arrays.
        std::vector<uint8_t> properties;
        IError* error = nullptr;
        EXPECT_TRUE(session->GetServerProperties(properties, &error));
        EXPECT_EQ(error, nullptr);
        // kva's items: 1 its name, 2 the properties version.
        EXPECT_NE(std::string(properties.begin(), properties.end()).find("kva"), std::string::npos);
        session->Close();
        EXPECT_EQ(connection->GetConnectionState(), 0);
    }

    params.sessionType = static_cast<TSessionType>(1);
    ComPtr<IKivoraSession> offline = CreateKivoraSession(params);
    ASSERT_TRUE(offline);
    ComPtr<IConnection> connection = ConnectionOf(*offline);
    connection->Open(OpenParams("127.0.0.1:1"));
    int32_t state = -1;
    char text[64];
    connection->GetErrorMessage(state, text, sizeof text);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text, "Соединение установлено");
    std::string errorText;
    EXPECT_EQ(Echo(*offline, "x", errorText), "");
    EXPECT_EQ(errorText, "Подключение к серверу невозможно");
    // The session's own requests fail with the offline text and the operation's name.
    std::vector<uint8_t> properties;
    IError* error = nullptr;
    EXPECT_FALSE(offline->GetServerProperties(properties, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Соединение с сервером не активно");
    EXPECT_STREQ(error->GetExtraText(), "Session::GetServerProperties");
    error->Release();
    TRequestHeader header;
    header.RequestID = 115;
    error = nullptr;
    offline->PostRequest(header, "x", 1, std::string(), &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetExtraText(), "Session::PostRequest [115]");
    error->Release();
    offline->Close();
}

}  // namespace
}  // namespace kiv
