/*
 * Encodes and decodes a flat sequence of tagged items: a short header is the tag and a size byte,
 * a long one is TagLong, the tag and a four-byte size. The writer gathers items in a staging
 * array, and Flush passes them to the virtual Write. The reader parses from a window that the
 * derived class fills, and falls back to Read when an item crosses its end. tag_ready marks a
 * header whose data is still pending; the getters read a header themselves when none is pending
 * and then take its data.
 */
#include "rtl/tools/streams/TaggedIO.h"

#include <QIODevice>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/text/CodePages.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// A whole short item: tag, size 6 and six data bytes, so adding 2 to it below addresses the data
// alone.
constexpr uint8_t kSignatureItem[8] = {TagSignature, 6, 't', 'i', 'o', 0, 1, 0};

// The faces a short font item refers to by index. The writer looks at the first 20 only, so
// "Segoe UI" is always written by name; the reader accepts all 21.
constexpr const char* kFaceTable[] = {
    "MS Sans Serif", "Times New Roman",     "Arial",   "Courier New",    "System",   "Tahoma",      "Symbol",
    "Verdana",       "Lucida Sans Unicode", "Georgia", "Lucida Console", "Consolas", "Arial Black", "Comic Sans MS",
    "Impact",        "Palatino Linotype",   "Calibri", "Cambria",        "Corbel",   "Constantia",  "Segoe UI"};
constexpr int kFacesWritten = 20;
constexpr int kFacesRead = 21;
// Both layouts begin with 7 bytes (colour 4, style, size, charset); the short one adds a face
// index, 7 + 1 = 8, the long one a name field, 7 + 32 = 39.
constexpr size_t kShortFontSize = 8;
constexpr size_t kLongFontSize = 39;
constexpr size_t kFaceNameField = 32;

// A variable-length item whose data is not yet in the window is read in steps that grow with
// the data received, so a damaged length costs at most one step of memory before the data
// runs out.
constexpr size_t kReadStep = 65536;

const char* const kUnexpectedEnd = "Неожиданный конец данных";
const char* const kBadStream = "Неверный формат потока";

std::string Format(const char* format, unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

uint8_t PackFontStyle(TFontStyles style) { return static_cast<uint8_t>(style.to_ulong() & 0x0F); }

TFontStyles UnpackFontStyle(uint8_t style) { return TFontStyles(style & 0x0F); }

// Builds one item in memory by the writer's header rules. Tag 5 with 6 bytes gives 5, 6 and the
// data; with 300 bytes it gives 255, 5, 44, 1, 0, 0 and the data on a little-endian machine.
std::vector<uint8_t> MakeTag(TBinTag tag, const void* data, size_t size) {
    KIV_ASSERT(data || size == 0);
    std::vector<uint8_t> item;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size <= kShortItemMax && tag != TagLong) {
        item.reserve(size + 2);
        item.push_back(tag);
        item.push_back(static_cast<uint8_t>(size));
    } else {
        KIV_ASSERT(size <= UINT32_MAX);
        item.reserve(size + 6);
        item.push_back(TagLong);
        item.push_back(tag);
        uint32_t s = static_cast<uint32_t>(size);
        item.insert(item.end(), reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + 4);
    }
    if (size) item.insert(item.end(), bytes, bytes + size);
    return item;
}

// ---------------------------------------------------------------------------------------------
// TTaggedWriter

void TTaggedWriter::Reset() { buffer_size = 0; }

// buffer_size is cleared only after Write returns, so when the sink throws the bytes stay staged.
void TTaggedWriter::Flush() {
    if (buffer_size > 0) Write(buffer, static_cast<size_t>(buffer_size));
    buffer_size = 0;
}

void TTaggedWriter::PutRawSlow(TBinTag tag, const void* data, size_t size) {
    KIV_ASSERT(data || size == 0);
    // A short header with tag 255 would read as the start of a long one, so such an item (one
    // copied from a stream by TransferTag) always takes the long form.
    if (size <= kShortItemMax && tag != TagLong) {
        if (static_cast<size_t>(buffer_size) + size + 2 > kTaggedBufferSize) Flush();
        uint8_t* p = buffer + buffer_size;
        p[0] = tag;
        p[1] = static_cast<uint8_t>(size);
        if (size) std::memcpy(p + 2, data, size);
        buffer_size += static_cast<int32_t>(size + 2);
        return;
    }
    KIV_ASSERT_MSG(size <= UINT32_MAX, "an item holds at most 4 GiB");
    if (static_cast<size_t>(buffer_size) + 6 > kTaggedBufferSize) Flush();
    uint8_t* p = buffer + buffer_size;
    p[0] = TagLong;
    p[1] = tag;
    uint32_t s = static_cast<uint32_t>(size);
    std::memcpy(p + 2, &s, 4);
    buffer_size += 6;
    // The data of a long item goes to the sink directly, never through the staging array.
    Flush();
    // The header was just flushed, so the data follows it in the sink; written earlier, it would
    // land ahead of the staged items.
    Write(data, size);
}

void TTaggedWriter::PutAnsi(TBinTag tag, std::u16string_view text) {
    PutAnsi(tag, std::string_view(StringToAnsi(platform::Utf16ToUtf8(text))));
}

// GetString passes the same two code pages; both sides must change together.
void TTaggedWriter::PutString(TBinTag tag, std::string_view value) {
    std::string data = ToCompactString(value, 1251, 65001);
    PutRaw(tag, data.data(), data.size());
}

void TTaggedWriter::PutFont(TBinTag tag, const TFont& Value) {
    uint8_t item[kLongFontSize] = {};
    std::memcpy(item, &Value.Color, 4);
    item[4] = PackFontStyle(Value.Style);
    item[5] = static_cast<uint8_t>(Value.Size);
    item[6] = Value.Charset;
    // The first exact match gives the short item: "Arial" is index 2 and takes 8 bytes instead of
    // 39.
    for (int i = 0; i < kFacesWritten; ++i) {
        if (Value.Name == kFaceTable[i]) {
            item[7] = static_cast<uint8_t>(i);
            PutRaw(tag, item, kShortFontSize);
            return;
        }
    }
    // At most 31 bytes of the name; the rest of the field stays zero, the last byte always.
    std::string name = StringToAnsi(Value.Name);
    std::memcpy(item + 7, name.data(), std::min(name.size(), kFaceNameField - 1));
    PutRaw(tag, item, kLongFontSize);
}

void TTaggedWriter::PutSignature() { PutRaw(TagSignature, kSignatureItem + 2, 6); }

void TTaggedWriter::PutStream(TBinTag tag, TMemoryTaggedWriter& stream) {
    KIV_ASSERT_MSG(&stream != this, "a writer cannot hold itself");
    const uint8_t* data = stream.Memory();
    PutRaw(tag, data, stream.MemorySize());
}

// Writes two items, an empty one with the given tag as a marker and then the stream itself; an
// empty stream writes neither.
void TTaggedWriter::PutNonEmptyStreamAs(TBinTag tag, TMemoryTaggedWriter& stream) {
    if (stream.IsEmpty()) return;
    PutEmpty(tag);
    PutStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TTaggedReader

void TTaggedReader::Reset() {
    m_buffer = nullptr;
    m_buffer_size = 0;
    current = {};
    tag_ready = false;
    reuse_current = false;
}

// With reuse_current set, the pending tag is returned again without touching the data. Otherwise
// an item whose data was not read is skipped first, so a caller may ignore a tag it does not know
// and simply ask for the next.
TBinTag TTaggedReader::NextTagSlow() {
    if (reuse_current) {
        KIV_ASSERT(tag_ready);
        reuse_current = false;
        return current.tag;
    }
    if (tag_ready) Skip();
    if (m_buffer_size == 0) ReadBuffer();
    // Six bytes is the longest header, so with that many it can be parsed in the window; with
    // fewer, the header may continue in the source and is pieced together through InternalRead.
    if (m_buffer_size >= 6) {
        ParseHeaderFromWindow();
        return current.tag;
    }
    return AltNextTag();
}

// Answers 0 when no byte is left before a header, which is the end of the data; a header cut short
// raises instead. At the end tag_ready stays set with size 0, so asking again skips nothing and
// tries the source once more.
TBinTag TTaggedReader::AltNextTag() {
    tag_ready = true;
    current = {};
    uint8_t first;
    if (m_buffer_size > 0) {
        InternalRead(&first, 1);
    } else if (Read(&first, 1) == 0) {
        return 0;
    }
    if (first == TagLong) {
        uint8_t rest[5];
        InternalRead(rest, 5);
        current.tag = rest[0];
        current.tag_size = Le32(rest + 1);
    } else {
        uint8_t size;
        InternalRead(&size, 1);
        current.tag = first;
        current.tag_size = size;
    }
    return current.tag;
}

// Takes what the window holds, then reads the rest straight into dest, past the window. Read may
// give less than asked, so it is repeated; 0 means the source ended inside an item.
void TTaggedReader::InternalRead(void* dest, size_t n) {
    KIV_ASSERT(dest || n == 0);
    auto* d = static_cast<uint8_t*>(dest);
    size_t k = std::min(n, m_buffer_size);
    if (k) {
        std::memcpy(d, m_buffer, k);
        m_buffer += k;
        m_buffer_size -= k;
        d += k;
        n -= k;
    }
    while (n > 0) {
        size_t got = Read(d, n);
        if (got == 0) throw TaggedReaderException(kUnexpectedEnd);
        KIV_ASSERT(got <= n);
        d += got;
        n -= got;
    }
}

// Beyond the window the bytes are read into a scratch array and dropped, so the source need not be
// able to seek.
void TTaggedReader::SkipBytes(size_t n) {
    if (n <= m_buffer_size) {
        m_buffer += n;
        m_buffer_size -= n;
        return;
    }
    uint8_t scratch[kTaggedBufferSize];
    for (; n >= sizeof scratch; n -= sizeof scratch) InternalRead(scratch, sizeof scratch);
    InternalRead(scratch, n);
}

void TTaggedReader::GetRawRest(void* ItData, size_t Data_Size) {
    CheckTagSize(Data_Size);
    InternalRead(ItData, Data_Size);
    tag_ready = false;
    reuse_current = false;
}

// Fits an item of any size into Max_Size bytes. With room for 4, an item of 2 is copied and
// followed by two zeros, and an item of 6 gives its first 4 while the other 2 are skipped, so the
// next header is found either way.
void TTaggedReader::GetEx(void* ItData, size_t Max_Size) {
    KIV_ASSERT(ItData || Max_Size == 0);
    if (!tag_ready) NextTag();
    size_t s = current.tag_size;
    auto* d = static_cast<uint8_t*>(ItData);
    if (s <= Max_Size) {
        if (s < Max_Size) std::memset(d + s, 0, Max_Size - s);
        InternalRead(d, s);
    } else {
        InternalRead(d, Max_Size);
        SkipBytes(s - Max_Size);
    }
    tag_ready = false;
    reuse_current = false;
}

void TTaggedReader::GetEx(TBinTag tag, void* ItData, size_t Max_Size) {
    CheckTag(tag);
    GetEx(ItData, Max_Size);
}

// With no header pending this reads the next one and drops that item; GetEx with room for 0 bytes
// skips all of its data.
void TTaggedReader::Skip() {
    if (tag_ready && m_buffer_size >= current.tag_size)
        Consume(current.tag_size);
    else
        GetEx(nullptr, 0);
}

// Only looks at the header: the item stays pending afterwards, also when the check raises.
void TTaggedReader::CheckTag(TBinTag tag, size_t size) {
    if (!tag_ready) NextTag();
    if (current.tag != tag)
        throw TaggedReaderException(Format("Invalid tag tag:%u size:%u need => tag:%u size:%u", current.tag,
                                           current.tag_size, tag, static_cast<unsigned>(size)));
    if (current.tag_size != size)
        throw TaggedReaderException(Format("Invalid tag size tag:%u size:%u need => tag:%u size:%u", current.tag,
                                           current.tag_size, tag, static_cast<unsigned>(size)));
}

void TTaggedReader::CheckTag(TBinTag tag) {
    if (!tag_ready) NextTag();
    if (current.tag != tag)
        throw TaggedReaderException(
            Format("Invalid tag tag:%u size:%u need-tag:%u", current.tag, current.tag_size, tag));
}

void TTaggedReader::CheckTagSize(size_t size) {
    if (!tag_ready) NextTag();
    if (current.tag_size != size)
        throw TaggedReaderException(Format("Invalid tag size tag:%u size:%u need-size:%u", current.tag,
                                           current.tag_size, static_cast<unsigned>(size)));
}

void TTaggedReader::GetSignature() {
    if (!tag_ready) NextTag();
    if (current.tag != TagSignature || current.tag_size != sizeof(TSignature)) throw TaggedReaderException(kBadStream);
    uint8_t data[sizeof(TSignature)];
    InternalRead(data, sizeof data);
    tag_ready = false;
    reuse_current = false;
    if (std::memcmp(data, kSignatureItem + 2, sizeof data) != 0) throw TaggedReaderException(kBadStream);
}

void TTaggedReader::GetBoolDef(bool& Value, bool defVal) {
    if (!tag_ready) NextTag();
    if (current.tag_size == 0) {
        Value = defVal;
    } else if (current.tag_size == 1) {
        uint8_t b;
        InternalRead(&b, 1);
        Value = b != 0;
    } else {
        // The size is neither 0 nor 1 here, so this check always raises.
        CheckTag(current.tag, 1);
    }
    tag_ready = false;
    reuse_current = false;
}

// Takes the whole item in one copy when the window holds it. Otherwise out grows with the data
// received: 200,000 bytes from an empty window are sized 65,536, then 131,072, then 200,000.
template <class Bytes>
void TTaggedReader::ReadData(Bytes& out) {
    if (!tag_ready) NextTag();
    const size_t n = current.tag_size;
    if (m_buffer_size >= n) {
        const auto* p = reinterpret_cast<const typename Bytes::value_type*>(m_buffer);
        out.assign(p, p + n);
        Consume(n);
        return;
    }
    out.clear();
    size_t got = 0;
    while (got < n) {
        size_t next = std::min(n, got + std::max({got, m_buffer_size, kReadStep}));
        out.resize(next);
        InternalRead(out.data() + got, next - got);
        got = next;
    }
    tag_ready = false;
    reuse_current = false;
}

void TTaggedReader::CheckTagSizeMultiple(size_t unit) {
    if (!tag_ready) NextTag();
    if (current.tag_size % unit != 0)
        throw TaggedReaderException(Format("Invalid tag size tag:%u size:%u need-multiple:%u", current.tag,
                                           current.tag_size, static_cast<unsigned>(unit)));
}

// The data of an item of fixed-size elements, whose size must be a multiple of theirs.
template <class Items>
Items TTaggedReader::ReadItems() {
    using Item = typename Items::value_type;
    // Ten bytes of 4-byte elements leave a remainder of 2 and raise, so the division below never
    // drops a tail.
    CheckTagSizeMultiple(sizeof(Item));
    std::vector<uint8_t> bytes;
    ReadData(bytes);
    Items items(bytes.size() / sizeof(Item), Item());
    if (!items.empty()) std::memcpy(items.data(), bytes.data(), bytes.size());
    return items;
}

std::string TTaggedReader::GetAnsi() {
    std::string text;
    ReadData(text);
    return text;
}

std::string TTaggedReader::GetAnsi(TBinTag tag) {
    CheckTag(tag);
    return GetAnsi();
}

void TTaggedReader::GetAnsi(std::u16string& text) { text = platform::Utf8ToUtf16(AnsiToString(GetAnsi())); }

void TTaggedReader::GetAnsi(TBinTag tag, std::u16string& text) {
    CheckTag(tag);
    GetAnsi(text);
}

void TTaggedReader::GetUnicode(std::u16string& text) { text = ReadItems<std::u16string>(); }

void TTaggedReader::GetUnicode(TBinTag tag, std::u16string& text) {
    CheckTag(tag);
    GetUnicode(text);
}

std::string TTaggedReader::GetString() {
    if (!tag_ready) NextTag();
    std::string_view data;
    std::string held;
    if (m_buffer_size >= current.tag_size) {
        // The view still points into the window after Consume, so it must be decoded before
        // anything refills the window; held keeps the bytes alive in the other case.
        data = {reinterpret_cast<const char*>(m_buffer), current.tag_size};
        Consume(current.tag_size);
    } else {
        ReadData(held);
        data = held;
    }
    return FromCompactString(data, 1251, 65001);
}

std::string TTaggedReader::GetString(TBinTag tag) {
    CheckTag(tag);
    return GetString();
}

std::vector<int32_t> TTaggedReader::GetIntArray() { return ReadItems<std::vector<int32_t>>(); }

std::vector<int32_t> TTaggedReader::GetIntArray(TBinTag tag) {
    CheckTag(tag);
    return GetIntArray();
}

std::vector<double> TTaggedReader::GetDoubleArray() { return ReadItems<std::vector<double>>(); }

std::vector<double> TTaggedReader::GetDoubleArray(TBinTag tag) {
    CheckTag(tag);
    return GetDoubleArray();
}

std::vector<uint8_t> TTaggedReader::GetBytes() {
    std::vector<uint8_t> bytes;
    ReadData(bytes);
    return bytes;
}

std::vector<uint8_t> TTaggedReader::GetBytes(TBinTag tag) {
    CheckTag(tag);
    return GetBytes();
}

void TTaggedReader::GetFont(TFont& Font) {
    if (!tag_ready) NextTag();
    const size_t size = current.tag_size;
    // An item of another size is skipped and Font keeps all its old values.
    if (size != kShortFontSize && size != kLongFontSize) {
        Skip();
        return;
    }
    uint8_t item[kLongFontSize];
    InternalRead(item, size);
    tag_ready = false;
    reuse_current = false;
    Font.Style = UnpackFontStyle(item[4]);
    Font.Size = item[5];
    Font.Charset = item[6];
    if (size == kShortFontSize) {
        // An index outside the table leaves the old name, while the other fields are still taken.
        if (item[7] < kFacesRead) Font.Name = kFaceTable[item[7]];
    } else {
        const char* name = reinterpret_cast<const char*>(item + 7);
        Font.Name = AnsiToString(std::string_view(name, strnlen(name, kFaceNameField)));
    }
    Font.Color = Le32(item);
}

void TTaggedReader::GetFont(TBinTag tag, TFont& Font) {
    CheckTag(tag);
    GetFont(Font);
}

void TTaggedReader::GetStream(std::unique_ptr<TMemoryTaggedReader>& stream) {
    std::vector<uint8_t> bytes = GetBytes();
    if (stream)
        stream->SetRawData(std::move(bytes));
    else
        stream = std::make_unique<TMemoryTaggedReader>(std::move(bytes));
}

void TTaggedReader::GetStream(TBinTag tag, std::unique_ptr<TMemoryTaggedReader>& stream) {
    CheckTag(tag);
    GetStream(stream);
}

// When the window holds the whole item, stream borrows its bytes without a copy. It can then be
// read only while they last: a device reader overwrites its window at the next refill, and a
// memory reader's window is the data it was given. Otherwise stream owns a copy.
void TTaggedReader::GetStreamInPlace(TBinTag tag, TMemoryTaggedReader& stream) {
    CheckTag(tag);
    const size_t size = current.tag_size;
    if (m_buffer_size < size) {
        stream.SetRawData(GetBytes());
        return;
    }
    const uint8_t* data = m_buffer;
    Consume(size);
    stream.SetRawData(data, size);
}

void TTaggedReader::TransferTag(TTaggedWriter& writer) {
    if (!tag_ready) NextTag();
    const TBinTag tag = current.tag;
    const size_t size = current.tag_size;
    if (m_buffer_size >= size) {
        const uint8_t* data = m_buffer;
        Consume(size);
        writer.PutRaw(tag, data, size);
    } else {
        std::vector<uint8_t> bytes = GetBytes();
        writer.PutRaw(tag, bytes.data(), bytes.size());
    }
}

bool TTaggedReader::ContainsTag(TBinTag tag, const void* data, size_t data_size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (data_size < 2) return false;
    if (p[0] == tag) return true;
    return p[0] == TagLong && data_size >= 6 && p[1] == tag;
}

// The data is compared right behind a two-byte header, so a signature in the long form is not
// recognised.
bool TTaggedReader::ContainsSignature(const void* data, size_t data_size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return ContainsTag(TagSignature, data, data_size) && data_size >= 8 &&
           std::memcmp(p + 2, kSignatureItem + 2, 6) == 0;
}

// Walks the headers of one level without looking inside the data. Empty input passes. Tag 0 in a
// short header is refused, because the reader uses 0 for the end of the data.
bool TTaggedReader::VerifyTags(const void* data, size_t data_size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t pos = 0;
    while (pos < data_size) {
        size_t left = data_size - pos;
        size_t header, size;
        if (p[pos] == TagLong) {
            if (left < 6) return false;
            header = 6;
            size = Le32(p + pos + 2);
        } else {
            if (left < 2 || p[pos] == 0) return false;
            header = 2;
            size = p[pos + 1];
        }
        // left is at least header here, so the subtraction cannot wrap. For 5, 3 and three bytes,
        // left - header is 3 and the item fits; with two bytes it is 2 and the walk fails.
        if (size > left - header) return false;
        pos += header + size;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMemoryTaggedWriter

void TMemoryTaggedWriter::TFreeBlock::operator()(uint8_t* p) const noexcept { std::free(p); }

// Grown with realloc rather than by a new array and a copy, so that a large stream keeps its
// pages as it grows instead of being copied and faulted in again at every doubling.
void TMemoryTaggedWriter::Grow(size_t capacity) {
    void* grown = std::realloc(dynamicBuffer.get(), capacity);
    // On failure the old block is still owned and its bytes are intact. On success realloc has
    // already disposed of the old pointer, so it is released, not freed, before the new one is
    // taken.
    if (!grown) throw std::bad_alloc();
    (void)dynamicBuffer.release();
    dynamicBuffer.reset(static_cast<uint8_t*>(grown));
    dynamicBufferCapacity = capacity;
}

void TMemoryTaggedWriter::Write(const void* data, size_t size) {
    if (size == 0) return;
    KIV_ASSERT(dynamicBufferSize <= dynamicBufferCapacity);
    const size_t needed = dynamicBufferSize + size;
    // Room for twice the need is taken while writing goes on: with no block yet, a spill of 4,000
    // bytes reserves 8,000. After Finish only the exact need is taken, until Reset clears the
    // mode.
    if (dynamicBufferCapacity < needed) Grow(finishMode ? needed : 2 * needed);
    std::memcpy(dynamicBuffer.get() + dynamicBufferSize, data, size);
    dynamicBufferSize = needed;
}

void TMemoryTaggedWriter::Reset() {
    TTaggedWriter::Reset();
    finishMode = false;
    dynamicBuffer.reset();
    dynamicBufferSize = 0;
    dynamicBufferCapacity = 0;
}

void TMemoryTaggedWriter::Finish() {
    finishMode = true;
    Flush();
}

// The pointer lasts until the writer is next changed; Memory and MemorySize choose the same
// source, whichever is called first.
const uint8_t* TMemoryTaggedWriter::Memory() {
    // A stream that never spilled is read from the staging array directly.
    if (dynamicBufferSize == 0) return buffer;
    if (buffer_size > 0) Finish();
    return dynamicBuffer.get();
}

size_t TMemoryTaggedWriter::MemorySize() {
    if (dynamicBufferSize == 0) return static_cast<size_t>(buffer_size);
    if (buffer_size > 0) Finish();
    return dynamicBufferSize;
}

// Whether the byte array is still unassigned: room taken by Allocate counts, although nothing
// was written into it.
bool TMemoryTaggedWriter::IsEmpty() {
    Finish();
    return !dynamicBuffer;
}

std::vector<uint8_t> TMemoryTaggedWriter::ToByteArray() {
    Finish();
    const uint8_t* data = dynamicBuffer.get();
    return data ? std::vector<uint8_t>(data, data + dynamicBufferSize) : std::vector<uint8_t>();
}

std::string TMemoryTaggedWriter::RawDataObsolete() {
    const uint8_t* data = Memory();
    return std::string(reinterpret_cast<const char*>(data), MemorySize());
}

void TMemoryTaggedWriter::Allocate(size_t size) {
    if (size > dynamicBufferCapacity) Grow(size);
}

// ---------------------------------------------------------------------------------------------
// TMemoryTaggedReader

void TMemoryTaggedWriter::SetClipboard(uint32_t format) {
    const uint8_t* data = Memory();
    AppendClipboardMemory(format, data, MemorySize());
}

void TMemoryTaggedWriter::SetClipboardByFormatName(std::string_view formatName) {
    // An empty name gives format 0, and then nothing is placed.
    if (const uint32_t format = RegisterClipboardFormat(formatName)) SetClipboard(format);
}

size_t TMemoryTaggedReader::Read(void* dest, size_t size) {
    if (position >= size_) return 0;
    size_t n = std::min(size, size_ - position);
    std::memcpy(dest, data_ + position, n);
    position += n;
    return n;
}

// The window becomes everything left, without a copy, and position moves to the end so that Read
// does not deliver the same bytes twice.
void TMemoryTaggedReader::ReadBuffer() {
    m_buffer = data_ + position;
    m_buffer_size = size_ - position;
    position = size_;
}

void TMemoryTaggedReader::Reset() {
    TTaggedReader::Reset();
    position = 0;
}

void TMemoryTaggedReader::SetRawData(std::vector<uint8_t> data) {
    dynamicBuffer = std::move(data);
    data_ = dynamicBuffer.data();
    size_ = dynamicBuffer.size();
    Reset();
}

void TMemoryTaggedReader::SetRawData(const void* data, size_t size) {
    KIV_ASSERT(data || size == 0);
    // The caller keeps ownership of data, which must outlive the reading. The swap frees the block
    // held before, so data must not point into it.
    std::vector<uint8_t>().swap(dynamicBuffer);
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    Reset();
}

// ---------------------------------------------------------------------------------------------
// Devices

void TStreamTaggedWriter::SetStream(QIODevice* StreamToSet) {
    if (StreamToSet == stream) return;
    // Staged items belong to the old device and must reach it before the switch.
    Flush();
    stream = StreamToSet;
}

void TStreamTaggedWriter::Write(const void* data, size_t size) {
    KIV_ASSERT(stream);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        qint64 written = stream->write(p, static_cast<qint64>(size));
        // A device may take part of the data, and the loop goes on with the rest; 0 counts as a
        // failure, as the loop might otherwise never end.
        if (written <= 0) throw EStreamError("Stream write error: " + stream->errorString().toStdString());
        p += written;
        size -= static_cast<size_t>(written);
    }
}

size_t TStreamTaggedReader::Read(void* dest, size_t size) {
    KIV_ASSERT(stream);
    qint64 got = stream->read(static_cast<char*>(dest), static_cast<qint64>(size));
    if (got < 0) throw EStreamError("Stream read error: " + stream->errorString().toStdString());
    return static_cast<size_t>(got);
}

// Reads ahead of the item being parsed, so the device's own position may lie past it; reading the
// device directly in between would miss the bytes already in the window.
void TStreamTaggedReader::ReadBuffer() {
    m_buffer = buffer;
    m_buffer_size = Read(buffer, sizeof buffer);
}

}  // namespace kiv
