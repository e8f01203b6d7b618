#include "kivnet/adt/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "platform/posix/PosixCalls.h"

namespace adt {
namespace {

constexpr uint32_t kPieceSize = 32768;
constexpr uint32_t kGatherLimit = 16;
constexpr uint64_t kSlowMs = 499;
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;

std::atomic<bool> winSockStarted{false};

// The WinSock codes the library reports, each with the peer's text for it and the errno values
// (none, one or two) of the situations it stands for.
struct WinSockError {
    uint32_t code;
    const char* text;
    int errnoValues[2];
};

constexpr WinSockError kWinSockErrors[] = {
    {10004, "Interrupted function call", {EINTR}},
    {10013, "Permission denied", {EACCES, EPERM}},
    {10014, "Bad address", {EFAULT}},
    {10022, "Invalid argument", {EINVAL}},
    {10024, "Too many open files", {EMFILE, ENFILE}},
    {10035, "Resource temporarily unavailable", {EAGAIN}},
    {10036, "Operation now in progress", {EINPROGRESS}},
    {10037, "Operation already in progress", {EALREADY}},
    {10038, "Socket operation on non-socket", {ENOTSOCK, EBADF}},
    {10039, "Destination address required", {EDESTADDRREQ}},
    {10040, "Message too long", {EMSGSIZE}},
    {10041, "Protocol wrong type for socket", {EPROTOTYPE}},
    {10042, "Bad protocol option", {ENOPROTOOPT}},
    {10043, "Protocol not supported", {EPROTONOSUPPORT}},
    {10044, "Socket type not supported", {ESOCKTNOSUPPORT}},
    {10045, "Operation not supported", {EOPNOTSUPP}},
    {10046, "Protocol family not supported", {EPFNOSUPPORT}},
    {10047, "Address family not supported by protocol family", {EAFNOSUPPORT}},
    {10048, "Address already in use", {EADDRINUSE}},
    {10049, "Cannot assign requested address", {EADDRNOTAVAIL}},
    {10050, "Network is down", {ENETDOWN}},
    {10051, "Network is unreachable", {ENETUNREACH}},
    {10052, "Network dropped connection on reset", {ENETRESET}},
    {10053, "Software caused connection abort", {ECONNABORTED}},
    {10054, "Connection reset by peer", {ECONNRESET}},
    {10055, "No buffer space available", {ENOBUFS}},
    {10056, "Socket is already connected", {EISCONN}},
    {10057, "Socket is not connected", {ENOTCONN}},
    {10058, "Cannot send after socket shutdown", {ESHUTDOWN, EPIPE}},
    {10060, "Connection timed out", {ETIMEDOUT}},
    {10061, "Connection refused", {ECONNREFUSED}},
    {10064, "Host is down", {EHOSTDOWN}},
    {10065, "No route to host", {EHOSTUNREACH}},
    {10067, "Too many processes", {}},
    {10091, "Network subsystem is unavailable", {}},
    {10092, "WINSOCK.DLL version out of range", {}},
    {10093, "Successful WSAStartup not yet performed", {}},
    {10101, "Graceful shutdown in progress", {}},
    {11001, "Host not found", {}},
    {11002, "Non-authoritative host not found", {}},
    {11003, "This is a non-recoverable error", {}},
    {11004, "Valid name, no data record of requested type", {}},
};

// The codes the library itself tests or raises, read from the table.
constexpr uint32_t CodeOf(std::string_view text) {
    for (const WinSockError& e : kWinSockErrors)
        if (text == e.text) return e.code;
    throw "no such text in the table";
}
constexpr uint32_t kTimedOut = CodeOf("Connection timed out");
constexpr uint32_t kNotConnected = CodeOf("Socket is not connected");
constexpr uint32_t kNotInitialised = CodeOf("Successful WSAStartup not yet performed");

void CheckTerminate() {
    if (Thread* thread = Thread::Current()) thread->CheckTerminate();
}

uint32_t Slice(uint64_t left) noexcept {
    return static_cast<uint32_t>(std::min<uint64_t>(left, Limits().sliceMs.load(std::memory_order_relaxed)));
}

// poll for the events: > 0 ready, 0 timed out; -1 with errno set.
int PollFor(int handle, short events, uint32_t ms) noexcept {
    pollfd entry{handle, events, 0};
    return kiv::platform::Poll(&entry, 1, static_cast<int>(ms));
}

struct CallArgument {
    const char* name;
    int64_t value;
};

// Raises code with the failed call as "call(handle=h[,addr=a][,name=value...])"; the caller takes
// the code from errno before anything here can change it.
[[noreturn]] void ThrowCallError(uint32_t code, const char* call, int handle,
                                 std::initializer_list<CallArgument> arguments = {},
                                 const SocketAddress* address = nullptr) {
    StringBuilder text;
    text.Append(call).Append("(handle=").AppendInt(handle);
    if (address) {
        text.Append(",addr=");
        AppendSocketAddress(text, *address);
    }
    for (const CallArgument& a : arguments) text.AppendChar(',').Append(a.name).AppendChar('=').AppendInt64(a.value);
    text.Append(")");
    ThrowSocketError(code, text.c_str());
}

[[noreturn]] void ThrowSelectError(int handle, uint32_t slice) {
    ThrowCallError(WinSockCode(errno), "select", handle, {{"timeout", slice}});
}

void SetBlocking(int handle, bool blocking) {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0) ThrowLastSocketError("fcntl(F_GETFL)");
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted != flags && ::fcntl(handle, F_SETFL, wanted) < 0) ThrowLastSocketError("fcntl(F_SETFL)");
}

void LogSlow(const char* what, uint64_t ms, uint32_t size) noexcept {
    try {
        StringBuilder text;
        text.Append(what).AppendUInt64(ms).Append(" size: ").AppendUnsigned(size);
        LogWrite(kLogWarn, text.c_str());
    } catch (...) {
        // A warning that cannot be built is dropped; the send itself went through.
    }
}

bool IsDottedAddress(const char* name) noexcept {
    int dots = 0;
    for (const char* p = name; *p; ++p) {
        if (*p == '.') {
            ++dots;
        } else if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return dots == 3;
}

}  // namespace

void StartWinSock() noexcept { winSockStarted.store(true, std::memory_order_release); }

bool WinSockStarted() noexcept { return winSockStarted.load(std::memory_order_acquire); }

uint32_t WinSockCode(int errnoValue) noexcept {
    if (errnoValue == 0) return 0;
    for (const WinSockError& e : kWinSockErrors)
        for (int value : e.errnoValues)
            if (value == errnoValue) return e.code;
    return static_cast<uint32_t>(errnoValue);
}

const char* WinSockErrorText(uint32_t code) noexcept {
    for (const WinSockError& e : kWinSockErrors)
        if (e.code == code) return e.text;
    return nullptr;
}

namespace {

void AppendCodeText(StringBuilder& out, uint32_t code) {
    if (const char* known = WinSockErrorText(code))
        out.Append(known);
    else
        out.Append("Неизвестная ошибка сокета, код=").AppendUnsigned(code);
}

// The locale the system words its error texts in for the user; none where it is not installed.
locale_t RussianLocale() noexcept {
    static const locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", locale_t{});
    return russian;
}

}  // namespace

std::string SocketErrorReason(uint32_t code) {
    for (const WinSockError& e : kWinSockErrors)
        if (e.code == code && e.errnoValues[0] != 0)
            if (locale_t russian = RussianLocale()) return strerror_l(e.errnoValues[0], russian);
    StringBuilder text;
    AppendCodeText(text, code);
    return text.c_str();
}

void ThrowSocketError(uint32_t code, const char* text) {
    StringBuilder message;
    message.Append(text).AppendChar(' ');
    AppendCodeText(message, code);
    throw SocketException(message.c_str(), code);
}

void ThrowLastSocketError(const char* text) { ThrowSocketError(WinSockCode(errno), text); }

void AppendSocketAddress(StringBuilder& out, const SocketAddress& address) {
    out.Append("{family:").AppendUnsigned(address.family).Append(",addr:").AppendUnsigned(address.address);
    out.Append(",port:").AppendUnsigned(address.port).Append("}");
}

uint32_t ResolveHost(const char* name) {
    if (!name || !*name) throw HostNotFoundSocketException();
    if (IsDottedAddress(name)) {
        in_addr parsed{};
        // A dotted text that is no address (a part above 255) names no host; taken as it came it
        // would be the broadcast address.
        if (::inet_aton(name, &parsed) == 0) throw HostNotFoundSocketException();
        return parsed.s_addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) throw HostNotFoundSocketException();
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}

void ParseHostAndPort(const char* text, String& host, uint16_t& port) {
    const std::string_view all = text ? std::string_view(text) : std::string_view();
    const size_t colon = all.find(':');
    port = 0;
    if (colon == std::string_view::npos) {
        host = text;
        return;
    }
    const size_t hostLength = std::min<size_t>(colon, 1024);
    host.Assign(all.data(), static_cast<uint32_t>(hostLength));
    uint32_t value = 0;
    for (size_t i = colon + 1; i < all.size() && all[i] >= '0' && all[i] <= '9'; ++i) {
        value = (value * 10 + static_cast<uint32_t>(all[i] - '0')) & 0xFFFF;
    }
    port = static_cast<uint16_t>(value);
}

// --- Socket ---

void Socket::Open() {
    Close();
    if (!WinSockStarted()) ThrowSocketError(kNotInitialised, "socket(af=2,type=1,protocol=6)");
    kiv::platform::UniqueFd handle = kiv::platform::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!handle) ThrowLastSocketError("socket(af=2,type=1,protocol=6)");
    handle_ = std::move(handle);
}

void Socket::Close() noexcept { handle_.Reset(); }

void Socket::Connect(const SocketAddress& address, uint32_t timeoutMs) {
    const uint64_t start = GetTickCount();
    if (!handle_) Open();
    while (true) {
        const uint32_t code = ConnectOnce(address, start, timeoutMs);
        if (code == 0) return;
        if (code != kTimedOut) ThrowCallError(code, "connect", Handle(), {}, &address);
        CheckTerminate();
        if (GetTickCount() - start >= timeoutMs) break;
        // A socket whose attempt failed cannot try again: the next attempt takes a fresh one.
        Open();
    }
    ThrowCallError(kTimedOut, "connect", Handle(), {}, &address);
}

// The attempt runs without blocking and is waited for in slices, so that the caller's time-out
// and the thread's stop request are kept while the peer does not answer.
uint32_t Socket::ConnectOnce(const SocketAddress& address, uint64_t start, uint32_t timeoutMs) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(address.port);
    target.sin_addr.s_addr = address.address;
    SetBlocking(Handle(), false);
    if (::connect(Handle(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        SetBlocking(Handle(), true);
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) return WinSockCode(errno);
    while (true) {
        const uint64_t waited = GetTickCount() - start;
        const uint32_t slice = Slice(waited >= timeoutMs ? 0 : timeoutMs - waited);
        const int ready = PollFor(Handle(), POLLOUT, slice);
        if (ready < 0) ThrowSelectError(Handle(), slice);
        if (ready > 0) break;
        if (GetTickCount() - start >= timeoutMs) return kTimedOut;
        CheckTerminate();
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(Handle(), SOL_SOCKET, SO_ERROR, &error, &length) < 0) return WinSockCode(errno);
    if (error != 0) return WinSockCode(error);
    SetBlocking(Handle(), true);
    return 0;
}

void Socket::WaitWritable() {
    const uint32_t slice = Slice(UINT32_MAX);
    const int ready = PollFor(Handle(), POLLOUT, slice);
    if (ready < 0) ThrowSelectError(Handle(), slice);
    if (ready == 0) CheckTerminate();
}

// One piece, all of it: the system may take a piece in parts, and a full send buffer is waited
// for in slices.
void Socket::SendPiece(const uint8_t* data, uint32_t n) {
    const uint32_t pieceSize = n;
    while (n > 0) {
        const ssize_t sent = kiv::platform::RetryOnEintr([&] { return ::send(Handle(), data, n, kSendFlags); });
        if (sent > 0) {
            data += sent;
            n -= static_cast<uint32_t>(sent);
        } else if (sent == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitWritable();
        } else {
            ThrowCallError(WinSockCode(errno), "send", Handle(), {{"sendSize", pieceSize}});
        }
    }
}

void Socket::Send(const void* data, uint32_t n) {
    if (n == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t start = GetTickCount();
    uint64_t measureFrom = start;
    uint32_t sent = 0;
    while (true) {
        const uint32_t piece = std::min(n - sent, kPieceSize);
        SendPiece(bytes + sent, piece);
        sent += piece;
        if (sent == n) break;
        const uint64_t now = GetTickCount();
        if (now - measureFrom > kSlowMs) {
            try {
                StringBuilder text;
                text.Append("!net Socket::Send transfered ").AppendUnsigned(sent).Append(" of ").AppendUnsigned(n);
                LogWrite(kLogWarn, text.c_str());
            } catch (...) {
                // Only the warning is lost.
            }
            measureFrom = now;
        }
        CheckTerminate();
    }
    const uint64_t took = GetTickCount() - start;
    if (took > kSlowMs) LogSlow("!net Socket::Send time: ", took, n);
}

void Socket::SendGathered(const WriteItem* pieces, uint32_t count, uint32_t total) {
    iovec vectors[kGatherLimit];
    for (uint32_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<void*>(pieces[i].data);
        vectors[i].iov_len = pieces[i].length;
    }
    iovec* next = vectors;
    uint32_t left = count;
    uint32_t unsent = total;
    while (unsent > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = left;
        const ssize_t sent = kiv::platform::RetryOnEintr([&] { return ::sendmsg(Handle(), &message, kSendFlags); });
        if (sent == 0 || (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            WaitWritable();
            continue;
        }
        if (sent < 0) ThrowLastSocketError("WSASend");
        unsent -= static_cast<uint32_t>(sent);
        auto taken = static_cast<size_t>(sent);
        while (left > 0 && taken >= next->iov_len) {
            taken -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + taken;
            next->iov_len -= taken;
        }
    }
}

void Socket::SendItems(const WriteItem* pieces, uint32_t count) {
    uint32_t i = 0;
    while (i < count) {
        if (pieces[i].length > kPieceSize) {
            Send(pieces[i].data, pieces[i].length);
            ++i;
            continue;
        }
        WriteItem run[kGatherLimit];
        uint32_t collected = 0;
        uint32_t total = 0;
        while (i < count && collected < kGatherLimit && pieces[i].length <= kPieceSize) {
            if (pieces[i].length > 0) {
                run[collected++] = pieces[i];
                total += pieces[i].length;
            }
            ++i;
        }
        if (collected == 0) continue;
        if (collected == 1) {
            Send(run[0].data, run[0].length);
            continue;
        }
        const uint64_t start = GetTickCount();
        SendGathered(run, collected, total);
        CheckTerminate();
        const uint64_t took = GetTickCount() - start;
        if (took > kSlowMs) LogSlow("!net WSASend time: ", took, total);
    }
}

uint32_t Socket::Available() {
    int waiting = 0;
    if (::ioctl(Handle(), FIONREAD, &waiting) < 0) ThrowCallError(WinSockCode(errno), "ioctlsocket", Handle());
    return waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
}

uint32_t Socket::Receive(void* dest, uint32_t n) {
    // What is there already is taken without a look first: one call where there would be two.
    ssize_t got = kiv::platform::RetryOnEintr([&] { return ::recv(Handle(), dest, n, MSG_DONTWAIT); });
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitReadable(readTimeoutMs_)) return 0;
        got = kiv::platform::RetryOnEintr([&] { return ::recv(Handle(), dest, n, 0); });
    }
    if (got < 0) ThrowCallError(WinSockCode(errno), "recv", Handle(), {{"len", n}});
    return static_cast<uint32_t>(got);
}

bool Socket::WaitReadable(uint32_t timeoutMs) {
    uint64_t waited = 0;
    while (true) {
        const uint32_t slice = Slice(timeoutMs - waited);
        const int ready = PollFor(Handle(), POLLIN, slice);
        if (ready < 0) ThrowSelectError(Handle(), slice);
        if (ready > 0) return true;
        waited += slice;
        CheckTerminate();
        if (waited >= timeoutMs) return false;
    }
}

void Socket::Shutdown(int how) {
    if (::shutdown(Handle(), how) == 0) return;
    const uint32_t code = WinSockCode(errno);
    if (code == kNotConnected) return;
    ThrowCallError(code, "shutdown", Handle(), {{"how", how}});
}

SocketAddress Socket::QueryAddress(bool peer) {
    sockaddr_in found{};
    socklen_t length = sizeof found;
    auto* raw = reinterpret_cast<sockaddr*>(&found);
    const int result = peer ? ::getpeername(Handle(), raw, &length) : ::getsockname(Handle(), raw, &length);
    SocketAddress address;
    address.family = found.sin_family;
    address.port = ntohs(found.sin_port);
    address.address = found.sin_addr.s_addr;
    if (result < 0)
        ThrowCallError(WinSockCode(errno), peer ? "getpeername" : "getsockname", Handle(), {{"len", length}}, &address);
    return address;
}

SocketAddress Socket::GetLocalAddress() { return QueryAddress(false); }

SocketAddress Socket::GetPeerAddress() { return QueryAddress(true); }

}  // namespace adt
