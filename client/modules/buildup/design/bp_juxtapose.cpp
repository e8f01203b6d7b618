/*
 * Runs a modal dialog that pairs a table's fields, in the left tree, with calculated fields, in
 * the right one. Each right-hand row keeps a copy of the table field assigned to it, and these
 * rows are the working state: dropping a field, pressing Delete and automatic matching change the
 * rows, then RebuildMap derives the dialog's map from them. Init must fill the trees before the
 * dialog is executed. ExecuteJuxtaposition does this in order and copies the map to the caller
 * only after Ok.
 */
#include "modules/buildup/design/bp_juxtapose.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <string>

#include "modules/buildup/settings/Bp_Common.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/docks/AlignLayout.h"
#include "rtl/gui/docks/Splitter.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"

namespace buildup {

namespace {

constexpr int kClientWidth = 688;
constexpr int kClientHeight = 339;
constexpr int kSourceWidth = 209;
constexpr int kPanelHeight = 41;
constexpr int kRowHeight = 16;
constexpr QSize kAutoButtonSize(153, 25);
constexpr QSize kButtonSize(75, 25);
constexpr int kTableImage = 6;
// The same index that the node and form property editors use for a build-up node.
constexpr int kCalculatedImage = 2001;

// A case-sensitive substring test in which an empty text occurs nowhere.
bool Occurs(const std::string& part, const std::string& whole) {
    // Searching for an empty string succeeds at position 0, so without the first test a nameless
    // field would match any calculated field of its type.
    return !part.empty() && whole.find(part) != std::string::npos;
}

kiv::TTreeGrid* NewTree(QWidget* parent, const char* name) {
    auto* tree = new kiv::TTreeGrid(parent);
    tree->setObjectName(name);
    tree->Model().SetDefaultRowHeight(kRowHeight);
    // Dragging starts disabled; src_treeSelectedNode turns it on in the source tree for a field
    // that may be assigned.
    tree->SetAllowDrag(false);
    return tree;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* text, QSize size) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setFixedSize(size);
    return button;
}

}  // namespace

// Column 0 is left to the base class; column 1 shows the assigned table field, its type image
// followed by its name, and stays blank while the row is unassigned.
void TDestinationNode::DrawCell(QPainter& Canvas, int ACol, int ColumnID, const QRect& Rect,
                                kiv::TGridDrawState State) {
    if (ACol != 1) {
        TGridNodeEx::DrawCell(Canvas, ACol, ColumnID, Rect, State);
        return;
    }
    if (!Assigned()) return;
    int shift = 0;
    if (Images) {
        Images->Draw(Canvas, Rect.left(), Rect.top(), kiv::getFieldTypeToImage(src.DataType));
        shift = Images->Width();
    }
    // The clip keeps a long name out of the neighbouring cells, and restoring the painter stops it
    // from cutting off whatever is drawn next. The text is placed by its baseline, hence the
    // ascent: a cell top of 100 and an ascent of 12 put the baseline at 112.
    Canvas.save();
    Canvas.setClipRect(Rect);
    Canvas.drawText(Rect.left() + shift, Rect.top() + Canvas.fontMetrics().ascent(), QString::fromStdString(src.Name));
    Canvas.restore();
}

TJuxtaposition::TJuxtaposition(QWidget* parent) : QDialog(parent) {
    setObjectName("Juxtaposition");
    setWindowTitle(QStringLiteral("Сопоставление полей с расчетными значениями"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(kClientWidth, kClientHeight);

    auto* layout = new kiv::TAlignLayout(this);
    ButonPanel = new QWidget(this);
    ButonPanel->setObjectName("ButonPanel");
    ButonPanel->setFixedHeight(kPanelHeight);
    layout->AddWidget(ButonPanel, kiv::alBottom);
    auto* buttons = new QHBoxLayout(ButonPanel);
    buttons->setContentsMargins(8, 8, 8, 8);
    AutoButton = NewButton(ButonPanel, "AutoButton", "Автосопоставление", kAutoButtonSize);
    OkButon = NewButton(ButonPanel, "OkButon", "Ok", kButtonSize);
    CancelButton = NewButton(ButonPanel, "CancelButton", "Отмена", kButtonSize);
    OkButon->setDefault(true);
    buttons->addWidget(AutoButton);
    buttons->addStretch(1);
    buttons->addWidget(OkButon);
    buttons->addWidget(CancelButton);
    connect(OkButon, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(AutoButton, &QPushButton::clicked, this, [this] { AutoButtonClick(); });

    src_tree = NewTree(this, "src_tree");
    src_tree->resize(kSourceWidth, src_tree->height());
    layout->AddWidget(src_tree, kiv::alLeft);
    UniversalSplitter = new kiv::TCustomUniversalSplitter(this);
    UniversalSplitter->setObjectName("UniversalSplitter");
    UniversalSplitter->SetAssociate(src_tree);
    dst_tree = NewTree(this, "dst_tree");
    layout->AddWidget(dst_tree, kiv::alClient);
    layout->Realign();

    src_tree->OnSelectedNode = [this](kiv::TTreeGrid*) { src_treeSelectedNode(); };
    dst_tree->OnSelectedNode = [this](kiv::TTreeGrid*) { dst_treeSelectedNode(); };
    // The row drag leaves the source tree as a platform drag carrying the field's id; only the
    // destination tree takes it, and only from the source tree.
    src_tree->OnGetDragNodeIDs = [this](kiv::TTreeGrid*) {
        // The root or an empty selection gives no ids. The drop handlers do not read the id
        // carried: they take the field from the source tree's selection.
        const TSourceNode* node = SelectedSource();
        return node ? kiv::TNodeIDDynArray{static_cast<double>(node->src.ID)} : kiv::TNodeIDDynArray{};
    };
    dst_tree->OnDragOver = [this](kiv::TTreeGrid*, QObject* source, int x, int y, bool& accept) {
        accept = dst_treeDragOver(source, x, y);
    };
    dst_tree->OnDragDrop = [this](kiv::TTreeGrid*, QObject* source, const QMimeData*, int x, int y) {
        dst_treeDragDrop(source, x, y);
    };
    dst_tree->installEventFilter(this);

    // Needs both trees to exist already, and creates the map that the selection handler consults
    // once a field is selected.
    FormCreate();
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// The trees are child widgets and outlive this destructor's body, so the event filter and the
// callbacks capturing this are removed here. Selection callbacks go first, so that taking the
// roots away cannot call back into the dialog; each tree lets go of its root before the nodes are
// deleted.
TJuxtaposition::~TJuxtaposition() {
    dst_tree->removeEventFilter(this);
    for (kiv::TTreeGrid* tree : {src_tree, dst_tree}) {
        tree->OnSelectedNode = nullptr;
        tree->SetRootNode(nullptr);
    }
    delete src_root;
    delete dst_root;
    src_tree->OnGetDragNodeIDs = nullptr;
    dst_tree->OnDragOver = nullptr;
    dst_tree->OnDragDrop = nullptr;
}

void TJuxtaposition::FormCreate() {
    src_tree->Columns().Add();
    dst_tree->Columns().Add();
    dst_tree->Columns().Add();
    // The viewport takes its size only when the window is first shown: the client width is the
    // tree's inside its frame.
    const int half = (dst_tree->width() - 2 * dst_tree->frameWidth()) / 2;
    // Both columns get an equal share: a tree 480 wide with a frame of 1 gives (480 - 2) / 2 = 239
    // each.
    dst_tree->Model().SetColWidths(0, half);
    dst_tree->Model().SetColWidths(1, half);
    for (kiv::TTreeGrid* tree : {src_tree, dst_tree}) {
        tree->Model().SetGridLineWidth(1);
        tree->SetOptions(static_cast<kiv::TGridOptions>(kiv::goVertLine | kiv::goHorzLine | kiv::goColSizing));
    }
    // The dialog owns this map, so a caller must copy the result before the dialog is destroyed.
    map = new TBpFieldMap(this);
}

// Both throws come before any tree is touched, so a failed call leaves the existing rows alone.
// The rows point into the fields array, which must therefore outlive their use in the dialog.
void TJuxtaposition::Init(kiv::IKivoraKernel* kernel, double tableId, kiv::PBpFieldArray fields, int32_t count,
                          const TBpFieldMap& aMap) {
    const kiv::ComPtr<kiv::ITableFactory> factory =
        kiv::GetKernelComponent<kiv::ITableFactory>(kernel, "table_metadata");
    if (!factory) throw kiv::Exception(ComponentUnavailableText("table_metadata"));
    kiv::ComPtr<kiv::ITableMetadata> metadata;
    factory->GetTableMetadata(metadata.Put(), tableId);
    if (!metadata) throw kiv::Exception(NoTableMetadataText(tableId));
    QObject* list = nullptr;
    kernel->GetImageList(list, kiv::size16x16);
    // Gives null when the kernel's list is of another type; assigned cells are then drawn as text
    // only.
    images = dynamic_cast<const kiv::platform::TImageList*>(list);

    // The tree is detached first so that it never refers to deleted nodes, which also lets Init
    // replace the rows of an earlier call.
    src_tree->SetRootNode(nullptr);
    delete src_root;
    src_root = new kiv::TGridNodeEx;
    std::string tableName;
    metadata->GetTableName(tableName);
    src_root->Text = QString::fromStdString(tableName);
    src_root->Images = images;
    src_root->SetImageIndex(kTableImage);
    for (int32_t i = 0; i < metadata->GetFieldCount(); ++i) {
        auto* node = new TSourceNode;
        metadata->GetFieldByIndex(i, node->src);
        node->Text = QString::fromStdString(node->src.Name);
        node->Images = images;
        node->SetImageIndex(kiv::getFieldTypeToImage(node->src.DataType));
        src_root->AddChild(node);
    }
    src_tree->SetRootNode(src_root);
    src_root->SetExpanded(true);

    dst_tree->SetRootNode(nullptr);
    delete dst_root;
    dst_root = new kiv::TGridNodeEx;
    dst_root->Text = QStringLiteral("Расчетные поля:");
    dst_root->Images = images;
    dst_root->SetImageIndex(kCalculatedImage);
    for (int32_t position = 0; position < count; ++position) {
        auto* node = new TDestinationNode;
        // The row's index under the root equals the field's index in the array. RebuildMap relies
        // on this, so rows must not be skipped, sorted or inserted here.
        node->dst = &fields[position];
        node->Text = QString::fromStdString(node->dst->FName);
        node->Images = images;
        node->SetImageIndex(kiv::getFieldTypeToImage(node->dst->FType));
        // A field the table no longer has leaves the row unassigned.
        const int32_t src = aMap.FindSrc(position);
        // FindSrc gives -1 for a position without a pair. A pair whose field is gone also drops
        // out of the dialog's map at the RebuildMap below, while the caller's map keeps it unless
        // the user presses Ok.
        if (src != -1 && !metadata->GetFieldByID(src, node->src)) node->src = {};
        dst_root->AddChild(node);
    }
    dst_tree->SetRootNode(dst_root);
    dst_root->SetExpanded(true);

    RebuildMap();
}

// The static cast holds because Init puts nothing but TSourceNode under this root. Before Init the
// list is empty.
QList<TSourceNode*> TJuxtaposition::SourceRows() const {
    QList<TSourceNode*> rows;
    if (src_root)
        for (int i = 0; i < src_root->Count(); ++i) rows.append(static_cast<TSourceNode*>(src_root->GetItem(i)));
    return rows;
}

QList<TDestinationNode*> TJuxtaposition::DestinationRows() const {
    QList<TDestinationNode*> rows;
    if (dst_root)
        for (int i = 0; i < dst_root->Count(); ++i) rows.append(static_cast<TDestinationNode*>(dst_root->GetItem(i)));
    return rows;
}

// The root is a plain TGridNodeEx, so selecting it gives null, just as an empty selection does.
TSourceNode* TJuxtaposition::SelectedSource() const { return dynamic_cast<TSourceNode*>(src_tree->SelectedNode()); }

void TJuxtaposition::src_treeSelectedNode() {
    const TSourceNode* node = SelectedSource();
    // A field already in the map cannot be dragged, which keeps one table field from being
    // assigned to two rows.
    src_tree->SetAllowDrag(node && !map->SrcExists(node->src.ID));
    // Selecting a row in the other tree can run that tree's handler, which would select back here;
    // acting only in the focused tree breaks the circle. A call from RebuildMap with the focus
    // elsewhere merely refreshes the drag permission.
    if (!node || !src_tree->hasFocus()) return;
    for (TDestinationNode* row : DestinationRows())
        if (row->Assigned() && row->src.ID == node->src.ID) {
            dst_tree->SetSelectedNode(row);
            return;
        }
}

void TJuxtaposition::dst_treeSelectedNode() {
    const auto* node = dynamic_cast<TDestinationNode*>(dst_tree->SelectedNode());
    if (!node || node->src.ID == 0 || !dst_tree->hasFocus()) return;
    for (TSourceNode* row : SourceRows())
        if (row->src.ID == node->src.ID) {
            src_tree->SetSelectedNode(row);
            return;
        }
    // The row's field was not found among the source rows, so the root is selected rather than
    // leaving an unrelated field highlighted.
    src_tree->SetSelectedNode(src_root);
}

// Both the drag-over test and the drop go through here, so a row shown as accepting is judged by
// the same rules when the field lands. The drag must come from the source tree with a field
// selected, and the row under the pointer must be a calculated field of exactly the same type; the
// root and empty space give null.
TDestinationNode* TJuxtaposition::DropTarget(QObject* source, int x, int y) const {
    const TSourceNode* selected = SelectedSource();
    if (source != src_tree || !selected) return nullptr;
    kiv::TTreeHitTestInfo info;
    dst_tree->GetHitTestInfoAt(x, y, info);
    auto* row = dynamic_cast<TDestinationNode*>(info.node);
    return row && row->dst->FType == selected->src.DataType ? row : nullptr;
}

bool TJuxtaposition::dst_treeDragOver(QObject* source, int x, int y) { return DropTarget(source, x, y) != nullptr; }

void TJuxtaposition::dst_treeDragDrop(QObject* source, int x, int y) {
    TDestinationNode* row = DropTarget(source, x, y);
    if (!row) return;
    // A non-null target guarantees a selected source. The copy replaces any earlier field of the
    // row, which becomes draggable again once the map is rebuilt. It precedes the selection below,
    // whose handler reads the row's field.
    row->src = SelectedSource()->src;
    dst_tree->SetSelectedNode(row);
    dst_tree->InvalidateGrid();
    RebuildMap();
}

void TJuxtaposition::dst_treeKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key != Qt::Key_Delete || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) return;
    auto* row = dynamic_cast<TDestinationNode*>(dst_tree->SelectedNode());
    if (!row) return;
    // Id 0 alone marks the row as unassigned, since RebuildMap skips it; the rest of the
    // descriptor may keep its old contents.
    row->src.ID = 0;
    dst_tree->InvalidateCurrentLine();
    RebuildMap();
}

// The first pass keeps existing assignments and removes their fields from the candidates; the
// second gives each free row the first remaining field of its type whose name contains the row's
// name or is contained in it. Order matters: with table fields TimeTotal and Time, a row Time
// takes TimeTotal, and a later row TimeTotal then gets Time.
void TJuxtaposition::AutoButtonClick() {
    QList<TSourceNode*> candidates = SourceRows();
    QList<TDestinationNode*> work;
    for (TDestinationNode* row : DestinationRows()) {
        if (!row->Assigned()) {
            work.append(row);
            continue;
        }
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (candidates[i]->src.ID == row->src.ID) {
                candidates.removeAt(i);
                break;
            }
    }
    for (TDestinationNode* row : work)
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const kiv::TFieldDescriptor& field = candidates[i]->src;
            if (field.DataType == row->dst->FType &&
                (Occurs(field.Name, row->dst->FName) || Occurs(row->dst->FName, field.Name))) {
                row->src = field;
                // Taking the field out of the candidates keeps it from serving a second row; the
                // loop ends at once, so the shifted indexes are not used.
                candidates.removeAt(i);
                break;
            }
        }
    RebuildMap();
}

// Writes the map anew from the rows, pairing a field's id with the row's position. Rows holding
// fields 12, none and 15 give the pairs (12, 0) and (15, 2).
void TJuxtaposition::RebuildMap() {
    map->Clear();
    const QList<TDestinationNode*> rows = DestinationRows();
    for (qsizetype position = 0; position < rows.size(); ++position)
        if (rows[position]->src.ID > 0) map->Add(rows[position]->src.ID, static_cast<int32_t>(position));
    // The selected field may just have been assigned or freed, so its drag permission is worked
    // out again, after the map is complete.
    src_treeSelectedNode();
    dst_tree->InvalidateGrid();
}

bool TJuxtaposition::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dst_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        dst_treeKeyDown(key->key(), key->modifiers());
    }
    // The key press is only observed: it goes on to the base class, whose answer decides whether
    // the tree still receives it.
    return QDialog::eventFilter(watched, event);
}

// Returns true only after Ok; on cancel the caller's map is untouched. Exceptions from Init pass
// to the caller before any window is shown.
bool ExecuteJuxtaposition(kiv::IKivoraKernel* kernel, kiv::PBpFieldArray fields, int32_t count, TBpFieldMap& map,
                          double tableId) {
    TJuxtaposition dialog;
    dialog.Init(kernel, tableId, fields, count, map);
    if (dialog.exec() != QDialog::Accepted) return false;
    map.Assign(*dialog.map);
    return true;
}

}  // namespace buildup
