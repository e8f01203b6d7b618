#include "kivnet/connection/ServerConnection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "../../support/ScratchFolders.h"
#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/WireItems.h"

namespace {

using kivnet::ServerConnection;
using kivtest::FastTimings;
using kivtest::Loopback;
using kivtest::OpenParams;

constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";

class ServerConnectionTest : public ::testing::Test {
protected:
    // A network connection opened with the parameters; the kva's port unless the server is given.
    std::unique_ptr<ServerConnection> Open(OpenParams params) {
        if (params.server.empty()) params.server = Loopback(kva_.Port());
        auto connection = std::make_unique<ServerConnection>(0, 1372, FastTimings());
        connection->SetConnectionParams(params.Get());
        return connection;
    }

    kva::test::KvaProcess kva_;
};

TEST_F(ServerConnectionTest, LogsInAndResumesTheSessionOnTheNextConnect) {
    kivtest::CapturedLog log;
    auto c = Open({});
    EXPECT_EQ(c->GetConnectionState(), kivnet::CS_RECONNECT);
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->GetConnectionState(), kivnet::CS_CONNECTED);
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->Passes(), 1);
    EXPECT_EQ(c->LoginName(), "user");
    EXPECT_NE(c->LoginUserId(), 0.0);
    EXPECT_NE(c->SessionId(), 0.0);
    EXPECT_NE(c->LoginValue(), 0u);
    EXPECT_TRUE(c->CompressionAllowed());
    EXPECT_EQ(c->PackedServerVersion(), kivnet::MakeVersionNumber(5, 2, 2100));

    kiv::TConnectionInfo info;
    c->GetConnectionInfo(info);
    EXPECT_EQ(info.serverHost, "127.0.0.1");
    EXPECT_EQ(info.serverIP, Loopback(kva_.Port()));
    EXPECT_EQ(info.clientIP, "127.0.0.1");
    EXPECT_EQ(info.serverVersion, "5.2.2100");
    EXPECT_EQ(info.clientVersion, "5.2.156");
    EXPECT_EQ(info.serverAgentProcessID, static_cast<uint32_t>(kva_.Pid()));
    EXPECT_TRUE(info.sendCientLogAvailable);
    EXPECT_FALSE(info.FQDN.empty());

    // A reconnect presents the session and login value of the first login and keeps them.
    const double session = c->SessionId();
    const uint32_t loginValue = c->LoginValue();
    c->Disconnect();
    EXPECT_EQ(c->GetConnectionState(), kivnet::CS_NONE);
    EXPECT_TRUE(c->PasswordHeld());
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->SessionId(), session);
    EXPECT_EQ(c->LoginValue(), loginValue);

    EXPECT_FALSE(log.Contains(kva::test::kUserPassword));
    EXPECT_EQ(log.Find(adt::kLogInfo, "ConnectToServer: LoginOK").size(), 2u);
}

// The server's icon is kept from its login and given out whole; every connect call starts
// without one, so a server that sends none leaves none from an earlier one.
TEST_F(ServerConnectionTest, TheAgentIconIsTheLastLoginsOwn) {
    kiv::test::ScratchFolder folder;
    // Bytes of every value, a zero among them: the icon is binary, not a text.
    std::vector<uint8_t> icon = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0xFF};
    for (int i = 0; i < 300; ++i) icon.push_back(static_cast<uint8_t>(i * 7));
    folder.Write("agent.png", icon);
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--agent-icon", folder.Path("agent.png")};
    kva::test::KvaProcess withIcon(settings);

    OpenParams p;
    p.server = Loopback(withIcon.Port());
    auto c = Open(p);
    EXPECT_EQ(c->AgentIcon(), "") << "none before the first login";
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->AgentIcon(), std::string(icon.begin(), icon.end()));
    // A server that demands no new password leaves the flag clear.
    EXPECT_FALSE(c->PasswordRequested());
    c->Disconnect();

    // The demo's kva sends no icon: the next login has none.
    p.server = Loopback(kva_.Port());
    c->SetConnectionParams(p.Get());
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->AgentIcon(), "");
}

TEST_F(ServerConnectionTest, TheSecondUserNameTravelsBesideTheUser) {
    OpenParams p;
    p.user = "user/второй";
    auto c = Open(p);
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->LoginName(), "user");
    c.reset();
    EXPECT_NE(kva_.Log().find("second user name 'второй'"), std::string::npos) << kva_.Log();
}

TEST_F(ServerConnectionTest, ServerBytesRightAfterTheLoginAnswerStayForTheRequestStream) {
    OpenParams p;
    p.agent = "kva-test:after-login-ping";
    auto c = Open(p);
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    EXPECT_EQ(c->Reader().NextTag(), kivnet::tag::kPing);
}

TEST_F(ServerConnectionTest, RecordedFailuresEndTheCallAtOnce) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string agent;
        uint32_t code;
        std::string text;
    } cases[] = {
        {"wrong password", "user", "wrong-секрет-1", "demo", kivnet::kErrorLoginFailed, kRefusal},
        {"unknown user", "nobody", "wrong-секрет-2", "demo", kivnet::kErrorLoginFailed, kRefusal},
        {"protocol mismatch", "user", kva::test::kUserPassword, "kva-test:protocol=9", kivnet::kErrorProtocolMismatch,
         "Несовпадение версий протокола взаимодействия клиента(10) и сервера(9)"},
        {"server error item", "user", kva::test::kUserPassword, "kva-test:error", 0x1000, "Тестовая ошибка входа"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivtest::CapturedLog log;
        OpenParams p;
        p.user = k.user;
        p.password = k.password;
        p.agent = k.agent;
        auto c = Open(p);
        EXPECT_FALSE(c->ConnectToServer());
        EXPECT_EQ(c->GetConnectionState(), kivnet::CS_ERROR);
        EXPECT_EQ(c->ErrorCode(), k.code);
        EXPECT_EQ(c->ErrorText(), k.text);
        EXPECT_EQ(c->Passes(), 1);
        EXPECT_FALSE(c->Connected());
        if (k.code == kivnet::kErrorLoginFailed) {
            EXPECT_EQ(log.Find(adt::kLogError, "Ошибка авторизации: " + k.text + "[" + k.user + "@").size(), 1u);
        }
        EXPECT_FALSE(log.Contains(k.password));
    }
}

TEST_F(ServerConnectionTest, AClosedStreamIsRetriedUpToTheAttemptLimit) {
    kivtest::CapturedLog log;
    OpenParams p;
    p.agent = "kva-test:close";
    auto c = Open(p);
    EXPECT_FALSE(c->ConnectToServer());
    EXPECT_EQ(c->ErrorCode(), kivnet::kErrorAttemptLimit);
    EXPECT_EQ(c->ErrorText().rfind("Подключение к серверу невозможно[user@127.0.0.1[", 0), 0u) << c->ErrorText();
    EXPECT_EQ(c->Passes(), 5);
    EXPECT_FALSE(kivnet::RequestsAccepted());
    EXPECT_EQ(log.Find(adt::kLogInfo, "TagEOF received. Reconnecting").size(), 5u);
    EXPECT_EQ(log.Find(adt::kLogWarn, "ConnectToServer: Reconnect limit reached").size(), 1u);
}

TEST_F(ServerConnectionTest, RedirectsAreFollowedAndLogged) {
    kva::test::KvaProcess::Settings plain;
    plain.testCommands = false;  // its login ignores the switches, so the redirect ends there
    kva::test::KvaProcess target(plain);
    struct Case {
        const char* name;
        std::string agent;
        std::string agentAfter;
    } cases[] = {
        {"port", "kva-test:redirect-port=" + std::to_string(target.Port()),
         "kva-test:redirect-port=" + std::to_string(target.Port())},
        {"host, port and agent", "kva-test:redirect=127.0.0.1:" + std::to_string(target.Port()) + "/demo", "demo"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivtest::CapturedLog log;
        OpenParams p;
        p.agent = k.agent;
        auto c = Open(p);
        ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
        EXPECT_EQ(c->Passes(), 2);
        EXPECT_EQ(c->ConnectPort(), target.Port());
        EXPECT_EQ(c->ConnectHost(), "127.0.0.1");
        EXPECT_EQ(c->EffectiveAgent(), k.agentAfter);
        const auto warned = log.Find(adt::kLogWarn, "redirected from");
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_NE(warned[0].find(std::to_string(kva_.Port())), std::string::npos) << warned[0];
        EXPECT_NE(warned[0].find(std::to_string(target.Port())), std::string::npos) << warned[0];
    }
}

TEST_F(ServerConnectionTest, ARedirectLoopEndsAtTheAttemptLimit) {
    OpenParams p;
    p.agent = "kva-test:redirect-port=" + std::to_string(kva_.Port());
    auto c = Open(p);
    EXPECT_FALSE(c->ConnectToServer());
    EXPECT_EQ(c->ErrorCode(), kivnet::kErrorAttemptLimit);
    EXPECT_EQ(c->Passes(), 5);
}

TEST_F(ServerConnectionTest, LoggingOutWipesThePassword) {
    auto c = Open({});
    ASSERT_TRUE(c->ConnectToServer()) << c->ErrorText();
    c->SetLogouting(true);
    c->Disconnect();
    EXPECT_FALSE(c->PasswordHeld());
    EXPECT_FALSE(c->Connected());
}

// A port nobody listens on: bound, never listened to, and held for the test.
class ClosedPort {
public:
    ClosedPort() { fd_ = kivtest::BoundLoopbackSocket(port_); }
    ~ClosedPort() { close(fd_); }
    uint16_t Port() const { return port_; }

protected:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A listener that never accepts, its backlog filled by connections of its own: the system drops
// further handshakes, so a connect waits until its time limit, without leaving the machine.
class FullBacklog : public ClosedPort {
public:
    FullBacklog() {
        listen(fd_, 0);
        if (!kivtest::FillAcceptQueue(fd_, port_, fillers_)) ADD_FAILURE() << "the accept queue never filled";
    }
    ~FullBacklog() {
        for (int c : fillers_) close(c);
    }

private:
    std::vector<int> fillers_;
};

TEST(ServerConnectionSocketTest, AConnectRefusedOrTimedOutRaisesTheConnectText) {
    struct Case {
        const char* name;
        uint32_t code;
        bool portGiven;  // else the server is the host alone and the port the default one
    } cases[] = {{"refused", 10061, true}, {"timed out", 10060, true}, {"refused at the default port", 10061, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClosedPort closed;
        FullBacklog full;
        const uint16_t port = k.code == 10061 ? closed.Port() : full.Port();
        kivnet::ConnectionTimings t = FastTimings();
        t.connectMs = 150;
        ServerConnection c(0, k.portGiven ? 1372 : port, t);
        OpenParams p;
        p.server = k.portGiven ? Loopback(port) : "127.0.0.1";
        c.SetConnectionParams(p.Get());
        const auto start = std::chrono::steady_clock::now();
        try {
            c.ConnectToServer();
            ADD_FAILURE() << "the connect succeeded";
        } catch (const adt::SocketException& e) {
            const std::string text = e.what();
            EXPECT_EQ(e.Code(), k.code);
            // The server as host and port, the reason in the user's words; no call, no raw address.
            EXPECT_EQ(text, "Невозможно установить соединение с сервером " + Loopback(port) + "\r\n(" +
                                adt::SocketErrorReason(k.code) + ")");
            EXPECT_EQ(text.find("addr"), std::string::npos) << text;
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (k.code == 10060) {
            EXPECT_GE(ms, 140);
            EXPECT_LT(ms, 1500);
        }
    }
}

// The server offers compression only to a client that asked, and the client asks only when told
// to and not over loopback (unless a test turns that on).
TEST_F(ServerConnectionTest, CompressionIsAskedForOnlyWhenToldAndNotOverLoopback) {
    struct Case {
        const char* name;
        uint32_t options;
        bool loopbackDeflates;
        bool allowed;
    } cases[] = {
        {"told, over loopback", 32, false, false},
        {"told, loopback deflating", 32, true, true},
        {"not told", 0, true, false},
        {"not told, over loopback", 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivnet::ConnectionTimings t = FastTimings();
        t.loopbackDeflates = k.loopbackDeflates;
        ServerConnection c(0, 1372, t);
        OpenParams p;
        p.server = Loopback(kva_.Port());
        p.options = k.options;
        c.SetConnectionParams(p.Get());
        ASSERT_TRUE(c.ConnectToServer()) << c.ErrorText();
        EXPECT_EQ(c.CompressionAllowed(), k.allowed);
        c.Disconnect();
    }
}

TEST(ServerConnectionParamsTest, OnlyARemoteLinkAsksForCompression) {
    const auto address = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        adt::SocketAddress s;
        const uint8_t bytes[4] = {a, b, c, d};
        std::memcpy(&s.address, bytes, 4);
        s.port = 1372;
        return s;
    };
    struct Case {
        const char* name;
        uint32_t options;
        bool proxy;
        adt::SocketAddress peer;
        bool loopbackDeflates;
        bool asks;
    } cases[] = {
        {"remote", 32, false, address(10, 0, 0, 5), false, true},
        {"remote, 127 in its last byte", 32, false, address(192, 168, 1, 127), false, true},
        {"remote, not told", 0, false, address(10, 0, 0, 5), false, false},
        {"remote, other options only", 0x0F, false, address(10, 0, 0, 5), false, false},
        {"loopback", 32, false, address(127, 0, 0, 1), false, false},
        {"loopback, another address of its net", 32, false, address(127, 1, 2, 3), false, false},
        {"loopback, deflating", 32, false, address(127, 0, 0, 1), true, true},
        {"a proxy on loopback", 32, true, address(127, 0, 0, 1), false, true},
        {"a proxy, not told", 0, true, address(10, 0, 0, 5), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(kivnet::AsksForCompression(k.options, k.proxy, k.peer, k.loopbackDeflates), k.asks);
    }
}

TEST(ServerConnectionParamsTest, TheUserNameIsSplitAtItsFirstSlash) {
    struct Case {
        const char* user;
        const char* key;
        const char* expectedUser;
        const char* expectedSecond;
        const char* expectedKey;
    } cases[] = {
        {"anna/boris", "", "anna", "boris", ""},     {"anna/anna", "", "anna", "", ""},
        {"anna/b/c", "", "anna", "b/c", ""},         {"anna", "", "anna", "", ""},
        {"anna", "KEY-1", "anna", "KEY-1", "KEY-1"}, {"anna/boris", "KEY-1", "anna", "boris", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.user + std::string(" + ") + k.key);
        ServerConnection c(0, 1372, FastTimings());
        OpenParams p;
        p.server = "127.0.0.1:1";
        p.user = k.user;
        p.explicitKey = k.key;
        c.SetConnectionParams(p.Get());
        EXPECT_EQ(c.UserName(), k.expectedUser);
        EXPECT_EQ(c.SecondUserName(), k.expectedSecond);
        EXPECT_EQ(c.ExplicitAuthorizedKey(), k.expectedKey);
        kiv::TConnectionInfo info;
        c.GetConnectionInfo(info);
        EXPECT_EQ(info.explicitAuthorizedKey, k.expectedKey);
    }
}

TEST(ServerConnectionParamsTest, OnlyStatesThatThreadsActOnWakeThem) {
    ServerConnection c(0, 1372, FastTimings());
    for (uint32_t state : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(state);
        c.ConnectionEvent().ClearPending();
        const uint32_t changes = c.StateChanges();
        c.SetConnectionState(state);
        EXPECT_EQ(c.StateChanges(), changes + 1);
        EXPECT_EQ(c.GetConnectionState(), state);
        const bool wakes = state != 2 && state != 4 && state != 7;
        EXPECT_EQ(c.ConnectionEvent().Pending(), wakes);
    }
    c.ConnectionEvent().ClearPending();
    c.SetError("broken", 0x1001);
    EXPECT_TRUE(c.ConnectionEvent().Pending());
    EXPECT_EQ(c.GetConnectionState(), kivnet::CS_ERROR);
    EXPECT_EQ(c.ErrorText(), "broken");
}

TEST(ServerConnectionParamsTest, AnOfflineOpenIsConnectedAtOnce) {
    ServerConnection c(1, 1372, FastTimings());
    OpenParams p;
    p.server = "127.0.0.1:1";
    c.SetConnectionParams(p.Get());
    EXPECT_EQ(c.GetConnectionState(), kivnet::CS_CONNECTED);
    EXPECT_TRUE(c.Connected());
    EXPECT_FALSE(kivnet::RequestsAccepted());
    EXPECT_EQ(c.ServerVersion().release, 9999);
    EXPECT_EQ(c.ServerVersion().major, 5);
    EXPECT_NE(c.SessionId(), 0.0);
    c.Disconnect();
    EXPECT_EQ(c.GetConnectionState(), kivnet::CS_CONNECTED);
}

TEST(ServerConnectionParamsTest, TheDefaultPortStandsInForAMissingOrZeroPort) {
    ServerConnection c(0, 2310, FastTimings());
    struct Case {
        const char* target;
        const char* host;
        uint16_t port;
    } cases[] = {{"srv", "srv", 2310}, {"srv:0", "srv", 2310}, {"srv:4000", "srv", 4000}};
    for (const Case& k : cases) {
        std::string host;
        uint16_t port = 0;
        c.ParseHostPort(k.target, host, port);
        EXPECT_EQ(host, k.host) << k.target;
        EXPECT_EQ(port, k.port) << k.target;
    }
}

// Requests that a broken connection ends.
class ConnectionRequestsTest : public kivtest::RequestTest {
protected:
    // A request sent and awaiting its result.
    static kivtest::PlainRequest* Sent(uint32_t command) {
        auto* r = new kivtest::PlainRequest(command);
        r->ChangeState(kivnet::Request::kPosted);
        EXPECT_EQ(kivtest::FakeDriver::SendNext(), r);
        return r;
    }
    static std::string Message(const kivnet::Request& r) {
        return std::string(r.Message().c_str(), r.Message().Length());
    }
};

TEST_F(ConnectionRequestsTest, TheAttemptLimitFailsWhatWaitsToBeSentAndWhatAwaitsResults) {
    kva::test::KvaProcess kva;
    kivtest::PlainRequest* sent = Sent(60001);
    auto* queued = new kivtest::PlainRequest(60001);
    queued->ChangeState(kivnet::Request::kPosted);
    ServerConnection c(0, 1372, FastTimings());
    OpenParams p;
    p.server = Loopback(kva.Port());
    p.agent = "kva-test:close";
    c.SetConnectionParams(p.Get());
    EXPECT_FALSE(c.ConnectToServer());
    for (kivtest::PlainRequest* r : {sent, queued}) {
        EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
        EXPECT_EQ(Message(*r).rfind("Подключение к серверу невозможно[user@127.0.0.1[", 0), 0u) << Message(*r);
        r->Destroy();
    }
    kivnet::SetRequestsAccepted(true);
}

TEST_F(ConnectionRequestsTest, CleanupEndsWhatMustNotBeResent) {
    ServerConnection c(0, 1372, FastTimings());
    OpenParams p;
    p.server = "127.0.0.1:1";
    c.SetConnectionParams(p.Get());
    const std::string broken = "Разрыв соединение с сервером 127.0.0.1:1";
    const std::string cannot = "Невозможно установить соединение с сервером 127.0.0.1:1";
    struct Case {
        const char* name;
        uint32_t command;
        int resends;                 // times it was resent before this break
        bool chunked;                // its parameter chunks all went out before the break
        const std::string* failure;  // nil: kept for the resend
    } cases[] = {
        {"501", 501, 0, false, &broken},
        {"504", 504, 0, false, &broken},
        {"511", 511, 0, false, &broken},
        {"512", 512, 0, false, &broken},
        {"an ordinary request", 60001, 0, false, nullptr},
        {"resent twice", 60001, 2, false, nullptr},
        {"resent three times", 60001, 3, false, &cannot},
        {"with parameter chunks", 60001, 0, true, &broken},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivtest::PlainRequest* r = Sent(k.command);
        for (int i = 0; i < k.resends; ++i) {
            kivnet::AwaitingQueue().ReSend();
            ASSERT_EQ(kivtest::FakeDriver::SendNext(), r);
        }
        ASSERT_EQ(r->ResendCount(), k.resends);
        if (k.chunked) {
            ASSERT_TRUE(r->SendChunk("part", 4));
            // The sending thread wrote the chunk before the break.
            adt::MutexLock lock(kivnet::QueueLock(), "test");
            ASSERT_TRUE(kivnet::Chunks().Remove(r->RequestNumber()));
        }
        c.CleanupRequests();
        if (k.failure) {
            EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
            EXPECT_EQ(Message(*r), *k.failure);
        } else {
            EXPECT_EQ(r->GetState(), kivnet::Request::kSent) << "kept for the resend";
            kivnet::AwaitingQueue().FailAll();
        }
        r->Destroy();
    }
}

TEST_F(ConnectionRequestsTest, PushedMessagesAreBoundInCountAndBytes) {
    const size_t count = ServerConnection::kMaxImMessages, bytes = ServerConnection::kMaxImBytes;
    struct Case {
        const char* name;
        std::vector<size_t> sizes;   // pushed in order, each at least 4 bytes, starting with its index
        std::vector<uint32_t> kept;  // the indexes read back
    } cases[] = {
        {"within the bounds", {4, 5, 6}, {0, 1, 2}},
        {"one message too many drops the oldest", std::vector<size_t>(count + 1, 4),
         [&] {
             std::vector<uint32_t> v;
             for (uint32_t i = 1; i <= count; ++i) v.push_back(i);
             return v;
         }()},
        {"bytes beyond the bound drop the oldest", {bytes / 2, bytes / 2, 4}, {1, 2}},
        {"a message above the whole bound is dropped itself", {4, bytes + 1, 4}, {0, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ServerConnection c(0, 1372, FastTimings());
        const size_t logged = log->Count();
        for (size_t i = 0; i < k.sizes.size(); ++i) {
            std::string message(k.sizes[i], 'm');
            const auto index = static_cast<uint32_t>(i);
            std::memcpy(message.data(), &index, 4);
            c.PushImMessage(std::move(message));
        }
        std::vector<uint32_t> kept;
        std::string message;
        while (c.PopImMessage(message)) {
            ASSERT_GE(message.size(), 4u);
            uint32_t index = 0;
            std::memcpy(&index, message.data(), 4);
            kept.push_back(index);
        }
        EXPECT_EQ(kept, k.kept);
        bool warned = false;
        const std::vector<kivtest::LoggedLine> lines = log->Lines();
        for (size_t i = logged; i < lines.size(); ++i)
            warned |= lines[i].level == adt::kLogWarn && lines[i].text.find("dropped") != std::string::npos;
        EXPECT_EQ(warned, k.kept.size() < k.sizes.size());
    }
}

// A server that answers the first connection with the bytes given and keeps it open until the
// client closes it.
class OneAnswerServer {
public:
    explicit OneAnswerServer(std::string answer) {
        listener_ = kivtest::BoundLoopbackSocket(port_);
        listen(listener_, 1);
        thread_ = std::thread([this, answer = std::move(answer)] {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            (void)!write(fd, answer.data(), answer.size());
            char drained[4096];
            while (read(fd, drained, sizeof drained) > 0) {
            }
            close(fd);
        });
    }
    ~OneAnswerServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(ConnectionRequestsTest, ServerTextsReachTheLogWithTheirControlCharactersEscaped) {
    adt::MemoryTaggedWriter w;
    static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
    w.WriteTag(201, kSignature, sizeof kSignature);
    const int32_t protocol = 10;
    w.WriteTag(7, &protocol, 4);
    const std::string note = kivnet::CompactTextFromUtf8("note\r\n2026/12/17 forged line");
    w.WriteTag(116, note.data(), static_cast<uint32_t>(note.size()));
    const std::string refusal = kivnet::CompactTextFromUtf8("refused\nforged too");
    w.WriteTag(11, refusal.data(), static_cast<uint32_t>(refusal.size()));
    w.Flush();
    OneAnswerServer server(std::string(reinterpret_cast<const char*>(w.Data()), w.Size()));
    {
        ServerConnection c(0, 1372, FastTimings());
        OpenParams p;
        p.server = Loopback(server.Port());
        c.SetConnectionParams(p.Get());
        EXPECT_FALSE(c.ConnectToServer());
        c.Disconnect();
        c.Stream().GetSocket().Close();
    }
    const std::string all = log->All();
    EXPECT_NE(all.find("note\\x0D\\x0A2026/12/17 forged line"), std::string::npos) << all;
    EXPECT_NE(all.find("refused\\x0Aforged too"), std::string::npos) << all;
    for (const kivtest::LoggedLine& line : log->Lines()) {
        if (line.text.find("forged") != std::string::npos) {
            EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << "a line of its own:" << line.text;
        }
    }
}

}  // namespace

namespace {

// The prelude's offset is the zone's standard time whichever half of the year it is: Sydney keeps
// daylight saving from October to April. The offset is read once per process, and ctest runs every
// test in a process of its own.
TEST(StandardTimeOffset, LeavesDaylightSavingOutWhicheverHalfOfTheYearItIs) {
    setenv("TZ", "Australia/Sydney", 1);
    tzset();
    EXPECT_EQ(kivnet::StandardTimeOffsetSeconds(), 10 * 3600);
}

}  // namespace
