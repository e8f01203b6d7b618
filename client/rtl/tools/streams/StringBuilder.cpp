/*
 * Collects text in a linked list of fixed chunks, then joins it, re-encodes it or writes it to a
 * device. Numbers, ids and converted strings end as plain runs of units in the list, and the
 * outputs walk its pieces in order. The HTML output needs the fragment's byte count before its
 * first byte goes out, so the builders first turn their whole text into UTF-8 and hand that to the
 * shared layout function. Failed device writes raise EStreamError.
 */
#include "rtl/tools/streams/StringBuilder.h"

#include <QBuffer>
#include <QIODevice>
#include <QString>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace detail {

// Chunks after the first are on the heap; first is a member, so it is only reset, never deleted.
template <class Unit>
void TChunkList<Unit>::Clear() {
    for (Chunk* c = first.next; c;) {
        Chunk* next = c->next;
        delete c;
        c = next;
    }
    first.next = nullptr;
    last = &first;
    buffer = first.data;
    bufferCount = kStringChunkUnits;
}

// Keeps each chunk before last completely full, which GetLength and ForEachPiece rely on. A run
// that exactly fills the chunk leaves bufferCount at 0, and the next chunk is made only when
// another unit arrives.
template <class Unit>
void TChunkList<Unit>::Append(const Unit* value, size_t count) {
    while (count > bufferCount) {
        std::memcpy(buffer, value, bufferCount * sizeof(Unit));
        value += bufferCount;
        count -= bufferCount;
        // Allocated before it is linked: a failure leaves the text appended so far as it was.
        auto* chunk = new Chunk;
        last->next = chunk;
        last = chunk;
        buffer = chunk->data;
        bufferCount = kStringChunkUnits;
    }
    if (count == 0) return;
    std::memcpy(buffer, value, count * sizeof(Unit));
    buffer += count;
    bufferCount -= count;
}

// With a full first chunk and 100 units in the second, bufferCount is 32604, so the sum is 32704 +
// 32704 - 32604 = 32804.
template <class Unit>
size_t TChunkList<Unit>::GetLength() const {
    size_t n = 0;
    for (const Chunk* c = &first; c != last; c = c->next) n += kStringChunkUnits;
    return n + kStringChunkUnits - bufferCount;
}

template <class Unit>
std::basic_string<Unit> TChunkList<Unit>::Joined() const {
    std::basic_string<Unit> out;
    out.reserve(GetLength());
    ForEachPiece([&](const Unit* data, size_t n) { out.append(data, n); });
    return out;
}

// The member bodies are defined in this file and not in the header, so both unit types used by the
// builders must be instantiated here.
template class TChunkList<char16_t>;
template class TChunkList<char>;

}  // namespace detail

namespace {

constexpr size_t kPieceUnits = 1024;
// Room for the longest encoding of a unit (four bytes of UTF-8 for a pair, which is two units)
// and the converters' zero.
constexpr size_t kPieceBytes = kPieceUnits * 4 + 1;

void WriteAll(QIODevice* stream, const void* data, size_t size) {
    if (size == 0) return;
    if (stream->write(static_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw EStreamError("Stream write error: " + stream->errorString().toStdString());
}

// A node id as the builders write it.
std::string IdText(double value) {
    // Below 1e15 the value is rounded to a whole number in plain digits, so 1234 gives "1234" and
    // not an exponent; larger values, infinities and NaN go to FormatID.
    if (std::fabs(value) < 1e15 && std::isfinite(value)) return QString::number(value, 'f', 0).toStdString();
    return FormatID(value);
}

// Zero-padded to ten digits so the header's length does not depend on the numbers in it: 227
// becomes 0000000227.
std::string HtmlNumber(size_t n) {
    return QString::number(static_cast<qulonglong>(n)).rightJustified(10, u'0').toStdString();
}

constexpr std::string_view kHtmlPrefix =
    "\r\n<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</head>\r\n"
    "<body>\r\n<!--StartFragment-->";
constexpr std::string_view kHtmlSuffix = "<!--EndFragment-->\r\n</body>\r\n</html>";

std::string HtmlHeader(size_t fragmentSize) {
    constexpr size_t kHeader = 105;  // the header's own length with ten-digit numbers
    static_assert(kHtmlPrefix.size() == 122 && kHtmlSuffix.size() == 36);
    // For a 10-byte fragment, the HTML starts at 105, the fragment starts at 105 + 122 = 227 and
    // ends at 237, and the HTML ends at 237 + 36 = 273. The offsets count bytes from the start of
    // the header.
    const size_t startFragment = kHeader + kHtmlPrefix.size();
    std::string header = "Version:1.0\r\nStartHTML:" + HtmlNumber(kHeader) +
                         "\r\nEndHTML:" + HtmlNumber(startFragment + fragmentSize + kHtmlSuffix.size()) +
                         "\r\nStartFragment:" + HtmlNumber(startFragment) +
                         "\r\nEndFragment:" + HtmlNumber(startFragment + fragmentSize) + "\r\n";
    KIV_ASSERT(header.size() == kHeader);
    return header;
}

}  // namespace

// -------------------------------------------------------------------------------------------

TUnicodeStringBuilder& TUnicodeStringBuilder::Append(std::string_view utf8) {
    return Append(std::u16string_view(platform::Utf8ToUtf16(utf8)));
}

TUnicodeStringBuilder& TUnicodeStringBuilder::Append(int32_t value) { return Append(std::to_string(value)); }

TUnicodeStringBuilder& TUnicodeStringBuilder::Append(double value) { return Append(FloatToStr(value)); }

TUnicodeStringBuilder& TUnicodeStringBuilder::Append(TAnsiText value) {
    return Append(StringAToStringW(value.bytes, value.codePage));
}

TUnicodeStringBuilder& TUnicodeStringBuilder::Append(const TUnicodeStringBuilder& other) {
    // Appending to the list while walking it would keep extending the walk, so a builder added to
    // itself is first copied out.
    if (&other == this) return Append(std::u16string_view(other.ToUnicodeString()));
    other.chunks.ForEachPiece([&](const char16_t* data, size_t n) { chunks.Append(data, n); });
    return *this;
}

TUnicodeStringBuilder& TUnicodeStringBuilder::AppendID(double value) { return Append(IdText(value)); }

TUnicodeStringBuilder& TUnicodeStringBuilder::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);  // always the "C" number format
    va_end(args);
    return Append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

std::string TUnicodeStringBuilder::ToString() const { return platform::Utf16ToUtf8(ToUnicodeString()); }

// Re-cuts the chunks into pieces of up to 1,024 units, so a surrogate pair lying across two chunks
// is also joined before conversion.
void TUnicodeStringBuilder::SaveToStream(QIODevice* stream, int codePage) const {
    char16_t piece[kPieceUnits + 1];
    size_t filled = 0;
    char bytes[kPieceBytes];
    auto flush = [&](size_t n) {
        if (n == 0) return;
        const int written =
            platform::WideToMultiByte(codePage, std::u16string_view(piece, n), bytes, static_cast<int>(sizeof bytes));
        if (written <= 0) throw LastError("SaveToStream");
        WriteAll(stream, bytes, static_cast<size_t>(written));
    };
    chunks.ForEachPiece([&](const char16_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            piece[filled++] = data[i];
            if (filled < kPieceUnits) continue;
            // A high surrogate at the end of a piece waits for its partner in the next one.
            const bool pairStarts = piece[filled - 1] >= 0xD800 && piece[filled - 1] <= 0xDBFF;
            // With 1,024 units held and the last a high surrogate, 1,023 are written and that one
            // starts the next piece, leaving filled at 1.
            flush(pairStarts ? filled - 1 : filled);
            if (pairStarts) {
                piece[0] = piece[filled - 1];
                filled = 1;
            } else {
                filled = 0;
            }
        }
    });
    // Writes the remainder; a high surrogate at the very end of the text goes out here without a
    // partner, and an empty text writes nothing.
    flush(filled);
}

void TUnicodeStringBuilder::SaveToStreamAnsi(QIODevice* stream) const { SaveToStream(stream, kAnsiCodePage); }

void TUnicodeStringBuilder::SaveToStreamUnicode(QIODevice* stream) const {
    chunks.ForEachPiece([&](const char16_t* data, size_t n) { WriteAll(stream, data, n * sizeof(char16_t)); });
}

void TUnicodeStringBuilder::SaveToHtmlUtf8ClipboardFormat(QIODevice* stream) const {
    QBuffer utf8;
    utf8.open(QIODevice::ReadWrite);
    SaveToStream(&utf8, 65001);
    Utf8StreamToHtmlUtf8ClipboardFormat(&utf8, stream);
}

// -------------------------------------------------------------------------------------------

TAnsiStringBuilder& TAnsiStringBuilder::Append(std::string_view utf8) { return Append(TAnsiText{StringToAnsi(utf8)}); }

TAnsiStringBuilder& TAnsiStringBuilder::Append(int32_t value) { return Append(std::to_string(value)); }

TAnsiStringBuilder& TAnsiStringBuilder::Append(double value) { return Append(FloatToStr(value)); }

TAnsiStringBuilder& TAnsiStringBuilder::AppendID(double value) { return Append(IdText(value)); }

std::u16string TAnsiStringBuilder::ToUnicodeString() const { return platform::Utf8ToUtf16(ToString()); }

// Decoding piece by piece works because Windows-1251 uses one byte per character, so a chunk
// boundary cannot split one.
std::string TAnsiStringBuilder::ToString() const {
    std::string out;
    chunks.ForEachPiece([&](const char* data, size_t n) { out += cp1251ToString(std::string_view(data, n)); });
    return out;
}

void TAnsiStringBuilder::SaveToStream(QIODevice* stream) const {
    chunks.ForEachPiece([&](const char* data, size_t n) { WriteAll(stream, data, n); });
}

void TAnsiStringBuilder::SaveToHtmlUtf8ClipboardFormat(QIODevice* stream) const {
    const std::string utf8 = ToString();
    QBuffer source;
    // The data is set before opening, since QBuffer refuses setData while open.
    source.setData(utf8.data(), static_cast<qsizetype>(utf8.size()));
    source.open(QIODevice::ReadOnly);
    Utf8StreamToHtmlUtf8ClipboardFormat(&source, stream);
}

// -------------------------------------------------------------------------------------------

std::string HtmlClipboardLayout(std::string_view fragment) {
    std::string out = HtmlHeader(fragment.size());
    out.reserve(out.size() + kHtmlPrefix.size() + fragment.size() + kHtmlSuffix.size());
    out.append(kHtmlPrefix).append(fragment).append(kHtmlSuffix);
    return out;
}

void Utf8StreamToHtmlUtf8ClipboardFormat(QIODevice* source, QIODevice* dest) {
    const auto size = static_cast<size_t>(source->size());
    // The size is fixed here and promised in the header, so the loop below copies exactly that
    // many bytes, and a source that ends sooner raises instead of leaving the offsets wrong. What
    // was already written to dest stays there.
    const std::string header = HtmlHeader(size);
    WriteAll(dest, header.data(), header.size());
    WriteAll(dest, kHtmlPrefix.data(), kHtmlPrefix.size());
    source->seek(0);
    char block[16384];
    size_t copied = 0;
    while (copied < size) {
        const qint64 got = source->read(block, static_cast<qint64>(std::min(sizeof block, size - copied)));
        if (got <= 0) throw EStreamError("Stream read error: " + source->errorString().toStdString());
        WriteAll(dest, block, static_cast<size_t>(got));
        copied += static_cast<size_t>(got);
    }
    WriteAll(dest, kHtmlSuffix.data(), kHtmlSuffix.size());
}

}  // namespace kiv
