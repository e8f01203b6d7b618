/*
 * Shows a build-up node's settings as a tree, a root with one group of tables below it, and gives
 * the selected node to the page's second inspector for editing. The nodes edit through pointers:
 * the root writes to the page's TBpParameters, a table node to its TBpTableInfo. Build comes
 * first, as it makes the root and the group that adding and removing work on. A selection change
 * also binds the table in the design data model. Adding or removing a table changes tree and
 * settings list together and marks the page modified.
 */
#include "modules/buildup/design/Bp_SettingsTree.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "platform/ui/ImageList.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The inspector reads and writes the beginning of the day as its number.
[[maybe_unused]] const bool kDayBeginningTypeRegistered = [] {
    kiv::RegisterDistinctType<kiv::TDesignDateTime>();
    return true;
}();

// The name is compared and passed as plain text, so it must match the property's spelling exactly,
// odd spellings included.
struct TCaption {
    const char* name;
    const char* caption;
};

// The root's captions, in the order the inspector is given them.
constexpr TCaption kRootCaptions[] = {
    {"DayBeginning", "Начало суток"},
    {"EvantMap", "Сопоставление событий"},
    {"BuildupDataTable", "Расcчитанные данные по наработке"},
    {"RepairDetaileTable", "Расшифровка данных по видам ремонта"},
    {"StopDetaileTable", "Расшифровка данных по причинам останова"},
    {"NotInterruptedDetailTable", "Расшифровка по непрерывающим событиям"},
    {"NotInterruptedRepairDetailTable", "Расшифровка по непрерывающим событиям по видам ремонта"},
    {"ReservDetaileTable", "Расшифровка по непрерывающим в резерв событиям"},
    {"RepairSetup", "Настройка видов ремонта"},
    {"Movement", "Настройка перемещений"},
    {"SourceSetup", "Исходные данные"},
    {"WriteOff", "Признак списания"},
    {"EventDetailingSetup", "Связанное оборудование"},
};

constexpr TCaption kTableCaptions[] = {
    {"SearchMethodList", "Поиск вышестоящих"},
    {"SearchMethodOffOn", "Поиск включений/отключений"},
    {"DetailingEventField", "Поле признак детализации событий"},
};

template <size_t N>
void AddCaptions(kiv::TTranslationArray& out, const TCaption (&captions)[N]) {
    for (const TCaption& each : captions) out.push_back({each.name, each.caption});
}

bool NamedAmong(const std::string& propName, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return propName == name; });
}

}  // namespace

// --- TBuildupRootNode

TBuildupRootNode::TBuildupRootNode(TBpParametersPageModel* aDesigner, TBpParameters* aParams)
    : designer(aDesigner), params(aParams) {
    // The other methods use params without a check, so a root is made only over existing settings.
    KIV_ASSERT(params);
    Text = QString::fromUtf8(kBuildupRootText.data(), static_cast<qsizetype>(kBuildupRootText.size()));
}

TBuildupRootNode::~TBuildupRootNode() = default;

// Writes straight into the settings and does not mark the page modified itself.
void TBuildupRootNode::SetDayBeginning(kiv::TDesignDateTime value) {
    params->day_beginning = kiv::TimeOfExactly(value.value);
}

// Makes the wrapper on first use and returns the same one afterwards; the map argument counts only
// on that first call. The caller's unique_ptr keeps ownership, so the returned pointer must not be
// deleted.
TDesignBuildupTableMap* TBuildupRootNode::MapObject(std::unique_ptr<TDesignBuildupTableMap>& object,
                                                    TBpFieldMap* map) {
    if (!object) object = std::make_unique<TDesignBuildupTableMap>(map);
    return object.get();
}

bool TBuildupRootNode::GetPropertyFormat(const std::string& propName, kiv::TPropertyFormat& format) {
    if (propName != "DayBeginning") return false;
    format = kDayBeginningFormat;
    return true;
}

void TBuildupRootNode::GetTranslations(kiv::TTranslationArray& translations) {
    AddCaptions(translations, kRootCaptions);
}

void TBuildupRootNode::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (NamedAmong(propName, {"Name", "Tag"})) {
        options.flags |= kPropHidden;
        return;
    }
    // Built anew on each call, so it holds the map pointers the settings have now; only the map
    // whose name matches is dereferenced.
    const std::pair<const char*, const TBpFieldMap*> maps[] = {
        {"BuildupDataTable", params->BuildupDataMap},
        {"RepairDetaileTable", params->RepairDetaileMap},
        {"StopDetaileTable", params->StopDetaileMap},
        {"ReservDetaileTable", params->ReservDetailMap},
        {"NotInterruptedDetailTable", params->NotInterruptedDetailMap},
        {"NotInterruptedRepairDetailTable", params->NotInterruptedRepairDetailMap},
    };
    // Stays true for a property without a map: "Movement" matches nothing and is not highlighted,
    // while "StopDetaileTable" is highlighted as long as its map's Setuped() returns false.
    bool setUp = true;
    if (propName == "EvantMap") setUp = params->event_map->Setuped();
    for (const auto& [name, map] : maps)
        if (propName == name) setUp = map->Setuped();
    if (!setUp) options.flags |= kPropHighlighted;
}

// --- TGridNodeBpTables

TGridNodeBpTables::TGridNodeBpTables(const QString& text, const kiv::platform::TImageList* images, int image,
                                     double nodeId, TBpTableInfo* info)
    : FNodeId(nodeId), TableInfo(info) {
    Text = text;
    Images = images;
    SetImageIndex(image);
}

void TGridNodeBpTables::SetDetailingEventField(TBpFieldID value) {
    // The group node is made with a null info, so an assignment to it is ignored.
    if (TableInfo) TableInfo->FDetailingEventField = value.value;
}

void TGridNodeBpTables::GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) {
    if (propName == "DetailingEventField") types = {kDetailingFieldType};
}

void TGridNodeBpTables::GetTranslations(kiv::TTranslationArray& translations) {
    AddCaptions(translations, kTableCaptions);
}

void TGridNodeBpTables::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (NamedAmong(propName, {"Name", "Tag", "TableID"})) options.flags |= kPropHidden;
}

// --- TBpSettingsTree

TBpSettingsTree::TBpSettingsTree(TBpParametersPageModel& aPage) : page(aPage) {}

// Reads the page's inspector pointer, which must therefore outlive the tree. The page model
// declares settingsTree_ after FTablesInspector, and members are destroyed in reverse order.
TBpSettingsTree::~TBpSettingsTree() {
    // The inspector must not keep showing a node that goes.
    if (root_ && page.FTablesInspector) page.FTablesInspector->SetObjects({});
}

const kiv::platform::TImageList* TBpSettingsTree::Images() const {
    // Gives null when the page has no image list or one of another class; the nodes are then made
    // with null images.
    return dynamic_cast<const kiv::platform::TImageList*>(page.FImages);
}

void TBpSettingsTree::Build() {
    if (root_ && page.FTablesInspector) page.FTablesInspector->SetObjects({});
    // Both raw pointers are cleared before the assignment to root_ destroys the old root, so
    // neither is left pointing into the old tree.
    selected_ = nullptr;
    FTablesRoot = nullptr;
    root_ = std::make_unique<TBuildupRootNode>(&page, page.BpParams.get());
    FTablesRoot = new TGridNodeBpTables(QString::fromUtf8(kTablesRootText.data(),
                                                          static_cast<qsizetype>(kTablesRootText.size())),
                                        Images(), kTablesRootImage, 0, nullptr);
    root_->AddChild(FTablesRoot);
    root_->SetExpanded(true);
    TBpTableInfoList& list = page.BpParams->TableInfoList();
    // One node is made per list item, in list order, so a table's position under the group equals
    // its index in the list. RemoveTable depends on this.
    for (int32_t i = 0; i < list.Count(); ++i) {
        TBpTableInfo* info = list.GetItem(i);
        kiv::TKivNodeInfo node;
        bool found = false;
        // The try is inside the loop, so a failure for one table still lets the remaining ones get
        // their nodes.
        try {
            found = page.FTreeManipulator && page.FTreeManipulator->GetNodeInfo(info->FNodeID, node, 1);
        } catch (const std::exception& e) {
            // A failing node service leaves the name empty, as for a table that is gone.
            kiv::PutException(e);
        }
        info->FText = found ? node.Text : std::string();
        info->SearchMethodList()->DataModel = page.FDataModel;
        AddTableNode(info->FText, info->FNodeID, info);
    }
    FTablesRoot->SetExpanded(true);
    // Set directly, not through SelectNode, so the inspector stays empty until
    // TreeGridTablesSelectedNode is called.
    selected_ = root_.get();
    if (OnRootChanged) OnRootChanged();
}

TGridNodeBpTables* TBpSettingsTree::AddTableNode(const std::string& name, double nodeId, TBpTableInfo* info) {
    auto* node = new TGridNodeBpTables(QString::fromStdString(name), Images(), kTableNodeImage, nodeId, info);
    FTablesRoot->AddChild(node);
    return node;
}

void TBpSettingsTree::SelectNode(kiv::TGridNode* node) {
    selected_ = node;
    TreeGridTablesSelectedNode();
}

void TBpSettingsTree::ShowInInspector(QObject* object) {
    if (!page.FTablesInspector) return;
    if (!object) {
        page.FTablesInspector->SetObjects({});
        return;
    }
    page.FSelection.assign(1, object);
    page.FTablesInspector->SetObjects(page.FSelection);
}

void TBpSettingsTree::TreeGridTablesSelectedNode() {
    kiv::TGridNode* node = selected_;
    if (!node) return;
    auto* table = dynamic_cast<TGridNodeBpTables*>(node);
    // The root has no parent and is shown itself; a table's parent is the group, so the table is
    // shown; the group's parent is the root, so the inspector is emptied.
    if (node->Parent() && node->Parent() != FTablesRoot)
        ShowInInspector(nullptr);
    else
        ShowInInspector(table ? static_cast<QObject*>(table) : static_cast<QObject*>(root_.get()));
    // The group is a TGridNodeBpTables too, so it passes this test and binds its id 0.
    if (!table || !page.FDataModel) return;
    kiv::ComPtr<kiv::IDesignParamDatamodel> paramModel;
    page.FDataModel->QueryInterface(kiv::IDesignParamDatamodel::IID, reinterpret_cast<void**>(paramModel.Put()));
    // Skipped when the data model does not offer the parameter interface.
    if (paramModel) paramModel->BindTable(1, table->FNodeId);
}

void TBpSettingsTree::AddTable() {
    if (!root_ || !page.FTable) return;
    page.FTable->Init({kBpTableNodeType}, page.BpParams->FPrevInOutTableID, false);
    if (!page.FTable->Execute()) return;
    // The node service's details of the picked node; a node it does not know keeps the picked id
    // and shows an empty name, as a stored table that is gone does.
    double id = page.FTable->NodeID();
    kiv::TKivNodeInfo node;
    // An exception here passes to the caller before the list or the tree has changed.
    if (page.FTreeManipulator && page.FTreeManipulator->GetNodeInfo(id, node, 1))
        id = node.NodeID;
    else
        node.Text.clear();
    // A table already in the tree is not added twice: with 501 and 502 present, picking 502
    // returns here and leaves the page's modified state alone. The cast holds because AddTableNode
    // makes the group's children.
    for (int i = 0; i < FTablesRoot->Count(); ++i)
        if (static_cast<TGridNodeBpTables*>(FTablesRoot->Items(i))->FNodeId == id) return;
    TBpTableInfoList& list = page.BpParams->TableInfoList();
    // The list item and the tree node are added in the same call, which keeps their positions
    // equal.
    TBpTableInfo* info = list.Add();
    info->FNodeID = id;
    info->FText = node.Text;
    info->SearchMethodList()->TableInfoList = &list;
    info->SearchMethodList()->DataModel = page.FDataModel;
    info->SearchMethodOffOn()->Init(&list, info);
    AddTableNode(info->FText, id, info);
    FTablesRoot->SetExpanded(true);
    page.SetModify(true);
    if (OnNodesChanged) OnNodesChanged();
}

void TBpSettingsTree::RemoveTable() {
    auto* table = dynamic_cast<TGridNodeBpTables*>(selected_);
    // The group itself passes the cast, so the parent test is what keeps it from being removed.
    if (!table || !FTablesRoot || table->Parent() != FTablesRoot) return;
    // Taken while the node is still in the tree, as it is the only link to the list item: the
    // third table gives 2, and item 2 is deleted below.
    const int index = FTablesRoot->IndexOf(table);
    // The inspector lets go of the node and the selection moves to the group before the delete, so
    // neither refers to a destroyed object.
    ShowInInspector(nullptr);
    selected_ = FTablesRoot;
    delete table;
    TBpTableInfoList& list = page.BpParams->TableInfoList();
    if (TBpTableInfo* info = list.GetItem(index)) {
        info->FNodeID = 0;
        info->FText.clear();
        list.Delete(index);
    }
    page.SetModify(true);
    if (OnNodesChanged) OnNodesChanged();
}

}  // namespace buildup
