/*
 * Lets one client run per program folder and user. CheckSingleInstance tries to lock a file named
 * after the folder; the winner stores its process id there and listens on a socket beside it,
 * while a later client sends a raise request to that socket and is told to quit by the result
 * true. SignalRunningInstance uses the same lock file to find and signal the winner. The winner's
 * descriptors live in one Guard until ReleaseSingleInstance or the end of the process.
 */
#include "kiv/startup/KivStandalone.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The request a second client sends: the message number that asks the first one to come to the
// front, and its two parameters, 0.
constexpr uint32_t kRaiseMessage = 0x0401;
// Sent as raw memory, 12 bytes without padding. Both ends are on the same machine, so byte order
// does not matter, but the layout must stay the same across clients that may meet.
struct RaiseRequest {
    uint32_t message = kRaiseMessage;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
};
// How long a second client tries to reach a first one that holds the lock but may still be
// making its socket, and how long the first waits for the request of a peer that connected.
constexpr int kConnectTries = 40;
// 40 tries with this pause make a second client wait about two seconds at most between them.
constexpr int kConnectPauseMs = 50;
constexpr int kRequestWaitMs = 1000;

// An open lock descriptor is what marks this process as the first client; closing it gives the
// role up.
struct Guard {
    platform::UniqueFd lock;
    platform::UniqueFd listener;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string socketPath;
};
Guard& TheGuard() {
    static Guard* guard = new Guard;  // lives to the end of the process, like the lock it holds
    return *guard;
}
// Empty until a handler is set; a raise request is then logged and has no other effect.
TRaiseWindow& RaiseHandler() {
    static TRaiseWindow handler;
    return handler;
}

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has 108 bytes on Linux and must also hold the terminator, so 107 characters fit and
    // 108 are refused.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        throw LastError("socket name too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void AnswerPeer(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so they do not depend on anything the peer writes.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        PutFmt(TLogLevel::WARN, "single instance: the peer of a raise request is unknown (%s)", std::strerror(errno));
        return;
    }
    if (peer.uid != getuid()) {
        PutFmt(TLogLevel::WARN, "single instance: refused a connection of process %d of uid %u",
               static_cast<int>(peer.pid), static_cast<unsigned>(peer.uid));
        return;
    }
    pollfd wait{fd, POLLIN, 0};
    RaiseRequest request;
    if (platform::Poll(&wait, 1, kRequestWaitMs) != 1 ||
        platform::ReadFull(fd, &request, sizeof request) != static_cast<ssize_t>(sizeof request) ||
        request.message != kRaiseMessage) {
        PutFmt(TLogLevel::WARN, "single instance: process %d sent no raise request", static_cast<int>(peer.pid));
        return;
    }
    PutFmt(TLogLevel::INFO, "single instance: raise request from process %d", static_cast<int>(peer.pid));
    const TRaiseWindow& raise = RaiseHandler();
    if (raise && !raise()) Put(TLogLevel::WARN, "single instance: the window system refused the focus");
}

void AnswerPeers() {
    // One activation of the notifier may stand for several waiting connections, so all are taken.
    // This relies on the listener being non-blocking: otherwise the accept after the last one
    // would stall the event loop.
    for (;;) {
        platform::UniqueFd peer = platform::AcceptSocket(TheGuard().listener.Get(), nullptr, nullptr);
        if (!peer) return;  // none waiting (the listener does not block)
        AnswerPeer(peer.Get());
    }
}

void BecomeFirst(platform::UniqueFd lock, const std::string& socketPath) {
    // Built first, so a name that is too long raises before the old socket file is removed.
    const sockaddr_un address = SocketAddress(socketPath);
    // Whoever made a socket of this name is gone: its lock was free. A crashed client leaves it.
    unlink(socketPath.c_str());
    platform::UniqueFd listener = platform::OpenSocket(AF_UNIX, SOCK_STREAM, 0);
    if (!listener) throw LastError("socket");
    const int flags = fcntl(listener.Get(), F_GETFL);
    if (flags < 0 || fcntl(listener.Get(), F_SETFL, flags | O_NONBLOCK) != 0) throw LastError("fcntl");
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw LastError("bind " + socketPath);
    if (listen(listener.Get(), 8) != 0) throw LastError("listen " + socketPath);
    Guard& guard = TheGuard();
    // The guard is filled only after each socket call has succeeded. If one raises before this,
    // the local descriptors close and the lock is free again for another client.
    guard.lock = std::move(lock);
    guard.listener = std::move(listener);
    guard.socketPath = socketPath;
    guard.notifier = std::make_unique<QSocketNotifier>(guard.listener.Get(), QSocketNotifier::Read);
    QObject::connect(guard.notifier.get(), &QSocketNotifier::activated, guard.notifier.get(), [] { AnswerPeers(); });
}

void SendRaiseRequest(const std::string& socketPath) {
    const sockaddr_un address = SocketAddress(socketPath);
    // The first client takes its lock before it binds the socket, so in between a connection is
    // refused or finds no file. Each try uses a new socket. Once connected, a failed write is not
    // repeated.
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        platform::UniqueFd fd = platform::OpenSocket(AF_UNIX, SOCK_STREAM, 0);
        if (!fd) throw LastError("socket");
        if (platform::RetryOnEintr(
                [&] { return connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address); }) == 0) {
            const RaiseRequest request;
            if (platform::WriteAllToPipe(fd.Get(), &request, sizeof request)) return;
            break;
        }
        // Polling no descriptors is simply a pause.
        platform::Poll(nullptr, 0, kConnectPauseMs);
    }
    PutFmt(TLogLevel::WARN, "single instance: the running client did not take the raise request (%s)",
           std::strerror(errno));
}

}  // namespace

std::string RuntimeFolder() {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        base = runtime;
    else if (std::string temp = platform::UserTempFolder(); !temp.empty())
        base = temp + "/run";
    else
        throw LastError("no private runtime folder");
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes are gone by now, so "/run/user/1000/" and "/run/user/1000" lead to the same
    // folder.
    std::string folder = base + "/kiv";
    if (!platform::MakePrivateFolder(folder)) throw LastError("cannot make the private folder " + folder);
    return folder;
}

void GetExeFolder(std::string& folder) { folder = GetModulePath(); }

bool IsAgentFolderPresent() {
    // Holding Shift makes the answer false even when the folder exists.
    if (platform::ShiftKeyHeld()) return false;
    std::string folder;
    GetExeFolder(folder);
    struct stat st {};
    // The name is appended without a separator, so the program's folder has to end in a slash.
    return stat((folder + "agent").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StandaloneInstanceName() {
    std::string folder;
    GetExeFolder(folder);
    return StandaloneInstanceName(folder);
}

std::string StandaloneInstanceName(const std::string& folder) {
    // The bytes of the path are hashed as given, so "/opt/a" and "/opt/a/" are two different
    // instances. Hashing also keeps the name at 25 + 32 = 57 characters: under
    // "/run/user/1000/kiv/" the socket path has 19 + 57 + 5 = 81, which fits sun_path however deep
    // the folder is.
    const std::string bytes = StringToAnsi(folder);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw LastError("MD5 of the program's folder", 0);
    return "norvel-client-standalone-" + BytesToHexString(TBytes(digest, digest + length));
}

void SetRaiseWindowHandler(TRaiseWindow handler) { RaiseHandler() = std::move(handler); }

bool CheckSingleInstance() {
    std::string folder;
    GetExeFolder(folder);
    return CheckSingleInstance(folder);
}

bool CheckSingleInstance(const std::string& guarded) {
    const std::string name = StandaloneInstanceName(guarded);
    const std::string folder = RuntimeFolder();
    const std::string lockPath = folder + "/" + name + ".lock";
    platform::UniqueFd lock = platform::OpenFile(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    if (!lock) throw LastError("open " + lockPath);
    // The lock decides, not the presence of the file: the kernel drops the lock when its holder
    // dies, so a file left by a crash does not keep a new client out.
    if (platform::Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
        // The holder's process, for the helpers that signal the running client.
        const std::string pid = std::to_string(getpid()) + "\n";
        // Emptied first, so that a shorter process id leaves no digits of an earlier one behind
        // it.
        if (platform::Truncate(lock.Get(), 0) != 0 || !platform::WriteAllAt(lock.Get(), pid.data(), pid.size(), 0))
            throw LastError("write " + lockPath);
        BecomeFirst(std::move(lock), folder + "/" + name + ".sock");
        return false;
    }
    if (errno != EWOULDBLOCK) throw LastError("flock " + lockPath);
    // Returns true even if the request was not taken, because the lock already shows that another
    // client is running.
    SendRaiseRequest(folder + "/" + name + ".sock");
    return true;
}

bool SignalRunningInstance(const std::string& guarded, int signal, int value) {
    const std::string lockPath = RuntimeFolder() + "/" + StandaloneInstanceName(guarded) + ".lock";
    // Opened without O_CREAT: a missing file means that no client has run for this folder, and
    // asking should not make one.
    platform::UniqueFd lock = platform::OpenFile(lockPath.c_str(), O_RDONLY);
    if (!lock) {
        if (errno == ENOENT) return false;
        throw LastError("open " + lockPath);
    }
    // A shared lock is enough to ask, and two helpers asking at once do not take each other for a
    // running client. It is dropped when the descriptor closes on return.
    if (platform::Lock(lock.Get(), LOCK_SH | LOCK_NB) == 0) return false;  // no one holds the guard
    if (errno != EWOULDBLOCK) throw LastError("flock " + lockPath);
    // Zero-filled and read one byte short, so the text is terminated for strtol. "1234\n" gives
    // 1234; an empty file or one without digits ends in ESRCH.
    char text[32] = {};
    const ssize_t got = platform::ReadFullAt(lock.Get(), text, sizeof text - 1, 0);
    char* end = nullptr;
    const long pid = got > 0 ? std::strtol(text, &end, 10) : 0;
    if (pid <= 0 || end == text) {
        errno = ESRCH;
        throw LastError("no process in " + lockPath);
    }
    // Signalled only when it is this user's: a root helper must not signal someone else's process.
    struct stat st {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) throw LastError("process " + std::to_string(pid));
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        throw LastError("process " + std::to_string(pid) + " is another user's");
    }
    // sigqueue carries the value along with the signal, where a handler installed with SA_SIGINFO
    // can read it.
    sigval payload{};
    payload.sival_int = value;
    if (sigqueue(static_cast<pid_t>(pid), signal, payload) != 0) throw LastError("signal " + std::to_string(pid));
    return true;
}

void ReleaseSingleInstance() {
    Guard& guard = TheGuard();
    // The order matters. The notifier goes before the descriptor it watches, and the socket file
    // goes while the lock is still held; after that a new first client could have bound its own
    // socket under the same name, and the unlink would remove that one. In a process that was
    // never first, or on a second call, nothing happens.
    guard.notifier.reset();
    if (guard.listener) unlink(guard.socketPath.c_str());
    guard.listener.Reset();
    guard.lock.Reset();
}

}  // namespace kiv
