/*
 * Builds the tree of tickable fields and keeps the list of ticked ones. A node owns its children
 * through a cache, while the grid sees just those attached to the node, so hiding a row never
 * loses its tick. Ticks are changed on the nodes first; the frame then copies them into
 * SelectedFields and selectedKeys, which must change together because the set decides whether an
 * entry is already listed. Mouse, keyboard, buttons and menu all end in ToggleNode, ChBoxSelectAll
 * or SetHideUnselected. Init and SetRoot both empty the recorded fields, so SelectFields has to
 * come after them.
 */
#include "rtl/gui/fields/fieldmultisel_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr int kTypeImageWidth = 16;
// Picture indices in the list that Init asks the kernel for. The constructor can only store them
// as a button property, since no picture list is known at that point.
constexpr int kCheckedImage = 1071;
constexpr int kUncheckedImage = 1070;

// Every node of the cached subtree, the node itself first.
template <class F>
void ForCached(TFieldChGridNode* node, const F& f) {
    // The walk follows the cache and not the attached children, so rows hidden as unticked are
    // reached too.
    f(node);
    for (TFieldChGridNode* child : node->NodeCache()) ForCached(child, f);
}

}  // namespace

// --- TFieldChGridNode

TFieldChGridNode::TFieldChGridNode(QObject* AOwner) : TFieldGridNode(AOwner) {}

TFieldChGridNode::~TFieldChGridNode() { FreeCache(); }

// Children are detached before they are deleted, so the node holds no pointers to freed rows. Each
// deleted child frees its own cache in its destructor, which clears the whole subtree.
void TFieldChGridNode::FreeCache() {
    DetachChildren();
    for (TFieldChGridNode* node : m_node_cache) delete node;
    m_node_cache.clear();
}

void TFieldChGridNode::InitCh(IKivoraKernel* kernel, ICommonDesigner* designer, const platform::TImageList* ch_img_list,
                              const platform::TImageList* image_list) {
    m_check_images = ch_img_list;
    Init(kernel, designer, image_list);
}

// Once children are cached, the node's own m_checked is no longer read: a reference with three
// cached fields, one of them ticked, answers true, and answers false as soon as that one is
// unticked.
bool TFieldChGridNode::Checked() const {
    if (m_node_cache.empty()) return m_checked;
    for (const TFieldChGridNode* node : m_node_cache)
        if (node->Checked()) return true;
    return false;
}

// An expandable reference has no box of its own because its fields are ticked instead. With
// fsoNoReferenceExpand it cannot be opened, so it becomes an ordinary choice.
bool TFieldChGridNode::Tickable() const {
    if (m_field_type == 0) return false;
    return m_field_type != kReferenceFieldType || (m_options & fsoNoReferenceExpand);
}

// The path is gathered by climbing the parents, so the entry is complete only while the node hangs
// in the tree under its root.
TFieldFullParam TFieldChGridNode::FullParam() const {
    TFieldFullParam p;
    GetNodePath(p.field_path);
    p.field_ID = m_field_id;
    p.field_type = m_field_type;
    p.field_format = m_field_format;
    p.field_ref_ID = m_field_ref;
    p.field_name = Text.toStdString();
    return p;
}

// Lists the table's fields into a new cache. The old cache is freed only after the listing has
// succeeded, so a failure leaves the present children and their ticks alone.
void TFieldChGridNode::SelectChildFields(int32_t options, ITableFieldFiller* tableFieldFilter) {
    if (m_not_select_child) return;
    const ComPtr<ITableFieldFiller> filler = FillerOf(tableFieldFilter);
    TListedFields listed;
    // The type filter is passed empty and m_field_filter is not tested here; the fields are
    // narrowed only by the option bits below.
    if (!ListFields(filler.Get(), {}, listed)) return;
    FreeCache();
    const double table = ListedTable();
    m_node_cache.reserve(listed.fields.size());
    for (const TShotField& f : listed.fields) {
        if ((options & fsoNativeOnly) && (f.FieldType == kVariantFieldType || f.FieldKind != datamodel_intf::Native))
            continue;
        if ((options & fsoNoBlobs) && (f.FieldType == kBlobFieldType || f.FieldType == kBlobFileFieldType)) continue;
        auto* child = new TFieldChGridNode;
        InitChild(*child);
        child->m_check_images = m_check_images;
        // The referenced table is kept for reference fields only; other types get 0.
        child->SetField(table, f.FieldID, f.FieldType, f.FieldType == kReferenceFieldType ? f.FieldRefID : 0);
        child->m_options = options;
        child->m_field_format = f.Format;
        // A new child takes the parent's tick. SetAllCheck marks references as well, so one that
        // was ticked before it was ever opened shows its fields ticked when they load.
        child->m_checked = m_checked;
        child->Text = QString::fromStdString(f.FieldName);
        child->SetImageIndex(getFieldTypeToImage(f.FieldType));
        // From here the cache owns the child; attaching it to the tree is left to UpdateFromCache
        // after the loop.
        m_node_cache.push_back(child);
    }
    UpdateFromCache(false);
}

// The inherited version loads a reference whenever Count() is 0. With three cached children all
// hidden, Count() is 0 as well, and a reload would free the cache together with its ticks, so a
// filled cache goes past that step.
void TFieldChGridNode::SetExpanded(bool Value) {
    // Children hidden as unticked are loaded all the same.
    if (!m_node_cache.empty())
        TGridNodeEx::SetExpanded(Value);
    else
        TFieldGridNode::SetExpanded(Value);
}

// Gives 16 + 16 = 32 pixels with a box and 16 without. DrawImage advances by the same widths, so
// the two have to change together.
int TFieldChGridNode::GetImageSize(QPainter&, TGridDrawState) {
    return Tickable() ? kCheckImageWidth + kTypeImageWidth : kTypeImageWidth;
}

// Draws the box, if there is one, and then the type picture, each centred vertically in the row.
void TFieldChGridNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    int x = Rect.left();
    if (Tickable()) {
        if (m_check_images)
            m_check_images->Draw(Canvas, x, Rect.top() + (Rect.height() - m_check_images->Height()) / 2,
                                 Checked() ? 1 : 0);
        // The step is taken even when there are no box pictures, so the type picture stays where
        // GetImageSize reserved room for it.
        x += kCheckImageWidth;
    }
    if (Images) Images->Draw(Canvas, x, Rect.top() + (Rect.height() - Images->Height()) / 2, ImageIndex());
}

// Sets the flag on hidden nodes as well as shown ones. The recorded fields are not touched, so the
// frame has to call SetSelectedField or rebuild its list afterwards.
void TFieldChGridNode::SetAllCheck(bool val) {
    ForCached(this, [val](TFieldChGridNode* node) {
        // An untyped node with id 0 is passed over silently; an untyped node with a real id raises
        // the assertion and keeps its old flag.
        if (node->m_field_type == 0) {
            if (node->m_field_id != 0) {
                char message[512];
                std::snprintf(message, sizeof message, "Тип поля %d (%s) равен FT_NONE, m_table_id = %.0f",
                              node->m_field_id, node->Text.toUtf8().constData(), node->m_table_id);
                KIV_ASSERT_MSG(false, message);
            }
            return;
        }
        node->m_checked = val;
    });
    // A node outside a grid has no lines and nothing to redraw.
    if (TTreeLines* lines = Lines()) lines->Grid()->GridModel().InvalidateGrid();
}

// Adds to the caller's list without clearing it. It walks attached children only, so rows must be
// brought up to date before it is called.
void TFieldChGridNode::GetPathGroup(TTableGroupFieldPath& TableFieldPath) {
    if (Tickable() && Checked()) TableFieldPath.push_back(FullParam());
    for (int i = 0; i < Count(); ++i)
        if (auto* child = dynamic_cast<TFieldChGridNode*>(Items(i))) child->GetPathGroup(TableFieldPath);
}

// Detaching does not delete, because the cache still owns the nodes. With A ticked and B not,
// hiding attaches A alone, and a later call with false attaches both again in cache order.
void TFieldChGridNode::UpdateFromCache(bool flHideUnselected) {
    TTreeLines* lines = Lines();
    if (lines) lines->BeginUpdate();
    DetachChildren();
    for (TFieldChGridNode* node : m_node_cache) {
        if (!flHideUnselected || node->Checked()) AddChild(node);
        // Hidden nodes are updated too, so their subtrees already match the mode when they are
        // shown again.
        node->UpdateFromCache(flHideUnselected);
    }
    if (lines) lines->EndUpdate();
}

// The node must enter both lists: one that was only attached would vanish at the next
// UpdateFromCache and would never be freed.
void TFieldChGridNode::AddToCache(TFieldChGridNode* node) {
    m_node_cache.push_back(node);
    AddChild(node);
}

// --- TFrameFieldSelectCh

TFrameFieldSelectCh::TFrameFieldSelectCh(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName("FrameFieldSelectCh");
    resize(451, 304);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TreeGrid = new TTreeGrid(this);
    SetUpFieldTreeGrid(TreeGrid);
    // Selecting a row changes no tick. It brings the records in line with the row's cached
    // subtree, which also picks up fields that inherited a tick when their reference was opened.
    TreeGrid->OnSelectedNode = [this](TTreeGrid*) {
        if (auto* node = dynamic_cast<TFieldChGridNode*>(TreeGrid->SelectedNode()); node && node != root_)
            SetSelectedField(node);
    };
    // Key presses arrive at the grid and mouse events at its viewport, so eventFilter has to watch
    // both.
    TreeGrid->installEventFilter(this);
    TreeGrid->viewport()->installEventFilter(this);
    layout->addWidget(TreeGrid, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(20);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto flat = [&](const char* name, const char* hint, int image) {
        auto* b = new QToolButton(bottom);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(hint));
        b->setFixedSize(20, 20);
        // Init reads this property back to find the button's icon.
        b->setProperty("imageIndex", image);
        row->addWidget(b);
        return b;
    };
    btnAllDeselect = flat("btnAllDeselect", "Снять выделение", kUncheckedImage);
    btnAllSelect = flat("btnAllSelect", "Выбрать все", kCheckedImage);
    btnHideUnselected = flat("btnHideUnselected", "Показывать только отмеченные", kCheckedImage);
    btnHideUnselected->setCheckable(true);
    row->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("ОК"), bottom);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), bottom);
    btnCancel->setObjectName("btnCancel");
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    // The OK and Cancel buttons stay hidden until the owner asks for them.
    SetDialogButtonsVisible(false);
    layout->addWidget(bottom);

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName("mnuPopup");
    miSelectAll = mnuPopup->addAction(QStringLiteral("Выбрать все"));
    miDeselectAll = mnuPopup->addAction(QStringLiteral("Снять выделение"));
    mnuPopup->addSeparator();
    miHideUnselected = mnuPopup->addAction(QStringLiteral("Скрывать не отмеченные"));
    miHideUnselected->setObjectName("miHideUnselected");
    miHideUnselected->setCheckable(true);
    TreeGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuPopup->popup(TreeGrid->mapToGlobal(pos)); });

    connect(btnAllSelect, &QToolButton::clicked, this, [this] { ChBoxSelectAll(true); });
    connect(miSelectAll, &QAction::triggered, this, [this] { ChBoxSelectAll(true); });
    connect(btnAllDeselect, &QToolButton::clicked, this, [this] { ChBoxSelectAll(false); });
    connect(miDeselectAll, &QAction::triggered, this, [this] { ChBoxSelectAll(false); });
    connect(btnHideUnselected, &QToolButton::toggled, this, [this](bool on) { SetHideUnselected(on); });
    connect(miHideUnselected, &QAction::toggled, this, [this](bool on) { SetHideUnselected(on); });
}

// The grid is a child widget and outlives this body, so it must let go of the root before the root
// is deleted.
TFrameFieldSelectCh::~TFrameFieldSelectCh() {
    TreeGrid->SetRootNode(nullptr);
    delete root_;
}

// Meant to run once, as each call adds another column. The frame should already sit in its form,
// or the wheel is not chained.
void TFrameFieldSelectCh::Init(IKivoraKernel* kernel) {
    fkernel = ComPtr<IKivoraKernel>(kernel);
    TreeGrid->Columns().Add();
    TreeGrid->Model().SetColWidths(0, 449);
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    // Without a kernel or a list of the expected type this is null, and the buttons simply keep no
    // icons.
    FImages = dynamic_cast<const platform::TImageList*>(list);
    if (FImages)
        for (QToolButton* b : {btnAllDeselect, btnAllSelect, btnHideUnselected})
            b->setIcon(QIcon(FImages->Image(b->property("imageIndex").toInt())));
    SelectedFields.clear();
    selectedKeys.clear();
    ChainFormMouseWheel(this);
}

// Setting the present root again returns early; otherwise it would be deleted and then used. The
// records belong to the old tree and are emptied, and ticks already set in the new one are not
// collected.
void TFrameFieldSelectCh::SetRoot(TFieldChGridNode* root) {
    if (root == root_) return;
    TreeGrid->SetRootNode(nullptr);
    delete root_;
    root_ = root;
    SelectedFields.clear();
    selectedKeys.clear();
    TreeGrid->SetRootNode(root);
}

TFieldChGridNode* TFrameFieldSelectCh::Root() const { return root_; }

// Packs each step into 12 bytes, 8 for the table and 4 for the field, so a two-step path gives a
// 24-byte key. Fixed widths need no separators, and the string may contain zero bytes.
std::string TFrameFieldSelectCh::PathKey(const TTableFieldPath& path) {
    std::string key(path.size() * (sizeof(double) + sizeof(int32_t)), '\0');
    char* at = key.data();
    for (const TFieldPathItem& item : path) {
        std::memcpy(at, &item.table_id, sizeof(double));
        std::memcpy(at + sizeof(double), &item.field_id, sizeof(int32_t));
        at += sizeof(double) + sizeof(int32_t);
    }
    return key;
}

// Filters the list in a single pass and keeps the remaining entries in their order.
void TFrameFieldSelectCh::RemoveEntries(const std::unordered_set<std::string>& keys) {
    if (keys.empty()) return;
    for (const std::string& key : keys) selectedKeys.erase(key);
    std::erase_if(SelectedFields, [&keys](const TFieldFullParam& p) { return keys.count(PathKey(p.field_path)) > 0; });
}

// Follows each path down from the root and ticks the field at its end. Earlier ticks stay, and an
// empty path ends on the root and is skipped.
void TFrameFieldSelectCh::SelectFields(const TTableGroupFieldPath& FieldPaths) {
    if (!root_) return;
    for (const TFieldFullParam& param : FieldPaths) {
        TFieldChGridNode* node = root_;
        for (const TFieldPathItem& step : param.field_path) {
            // A reference met on the way is opened to load its fields. The root is never opened
            // here, so its children must be loaded beforehand.
            if (node->NodeCache().empty() && node != root_ && node->HasChildren()) node->SetExpanded(true);
            TFieldChGridNode* next = nullptr;
            for (int i = 0; i < node->Count() && !next; ++i) {
                auto* child = dynamic_cast<TFieldChGridNode*>(node->Items(i));
                if (child && child->TableId() == step.table_id && child->FieldId() == step.field_id) next = child;
            }
            node = next;
            if (!node) break;
        }
        if (!node || node == root_ || !node->Tickable()) continue;
        node->SetAllCheck(true);
        SetSelectedField(node);
    }
}

// Compares ticks with records over the cached subtree, adding what is newly ticked and collecting
// what has to go.
void TFrameFieldSelectCh::SetSelectedField(TFieldChGridNode* node) {
    if (!node || node->FieldType() == 0) return;
    // Unticked entries go in one pass, so that unticking a table of thousands stays linear.
    std::unordered_set<std::string> unticked;
    ForCached(node, [&](TFieldChGridNode* n) {
        if (!n->Tickable()) return;
        TFieldFullParam entry = n->FullParam();
        std::string key = PathKey(entry.field_path);
        if (!n->Checked()) {
            // Only keys that are on record are collected, so an empty set means that nothing was
            // removed and the rows need no rebuilding.
            if (selectedKeys.count(key)) unticked.insert(std::move(key));
        } else if (selectedKeys.insert(key).second) {
            SelectedFields.push_back(std::move(entry));
        }
    });
    RemoveEntries(unticked);
    if (!unticked.empty()) RefreshHidden();
}

// The new state is the opposite of Checked(): with one of three fields ticked, the first toggle
// unticks all three and the second ticks them all.
void TFrameFieldSelectCh::ToggleNode(TFieldChGridNode* node) {
    if (!node || node == root_) return;
    node->SetAllCheck(!node->Checked());
    SetSelectedField(node);
    Repaint();
}

void TFrameFieldSelectCh::ChBoxSelectAll(bool Checked) {
    if (!root_) return;
    root_->SetAllCheck(Checked);
    // The fields hidden as unticked are shown again before the ticked ones are collected.
    RefreshHidden();
    // The records are rebuilt from nothing, so after selecting all they follow the order of the
    // tree and not the order of ticking.
    SelectedFields.clear();
    selectedKeys.clear();
    if (Checked) {
        root_->GetPathGroup(SelectedFields);
        for (const TFieldFullParam& p : SelectedFields) selectedKeys.insert(PathKey(p.field_path));
    }
    Repaint();
}

// The button's state is the only store of this setting.
bool TFrameFieldSelectCh::HideUnselected() const { return btnHideUnselected->isChecked(); }

// setChecked emits toggled, which enters this method again. The nested call finds the button
// already set and moves on to the menu item, so the recursion ends; the repeated tree updates give
// the same rows.
void TFrameFieldSelectCh::SetHideUnselected(bool value) {
    // The button and the menu item stay in step; each sets the other once.
    if (btnHideUnselected->isChecked() != value) btnHideUnselected->setChecked(value);
    if (miHideUnselected->isChecked() != value) miHideUnselected->setChecked(value);
    if (!root_) return;
    TreeGrid->BeginUpdate();
    root_->UpdateFromCache(value);
    TreeGrid->EndUpdate();
    Repaint();
}

// Does nothing while all rows are shown, because a changed tick then moves no row.
void TFrameFieldSelectCh::RefreshHidden() {
    if (HideUnselected() && root_) {
        TreeGrid->BeginUpdate();
        root_->UpdateFromCache(true);
        TreeGrid->EndUpdate();
    }
}

void TFrameFieldSelectCh::Repaint() { TreeGrid->viewport()->update(); }

void TFrameFieldSelectCh::SetDialogButtonsVisible(bool visible) {
    btnOk->setVisible(visible);
    btnCancel->setVisible(visible);
}

// Disables the two controls only; ChBoxSelectAll can still be called from code.
void TFrameFieldSelectCh::SetSelectAllEnabled(bool enabled) {
    btnAllSelect->setEnabled(enabled);
    miSelectAll->setEnabled(enabled);
}

bool TFrameFieldSelectCh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TreeGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Space is consumed even when no node is selected; ToggleNode accepts null.
        ToggleNode(dynamic_cast<TFieldChGridNode*>(TreeGrid->SelectedNode()));
        return true;
    }
    if (watched == TreeGrid->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        const QPoint pos = e->position().toPoint();
        auto* node = dynamic_cast<TFieldChGridNode*>(TreeGrid->NodeFromPoint(pos.x(), pos.y()));
        if (!node) return false;
        // A double click toggles from anywhere on the row. On the box itself the first press has
        // already toggled, so the two cancel out. Returning false lets the grid handle the event
        // as well.
        if (event->type() == QEvent::MouseButtonDblClick) {
            ToggleNode(node);
            return false;
        }
        const int row = TreeGrid->Model().MouseCoord(pos.x(), pos.y()).Y;
        // The box starts at the tree cell's left side plus the node's offset. With an edge of 40,
        // x from 40 to 55 toggles and 56 does not. A reference has its type picture in that place,
        // and a click there toggles its cached subtree.
        const int edge = TreeGrid->Model().CellRect(TreeGrid->GetTreeCol(), row).left() + TreeGrid->GetNodeOffset(row);
        if (pos.x() >= edge && pos.x() < edge + TFieldChGridNode::kCheckImageWidth) ToggleNode(node);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
