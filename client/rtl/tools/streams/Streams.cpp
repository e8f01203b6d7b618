/*
 * Moves bytes to and from a growing memory vector or a POSIX file descriptor through one seekable
 * interface. The base class builds its exact-count calls and its default size on the virtual Read,
 * Write and Seek, so a device need supply only those three. The memory stream keeps its own
 * position beside the bytes, while the file stream leaves the position to the descriptor. System
 * failures surface as EStreamError, or as EFOpenError on opening.
 */
#include "rtl/tools/streams/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/PosixCalls.h"

namespace kiv {

int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

// Both streams here answer 0 for a negative count, which differs from count and so raises the
// error; a count of 0 never reaches the device.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

TMemoryStream::TMemoryStream(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t size = Size();
    if (count <= 0 || position_ >= size) return 0;
    const int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // The end is measured from the position, not from the old size: with 4 bytes held and position
    // 10, writing 2 gives end 12, and resize zeroes bytes 4 to 9 before the copy.
    const auto end = static_cast<size_t>(position_ + count);
    if (end > data_.size()) {
        if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
        data_.resize(end);
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
    // Compared before position_ is set, so a refused seek leaves it as it was: at position 3,
    // offset -4 from the current position raises and offset -3 reaches 0.
    if (offset < -base) throw EStreamError("Stream seek error");
    position_ = base + offset;
    return position_;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
    // The move leaves the stream empty, so the position must return to 0 with it.
    position_ = 0;
    return std::move(data_);
}

namespace {

int OpenFlags(TFileMode mode) {
    switch (mode) {
        case TFileMode::fmOpenRead: return O_RDONLY;
        case TFileMode::fmOpenReadWrite: return O_RDWR;
        case TFileMode::fmCreate: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : fd_(platform::OpenFile(fileName.c_str(), OpenFlags(mode), 0600)), fileName_(fileName) {
    if (!fd_) {
        const char* verb = mode == TFileMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        throw EFOpenError(verb + fileName + "\". " + std::strerror(errno));
    }
}

TFileStream::TFileStream(platform::UniqueFd fd, std::string fileName)
    : fd_(std::move(fd)), fileName_(std::move(fileName)) {}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const ssize_t n = platform::ReadFull(fd_.Get(), buffer, static_cast<size_t>(count));
    if (n < 0) throw EStreamError("Stream read error: " + fileName_ + ": " + std::strerror(errno));
    return n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (!platform::WriteAll(fd_.Get(), buffer, static_cast<size_t>(count)))
        throw EStreamError("Stream write error: " + fileName_ + ": " + std::strerror(errno));
    return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(fd_.Get(), static_cast<off_t>(offset), whence);
    if (result < 0) throw EStreamError("Stream seek error: " + fileName_ + ": " + std::strerror(errno));
    return result;
}

// Asks the descriptor directly, so unlike the base version the file position never moves.
int64_t TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0)
        throw EStreamError("Stream size error: " + fileName_ + ": " + std::strerror(errno));
    return st.st_size;
}

}  // namespace kiv
