// The folder dialog: a tree of the file system's roots (the root folder and the user's home) and
// their sub-folders, filled lazily as the user opens it, whose selection is a folder path ending
// with "/". Names and icons come from the desktop's icon provider; folders on remote file systems
// are not probed in advance.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

#include "rtl/gui/trees/TreeGrid.h"

class QPushButton;

namespace kiv {

class TFolderFrame;

// What a tree item knows of its folder.
struct TItemData {
    QString Name;                // the name in its parent folder; a root's full path
    QString DisplayName;         // the name shown
    bool NewItem = false;        // added as new: sorted in, never probed, the generic folder icon
    bool ChildrenAdded = false;  // the sub-folders have been listed
};

class TFolderItem : public TGridNode {
public:
    TFolderItem(TFolderFrame* frame, TItemData data, bool isRoot);

    TItemData Data;
    bool IsRoot() const { return isRoot_; }

    // A root always has; an item with a child has; a new item has only its children; on a remote
    // file system it is assumed; elsewhere the folder is asked for its first sub-folder.
    bool HasChildren() override;
    // Opening lists the sub-folders first.
    void SetExpanded(bool Value) override;
    QString GetCaption() override { return Data.DisplayName; }
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    // Sets the answer to whether the item has children (the expand button).
    void SetItemHasChildren(bool Value) { hasChildren_ = Value ? 1 : 0; }

private:
    TFolderFrame* frame_;
    bool isRoot_;
    int hasChildren_ = -1;  // -1: not asked yet
    QIcon icon_;
};

class TFolderFrame : public TTreeGrid {
    Q_OBJECT

public:
    explicit TFolderFrame(QWidget* parent = nullptr);
    ~TFolderFrame() override;

    // The roots shown: by default "/" and the user's home folder.
    static QStringList DefaultRoots();
    void SetRoots(const QStringList& roots);

    // The selected folder's full path, empty when nothing is selected.
    const QString& Directory() const { return fCurDir; }
    // Selects the deepest folder of the path that exists (parts split at "/" and "\", runs of
    // them as one; an exact name first, else one that differs only in case), its parents opened.
    void SetDirectory(const QString& Path);
    // The names from the root down joined with "/", ending with "/".
    QString GetItemFullPath(TGridNode* Item) const;
    // The child of Parent (nil: among the roots) with that name: the exact name, else ignoring case.
    TFolderItem* FindItem(TGridNode* Parent, const QString& Name);
    void SelectItem(TGridNode* Item);
    // A new item is sorted in; the new items that do not lead to it are removed first.
    TFolderItem* InsertItem(TGridNode* Parent, const QString& Name, bool NewItem);
    // Lists the item's sub-folders, sorted; without any the item loses its expand button.
    void ItemChildrenNeeded(TFolderItem* Item);
    // Removes the new items under Parent that are not Keep or its ancestors, recursing into the
    // rest; a parent left without children loses its expand button.
    void DeleteObsoleteNewItems(TGridNode* Parent, TGridNode* Keep);

    // Enter in the frame.
    std::function<void()> OnEnter;

protected:
    void SelectedCell() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Change();
    // Single expand: the branch of the item selected before closes when the new one lies elsewhere,
    // and the selected item opens.
    void CollapseOldBranch(TGridNode* oldItem, TGridNode* newItem);
    TFolderItem* Root(int index) const;

    TGridNodeEx* root_;
    QString fCurDir;
    TGridNode* lastSelected_ = nullptr;
    bool selecting_ = false;
};

class TFolderDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFolderDialog(QWidget* owner = nullptr);

    bool Execute();
    QString Dir() const;
    void SetDir(const QString& dir);
    TFolderFrame* Frame() const;

    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFolderFrame* fFrame = nullptr;
};

}  // namespace kiv
