// The session: its identities and shared count, its connection's state codes, and its executors
// against kva and offline.
#include "kivnet/session/Session.h"

#include <gtest/gtest.h>

#include <future>

#include <thread>

#include "../SessionTestSupport.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/SyncExecutor.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/Streams_intf.h"

namespace {

using kivnet::Session;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class SessionTest : public kivtest::SessionTest {
protected:
    kiv::ComPtr<kiv::IConnection> Connection() {
        kiv::IConnection* connection = nullptr;
        session_->GetConnection(&connection);
        return kiv::ComPtr<kiv::IConnection>::Attach(connection);
    }
    kiv::ComPtr<kiv::ISyncExecutor> Executor() {
        kiv::ISyncExecutor* executor = nullptr;
        session_->CreateSyncExecutor(&executor);
        return kiv::ComPtr<kiv::ISyncExecutor>::Attach(executor);
    }
};

TEST_F(SessionTest, AnswersExactlyTheFourPartIdentitiesOnEveryTable) {
    Session& session = Make(Session::kOffline);
    struct Case {
        const char* name;
        kiv::GUID iid;
        void* expected;
    } cases[] = {
        {"IUserSecurity", kiv::IUserSecurity::IID, static_cast<kiv::IUserSecurity*>(&session)},
        {"ISessionMonitor", kiv::ISessionMonitor::IID, static_cast<kiv::ISessionMonitor*>(&session)},
        {"IAssyncErrors", kiv::IAssyncErrors::IID, static_cast<kiv::IAssyncErrors*>(&session)},
        {"ILocalChangesNotificator", kiv::ILocalChangesNotificator::IID,
         static_cast<kiv::ILocalChangesNotificator*>(&session)},
        {"IUnknown", kiv::IUnknown::IID, nullptr},
        {"IParamList", kiv::IParamList::IID, nullptr},
    };
    kiv::IUnknown* tables[] = {static_cast<kiv::IKivoraSession*>(&session), static_cast<kiv::IConnection*>(&session),
                               static_cast<kiv::IServerLog*>(&session)};
    for (kiv::IUnknown* table : tables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            void* out = &session;
            const uint32_t before = table->AddRef() - 1;
            table->Release();
            EXPECT_EQ(table->QueryInterface(c.iid, &out), c.expected ? kiv::S_OK : kiv::E_NOINTERFACE);
            EXPECT_EQ(out, c.expected);
            // Granted: one more reference on the one count, whichever table it went through.
            EXPECT_EQ(table->AddRef() - 1, before + (c.expected ? 1u : 0u));
            table->Release();
            if (c.expected) static_cast<kiv::IUnknown*>(static_cast<kiv::IUserSecurity*>(&session))->Release();
        }
    }
    EXPECT_EQ(session.QueryInterface(kiv::IUserSecurity::IID, nullptr), kiv::E_POINTER);
}

TEST_F(SessionTest, HandedConnectionSharesTheSessionsCount) {
    Session& session = Make(Session::kOffline);
    kiv::IConnection* connection = nullptr;
    session.GetConnection(&connection);
    ASSERT_EQ(connection, static_cast<kiv::IConnection*>(&session));
    EXPECT_EQ(session.AddRef(), 3u);
    EXPECT_EQ(connection->Release(), 2u);
    EXPECT_EQ(session.Release(), 1u);
}

TEST_F(SessionTest, InternalStatesMapToTheHostsCodesAndTexts) {
    struct Case {
        uint32_t internal;
        int32_t host;
        const char* text;
    } cases[] = {
        {kivnet::CS_NONE, 0, "Соединение не установлено"},
        {kivnet::CS_RECONNECT, 0, "Соединение не установлено"},
        {kivnet::CS_CONNECTED, 1, "Соединение установлено"},
        {kivnet::CS_STARTING, 3, "Установка соединения"},
        {kivnet::CS_CONNECTING, 3, "Установка соединения"},
        {3, 3, "Установка соединения"},
        {kivnet::CS_PROXY, 3, "Установка соединения"},
        {kivnet::CS_LOGIN, 4, "Аутентификация"},
        {kivnet::CS_ERROR, 2, "Ошибка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internal);
        EXPECT_EQ(kivnet::HostConnectionState(c.internal), c.host);
        EXPECT_STREQ(kivnet::HostConnectionStateText(c.host), c.text);
    }
}

TEST_F(SessionTest, OnlineSessionLogsInRunsRequestsAndCloses) {
    kva::test::KvaProcess kva;
    Session& session = Make(kiv::SessionType_Net);
    kiv::ComPtr<kiv::IConnection> connection = Connection();
    int32_t state = -1;
    char text[64];
    connection->GetErrorMessage(state, text, sizeof text);
    EXPECT_EQ(state, 0);
    EXPECT_STREQ(text, "Соединение не установлено");

    kivtest::OpenParams open;
    open.server = kivtest::Loopback(kva.Port());
    connection->Open(open.Get());
    ASSERT_TRUE(Reaches(*connection, 1)) << log->All();
    EXPECT_EQ(session.ClientVersion().build, 7);
    double userId = 0;
    int32_t loginValue = -1;
    char name[3] = {'x', 'x', 'x'};
    session.GetLoginInfo(&userId, name, sizeof name, &loginValue);
    EXPECT_NE(userId, 0);
    EXPECT_EQ(std::string(name), "us") << "the name is cut to the buffer";

    kiv::ComPtr<kiv::ISyncExecutor> executor = Executor();
    ASSERT_TRUE(executor);
    struct Case {
        const char* name;
        uint32_t command;
        std::string body;
        bool result;
        const char* reply;    // nullptr: no reply handed over
        const char* message;  // nullptr: no error
    } cases[] = {
        {"echo", 60001, "эхо", true, "эхо", nullptr},
        {"empty echo", 60001, "", true, "", nullptr},
        // A failure the server answered is told by the error; the result stays true.
        {"server error", 60003,
         kivnet::EncodeItems(
             {{1, kivnet::CompactTextFromUtf8("сбой")}, {2, kivnet::CompactTextFromUtf8("дополнение")}}),
         true, nullptr, "сбой"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::TRequestHeader header;
        header.RequestID = c.command;
        std::vector<uint8_t> result = Bytes("before");
        kiv::IError* error = reinterpret_cast<kiv::IError*>(&header);
        EXPECT_EQ(executor->ExecuteBytes(header, Bytes(c.body), result, &error), c.result);
        if (c.message) {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error->GetMessage(), c.message);
            EXPECT_STREQ(error->GetExtraText(), "дополнение");
            error->Release();
            EXPECT_EQ(Text(result), "before");
        } else {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(Text(result), c.reply);
        }
    }

    // Execute hands the request itself over, an input stream over the reply.
    kiv::TRequestHeader header;
    header.RequestID = 60001;
    kiv::IUnknown* stream = nullptr;
    kiv::IError* error = nullptr;
    executor->Execute(header, "поток", static_cast<int32_t>(std::strlen("поток")), &stream, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(stream, nullptr);
    char reply[32] = {};
    EXPECT_EQ(static_cast<kiv::IInputStream*>(stream)->Read(reply, sizeof reply),
              static_cast<int32_t>(std::strlen("поток")));
    EXPECT_STREQ(reply, "поток");
    stream->Release();

    session.Close();
    EXPECT_EQ(connection->GetConnectionState(), 0);
    EXPECT_NE(log->All().find("Close Session"), std::string::npos);
    // A closed session refuses at posting; only the error tells the failure.
    std::vector<uint8_t> result;
    EXPECT_TRUE(executor->ExecuteBytes(header, Bytes("x"), result, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Подключение к серверу невозможно");
    error->Release();
    session_->Release();
    session_ = nullptr;
}

// The waits of Close on a recording clock: a queue that stays busy costs its bound of a second
// (200 looks 5 ms apart), the hand-over to the I/O threads 200 ms, an offline session nothing.
std::vector<uint32_t> g_pauses;
void RecordPause(uint32_t ms) { g_pauses.push_back(ms); }
constexpr size_t kCloseRounds = 200;

std::vector<uint32_t> BusyRoundsThenHandOver() {
    std::vector<uint32_t> pauses(kCloseRounds, 5);
    pauses.push_back(200);
    return pauses;
}

TEST_F(SessionTest, CloseWaitsItsRoundsOnTheInjectedClock) {
    enum Owner { kNobody, kThisSession, kAnotherSession };
    struct Case {
        const char* name;
        int32_t type;
        Owner stuck;  // whose request awaits its result while the session closes
        std::vector<uint32_t> pauses;
    } cases[] = {
        {"idle network session", kiv::SessionType_Net, kNobody, {200}},
        {"busy queue", kiv::SessionType_Net, kThisSession, BusyRoundsThenHandOver()},
        {"another session's request", kiv::SessionType_Net, kAnotherSession, {200}},
        {"offline session", Session::kOffline, kThisSession, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pauses.clear();
        Session& session = Make(c.type, &RecordPause);
        auto* stuck = new kivtest::PlainRequest;
        stuck->AddRef();  // kept in the queue through Close's freeing
        if (c.stuck != kNobody) {
            stuck->SetRoute(c.stuck == kThisSession ? session.Route() : kivnet::NewRequestRoute());
            adt::MutexLock lock(kivnet::QueueLock(), "test");
            kivnet::AwaitingQueue().Add(*stuck, false);
        }
        session.Close();
        EXPECT_EQ(g_pauses, c.pauses);
        EXPECT_EQ(session.GetConnectionState(), 0);
        if (c.stuck != kNobody) {
            adt::MutexLock lock(kivnet::QueueLock(), "test");
            kivnet::AwaitingQueue().Remove(*stuck);
        }
        stuck->Release();
        stuck->Destroy();
        session.Release();
        session_ = nullptr;
        kivnet::SetRequestsAccepted(true);
    }
}

// Two network sessions of one process against one kva, each logged in.
class TwoSessions : public SessionTest {
protected:
    kivnet::Session& Open(kivnet::Session& session) {
        kiv::IConnection* connection = nullptr;
        session.GetConnection(&connection);
        kivtest::OpenParams open;
        open.server = kivtest::Loopback(kva.Port());
        connection->Open(open.Get());
        EXPECT_TRUE(Reaches(*connection, 1)) << log->All();
        connection->Release();
        return session;
    }
    kivnet::Session& Second() {
        kiv::TSessionParams params;
        second_ = new kivnet::Session(params, kivtest::RoadTimings());
        return *second_;
    }
    void TearDown() override {
        if (second_) {
            second_->Close();
            second_->Release();
        }
        SessionTest::TearDown();
    }
    kva::test::KvaProcess kva;
    kivnet::Session* second_ = nullptr;
};

TEST_F(TwoSessions, ClosingOneLeavesTheOtherTakingRequests) {
    Open(Make(kiv::SessionType_Net));
    kivnet::Session& other = Open(Second());
    session_->Close();
    EXPECT_EQ(kivtest::Echo(other, "эхо"), "эхо");
    // The last open session's close still refuses requests from then on.
    other.Close();
    EXPECT_EQ(kivtest::Echo(other, "эхо"), "error: Подключение к серверу невозможно");
}

// An echo on no connection in particular (as the process-wide caches post their work), or its
// error; "still waiting" when it has not ended within the bound (the request is then cancelled).
std::string UnboundEcho(const std::string& text) {
    auto echo = std::async(std::launch::async, [&] {
        auto executor = kiv::ComPtr<kiv::ISyncExecutor>::Attach(new kivnet::SyncExecutor(0, kivnet::kAnyRoute));
        kiv::TRequestHeader header;
        header.RequestID = 60001;
        std::vector<uint8_t> result;
        kiv::IError* error = nullptr;
        executor->ExecuteBytes(header, std::vector<uint8_t>(text.begin(), text.end()), result, &error);
        if (!error) return std::string(result.begin(), result.end());
        const std::string message = error->GetMessage();
        error->Release();
        return "error: " + message;
    });
    if (echo.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return echo.get();
    kivnet::SendQueue().CancelAll();
    echo.wait();
    return "still waiting";
}

// A request bound to no connection, posted while no connection is open (the session went with
// its server down), ends at once as one bound to a closed connection does; the next session
// takes such requests again.
TEST_F(TwoSessions, AnUnboundRequestWhileNoConnectionIsOpenFailsAtOnce) {
    Open(Make(kiv::SessionType_Net));
    EXPECT_EQ(UnboundEcho("эхо"), "эхо");
    kva.Stop();
    session_->Release();
    session_ = nullptr;
    EXPECT_EQ(UnboundEcho("эхо"), "error: Подключение к серверу невозможно");
    kva.Restart();
    Open(Second());
    EXPECT_EQ(UnboundEcho("эхо"), "эхо");
}

TEST_F(TwoSessions, TheGeneratorKeepsALiveSessionsBlocksWhenAnotherGoes) {
    Open(Make(kiv::SessionType_Net));
    Open(Second());
    // The older session goes; the newer one, logged in with a template that asks for a block
    // (base 0), still serves the blocks.
    session_->Close();
    session_->Release();
    session_ = nullptr;
    EXPECT_GT(kivnet::GenerateUniqueNumberIdentifier(), 0);
}

TEST_F(TwoSessions, ASessionAfterAClosedOneConnectsAtOnce) {
    Open(Make(kiv::SessionType_Net));
    session_->Close();
    session_->Release();
    session_ = nullptr;
    const size_t before = log->Count();
    Open(Second());
    // A new session's first connect is no reconnect: no random pause before it.
    const std::vector<kivtest::LoggedLine> lines = log->Lines();
    for (size_t i = before; i < lines.size(); ++i) EXPECT_NE(lines[i].text, "random sleep");
}

// Close's rounds and pauses, slept for real: once the logging-out flag is set, the sending thread
// takes the connection down, so the wait for state 0 ends well before its bound.
std::vector<uint32_t> g_slept;
void SleepAndRecord(uint32_t ms) {
    g_slept.push_back(ms);
    kivnet::ClosingPause(ms);
}

TEST_F(TwoSessions, CloseOfALoggedInSessionWaitsOneRoundForTheConnectionToGo) {
    g_slept.clear();
    Open(Make(kiv::SessionType_Net, &SleepAndRecord));
    session_->Close();
    ASSERT_FALSE(g_slept.empty());
    EXPECT_EQ(g_slept.back(), 200u) << "the hand-over pause stays";
    EXPECT_LT(g_slept.size(), kCloseRounds / 2) << "rounds of 5 ms before the connection went: " << g_slept.size() - 1;
    EXPECT_EQ(session_->GetConnectionState(), 0);
}

TEST_F(SessionTest, OfflineSessionOpensWithoutServerAndRefusesRequests) {
    Session& session = Make(Session::kOffline);
    kiv::ComPtr<kiv::IConnection> connection = Connection();
    kivtest::OpenParams open;
    open.server = "127.0.0.1:1";
    connection->Open(open.Get());
    int32_t state = -1;
    char text[64];
    connection->GetErrorMessage(state, text, sizeof text);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text, "Соединение установлено");

    kiv::ComPtr<kiv::ISyncExecutor> executor = Executor();
    kiv::TRequestHeader header;
    header.RequestID = 60001;
    std::vector<uint8_t> result;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(executor->ExecuteBytes(header, Bytes("x"), result, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Подключение к серверу невозможно");
    error->Release();
    EXPECT_TRUE(result.empty());
    session.Close();
    EXPECT_NE(log->All().find("Close Session"), std::string::npos);
}

}  // namespace
