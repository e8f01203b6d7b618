// The clipboard as the client sees it: numbered formats over Qt's clipboard and its MIME types.
// Format 13 is Unicode text (UTF-16LE bytes with their terminating zero), 1 is 8-bit text in
// Windows-1251 and 16 a locale identifier; every other number is a name registered for the
// process. Placing goes through a session (open, place formats, close), so that a set of formats
// reaches the clipboard at once; a session that appends starts from the formats this process has
// placed. A format may be placed without data and rendered only when someone asks for it.
// Every call runs on the GUI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform::clip {

constexpr uint32_t CF_TEXT = 1, CF_UNICODETEXT = 13, CF_LOCALE = 16;
// The first number given to a registered name.
constexpr uint32_t kFirstRegisteredFormat = 0xC000;
// Data of one format above this size is not read.
constexpr qsizetype kMaxFormatSize = qsizetype(256) << 20;

// The number of the name for this process: the same name (letter case and blanks against "-"
// aside) always gets the same number. 0 for an empty name.
uint32_t RegisterClipboardFormat(std::string_view name);
// The MIME type that carries the format; empty for a number nobody registered.
QString MimeTypeOf(uint32_t format);
// The format a MIME type carries; 0 when it carries none of ours.
uint32_t FormatOfMimeType(const QString& mimeType);

// Supplies the bytes of a format placed without data, when it is asked for; false places nothing.
using TRenderFormat = std::function<bool(uint32_t format, QByteArray& data)>;

class TClipContent;

// One opening of the clipboard. Nothing reaches the clipboard until Close.
class TClipSession {
public:
    TClipSession();
    ~TClipSession();
    TClipSession(const TClipSession&) = delete;
    TClipSession& operator=(const TClipSession&) = delete;

    // False, with the reason in error, when there is no clipboard (no GUI application or no
    // display). keep: start from the formats this process has on the clipboard now.
    bool Open(bool keep, std::string& error);
    // Forgets every format placed or kept so far.
    void Empty();
    // Places the bytes of a format (format 16 is accepted and dropped); false, placing nothing,
    // for a number nobody registered or bytes above kMaxFormatSize.
    bool Put(uint32_t format, const QByteArray& data);
    // Places bytes under a MIME type that carries no format number of ours.
    void PutMime(const QString& mimeType, const QByteArray& data);
    // Offers the format; its bytes come from render when someone asks for them. False as Put.
    bool PutDelayed(uint32_t format, TRenderFormat render);
    // Hands the formats to the clipboard; false, with the reason, when it did not take them.
    bool Close(std::string& error);

private:
    std::unique_ptr<TClipContent> content_;
    bool open_ = false;
};

enum class TReadResult { Ok, Absent, TooLarge, NoClipboard };

// The bytes of a format now on the clipboard, whoever placed them (format 13 as UTF-16LE with its
// terminating zero, whatever text encoding the owner offered).
TReadResult ReadFormat(uint32_t format, QByteArray& data);
// The formats on the clipboard that carry a number of ours, in the owner's order.
std::vector<uint32_t> ListFormats();
// Gives every format this process placed without data its bytes now, so that they outlive the
// process; true when this process had formats on the clipboard.
bool RenderDelayedFormats();

}  // namespace kiv::platform::clip
