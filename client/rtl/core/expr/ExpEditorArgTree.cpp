/*
 * Fills a tree grid with the global constants, parameters and datasource fields that an expression
 * argument can refer to, and keeps tree and argument in step both ways. Init takes kernel, images
 * and parameters from the editor, Build recreates the nodes, and SelectArgument then moves the
 * selection to what the argument holds; ApplyChanges writes the selection back through
 * TuneArgumentItem. Fields of referenced tables are added only when their node is first expanded,
 * so selecting a deep field expands each step on the way. Many methods address the top groups by
 * position, so the order in which Build adds them matters. The editor and the argument are held as
 * plain pointers and must stay alive while the tree uses them.
 */
#include "rtl/core/expr/ExpEditorArgTree.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <functional>

#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/params/param_list.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

// Values of this type point into another table, so their nodes can be expanded to that table's
// fields.
constexpr int kReferenceType = 6;
constexpr int kPrimaryKeyType = -1;

// Title "City" with name "city" gives "City [city]"; an empty name leaves the title alone, without
// brackets.
QString NamedText(const std::string& title, const std::string& name) {
    QString text = QString::fromStdString(title);
    if (!name.empty()) text += QStringLiteral(" [") + QString::fromStdString(name) + QLatin1Char(']');
    return text;
}

// Gives null both for a null node and for a node of another class, so callers can test the result
// in one step.
template <class N>
N* As(TGridNode* node) {
    return dynamic_cast<N*>(node);
}

// The result is empty when the kernel has no table factory, so callers must test it or pass it on
// to code that does.
ComPtr<ITableMetadata> TableOf(IKivoraKernel* kernel, double tableId) {
    ComPtr<ITableMetadata> metadata;
    if (const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(kernel, "table_metadata"))
        factory->GetTableMetadata(metadata.Put(), tableId);
    return metadata;
}

}  // namespace

// --- nodes

void TBaseArgumentNode::DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    // The brush is set only for unselected nodes, which leaves the selected row's background to
    // the base drawing.
    if (!(State & gdSelected))
        Canvas.setBrush(FTree && FTree->IsHighlighted(this) ? ItemColor(GL_SELECTION) : QColor(Qt::white));
    TGridNodeEx::DrawCaption(Canvas, Rect, State);
}

// The fields are fetched on the first expansion only: once there are children, Count() is no
// longer zero. They are added before the base call, so the node already has its content when it
// opens. Loading on demand also lets tables that refer to each other, or to themselves, be browsed
// without building an endless tree.
void TDirectoryNode::SetExpanded(bool Value) {
    if (Value && Count() == 0 && FTree)
        if (const ComPtr<ITableMetadata> table = TableOf(FTree->Kernel().Get(), field.RefTableId))
            FTree->AddTableFields(this, table.Get());
    TFieldNode::SetExpanded(Value);
}

// Answers from the parameter's type and table, not from Count(), because the children do not exist
// until the first expansion.
bool TParamNode::HasChildren() { return (dataType == kReferenceType || dataType == kPrimaryKeyType) && refTable != 0; }

// Finds the table whose fields go under the parameter. With field equal to -1 it is refTable
// itself; otherwise refTable is only the place to look up that field, and the field's DirectoryID
// names the table. When no table results, refTable becomes 0, so HasChildren turns false and the
// lookup is not repeated.
void TParamNode::SetExpanded(bool Value) {
    if (Value && Count() == 0 && FTree) {
        IKivoraKernel* kernel = FTree->Kernel().Get();
        ComPtr<ITableMetadata> table = TableOf(kernel, refTable);
        if (table && field != -1) {
            // The lookup ends in a reference field: its table is the one offered.
            TFieldDescriptor d;
            table = table->GetFieldByID(field, d) ? TableOf(kernel, d.DirectoryID) : nullptr;
        }
        if (table)
            FTree->AddTableFields(this, table.Get());
        else
            refTable = 0;
    }
    TBaseArgumentNode::SetExpanded(Value);
}

// --- the tree

TArgumentTuneTree::TArgumentTuneTree(QWidget* owner) : TTreeGrid(owner) {
    Columns().Add();
    Model().SetFixedRows(0);
    Model().SetFixedCols(0);
    SetEnableDrag(true);
    root_ = new TGridNode(this);
    SetRootNode(root_);
    SetShowRoot(false);
    // Forwards the grid's callback as a Qt signal.
    OnSelectedNode = [this](TTreeGrid*) { emit selectedNodeChanged(); };
}

TArgumentTuneTree::~TArgumentTuneTree() = default;

// The order matters: kernel and images must be set before Build, which asserts the kernel and
// copies the image list pointer into each node, and the argument can be selected only once the
// nodes exist. The kernel comes from the editor, so a null editor does not satisfy Build.
void TArgumentTuneTree::Init(TArgumentItem* argument, TExpressionEditorControl* editor, TExpEditorTreeOptions options) {
    FEditor = editor;
    FKernel = editor ? editor->Kernel() : nullptr;
    QObject* list = nullptr;
    if (FKernel) FKernel->GetImageList(list, size16x16);
    FImages = dynamic_cast<const platform::TImageList*>(list);
    FArgument = argument;
    if (options & (1u << eetoNoRootDS))
        SetVisibilityChecker([this](TGridNode* node) { return node->Parent() != root_ || root_->IndexOf(node) != 2; });
    else
        SetVisibilityChecker(nullptr);
    Build(options);
    SelectArgument(FArgument);
    viewport()->update();
}

// Null for a position that does not exist, for example before the first Build, so callers can ask
// for a group without checking the count.
TGridNode* TArgumentTuneTree::RootChild(int index) const {
    return index < root_->Count() ? root_->Items(index) : nullptr;
}

// Top nodes are remembered by position and datasources by ID, since the node objects do not
// survive the rebuild. The walk enters only open datasources, so one left open inside a closed
// parent is not recorded. Expanded fields and parameters below the top level are not recorded
// either.
TArgumentTuneTree::TRemembered TArgumentTuneTree::RememberExpansion() const {
    TRemembered r;
    for (int i = 0; i < root_->Count(); ++i) r.topExpanded.push_back(root_->Items(i)->Expanded());
    TGridNode* last = root_->Count() ? root_->Items(root_->Count() - 1) : nullptr;
    r.lastExpanded = last && last->Expanded();
    if (!r.lastExpanded) return r;
    std::function<void(TGridNode*)> walk = [&](TGridNode* parent) {
        for (int i = 0; i < parent->Count(); ++i)
            if (auto* ds = As<TDatasourceNode>(parent->Items(i)); ds && ds->Expanded()) {
                r.datasources.insert(ds->datasource.ID);
                walk(ds);
            }
    };
    walk(last);
    return r;
}

// Counterpart of RememberExpansion, run on the new nodes. Both bounds are needed in the loop
// because the number of top nodes may have changed; on the first Build topExpanded is empty and
// nothing is touched. If datasource 4 was open and 9 was closed, the walk opens 4, goes on to its
// children, closes 9 and does not enter it.
void TArgumentTuneTree::ApplyExpansion(const TRemembered& r) {
    for (int i = 0; i < root_->Count() && i < static_cast<int>(r.topExpanded.size()); ++i)
        root_->Items(i)->SetExpanded(r.topExpanded[i]);
    if (!r.lastExpanded || root_->Count() == 0) return;
    std::function<void(TGridNode*)> walk = [&](TGridNode* parent) {
        for (int i = 0; i < parent->Count(); ++i)
            if (auto* ds = As<TDatasourceNode>(parent->Items(i))) {
                const bool open = r.datasources.count(ds->datasource.ID) > 0;
                ds->SetExpanded(open);
                if (open) walk(ds);
            }
    };
    walk(root_->Items(root_->Count() - 1));
}

TGridNodeEx* TArgumentTuneTree::AddGroup(const char* caption, int icon) {
    auto* group = new TGridNodeEx;
    group->Text = QString::fromUtf8(caption);
    group->Images = FImages;
    group->SetImageIndex(icon);
    root_->AddChild(group);
    return group;
}

// A reference field gets a node that can load the fields of its table; other types get a plain
// one. The new node goes to the end of parent, which AddTableFields relies on.
void TArgumentTuneTree::AddField(TGridNode* parent, const TUEExprDatasourceField& field) {
    TFieldNode* node = field.Datatype == kReferenceType ? new TDirectoryNode(this) : new TFieldNode(this);
    node->field = field;
    node->Text = QString::fromStdString(field.Caption);
    node->Images = FImages;
    node->SetImageIndex(getFieldTypeToImage(field.Datatype));
    parent->AddChild(node);
}

TDatasourceNode* TArgumentTuneTree::AddDatasource(TGridNode* parent, const TUEExprDatasource& datasource) {
    auto* node = new TDatasourceNode(this);
    node->datasource = datasource;
    node->Text = QString::fromStdString(datasource.Caption);
    node->Images = FImages;
    // An image index of 0 counts as not set and falls back to the common datasource icon.
    node->SetImageIndex(datasource.ImageInex != 0 ? datasource.ImageInex : kDatasourceIcon);
    parent->AddChild(node);
    datasources_.emplace(datasource.ID, node);  // the first in depth-first order stays
    TGridNode* fieldsParent = node;
    // With nested datasources, the datasource's own fields go into a separate list node, placed
    // first. Without them, the fields hang directly on the datasource. SelectField and
    // GetFieldPath have to cope with both shapes.
    if (!datasource.ChildDatasources.empty()) {
        auto* list = new TFieldListNode;
        list->Text = QStringLiteral("поля");
        list->Images = FImages;
        node->AddChild(list);
        fieldsParent = list;
    }
    for (const TUEExprDatasourceField& f : datasource.Fields) AddField(fieldsParent, f);
    // Nested datasources are children of the datasource node, not of its field list, so the list
    // holds fields only.
    for (const TUEExprDatasource& child : datasource.ChildDatasources) AddDatasource(node, child);
    return node;
}

void TArgumentTuneTree::AddTableFields(TGridNode* parent, ITableMetadata* table) {
    const int32_t n = table->GetFieldCount();
    for (int32_t i = 0; i < n; ++i) {
        TFieldDescriptor d;
        table->GetFieldByIndex(i, d);
        TUEExprDatasourceField f;
        f.ID = d.ID;
        f.RefTableId = d.DirectoryID;
        f.Caption = d.Name;
        f.Datatype = d.DataType;
        AddField(parent, f);
        // AddField has set the plain caption; this replaces it with the name and identifier. The
        // cast holds because AddField has just appended a TFieldNode or a class derived from it.
        static_cast<TFieldNode*>(parent->Items(parent->Count() - 1))->Text = NamedText(d.Name, d.Identifier);
    }
}

void TArgumentTuneTree::Build(TExpEditorTreeOptions options) {
    // Must come before the old nodes are cleared, since the state is read from them.
    const TRemembered remembered = RememberExpansion();
    KIV_ASSERT(FKernel != nullptr);
    BeginUpdate();
    // The map holds plain pointers to the nodes about to be cleared, so it is emptied along with
    // them.
    datasources_.clear();
    root_->Clear();
    // Constants come first and parameters second, and both groups are added even when they stay
    // empty. RootChild(0) and RootChild(1) depend on this.
    TGridNodeEx* consts = AddGroup("Глобальные константы", kConstGroupIcon);
    if (const ComPtr<IGlobalConsts> gc = FKernel->GetGlobalConsts()) {
        const int32_t n = gc->GetCount();
        for (int32_t i = 0; i < n; ++i) {
            TConstDescriptor d;
            gc->GetDescriptorByIndex(i, d);
            auto* node = new TGlobalConstNode(this);
            node->constId = d.id;
            node->Text = NamedText(d.title, d.name);
            node->Images = FImages;
            node->SetImageIndex(getFieldTypeToImage(d.data_type));
            consts->AddChild(node);
        }
    }
    TGridNodeEx* params = AddGroup("Параметры", kParamGroupIcon);
    if (TParametersList* list = FEditor ? FEditor->GetParametersList() : nullptr)
        for (int i = 0; i < list->Count(); ++i) {
            const PParamDescriptor p = list->GetItem(i);
            auto* node = new TParamNode(this);
            node->paramId = p->ID;
            node->dataType = p->DataType;
            // The last step of the association decides which table the parameter offers. A
            // parameter without one gets no table from here.
            if ((p->DataType == kReferenceType || p->DataType == kPrimaryKeyType) && !p->Association.empty()) {
                node->refTable = p->Association.back().table_id;
                node->field = p->Association.back().field_id;
            }
            node->Text = NamedText(p->Caption, p->Name);
            node->Images = FImages;
            node->SetImageIndex(getFieldTypeToImage(p->DataType));
            params->AddChild(node);
        }
    TGridNode* dsParent = root_;
    if (!(options & (1u << eetoNoRootDS))) dsParent = AddGroup("Поля источников данных", kDatasourceIcon);
    TUniversalExpression* expression = FEditor ? FEditor->Expression() : nullptr;
    if (const ComPtr<IExprDataProvider> provider = expression ? expression->GetDataProvider() : nullptr) {
        std::vector<TUEExprDatasource> list;
        provider->GetDatasources(expression->DesignKind(), list);
        for (const TUEExprDatasource& ds : list) AddDatasource(dsParent, ds);
    }
    root_->SetExpanded(true);
    // Runs after all nodes are in place, because it finds them by position and by datasource ID.
    ApplyExpansion(remembered);
    EndUpdate();
}

void TArgumentTuneTree::ShowCurrent() {
    if (TGridNode* node = SelectedNode()) node->Select();
}

// A missing or empty argument gets the default selection; an argument of a kind not listed here
// leaves the selection as it is.
void TArgumentTuneTree::SelectArgument(TArgumentItem* argument) {
    if (!argument || argument->IsEmpty()) {
        SetDefaultSelection();
        return;
    }
    switch (argument->GetType()) {
        case eekField: SelectField(argument->GetDatasource(), argument->GetField()); break;
        case eekGlobalConst: SelectGlobalConst(argument->GetGlobalConst()); break;
        case eekParam: SelectParam(argument->GetParameter()); break;
        default: break;
    }
}

// Prefers the datasources, then the parameters, then the constants. If the third top node is
// itself a datasource it is selected; if it is a group, its first child is opened and selected. An
// empty parameter group is passed over in favour of the constants.
void TArgumentTuneTree::SetDefaultSelection() {
    TGridNode* third = RootChild(2);
    if (third && third->Count() > 0) {
        if (As<TDatasourceNode>(third)) {
            third->Select();
        } else {
            third->Items(0)->SetExpanded(true);
            third->Items(0)->Select();
        }
        return;
    }
    TGridNode* params = RootChild(1);
    TGridNode* group = params && params->Count() > 0 ? params : RootChild(0);
    if (!group) return;
    group->SetExpanded(true);
    group->Select();
}

void TArgumentTuneTree::SelectGlobalConst(int32_t id) {
    if (TGridNode* group = RootChild(0))
        for (int i = 0; i < group->Count(); ++i)
            if (auto* n = As<TGlobalConstNode>(group->Items(i)); n && n->constId == id) return n->Select();
}

void TArgumentTuneTree::SelectParam(int32_t id) {
    if (TGridNode* group = RootChild(1))
        for (int i = 0; i < group->Count(); ++i)
            if (auto* n = As<TParamNode>(group->Items(i)); n && n->paramId == id) return n->Select();
}

// A datasource ID of -1 means that the path starts at a parameter: path[0] is the parameter and
// the rest are fields under it. Otherwise the whole path consists of field IDs below the
// datasource. An unknown parameter or datasource ends the search early.
void TArgumentTuneTree::SelectField(int32_t datasourceId, const std::vector<int32_t>& path) {
    TGridNode* current = nullptr;
    size_t from = 0;
    if (datasourceId == -1) {
        TGridNode* group = RootChild(1);
        if (!group || path.empty()) return;
        group->Select();
        group->SetExpanded(true);
        for (int i = 0; i < group->Count() && !current; ++i)
            if (auto* n = As<TParamNode>(group->Items(i)); n && n->paramId == path[0]) current = n;
        if (!current) return;
        from = 1;
    } else {
        const auto it = datasources_.find(datasourceId);
        if (it == datasources_.end()) return;
        current = it->second;
    }
    current->Select();
    current->SetExpanded(true);
    // A first child that is not a field is the list node of a datasource with nested ones; the
    // fields to search are inside it.
    if (datasourceId != -1 && current->Count() > 0 && !As<TFieldNode>(current->Items(0))) {
        current = current->Items(0);
        current->SetExpanded(true);
    }
    // For path {5, 12}, field 5 is found and expanded, which loads its table's fields, and 12 is
    // then looked for among them. Expanding before the next round is therefore essential. If 12 is
    // not found, the selection stays on 5, the deepest step reached.
    for (size_t k = from; k < path.size(); ++k) {
        TGridNode* next = nullptr;
        for (int i = 0; i < current->Count() && !next; ++i)
            if (auto* f = As<TFieldNode>(current->Items(i)); f && f->field.ID == path[k]) next = f;
        if (!next) break;
        next->SetExpanded(true);
        next->Select();
        current = next;
    }
}

// A datasource counts only if the editor offers at least one datasource property. TuneArgumentItem
// relies on this when it takes the first property without checking the editor or the list.
bool TArgumentTuneTree::HasProperlySelection() {
    TGridNode* node = SelectedNode();
    if (!node) return false;
    if (As<TFieldNode>(node) || As<TGlobalConstNode>(node) || As<TParamNode>(node)) return true;
    return As<TDatasourceNode>(node) && FEditor && !FEditor->GetDatasourceProps().empty();
}

bool TArgumentTuneTree::IsDatasourceSelected() const { return dynamic_cast<TDatasourceNode*>(SelectedNode()); }

// Changes the item in place and leaves it untouched when the selection cannot serve as an
// argument. A selected datasource is stored as its first property, a field as its full path.
void TArgumentTuneTree::TuneArgumentItem(int32_t, TArgumentItem*& item) {
    if (!item || !HasProperlySelection()) return;
    TGridNode* node = SelectedNode();
    if (auto* c = As<TGlobalConstNode>(node)) {
        item->SetGlobalConst(c->constId);
    } else if (auto* p = As<TParamNode>(node)) {
        item->SetParameter(p->paramId);
    } else if (auto* ds = As<TDatasourceNode>(node)) {
        item->SetDatasourceProp(ds->datasource.ID, FEditor->GetDatasourceProps().front().ID);
    } else {
        int32_t datasourceId = 0;
        std::vector<int32_t> path;
        if (GetFieldPath(node, datasourceId, path)) item->SetDatasourceField(datasourceId, path, 0);
    }
}

bool TArgumentTuneTree::CanDoTuning(int32_t) { return HasProperlySelection(); }

void TArgumentTuneTree::ApplyChanges() {
    TArgumentItem* item = FArgument;
    TUniversalExpression* expression = FEditor ? FEditor->Expression() : nullptr;
    TuneArgumentItem(expression ? expression->DesignKind() : 0, item);
}

HRESULT TArgumentTuneTree::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == ITuneProvider::IID || iid == IUnknown::IID) {
        *out = static_cast<ITuneProvider*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Climbs from the field to its datasource or parameter, collecting IDs leaf first, hence the
// reversal. For field 12 under reference field 5 of datasource 3 it collects {12, 5} and returns
// datasource 3 with {5, 12}. Under parameter 7 the same fields give -1 with {7, 5, 12}, the form
// SelectField expects. On failure, including a null node or one that is not a field, both outputs
// keep their values.
bool TArgumentTuneTree::GetFieldPath(TGridNode* node, int32_t& datasourceId, std::vector<int32_t>& path) {
    std::vector<int32_t> ids;
    TGridNode* n = node;
    while (auto* f = dynamic_cast<TFieldNode*>(n)) {
        ids.push_back(f->field.ID);
        n = n->Parent();
        // The list node is only a visual level and has no ID, so it is stepped over and stays out
        // of the path.
        if (dynamic_cast<TFieldListNode*>(n)) n = n->Parent();
    }
    if (ids.empty()) return false;
    std::reverse(ids.begin(), ids.end());
    if (auto* p = dynamic_cast<TParamNode*>(n)) {
        datasourceId = -1;
        path = {p->paramId};
        path.insert(path.end(), ids.begin(), ids.end());
        return true;
    }
    if (auto* ds = dynamic_cast<TDatasourceNode*>(n)) {
        datasourceId = ds->datasource.ID;
        path = std::move(ids);
        return true;
    }
    return false;
}

// The first number tells the kind: 0 constant, 1 parameter, 2 field. Field 12 under reference
// field 5 of datasource 3 becomes {2, 3, 5, 12}. ShowSelectedPath reads the same layout, so the
// two must change together.
std::vector<int32_t> TArgumentTuneTree::GetSelectedPath() const {
    TGridNode* node = SelectedNode();
    if (auto* c = dynamic_cast<TGlobalConstNode*>(node)) return {0, c->constId};
    if (auto* p = dynamic_cast<TParamNode*>(node)) return {1, p->paramId};
    int32_t datasourceId = 0;
    std::vector<int32_t> path;
    GetFieldPath(node, datasourceId, path);
    std::vector<int32_t> out{2, datasourceId};
    out.insert(out.end(), path.begin(), path.end());
    return out;
}

void TArgumentTuneTree::ShowSelectedPath(const std::vector<int32_t>& path) {
    if (path.empty()) return;
    switch (path[0]) {
        case 0:
            if (path.size() < 2) return;
            SelectGlobalConst(path[1]);
            break;
        case 1:
            if (path.size() < 2) return;
            SelectParam(path[1]);
            break;
        case 2:
            // A field needs at least three numbers: the kind, the datasource and one step. With
            // nothing selected, GetSelectedPath gives {2, 0}, which stops here and leaves the
            // selection alone.
            if (path.size() < 3) return;
            SelectField(path[1], std::vector<int32_t>(path.begin() + 2, path.end()));
            break;
        default: break;
    }
    ShowCurrent();
}

// Asks the editor about the node being drawn. Fields are compared by their full path, so the same
// table field reached through two references can be told apart.
bool TArgumentTuneTree::IsHighlighted(TGridNode* node) {
    IExprHighlighter* editor = FEditor;
    if (!editor) return false;
    if (auto* p = As<TParamNode>(node)) return editor->IsParamHighlightеd(p->paramId);
    if (auto* c = As<TGlobalConstNode>(node)) return editor->IsGlobalConstHighlightеd(c->constId);
    int32_t datasourceId = 0;
    std::vector<int32_t> path;
    if (As<TFieldNode>(node) && GetFieldPath(node, datasourceId, path))
        return editor->IsFieldHighlightеd(datasourceId, path);
    return false;
}

bool TArgumentTuneTree::IsFieldHighlightеd(int32_t datasourceId, const std::vector<int32_t>& fieldPath) {
    auto* selected = As<TFieldNode>(SelectedNode());
    if (!selected || fieldPath.empty()) return false;
    TGridNode* n = selected;
    while (As<TFieldNode>(n)) n = n->Parent();
    auto* ds = As<TDatasourceNode>(n);
    return ds && ds->datasource.ID == datasourceId && selected->field.ID == fieldPath.front();
}

// True only while the parameter's own node is selected; a selected field below it does not count.
bool TArgumentTuneTree::IsParamHighlightеd(int32_t paramId) {
    auto* p = As<TParamNode>(SelectedNode());
    return p && p->paramId == paramId;
}

bool TArgumentTuneTree::IsGlobalConstHighlightеd(int32_t constId) {
    auto* c = As<TGlobalConstNode>(SelectedNode());
    return c && c->constId == constId;
}

// Remembers where a left press began, so that mouseMoveEvent can tell a drag from a click. A press
// of another button cancels a pending drag.
void TArgumentTuneTree::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
    TTreeGrid::mousePressEvent(event);
}

void TArgumentTuneTree::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts once the pointer has moved far enough, measured as horizontal plus vertical
    // distance: 6 across and 5 down count as 11. The selection must also be usable as an argument.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance() &&
        HasProperlySelection()) {
        // Cleared before the drag starts, so one press starts at most one drag.
        pressed_ = false;
        // The editor takes the drop from the tree itself (its tune provider), not from the data.
        ExecDrag(new QMimeData);
        return;
    }
    TTreeGrid::mouseMoveEvent(event);
}

void TArgumentTuneTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class handles the click first, so listeners of the signal see the tree after its
    // own reaction.
    TTreeGrid::mouseDoubleClickEvent(event);
    emit nodeDoubleClicked();
}

}  // namespace kiv
