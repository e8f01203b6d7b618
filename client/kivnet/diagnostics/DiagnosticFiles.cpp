#include "kivnet/diagnostics/DiagnosticFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "kivnet/adt/AdtException.h"
#include "kivnet/adt/DateTime.h"
#include "kivnet/adt/File.h"
#include "kivnet/adt/LogWriter.h"
#include "kivnet/adt/StringBuilder.h"

namespace kivnet {
namespace {

constexpr uint32_t kMaxNameLength = 260;
constexpr mode_t kPrivateMode = 0600;

double SystemLocalTime() noexcept { return adt::DateTime::Now(); }

std::atomic<LocalClock> g_clock{&SystemLocalTime};

bool WriteAll(int fd, const void* data, uint32_t length) noexcept {
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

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
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kPrivateMode);
        if (fd < 0) return;
        // Others may read while the text is appended, not write.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A file that an older run left readable by others is made private before it gets more.
        struct stat st;
        if (::fstat(fd, &st) == 0 && (st.st_mode & 0077) != 0) ::fchmod(fd, kPrivateMode);
        WriteAll(fd, data, length);
        ::close(fd);
    } catch (...) {
        // The text is lost; the caller goes on.
    }
}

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

PrivateFile::~PrivateFile() { Close(); }

bool PrivateFile::CreateNew(const char* name) noexcept {
    Close();
    try {
        adt::StringBuilder native;
        adt::AppendNativeName(native, name);
        fd_ = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateMode);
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
    if (fd_ < 0 || !WriteAll(fd_, data, n)) throw adt::IOException("Ошибка записи в файл");
}

}  // namespace kivnet
