// The folders of the multi-folder file dialog and the nodes of its tree: one root node per folder,
// below it the sub-folders that hold a wanted file and the files themselves, listed lazily. Names
// are compared through case-folded hash sets, so hiding and greying stay linear in the files.
#pragma once

#include <QSet>
#include <QString>
#include <deque>

#include "rtl/gui/trees/GridNodes.h"

namespace kiv {

namespace platform {
class TImageList;
}

struct TMultiFolderFileItem {
    int imageId = 2;  // the folder's picture in the image list; below 1 shows image 2
    QString caption;
    QString rootFolder;
};
using PMultiFolderFileItem = TMultiFolderFileItem*;

// Relative file names compared ignoring case.
class TFoldedNameSet {
public:
    void Add(const QString& name) { names_.insert(name.toCaseFolded()); }
    bool Contain(const QString& name) const { return names_.contains(name.toCaseFolded()); }
    int Count() const { return static_cast<int>(names_.size()); }

private:
    QSet<QString> names_;
};

// A folder with its parents made when missing: "/" ended; a folder that cannot be made is left
// out and logged.
class TMultiFolderFileList {
public:
    // The caption is the folder's path up to its last separator.
    void Add(const QString& rootFolder);
    void Add(const QString& caption, const QString& rootFolder);
    void Add(int imageId, const QString& rootFolder);
    void Add(int imageId, const QString& caption, const QString& rootFolder);
    void Add(const TMultiFolderFileItem& item);

    int Count() const { return static_cast<int>(items_.size()); }
    // The element itself; it stays where it is while items are added.
    PMultiFolderFileItem Items(int index);

private:
    std::deque<TMultiFolderFileItem> items_;
};

class TMultiFolderFileNode;

// What a listing hands down from a root to every node below it.
struct TMultiFolderFileFilter {
    QString fileExt;
    int fileImageId = 0;
    const platform::TImageList* imageList = nullptr;
    const TFoldedNameSet* invisibles = nullptr;
    const TFoldedNameSet* disables = nullptr;
};

// What the root and the sub-folder nodes share: the lazy listing, the search by path and the
// collection of relative names.
class TMultiFolderFileTreeNode : public TGridNode {
public:
    using TGridNode::TGridNode;

    void SetFilter(const TFoldedNameSet* invisibles, const TFoldedNameSet* disables);
    // Lists the folder on the first call.
    bool HasChildren() override;
    // The file node of that path below this node; nil when it is missing or names a folder.
    TMultiFolderFileNode* Find(const QString& fileName);
    // Adds the relative names of all files below.
    void EnumarateNames(TFoldedNameSet& names);
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;

protected:
    // The folder listed and the position (from 1) at which the names below the root begin; a
    // value below 1 means the folder is the root.
    virtual QString ListedFolder() const = 0;
    virtual int ListedRootLength() const = 0;
    // Draws the caption text as the rows of this tree do: path ellipsis, greyed when disabled.
    void DrawTreeCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State, const QString& caption,
                         bool disabled);

    TMultiFolderFileFilter filter_;
    bool _loaded = false;

private:
    void ListFolder();
};

class TMultiFolderFileRootNode : public TMultiFolderFileTreeNode {
public:
    using TMultiFolderFileTreeNode::TMultiFolderFileTreeNode;

    void Init(const QString& fileExt, int fileImageId, const platform::TImageList* imageList,
              PMultiFolderFileItem folder);
    PMultiFolderFileItem Folder() const { return _folder; }

    QString GetCaption() override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

protected:
    QString ListedFolder() const override;
    int ListedRootLength() const override { return -1; }

private:
    PMultiFolderFileItem _folder = nullptr;
};

class TMultiFolderFileNode : public TMultiFolderFileTreeNode {
public:
    TMultiFolderFileNode(const QString& filePath, const QString& caption, int rootLength, bool isDirectory,
                         const TMultiFolderFileFilter& filter);

    const QString& FilePath() const { return _filePath; }
    // The path below the root.
    QString RelativePath() const { return _filePath.mid(_rootLength - 1); }
    bool IsDirectory() const { return _isDirectory; }
    bool Disabled() const { return _disabled; }
    void SetDisabled(bool v) { _disabled = v; }
    // A file that may be chosen.
    bool IsFile() const { return !_isDirectory && !_disabled; }
    // The relative path without the extension: the name the sets hold.
    QString RelativeName() const;

    bool HasChildren() override;
    QString GetCaption() override { return _caption; }
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

protected:
    QString ListedFolder() const override { return _filePath; }
    int ListedRootLength() const override { return _rootLength; }

private:
    int _rootLength;
    QString _filePath;
    QString _caption;
    bool _isDirectory;
    bool _disabled = false;
};

// The extension of a file name with its dot; empty when the name has none.
QString ExtractFileExt(const QString& name);
// The path with a trailing "/" unless it is empty or ends in a separator.
QString CorrectedFolder(const QString& path);

}  // namespace kiv
