/*
 * Builds a folder picker: a tree filled one level at a time, and a modal dialog around it. Opening
 * an item makes it ask the frame for its children; the frame reads the directory, sorts the names
 * and adds the nodes. A new selection closes the branch left behind, opens the chosen folder and
 * refreshes the stored path that the dialog returns. Items keep only their own name, so a full
 * path is joined from the parent chain and is right only once the item sits in the tree. The frame
 * also remembers the last selected node, so code that deletes nodes must clear that pointer.
 */
#include "rtl/gui/files/FolderDialogs.h"

#include <sys/vfs.h>

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr int kIconSize = 16;

// File systems whose folders live on another machine: asking them costs a round trip each.
bool IsRemoteFileSystem(const QString& path) {
    struct statfs fs {};
    // A path that cannot be queried counts as local, so the caller goes on to look for a
    // sub-folder itself.
    if (statfs(QFile::encodeName(path).constData(), &fs) != 0) return false;
    // The field is a signed type on common platforms; where it has 32 bits, 0xFF534D42 would be
    // negative and miss its case without the cast.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x01021997UL:  // 9P
        case 0x00C36400UL:  // Ceph
        case 0x5346414FUL:  // AFS
        case 0x73757245UL:  // Coda
            return true;
        default: return false;
    }
}

// Stops at the first entry, so a folder with thousands of sub-folders costs no more than one with
// a single one. The filter must stay the same as in ItemChildrenNeeded, or the expand button would
// promise children that the listing does not bring. An unreadable folder yields no entries and
// counts as having none.
bool HasSubFolder(const QString& path) {
    QDirIterator entries(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.hasNext();
}

// One provider shared by the items, made on first use, when the application that icons depend on
// is already running.
QFileIconProvider& Icons() {
    static QFileIconProvider provider;
    return provider;
}

// Walks up from "of"; a null "of" has no ancestors and gives false for any node.
bool IsAncestorOrSelf(const TGridNode* node, const TGridNode* of) {
    for (const TGridNode* n = of; n; n = n->Parent())
        if (n == node) return true;
    return false;
}

}  // namespace

// --- TFolderItem

TFolderItem::TFolderItem(TFolderFrame* frame, TItemData data, bool isRoot)
    : Data(std::move(data)), frame_(frame), isRoot_(isRoot) {}

// The order of the tests matters: a new item may have been given children, so the count is looked
// at before NewItem answers no. The disk is asked at most once per item, because hasChildren_
// keeps the answer until SetItemHasChildren replaces it.
bool TFolderItem::HasChildren() {
    if (isRoot_) return true;
    if (Count() > 0) return true;
    if (Data.NewItem || Data.ChildrenAdded) return false;
    if (hasChildren_ < 0) {
        const QString path = frame_->GetItemFullPath(this);
        // The remote test comes first and short-circuits, so a remote folder is never listed just
        // to draw its expand button.
        hasChildren_ = IsRemoteFileSystem(path) || HasSubFolder(path) ? 1 : 0;
    }
    return hasChildren_ == 1;
}

// The children have to exist before the base class opens the node. Closing never reads the disk,
// and a second opening reuses the nodes already listed.
void TFolderItem::SetExpanded(bool Value) {
    if (Value && !Data.ChildrenAdded && !Data.NewItem) frame_->ItemChildrenNeeded(this);
    TGridNode::SetExpanded(Value);
}

// 16 pixels of icon plus one free pixel on each side, which matches the offset of 1 in DrawImage.
int TFolderItem::GetImageSize(QPainter&, TGridDrawState) { return kIconSize + 2; }

// The icon is looked up at the first painting and then kept, so scrolling does not query the
// provider again. It is centred vertically: in a row 20 pixels high it starts (20 - 16) / 2 = 2
// pixels below the top.
void TFolderItem::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    if (icon_.isNull())
        icon_ = Data.NewItem ? Icons().icon(QFileIconProvider::Folder)
                             : Icons().icon(QFileInfo(frame_->GetItemFullPath(this)));
    const QPixmap pixmap =
        icon_.pixmap(kIconSize, kIconSize, QIcon::Normal, (State & gdSelected) && Expanded() ? QIcon::On : QIcon::Off);
    Canvas.drawPixmap(Rect.left() + 1, Rect.top() + (Rect.height() - kIconSize) / 2, pixmap);
}

// --- TFolderFrame

TFolderFrame::TFolderFrame(QWidget* parent) : TTreeGrid(parent), root_(new TGridNodeEx) {
    setObjectName(QStringLiteral("FolderFrame"));
    Columns().Add();
    SetShowRoot(false);
    SetRootNode(root_);
    SetRoots(DefaultRoots());
}

// The grid's base destructor runs after this body, so the grid must let go of the root before the
// root is deleted.
TFolderFrame::~TFolderFrame() {
    SetRootNode(nullptr);
    delete root_;
}

QStringList TFolderFrame::DefaultRoots() { return {QStringLiteral("/"), QDir::homePath()}; }

void TFolderFrame::SetRoots(const QStringList& roots) {
    // Clear removes the nodes, and the remembered one may be among them; a stale pointer would be
    // followed at the next selection.
    lastSelected_ = nullptr;
    root_->Clear();
    for (const QString& path : roots)
        root_->AddChild(new TFolderItem(this, TItemData{path, QDir::toNativeSeparators(path)}, true));
    root_->SetExpanded(true);
    Change();
}

TFolderItem* TFolderFrame::Root(int index) const { return static_cast<TFolderItem*>(root_->Items(index)); }

// Collects the items from the node up to the hidden root, then joins them in reverse. With the
// root "/" and the items "home" and "u" the result is "/home/u/"; a separator is added only where
// the path does not end in one, so "/" is not doubled. Null, the hidden root or a node of another
// type in the chain gives an empty string.
QString TFolderFrame::GetItemFullPath(TGridNode* Item) const {
    std::vector<const TFolderItem*> chain;
    for (TGridNode* n = Item; n && n != root_; n = n->Parent()) {
        auto* item = dynamic_cast<const TFolderItem*>(n);
        if (!item) return {};
        chain.push_back(item);
    }
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += (*it)->Data.Name;
    }
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

// Folders named "Docs" and "docs" can stand side by side, so a match that ignores case is only
// remembered, the first one winning, while the search for the exact name goes on.
TFolderItem* TFolderFrame::FindItem(TGridNode* Parent, const QString& Name) {
    TGridNode* parent = Parent ? Parent : root_;
    TFolderItem* folded = nullptr;
    for (int i = 0; i < parent->Count(); ++i) {
        auto* item = dynamic_cast<TFolderItem*>(parent->Items(i));
        if (!item) continue;
        if (item->Data.Name == Name) return item;
        if (!folded && item->Data.Name.compare(Name, Qt::CaseInsensitive) == 0) folded = item;
    }
    return folded;
}

// A null item leaves the tree's selection alone; the stored path is still recomputed from it.
void TFolderFrame::SelectItem(TGridNode* Item) {
    if (Item) {
        Item->Select();
        // Selecting may have opened parents, so the visible lines are rebuilt before the node is
        // made current.
        if (Tree().Lines().Changed) Tree().LinesChanged();
        SetSelectedNode(Item);
        Model().MakeCurrentVisible();
    }
    Change();
}

void TFolderFrame::SetDirectory(const QString& Path) {
    QStringList parts = Path.split(QRegularExpression(QStringLiteral("[/\\\\]+")), Qt::SkipEmptyParts);
    // The home root takes the paths below it; every other absolute path starts at "/".
    TFolderItem* current = nullptr;
    for (int r = root_->Count() - 1; r >= 0 && !current; --r) {
        const QStringList rootParts =
            Root(r)->Data.Name.split(QRegularExpression(QStringLiteral("[/\\\\]+")), Qt::SkipEmptyParts);
        // A root with more parts than the path cannot contain it; skipping it also keeps parts[i]
        // within range below.
        if (rootParts.size() > parts.size()) continue;
        bool prefix = true;
        for (int i = 0; i < rootParts.size() && prefix; ++i)
            prefix = rootParts[i].compare(parts[i], Qt::CaseInsensitive) == 0;
        if (!prefix) continue;
        current = Root(r);
        // Only the parts below the root remain: for "/home/u/docs" and the root "/home/u" that is
        // just "docs". The root "/" has no parts of its own, matches everything and removes
        // nothing.
        parts = parts.mid(rootParts.size());
    }
    for (const QString& part : parts) {
        if (!current) break;
        // Opening lists the sub-folders, without which FindItem would have nothing to search. If
        // "y" is missing in "/srv/x/y", the walk stops and "x" is selected.
        current->SetExpanded(true);
        TFolderItem* next = FindItem(current, part);
        if (!next) break;
        current = next;
    }
    SelectItem(current);
}

void TFolderFrame::ItemChildrenNeeded(TFolderItem* Item) {
    if (Item->Data.ChildrenAdded) return;
    // Set before the listing, so the directory is read once even if it turns out empty or
    // unreadable.
    Item->Data.ChildrenAdded = true;
    TWaitCursor wait;
    QStringList names;
    QDirIterator entries(GetItemFullPath(Item), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) names << entries.nextFileInfo().fileName();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "part2" comes before "part10".
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator(a, b); });
    for (const QString& name : names) Item->AddChild(new TFolderItem(this, TItemData{name, name}, false));
    Item->SetItemHasChildren(!names.isEmpty());
}

// Only a new item is placed by name; any other goes to the end, so the caller decides the order.
TFolderItem* TFolderFrame::InsertItem(TGridNode* Parent, const QString& Name, bool NewItem) {
    TGridNode* parent = Parent ? Parent : root_;
    // Must come before the position is worked out, as it can remove siblings and shift the
    // indexes.
    if (NewItem) DeleteObsoleteNewItems(root_, parent);
    auto* item = new TFolderItem(this, TItemData{Name, Name, NewItem}, false);
    int at = parent->Count();
    if (NewItem) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        // Takes the place of the first sibling that sorts after the name: "b" among "a" and "c"
        // gets index 1. With no such sibling it stays last.
        for (int i = 0; i < parent->Count(); ++i)
            if (auto* sibling = dynamic_cast<TFolderItem*>(parent->Items(i));
                sibling && collator(Name, sibling->Data.DisplayName)) {
                at = i;
                break;
            }
    }
    parent->AddChildAt(item, at);
    return item;
}

void TFolderFrame::DeleteObsoleteNewItems(TGridNode* Parent, TGridNode* Keep) {
    if (!Parent) return;
    // Runs backwards, so deleting a child does not move those still to be visited.
    for (int i = Parent->Count() - 1; i >= 0; --i) {
        TGridNode* child = Parent->Items(i);
        auto* item = dynamic_cast<TFolderItem*>(child);
        if (item && item->Data.NewItem && !IsAncestorOrSelf(child, Keep)) {
            // The remembered node may be the deleted child or lie anywhere below it; both would
            // leave a dangling pointer.
            if (lastSelected_ && IsAncestorOrSelf(child, lastSelected_)) lastSelected_ = nullptr;
            Parent->Delete(i);
            if (Parent->Count() == 0)
                if (auto* parentItem = dynamic_cast<TFolderItem*>(Parent)) parentItem->SetItemHasChildren(false);
        } else {
            DeleteObsoleteNewItems(child, Keep);
        }
    }
}

// Closes nodes from the old item upwards but spares those that also lead to the new one: going
// from "/a/b/c" to "/a/d" closes "c" and "b" and keeps "a" open.
void TFolderFrame::CollapseOldBranch(TGridNode* oldItem, TGridNode* newItem) {
    for (TGridNode* n = oldItem; n && n != root_; n = n->Parent())
        if (!IsAncestorOrSelf(n, newItem) && n->Expanded()) n->SetExpanded(false);
}

// Closing, opening and reselecting nodes can bring the grid back into this method, so selecting_
// lets only the outermost call do the work. The path is refreshed after the tree has settled,
// before the base class handles the selection.
void TFolderFrame::SelectedCell() {
    if (!selecting_) {
        selecting_ = true;
        TGridNode* selected = SelectedNode();
        // Siblings share a parent, so moving between them closes nothing.
        if (lastSelected_ && selected && lastSelected_ != selected && lastSelected_->Parent() != selected->Parent()) {
            CollapseOldBranch(lastSelected_, selected);
            if (Tree().Lines().Changed) Tree().LinesChanged();
            // Closing rows above the new node moves it, which can leave another node current.
            if (SelectedNode() != selected) SetSelectedNode(selected);
        }
        // The selected folder opens; one already open stays so.
        if (selected && !selected->Expanded()) {
            selected->SetExpanded(true);
            if (Tree().Lines().Changed) Tree().LinesChanged();
        }
        lastSelected_ = selected;
        selecting_ = false;
        Change();
    }
    TTreeGrid::SelectedCell();
}

// Keeps the path as a member, since Directory returns a reference to it.
void TFolderFrame::Change() { fCurDir = SelectedNode() ? GetItemFullPath(SelectedNode()) : QString(); }

void TFolderFrame::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter) {
        event->accept();
        OnEnter();
        return;
    }
    TTreeGrid::keyPressEvent(event);
}

// --- TFolderDialog

TFolderDialog::TFolderDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FolderDialog"));
    setWindowTitle(QStringLiteral("Выбор каталога"));
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pnlTree = new QWidget(this);
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    auto* treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(4, 4, 4, 4);
    fFrame = new TFolderFrame(pnlTree);
    treeLayout->addWidget(fFrame);
    column->addWidget(pnlTree, 1);
    auto* pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setMinimumHeight(35);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(4, 4, 4, 6);
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setMinimumSize(75, 25);
        // Neither button takes Enter by itself; the key confirms through the tree's OnEnter below.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addWidget(pnlButtons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through the button instead of calling accept, so disabling btnOk blocks Enter as well.
    fFrame->OnEnter = [this] { btnOk->click(); };
    resize(316, 330);
}

TFolderFrame* TFolderDialog::Frame() const {
    KIV_ASSERT(fFrame);
    return fFrame;
}

bool TFolderDialog::Execute() {
    AppUi::CentreOnOwner(this);
    return exec() == QDialog::Accepted;
}

// Reports the current selection whether or not the dialog was accepted, so the result of Execute
// has to be checked first.
QString TFolderDialog::Dir() const { return Frame()->Directory(); }

void TFolderDialog::SetDir(const QString& dir) { Frame()->SetDirectory(dir); }

// Gives the tree the keyboard at each showing, so arrows and Enter work without a click.
void TFolderDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Frame()->setFocus();
}

}  // namespace kiv
