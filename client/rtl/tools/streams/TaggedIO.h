// The tagged binary format: the one serialisation of node content, settings, parameters,
// clipboard data and request bodies. A stream is a sequence of items; an item is a tag byte and
// its data, with a 2-byte header for up to 240 data bytes and a 6-byte header (255, tag, 32-bit
// length) above that. The network library writes and reads the same bytes with its own classes.
//
// Writers stage small items in an 8 KiB array and hand it to their sink in large pieces; readers
// parse straight from a read window. Everything read is outside input: a damaged or cut stream
// raises TaggedReaderException and never makes a reader read past its data or allocate a length
// the data does not hold.
#pragma once

#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/Streams.h"

class QIODevice;

namespace kiv {

static_assert(std::endian::native == std::endian::little,
              "tagged items are little-endian and are copied as they stand");

using TBinTag = uint8_t;           // any header byte
using TTag = uint8_t;              // 1..149: tags that callers choose for their own fields
using TSysTag = uint8_t;           // 150..255: the system tags below
using TTagSet = std::bitset<150>;  // a set of TTag

inline constexpr uint8_t TagLong = 255;         // first byte of a long header
inline constexpr uint32_t kShortItemMax = 240;  // most data bytes of a short item
inline constexpr size_t kTaggedBufferSize = 8192;
using TBufArray = uint8_t[kTaggedBufferSize];

// System tags
inline constexpr TBinTag TagEof = 0;
inline constexpr TSysTag TagKivoraMTDSignature = 150;
inline constexpr TSysTag TagNodeRef = 151;
inline constexpr TSysTag TagDatamodel = 152;
inline constexpr TSysTag TagInputParameters = 153;
inline constexpr TSysTag TagControlParameter = 157;
inline constexpr TSysTag TagDatasourceFieldRef = 159;
inline constexpr TSysTag TagDatasourceFieldNamespace = 162;
inline constexpr TSysTag TagFieldRef = 163;
inline constexpr TSysTag TagExtendedStream = 166;
inline constexpr TSysTag TagSignature = 201;
inline constexpr TSysTag TagStream = 202;

// The data of the signature item: "tio", a zero byte, version 1.0.
struct TSignature {
    char Magic[4];
    uint8_t major_version;
    uint8_t minor_version;
};
static_assert(sizeof(TSignature) == 6);

// The header of the current item.
struct TTagInfo {
    TBinTag tag = 0;
    uint32_t tag_size = 0;
};

// ---------------------------------------------------------------------------------------------
// Fonts as the font item stores them

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = std::bitset<4>;  // indexed by TFontStyle

struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;         // points
    uint8_t Charset = 1;  // DEFAULT_CHARSET
    TFontStyles Style;
    uint32_t Color = 0x80000008u;  // clWindowText
};

uint8_t PackFontStyle(TFontStyles style);
TFontStyles UnpackFontStyle(uint8_t style);

// One whole item: the short form up to 240 data bytes, else the long form. Tag 255, which a
// short header cannot carry, always takes the long form (here and in every writer).
std::vector<uint8_t> MakeTag(TBinTag tag, const void* data, size_t size);

// ---------------------------------------------------------------------------------------------

// The data broke off inside an item, failed a getter's tag or size check, or is not a tagged
// stream at all.
class TaggedReaderException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TaggedReaderException"; }
};

class TMemoryTaggedWriter;
class TMemoryTaggedReader;

class TTaggedWriter {
public:
    TTaggedWriter() = default;
    TTaggedWriter(const TTaggedWriter&) = delete;
    TTaggedWriter& operator=(const TTaggedWriter&) = delete;
    virtual ~TTaggedWriter() = default;

    // Hands bytes to the sink.
    virtual void Write(const void* data, size_t size) = 0;
    // Drops the staged bytes unwritten.
    virtual void Reset();

    // One item with the given data; every other Put ends here.
    void PutRaw(TBinTag tag, const void* ItData, size_t Data_Size);

    void PutEmpty(TBinTag tag) { PutRaw(tag, nullptr, 0); }
    void PutEmptyDepricated(TBinTag tag) { PutEmpty(tag); }
    void PutEmptyIf(TBinTag tag, bool condition) {
        if (condition) PutEmpty(tag);
    }
    void PutInt(TBinTag tag, int32_t Value) { PutRaw(tag, &Value, 4); }
    void PutIntDepricated(TBinTag tag, int32_t Value) { PutInt(tag, Value); }
    void PutIntIf(TBinTag tag, int32_t Value, int32_t DefValue) {
        if (Value != DefValue) PutInt(tag, Value);
    }
    void PutUint(TBinTag tag, uint32_t Value) { PutRaw(tag, &Value, 4); }
    void PutInt64(TBinTag tag, int64_t Value) { PutRaw(tag, &Value, 8); }
    void PutInt64If(TBinTag tag, int64_t Value, int64_t DefValue) {
        if (Value != DefValue) PutInt64(tag, Value);
    }
    // An empty item tag1, then an integer item tag2.
    void PutInt2(TBinTag tag1, TBinTag tag2, int32_t value) {
        PutEmpty(tag1);
        PutInt(tag2, value);
    }
    void PutInt2If(TBinTag tag1, TBinTag tag2, int32_t value, int32_t defValue) {
        if (value != defValue) PutInt2(tag1, tag2, value);
    }
    void PutDouble(TBinTag tag, double Value) { PutRaw(tag, &Value, 8); }
    // Written when the ordered comparison tells the values apart, so never for a NaN.
    void PutDoubleIf(TBinTag tag, double Value, double DefValue) {
        if (Value < DefValue || Value > DefValue) PutDouble(tag, Value);
    }
    void PutDouble2(TBinTag tag1, TBinTag tag2, double value) {
        PutEmpty(tag1);
        PutDouble(tag2, value);
    }
    void PutDouble2If(TBinTag tag1, TBinTag tag2, double value, double defValue) {
        if (value < defValue || value > defValue) PutDouble2(tag1, tag2, value);
    }
    void PutBool(TBinTag tag, bool Value) {
        uint8_t b = Value ? 1 : 0;
        PutRaw(tag, &b, 1);
    }
    void PutByteIf(TBinTag tag, uint8_t Value, uint8_t DefValue) {
        if (Value != DefValue) PutRaw(tag, &Value, 1);
    }
    void PutColor(TBinTag tag, uint32_t Value) { PutRaw(tag, &Value, 4); }
    void PutColorIf(TBinTag tag, uint32_t Value, uint32_t defValue) {
        if (Value != defValue) PutColor(tag, Value);
    }
    // A set of 0..31: bit i is element i.
    void PutSet(TBinTag tag, uint32_t set) { PutRaw(tag, &set, 4); }
    void PutSetIf(TBinTag tag, uint32_t set) {
        if (set != 0) PutSet(tag, set);
    }
    // 8-bit text, unchanged.
    void PutAnsi(TBinTag tag, std::string_view text) { PutRaw(tag, text.data(), text.size()); }
    void PutAnsiIf(TBinTag tag, std::string_view text) {
        if (!text.empty()) PutAnsi(tag, text);
    }
    // UTF-16 text in the system's ANSI code page (1251).
    void PutAnsi(TBinTag tag, std::u16string_view text);
    void PutAnsiIf(TBinTag tag, std::u16string_view text) {
        if (!text.empty()) PutAnsi(tag, text);
    }
    // UTF-16LE code units.
    void PutUnicode(TBinTag tag, std::u16string_view text) { PutRaw(tag, text.data(), text.size() * 2); }
    void PutUnicodeIf(TBinTag tag, std::u16string_view Value, std::u16string_view DefValue) {
        if (Value != DefValue) PutUnicode(tag, Value);
    }
    // A UTF-8 text in the compact form.
    void PutString(TBinTag tag, std::string_view value);
    void PutStringIf(TBinTag tag, std::string_view value, std::string_view defValue) {
        if (value != defValue) PutString(tag, value);
    }
    void PutIntArray(TBinTag tag, std::span<const int32_t> values) { PutRaw(tag, values.data(), values.size_bytes()); }
    void PutBytes(TBinTag tag, std::span<const uint8_t> bytes) { PutRaw(tag, bytes.data(), bytes.size()); }
    void SysPutBytes(TBinTag tag, std::span<const uint8_t> bytes) { PutBytes(tag, bytes); }
    void PutBytesIf(TBinTag tag, std::span<const uint8_t> bytes) {
        if (!bytes.empty()) PutBytes(tag, bytes);
    }
    void PutFont(TBinTag tag, const TFont& Value);

    void PutNodeRef(double nodeId) { PutDouble(TagNodeRef, nodeId); }
    // When nodeId is neither 0 nor a NaN: an empty item tag, then the node reference.
    void PutNodeRefIf(TBinTag tag, double nodeId) {
        if (nodeId < 0 || nodeId > 0) {
            PutEmpty(tag);
            PutNodeRef(nodeId);
        }
    }
    void PutFieldRef(int32_t fieldId) { PutInt(TagFieldRef, fieldId); }
    void PutFieldRefIf(TBinTag tag, int32_t fieldId) {
        if (fieldId != 0) {
            PutEmpty(tag);
            PutFieldRef(fieldId);
        }
    }
    void PutDatasourceFieldRef(int32_t fieldId) { PutInt(TagDatasourceFieldRef, fieldId); }
    void PutDatasourceFieldNamespace(int32_t fieldId) { PutInt(TagDatasourceFieldNamespace, fieldId); }
    void PutControlParameter(std::string_view value) { PutAnsi(TagControlParameter, value); }
    void PutKivoraMTDSignature() { PutEmpty(TagKivoraMTDSignature); }
    void PutTagDatamodel() { PutEmpty(TagDatamodel); }
    void PutTagInputParameters() { PutEmpty(TagInputParameters); }
    void PutTagEof() { PutEmpty(TagEof); }
    void PutSignature();

    // Everything written so far to a memory writer, as one item (202 unless a tag is given).
    void PutStream(TMemoryTaggedWriter& stream) { PutStream(TagStream, stream); }
    void PutStream(TBinTag tag, TMemoryTaggedWriter& stream);
    void SysPutStream(TMemoryTaggedWriter& stream) { PutStream(stream); }
    void SysPutStream(TBinTag tag, TMemoryTaggedWriter& stream) { PutStream(tag, stream); }
    void PutStream(std::span<const uint8_t> bytes) { PutBytes(TagStream, bytes); }
    // The input-parameters marker, then the parameters' stream.
    void PutInputParameters(TMemoryTaggedWriter& stream) {
        PutTagInputParameters();
        PutStream(stream);
    }
    void PutInputParameters(std::span<const uint8_t> bytes) {
        PutTagInputParameters();
        PutStream(bytes);
    }
    // When the stream holds anything: an empty item tag, then the stream.
    void PutNonEmptyStreamAs(TBinTag tag, TMemoryTaggedWriter& stream);
    void PutNonEmptyExtendedStream(TMemoryTaggedWriter& stream) { PutNonEmptyStreamAs(TagExtendedStream, stream); }

    // Hands the staged bytes to Write.
    void Flush();

protected:
    TBufArray buffer;
    int32_t buffer_size = 0;

private:
    void PutRawSlow(TBinTag tag, const void* data, size_t size);
};

class TTaggedReader {
public:
    TTaggedReader() = default;
    TTaggedReader(const TTaggedReader&) = delete;
    TTaggedReader& operator=(const TTaggedReader&) = delete;
    virtual ~TTaggedReader() = default;

    // Copies up to size bytes from the source past the window; 0 at the end of the data.
    virtual size_t Read(void* dest, size_t size) = 0;
    // Refills the window; an empty window at the end of the data.
    virtual void ReadBuffer() = 0;
    // Empties the window and forgets the current item.
    virtual void Reset();

    // Advances to the next item (skipping what is left of the current one) and returns its tag;
    // 0 at the end of the data or at an end item, again and again.
    TBinTag NextTag();
    TBinTag NextTag(TTagInfo& Info) {
        TBinTag t = NextTag();
        Info = current;
        return t;
    }
    bool Next() { return NextTag() != 0; }
    // Of the current item; the next header is read first when no item is current.
    TBinTag CurrentTag() {
        if (!tag_ready) NextTag();
        return current.tag;
    }
    uint32_t CurrentTagSize() {
        if (!tag_ready) NextTag();
        return current.tag_size;
    }
    // The next NextTag returns the current item again without reading.
    void TagBack() {
        KIV_ASSERT(tag_ready);
        reuse_current = true;
    }

    // Reads and checks the signature item.
    void GetSignature();

    // The current item's data, which must be exactly Data_Size bytes (and carry the tag).
    void GetRaw(void* ItData, size_t Data_Size);
    void GetRaw(TBinTag tag, void* ItData, size_t Data_Size);
    // At most Max_Size bytes: a shorter item is zero-filled to Max_Size, a longer one cut.
    void GetEx(void* ItData, size_t Max_Size);
    void GetEx(TBinTag tag, void* ItData, size_t Max_Size);
    void GetEmpty(TBinTag tag) { GetRaw(tag, nullptr, 0); }

    int32_t GetInt() { return GetFixed<int32_t>(); }
    int32_t GetInt(TBinTag tag) { return GetFixed<int32_t>(tag); }
    void GetInt(int32_t& Value) { Value = GetInt(); }
    void GetInt(TBinTag tag, int32_t& Value) { Value = GetInt(tag); }
    uint32_t GetUint() { return GetFixed<uint32_t>(); }
    uint32_t GetUint(TBinTag tag) { return GetFixed<uint32_t>(tag); }
    void GetUint(uint32_t& Value) { Value = GetUint(); }
    void GetUint(TBinTag tag, uint32_t& Value) { Value = GetUint(tag); }
    void GetUInt16(uint16_t& Value) { Value = GetFixed<uint16_t>(); }
    uint8_t GetByte() { return GetFixed<uint8_t>(); }
    int64_t GetInt64() { return GetFixed<int64_t>(); }
    int64_t GetInt64(TBinTag tag) { return GetFixed<int64_t>(tag); }
    double GetDouble() { return GetFixed<double>(); }
    double GetDouble(TBinTag tag) { return GetFixed<double>(tag); }
    void GetDouble(double& Value) { Value = GetDouble(); }
    void GetDouble(TBinTag tag, double& Value) { Value = GetDouble(tag); }
    // Days since 1899-12-30.
    double GetTime() { return GetDouble(); }
    double GetTime(TBinTag tag) { return GetDouble(tag); }
    bool GetBool() { return GetFixed<uint8_t>() != 0; }
    bool GetBool(TBinTag tag) { return GetFixed<uint8_t>(tag) != 0; }
    // An empty item gives defVal, a 1-byte item its value; any other size fails.
    void GetBoolDef(bool& Value, bool defVal);
    uint32_t GetColor() { return GetUint(); }
    uint32_t GetColor(TBinTag tag) { return GetUint(tag); }
    uint32_t GetSet() { return GetUint(); }
    uint32_t GetSet(TBinTag tag) { return GetUint(tag); }

    // 8-bit text, unchanged.
    std::string GetAnsi();
    std::string GetAnsi(TBinTag tag);
    void GetAnsi(std::string& text) { text = GetAnsi(); }
    void GetAnsi(TBinTag tag, std::string& text) { text = GetAnsi(tag); }
    // UTF-16 text from the system's ANSI code page (1251).
    void GetAnsi(std::u16string& text);
    void GetAnsi(TBinTag tag, std::u16string& text);
    // UTF-16LE code units.
    void GetUnicode(std::u16string& text);
    void GetUnicode(TBinTag tag, std::u16string& text);
    // A compact text as UTF-8.
    std::string GetString();
    std::string GetString(TBinTag tag);
    void GetString(std::string& value) { value = GetString(); }
    std::vector<int32_t> GetIntArray();
    std::vector<int32_t> GetIntArray(TBinTag tag);
    std::vector<double> GetDoubleArray();
    std::vector<double> GetDoubleArray(TBinTag tag);
    std::vector<uint8_t> GetBytes();
    std::vector<uint8_t> GetBytes(TBinTag tag);
    void GetBytes(std::vector<uint8_t>& bytes) { bytes = GetBytes(); }
    // A font item; an item of another size is skipped and leaves Font as it was.
    void GetFont(TFont& Font);
    void GetFont(TBinTag tag, TFont& Font);
    // The data as a nested stream: a reader already there is given the new bytes, else one is made.
    void GetStream(std::unique_ptr<TMemoryTaggedReader>& stream);
    void GetStream(TBinTag tag, std::unique_ptr<TMemoryTaggedReader>& stream);
    // The same without a copy where the window holds all the data: stream then reads the bytes
    // where they lie, which stay valid until this reader reads again or goes. Nested records (a
    // form's controls in their containers) are read so, each level inside the one around it.
    void GetStreamInPlace(TBinTag tag, TMemoryTaggedReader& stream);

    // Copies the current item, tag and data, to a writer.
    void TransferTag(TTaggedWriter& writer);
    // Discards the data of the current item (of the next one when none is current).
    void Skip();
    void SkipBytes(size_t n);

    // The checks of the getters; each raises TaggedReaderException and leaves the item current,
    // so a caller that catches it can still Skip. The header is read first when none is current.
    void CheckTag(TBinTag tag, size_t size);
    void CheckTag(TBinTag tag);
    void CheckTagSize(size_t size);
    // The data must be a whole number of units of that size.
    void CheckTagSizeMultiple(size_t unit);

    // Tests on raw bytes.
    static bool ContainsTag(TBinTag tag, const void* data, size_t data_size);
    static bool ContainsTag(TBinTag tag, std::span<const uint8_t> data) {
        return ContainsTag(tag, data.data(), data.size());
    }
    static bool ContainsSignature(const void* data, size_t data_size);
    static bool ContainsSignature(std::span<const uint8_t> data) { return ContainsSignature(data.data(), data.size()); }
    // The bytes parse into whole items, up to their very end.
    static bool VerifyTags(const void* data, size_t data_size);
    static bool VerifyTags(std::span<const uint8_t> data) { return VerifyTags(data.data(), data.size()); }

protected:
    // n bytes from the window and then from Read; the data ending first raises.
    void InternalRead(void* dest, size_t n);
    TBinTag AltNextTag();

    TTagInfo current;
    bool tag_ready = false;             // the current item's header is read, its data not yet
    bool reuse_current = false;         // after TagBack
    const uint8_t* m_buffer = nullptr;  // the next unread byte of the window
    size_t m_buffer_size = 0;           // bytes left in the window

private:
    TBinTag NextTagSlow();
    void ParseHeaderFromWindow();
    void Consume(size_t n) {
        m_buffer += n;
        m_buffer_size -= n;
        tag_ready = false;
        reuse_current = false;
    }
    void GetRawRest(void* ItData, size_t Data_Size);
    template <class Bytes>
    void ReadData(Bytes& out);
    template <class Items>
    Items ReadItems();

    template <class T>
    T GetFixed() {
        T v;
        GetRaw(&v, sizeof v);
        return v;
    }
    template <class T>
    T GetFixed(TBinTag tag) {
        T v;
        GetRaw(tag, &v, sizeof v);
        return v;
    }
};

// ---------------------------------------------------------------------------------------------
// Memory and device variants

// Collects a stream in memory. Up to 8 KiB stays in the staging array and allocates nothing;
// beyond that the stream spills into a heap block that grows in place where the heap can.
class TMemoryTaggedWriter : public TTaggedWriter {
public:
    TMemoryTaggedWriter() = default;
    // Later items are appended after a copy of the given bytes.
    static TMemoryTaggedWriter FromExistingTaggedData(std::span<const uint8_t> AExistingTaggedData) {
        return TMemoryTaggedWriter(AExistingTaggedData);
    }

    void Write(const void* data, size_t size) override;
    void Reset() override;

    // The collected bytes; valid until the next write.
    const uint8_t* Memory();
    size_t MemorySize();
    // Moves what is staged into the byte array; true while there is none (nothing spilled and
    // nothing allocated in advance).
    bool IsEmpty();
    std::vector<uint8_t> ToByteArray();
    std::string RawDataObsolete();
    // Room for size bytes in advance.
    void Allocate(size_t size);
    // Puts the collected bytes on the clipboard under the format, beside the formats this process
    // placed there; by name registers the name first (an empty name does nothing).
    void SetClipboard(uint32_t format);
    void SetClipboardByFormatName(std::string_view formatName);

private:
    struct TFreeBlock {
        void operator()(uint8_t* p) const noexcept;
    };

    explicit TMemoryTaggedWriter(std::span<const uint8_t> existing) { Write(existing.data(), existing.size()); }
    void Finish();
    void Grow(size_t capacity);

    std::unique_ptr<uint8_t, TFreeBlock> dynamicBuffer;  // the spilled stream
    size_t dynamicBufferSize = 0;
    size_t dynamicBufferCapacity = 0;
    bool finishMode = false;  // grow exactly instead of doubling
};

// Reads a stream held in memory: its own copy of a byte array, or the caller's memory.
class TMemoryTaggedReader : public TTaggedReader {
public:
    TMemoryTaggedReader() = default;
    explicit TMemoryTaggedReader(std::vector<uint8_t> rawData) { SetRawData(std::move(rawData)); }
    // Reads the caller's bytes in place; they must outlive the reader.
    TMemoryTaggedReader(const void* data, size_t size) { SetRawData(data, size); }

    size_t Read(void* dest, size_t size) override;
    void ReadBuffer() override;
    void Reset() override;

    void SetRawData(std::vector<uint8_t> data);
    void SetRawData(const void* data, size_t size);
    std::span<const uint8_t> RawData() const { return {data_, size_}; }
    // The bytes not yet read, the current item's data among them.
    size_t Remaining() const { return m_buffer_size + (size_ - position); }

private:
    std::vector<uint8_t> dynamicBuffer;  // the data, when the reader holds its own copy
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t position = 0;  // the first byte not yet handed to the window
};

// Writes to a device (a file, a buffer); the owner flushes before it uses or closes the device.
class TStreamTaggedWriter : public TTaggedWriter {
public:
    explicit TStreamTaggedWriter(QIODevice* BaseStream) : stream(BaseStream) {}
    // Switching to another device flushes to the old one first.
    void SetStream(QIODevice* StreamToSet);
    QIODevice* Stream() const { return stream; }
    void Write(const void* data, size_t size) override;

private:
    QIODevice* stream;  // not owned
};

class TStreamTaggedReader : public TTaggedReader {
public:
    explicit TStreamTaggedReader(QIODevice* InputStream) : stream(InputStream) {}
    // Switches the device without a reset: bytes still in the window came from the old one.
    void SetStream(QIODevice* InputStream) { stream = InputStream; }
    QIODevice* Stream() const { return stream; }
    size_t Read(void* dest, size_t size) override;
    void ReadBuffer() override;

private:
    QIODevice* stream;  // not owned
    TBufArray buffer;
};

// Calls proc with a reader over bytes.
template <class F>
void WithTaggedReader(std::span<const uint8_t> bytes, F&& proc) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    std::forward<F>(proc)(reader);
}

// The bytes that proc writes; an exception of proc passes on.
template <class F>
std::vector<uint8_t> WithTaggedWriter(F&& proc) {
    TMemoryTaggedWriter writer;
    std::forward<F>(proc)(writer);
    return writer.ToByteArray();
}

// ---------------------------------------------------------------------------------------------
// The short paths, inline: they carry almost every item.

inline void TTaggedWriter::PutRaw(TBinTag tag, const void* ItData, size_t Data_Size) {
    if (Data_Size <= kShortItemMax && tag != TagLong &&
        static_cast<size_t>(buffer_size) + Data_Size + 2 <= kTaggedBufferSize) {
        uint8_t* p = buffer + buffer_size;
        p[0] = tag;
        p[1] = static_cast<uint8_t>(Data_Size);
        if (Data_Size) std::memcpy(p + 2, ItData, Data_Size);
        buffer_size += static_cast<int32_t>(Data_Size + 2);
    } else {
        PutRawSlow(tag, ItData, Data_Size);
    }
}

inline void TTaggedReader::ParseHeaderFromWindow() {
    const uint8_t* p = m_buffer;
    if (p[0] != TagLong) {
        current.tag = p[0];
        current.tag_size = p[1];
        m_buffer += 2;
        m_buffer_size -= 2;
    } else {
        current.tag = p[1];
        std::memcpy(&current.tag_size, p + 2, 4);
        m_buffer += 6;
        m_buffer_size -= 6;
    }
    tag_ready = true;
}

inline TBinTag TTaggedReader::NextTag() {
    if (!tag_ready && m_buffer_size >= 6) {
        ParseHeaderFromWindow();
        return current.tag;
    }
    return NextTagSlow();
}

inline void TTaggedReader::GetRaw(void* ItData, size_t Data_Size) {
    KIV_ASSERT(ItData || Data_Size == 0);
    if (!tag_ready) NextTag();
    if (current.tag_size == Data_Size && m_buffer_size >= Data_Size) {
        if (Data_Size) std::memcpy(ItData, m_buffer, Data_Size);
        Consume(Data_Size);
    } else {
        GetRawRest(ItData, Data_Size);
    }
}

inline void TTaggedReader::GetRaw(TBinTag tag, void* ItData, size_t Data_Size) {
    KIV_ASSERT(ItData || Data_Size == 0);
    if (!tag_ready) NextTag();
    if (current.tag == tag && current.tag_size == Data_Size && m_buffer_size >= Data_Size) {
        if (Data_Size) std::memcpy(ItData, m_buffer, Data_Size);
        Consume(Data_Size);
    } else {
        CheckTag(tag, Data_Size);
        GetRawRest(ItData, Data_Size);
    }
}

}  // namespace kiv
