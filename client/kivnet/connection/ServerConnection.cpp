/*
 * Keeps one client connection to the server: stores its parameters, opens the socket directly or
 * through a proxy, exchanges preludes of tagged items, logs in, and later drops the connection or
 * moves it. SetConnectionParams fills the fields and publishes CS_RECONNECT; ConnectToServer then
 * runs numbered passes, each writing the client prelude and reading the server's until a login, a
 * failure or a reason for another pass. State changes go through state_ and event_, on which
 * WaitEvent waits, and lock_ guards the fields other threads read. The request queues are shared
 * by the connections of the process, so work on them takes QueueLock() and picks requests by
 * route_.
 */
#include "kivnet/connection/ServerConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/auth/AuthenticationClient.h"
#include "kivnet/auth/CertificateLogin.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/connection/EmbeddedAgentLauncher.h"
#include "kivnet/connection/ReceivingThread.h"
#include "kivnet/connection/SendingThread.h"
#include "kivnet/connection/UniqueNumberGenerator.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/DecimalText.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

// Sent as item 7 and compared for equality with the server's item 7; any difference ends the login
// with kErrorProtocolMismatch.
constexpr int32_t kProtocolVersion = 10;
// Redirects, ends of stream and repeated proxy requests all count as passes; the sixth one in a
// single ConnectToServer call fails instead of connecting.
constexpr int32_t kMaxPasses = 5;
constexpr uint16_t kDefaultProxyPort = 3128;
// The limit handed to the reads of variable-length prelude items, 1,048,576; the length comes from
// the server, so such a read needs a bound of its own.
constexpr uint32_t kPreludeItemLimit = 1u << 20;
// A session of this type has no sending or receiving thread and no socket traffic:
// SetConnectionParams reports it as connected straight away.
constexpr int32_t kOfflineSession = 1;
// Here and in the next text the space at the end matters, because the server's name is appended
// directly after it.
constexpr char kCannotConnect[] = "Невозможно установить соединение с сервером ";
constexpr char kConnectionBroken[] = "Разрыв соединение с сервером ";
// Given as the server name, this literal makes SetConnectionParams start the embedded agent and
// replace the name with "localhost:" and the agent's port.
constexpr char kEmbeddedServer[] = "<embedded>";

void Log(int level, const std::string& text) noexcept { adt::LogWrite(level, text); }

std::string Dotted(const adt::SocketAddress& address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address.address);
    return DecimalText(b[0]) + "." + DecimalText(b[1]) + "." + DecimalText(b[2]) + "." + DecimalText(b[3]);
}

std::string DoubleText(double value) {
    adt::StringBuilder text;
    text.AppendDouble(value);
    return std::string(text.c_str(), text.Length());
}

// Fills the value with sizeof(T) raw bytes, so T has to be a plain type whose memory layout is
// that of the item; TVersionInfo is read this way as well as the numbers.
template <class T>
T ReadNumber(adt::TaggedReader& reader) {
    T value{};
    reader.ReadFixed(&value, sizeof value);
    return value;
}

std::string ItemText(adt::TaggedReader& reader) { return Utf8FromCompactText(ReadItemData(reader, kPreludeItemLimit)); }

// The caller states the size, which must be that of the object behind value, since its raw bytes
// are what is sent.
void WriteNumber(adt::TaggedWriter& writer, uint8_t tag, const void* value, uint32_t size) {
    writer.WriteTag(tag, value, size);
}

// The reverse of ItemText: the caller keeps UTF-8 and the conversion happens here, so the size
// sent is that of the converted bytes, not of the UTF-8 text.
void WriteText(adt::TaggedWriter& writer, uint8_t tag, const std::string& utf8) {
    const std::string bytes = CompactTextFromUtf8(utf8);
    writer.WriteTag(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The strings of the passwd entry lie in the local buffer, so the name is copied into the result
// before the buffer goes. With no entry for the effective user, or one that does not fit 4096
// bytes, the numeric user id is returned as text.
std::string AccountName() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return DecimalText(geteuid());
}

// gethostname need not terminate a name it cuts, so it is told of one byte less than the zeroed
// array holds. A failure gives an empty name.
std::string ComputerName() {
    char name[1024] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The process-wide time-zone bias in seconds (UTC = local + bias), of the standard time only.
std::atomic<int64_t> g_timeZoneBias{0};

// The requests of a queue, unlinked and referenced under the queue lock; which ones by the test.
template <class Pick>
std::vector<Request*> TakeRequests(RequestQueue& queue, const char* label, Pick&& pick) {
    // The requests are collected here and handled by the caller after the lock is released, so
    // failing them does not hold up the other users of the queues.
    std::vector<Request*> taken;
    adt::MutexLock lock(QueueLock(), label);
    for (Request* request = queue.First(); request;) {
        // Read before the request may be unlinked, because Remove takes it out of the list that
        // Next walks.
        Request* next = RequestQueue::Next(*request);
        if (pick(*request)) {
            queue.Remove(*request);
            // This reference belongs to the caller, who must release it once; FailTaken does so
            // after failing the request.
            request->AddRef();
            taken.push_back(request);
        }
        request = next;
    }
    return taken;
}

// Expects requests from TakeRequests, each with one reference to give up, and runs without the
// queue lock. The list is emptied at the end because its pointers may no longer be valid after
// Release.
void FailTaken(std::vector<Request*>& requests, const std::string& text) {
    for (Request* request : requests) {
        request->FailWith(nullptr, text.c_str(), nullptr, nullptr);
        request->Release();
    }
    requests.clear();
}

}  // namespace

// Keeps this connection's flag and the two adt flags in step. Rebalance clears connected_ alone,
// so during a move the adt flags go on saying that a connection exists.
void ServerConnection::SetConnectedFlags(bool connected) noexcept {
    connected_.store(connected);
    adt::SetConnectionExists(connected);
    adt::SetLoginSucceeded(connected);
}

// Worked out once, on the first call, and kept for the life of the process; later changes of the
// environment have no effect. An empty XDG_CONFIG_HOME counts as unset: with HOME=/home/u the
// result is /home/u/.config/quorvel-client/keys. With neither variable set it is
// /quorvel-client/keys.
const std::string& ClientKeysFolder() {
    static const std::string folder = [] {
        std::string base;
        if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
            base = config;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = std::string(home) + "/.config";
        }
        for (const char* part : {"quorvel-client", "keys"}) {
            if (base.empty() || base.back() != '/') base += '/';
            base += part;
        }
        if (base.size() > 260) base.resize(260);
        return base;
    }();
    return folder;
}

bool AsksForCompression(uint32_t options, bool throughProxy, const adt::SocketAddress& peer, bool loopbackDeflates) {
    if (!(options & 32)) return false;
    // The address is in network order: its first byte is the first of the dotted form.
    const bool loopback = !throughProxy && reinterpret_cast<const uint8_t*>(&peer.address)[0] == 127;
    return !loopback || loopbackDeflates;
}

// Packs a version so that plain integer comparison orders versions: 5.1.75 becomes 0x0501004B,
// which is above 5.0.240 at 0x050000F0. This holds while major and minor stay below 16 and release
// below 65536; higher bits are cut off.
uint32_t MakeVersionNumber(int32_t major, int32_t minor, int32_t release) noexcept {
    return (static_cast<uint32_t>(major) & 15) << 24 | (static_cast<uint32_t>(minor) & 15) << 16 |
           (static_cast<uint32_t>(release) & 0xFFFF);
}

// Splits at the first slash: "u/v" gives "u" and "v", "u/v/w" gives "u" and "v/w". A second part
// equal to the first is dropped, so "u/u" means the same as "u".
void SplitUserName(std::string_view text, std::string& user, std::string& second) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        user.assign(text);
        second.clear();
        return;
    }
    user.assign(text.substr(0, slash));
    second.assign(text.substr(slash + 1));
    if (second == user) second.clear();
}

// Returns seconds east of UTC, the opposite sign of the cached bias: a zone at UTC+3 stores -10800
// and returns 10800.
int32_t StandardTimeOffsetSeconds() {
    // Two connections of the process may log in at once.
    int64_t bias = g_timeZoneBias.load(std::memory_order_relaxed);
    // Zero doubles as "not worked out yet", so a zone at UTC+0 goes through the calculation on
    // each call and gets the same zero. Threads that arrive together compute the same value, so
    // the relaxed store needs no lock.
    if (bias == 0) {
        // Seconds west of UTC of the zone's standard time, daylight saving left out: the offset of
        // whichever of today and the day half a year on keeps standard time (standard time is the
        // one behind daylight saving). localtime_r reads the zone once; tzset() and mktime() would
        // read it again while other threads convert times.
        const time_t now = time(nullptr);
        // Example: today has daylight saving at 7200, so 7200 is kept for now; the day half a year
        // on has 3600 without it and replaces it. Once a standard-time sample is found, nothing
        // overrides it. If both samples are daylight saving, the smaller offset is taken, and if
        // neither can be converted the offset stays 0.
        long standard = 0;
        bool haveStandard = false, haveAny = false;
        for (const time_t at : {now, now + static_cast<time_t>(182) * 86400}) {
            tm local{};
            if (!localtime_r(&at, &local)) continue;
            if (local.tm_isdst == 0) {
                if (!haveStandard) standard = local.tm_gmtoff;
                haveStandard = true;
            } else if (!haveStandard && (!haveAny || local.tm_gmtoff < standard)) {
                standard = local.tm_gmtoff;
            }
            haveAny = true;
        }
        bias = -static_cast<int64_t>(standard);
        g_timeZoneBias.store(bias, std::memory_order_relaxed);
    }
    return static_cast<int32_t>(-bias);
}

ServerConnection::ServerConnection(int32_t sessionType, uint16_t defaultPort, const ConnectionTimings& timings)
    : sessionType_(sessionType), defaultPort_(defaultPort), timings_(timings) {
    // The tagged reader and writer exist from the start, so the object has both before the first
    // NewSocket replaces them.
    NewStreams();
    // The result is dropped on purpose: the call fixes the folder from the environment as it is
    // now, ahead of the first login.
    ClientKeysFolder();
    if (sessionType_ == kOfflineSession) SetRequestsAccepted(false);
}

// The order matters: the threads work on this object and must end before its parts go, and the
// tagged reader and writer, which are built on stream_, go before its socket is closed.
ServerConnection::~ServerConnection() {
    StopIoThreads();
    ReleaseEmbeddedAgent();
    writer_.reset();
    reader_.reset();
    stream_.GetSocket().Close();
    WipePassword();
}

// Does nothing for an offline session or when the threads already run; a non-null sendingThread_
// is the mark for that. Both thread objects are created before either is started, so neither
// thread begins while the other's pointer is still empty.
void ServerConnection::StartIoThreads() {
    if (sessionType_ == kOfflineSession || sendingThread_) return;
    // Beyond the limit the connection's requests are refused as they are posted.
    if (!OpenRoute(route_)) Log(adt::kLogError, "ServerConnection: too many connections at once in this process");
    sendingThread_ = std::make_unique<SendingThread>(*this);
    receivingThread_ = std::make_unique<ReceivingThread>(*this);
    receivingThread_->Start();
    sendingThread_->Start();
}

// Undoes StartIoThreads and may be called again without effect, as the destructor does after an
// earlier stop. The thread objects are destroyed once both have been told to stop.
void ServerConnection::StopIoThreads() {
    if (!sendingThread_) return;
    {
        // Taken with the queue lock: a request posted from now on fails, and one posted before is
        // in the send queue, which the sending thread fails as it ends.
        adt::MutexLock lock(QueueLock(), "ServerConnection::StopIoThreads");
        CloseRoute(route_);
    }
    // By now the queue lock is released, which the sending thread needs in order to fail what is
    // left. The logout flag also makes a Disconnect from here on wipe the passwords, and the
    // signal wakes a thread in WaitEvent.
    SetLogouting(true);
    event_.Signal();
    receivingThread_->Stop();
    sendingThread_->Stop();
    receivingThread_.reset();
    sendingThread_.reset();
}

// A signal that came before the call is not lost: it is found pending, consumed, and the wait is
// skipped. The return does not tell a signal from a time-out, so a caller has to look at the state
// again afterwards.
void ServerConnection::WaitEvent(uint32_t ms, const char* label) {
    adt::EventWait wait(event_, eventLock_, label);
    if (event_.Pending()) {
        event_.ClearPending();
        event_.Reset();
        return;
    }
    wait.Wait(ms);
}

void ServerConnection::PushImMessage(std::string bytes) {
    // Turned away before the loop below, because dropping older messages could never make room for
    // one that is larger than the whole bound.
    if (bytes.size() > kMaxImBytes) {
        Log(adt::kLogWarn, "instant message of " + DecimalText(static_cast<uint32_t>(bytes.size())) +
                               " bytes dropped: above the bound of the kept messages");
        return;
    }
    uint32_t dropped = 0;
    {
        adt::MutexLock lock(imLock_, "ServerConnection::PushImMessage");
        // Keeps the list within both bounds, the count and the bytes. With a byte bound of 100 and
        // messages of 50 and 30 kept, a new one of 40 pushes out the 50 and leaves 30 + 40 = 70.
        while (!imMessages_.empty() &&
               (imMessages_.size() >= kMaxImMessages || imBytes_ + bytes.size() > kMaxImBytes)) {
            imBytes_ -= imMessages_.front().bytes.size();
            imMessages_.pop_front();
            ++dropped;
        }
        // Has to come before the move on the next line, after which bytes no longer has a
        // dependable size. imBytes_ is always the sum of the sizes in the list.
        imBytes_ += bytes.size();
        imMessages_.push_back(ImMessage{std::move(bytes)});
    }
    // Logged after imLock_ is released, so that a thread reading messages does not wait for the
    // log.
    if (dropped) Log(adt::kLogWarn, "instant messages not read yet dropped, the oldest first: " + DecimalText(dropped));
}

// Hands out the oldest message and returns false, leaving bytes untouched, when there is none. The
// size is subtracted from the caller's string because the message's own text has just been moved
// into it.
bool ServerConnection::PopImMessage(std::string& bytes) {
    adt::MutexLock lock(imLock_, "ServerConnection::PushImMessage");
    if (imMessages_.empty()) return false;
    bytes = std::move(imMessages_.front().bytes);
    imMessages_.pop_front();
    imBytes_ -= bytes.size();
    return true;
}

// The bytes are overwritten before clear(), which by itself would only set the length and leave
// the text in memory; OPENSSL_cleanse is used because an ordinary memset may be optimised away.
// Takes no lock: callers hold lock_, apart from the destructor.
void ServerConnection::WipePassword() noexcept {
    if (!password_.empty()) OPENSSL_cleanse(password_.data(), password_.size());
    password_.clear();
    password_.shrink_to_fit();
}

// embeddedAgentUsed_ pairs each kept Start with a single Stop, so a repeated call does not take
// away another connection's use of the agent. The flag is cleared first.
void ServerConnection::ReleaseEmbeddedAgent() noexcept {
    if (!embeddedAgentUsed_) return;
    embeddedAgentUsed_ = false;
    EmbeddedAgent().Stop();
}

// Takes over a full set of parameters, with null pointers read as empty strings, and asks for a
// new connection. It does not connect itself: it leaves CS_RECONNECT and a signal for the thread
// that calls ConnectToServer.
void ServerConnection::SetConnectionParams(const kiv::TConnectionParams& params) {
    {
        adt::MutexLock lock(lock_, "ServerConnection::SetConnectionState");
        // The state leaves its old value before any field changes, so that nobody goes on treating
        // the connection as ready while its parameters are being replaced.
        ++stateChanges_;
        state_.store(CS_NONE);
        event_.Signal();
    }
    std::string server = params.server_name ? params.server_name : "";
    const std::string agent = params.agent_name ? params.agent_name : "";
    if (server == kEmbeddedServer && sessionType_ != kOfflineSession) {
        try {
            // The new use is taken before the old one goes, so that the agent keeps running.
            server = "localhost:" + DecimalText(EmbeddedAgent().Start(agent));
            ReleaseEmbeddedAgent();
            embeddedAgentUsed_ = true;
        } catch (const std::exception& e) {
            Log(adt::kLogError, e.what());
            // When the agent cannot start, the error state is published and the earlier
            // parameters, along with an earlier use of the agent, remain as they were.
            SetErrorFromException(e);
            return;
        }
    }
    // Held to the end of the method, during which SetConnectionState takes lock_ again, so lock_
    // has to be one that its own thread may enter twice.
    adt::MutexLock lock(lock_, "ServerConnection::SetConnectionParams");
    serverAddress_ = server;
    agentName_ = agent;
    // Anything from the first slash on is cut, and the agent comes from agent_name: "srv:1600/x"
    // leaves the address "srv:1600" and the host "srv".
    serverAddress_ = serverAddress_.substr(0, serverAddress_.find('/'));
    serverHost_ = serverAddress_.substr(0, serverAddress_.find(':'));
    effectiveServer_ = serverAddress_;
    effectiveAgent_ = agentName_;
    SplitUserName(params.user_name ? params.user_name : "", user_, secondUser_);
    WipePassword();
    password_ = params.password ? params.password : "";
    proxyName_ = params.proxy_name ? params.proxy_name : "";
    proxyLogin_ = params.proxy_login ? params.proxy_login : "";
    proxyPassword_ = params.proxy_passwd ? params.proxy_passwd : "";
    // The mask keeps bits 1, 2, 4, 8 and 32 and drops 16 and everything above 32, so 48 becomes
    // 32.
    options_ = params.options & 0x2F;
    compressionAllowed_.store(false);
    serverHttpPort_ = 0;
    sendLogAvailable_ = sendLogSecond_ = false;
    isHttps_ = false;
    passwordMinLength_ = 0;
    passwordComplex_ = passwordDifferent_ = false;
    const std::string key = params.explicitAuthorizedKey ? params.explicitAuthorizedKey : "";
    // A second name typed after the slash wins over the explicit key: user "u" with key "k" logs
    // in with "k" as second name, while "u/v" with the same key uses "v" and leaves explicitKey_
    // empty.
    if (secondUser_.empty() && !key.empty()) {
        secondUser_ = key;
        explicitKey_ = key;
    } else {
        explicitKey_.clear();
    }
    clientVersion_ = params.client_version;
    if (sessionType_ == kOfflineSession) {
        // With no server to ask, the client's own version stands in, its release raised to 9999: a
        // 5.1 client gets 0x0501270F. The session number is likewise generated locally.
        serverVersion_ = clientVersion_;
        serverVersion_.release = 9999;
        packedServerVersion_ = MakeVersionNumber(serverVersion_.major, serverVersion_.minor, serverVersion_.release);
        sessionId_ = GenerateUniqueNumberIdentifier();
        PublishVersionFacts();
        SetConnectionState(CS_CONNECTED);
        SetConnectedFlags(true);
        SetRequestsAccepted(false);
        return;
    }
    // Comes after the last field is set, because this state invites another thread to start
    // connecting with them.
    SetConnectionState(CS_RECONNECT);
    event_.Signal();
}

uint32_t ServerConnection::GetConnectionState() { return state_.load(); }

void ServerConnection::SetConnectionState(uint32_t state) {
    adt::MutexLock lock(lock_, "ServerConnection::SetConnectionState");
    // Each store to state_ is paired with this count under lock_, so a change can be noticed even
    // if the state has returned to the same value in between.
    ++stateChanges_;
    state_.store(state);
    // A wish to move that was raised on the previous connection has no meaning on the one just
    // made.
    if (state == CS_CONNECTED) rebalanceRequired_ = false;
    // The intermediate steps of a login do not wake waiters; the states that call for action or
    // end the attempt do.
    if (state != CS_CONNECTING && state != 3 && state != CS_LOGIN && state != CS_PROXY) event_.Signal();
}

// The text and code are stored before CS_ERROR appears, so whoever is woken by the signal and asks
// for them gets those of this error.
void ServerConnection::SetError(const std::string& text, uint32_t code) {
    SetConnectedFlags(false);
    {
        adt::MutexLock lock(lock_, "ServerConnection::SetError");
        errorText_ = text;
        errorCode_ = code;
    }
    adt::MutexLock lock(lock_, "ServerConnection::SetConnectionState");
    ++stateChanges_;
    state_.store(CS_ERROR);
    event_.Signal();
}

// For a detailed exception the main text comes first, then a line with @@@ as divider, then the
// non-empty further texts, each on a new line. The divider is written even when both further texts
// are empty. Other exceptions give their what() alone; the code is 0 in both cases.
void ServerConnection::SetErrorFromException(const std::exception& e) {
    std::string text;
    if (const auto* detailed = dynamic_cast<const adt::DetailedException*>(&e)) {
        const adt::String* parts[] = {&detailed->MiddleText(), &detailed->ExtraText()};
        text.assign(detailed->MainText().c_str(), detailed->MainText().Length());
        text += "\n\n@@@\n";
        for (const adt::String* part : parts) {
            if (part->Length()) text.append("\n").append(part->c_str(), part->Length());
        }
    } else {
        text = e.what();
    }
    SetError(text, 0);
}

std::string ServerConnection::ErrorText() {
    adt::MutexLock lock(lock_, "ServerConnection::GetErrorText");
    return errorText_;
}

uint32_t ServerConnection::ErrorCode() {
    adt::MutexLock lock(lock_, "ServerConnection::GetErrorCode");
    return errorCode_;
}

void ServerConnection::SetLogouting(bool logouting) { logouting_.store(logouting); }
bool ServerConnection::IsLogouting() { return logouting_.load(); }
void ServerConnection::SetKilledByServer() { killedByServer_.store(true); }
bool ServerConnection::IsKilledByServer() { return killedByServer_.load(); }

// Leaves a mark and nothing more; the move itself happens in a later CheckRebalance, once the
// connection is idle.
void ServerConnection::RequireRebalance() {
    adt::MutexLock lock(lock_, "ServerConnection::RequireRebalance");
    rebalanceRequired_ = true;
}

bool ServerConnection::RebalanceRequired() {
    adt::MutexLock lock(lock_, "ServerConnection::RebalanceRequired");
    return rebalanceRequired_;
}

// Rebalance calls the check with lock_ held, so the check must not wait for a thread that may need
// this lock. An empty function means there are no personal sessions to protect.
void ServerConnection::SetPersonalSessionsCheck(std::function<bool()> check) {
    adt::MutexLock lock(lock_, "ServerConnection::SetPersonalSessionsCheck");
    personalSessions_ = std::move(check);
}

// Reads and clears in one step, so one move is reported to a single caller.
bool ServerConnection::TakeRebalanceReconnect() {
    adt::MutexLock lock(lock_, "ServerConnection::TakeRebalanceReconnect");
    return std::exchange(rebalanceReconnect_, false);
}

// Decides what becomes of requests in the held queue. If the server cannot rebalance, or allows
// them after a reconnect, they go to the send queue; otherwise they are the reason to ask for a
// move. Returns true when a move has really begun.
bool ServerConnection::CheckRebalance() {
    bool held = false;
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::operator bool");
        held = static_cast<bool>(HeldQueue());
    }
    if (!rebalanceSupported_) {
        if (held) HeldQueue().MoveTo(SendQueue());
        return false;
    }
    if (held) {
        if (rebalanceAfterReconnect_) {
            HeldQueue().MoveTo(SendQueue());
            adt::MutexLock lock(lock_, "ServerConnection::CheckRebalance");
            rebalanceRequired_ = false;
        } else {
            RequireRebalance();
        }
    }
    return RebalanceRequired() && Rebalance();
}

// Moves an idle connection: drops the present link and asks for a new login. Every refusal before
// the flags change leaves rebalanceRequired_ set, so the move is tried again at the next check.
bool ServerConnection::Rebalance() {
    adt::MutexLock lock(lock_, "ServerConnection::Rebalance");
    if (!rebalanceSupported_ || state_.load() != CS_CONNECTED) return false;
    bool busy = false;
    {
        // QueueLock() is taken inside lock_ here. Code that holds QueueLock() must therefore not
        // wait for lock_, or two threads could block each other.
        adt::MutexLock queues(QueueLock(), "RequestQueue::HasActivity");
        busy = AwaitingQueue().CountOn(route_) > 0 || Chunks().HasFor(route_) || SendQueue().FirstFor(route_);
    }
    // A cancel not yet sent belongs to this server's run of its request.
    if (busy || CanceledRequests().HasFor(route_)) return false;
    // A personal agent session lives in this server process only.
    if (personalSessions_ && personalSessions_()) return false;
    rebalanceRequired_ = false;
    rebalanceReconnect_ = true;
    ++rebalances_;
    connected_.store(false);
    ++stateChanges_;
    // The state passes through CS_NONE while the socket is shut down and becomes CS_RECONNECT
    // after that, so a new attempt is not invited while the old link is still open for sending.
    state_.store(CS_NONE);
    event_.Signal();
    // A failed shutdown is logged and the move goes on, because ConnectToServer opens a new socket
    // in any case.
    try {
        if (stream_.GetSocket().Handle() >= 0) stream_.GetSocket().Shutdown(1);
    } catch (const std::exception& e) {
        Log(adt::kLogError, e.what());
    }
    ++stateChanges_;
    state_.store(CS_RECONNECT);
    event_.Signal();
    Log(adt::kLogInfo, "ServerConnection::Rebalance");
    return true;
}

// Builds the key from the peer's address and the server's id. The port is stored low byte first
// whatever the host's byte order: 1541, which is 0x0605, gives the bytes 5 and 6.
NodeContentCache::ServerIdentity ServerConnection::ServerIdentity() {
    adt::MutexLock lock(lock_, "ServerConnection::GetConnectionInfo");
    NodeContentCache::ServerIdentity identity;
    std::memcpy(identity.address, &serverAddressSeen_.address, 4);
    identity.address[4] = static_cast<uint8_t>(serverAddressSeen_.port & 0xFF);
    identity.address[5] = static_cast<uint8_t>(serverAddressSeen_.port >> 8);
    identity.id = serverId_;
    return identity;
}

void ServerConnection::GetConnectionInfo(kiv::TConnectionInfo& info) {
    adt::MutexLock lock(lock_, "ServerConnection::GetConnectionInfo");
    auto version = [](const kiv::TVersionInfo& v) {
        return DecimalText(v.major) + "." + DecimalText(v.minor) + "." + DecimalText(v.release);
    };
    info.serverHost = connectHost_;
    // A zero address means there is no connected peer, as serverAddressSeen_ is cleared before
    // each connect; the text is then empty and gets no port.
    info.serverIP = serverAddressSeen_.address == 0 ? std::string() : Dotted(serverAddressSeen_);
    if (!info.serverIP.empty() && serverAddressSeen_.port != 0)
        info.serverIP += ":" + DecimalText(serverAddressSeen_.port);
    info.serverVersion = version(serverVersion_);
    info.clientVersion = version(clientVersion_);
    // The effective agent is the one after redirects; the configured name serves as long as there
    // is none.
    info.agentName = effectiveAgent_.empty() ? agentName_ : effectiveAgent_;
    info.agentId = agentId_;
    info.serverId = serverId_;
    info.serverHttpPort = serverHttpPort_;
    info.sendCientLogAvailable = sendLogAvailable_;
    info.clientIP = clientAddressText_;
    info.serverAgentProcessID = static_cast<uint32_t>(serverAgentProcessId_);
    info.isHttpsProtocol = isHttps_;
    info.FQDN = fqdn_.empty() ? connectHost_ : fqdn_;
    info.serverAuthPasswordMinLength = passwordMinLength_;
    info.serverAuthPasswordComplex = passwordComplex_;
    info.serverAuthPasswordDifferent = passwordDifferent_;
    info.explicitAuthorizedKey = explicitKey_;
}

// "srv:1600" gives port 1600. A missing, empty, zero or non-numeric port gives defaultPort_, and
// so does 65536, whose low 16 bits are zero.
void ServerConnection::ParseHostPort(std::string_view target, std::string& host, uint16_t& port) const {
    const size_t colon = target.find(':');
    host.assign(target.substr(0, colon));
    port = 0;
    if (colon != std::string_view::npos) {
        port = static_cast<uint16_t>(std::strtoul(std::string(target.substr(colon + 1)).c_str(), nullptr, 10));
    }
    if (port == 0) port = defaultPort_;
}

// Called for each new socket as well, so that no unsent or half-read data of the previous
// connection is carried into the next one.
void ServerConnection::NewStreams() {
    writer_ = std::make_unique<adt::StreamTaggedWriter>(stream_);
    reader_ = std::make_unique<adt::StreamTaggedReader>(stream_);
}

// The time-out set here bounds the reads of the login, so a silent server cannot hold it for ever;
// ReadServerPrelude lifts it after the login answer.
void ServerConnection::NewSocket(bool setTimeout) {
    adt::StartWinSock();
    stream_.GetSocket().Open();
    if (setTimeout) stream_.GetSocket().SetReadTimeout(timings_.loginReadMs);
    NewStreams();
}

std::string ServerConnection::ConnectTarget(const adt::SocketAddress& address) const {
    return user_ + "@" + Dotted(address) + "[" + effectiveServer_ + "]:" + DecimalText(connectPort_) + "/" +
           effectiveAgent_;
}

// The unsigned difference stays right when the 32-bit clock wraps between the two readings: a
// start at 0xFFFFFFF0 and an end at 0x10 are 32 ms apart.
void ServerConnection::LogConnectTime(const char* event, uint32_t startMs) {
    const uint32_t ms = RequestClock() - startMs;
    std::string text = "ConnectToServer: ";
    if (event && *event) text += event;
    text += " (connection time: " + DecimalText(ms / 1000) + "." + DecimalText(ms % 1000) + "sec)";
    Log(adt::kLogInfo, text);
}

// Sleeps in slices and looks for a request to terminate before each, so that stopping the thread
// need not wait for the whole pause: 250 ms in slices of 100 sleeps 100, 100 and 50. A thread
// unknown to adt::Thread sleeps without the checks.
void ServerConnection::Pause(uint32_t ms) {
    adt::Thread* thread = adt::Thread::Current();
    // A slice of zero would never reduce what is left and the loop would not end, hence at least
    // 1.
    const uint32_t slice = timings_.pauseSliceMs ? timings_.pauseSliceMs : 1;
    for (uint32_t left = ms; left > 0;) {
        if (thread) thread->CheckTerminate();
        const uint32_t step = std::min(left, slice);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        left -= step;
    }
}

// Gives up on the server: both the requests still to be sent and those awaiting a reply fail with
// the text the user sees.
void ServerConnection::FailAttemptLimit(const adt::SocketAddress& address) {
    // Comes first, so that new requests are refused while the queues are being emptied below.
    SetRequestsAccepted(false);
    Log(adt::kLogWarn, "ConnectToServer: Reconnect limit reached");
    const std::string text = "Подключение к серверу невозможно[" + ConnectTarget(address) + "]";
    SetError(text, kErrorAttemptLimit);
    // Another connection's requests are not this one's to fail.
    auto mine = [this](Request& r) { return RouteTakes(route_, r.Route()); };
    std::vector<Request*> taken = TakeRequests(SendQueue(), "RequestQueue::GetTop", mine);
    std::vector<Request*> awaiting = TakeRequests(AwaitingQueue(), "RequestQueue::GetTop", mine);
    taken.insert(taken.end(), awaiting.begin(), awaiting.end());
    FailTaken(taken, text);
}

// Has its full meaning after a login, since the user and session numbers are the ones received in
// the server's prelude.
RowLoginValues ServerConnection::LoggedInValues() const {
    RowLoginValues values;
    values.userId = loginUserId_;
    values.computerName = ComputerName();
    values.osUserName = AccountName();
    values.loginText = clientAddressText_;
    values.loginValue = sessionId_;
    return values;
}

// Sends who the client is and what it asks for. Some items carry no data and speak by their
// presence, so writing one with a false value in mind would still switch it on.
void ServerConnection::WriteClientPrelude() {
    adt::TaggedWriter& w = *writer_;
    static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
    w.WriteTag(201, kSignature, sizeof kSignature);
    const int32_t protocol = kProtocolVersion;
    WriteNumber(w, 7, &protocol, 4);
    // This number and sessionId_ below still hold what the previous login received, so a reconnect
    // presents the numbers of the earlier session.
    WriteNumber(w, 30, &loginValue_, 4);
    const int32_t four = 4;
    WriteNumber(w, 78, &four, 4);
    WriteNumber(w, 97, &sessionId_, 8);
    // The host after redirects, not the configured one, so it changes from pass to pass.
    WriteText(w, 44, connectHost_);
    if (options_ & 1) w.WriteTag(25, nullptr, 0);
    WriteText(w, 20, user_);
    if (!secondUser_.empty()) WriteText(w, 135, secondUser_);
    // Option 4 sends the login name in place of the operating system's account name.
    WriteText(w, 26, (options_ & 4) ? user_ : AccountName());
    WriteText(w, 27, ComputerName());
    WriteText(w, 41, std::string());
    if (options_ & 6) w.WriteTag(42, nullptr, 0);
    const int32_t one = 1;
    if (AsksForCompression(options_, !proxyName_.empty(), serverAddressSeen_, timings_.loopbackDeflates))
        WriteNumber(w, 31, &one, 4);
    // The queue is looked at under its lock and the item written after the lock is released, so
    // writing to the stream does not block users of the queues.
    bool held = false;
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::operator bool");
        held = static_cast<bool>(HeldQueue());
    }
    if (held) WriteNumber(w, 125, &one, 4);
    const int32_t two = 2;
    WriteNumber(w, 134, &two, 4);
    WriteNumber(w, 71, &clientVersion_, sizeof clientVersion_);
    const int32_t offset = StandardTimeOffsetSeconds();
    WriteNumber(w, 138, &offset, 4);
    w.Flush();
    // The agent's name goes out after a flush of its own. The empty item 9 then closes what the
    // client has to say, as it does after the password answer in ReadServerPrelude.
    WriteText(w, 14, effectiveAgent_);
    w.WriteTag(9, nullptr, 0);
    w.Flush();
}

// Walks a block of items nested in a single prelude item, using a memory reader that works like
// the stream's. A tag of 0 ends the block, and tags without a case are passed over.
void ServerConnection::ReadServerFacts(const std::string& block) {
    adt::MemoryTaggedReader nested;
    std::memcpy(nested.PrepareBuffer(static_cast<uint32_t>(block.size())), block.data(), block.size());
    while (uint8_t t = nested.NextTag()) {
        switch (t) {
            case 32: serverAgentProcessId_ = ReadNumber<int32_t>(nested); break;
            case 37: {
                adt::String fqdn;
                nested.ReadUtf8String(fqdn);
                fqdn_.assign(fqdn.c_str(), fqdn.Length());
                break;
            }
            // The length's data is left unread: its form is the server's (see the header note).
            case 38: passwordMinLength_ = 0; break;
            case 39: passwordComplex_ = true; break;
            case 40: passwordDifferent_ = true; break;
            default: break;
        }
    }
}

// One step of the token exchange. Item 46 creates the client and sends the first token; item 45
// feeds the server's token to that same client and sends the next. On false the caller writes item
// 47 and ends the login.
bool ServerConnection::IntegratedLoginStep(uint8_t tag, std::unique_ptr<AuthenticationClient>& client, uint32_t startMs,
                                           const std::string& description) {
    try {
        if (tag == 45) {
            // An item 45 with no item 46 before it finds no client and ends the exchange.
            if (!client || !client->ProcessServerToken(*reader_) || !client->WriteToken(*writer_)) return false;
        } else {
            const std::string domain = sspi::DomainName();
            Log(adt::kLogInfo,
                "ConnectToServer: Process AD authorization [user: '" + user_ + "' domain: '" + domain + "']");
            client = CreateAuthenticationClient();
            // Uses the name that item 131 announced, so that item has to arrive before item 46 to
            // count.
            client->SetTarget(AnnouncedServicePrincipal());
            // With option 2 the operating system's current user is used and the stored password is
            // not passed on.
            if (options_ & 2) {
                client->SetCurrentUser(user_, domain);
            } else {
                client->SetCredentials(user_, domain, password_);
            }
            // Having no token here is not yet a failure: item 47 tells the server so, and the
            // prelude is read further.
            if (!client->WriteToken(*writer_)) writer_->WriteTag(47, nullptr, 0);
        }
        writer_->Flush();
        return true;
    } catch (const std::exception& e) {
        // The user's text alone: the call stack the exception carries is for the log.
        const auto* detailed = dynamic_cast<const adt::DetailedException*>(&e);
        LoginFailed(detailed ? std::string(detailed->MainText().c_str(), detailed->MainText().Length()) : e.what(),
                    startMs, description);
        return false;
    }
}

// Handles the server's items one by one until an item decides the pass. The order of arrival
// matters: the code of item 101 is used by a later item 13, and the version of item 71 by the
// login answer in item 10. kNextPass makes ConnectToServer try again on a new socket.
ServerConnection::PassEnd ServerConnection::ReadServerPrelude(uint32_t startMs, const std::string& description) {
    adt::TaggedReader& r = *reader_;
    uint32_t errorCode = 0;
    std::string pendingUser;                               // item 43
    std::unique_ptr<AuthenticationClient> authentication;  // items 46 and 45
    while (uint8_t t = r.NextTag()) {
        lastReceive_.store(RequestClock());
        switch (t) {
            case 8: isHttps_ = true; break;
            case 10: {
                // The login answer: exactly 30, 20 and 29 follow.
                r.NextTag();
                r.ReadExpected(30, &loginValue_, 4);
                adt::String name;
                r.ReadString(20, name);
                loginName_ = Utf8FromCompactText(std::string_view(name.c_str(), name.Length()));
                r.ReadExpected(29, &loginUserId_, 8);
                // Published before CS_CONNECTED, whose signal wakes waiters that may ask for these
                // facts.
                PublishVersionFacts();
                SetConnectionState(CS_CONNECTED);
                LogConnectTime("LoginOK", startMs);
                stream_.GetSocket().SetReadTimeout(UINT32_MAX);  // none after the login
                Log(adt::kLogInfo, "ConnectToServer: LoginUserID " + DoubleText(loginUserId_) + " SessionID " +
                                       DoubleText(sessionId_));
                return PassEnd::kLoggedIn;
            }
            case 11: LoginFailed(ItemText(r), startMs, description); return PassEnd::kFailed;
            case 13: {
                const std::string text = ItemText(r);
                // The code is the one an earlier item 101 brought, or 0 if none came.
                SetError(text, errorCode);
                LogConnectTime("TagError", startMs);
                Log(adt::kLogError, EscapedText(text));
                return PassEnd::kFailed;
            }
            // A redirect to another port of the same host: the low 16 bits of the value are the
            // port, while host and agent stay the same.
            case 14: {
                const auto port = ReadNumber<uint32_t>(r);
                Log(adt::kLogInfo, "ConnectToServer: Redirecting to port " + DecimalText(port & 0xFFFF));
                const std::string old = effectiveServer_;
                const uint16_t oldPort = connectPort_;
                connectPort_ = static_cast<uint16_t>(port & 0xFFFF);
                Log(adt::kLogWarn, "ConnectToServer: redirected from " + old + " port " + DecimalText(oldPort) +
                                       " to port " + DecimalText(connectPort_));
                return PassEnd::kNextPass;
            }
            case 107: {
                const std::string text = ItemText(r);
                Log(adt::kLogInfo, "ConnectToServer: Redirecting to " + EscapedText(text));
                const std::string old = connectHost_ + ":" + DecimalText(connectPort_) + "/" + effectiveAgent_;
                // "srv2:1600/a2" changes server and agent, "/a2" changes the agent and keeps the
                // server, and "srv2" changes the server and keeps the agent.
                const size_t slash = text.find('/');
                if (slash == std::string::npos) {
                    effectiveServer_ = text;
                } else {
                    if (slash > 0) effectiveServer_ = text.substr(0, slash);
                    effectiveAgent_ = text.substr(slash + 1);
                }
                // Parsed again even if just the agent changed, so a port set by an earlier item 14
                // gives way to the one in effectiveServer_, or to the default.
                ParseHostPort(effectiveServer_, connectHost_, connectPort_);
                Log(adt::kLogWarn, "ConnectToServer: redirected from " + EscapedText(old) + " to " +
                                       EscapedText(connectHost_) + ":" + DecimalText(connectPort_) + "/" +
                                       EscapedText(effectiveAgent_));
                return PassEnd::kNextPass;
            }
            // Item 43 is a user name followed directly by the same challenge that item 22 carries,
            // which is why it falls through. The name it brings replaces user_ in the answer.
            case 43: pendingUser = ItemText(r); [[fallthrough]];
            case 22: {
                if (pendingUser.empty()) Log(adt::kLogInfo, "ConnectToServer: Salt authentication");
                const PasswordChallenge challenge = ReadPasswordChallenge(r);
                const std::string& name = pendingUser.empty() ? user_ : pendingUser;
                const std::string response =
                    MakeLoginResponse(CompactTextFromUtf8(name), challenge, CompactTextFromUtf8(password_));
                writer_->WriteTag(21, response.data(), static_cast<uint32_t>(response.size()));
                writer_->WriteTag(9, nullptr, 0);
                writer_->Flush();
                // Cleared so that a later item 22 in the same prelude is answered for user_ again.
                pendingUser.clear();
                break;
            }
            case 31: {
                const auto caps = ReadNumber<uint32_t>(r);
                if (caps & 1) compressionAllowed_.store(true);
                Log(adt::kLogInfo, "ConnectToServer: Received agent caps(" + DecimalText(caps) + ")");
                break;
            }
            // The client object lives outside the loop, because the exchange may take several
            // items 45 after one item 46.
            case 45:
            case 46:
                if (!IntegratedLoginStep(t, authentication, startMs, description)) {
                    writer_->WriteTag(47, nullptr, 0);
                    writer_->Flush();
                    return PassEnd::kFailed;
                }
                break;
            case 136: {
                char challenge[8];
                r.ReadFixed(challenge, sizeof challenge);
                std::string signature;
                // The key is looked up under the second name if there is one, else under the user
                // name. When no signature can be made, item 47 is the answer and the login ends
                // with the same text as for a wrong password.
                if (SignLoginChallenge(ClientKeysFolder(), secondUser_.empty() ? user_ : secondUser_, connectHost_,
                                       std::string_view(challenge, sizeof challenge), signature)) {
                    writer_->WriteTag(136, signature.data(), static_cast<uint32_t>(signature.size()));
                    writer_->Flush();
                    break;
                }
                writer_->WriteTag(47, nullptr, 0);
                writer_->Flush();
                LoginFailed("Неверное имя пользователя или неправильный пароль", startMs, description);
                return PassEnd::kFailed;
            }
            case 49: serverHttpPort_ = ReadNumber<uint16_t>(r); break;
            case 50: serverId_ = ItemText(r); break;
            case 51: agentId_ = ItemText(r); break;
            case 62: {
                // Read from the network before lock_ is taken, so a slow server does not block
                // threads that ask for other fields; the icon in item 117 is handled alike.
                std::string block = ReadItemData(r, kPreludeItemLimit);
                adt::MutexLock lock(lock_, "ServerConnection::GetClientVersionInfo");
                clientVersionBlock_ = std::move(block);
                break;
            }
            case 71: {
                serverVersion_ = ReadNumber<kiv::TVersionInfo>(r);
                Log(adt::kLogInfo, "agent ver:" + DecimalText(serverVersion_.major) + "." +
                                       DecimalText(serverVersion_.minor) + "." + DecimalText(serverVersion_.release));
                packedServerVersion_ =
                    MakeVersionNumber(serverVersion_.major, serverVersion_.minor, serverVersion_.release);
                // True from 5.1.75 (0x0501004B) on, and within 5.0 from release 240 on. So 5.0.240
                // and 5.1.75 qualify, while 5.0.239 and 5.1.10 do not.
                booleanItems_ =
                    packedServerVersion_ >= 0x0501004B || (packedServerVersion_ >= MakeVersionNumber(5, 0, 240) &&
                                                           packedServerVersion_ < MakeVersionNumber(5, 1, 0));
                break;
            }
            case 80: value80_ = ReadNumber<uint32_t>(r); break;
            case 87: {
                adt::MemoryTaggedReader nested;
                const std::string block = ReadItemData(r, kPreludeItemLimit);
                std::memcpy(nested.PrepareBuffer(static_cast<uint32_t>(block.size())), block.data(), block.size());
                // A nested item that does not come leaves its zero, and unknown ones are ignored.
                // The maximum is logged as a signed number, so 0xFFFFFFFF appears as -1.
                double base = 0;
                uint32_t maximum = 0;
                while (uint8_t n = nested.NextTag()) {
                    if (n == 1) base = ReadNumber<double>(nested);
                    if (n == 2) maximum = ReadNumber<uint32_t>(nested);
                }
                Log(adt::kLogInfo, "ConnectToServer: Received agent idtemplate(id:" + DoubleText(base) +
                                       ",max:" + DecimalText(static_cast<int32_t>(maximum)) + ")");
                UniqueNumbers().SetServerTemplate(base, maximum);
                break;
            }
            case 92: ReadServerFacts(ReadItemData(r, kPreludeItemLimit)); break;
            case 97: sessionId_ = ReadNumber<double>(r); break;
            case 101: errorCode = ReadNumber<uint32_t>(r); break;
            case 104: {
                sendLogAvailable_ = true;
                // Receiving the item already allows the upload; a non-zero byte in it also
                // satisfies the strict form of LogUploadAllowed.
                const std::string flag = ReadItemData(r, 1);
                sendLogSecond_ = !flag.empty() && flag[0] != 0;
                break;
            }
            case 116: Log(adt::kLogInfo, EscapedText(ItemText(r))); break;
            case 117: {
                std::string icon = ReadItemData(r, kPreludeItemLimit);
                adt::MutexLock lock(lock_, "ServerConnection::GetAgentIcon");
                agentIcon_ = std::move(icon);
                break;
            }
            case 81:
                // The server demands a new password before the user works on (its data is not
                // read): the host asks for one after the login and changes it.
                (void)ReadItemData(r, kPreludeItemLimit);
                passwordRequested_.store(true);
                break;
            // Replaces the socket's own local address, set after the connect, with the text the
            // server sends.
            case 118: clientAddressText_ = ItemText(r); break;
            case 120: {
                const auto caps = ReadNumber<uint32_t>(r);
                // The other bits count only together with bit 1: 5 means support with requests
                // allowed after a reconnect, while 6 changes nothing.
                if (caps & 1) {
                    rebalanceSupported_ = true;
                    heldRequestsCapability_ = (caps & 2) != 0;
                    rebalanceAfterReconnect_ = (caps & 4) != 0;
                }
                break;
            }
            case 126:
                applicationId_ = ReadNumber<double>(r);
                Log(adt::kLogInfo, "ConnectToServer: ApplicationID '" + DoubleText(applicationId_));
                break;
            case 131: {
                // With the value 2 the principal is the data of the item that follows, so that
                // item is consumed here and does not reach the switch.
                if (ReadNumber<uint32_t>(r) == 2 && r.NextTag()) {
                    SetAnnouncedServicePrincipal(ReadItemData(r, kPreludeItemLimit));
                }
                break;
            }
            default: break;  // 9, 77 and unknown items are skipped with their data
        }
    }
    // The end of the stream: the server closed it, or nothing came within the read time-out.
    Pause(timings_.endOfStreamPauseMs);
    LogConnectTime("TagEOF received. Reconnecting", startMs);
    return PassEnd::kNextPass;
}

// Reports the address and agent as configured, not those reached through redirects.
void ServerConnection::PublishVersionFacts() {
    const auto dotted = [](const kiv::TVersionInfo& v) {
        return DecimalText(v.major) + "." + DecimalText(v.minor) + "." + DecimalText(v.release);
    };
    SetVersionFacts(dotted(clientVersion_), dotted(serverVersion_), serverAddress_, agentName_);
}

// A null text counts as empty and so matches an empty password. The length test comes first
// because CRYPTO_memcmp reads the same number of bytes from both sides; its duration does not
// depend on where they differ.
bool ServerConnection::PasswordEquals(const char* text) {
    adt::MutexLock lock(lock_, "ServerConnection::CheckPassword");
    const std::string_view given = text ? std::string_view(text) : std::string_view();
    return given.size() == password_.size() && CRYPTO_memcmp(given.data(), password_.data(), given.size()) == 0;
}

// Changes the stored copy used by the next login and settles a demand raised by item 81; nothing
// is sent to the server from here.
void ServerConnection::SetPassword(const char* text) {
    adt::MutexLock lock(lock_, "ServerConnection::SetPassword");
    WipePassword();
    password_ = text ? text : "";
    passwordRequested_.store(false);
}

bool ServerConnection::LogUploadAllowed(bool strict) {
    adt::MutexLock lock(lock_, "ServerConnection::GetConnectionInfo");
    return sendLogAvailable_ && (!strict || sendLogSecond_);
}

std::string ServerConnection::ClientVersionBlock() {
    adt::MutexLock lock(lock_, "ServerConnection::GetClientVersionInfo");
    return clientVersionBlock_;
}

std::string ServerConnection::AgentIcon() {
    adt::MutexLock lock(lock_, "ServerConnection::GetAgentIcon");
    return agentIcon_;
}

// Returns true once logged in, and false if the attempt was refused or given up. A failed connect
// leaves as an exception instead, so the caller has to handle both. Run by one thread at a time,
// since it replaces the socket's reader and writer.
bool ServerConnection::ConnectToServer() {
    ++connectCount_;
    {
        adt::MutexLock lock(lock_, "ServerConnection::ConnectToServer");
        rebalanceRequired_ = false;
        errorText_.clear();
        // Each login sends its own icon and its own demand for a new password, or none.
        std::string().swap(agentIcon_);
        passwordRequested_.store(false);
        rebalanceSupported_ = heldRequestsCapability_ = rebalanceAfterReconnect_ = false;
        // Each call starts again from the configured server and agent; redirects of the previous
        // login are forgotten.
        effectiveServer_ = serverAddress_;
        effectiveAgent_ = agentName_;
        agentId_.clear();
        serverId_.clear();
        sendLogAvailable_ = sendLogSecond_ = false;
    }
    // Opens the way again for requests after FailAttemptLimit has closed it.
    SetRequestsAccepted(true);
    SetAllRequestsCancelled(false);
    UniqueNumbers().ResetTemplate();
    {
        // The receiving thread may still be reading from the old connection, and NewSocket would
        // replace the reader under it. The wait has at most 200 rounds: with an idle wait of 50 ms
        // that is no more than 10 seconds, after which the attempt is given up.
        adt::EventWait wait(event_, eventLock_, "ServerConnection::ConnectToServer");
        for (int round = 0; round < 200 && receivingWorking_.load(); ++round) wait.Wait(timings_.idleWaitMs);
    }
    if (receivingWorking_.load()) {
        Log(adt::kLogInfo, "ConnectToServer: receivingTask->IsWorking");
        return false;
    }
    if (IsKilledByServer()) {
        Log(adt::kLogInfo, "ConnectToServer: IsKilledByServer");
        return false;
    }
    SetConnectionState(CS_STARTING);
    NewSocket(true);
    // Cleared so that a Disconnect after a mere break keeps the passwords, which the next login
    // needs.
    SetLogouting(false);
    SetConnectionState(CS_CONNECTING);
    ParseHostPort(effectiveServer_, connectHost_, connectPort_);
    passes_ = 0;
    for (;;) {
        adt::SocketAddress address;
        {
            // Behind a proxy the address resolved is the proxy's, and the server's host stays a
            // name that ProxyConnect is given. This is done in each pass because a redirect may
            // have changed the host.
            std::string host = connectHost_;
            uint16_t port = connectPort_;
            if (!proxyName_.empty()) {
                adt::String proxyHost;
                adt::ParseHostAndPort(proxyName_.c_str(), proxyHost, port);
                host.assign(proxyHost.c_str(), proxyHost.Length());
                if (port == 0) port = kDefaultProxyPort;
            }
            address.address = adt::ResolveHost(host.c_str());
            address.port = port;
        }
        Log(adt::kLogInfo, "ConnectToServer: Connecting to: " + ConnectTarget(address));
        const uint32_t startMs = RequestClock();
        // The counter is put back to the limit, so passes_ never stays above 5.
        if (++passes_ > kMaxPasses) {
            passes_ = kMaxPasses;
            FailAttemptLimit(address);
            return false;
        }
        // Cleared before the connect, so that a failure does not leave the address of an earlier
        // pass to be reported as the current one.
        serverAddressSeen_ = {};
        try {
            stream_.GetSocket().Connect(address, timings_.connectMs);
            // Requests and replies are small items that must leave at once, not wait for acks.
            const int on = 1;
            setsockopt(stream_.GetSocket().Handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            serverAddressSeen_ = stream_.GetSocket().GetPeerAddress();
            clientAddressSeen_ = stream_.GetSocket().GetLocalAddress();
            clientAddressText_ = Dotted(clientAddressSeen_);
            ThePerformanceLog().ConnectedSync();
        } catch (const adt::SocketException& e) {
            LogConnectTime("Connection failed", startMs);
            // The user reads which server and why, in words; the failed call with its raw address
            // is for the log.
            Log(adt::kLogError, std::string("ConnectToServer: ") + e.what());
            // The error code is carried over into the new exception. The state is not changed
            // here; turning the failure into an error state is left to the caller.
            throw adt::SocketException((kCannotConnect + connectHost_ + ":" + DecimalText(connectPort_) + "\r\n(" +
                                        adt::SocketErrorReason(e.Code()) + ")")
                                           .c_str(),
                                       e.Code());
        }
        if (!proxyName_.empty()) {
            SetConnectionState(CS_PROXY);
            const ProxyTarget target{connectHost_, connectPort_, proxyLogin_, proxyPassword_};
            const ProxyOutcome outcome = ProxyConnect(stream_, stream_, target, proxyAuth_);
            if (outcome.kind == ProxyOutcome::kRefused) {
                SetError(outcome.errorText, 0);
                Log(adt::kLogError, "ConnectToServer: Proxy connect conn_state == CS_ERROR");
                return false;
            }
            // The proxy wants another request, which starts on a fresh socket. proxyAuth_ is a
            // member, so what was learned in this round is there for the next, which also counts
            // as a pass.
            if (outcome.kind == ProxyOutcome::kRetry) {
                NewSocket(false);
                Log(adt::kLogInfo, "ConnectToServer: Additional proxy request");
                continue;
            }
        }
        SetConnectionState(CS_LOGIN);
        Log(adt::kLogInfo, "ConnectToServer: Sending client prelude");
        // Reset in each pass, so that compression depends on item 31 of this server and not on one
        // that redirected the client.
        compressionAllowed_.store(false);
        WriteClientPrelude();
        Log(adt::kLogInfo, "ConnectToServer: Receiving agent prelude");
        reader_->ReadStreamHeader();
        // Item 7 has to come first, because the items after it are read by the rules of this
        // protocol version. The versions must be equal: 9 and 11 both fail against 10.
        if (reader_->NextTag() != 7) reader_->ReadExpected(7, nullptr, 4);
        const auto protocol = ReadNumber<int32_t>(*reader_);
        if (protocol != kProtocolVersion) {
            const std::string text = "Несовпадение версий протокола взаимодействия клиента(" +
                                     DecimalText(kProtocolVersion) + ") и сервера(" + DecimalText(protocol) + ")";
            Log(adt::kLogError, text);
            SetError(text, kErrorProtocolMismatch);
            LogConnectTime("Protocol version mismatch", startMs);
            return false;
        }
        // Zeroed so that a server that sends no item 71 is not shown with the version of the one
        // before it.
        serverVersion_ = {};
        switch (ReadServerPrelude(startMs, ConnectTarget(address))) {
            case PassEnd::kLoggedIn: SetConnectedFlags(true); return true;
            case PassEnd::kFailed: return false;
            // After a redirect the host, port or agent has changed; after an end of stream they
            // are the same and the same server is tried again. Either way the old socket is of no
            // more use.
            case PassEnd::kNextPass:
                SetConnectionState(CS_CONNECTING);
                NewSocket(true);
                LogConnectTime("Redirecting", startMs);
                break;
        }
    }
}

// An offline session just loses its flags, as it has no socket to shut down and its state is not
// touched.
void ServerConnection::Disconnect() {
    SetConnectedFlags(false);
    if (sessionType_ == kOfflineSession) return;
    // Set before the shutdown, so that a thread woken by the closing socket already finds the
    // connection marked as gone.
    SetConnectionState(CS_NONE);
    try {
        if (stream_.GetSocket().Handle() >= 0) stream_.GetSocket().Shutdown(1);
    } catch (const std::exception& e) {
        Log(adt::kLogError, e.what());
    }
    // A logout or a kill by the server is final, so the passwords are wiped. After any other break
    // they are kept, because the next ConnectToServer logs in with them.
    if (IsLogouting() || IsKilledByServer()) {
        adt::MutexLock lock(lock_, "ServerConnection::Disconnect");
        WipePassword();
        if (!proxyPassword_.empty()) OPENSSL_cleanse(proxyPassword_.data(), proxyPassword_.size());
        proxyPassword_.clear();
    }
}

// Sorts this connection's requests after a break: those that cannot or should no longer be sent
// again are failed, and the rest stay in the awaiting queue.
void ServerConnection::CleanupRequests() {
    Log(adt::kLogInfo, "ServerConnection::CleanupRequests");
    const std::string broken = kConnectionBroken + effectiveServer_;
    bool chunks = false;
    {
        adt::MutexLock lock(QueueLock(), "ChunkQueue::operator bool");
        chunks = static_cast<bool>(Chunks());
    }
    // A reply that has partly arrived cannot be continued on another connection, so requests with
    // such chunks are cancelled first.
    if (chunks) AwaitingQueue().CancelIncompleteRequests(broken.c_str(), route_);
    // A request with parameter chunks cannot be sent whole again: its chunks went out once.
    auto neverResent = [](const Request& r) {
        // Requests with these four commands fail at the first break, whatever their resend count.
        const uint32_t code = r.Command();
        return code == 501 || code == 504 || code == 511 || code == 512 || r.Chunked();
    };
    // For the other requests the count decides: one resent twice stays in the queue, one resent
    // three times is taken out.
    std::vector<Request*> taken = TakeRequests(AwaitingQueue(), "RequestQueue::GetFrequentlyResended", [&](Request& r) {
        return RouteTakes(route_, r.Route()) && (neverResent(r) || r.ResendCount() >= 3);
    });
    for (Request* request : taken) {
        // The text gives the real reason: a request that must not be repeated reports the break,
        // and one that ran out of attempts reports that the server cannot be reached.
        const std::string text = neverResent(*request) ? broken : kCannotConnect + effectiveServer_;
        request->FailWith(nullptr, text.c_str(), nullptr, nullptr);
        request->Release();
    }
}

// The common end of a refused login, whether the server or the client gave it up. The user's text
// is kept as it came, while the log gets it escaped and with the target added.
void ServerConnection::LoginFailed(const std::string& text, uint32_t startMs, const std::string& description) {
    SetError(text, kErrorLoginFailed);
    LogConnectTime("LoginFailed", startMs);
    Log(adt::kLogError, "Ошибка авторизации: " + EscapedText(text) + "[" + description + "]");
}

}  // namespace kivnet
