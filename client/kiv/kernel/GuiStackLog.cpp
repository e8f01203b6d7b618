/*
 * Runs a background thread that writes diagnostic dumps of the current session to the log and to
 * request files. Run repeats Pass, then sleeps on an eventfd until the period is over, a dump is
 * requested or the stop comes. Pass combines the keys noted by the GUI with the bits that
 * RequestDump left in requested_, takes its own reference to the session and writes the dump. The
 * signal handlers reach the thread through one atomic pointer, so starting and stopping must set
 * and clear it in a fixed order around the thread's life.
 */
#include "kiv/kernel/GuiStackLog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <Qt>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/posix/PosixCalls.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/streams/Streams.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

namespace {

// Written by the application's key events and read on the dump thread, hence atomic.
std::atomic<uint32_t> gModifiers{0};
std::atomic<bool> gKeyM{false}, gKeyD{false};

// Every request sets kDump, so even one without M or D is not zero, which Run takes for nothing
// asked.
constexpr uint32_t kDump = 1, kDumpM = 2, kDumpD = 4;

// Texts from the network library are 8-bit in the system code page; the log takes them as they are.
void Dump(const char* head, const std::string& text) { Put(TLogLevel::INFO, head + text); }

// tm counts years from 1900 and months from 0: March 2024 is held as 124 and 2 and comes out as
// 2024 and 3. Nanoseconds are cut to milliseconds, so 12345678 gives 12.
TLogTime LocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

// A new file for the dump: the first free name of base, "_1" … "_100"; nil when none could be made.
// A failure that another name cannot help (the folder cannot be written) ends the search at once,
// so that a dump repeated every two seconds does not log a hundred failures each time.
platform::UniqueFd CreateRqlFile(const std::string& base, std::string& name) {
    for (int n = 0; n <= 100; ++n) {
        name = base + (n == 0 ? std::string() : "_" + std::to_string(n)) + ".rql";
        // O_EXCL makes the test for a free name and the creation one step, so an existing file is
        // never opened, even when another process takes the name at the same moment.
        platform::UniqueFd fd = platform::OpenFile(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd) return fd;
        if (errno == EEXIST) continue;
        // Saved before anything else is called, since building the message or logging it may
        // change errno.
        const int error = errno;
        PutException(LastError("cannot create the request file " + name, static_cast<uint32_t>(error)));
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR ||
            error == ENOSPC || error == EDQUOT)
            break;
    }
    return {};
}

}  // namespace

void DumpRequestsToRql(IKivoraSession* session, const TLogTime& now, const std::string& into) {
    if (!session) return;
    ComPtr<IRequestInspector> inspector;
    session->GetRequestInspector(inspector.Put());
    std::string folder = into;
    if (folder.empty()) {
        const std::string templ = GetLogFileNameTemplate();
        const size_t slash = templ.rfind('/');
        // The slash is kept because the file name is appended directly: "/a/b/log" gives "/a/b/".
        // A template without a slash gives an empty folder, that is, the current directory.
        folder = slash == std::string::npos ? std::string() : templ.substr(0, slash + 1);
    }
    char stamp[32];
    // 5 March 2024, 07:08:09.012 becomes "-20240305-070809012", 19 characters, well within the
    // buffer.
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d%03d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond);
    std::string name;
    platform::UniqueFd fd = CreateRqlFile(folder + "hng" + stamp, name);
    if (!fd) return;
    try {
        TFileStream file(std::move(fd), name);
        // The writer keeps a pointer to file, so it is declared after it and destroyed before it.
        TZipWriter zip(&file);
        // The three lists of the snapshot in their order, as the inspector's refresh reads them.
        TInpectingList created, executed, ready, all(false);
        // Without an inspector the lists stay empty and the file is still written.
        if (inspector) ReadInspectorSnapshot(*inspector, created, executed, ready, all);
        StoreRQLToZip(all, zip, {}, {}, session);
        zip.Finish();
    } catch (const std::exception& e) {
        PutException(e);
    }
    Put(TLogLevel::INFO, "RQL file: " + name);
}

TGuiStackLogThread::TGuiStackLogThread(TDumpKeysReader keys, std::chrono::milliseconds period)
    : keys_(std::move(keys)), period_(period) {
    // Made before the thread starts, since Run waits on it. Nonblocking, so that neither a write
    // from a signal handler nor the read after a timed-out poll can hang.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw LastError("eventfd");
    wake_.Reset(fd);
    // Started last, when every member that Run reads has been set up.
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TGuiStackLogThread::~TGuiStackLogThread() {
    // This runs Run's stop callback, which ends a wait early; a pass already under way is finished
    // before join returns.
    thread_.request_stop();
    thread_.join();
}

void TGuiStackLogThread::SetSession(ComPtr<IKivoraSession> session) {
    ComPtr<IKivoraSession> old;
    {
        std::lock_guard guard(lock_);
        old = std::move(session_);
        session_ = std::move(session);
    }
    // The old reference goes outside the lock: its release may close a session.
}

// The copy is made under the lock and holds its own reference, so a pass can go on with its
// session while SetSession replaces it.
ComPtr<IKivoraSession> TGuiStackLogThread::Session() const {
    std::lock_guard guard(lock_);
    return session_;
}

void TGuiStackLogThread::RequestDump(bool m, bool d) noexcept {
    // The bits are set before the wake-up: the other way round the thread could wake, find nothing
    // asked and sleep on. Requests made before the next pass merge into one dump: 3 (with M) and 5
    // (with D) give 7.
    requested_.fetch_or(kDump | (m ? kDumpM : 0) | (d ? kDumpD : 0));
    const uint64_t one = 1;
    // The result may be ignored: a write refused because the counter is full means that the
    // eventfd is already readable.
    [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
}

bool TGuiStackLogThread::WaitForPass(uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // The wait also ends when the thread has died, so the count is tested again to tell the two
    // apart. With after = 5 it is true once passes_ is 6; a pass already running at the call
    // counts too.
    return passed_.wait_for(guard, timeout, [&] { return passes_.load() > after || !running_.load(); }) &&
           passes_.load() > after;
}

void TGuiStackLogThread::Run(std::stop_token stop) {
    // poll cannot see the stop token, so the stop is turned into a write to the eventfd. If the
    // stop came before this line, the callback runs here at once.
    const std::stop_callback wakeOnStop(stop, [this] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
    });
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        bool dumped = false;
        try {
            dumped = Pass();
        } catch (...) {
            // The diagnostics failed outside the request file: the thread ends, the program goes on.
            PutException();
            Put(TLogLevel::ERROR, "TGuiStackLogThread ended by the exception above");
            {
                std::lock_guard guard(lock_);
                // Changed under the lock so that a waiter in WaitForPass cannot miss it between
                // its test and its sleep; the counters below follow the same rule.
                running_ = false;
            }
            passed_.notify_all();
            return;
        }
        {
            std::lock_guard guard(lock_);
            if (dumped) ++dumps_;
            ++passes_;
        }
        passed_.notify_all();
        // The rhythm: the next pass comes a period after the last one began its wait, or at once
        // when a dump is asked for.
        next = std::chrono::steady_clock::now() + period_;
        // The loop goes back to sleep for the time left when a poll ends early without a request.
        // A request made during the pass is seen here before the first poll.
        while (!stop.stop_requested() && requested_.load() == 0) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as 0 and ending the
            // wait too soon.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{wake_.Get(), POLLIN, 0};
            platform::Poll(&wait, 1, static_cast<int>(left.count()));
            uint64_t drained = 0;
            // One read sets the counter back to zero, however many writes it gathered; otherwise
            // each further poll would return at once.
            [[maybe_unused]] const ssize_t got = read(wake_.Get(), &drained, sizeof drained);
        }
    }
}

bool TGuiStackLogThread::Pass() {
    TDumpKeys keys = keys_();
    // Read and cleared in one step, so a request arriving now is kept for the next pass. 5 (1 + 4)
    // acts as the three keys with D. Without a session the request is used up and nothing is
    // written.
    if (const uint32_t asked = requested_.exchange(0); asked != 0) {
        keys.ctrlAltShift = true;
        keys.m = keys.m || (asked & kDumpM);
        keys.d = keys.d || (asked & kDumpD);
    }
    bool dumped = false;
    if (keys.ctrlAltShift) {
        if (const ComPtr<IKivoraSession> session = Session()) {
            dumped = true;
            std::string text;
            session->GetConnectionDebugInfo(text);
            Dump("+++++++ gui call stack +++++++\r\n", text);
            if (keys.m) {
                ComPtr<INodesStorage> storage;
                session->GetNodesStorage(storage.Put());
                // Emptied before the storage is tested, so that without one the heading is not
                // followed by the connection's text again.
                text.clear();
                if (storage) storage->DumpCache(text);
                Dump("++++++++++ mtd dump ++++++++++\r\n", text);
            }
            text.clear();
            session->GetRequestsDebugInfo(text);
            Dump("+++++++ requests +++++++\r\n", text);
            DumpRequestsToRql(session.Get(), clock ? clock() : LocalTime(), rqlFolder);
            if (keys.d) {
                text.clear();
                session->GetDatamodelsDebugInfo(text);
                Dump("+++++++ datamodels +++++++\r\n", text);
            }
        }
    }
    char report[1024];
    const int length = IsMemoryPressuredReport(report, sizeof report);
    // Logged only on the change from 0: lengths 0, 50, 60, 0, 40 over five passes give a warning
    // at the second and the fifth.
    if (length != 0 && !pressured_) Put(TLogLevel::WARN, std::string("memory usage: ") + std::string(report, length));
    pressured_ = length != 0;
    return dumped;
}

TDumpKeys ApplicationDumpKeys() {
    // Other modifiers are masked out, so a further one held with the three does not prevent the
    // dump.
    const uint32_t held = gModifiers.load() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return {held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), gKeyM.load(), gKeyD.load()};
}

void NoteDumpKeys(uint32_t modifiers, int key, bool pressed) {
    // Replaced on every key event, whichever key it is for, while M and D change only with their
    // own events.
    gModifiers = modifiers;
    if (key == Qt::Key_M) gKeyM = pressed;
    if (key == Qt::Key_D) gKeyD = pressed;
}

void ForgetDumpKeys() {
    gModifiers = 0;
    gKeyM = false;
    gKeyD = false;
}

namespace {

// What the signal handler reaches: only this pointer, read atomically.
std::atomic<TGuiStackLogThread*> gSignalled{nullptr};
// A handler that had to take a lock could wait forever for the very thread it interrupted.
static_assert(std::atomic<TGuiStackLogThread*>::is_always_lock_free);

void DumpSignal(int signal, siginfo_t* info, void*) {
    TGuiStackLogThread* thread = gSignalled.load();
    if (!thread) return;
    if (signal == SIGUSR1) {
        thread->RequestDump(false, false);
        return;
    }
    // sigqueue's value chooses; a plain kill asks for both.
    const int choice = info && info->si_code == SI_QUEUE ? info->si_value.sival_int : 3;
    thread->RequestDump((choice & 1) != 0, (choice & 2) != 0);
}

void SetDumpSignals(bool on) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (on) {
        action.sa_sigaction = &DumpSignal;
        // SA_SIGINFO passes the siginfo_t that carries sigqueue's value; SA_RESTART lets many
        // interrupted system calls go on instead of failing with EINTR.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
    } else {
        action.sa_handler = SIG_DFL;
    }
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
}

// The process's thread; at the process's end the signals are given back before it goes.
struct TProcessThread {
    std::unique_ptr<TGuiStackLogThread> thread;
    void Stop() {
        if (!thread) return;
        // The handlers go first, then the pointer, then the thread, so a handler that starts after
        // the pointer is cleared finds nil and not a destroyed object.
        SetDumpSignals(false);
        gSignalled = nullptr;
        thread.reset();
    }
    ~TProcessThread() { Stop(); }
};
TProcessThread& Process() {
    // Built at the first call; its destructor stops the thread at exit if nobody did before.
    static TProcessThread process;
    return process;
}
std::unique_ptr<TGuiStackLogThread>& ProcessThread() { return Process().thread; }

}  // namespace

void StartGuiStackLogThread() {
    if (ProcessThread()) return;
    ProcessThread() = std::make_unique<TGuiStackLogThread>(ApplicationDumpKeys);
    // The pointer is set before the handlers are installed, so the first signal they receive
    // already finds the thread.
    gSignalled = ProcessThread().get();
    SetDumpSignals(true);
}

void SetGuiStackLogSession(ComPtr<IKivoraSession> session) {
    // Without a running thread the reference is simply dropped.
    if (ProcessThread()) ProcessThread()->SetSession(std::move(session));
}

TGuiStackLogThread* GuiStackLogThread() { return ProcessThread().get(); }

void StopGuiStackLogThread() { Process().Stop(); }

}  // namespace kiv
