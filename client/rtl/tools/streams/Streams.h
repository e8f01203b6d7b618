// Seekable byte streams with an explicit origin: the base of the compressed streams and of the
// ZIP archive classes, with a memory stream and a file stream. Reads and writes move the
// position; ReadBuffer and WriteBuffer raise EStreamError when the stream gives fewer bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// A stream device refused a read, a write or a seek.
class EStreamError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EStreamError"; }
};

// The file behind a stream could not be opened or made.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Up to count bytes; fewer only at the end.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The position reached.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // By default measured with seeks, the position kept.
    virtual int64_t Size();

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Exactly count bytes or EStreamError "Stream read error" / "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const void* data, size_t size);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Any position from 0 on; a negative one raises EStreamError. Past the end, the next write
    // fills the gap with zeros.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t> TakeBytes();

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

enum class TFileMode {
    fmOpenRead,       // an existing file, read only
    fmOpenReadWrite,  // an existing file, read and write
    fmCreate,         // created or emptied, read and write, 0600
};

// A file, opened close-on-exec and never through a symbolic link.
class TFileStream : public TStream {
public:
    // Raises EFOpenError with the file name and the system's reason.
    TFileStream(const std::string& fileName, TFileMode mode);
    // Takes a descriptor already open.
    TFileStream(platform::UniqueFd fd, std::string fileName);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    int Handle() const { return fd_.Get(); }
    const std::string& FileName() const { return fileName_; }

private:
    platform::UniqueFd fd_;
    std::string fileName_;
};

}  // namespace kiv
