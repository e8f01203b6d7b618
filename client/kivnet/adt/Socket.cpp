#include "kivnet/adt/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "kivnet/adt/AdtString.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/StringBuilder.h"
#include "kivnet/adt/Thread.h"
#include "kivnet/adt/Ticks.h"

namespace adt {
namespace {

constexpr uint32_t kPieceSize = 32768;
constexpr uint32_t kGatherLimit = 16;
constexpr uint64_t kSlowMs = 499;
constexpr uint32_t kTimedOut = 10060;
constexpr uint32_t kNotConnected = 10057;
constexpr uint32_t kNotInitialised = 10093;
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;

std::atomic<bool> winSockStarted{false};

struct CodeText {
    uint32_t code;
    const char* text;
};

constexpr CodeText kWinSockTexts[] = {
    {10013, "Permission denied"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10047, "Address family not supported by protocol family"},
    {10037, "Operation already in progress"},
    {10053, "Software caused connection abort"},
    {10061, "Connection refused"},
    {10054, "Connection reset by peer"},
    {10039, "Destination address required"},
    {10014, "Bad address"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10036, "Operation now in progress"},
    {10004, "Interrupted function call"},
    {10022, "Invalid argument"},
    {10056, "Socket is already connected"},
    {10024, "Too many open files"},
    {11001, "Host not found"},
    {11004, "Valid name, no data record of requested type"},
    {10091, "Network subsystem is unavailable"},
    {10092, "WINSOCK.DLL version out of range"},
    {10040, "Message too long"},
    {10050, "Network is down"},
    {10052, "Network dropped connection on reset"},
    {10051, "Network is unreachable"},
    {10055, "No buffer space available"},
    {10042, "Bad protocol option"},
    {10057, "Socket is not connected"},
    {10038, "Socket operation on non-socket"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10067, "Too many processes"},
    {10043, "Protocol not supported"},
    {10041, "Protocol wrong type for socket"},
    {10058, "Cannot send after socket shutdown"},
    {10044, "Socket type not supported"},
    {10060, "Connection timed out"},
    {10035, "Resource temporarily unavailable"},
    {10093, "Successful WSAStartup not yet performed"},
    {11003, "This is a non-recoverable error"},
    {11002, "Non-authoritative host not found"},
    {10101, "Graceful shutdown in progress"},
};

struct ErrnoCode {
    int errnoValue;
    uint32_t code;
};

// What the peer's socket library reports for the situations these errno values describe.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10038},           {EACCES, 10013},         {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},         {ENFILE, 10024},
    {EAGAIN, 10035},       {EINPROGRESS, 10036},     {EALREADY, 10037},       {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},     {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},  {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},   {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},         {ENOTCONN, 10057},       {ESHUTDOWN, 10058},
    {EPIPE, 10058},        {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},   {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

void CheckTerminate() {
    if (Thread* thread = Thread::Current()) thread->CheckTerminate();
}

uint32_t Slice(uint64_t left) noexcept {
    return static_cast<uint32_t>(std::min<uint64_t>(left, Limits().sliceMs.load(std::memory_order_relaxed)));
}

// poll for the events, retrying interrupted calls: > 0 ready, 0 timed out; -1 with errno set.
int PollFor(int handle, short events, uint32_t ms) noexcept {
    pollfd entry{handle, events, 0};
    while (true) {
        const int result = ::poll(&entry, 1, static_cast<int>(ms));
        if (result >= 0 || errno != EINTR) return result;
    }
}

[[noreturn]] void ThrowCallError(uint32_t code, StringBuilder& text) { ThrowSocketError(code, text.c_str()); }

void BuildConnectText(StringBuilder& text, int handle, const SocketAddress& address) {
    text.Append("connect(handle=").AppendInt(handle).Append(",addr=");
    AppendSocketAddress(text, address);
    text.Append(")");
}

[[noreturn]] void ThrowSelectError(int handle, uint32_t slice) {
    const uint32_t code = WinSockCode(errno);
    StringBuilder text;
    text.Append("select(handle=").AppendInt(handle).Append(",timeout=").AppendUnsigned(slice).Append(")");
    ThrowCallError(code, text);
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
    for (const ErrnoCode& e : kErrnoCodes) {
        if (e.errnoValue == errnoValue) return e.code;
    }
    return static_cast<uint32_t>(errnoValue);
}

const char* WinSockErrorText(uint32_t code) noexcept {
    for (const CodeText& e : kWinSockTexts) {
        if (e.code == code) return e.text;
    }
    return nullptr;
}

void ThrowSocketError(uint32_t code, const char* text) {
    StringBuilder message;
    message.Append(text).AppendChar(' ');
    if (const char* known = WinSockErrorText(code)) {
        message.Append(known);
    } else {
        message.Append("Неизвестная ошибка сокета, код=").AppendUnsigned(code);
    }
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
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) ThrowLastSocketError("socket(af=2,type=1,protocol=6)");
    handle_ = handle;
}

void Socket::Close() noexcept {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

void Socket::Connect(const SocketAddress& address, uint32_t timeoutMs) {
    const uint64_t start = GetTickCount();
    if (handle_ < 0) Open();
    while (true) {
        const uint32_t code = ConnectOnce(address, start, timeoutMs);
        if (code == 0) return;
        if (code != kTimedOut) {
            StringBuilder text;
            BuildConnectText(text, handle_, address);
            ThrowCallError(code, text);
        }
        CheckTerminate();
        if (GetTickCount() - start >= timeoutMs) break;
        // A socket whose attempt failed cannot try again: the next attempt takes a fresh one.
        Open();
    }
    StringBuilder text;
    BuildConnectText(text, handle_, address);
    ThrowCallError(kTimedOut, text);
}

// The attempt runs without blocking and is waited for in slices, so that the caller's time-out
// and the thread's stop request are kept while the peer does not answer.
uint32_t Socket::ConnectOnce(const SocketAddress& address, uint64_t start, uint32_t timeoutMs) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(address.port);
    target.sin_addr.s_addr = address.address;
    SetBlocking(handle_, false);
    if (::connect(handle_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        SetBlocking(handle_, true);
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) return WinSockCode(errno);
    while (true) {
        const uint64_t waited = GetTickCount() - start;
        const uint32_t slice = Slice(waited >= timeoutMs ? 0 : timeoutMs - waited);
        const int ready = PollFor(handle_, POLLOUT, slice);
        if (ready < 0) ThrowSelectError(handle_, slice);
        if (ready > 0) break;
        if (GetTickCount() - start >= timeoutMs) return kTimedOut;
        CheckTerminate();
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return WinSockCode(errno);
    if (error != 0) return WinSockCode(error);
    SetBlocking(handle_, true);
    return 0;
}

void Socket::WaitWritable() {
    const uint32_t slice = Slice(UINT32_MAX);
    const int ready = PollFor(handle_, POLLOUT, slice);
    if (ready < 0) ThrowSelectError(handle_, slice);
    if (ready == 0) CheckTerminate();
}

// One piece, all of it: the system may take a piece in parts, and a full send buffer is waited
// for in slices.
void Socket::SendPiece(const uint8_t* data, uint32_t n) {
    const uint32_t pieceSize = n;
    while (n > 0) {
        const ssize_t sent = ::send(handle_, data, n, kSendFlags);
        if (sent > 0) {
            data += sent;
            n -= static_cast<uint32_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitWritable();
        } else {
            const uint32_t code = WinSockCode(errno);
            StringBuilder text;
            text.Append("send(handle=").AppendInt(handle_).Append(",sendSize=").AppendUnsigned(pieceSize).Append(")");
            ThrowCallError(code, text);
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
        const ssize_t sent = ::sendmsg(handle_, &message, kSendFlags);
        if (sent < 0 && errno == EINTR) continue;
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
    if (::ioctl(handle_, FIONREAD, &waiting) < 0) {
        const uint32_t code = WinSockCode(errno);
        StringBuilder text;
        text.Append("ioctlsocket(handle=").AppendInt(handle_).Append(")");
        ThrowCallError(code, text);
    }
    return waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
}

uint32_t Socket::Receive(void* dest, uint32_t n) {
    if (Available() == 0 && !WaitReadable(readTimeoutMs_)) return 0;
    while (true) {
        const ssize_t got = ::recv(handle_, dest, n, 0);
        if (got >= 0) return static_cast<uint32_t>(got);
        if (errno == EINTR) continue;
        const uint32_t code = WinSockCode(errno);
        StringBuilder text;
        text.Append("recv(handle=").AppendInt(handle_).Append(",len=").AppendUnsigned(n).Append(")");
        ThrowCallError(code, text);
    }
}

bool Socket::WaitReadable(uint32_t timeoutMs) {
    uint64_t waited = 0;
    while (true) {
        const uint32_t slice = Slice(timeoutMs - waited);
        const int ready = PollFor(handle_, POLLIN, slice);
        if (ready < 0) ThrowSelectError(handle_, slice);
        if (ready > 0) return true;
        waited += slice;
        CheckTerminate();
        if (waited >= timeoutMs) return false;
    }
}

void Socket::Shutdown(int how) {
    if (::shutdown(handle_, how) == 0) return;
    const uint32_t code = WinSockCode(errno);
    if (code == kNotConnected) return;
    StringBuilder text;
    text.Append("shutdown(handle=").AppendInt(handle_).Append(",how=").AppendInt(how).Append(")");
    ThrowCallError(code, text);
}

SocketAddress Socket::QueryAddress(bool peer) {
    sockaddr_in found{};
    socklen_t length = sizeof found;
    auto* raw = reinterpret_cast<sockaddr*>(&found);
    const int result = peer ? ::getpeername(handle_, raw, &length) : ::getsockname(handle_, raw, &length);
    SocketAddress address;
    address.family = found.sin_family;
    address.port = ntohs(found.sin_port);
    address.address = found.sin_addr.s_addr;
    if (result < 0) {
        const uint32_t code = WinSockCode(errno);
        StringBuilder text;
        text.Append(peer ? "getpeername(handle=" : "getsockname(handle=").AppendInt(handle_).Append(",addr=");
        AppendSocketAddress(text, address);
        text.Append(",len=").AppendUnsigned(length).Append(")");
        ThrowCallError(code, text);
    }
    return address;
}

SocketAddress Socket::GetLocalAddress() { return QueryAddress(false); }

SocketAddress Socket::GetPeerAddress() { return QueryAddress(true); }

}  // namespace adt
