// The connection of one session to the application server: the state every thread steers by and
// the event that wakes them when it changes, the parameters the host opened it with, the facts the
// connect sequence learnt from the server, the socket with the one tagged reader and writer that
// the login and the request stream share, the last error and the flags that end or steer retries.
//
// ConnectToServer makes one connect call: at most five passes, each a TCP connection (directly
// or through an HTTP proxy tunnel), the client prelude, the server prelude and the login the
// server asks for; redirects and a closed stream start the next pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/net/Socket.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/connection/HttpProxyTunnel.h"
#include "kivnet/connection/TrafficStream.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class AuthenticationClient;

enum ConnectionState : uint32_t {
    CS_NONE = 0,
    CS_STARTING = 1,
    CS_CONNECTING = 2,
    CS_LOGIN = 4,
    CS_CONNECTED = 5,
    CS_ERROR = 6,
    CS_PROXY = 7,
    CS_RECONNECT = 8,
};

// Error codes the connect sequence records; the class (code AND 0xF000) steers the retries, and
// 0x2000 and above stop them.
enum ConnectionError : uint32_t {
    kErrorProtocolMismatch = 0x2001,
    kErrorLoginFailed = 0x2020,
    kErrorAttemptLimit = 0x2040,
};

// The waits of the connect sequence, and whether a loopback link asks for compression; tests make
// the waits short.
struct ConnectionTimings {
    uint32_t connectMs = 10000;           // one TCP connect
    uint32_t loginReadMs = 90000;         // a read during the preludes and the login
    uint32_t endOfStreamPauseMs = 10000;  // before the pass after a closed stream
    uint32_t pauseSliceMs = 500;          // the pause runs in slices with stop checks
    uint32_t idleWaitMs = 100;            // one of 200 looks at a busy receiving thread
    // The I/O threads.
    uint32_t pingAwaitingMs = 30000;       // silence before a ping while a request awaits
    uint32_t pingIdleMs = 600000;          // silence before a ping otherwise
    uint32_t reconnectDelayCapMs = 20000;  // the longest randomised wait before a reconnect
    uint32_t sendWaitMs = 70;              // an idle sending thread's wait for a request
    uint32_t eventWaitMs = 1000;           // a wait on the connection event
    uint32_t failurePauseMs = 500;         // after a failure of an I/O thread
    uint32_t closePauseMs = 3000;          // after the server closed the connection
    // Tests reach their server on loopback only; they turn this on to run the deflated road.
    bool loopbackDeflates = false;
};

// Whether the client prelude asks for compression (client item 31): option bit 5 is set and the
// link is not a loopback one, where deflating costs more than it saves (the embedded agent is
// always reached so). Through a proxy the server's own end is not seen: the link counts as remote.
bool AsksForCompression(uint32_t options, bool throughProxy, const adt::SocketAddress& peer, bool loopbackDeflates);

// The version of the packed form: (major & 15) << 24 | (minor & 15) << 16 | (release & 0xFFFF).
uint32_t MakeVersionNumber(int32_t major, int32_t minor, int32_t release) noexcept;

// The user-name split: the text before the first '/' is the user, the text after it the second
// user name (empty when both are equal).
void SplitUserName(std::string_view text, std::string& user, std::string& second);

// The client keys folder: the user's configuration folder, "quorvel-client", "keys"; at most 260
// characters; computed once per process.
const std::string& ClientKeysFolder();

// The time-zone offset of client item 138: seconds east of UTC of the zone's standard time.
int32_t StandardTimeOffsetSeconds();

class ServerConnection {
public:
    // sessionType 1: an offline connection, which never connects. Posting requests then stays
    // refused (RequestsAccepted); a connect call allows it again.
    ServerConnection(int32_t sessionType, uint16_t defaultPort, const ConnectionTimings& timings = {});
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;
    // Closes the socket and wipes the password.
    ~ServerConnection();

    // The server "<embedded>" starts the process's embedded agent (or takes one more use of the
    // running one) and connects to it; a failure to start it is the connection's error.
    void SetConnectionParams(const kiv::TConnectionParams& params);
    // Gives back this connection's use of the embedded agent, if it holds one (the last use stops
    // the agent).
    void ReleaseEmbeddedAgent() noexcept;

    uint32_t GetConnectionState();
    void SetConnectionState(uint32_t state);
    void SetError(const std::string& text, uint32_t code);
    void SetErrorFromException(const std::exception& e);
    std::string ErrorText();
    uint32_t ErrorCode();

    void SetLogouting(bool logouting);
    bool IsLogouting();
    void SetKilledByServer();
    bool IsKilledByServer();
    void RequireRebalance();
    bool RebalanceRequired();
    // Run by the sending thread after each connected cycle when the server rebalances: hands the
    // held requests on, and when a rebalance is due and nothing of this connection is under way,
    // takes the connection down and asks for a new one (through the server's balancer). True when
    // it did.
    bool CheckRebalance();
    // Whether the reconnect under way is a rebalance's own; cleared by the next call.
    bool TakeRebalanceReconnect();
    // How many times the connection was taken down for a rebalance.
    uint32_t Rebalances() const noexcept { return rebalances_.load(); }
    // Answers whether a personal agent session exists: the session, which keeps the agent
    // sessions, gives it; without one none exists.
    void SetPersonalSessionsCheck(std::function<bool()> check);
    // The receiving thread reads the socket (the connect sequence waits until it does not).
    void SetReceivingWorking(bool working) noexcept { receivingWorking_.store(working); }

    // The host's notify window: with it, a broken connection is reconnected by the I/O threads.
    void SetNotifyWindow(bool present) noexcept { notifyWindow_.store(present); }
    bool HasNotifyWindow() const noexcept { return notifyWindow_.load(); }
    const ConnectionTimings& Timings() const noexcept { return timings_; }
    uint32_t LastReceive() const noexcept { return lastReceive_.load(); }
    void SetLastReceive(uint32_t ms) noexcept { lastReceive_.store(ms); }
    bool RebalanceSupported() const noexcept { return rebalanceSupported_; }
    bool RebalanceAfterReconnect() const noexcept { return rebalanceAfterReconnect_; }
    // Waits up to ms for the connection event; a pending signal returns at once.
    void WaitEvent(uint32_t ms, const char* label);
    // Whether the sending thread holds back its requests because too many await their results:
    // set under the queue lock where it counted them, so that the receiving thread, which looks
    // after each end it received, signals the connection event for the end that lets it go on,
    // and for no other (each would wake it to find that it must still hold back).
    void SetHoldingBack(bool holding) noexcept { holdingBack_.store(holding, std::memory_order_release); }
    bool HoldingBack() const noexcept { return holdingBack_.load(std::memory_order_acquire); }
    // The two I/O threads of a network connection, started once; stopped by the destructor.
    void StartIoThreads();
    void StopIoThreads();
    // Instant messages the server pushed, oldest first. A server may push faster than the host
    // reads: at most kMaxImMessages messages of kMaxImBytes bytes in all are kept, the oldest
    // dropped first (a message larger than the whole bound is dropped itself), each drop logged.
    static constexpr size_t kMaxImMessages = 256;
    static constexpr size_t kMaxImBytes = 4u << 20;
    void PushImMessage(std::string bytes);
    bool PopImMessage(std::string& bytes);

    // The connection event and its lock: whoever signals sets the pending flag first.
    adt::Event& ConnectionEvent() noexcept { return event_; }
    adt::NamedMutex& EventLock() noexcept { return eventLock_; }
    uint32_t StateChanges() const noexcept { return stateChanges_.load(); }

    void GetConnectionInfo(kiv::TConnectionInfo& info);
    // "host:port" into host and port; no colon or port 0: the default port.
    void ParseHostPort(std::string_view target, std::string& host, uint16_t& port) const;

    // One connect call (see the file comment): true once logged in. A failure it records (state
    // CS_ERROR) or one it leaves unrecorded gives false; a failing socket or stream raises.
    bool ConnectToServer();
    // Both connected flags cleared; a network connection goes to CS_NONE and shuts down the
    // sending side of the socket. When the connection is closing for good (logging out, or killed
    // by the server) the password kept for reconnects is wiped.
    void Disconnect();
    // Ends the awaiting requests that cannot wait for a reconnect.
    void CleanupRequests();
    void LoginFailed(const std::string& text, uint32_t startMs, const std::string& description);

    // The stream the login used, continued by the request stream: what the server sent right
    // after the login answer is already in this reader's window.
    adt::TaggedReader& Reader() { return *reader_; }
    adt::TaggedWriter& Writer() { return *writer_; }
    adt::SocketStream& Stream() noexcept { return stream_; }

    bool Connected() const noexcept { return connected_.load(); }
    bool CompressionAllowed() const noexcept { return compressionAllowed_.load(); }

    // What the login learnt and the parameters as kept.
    const std::string& UserName() const noexcept { return user_; }
    const std::string& SecondUserName() const noexcept { return secondUser_; }
    const std::string& ExplicitAuthorizedKey() const noexcept { return explicitKey_; }
    const std::string& EffectiveServer() const noexcept { return effectiveServer_; }
    const std::string& EffectiveAgent() const noexcept { return effectiveAgent_; }
    const std::string& ConnectHost() const noexcept { return connectHost_; }
    uint16_t ConnectPort() const noexcept { return connectPort_; }
    uint32_t LoginValue() const noexcept { return loginValue_; }
    double SessionId() const noexcept { return sessionId_; }
    double LoginUserId() const noexcept { return loginUserId_; }
    const std::string& LoginName() const noexcept { return loginName_; }
    // What the rows' automatic columns take of the last login: the user, this computer and its
    // account, and the answer's elements 118 and 97.
    RowLoginValues LoggedInValues() const;
    const kiv::TVersionInfo& ServerVersion() const noexcept { return serverVersion_; }
    uint32_t PackedServerVersion() const noexcept { return packedServerVersion_.load(); }
    // The server reached by the last connect, as a clipboard copy names it: the peer's address
    // record and the prelude's server id (item 50).
    NodeContentCache::ServerIdentity ServerIdentity();
    // The route of the requests this connection carries (see RequestRoute.h).
    uint32_t Route() const noexcept { return route_; }
    double ApplicationId() const noexcept { return applicationId_; }
    // The pass count of the last connect call.
    int32_t Passes() const noexcept { return passes_.load(); }
    bool PasswordHeld() const noexcept { return !password_.empty(); }
    // Byte for byte against the password the connection logs in with (nil counts as no password).
    bool PasswordEquals(const char* text);
    // The password of the next logins; clears the password-request flag.
    void SetPassword(const char* text);
    // Set when the last login's server prelude held item 81 (empty), which the server sends just
    // before the login answer when the account must change its password; no other item of the
    // login stream uses that number. A server that never sends it leaves the flag clear. The
    // embedded agent, whose login has no password, never sends it.
    bool PasswordRequested() const noexcept { return passwordRequested_.load(); }
    uint32_t Value80() const noexcept { return value80_; }
    // The server allows the upload of the client's logs (strict: both of its permission flags).
    bool LogUploadAllowed(bool strict);
    // Grows at every connect call; 0 before the first.
    uint32_t ConnectCount() const noexcept { return connectCount_.load(); }
    // The client version block the server sent (item 62); empty when none came.
    std::string ClientVersionBlock();
    // The icon the server sent at the last login (item 117); empty when none came.
    std::string AgentIcon();

private:
    bool Rebalance();
    enum class PassEnd : uint8_t { kLoggedIn, kFailed, kNextPass };

    void NewSocket(bool setTimeout);
    void NewStreams();
    std::string ConnectTarget(const adt::SocketAddress& address) const;
    void LogConnectTime(const char* event, uint32_t startMs);
    void FailAttemptLimit(const adt::SocketAddress& address);
    void WriteClientPrelude();
    PassEnd ReadServerPrelude(uint32_t startMs, const std::string& description);
    void ReadServerFacts(const std::string& block);
    // Item 46 starts the integrated login, 45 carries the server's token: false when the login
    // ends (a failure of the client is recorded as a login failure).
    bool IntegratedLoginStep(uint8_t tag, std::unique_ptr<AuthenticationClient>& client, uint32_t startMs,
                             const std::string& description);
    void Pause(uint32_t ms);
    void WipePassword() noexcept;
    // The versions, the server and the agent that the performance log and the traces name.
    void PublishVersionFacts();
    void SetConnectedFlags(bool connected) noexcept;

    const int32_t sessionType_;
    const uint16_t defaultPort_;
    const ConnectionTimings timings_;

    adt::NamedMutex lock_;
    adt::NamedMutex eventLock_;
    adt::Event event_;
    TrafficStream stream_;
    std::unique_ptr<adt::StreamTaggedReader> reader_;
    std::unique_ptr<adt::StreamTaggedWriter> writer_;

    // The login data.
    std::string serverAddress_;
    std::string serverHost_;
    std::string agentName_;
    std::string user_;
    std::string secondUser_;
    std::string password_;
    std::string proxyName_;
    std::string proxyLogin_;
    std::string proxyPassword_;
    std::string explicitKey_;
    uint32_t options_ = 0;
    kiv::TVersionInfo clientVersion_;

    // The connect sequence.
    std::string effectiveServer_;
    std::string effectiveAgent_;
    std::string connectHost_;
    uint16_t connectPort_ = 0;
    ProxyAuthorization proxyAuth_;
    uint32_t loginValue_ = 0;
    double sessionId_ = 0;
    double loginUserId_ = 0;
    std::string loginName_;
    uint32_t value80_ = 0;
    kiv::TVersionInfo serverVersion_;
    // Written by the sending thread at login, read by the host's threads (a table writer, the
    // session's version tests) at any time.
    std::atomic<uint32_t> packedServerVersion_{0};
    bool booleanItems_ = false;
    double applicationId_ = 0;
    std::atomic<int32_t> passes_{0};
    std::string clientAddressText_;
    adt::SocketAddress serverAddressSeen_;
    adt::SocketAddress clientAddressSeen_;

    // Facts for TConnectionInfo.
    std::string agentId_;
    std::string serverId_;
    uint16_t serverHttpPort_ = 0;
    bool sendLogAvailable_ = false;
    bool sendLogSecond_ = false;
    bool isHttps_ = false;
    std::string fqdn_;
    int32_t passwordMinLength_ = 0;
    bool passwordComplex_ = false;
    bool passwordDifferent_ = false;
    int32_t serverAgentProcessId_ = 0;

    std::atomic<bool> notifyWindow_{false};
    std::unique_ptr<adt::Thread> sendingThread_;
    std::unique_ptr<adt::Thread> receivingThread_;
    adt::NamedMutex imLock_{"ServerConnection::PushImMessage"};
    // Wrapped so that the queue is an instance of the library's own type.
    struct ImMessage {
        std::string bytes;
    };
    std::deque<ImMessage> imMessages_;
    size_t imBytes_ = 0;
    std::atomic<bool> killedByServer_{false};
    std::atomic<bool> logouting_{false};
    std::atomic<bool> receivingWorking_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> compressionAllowed_{false};
    bool rebalanceSupported_ = false;
    bool rebalanceRequired_ = false;
    bool heldRequestsCapability_ = false;
    bool rebalanceAfterReconnect_ = false;
    bool rebalanceReconnect_ = false;
    std::atomic<uint32_t> rebalances_{0};
    std::function<bool()> personalSessions_;
    bool embeddedAgentUsed_ = false;

    std::string errorText_;
    uint32_t errorCode_ = 0;
    std::atomic<uint32_t> lastReceive_{0};
    std::atomic<bool> holdingBack_{false};
    std::atomic<uint32_t> stateChanges_{0};
    std::atomic<uint32_t> connectCount_{0};
    std::atomic<bool> passwordRequested_{false};
    std::string clientVersionBlock_;
    std::string agentIcon_;
    std::atomic<uint32_t> state_{CS_NONE};
    const uint32_t route_ = NewRequestRoute();
};

}  // namespace kivnet
