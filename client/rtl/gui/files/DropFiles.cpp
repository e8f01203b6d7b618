/*
 * Turns a Qt drag into a list of entries that scripts read by index. The entering drag is
 * classified once by the formats it offers, and the mode found then steers the move and drop
 * calls, so a drop without a preceding enter is refused. The drop fills the list in one of three
 * ways: named contents and pictures are copied at once, while local files keep just their path and
 * are read when a script asks. An entry makes its script object on first use from a copy of its
 * record.
 */
#include "rtl/gui/files/DropFiles.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "rtl/script/BinaryObject.h"
#include "rtl/tools/files/ConfinedFiles.h"
#include "rtl/gui/files/ExtDef.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Starts at 1 because ResolveOwnProp uses 0 for a name it does not know.
enum TFileProp : int32_t { propName = 1, propRawData = 2 };

// The base name first, so that a long folder part cannot cut the name away.
std::string CutName(const QString& name) {
    // left counts the UTF-16 units of QString, not UTF-8 bytes, so a name of 260 Cyrillic letters
    // stays whole although it takes 520 bytes.
    return QString::fromStdString(SafeBaseName(name.toStdString())).left(kMaxDroppedNameLength).toStdString();
}

bool OffersCopy(Qt::DropActions effects) { return effects.testFlag(Qt::CopyAction); }

// The image formats a drop may carry, the GIF one first.
QString ImageFormatOf(const QMimeData* data) {
    // DropImage passes GIF bytes through unchanged but decodes other formats to a single QImage,
    // so taking the decoded image first would lose an animation.
    if (data->hasFormat("image/gif")) return "image/gif";
    if (data->hasImage()) return "application/x-qt-image";
    for (const QString& f : data->formats())
        if (f.startsWith("image/")) return f;
    return {};
}

// A dropped path names a plain file itself, not through a link.
bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Has no QObject parent because TDropFiles owns it through watcher_; a second owner would delete
// it twice. The plain target_ pointer holds for the same reason: the watcher goes away with its
// target.
class TDragWatcher final : public QObject {
public:
    TDragWatcher(TDropFiles* target, QWidget* owner) : QObject(nullptr), target_(target), owner_(owner) {
        owner->setAcceptDrops(true);
        owner->installEventFilter(this);
    }
    ~TDragWatcher() override {
        // The widget may be destroyed first; QPointer is null then and there is no filter left to
        // remove.
        if (owner_) owner_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != owner_) return false;
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::DragLeave:
            // True ends the event here, so the widget's own drag handlers do not see it, even when
            // the drag is refused.
            case QEvent::Drop: target_->HandleDragEvent(event); return true;
            default: return false;
        }
    }

private:
    TDropFiles* target_;
    QPointer<QWidget> owner_;
};

}  // namespace

QString ContentFormat(int index) {
    // Index 2 gives "application/octet-stream;index=2"; a negative index gives the bare format.
    if (index < 0) return kFileContentsFormat;
    return QString("%1;index=%2").arg(kFileContentsFormat).arg(index);
}

// --- TScriptFileContent

std::vector<uint8_t> TScriptFileContent::RawData() const {
    if (!rec.fileOnStorage) return rec.content;
    const QString folder = QFileInfo(QString::fromStdString(rec.path)).absolutePath();
    try {
        return ReadConfinedFile(rec.path, {{folder.toStdString()}, kMaxDroppedContent});
    } catch (const std::exception& e) {
        // The script gets empty bytes, the same as for an empty file; the reason goes to the log.
        PutFmt(TLogLevel::WARN, "A dropped file is not read: %s", e.what());
        return {};
    }
}

const std::vector<TPublishedMethod>& TScriptFileContent::PublishedMethods() const {
    static const std::vector<TPublishedMethod> methods = {
        {"__Content", [](TJsGcObject& self, IArguments& args) {
             ComPtr<TScriptBinaryObject> content(
                 new TScriptBinaryObject(static_cast<TScriptFileContent&>(self).RawData()));
             args.SetResultObject(static_cast<IPropertyResolver*>(content.Get()));
         }}};
    return methods;
}

void TScriptFileContent::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    // The comparison is case-sensitive, and an unknown name leaves info untouched.
    const int32_t index = name == "Name" ? propName : name == "RawData" ? propRawData : 0;
    if (!index) return;
    info.kind = rkProperty;
    info.access = raRead;
    info.prop_index = index;
}

void TScriptFileContent::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    if (index == propName) {
        value.var_type = jvkString;
        value.string_value = rec.fileName;
    } else if (index == propRawData) {
        value.var_type = jvkTaggedObject;
        // An entry on storage is read again at each access, so two reads can differ if the file
        // changes in between.
        value.tagged_jso = RawData();
    }
}

// --- TFileContent

TFileContent::TFileContent(std::string aFileName, bool aFileOnStorage) {
    rec.fileName = std::move(aFileName);
    rec.fileOnStorage = aFileOnStorage;
}

TScriptFileContent* TFileContent::GetScriptObject() {
    // The object takes a copy of rec, so the record must be complete before the first call; later
    // changes to it do not reach scripts.
    if (!scriptObj) scriptObj = ComPtr<TScriptFileContent>(new TScriptFileContent(rec));
    return scriptObj.Get();
}

// --- TDropFiles

TDropFiles::~TDropFiles() = default;

// Runs on enter and on leave, so even a drag that merely passes over the control empties the list
// of the previous drop.
void TDropFiles::ClearState() {
    fileDescriptorFormat = fileContentFormat = hdropFormat = false;
    imageFormat.clear();
    mode = TDropFilesMode::dfmNone;
    mFiles.clear();
}

bool TDropFiles::DropTargetDragEnter(const QMimeData* dataObj, Qt::DropActions& dwEffect) {
    ClearState();
    if (!dataObj || !OffersCopy(dwEffect)) return false;
    dwEffect = Qt::CopyAction;
    fileDescriptorFormat = dataObj->hasFormat(kFileDescriptorFormat);
    fileContentFormat = dataObj->hasFormat(kFileContentsFormat);
    hdropFormat = dataObj->hasUrls();
    if (_useImage) imageFormat = ImageFormatOf(dataObj);
    // URLs win over named contents, and a picture counts when neither is there and images are
    // switched on: a picture dragged together with its URL is handled as a file.
    if (fileDescriptorFormat && fileContentFormat && !hdropFormat)
        mode = TDropFilesMode::dfmContent;
    else if (hdropFormat)
        mode = TDropFilesMode::dfmDrop;
    else if (_useImage && !imageFormat.isEmpty())
        mode = TDropFilesMode::dfmImage;
    return mode != TDropFilesMode::dfmNone;
}

bool TDropFiles::DropTargetDragOver(Qt::DropActions& dwEffect) {
    if (!OffersCopy(dwEffect)) return false;
    dwEffect = Qt::CopyAction;
    return mode != TDropFilesMode::dfmNone;
}

bool TDropFiles::DropTargetDragLeave() {
    ClearState();
    return true;
}

bool TDropFiles::DropTargetDrop(const QMimeData* dataObj, Qt::DropActions& dwEffect) {
    if (!dataObj || mode == TDropFilesMode::dfmNone || !OffersCopy(dwEffect)) return false;
    dwEffect = Qt::CopyAction;
    bool ok = false;
    switch (mode) {
        case TDropFilesMode::dfmContent: ok = DropContents(dataObj); break;
        case TDropFilesMode::dfmDrop: ok = DropNames(dataObj); break;
        case TDropFilesMode::dfmImage: ok = DropImage(dataObj); break;
        case TDropFilesMode::dfmNone: break;
    }
    // A handler can fail before it clears the list, so entries from an earlier drop are removed
    // here.
    if (!ok) mFiles.clear();
    return ok;
}

bool TDropFiles::DropContents(const QMimeData* data) {
    const QByteArray descriptor = data->data(kFileDescriptorFormat);
    if (descriptor.isEmpty()) return false;
    mFiles.clear();
    for (const QByteArray& name : descriptor.split('\n'))
        if (!name.isEmpty()) mFiles.push_back(std::make_unique<TFileContent>(CutName(QString::fromUtf8(name)), false));
    // A lone name asks for the bare contents format; with several names the first asks for index
    // 0.
    int index = mFiles.size() == 1 ? -1 : 0;
    for (size_t i = 0; i < mFiles.size(); ++i) {
        const QString format = ContentFormat(index);
        if (!data->hasFormat(format)) continue;
        const QByteArray bytes = data->data(format);
        index = static_cast<int>(i) + 1;
        // The index has already moved on, so a refused content leaves its entry in the list with a
        // name and no bytes, and the next entry still asks for its own content.
        if (bytes.size() > kMaxDroppedContent) {
            PutFmt(TLogLevel::WARN, "A dropped content of %lld bytes is refused", static_cast<long long>(bytes.size()));
            continue;
        }
        mFiles[i]->rec.content.assign(bytes.begin(), bytes.end());
    }
    return true;
}

bool TDropFiles::DropNames(const QMimeData* data) {
    if (!data->hasUrls()) return false;
    mFiles.clear();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // cleanPath works on the text alone: "/a/b/../c.txt" becomes "/a/c.txt" without following
        // links. The plain file test then looks at the very path that is stored.
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(url.toLocalFile()));
        if (!IsPlainFile(path.toStdString())) continue;
        auto entry = std::make_unique<TFileContent>(CutName(path), true);
        entry->rec.path = path.toStdString();
        mFiles.push_back(std::move(entry));
    }
    // Entries passed over are no failure: a drop of folders alone succeeds with an empty list.
    return true;
}

bool TDropFiles::DropImage(const QMimeData* data) {
    if (imageFormat.isEmpty()) return false;
    QByteArray bytes;
    std::string name;
    if (imageFormat == "image/gif") {
        bytes = data->data(imageFormat);
        name = "clip.gif";
    } else {
        // Whatever the source format, the picture is encoded anew as PNG, so data that does not
        // decode is refused and scripts meet just the two names clip.gif and clip.png.
        QImage image = imageFormat == "application/x-qt-image" ? qvariant_cast<QImage>(data->imageData())
                                                               : QImage::fromData(data->data(imageFormat));
        if (image.isNull()) return false;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return false;
        name = "clip.png";
    }
    // The limit applies to the bytes scripts will get, for a re-encoded picture the PNG and not
    // the source data.
    if (bytes.isEmpty() || bytes.size() > kMaxDroppedContent) return false;
    mFiles.clear();
    auto entry = std::make_unique<TFileContent>(name, false);
    entry->rec.content.assign(bytes.begin(), bytes.end());
    mFiles.push_back(std::move(entry));
    return true;
}

bool TDropFiles::HandleDragEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Enter and move events derive from QDropEvent, so one cast serves all three; a leave
            // event does not and has its own case.
            auto* e = static_cast<QDropEvent*>(event);
            Qt::DropActions effect = e->possibleActions();
            bool ok = false;
            if (event->type() == QEvent::DragEnter)
                ok = DropTargetDragEnter(e->mimeData(), effect);
            else if (event->type() == QEvent::DragMove)
                ok = DropTargetDragOver(effect);
            else
                ok = DropTargetDrop(e->mimeData(), effect);
            if (ok) {
                // Set before accept, so that a source proposing a move is told that a copy was
                // made and keeps its data.
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            DropTargetDragLeave();
            event->accept();
            return true;
        default: return false;
    }
}

void TDropFiles::AttachTo(QWidget* owner) {
    // The old watcher goes first, so one object does not listen to two widgets. A null owner just
    // detaches; the old widget keeps its accept-drops setting.
    watcher_.reset();
    if (owner) watcher_ = std::make_unique<TDragWatcher>(this, owner);
}

// The entry holds the reference, so a caller that keeps the pointer beyond the next clearing of
// the list needs its own.
TScriptFileContent* TDropFiles::GetScriptFileObject(int idx) {
    if (idx < 0 || idx >= Count()) return nullptr;
    return mFiles[static_cast<size_t>(idx)]->GetScriptObject();
}

const std::vector<TPublishedMethod>& TDropFiles::PublishedMethods() const {
    static const std::vector<TPublishedMethod> methods = {
        {"__FileCount",
         [](TJsGcObject& self, IArguments& args) { args.SetResultInteger(static_cast<TDropFiles&>(self).Count()); }}};
    return methods;
}

void TDropFiles::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    // The index is a position in the list, from 0, not a property number; outside the list value
    // stays untouched.
    if (TScriptFileContent* file = GetScriptFileObject(index)) {
        value.var_type = jvkObject;
        value.object_value = ComPtr<IUnknown>(static_cast<IPropertyResolver*>(file));
    }
}

bool DropFilesInClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    // A picture alone does not count here, unlike in a drop with images switched on.
    return data->hasUrls() || (data->hasFormat(kFileDescriptorFormat) && data->hasFormat(kFileContentsFormat));
}

}  // namespace kiv
