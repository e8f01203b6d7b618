/*
 * Tests the socket layer over real TCP connections on 127.0.0.1. A Listener plays the peer: it
 * accepts connections, or fills its queue so that a connect gets no answer. SocketError turns a
 * thrown SocketException into text, so the tests compare whole messages with call, handle and
 * reason. The SocketTest fixture starts the socket library and shortens the slices in which waits
 * are cut, while the SocketErrorTest cases run without it. Tests that need a waiting thread run
 * the call on a BodyThread and use its check-points to know that the wait has begun.
 */
#include "kivnet/adt/net/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../../support/LoopbackPorts.h"
#include "../BodyThread.h"
#include "../LogCapture.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Kept in network byte order, as SocketAddress and sockaddr_in expect it. On a little-endian
// machine the bytes 7F 00 00 01 read as the number 16777343, which the messages below contain.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

adt::SocketAddress Loopback(uint16_t port) {
    adt::SocketAddress a;
    a.address = kLoopback;
    // Unlike the address, the port stays in host byte order.
    a.port = port;
    return a;
}

// Listener binds to port 0, so the port the system picked has to be asked for afterwards.
uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A listening socket on 127.0.0.1 and a free port.
class Listener {
public:
    // A backlog of 0 makes the accept queue as short as the system allows, for the tests that have
    // to fill it.
    explicit Listener(int backlog = 8) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, backlog), 0);
        port_ = PortOf(fd_);
    }
    ~Listener() {
        for (int fd : others_) close(fd);
        close(fd_);
    }
    uint16_t Port() const { return port_; }
    // The next connection; the test closes it.
    int Accept() { return accept(fd_, nullptr, nullptr); }
    // Fills the accept queue, so that a further connection attempt gets no answer.
    void FillQueue() {
        if (!kivtest::FillAcceptQueue(fd_, port_, others_)) ADD_FAILURE() << "the accept queue never filled";
    }

private:
    int fd_;
    uint16_t port_;
    // Descriptors of the connections that fill the queue. They stay open as long as the listener,
    // because the queue has to stay full during the test.
    std::vector<int> others_;
};

// One recv may return fewer bytes than asked, so this goes on until n have come. A close or an
// error ends it early with a short result, which then fails the comparison in the test. It has no
// time limit of its own.
Bytes ReceiveAll(int fd, size_t n) {
    Bytes out(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = recv(fd, out.data() + done, n - done, 0);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    out.resize(done);
    return out;
}

// The message of the socket failure that f raises; its WinSock code goes to *code when asked.
std::string SocketError(const std::function<void()>& f, uint32_t* code = nullptr) {
    try {
        f();
    } catch (const adt::SocketException& e) {
        if (code) *code = e.Code();
        return e.what();
    }
    // No real message looks like this, so a call that wrongly succeeds shows up in the comparison.
    return "(nothing thrown)";
}

std::string AddressText(const adt::SocketAddress& a) {
    adt::StringBuilder b;
    adt::AppendSocketAddress(b, a);
    return b.c_str();
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        adt::StartWinSock();
        // Waits look for a stop request once per slice, so 20 ms lets the stop test finish
        // quickly.
        adt::Limits().sliceMs = 20;
        adt::Limits().stopWaitMs = 3000;
    }
    void TearDown() override {
        // The limits and the tick source are shared by the whole process; tests that run later
        // must find the usual values again.
        adt::Limits().sliceMs = 500;
        adt::Limits().stopWaitMs = 5000;
        adt::SetTickSource(nullptr);
    }
};

TEST(SocketErrorTest, ErrnoValuesBecomeWinSockCodesAndTexts) {
    const std::pair<int, const char*> cases[] = {
        {ECONNREFUSED, "Connection refused"},         {ETIMEDOUT, "Connection timed out"},
        {ECONNRESET, "Connection reset by peer"},     {ENOTCONN, "Socket is not connected"},
        {EPIPE, "Cannot send after socket shutdown"}, {EADDRINUSE, "Address already in use"},
        {EHOSTUNREACH, "No route to host"},           {EAGAIN, "Resource temporarily unavailable"},
    };
    for (auto [error, text] : cases) {
        // ThrowLastSocketError takes its code from errno, so errno is set right before the call.
        errno = error;
        EXPECT_EQ(SocketError([] { adt::ThrowLastSocketError("call"); }), std::string("call ") + text);
    }
    // Several errno values share one code, 0 stays 0, and a value without a counterpart, such as
    // ENOENT, passes through unchanged.
    const std::pair<int, uint32_t> codes[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {EACCES, 10013}, {EPERM, 10013},
        {EMFILE, 10024},       {ENFILE, 10024},    {EBADF, 10038},  {ENOTSOCK, 10038},
        {ESHUTDOWN, 10058},    {EPIPE, 10058},     {0, 0},          {ENOENT, uint32_t(ENOENT)},
    };
    for (auto [error, code] : codes) EXPECT_EQ(adt::WinSockCode(error), code) << error;
    EXPECT_STREQ(adt::WinSockErrorText(10093), "Successful WSAStartup not yet performed");
    EXPECT_EQ(adt::WinSockErrorText(0), nullptr);
    // A code without a text of its own gets a general message that carries the number.
    EXPECT_EQ(SocketError([] { adt::ThrowSocketError(12345, "x"); }), "x Неизвестная ошибка сокета, код=12345");
    EXPECT_EQ(SocketError([] { adt::ThrowSocketError(11001, "x"); }), "x Host not found");
}

// The reasons the user reads are the system's texts in Russian (the test machine has the locale
// and its messages); codes the system has no situation for keep the table's text.
TEST(SocketErrorTest, ReasonsAreWordedInRussian) {
    const std::pair<uint32_t, const char*> cases[] = {
        {10061, "В соединении отказано"},
        {10060, "Время ожидания соединения истекло"},
        {10065, "Нет маршрута до узла"},
        {10054, "Соединение разорвано другой стороной"},
        {11001, "Host not found"},
        {12345, "Неизвестная ошибка сокета, код=12345"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(adt::SocketErrorReason(code), text) << code;
}

TEST(SocketErrorTest, AddressesNamesAndPortsAsTheConnectionCodeGivesThem) {
    EXPECT_EQ(AddressText(Loopback(8080)), "{family:2,addr:16777343,port:8080}");
    EXPECT_EQ(adt::ResolveHost("127.0.0.1"), kLoopback);
    EXPECT_EQ(adt::ResolveHost("localhost"), kLoopback);
    EXPECT_THROW(adt::ResolveHost("999.1.1.1"), adt::HostNotFoundSocketException);
    EXPECT_THROW(adt::ResolveHost(""), adt::HostNotFoundSocketException);

    adt::String host;
    uint16_t port = 1;
    adt::ParseHostAndPort("server:8080", host, port);
    EXPECT_EQ(host.View(), "server");
    EXPECT_EQ(port, 8080);
    // Both variables still hold the previous result, so the 0 below proves that a missing port is
    // written and not left at 8080.
    adt::ParseHostAndPort("server", host, port);
    EXPECT_EQ(host.View(), "server");
    EXPECT_EQ(port, 0);
    // The host is cut to 1024 of its 1500 characters, yet the port behind it is still found. The
    // port wraps to 16 bits: 70000 - 65536 = 4464.
    adt::ParseHostAndPort((std::string(1500, 'h') + ":70000").c_str(), host, port);
    EXPECT_EQ(host.Length(), 1024u);
    EXPECT_EQ(port, 70000 % 65536);
}

TEST(SocketErrorTest, SocketsBeforeTheSocketLibraryStartedAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing started it
    // The child compares the message itself and reports by exit code, since a failed expectation
    // inside it would not reach the parent. The test has to stay out of the SocketTest fixture,
    // whose SetUp starts the library.
    EXPECT_EXIT(
        {
            adt::Socket s;
            const std::string message = SocketError([&] { s.Open(); });
            std::exit(message == "socket(af=2,type=1,protocol=6) Successful WSAStartup not yet performed" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketTest, ConnectsSendsGatheredPiecesAndReceives) {
    Listener listener;
    adt::SocketStream stream;
    adt::Socket& s = stream.GetSocket();
    s.Connect(Loopback(listener.Port()), 2000);
    // The system completes the handshake while the connection waits in the listener's queue, so
    // one thread can connect first and accept later.
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(s.GetPeerAddress().port, listener.Port());
    EXPECT_EQ(s.GetPeerAddress().address, kLoopback);
    sockaddr_in seen{};
    socklen_t seenLength = sizeof seen;
    getpeername(peer, reinterpret_cast<sockaddr*>(&seen), &seenLength);
    EXPECT_EQ(s.GetLocalAddress().port, ntohs(seen.sin_port));

    // Small pieces around an empty one, a piece over 32 KiB, then small ones again.
    Bytes big(40000);
    // The pattern changes from byte to byte and repeats after 256, so lost, doubled or swapped
    // pieces show in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const adt::WriteItem pieces[] = {
        {2, "\x05\x03"},     {3, "abc"},      {0, nullptr}, {6, "\xFF\x06\x40\x9C\x00\x00"},
        {40000, big.data()}, {2, "\x07\x01"}, {1, "z"}};
    // The seven pieces make 40014 bytes and must arrive in order as one unbroken run.
    stream.WriteItems(pieces, 7);
    Bytes expected;
    for (const adt::WriteItem& p : pieces) {
        const auto* b = static_cast<const uint8_t*>(p.data);
        // For the empty piece both ends of the range are null, and nothing is added.
        expected.insert(expected.end(), b, b + p.length);
    }
    EXPECT_EQ(ReceiveAll(peer, expected.size()), expected);

    // The tag streams read and write the wire directly.
    {
        adt::StreamTaggedWriter w(stream);
        w.WriteInt(1, 42);
        w.WriteString(2, "hello");
    }
    // A memory writer given the same calls yields the reference bytes; below, the peer sends them
    // back to test the reader.
    adt::MemoryTaggedWriter same;
    same.WriteInt(1, 42);
    same.WriteString(2, "hello");
    EXPECT_EQ(ReceiveAll(peer, same.Size()), Bytes(same.Data(), same.Data() + same.Size()));

    ASSERT_EQ(send(peer, same.Data(), same.Size(), 0), static_cast<ssize_t>(same.Size()));
    s.SetReadTimeout(2000);
    adt::StreamTaggedReader r(stream);
    EXPECT_EQ(r.ReadInt(1), 42);
    adt::String text;
    r.ReadString(2, text);
    EXPECT_EQ(text.View(), "hello");

    close(peer);
    uint8_t byte;
    EXPECT_EQ(s.Receive(&byte, 1), 0u);  // the peer closed
}

TEST_F(SocketTest, SlowSendsAreLoggedPieceByPiece) {
    static std::atomic<uint64_t> now{0};
    now = 0;
    // Each reading moves the clock on by 300 ms, so the times in the log do not depend on the
    // machine. The counter is static because a function without captures has to reach it.
    adt::SetTickSource([]() noexcept { return now += 300; });
    Listener listener;
    adt::Socket s;
    // A limit of 2000 ms measured with this clock would be used up after seven readings; 60000
    // leaves room for 200.
    s.Connect(Loopback(listener.Port()), 60000);
    const int peer = listener.Accept();
    kivtest::LogCapture log;
    const Bytes data(70000, 0x5A);  // 32,768 + 32,768 + 4,464
    // The peer does not read until Send has returned, so all 70000 bytes must fit into the
    // system's buffers.
    s.Send(data.data(), 70000);
    // The 900 ms are three steps of the clock, one for each piece.
    EXPECT_EQ(log.All(), "!net Socket::Send transfered 65536 of 70000\n!net Socket::Send time: 900 size: 70000\n");
    for (const kivtest::LoggedLine& l : log.Lines()) EXPECT_EQ(l.level, adt::kLogWarn);
    EXPECT_EQ(ReceiveAll(peer, 70000), data);
    close(peer);
}

TEST_F(SocketTest, ASendThatFailsAfterPartOfAPieceNamesThePieceSize) {
    Listener listener;
    adt::Socket s;
    s.Connect(Loopback(listener.Port()), 2000);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    // Small buffers on both sides: the system takes only part of the first piece, and the peer
    // resets the connection (closing with unread data) while the rest waits.
    const int small = 4096;
    setsockopt(s.Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The sender runs on a library thread: its first check-point comes once it waits for room.
    struct CloseWhenWaiting : adt::CheckPointListener {
        explicit CloseWhenWaiting(int fd) : peer(fd) {}
        void Notify() override {
            // Notify may come again at later check-points. The exchange leaves -1 behind, so the
            // descriptor is closed once and not a second time after the system has reused its
            // number.
            if (peer >= 0) close(std::exchange(peer, -1));
        }
        int peer;
    } closer(peer);
    const Bytes data(70000, 0x33);
    std::string message;
    kivtest::BodyThread sender(
        [&](kivtest::BodyThread&) { message = SocketError([&] { s.Send(data.data(), 70000); }); });
    sender.AddCheckPointListener(&closer);
    sender.Start();
    // The sender's thread writes message, so it must have finished before the text is read here.
    ASSERT_TRUE(sender.WaitFinished());
    EXPECT_EQ(closer.peer, -1) << "the sender never waited for room";
    // Only the start is compared, because the reason behind it depends on how the reset reaches
    // the sender. sendSize is the full piece of 32768, not the part still unsent.
    EXPECT_EQ(message.rfind("send(handle=" + std::to_string(s.Handle()) + ",sendSize=32768) ", 0), 0u) << message;
}

TEST_F(SocketTest, AReceiveOnASilentConnectionReturnsNothingAfterTheReadTimeout) {
    Listener listener;
    adt::Socket s;
    s.Connect(Loopback(listener.Port()), 2000);
    const int peer = listener.Accept();
    s.SetReadTimeout(150);
    uint8_t buffer[16];
    const auto start = Clock::now();
    // Receive returns 0 both for a timeout and for a connection closed by the peer, so the count
    // alone does not tell the two apart.
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), 0u);
    const auto took = Clock::now() - start;
    // The lower bound lies 10 ms under the timeout to allow for rounding in the timers.
    EXPECT_GE(took, 140ms);
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(s.WaitReadable(0));

    // A timeout does not harm the connection: data sent afterwards is received as usual.
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), 3u);
    close(peer);
}

TEST_F(SocketTest, ARefusedConnectionFailsAtOnceWithItsCode) {
    uint16_t port;
    {
        // Binding and closing a listener yields a port on which nobody listens any more, so the
        // system refuses the connection.
        Listener closed;
        port = closed.Port();
    }
    adt::Socket s;
    const auto start = Clock::now();
    uint32_t code = 0;
    const std::string message = SocketError([&] { s.Connect(Loopback(port), 10000); }, &code);
    // The limit was 10 seconds; ending this early shows that the refusal itself ended the wait.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(code, 10061u);
    EXPECT_EQ(message, "connect(handle=" + std::to_string(s.Handle()) +
                           ",addr={family:2,addr:16777343,port:" + std::to_string(port) + "}) Connection refused");
}

TEST_F(SocketTest, AConnectionWithoutAnswerTimesOut) {
    Listener listener(0);
    // With a full queue the attempt is neither accepted nor refused, which leaves the timeout as
    // the way out.
    listener.FillQueue();
    adt::Socket s;
    const auto start = Clock::now();
    const std::string message = SocketError([&] { s.Connect(Loopback(listener.Port()), 200); });
    EXPECT_GE(Clock::now() - start, 190ms);
    EXPECT_NE(message.find("connect(handle="), std::string::npos);
    EXPECT_NE(message.find(") Connection timed out"), std::string::npos) << message;
}

TEST_F(SocketTest, AStopRequestEndsConnectsAndReceivesAtTheNextSlice) {
    Listener silent(0);
    silent.FillQueue();
    Listener answering;
    adt::Socket receiving;
    receiving.Connect(Loopback(answering.Port()), 2000);
    const int peer = answering.Accept();
    // Both waits may last 60 seconds, so an end within one second must come from the stop request.
    receiving.SetReadTimeout(60000);

    std::vector<std::function<void()>> bodies = {
        [&] {
            adt::Socket s;
            s.Connect(Loopback(silent.Port()), 60000);
        },
        [&] {
            uint8_t b;
            receiving.Receive(&b, 1);
        },
    };
    for (auto& body : bodies) {
        kivtest::CheckPointEvent waiting;  // the first slice of the wait has passed
        kivtest::BodyThread t([&](kivtest::BodyThread&) { body(); });
        t.AddCheckPointListener(&waiting);
        t.Start();
        // Stop must not come before the body waits, or the test would not show that a running wait
        // is broken off.
        ASSERT_TRUE(waiting.reached.WaitFor());
        const auto start = Clock::now();
        t.Stop();
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_TRUE(t.stopped);
        EXPECT_EQ(t.GetState(), adt::Thread::kFinished);
    }
    close(peer);
}

TEST_F(SocketTest, ShutdownOfASocketNotConnectedIsNoError) {
    adt::Socket s;
    s.Open();
    // The system reports ENOTCONN here, which Shutdown passes over. A closed socket with handle -1
    // is still an error, as the end of the test shows.
    EXPECT_NO_THROW(s.Shutdown(2));
    s.Close();
    EXPECT_EQ(s.Handle(), -1);
    const std::string message = SocketError([&] { s.Shutdown(1); });
    EXPECT_EQ(message, "shutdown(handle=-1,how=1) Socket operation on non-socket");
}

}  // namespace
