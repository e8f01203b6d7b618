/*
 * Turns the library's narrow names into the system's UTF-8 form and runs files, name lookups and
 * path joining on top of POSIX calls. A name goes through ConvertToNativeText, which splits it
 * into runs and hands each piece to a sink; NativeName collects the pieces for the system call,
 * while error texts keep the caller's own spelling. Opening goes from File::TryOpen to
 * OpenWithLock, which opens, checks, locks and only then empties the file. Errors travel in errno
 * between these layers, so code that runs between a failing call and its report must save and
 * restore it. The lock belongs to the open descriptor and ends when that is closed.
 */
#include "kivnet/adt/streams/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"

namespace adt {

// ---------------------------------------------------------------------------------------------
// Text forms

namespace {

// The conversion gets no destination, so only its verdict counts: a negative result means the run
// is not valid UTF-8.
bool IsUtf8(std::string_view run) noexcept { return kiv::platform::MultiByteToWide(65001, run, nullptr, 0) >= 0; }

// Works in slices of 128 bytes. A 1251 character is a single byte, so a cut never splits one, and
// it takes at most three bytes in UTF-8, so 384 bytes of buffer always hold a slice.
void Cp1251Run(std::string_view run, TextSink sink, void* context) {
    char buffer[3 * 128];
    while (!run.empty()) {
        const auto take = static_cast<uint32_t>(std::min<size_t>(run.size(), 128));
        const uint32_t n = Cp1251ToUtf8Bytes(run.data(), take, buffer, sizeof buffer);
        sink(context, std::string_view(buffer, n));
        run.remove_prefix(take);
    }
}

void Put(StringBuilder& out, std::string_view piece) {
    out.AppendBuffer(piece.data(), static_cast<int32_t>(piece.size()));
}
void Put(FixedText& out, std::string_view piece) noexcept { out.Append(piece); }

void AppendToBuilder(void* context, std::string_view piece) { Put(*static_cast<StringBuilder*>(context), piece); }

// Pieces of a name, with "/" for every "\".
template <class Out>
void AppendPathPiece(void* context, std::string_view piece) {
    // Searching single pieces for the backslash is enough, because a byte below 0x80 is never part
    // of a longer UTF-8 character. For "a\b" the sink gets "a", "/" and "b"; an empty stretch
    // between two backslashes is put as an empty piece.
    auto& out = *static_cast<Out*>(context);
    for (size_t start = 0;;) {
        const size_t backslash = piece.find('\\', start);
        Put(out, piece.substr(start, backslash == std::string_view::npos ? std::string_view::npos : backslash - start));
        if (backslash == std::string_view::npos) return;
        Put(out, "/");
        start = backslash + 1;
    }
}

}  // namespace

// Splits the text into alternating runs of ASCII and non-ASCII bytes and judges each non-ASCII run
// as a whole. One invalid byte therefore makes its entire run count as 1251, but leaves the runs
// beyond the next ASCII character alone.
void ConvertToNativeText(std::string_view text, TextSink sink, void* context) {
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            // The ASCII run ends in front of a marker, so the marker is met again at the start of
            // the next round, where j equals i and two bytes are skipped. For "ab", 07 0B, "cd"
            // the sink gets "ab" and then "cd". A lone 07 without 0B after it is passed on as
            // text.
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 &&
                   !(text[j] == '\x07' && j + 1 < text.size() && text[j + 1] == '\x0B'))
                ++j;
            if (j > i)
                sink(context, text.substr(i, j - i));
            else
                j += 2;  // the marker of compact text
        } else {
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
            const std::string_view run = text.substr(i, j - i);
            if (IsUtf8(run))
                sink(context, run);
            else
                Cp1251Run(run, sink, context);
        }
        i = j;
    }
}

void AppendNativeText(StringBuilder& out, std::string_view text) { ConvertToNativeText(text, &AppendToBuilder, &out); }

void AppendNativeName(StringBuilder& out, std::string_view name) {
    ConvertToNativeText(name, &AppendPathPiece<StringBuilder>, &out);
}

// The pieces are views into the text or into the stack buffer of Cp1251Run. Heap use or exceptions
// added to ConvertToNativeText would break this overload, which must not allocate and is noexcept.
void AppendNativeName(FixedText& out, std::string_view name) noexcept {
    ConvertToNativeText(name, &AppendPathPiece<FixedText>, &out);
}

namespace {

// The name as the system takes it.
class NativeName {
public:
    // A null name becomes the empty name. The converted text lives in this object, so it has to
    // outlast each use of c_str().
    explicit NativeName(const char* name) {
        AppendNativeName(text_, name ? std::string_view(name) : std::string_view());
    }
    const char* c_str() const noexcept { return text_.c_str(); }
    uint32_t Length() const noexcept { return text_.Length(); }

private:
    StringBuilder text_;
};

[[noreturn]] void ThrowNotOpen() { throw IOException("Файл не открыт"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

void ThrowFileError(const char* name) { ThrowFileErrorFmt("\"%s\"", name ? name : ""); }

void ThrowFileErrorFmt(const char* format, ...) {
    // Read before the formatting, since vsnprintf may itself change errno.
    const auto code = static_cast<uint32_t>(errno);
    char text[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so a long name gives more than
    // the buffer holds; the length is capped at the 2047 characters really stored.
    size_t length = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof text - 1);
    // The separator needs two characters and the terminating zero. With less room the system's
    // message is left out and the cut text goes out alone.
    if (sizeof text - length >= 3) {
        std::memcpy(text + length, ": ", 3);
        length += 2;
        if (const char* message = SystemMessageText(code)) {
            const size_t add = std::min(std::strlen(message), sizeof text - 1 - length);
            std::memcpy(text + length, message, add);
            length += add;
        }
        text[length] = '\0';
    }
    throw IOException(text);
}

// ---------------------------------------------------------------------------------------------
// adt::File

namespace {

// The advisory lock that stands for a sharing mode: none when others may both read and write (or
// when the file is opened without access), shared when this open only reads and others may
// read too, exclusive otherwise.
int LockFor(uint32_t access, uint32_t share) noexcept {
    if (access == 0 || share == 3) return 0;
    // Two readers that share reading both take the shared lock and coexist. An open for writing
    // that shares only reading takes the exclusive lock, so it conflicts with them in either
    // order.
    if (share == 1 && !(access & 2)) return LOCK_SH;
    return LOCK_EX;
}

using kiv::platform::UniqueFd;

UniqueFd OpenWithLock(const char* name, uint32_t access, uint32_t share, uint32_t creation) noexcept {
    int flags = access == 3 ? O_RDWR : access == 2 ? O_WRONLY : O_RDONLY;
    if (creation == 1) flags |= O_CREAT | O_EXCL;
    if (creation >= 2) flags |= O_CREAT;
    // Emptying waits for the lock, except where the descriptor cannot write.
    const bool truncateAfterLock = creation == 3 && (access & 2);
    // Emptying right at the open would destroy the content of a file that another open holds
    // locked, even though this open is then refused.
    if (creation == 3 && !truncateAfterLock) flags |= O_TRUNC;

    UniqueFd fd = kiv::platform::OpenFile(name, flags, kFileCreationMode, kiv::platform::Links::NoFollow);
    if (!fd) return fd;

    // The checks share one error variable, and a failed one skips those after it. The directory
    // test is needed because the system lets a directory be opened for reading.
    struct stat st {};
    int error = 0;
    if (::fstat(fd.Get(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (const int lock = LockFor(access, share); lock != 0) {
        // LOCK_NB makes a conflict fail at once instead of waiting. It is renamed to ETXTBSY so
        // that callers can tell a sharing conflict from other failures.
        if (kiv::platform::Lock(fd.Get(), lock | LOCK_NB) != 0) error = errno == EWOULDBLOCK ? ETXTBSY : errno;
    }
    if (error == 0 && truncateAfterLock && kiv::platform::Truncate(fd.Get(), 0) != 0) error = errno;
    if (error != 0) {
        // Closing may overwrite errno, so the reason is stored after it.
        fd.Reset();
        errno = error;
    }
    return fd;
}

}  // namespace

File::File(const char* name, uint32_t mode) {
    if (!TryOpen(name, mode)) ThrowFileError(name);
}

File::~File() = default;

bool File::TryOpen(const char* name, uint32_t mode) {
    // The old file is closed before the new open is tried. This releases its lock, so reopening
    // the same file does not conflict with itself, and a failed TryOpen leaves the object closed.
    if (fd_) {
        fd_.Reset();
        name_.Clear();
    }
    // Takes the mode apart: 0x312 gives access 2 (write), share 1 (read) and creation 3 (create
    // always), so the file is opened for writing, locked exclusively and then emptied.
    const uint32_t access = mode & 3;
    const uint32_t share = (mode >> 4) & 3;
    const uint32_t creation = (mode >> 8) & 3;
    const bool plainRead = access == 1 && share == 0;
    UniqueFd fd;
    int error;
    {
        const NativeName native(name);
        fd = OpenWithLock(native.c_str(), access, plainRead ? 1 : share, creation);
        // Sharing value 3 takes no lock, so this second try can succeed while a writer holds the
        // file exclusively. When both tries fail, errno describes the second one.
        if (!fd && plainRead) fd = OpenWithLock(native.c_str(), access, 3, creation);
        // Saved inside the block because destroying the converted name may change errno.
        error = errno;
    }
    if (!fd) {
        errno = error;
        return false;
    }
    fd_ = std::move(fd);
    name_ = name;
    return true;
}

// A move by 0 from the present place only reports the offset. Callers check first that the file is
// open.
uint64_t File::Position() const {
    const off_t position = ::lseek(fd_.Get(), 0, SEEK_CUR);
    if (position < 0) ThrowFileError(nullptr);
    return static_cast<uint64_t>(position);
}

uint32_t File::Read(void* dest, uint32_t n) {
    const ssize_t done = kiv::platform::ReadFull(fd_.Get(), dest, n);
    if (done < 0) ThrowFileError(nullptr);
    return static_cast<uint32_t>(done);
}

uint32_t File::Available() {
    if (!fd_) return 0;
    const uint64_t size = GetSize();
    const uint64_t position = Position();
    // The position can lie beyond the end, since Skip and Seek do not check the size; without this
    // test the subtraction would wrap around.
    if (position >= size) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(size - position, UINT32_MAX));
}

void File::Skip(uint32_t n) {
    if (!fd_) return;
    if (::lseek(fd_.Get(), static_cast<off_t>(n), SEEK_CUR) < 0) ThrowFileError(nullptr);
}

uint64_t File::GetSize() {
    struct stat st {};
    if (!fd_ || ::fstat(fd_.Get(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

void File::Seek(uint64_t position) {
    if (!fd_) {
        if (position == 0) return;
        ThrowNotOpen();
    }
    // A larger value would turn negative as off_t. No system call has failed here, so errno is set
    // by hand for ThrowFileError to report.
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        ThrowFileError(nullptr);
    }
    if (::lseek(fd_.Get(), static_cast<off_t>(position), SEEK_SET) < 0) ThrowFileError(nullptr);
}

void File::SeekToEnd() {
    if (!fd_) return;
    if (::lseek(fd_.Get(), 0, SEEK_END) < 0) ThrowFileError(nullptr);
}

void File::Truncate() {
    // Seek accepts position 0 on a closed file, so the error for a closed file comes from
    // CutAtPosition.
    Seek(0);
    CutAtPosition();
}

void File::CutAtPosition() {
    if (!fd_) ThrowNotOpen();
    const uint64_t position = Position();
    if (kiv::platform::Truncate(fd_.Get(), static_cast<off_t>(position)) != 0) ThrowFileError(nullptr);
}

void File::Write(const void* data, uint32_t n) {
    const auto* bytes = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < n) {
        const ssize_t r = kiv::platform::WriteSome(fd_.Get(), bytes + done, n - done);
        if (r > 0) {
            done += static_cast<uint32_t>(r);
            continue;
        }
        // Only a failure on the very first piece still reports the system's reason. Later
        // failures, or a write that takes nothing, raise the general text, and the bytes already
        // written stay in the file.
        if (done == 0 && r < 0) ThrowFileError(nullptr);
        throw IOException("Ошибка записи в файл");
    }
}

void File::Flush() {
    if (fd_) kiv::platform::Sync(fd_.Get());
}

// ---------------------------------------------------------------------------------------------
// File functions

namespace {

constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ull;  // 1970-01-01 in 100 ns from 1601

// Fills info only after the query succeeded, so a failed lookup leaves the caller's structure
// unchanged. Unlike an open, stat follows links: a link is described by its target, and one
// without a target counts as not found.
bool Describe(const char* path, FileInformation* info) {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    if (!info) return true;
    // Seconds count 10,000,000 units each and nanoseconds are divided by 100: 1 s and 500 ns after
    // the epoch add 10,000,005.
    info->lastWriteTime = kUnixEpochInFileTime + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
                          static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= kFileAttributeDirectory;
    if (!(st.st_mode & S_IWUSR)) attributes |= kFileAttributeReadOnly;
    info->attributes = attributes ? attributes : kFileAttributeNormal;
    info->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    return true;
}

// The directory search: the name itself, or the first entry of its folder that the last part
// matches when that part holds wildcards.
bool FindFirst(const char* name, FileInformation* info) {
    // Must stay alive to the end of the function, as path and the pattern point into its text.
    const NativeName native(name);
    const std::string_view path(native.c_str(), native.Length());
    const size_t slash = path.rfind('/');
    const size_t patternStart = slash == std::string_view::npos ? 0 : slash + 1;
    // Wildcards count only in the last part; in a folder name they are ordinary characters.
    // "logs\a*.txt" becomes "logs/a*.txt", with folder "logs" and pattern "a*.txt".
    if (path.find_first_of("*?", patternStart) == std::string_view::npos) return Describe(native.c_str(), info);

    String folder;
    if (slash == std::string_view::npos)
        folder = ".";
    else
        folder.Assign(path.data(), static_cast<uint32_t>(slash == 0 ? 1 : slash));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    // Entries come in the order the directory yields them, unsorted, so with several matches the
    // first one is not a matter of name or age.
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (::fnmatch(native.c_str() + patternStart, entry->d_name, 0) != 0) continue;
        String full = folder;
        AppendPathComponent(full, entry->d_name);
        // An entry that matches but cannot be described, such as a link without a target, does not
        // end the search.
        found = Describe(full.c_str(), info);
        if (found) break;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool GetFileInfo(const char* name, FileInformation& info) { return FindFirst(name, &info); }

bool FileNameExists(const char* name) { return FindFirst(name, nullptr); }

void RemoveFile(const char* name) {
    const NativeName native(name);
    // unlink removes a link itself, not its target, and refuses directories.
    if (::unlink(native.c_str()) != 0) ThrowFileError(name);
}

void MakeDirectory(const char* path) {
    const NativeName native(path);
    // Only the last folder is made: a missing parent raises the error.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) ThrowFileError(path);
}

// ---------------------------------------------------------------------------------------------
// Path helpers

namespace {

// Only the bytes behind the old length are written, so SetLength has to keep the present text.
// Adding "cd" to "a/b" gives 3 + 1 + 2 = 6 characters, with "/" at index 3 and the name from index
// 4. An empty name still adds the separator: "a" becomes "a/".
void AppendComponent(String& path, const char* name, uint32_t length) {
    const uint32_t old = path.Length();
    const bool separator = old > 0 && path.c_str()[old - 1] != '/' && path.c_str()[old - 1] != '\\';
    const uint32_t total = old + (separator ? 1 : 0) + length;
    if (total == old) return;
    char* text = path.SetLength(total);
    if (separator) text[old] = '/';
    std::memcpy(text + total - length, name, length);
}

}  // namespace

void AppendPathComponent(String& path, const char* name) {
    AppendComponent(path, name ? name : "", name ? static_cast<uint32_t>(std::strlen(name)) : 0);
}

void AppendPathComponent(String& path, const String& name) { AppendComponent(path, name.c_str(), name.Length()); }

void AppendPathComponent(String& path, const StringBuilder& name) {
    AppendComponent(path, name.c_str(), name.Length());
}

void RemoveTrailingSlash(String& path) {
    const uint32_t length = path.Length();
    // One character goes per call: "a//" becomes "a/", and a path of just "/" becomes empty.
    if (length > 0 && (path.c_str()[length - 1] == '\\' || path.c_str()[length - 1] == '/')) path.SetLength(length - 1);
}

}  // namespace adt
