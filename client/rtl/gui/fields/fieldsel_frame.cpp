/*
 * Loads the fields of a table into a tree, one level at a time, and reports the chosen field as a
 * path from the root. Opening a reference node lists the table it leads to, either through a
 * filler or from the table's metadata, and hands its settings down to the new children. A node
 * needs its kernel, designer and field data set before it can list anything. The frame wraps such
 * a tree and passes selection and double clicks to callbacks. The grid setup and wheel chaining
 * are free functions, so that other frames can use them too.
 */
#include "rtl/gui/fields/fieldsel_frame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace kiv {

namespace {

// The guard compares with "more than", so five such ancestors still allow another level and the
// sixth stops it.
constexpr int kMaxSameTableAncestors = 5;

bool Contains(const TFieldTypeFilterArray& filter, int32_t type) {
    return std::find(filter.begin(), filter.end(), type) != filter.end();
}

// Whether the option bits leave the field out of a filler's list.
bool SkippedFromFiller(int32_t options, const TShotField& f) {
    // The bits combine. fsoNoBlobsUnless64 alone drops both blob kinds; with fsoNoBlobFiles added,
    // plain blobs stay and only blob files go. fsoNoBlobs drops both whatever else is set.
    const int32_t t = f.FieldType;
    if ((options & fsoNoBlobs) && (t == kBlobFieldType || t == kBlobFileFieldType)) return true;
    if ((options & fsoNativeOnly) && (t == kVariantFieldType || f.FieldKind != datamodel_intf::Native)) return true;
    if ((options & fsoNoBlobsUnless64) &&
        (t == kBlobFileFieldType || (t == kBlobFieldType && !(options & fsoNoBlobFiles))))
        return true;
    return (options & fsoNoBlobFiles) && t == kBlobFileFieldType;
}

// The form's wheel, once no control under it took it, goes to the control under the pointer.
class TFormWheelChain : public QObject {
public:
    // Parented to the control, so it dies with it. The form may be destroyed first, which is why
    // it is held through a QPointer and tested before the filter is removed.
    TFormWheelChain(QWidget* control, QWidget* form) : QObject(control), form_(form) { form->installEventFilter(this); }
    ~TFormWheelChain() override {
        if (form_) form_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != form_ || event->type() != QEvent::Wheel) return false;
        // The result decides whether the form still sees the event: true consumes it, false lets
        // it through.
        return HandleMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    }

private:
    QPointer<QWidget> form_;
};

}  // namespace

// --- TFieldGridNode

TFieldGridNode::TFieldGridNode(QObject* AOwner) : TGridNodeEx(AOwner) {}

// Clears both blocking flags, so a node that had been made a leaf may load again. A tree
// manipulator that is already set is kept.
void TFieldGridNode::Init(IKivoraKernel* kernel, ICommonDesigner* designer, const platform::TImageList* image_list) {
    m_kernel = ComPtr<IKivoraKernel>(kernel);
    if (!m_TreeManipulator) m_TreeManipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    m_designer = ComPtr<ICommonDesigner>(designer);
    Images = image_list;
    m_set_child_clear = false;
    m_not_select_child = false;
}

// table_id is the table the field belongs to, and field_ref the table a reference leads to, 0 for
// other fields.
void TFieldGridNode::SetField(double table_id, int32_t field_id, int32_t field_type, double field_ref) {
    m_table_id = table_id;
    m_field_id = field_id;
    m_field_type = field_type;
    m_field_ref = field_ref;
}

// An explicit filler wins, then the designer if it offers the interface. A null result sends
// ListFields to the metadata.
ComPtr<ITableFieldFiller> TFieldGridNode::FillerOf(ITableFieldFiller* tableFieldFilter) const {
    if (tableFieldFilter) return ComPtr<ITableFieldFiller>(tableFieldFilter);
    return m_designer ? m_designer.As<ITableFieldFiller>() : nullptr;
}

// Returns false only when the factory or the metadata cannot be had, so callers can keep their old
// children. A filler counts as success even with an empty list.
bool TFieldGridNode::ListFields(ITableFieldFiller* filler, const TFieldTypeFilterArray& fillerFilter,
                                TListedFields& listed) const {
    listed = {};
    const double table = ListedTable();
    if (filler) {
        // On this path identifiers and textBlobs stay empty, so they may be indexed only when
        // fromFiller is false.
        listed.fromFiller = true;
        filler->FillFields(fillerFilter, listed.fields, table);
        return true;
    }
    const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(m_kernel.Get(), "table_metadata");
    if (!factory) return false;
    ComPtr<ITableMetadata> metadata;
    factory->GetTableMetadata(metadata.Put(), table);
    if (!metadata) return false;
    const int32_t n = metadata->GetFieldCount();
    // A negative count is reserved as 0, and the loop then does not run.
    listed.fields.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        TFieldDescriptor d;
        metadata->GetFieldByIndex(i, d);
        TShotField f;
        f.FieldID = d.ID;
        f.FieldType = d.DataType;
        f.FieldName = d.Name;
        f.Format = d.Format;
        f.FieldRefID = d.DirectoryID;
        f.FieldRefFldID = d.ReferenceFieldID;
        f.FieldKind = d.Kind;
        f.BlobType = d.BlobDataType;
        f.RawBlobType = d.BlobRawType;
        // The three lists grow together, so one index serves them all. The type filter is not
        // applied on this path; that is left to the caller.
        listed.fields.push_back(std::move(f));
        listed.identifiers.push_back(d.Identifier);
        listed.textBlobs.push_back(d.BlobRawType == brtText);
    }
    return true;
}

// The options are not copied, so callers set m_options themselves. A block on either flag of the
// parent reaches the child, which then cannot load fields of its own.
void TFieldGridNode::InitChild(TFieldGridNode& child) const {
    child.m_kernel = m_kernel;
    child.m_TreeManipulator = m_TreeManipulator;
    child.m_designer = m_designer;
    child.Images = Images;
    child.m_field_filter = m_field_filter;
    child.m_field_sel_mode = m_field_sel_mode;
    child.m_not_select_child = m_set_child_clear || m_not_select_child;
}

// Without a tree manipulator no node counts as readable.
bool TFieldGridNode::CanReadNode(double node_id) const {
    TKivNodeInfo info;
    return m_TreeManipulator && m_TreeManipulator->GetNodeInfo(node_id, info, 0);
}

// Replaces the children with a fresh listing. Everything that can fail comes before the old
// children are touched.
void TFieldGridNode::SelectChildFields(int32_t options, ITableFieldFiller* tableFieldFilter) {
    if (m_not_select_child) return;
    const ComPtr<ITableFieldFiller> filler = FillerOf(tableFieldFilter);
    TFieldTypeFilterArray fillerFilter = m_field_filter;
    // Under m_dir_root a typed node asks the filler for type 0 in place of references, and an
    // untyped one asks for references alone. Only the filler sees this changed copy; fields from
    // the metadata are tested against m_field_filter.
    if (m_dir_root && m_field_type != 0)
        std::replace(fillerFilter.begin(), fillerFilter.end(), kReferenceFieldType, 0);
    else if (m_dir_root)
        fillerFilter = {kReferenceFieldType};
    TListedFields listed;
    if (!ListFields(filler.Get(), fillerFilter, listed)) return;

    TTreeLines* lines = Lines();
    if (lines) lines->BeginUpdate();
    // The old children leave the lines at once rather than one by one.
    std::vector<TGridNode*> old(static_cast<size_t>(Count()));
    // The pointers are copied first because the nodes can no longer be reached through Items()
    // once detached.
    for (int i = 0; i < Count(); ++i) old[static_cast<size_t>(i)] = Items(i);
    DetachChildren();
    for (TGridNode* child : old) delete child;
    const double table = ListedTable();
    // The primary key is not a listed field, so a node is made for it ahead of the others. Only a
    // root in fsNoRootPrim mode goes without. Neither the type filter nor visibleFields applies to
    // it.
    if (Parent() || m_field_sel_mode != fsNoRootPrim) {
        auto* key = new TFieldGridNode;
        InitChild(*key);
        key->SetField(table, kPrimaryKeyFieldId, kPrimaryKeyFieldId, 0);
        key->m_options = options;
        key->m_not_select_child = true;
        key->Text = QStringLiteral("Первичный ключ");
        key->SetImageIndex(getFieldTypeToImage(kPrimaryKeyFieldId));
        AddChild(key);
    }
    for (size_t i = 0; i < listed.fields.size(); ++i) {
        const TShotField& f = listed.fields[i];
        // An empty visibleFields sets no limit.
        if (!visibleFields.empty() && !visibleFields.count(f.FieldID)) continue;
        if (listed.fromFiller) {
            // The filler was already given the type filter, so only the option bits remain to be
            // checked.
            if (SkippedFromFiller(options, f)) continue;
        } else {
            const bool blob = f.FieldType == kBlobFieldType || f.FieldType == kBlobFileFieldType;
            // Here fsoNoBlobs spares blobs holding text, which the metadata can tell apart.
            if ((options & fsoNoBlobs) && blob && !listed.textBlobs[i]) continue;
            if ((options & fsoNativeOnly) &&
                (f.FieldType == kVariantFieldType || f.FieldKind != datamodel_intf::Native))
                continue;
            // An empty m_field_filter lets no metadata field through, which leaves just the
            // primary key.
            if (!Contains(m_field_filter, f.FieldType)) continue;
        }
        auto* child = new TFieldGridNode;
        InitChild(*child);
        child->SetField(table, f.FieldID, f.FieldType, 0);
        child->m_options = options;
        QString caption = QString::fromStdString(f.FieldName);
        // Adds the identifier when there is one, giving captions such as "Name [IDENT]".
        if (!listed.fromFiller && !listed.identifiers[i].empty())
            caption += QStringLiteral(" [") + QString::fromStdString(listed.identifiers[i]) + QLatin1Char(']');
        child->Text = caption;
        child->SetImageIndex(getFieldTypeToImage(f.FieldType));
        if (f.FieldType == kReferenceFieldType) {
            child->m_field_ref = f.FieldRefID;
            // A reference from the filler whose table node cannot be read is shown as a leaf.
            if (listed.fromFiller && !CanReadNode(f.FieldRefID)) child->m_not_select_child = true;
        }
        AddChild(child);
    }
    if (lines) lines->EndUpdate();
}

// Climbs to the root and then reverses. For field 3 of table 20 under reference 7 of table 10 it
// collects {20,3}, {10,7} and returns {10,7}, {20,3}. The root has no parent and adds no step, so
// its own path is empty.
void TFieldGridNode::GetNodePath(TTableFieldPath& TableFieldPath) const {
    TableFieldPath.clear();
    for (const TGridNode* n = this; n && n->Parent(); n = n->Parent()) {
        const auto* field = dynamic_cast<const TFieldGridNode*>(n);
        if (!field) break;
        TableFieldPath.push_back({field->m_table_id, field->m_field_id});
    }
    std::reverse(TableFieldPath.begin(), TableFieldPath.end());
}

// A reference claims children before any are loaded, so that it can be opened at all; other nodes
// answer by what they hold.
bool TFieldGridNode::HasChildren() {
    if (m_field_type == kReferenceFieldType)
        return !m_set_child_clear && !m_not_select_child && !(m_options & fsoNoReferenceExpand);
    return Count() > 0;
}

// Loads on the first opening only, while Count() is 0. SelectChildFields is virtual, so a derived
// node fills itself in its own way from here.
void TFieldGridNode::SetExpanded(bool Value) {
    if (Value && m_field_type == kReferenceFieldType && Count() == 0 && HasChildren()) {
        // Past the guard the reference stays a leaf, rather than a box that opens on nothing.
        if (CheckTableAllreadyExists(m_field_ref))
            m_not_select_child = true;
        else
            SelectChildFields(m_options, nullptr);
    }
    TGridNodeEx::SetExpanded(Value);
}

// Tables may refer to themselves or to each other in a ring, which would let the tree be opened
// without end. The count starts at the parent, so this node's own table is left out.
bool TFieldGridNode::CheckTableAllreadyExists(double table_id) const {
    int same = 0;
    for (const TGridNode* a = Parent(); a; a = a->Parent()) {
        const auto* field = dynamic_cast<const TFieldGridNode*>(a);
        if (field && field->m_table_id == table_id) ++same;
    }
    return same > kMaxSameTableAncestors;
}

// --- TFrameFieldSelect

void SetUpFieldTreeGrid(TTreeGrid* grid) {
    grid->setObjectName("TreeGrid");
    grid->Model().SetFixedRows(0);
    grid->Model().SetFixedCols(0);
    grid->Model().SetDefaultRowHeight(16);
    // The rows keep their 16 pixels whatever the font.
    grid->OnAgjustingRowHeight = [](TTreeGrid* g) { g->Model().SetDefaultRowHeight(16); };
    grid->SetOptions(goColSizing | goThumbTracking);
    grid->SetOneClickAction(false);
    grid->SetAllowDrag(false);
    grid->SetEnableDrag(false);
}

// Needs the control to be inside its form already: a control that is its own window gets no chain.
// Each call installs one more filter, owned by the control.
void ChainFormMouseWheel(QWidget* control) {
    QWidget* form = control->window();
    if (form && form != control) new TFormWheelChain(control, form);
}

TFrameFieldSelect::TFrameFieldSelect(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName("FrameFieldSelect");
    resize(227, 261);
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreeGrid = new TTreeGrid(this);
    SetUpFieldTreeGrid(TreeGrid);
    // The callback is looked up at each selection, so it may be set after construction or left
    // empty.
    TreeGrid->OnSelectedNode = [this](TTreeGrid*) {
        if (OnUpdateAction) OnUpdateAction(this);
    };
    TreeGrid->viewport()->installEventFilter(this);
    layout->addWidget(TreeGrid);
}

// Adds a column on each call, so it is meant to run once. An empty OnAfterSelect leaves double
// clicks without effect here.
void TFrameFieldSelect::Init(IKivoraKernel* kernel, TNotifyEvent OnAfterSelect) {
    fkernel = ComPtr<IKivoraKernel>(kernel);
    f_AfterSelectAction = std::move(OnAfterSelect);
    TreeGrid->Columns().Add();
    TreeGrid->Model().SetColWidths(0, 225);
    ChainFormMouseWheel(this);
}

// The callback runs for a double click anywhere in the viewport, even beside the rows, so it has
// to cope with an empty path. The event is not consumed and still reaches the grid.
bool TFrameFieldSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TreeGrid->viewport() && event->type() == QEvent::MouseButtonDblClick && f_AfterSelectAction)
        f_AfterSelectAction(this);
    return QWidget::eventFilter(watched, event);
}

// The path is cleared first, so having no selection gives an empty path, the same as selecting the
// root.
void TFrameFieldSelect::WriteSelectedNode(TTableFieldPath& TableFieldPath) const {
    TableFieldPath.clear();
    if (const auto* node = dynamic_cast<const TFieldGridNode*>(TreeGrid->SelectedNode()))
        node->GetNodePath(TableFieldPath);
}

// Sizes are compared before the steps, which keeps the index in range for both. An empty fieldPath
// therefore matches when nothing or only the root is selected.
bool TFrameFieldSelect::IsEqualSelectedNode(const TTableFieldPath& fieldPath) const {
    TTableFieldPath selected;
    WriteSelectedNode(selected);
    if (selected.size() != fieldPath.size()) return false;
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i].table_id != fieldPath[i].table_id || selected[i].field_id != fieldPath[i].field_id)
            return false;
    return true;
}

}  // namespace kiv
