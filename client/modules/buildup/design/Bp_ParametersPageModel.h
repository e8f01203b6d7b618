// What the parameters page of one build-up node holds and decides, without its widgets: the
// node's settings and the page's modified state, loading and saving them, the events table and
// the links of its fields (the sheet "Параметры"), the two object inspectors with their editors
// and stored layouts, the page's design data model and its parameter description, and the
// designer services the inspectors and their editors call (ICommonDesigner, IObjectInspectorHost).
// The page shows this state and hands the user's actions to it. User-interface thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/design/Bp_FormsSheetModel.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QAction;
class QObject;
class QWidget;

namespace kiv::platform {
class TImageList;
}

namespace buildup {

// The topics of the configuration that keep the layouts of the two inspectors.
inline constexpr std::string_view kInspectorConfigurationTopic = "InspectorConfiguration";
inline constexpr std::string_view kTablesInspectorConfigurationTopic = "FTablesInspectorConfiguration";
// The caption of the page's data model the designer gives.
inline constexpr std::string_view kBpDatamodelCaption = "Модель данных наработки";
// What the events table's edit shows when the tree has no such node.
inline constexpr std::string_view kBpTableNotFound = "Таблица не найдена";
// The node types the events table may be picked among (tables).
inline constexpr int32_t kBpTableNodeType = 12;

// The parameter description of the build-up data model: the eleven parameters that forms built on
// a build-up node offer, as one tagged byte stream (the two period dates and the date of a
// moment with their format, then the Boolean choices of totals, by year on).
std::vector<uint8_t> BpParamDescription();

// One editor registration of an inspector: the property type it edits and the maker of its
// factory (each made with the kernel).
struct TBpEditorRegistration {
    const char* typeName;
    std::function<kiv::ComPtr<kiv::IPropertyEditorFactory>(kiv::IKivoraKernel* kernel)> make;
};
// The module's editors of the first inspector (the field paths) and of the second one (the eight
// of the settings tree), in the order they are registered, after the standard editors.
const std::vector<TBpEditorRegistration>& BpPathInspectorEditors();
const std::vector<TBpEditorRegistration>& BpTablesInspectorEditors();

class TBpSettingsTree;

class TBpParametersPageModel final
    : public kiv::TImplements<kiv::TPersistentWithInterface, kiv::ICommonDesigner, kiv::IObjectInspectorHost> {
public:
    TBpParametersPageModel();
    // The inspectors and the data model are let go first (Done), when the page has not.
    ~TBpParametersPageModel() override;

    // What the model tells its page: the events table's edit changed (InOutTableText,
    // InOutTableHint), the link grid is to be painted again, its row count changed.
    std::function<void()> OnInOutTableShown;
    std::function<void()> OnLinksChanged;
    std::function<void()> OnRowCountsChanged;
    // The tables-and-forms wizard the page runs.
    TTablesFormsWizard TablesFormsWizard = ExecuteTablesFormsWizard;

    // --- The page's fields that are not widgets, in the page's order
    TBpGlobalContext Global;
    std::unique_ptr<TBpParameters> BpParams;
    bool FModify = false;
    kiv::ComPtr<kiv::INodeSelector> FTable;
    kiv::ComPtr<kiv::ITreeBrowser> FTree;
    kiv::ComPtr<kiv::ITreeManipulator> FTreeManipulator;
    kiv::ComPtr<kiv::IImageManager> FImageTypePainter;
    QObject* FImages = nullptr;       // the kernel's common image list
    const kiv::platform::TImageList* FImagesState = nullptr;  // the core library's check-box images
    kiv::ComPtr<kiv::IObjectInspector> inspector;
    std::unique_ptr<TBpFieldPathSetup> path_setup;
    kiv::ComPtr<kiv::IObjectInspector> FTablesInspector;
    std::vector<QObject*> FSelection;
    kiv::ComPtr<kiv::IDatamodelFactory> FDataModelFactory;
    kiv::ComPtr<kiv::IDesignDatamodel> FDataModel;
    bool need_update_inspectors = false;
    QPointer<QAction> action_save;
    QPointer<QAction> action_close;
    kiv::TNodeDescriptor Params;
    bool Saved = false;
    kiv::ComPtr<kiv::IConfiguration> Config;

    // Modify: writing true marks the page changed and enables the Save command; writing false
    // leaves a page with unsaved changes as it is (only a save clears them).
    bool Modify() const { return FModify; }
    void SetModify(bool value);

    // Init: the kernel's services, the two inspectors (their controls made with the parents
    // given), their editors, the data model with its parameter description, the inspectors'
    // stored layouts. A component the kernel does not have leaves what needs it out.
    void Init(const TBpGlobalContext& global, QWidget* inspectorParent, QWidget* tablesInspectorParent);
    // The node's settings, its events table and the stored table ids checked against the tree.
    void LoadBpParameters(const kiv::TNodeDescriptor& params);
    // Under the hour-glass; what the storage raises passes on, and the page stays modified.
    void SaveBpParameters();
    // The layouts of the inspectors into the configuration's two topics.
    void StoreConfig();
    // The tables-and-forms wizard for the node: after it made something the page shows the
    // settings again and is modified; after a cancel nothing changes. What it raises passes on.
    void action_table_wizardExecute();
    // The inspectors lose their designer, host and selection and are let go, then the data model.
    void Done();

    // --- The sheet "Параметры"
    // The events table's id into the edit: its name (hint: path "/" name), or "Таблица не найдена"
    // and both ids 0 when the tree has no such node. A failing node service shows its error, keeps
    // the stored id and marks the table unconfirmed.
    void ShowInOutTable(double id);
    // A stored table id against the tree: kept with its previous id when the node is there, both 0
    // when the tree has no such node; a failing node service keeps them.
    void ShowTableNode(double& id, double& prevId);
    const std::string& InOutTableText() const { return inOutText_; }
    const std::string& InOutTableHint() const { return inOutHint_; }
    // The row counts of the link grid and the forms grid: a row per item plus the header, at
    // least 2.
    int32_t LinkRowCount() const;
    int32_t FormRowCount() const;
    void SetGridRowCounts();
    // The picker over tables, at the previous events table; a cancel changes nothing.
    void ChooseInOutTable();
    // No events table and no field linked; the previous id stays for the next pick.
    void ClearInOutTable();

    // The link grid: the text and image of a cell (row 0 the header, no image), -1 for none.
    std::string LinkCellText(int32_t col, int32_t row) const;
    int32_t LinkCellImage(int32_t col, int32_t row) const;
    // The row's position in the fields' list, -1 when its field is none of them.
    int32_t PickListIndex(int32_t row) const;
    // Links the row to item index of the fields' list.
    void PickField(int32_t row, int32_t index);

    // The sheet that became active: "Дополнительные параметры" selects its tree's node.
    void SetActiveSheet(TBpPageSheet sheet);
    // The forms sheet's logic, over the settings' forms.
    std::unique_ptr<TBpFormsSheetModel> FormsSheet;
    // The fields tree of the forms sheet over the kernel's common images and the check boxes.
    void BuildFieldsTree();
    // The settings tree of "Дополнительные параметры" made anew, and its selected node into the
    // second inspector.
    void BuildSettingsTree();
    void TreeGridTablesSelectedNode();
    TBpSettingsTree& SettingsTree() { return *settingsTree_; }
    TBpPageSheet ActiveSheet() const { return activeSheet_; }
    // The timer's tick: both inspectors are refreshed when a change asked for it.
    void UpdateTimerTimer();

    // --- ICommonDesigner
    void SetModified() override;
    void GetDatamodel(kiv::ComPtr<kiv::IUnknown>& datamodel) override;
    void GetScriptEditor(kiv::ComPtr<kiv::IScriptEditor>&) override {}
    void CreateFunction(const std::string&) override {}
    void GetFunctionsName(std::vector<std::string>&) override {}
    bool ShowFunction(const std::string&) override { return false; }
    QObject* GetRoot() override;
    int32_t GenerateID() override { return 0; }
    void DropSelection() override {}
    void GetRootAcl(kiv::TAclEntryDynArray&) override {}
    void GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) override;

    // --- IObjectInspectorHost
    void PropertyChanged() override;

private:
    // The layout the configuration keeps under the topic into the inspector.
    void LoadInspectorLayout(kiv::IObjectInspector* target, std::string_view topic);
    void ShowInOutTableNotFound();
    // The four source tables against the tree.
    void ShowSourceTables();

    std::unique_ptr<TBpSettingsTree> settingsTree_;
    std::string inOutText_;
    std::string inOutHint_;
    TBpPageSheet activeSheet_ = psInOutTable;
};

}  // namespace buildup
