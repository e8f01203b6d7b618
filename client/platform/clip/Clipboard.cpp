/*
 * Carries numbered formats over Qt's clipboard by translating each number to a MIME type and back.
 * Names get their numbers from one process-wide registry under a mutex; the MIME type carries the
 * name, so the numbers need not agree between processes. A session collects bytes and delayed
 * renderers in a private TClipContent and hands that object to Qt in Close, after which Qt calls
 * back into it when someone reads. Reading and listing work on whatever the clipboard holds, while
 * keeping and pre-rendering formats apply only when that object is this process's own
 * TClipContent.
 */
#include "platform/clip/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/text/CodePages.h"

namespace kiv::platform::clip {

namespace {

const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString kPlainText = QStringLiteral("text/plain");
const QString kAnsiText = QStringLiteral("text/plain;charset=windows-1251");
const QString kOwnPrefix = QStringLiteral("application/x-kiv-");

// Registered names by their MIME suffix: lower case, blanks as "-".
struct TRegistry {
    std::mutex lock;
    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<std::string> keys;  // by number - kFirstRegisteredFormat
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// The canonical form of a name: "Rich Text" becomes "rich-text". Only blanks and ASCII capitals
// change, and applying it twice changes nothing more, which FormatOfMimeType relies on.
std::string KeyOf(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c == ' ')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

// Format-13 bytes (UTF-16LE up to the first zero) as UTF-8.
QByteArray UnicodeToUtf8(const QByteArray& data) {
    // Halving the size drops an odd last byte: 7 bytes give 3 units. When no zero is found below,
    // min keeps the whole text.
    std::u16string text(size_t(data.size()) / 2, u'\0');
    std::memcpy(text.data(), data.constData(), text.size() * 2);
    text.resize(std::min(text.size(), text.find(u'\0')));
    const std::string utf8 = Utf16ToUtf8(text);
    return QByteArray(utf8.data(), qsizetype(utf8.size()));
}

QByteArray Utf8ToUnicode(const QByteArray& data) {
    std::u16string text = Utf8ToUtf16(std::string_view(data.constData(), size_t(data.size())));
    // Cut at an embedded zero, then terminated: "A" becomes the 4 bytes 41 00 00 00.
    text.resize(std::min(text.size(), text.find(u'\0')));
    text.push_back(u'\0');
    return QByteArray(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * 2));
}

QClipboard* SystemClipboard() {
    // QGuiApplication::clipboard needs a GUI application; the cast yields null for a plain
    // QCoreApplication or for none.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

// What this process offers: bytes by MIME type, and formats to render when asked for.
class TClipContent : public QMimeData {
public:
    void Put(const QString& mime, const QByteArray& data) {
        delayed_.erase(mime);
        if (!bytes_.count(mime)) order_.push_back(mime);
        bytes_[mime] = data;
    }
    void PutFormat(uint32_t format, const QByteArray& data) {
        if (format == CF_UNICODETEXT) {
            const QByteArray utf8 = UnicodeToUtf8(data);
            Put(kUtf8Text, utf8);
            Put(kPlainText, utf8);
        } else if (const QString mime = MimeTypeOf(format); !mime.isEmpty()) {
            Put(mime, data);
        }
    }
    void PutDelayed(uint32_t format, TRenderFormat render) {
        for (const QString& mime : MimesOf(format)) {
            bytes_.erase(mime);
            // A type offered before keeps its place in the order; the renderer replaces any bytes
            // placed under it.
            if (std::find(order_.begin(), order_.end(), mime) == order_.end()) order_.push_back(mime);
            delayed_[mime] = {format, render};
        }
    }
    void Clear() {
        bytes_.clear();
        delayed_.clear();
        order_.clear();
    }
    void CopyFrom(const TClipContent& other) {
        bytes_ = other.bytes_;
        delayed_ = other.delayed_;
        order_ = other.order_;
    }
    bool HasDelayed() const { return !delayed_.empty(); }
    // Render takes its entry out of delayed_ whether it succeeds or not, so the loop ends.
    void RenderAll() const {
        while (!delayed_.empty()) Render(delayed_.begin()->first);
    }

    QStringList formats() const override {
        QStringList list;
        for (const QString& mime : order_) list << mime;
        return list;
    }
    bool hasFormat(const QString& mime) const override { return bytes_.count(mime) || delayed_.count(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        if (auto it = bytes_.find(mime); it != bytes_.end()) return it->second;
        if (delayed_.count(mime)) return Render(mime);
        return {};
    }

private:
    struct TDelayed {
        uint32_t format;
        TRenderFormat render;
    };

    static std::vector<QString> MimesOf(uint32_t format) {
        if (format == CF_UNICODETEXT) return {kUtf8Text, kPlainText};
        const QString mime = MimeTypeOf(format);
        return mime.isEmpty() ? std::vector<QString>{} : std::vector<QString>{mime};
    }

    // Renders the format of the MIME type once: its bytes then stay, like placed ones.
    QByteArray Render(const QString& mime) const {
        // Copied, because the entry is erased below. RenderAll passes a key that lives inside the
        // map, so mime must not be used after that erase either.
        const TDelayed delayed = delayed_.at(mime);
        QByteArray data;
        const bool rendered = delayed.render && delayed.render(delayed.format, data);
        // One render serves every type of the format: for Unicode text both MIME types leave
        // delayed_ together and then share the same UTF-8 bytes.
        for (const QString& each : MimesOf(delayed.format)) delayed_.erase(each);
        if (!rendered) {
            // A failed render withdraws the offer, so formats() stops listing the type.
            for (const QString& each : MimesOf(delayed.format))
                order_.erase(std::remove(order_.begin(), order_.end(), each), order_.end());
            return {};
        }
        if (delayed.format == CF_UNICODETEXT) data = UnicodeToUtf8(data);
        for (const QString& each : MimesOf(delayed.format)) bytes_[each] = data;
        return data;
    }

    // Rendering happens inside the const reads that Qt makes.
    mutable std::map<QString, QByteArray> bytes_;
    mutable std::map<QString, TDelayed> delayed_;
    mutable std::vector<QString> order_;
};

uint32_t RegisterClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    const std::string key = KeyOf(name);
    // The number is the name's index in keys counted from 0xC000: the first name gets 0xC000, the
    // second 0xC001. Names are never removed, so a number stays valid for the process. For a known
    // name the computed number is ignored.
    auto [it, added] = registry.numbers.try_emplace(key, kFirstRegisteredFormat + uint32_t(registry.keys.size()));
    if (added) registry.keys.push_back(key);
    return it->second;
}

QString MimeTypeOf(uint32_t format) {
    if (format == CF_UNICODETEXT) return kUtf8Text;
    if (format == CF_TEXT) return kAnsiText;
    if (format < kFirstRegisteredFormat) return {};
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    const size_t index = format - kFirstRegisteredFormat;
    if (index >= registry.keys.size()) return {};
    return kOwnPrefix + QString::fromStdString(registry.keys[index]);
}

uint32_t FormatOfMimeType(const QString& mimeType) {
    if (mimeType == kUtf8Text || mimeType == kPlainText) return CF_UNICODETEXT;
    if (mimeType == kAnsiText) return CF_TEXT;
    if (!mimeType.startsWith(kOwnPrefix) || mimeType.size() == kOwnPrefix.size()) return 0;
    const std::string key = mimeType.mid(kOwnPrefix.size()).toStdString();
    // A name not in canonical form would come back from MimeTypeOf as a different MIME type, so it
    // is not taken as ours.
    if (key != KeyOf(key)) return 0;
    // A name first seen in another program's offer gets its number here, so listing the clipboard
    // can grow the registry.
    return RegisterClipboardFormat(key);
}

TClipSession::TClipSession() : content_(std::make_unique<TClipContent>()) {}
// Defined here because unique_ptr needs the complete TClipContent to destroy it, and the header
// only declares the class.
TClipSession::~TClipSession() = default;

bool TClipSession::Open(bool keep, std::string& error) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard) {
        error = "no clipboard: the program has no display";
        return false;
    }
    // Drops what an unclosed session left behind. Kept formats are copied, since the clipboard
    // owns the original and deletes it when new data replaces it.
    content_->Clear();
    if (keep)
        if (auto* own = dynamic_cast<const TClipContent*>(clipboard->mimeData())) content_->CopyFrom(*own);
    open_ = true;
    return true;
}

void TClipSession::Empty() { content_->Clear(); }

namespace {
// CF_LOCALE passes although it has no MIME type; PutFormat and PutDelayed then find no type to
// store it under, which drops it.
bool Placeable(uint32_t format, qsizetype size) {
    return (format == CF_LOCALE || !MimeTypeOf(format).isEmpty()) && size <= kMaxFormatSize;
}
}  // namespace

bool TClipSession::Put(uint32_t format, const QByteArray& data) {
    if (!Placeable(format, data.size())) return false;
    content_->PutFormat(format, data);
    return true;
}

void TClipSession::PutMime(const QString& mimeType, const QByteArray& data) { content_->Put(mimeType, data); }

bool TClipSession::PutDelayed(uint32_t format, TRenderFormat render) {
    if (!Placeable(format, 0)) return false;
    content_->PutDelayed(format, std::move(render));
    return true;
}

bool TClipSession::Close(std::string& error) {
    QClipboard* clipboard = SystemClipboard();
    if (!open_ || !clipboard) {
        error = "the clipboard is not open";
        return false;
    }
    open_ = false;
    // Ownership moves to the clipboard, and the session gets a fresh content so that it can be
    // opened again. The pointer is afterwards only compared, not read through.
    TClipContent* content = content_.release();
    content_ = std::make_unique<TClipContent>();
    clipboard->setMimeData(content);  // the clipboard owns it now
    if (clipboard->mimeData() != content) {
        error = "the display refused the clipboard to this program";
        return false;
    }
    return true;
}

TReadResult ReadFormat(uint32_t format, QByteArray& data) {
    data.clear();
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard) return TReadResult::NoClipboard;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime) return TReadResult::Absent;
    std::vector<QString> types;
    if (format == CF_UNICODETEXT)
        types = {kUtf8Text, kPlainText};
    else if (QString type = MimeTypeOf(format); !type.isEmpty())
        types = {type};
    // The first offered type decides; for Unicode text the one with an explicit charset goes
    // first. Reading a delayed format of this process renders it here.
    for (const QString& type : types) {
        if (!mime->hasFormat(type)) continue;
        QByteArray bytes = mime->data(type);
        if (bytes.size() > kMaxFormatSize) return TReadResult::TooLarge;
        data = format == CF_UNICODETEXT ? Utf8ToUnicode(bytes) : bytes;
        return TReadResult::Ok;
    }
    return TReadResult::Absent;
}

std::vector<uint32_t> ListFormats() {
    std::vector<uint32_t> formats;
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) return formats;
    for (const QString& type : mime->formats()) {
        const uint32_t format = FormatOfMimeType(type);
        // Both text types map to 13, which is listed once.
        if (format && std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
    }
    return formats;
}

bool RenderDelayedFormats() {
    QClipboard* clipboard = SystemClipboard();
    auto* own = clipboard ? dynamic_cast<const TClipContent*>(clipboard->mimeData()) : nullptr;
    if (!own) return false;
    own->RenderAll();
    return true;
}

}  // namespace kiv::platform::clip
