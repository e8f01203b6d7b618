// Append-only text builders for texts made of many pieces: UTF-16 (TUnicodeStringBuilder) and
// 8-bit (TAnsiStringBuilder). Both grow in fixed chunks that are never moved while appending;
// the first chunk lives inside the builder, so short texts allocate nothing. The unit also
// writes a text in the "HTML Format" clipboard layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QIODevice;

namespace kiv {

inline constexpr size_t kStringChunkUnits = 32704;

// 8-bit text together with the code page its bytes are in.
struct TAnsiText {
    std::string_view bytes;
    int codePage = 1251;
};

namespace detail {

// The chunk list both builders share; units are UTF-16 code units or bytes.
template <class Unit>
class TChunkList {
public:
    struct Chunk {
        Chunk* next = nullptr;
        Unit data[kStringChunkUnits];
    };

    TChunkList() = default;
    TChunkList(const TChunkList&) = delete;
    TChunkList& operator=(const TChunkList&) = delete;
    ~TChunkList() { Clear(); }

    void Clear();
    void Append(const Unit* value, size_t count);
    size_t GetLength() const;
    bool IsEmpty() const { return last == &first && bufferCount == kStringChunkUnits; }
    // Each chunk's used part in order.
    template <class F>
    void ForEachPiece(F&& f) const {
        for (const Chunk* c = &first; c; c = c->next)
            f(c->data, c == last ? kStringChunkUnits - bufferCount : kStringChunkUnits);
    }
    std::basic_string<Unit> Joined() const;

private:
    Chunk first;
    Chunk* last = &first;
    Unit* buffer = first.data;
    size_t bufferCount = kStringChunkUnits;
};

}  // namespace detail

class TUnicodeStringBuilder {
public:
    TUnicodeStringBuilder() = default;

    // Frees every chunk after the first and starts again empty.
    void Clear() { chunks.Clear(); }

    TUnicodeStringBuilder& Append(const char16_t* value, size_t charCount) {
        chunks.Append(value, charCount);
        return *this;
    }
    TUnicodeStringBuilder& Append(std::u16string_view value) { return Append(value.data(), value.size()); }
    TUnicodeStringBuilder& Append(std::string_view utf8);
    TUnicodeStringBuilder& Append(const char* utf8) { return Append(std::string_view(utf8)); }
    TUnicodeStringBuilder& Append(int32_t value);
    // The general text of the value (FloatToStr): "." whatever the locale.
    TUnicodeStringBuilder& Append(double value);
    // Converted from its code page.
    TUnicodeStringBuilder& Append(TAnsiText value);
    TUnicodeStringBuilder& Append(const TUnicodeStringBuilder& other);
    // A node id: fixed notation, 15 significant digits, no decimals.
    TUnicodeStringBuilder& AppendID(double value);
    // printf directives; numbers with "." whatever the locale, %s takes UTF-8.
    TUnicodeStringBuilder& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    size_t GetLength() const { return chunks.GetLength(); }
    bool IsEmpty() const { return chunks.IsEmpty(); }
    std::u16string ToUnicodeString() const { return chunks.Joined(); }
    // As UTF-8.
    std::string ToString() const;

    // The text in codePage, in pieces of at most 1,024 units (a surrogate pair is never split
    // between two pieces); a piece the converter cannot place raises LastError.
    void SaveToStream(QIODevice* stream, int codePage) const;
    void SaveToStreamAnsi(QIODevice* stream) const;
    // The UTF-16LE code units, no byte-order mark.
    void SaveToStreamUnicode(QIODevice* stream) const;
    void SaveToHtmlUtf8ClipboardFormat(QIODevice* stream) const;

private:
    detail::TChunkList<char16_t> chunks;
};

class TAnsiStringBuilder {
public:
    TAnsiStringBuilder() = default;

    TAnsiStringBuilder& Append(const char* value, size_t valueLength) {
        chunks.Append(value, valueLength);
        return *this;
    }
    // Its bytes as they are.
    TAnsiStringBuilder& Append(TAnsiText value) { return Append(value.bytes.data(), value.bytes.size()); }
    // UTF-8 text converted to Windows-1251.
    TAnsiStringBuilder& Append(std::string_view utf8);
    TAnsiStringBuilder& Append(const char* utf8) { return Append(std::string_view(utf8)); }
    TAnsiStringBuilder& Append(int32_t value);
    TAnsiStringBuilder& Append(double value);
    TAnsiStringBuilder& AppendID(double value);

    size_t GetLength() const { return chunks.GetLength(); }
    bool IsEmpty() const { return chunks.IsEmpty(); }
    std::string ToAnsiString() const { return chunks.Joined(); }
    // Decoded from Windows-1251.
    std::u16string ToUnicodeString() const;
    std::string ToString() const;

    void SaveToStream(QIODevice* stream) const;
    void SaveToHtmlUtf8ClipboardFormat(QIODevice* stream) const;

private:
    detail::TChunkList<char> chunks;
};

// Wraps the UTF-8 bytes of source (read from its start) in the "HTML Format" clipboard layout:
// header with byte offsets, HTML prefix, the bytes, suffix; no zero byte at the end.
void Utf8StreamToHtmlUtf8ClipboardFormat(QIODevice* source, QIODevice* dest);
// The same layout around a UTF-8 fragment held in memory.
std::string HtmlClipboardLayout(std::string_view fragment);

}  // namespace kiv
