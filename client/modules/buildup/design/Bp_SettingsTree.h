// The sheet "Дополнительные параметры" of the parameters page: the tree of the node's further
// settings beside the second inspector. Its root "Наработка" stands for the whole settings object
// and leads the inspector on to the setup objects and the settings' own objects (event map,
// movements, write-offs); under it "Таблицы с оборудованием" holds one node per equipment table
// the calculation reads, whose searches the inspector edits. TBpSettingsTree is the sheet's logic;
// the page shows its nodes in a tree grid and hands it the selection and the two commands.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/design_intf.h"

namespace buildup {

class TBpParametersPageModel;

// The platform's time format, in which the beginning of the day is shown.
inline constexpr kiv::TPropertyFormat kDayBeginningFormat{404, 4};
// The texts and images of the tree.
inline constexpr std::string_view kBuildupRootText = "Наработка";
inline constexpr std::string_view kTablesRootText = "Таблицы с оборудованием";
inline constexpr int kTablesRootImage = 2;
inline constexpr int kTableNodeImage = 6;
// The field types the detailing field of an equipment table may be (Boolean fields).
inline constexpr int32_t kDetailingFieldType = 7;

// The root "Наработка": the settings as a whole. The design objects are made the first time their
// property is read and freed with the node.
class TBuildupRootNode : public kiv::TImplements<kiv::TInspectableObject, kiv::IFormatPropertyReflection>,
                         public kiv::TGridNodeEx {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag MEMBER tag)
    Q_PROPERTY(kiv::TDesignDateTime DayBeginning READ DayBeginning WRITE SetDayBeginning)
    Q_PROPERTY(buildup::TEventMap* EvantMap READ EvantMap)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* BuildupDataTable READ BuildupDataTable)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* RepairDetaileTable READ RepairDetaileTable)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* StopDetaileTable READ StopDetaileTable)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* ReservDetaileTable READ ReservDetaileTable)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* NotInterruptedDetailTable READ NotInterruptedDetailTable)
    Q_PROPERTY(buildup::TDesignBuildupTableMap* NotInterruptedRepairDetailTable READ NotInterruptedRepairDetailTable)
    Q_PROPERTY(buildup::TDesignRepairSetup* RepairSetup READ RepairSetup)
    Q_PROPERTY(buildup::TDesignBuildUpSourceSetup* SourceSetup READ SourceSetup)
    Q_PROPERTY(buildup::TMovement* Movement READ Movement)
    Q_PROPERTY(buildup::TWriteOffList* WriteOff READ WriteOff)
    Q_PROPERTY(buildup::TDesignBuildUpEventDetailingSetup* EventDetailingSetup READ EventDetailingSetup)
public:
    TBuildupRootNode(TBpParametersPageModel* aDesigner, TBpParameters* aParams);
    ~TBuildupRootNode() override;

    // The component's own name and tag, which the inspector does not list.
    QString Name() const { return objectName(); }
    void SetName(const QString& value) { setObjectName(value); }
    int tag = 0;

    kiv::TDesignDateTime DayBeginning() const { return {params->day_beginning}; }
    // Only the time of day is kept; the date part is dropped.
    void SetDayBeginning(kiv::TDesignDateTime value);
    TEventMap* EvantMap() const { return params->event_map; }
    TDesignBuildupTableMap* BuildupDataTable() { return MapObject(mBuildupDataTable, params->BuildupDataMap); }
    TDesignBuildupTableMap* RepairDetaileTable() { return MapObject(mRepairDetaileTable, params->RepairDetaileMap); }
    TDesignBuildupTableMap* StopDetaileTable() { return MapObject(mStopDetaileTable, params->StopDetaileMap); }
    TDesignBuildupTableMap* ReservDetaileTable() { return MapObject(mReservDetaileTable, params->ReservDetailMap); }
    TDesignBuildupTableMap* NotInterruptedDetailTable() {
        return MapObject(mNotInterruptedDetailTable, params->NotInterruptedDetailMap);
    }
    TDesignBuildupTableMap* NotInterruptedRepairDetailTable() {
        return MapObject(mNotInterruptedRepairDetailTable, params->NotInterruptedRepairDetailMap);
    }
    TDesignRepairSetup* RepairSetup() { return SetupObject(mRepairSetup); }
    TDesignBuildUpSourceSetup* SourceSetup() { return SetupObject(mSourceSetup); }
    TMovement* Movement() const { return params->movement; }
    TWriteOffList* WriteOff() const { return params->writeOff; }
    TDesignBuildUpEventDetailingSetup* EventDetailingSetup() { return SetupObject(mEventDetailingSetup); }

    TBpParametersPageModel* const designer;
    TBpParameters* const params;

    // --- IFormatPropertyReflection: "DayBeginning" in the platform's time format.
    bool GetPropertyFormat(const std::string& propName, kiv::TPropertyFormat& format) override;
    // --- IInspectable
    std::string GetObjectName() override { return Text.toStdString(); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    // Name and Tag hidden; the event map and the six result maps highlighted while not set up.
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TDesignBuildupTableMap* MapObject(std::unique_ptr<TDesignBuildupTableMap>& object, TBpFieldMap* map);
    template <class T>
    T* SetupObject(std::unique_ptr<T>& object) {
        if (!object) object = std::make_unique<T>(params);
        return object.get();
    }

    std::unique_ptr<TDesignBuildupTableMap> mBuildupDataTable;
    std::unique_ptr<TDesignBuildupTableMap> mRepairDetaileTable;
    std::unique_ptr<TDesignBuildupTableMap> mStopDetaileTable;
    std::unique_ptr<TDesignBuildupTableMap> mReservDetaileTable;
    std::unique_ptr<TDesignBuildupTableMap> mNotInterruptedDetailTable;
    std::unique_ptr<TDesignBuildupTableMap> mNotInterruptedRepairDetailTable;
    std::unique_ptr<TDesignRepairSetup> mRepairSetup;
    std::unique_ptr<TDesignBuildUpSourceSetup> mSourceSetup;
    std::unique_ptr<TDesignBuildUpEventDetailingSetup> mEventDetailingSetup;
};

// "Таблицы с оборудованием" (no table, id 0) and each equipment table under it.
class TGridNodeBpTables : public kiv::TImplements<kiv::TInspectableObject, kiv::ISupportedDataTypes>,
                          public kiv::TGridNodeEx {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag MEMBER tag)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ TableID)
    Q_PROPERTY(buildup::TBpFieldID DetailingEventField READ DetailingEventField WRITE SetDetailingEventField)
    Q_PROPERTY(buildup::TBpSearchMethodList* SearchMethodList READ SearchMethodList)
    Q_PROPERTY(buildup::TBpSearchMethodOffOn* SearchMethodOffOn READ SearchMethodOffOn)
public:
    TGridNodeBpTables(const QString& text, const kiv::platform::TImageList* images, int image, double nodeId,
                      TBpTableInfo* info);

    QString Name() const { return objectName(); }
    void SetName(const QString& value) { setObjectName(value); }
    int tag = 0;

    double FNodeId = 0;
    TBpTableInfo* TableInfo = nullptr;
    double NodeId() const { return FNodeId; }
    void SetNodeId(double value) { FNodeId = value; }

    kiv::TDesignMetatreeNodeID TableID() const { return {FNodeId}; }
    TBpFieldID DetailingEventField() const { return {TableInfo ? TableInfo->FDetailingEventField : 0}; }
    void SetDetailingEventField(TBpFieldID value);
    TBpSearchMethodList* SearchMethodList() const { return TableInfo ? TableInfo->SearchMethodList() : nullptr; }
    TBpSearchMethodOffOn* SearchMethodOffOn() const { return TableInfo ? TableInfo->SearchMethodOffOn() : nullptr; }

    // --- ISupportedDataTypes: the detailing field is a Boolean field.
    void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) override;
    // --- IInspectable: every table node is named "Таблицы с оборудованием".
    std::string GetObjectName() override { return std::string(kTablesRootText); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
};

// The sheet's logic over the page's settings, node service, picker, data model and second
// inspector. User-interface thread only.
class TBpSettingsTree {
public:
    explicit TBpSettingsTree(TBpParametersPageModel& aPage);
    ~TBpSettingsTree();

    // What the sheet tells its tree grid: the root was made anew; the nodes under the tables
    // changed and the selection is to be shown.
    std::function<void()> OnRootChanged;
    std::function<void()> OnNodesChanged;

    // The tree of the page's settings, made anew (the end of loading the page).
    void Build();
    TBuildupRootNode* Root() const { return root_.get(); }
    TGridNodeBpTables* TablesRoot() const { return FTablesRoot; }
    kiv::TGridNode* Selected() const { return selected_; }

    // The node the user selected, into the inspector (TreeGridTablesSelectedNode).
    void SelectNode(kiv::TGridNode* node);
    // The selected node into the inspector: "Таблицы с оборудованием" empties it, the root or a
    // table node is shown alone; a table node binds the data model's first source to its table.
    void TreeGridTablesSelectedNode();

    // "Добавить": a table picked with the node picker, once.
    void AddTable();
    // "Удалить": the selected table node and its entry; any other node changes nothing.
    void RemoveTable();

private:
    TGridNodeBpTables* AddTableNode(const std::string& name, double nodeId, TBpTableInfo* info);
    const kiv::platform::TImageList* Images() const;
    void ShowInInspector(QObject* object);

    TBpParametersPageModel& page;
    std::unique_ptr<TBuildupRootNode> root_;
    TGridNodeBpTables* FTablesRoot = nullptr;
    kiv::TGridNode* selected_ = nullptr;
};

}  // namespace buildup
