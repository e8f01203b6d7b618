// The network library's access to the file system: adt::File, a file that is at once a seekable
// input and a seekable output stream, a few file functions and the path helpers. Failures raise
// adt::IOException with the file's name in double quotes, ": " and the system's message.
//
// Names are the library's narrow texts. The system is given them as UTF-8 with "/" between
// folders: a "\" from a stored value counts as a separator, and a name that is not UTF-8 is read
// as compact text (1251, or 07 0B and UTF-8).
//
// Files are the user's own: a file made here is 0600 and folders are 0700, and the last part of a
// name is never followed when it is a link, so a link planted where a file is awaited cannot
// redirect a write (the open fails with ELOOP).
//
// The sharing part of an open mode becomes an advisory lock (flock) that every adt::File honours:
// an open that would conflict with another open of the same file, in this or another process,
// fails at once. A program that takes no locks is never held back.
#pragma once

#include <cstdint>
#include <string_view>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/Streams.h"
#include "platform/posix/UniqueFd.h"

namespace adt {

class FixedText;
class StringBuilder;

// Open modes: access | sharing | creation.
constexpr uint32_t kFileAccessRead = 0x001;
constexpr uint32_t kFileAccessWrite = 0x002;
constexpr uint32_t kFileAccessReadWrite = 0x003;
constexpr uint32_t kFileShareRead = 0x010;
constexpr uint32_t kFileShareWrite = 0x020;
constexpr uint32_t kFileShareReadWrite = 0x030;
constexpr uint32_t kFileOpenExisting = 0x000;
constexpr uint32_t kFileCreateNew = 0x100;
constexpr uint32_t kFileOpenAlways = 0x200;
constexpr uint32_t kFileCreateAlways = 0x300;

// The mode of the files the library creates.
constexpr unsigned kFileCreationMode = 0600;

class File : public SeekableInputStream, public SeekableOutputStream {
public:
    File() noexcept = default;
    // Opens; failure raises ThrowFileError(name). A plain read (access read, sharing none) shares
    // reading, and when that fails tries once more sharing reading and writing.
    File(const char* name, uint32_t mode);
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    // Opens (closing what was open before); false, with errno telling why, instead of raising.
    // A conflict with another open of the file is ETXTBSY.
    bool TryOpen(const char* name, uint32_t mode);
    bool IsOpen() const noexcept { return fd_.Valid(); }
    // The name the file was opened with.
    const String& Name() const noexcept { return name_; }

    uint32_t Read(void* dest, uint32_t n) override;
    // Size less position; 0 for a closed file, 0xFFFFFFFF when the rest does not fit 32 bits.
    uint32_t Available() override;
    // Moves forward; nothing for a closed file.
    void Skip(uint32_t n) override;
    // 0 for a closed file or a failed query.
    uint64_t GetSize() override;
    // A closed file accepts position 0; any other raises "Файл не открыт".
    void Seek(uint64_t position) override;
    // Nothing for a closed file.
    void SeekToEnd() override;
    // Empties the file; a closed file raises "Файл не открыт".
    void Truncate();
    // Ends the file at the present position; a closed file raises "Файл не открыт".
    void CutAtPosition();
    // Writes everything; what the system refuses after a part was written raises
    // "Ошибка записи в файл".
    void Write(const void* data, uint32_t n) override;
    // Asks the system to put the file's data on the disk; the result is ignored.
    void Flush() override;

private:
    uint64_t Position() const;

    kiv::platform::UniqueFd fd_;
    String name_;
};

// Attribute bits of a file as the library's callers test them.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

struct FileInformation {
    uint64_t lastWriteTime = 0;  // 100-nanosecond intervals since 1601-01-01 UTC
    uint32_t attributes = 0;
    uint64_t size = 0;
};

// The first match of a name whose last part may hold the wildcards * and ?; false when nothing
// matches.
bool GetFileInfo(const char* name, FileInformation& info);
// A file or a directory matches the name (wildcards as above).
bool FileNameExists(const char* name);
// Failure raises ThrowFileError(name).
void RemoveFile(const char* name);
// Creates one directory; an existing one is accepted. Failure raises ThrowFileError(path).
void MakeDirectory(const char* path);

// Raises adt::IOException: the name in double quotes (nothing between them for null), ": " and
// the system's message for errno, taken before anything else can change it.
[[noreturn]] void ThrowFileError(const char* name);
// The same with a text formatted from format and its arguments.
[[noreturn]] void ThrowFileErrorFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Adds a "/" unless the path is empty or ends with "/" or "\", then the name. Paths are not cut:
// a name too long for the system fails where the system is asked.
void AppendPathComponent(String& path, const char* name);
void AppendPathComponent(String& path, const String& name);
void AppendPathComponent(String& path, const StringBuilder& name);
// Removes one trailing "\" or "/".
void RemoveTrailingSlash(String& path);

// The library's narrow text as UTF-8, the form of the file system and of files that people
// read: the compact-text marker 07 0B is dropped wherever it stands, a run of non-ASCII bytes
// that is valid UTF-8 stays, any other run is read as 1251. So UTF-8 texts, 1251 texts, compact
// texts and lines made of all three come out readable. Each piece goes to sink in order.
using TextSink = void (*)(void* context, std::string_view piece);
void ConvertToNativeText(std::string_view text, TextSink sink, void* context);
void AppendNativeText(StringBuilder& out, std::string_view text);
// A name as the system is given it: the text as above, every "\" turned into "/".
void AppendNativeName(StringBuilder& out, std::string_view name);
// The same without allocating (the crash path); what does not fit is cut off.
void AppendNativeName(FixedText& out, std::string_view name) noexcept;

}  // namespace adt
