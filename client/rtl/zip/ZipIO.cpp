/*
 * Writes and reads ZIP archives over a TStream. The writer puts a blank local header before each
 * entry's data, and only Finish goes back to fill in sizes and checksums, then appends the
 * directory and the end records, so its output must be seekable. The reader works from the end of
 * the archive: end record, directory, then each local header, which tells where the data begins.
 * Its content streams share the one archive stream and put its position back after reading, so
 * several can be read in turn, but not from several threads at once.
 */
#include "rtl/zip/ZipIO.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/text/CodePages.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The largest value of a 32-bit field doubles as the ZIP64 marker: the real value then stands in a
// ZIP64 record. kMax16 plays the same part for the number of entries.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr const char* kNoEntry = "Не задан входной файл";
constexpr const char* kBadSeek = "Неверная операция позиционирования";
constexpr const char* kBadCrc = "Несовпадение контрольной суммы, файл поврежден.";
constexpr const char* kBadMethod = "Неизвестный метод компресии.";

using namespace std::chrono;
// Day 0 of the double date-times: the whole part counts days from here and the fraction is the
// time of day, so 1.5 is noon on 31 December 1899.
constexpr sys_days kDateTimeZero = sys_days{year{1899} / December / 30};

// 5,000,000,000 becomes the marker 0xFFFFFFFF, and so does 0xFFFFFFFF itself, which could not be
// told from the marker. v must not be negative.
uint32_t Cut32(int64_t v) { return v >= static_cast<int64_t>(kMax32) ? kMax32 : static_cast<uint32_t>(v); }

struct TDecoded {
    int year, month, day, hour, minute, second;
};

TDecoded Decode(double dateTime) {
    const double days = std::floor(dateTime);
    auto ms = static_cast<int64_t>(std::llround((dateTime - days) * 86400000.0));
    // Rounding can carry the last half millisecond into the next day; the time is then held at
    // 23:59:59.999, since the day has been chosen already.
    if (ms >= 86400000) ms = 86399999;
    const year_month_day ymd{kDateTimeZero + std::chrono::days{static_cast<int64_t>(days)}};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(ms / 3600000),
            static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60)};
}

// The local time in whole seconds, since ZIP times carry no time zone.
double Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const year_month_day ymd{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             day{static_cast<unsigned>(local.tm_mday)}};
    const double days = static_cast<double>((sys_days{ymd} - kDateTimeZero).count());
    return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// Structural damage raises Exception, whereas an unknown method or a wrong checksum raises
// EZipError.
[[noreturn]] void Damaged(const char* what) { throw Exception(std::string("Файл поврежден: ") + what); }

// Copies, because records in a byte buffer may lie at any alignment. The caller guarantees
// sizeof(T) bytes at p. The bytes are taken as they stand, which needs a little-endian host, the
// byte order of ZIP.
template <class T>
T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The ZIP64 block of an extra area, when there is a whole one: the walk stops where a field
// would run past the area.
bool FindZip64Extra(const uint8_t* extra, size_t size, TZip64ExtraField& out) {
    size_t pos = 0;
    while (size - pos >= 4) {
        const uint16_t tag = Load<uint16_t>(extra + pos);
        const uint16_t fieldSize = Load<uint16_t>(extra + pos + 2);
        // Keeps pos at or below size, so that the unsigned size - pos in the loop cannot wrap.
        if (fieldSize > size - pos - 4) return false;
        // The 4 bytes of tag and length are not counted in fieldSize, hence the + 4. A block too
        // short for the whole structure is passed over like a foreign one.
        if (tag == 1 && size_t{fieldSize} + 4 >= sizeof(TZip64ExtraField)) {
            out = Load<TZip64ExtraField>(extra + pos);
            return true;
        }
        pos += 4 + fieldSize;
    }
    return false;
}

// Reads the record at `at` (which the caller has checked to lie inside the archive) and checks
// its signature.
template <class T>
T ReadRecord(TStream& stream, uint64_t at, uint32_t signature, const char* damage) {
    T record;
    stream.Seek(static_cast<int64_t>(at), TSeekOrigin::soBeginning);
    stream.ReadBuffer(&record, sizeof record);
    if (record.signature != signature) Damaged(damage);
    return record;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer

TZipWriter::TZipWriter(TStream* output, bool testMode) : output_(output), testMode_(testMode) { KIV_ASSERT(output); }

// Here the writer owns the stream; the other constructor only borrows its output, which has to
// outlive the writer.
TZipWriter::TZipWriter(const std::string& fileName, bool testMode)
    : ownedStream_(std::make_unique<TFileStream>(fileName, TFileMode::fmCreate)), testMode_(testMode) {
    output_ = ownedStream_.get();
}

// Does not call Finish: until the caller has done so, the local headers are blank and there is no
// directory.
TZipWriter::~TZipWriter() = default;

// Makes "a\b?.txt" into "a_b_.txt"; "/" stays, so folders survive. Replacing single bytes cannot
// break UTF-8, whose multi-byte characters contain no ASCII bytes. NextEntry does not apply this
// itself, and two different names may become equal.
std::string TZipWriter::ConvertToEntryName(std::string name) {
    for (char& c : name)
        if (c == '*' || c == '?' || c == '\\') c = '_';
    return name;
}

// Year since 1980 in the upper 7 bits, month in 4, day in 5: 31.12.2023 gives 43 * 512 + 12 * 32 +
// 31 = 22431. The mask wraps years outside 1980 to 2107 into that range.
uint16_t TZipWriter::Date2DOS(double dateTime) {
    const TDecoded d = Decode(dateTime);
    return static_cast<uint16_t>(((d.year - 1980) & 127) * 512 + d.month * 32 + d.day);
}

// Hour, minute and half seconds: 23:59:58 gives 23 * 2048 + 59 * 32 + 29 = 49021. An odd second
// loses its last unit.
uint16_t TZipWriter::Time2DOS(double dateTime) {
    const TDecoded d = Decode(dateTime);
    return static_cast<uint16_t>(d.hour * 2048 + d.minute * 32 + d.second / 2);
}

void TZipWriter::NextEntry(const std::string& entryName, TCompressionLevel level, double time) {
    KIV_ASSERT(!finished_);
    // Comes before the position is read below, because closing may still write buffered or
    // deflated bytes of the previous entry.
    CloseEntry();
    writer_ = &TZipWriter::WriteFirst;
    compressionLevel_ = level;
    currentEntry_ = TZipEntry{};
    currentEntry_.name = entryName;
    currentEntry_.local_header_offset = output_->Position();
    // Any negative time means now.
    currentEntry_.time = time < 0 ? Now() : time;
    currentName866_ = stringToCP866(entryName);

    // A placeholder that reserves the exact space: size and checksum are known only after the
    // data. FixLocalHeader later overwrites it but not the name, so the name bytes are kept for
    // their length.
    TLocalFileHeader header{};
    header.signature = kLocalFileHeaderSignature;
    if (!oldFormat_) header.extra_field_length = sizeof(TZip64ExtraField);
    output_->WriteBuffer(&header, sizeof header);
    output_->WriteBuffer(currentName866_.data(), static_cast<int64_t>(currentName866_.size()));
    if (!oldFormat_) {
        // 28 is the length of what follows tag and length: three 8-byte values and a 4-byte disk
        // number. The block is written for small entries too, since it could not be inserted once
        // data follows.
        TZip64ExtraField extra{1, 28, 0, 0, static_cast<uint64_t>(currentEntry_.local_header_offset), 0};
        output_->WriteBuffer(&extra, sizeof extra);
    }
    currentEntry_.content_offset = output_->Position();
    bufferSize_ = 0;
    entryActive_ = true;
}

int64_t TZipWriter::Write(const void* buffer, int64_t count) {
    if (!entryActive_) throw EZipError(kNoEntry);
    if (count <= 0) return 0;
    const int64_t written = (this->*writer_)(buffer, count);
    // The checksum and size cover the uncompressed bytes and are updated only after the write has
    // succeeded.
    currentEntry_.crc_32 = crc32(currentEntry_.crc_32, buffer, static_cast<size_t>(count));
    currentEntry_.uncompressed_size += count;
    return written;
}

// Holds the start of an entry back until it outgrows buffer_. An entry that fits entirely, an
// exact fit included, never meets the compressor: CloseEntry stores it as it is, whatever level
// was asked for.
int64_t TZipWriter::WriteFirst(const void* buffer, int64_t count) {
    if (bufferSize_ + static_cast<uint64_t>(count) <= sizeof buffer_) {
        std::memcpy(buffer_ + bufferSize_, buffer, static_cast<size_t>(count));
        bufferSize_ += static_cast<size_t>(count);
        return count;
    }
    if (compressionLevel_ == TCompressionLevel::CompressionNone) {
        currentEntryStream_ = output_;
    } else {
        compressor_ = std::make_unique<TZipCompressor>(compressionLevel_, output_);
        currentEntryStream_ = compressor_.get();
        currentEntry_.compressed = true;
    }
    // From here on Write bypasses the buffer for this entry. The bytes held back must go first, or
    // the content would be out of order.
    writer_ = &TZipWriter::WriteToEntryStream;
    if (bufferSize_ > 0) currentEntryStream_->WriteBuffer(buffer_, static_cast<int64_t>(bufferSize_));
    bufferSize_ = 0;
    currentEntryStream_->WriteBuffer(buffer, count);
    return count;
}

int64_t TZipWriter::WriteToEntryStream(const void* buffer, int64_t count) {
    currentEntryStream_->WriteBuffer(buffer, count);
    return count;
}

// Does nothing without an open entry, so NextEntry and Finish call it freely. An entry joins
// entries_ only after all its bytes are written; if that fails, it is closed but not listed.
void TZipWriter::CloseEntry() {
    if (!entryActive_) return;
    entryActive_ = false;
    // Bytes are left here only when the entry never outgrew the buffer, so they go out
    // uncompressed.
    if (bufferSize_ > 0) output_->WriteBuffer(buffer_, static_cast<int64_t>(bufferSize_));
    bufferSize_ = 0;
    if (compressor_) {
        // Must precede the position below: closing writes the rest of the deflated data, which
        // counts towards compressed_size.
        compressor_->Close();
        compressor_.reset();
    }
    currentEntryStream_ = nullptr;
    currentEntry_.compressed_size = output_->Position() - currentEntry_.content_offset;
    entries_.push_back(std::move(currentEntry_));
    names866_.push_back(std::move(currentName866_));
}

// Fills the fields that local and central headers share, so that the two agree. Version 45
// announces ZIP64 and 20 plain deflate; method 8 is deflate and 0 stored. Test mode replaces every
// time by one fixed value, so the headers do not depend on the clock.
template <class Header>
void TZipWriter::FillCommon(Header& h, const TZipEntry& entry, size_t nameLength) const {
    const double time = testMode_ ? 0.0 : entry.time;
    h.version_needed_to_extract = oldFormat_ ? 20 : 45;
    h.general_purpose_bit_flag = 0;
    h.compression_method = entry.compressed ? 8 : 0;
    h.last_mod_file_time = Time2DOS(time);
    h.last_mod_file_date = Date2DOS(time);
    h.crc_32 = entry.crc_32;
    h.compressed_size = Cut32(entry.compressed_size);
    h.uncompressed_size = Cut32(entry.uncompressed_size);
    h.filename_length = static_cast<uint16_t>(nameLength);
    h.extra_field_length = oldFormat_ ? 0 : sizeof(TZip64ExtraField);
}

void TZipWriter::FixLocalHeader(const TZipEntry& entry, const std::string& name866) {
    TLocalFileHeader h{};
    h.signature = kLocalFileHeaderSignature;
    FillCommon(h, entry, name866.size());
    // Guards the overwrite: with a name of 5 bytes in the ZIP64 form, content must begin 30 + 5 +
    // 32 = 67 bytes after the header, otherwise the header would run into data.
    KIV_ASSERT_MSG(entry.content_offset == entry.local_header_offset +
                                               static_cast<int64_t>(sizeof h + name866.size() + h.extra_field_length),
                   "the entry's content does not follow its local header");
    output_->Seek(entry.local_header_offset, TSeekOrigin::soBeginning);
    output_->WriteBuffer(&h, sizeof h);
    if (!oldFormat_) {
        const TZip64ExtraField extra{1,
                                     28,
                                     static_cast<uint64_t>(entry.uncompressed_size),
                                     static_cast<uint64_t>(entry.compressed_size),
                                     static_cast<uint64_t>(entry.local_header_offset),
                                     0};
        // Steps over the name, which was already written by NextEntry.
        output_->Seek(entry.local_header_offset + static_cast<int64_t>(sizeof h + name866.size()),
                      TSeekOrigin::soBeginning);
        output_->WriteBuffer(&extra, sizeof extra);
    }
}

void TZipWriter::Finish() {
    KIV_ASSERT(!finished_);
    CloseEntry();
    finished_ = true;
    // The directory begins here. Rewriting the local headers moves the output back, so the
    // position has to be restored before the directory is written.
    const int64_t p = output_->Position();
    for (size_t i = 0; i < entries_.size(); ++i) FixLocalHeader(entries_[i], names866_[i]);
    output_->Seek(p, TSeekOrigin::soBeginning);

    // The directory is collected in memory and written at once.
    std::vector<uint8_t> dir;
    auto append = [&dir](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        dir.insert(dir.end(), b, b + size);
    };
    for (size_t i = 0; i < entries_.size(); ++i) {
        const TZipEntry& entry = entries_[i];
        TCentralFileHeader h{};
        h.signature = kCentralFileHeaderSignature;
        // The high byte 0 names the DOS host, for which readers take names as OEM text; this
        // matches the 866 bytes written, and ReadCentralDir decodes them so.
        h.version_made_by = 20;
        FillCommon(h, entry, names866_[i].size());
        h.external_file_attributes = 0x20;
        h.relative_offset_of_local_header = Cut32(entry.local_header_offset);
        append(&h, sizeof h);
        append(names866_[i].data(), names866_[i].size());
        if (!oldFormat_) {
            const TZip64ExtraField extra{1,
                                         28,
                                         static_cast<uint64_t>(entry.uncompressed_size),
                                         static_cast<uint64_t>(entry.compressed_size),
                                         static_cast<uint64_t>(entry.local_header_offset),
                                         0};
            append(&extra, sizeof extra);
        }
    }
    output_->WriteBuffer(dir.data(), static_cast<int64_t>(dir.size()));
    const int64_t q = output_->Position();
    const int64_t size = q - p;
    const auto count = static_cast<uint64_t>(entries_.size());

    // Exactly 65535 entries already need the ZIP64 records, because 65535 in the end record is the
    // marker. The same holds for a size or offset of 0xFFFFFFFF.
    if (!oldFormat_ && (count >= 65535 || p >= static_cast<int64_t>(kMax32) || size >= static_cast<int64_t>(kMax32))) {
        // 44 is the record's length without its signature and the length field itself: 56 - 12.
        // The record stands at q, straight after the directory.
        const TZip64EndOfCentralDir record{
            kZip64EndOfCentralDirSignature, 44, 20, 45, 0, 0, count, count, static_cast<uint64_t>(size),
            static_cast<uint64_t>(p)};
        output_->WriteBuffer(&record, sizeof record);
        // Must directly precede the end record, since that is where readers look for it; it leads
        // them to the record at q. The last 1 is the number of disks.
        const TZip64EndOfCentralDirLocator locator{kZip64EndOfCentralDirLocatorSignature, 0, static_cast<uint64_t>(q),
                                                   1};
        output_->WriteBuffer(&locator, sizeof locator);
    }
    TEndOfCentralDir end{};
    end.signature = kEndOfCentralDirSignature;
    end.total_number_of_entries_in_the_central_dir_on_this_disk =
        count <= 65535 ? static_cast<uint16_t>(count) : kMax16;
    end.total_number_of_entries_in_the_central_dir = end.total_number_of_entries_in_the_central_dir_on_this_disk;
    end.size_of_the_central_directory = Cut32(size);
    end.offset_of_start_of_central_directory = Cut32(p);
    output_->WriteBuffer(&end, sizeof end);
}

int64_t TZipWriter::Read(void*, int64_t) { throw EZipError("Операция чтения не поддерживается"); }

int64_t TZipWriter::Seek(int64_t, TSeekOrigin) { throw EZipError("Операция Seek не поддерживается"); }

// ---------------------------------------------------------------------------------------------
// Reader

TZipReader::TZipReader(const std::string& fileName) { Open(fileName); }

TZipReader::~TZipReader() = default;

// Replaces the archive of an earlier call. Content streams made before keep a bare pointer to the
// old stream and must not be used any more; this holds for OpenMemory and Close too.
void TZipReader::Open(const std::string& fileName) {
    fileData_ = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
    ReadArchive();
}

void TZipReader::OpenMemory(const void* memory, size_t size) {
    fileData_ = std::make_unique<TMemoryStream>(memory, size);
    ReadArchive();
}

// Entries and index stay, so names can still be looked up; only making content streams needs an
// open archive.
void TZipReader::Close() {
    KIV_ASSERT(fileData_);
    fileData_.reset();
}

void TZipReader::ReadArchive() {
    entries_.clear();
    index_.clear();
    useZip64_ = false;
    fileSize_ = fileData_->Size();
    // The order is fixed: the end records locate the directory, the directory gives the entries,
    // and their offsets lead to the local headers.
    ReadEndOfCentralDir();
    ReadCentralDir();
    ReadLocalHeaders();
    index_.reserve(entries_.size());
    // try_emplace keeps the first of several entries with one name; the later ones are reached by
    // index only.
    for (size_t i = 0; i < entries_.size(); ++i) index_.try_emplace(entries_[i].name, static_cast<int64_t>(i));
}

void TZipReader::ReadEndOfCentralDir() {
    const auto fileSize = static_cast<uint64_t>(fileSize_);
    if (fileSize < sizeof(TEndOfCentralDir)) Damaged("не найдена сигнатура EOCD");
    // The end record is expected in the very last bytes, so an archive with a trailing comment is
    // refused.
    endRecordsStart_ = fileSize - sizeof(TEndOfCentralDir);
    const auto end = ReadRecord<TEndOfCentralDir>(*fileData_, endRecordsStart_, kEndOfCentralDirSignature,
                                                  "не найдена сигнатура EOCD");
    centralDirOffset_ = end.offset_of_start_of_central_directory;
    centralDirSize_ = end.size_of_the_central_directory;
    entriesCount_ = end.total_number_of_entries_in_the_central_dir;
    // A single marker is enough to switch to ZIP64; all three values are then taken from the ZIP64
    // record.
    if (entriesCount_ == kMax16 || centralDirSize_ == kMax32 || centralDirOffset_ == kMax32) {
        useZip64_ = true;
        constexpr uint64_t kLocator = sizeof(TZip64EndOfCentralDirLocator);
        if (endRecordsStart_ < kLocator) Damaged("не найдена сигнатура Z64EOCDL");
        const uint64_t locatorAt = endRecordsStart_ - kLocator;
        const auto locator = ReadRecord<TZip64EndOfCentralDirLocator>(
            *fileData_, locatorAt, kZip64EndOfCentralDirLocatorSignature, "не найдена сигнатура Z64EOCDL");
        const uint64_t recordAt = locator.zip64_end_of_central_dir_offset;
        // Requires the whole record to lie before the locator. Comparing first and then
        // subtracting avoids an overflow with a huge recordAt.
        if (recordAt > locatorAt || locatorAt - recordAt < sizeof(TZip64EndOfCentralDir))
            Damaged("не найдена сигнатура Z64EOCD");
        const auto record = ReadRecord<TZip64EndOfCentralDir>(*fileData_, recordAt, kZip64EndOfCentralDirSignature,
                                                              "не найдена сигнатура Z64EOCD");
        entriesCount_ = record.total_num_of_entries_in_central_dir;
        centralDirSize_ = record.central_dir_size;
        centralDirOffset_ = record.offset_of_central_dir_with_resp_to_disk_num;
        // The directory must now end before the ZIP64 record, not merely before the end record.
        endRecordsStart_ = recordAt;
    }
    // The directory lies before the end records, and each of its entries takes 46 bytes at least.
    if (centralDirOffset_ > endRecordsStart_ || centralDirSize_ > endRecordsStart_ - centralDirOffset_)
        Damaged("каталог EOCD за пределами файла");
    // Bounds the count before ReadCentralDir allocates that many entries: a directory of 460 bytes
    // can hold 10 at most.
    if (entriesCount_ > centralDirSize_ / sizeof(TCentralFileHeader)) Damaged("неверное число записей EOCD");
}

void TZipReader::ReadCentralDir() {
    std::vector<uint8_t> dir(static_cast<size_t>(centralDirSize_));
    fileData_->Seek(static_cast<int64_t>(centralDirOffset_), TSeekOrigin::soBeginning);
    fileData_->ReadBuffer(dir.data(), static_cast<int64_t>(dir.size()));
    entries_.resize(static_cast<size_t>(entriesCount_));
    size_t pos = 0;
    for (TZipEntry& entry : entries_) {
        if (dir.size() - pos < sizeof(TCentralFileHeader)) Damaged("не найдена сигнатура CFH");
        const auto h = Load<TCentralFileHeader>(dir.data() + pos);
        if (h.signature != kCentralFileHeaderSignature) Damaged("не найдена сигнатура CFH");
        pos += sizeof h;
        // Checks name, extra area and comment together, so the steps below need no further checks
        // and pos never passes the end of dir.
        if (static_cast<size_t>(h.filename_length) + h.extra_field_length + h.file_comment_length > dir.size() - pos)
            Damaged("запись CFH за пределами каталога");
        // Method and time are provisional, as ReadLocalHeaders overwrites them from the local
        // header; name and checksum come from here alone.
        entry.compressed = h.compression_method != 0;
        entry.crc_32 = h.crc_32;
        entry.host_system = static_cast<uint8_t>(h.version_made_by >> 8);
        entry.external_attributes = h.external_file_attributes;
        entry.compressed_size = h.compressed_size;
        entry.uncompressed_size = h.uncompressed_size;
        entry.local_header_offset = h.relative_offset_of_local_header;
        entry.time = DOSToDateTime(h.last_mod_file_date, h.last_mod_file_time);

        const std::string_view raw(reinterpret_cast<const char*>(dir.data() + pos), h.filename_length);
        // Bit 11 marks a name stored as UTF-8.
        if (h.general_purpose_bit_flag & (1 << 11)) {
            entry.name = platform::Utf16ToUtf8(platform::Utf8ToUtf16(raw));
        } else {
            // The low byte is the version and the high byte the host. 20 gives host 0, version 20,
            // hence code page 866; 0x0314 gives host 3, version 20, hence 1251.
            const int v = h.version_made_by & 0xFF, host = h.version_made_by >> 8;
            const bool oem = (host == 0 && !((h.external_file_attributes >> 16) != 0 && (v == 25 || v == 26))) ||
                             host == 6 || (host == 11 && v == 50);
            entry.name = oem ? cp866ToString(raw) : cp1251ToString(raw);
        }
        pos += h.filename_length;
        TZip64ExtraField extra;
        if (useZip64_ && FindZip64Extra(dir.data() + pos, h.extra_field_length, extra)) {
            // Only a field that holds the marker is replaced; any other 32-bit value stands.
            if (h.compressed_size == kMax32) entry.compressed_size = static_cast<int64_t>(extra.CompressedSize);
            if (h.uncompressed_size == kMax32) entry.uncompressed_size = static_cast<int64_t>(extra.UncompressedSize);
            if (h.relative_offset_of_local_header == kMax32)
                entry.local_header_offset = static_cast<int64_t>(extra.RelLocalHeaderOffset);
        }
        pos += static_cast<size_t>(h.extra_field_length) + h.file_comment_length;
    }
}

void TZipReader::ReadLocalHeaders() {
    // Entries hold data before the directory only.
    const uint64_t dataEnd = centralDirOffset_;
    std::vector<uint8_t> extra;
    for (TZipEntry& entry : entries_) {
        const auto at = static_cast<uint64_t>(entry.local_header_offset);
        // The negative test comes first: a ZIP64 offset beyond the signed range turned negative
        // when it was stored.
        if (entry.local_header_offset < 0 || at > dataEnd || dataEnd - at < sizeof(TLocalFileHeader))
            Damaged("не найдена сигнатура LFH.");
        const auto h =
            ReadRecord<TLocalFileHeader>(*fileData_, at, kLocalFileHeaderSignature, "не найдена сигнатура LFH.");
        if (h.compression_method != 0 && h.compression_method != 8) throw EZipError(kBadMethod);
        entry.compressed = h.compression_method == 8;
        entry.time = DOSToDateTime(h.last_mod_file_date, h.last_mod_file_time);
        // The data is located by the lengths in the local header, because its extra area may
        // differ in length from the one in the directory.
        const uint64_t content = at + sizeof h + h.filename_length + h.extra_field_length;
        if (content > dataEnd) Damaged("запись LFH за пределами данных");
        if (useZip64_ && h.extra_field_length > 0) {
            extra.resize(h.extra_field_length);
            fileData_->Seek(static_cast<int64_t>(at + sizeof h + h.filename_length), TSeekOrigin::soBeginning);
            fileData_->ReadBuffer(extra.data(), static_cast<int64_t>(extra.size()));
            TZip64ExtraField z;
            if (FindZip64Extra(extra.data(), extra.size(), z)) {
                if (h.compressed_size == kMax32) entry.compressed_size = static_cast<int64_t>(z.CompressedSize);
                if (h.uncompressed_size == kMax32) entry.uncompressed_size = static_cast<int64_t>(z.UncompressedSize);
            }
        }
        entry.content_offset = static_cast<int64_t>(content);
        // ZIP64 sizes beyond the signed range show up as negative here. The stored data must end
        // before the directory; the uncompressed size is not bounded here, and the content stream
        // compares it with what it really gets.
        if (entry.compressed_size < 0 || entry.uncompressed_size < 0 ||
            static_cast<uint64_t>(entry.compressed_size) > dataEnd - content)
            Damaged("данные LFH за пределами файла");
    }
}

// The name must match exactly, case included; -1 when there is none.
int64_t TZipReader::IndexOfEntry(const std::string& entryName) const {
    const auto found = index_.find(entryName);
    return found == index_.end() ? -1 : found->second;
}

// The reference stays valid until the next Open or OpenMemory, which rebuilds the list.
const TZipEntry& TZipReader::GetEntry(int64_t index) const {
    KIV_ASSERT(index >= 0 && index < EntryCount());
    return entries_[static_cast<size_t>(index)];
}

const TZipEntry& TZipReader::GetEntryByName(const std::string& entryName) const {
    const int64_t index = IndexOfEntry(entryName);
    if (index < 0) throw Exception("Не найден \"" + entryName + "\" в архиве");
    return entries_[static_cast<size_t>(index)];
}

std::unique_ptr<TStream> TZipReader::CreateContentStream(int64_t index) {
    KIV_ASSERT(fileData_);
    const TZipEntry& entry = GetEntry(index);
    // The compressed stream takes its start from the current position, so this seek must come
    // before it is constructed.
    fileData_->Seek(entry.content_offset, TSeekOrigin::soBeginning);
    if (entry.compressed) return std::make_unique<TCompressedContentStream>(fileData_.get(), entry);
    return std::make_unique<TRawContentStream>(fileData_.get(), entry.content_offset, entry.compressed_size,
                                               entry.crc_32);
}

std::unique_ptr<TStream> TZipReader::CreateContentStreamByName(const std::string& entryName) {
    const int64_t index = IndexOfEntry(entryName);
    if (index < 0) throw Exception("Не найден \"" + entryName + "\" в архиве");
    return CreateContentStream(index);
}

// Reverses Date2DOS and Time2DOS: 22431 and 49021 give 31.12.2023 23:59:58. Impossible values do
// not raise: seconds of 60 or 62 become 0, and an impossible hour or minute gives midnight.
double TZipReader::DOSToDateTime(uint16_t date, uint16_t time) {
    const int hours = time >> 11, minutes = (time >> 5) & 63;
    int seconds = (time & 31) * 2;
    if (seconds >= 60) seconds = 0;
    double dayPart = 0;
    if (hours < 24 && minutes < 60) dayPart = (hours * 3600 + minutes * 60 + seconds) / 86400.0;
    const year_month_day ymd{year{(date >> 9) + 1980}, month{static_cast<unsigned>((date >> 5) & 15)},
                             day{static_cast<unsigned>(date & 31)}};
    // An impossible date, such as month 0, becomes 1 January 1890, which no valid DOS date can
    // give.
    const sys_days days = ymd.ok() ? sys_days{ymd} : sys_days{year{1890} / January / 1};
    return static_cast<double>((days - kDateTimeZero).count()) + dayPart;
}

// Tells whether a name stays a relative path with "/" as its separator: the empty name, a leading
// "/", a backslash, a zero byte, a drive such as "C:" and a parent folder part are refused.
// Reading an archive does not apply this test.
bool TZipReader::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // The cast is needed because isalpha is undefined for negative values, which the bytes of
    // non-ASCII letters can be.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return !HasParentFolderPart(name);
}

// ---------------------------------------------------------------------------------------------
// Entry streams

TRawContentStream::TRawContentStream(TStream* stream, int64_t start, int64_t size, uint32_t crc)
    : FStream(stream), FStreamPos(start), FDataSize(size), validCrc_(crc) {}

// Reads the whole entry again in pieces, for when the running checksum could not follow the reads.
uint32_t TRawContentStream::CrcOfAll() {
    const int64_t kept = FStream->Position();
    std::vector<uint8_t> piece(65536);
    uint32_t crc = 0;
    FStream->Seek(FStreamPos, TSeekOrigin::soBeginning);
    for (int64_t left = FDataSize; left > 0;) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(piece.size()));
        FStream->ReadBuffer(piece.data(), n);
        crc = crc32(crc, piece.data(), static_cast<size_t>(n));
        left -= n;
    }
    FStream->Seek(kept, TSeekOrigin::soBeginning);
    return crc;
}

int64_t TRawContentStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FMyPos >= FDataSize) return 0;
    const int64_t n = std::min(count, FDataSize - FMyPos);
    const int64_t kept = FStream->Position();
    FStream->Seek(FStreamPos + FMyPos, TSeekOrigin::soBeginning);
    FStream->ReadBuffer(buffer, n);
    FStream->Seek(kept, TSeekOrigin::soBeginning);
    // The running checksum grows only while reads continue where it stopped. With 10 bytes,
    // reading 4, seeking to 0 and reading all 10 leaves crcPos_ at 4, so the end of the data calls
    // CrcOfAll.
    if (FMyPos == crcPos_) {
        crc_ = crc32(crc_, buffer, static_cast<size_t>(n));
        crcPos_ += n;
    }
    FMyPos += n;
    // Checked whenever a read reaches the end. The bytes are in the caller's buffer by then, so
    // they count as verified only once this has not raised.
    if (FMyPos == FDataSize && (crcPos_ == FDataSize ? crc_ : CrcOfAll()) != validCrc_) throw EZipError(kBadCrc);
    return n;
}

int64_t TRawContentStream::Write(const void*, int64_t) { throw EZipError("Операция записи не поддерживается"); }

// Positions from the beginning only. The end itself is allowed, and a read there gives 0 bytes.
int64_t TRawContentStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (origin != TSeekOrigin::soBeginning) throw EStreamError("Stream seek error");
    if (offset < 0 || offset > FDataSize) throw EZipError(kBadSeek);
    FMyPos = offset;
    return FMyPos;
}

TCompressedContentStream::TCompressedContentStream(TStream* inStream, const TZipEntry& entry)
    : FInStream(inStream),
      FStreamPos(inStream->Position()),
      FCompressedBytesLeft(entry.compressed_size),
      FUncompressedSize(entry.uncompressed_size),
      FValidCrc32(entry.crc_32),
      FOutputBuffer(new uint8_t[kOutputSize]),
      FInputBuffer(new uint8_t[kInputSize]) {
    // Gives the decompressor its first input before any Read.
    const TInputBuffer first = NextBuffer();
    SetInput(first.data, first.size);
}

// The next piece of deflated data, empty once the entry's compressed bytes are used up, so the
// bytes of the following entry are never touched. Every call overwrites the previous piece.
TInputBuffer TCompressedContentStream::NextBuffer() {
    if (FCompressedBytesLeft <= 0) return {};
    const int64_t n = std::min<int64_t>(FCompressedBytesLeft, kInputSize);
    const int64_t kept = FInStream->Position();
    FInStream->Seek(FStreamPos, TSeekOrigin::soBeginning);
    FInStream->ReadBuffer(FInputBuffer.get(), n);
    FInStream->Seek(kept, TSeekOrigin::soBeginning);
    FStreamPos += n;
    FCompressedBytesLeft -= n;
    FInputBufferSize = static_cast<size_t>(n);
    return {FInputBuffer.get(), FInputBufferSize};
}

// Counts bytes as they reach the caller, not as they are inflated, so FBytesRead is the stream's
// position even while inflated bytes wait in the output buffer.
void TCompressedContentStream::Deliver(const uint8_t* data, int64_t count) {
    FCrc32 = crc32(FCrc32, data, static_cast<size_t>(count));
    FBytesRead += count;
}

int64_t TCompressedContentStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    // Never past the size the directory gives.
    count = std::min(std::max<int64_t>(count, 0), FUncompressedSize - FBytesRead);
    int64_t done = 0;
    // Bytes left over from the previous call come first. The loop below is entered only when they
    // are used up, so it may overwrite the output buffer.
    if (count > 0 && FBufferSize > 0) {
        const auto n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(FBufferSize)));
        std::memcpy(out, FOutputBuffer.get() + FBufferBegin, n);
        Deliver(out, static_cast<int64_t>(n));
        FBufferBegin += n;
        FBufferSize -= n;
        done += static_cast<int64_t>(n);
    }
    while (done < count) {
        const int64_t wanted = count - done;
        int64_t got;
        // Large requests are inflated straight into the caller's memory. Small ones go through the
        // output buffer: when 100 bytes are wanted and 4,096 arrive, 100 are delivered and 3,996
        // wait from FBufferBegin = 100.
        if (wanted > static_cast<int64_t>(kInputSize)) {
            got = TZipDecompressor::Read(out + done, wanted);
            Deliver(out + done, got);
            done += got;
        } else {
            got = TZipDecompressor::Read(FOutputBuffer.get(), kOutputSize);
            const auto n = static_cast<size_t>(std::min(got, wanted));
            std::memcpy(out + done, FOutputBuffer.get(), n);
            Deliver(out + done, static_cast<int64_t>(n));
            FBufferBegin = n;
            FBufferSize = static_cast<size_t>(got) - n;
            done += static_cast<int64_t>(n);
        }
        // The deflated data ended before the size the directory gives: the entry is damaged.
        if (got == 0) throw EZipError(kBadCrc);
    }
    // The checksum is compared once, on reaching the full size. The flag is set before raising, so
    // a further read gives 0 bytes, not the same error again.
    if (FBytesRead == FUncompressedSize && !checked_) {
        checked_ = true;
        if (FCrc32 != FValidCrc32) throw EZipError(kBadCrc);
    }
    return done;
}

// Inflated data cannot be read backwards, so the position only moves forward. Offset 0 from the
// end just reports the size and moves nothing; from the beginning only the present position is
// accepted.
int64_t TCompressedContentStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soEnd:
            if (offset == 0) return FUncompressedSize;
            throw EZipError(kBadSeek);
        case TSeekOrigin::soCurrent:
            if (offset < 0) throw EDecompressionError("Invalid stream operation");
            Skip(offset);
            return FBytesRead;
        case TSeekOrigin::soBeginning:
            if (offset == FBytesRead) return FBytesRead;
            throw EZipError(kBadSeek);
    }
    throw EZipError(kBadSeek);
}

}  // namespace kiv
