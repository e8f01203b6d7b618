// The client's own ZIP archives: a writer that deflates or stores each entry as it is written
// and fixes the headers at the end, and a reader that lists the central directory and hands out
// a stream over each entry. Names are written in code page 866 (never UTF-8); every header of the
// default format carries a ZIP64 extra field, so sizes and offsets beyond 4 GiB and more than
// 65,535 entries need no other layout.
//
// An archive read is outside input: every count, size, offset and name length is checked against
// the archive's own size before it is used, and a caller that extracts entries to files must pass
// their names through TZipReader::IsSafeEntryName first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/zip/ZipLib.h"

namespace kiv {

class EZipError : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char* ClassName() const noexcept override { return "EZipError"; }
};

struct TZipEntry {
    std::string name;  // UTF-8
    int64_t compressed_size = 0;
    int64_t uncompressed_size = 0;
    double time = 0;  // days since 1899-12-30
    int64_t local_header_offset = 0;
    int64_t content_offset = 0;
    bool compressed = false;  // deflated (method 8), else stored
    uint32_t crc_32 = 0;
    uint8_t host_system = 0;           // the high byte of "version made by": 3 for Unix
    uint32_t external_attributes = 0;  // on Unix the file's mode in the high 16 bits
};
using TZipEntryDynArray = std::vector<TZipEntry>;

// The records as they stand in the file: little-endian, packed.
#pragma pack(push, 1)
struct TLocalFileHeader {
    uint32_t signature;
    uint16_t version_needed_to_extract;
    uint16_t general_purpose_bit_flag;
    uint16_t compression_method;
    uint16_t last_mod_file_time;
    uint16_t last_mod_file_date;
    uint32_t crc_32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t filename_length;
    uint16_t extra_field_length;
};
struct TCentralFileHeader {
    uint32_t signature;
    uint16_t version_made_by;
    uint16_t version_needed_to_extract;
    uint16_t general_purpose_bit_flag;
    uint16_t compression_method;
    uint16_t last_mod_file_time;
    uint16_t last_mod_file_date;
    uint32_t crc_32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t filename_length;
    uint16_t extra_field_length;
    uint16_t file_comment_length;
    uint16_t disk_number_start;
    uint16_t internal_file_attributes;
    uint32_t external_file_attributes;
    uint32_t relative_offset_of_local_header;
};
struct TEndOfCentralDir {
    uint32_t signature;
    uint16_t number_of_this_disk;
    uint16_t number_of_the_disk_with_the_start_of_the_central_directory;
    uint16_t total_number_of_entries_in_the_central_dir_on_this_disk;
    uint16_t total_number_of_entries_in_the_central_dir;
    uint32_t size_of_the_central_directory;
    uint32_t offset_of_start_of_central_directory;
    uint16_t zip_comment_length;
};
struct TZip64EndOfCentralDir {
    uint32_t signature;
    uint64_t size_of_zip64_end_of_central_dir;
    uint16_t version_made_by;
    uint16_t version_needed_to_extract;
    uint32_t number_of_this_disk;
    uint32_t number_of_disk_with_central_dir;
    uint64_t number_of_central_dir_entries_on_this_disk;
    uint64_t total_num_of_entries_in_central_dir;
    uint64_t central_dir_size;
    uint64_t offset_of_central_dir_with_resp_to_disk_num;
};
struct TZip64EndOfCentralDirLocator {
    uint32_t signature;
    uint32_t number_of_the_disk_with_the_start_of_the_zip64_end_of_central_dir;
    uint64_t zip64_end_of_central_dir_offset;
    uint32_t total_number_of_disks;
};
struct TZip64ExtraField {
    uint16_t TypeTag;
    uint16_t BlockSize;
    uint64_t UncompressedSize;
    uint64_t CompressedSize;
    uint64_t RelLocalHeaderOffset;
    uint32_t DiskStartNumber;
};
#pragma pack(pop)
static_assert(sizeof(TLocalFileHeader) == 30 && sizeof(TCentralFileHeader) == 46 && sizeof(TEndOfCentralDir) == 22);
static_assert(sizeof(TZip64EndOfCentralDir) == 56 && sizeof(TZip64EndOfCentralDirLocator) == 20 &&
              sizeof(TZip64ExtraField) == 32);

inline constexpr uint32_t kLocalFileHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralFileHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndOfCentralDirSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndOfCentralDirSignature = 0x06064B50;
inline constexpr uint32_t kZip64EndOfCentralDirLocatorSignature = 0x07064B50;

// A write-only stream: NextEntry opens an entry, Write adds its bytes, Finish writes the headers
// and the directory. The output must be seekable; an archive never finished stays incomplete.
class TZipWriter : public TStream {
public:
    // Writes into output (not owned). In test mode every entry gets the zero date-time, so equal
    // input gives equal bytes.
    explicit TZipWriter(TStream* output, bool testMode = false);
    // Creates the file (an existing one is replaced) and owns it.
    explicit TZipWriter(const std::string& fileName, bool testMode = false);
    ~TZipWriter() override;

    // Closes the open entry and starts the next one; a negative time means now.
    void NextEntry(const std::string& entryName, TCompressionLevel level, double time);
    // EZipError "Не задан входной файл" without an open entry.
    int64_t Write(const void* buffer, int64_t count) override;
    // EZipError: the writer only writes forward.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Closes the open entry, fixes the local headers and writes the directory and end records.
    void Finish();

    bool IsOldFormat() const { return oldFormat_; }
    void SetOldFormat(bool oldFormat) { oldFormat_ = oldFormat; }

    // Every "*", "?" and "\" made "_".
    static std::string ConvertToEntryName(std::string name);
    static uint16_t Date2DOS(double dateTime);
    static uint16_t Time2DOS(double dateTime);

private:
    using TWriteMethod = int64_t (TZipWriter::*)(const void*, int64_t);
    int64_t WriteFirst(const void* buffer, int64_t count);
    int64_t WriteToEntryStream(const void* buffer, int64_t count);
    void CloseEntry();
    void FixLocalHeader(const TZipEntry& entry, const std::string& name866);
    template <class Header>
    void FillCommon(Header& h, const TZipEntry& entry, size_t nameLength) const;

    TStream* output_;
    std::unique_ptr<TStream> ownedStream_;
    TZipEntryDynArray entries_;
    std::vector<std::string> names866_;  // the stored names, beside entries_
    TZipEntry currentEntry_;
    std::string currentName866_;
    std::unique_ptr<TZipCompressor> compressor_;
    TStream* currentEntryStream_ = nullptr;
    bool entryActive_ = false;
    bool finished_ = false;
    TCompressionLevel compressionLevel_ = TCompressionLevel::CompressionDefault;
    bool oldFormat_ = false;
    bool testMode_;
    uint8_t buffer_[128] = {};
    size_t bufferSize_ = 0;
    TWriteMethod writer_ = &TZipWriter::WriteFirst;
};

class TZipReader {
public:
    TZipReader() = default;
    explicit TZipReader(const std::string& fileName);
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;
    ~TZipReader();

    // Each open reads the end records, the central directory and then the local headers.
    void Open(const std::string& fileName);
    // Reads a copy of the bytes.
    void OpenMemory(const void* memory, size_t size);
    void OpenMemory(const std::vector<uint8_t>& bytes) { OpenMemory(bytes.data(), bytes.size()); }
    void Close();

    int64_t EntryCount() const { return static_cast<int64_t>(entries_.size()); }
    // The first entry of exactly that name (case-sensitive), or -1.
    int64_t IndexOfEntry(const std::string& entryName) const;
    const TZipEntry& GetEntry(int64_t index) const;
    // Exception "Не найден "name" в архиве" for an absent name.
    const TZipEntry& GetEntryByName(const std::string& entryName) const;
    // A stream over the entry's content, reading from this reader's archive while it stays open.
    std::unique_ptr<TStream> CreateContentStream(int64_t index);
    std::unique_ptr<TStream> CreateContentStreamByName(const std::string& entryName);
    bool UseZip64() const { return useZip64_; }

    static double DOSToDateTime(uint16_t date, uint16_t time);
    // False for a name that would leave the folder it is extracted into: empty, absolute, with a
    // drive letter, a ".." component or a backslash.
    static bool IsSafeEntryName(const std::string& name);

private:
    void ReadArchive();
    void ReadEndOfCentralDir();
    void ReadCentralDir();
    void ReadLocalHeaders();

    std::unique_ptr<TStream> fileData_;
    int64_t fileSize_ = 0;
    TZipEntryDynArray entries_;
    uint64_t entriesCount_ = 0;
    uint64_t centralDirOffset_ = 0;
    uint64_t centralDirSize_ = 0;
    uint64_t endRecordsStart_ = 0;  // where the ZIP64 or the plain end records begin
    bool useZip64_ = false;
    std::unordered_map<std::string, int64_t> index_;
};

// A stored entry: a window on the archive. Only seeks from the beginning, within the entry.
class TRawContentStream : public TStream {
public:
    TRawContentStream(TStream* stream, int64_t start, int64_t size, uint32_t crc);

    // The archive's own position is restored after each read; the CRC-32 is checked when the
    // last byte is read (EZipError "Несовпадение контрольной суммы, файл поврежден.").
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FDataSize; }

private:
    uint32_t CrcOfAll();

    TStream* FStream;
    int64_t FStreamPos;
    int64_t FMyPos = 0;
    int64_t FDataSize;
    uint32_t validCrc_;
    uint32_t crc_ = 0;
    int64_t crcPos_ = 0;  // the bytes from 0 that crc_ covers
};

// A deflated entry, inflated in 64 KiB pieces of the archive, with the CRC-32 checked at the
// entry's last byte.
class TCompressedContentStream : public TZipDecompressor {
public:
    TCompressedContentStream(TStream* inStream, const TZipEntry& entry);

    int64_t Read(void* buffer, int64_t count) override;
    // From the end with 0: the size; from the current position: a forward skip; from the
    // beginning: only to the current position.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FUncompressedSize; }

protected:
    TInputBuffer NextBuffer() override;

private:
    static constexpr size_t kInputSize = 65536;
    static constexpr size_t kOutputSize = 65537;
    void Deliver(const uint8_t* data, int64_t count);

    TStream* FInStream;
    int64_t FStreamPos;
    int64_t FCompressedBytesLeft;
    int64_t FUncompressedSize;
    uint32_t FCrc32 = 0;
    uint32_t FValidCrc32;
    int64_t FBytesRead = 0;
    bool checked_ = false;
    std::unique_ptr<uint8_t[]> FOutputBuffer;
    size_t FBufferBegin = 0;
    size_t FBufferSize = 0;
    std::unique_ptr<uint8_t[]> FInputBuffer;
    size_t FInputBufferSize = 0;
};

}  // namespace kiv
