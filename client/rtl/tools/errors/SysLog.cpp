#include "rtl/tools/errors/SysLog.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr std::string_view kCutMarker = "cut log file\r\n";
constexpr std::string_view kDefaultLogName = "default.log";
constexpr std::string_view kMasked = "***";

struct LogState {
    // Never held around outside code (the server-version callback, the memory report), so that
    // such code may log, wait or take locks of its own.
    std::mutex mutex;
    TLogEnvironment env;
    std::string version;
    TGetServerVersion serverVersion;
    int logTail = 0;
    std::string templ;  // the file-name template, without extension
    std::string mainName, warnName, errName;
    std::string fallbackName;
    int32_t counters[4] = {1, 0, 0, 0};
    // Files whose lock another writer held past the wait: until one of them is had again, a
    // write tries it once and goes on, so that a writer that hangs costs one wait, not one per
    // line.
    std::set<std::string> stuck;
};

// Never destroyed, so that code running at process exit may still log.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

std::atomic<TMemoryPressureReport> gMemoryReport{nullptr};
std::atomic<bool> gDebugLog{false};

TLogTime SystemClock() {
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

TLogTime Now(const LogState& s) { return s.env.clock ? s.env.clock() : SystemClock(); }

// 'yyyy"/"mm"/"dd hh:nn:ss:zzz'
std::string FormatTime(const TLogTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

// Letters A-Z only: the bytes of other letters are left as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ProgramPath(const LogState& s) {
    if (!s.env.programPath.empty()) return s.env.programPath;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string Folder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The per-user log folder: a test's, else the user's state folder, else the user's temporary one.
std::string UserLogFolder(const LogState& s) {
    std::string folder = s.env.userLogFolder;
    if (folder.empty()) {
        if (std::string state = platform::UserStateFolder(); !state.empty())
            folder = state + "/log";
        else if (std::string temp = platform::UserTempFolder(); !temp.empty())
            folder = temp + "/log";
    }
    if (folder.empty()) return folder;  // no private place: the names stay bare and opening fails
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    platform::MakePrivateFolder(folder);
    return folder + "/";
}

// The "log" folder beside the program when it is the user's own, else the per-user one.
std::string LogFolder(const LogState& s, const std::string& program) {
    if (!program.empty()) {
        std::string folder = Folder(program) + "log";
        mkdir(folder.c_str(), 0700);
        if (platform::IsOwnFolder(folder)) return folder + "/";
    }
    return UserLogFolder(s);
}

void NamesFromTemplate(LogState& s) {
    s.warnName = s.templ + ".warn";
    s.errName = s.templ + ".err";
    s.mainName = s.templ;
    if (s.logTail != 0) {
        TLogTime t = Now(s);
        char date[32];
        std::snprintf(date, sizeof date, "-%04d-%02d-%02d", t.year, t.month, t.day);
        s.mainName += date;
    }
    s.mainName += ".log";
}

void EnsureNames(LogState& s) {
    if (!s.mainName.empty()) return;
    if (!s.templ.empty()) return NamesFromTemplate(s);
    const std::string program = ProgramPath(s);
    if (program.size() < 5) {
        s.templ = s.mainName = s.warnName = s.errName = UserLogFolder(s) + std::string(kDefaultLogName);
        s.logTail = 0;
        return;
    }
    const std::string folder = LogFolder(s, program);
    // The names keep the program's case: file names are case-sensitive here.
    std::string name = program.substr(program.rfind('/') + 1);
    if (name.size() > 4 && name[name.size() - 4] == '.') name.erase(name.size() - 4);
    s.templ = folder + name;
    NamesFromTemplate(s);
}

// ---------------------------------------------------------------------------------------------
// Files. Every writer, in this process or another, takes an exclusive flock for its cycle, so
// that lines and cuts never mix. A writer that holds the lock longer than the wait sends the line
// to the fallback file, as a file that cannot be opened does. Names are never followed as links.

// Keeps "cut log file\r\n" and the last bytes of a file above the limit. Runs under the lock;
// the file itself is never removed.
bool CutToTail(int fd, off_t size, const TLogEnvironment& env) {
    std::string kept(kCutMarker);
    const off_t tail = std::min<off_t>(size, env.keptTail);
    kept.resize(kCutMarker.size() + static_cast<std::size_t>(tail));
    if (platform::ReadFullAt(fd, kept.data() + kCutMarker.size(), static_cast<std::size_t>(tail), size - tail) != tail)
        return false;
    const off_t newSize = static_cast<off_t>(kept.size());
    return platform::WriteAllAt(fd, kept.data(), kept.size(), 0) && platform::Truncate(fd, newSize) == 0 &&
           newSize <= env.sizeLimit;
}

enum class AppendResult { Written, OpenFailed, Busy, Dropped };

AppendResult AppendToFile(const std::string& name, std::string_view bytes, const TLogEnvironment& env,
                          int waitMs) noexcept {
    // The descriptor's owner closes it, and so lets the lock go, on every way out: a cut that
    // runs out of memory included.
    platform::UniqueFd fd = platform::OpenFile(name.c_str(), O_RDWR | O_CREAT);
    if (!fd) return AppendResult::OpenFailed;
    if (platform::LockWithin(fd.Get(), LOCK_EX, waitMs) != 0)
        return errno == EWOULDBLOCK ? AppendResult::Busy : AppendResult::Dropped;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return AppendResult::Dropped;
    off_t end = st.st_size;
    try {
        if (end > env.sizeLimit) {
            if (!CutToTail(fd.Get(), end, env)) return AppendResult::Dropped;
            end = static_cast<off_t>(kCutMarker.size() + std::min<off_t>(end, env.keptTail));
        }
    } catch (...) {
        return AppendResult::Dropped;  // a file that cannot be cut loses the line
    }
    return platform::WriteAllAt(fd.Get(), bytes.data(), bytes.size(), end) ? AppendResult::Written
                                                                           : AppendResult::Dropped;
}

// AppendToFile with the wait that the file has earned.
AppendResult AppendWaiting(LogState& s, const std::string& name, std::string_view bytes) {
    const auto stuck = s.stuck.find(name);
    const AppendResult result = AppendToFile(name, bytes, s.env, stuck == s.stuck.end() ? s.env.lockWaitMs : 0);
    if (result == AppendResult::Busy) {
        if (stuck == s.stuck.end()) s.stuck.insert(name);
    } else if (stuck != s.stuck.end() && result != AppendResult::OpenFailed) {
        s.stuck.erase(stuck);
    }
    return result;
}

// A file that cannot be opened or stays busy sends the bytes to the fallback file; when that
// fails too the bytes are lost.
void Append(LogState& s, const std::string& name, std::string_view bytes) {
    const AppendResult result = AppendWaiting(s, name, bytes);
    if (result != AppendResult::OpenFailed && result != AppendResult::Busy) return;
    if (s.fallbackName.empty()) s.fallbackName = LogFolder(s, ProgramPath(s)) + std::string(kDefaultLogName);
    if (name != s.fallbackName) AppendWaiting(s, s.fallbackName, bytes);
}

std::string Pid() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", static_cast<int>(getpid()));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// The command line as it may be logged.

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr std::string_view kSecretOptions[] = {"--password", "--http-proxy-passwd"};

bool IsSecretOption(std::string_view arg) {
    for (auto option : kSecretOptions)
        if (EqualsNoCase(arg, option)) return true;
    return false;
}

// "scheme://user:secret@host" and "user:secret@host" lose the secret. The user part ends at the
// last "@" and the secret begins after its first ":", so a secret holding "/", "=", "@" or a
// blank is masked whole; too much is masked rather than too little.
std::string MaskAddressSecrets(std::string arg) {
    std::size_t start = arg.starts_with("-") && arg.find('=') != std::string::npos ? arg.find('=') + 1 : 0;
    const std::size_t at = arg.rfind('@');
    if (at == std::string::npos || at < start) return arg;
    if (std::size_t scheme = arg.find("://", start); scheme < at) start = scheme + 3;
    const std::size_t colon = arg.find(':', start);
    if (colon < at && colon + 1 != at) arg.replace(colon + 1, at - colon - 1, kMasked);
    return arg;
}

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    const platform::UniqueFd fd = platform::OpenFile("/proc/self/cmdline", O_RDONLY);
    if (!fd) return args;
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = platform::ReadSome(fd.Get(), buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<std::size_t>(n));
    for (std::size_t p = 0; p < all.size();) {
        std::size_t z = all.find('\0', p);
        if (z == std::string::npos) z = all.size();
        args.push_back(all.substr(p, z - p));
        p = z + 1;
    }
    return args;
}

std::string MaskedCommandLine(const std::vector<std::string>& args) {
    std::string line;
    bool secretNext = false;
    for (const std::string& raw : args) {
        std::string arg;
        if (secretNext) {
            arg = kMasked;
            secretNext = false;
        } else if (auto eq = raw.find('=');
                   eq != std::string::npos && IsSecretOption(std::string_view(raw).substr(0, eq))) {
            arg = raw.substr(0, eq + 1) + std::string(kMasked);
        } else {
            secretNext = IsSecretOption(raw);
            arg = MaskAddressSecrets(raw);
        }
        if (!line.empty()) line += ' ';
        line += arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
    }
    // Nothing after "--password" and the one character that follows it is logged: its value and
    // every later argument go, whatever their form.
    constexpr std::string_view kPassword = "--password";
    if (auto at = line.find(kPassword); at != std::string::npos && at + kPassword.size() + 1 < line.size())
        line.erase(at + kPassword.size() + 1);
    return line;
}

// serverVersion: what the server-version callback answered, for an ERROR line.
std::string LineHead(LogState& s, TLogLevel level, const TLogTime& time, const std::string& serverVersion) {
    std::string head;
    int32_t& counter = s.counters[static_cast<int>(level)];
    if (counter % 80 == 0 && !s.version.empty()) head = "## " + s.version + " [" + Pid() + "]\r\n";
    ++counter;
    char ids[48];
    std::snprintf(ids, sizeof ids, " [%s,%4d] ", Pid().c_str(), static_cast<int>(gettid()));
    head += FormatTime(time) + ids;
    switch (level) {
        case TLogLevel::INFO: head += "INFO  "; break;
        case TLogLevel::WARN: head += "WARN  "; break;
        case TLogLevel::ERROR: head += "ERROR v" + s.version + serverVersion + " "; break;
        case TLogLevel::DEBUG: head += "DEBUG "; break;
    }
    return head;
}

bool IsRelative(std::string_view name) { return name.empty() || name[0] != '/'; }

std::string Slashes(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SetMemoryPressureReport(TMemoryPressureReport report) noexcept { gMemoryReport.store(report); }
TMemoryPressureReport GetMemoryPressureReport() noexcept { return gMemoryReport.load(); }

void SetLogEnvironment(TLogEnvironment environment) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.env = std::move(environment);
    s.version.clear();
    s.serverVersion = nullptr;
    s.logTail = 0;
    s.templ.clear();
    s.mainName.clear();
    s.warnName.clear();
    s.errName.clear();
    s.fallbackName.clear();
    s.stuck.clear();
    s.counters[0] = 1;
    s.counters[1] = s.counters[2] = s.counters[3] = 0;
    gDebugLog.store(false);
}

void Startup(std::string versionText, TGetServerVersion serverVersion, int logTail) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.logTail = logTail;
    EnsureNames(s);
    Append(s, s.mainName,
           "\r\n\r\nЗапуск " + versionText + " [" + Pid() + "] " +
               MaskedCommandLine(s.env.commandLine.empty() ? ProcessArguments() : s.env.commandLine) + "\r\n");
    s.version = std::move(versionText);
    s.serverVersion = std::move(serverVersion);
}

void SetDebugLog(bool on) noexcept { gDebugLog.store(on); }
bool DebugLogOn() noexcept { return gDebugLog.load(std::memory_order_relaxed); }

void Put(TLogLevel level, std::string_view text) noexcept {
    if (level == TLogLevel::DEBUG && !DebugLogOn()) return;
    try {
        LogState& s = State();
        std::unique_lock lock(s.mutex);
        const TLogTime time = Now(s);
        std::string serverVersion;
        if (level == TLogLevel::ERROR && s.serverVersion) {
            const TGetServerVersion callback = s.serverVersion;
            lock.unlock();
            serverVersion = callback();
            lock.lock();
        }
        EnsureNames(s);
        std::string line = LineHead(s, level, time, serverVersion);
        line += text;
        line += "\r\n";
        if (level == TLogLevel::WARN) Append(s, s.warnName, line);
        if (level == TLogLevel::ERROR) Append(s, s.errName, line);
        Append(s, s.mainName, line);
        lock.unlock();
        if (level != TLogLevel::ERROR) return;
        if (TMemoryPressureReport report = gMemoryReport.load()) {
            const std::string bytes = report();
            if (bytes.empty()) return;
            lock.lock();
            EnsureNames(s);
            Append(s, s.mainName, bytes);
            Append(s, s.errName, bytes);
        }
    } catch (...) {
        // The log never throws; a line that cannot be made is lost.
    }
}

void PutFmt(TLogLevel level, const char* format, ...) noexcept {
    if (level == TLogLevel::DEBUG && !DebugLogOn()) return;
    // Numbers use "." whatever locale the process runs in.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = cLocale ? uselocale(cLocale) : nullptr;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    try {
        if (n >= static_cast<int>(sizeof small)) {
            text.resize(static_cast<std::size_t>(n) + 1);
            std::vsnprintf(text.data(), text.size(), format, again);
            text.resize(static_cast<std::size_t>(n));
        } else if (n > 0) {
            text.assign(small, static_cast<std::size_t>(n));
        }
    } catch (...) {
    }
    va_end(again);
    va_end(args);
    if (previous) uselocale(previous);
    Put(level, text);
}

void PutException() noexcept { PutException(std::current_exception()); }

void PutException(const std::exception& e) noexcept {
    try {
        Put(TLogLevel::ERROR, exception2string(e));
    } catch (...) {
    }
}

void PutException(const std::exception_ptr& e) noexcept {
    try {
        Put(TLogLevel::ERROR, e ? exception2string(e) : std::string("PutException(nil)"));
    } catch (...) {
    }
}

void PutInFile(std::string_view fileName, std::string_view text) noexcept {
    try {
        LogState& s = State();
        std::lock_guard lock(s.mutex);
        const TLogTime time = Now(s);
        EnsureNames(s);
        std::string name = Slashes(fileName);
        if (IsRelative(name)) name = Folder(s.templ) + name;
        std::string line = FormatTime(time) + " (" + std::to_string(getpid()) + ") ";
        line += text;
        line += "\r\n";
        AppendWaiting(s, name, line);
    } catch (...) {
    }
}

void SetLogFileName(std::string_view name) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::string t = Slashes(name);
    if (t.ends_with(".log")) t.erase(t.size() - 4);
    if (IsRelative(t)) {
        std::string module = Folder(ProgramPath(s));
        t = module + t;
    }
    s.templ = t;
    if (std::string folder = Folder(t); !folder.empty()) mkdir(folder.c_str(), 0700);
    s.mainName.clear();
}

std::string GetLogFileNameTemplate() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.templ;
}

int GetLogTail() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.logTail;
}

std::string GetRealLogFileName() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    EnsureNames(s);
    return s.mainName;
}

std::string GetModulePath() { return Folder(GetModuleFileName()); }

std::string GetModuleFileName() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return ProgramPath(s);
}

std::string GetLogCommandLine() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return MaskedCommandLine(s.env.commandLine.empty() ? ProcessArguments() : s.env.commandLine);
}

}  // namespace kiv
