// What every diagnostic text and trace file of the library shares: the name made from the log
// base and a fixed suffix, the append-only write, the local time stamp and the escaping of texts
// that came from the server. The files hold the user's request bodies and parameters, so they are
// made readable by the user only (0600), whatever the process's umask says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kivnet/adt/streams/Streams.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

// The log base of the library log followed by suffix, cut to 260 characters.
void DiagnosticFileName(const char* suffix, adt::StringBuilder& out);

// Opens the file for appending (made when missing), writes the bytes and closes it. Every error is
// swallowed: the text is then lost. The write holds the file's lock (flock); a lock that another
// writer keeps is waited for at most the lock wait, and a file that stayed locked for a whole
// wait is not waited for again until a write to it gets through.
void AppendToFile(const char* name, const void* data, uint32_t length) noexcept;
// The client log's wait for a file that another writer holds.
inline constexpr int kDiagnosticLockWaitMs = 1000;
// Tests change the wait; a negative one restores kDiagnosticLockWaitMs.
void SetDiagnosticLockWait(int waitMs) noexcept;

// The local time as a date-time number (days since 1899-12-30); tests replace it. Null restores
// the system's clock.
using LocalClock = double (*)() noexcept;
void SetDiagnosticLocalClock(LocalClock clock) noexcept;
double DiagnosticLocalTime() noexcept;

// "%04d/%02d/%02d %02d:%02d:%02d:%03d " of the local time.
void AppendLocalTimeStamp(adt::StringBuilder& text);

// A text from the server, with every control character written as "\xNN" (and "\" as "\\"), so
// that it cannot start a line or an element of its own.
void AppendEscapedText(adt::StringBuilder& text, std::string_view value);
// The same as a string, for a log line: a server cannot forge lines of its own.
std::string EscapedText(std::string_view value);

// A new file for the user only, written through; closed by the destructor. Writes raise
// adt::IOException.
class PrivateFile final : public adt::OutputStream {
public:
    PrivateFile() noexcept = default;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile() override;
    // False, nothing open, when the file cannot be made or already exists (an existing file is
    // never emptied or written).
    bool CreateNew(const char* name) noexcept;
    bool IsOpen() const noexcept { return fd_ >= 0; }
    void Close() noexcept;
    void Write(const void* data, uint32_t n) override;

private:
    int fd_ = -1;
};

}  // namespace kivnet
