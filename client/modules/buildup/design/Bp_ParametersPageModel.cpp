/*
 * Joins the kernel's services, two object inspectors and the node's parameters into the state
 * behind the parameters page. Init comes first, because LoadBpParameters needs the node service,
 * the data model and the images it fetches. Loading then checks the stored table ids against the
 * node service before the grids and trees are filled. User actions change BpParams directly, tell
 * the page through the On... callbacks and end in SetModify, until SaveBpParameters writes the
 * parameters and clears the flag. Done cuts the inspectors loose from this object before it goes.
 */
#include "modules/buildup/design/Bp_ParametersPageModel.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

#include "modules/buildup/design/Bp_SettingsTree.h"
#include "modules/buildup/design/bp_pe_link.h"
#include "modules/buildup/design/bp_pe_table.h"
#include "modules/buildup/design/pe_bp_event_row.h"
#include "modules/buildup/design/pe_bp_field_path.h"
#include "modules/buildup/design/pe_bp_table_map.h"
#include "modules/buildup/design/pe_bp_values.h"
#include "modules/buildup/design/pe_event_map.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/designer/pe_bp_field_id.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

namespace {

// The lambda captures nothing and makes the factory when it is called with a kernel, so the static
// lists below can be built before any kernel is known.
template <class TFactory>
TBpEditorRegistration Editor(const char* typeName) {
    return {typeName,
            [](kiv::IKivoraKernel* kernel) { return kiv::ComPtr<kiv::IPropertyEditorFactory>(new TFactory(kernel)); }};
}

// The image of a field type in the link grid's second column.
constexpr int32_t kTableFieldImageBase = 200;

}  // namespace

std::vector<uint8_t> BpParamDescription() {
    // The calculation's eleven parameters as a new node gives them (its first eleven).
    return BuildupNodeInputParameters(11);
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<TBpEditorRegistration>& BpPathInspectorEditors() {
    static const std::vector<TBpEditorRegistration> editors{
        Editor<TBpFieldPathPropertyEditorFactory>("TBpTableFieldPath*"),
    };
    return editors;
}

const std::vector<TBpEditorRegistration>& BpTablesInspectorEditors() {
    static const std::vector<TBpEditorRegistration> editors{
        Editor<TTableNodeIDPropertyEditorFactory>("TTableNodeID"),
        Editor<TLinkPropertyEditorFactory>("TDataLink"),
        Editor<TBpValuesPropertyEditorFactory>("TBpValues*"),
        Editor<TEventMapPropertyEditorFactory>("TDesingEventMapItem*"),
        Editor<TBpFieldMapPropertyEditorFactory>("TBpFieldMap*"),
        Editor<kiv::TBpFieldIDPropertyEditorFactory>("TBpFieldID"),
        Editor<TBpFieldPathPropertyEditorFactory>("TBpTableFieldPath*"),
        Editor<TEventRowIDPropertyEditorFactory>("TDesignEventRowID*"),
    };
    return editors;
}

// The field path setup and the forms sheet are built from BpParams, so BpParams must be declared
// before them in the class: members are initialised in declaration order, not in the order written
// here. The forms sheet keeps a reference to BpFormList, so BpParams must also outlive it.
TBpParametersPageModel::TBpParametersPageModel()
    : BpParams(std::make_unique<TBpParameters>()),
      path_setup(std::make_unique<TBpFieldPathSetup>(BpParams.get())),
      FormsSheet(std::make_unique<TBpFormsSheetModel>(BpParams->BpFormList)),
      settingsTree_(std::make_unique<TBpSettingsTree>(*this)) {
    // The callback holds this, so the model must stay at one address while the sheet can call it.
    FormsSheet->OnModified = [this] { SetModify(true); };
}

void TBpParametersPageModel::BuildFieldsTree() {
    // The cast gives null when the kernel's list is not a TImageList. The forms must be loaded by
    // now, because the sheet makes the first of them current while it builds the tree.
    FormsSheet->BuildFieldsTree(dynamic_cast<const kiv::platform::TImageList*>(FImages), FImagesState);
}

// The inspectors hold this object as host and designer, so they are released before the members
// are destroyed.
TBpParametersPageModel::~TBpParametersPageModel() { Done(); }

// A false value is ignored and cannot clear the flag; SaveBpParameters resets the flag and the
// action itself.
void TBpParametersPageModel::SetModify(bool value) {
    if (!value) return;
    FModify = true;
    if (action_save) action_save->setEnabled(true);
}

// Each service that is absent switches off its own part: without the inspector factory there are
// no inspectors, and without the tables inspector's registrator no data model is made.
void TBpParametersPageModel::Init(const TBpGlobalContext& global, QWidget* inspectorParent,
                                  QWidget* tablesInspectorParent) {
    Global = global;
    kiv::IKivoraKernel* kernel = Global.Kernel.Get();
    FTree = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase");
    if (FTree) FTable = FTree->GetNodeSelector();
    FTreeManipulator = kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase");
    if (kernel) {
        FImageTypePainter = kernel->GetImageManager();
        kernel->GetImageList(FImages, kiv::size16x16);
    }
    FImagesState = kiv::GetCheckImageList();
    BpParams->FKernel = Global.Kernel;

    const auto factory = kiv::GetKernelComponent<kiv::IObjectInspectorFactory>(kernel, "object_inspector");
    // Declared outside the block because the data model adds its own editors to the same
    // registrator further down.
    kiv::ComPtr<kiv::IPropertyEditorRegistrator> tablesRegistrator;
    if (factory) {
        // The inspector's own editors first, then the module's, which replace them by type name.
        const auto registerInto = [&](kiv::IObjectInspector& target,
                                      const std::vector<TBpEditorRegistration>& editors) {
            kiv::ComPtr<kiv::IPropertyEditorRegistrator> registrator;
            target.QueryInterface(kiv::IPropertyEditorRegistrator::IID, reinterpret_cast<void**>(registrator.Put()));
            // An inspector that offers no registrator gets no editors, and the empty pointer goes
            // back to the caller. For the tables inspector this also skips the data model.
            if (!registrator) return registrator;
            factory->RegisterStandardEditors(registrator.Get());
            for (const TBpEditorRegistration& editor : editors)
                registrator->RegisterPropertyEditor(editor.typeName, editor.make(kernel).Get());
            return registrator;
        };
        factory->CreateObjectInspector(inspectorParent, inspector);
        if (inspector) {
            registerInto(*inspector, BpPathInspectorEditors());
            inspector->SetImages(FImages);
            inspector->SetHost(this);
            // The editors get the designer they are made with: it goes in before the objects.
            inspector->SetDesigner(this);
            // This inspector shows the one object path_setup for the whole life of the page; the
            // tables inspector is given no objects here.
            inspector->SetObjects({path_setup.get()});
            inspector->UpdateValues();
        }
        factory->CreateObjectInspector(tablesInspectorParent, FTablesInspector);
        if (FTablesInspector) {
            tablesRegistrator = registerInto(*FTablesInspector, BpTablesInspectorEditors());
            FTablesInspector->SetImages(FImages);
            FTablesInspector->SetHost(this);
            FTablesInspector->SetDesigner(this);
        }
    }

    FDataModelFactory = kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel, "datamodel");
    if (FDataModelFactory && tablesRegistrator) {
        FDataModelFactory->RegisterPropertyEditors(tablesRegistrator.Get());
        FDataModelFactory->CreateDesignDatamodel(FDataModel);
        kiv::ComPtr<kiv::IDesignParamDatamodel> paramModel;
        if (FDataModel)
            FDataModel->QueryInterface(kiv::IDesignParamDatamodel::IID, reinterpret_cast<void**>(paramModel.Put()));
        // The parameter description is handed over only when the model offers
        // IDesignParamDatamodel; otherwise the model stays in use without it.
        if (paramModel) paramModel->SetParamDescription(BpParamDescription());
    }
    LoadInspectorLayout(inspector.Get(), kInspectorConfigurationTopic);
    LoadInspectorLayout(FTablesInspector.Get(), kTablesInspectorConfigurationTopic);
    FSelection.assign(1, nullptr);
}

// Reads back what StoreConfig wrote under the same topic. Without an inspector or a configuration
// it does nothing.
void TBpParametersPageModel::LoadInspectorLayout(kiv::IObjectInspector* target, std::string_view topic) {
    if (!target || !Config) return;
    try {
        kiv::TMemoryTaggedReader reader(Config->GetTopic(topic));
        target->LoadConfiguration(reader);
    } catch (const std::exception& e) {
        // A configuration that cannot be read leaves the inspector as it is made; the page opens.
        kiv::PutException(e);
    }
}

void TBpParametersPageModel::LoadBpParameters(const kiv::TNodeDescriptor& params) {
    Params = params;
    // The node id and the data model are set before LoadParameters runs, while the table id below
    // is passed on afterwards because loading is what fills it.
    BpParams->BuildUpNodeID = Params.NodeID;
    BpParams->SetDataModel(FDataModel.Get());
    BpParams->LoadParameters();
    BpParams->TableInfoList().InOutTableID = BpParams->FInOutTableID;
    if (BpParams->InOutTableNotFound)
        ShowInOutTableNotFound();
    else
        ShowInOutTable(BpParams->FInOutTableID);
    ShowSourceTables();
    TBpParameters& p = *BpParams;
    // These calls pass references into BpParams, so an id the node service does not know is zeroed
    // in the parameters themselves.
    ShowTableNode(p.FBuildupDataTableID, p.FPrevBuildupDataTableID);
    ShowTableNode(p.FRepairDetaileTableID, p.FPrevRepairDetaileTableID);
    ShowTableNode(p.FStopDetaileTableID, p.FPrevStopDetaileTableID);
    // The row counts and both trees depend on the loaded links and forms, so they come after
    // LoadParameters.
    SetGridRowCounts();
    BuildFieldsTree();
    BuildSettingsTree();
    if (inspector) inspector->UpdateValues();
}

void TBpParametersPageModel::SaveBpParameters() {
    {
        // The inner block ends the wait cursor as soon as the parameters are stored. If
        // SaveParameters raises, the lines after the block are skipped, so the page stays modified
        // and can be saved again.
        const kiv::TWaitCursor wait;
        BpParams->SaveParameters();
    }
    FModify = false;
    if (action_save) action_save->setEnabled(false);
    Saved = false;
}

void TBpParametersPageModel::StoreConfig() {
    if (!Config) return;
    kiv::TMemoryTaggedWriter writer;
    const std::pair<kiv::IObjectInspector*, std::string_view> layouts[] = {
        {inspector.Get(), kInspectorConfigurationTopic},
        {FTablesInspector.Get(), kTablesInspectorConfigurationTopic},
    };
    for (const auto& [target, topic] : layouts) {
        if (!target) continue;
        // One writer serves both layouts. Without the reset the second topic would also hold the
        // bytes of the first, and the flush comes before the bytes are taken so that none are left
        // in the writer.
        writer.Reset();
        target->StoreConfiguration(writer);
        writer.Flush();
        Config->SetTopic(topic, writer.ToByteArray());
    }
}

void TBpParametersPageModel::action_table_wizardExecute() {
    // A false answer from the wizard ends here, with the page neither refreshed nor marked as
    // modified.
    if (!TablesFormsWizard(Global.Kernel.Get(), Params, BpParams.get())) return;
    ShowInOutTable(BpParams->FInOutTableID);
    ShowSourceTables();
    SetGridRowCounts();
    if (OnLinksChanged) OnLinksChanged();
    SetModify(true);
}

void TBpParametersPageModel::BuildSettingsTree() { settingsTree_->Build(); }

void TBpParametersPageModel::TreeGridTablesSelectedNode() { settingsTree_->TreeGridTablesSelectedNode(); }

void TBpParametersPageModel::Done() {
    // The loop goes over the addresses of the two pointers, so setting *each to null empties the
    // members. A second call, such as the one from the destructor, finds them empty and skips
    // them.
    for (kiv::ComPtr<kiv::IObjectInspector>* each : {&inspector, &FTablesInspector}) {
        if (!*each) continue;
        (*each)->SetDesigner(nullptr);
        (*each)->SetHost(nullptr);
        (*each)->ClearInspectedObjects();
        *each = nullptr;
    }
    FDataModel = nullptr;
    // BpParams was given the same model in LoadBpParameters and has to let go of it as well.
    BpParams->SetDataModel(nullptr);
}

// Has three outcomes: a known table is confirmed and shown, an unknown one is zeroed, and a
// failing service keeps the id with the error as its text. An id of 0 returns at once and leaves
// the shown text alone.
void TBpParametersPageModel::ShowInOutTable(double id) {
    if (id == 0) return;
    kiv::TKivNodeInfo info;
    bool found = false;
    try {
        found = FTreeManipulator && FTreeManipulator->GetNodeInfo(id, info, 1);
    } catch (const std::exception& e) {
        // The node service failed: the stored table may well be there, so it is kept.
        BpParams->FInOutTableID = id;
        // FPrevInOutTableID is not touched on this path, so ChooseInOutTable still opens at the
        // last confirmed table.
        BpParams->InOutTableUnconfirmed = true;
        kiv::PutException(e);
        inOutText_ = e.what();
        inOutHint_ = e.what();
        if (OnInOutTableShown) OnInOutTableShown();
        return;
    }
    if (found) {
        BpParams->FInOutTableID = id;
        BpParams->FPrevInOutTableID = id;
        BpParams->InOutTableUnconfirmed = false;
        inOutText_ = info.Text;
        inOutHint_ = info.NodePath + "/" + info.Text;
        if (OnInOutTableShown) OnInOutTableShown();
    } else {
        ShowInOutTableNotFound();
    }
}

void TBpParametersPageModel::ShowInOutTableNotFound() {
    BpParams->FInOutTableID = 0;
    BpParams->FPrevInOutTableID = 0;
    inOutText_ = kBpTableNotFound;
    inOutHint_ = kBpTableNotFound;
    if (OnInOutTableShown) OnInOutTableShown();
}

// Kept apart from the three other tables of LoadBpParameters, because the wizard's handler
// rechecks just these four.
void TBpParametersPageModel::ShowSourceTables() {
    TBpParameters& p = *BpParams;
    ShowTableNode(p.FDateTableID, p.FPrevDateTableID);
    ShowTableNode(p.FSrcTableID, p.FPrevSrcTableID);
    ShowTableNode(p.FRepairTableID, p.FPrevRepairTableID);
    ShowTableNode(p.FStopCauseTableID, p.FPrevStopCauseTableID);
}

// With a stored id of 512, a known node sets prevId to 512, an unknown one sets both to 0, and a
// raised error leaves both as they were. The page is not marked as modified by any of these.
void TBpParametersPageModel::ShowTableNode(double& id, double& prevId) {
    if (id == 0) return;
    kiv::TKivNodeInfo info;
    try {
        if (FTreeManipulator && FTreeManipulator->GetNodeInfo(id, info, 1)) {
            prevId = id;
            return;
        }
    } catch (const std::exception& e) {
        // A failing node service says nothing of the table: it is kept as stored.
        kiv::PutException(e);
        return;
    }
    id = 0;
    prevId = 0;
}

// One header row plus one row per link, but at least two: no links and one link both give 2, five
// links give 6. With no links, row 1 is drawn empty, as LinkCellText and LinkCellImage answer for
// rows past the list.
int32_t TBpParametersPageModel::LinkRowCount() const { return std::max(2, BpParams->FieldLinksList.Count() + 1); }

int32_t TBpParametersPageModel::FormRowCount() const {
    return std::max(2, static_cast<int32_t>(BpParams->BpFormList.Count()) + 1);
}

void TBpParametersPageModel::SetGridRowCounts() {
    if (OnRowCountsChanged) OnRowCountsChanged();
}

void TBpParametersPageModel::ChooseInOutTable() {
    if (!FTable) return;
    // The selection starts at the last confirmed table, which ClearInOutTable leaves in place, so
    // clearing the table does not lose the starting point.
    FTable->Init({kBpTableNodeType}, BpParams->FPrevInOutTableID, false);
    if (!FTable->Execute()) return;
    ShowInOutTable(FTable->NodeID());
    // Runs after ShowInOutTable, so FInOutTableID already holds the outcome of the choice.
    BpParams->SinhronizeEvents();
    if (OnLinksChanged) OnLinksChanged();
    SetModify(true);
}

void TBpParametersPageModel::ClearInOutTable() {
    inOutText_.clear();
    inOutHint_.clear();
    BpParams->FInOutTableID = 0;
    // The links themselves stay, with their calculated fields; just the table half of each is
    // emptied, since it named fields of the table now removed.
    for (int32_t i = 0; i < BpParams->FieldLinksList.Count(); ++i) {
        TFieldLinks& link = BpParams->FieldLinksList.GetItem(i);
        link.IDFieldTable = 0;
        link.NameFieldTable = {};
        link.TypeFieldTable = 0;
    }
    if (OnInOutTableShown) OnInOutTableShown();
    if (OnLinksChanged) OnLinksChanged();
    SetModify(true);
}

// Row 0 is the header and row n shows link n - 1. Column 0 gives the calculated field, and other
// columns give the table field.
std::string TBpParametersPageModel::LinkCellText(int32_t col, int32_t row) const {
    if (row == 0) return col == 0 ? "Расчетное поле" : "Поле таблицы";
    if (row > BpParams->FieldLinksList.Count()) return {};
    const TFieldLinks& link = BpParams->FieldLinksList.GetItem(row - 1);
    return LinkNameText(col == 0 ? link.NameFieldCalc : link.NameFieldTable);
}

// -1 means no image, for the header and for rows past the links. A table field of type 3 gets
// image 203.
int32_t TBpParametersPageModel::LinkCellImage(int32_t col, int32_t row) const {
    if (row == 0 || row > BpParams->FieldLinksList.Count()) return -1;
    const TFieldLinks& link = BpParams->FieldLinksList.GetItem(row - 1);
    return col == 0 ? kiv::getFieldTypeToImage(link.TypeFieldCalc) : link.TypeFieldTable + kTableFieldImageBase;
}

// The search is by name, so with equal names the first one wins; -1 means that the link's name is
// not among the table's fields.
int32_t TBpParametersPageModel::PickListIndex(int32_t row) const {
    if (row < 1 || row > BpParams->FieldLinksList.Count()) return -1;
    const std::string name = LinkNameText(BpParams->FieldLinksList.GetItem(row - 1).NameFieldTable);
    const auto& fields = BpParams->FieldsStringList;
    const auto at = std::find_if(fields.begin(), fields.end(), [&](const TBpFieldItem& f) { return f.name == name; });
    return at == fields.end() ? -1 : static_cast<int32_t>(at - fields.begin());
}

// A row or index outside its list changes nothing and does not mark the page as modified.
void TBpParametersPageModel::PickField(int32_t row, int32_t index) {
    if (row < 1 || row > BpParams->FieldLinksList.Count()) return;
    if (index < 0 || index >= static_cast<int32_t>(BpParams->FieldsStringList.size())) return;
    TFieldLinks& link = BpParams->FieldLinksList.GetItem(row - 1);
    const TBpFieldItem& field = BpParams->FieldsStringList[static_cast<size_t>(index)];
    SetLinkName(link.NameFieldTable, field.name);
    // The names and the ids are two lists matched by position. When the id list is shorter, the
    // link gets 0: with four names and three ids, index 3 still sets the name and type but has no
    // id.
    link.IDFieldTable = index < static_cast<int32_t>(BpParams->FieldLinksIDList.size())
                            ? BpParams->FieldLinksIDList[static_cast<size_t>(index)]
                            : 0;
    link.TypeFieldTable = field.dataType;
    if (OnLinksChanged) OnLinksChanged();
    SetModify(true);
}

void TBpParametersPageModel::SetActiveSheet(TBpPageSheet sheet) {
    // Stored before the refresh below, because GetDatamodel decides by the active sheet.
    activeSheet_ = sheet;
    if (sheet == psParamsEx) TreeGridTablesSelectedNode();
}

void TBpParametersPageModel::UpdateTimerTimer() {
    if (!need_update_inspectors) return;
    // Cleared before the inspectors are refreshed, so a change reported during the refresh sets it
    // again and is handled on the next tick.
    need_update_inspectors = false;
    if (inspector) inspector->UpdateValues();
    if (FTablesInspector) FTablesInspector->UpdateValues();
}

void TBpParametersPageModel::SetModified() {
    SetModify(true);
    // The inspectors are refreshed on the next timer tick, not inside this call, so several
    // changes in a row cost one refresh.
    need_update_inspectors = true;
}

void TBpParametersPageModel::GetDatamodel(kiv::ComPtr<kiv::IUnknown>& datamodel) {
    // On other sheets, or without a model, the caller's pointer is left as it came in.
    if (activeSheet_ == psParamsEx && FDataModel) datamodel = kiv::ComPtr<kiv::IUnknown>(FDataModel.Get());
}

// The returned object still belongs to this model and must not be deleted by the caller.
QObject* TBpParametersPageModel::GetRoot() { return path_setup.get(); }

void TBpParametersPageModel::GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) {
    // Params is set by LoadBpParameters, so the id and name are those of the node loaded last.
    nodeId = Params.NodeID;
    name = Params.Name;
    modelCaption = kBpDatamodelCaption;
}

void TBpParametersPageModel::PropertyChanged() {
    SetModify(true);
    need_update_inspectors = true;
}

}  // namespace buildup
