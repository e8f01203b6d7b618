// What the user drops on a control, as a list of named byte contents that scripts read: files of the
// file manager (a text/uri-list of local file: URLs), contents that a drag source hands over with
// their names (a descriptor of names and one application/octet-stream content per name), or a
// picture (image/gif or another image of the drop itself). The owner control forwards its four
// drag events (or lets AttachTo watch them) and hands the object to scripts: its indexed values are
// the dropped files.
//
// Dropped names come from outside: a script sees only a safe base name of at most 260 characters;
// a file is listed only when its path, taken as it stands, names a plain file (a link or a folder
// is passed over), and it is read only when a script asks, refused above 256 MiB. A drop offers
// copying only; every failure is a refusal with an empty list and no message.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/script/velmora_intf.h"

class QMimeData;
class QWidget;

namespace kiv {

enum class TDropFilesMode : uint8_t { dfmNone, dfmContent, dfmDrop, dfmImage };

// The formats of a drop that carries contents with their names: the names (UTF-8, one a line) and
// the contents, asked one by one with ContentFormat.
inline constexpr const char* kFileDescriptorFormat = "application/x-kiv-file-descriptor";
inline constexpr const char* kFileContentsFormat = "application/octet-stream";
// The content of the file at index, -1 standing for the only one: the plain contents format for -1,
// else the format with ";index=" and the index.
QString ContentFormat(int index);

// The most a dropped file or content may have; beyond it the bytes are refused.
inline constexpr int64_t kMaxDroppedContent = int64_t{256} << 20;
// Names are cut to this many characters.
inline constexpr int kMaxDroppedNameLength = 260;

struct TFileContentRec {
    std::string fileName;          // what scripts see: a safe base name
    std::vector<uint8_t> content;  // the bytes of an entry not on storage
    bool fileOnStorage = false;    // read from path on demand
    std::string path;              // the file's path, for an entry on storage
};

// A dropped file as scripts see it: Name, RawData (bytes) and the method content() (a new binary
// object over RawData).
class TScriptFileContent final : public TJsGcObject {
public:
    explicit TScriptFileContent(TFileContentRec rec) : rec(std::move(rec)) {}

    const std::string& Name() const { return rec.fileName; }
    // An entry on storage reads its file now; empty when it cannot be read or is too large.
    std::vector<uint8_t> RawData() const;

protected:
    ~TScriptFileContent() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;

private:
    TFileContentRec rec;
};

class TFileContent {
public:
    TFileContent(std::string aFileName, bool aFileOnStorage);
    // Made on first use and kept with the entry.
    TScriptFileContent* GetScriptObject();

    TFileContentRec rec;

private:
    ComPtr<TScriptFileContent> scriptObj;
};
using TFileContentList = std::vector<std::unique_ptr<TFileContent>>;

class TDropFiles final : public TJsGcObject {
public:
    TDropFiles() = default;

    // The drop-target calls. Effects is what the source offers; it becomes copy when the call goes
    // on. True stands for S_OK, false for S_FALSE.
    bool DropTargetDragEnter(const QMimeData* dataObj, Qt::DropActions& dwEffect);
    bool DropTargetDragOver(Qt::DropActions& dwEffect);
    bool DropTargetDragLeave();
    bool DropTargetDrop(const QMimeData* dataObj, Qt::DropActions& dwEffect);
    // Forwards a drag event of the owner (enter, move, leave, drop): accepted as a copy, or
    // ignored. False for other events.
    bool HandleDragEvent(QEvent* event);
    // Makes the widget a drop target whose drag events reach this object while both live.
    void AttachTo(QWidget* owner);

    // Nil for an index outside the list.
    TScriptFileContent* GetScriptFileObject(int idx);
    int Count() const { return static_cast<int>(mFiles.size()); }
    bool DropWithImage() const { return _useImage; }
    void SetDropWithImage(bool value) { _useImage = value; }
    TDropFilesMode Mode() const { return mode; }

protected:
    ~TDropFiles() override;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;

private:
    void ClearState();
    bool DropContents(const QMimeData* data);
    bool DropNames(const QMimeData* data);
    bool DropImage(const QMimeData* data);

    bool fileDescriptorFormat = false;
    bool fileContentFormat = false;
    bool hdropFormat = false;
    QString imageFormat;
    TFileContentList mFiles;
    TDropFilesMode mode = TDropFilesMode::dfmNone;
    bool _useImage = false;
    std::unique_ptr<QObject> watcher_;
};

// The clipboard offers files: a list of URLs, or named contents.
bool DropFilesInClipboard();

}  // namespace kiv
