// The parameters page of one build-up node, one per tab of the designer window, and the objects
// through which its inspectors show the node's settings.
//
// The page's three sheets: "Параметры" (the events table, the links of its fields, the first
// inspector over the field-path lists), "Формы наработки" and "Дополнительные параметры" (the
// second inspector in the dockable panel "Инспектор объектов"). What the page decides lives in its
// model (Bp_ParametersPageModel); the page shows the model and hands it the user's actions.
//
// The setup objects hold nothing of their own: each one's published properties read and write the
// settings (or one result table's field map) directly, and it tells the inspector the captions,
// what to hide or highlight and which node and field types may be picked, so that a view always
// shows the current settings.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Forms.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace kiv {
class TDockablePanel;
class TGrid;
class TTreeGrid;
}  // namespace kiv

namespace buildup {

class TBpParametersPageModel;
class TFieldsPickListViewer;
class TMultiLineTitleGrid;

// The inspector's caption of a state.
std::string WorkStateInspectorCaption(TWorkState state);

// One result table and its field map.
class TDesignBuildupTableMap : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID NodeID READ NodeID WRITE SetNodeID)
    Q_PROPERTY(buildup::TBpFieldMap* FieldMap READ FieldMap)
public:
    // The map's table id is where the map's owner keeps it (TBpFieldMap::table_id).
    explicit TDesignBuildupTableMap(TBpFieldMap* aMap, QObject* owner = nullptr);

    kiv::TDesignMetatreeNodeID NodeID() const;
    // Another table first empties the map: its correspondences belong to the old table.
    void SetNodeID(kiv::TDesignMetatreeNodeID value);
    TBpFieldMap* FieldMap() const { return map; }

    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TBpFieldMap* const map;
};

// How repair kinds are read.
class TDesignRepairSetup : public kiv::TImplements<kiv::TInspectableObject, kiv::IDataSourceFieldFilter,
                                                   kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(buildup::TBpParameters* BpParams READ BpParams)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Table READ Table WRITE SetTable)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID ParentTableID READ ParentTableID)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ Table WRITE SetTable)
    Q_PROPERTY(kiv::TDesignDataLink DataLink READ DataLink WRITE SetDataLink)
    Q_PROPERTY(buildup::TBpTableFieldPath* Field READ Field WRITE SetField)
    Q_PROPERTY(buildup::TBpTableFieldPath* ItemField READ ItemField WRITE SetItemField)
    Q_PROPERTY(buildup::TWorkState RepairReplacementWorkState READ RepairReplacementWorkState WRITE
                   SetRepairReplacementWorkState)
    Q_PROPERTY(buildup::TBpTableFieldPath* BeginRepairField READ BeginRepairField WRITE SetBeginRepairField)
    Q_PROPERTY(buildup::TBpTableFieldPath* EndRepairField READ EndRepairField WRITE SetEndRepairField)
    Q_PROPERTY(buildup::TRepairSpan* RepairSpan READ RepairSpan)
public:
    explicit TDesignRepairSetup(TBpParameters* aParams, QObject* owner = nullptr);

    TBpParameters* BpParams() const { return params; }
    kiv::TDesignMetatreeNodeID Table() const { return {params->RepairSetupTableID}; }
    void SetTable(kiv::TDesignMetatreeNodeID value) { params->RepairSetupTableID = value.value; }
    kiv::TDesignMetatreeNodeID ParentTableID() const { return {params->FInOutTableID}; }
    kiv::TDesignDataLink DataLink() const { return {params->RepairSetupTableLink}; }
    void SetDataLink(kiv::TDesignDataLink value) { params->RepairSetupTableLink = value.value; }
    TBpTableFieldPath* Field() const { return &params->RepairSetupRepairKindField; }
    void SetField(TBpTableFieldPath* value) { Replace(params->RepairSetupRepairKindField, value); }
    TBpTableFieldPath* ItemField() const { return &params->RepairSetupItemField; }
    void SetItemField(TBpTableFieldPath* value) { Replace(params->RepairSetupItemField, value); }
    TWorkState RepairReplacementWorkState() const { return params->RepairReplacementWorkState; }
    void SetRepairReplacementWorkState(TWorkState value) { params->RepairReplacementWorkState = value; }
    TBpTableFieldPath* BeginRepairField() const { return &params->RepairSetupBeginRepairField; }
    void SetBeginRepairField(TBpTableFieldPath* value) { Replace(params->RepairSetupBeginRepairField, value); }
    TBpTableFieldPath* EndRepairField() const { return &params->RepairSetupEndRepairField; }
    void SetEndRepairField(TBpTableFieldPath* value) { Replace(params->RepairSetupEndRepairField, value); }
    TRepairSpan* RepairSpan() const { return params->repairSpan; }

    // The begin and end of a repair end on date or link fields; the others on any field.
    void GetFieldTypeFilter(const std::string& propName, std::vector<int32_t>& fieldTypes) override;
    void GetParameterTypeFilter(const std::string&, std::vector<int32_t>&) override {}
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    // The path written is a copy of the given one; none empties the setting.
    static void Replace(TBpTableFieldPath& target, const TBpTableFieldPath* value);

    TBpParameters* const params;
};

// The tables of the initial build-up data.
class TDesignBuildUpSourceSetup
    : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID DateSourceTable READ DateSourceTable WRITE SetDateSourceTable)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID SourceTable READ SourceTable WRITE SetSourceTable)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID RepairSourceTable READ RepairSourceTable WRITE SetRepairSourceTable)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID StopCauseSourceTable READ StopCauseSourceTable WRITE SetStopCauseSourceTable)
public:
    explicit TDesignBuildUpSourceSetup(TBpParameters* aParams, QObject* owner = nullptr);

    kiv::TDesignMetatreeNodeID DateSourceTable() const { return {params->FDateTableID}; }
    void SetDateSourceTable(kiv::TDesignMetatreeNodeID value) { params->FDateTableID = value.value; }
    kiv::TDesignMetatreeNodeID SourceTable() const { return {params->FSrcTableID}; }
    void SetSourceTable(kiv::TDesignMetatreeNodeID value) { params->FSrcTableID = value.value; }
    kiv::TDesignMetatreeNodeID RepairSourceTable() const { return {params->FRepairTableID}; }
    void SetRepairSourceTable(kiv::TDesignMetatreeNodeID value) { params->FRepairTableID = value.value; }
    kiv::TDesignMetatreeNodeID StopCauseSourceTable() const { return {params->FStopCauseTableID}; }
    void SetStopCauseSourceTable(kiv::TDesignMetatreeNodeID value) { params->FStopCauseTableID = value.value; }

    std::string GetObjectName() override { return "Исходные данные"; }
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;

private:
    TBpParameters* const params;
};

// Linked equipment: the table whose rows detail an event.
class TDesignBuildUpEventDetailingSetup : public kiv::TImplements<kiv::TInspectableObject, kiv::IDataSourceFieldFilter,
                                                                  kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID ParentTableID READ ParentTableID)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Table READ Table WRITE SetTable)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ Table WRITE SetTable)
    Q_PROPERTY(buildup::TBpFieldID ItemField READ ItemField WRITE SetItemField)
    Q_PROPERTY(buildup::TBpFieldID EventField READ EventField WRITE SetEventField)
    Q_PROPERTY(kiv::TDesignDataLink DataLink READ DataLink WRITE SetDataLink)
public:
    explicit TDesignBuildUpEventDetailingSetup(TBpParameters* aParams, QObject* owner = nullptr);

    kiv::TDesignMetatreeNodeID ParentTableID() const { return {params->FInOutTableID}; }
    kiv::TDesignMetatreeNodeID Table() const { return {params->eventDetailingTableID}; }
    void SetTable(kiv::TDesignMetatreeNodeID value) { params->eventDetailingTableID = value.value; }
    TBpFieldID ItemField() const { return {params->eventDetailingItemField}; }
    void SetItemField(TBpFieldID value) { params->eventDetailingItemField = value.value; }
    TBpFieldID EventField() const { return {params->eventDetailingEventField}; }
    void SetEventField(TBpFieldID value) { params->eventDetailingEventField = value.value; }
    kiv::TDesignDataLink DataLink() const { return {params->eventDetailingLink}; }
    void SetDataLink(kiv::TDesignDataLink value) { params->eventDetailingLink = value.value; }

    // Every field of the detailing ends on a link field.
    void GetFieldTypeFilter(const std::string& propName, std::vector<int32_t>& fieldTypes) override;
    void GetParameterTypeFilter(const std::string&, std::vector<int32_t>&) override {}
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TBpParameters* const params;
};

// The field-path lists of the initial data, each edited inside as a collection.
class TBpFieldPathSetup : public kiv::TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag MEMBER tag)
    Q_PROPERTY(buildup::TBpFieldPathList* InsertionDate READ InsertionDate)
    Q_PROPERTY(buildup::TBpFieldPathList* CalcCoeff READ CalcCoeff)
    Q_PROPERTY(buildup::TBpLastRepairFieldPathList* LastRepair READ LastRepair)
    Q_PROPERTY(buildup::TBpFieldPathList* InheritedBan READ InheritedBan)
public:
    explicit TBpFieldPathSetup(TBpParameters* aParams, QObject* owner = nullptr);

    // The component's own name and tag, which the inspector does not list.
    QString Name() const { return objectName(); }
    void SetName(const QString& value) { setObjectName(value); }
    int tag = 0;

    TBpFieldPathList* InsertionDate() const { return params->InsertionDateList; }
    TBpFieldPathList* CalcCoeff() const { return params->CalcCoeffList; }
    TBpLastRepairFieldPathList* LastRepair() const { return params->LastRepairList; }
    TBpFieldPathList* InheritedBan() const { return params->inheritedBanList; }

    std::string GetObjectName() override { return "Настройка исходных данных"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TBpParameters* const params;
};

class TBpParametersPage;

// A node of the forms sheet's fields tree: the root (the current form), the group of constant
// fields, or one catalogue field with its check box (ticked when the current form shows it).
class TGridNodeBpFields : public kiv::TGridNodeEx {
public:
    using TGridNodeEx::TGridNodeEx;

    int32_t ImageIndex = -1;
    int32_t StateIndex = 0;
    TBpFieldForm BpField;  // all zero for the root and the group
    const kiv::platform::TImageList* Images = nullptr;
    const kiv::platform::TImageList* ImagesState = nullptr;
    TBpParametersPage* Form = nullptr;

    int GetImageSize(QPainter& Canvas, kiv::TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, kiv::TGridDrawState State) override;
    QString GetEditText(int ACol, int ColumnID) override;
    // A title the stored 1251 text cannot hold is refused with a message and the name stays.
    void SetEditText(int ACol, int ColumnID, const QString& Value) override;
    // Only a ticked field is renamed.
    bool CanEditShow(int ACol, int ColumnID) override;
};

// The page's sheets, in tab order.
enum TBpPageSheet : uint8_t { psInOutTable, psForms, psParamsEx };

// The page's refresh clock (200 ms): the window starts it while the page is shown and stops it
// when another tab becomes current; every tick runs OnTimer. Tests give a page a clock they tick
// themselves.
class TBpPageTimer {
public:
    static constexpr int kInterval = 200;
    virtual ~TBpPageTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;
    std::function<void()> OnTimer;
};
// The clock of a timer of the event loop, off until started.
std::unique_ptr<TBpPageTimer> CreateBpPageTimer(QObject* owner);

// The parameters page. The window makes it, hands it its configuration and its Save and Close
// commands, calls Init and then LoadBpParameters, and starts its timer.
class TBpParametersPage : public QWidget {
    Q_OBJECT

public:
    // Create and FormCreate: the layout, the settings object and the path setup; timer nil makes
    // the page's own clock.
    explicit TBpParametersPage(QWidget* owner = nullptr, std::unique_ptr<TBpPageTimer> timer = {});
    // Destroy and FormDestroy: the timer stops, the inspectors and the data model are let go.
    ~TBpParametersPage() override;

    TBpParametersPageModel& Model() { return *model_; }
    const TBpParametersPageModel& Model() const { return *model_; }

    // What the window gives the page before Init: its configuration (the inspectors' layouts) and
    // its Save and Close commands (the page enables Save when it becomes modified).
    void SetWindowParts(kiv::IConfiguration* config, QAction* save, QAction* close);

    // The page has unsaved changes. Writing true enables the Save command; writing false never
    // clears the changes of a page (only SaveBpParameters does).
    bool Modify() const;
    void SetModify(bool value);
    // The window marked the page to be saved at close.
    bool Saved() const;
    void SetSaved(bool value);
    // The node the page edits (NodeID, Name, Path...), as LoadBpParameters got it.
    const kiv::TNodeDescriptor& Params() const;

    void Init(const TBpGlobalContext& Global);
    void LoadBpParameters(const kiv::TNodeDescriptor& Params);
    // What the storage raises passes on; the page stays modified then.
    void SaveBpParameters();
    // The inspectors' layouts into the configuration (the window calls it for its first page).
    void StoreConfig();
    // The tables-and-forms wizard of the node; after it made something the page shows the
    // settings again and is modified.
    void action_table_wizardExecute();

    // The designer the inspectors and their editors work for.
    kiv::ICommonDesigner* Designer();
    TBpPageTimer& UpdateTimer() { return *UpdateTimer_; }

    // --- The page's widgets, in the page's order
    QTabWidget* PageControl = nullptr;
    QWidget* PageInOutTable = nullptr;
    QWidget* PageForm = nullptr;
    QWidget* ParamsExPage = nullptr;
    QWidget* PanelTop = nullptr;
    QLabel* lbInOutTable = nullptr;
    QLineEdit* edInOutTable = nullptr;
    QToolButton* btnChoiseTable = nullptr;
    QToolButton* btnClearTable = nullptr;
    QWidget* PanelGrids = nullptr;
    QSplitter* SplitterLinks = nullptr;
    QLabel* lbLinkFields = nullptr;
    kiv::TGrid* GridLinkFields = nullptr;
    QWidget* InspectorPanel = nullptr;
    kiv::TDockablePanel* InspectorDock = nullptr;
    TMultiLineTitleGrid* mgMain = nullptr;
    // The settings tree of "Дополнительные параметры" and its pop-up's "Добавить" and "Удалить".
    kiv::TTreeGrid* TreeGridTables = nullptr;
    QAction* action_add_table = nullptr;
    QAction* action_remove_table = nullptr;
    TFieldsPickListViewer* StringsPickListViewer = nullptr;
    QWidget* inspector_control = nullptr;
    QWidget* FInspectorControl = nullptr;
    uint16_t FAveCharWidth = 8;
    uint16_t FTitleHeight = 0;

    // --- The forms sheet "Формы наработки" (its logic is the model's FormsSheet)
    kiv::TGrid* GridForm = nullptr;
    QSplitter* SplitterForms = nullptr;
    kiv::TTreeGrid* TreeGridFields = nullptr;
    QMenu* FormPopupMenu = nullptr;
    QAction* action_form_rename = nullptr;
    QAction* action_form_add = nullptr;
    QAction* action_form_delete = nullptr;
    QAction* action_form_duplicate = nullptr;
    QAction* action_form_up = nullptr;
    QAction* action_form_down = nullptr;
    QMenu* TreeFormPopupMenu = nullptr;
    QAction* action_field_rename = nullptr;
    QAction* action_field_add = nullptr;
    QAction* action_field_delete = nullptr;
    QAction* action_field_restore = nullptr;
    QAction* action_field_add_all = nullptr;
    QAction* action_field_delete_all = nullptr;
    // A field node was renamed in place.
    void RenameFormField(TGridNodeBpFields* node);
    // The two pop-ups' commands enabled as the sheet's state allows.
    void UpdateFormsCommands();
    // The current form after the question "Удалить форму …?" answered other than No.
    void DeleteFormClick();
    // Space on a field node, and the click on its check box, tick or untick it.
    void TreeGridFieldsOneClick(int x, int y);

    // --- The handlers of the sheet "Параметры"
    void btnChoiseTableClick();
    void btnClearTableClick();
    void PanelGridsResize();
    void SetGridRowCounts();
    void PageControlChange(int index);
    void UpdateTimerTimer();

protected:
    // The first show gives the links panel half the width of its sheet.
    void showEvent(QShowEvent* event) override;
    // The links panel's resizes (by the page or the splitter) size the link grid's columns.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildFormsSheet();
    // The fields tree's selected node when it is one of the sheet's.
    TGridNodeBpFields* sheet_selected() const;
    void BuildSettingsTreeGrid();
    void ShowInOutTableText();
    void GridLinkFieldsDrawCell(int col, int row, QRect rect);
    void GridFieldsDrawCell(int col, int row, QRect rect, kiv::TGridDrawState state);

    std::unique_ptr<TBpParametersPageModel> model_;
    std::unique_ptr<TBpPageTimer> UpdateTimer_;
    bool linksPanelSized_ = false;
};

}  // namespace buildup
