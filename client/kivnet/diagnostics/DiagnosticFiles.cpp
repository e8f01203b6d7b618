#include "kivnet/diagnostics/DiagnosticFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {
namespace {

constexpr uint32_t kMaxNameLength = 260;
constexpr mode_t kPrivateMode = 0600;

double SystemLocalTime() noexcept { return adt::DateTime::Now(); }

std::atomic<LocalClock> g_clock{&SystemLocalTime};

// Files whose lock another writer held for a whole wait: the next write to them does not wait, so
// that a holder that hangs costs one wait, not one per line. A write that gets the lock clears
// the mark. Marks are hashes of the names in a small table (no allocation; a collision only
// costs a wait).
constexpr int kStuckSlots = 8;
std::atomic<uint64_t> g_stuck[kStuckSlots];
std::atomic<int> g_lockWaitMs{kDiagnosticLockWaitMs};

uint64_t NameHash(const char* name) noexcept {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return h ? h : 1;
}

std::atomic<uint64_t>& StuckSlot(uint64_t hash) noexcept { return g_stuck[hash % kStuckSlots]; }

}  // namespace

void DiagnosticFileName(const char* suffix, adt::StringBuilder& out) {
    adt::StringBuilder name;
    adt::LibraryLogWriter().SideFileName(suffix, name);
    out.AppendBuffer(name.c_str(),
                     static_cast<int32_t>(name.Length() > kMaxNameLength ? kMaxNameLength : name.Length()));
}

void AppendToFile(const char* name, const void* data, uint32_t length) noexcept {
    try {
        adt::StringBuilder native;
        adt::AppendNativeName(native, name);
        kiv::platform::UniqueFd fd =
            kiv::platform::OpenFile(native.c_str(), O_WRONLY | O_CREAT | O_APPEND, kPrivateMode);
        if (!fd) return;
        // Others may read while the text is appended, not write; a writer that keeps the lock
        // longer than the wait loses this text, not the caller's time.
        const uint64_t hash = NameHash(native.c_str());
        std::atomic<uint64_t>& slot = StuckSlot(hash);
        const int waitMs = slot.load() == hash ? 0 : g_lockWaitMs.load();
        if (kiv::platform::LockWithin(fd.Get(), LOCK_EX, waitMs) != 0) {
            if (errno == EWOULDBLOCK) slot.store(hash);
            return;
        }
        uint64_t marked = hash;
        slot.compare_exchange_strong(marked, 0);
        // A file that an older run left readable by others is made private before it gets more.
        struct stat st;
        if (::fstat(fd.Get(), &st) == 0 && (st.st_mode & 0077) != 0) ::fchmod(fd.Get(), kPrivateMode);
        kiv::platform::WriteAll(fd.Get(), data, length);
    } catch (...) {
        // The text is lost; the caller goes on.
    }
}

void SetDiagnosticLockWait(int waitMs) noexcept { g_lockWaitMs.store(waitMs < 0 ? kDiagnosticLockWaitMs : waitMs); }

void SetDiagnosticLocalClock(LocalClock clock) noexcept { g_clock.store(clock ? clock : &SystemLocalTime); }

double DiagnosticLocalTime() noexcept { return g_clock.load()(); }

void AppendLocalTimeStamp(adt::StringBuilder& text) {
    adt::DateTimeParts t;
    adt::DecodeDateTime(DiagnosticLocalTime(), t);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d:%03d ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
    text.Append(stamp);
}

void AppendEscapedText(adt::StringBuilder& text, std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != 0x7F && c != '\\') continue;
        text.AppendBuffer(value.data() + start, static_cast<int32_t>(i - start));
        if (c == '\\') {
            text.Append("\\\\");
        } else {
            const char escaped[5] = {'\\', 'x', kHex[c >> 4], kHex[c & 15], 0};
            text.Append(escaped);
        }
        start = i + 1;
    }
    text.AppendBuffer(value.data() + start, static_cast<int32_t>(value.size() - start));
}

std::string EscapedText(std::string_view value) {
    adt::StringBuilder text;
    AppendEscapedText(text, value);
    return std::string(text.c_str(), text.Length());
}

PrivateFile::~PrivateFile() { Close(); }

bool PrivateFile::CreateNew(const char* name) noexcept {
    Close();
    try {
        adt::StringBuilder native;
        adt::AppendNativeName(native, name);
        fd_ = kiv::platform::OpenFile(native.c_str(), O_WRONLY | O_CREAT | O_EXCL, kPrivateMode).Release();
    } catch (...) {
        fd_ = -1;
    }
    return fd_ >= 0;
}

void PrivateFile::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PrivateFile::Write(const void* data, uint32_t n) {
    if (fd_ < 0 || !kiv::platform::WriteAll(fd_, data, n)) throw adt::IOException("Ошибка записи в файл");
}

}  // namespace kivnet
