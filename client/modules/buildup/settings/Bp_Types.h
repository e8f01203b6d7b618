// The settings objects of a build-up node that the object inspector shows and the node content
// stores: field paths and last-repair paths, the search methods of the equipment tables, the
// event map, movements, write-offs and the repair span.
//
// Each stores itself as items of the tagged stream: an empty marker names what follows, node ids
// are node references (151), a sub-object is one nested item (202); unknown tags are skipped and
// values equal to 0 are mostly not written. Reading trusts no size: a nested item is read within
// its own data, and bad content raises the tagged reader's error with what was read kept.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Forms.h"
#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvTypInfo.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

// The property types by which the object inspector chooses the module's editors.
KIV_DISTINCT_TYPE(TBpFieldID, int32_t);
KIV_DISTINCT_TYPE(TTableNodeID, double);
KIV_DISTINCT_TYPE(TDataLink, int32_t);

// The inspector's option flags the objects answer.
inline constexpr uint32_t kPropHidden = 1;
inline constexpr uint32_t kPropHighlighted = 64;
inline constexpr uint32_t kPropEditButton = 256;

// A list of owned objects that the inspector edits as a collection. New entries come from
// MakeItem, so that a list can hand them what they need.
template <class T>
class TInspectableList : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectableCollection> {
public:
    explicit TInspectableList(QObject* owner = nullptr) : TImplements(owner) {}

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    T* Get(int32_t index) const {
        KIV_ASSERT(index >= 0 && index < Count());
        return items_[static_cast<size_t>(index)].get();
    }
    T* Append() { return InsertAt(Count()); }
    void Clear() { items_.clear(); }

    int32_t GetOptions() override { return 3; }
    int32_t GetCount() override { return Count(); }
    QObject* GetItem(int32_t index) override { return Get(index); }
    // A new entry after index (-1: first); answers its index.
    int32_t Add(int32_t index) override {
        KIV_ASSERT(index >= -1 && index < Count());
        InsertAt(index + 1);
        return index + 1;
    }
    void DeleteAt(int32_t index) override {
        Get(index);
        items_.erase(items_.begin() + index);
    }
    void MoveItem(int32_t toIndex, int32_t fromIndex) override {
        Get(toIndex);
        Get(fromIndex);
        std::unique_ptr<T> item = std::move(items_[static_cast<size_t>(fromIndex)]);
        items_.erase(items_.begin() + fromIndex);
        items_.insert(items_.begin() + toIndex, std::move(item));
    }

protected:
    virtual std::unique_ptr<T> MakeItem() { return std::make_unique<T>(); }

private:
    T* InsertAt(int32_t index) { return items_.insert(items_.begin() + index, MakeItem())->get(); }

    std::vector<std::unique_ptr<T>> items_;
};

// ---------------------------------------------------------------------------------------------
// Field paths

// A path of steps {table, field} from the host record's table; empty means not set.
class TBpTableFieldPath {
public:
    kiv::TTableFieldPath path;

    bool IsEmpty() const { return path.empty(); }
    // The table of the first step, 0 for an empty path.
    double FirstTable() const { return path.empty() ? 0 : path.front().table_id; }
    // Per step: an empty 1, the table as a node reference, the field under 2. Nothing for an empty path.
    void Store(kiv::TTaggedWriter& writer) const;
    // An empty item tag and the path nested, only for a path that is not empty.
    void StoreAs(kiv::TBinTag tag, kiv::TTaggedWriter& writer) const;
    // Appends the stored steps.
    void Load(kiv::TTaggedReader& reader);
};

// One entry of a path list; the table comes from the path's first step and is never stored.
class TBpFieldPath : public kiv::TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(buildup::TBpTableFieldPath* FieldPath READ FieldPath WRITE SetFieldPath)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Table READ Table WRITE SetTable)
public:
    explicit TBpFieldPath(QObject* owner = nullptr) : TInspectableObject(owner) {}

    TBpTableFieldPath fields;
    double node = 0;

    TBpTableFieldPath* FieldPath() { return &fields; }
    void SetFieldPath(TBpTableFieldPath* value) { fields.path = value ? value->path : kiv::TTableFieldPath{}; }
    kiv::TDesignMetatreeNodeID Table() const { return {node}; }
    void SetTable(kiv::TDesignMetatreeNodeID value) { node = value.value; }

    void Store(kiv::TTaggedWriter& writer) const { fields.Store(writer); }
    void Load(kiv::TTaggedReader& reader);

    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
};

class TBpFieldPathList : public TInspectableList<TBpFieldPath> {
public:
    using TInspectableList::TInspectableList;
    TBpFieldPath* AddPath() { return Append(); }
    TBpFieldPath* GetPath(int32_t index) const { return Get(index); }
    // Per entry: an empty 1 and the path nested, an empty path too.
    void Store(kiv::TTaggedWriter& writer) const;
    // Appends an entry for each 1 followed by a nested item; a 1 followed by anything else is dropped.
    void Load(kiv::TTaggedReader& reader);
};

// Where a last repair is found: the path to its kind and the path to its date.
class TBpLastRepairFieldPath : public kiv::TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Table READ Table WRITE SetTable)
    Q_PROPERTY(buildup::TBpTableFieldPath* RepairKind READ RepairKind)
    Q_PROPERTY(buildup::TBpTableFieldPath* RepairDate READ RepairDate)
public:
    explicit TBpLastRepairFieldPath(QObject* owner = nullptr) : TInspectableObject(owner) {}

    TBpTableFieldPath repair_kind;
    TBpTableFieldPath repair_date;
    double node = 0;

    kiv::TDesignMetatreeNodeID Table() const { return {node}; }
    void SetTable(kiv::TDesignMetatreeNodeID value) { node = value.value; }
    TBpTableFieldPath* RepairKind() { return &repair_kind; }
    TBpTableFieldPath* RepairDate() { return &repair_date; }

    // Tag 2 the kind's path, 3 the date's; any other tag nothing.
    void Store(kiv::TBinTag tag, kiv::TTaggedWriter& writer) const;
    // Loads the path of that tag, then takes the table from the kind's path, else the date's.
    void Load(kiv::TBinTag tag, kiv::TTaggedReader& reader);

    void GetTranslations(kiv::TTranslationArray& translations) override;
};

class TBpLastRepairFieldPathList : public TInspectableList<TBpLastRepairFieldPath> {
public:
    using TInspectableList::TInspectableList;
    TBpLastRepairFieldPath* AddRepair() { return Append(); }
    TBpLastRepairFieldPath* GetRepair(int32_t index) const { return Get(index); }
    // Per entry: 1, then 2 and the kind nested, 3 and the date nested, both always.
    void Store(kiv::TTaggedWriter& writer) const;
    // A 2 or 3 before any 1 is a format error: an assertion, with the entries read so far kept.
    void Load(kiv::TTaggedReader& reader);
};

// ---------------------------------------------------------------------------------------------
// Search methods and equipment tables

class TBpSearchMethodList;
class TBpSearchMethodOffOn;
class TBpTableInfoList;

// How to find the record one level up.
class TBpSearchMethod : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(buildup::TTableNodeID Table READ Table WRITE SetTable)
    Q_PROPERTY(buildup::TDataLink Link READ Link WRITE SetLink)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Search READ Search WRITE SetSearch)
    Q_PROPERTY(kiv::IUnknown* SearchParams READ SearchParamsUnknown)
public:
    explicit TBpSearchMethod(QObject* owner = nullptr) : TImplements(owner) {}

    double FTable = 0;
    int32_t FLink = 0;
    double FSearch = 0;  // a search node; takes precedence over table and link
    TBpSearchMethodList* FBpSearchMethodList = nullptr;

    TTableNodeID Table() const { return {FTable}; }
    void SetTable(TTableNodeID value) { FTable = value.value; }
    TDataLink Link() const { return {FLink}; }
    void SetLink(TDataLink value) { FLink = value.value; }
    kiv::TDesignMetatreeNodeID Search() const { return {FSearch}; }
    void SetSearch(kiv::TDesignMetatreeNodeID value) { FSearch = value.value; }
    TBpSearchMethodList* SearchMethodList() const { return FBpSearchMethodList; }
    void SetDataModel(kiv::IDesignDatamodel* dataModel) { FDataModel = kiv::ComPtr<kiv::IDesignDatamodel>(dataModel); }
    // The stored parameter map of the search, as read.
    const std::vector<uint8_t>& SearchParamsContent() const { return FSearchParamsContent; }
    // The search's parameter map: made by the data model at the first ask and loaded from the
    // stored bytes, the same map afterwards. Asking without a data model is an assertion error.
    kiv::ISearchParamMap* GetSearchParams();
    kiv::IUnknown* SearchParamsUnknown() { return GetSearchParams(); }

    // 3 table, 4 link, 5 search when not 0; then 6 and the parameter map nested whenever the map
    // exists, which with a data model it always does. Without a data model no map can be made: a
    // method that made none writes again the bytes it was read with, so that settings loaded
    // without a design data model still save.
    void Store(kiv::TTaggedWriter& writer);
    // Item 6 replaces the stored bytes only: a map already made stays as it is.
    void Load(kiv::TTaggedReader& reader);

    // The node types the node picker offers: searches for "Search", tables for "Table".
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;

private:
    kiv::ComPtr<kiv::IDesignDatamodel> FDataModel;
    kiv::ComPtr<kiv::ISearchParamMap> FSearchParams;
    std::vector<uint8_t> FSearchParamsContent;
    bool FHasSearchParams = false;  // item 6 was read
};

class TBpSearchMethodList : public TInspectableList<TBpSearchMethod> {
public:
    using TInspectableList::TInspectableList;
    TBpSearchMethod* GetSearchMethod(int32_t index) const { return Get(index); }
    kiv::ComPtr<kiv::IDesignDatamodel> DataModel;
    TBpTableInfoList* TableInfoList = nullptr;

protected:
    // A new method knows its list and the list's data model.
    std::unique_ptr<TBpSearchMethod> MakeItem() override;
};

// The values of an events-table field that mark an on or off event, as the inspector edits them.
class TBpValues : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QVariantList values;
};

class TBpTableInfo;

// A field of the events table and its values that mark an on or off event.
class TBpFieldValues : public kiv::TImplements<kiv::TInspectableObject, kiv::IDirectoryNestingLevel> {
    Q_OBJECT
    Q_PROPERTY(kiv::IUnknown* DataSource READ DataSourceUnknown)
    Q_PROPERTY(kiv::TDesignTableFieldID DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(buildup::TBpValues* FieldValues READ GetFieldValues WRITE SetFieldValues)
public:
    explicit TBpFieldValues(QObject* owner = nullptr) : TImplements(owner) {}

    TBpTableInfo* table_info = nullptr;
    int32_t field_id = 0;
    QVariantList values;

    kiv::TDesignTableFieldID DataField() const { return {field_id}; }
    // Another field's values mean nothing: they are emptied.
    void SetDataField(kiv::TDesignTableFieldID fieldId);
    // The object the inspector edits, holding the current values.
    TBpValues* GetFieldValues();
    // With an object its values, without one none.
    void SetFieldValues(TBpValues* value) { values = value ? value->values : QVariantList{}; }
    int32_t GetNestingLevel() { return 1; }
    // The data source the settings tree binds to the selected table: number 1 of the data model
    // of the table's search methods; nil without a table or a data model.
    kiv::ComPtr<kiv::IDesignDatasource> DataSource() const;
    kiv::IUnknown* DataSourceUnknown();

    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    std::unique_ptr<TBpValues> bp_values;
    // The source last read through the property, held so that the bare pointer stays good.
    kiv::ComPtr<kiv::IDesignDatasource> shownSource_;
};

// How on and off events of an equipment table are recognised.
class TBpSearchMethodOffOn : public kiv::TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(buildup::TDataLink Link READ Link WRITE SetLink)
    Q_PROPERTY(buildup::TBpFieldValues* FieldValues READ FieldValues)
public:
    explicit TBpSearchMethodOffOn(QObject* owner = nullptr);

    int32_t FLink = 0;
    TBpTableInfoList* FTableInfoList = nullptr;

    TDataLink Link() const { return {FLink}; }
    void SetLink(TDataLink value) { FLink = value.value; }
    TBpFieldValues* FieldValues() const { return field_values.get(); }
    TBpTableInfoList* TableInfoList() const { return FTableInfoList; }
    void Init(TBpTableInfoList* list, TBpTableInfo* entry);

    void GetTranslations(kiv::TTranslationArray& translations) override;

private:
    std::unique_ptr<TBpFieldValues> field_values;
};

// One equipment table.
class TBpTableInfo {
public:
    TBpTableInfo();
    double FNodeID = 0;
    std::string FText;  // for display only; not stored
    int32_t FDetailingEventField = 0;
    TBpSearchMethodList* SearchMethodList() const { return FSearchMethodList.get(); }
    TBpSearchMethodOffOn* SearchMethodOffOn() const { return FSearchMethodOffOn.get(); }

private:
    std::unique_ptr<TBpSearchMethodList> FSearchMethodList;
    std::unique_ptr<TBpSearchMethodOffOn> FSearchMethodOffOn;
};

class TBpTableInfoList {
public:
    double InOutTableID = 0;  // the settings' events table
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TBpTableInfo* Add();
    // The entry at index, nil outside the list.
    TBpTableInfo* GetItem(int32_t index) const;
    // Frees the entry at index; an index outside the list changes nothing.
    void Delete(int32_t index);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TBpTableInfo>> items_;
};

// ---------------------------------------------------------------------------------------------
// Event map

class TEventMapItem;

// The row list of one map item as the inspector shows it; cache holds the display texts of the
// rows for the event-map editor.
class TDesingEventMapItem : public QObject {
    Q_OBJECT
public:
    explicit TDesingEventMapItem(TEventMapItem* item) : map(item) {}
    TEventMapItem* map;
    std::vector<std::string> cache;
};

// A single events-directory row id as the inspector edits it, read and written through the
// owner's methods.
class TDesignEventRowID : public QObject {
    Q_OBJECT
    Q_PROPERTY(double RowID READ RowID WRITE SetRowID)
public:
    TDesignEventRowID(std::function<double()> aGetter, std::function<void(double)> aSetter)
        : getter(std::move(aGetter)), setter(std::move(aSetter)) {}
    std::string cache;
    std::function<double()> getter;
    std::function<void(double)> setter;
    double RowID() const { return getter(); }
    void SetRowID(double value) { setter(value); }
};

// The caption of a state.
std::string WorkStateCaption(TWorkState state);

// The events-directory rows that mean one calculated state.
class TEventMapItem : public kiv::TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(QObject* BpParams READ BpParams)
    Q_PROPERTY(QString EventCalc READ GetEventCalc)
    Q_PROPERTY(buildup::TDesingEventMapItem* EventMap READ GetEventMap)
public:
    TEventMapItem(TWorkState state, QObject* settings);

    TWorkState event;
    std::vector<double> map;  // in the order entered
    QObject* params;          // the settings

    QObject* BpParams() const { return params; }
    QString GetEventCalc() const { return QString::fromStdString(WorkStateCaption(event)); }
    TDesingEventMapItem* GetEventMap();

    std::string GetObjectName() override { return WorkStateCaption(event); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    std::unique_ptr<TDesingEventMapItem> design_map;
};

// The states the settings map: switched on, in repair, in reserve, not interrupting.
TWorkStates DefaultEventMapStates();

// Per calculated state, the events-directory rows that mean it. Items are made once by Init and
// never added, removed or moved afterwards.
class TEventMap : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectableCollection> {
public:
    // The owner is the settings.
    explicit TEventMap(QObject* settings = nullptr) : TImplements(settings), params(settings) {}

    QObject* params;

    // One item per state of the set, in ascending order.
    void Init(TWorkStates states);
    TEventMapItem* Get(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

    // The state of the first item that lists the row, -1 when none does; false only when no item
    // has rows at all.
    bool GetEventCode(double rowId, int32_t& event) const;
    // The first row of the first item of that state; 0 when it has none or there is no such item.
    double GetEventRowID(TWorkState code) const;
    // Every item has at least one row.
    bool Setuped() const;
    // An empty item tag, then nested: per item with rows its state under 1 and the rows under 2.
    // Nothing at all when no item has rows.
    void StoreAs(kiv::TBinTag tag, kiv::TTaggedWriter& writer) const;
    // Consumes the marker at the reader's position and reads the nested rows into the items; the
    // rows of a state the map has no item for are dropped.
    void LoadAs(kiv::TBinTag tag, kiv::TTaggedReader& reader);

    int32_t GetOptions() override { return 0; }
    int32_t GetCount() override { return Count(); }
    QObject* GetItem(int32_t index) override { return Get(index); }
    // The items are fixed: the inspector is not offered these.
    int32_t Add(int32_t index) override;
    void DeleteAt(int32_t index) override;
    void MoveItem(int32_t toIndex, int32_t fromIndex) override;

private:
    std::vector<std::unique_ptr<TEventMapItem>> items_;
};

// ---------------------------------------------------------------------------------------------
// Movements, write-offs and the repair span

// Movements of equipment to repair.
class TRepairMovement : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ TableID WRITE SetTableID)
    Q_PROPERTY(buildup::TBpFieldID RepairID READ RepairID WRITE SetRepairID)
    Q_PROPERTY(buildup::TBpFieldID EndDate READ EndDate WRITE SetEndDate)
    Q_PROPERTY(buildup::TBpFieldID Item READ Item WRITE SetItem)
public:
    explicit TRepairMovement(QObject* owner = nullptr) : TImplements(owner) {}

    double mTable = 0;
    int32_t mRepair = 0;
    int32_t mEndDate = 0;
    int32_t mItem = 0;

    kiv::TDesignMetatreeNodeID TableID() const { return {mTable}; }
    // Another table clears the fields.
    void SetTableID(kiv::TDesignMetatreeNodeID value);
    TBpFieldID RepairID() const { return {mRepair}; }
    void SetRepairID(TBpFieldID v) { mRepair = v.value; }
    TBpFieldID EndDate() const { return {mEndDate}; }
    void SetEndDate(TBpFieldID v) { mEndDate = v.value; }
    TBpFieldID Item() const { return {mItem}; }
    void SetItem(TBpFieldID v) { mItem = v.value; }

    // Unless the table and the three fields are set.
    bool IsEmpty() const;
    void Store(kiv::TTaggedWriter& writer) const;
    void Load(kiv::TTaggedReader& reader);

    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) override;
    std::string GetObjectName() override { return "Настройка перемещений в ремонт"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
};

// Which table records the mounting and demounting of equipment items in their owners.
class TMovement : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ TableID WRITE SetTableID)
    Q_PROPERTY(buildup::TBpFieldID Mounting READ Mounting WRITE SetMounting)
    Q_PROPERTY(buildup::TBpFieldID Demounting READ Demounting WRITE SetDemounting)
    Q_PROPERTY(buildup::TBpFieldID Item READ Item WRITE SetItem)
    Q_PROPERTY(buildup::TBpFieldID Owner READ Owner WRITE SetOwner)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID DemountingFind READ DemountingFind WRITE SetDemountingFind)
    Q_PROPERTY(buildup::TRepairMovement* Repair READ Repair)
public:
    explicit TMovement(QObject* owner = nullptr);

    double m_table = 0;
    int32_t m_mounting = 0;
    int32_t m_demounting = 0;
    int32_t m_item = 0;
    int32_t m_owner = 0;
    double m_demountingFind = 0;  // a search for the warehouses

    kiv::TDesignMetatreeNodeID TableID() const { return {m_table}; }
    // Another table clears the four fields; the warehouse search stays.
    void SetTableID(kiv::TDesignMetatreeNodeID value);
    TBpFieldID Mounting() const { return {m_mounting}; }
    void SetMounting(TBpFieldID v) { m_mounting = v.value; }
    TBpFieldID Demounting() const { return {m_demounting}; }
    void SetDemounting(TBpFieldID v) { m_demounting = v.value; }
    TBpFieldID Item() const { return {m_item}; }
    void SetItem(TBpFieldID v) { m_item = v.value; }
    TBpFieldID Owner() const { return {m_owner}; }
    void SetOwner(TBpFieldID v) { m_owner = v.value; }
    kiv::TDesignMetatreeNodeID DemountingFind() const { return {m_demountingFind}; }
    void SetDemountingFind(kiv::TDesignMetatreeNodeID v) { m_demountingFind = v.value; }
    TRepairMovement* Repair() const { return m_repair.get(); }

    // Unless the table and the four fields are set.
    bool IsEmpty() const;
    void Store(kiv::TTaggedWriter& writer) const;
    void Load(kiv::TTaggedReader& reader);

    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) override;
    std::string GetObjectName() override { return "Настройка перемещений"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    std::unique_ptr<TRepairMovement> m_repair;
};

// A table and a date field of it that say an item was written off.
class TWriteOff
    : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection, kiv::ISupportedDataTypes> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID TableID READ TableID WRITE SetTableID)
    Q_PROPERTY(buildup::TBpFieldID FieldID READ FieldID WRITE SetFieldID)
public:
    explicit TWriteOff(QObject* owner = nullptr) : TImplements(owner) {}

    double mTable = 0;
    int32_t mField = 0;

    kiv::TDesignMetatreeNodeID TableID() const { return {mTable}; }
    // Another table clears the field.
    void SetTableID(kiv::TDesignMetatreeNodeID value);
    TBpFieldID FieldID() const { return {mField}; }
    void SetFieldID(TBpFieldID v) { mField = v.value; }

    bool IsEmpty() const { return mTable == 0 || mField == 0; }
    // An empty 2 and the table, then the field under 3; nothing without a table.
    void Store(kiv::TTaggedWriter& writer) const;
    void Load(kiv::TTaggedReader& reader);

    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) override;
    // Date fields for every property.
    void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
};

class TWriteOffList : public TInspectableList<TWriteOff> {
public:
    using TInspectableList::TInspectableList;
    TWriteOff* GetWriteOff(int32_t index) const { return Get(index); }
    // Per write-off with a table: an empty 1 and the write-off nested.
    void Store(kiv::TTaggedWriter& writer) const;
    // While the next item is a 1: the nested write-off that follows; another item ends the list.
    void Load(kiv::TTaggedReader& reader);
};

// A data node whose rows give a priority per repair kind.
class TRepairSpan : public kiv::TImplements<kiv::TInspectableObject, kiv::IMetatreeNodePropertyReflection,
                                            kiv::ISupportedDataTypes, kiv::ICheckedProperty> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID FilterNode READ FilterNode WRITE SetFilterNode)
    Q_PROPERTY(kiv::TDesignFilterNodeParamID FilterParam READ FilterParam WRITE SetFilterParam)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Table READ Table)
    Q_PROPERTY(buildup::TBpTableFieldPath* RepairKind READ RepairKind)
    Q_PROPERTY(buildup::TBpTableFieldPath* RepairPriority READ RepairPriority)
public:
    explicit TRepairSpan(QObject* owner = nullptr) : TImplements(owner) {}

    // The kernel of the settings that own the span; its "datamodel" component knows the node's table.
    kiv::IKivoraKernel* kernel = nullptr;
    bool enabled = false;

    kiv::TDesignMetatreeNodeID FilterNode() const { return {mFilterNode}; }
    // Another node clears the parameter, both paths and the kept table.
    void SetFilterNode(kiv::TDesignMetatreeNodeID value);
    kiv::TDesignFilterNodeParamID FilterParam() const { return {mFilterParam}; }
    void SetFilterParam(kiv::TDesignFilterNodeParamID value) { mFilterParam = value.value; }
    kiv::TDesignMetatreeNodeID Table() { return {GetTable()}; }
    TBpTableFieldPath* RepairKind() { return &mRepairKind; }
    TBpTableFieldPath* RepairPriority() { return &mRepairPriority; }
    int32_t NodeType() const { return nodeType; }

    // The filter node's table, asked of the "datamodel" component once and kept; 0 without a
    // filter node or a component that knows it.
    double GetTable();

    // Sets the priority of the repair kinds of list from the rows of the filter node (its
    // parameter given the item's row id), read through a table reader of the session with the
    // datamodel owner; later rows of one kind win. True when any priority was set. A disabled or
    // incomplete span does nothing; the reader's errors raise, the priorities set before stay.
    bool FillDetails(kiv::IKivoraSession* session, TDetailsItemList& list, double item, double datamodelOwnerId);

    bool IsChecked() const override { return enabled; }
    void SetChecked(bool value) override { enabled = value; }

    // Only an enabled span with a filter node: 1 and the node, 2 the parameter, 3 and 4 the
    // paths nested when set.
    void Store(kiv::TTaggedWriter& writer) const;
    // A stored span is an enabled span.
    void Load(kiv::TTaggedReader& reader);

    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) override;
    void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    double mFilterNode = 0;
    int32_t mFilterParam = 0;
    double mTableId = 0;
    int32_t nodeType = 0;
    TBpTableFieldPath mRepairKind;
    TBpTableFieldPath mRepairPriority;
};

// ---------------------------------------------------------------------------------------------
// The settings of a build-up node

// One step of the data sources from a form's root to the host record.
struct TDatasourcePathItem {
    double table_id = 0;
    double row_id = 0;
};
using TDataSourcePath = std::vector<TDatasourcePathItem>;

// A last repair of one object: the row of its kind and the date-time its repair ended.
struct TLastRepair {
    double kind = 0;
    double date = 0;
};

struct TBpGlobalContext {
    kiv::ComPtr<kiv::IKivoraKernel> Kernel;
};

// Raised by the data tables of a calculation.
class EDatabaseError : public kiv::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EDatabaseError"; }
};

// The host record the per-object values are read from (the run-time data provider, the viewer).
// No identity of its own: it is handed over as a pointer.
class IBuildupSourceHost : public kiv::IUnknown {
public:
    // On true, value holds the field reached along path from the host's current record (an
    // empty variant for a null field).
    virtual bool GetSource(const kiv::TTableFieldPath& path, QVariant& value) = 0;
    // On true, the host's rowset of that table (its own or a child) and the host's datamodel.
    virtual bool GetRowSet(double table_id, kiv::IDbRowset** row_set, kiv::IDatamodel** datamodel) = 0;

protected:
    ~IBuildupSourceHost() = default;
};

// The value of the field at the end of path, reached from the current row of rowset: each step
// but the last is a link field (type 6) followed into the rowset's child of the next table, or
// into a directory source made in datamodel under it. False when the path does not lead there; a
// rowset without a current row leaves value as it was, a null value empties it. A path of one step
// reads ownRow, when given, instead of the current row.
bool ReadAlongPath(kiv::IDbRowset& rowset, kiv::IDatamodel* datamodel, const kiv::TTableFieldPath& path,
                   QVariant& value, kiv::IDbRow* ownRow = nullptr);

// A caption of 256 UTF-16 units with its terminating zero: at most 255 units of text.
inline constexpr size_t kBpLinkNameLength = 256;
using TBpLinkName = std::array<char16_t, kBpLinkNameLength>;
std::string LinkNameText(const TBpLinkName& name);
// Cut at 255 units, never inside a character.
void SetLinkName(TBpLinkName& name, std::string_view text);

// A calculation field and the events-table field linked to it.
struct TFieldLinks {
    int32_t IDFieldCalc = 0;
    TBpLinkName NameFieldCalc{};
    int32_t TypeFieldCalc = 0;
    int32_t IDFieldTable = 0;  // 0: not linked
    TBpLinkName NameFieldTable{};
    int32_t TypeFieldTable = 0;
    double DirectoryID = 0;
    int32_t ReferenceFieldID = 0;
};

class TFieldLinksList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // A zeroed link at the end. References stay valid until the list grows or is cleared.
    TFieldLinks& Add() { return items_.emplace_back(); }
    TFieldLinks& GetItem(int32_t index);
    const TFieldLinks& GetItem(int32_t index) const;
    // The position of the first link with that code, -1 when none.
    int32_t GetIndex(int32_t idFieldCalc) const;
    // The first link with that caption, nil when none.
    TFieldLinks* GetName(std::string_view name);
    void Clear() { items_.clear(); }

private:
    std::vector<TFieldLinks> items_;
};

// A calculated state and the events-directory row that means it.
struct TEventLinks {
    int32_t IDEventCalc = 0;  // a TWorkState ordinal 1 to 8
    TBpLinkName NameEventCalc{};
    TBpLinkName NameEventTable{};
};

class TEventLinksList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TEventLinks& Add() { return items_.emplace_back(); }
    TEventLinks& GetItem(int32_t index);
    const TEventLinks& GetItem(int32_t index) const;
    // The link of that state, nil when none.
    TEventLinks* EventByID(int32_t id);
    // The first link with that state caption, nil when none.
    TEventLinks* GetName(std::string_view name);
    // The state of the first link whose events-directory row has that name, -1 when none.
    int32_t GetIDEventByNameEventTable(std::string_view name) const;
    void Clear() { items_.clear(); }

private:
    std::vector<TEventLinks> items_;
};

// A field name of the events table with its data type, for the pick lists.
struct TBpFieldItem {
    std::string name;
    int32_t dataType = 0;
};

// The clock and the pause of the wait for a host rowset; tests give their own.
struct TBpWaitClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

// The settings of one build-up node, loaded from and saved to the node's content. User-interface
// thread only.
class TBpParameters : public QObject {
    Q_OBJECT
public:
    explicit TBpParameters(QObject* owner = nullptr);
    ~TBpParameters() override;

    // How long SetHost waits for a host rowset to load.
    static constexpr std::chrono::seconds kHostRowsetWait{30};
    // How deep GetTableFieldID follows references between directories.
    static constexpr int kReferenceDepth = 16;

    bool ParametersLoaded = false;
    double FInOutTableID = 0;
    double FPrevInOutTableID = 0;
    double FDateTableID = 0;
    double FPrevDateTableID = 0;
    double FSrcTableID = 0;
    double FPrevSrcTableID = 0;
    double FRepairTableID = 0;
    double FPrevRepairTableID = 0;
    double FStopCauseTableID = 0;
    double FPrevStopCauseTableID = 0;
    double FBuildupDataTableID = 0;
    double FPrevBuildupDataTableID = 0;
    double FRepairDetaileTableID = 0;
    double FPrevRepairDetaileTableID = 0;
    double FStopDetaileTableID = 0;
    double FPrevStopDetaileTableID = 0;
    double FReservDetaileTableID = 0;
    double FNotInterruptedDetailTableID = 0;
    double FNotInterruptedRepairDetailTableID = 0;
    // The events table's id as stored, when the tree could not tell at load whether it still has
    // it (its node service failed): the id is kept, and the designer shows it as unconfirmed.
    bool InOutTableUnconfirmed = false;
    // The events table the content named is not in the tree: its id was dropped at load.
    bool InOutTableNotFound = false;

    TBpFieldMap* BuildupDataMap;
    TBpFieldMap* RepairDetaileMap;
    TBpFieldMap* StopDetaileMap;
    TBpFieldMap* NotInterruptedDetailMap;
    TBpFieldMap* NotInterruptedRepairDetailMap;
    TBpFieldMap* ReservDetailMap;
    TFieldLinksList FieldLinksList;
    TEventLinksList EventLinksList;
    TEventMap* event_map;
    std::vector<std::string> EventsStringList;
    std::vector<TBpFieldItem> FieldsStringList;
    std::vector<int32_t> FieldLinksIDList;
    TBpFormList BpFormList;
    double BuildUpNodeID = 0;
    double FDirEventsID = 0;
    int32_t FFieldDirEventsID = 0;
    double FDirRepairID = 0;
    int32_t FFieldDirRepairID = 0;
    double FDirStopCauseID = 0;
    int32_t FFieldDirStopCauseID = 0;
    kiv::ComPtr<kiv::IKivoraSession> KivSession;
    kiv::ComPtr<kiv::INodesStorage> FNodesStorage;
    kiv::ComPtr<kiv::IKivoraKernel> FKernel;
    kiv::ComPtr<kiv::ITableMetadata> FMetadata;
    kiv::ComPtr<kiv::ITreeManipulator> FTreeManipulator;
    TDataSourcePath datasource_path;
    double InsertionDate = 0;
    double CalcCoeff = 1;
    std::vector<TLastRepair> LastRepairArray;
    bool inheritedBan = false;
    TBpFieldPathList* InsertionDateList;
    TBpFieldPathList* CalcCoeffList;
    TBpLastRepairFieldPathList* LastRepairList;
    TBpFieldPathList* inheritedBanList;
    double day_beginning = 0;
    double RepairSetupTableID = 0;
    int32_t RepairSetupTableLink = 0;
    TBpTableFieldPath RepairSetupRepairKindField;
    TBpTableFieldPath RepairSetupItemField;
    TBpTableFieldPath RepairSetupBeginRepairField;
    TBpTableFieldPath RepairSetupEndRepairField;
    TWorkState RepairReplacementWorkState = wsOutOfRepair;
    TRepairSpan* repairSpan;
    double eventDetailingTableID = 0;
    int32_t eventDetailingLink = 0;
    int32_t eventDetailingItemField = 0;
    int32_t eventDetailingEventField = 0;
    TMovement* movement;
    TWriteOffList* writeOff;
    int64_t contentStamp = 0;
    TBpWaitClock waitClock;

    double DataBaseID() const { return FDataBaseID; }
    TBpTableInfoList& TableInfoList() { return *FTableInfoList; }
    kiv::IDesignDatamodel* DataModel() const { return FDataModel.Get(); }
    void SetDataModel(kiv::IDesignDatamodel* dataModel) { FDataModel = kiv::ComPtr<kiv::IDesignDatamodel>(dataModel); }
    // The text of the first component the model needed and the kernel did not have; empty when
    // none was missing. Each model tells it once, in the log and here.
    const std::string& UnavailableComponentText() const { return unavailableText_; }

    // FKernel and BuildUpNodeID are set before. Whatever an earlier load read is emptied first.
    void LoadParameters();
    // The storage's refusal is raised; the model stays as it was.
    void SaveParameters();
    void LoadExtraParameters(kiv::TTaggedReader& reader);
    void SaveExtraParameters(kiv::TTaggedWriter& writer) const;
    // The whole content as SaveParameters hands it to the storage.
    std::vector<uint8_t> StoredContent() const;
    void LoadTableInformation();
    void SinhronizeEvents();
    void GetFields(double tableId);
    void GetTableFieldID(double tableId, int32_t fieldId, double& newTableId, int32_t& newFieldId);
    int32_t GetFirstFieldID(double tableId);
    int32_t GetFieldIDByIdentifier(double tableId, std::string_view identifier);
    std::string GetFieldNameByID(double tableId, int32_t fieldId);
    std::string GetNodeNameByID(double nodeId);
    std::string GetNodePathByID(double nodeId);
    void SetHost(IBuildupSourceHost* host);

private:
    // A table's fields in index order, indexed once by name, id and identifier.
    struct TTableFields {
        std::vector<kiv::TFieldDescriptor> fields;
        std::unordered_map<std::string, std::vector<int32_t>> byName;  // indices in index order
        std::unordered_map<int32_t, int32_t> byId;                     // the first field of an id
        std::unordered_map<std::string, int32_t> byIdentifier;         // the first field of an identifier
        kiv::ComPtr<kiv::ITableMetadata> metadata;
    };

    void ResetModel();
    void ParseContent(kiv::TTaggedReader& reader);
    void CreateDefaultLinks();
    void ConfirmInOutTable();
    const TTableFields* Fields(double tableId);
    const TTableFields& CurrentFields();
    const kiv::TFieldDescriptor* FieldByID(double tableId, int32_t fieldId);
    bool NodeInfo(double nodeId, kiv::TKivNodeInfo& info);
    kiv::ComPtr<kiv::ITableFactory> TableFactory();
    void NoteUnavailable(const std::string& name);
    void ReadLastRepairs(IBuildupSourceHost& host, const TBpLastRepairFieldPath& entry);
    bool WaitLoaded(kiv::IDbRowset& rowset, double tableId);

    double FDataBaseID = 0;
    std::unique_ptr<TBpTableInfoList> FTableInfoList;
    kiv::ComPtr<kiv::IDesignDatamodel> FDataModel;
    std::unordered_map<double, std::unique_ptr<TTableFields>> tables_;
    double currentTable_ = 0;  // the table of FMetadata
    std::string unavailableText_;
};

// The name of the last form with that id among the node's forms; empty when none.
std::string GetFormNameByID(kiv::IKivoraKernel* kernel, int32_t formId, double buildUpNodeId);

// ---------------------------------------------------------------------------------------------
// The calculator's read-only cursors over server tables

class TDataFields;

// A typed read of one column of the current record of a data table. Every read goes to the rowset
// at the list's current row; a row the rowset cannot give reads 0, empty or false. The field is
// read only: the setters change nothing.
class TDataField : public QObject {
public:
    TDataField(kiv::ComPtr<kiv::IDbRowset> dataSet, int32_t fieldId, int32_t fieldNo, std::string fieldName,
               int32_t dataType);
    // Takes itself out of its list while it still has a data set and a list.
    ~TDataField() override;

    virtual bool GetAsBoolean();
    // Fixed point with four decimals: the value times 10,000.
    virtual int64_t GetAsCurrency();
    virtual double GetAsDateTime();
    virtual double GetAsFloat();
    virtual int32_t GetAsInteger();
    virtual std::string GetAsString();
    virtual QVariant GetAsVariant();
    virtual int32_t GetFieldNo();
    virtual bool GetIsNull();
    virtual int32_t GetSize();
    virtual void SetAsBoolean(bool value);
    virtual void SetAsCurrency(int64_t value);
    virtual void SetAsDateTime(double value);
    virtual void SetAsFloat(double value);
    virtual void SetAsInteger(int32_t value);
    virtual void SetAsString(const std::string& value);
    virtual void SetAsVariant(const QVariant& value);
    virtual void SetDataSet(kiv::ComPtr<kiv::IDbRowset> value);
    virtual void SetSize(int32_t value);
    virtual void SetFieldType(int32_t value);

    bool AsBoolean() { return GetAsBoolean(); }
    int64_t AsCurrency() { return GetAsCurrency(); }
    double AsDateTime() { return GetAsDateTime(); }
    double AsFloat() { return GetAsFloat(); }
    int32_t AsInteger() { return GetAsInteger(); }
    std::string AsString() { return GetAsString(); }
    QVariant AsVariant() { return GetAsVariant(); }
    bool IsNull() { return GetIsNull(); }
    int32_t FieldNo() { return GetFieldNo(); }
    // The current row's own id; 0 when the rowset gives no row.
    double RowId();
    kiv::IDbRowset* DataSet() const { return FDataSet.Get(); }
    int32_t FieldID() const { return FFieldID; }
    int32_t Size() { return GetSize(); }
    int32_t DataType() const { return FDataType; }
    const std::string& FieldName() const { return FFieldName; }
    TDataFields* Fields() const { return FFields; }

private:
    friend class TDataFields;
    // The row the list's fields read; nil when there is none.
    kiv::ComPtr<kiv::IDbRow> CurrentRow();

    kiv::ComPtr<kiv::IDbRowset> FDataSet;
    int32_t FFieldID = 0;
    std::string FFieldName;  // the field's code in the rowset metadata
    TDataFields* FFields = nullptr;
    int32_t FDataType = 0;
    int32_t FSize = 0;
    int32_t FFieldNo = 0;
};

// The field objects a data table handed out; the list owns them.
class TDataFields {
public:
    explicit TDataFields(kiv::ComPtr<kiv::IDbRowset> dataSet);
    ~TDataFields();
    TDataFields(const TDataFields&) = delete;
    TDataFields& operator=(const TDataFields&) = delete;

    // Takes the field over and becomes its list.
    void Add(TDataField* field);
    // Hands the field back to the caller: out of the list, without a list.
    void Remove(TDataField* field);
    // Frees the fields from the last to the first.
    void Clear();
    TDataField* GetField(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(FList.size()); }
    int32_t IndexOf(const TDataField* field) const;
    // The first field of that id; nil when none.
    TDataField* FindField(int32_t AFieldID) const;
    // The first field of that column; nil when none.
    TDataField* FieldByNumber(int32_t FieldNo) const;
    // As FindField; EDatabaseError "Поле '<id>' не найдено" when none.
    TDataField* FieldByID(int32_t AFieldID) const;

    TDataField* Fields(int32_t index) const { return GetField(index); }
    int32_t Count() const { return GetCount(); }
    kiv::IDbRowset* DataSet() const { return FDataSet.Get(); }
    int32_t CurrentRow() const { return FCurrentRow; }
    void SetCurrentRow(int32_t row) { FCurrentRow = row; }

private:
    std::vector<TDataField*> FList;  // owned
    kiv::ComPtr<kiv::IDbRowset> FDataSet;
    int32_t FCurrentRow = 0;
};

// The session's search conditions for the rows of table whose field holds value, built by the
// kernel's "datamodel" component; what names the search goes into the errors raised.
kiv::ComPtr<kiv::ISearchConditions> FieldEqualsSearch(kiv::IKivoraKernel* kernel, double table, int32_t fieldId,
                                                      const QVariant& value, const char* what);

// A read-only cursor over one server table with a datamodel of its own: a whole table, or the
// elements or linked rows of a parent row. Every datamodel error is raised as an exception
// (kiv::CheckError); the table then keeps what was opened so far and still releases its datamodel
// when it is destroyed. Field objects live until the next Open/OpenElements.
class TDataTable {
public:
    // The datamodel "Модель данных наработки" of the build-up node, loading synchronously.
    TDataTable(double BuildUpNodeID, double auditEventID, kiv::IKivoraKernel* kernel);
    virtual ~TDataTable();
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    // The whole table under the parent source (0 the root, -1 a directory opened whole).
    void Open(double ATableID, int32_t parent_uid);
    // As Open, and GetRowTextByID answers from an id -> row index map of the rows, made at the
    // first lookup after each open, instead of scanning the table.
    void OpenDirectory(double ATableID, int32_t parent_uid);
    // The rows of ATableID that belong to one parent row: its elements (link 0 or 1) or the rows
    // tied to it by a link. A link 0-4 is first resolved to the parent table's link to ATableID
    // tagged 2001, when there is one.
    void OpenElements(double ATableID, double ParentTableID, double ParentRowID, int32_t data_link);
    // Another parent's rows in the open element selection; the field objects stay valid.
    void ReOpenElements(double ParentTableID, double ParentRowID, int32_t data_link);

    void First();
    void Next();
    void Prior();
    void Last();
    // Clamped into the rows; the flags stay.
    void SetRowIndex(int32_t value);
    virtual int32_t GetRecordCount();
    // The current row's id; 0 when the rowset gives no row.
    virtual double GetRowID();

    // The sort list (ascending, in order) takes effect at the next open.
    void AddSortField(int32_t FieldID);
    // The first occurrence; an absent id changes nothing.
    void DelSortField(int32_t FieldID);
    void ClearSort();
    const std::vector<int32_t>& GetSortFields() const { return SortFields; }

    // The field object handed out for that id; nil when none.
    TDataField* FindField(int32_t AFieldID);
    // One object per id, made at the first request; EDatabaseError "Поле '<code>' не найдено" for a
    // field the rowset does not have.
    TDataField* FieldByID(int32_t AFieldID);
    // The first column of exactly that name (letter case counts); a name no column has asks
    // FieldByID for the field id 0.
    TDataField* FieldByName(const std::string& AFieldName);
    int32_t GetFieldCount() const;

    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    kiv::IDbRowset* Rowset() const { return FRowset.Get(); }
    TDataFields* Fields() const { return FFields.get(); }
    int32_t FieldCount() const { return GetFieldCount(); }
    int32_t RecordCount() { return GetRecordCount(); }
    double RowID() { return GetRowID(); }
    int32_t RowIndex() const { return FCurrentRecord; }
    double GetTableID() const { return TableID; }
    kiv::IDatamodel* GetDatamodel() const { return Datamodel.Get(); }

    // Moves to the first row with that id, as a scan from First would: true on it; false past the
    // last row (Eof). A table opened as a directory finds the row through its index map.
    bool LocateRowID(double rowId);

protected:
    // The rowset of the new source: the sort applied, the datamodel on, a new field list, record 0.
    void StartRowset(kiv::ComPtr<kiv::IDbRowset> rowset, double tableId);

    double TableID = 0;
    kiv::ComPtr<kiv::IDatamodel> Datamodel;
    kiv::ComPtr<kiv::IDbRowset> FRowset;
    kiv::ComPtr<kiv::IError> Error;
    kiv::ComPtr<kiv::ITableRowSelector> DataSelector;
    std::unique_ptr<TDataFields> FFields;
    int32_t FCurrentRecord = 0;
    bool FBOF = false, FEOF = false;
    std::vector<int32_t> SortFields;
    kiv::ComPtr<kiv::IDbRowsetSorting> DbRowsetSorting;
    kiv::ComPtr<kiv::IKivoraKernel> kernel;

private:
    void ApplySort();
    void ResetCursor();
    // The record that the table and its fields stand on.
    void SetCurrent(int32_t index);
    int32_t ResolveLink(double ATableID, double ParentTableID, int32_t data_link);
    void Select(double ParentTableID, double ParentRowID, int32_t link);

    bool directory_ = false;                                       // opened by OpenDirectory
    std::optional<std::unordered_map<double, int32_t>> rowIndex_;  // made at the first lookup
};

// The text of the field in the first row of the table whose row id is rowId; empty when none has
// it. The table is left on that row (or past its end). A table opened as a directory answers from
// its index map, any other is scanned from its first row.
std::string GetRowTextByID(TDataTable& table, int32_t fieldId, double rowId);

// The movement rows of one item, in mounting order, with the scans that tell which owner held the
// item during a period. A usable row has a mounting date and an owner; a row without demounting
// date is still mounted.
class TMovementTable : public TDataTable {
public:
    using TDataTable::Open;
    using TDataTable::TDataTable;

    // The movement rows whose item field holds item_id. The settings must be complete
    // (TMovement::IsEmpty false).
    void Open(kiv::IKivoraKernel* aKernel, const TMovement& movement, double item_id);
    // The movement in force at the period's start: the first row reaching into the period, else the
    // last one that ended before it. The table stays on the answered row.
    bool FindFirstData(double periodStart, double periodEnd, double& aStart, double& aEnd, double& ownerRecID);
    // The next movement from the current record on, clipped to the period.
    bool NextData(double periodStart, double periodEnd, double& aStart, double& aEnd, bool& closed, double& ownerRecID);

    TDataField* Mounting = nullptr;
    TDataField* Demounting = nullptr;
    TDataField* Item = nullptr;
    TDataField* Owner = nullptr;

private:
    bool Usable();
};

// One item's movements: none when the item has no movement rows.
struct TMovementCache {
    double rowID = 0;
    std::unique_ptr<TMovementTable> table;
};

// The movement tables of one calculation run, one per item, each read from the server once.
class TMovementTableCache {
public:
    TMovementTableCache() = default;
    void Init(kiv::IKivoraKernel* aKernel, double auditEventId, const TMovement* aMovement, double aNodeID);
    // The item's movement table, read once per row id; nil when it has no movement rows, and for
    // settings without a complete movement (asked for every record, whether or not the node has
    // movements). A failed read is not kept: the next Get reads again.
    TMovementTable* Get(double rowID);
    TMovementCache* GetItem(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    const TMovement* movement = nullptr;  // not owned
    double nodeID = 0;
    double auditEventId = 0;
    std::vector<std::unique_ptr<TMovementCache>> items_;
};

}  // namespace buildup
