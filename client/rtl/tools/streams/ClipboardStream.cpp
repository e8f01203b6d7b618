/*
 * Puts data on the clipboard and reads it back through platform::clip. Writers open a session,
 * pass their data to AppendClipboardBuffer and close it; the keep flag decides whether the earlier
 * contents stay. They return no result: text writing logs a clipboard that cannot be opened, the
 * other writers just do nothing. Readers go through ReadBytes, so an absent, unreadable or
 * oversized format looks like empty data. TClipboardTaggedReader takes one such copy and reads
 * from it in memory.
 */
#include "rtl/tools/streams/ClipboardStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text/CodePages.h"
#include "rtl/tools/streams/StringBuilder.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace clip = platform::clip;

namespace {

// The locale identifier that stands for the user's default locale.
constexpr uint32_t kLocaleUserDefault = 0x0400;

QByteArray Bytes(const void* data, size_t size) { return QByteArray(static_cast<const char*>(data), qsizetype(size)); }

// The terminator counts as data: "ab" gives 6 bytes and an empty text 2, so the size is never 0,
// which AppendClipboardBuffer would take for a delayed format.
QByteArray UnicodeWithZero(std::string_view text) {
    std::u16string wide = platform::Utf8ToUtf16(text);
    wide.push_back(u'\0');
    return Bytes(wide.data(), wide.size() * 2);
}

QByteArray AnsiWithZero(std::string_view text) {
    const std::u16string wide = platform::Utf8ToUtf16(text);
    // Windows-1251 has one byte per character, so one byte per UTF-16 unit is room enough. If the
    // conversion yields nothing, only the terminator is left.
    std::string ansi(wide.size(), '\0');
    const int n = platform::WideToMultiByte(1251, wide, ansi.data(), int(ansi.size()));
    ansi.resize(n > 0 ? size_t(n) : 0);
    ansi.push_back('\0');
    return Bytes(ansi.data(), ansi.size());
}

// Runs fill on an open session and closes it; nothing when the clipboard cannot be opened.
template <class F>
void WithClipboard(bool keep, F fill) {
    clip::TClipSession session;
    std::string error;
    if (!session.Open(keep, error)) return;
    fill(session);
    session.Close(error);
}

void PutText(bool keep, std::string_view text) {
    clip::TClipSession session;
    std::string error;
    if (!session.Open(keep, error)) {
        Put(TLogLevel::INFO, "(SetClipboardText()): НЕВОЗМОЖНО ОТКРЫТЬ CLIPBOARD: " + error);
        return;
    }
    // All three formats go into one session: with keep false, a second session would drop what the
    // first had put.
    const QByteArray unicode = UnicodeWithZero(text), ansi = AnsiWithZero(text);
    AppendClipboardBuffer(session, CF_UNICODETEXT, unicode.constData(), size_t(unicode.size()));
    AppendClipboardBuffer(session, CF_TEXT, ansi.constData(), size_t(ansi.size()));
    AppendClipboardBuffer(session, CF_LOCALE, &kLocaleUserDefault, sizeof kLocaleUserDefault);
    if (!session.Close(error)) Put(TLogLevel::INFO, "(SetClipboardText()): НЕВОЗМОЖНО ЗАКРЫТЬ CLIPBOARD: " + error);
}

// The bytes of the format; empty when absent, unreadable or too large (logged).
QByteArray ReadBytes(uint32_t format) {
    QByteArray data;
    if (clip::ReadFormat(format, data) == clip::TReadResult::TooLarge)
        PutFmt(TLogLevel::INFO, "Clipboard format %u is larger than %lld bytes and was not read", format,
               static_cast<long long>(clip::kMaxFormatSize));
    return data;
}

// An odd last byte is dropped: 5 bytes make 2 units. The text ends at the first zero unit, or with
// the data when there is none.
std::u16string Wide(const QByteArray& unicode) {
    std::u16string text(size_t(unicode.size()) / 2, u'\0');
    std::memcpy(text.data(), unicode.constData(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

uint32_t RegisterClipboardFormat(std::string_view name) { return clip::RegisterClipboardFormat(name); }

QString ClipboardMimeType(uint32_t format) { return clip::MimeTypeOf(format); }

// With size 0 the data is ignored and render is handed over to supply the bytes later. Otherwise
// the bytes are copied at once and render is not used. A refusal is only logged, so the caller
// goes on with its other formats.
void AppendClipboardBuffer(clip::TClipSession& session, uint32_t format, const void* data, size_t size,
                           clip::TRenderFormat render) {
    const bool placed =
        size == 0 ? session.PutDelayed(format, std::move(render)) : session.Put(format, Bytes(data, size));
    if (!placed) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "format %u of %zu bytes refused", format, size);
        Put(TLogLevel::INFO, std::string("(AppendClipboardBuffer()): НЕВОЗМОЖНО УСТАНОВИТЬ CLIPBOARD DATA: ") + reason);
    }
}

void AppendClipboardMemory(uint32_t format, const void* data, size_t size) {
    WithClipboard(true, [&](clip::TClipSession& s) { AppendClipboardBuffer(s, format, data, size); });
}

void ReplaceClipboardMemory(uint32_t format, const void* data, size_t size) {
    WithClipboard(false, [&](clip::TClipSession& s) { AppendClipboardBuffer(s, format, data, size); });
}

void ReplaceClipboardBuffer(uint32_t format, const void* data, size_t size) {
    ReplaceClipboardMemory(format, data, size);
}

void SetClipboardLocale() {
    WithClipboard(true, [](clip::TClipSession& s) {
        AppendClipboardBuffer(s, CF_LOCALE, &kLocaleUserDefault, sizeof kLocaleUserDefault);
    });
}

void ClearClipboard() {
    WithClipboard(false, [](clip::TClipSession&) {});
}

void AppendClipboardText(std::string_view text) { PutText(true, text); }

void ReplaceClipboardText(std::string_view text) { PutText(false, text); }

void AppendClipboardHtml(std::string_view html) {
    const std::string layout = HtmlClipboardLayout(html);
    WithClipboard(true, [&](clip::TClipSession& s) {
        AppendClipboardBuffer(s, RegisterClipboardFormat(kHtmlFormatName), layout.data(), layout.size());
        s.PutMime(QStringLiteral("text/html"), Bytes(html.data(), html.size()));
    });
}

void AppendClipboardXMLSpreadsheet(std::string_view xml) {
    AppendClipboardMemory(RegisterClipboardFormat(kXmlSpreadsheetFormatName), xml.data(), xml.size());
}

std::string GetClipboardAnsiText() {
    const QByteArray data = ReadBytes(CF_TEXT);
    // The data may lack a terminator, so the search for it stops at the data's size. The bytes are
    // returned unconverted.
    return std::string(data.constData(), strnlen(data.constData(), size_t(data.size())));
}

std::string GetRawClipboardText() {
    const QByteArray unicode = ReadBytes(CF_UNICODETEXT);
    // Any Unicode data wins, even a lone terminator, which gives an empty text; CF_TEXT is tried
    // only when there are no Unicode bytes at all.
    if (!unicode.isEmpty()) return platform::Utf16ToUtf8(Wide(unicode));
    const std::string ansi = GetClipboardAnsiText();
    std::u16string wide(ansi.size(), u'\0');
    const int n = platform::MultiByteToWide(1251, ansi, wide.data(), int(wide.size()));
    wide.resize(n > 0 ? size_t(n) : 0);
    return platform::Utf16ToUtf8(wide);
}

std::string GetClipboardText() {
    const std::u16string text = platform::Utf8ToUtf16(GetRawClipboardText());
    // The ends are trimmed differently: leading control characters go but leading spaces stay,
    // while both go at the end. "\r\n  a \r\n" becomes "  a".
    size_t first = 0, last = text.size();
    while (first < last && text[first] < 0x20) ++first;
    while (last > first && text[last - 1] <= 0x20) --last;
    return platform::Utf16ToUtf8(std::u16string_view(text).substr(first, last - first));
}

void GetClipboardMemoryStream(uint32_t format, QBuffer& stream) {
    // QBuffer ignores setData while it is open, so it has to be closed first.
    if (stream.isOpen()) stream.close();
    stream.setData(ReadBytes(format));
    stream.open(QIODevice::ReadWrite);
    stream.seek(0);
}

// Copies the first size bytes and ignores the rest of longer data. With fewer bytes there, or
// none, it returns false and leaves buffer untouched.
bool GetClipboardMemoryBuffer(uint32_t format, void* buffer, size_t size) {
    const QByteArray data = ReadBytes(format);
    if (data.isEmpty() || size_t(data.size()) < size) return false;
    std::memcpy(buffer, data.constData(), size);
    return true;
}

// ---------------------------------------------------------------------------------------------

TClipboardTaggedReader::TClipboardTaggedReader(uint32_t AFormat) { SetFormat(AFormat); }

TClipboardTaggedReader::~TClipboardTaggedReader() { Clear(); }

void TClipboardTaggedReader::SetFormat(uint32_t format) {
    Clear();
    mFormat = format;
    const QByteArray data = ReadBytes(format);
    memory.assign(data.begin(), data.end());
    Reset();
}

void TClipboardTaggedReader::Clear() {
    std::vector<uint8_t>().swap(memory);
    position = 0;
    TTaggedReader::Reset();
}

size_t TClipboardTaggedReader::Read(void* dest, size_t size) {
    const size_t n = std::min(size, memory.size() - position);
    if (n) std::memcpy(dest, memory.data() + position, n);
    position += n;
    return n;
}

// Hands out the unread rest without copying: after a Read of 4 from 10 bytes m_buffer_size is 6,
// and 0 at the next call. m_buffer points into memory, so it must not be used once SetFormat or
// Clear has replaced that.
void TClipboardTaggedReader::ReadBuffer() {
    m_buffer = memory.data() + position;
    m_buffer_size = memory.size() - position;
    position = memory.size();
}

// Rewinds to the start of the copy already taken; the clipboard is not read again.
void TClipboardTaggedReader::Reset() {
    TTaggedReader::Reset();
    position = 0;
}

}  // namespace kiv
