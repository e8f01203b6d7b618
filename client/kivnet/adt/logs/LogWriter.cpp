#include "kivnet/adt/logs/LogWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/Thread.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace adt {
namespace {

constexpr char kCutMarker[] = "Log above is cutted\n";
constexpr uint32_t kLogFileMode = kFileAccessReadWrite | kFileShareRead | kFileOpenAlways;
// How long the crash path waits for each of the writer's locks.
constexpr uint32_t kCrashLockMs = 200;

const char* LevelWord(int level) noexcept {
    switch (level) {
        case kLogDebug: return "DBG";
        case kLogInfo: return "INFO ";
        case kLogWarn: return "WARN";
        case kLogError: return "ERR";
        case kLogDdl: return "DDL";
        case kLogDanger: return "DANGER";
        case kLogSecurity: return "SEC";
        default: return "";
    }
}

const char* SideFileSuffix(int level) noexcept {
    switch (level) {
        case kLogError: return ".err";
        case kLogDdl: return ".ddl.log";
        case kLogDanger: return ".danger.log";
        default: return nullptr;
    }
}

// "yyyy/mm/dd hh:nn:ss:zzz [process,thread] "
void AppendStamp(FixedText& out, double now) noexcept {
    DateTimeParts t;
    DecodeDateTime(now, t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
    out.Append(text).AppendChar('[').AppendUnsigned(static_cast<uint32_t>(getpid())).AppendChar(',');
    out.AppendUnsigned(CurrentThreadId()).Append("] ");
}

// Everything of a line before its text.
void AppendHead(FixedText& out, int level, double now, std::string_view version) noexcept {
    AppendStamp(out, now);
    out.Append(LevelWord(level));
    if (level == kLogError && !version.empty()) out.AppendChar(' ').Append(version);
    out.AppendChar(' ');
}

// "-yyyy-mm-dd", the date of a daily file.
void AppendDateSuffix(FixedText& out, const DateTimeParts& date) noexcept {
    char text[32];
    std::snprintf(text, sizeof text, "-%04d-%02d-%02d", date.year, date.month, date.day);
    out.Append(text);
}

void AppendBuilder(StringBuilder& out, const FixedText& text) {
    out.AppendBuffer(text.c_str(), static_cast<int32_t>(text.Length()));
}

std::string_view View(const StringBuilder& text) noexcept { return {text.c_str(), text.Length()}; }

// The program's file name without its extension (the text after the last point, unless a
// folder separator follows it), in the program's log folder: beside the program when the user may
// write there, else the user's private one.
void ProgramBase(const String& program, String& base) {
    const std::string_view path = program.View();
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string folder =
        kiv::platform::ProgramLogFolder(std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash)));
    String chosen;
    if (!folder.empty()) chosen.Assign(folder.data(), static_cast<uint32_t>(folder.size()));
    AppendPathComponent(chosen, String(std::string(stem).c_str()));
    base = chosen;
}

// The crash path's own opens: no allocation, the same creation rules as every log file.
kiv::platform::UniqueFd OpenForCrash(const char* name) noexcept {
    kiv::platform::UniqueFd fd =
        kiv::platform::OpenFile(name, O_WRONLY | O_CREAT | O_APPEND, kFileCreationMode, kiv::platform::Links::NoFollow);
    // Another process's append may be under way; the text goes to the end of the file in any case.
    if (fd) kiv::platform::Lock(fd.Get(), LOCK_EX | LOCK_NB);
    return fd;
}

struct CrashFiles {
    kiv::platform::UniqueFd fds[2];
};

void WriteToCrash(const kiv::platform::UniqueFd& fd, std::string_view text) noexcept {
    if (fd) kiv::platform::WriteAll(fd.Get(), text.data(), text.size());
}

void WriteToCrashFiles(void* context, std::string_view piece) {
    for (const kiv::platform::UniqueFd& fd : static_cast<CrashFiles*>(context)->fds) WriteToCrash(fd, piece);
}

}  // namespace

struct LogWriter::State : HeapObject {
    explicit State(const LogWriterSettings& s) : settings(s), cutMarker(kCutMarker) { InitLogFileBase(); }

    double Now() const noexcept { return settings.clock ? settings.clock() : DateTime::Now(); }
    int32_t Tail() const noexcept { return tailSet.load() ? tail.load() : LogTail(); }
    // Under textsMutex: the base as set, else the host's template, else the program's.
    std::string_view BaseLocked() const noexcept;
    void Base(String& out);
    void InitLogFileBase();
    void DailyName(int32_t dayNumber, StringBuilder& out);
    void SideName(const char* suffix, StringBuilder& out);
    bool StartLinePending() noexcept { return !startWritten.exchange(true); }

    void FormatLine(int level, std::string_view text, StringBuilder& line);
    void WriteSideFile(std::string_view text, const char* suffix) noexcept;
    void QueueOrWrite(const StringBuilder& line);
    void TakePending() noexcept;
    void WaitForRoom(uint64_t handover) noexcept;
    void NotifyWaiters(uint32_t waiting) noexcept;
    void InternalWriteToStdFile(std::string_view text) noexcept;
    void AppendLogLine(const char* name, std::string_view text, uint64_t limit, uint32_t keep) noexcept;
    bool OpenLogFile(File& file, const char* name);
    void CutToTail(File& file, uint32_t keep);
    void WriteStartLine(File& file);

    LogWriterSettings settings;

    // The writer's own objects, in the order of the library's start-up.
    String cutMarker;
    NamedMutex sysLog{"SysLog"};
    NamedMutex errLog{"ErrLog"};
    NamedMutex stdWriter{"StdWriter"};
    // Under sysLog: the lines queued for the daily file, and the batch that the busy writer is
    // writing (kept here, not on its stack, so that the crash path finds it).
    StringBuilder queues[2];
    StringBuilder* pending = &queues[0];
    StringBuilder* writing = &queues[1];
    bool busy = false;
    // A caller that waited for room in vain: until the writer moves again, lines are dropped
    // without waiting.
    bool stalled = false;
    uint32_t waiters = 0;
    uint64_t unreportedDrops = 0;
    std::atomic<uint64_t> drops{0};
    // Counts every take of the queue and every hand-over; a waiting caller waits for a change.
    std::atomic<uint64_t> handovers{0};
    std::mutex roomMutex;
    std::condition_variable room;

    // The texts; textsMutex is a leaf, held only to copy them.
    std::mutex textsMutex;
    String base;
    String version;
    // Set when the writer is made.
    String program;
    String programBase;
    std::atomic<int32_t> tail{0};
    std::atomic<bool> tailSet{false};

    // Used by the thread that writes the daily file.
    int32_t lastCleanupDay = INT32_MIN;
    std::atomic<bool> startWritten{false};
};

// ---------------------------------------------------------------------------------------------
// Names

// The program's full name and the base made of it, found when the writer is made (the crash
// path cannot look them up).
void LogWriter::State::InitLogFileBase() {
    char name[4096];
    try {
        GetProgramFileName(name, sizeof name);
        program = name;
    } catch (const std::exception&) {
        program = "kivnet";
    }
    ProgramBase(program, programBase);
}

std::string_view LogWriter::State::BaseLocked() const noexcept {
    const char* hostTemplate = LogFileNameTemplate();
    if (!base.IsEmpty()) return base.View();
    if (hostTemplate && *hostTemplate) return hostTemplate;
    return programBase.View();
}

void LogWriter::State::Base(String& out) {
    std::lock_guard<std::mutex> lock(textsMutex);
    const std::string_view chosen = BaseLocked();
    out.Assign(chosen.data(), static_cast<uint32_t>(chosen.size()));
}

void LogWriter::State::DailyName(int32_t dayNumber, StringBuilder& out) {
    String b;
    Base(b);
    out.Append(b);
    if (Tail() != 0) {
        DateTimeParts date;
        DecodeDayNumber(dayNumber, date);
        char buffer[32];
        FixedText suffix(buffer, sizeof buffer);
        AppendDateSuffix(suffix, date);
        AppendBuilder(out, suffix);
    }
    out.Append(".log");
}

void LogWriter::State::SideName(const char* suffix, StringBuilder& out) {
    String b;
    Base(b);
    out.Append(b).Append(suffix);
}

// ---------------------------------------------------------------------------------------------
// Lines

void LogWriter::State::FormatLine(int level, std::string_view text, StringBuilder& line) {
    String versionText;
    if (level == kLogError) {
        std::lock_guard<std::mutex> lock(textsMutex);
        versionText = version;
    }
    char buffer[256];
    FixedText head(buffer, sizeof buffer);
    AppendHead(head, level, Now(), versionText.View());
    AppendBuilder(line, head);
    AppendNativeText(line, text);
    line.Append("\r\n");
}

void LogWriter::State::WriteSideFile(std::string_view text, const char* suffix) noexcept {
    try {
        StringBuilder name;
        SideName(suffix, name);
        MutexLock lock(errLog, suffix);
        AppendLogLine(name.c_str(), text, settings.sideFileLimit, settings.sideFileKeep);
    } catch (...) {
        // Logging never throws; the line is lost.
    }
}

// Under sysLog: the queue becomes the batch to write, with a notice of dropped lines behind it.
void LogWriter::State::TakePending() noexcept {
    writing->Clear();
    std::swap(pending, writing);
    handovers.fetch_add(1);
    stalled = false;
    if (unreportedDrops == 0) return;
    try {
        char buffer[256];
        FixedText notice(buffer, sizeof buffer);
        AppendHead(notice, kLogWarn, Now(), {});
        notice.Append("log queue full: ").AppendUnsigned(unreportedDrops).Append(" lines dropped\r\n");
        AppendBuilder(*writing, notice);
        unreportedDrops = 0;
    } catch (...) {
        // Reported with the next batch.
    }
}

void LogWriter::State::WaitForRoom(uint64_t handover) noexcept {
    std::unique_lock<std::mutex> lock(roomMutex);
    room.wait_for(lock, std::chrono::milliseconds(settings.queueWaitMs), [&] { return handovers.load() != handover; });
}

void LogWriter::State::NotifyWaiters(uint32_t waiting) noexcept {
    if (waiting == 0) return;
    // Taking the mutex orders this wake-up after a waiter's look at the hand-over count.
    { std::lock_guard<std::mutex> lock(roomMutex); }
    room.notify_all();
}

void LogWriter::State::QueueOrWrite(const StringBuilder& line) {
    sysLog.Enter("SystemWriteLog1");
    struct Held {
        NamedMutex& mutex;
        bool held = true;
        ~Held() {
            if (held) mutex.Leave();
        }
    } held{sysLog};

    while (busy) {
        // Another thread writes the daily file: queue the line for it.
        if (pending->Length() <= settings.pendingLimit) {
            pending->AppendBuffer(line.c_str(), static_cast<int32_t>(line.Length()));
            return;
        }
        if (stalled) {
            ++unreportedDrops;
            drops.fetch_add(1);
            return;
        }
        const uint64_t handover = handovers.load();
        ++waiters;
        sysLog.Leave();
        held.held = false;
        WaitForRoom(handover);
        sysLog.Enter("SystemWriteLog1");
        held.held = true;
        --waiters;
        if (busy && handovers.load() == handover && pending->Length() > settings.pendingLimit) {
            stalled = true;
            ++unreportedDrops;
            drops.fetch_add(1);
            return;
        }
    }

    // This thread becomes the writer: the queue, then its own line.
    pending->AppendBuffer(line.c_str(), static_cast<int32_t>(line.Length()));
    TakePending();
    busy = true;
    sysLog.Leave();
    held.held = false;

    // Hand over only with nothing left behind: a line queued while the last batch was written
    // would otherwise wait for a next log call that may never come.
    for (const char* label = "SystemWriteLog2";; label = "SystemWriteLog3") {
        InternalWriteToStdFile(View(*writing));
        sysLog.Enter(label);
        const bool done = pending->Length() == 0 && unreportedDrops == 0;
        if (done) {
            writing->Clear();
            busy = false;
            handovers.fetch_add(1);
        } else {
            TakePending();
        }
        const uint32_t waiting = waiters;
        sysLog.Leave();
        NotifyWaiters(waiting);
        if (done) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Files

void LogWriter::State::InternalWriteToStdFile(std::string_view text) noexcept {
    try {
        DateTimeParts now;
        DecodeDateTime(Now(), now);
        const int32_t today = now.GetDayNumber();
        const int32_t days = Tail();
        if (days > 0 && today != lastCleanupDay) {
            // Nine days before the kept ones; older files are not looked at.
            // A tail longer than the calendar reaches no file at all.
            for (int64_t d = 1, day = int64_t{today} - days - 1; d <= 9 && day >= 1; ++d, --day) {
                StringBuilder old;
                DailyName(static_cast<int32_t>(day), old);
                try {
                    if (FileNameExists(old.c_str())) RemoveFile(old.c_str());
                } catch (const std::exception&) {
                    // Another program may hold it; it goes another day.
                }
            }
            lastCleanupDay = today;
        }
        StringBuilder name;
        DailyName(today, name);
        MutexLock lock(stdWriter, "InternalWriteToStdFile");
        AppendLogLine(name.c_str(), text, 0, 0);
    } catch (...) {
        // Logging never throws; the text is lost.
    }
}

bool LogWriter::State::OpenLogFile(File& file, const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.shareWaitMs);
    for (;;) {
        if (file.TryOpen(name, kLogFileMode)) return true;
        // Another process appends to the same file: its lock is held only for one append.
        if (errno != ETXTBSY || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps the last keep bytes behind the cut marker; a keep of 0 empties the file.
void LogWriter::State::CutToTail(File& file, uint32_t keep) {
    file.Seek(0);
    const uint64_t size = file.GetSize();
    if (keep != 0 && size > keep) {
        struct Block {
            void* data;
            ~Block() { HeapDelete(data); }
        } block{HeapNew(keep)};
        file.Seek(size - keep);
        uint32_t got = 0;
        while (got < keep) {
            const uint32_t n = file.Read(static_cast<char*>(block.data) + got, keep - got);
            if (n == 0) break;
            got += n;
        }
        file.Seek(0);
        file.Write(cutMarker.c_str(), cutMarker.Length());
        file.Write(block.data, got);
    }
    file.CutAtPosition();
}

void LogWriter::State::WriteStartLine(File& file) {
    if (Tail() == 0 && file.GetSize() > settings.singleFileLimit) file.Truncate();
    char buffer[256];
    FixedText stamp(buffer, sizeof buffer);
    AppendStamp(stamp, Now());
    StringBuilder line;
    AppendBuilder(line, stamp);
    line.Append("Program start: ");
    AppendNativeText(line, program.View());
    line.Append(" logtail: ").AppendInt(Tail()).Append("\r\n");
    file.Write(line.c_str(), line.Length());
}

void LogWriter::State::AppendLogLine(const char* name, std::string_view text, uint64_t limit, uint32_t keep) noexcept {
    try {
        File file;
        if (!OpenLogFile(file, name)) return;
        if (limit != 0 && file.GetSize() >= limit) CutToTail(file, keep);
        file.SeekToEnd();
        if (StartLinePending()) WriteStartLine(file);
        file.Write(text.data(), static_cast<uint32_t>(text.size()));
    } catch (...) {
        // Logging never throws; the text is lost.
    }
}

// ---------------------------------------------------------------------------------------------

LogWriter::LogWriter(const LogWriterSettings& settings) : state_(new State(settings)) {}

LogWriter::~LogWriter() { delete state_; }

void LogWriter::SetBase(const char* base) {
    String text(base);
    std::lock_guard<std::mutex> lock(state_->textsMutex);
    state_->base = text;
}

void LogWriter::SetTail(int32_t days) {
    state_->tail.store(days);
    state_->tailSet.store(true);
}

void LogWriter::SetVersionText(const String& text) {
    std::lock_guard<std::mutex> lock(state_->textsMutex);
    state_->version = text;
}

void LogWriter::SystemWriteLog(int level, std::string_view text) {
    StringBuilder line;
    state_->FormatLine(level, text, line);
    // The side files first, apart from the daily file's queue.
    if (const char* suffix = SideFileSuffix(level)) state_->WriteSideFile(View(line), suffix);
    state_->QueueOrWrite(line);
}

void LogWriter::WriteErrorFileLine(int level, std::string_view text) {
    StringBuilder line;
    state_->FormatLine(level, text, line);
    state_->WriteSideFile(View(line), ".err");
}

void LogWriter::DailyFileName(int32_t dayNumber, StringBuilder& out) { state_->DailyName(dayNumber, out); }

void LogWriter::SideFileName(const char* suffix, StringBuilder& out) { state_->SideName(suffix, out); }

uint64_t LogWriter::DroppedLines() const noexcept { return state_->drops.load(); }

void LogWriter::WriteCrash(std::string_view text) noexcept {
    State& s = *state_;
    const double now = s.Now();

    // The names, built in place.
    char baseBuffer[4096];
    FixedText base(baseBuffer, sizeof baseBuffer);
    char versionBuffer[128];
    FixedText version(versionBuffer, sizeof versionBuffer);
    if (s.textsMutex.try_lock()) {
        AppendNativeName(base, s.BaseLocked());
        version.Append(s.version.View());
        s.textsMutex.unlock();
    } else {
        AppendNativeName(base, LogFileNameTemplate());
    }
    if (base.Length() == 0) return;
    char dailyBuffer[4200];
    FixedText daily(dailyBuffer, sizeof dailyBuffer);
    daily.Append(base.View());
    if (s.Tail() != 0) {
        DateTimeParts date;
        DecodeDateTime(now, date);
        AppendDateSuffix(daily, date);
    }
    daily.Append(".log");
    char errBuffer[4200];
    FixedText err(errBuffer, sizeof errBuffer);
    err.Append(base.View()).Append(".err");

    const bool queue = s.sysLog.Section().EnterWithin(kCrashLockMs);
    const bool dailyLock = s.stdWriter.Section().EnterWithin(kCrashLockMs);
    const bool errLock = s.errLog.Section().EnterWithin(kCrashLockMs);
    CrashFiles files{{OpenForCrash(daily.c_str()), OpenForCrash(err.c_str())}};
    if (queue) {
        if (s.busy) WriteToCrash(files.fds[0], View(*s.writing));
        WriteToCrash(files.fds[0], View(*s.pending));
    }
    char headBuffer[256];
    FixedText head(headBuffer, sizeof headBuffer);
    AppendHead(head, kLogError, now, version.View());
    WriteToCrashFiles(&files, head.View());
    ConvertToNativeText(text, &WriteToCrashFiles, &files);
    WriteToCrashFiles(&files, "\r\n");
    for (kiv::platform::UniqueFd& fd : files.fds) fd.Reset();
    if (errLock) s.errLog.Section().Leave();
    if (dailyLock) s.stdWriter.Section().Leave();
    if (queue) s.sysLog.Section().Leave();
}

// ---------------------------------------------------------------------------------------------
// The library-wide writer

namespace {

void InstallHooks(LogWriter& writer);

StaticObject<LogWriter> g_writer(StaticOrder::LogCutText, &InstallHooks);

void HookWrite(int level, std::string_view text) noexcept {
    try {
        g_writer->SystemWriteLog(level, text);
    } catch (...) {
        // Out of memory while formatting: the line is lost.
    }
}

void HookErrorFile(int level, std::string_view text) noexcept {
    try {
        g_writer->WriteErrorFileLine(level, text);
    } catch (...) {
    }
}

void HookCrash(std::string_view text) noexcept { g_writer->WriteCrash(text); }

void InstallHooks(LogWriter&) { SetLogHooks({&HookWrite, &HookErrorFile, &HookCrash}); }

}  // namespace

LogWriter& LibraryLogWriter() { return *g_writer; }

void WriteLogMessage(int level, std::string_view text) noexcept { LogWrite(level, text); }

void WriteLogMessage(int level, const char* text) noexcept {
    LogWrite(level, text ? std::string_view(text) : std::string_view());
}

void LogMessage::Flush() noexcept {
    if (enabled_) WriteLogMessage(level_, std::string_view(text_.c_str(), text_.Length()));
    text_.Clear();
}

}  // namespace adt
