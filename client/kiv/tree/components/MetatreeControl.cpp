/*
 * Shows the metadata tree on forms, as a placeholder grid in the designer and as a working tree at
 * run time. TMetatreeStoredForm is the common ground: the design control edits and stores it, and
 * the run-time control loads a temporary one and copies its values into its own fields. After that
 * the run-time control filters the grid's events and decides by node type whether a key, click or
 * drag may launch a node, open a menu or run a script. The factory makes both controls and must
 * run Init before Load on the design one, so that the datasource synchronizer is there when its
 * items are read.
 */
#include "kiv/tree/components/MetatreeControl.h"

#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <span>

#include "kiv/tree/components/FormComponents.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/designer/DesignState.h"
#include "rtl/gui/grids/GridModel.h"
#include "rtl/intf/modules/fd_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Stored forms hold these numbers, so they must not change. kTagOptionType is used only inside the
// nested stream of an option, apart from the form's own tags.
constexpr TBinTag kTagAutoSize = 41, kTagBorderWidth = 42, kTagSkipped43 = 43, kTagTabStopNot = 44, kTagTabOrder = 45,
                  kTagBevelInner = 46, kTagBevelOuter = 47, kTagBevelWidth = 48, kTagBevelKind = 49, kTagSkipped50 = 50,
                  kTagRootNode = 51, kTagSync = 52, kTagDontLaunch = 53, kTagModalResult = 54, kTagNodeType = 55,
                  kTagOnSelectNode = 56, kTagOnDoubleClick = 57, kTagContextMenu = 58, kTagDragDrop = 59,
                  kTagPopupMenuLayout = 60, kTagPopupMenuItems = 61, kTagDescription = 22, kTagOptionType = 1;
constexpr int32_t kMetatreeImage = 420;
constexpr uint32_t kHiddenProperty = 1;
constexpr int32_t kLaunchCommand = 119;
constexpr uint8_t kCustomPopupLayout = 2;  // pmlCustom
constexpr uint32_t kEditablePermissions = 0x80000000;

// A name's index is its bit in the stored set, so entries can be added at the end but not
// reordered.
constexpr std::array<const char*, 16> kPopupItemNames = {
    "piNodeCommands", "piRename", "piInsert",   "piNewFolder",         "piDelete",
    "piCut",          "piCopy",   "piPaste",    "piPasteWithChildren", "piExport",
    "piImport",       "piMoveUp", "piMoveDown", "piFavourite",         "piProperties",
    "piGotoSymlink"};

// Properties that come from the grid and have no use for this control. GetPropOptions hides them
// from the inspector.
constexpr const char* kHiddenGridProperties[] = {
    "VisibleColCount", "CustomHint",       "Options",        "ParentCustomHint", "VisibleRowCount", "ScrollBars",
    "RowCount",        "OneClickAction",   "GridLineWidth",  "FixedRows",        "FixedCols",       "FixedColor",
    "EnableDrag",      "DefaultRowHeight", "DefaultDrawing", "ColCount",         "DefaultColWidth", "BorderStyle"};

// An option that is off writes nothing, and its type list is not kept. An option that is on with
// no types writes an empty nested stream, which TypeInList later takes as all types allowed.
void StoreOption(TTaggedWriter& writer, TBinTag tag, const TMetatreeNodeTypesOption& option) {
    if (!option.checked) return;
    writer.PutEmpty(tag);
    TMemoryTaggedWriter nested;
    for (int32_t type : option.types) nested.PutInt(kTagOptionType, type);
    writer.PutStream(TagStream, nested);
}

// The empty item is read; the nested stream of tag 202 follows it.
void LoadOption(TTaggedReader& reader, TMetatreeNodeTypesOption& option) {
    // The form's Load has already taken the option's own tag, so this step moves on to the stream
    // item that StoreOption wrote right after it.
    reader.NextTag();
    std::unique_ptr<TMemoryTaggedReader> nested;
    reader.GetStream(TagStream, nested);
    option.types.clear();
    while (TBinTag tag = nested->NextTag())
        if (tag == kTagOptionType) option.types.push_back(nested->GetInt());
    // The presence of the item is what turns the option on, even when the type list is empty.
    option.checked = true;
}

// The set as the names of its members, bit 0 first, separated by commas.
void ttPopupItems(const TTagDef& def, TTaggedReader& reader, TXmlBuilder& xml, TXmlExporter&) {
    // A set of 5 has bits 0 and 2 and gives "piNodeCommands,piInsert". Bits above 15 have no name
    // and are left out.
    const uint32_t set = reader.GetUint();
    std::string text;
    for (size_t bit = 0; bit < kPopupItemNames.size(); ++bit)
        if (set & (1u << bit)) text += (text.empty() ? "" : ",") + std::string(kPopupItemNames[bit]);
    xml.Put(def.Name, text, "");
}

ComPtr<IParametersFactory> ParameterManager(IKivoraKernel* kernel) {
    return GetKernelComponent<IParametersFactory>(kernel, "parameter_manager");
}

// Text of blanks only gives an empty string. For " a b " the first kept index is 1 and the last is
// 3, so 3 characters, "a b", remain.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The script type "Node" of the selected node.
class TDtMetatreeNodeReflectionProvider final : public TImplements<TInterfacedObject, IReflectionProvider> {
public:
    void GetName(std::string& name) override { name = "Node"; }
    // The one property matches TScriptMetatreeSelectedNode, which answers the id at run time.
    void GetFields(IReflectionConsumer* consumer) override { consumer->AddProperty("ID", "Number"); }
};

}  // namespace

// An empty list is no restriction and admits every type, so "allow nothing" has to be expressed by
// a separate flag such as the checked field of an option.
bool TypeInList(const std::vector<int32_t>& list, int32_t type) {
    return list.empty() || std::find(list.begin(), list.end(), type) != list.end();
}

// ---------------------------------------------------------------------------------------------

void TMetatreeStoredForm::Load(TTaggedReader& reader) {
    // A field whose item is absent keeps its value, so the caller must start with a new form. This
    // matters most for nodeFilter and syncItems, which grow by one entry per item.
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagAutoSize: autoSize = true; break;
            // These items are accepted without reading their value.
            case kTagSkipped43:
            case kTagTabOrder:
            case kTagSkipped50: break;
            // The item has no value: its presence alone switches the tab stop off. DontLaunch
            // below works the same way.
            case kTagTabStopNot: tabStop = false; break;
            case kTagBevelInner: bevelInner = reader.GetByte(); break;
            case kTagBevelOuter: bevelOuter = reader.GetByte(); break;
            case kTagBevelKind: bevelKind = reader.GetByte(); break;
            case kTagBevelWidth: bevelWidth = reader.GetInt(); break;
            case kTagBorderWidth: borderWidth = reader.GetInt(); break;
            case kTagDescription: description = GetStoredText(reader); break;
            case kTagRootNode: rootNode = reader.GetDouble(); break;
            case kTagDontLaunch: launchNodes = false; break;
            case kTagModalResult: modalResult = reader.GetInt(); break;
            case kTagNodeType: nodeFilter.push_back(reader.GetInt()); break;
            case kTagOnSelectNode: onSelectNode = GetStoredText(reader); break;
            case kTagOnDoubleClick: onDoubleClick = GetStoredText(reader); break;
            case kTagPopupMenuLayout: popupMenuLayout = static_cast<uint8_t>(reader.GetInt()); break;
            case kTagPopupMenuItems: popupMenuItems = static_cast<TTreePopupMenuItems>(reader.GetInt()); break;
            case kTagSync:
                // With a synchronizer the item is read into it. Without one the raw bytes are
                // kept, so that Store can write them back unchanged.
                if (IDatasourceSynchronizer* s = sync ? sync() : nullptr)
                    s->LoadSync(kTagSync, reader);
                else
                    syncItems.push_back(reader.GetBytes());
                break;
            case kTagContextMenu: LoadOption(reader, contextMenu); break;
            case kTagDragDrop: LoadOption(reader, dragDrop); break;
            default: break;
        }
    }
}

// Each value skipped here must equal the one a new form starts with, because Load leaves a field
// alone when its item is missing. Changing a default therefore means changing its test here too.
void TMetatreeStoredForm::Store(TTaggedWriter& writer) const {
    if (!tabStop) writer.PutEmpty(kTagTabStopNot);
    // Written as a single raw byte to match GetByte in Load. The widths go out as integers and are
    // read with GetInt.
    if (bevelInner != 0) writer.PutRaw(kTagBevelInner, &bevelInner, 1);
    if (bevelOuter != 2) writer.PutRaw(kTagBevelOuter, &bevelOuter, 1);
    if (bevelKind != 0) writer.PutRaw(kTagBevelKind, &bevelKind, 1);
    if (bevelWidth != 1) writer.PutInt(kTagBevelWidth, bevelWidth);
    if (borderWidth != 0) writer.PutInt(kTagBorderWidth, borderWidth);
    if (!description.empty()) PutStoredText(writer, kTagDescription, description);
    if (rootNode != 0) writer.PutDouble(kTagRootNode, rootNode);
    if (!launchNodes) writer.PutEmpty(kTagDontLaunch);
    if (modalResult != 0) writer.PutInt(kTagModalResult, modalResult);
    // One item per type, in list order, which Load collects again by appending.
    for (int32_t type : nodeFilter) writer.PutInt(kTagNodeType, type);
    if (!onSelectNode.empty()) PutStoredText(writer, kTagOnSelectNode, onSelectNode);
    if (!onDoubleClick.empty()) PutStoredText(writer, kTagOnDoubleClick, onDoubleClick);
    writer.PutInt(kTagPopupMenuLayout, popupMenuLayout);
    writer.PutInt(kTagPopupMenuItems, popupMenuItems);
    // The same choice as in Load: either the synchronizer writes its current state or the bytes
    // kept from loading are repeated, never both.
    if (IDatasourceSynchronizer* s = sync ? sync() : nullptr)
        s->StoreSync(kTagSync, writer);
    else
        for (const std::vector<uint8_t>& item : syncItems) writer.PutBytes(kTagSync, item);
    StoreOption(writer, kTagContextMenu, contextMenu);
    StoreOption(writer, kTagDragDrop, dragDrop);
}

// ---------------------------------------------------------------------------------------------

double TScriptMetatreeSelectedNode::ID() const {
    // Asks the tree at each call, so one script object follows the selection. Without a selected
    // node the id is 0.
    const TKivNode* node = tree_->GetCurrentNode();
    return node ? node->ID : 0;
}

void TDtMetatreeNodeOption::GetTranslations(TTranslationArray& translations) {
    translations.push_back({"NodeFilter", "Типы узлов"});
}

// The types exist twice, in the option that is stored and in the filter that is edited. This
// direction is used before storing and the other one after loading.
void TDtMetatreeNodeOption::SyncFromFilter() { mFilter->GetMetedataFilter(option.types); }
void TDtMetatreeNodeOption::SyncToFilter() { mFilter->SetMetedataFilter(option.types); }

// ---------------------------------------------------------------------------------------------

TDtMetatree::TDtMetatree(QWidget* owner)
    : TTreeGrid(owner),
      access_rights(std::make_unique<TControlAccessRights>(this, kEditablePermissions)),
      mAllowContextMenu(new TDtMetatreeNodeOption(this)),
      mAllowDragDrop(new TDtMetatreeNodeOption(this)),
      nodeReflectionProvider(new TDtMetatreeNodeReflectionProvider) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

TDtMetatree::~TDtMetatree() { ReportLiveReferences(refCount_, static_cast<const QObject*>(this)); }

// May run again without harm to what exists: the synchronizer is made only when there is none, and
// a column is added only to a grid that has none. Without a kernel nothing is prepared.
void TDtMetatree::Init(IKivoraKernel* kernel) {
    if (!kernel) return;
    kernel->GetImageList(Images, static_cast<TImageSize>(0));
    if (!datasources_sync)
        if (ComPtr<IParametersFactory> factory = ParameterManager(kernel))
            factory->CreateDatasourcesSync(datasources_sync);
    // DrawCell paints its caption in the first cell that is not fixed, so the grid needs a column.
    if (Columns().Count() == 0) Columns().Add();
}

void TDtMetatree::SetTabOrder(int order) {
    tabOrderNumber = order;
    if (QWidget* parent = parentWidget()) {
        // The direct children of the parent include this control, so it is repainted together with
        // its siblings. Without a parent it repaints only itself.
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) sibling->update();
    } else {
        update();
    }
}

void TDtMetatree::Load(TTaggedReader& reader) {
    // Resetting the form drops the items of an earlier load, and also its sync callback, which is
    // why the callback is set again before reading.
    stored = {};
    stored.sync = [this] { return datasources_sync.Get(); };
    stored.Load(reader);
    mFilter->SetMetedataFilter(stored.nodeFilter);
    // The option is copied first, because SyncToFilter passes on the types the option holds at
    // that moment.
    mAllowContextMenu->option = stored.contextMenu;
    mAllowContextMenu->SyncToFilter();
    mAllowDragDrop->option = stored.dragDrop;
    mAllowDragDrop->SyncToFilter();
}

HRESULT TDtMetatree::QueryInterface(const GUID& iid, void** out) noexcept {
    // IUnknown is answered with the IDesignComponent pointer, one fixed base, so that two queries
    // for IUnknown compare equal, as COM requires for identity.
    if (iid == IUnknown::IID || iid == IDesignComponent::IID) {
        *out = static_cast<IDesignComponent*>(this);
    } else if (iid == IMetatreeNodeHolderComponent::IID) {
        *out = static_cast<IMetatreeNodeHolderComponent*>(this);
    } else if (iid == IReflectionProvider::IID) {
        *out = static_cast<IReflectionProvider*>(this);
    } else if (iid == IDescribable::IID) {
        *out = static_cast<IDescribable*>(this);
    } else if (iid == IInspectable::IID) {
        *out = static_cast<IInspectable*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The count only records outstanding references and never frees the control. Its life is ruled by
// the Qt parent or an explicit delete, and the returned value is the constant 4294967295, not the
// count.
uint32_t TDtMetatree::AddRef() noexcept {
    ++refCount_;
    return static_cast<uint32_t>(-1);
}

uint32_t TDtMetatree::Release() noexcept {
    // The count goes down only when CheckRelease agrees.
    if (CheckRelease(refCount_)) --refCount_;
    return static_cast<uint32_t>(-1);
}

void TDtMetatree::GetFields(IReflectionConsumer* consumer) {
    const TFieldInfo fields[] = {
        {fkPropertyField, "enabled", "", "Boolean"},
        {fkPropertyField, "color", "", "Number"},
        {fkPropertyField, "visible", "", "Boolean"},
        {fkPropertyField, "selectedNode", "", "Object"},
        {fkMethodField, "changeRootNode", "nodeId: Number", "void"},
        {fkMethodField, "selectNodeByID", "nodeId: Number", "void"},
    };
    consumer->AddBulkFields(fields, static_cast<int32_t>(std::size(fields)) - 1);
    // Gives selectedNode the type described by the provider, so the script side learns that it has
    // an ID.
    consumer->AddProperty("selectedNode", nodeReflectionProvider.Get());
    consumer->AddProperty("type", "Number");
}

std::string TDtMetatree::GetDescription() { return stored.description.empty() ? kDefaultName : stored.description; }

// The default name is stored as an empty text. Entering it with blanks around it has the same
// effect: Store then writes no description item and GetDescription shows the default again.
void TDtMetatree::SetDescription(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    stored.description = trimmed == kDefaultName ? std::string() : trimmed;
}

// Adds the object name in brackets when there is one, which tells apart several trees with the
// same description.
std::string TDtMetatree::GetObjectName() {
    std::string text = GetDescription();
    if (!objectName().isEmpty()) text += " [" + objectName().toStdString() + "]";
    return text;
}

void TDtMetatree::GetTranslations(TTranslationArray& translations) {
    translations.insert(translations.end(),
                        {
                            {"RootNode", "Корневой узел"},
                            {"DatasourcesSync", "Синхронизация источников данных"},
                            {"ParamsSync", "Синхронизация параметров"},
                            {"LaunchNodes", "Запускать узлы"},
                            {"ModalResult", "Результат нажатия"},
                            {"NodeFilter", "Типы узлов"},
                            {"AllowContextMenu", "Разрешить контекстное меню"},
                            {"AllowDragDrop", "Разрешить перетаскивание"},
                            {"UseSmartTree", "Использовать панель быстрого доступа (только тонкий клиент)"},
                        });
    for (const TPropertyTranslation& t : PopupMenuLayoutTranslations)
        translations.push_back({std::string(t.Name), std::string(t.Caption)});
    translations.push_back({"PopupMenuItems", "Контекстное меню пункты"});
}

void TDtMetatree::GetPropOptions(const std::string& propName, TPropOptions& options) {
    // Cleared at the start, so flags the caller passes in do not survive for properties that have
    // no rule here.
    options.flags = 0;
    if (propName.empty()) {
        options.image_index = kMetatreeImage;
        return;
    }
    for (const char* hidden : kHiddenGridProperties)
        if (propName == hidden) options.flags = kHiddenProperty;
    // The item set matters only for the custom layout, so it is offered only when the layout is 2.
    if (propName == "PopupMenuItems" && stored.popupMenuLayout != kCustomPopupLayout) options.flags = kHiddenProperty;
}

void TDtMetatree::StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) {
    header = {};
    // The right and bottom edges are left plus width and top plus height: a control at 10, 20 with
    // size 200 by 100 stores 10, 20, 210, 120. Loading subtracts them again.
    header.bounds = {x(), y(), x() + width(), y() + height()};
    header.id = fID;
    header.type_id = kMetatreeControlType;
    header.options = fUseSmartTree ? 1 : 0;
    // The filters hold what the inspector edited, so their types must be fetched into the stored
    // form before it is written. Skipping this would save the types of the last load.
    mFilter->GetMetedataFilter(stored.nodeFilter);
    mAllowContextMenu->SyncFromFilter();
    mAllowDragDrop->SyncFromFilter();
    stored.contextMenu = mAllowContextMenu->option;
    stored.dragDrop = mAllowDragDrop->option;
    stored.Store(writer);
}

// The form designer is asked first. An event it takes for moving or selecting the control never
// reaches the grid.
bool TDtMetatree::event(QEvent* event) { return IsFormDesigerMsg(this, *event) || TTreeGrid::event(event); }

bool TDtMetatree::viewportEvent(QEvent* event) {
    // The viewport is the grid's own surface, not a child control: the designer is asked for the
    // control itself.
    const ComPtr<IFormDesigner> designer = QueryObject<IFormDesigner>(parent());
    return (designer && designer->IsDesignMsg(this, *event)) || TTreeGrid::viewportEvent(event);
}

// The tab order is drawn after the grid, so the cells cannot cover it.
void TDtMetatree::paintEvent(QPaintEvent* event) {
    TTreeGrid::paintEvent(event);
    QPainter painter(viewport());
    painter.drawText(QPoint(1, 1 + painter.fontMetrics().ascent()), QString::number(tabOrderNumber));
}

void TDtMetatree::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState) {
    // Only the first cell that is not fixed is painted; the rest stay blank in the designer.
    if (ACol != FixedCols() || ARow != FixedRows()) return;
    QPainter& painter = *Canvas();
    painter.fillRect(ARect, Color());
    painter.setPen(palette().color(QPalette::ButtonText));
    // Room is left for the tab order number that paintEvent draws in the same corner. With a
    // number 8 wide and an image 16 wide, the image covers offsets 11 to 27 and the text begins at
    // 29.
    const int orderWidth = painter.fontMetrics().horizontalAdvance(QString::number(tabOrderNumber));
    int imageWidth = 0;
    // Without a usable image list the image width stays 0 and the caption moves left into its
    // place.
    if (const auto* images = dynamic_cast<const platform::TImageList*>(Images)) {
        images->Draw(painter, ARect.left() + 3 + orderWidth, ARect.top() + 1, kMetatreeImage);
        imageWidth = images->Width();
    }
    painter.drawText(
        QPoint(ARect.left() + imageWidth + 5 + orderWidth, ARect.top() + 2 + painter.fontMetrics().ascent()),
        QStringLiteral("Метадерево"));
}

// ---------------------------------------------------------------------------------------------

TRtMetatree::TRtMetatree() : TMetaTreeFrame(nullptr) { setObjectName(QString()); }

TRtMetatree::~TRtMetatree() {
    // The frame's own teardown changes the selection: this control's handling has ended by then.
    fOnSelectedCell = nullptr;
}

void TRtMetatree::Load(TTaggedReader& reader, IKivoraKernel* kernel, PIntfRec intfRec) {
    TMetatreeStoredForm form;
    // The synchronizer is made only when the stream holds a sync item. A form without one leaves
    // datasources_sync null, and Loaded then has nothing to bind.
    form.sync = [this, kernel]() -> IDatasourceSynchronizer* {
        if (!datasources_sync)
            if (ComPtr<IParametersFactory> factory = ParameterManager(kernel))
                factory->CreateDatasourcesSync(datasources_sync);
        return datasources_sync.Get();
    };
    form.Load(reader);
    form.sync = nullptr;
    m_root_node_id = form.rootNode;
    mAllowLanchNodes = form.launchNodes;
    mModalResult = form.modalResult;
    nodeTypes = form.nodeFilter;
    mOnSelectNode = form.onSelectNode;
    mOnDoubleClick = form.onDoubleClick;
    allowContextMenu = form.contextMenu.checked;
    conextMenuTypes = form.contextMenu.types;
    allowDragDrop = form.dragDrop.checked;
    dragDropTypes = form.dragDrop.types;
    // The root node and the type filter are arguments of Init, so the stored values must have been
    // copied before this call.
    Init(kernel, intfRec, m_root_node_id, nodeTypes);
    if (QDockWidget* quick = Panel("QuickAccessPanel")) quick->hide();
    // The layout is limited to 2: a stored 7 would become the custom layout.
    TreeGrid()->SetPopupMenuLayout(static_cast<TPopupMenuLayout>(std::min<uint8_t>(form.popupMenuLayout, 2)));
    FPopupMenuItems = form.popupMenuItems;
    // Attached after Init, so a selection made while the tree is being set up does not run the
    // form's script through this handler.
    fOnSelectedCell = [this](QObject*) { SelectionChanged(); };
    // Dragging stays off until SelectionChanged finds a selected node whose type may be dragged.
    TreeGrid()->SetAllowDrag(false);
}

// Must follow Load, which may create the synchronizer, and needs the parent to be set, since the
// data model comes from it.
void TRtMetatree::Loaded() {
    if (!datasources_sync) return;
    if (ComPtr<IDatamodelHolder> holder = QueryObject<IDatamodelHolder>(parent()))
        datasources_sync->BindDatamodel(holder->GetDatamodel());
}

TKivNode* TRtMetatree::Selected() const { return GetCurrentNode(); }

// Without a filter the answer is true even when nothing is selected, so callers that need a node
// must test for one themselves. With a filter a missing selection means no.
bool TRtMetatree::IsNodeTypeAllowed() const {
    if (nodeTypes.empty()) return true;
    const TKivNode* node = Selected();
    return node && TypeInList(nodeTypes, node->NodeTypeID);
}

bool TRtMetatree::CanLaunch() const { return mAllowLanchNodes && IsNodeTypeAllowed(); }

// A null node means the selected one. The option must be on, and an empty type list then allows
// the menu on any node.
bool TRtMetatree::ContextMenuAllows(TKivNode* node) const {
    if (!node) node = Selected();
    return allowContextMenu && node && TypeInList(conextMenuTypes, node->NodeTypeID);
}

void TRtMetatree::SelectionChanged() {
    // The drag permission is settled before the script runs, so an error in the script cannot
    // leave the permission of the previous node in force.
    if (allowDragDrop) {
        const TKivNode* node = Selected();
        TreeGrid()->SetAllowDrag(node && TypeInList(dragDropTypes, node->NodeTypeID));
    }
    if (!mOnSelectNode.empty()) RunScriptEvent(this, mOnSelectNode, "onSelectNode");
}

// Acts only inside a modal dialog and only with a result other than 0. On an ordinary form the
// call has no effect.
void TRtMetatree::ApplyModalResult() {
    auto* dialog = qobject_cast<QDialog*>(window());
    if (dialog && dialog->isModal() && mModalResult != 0) dialog->done(mModalResult);
}

QObject* TRtMetatree::SelectedNodeObject() {
    if (!Selected() || !IsNodeTypeAllowed()) return nullptr;
    // Made at the first request and then reused for later selections, because the object looks up
    // the current node each time its ID is read.
    if (!scriptSelectedNode) scriptSelectedNode = new TScriptMetatreeSelectedNode(this);
    return scriptSelectedNode;
}

void TRtMetatree::__ChangeRootNode(kiv::IArguments* args) {
    if (!args || args->GetCount() < 1) return;
    const double id = args->GetDouble(0);
    const int32_t type = args->GetType(0);
    // An id other than 0 is always taken. A 0 changes the root only when the argument's type code
    // is 1, 2 or 4; with another code the present root stays.
    if (id != 0 || type == 1 || type == 2 || type == 4) {
        // Remembered because __Refresh climbs up to this id.
        m_root_node_id = id;
        ChangeRootNode(id);
    }
}

void TRtMetatree::__SelectNodeByID(kiv::IArguments* args) {
    if (args && args->GetCount() >= 1) ShowNode(args->GetDouble(0), false);
}

void TRtMetatree::__Refresh(kiv::IArguments*) {
    // Climbs from the selected node to the configured root, or to the topmost node if the root is
    // not met. With root 10 and node 12 selected under 11 under 10, the steps are 12, 11, 10, and
    // node 10 is refreshed.
    TKivNode* node = Selected();
    if (!node) return;
    while (node->KivParent() && node->ID != m_root_node_id) node = node->KivParent();
    node->Refresh(true);
}

// Tries two ways in turn: the module named in the kernel's "node_type" ini sections, then the
// launch command of the node's type. The second is reached when no section fits, the module gives
// no launcher or an error was caught.
void TRtMetatree::ExecuteNode(TKivNode* node) {
    if (!node) return;
    if (!CanLaunch()) {
        // Launching is off or the type is filtered out, but the selected node's context menu is
        // allowed, so the frame's own way of executing remains open.
        if (ContextMenuAllows(nullptr)) TMetaTreeFrame::ExecuteNode(node);
        return;
    }
    TKivNodeInfo info;
    // A node whose information cannot be had is not launched. Here the success of the call is what
    // counts.
    if (!tree || !tree->GetNodeInfo(node->ID, info, 0)) return;
    ComPtr<IIniEnvironment> ini = Kernel->GetIniEnvironment();
    KIV_ASSERT_MSG(ini, "the kernel has no ini environment");
    bool sectionFound = false;
    if (ComPtr<ISectionList> sections = ini->GetTypedSections("node_type")) {
        for (int32_t i = 0; i < sections->Count() && !sectionFound; ++i) {
            ComPtr<ISection> section = sections->ByIndex(i);
            if (!section || section->ID() != node->NodeTypeID) continue;
            // Set before the launch is tried, so the first section with this type id is the only
            // one used, even when it yields no launcher.
            sectionFound = true;
            ComPtr<IParameters> parameters;
            if (ComPtr<IParametersFactory> factory = ParameterManager(Kernel.Get())) {
                factory->CreateParameters(parameters);
                // Hands the control's synchronizer to the parameters that the launched object
                // receives.
                if (parameters) parameters->TakeSync(datasources_sync.Get());
            }
            try {
                ComPtr<IObjectLauncher> launcher;
                Kernel->GetModule(section->ModuleName(), IObjectLauncher::IID,
                                  reinterpret_cast<void**>(launcher.Put()));
                if (launcher) {
                    launcher->LaunchObject(node->Text, parameters.Get(), node->ID, 0, 0, 0, 0);
                    // A launch that returned ends the method, so the node is not started a second
                    // time by the command below.
                    return;
                }
            } catch (const std::exception& e) {
                // Errors in getting the module and errors in the launch itself are both logged,
                // and control goes on to the type's command.
                Put(TLogLevel::INFO, std::string("TRtMetatree.LaunchNode: ") + e.what());
            }
        }
    }
    // The type's command 119, when the node's rights hold the action's permissions.
    const TNodeTypeRec* type = IntfRec && IntfRec->NodeTypes ? IntfRec->NodeTypes->GetByID(node->NodeTypeID) : nullptr;
    if (!type) return;
    for (int i = 0; i < type->Actions->Count(); ++i) {
        const TNodeAction* action = type->Actions->Get(i);
        if (action->Command != kLaunchCommand) continue;
        // All permission bits of the action must be in the node's mask: permissions 5 pass with a
        // mask of 7 but not with 3, where only bit 0 matches. RunNodeCommand is given the index of
        // the action, not the command number.
        if ((node->AcsessMask & action->Permissions) == action->Permissions) RunNodeCommand(node, i);
        // The first action with the launch command decides, even when the rights refuse it.
        return;
    }
}

// True means the key is used up; false lets the grid handle it as usual.
bool TRtMetatree::KeyDown(QObject* watched, QEvent* event) {
    auto* e = static_cast<QKeyEvent*>(event);
    // Qt marks keypad keys with a modifier of their own. It is masked out here, so Enter on the
    // keypad counts as Enter without modifiers.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter with Shift, Ctrl or Alt is swallowed, with neither a launch nor a modal result.
        if (mods != 0) return true;
        if (CanLaunch()) {
            WMCommand(tree_cmd::RunNode);
        } else if (ContextMenuAllows(nullptr)) {
            TMetaTreeFrame::eventFilter(watched, event);
        }
        // Applied whether or not the node could be launched, so a dialog with launching switched
        // off can still serve for choosing a node.
        ApplyModalResult();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Plain arrows return to the grid to move the selection; with Ctrl they move the node
        // itself.
        if (!(e->modifiers() & Qt::ControlModifier)) return false;
        WMCommand(key == Qt::Key_Up ? tree_cmd::MoveNodeUp : tree_cmd::MoveNodeDown);
        return true;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_G || key == Qt::Key_I)
        return TMetaTreeFrame::eventFilter(watched, event);
    // Consumed here, so neither the grid nor the frame acts on F2.
    if (key == Qt::Key_F2) return true;
    // Other keys go to the grid alone, never to the frame's handling.
    return static_cast<QObject*>(watched)->event(event);
}

bool TRtMetatree::eventFilter(QObject* watched, QEvent* event) {
    // Only the grid and its viewport are ruled by this control. Other watched objects go straight
    // to the frame, and so does everything while the grid does not exist yet.
    if (!TreeGrid() || (watched != TreeGrid() && watched != TreeGrid()->viewport()))
        return TMetaTreeFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            // While a cell is being edited, keys belong to the editor, so Enter must not launch
            // the node.
            if (TreeGrid()->EditorMode()) return false;
            return KeyDown(watched, event);
        case QEvent::MouseButtonDblClick: {
            if (TreeGrid()->EditorMode()) return false;
            // The script runs before the launch test. If it changes the selection, CanLaunch below
            // judges the new node, while the node to launch is still taken from the point that was
            // clicked.
            if (!mOnDoubleClick.empty()) RunScriptEvent(this, mOnDoubleClick, "onDoubleClick");
            auto* e = static_cast<QMouseEvent*>(event);
            if (CanLaunch()) {
                ExecuteNode(dynamic_cast<TKivNode*>(
                    TreeGrid()->NodeFromPoint(e->position().toPoint().x(), e->position().toPoint().y())));
            } else if (ContextMenuAllows(nullptr)) {
                TMetaTreeFrame::eventFilter(watched, event);
            }
            ApplyModalResult();
            // Consumed in every case, so the grid does not handle the same double click again.
            return true;
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            TKivNode* under = nullptr;
            // A menu called from the keyboard has no point of its own, so the node stays null and
            // ContextMenuAllows falls back to the selected one. A click on empty space ends the
            // same way.
            if (e->reason() != QContextMenuEvent::Keyboard) {
                const QPoint p = TreeGrid()->viewport()->mapFromGlobal(e->globalPos());
                under = dynamic_cast<TKivNode*>(TreeGrid()->NodeFromPoint(p.x(), p.y()));
            }
            if (ContextMenuAllows(under)) TMetaTreeFrame::eventFilter(watched, event);
            // A refused menu is consumed too; otherwise the event would go on to the grid.
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // Only the switch is tested here. The list of draggable types is applied in
            // SelectionChanged, when a node is selected.
            if (!allowDragDrop) {
                event->ignore();
                return true;
            }
            return TMetaTreeFrame::eventFilter(watched, event);
        default: return TMetaTreeFrame::eventFilter(watched, event);
    }
}

void TRtMetatree::focusInEvent(QFocusEvent* event) {
    TMetaTreeFrame::focusInEvent(event);
    // Keys are watched on the grid, so focus given to the control has to be passed on for the
    // keyboard to work.
    if (TreeGrid()) TreeGrid()->setFocus();
}

// ---------------------------------------------------------------------------------------------

TMetatreeClassFactory::TMetatreeClassFactory(IKivoraKernel* kernel, ITreeManipulator* tree)
    : f_Kernel(kernel), m_tree(tree) {
    // May stay null when the module does not provide it. Run-time controls are then loaded with a
    // null record, which ExecuteNode tests before looking up a type.
    f_IntfRecProvider = GetKernelModule<IIntfRecProvider>(kernel, "metabase");
}

QObject* TMetatreeClassFactory::CreateDesignControl(TCreationEnv& env) {
    auto* control = new TDtMetatree(qobject_cast<QWidget*>(env.owner));
    control->Init(f_Kernel.Get());
    const TRect& b = env.header.bounds;
    // Bounds without an area, such as 30, 40, 30, 40, give only a position, and the control keeps
    // its own size. With 30, 40, 130, 90 it becomes 100 wide and 50 high.
    if (b.Right <= b.Left || b.Bottom <= b.Top)
        control->move(b.Left, b.Top);
    else
        control->setGeometry(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    control->fID = env.header.id;
    return control;
}

QObject* TMetatreeClassFactory::LoadDesignControl(TCreationEnv& env) {
    auto* control = new TDtMetatree(qobject_cast<QWidget*>(env.owner));
    // Comes before Load, which hands sync items to the synchronizer made here. In the other order
    // they would be kept only as raw bytes.
    control->Init(f_Kernel.Get());
    const TRect& b = env.header.bounds;
    control->setGeometry(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    control->fID = env.header.id;
    // Bit 0 of the options, the counterpart of what StoreComponent writes.
    control->fUseSmartTree = (env.header.options & 1) != 0;
    try {
        if (env.reader) control->Load(*env.reader);
    } catch (...) {
        // The control may already be a child of the form, so it is taken away before the error is
        // passed on.
        delete control;
        throw;
    }
    return control;
}

QObject* TMetatreeClassFactory::LoadRuntimeControl(TCreationEnv& env) {
    auto* control = new TRtMetatree;
    control->fID = env.header.id;
    const TRect& b = env.header.bounds;
    control->setGeometry(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    control->setParent(qobject_cast<QWidget*>(env.parent));
    // Assigned before Load, so it is in place when Load runs the frame's Init.
    control->tree = m_tree;
    try {
        // The frame's Init is called from Load, so without a reader the control is returned with
        // only its id, bounds, parent and tree set.
        if (env.reader) {
            control->Load(*env.reader, f_Kernel.Get(),
                          f_IntfRecProvider ? f_IntfRecProvider->GetIntfRecPointer() : nullptr);
        }
    } catch (...) {
        delete control;
        throw;
    }
    return control;
}

// Gives the XML export a name and a routine for each listed tag. Tags that carry no value use
// ttTag, since their presence is the whole information.
void TMetatreeClassFactory::DefineTags(int32_t, TXtd& tagDefs) {
    tagDefs.Root = "fc_Metatree";
    TNamespace* ns = tagDefs.CreateNamespace("fc_Metatree", "");
    ns->AddTagDef(kTagTabOrder, "TabOrder", ttInt, "", "");
    ns->AddTagDef(kTagTabStopNot, "TabStopNot", ttTag, "", "");
    ns->AddTagDef(kTagBevelInner, "BevelInner", ttBevelCut, "", "");
    ns->AddTagDef(kTagBevelOuter, "BevelOuter", ttBevelCut, "", "");
    ns->AddTagDef(kTagBevelKind, "BevelKind", ttBevelKind, "", "");
    // Both are stored as integers, so the export writes their numbers.
    ns->AddTagDef(kTagBevelWidth, "BevelWidth", ttInt, "", "");
    ns->AddTagDef(kTagBorderWidth, "BorderWidth", ttInt, "", "");
    ns->AddTagDef(kTagDescription, "Description", ttString, "", "");
    ns->AddTagDef(kTagRootNode, "RootNode", ttFloat, "", "");
    ns->AddTagDef(kTagDontLaunch, "DontLaunch", ttTag, "", "");
    ns->AddTagDef(kTagModalResult, "ModalResult", ttModalResult, "", "");
    ns->AddTagDef(kTagNodeType, "NodeTypeFilter", ttInt, "", "");
    ns->AddTagDef(kTagOnSelectNode, "OnSelectNode", ttString, "", "");
    ns->AddTagDef(kTagOnDoubleClick, "OnDoubleClick", ttString, "", "");
    // The layout is exported as its number, while the item set below is spelled out by
    // ttPopupItems.
    ns->AddTagDef(kTagPopupMenuLayout, "PopupMenuLayout", ttInt, "", "");
    ns->AddTagDef(kTagPopupMenuItems, "PopupMenuItems", ttPopupItems, "", "");
}

}  // namespace kiv
