/*
 * Turns elements into tagged bytes and back. On the writing side each element becomes a header
 * piece and a data piece for WriteItems, which stages them or passes them with the staged bytes to
 * WriteGathered; the derived writers supply the sink. On the reading side NextTag parses a header
 * out of a window that FillBuffer supplies, and the getters take the data through ReadRaw, first
 * from the window and then from ReadData. The flag ready_ ties these together: it is set once a
 * header is parsed and cleared when a getter takes the element, which tells NextTag whether data
 * remains to be skipped.
 */
#include "kivnet/adt/streams/TaggedStreams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/WideString.h"

namespace adt {
namespace {

// Binds the writer only: NextTag accepts any length byte in a short header.
constexpr uint32_t kShortLimit = 240;
constexpr uint8_t kLongHeader = 255;
constexpr uint8_t kSignatureTag = 201;
constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
constexpr uint32_t kStreamStaging = 4096;
// What a reader allocates for an element before its bytes have arrived: the rest grows with them.
constexpr uint32_t kFirstChunk = 64 * 1024;

[[noreturn]] void ThrowEof() { throw TaggedReaderException("Tag stream unexpected eof"); }

// Builds the value byte by byte, so neither the alignment of p nor the byte order of the machine
// matters; 2C 01 00 00 gives 300.
uint32_t LoadLe32(const uint8_t* p) noexcept {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The WriteGathered list of a writer whose pieces did not fit: the staged bytes, then the pieces.
class PieceList {
public:
    // Stores only pointers and lengths, so the staged bytes and the pieces must stay unchanged
    // until the list has been written. An element from WriteTag needs at most 3 entries and stays
    // in local_; the heap is used from 9 entries on.
    PieceList(const WriteItem* pieces, uint32_t count, const uint8_t* staged, uint32_t stagedCount) {
        const uint32_t total = count + (stagedCount > 0 ? 1 : 0);
        WriteItem* out = local_;
        if (total > kLocal) {
            heap_.resize(total);
            out = heap_.data();
        }
        items_ = out;
        if (stagedCount > 0) *out++ = WriteItem{stagedCount, staged};
        std::copy(pieces, pieces + count, out);
        count_ = total;
    }
    const WriteItem* Items() const noexcept { return items_; }
    uint32_t Count() const noexcept { return count_; }

private:
    static constexpr uint32_t kLocal = 8;
    WriteItem local_[kLocal];
    std::vector<WriteItem, HeapAllocator<WriteItem>> heap_;
    const WriteItem* items_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace

// --- writers ---

TaggedWriter::TaggedWriter(uint32_t stagingCapacity) {
    if (stagingCapacity > 0) {
        staging_ = static_cast<uint8_t*>(HeapNew(stagingCapacity));
        stagingCapacity_ = stagingCapacity;
    }
}

TaggedWriter::~TaggedWriter() { HeapDelete(staging_); }

void TaggedWriter::WriteTag(uint8_t tag, const void* data, uint32_t len) {
    // A length with its top bit set, 2,147,483,648 or more, is negative as a signed number and is
    // refused before anything is written.
    if (static_cast<int32_t>(len) < 0) throw TaggedWriterException("Tag size too long");
    uint8_t header[6];
    uint32_t headerLength;
    // A short header with tag 255 would read back as the start of a long one.
    if (len <= kShortLimit && tag != kLongHeader) {
        // Tag 5 with 3 bytes of data gets the header 05 03; with 300 bytes it gets FF 05 2C 01 00
        // 00.
        header[0] = tag;
        header[1] = static_cast<uint8_t>(len);
        headerLength = 2;
    } else {
        header[0] = kLongHeader;
        header[1] = tag;
        for (int i = 0; i < 4; ++i) header[2 + i] = static_cast<uint8_t>(len >> (8 * i));
        headerLength = 6;
    }
    const WriteItem pieces[2] = {{headerLength, header}, {len, data}};
    WriteItems(pieces, 2);
}

void TaggedWriter::WriteInt(uint8_t tag, int32_t value) {
    uint8_t bytes[4];
    // Shifting the unsigned form gives the two's complement bytes, lowest first: -2 becomes FE FF
    // FF FF.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    WriteTag(tag, bytes, 4);
}

void TaggedWriter::WriteString(uint8_t tag, const char* text) {
    // A null text goes on with length 0 and a null pointer; a zero-length piece is not copied when
    // staged.
    const size_t length = text ? std::strlen(text) : 0;
    if (length > UINT32_MAX) throw TaggedWriterException("Tag size too long");
    WriteTag(tag, text, static_cast<uint32_t>(length));
}

void TaggedWriter::WriteBuffer(uint8_t tag, const MemoryBuffer& buffer) { WriteTag(tag, buffer.Data(), buffer.Size()); }

void TaggedWriter::WriteNested(uint8_t tag, MemoryTaggedWriter& writer) {
    // The memory writer is built without staging, so with nothing collected this writes an element
    // of length 0.
    if (writer.Size() == 0) {
        WriteTag(tag, writer.staging_, writer.staged_);
        return;
    }
    writer.Flush();
    WriteTag(tag, writer.Data(), writer.Size());
}

void TaggedWriter::WriteItems(const WriteItem* pieces, uint32_t count) {
    if (!staging_) {
        WriteGathered(pieces, count);
        return;
    }
    // Summed in 64 bits so that large pieces cannot wrap and seem to fit. staged_ never exceeds
    // stagingCapacity_, so the subtraction below cannot wrap either.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += pieces[i].length;
    if (total <= stagingCapacity_ - staged_) {
        for (uint32_t i = 0; i < count; ++i) {
            if (pieces[i].length == 0) continue;
            std::memcpy(staging_ + staged_, pieces[i].data, pieces[i].length);
            staged_ += pieces[i].length;
        }
        return;
    }
    // With 4,000 of 4,096 bytes staged, an element of 2 + 100 bytes does not fit the free 96, so
    // three pieces go out together: the staged bytes, the header and the data. Order in the stream
    // is kept because the staged bytes come first.
    const PieceList list(pieces, count, staging_, staged_);
    // Reset before the sink is called, so that a sink that throws does not get the same bytes
    // again from a later Flush, such as the one in a destructor. The list has already recorded the
    // old count.
    staged_ = 0;
    WriteGathered(list.Items(), list.Count());
}

void TaggedWriter::Flush() {
    if (staged_ == 0) return;
    const uint32_t n = staged_;
    // Cleared first for the same reason as in WriteItems: a failed write is not repeated.
    staged_ = 0;
    WriteData(staging_, n);
}

void TaggedWriter::WriteItemsDefault(const WriteItem* pieces, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) WriteData(pieces[i].data, pieces[i].length);
}

void TaggedWriter::FlushQuietly() noexcept {
    try {
        Flush();
    } catch (const std::exception& e) {
        StringBuilder text;
        try {
            text.Append("TaggedWriter: the staged bytes were not written: ").Append(e.what());
            LogWrite(kLogError, text.c_str());
        } catch (...) {
            LogWrite(kLogError, "TaggedWriter: the staged bytes were not written");
        }
    } catch (...) {
        // A stop request or another non-error throw while the writer goes away: the owner is
        // leaving anyway, the bytes are lost with the connection.
        LogWrite(kLogError, "TaggedWriter: the staged bytes were not written");
    }
}

StreamTaggedWriter::StreamTaggedWriter(OutputStream& target) : TaggedWriter(kStreamStaging), target_(&target) {}

// The flush has to happen in this destructor, because in the base destructor WriteData no longer
// reaches this class. The target stream must therefore still exist when the writer is destroyed.
StreamTaggedWriter::~StreamTaggedWriter() { FlushQuietly(); }

void StreamTaggedWriter::WriteData(const void* data, uint32_t n) { target_->Write(data, n); }

void StreamTaggedWriter::WriteGathered(const WriteItem* pieces, uint32_t count) { target_->WriteItems(pieces, count); }

MemoryTaggedWriter::~MemoryTaggedWriter() { HeapDelete(data_); }

void MemoryTaggedWriter::WriteData(const void* data, uint32_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) {
        // The first 2-byte header gives a capacity of 258; when 258 bytes are held and 100 more
        // arrive, it becomes 100 + 516 + 256 = 872. Capping at UINT32_MAX still leaves enough
        // room, since the sum of size_ and n is checked against that limit.
        const uint64_t wanted = uint64_t{n} + 2 * uint64_t{size_} + 256;
        if (uint64_t{size_} + n > UINT32_MAX) ThrowBadAlloc();
        const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX));
        data_ = static_cast<uint8_t*>(HeapRenew(data_, capacity));
        capacity_ = capacity;
    }
    std::memcpy(data_ + size_, data, n);
    size_ += n;
}

TaggedBufferWriter::~TaggedBufferWriter() { FlushQuietly(); }

void TaggedBufferWriter::WriteData(const void* data, uint32_t n) { target_->Append(data, n); }

// --- readers ---

void TaggedReader::ResetState() noexcept {
    window_ = nullptr;
    windowLeft_ = 0;
    tag_ = 0;
    size_ = 0;
    ready_ = false;
}

uint8_t TaggedReader::NextTag() {
    if (ready_) {
        // Cleared before the skip, so if the data ends early no element is left current.
        ready_ = false;
        Skip(size_);
    }
    if (windowLeft_ == 0) FillBuffer();
    // Six bytes is the longest header, so with that many in the window either form can be parsed
    // without checking again. With fewer, the slower path below joins what the window still holds
    // with bytes from the source.
    if (windowLeft_ >= 6) {
        if (window_[0] == kLongHeader) {
            tag_ = window_[1];
            size_ = LoadLe32(window_ + 2);
            window_ += 6;
            windowLeft_ -= 6;
        } else {
            tag_ = window_[0];
            size_ = window_[1];
            window_ += 2;
            windowLeft_ -= 2;
        }
        ready_ = true;
        return tag_;
    }
    // Cleared first so that the end of the data, or a header cut short, does not leave the
    // previous element's tag and size visible.
    tag_ = 0;
    size_ = 0;
    uint8_t first;
    if (windowLeft_ > 0) {
        ReadRaw(&first, 1);
    } else if (ReadSome(&first, 1) == 0) {
        // The data ended between elements, which is no error: 0 is returned and ready_ stays
        // false. An element that really has tag 0 also returns 0, but with ready_ set. An end
        // inside a header raises the eof exception through ReadRaw instead.
        return 0;
    }
    if (first == kLongHeader) {
        uint8_t rest[5];
        ReadRaw(rest, 5);
        tag_ = rest[0];
        size_ = LoadLe32(rest + 1);
    } else {
        uint8_t length;
        ReadRaw(&length, 1);
        tag_ = first;
        size_ = length;
    }
    ready_ = true;
    return tag_;
}

void TaggedReader::EnsureHeader() {
    if (!ready_) NextTag();
}

void TaggedReader::CheckTag(uint8_t tag) const {
    if (tag_ == tag) return;
    StringBuilder text;
    text.Append("Invalid tag [need:").AppendUnsigned(tag).Append(", but:").AppendUnsigned(tag_).Append("]");
    throw TaggedReaderException(text.c_str());
}

void TaggedReader::CheckSize(uint32_t n) const {
    if (size_ == n) return;
    StringBuilder text;
    text.Append("Invalid tag size(").AppendUnsigned(tag_).Append(") [need:").AppendUnsigned(n);
    text.Append(", but:").AppendUnsigned(size_).Append("]");
    throw TaggedReaderException(text.c_str());
}

void TaggedReader::ReadStreamHeader() {
    EnsureHeader();
    // The size is checked before reading, so exactly the 6 bytes of the local array are taken.
    if (tag_ != kSignatureTag || size_ != sizeof kSignature) {
        throw TaggedReaderException("Invalid tag stream format");
    }
    uint8_t bytes[sizeof kSignature];
    ReadRaw(bytes, sizeof bytes);
    // Cleared before the comparison because the data has been consumed whether or not it matches.
    ready_ = false;
    if (std::memcmp(bytes, kSignature, sizeof bytes) != 0) {
        throw TaggedReaderException("Invalid tag stream format");
    }
}

void TaggedReader::ReadFixed(void* dest, uint32_t n) {
    EnsureHeader();
    CheckSize(n);
    ReadRaw(dest, n);
    ready_ = false;
}

void TaggedReader::ReadExpected(uint8_t tag, void* dest, uint32_t n) {
    EnsureHeader();
    CheckTag(tag);
    // The header is already parsed, so ReadFixed goes straight to the size check and the data.
    ReadFixed(dest, n);
}

int32_t TaggedReader::ReadInt(uint8_t tag) {
    uint8_t bytes[4];
    ReadExpected(tag, bytes, 4);
    return static_cast<int32_t>(LoadLe32(bytes));
}

bool TaggedReader::ReadBool() {
    EnsureHeader();
    // An empty element has no data to read, so clearing ready_ is all it takes to consume it. Any
    // size other than 0 or 1 fails in ReadFixed.
    if (size_ == 0) {
        ready_ = false;
        return false;
    }
    uint8_t value;
    ReadFixed(&value, 1);
    return value != 0;
}

uint32_t TaggedReader::ReadSome(void* dest, uint32_t n) {
    const uint32_t got = ReadData(dest, n);
    // ReadRaw subtracts the result from its remaining count, which would wrap if a source claimed
    // more than was asked for.
    ADT_ASSERT(got <= n);
    return got;
}

void TaggedReader::ReadRaw(void* dest, uint32_t n) {
    auto* out = static_cast<uint8_t*>(dest);
    // The window holds the earlier bytes of the stream, so it must be emptied before the source is
    // asked for more.
    const uint32_t fromWindow = std::min(n, windowLeft_);
    if (fromWindow > 0) {
        std::memcpy(out, window_, fromWindow);
        window_ += fromWindow;
        windowLeft_ -= fromWindow;
        out += fromWindow;
        n -= fromWindow;
    }
    // A source may deliver fewer bytes than requested, so reading goes on until n is met; only 0
    // means the end.
    while (n > 0) {
        const uint32_t got = ReadSome(out, n);
        if (got == 0) ThrowEof();
        out += got;
        n -= got;
    }
}

void TaggedReader::Skip(uint32_t n) {
    // Inside the window skipping is just a pointer move. Otherwise the bytes are read and dropped
    // through ReadRaw, so unlike InputStream::Skip an early end raises the eof exception.
    if (n <= windowLeft_) {
        window_ += n;
        windowLeft_ -= n;
        return;
    }
    uint8_t scratch[1024];
    while (n > 0) {
        const uint32_t piece = std::min<uint32_t>(n, sizeof scratch);
        ReadRaw(scratch, piece);
        n -= piece;
    }
}

// A damaged header may claim up to 4 GiB: the storage starts at what the window holds (at least
// kFirstChunk) and doubles only as further bytes arrive, so a cut stream fails after a bounded
// allocation. grow(n) answers storage of n bytes that keeps what was read before.
template <class Grow>
static void ReadGrowing(TaggedReader& reader, uint32_t windowLeft, Grow grow) {
    const uint32_t size = reader.Size();
    // For an element of 200,000 bytes with 3,000 in the window, the storage grows 65,536, 131,072,
    // 200,000. An element of 300 bytes gets exactly 300 and is done in one pass.
    uint32_t capacity = std::min(size, std::max(windowLeft, kFirstChunk));
    uint8_t* data = grow(capacity);
    uint32_t done = 0;
    while (true) {
        reader.ReadRaw(data + done, capacity - done);
        done = capacity;
        if (done == size) return;
        capacity = static_cast<uint32_t>(std::min<uint64_t>(size, 2 * uint64_t{capacity}));
        // The storage may have moved, so the pointer is taken again; done still marks where the
        // next bytes go.
        data = grow(capacity);
    }
}

void TaggedReader::ReadText(String& text) {
    EnsureHeader();
    // Cleared before the data is read, so after a cut stream NextTag does not try to skip the
    // element a second time.
    ready_ = false;
    text.Clear();
    if (size_ == 0) return;
    ReadGrowing(*this, windowLeft_, [&text](uint32_t n) { return reinterpret_cast<uint8_t*>(text.SetLength(n)); });
}

void TaggedReader::ReadString(String& result) { ReadText(result); }

void TaggedReader::ReadString(uint8_t tag, String& result) {
    EnsureHeader();
    CheckTag(tag);
    ReadText(result);
}

void TaggedReader::ReadMemoryBuffer(uint8_t tag, MemoryBuffer& buffer) {
    EnsureHeader();
    CheckTag(tag);
    ready_ = false;
    // Drops the old content first, so growing out of lent memory does not copy it. Later growth
    // steps keep the bytes read so far, since the size then covers them.
    buffer.SetSize(0);
    if (size_ == 0) return;
    ReadGrowing(*this, windowLeft_, [&buffer](uint32_t n) {
        buffer.SetSize(n);
        return buffer.Data();
    });
}

void TaggedReader::ReadWideString(WideString& result) {
    // The bytes are collected in a text of their own, so a cut stream throws before result is
    // touched.
    String bytes;
    ReadText(bytes);
    CompactTextToWide(bytes, result);
}

void TaggedReader::ReadUtf8String(String& result) {
    String bytes;
    ReadText(bytes);
    const std::string_view view = bytes.View();
    // The bytes 07 0B D0 96 give D0 96 unchanged, while the single 1251 byte C6 is converted to
    // the same D0 96. The marker alone gives an empty text.
    if (view.size() >= 2 && view[0] == '\x07' && view[1] == '\x0B') {
        result.Assign(view.data() + 2, static_cast<uint32_t>(view.size() - 2));
    } else {
        Cp1251StringToUtf8(bytes, result);
    }
}

uint32_t StreamTaggedReader::ReadData(void* dest, uint32_t n) { return source_->Read(dest, n); }

void StreamTaggedReader::FillBuffer() {
    // One Read may take bytes beyond the current element, even beyond the end of the tagged
    // stream. They then sit in this reader's window, so other code reading the same source would
    // miss them.
    const uint32_t got = source_->Read(array_, sizeof array_);
    ADT_ASSERT(got <= sizeof array_);
    window_ = array_;
    windowLeft_ = got;
}

MemoryTaggedReader::~MemoryTaggedReader() { HeapDelete(block_); }

// The size_ and position_ used here describe the whole stream in memory; the current element's
// size is a separate field of TaggedReader. After PrepareBuffer(10000), a request for 100 reuses
// the same block, and one for 12000 replaces it. The returned pointer is valid until the next
// replacement or Clear.
uint8_t* MemoryTaggedReader::PrepareBuffer(uint32_t n) {
    ResetState();
    position_ = 0;
    // Until the room exists the reader offers nothing: a failed allocation leaves it empty.
    size_ = 0;
    // Every heap block is bigger than the inside array, so the array serves only without one.
    if (!(block_ && blockCapacity_ >= n) && n > sizeof inside_) {
        HeapDelete(block_);
        // The block is forgotten before the new one is requested, so a failed allocation cannot
        // lead to a second free.
        block_ = nullptr;
        blockCapacity_ = 0;
        block_ = static_cast<uint8_t*>(HeapNew(n));
        blockCapacity_ = n;
    }
    // All n bytes count as readable from here on, so the caller must fill them before reading.
    size_ = n;
    return block_ ? block_ : inside_;
}

void MemoryTaggedReader::Clear() noexcept {
    HeapDelete(block_);
    block_ = nullptr;
    blockCapacity_ = 0;
    size_ = 0;
    position_ = 0;
    // The window may point into the freed block, so it has to be dropped as well.
    ResetState();
}

uint32_t MemoryTaggedReader::ReadData(void* dest, uint32_t n) {
    const uint32_t count = std::min(n, size_ - position_);
    if (count > 0) std::memcpy(dest, Bytes() + position_, count);
    position_ += count;
    return count;
}

void MemoryTaggedReader::FillBuffer() {
    // The remaining bytes become the window in place, without a copy. Zeroing position_ and size_
    // then makes ReadData answer 0, so no byte is delivered twice.
    window_ = Bytes() + position_;
    windowLeft_ = size_ - position_;
    position_ = 0;
    size_ = 0;
}

TaggedBufferReader::TaggedBufferReader(const MemoryBuffer& buffer) noexcept
    : data_(buffer.Data()), size_(buffer.Size()) {}

// FillBuffer hands over the whole buffer as one window, so there is never anything beyond it.
uint32_t TaggedBufferReader::ReadData(void*, uint32_t) { return 0; }

void TaggedBufferReader::FillBuffer() {
    window_ = data_;
    windowLeft_ = size_;
    // A second fill gives an empty window, which NextTag takes as the end of the data.
    size_ = 0;
}

}  // namespace adt
