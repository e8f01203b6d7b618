/*
 * Keeps the list of root folders and turns each one into a tree of the files that carry the wanted
 * extension. A root node gets its folder and settings through Init and its two name sets through
 * SetFilter; both must come before the first HasChildren, because that call reads the disk and
 * hands a copy of the filter to each node it makes. Sub-folders are read in the same pass, so one
 * call on a root walks everything below it. Find and EnumarateNames then work on the finished
 * nodes, and the drawing methods use the same filter for pictures and greying.
 */
#include "rtl/gui/files/MultiFolderFileDialogTypes.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <filesystem>

#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int kFolderImage = 2;

// The folder's path up to and including its last separator.
QString ExtractFilePath(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Ids below 1 fall back to the folder picture: 0 gives 2, while 5 stays 5.
int ShownImage(int imageId) { return imageId < 1 ? kFolderImage : imageId; }

void DrawListImage(QPainter& Canvas, const QRect& Rect, const platform::TImageList* images, int index, bool enabled) {
    // An index past the end of the list draws nothing. The callers pass image 2 or a result of
    // ShownImage, so the index is at least 1 here.
    if (!images || index >= images->Count()) return;
    images->Draw(Canvas, Rect.left(), Rect.top() + (Rect.height() - images->Height()) / 2, index, enabled);
}

}  // namespace

// The dot counts only behind the last "/": "a.b/c" gives an empty string, "x.tar.gz" gives ".gz".
// A name without dot and slash compares -1 with -1 and is empty too.
QString ExtractFileExt(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > name.lastIndexOf(QLatin1Char('/')) ? name.mid(dot) : QString();
}

QString CorrectedFolder(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
    return path + QLatin1Char('/');
}

// --- TMultiFolderFileList

void TMultiFolderFileList::Add(const QString& rootFolder) {
    // "/data/forms" gets the caption "/data/", but "/data/forms/" keeps its whole path as caption.
    Add(kFolderImage, ExtractFilePath(rootFolder), rootFolder);
}

void TMultiFolderFileList::Add(const QString& caption, const QString& rootFolder) {
    Add(kFolderImage, caption, rootFolder);
}

void TMultiFolderFileList::Add(int imageId, const QString& rootFolder) {
    Add(imageId, ExtractFilePath(rootFolder), rootFolder);
}

void TMultiFolderFileList::Add(int imageId, const QString& caption, const QString& rootFolder) {
    Add(TMultiFolderFileItem{imageId, caption, rootFolder});
}

void TMultiFolderFileList::Add(const TMultiFolderFileItem& item) {
    const std::filesystem::path folder(item.rootFolder.toStdString());
    try {
        std::filesystem::create_directories(folder);
        if (!std::filesystem::is_directory(folder)) return;
    } catch (const std::exception& e) {
        PutException(e);
        Put(TLogLevel::INFO, "TMultiFolderFileList.Add Error on ForceDirectories " + item.rootFolder.toStdString());
        return;
    }
    // Root nodes keep pointers to these elements, so the container must not move them when it
    // grows; a deque's push_back does not, a vector's could.
    items_.push_back(item);
}

PMultiFolderFileItem TMultiFolderFileList::Items(int index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return &items_[static_cast<size_t>(index)];
}

// --- TMultiFolderFileTreeNode

void TMultiFolderFileTreeNode::SetFilter(const TFoldedNameSet* invisibles, const TFoldedNameSet* disables) {
    // Only the pointers are kept, so both sets must outlive the listing. Nodes made earlier hold
    // their own copy of the filter and do not see a later change.
    filter_.invisibles = invisibles;
    filter_.disables = disables;
}

bool TMultiFolderFileTreeNode::HasChildren() {
    if (!_loaded) {
        // Set before the listing, so that a nested call made during it cannot start a second one.
        _loaded = true;
        ListFolder();
    }
    return TGridNode::HasChildren();
}

void TMultiFolderFileTreeNode::ListFolder() {
    const QString path = CorrectedFolder(ListedFolder());
    // A node without a folder lists nothing (an empty path would be the working folder).
    if (path.isEmpty()) return;
    int rootLength = ListedRootLength();
    // For the root "/data/forms/" (12 characters) this gives 13, and the relative folder is empty.
    // The sub-folder "/data/forms/tax/" receives the same 13, so mid(12) yields "tax/" and its
    // file "a.frm" becomes "tax/a".
    if (rootLength < 1) rootLength = static_cast<int>(path.size()) + 1;
    const QString relativeFolder = path.mid(rootLength - 1);
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString name = entry.fileName();
        if (entry.isDir()) {
            // Only plain folders are descended into: hidden ones and links (which may lead back up
            // the tree) are left out.
            if (entry.isSymLink() || name.startsWith(QLatin1Char('.'))) continue;
            auto* folder = new TMultiFolderFileNode(path + name, name, rootLength, true, filter_);
            // This call lists the sub-folder at once, which makes the walk depth first. A folder
            // left without a wanted file is not added and still belongs to this method, hence the
            // delete.
            if (folder->HasChildren())
                AddChild(folder);
            else
                delete folder;
            continue;
        }
        if (!entry.isFile()) continue;
        const QString ext = ExtractFileExt(name);
        if (ext.compare(filter_.fileExt, Qt::CaseInsensitive) != 0) continue;
        // The extensions matched apart from case, so the filter's length fits the name's own
        // spelling: with ".frm", "Tax.FRM" becomes "Tax".
        const QString bare = name.left(name.size() - filter_.fileExt.size());
        const QString relative = relativeFolder + bare;
        // Hidden files get no node, so a folder holding nothing else disappears as well. Greyed
        // files do get one and keep their folder visible. A name in both sets is hidden.
        if (filter_.invisibles && filter_.invisibles->Contain(relative)) continue;
        auto* file = new TMultiFolderFileNode(path + name, bare, rootLength, false, filter_);
        file->SetDisabled(filter_.disables && filter_.disables->Contain(relative));
        AddChild(file);
    }
}

TMultiFolderFileNode* TMultiFolderFileTreeNode::Find(const QString& fileName) {
    // Starts the listing if it has not happened yet. The path sought must begin with the root
    // folder as it is spelled in the list, since whole paths are compared.
    if (!HasChildren()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        auto* child = dynamic_cast<TMultiFolderFileNode*>(Items(i));
        if (!child) continue;
        if (child->FilePath().compare(fileName, Qt::CaseInsensitive) == 0)
            return child->IsDirectory() ? nullptr : child;
        // A folder leads to the file only when the file lies inside it, not merely when the two
        // names share a beginning.
        if (child->IsDirectory() && fileName.startsWith(CorrectedFolder(child->FilePath()), Qt::CaseInsensitive))
            return child->Find(fileName);
    }
    return nullptr;
}

void TMultiFolderFileTreeNode::EnumarateNames(TFoldedNameSet& names) {
    // HasChildren is not called here, so a root should have been asked for its children before;
    // sub-folders were listed together with their parent. Greyed files are collected too.
    for (int i = 0; i < Count(); ++i) {
        auto* child = dynamic_cast<TMultiFolderFileNode*>(Items(i));
        if (!child) continue;
        if (child->IsDirectory())
            child->EnumarateNames(names);
        else
            names.Add(child->RelativeName());
    }
}

int TMultiFolderFileTreeNode::GetImageSize(QPainter&, TGridDrawState) {
    return filter_.imageList ? filter_.imageList->Width() : 0;
}

void TMultiFolderFileTreeNode::DrawTreeCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State,
                                               const QString& caption, bool disabled) {
    // The fill uses whatever brush the caller has set on the canvas.
    if (State & gdSelected) Canvas.fillRect(Rect, Canvas.brush());
    Canvas.save();
    // A selected row keeps the canvas pen even when disabled, so its text stays matched to the
    // selection colour.
    if (disabled && !(State & gdSelected))
        Canvas.setPen(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    const QRect text = Rect.adjusted(2, 0, 0, 0);
    const QString shown = Canvas.fontMetrics().elidedText(caption, Qt::ElideMiddle, text.width());
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    Canvas.restore();
    if (State & gdFocused) {
        Canvas.save();
        Canvas.setPen(QPen(Canvas.pen().color(), 1, Qt::DotLine));
        Canvas.setBrush(Qt::NoBrush);
        // A one pixel pen draws one pixel past the given width and height, so a 100 by 20 row
        // needs a 99 by 19 rectangle to keep the frame inside.
        Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
        Canvas.restore();
    }
}

// --- TMultiFolderFileRootNode

void TMultiFolderFileRootNode::Init(const QString& fileExt, int fileImageId, const platform::TImageList* imageList,
                                    PMultiFolderFileItem folder) {
    filter_.fileExt = fileExt;
    filter_.fileImageId = fileImageId;
    filter_.imageList = imageList;
    _folder = folder;
    // Makes the next HasChildren read the folder with the new settings. The name sets are left as
    // SetFilter put them.
    _loaded = false;
}

QString TMultiFolderFileRootNode::GetCaption() { return _folder ? _folder->caption : QString(); }

// Without a folder the path is empty, and ListFolder then returns before reading anything.
QString TMultiFolderFileRootNode::ListedFolder() const { return _folder ? _folder->rootFolder : QString(); }

void TMultiFolderFileRootNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    if (_folder) DrawListImage(Canvas, Rect, filter_.imageList, ShownImage(_folder->imageId), true);
}

void TMultiFolderFileRootNode::DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    DrawTreeCaption(Canvas, Rect, State, GetCaption(), false);
}

// --- TMultiFolderFileNode

TMultiFolderFileNode::TMultiFolderFileNode(const QString& filePath, const QString& caption, int rootLength,
                                           bool isDirectory, const TMultiFolderFileFilter& filter)
    : _rootLength(rootLength), _filePath(filePath), _caption(caption), _isDirectory(isDirectory) {
    filter_ = filter;
    // A file counts as loaded from the start, so it is never listed as a folder.
    _loaded = !isDirectory;
}

// Must yield the same text ListFolder looks up in the sets: "/data/forms/tax/a.frm" with root
// length 13 gives "tax/a". It is meant for files only, as a folder's name would lose its last
// characters.
QString TMultiFolderFileNode::RelativeName() const {
    const QString relative = RelativePath();
    return relative.left(relative.size() - filter_.fileExt.size());
}

bool TMultiFolderFileNode::HasChildren() {
    return _isDirectory ? TMultiFolderFileTreeNode::HasChildren() : TGridNode::HasChildren();
}

void TMultiFolderFileNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    DrawListImage(Canvas, Rect, filter_.imageList, _isDirectory ? kFolderImage : ShownImage(filter_.fileImageId),
                  !_disabled);
}

void TMultiFolderFileNode::DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    DrawTreeCaption(Canvas, Rect, State, _caption, _disabled);
}

}  // namespace kiv
