// Texts, memory blocks, HTML fragments and spreadsheet XML on the clipboard, and a tagged reader
// over the clipboard's data of one format. Every read takes a copy of the format's bytes at once,
// so nothing here keeps the clipboard from other programs. Failures to reach the clipboard leave
// it untouched; the reads then answer empty. GUI thread only.
#pragma once

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clip/Clipboard.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

using platform::clip::CF_LOCALE;
using platform::clip::CF_TEXT;
using platform::clip::CF_UNICODETEXT;

// The number of a clipboard format name for this process; the same name always the same number,
// 0 for an empty name.
uint32_t RegisterClipboardFormat(std::string_view name);
// The MIME type that carries a format of ours, for data placed or read through QMimeData; empty for
// a number nobody registered.
QString ClipboardMimeType(uint32_t format);

// The names of the two registered formats every caller shares.
inline constexpr std::string_view kHtmlFormatName = "HTML Format";
inline constexpr std::string_view kXmlSpreadsheetFormatName = "XML Spreadsheet";

// On an open session: size 0 offers the format for rendering on demand (the session's render),
// otherwise places a copy of the bytes. A refused block is logged.
void AppendClipboardBuffer(platform::clip::TClipSession& session, uint32_t format, const void* data, size_t size,
                           platform::clip::TRenderFormat render = {});
// Opens, places the block beside the formats this process placed, closes.
void AppendClipboardMemory(uint32_t format, const void* data, size_t size);
// Opens, empties, places the block, closes.
void ReplaceClipboardMemory(uint32_t format, const void* data, size_t size);
void ReplaceClipboardBuffer(uint32_t format, const void* data, size_t size);
// Places format 16 with the user's default locale identifier (kept beside the other formats).
void SetClipboardLocale();
void ClearClipboard();
// Text (UTF-8) under 13 with its zero character, under 1 in Windows-1251 with its zero byte, and
// 16; also offered as UTF-8 text to other programs.
void AppendClipboardText(std::string_view text);
void ReplaceClipboardText(std::string_view text);
// The fragment (UTF-8) under "HTML Format" in the clipboard's HTML layout, and bare as text/html.
void AppendClipboardHtml(std::string_view html);
// The XML text (UTF-8) under "XML Spreadsheet", no terminating zero.
void AppendClipboardXMLSpreadsheet(std::string_view xml);

// The format-1 bytes up to their zero, or empty.
std::string GetClipboardAnsiText();
// The format-13 text when offered, else the format-1 text read as Windows-1251 (UTF-8 either way).
std::string GetRawClipboardText();
// GetRawClipboardText without leading characters below U+0020 and trailing ones up to U+0020.
std::string GetClipboardText();
// The stream is emptied, then, when the format has data, holds all of it positioned at 0.
void GetClipboardMemoryStream(uint32_t format, QBuffer& stream);
// True when the format holds at least size bytes; then exactly size bytes are copied.
bool GetClipboardMemoryBuffer(uint32_t format, void* buffer, size_t size);

// Reads the tagged data of one clipboard format from a copy taken when the format is set.
class TClipboardTaggedReader : public TTaggedReader {
public:
    explicit TClipboardTaggedReader(uint32_t AFormat);
    ~TClipboardTaggedReader() override;

    uint32_t Format() const { return mFormat; }
    // Takes a copy of the format's bytes now (none when absent) and starts reading them.
    void SetFormat(uint32_t format);
    void Clear();
    bool IsEmpty() const { return memory.empty(); }

    size_t Read(void* dest, size_t size) override;
    void ReadBuffer() override;
    void Reset() override;

private:
    uint32_t mFormat = 0;
    std::vector<uint8_t> memory;  // the copy of the format's bytes
    size_t position = 0;
};

}  // namespace kiv
