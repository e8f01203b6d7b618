/*
 * Holds the settings of a build-up node, moves them to and from tagged bytes, and gives cursor
 * access to the tables a build-up is calculated from. LoadParameters resets the model, makes the
 * default links, parses the node's content into the parts and ends in LoadTableInformation;
 * StoredContent writes the same tags back for SaveParameters. Field lookups share one metadata
 * cache with a current table, so their order matters. SetHost follows the loaded paths and
 * therefore comes after loading. Further down, TDataTable opens a rowset and its fields read the
 * row its cursor stands on; the movement tables and their cache build on it.
 */
#include "modules/buildup/settings/Bp_Types.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/text/CodePages.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {

namespace {

// The inspector's editors read and write the properties as their bases: the field editor takes
// the object's table from its TableID and writes the picked field id.
[[maybe_unused]] const bool kPropertyTypesRegistered = [] {
    kiv::RegisterDistinctType<TBpFieldID>();
    kiv::RegisterDistinctType<TTableNodeID>();
    kiv::RegisterDistinctType<TDataLink>();
    kiv::RegisterDistinctType<kiv::TDesignMetatreeNodeID>();
    // The field of an on/off search's values and the repair span's filter parameter, which the
    // settings tree's inspector shows under a table and under the repair setup.
    kiv::RegisterDistinctType<kiv::TDesignTableFieldID>();
    kiv::RegisterDistinctType<kiv::TDesignFilterNodeParamID>();
    // The value itself is not used: the variable exists so that the lambda runs, and the types get
    // registered, during the static initialization of this translation unit.
    return true;
}();

using kiv::TagNodeRef;
using kiv::TagStream;
using kiv::TMemoryTaggedReader;
using kiv::TMemoryTaggedWriter;
using kiv::TTaggedReader;
using kiv::TTaggedWriter;

// The node reference that follows the marker at hand. A NaN names no node, as the writer takes it:
// kept, it would make an object that stores as if it had a node and reads back without one.
double ReadMarkedNodeRef(TTaggedReader& reader) {
    // The marker's own data is passed over; the id is in the item that follows it. Loaders that
    // can do without the reference use NextNodeRef instead, which gives a differing item back.
    reader.Skip();
    const double id = reader.GetDouble(TagNodeRef);
    return std::isnan(id) ? 0 : id;
}

// The nested stream that follows the marker at hand.
std::unique_ptr<TMemoryTaggedReader> ReadMarkedStream(TTaggedReader& reader) {
    reader.Skip();
    std::unique_ptr<TMemoryTaggedReader> nested;
    reader.GetStream(TagStream, nested);
    return nested;
}

// The object stored by store, as one nested item.
template <class F>
void PutNested(TTaggedWriter& writer, F&& store) {
    // The stream item is written even when store wrote nothing, so a marker put before it keeps
    // its partner and an empty list entry still counts as an entry on reading.
    TMemoryTaggedWriter scratch;
    store(scratch);
    writer.PutStream(scratch);
}

// The object stored by store, as an empty item tag and one nested item, when it wrote anything.
template <class F>
void PutNestedAsIfAny(TTaggedWriter& writer, kiv::TBinTag tag, F&& store) {
    // Neither the tag nor the stream appears for an empty object. On loading, the part then keeps
    // the state ResetModel gave it, so this form suits parts whose empty state and reset state are
    // the same.
    TMemoryTaggedWriter scratch;
    store(scratch);
    writer.PutNonEmptyStreamAs(tag, scratch);
}

// Appends to the array, so translations that are already in it stay.
void Translate(kiv::TTranslationArray& out, std::initializer_list<kiv::TTranslationItem> items) {
    out.insert(out.end(), items.begin(), items.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Field paths

void TBpTableFieldPath::Store(TTaggedWriter& writer) const {
    // Each step becomes three items: the empty marker 1, the table as a node reference and the
    // field under tag 2. A path from field 5 of table 100 to field 3 of table 200 is stored as 1,
    // ref 100, 2:5, 1, ref 200, 2:3. The order of the items is the order of the steps.
    for (const kiv::TFieldPathItem& step : path) {
        writer.PutEmpty(1);
        writer.PutNodeRef(step.table_id);
        writer.PutInt(2, step.field_id);
    }
}

// An empty path leaves no trace in the stream, not even the tag. A reader tells "no path" from the
// missing tag.
void TBpTableFieldPath::StoreAs(kiv::TBinTag tag, TTaggedWriter& writer) const {
    PutNestedAsIfAny(writer, tag, [this](TTaggedWriter& w) { Store(w); });
}

// Steps are appended to what the path already holds, so a path that is loaded again has to be
// cleared first, as ResetModel does for the paths of the repair setup. Items other than the marker
// 1 are passed over.
void TBpTableFieldPath::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        if (reader.CurrentTag() != 1) continue;
        reader.Skip();
        // The step stays with what was read when the reader fails on it.
        kiv::TFieldPathItem& step = path.emplace_back();
        step.table_id = reader.GetDouble(TagNodeRef);
        step.field_id = reader.GetInt(2);
    }
}

// The node is not stored by itself: it is the table of the first step and is derived again after
// every load. Code that changes the path has to keep the two in step.
void TBpFieldPath::Load(TTaggedReader& reader) {
    fields.Load(reader);
    node = fields.FirstTable();
}

void TBpFieldPath::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"FieldPath", "Поле"}, {"Table", "Источник данных"}});
}

void TBpFieldPath::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Name" || propName == "Tag") options.flags = kPropHidden;
}

// An entry is the marker 1 and a nested stream with the path's steps. An entry with an empty path
// still gets both items, so the number and order of the entries survive a save and a load.
void TBpFieldPathList::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < Count(); ++i) {
        writer.PutEmpty(1);
        PutNested(writer, [&](TTaggedWriter& w) { Get(i)->Store(w); });
    }
}

void TBpFieldPathList::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        if (reader.CurrentTag() != 1) continue;
        reader.Skip();
        // A marker without its nested path is dropped; the item after it is passed over.
        if (reader.NextTag() != TagStream) continue;
        std::unique_ptr<TMemoryTaggedReader> nested;
        reader.GetStream(TagStream, nested);
        AddPath()->Load(*nested);
    }
}

// The two paths of an entry are stored under separate tags, 2 for the kind and 3 for the date; for
// another tag nothing is written. The list below calls this once per tag.
void TBpLastRepairFieldPath::Store(kiv::TBinTag tag, TTaggedWriter& writer) const {
    if (tag == 2) repair_kind.Store(writer);
    if (tag == 3) repair_date.Store(writer);
}

void TBpLastRepairFieldPath::Load(kiv::TBinTag tag, TTaggedReader& reader) {
    if (tag == 2) repair_kind.Load(reader);
    if (tag == 3) repair_date.Load(reader);
    // Worked out after each of the two paths: the kind's table wins and the date's table serves
    // when there is no kind path. As the kind is stored first, loading the date afterwards leaves
    // the node on the kind's table. ReadLastRepairs asks the host for the rowset of this node.
    node = repair_kind.IsEmpty() ? repair_date.FirstTable() : repair_kind.FirstTable();
}

void TBpLastRepairFieldPath::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations,
              {{"RepairKind", "Вид ремонта"}, {"RepairDate", "Дата ремонта"}, {"Table", "Источник данных"}});
}

// An entry takes five items: the marker 1, then 2 with a nested stream and 3 with a nested stream.
// Both streams are written even for empty paths.
void TBpLastRepairFieldPathList::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TBpLastRepairFieldPath* entry = Get(i);
        writer.PutEmpty(1);
        for (const kiv::TBinTag tag : {kiv::TBinTag{2}, kiv::TBinTag{3}}) {
            writer.PutEmpty(tag);
            PutNested(writer, [&](TTaggedWriter& w) { entry->Store(tag, w); });
        }
    }
}

void TBpLastRepairFieldPathList::Load(TTaggedReader& reader) {
    // The entry that the items 2 and 3 belong to, which is the one the last marker 1 began. The
    // assertion below stops a stream that has a path before its first entry; LoadParameters
    // catches kiv::EAssertionFailed around the parse and goes back to the defaults.
    TBpLastRepairFieldPath* current = nullptr;
    while (reader.Next()) {
        const kiv::TBinTag tag = reader.CurrentTag();
        if (tag == 1) {
            current = AddRepair();
        } else if (tag == 2 || tag == 3) {
            KIV_ASSERT_MSG(current != nullptr, "a last-repair path before its entry");
            current->Load(tag, *ReadMarkedStream(reader));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Search methods and equipment tables

kiv::ISearchParamMap* TBpSearchMethod::GetSearchParams() {
    // The map is made at the first request from the bytes that Load kept, because it takes a data
    // model to create one and loading may happen without it. From then on the map, not the bytes,
    // is what Store writes. The returned pointer is held by this object.
    KIV_ASSERT_MSG(FDataModel, "a search's parameter map is made by the design data model");
    if (!FSearchParams) {
        kiv::ComPtr<kiv::ISearchParamMap> map;
        FDataModel->CreateSearchParamMap(map);
        KIV_ASSERT(map);
        TMemoryTaggedReader reader(FSearchParamsContent.data(), FSearchParamsContent.size());
        map->Load(reader);
        // Kept only once loaded: bytes the map refuses leave no half-read map to be saved.
        FSearchParams = map;
    }
    return FSearchParams.Get();
}

// Not const, since writing may create the parameter map. With a data model the map is made and
// written; without one an existing map is written, and failing that the loaded bytes go out
// unchanged. So settings that are loaded and saved without a data model keep their search
// parameters although nothing here could read them.
void TBpSearchMethod::Store(TTaggedWriter& writer) {
    writer.PutDoubleIf(3, FTable, 0);
    writer.PutIntIf(4, FLink, 0);
    writer.PutDoubleIf(5, FSearch, 0);
    kiv::ISearchParamMap* map = FDataModel ? GetSearchParams() : FSearchParams.Get();
    if (map) {
        writer.PutEmpty(6);
        PutNested(writer, [&](TTaggedWriter& w) { map->Store(w); });
    } else if (FHasSearchParams) {
        writer.PutEmpty(6);
        writer.PutStream(FSearchParamsContent);
    }
}

void TBpSearchMethod::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 3: FTable = reader.GetDouble(); break;
            case 4: FLink = reader.GetInt(); break;
            case 5: FSearch = reader.GetDouble(); break;
            case 6:
                // The nested stream is kept as raw bytes and read in GetSearchParams. The flag is
                // separate from the bytes so that a stream which was present but empty is written
                // back as well.
                reader.Skip();
                FSearchParamsContent = reader.GetBytes(TagStream);
                FHasSearchParams = true;
                break;
            default: break;
        }
    }
}

void TBpSearchMethod::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "Search") nodeTypes = {kiv::NODE_FIND};
    if (propName == "Table") nodeTypes = {kiv::NODE_TABLE};
}

void TBpSearchMethod::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Link", "Связь"},
                             {"Search", "Поиск"},
                             {"Table", "Таблица"},
                             {"SearchParams", "Параметры поиска"},
                             {"spNone", "Не выбраны"},
                             {"spSearchParams", "Выбраны"}});
}

// A method takes the list's data model at the moment it is made. The list must therefore have its
// DataModel before methods are appended, which is why LoadExtraParameters sets it as soon as it
// has added the table entry; setting it later does not reach the methods already made.
std::unique_ptr<TBpSearchMethod> TBpSearchMethodList::MakeItem() {
    auto method = std::make_unique<TBpSearchMethod>();
    method->FBpSearchMethodList = this;
    method->SetDataModel(DataModel.Get());
    return method;
}

// The values belong to the field they were picked for, so choosing a field empties them, even when
// the same field is chosen again.
void TBpFieldValues::SetDataField(kiv::TDesignTableFieldID fieldId) {
    field_id = fieldId.value;
    values.clear();
}

// Gives out a separate object whose values are refreshed from the stored ones at every call. The
// object is made once and kept, so the returned pointer stays the same, but changes made in it are
// overwritten by the next call unless they were stored in values.
TBpValues* TBpFieldValues::GetFieldValues() {
    if (!bp_values) bp_values = std::make_unique<TBpValues>();
    bp_values->values = values;
    return bp_values.get();
}

// The way to the source runs through the table entry and the data model of its method list. Null
// comes back when the entry was not set by Init or when the settings were loaded without a data
// model.
kiv::ComPtr<kiv::IDesignDatasource> TBpFieldValues::DataSource() const {
    kiv::ComPtr<kiv::IDesignDatasource> source;
    if (!table_info) return source;
    const kiv::ComPtr<kiv::IDesignDatamodel>& dataModel = table_info->SearchMethodList()->DataModel;
    if (dataModel) dataModel->GetDatasource(1, source);
    return source;
}

// The raw pointer stays valid because shownSource_ holds a reference to the source. That lasts
// until the next call replaces it.
kiv::IUnknown* TBpFieldValues::DataSourceUnknown() {
    shownSource_ = DataSource();
    return shownSource_.Get();
}

void TBpFieldValues::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"FieldValues", "Значения"}});
}

void TBpFieldValues::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "FieldValues") options.flags = 16;
    if (propName == "DataSource") options.flags = kPropHidden;
}

TBpSearchMethodOffOn::TBpSearchMethodOffOn(QObject* owner)
    : TInspectableObject(owner), field_values(std::make_unique<TBpFieldValues>()) {}

// Gives the nested values their way back to the entry they belong to. Without it DataSource finds
// no table entry and returns null. The pointers do not own: the entry holds this object, which
// holds the values.
void TBpSearchMethodOffOn::Init(TBpTableInfoList* list, TBpTableInfo* entry) {
    FTableInfoList = list;
    field_values->table_info = entry;
}

void TBpSearchMethodOffOn::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Link", "Связь"}, {"FieldValues", "Признак включений/отключений"}});
}

// Both parts exist from the start and for as long as the entry does, so the loading and saving
// code dereferences them without a check.
TBpTableInfo::TBpTableInfo()
    : FSearchMethodList(std::make_unique<TBpSearchMethodList>()),
      FSearchMethodOffOn(std::make_unique<TBpSearchMethodOffOn>()) {}

// The entries are held by pointer, so an address returned here stays valid while more entries are
// added. LoadExtraParameters relies on it: its current entry, and the back pointers set by Init,
// outlive later calls of Add.
TBpTableInfo* TBpTableInfoList::Add() { return items_.emplace_back(std::make_unique<TBpTableInfo>()).get(); }

// An index out of range gives null here, whereas the link lists and the event map assert on it.
TBpTableInfo* TBpTableInfoList::GetItem(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

// An index out of range changes nothing. Deleting destroys the entry with its methods and values,
// so pointers to them must be given up first.
void TBpTableInfoList::Delete(int32_t index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

// ---------------------------------------------------------------------------------------------
// Event map

std::string WorkStateCaption(TWorkState state) {
    // The position in the array is the number of the state, so the order has to follow TWorkState.
    // Number 0 has an empty caption, 1 to 8 have the texts, and a number from 9 on gives an empty
    // text through the check below. CreateDefaultLinks also uses these texts as the names of the
    // event links.
    static const char* const kCaptions[] = {"",
                                            "Включение",
                                            "В ремонт",
                                            "В резерв",
                                            "Вне резерва",
                                            "Аварийный останов",
                                            "События, не прерывающее предыдущее",
                                            "Демонтаж",
                                            "Простой вне ремонта"};
    return state < std::size(kCaptions) ? kCaptions[state] : "";
}

TEventMapItem::TEventMapItem(TWorkState state, QObject* settings) : event(state), params(settings) {}

// Made at the first request and kept, so repeated calls return the same object, which this item
// owns.
TDesingEventMapItem* TEventMapItem::GetEventMap() {
    if (!design_map) design_map = std::make_unique<TDesingEventMapItem>(this);
    return design_map.get();
}

void TEventMapItem::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"EventCalc", "Расчетное событие"}, {"EventMap", "События из справочника"}});
}

void TEventMapItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    // An item without a single directory row is highlighted, but only when the options are asked
    // for with an empty property name.
    if (propName.empty() && map.empty()) options.flags = kPropHighlighted;
    if (propName == "EventCalc") options.flags = 8;
    if (propName == "BpParams") options.flags = kPropHidden;
}

TWorkStates DefaultEventMapStates() {
    TWorkStates states;
    for (const TWorkState s : {wsWork, wsRepair, wsReserv, wsNotInterrupted}) states.set(s);
    return states;
}

// Adds one item for each set bit, in ascending order of the state numbers, whatever order the bits
// were set in. The constructor of TBpParameters calls it once; after that the set of items is
// fixed, and loading or resetting changes just the rows in them.
void TEventMap::Init(TWorkStates states) {
    for (size_t s = 0; s < states.size(); ++s)
        if (states.test(s)) items_.push_back(std::make_unique<TEventMapItem>(static_cast<TWorkState>(s), params));
}

TEventMapItem* TEventMap::Get(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

// Two answers at once. The result tells whether rows are mapped at all, and event is the state of
// the given row or -1. A result of true with -1 means that the map is filled in but does not know
// this row; false means that nothing is mapped. On a match the result is true, since the item that
// holds the row is not empty. If two items hold the row, the earlier one wins.
bool TEventMap::GetEventCode(double rowId, int32_t& event) const {
    event = -1;
    bool anyRows = false;
    for (const auto& item : items_) {
        anyRows = anyRows || !item->map.empty();
        if (std::find(item->map.begin(), item->map.end(), rowId) != item->map.end()) {
            event = item->event;
            return anyRows;
        }
    }
    return anyRows;
}

// The reverse of GetEventCode, but several rows may be mapped to one state and only the first
// comes back. 0 stands both for a state without rows and for a state that has no item in this map.
double TEventMap::GetEventRowID(TWorkState code) const {
    for (const auto& item : items_)
        if (item->event == code) return item->map.empty() ? 0 : item->map.front();
    return 0;
}

// Every item needs at least one row. A single unmapped state is enough for false.
bool TEventMap::Setuped() const {
    return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return !item->map.empty(); });
}

// A state is written once under tag 1 and its rows follow under tag 2: state 1 with rows 10 and 11
// gives 1:1, 2:10, 2:11. States without rows are left out, and a wholly empty map writes nothing,
// not even its own tag.
void TEventMap::StoreAs(kiv::TBinTag tag, TTaggedWriter& writer) const {
    PutNestedAsIfAny(writer, tag, [this](TTaggedWriter& w) {
        for (const auto& item : items_) {
            if (item->map.empty()) continue;
            w.PutInt(1, item->event);
            for (const double row : item->map) w.PutDouble(2, row);
        }
    });
}

// Expects the reader to stand on the marker itself, not before it, and then takes the nested
// stream after it. Rows are added to those already in the items, so the map has to be cleared
// before it is loaded again.
void TEventMap::LoadAs(kiv::TBinTag tag, TTaggedReader& reader) {
    KIV_ASSERT(reader.CurrentTag() == tag);
    const std::unique_ptr<TMemoryTaggedReader> nested = ReadMarkedStream(reader);
    TEventMapItem* current = nullptr;
    while (nested->Next()) {
        switch (nested->CurrentTag()) {
            case 1: {
                const auto state = static_cast<uint8_t>(nested->GetInt());
                const auto it = std::find_if(items_.begin(), items_.end(),
                                             [state](const auto& item) { return item->event == state; });
                // A state that has no item in this map leaves no current item. The rows that
                // follow it are then passed over until the next state, so they do not end up under
                // the state before it.
                current = it == items_.end() ? nullptr : it->get();
                break;
            }
            case 2:
                if (current) current->map.push_back(nested->GetDouble());
                break;
            default: break;
        }
    }
}

int32_t TEventMap::Add(int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }
void TEventMap::DeleteAt(int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }
void TEventMap::MoveItem(int32_t, int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }

// ---------------------------------------------------------------------------------------------
// Movements, write-offs and the repair span

void TRepairMovement::SetTableID(kiv::TDesignMetatreeNodeID value) {
    // The field ids mean something only within their table, so another table clears them. Setting
    // the same table again keeps them.
    if (value.value != mTable) mRepair = mEndDate = mItem = 0;
    mTable = value.value;
}

// True as soon as one of the four settings is missing, so "empty" covers a half-filled setting
// too. Only a complete one can be used.
bool TRepairMovement::IsEmpty() const { return mTable == 0 || mRepair == 0 || mEndDate == 0 || mItem == 0; }

void TRepairMovement::Store(TTaggedWriter& writer) const {
    writer.PutNodeRefIf(1, mTable);
    writer.PutIntIf(2, mRepair, 0);
    writer.PutIntIf(3, mEndDate, 0);
    writer.PutIntIf(4, mItem, 0);
}

void TRepairMovement::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            // The member is written directly and not through SetTableID, which would clear the
            // field ids. This way the result does not depend on the order of the items.
            case 1: mTable = ReadMarkedNodeRef(reader); break;
            case 2: mRepair = reader.GetInt(); break;
            case 3: mEndDate = reader.GetInt(); break;
            case 4: mItem = reader.GetInt(); break;
            default: break;
        }
    }
}

void TRepairMovement::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "TableID") nodeTypes = {kiv::NODE_TABLE};
}

void TRepairMovement::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(
        translations,
        {{"TableID", "Таблица"}, {"RepairID", "Вид ремонта"}, {"EndDate", "Дата выбытия"}, {"Item", "Оборудование"}});
}

void TRepairMovement::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "TableID") options.flags = kPropHighlighted;
}

TMovement::TMovement(QObject* owner) : TImplements(owner), m_repair(std::make_unique<TRepairMovement>()) {}

void TMovement::SetTableID(kiv::TDesignMetatreeNodeID value) {
    // As for the repair movement, the field ids go with their table. The search for demounting and
    // the nested repair part are settings of their own and stay.
    if (value.value != m_table) m_mounting = m_demounting = m_item = m_owner = 0;
    m_table = value.value;
}

// Means incomplete rather than untouched: one missing field is enough. The demounting search and
// the repair part do not count, so a movement without them is still complete. TMovementTable::Open
// asserts on this test, and TMovementTableCache::Get gives no table when it is true.
bool TMovement::IsEmpty() const {
    return m_table == 0 || m_mounting == 0 || m_demounting == 0 || m_item == 0 || m_owner == 0;
}

void TMovement::Store(TTaggedWriter& writer) const {
    writer.PutNodeRefIf(1, m_table);
    writer.PutIntIf(2, m_mounting, 0);
    writer.PutIntIf(3, m_demounting, 0);
    writer.PutIntIf(4, m_item, 0);
    writer.PutIntIf(5, m_owner, 0);
    writer.PutNodeRefIf(6, m_demountingFind);
    // Tag 7 appears only when the repair part has something set. TRepairMovement::Store leaves out
    // its zero values, so an untouched part produces an empty stream and no tag.
    PutNestedAsIfAny(writer, 7, [this](TTaggedWriter& w) { m_repair->Store(w); });
}

void TMovement::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 1: m_table = ReadMarkedNodeRef(reader); break;
            case 2: m_mounting = reader.GetInt(); break;
            case 3: m_demounting = reader.GetInt(); break;
            case 4: m_item = reader.GetInt(); break;
            case 5: m_owner = reader.GetInt(); break;
            case 6: m_demountingFind = ReadMarkedNodeRef(reader); break;
            case 7: m_repair->Load(*ReadMarkedStream(reader)); break;
            default: break;
        }
    }
}

void TMovement::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "TableID") nodeTypes = {kiv::NODE_TABLE};
    if (propName == "DemountingFind") nodeTypes = {kiv::NODE_FIND};
}

void TMovement::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"TableID", "Таблица перемещений"},
                             {"Mounting", "Дата монтажа"},
                             {"Demounting", "Дата демонтажа"},
                             {"Item", "Элемент расчета"},
                             {"Owner", "Владелец элемента"},
                             {"DemountingFind", "Поиск складов"},
                             {"Repair", m_repair->GetObjectName()}});
}

void TMovement::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "TableID") options.flags = kPropHighlighted;
}

void TWriteOff::SetTableID(kiv::TDesignMetatreeNodeID value) {
    if (value.value != mTable) mField = 0;
    mTable = value.value;
}

void TWriteOff::Store(TTaggedWriter& writer) const {
    // Without a table the field has no meaning and nothing is written. TWriteOffList::Store then
    // leaves the entry out altogether: of three write-offs of which the second has no table, two
    // come back after a save and a load.
    if (mTable == 0) return;
    writer.PutNodeRefIf(2, mTable);
    writer.PutIntIf(3, mField, 0);
}

void TWriteOff::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 2: mTable = ReadMarkedNodeRef(reader); break;
            case 3: mField = reader.GetInt(); break;
            default: break;
        }
    }
}

void TWriteOff::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "TableID") nodeTypes = {kiv::NODE_TABLE};
}

// The one type offered, 4, is among those that ReadAlongPath reads as a date and time.
void TWriteOff::GetSupportedDataTypes(const std::string&, std::vector<int32_t>& types) { types = {4}; }

void TWriteOff::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"TableID", "Таблица"}, {"FieldID", "Поле"}});
}

// Each entry with a table becomes the tag 1 and a nested stream. There is no count; the list ends
// where the tags 1 end.
void TWriteOffList::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < Count(); ++i) PutNestedAsIfAny(writer, 1, [&](TTaggedWriter& w) { Get(i)->Store(w); });
}

void TWriteOffList::Load(TTaggedReader& reader) {
    while (reader.NextTag() == 1) Append()->Load(*ReadMarkedStream(reader));
    // The item that ended the list stays for the caller.
    if (reader.CurrentTag() != kiv::TagEof) reader.TagBack();
}

void TRepairSpan::SetFilterNode(kiv::TDesignMetatreeNodeID value) {
    // Everything below was chosen for, or found from, the old node: the parameter, the table, the
    // node type and both field paths. Setting the same node again keeps them. ResetModel passes 0
    // here to clear them together with the node.
    if (value.value != mFilterNode) {
        mFilterParam = 0;
        mTableId = 0;
        nodeType = 0;
        mRepairKind.path.clear();
        mRepairPriority.path.clear();
    }
    mFilterNode = value.value;
}

// The table behind the filter node is looked up at the first request and then kept until
// SetFilterNode is given another node. While the lookup gives 0, or the datamodel component is
// missing, the result is 0 and the next call tries again.
double TRepairSpan::GetTable() {
    if (mTableId == 0 && mFilterNode != 0) {
        const kiv::ComPtr<kiv::IDatamodelFactory> datamodel =
            kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel, "datamodel");
        if (datamodel) mTableId = datamodel->GetFilterNodeTable(nodeType, mFilterNode);
    }
    return mTableId;
}

// Reads the rows of the filter node and gives the entries of the list, found by the repair kind,
// the priority of their row. True means that at least one entry got a priority; incomplete
// settings, missing columns and rows that match no entry all end in false, while a failing read
// raises.
bool TRepairSpan::FillDetails(kiv::IKivoraSession* session, TDetailsItemList& list, double item,
                              double datamodelOwnerId) {
    // GetTable stands after the cheap tests because it may ask the kernel. It also has to run
    // before the rows are opened, since it is the place that fills mTableId, which OpenFilterNode
    // is given below.
    if (!enabled || mFilterNode == 0 || mRepairKind.IsEmpty() || mRepairPriority.IsEmpty() || GetTable() == 0 ||
        !session)
        return false;
    std::vector<uint8_t> params;
    // With a filter parameter the block carries its id and the item, so the node can narrow its
    // rows to that item. Without one the block stays empty and the item has no part in the
    // selection.
    if (mFilterParam != 0) {
        kiv::TMemoryTaggedWriter block;
        block.PutInt(1, 0);
        block.PutInt(2, mFilterParam);
        block.PutDouble(11, item);
        params = block.ToByteArray();
    }
    kiv::ComPtr<kiv::IDbTableReader> reader;
    session->CreateTableReader(reader.Put(), 0);
    if (!reader) throw kiv::Exception("the session made no table reader for the repair priorities");
    reader->SetOwner(datamodelOwnerId);
    reader->OpenFilterNode(mFilterNode, mTableId, nodeType, params, nullptr);
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    reader->GetMetadata(metadata.Put());
    if (!metadata) return false;
    int32_t kindColumn = -1, priorityColumn = -1;
    // Only the first step of each path is used: its field is looked up among the columns of the
    // rows read. Further steps through directories are not followed here, and a field that is not
    // a column ends the call with false.
    metadata->IndexOfFieldID(mRepairKind.path.front().field_id, kindColumn);
    metadata->IndexOfFieldID(mRepairPriority.path.front().field_id, priorityColumn);
    if (kindColumn < 0 || priorityColumn < 0) return false;
    bool set = false;
    kiv::ComPtr<kiv::IError> error;
    while (reader->Next(error.Put())) {
        kiv::CheckError(error);
        double kind = 0, priority = 0;
        bool isNull = true;
        if (!reader->GetDouble(kindColumn, kind, isNull) || isNull) continue;
        TTimeNCountList* entry = list.FindByID(kind);
        if (!entry) continue;
        if (!reader->GetDouble(priorityColumn, priority, isNull) || isNull) continue;
        // A later row for the same kind replaces the value: rows with kind 5 and priorities 1 and
        // then 3 leave 3. Rows with a null kind or priority never get here.
        entry->priority = priority;
        set = true;
    }
    // The loop ends both at the last row and on a failure, so the error has to be looked at once
    // more. Without this check a broken read would pass for a short table.
    kiv::CheckError(error);
    return set;
}

void TRepairSpan::Store(TTaggedWriter& writer) const {
    // A span that is switched off is not stored at all, so its node and fields are gone after the
    // next load. The marker 1 in turn is what switches the span on in Load; there is no separate
    // flag in the stream.
    if (!enabled || mFilterNode == 0) return;
    writer.PutEmpty(1);
    writer.PutNodeRef(mFilterNode);
    writer.PutIntIf(2, mFilterParam, 0);
    mRepairKind.StoreAs(3, writer);
    mRepairPriority.StoreAs(4, writer);
}

void TRepairSpan::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 1:
                mFilterNode = ReadMarkedNodeRef(reader);
                enabled = true;
                break;
            case 2: mFilterParam = reader.GetInt(); break;
            case 3: mRepairKind.Load(*ReadMarkedStream(reader)); break;
            case 4: mRepairPriority.Load(*ReadMarkedStream(reader)); break;
            default: break;
        }
    }
}

void TRepairSpan::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& nodeTypes) {
    nodeTypes = {kiv::NODE_TABLE, kiv::NODE_FIND, kiv::NODE_SERVERSIDE_TABLE, kiv::NODE_QUERY};
}

void TRepairSpan::GetSupportedDataTypes(const std::string&, std::vector<int32_t>& types) { types = {2, 6, -1}; }

void TRepairSpan::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"RepairKind", "Поле вид ремонта"},
                             {"RepairPriority", "Поле приоритет ремонта"},
                             {"FilterNode", "Данные"},
                             {"FilterParam", "Параметр элемент расчета"}});
}

void TRepairSpan::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Table") options.flags = kPropHidden;
    if (propName == "RepairKind") options.image_index = kiv::getFieldTypeToImage(6);
    if (propName == "RepairPriority") options.image_index = kiv::getFieldTypeToImage(2);
}

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// The settings of a build-up node

namespace buildup {

namespace {

using kiv::TBinTag;

// The six calculation fields that get a link, in the order of their positions.
constexpr int32_t kDefaultLinkCodes[] = {0, 1, 2, 3, 4, 20};
// The type of a field whose value points to a row of a directory. GetTableFieldID and
// ReadAlongPath step through such fields to the next table, and a path cannot go on from a field
// of another type.
constexpr int32_t kReferenceType = 6;

// Copies at most limit units, never leaving half of a surrogate pair.
template <size_t N>
void CopyCut(std::array<char16_t, N>& out, std::u16string_view text, size_t limit) {
    // The cut keeps a character outside the basic plane whole. With a limit of 4 and the units A,
    // B, C, high, low, n starts at 4, the fourth unit is a high surrogate whose other half would
    // be lost, and n becomes 3. The rest of the array is zeros, which is where NameView ends the
    // text. The limit must not exceed the array.
    size_t n = std::min(text.size(), limit);
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    out.fill(u'\0');
    std::copy_n(text.begin(), n, out.begin());
}

// The text ends at the first zero or, in a full array, at the array's end, so no terminator is
// required. The view points into the name and must not outlive it or a change of it.
std::u16string_view NameView(const TBpLinkName& name) {
    const auto end = std::find(name.begin(), name.end(), u'\0');
    return {name.data(), static_cast<size_t>(end - name.begin())};
}

std::u16string_view NameView(const TBpForm& form) {
    const auto end = std::find(form.NameForm.begin(), form.NameForm.end(), u'\0');
    return {form.NameForm.data(), static_cast<size_t>(end - form.NameForm.begin())};
}

bool SameName(const TBpLinkName& name, std::string_view text) { return LinkNameText(name) == text; }

// The node reference item that follows; none (the item given back) when the next one is another.
std::optional<double> NextNodeRef(TTaggedReader& reader) {
    // Looks one item ahead. A differing item goes back to the reader, so the caller's loop meets
    // it as its next one; a marker without its reference thus loses nothing but itself. NaN counts
    // as 0, as in ReadMarkedNodeRef.
    if (reader.NextTag() != TagNodeRef) {
        if (reader.CurrentTag() != 0) reader.TagBack();
        return std::nullopt;
    }
    const double id = reader.GetDouble();
    return std::isnan(id) ? 0 : id;
}

// The nested stream that follows; none (the item given back) when the next one is another.
std::unique_ptr<TMemoryTaggedReader> NextNested(TTaggedReader& reader) {
    if (reader.NextTag() != TagStream) {
        if (reader.CurrentTag() != 0) reader.TagBack();
        return nullptr;
    }
    std::unique_ptr<TMemoryTaggedReader> nested;
    reader.GetStream(TagStream, nested);
    return nested;
}

// The next item when it carries tag; none (the item given back) otherwise.
bool NextIs(TTaggedReader& reader, TBinTag tag) {
    // Used for values that take several items under one tag: each further part must carry the same
    // tag. When it does not, the item is given back and the caller drops the unfinished value.
    if (reader.NextTag() == tag) return true;
    if (reader.CurrentTag() != 0) reader.TagBack();
    return false;
}

// A value of the host as a float: numbers, dates and booleans by value, texts when they read as one.
std::optional<double> AsFloat(const QVariant& v) {
    // A result of none is not an error: SetHost then tries its next path. The text " 2.5 " is
    // trimmed and read as 2.5, while a text that is no number gives none.
    const kiv::TVarKind kind = kiv::VarKind(v);
    if (kiv::VarIsNumberKind(kind) || kind == kiv::TVarKind::Date || kind == kiv::TVarKind::Bool)
        return kiv::VarNumber(v);
    if (kind == kiv::TVarKind::String) return kiv::TextToFloat(v.toString().trimmed().toStdString());
    return std::nullopt;
}

// Numbers count as true unless they are 0. Texts are tried first as the words true and false in
// any case and then as numbers, so "TRUE" and "2" are true, "0" is false, and "yes" gives none.
std::optional<bool> AsBoolean(const QVariant& v) {
    const kiv::TVarKind kind = kiv::VarKind(v);
    if (kind == kiv::TVarKind::Bool) return v.toBool();
    if (kiv::VarIsNumberKind(kind)) return kiv::VarNumber(v) != 0;
    if (kind == kiv::TVarKind::String) {
        const QString text = v.toString().trimmed();
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
        if (const std::optional<double> x = kiv::TextToFloat(text.toStdString())) return *x != 0;
    }
    return std::nullopt;
}

// Ids are held as doubles. The fixed format without decimals keeps a large one readable: 12345678
// is printed in full and not in exponent form.
std::string NodeText(double id) { return QString::number(id, 'f', 0).toStdString(); }

// The kernel's table metadata; nil when no module offers it.
kiv::ComPtr<kiv::ITableFactory> TableFactoryOf(kiv::IKivoraKernel* kernel) {
    try {
        return kiv::GetKernelComponent<kiv::ITableFactory>(kernel, "table_metadata");
    } catch (const kiv::Exception&) {
        // The kernel raises for a component that no module describes: the same absence.
        return nullptr;
    }
}

// The values are cleared in place and the objects stay, so pointers to the movement, such as the
// one TMovementTableCache keeps, remain valid across a reload.
void ResetMovement(TMovement& m) {
    m.m_table = m.m_demountingFind = 0;
    m.m_mounting = m.m_demounting = m.m_item = m.m_owner = 0;
    TRepairMovement& r = *m.Repair();
    r.mTable = 0;
    r.mRepair = r.mEndDate = r.mItem = 0;
}

}  // namespace

std::string LinkNameText(const TBpLinkName& name) { return kiv::platform::Utf16ToUtf8(NameView(name)); }

// Cut to one unit less than the array holds, so that a zero always ends the name. The rest of the
// array is cleared, and a shorter name leaves nothing of a longer one behind.
void SetLinkName(TBpLinkName& name, std::string_view text) {
    CopyCut(name, kiv::platform::Utf8ToUtf16(text), kBpLinkNameLength - 1);
}

TFieldLinks& TFieldLinksList::GetItem(int32_t index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

const TFieldLinks& TFieldLinksList::GetItem(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

// Searches by the code of the calculation field and returns the position, or -1. Code and position
// differ: by default the code 20 is at position 5.
int32_t TFieldLinksList::GetIndex(int32_t idFieldCalc) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [idFieldCalc](const TFieldLinks& l) { return l.IDFieldCalc == idFieldCalc; });
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

TFieldLinks* TFieldLinksList::GetName(std::string_view name) {
    for (TFieldLinks& l : items_)
        if (SameName(l.NameFieldCalc, name)) return &l;
    return nullptr;
}

TEventLinks& TEventLinksList::GetItem(int32_t index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

const TEventLinks& TEventLinksList::GetItem(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

TEventLinks* TEventLinksList::EventByID(int32_t id) {
    for (TEventLinks& l : items_)
        if (l.IDEventCalc == id) return &l;
    return nullptr;
}

TEventLinks* TEventLinksList::GetName(std::string_view name) {
    for (TEventLinks& l : items_)
        if (SameName(l.NameEventCalc, name)) return &l;
    return nullptr;
}

// Goes from the name an event has in the events table to the state's number. -1 means that no link
// has that name; when two links share it, the first one wins.
int32_t TEventLinksList::GetIDEventByNameEventTable(std::string_view name) const {
    for (const TEventLinks& l : items_)
        if (SameName(l.NameEventTable, name)) return l.IDEventCalc;
    return -1;
}

TBpParameters::TBpParameters(QObject* owner)
    : QObject(owner),
      BuildupDataMap(new TBpFieldMap(this)),
      RepairDetaileMap(new TBpFieldMap(this)),
      StopDetaileMap(new TBpFieldMap(this)),
      NotInterruptedDetailMap(new TBpFieldMap(this)),
      NotInterruptedRepairDetailMap(new TBpFieldMap(this)),
      ReservDetailMap(new TBpFieldMap(this)),
      event_map(new TEventMap(this)),
      InsertionDateList(new TBpFieldPathList(this)),
      CalcCoeffList(new TBpFieldPathList(this)),
      LastRepairList(new TBpLastRepairFieldPathList(this)),
      inheritedBanList(new TBpFieldPathList(this)),
      repairSpan(new TRepairSpan(this)),
      movement(new TMovement(this)),
      writeOff(new TWriteOffList(this)),
      FTableInfoList(std::make_unique<TBpTableInfoList>()) {
    // A map gets the address of its table id, not the value. ParseContent can later write the id
    // into the member, and the map sees it without being told. The field array is kept by address
    // as well, and count has to match its length.
    const auto bind = [](TBpFieldMap* map, const auto& fields, int32_t count, double* tableId) {
        map->bp_fields = fields.data();
        map->bp_field_count = count;
        map->table_id = tableId;
    };
    bind(BuildupDataMap, kiv::BuildupDataFields, 27, &FBuildupDataTableID);
    bind(RepairDetaileMap, kiv::RepairDetaileFields, 5, &FRepairDetaileTableID);
    bind(StopDetaileMap, kiv::StopDetaileFields, 3, &FStopDetaileTableID);
    bind(NotInterruptedDetailMap, kiv::NotInterruptedDetailFields, 7, &FNotInterruptedDetailTableID);
    bind(NotInterruptedRepairDetailMap, kiv::NotInterruptedRepairDetailFields, 4, &FNotInterruptedRepairDetailTableID);
    bind(ReservDetailMap, kiv::ReservDetaileFields, 3, &FReservDetaileTableID);
    // The items of the map are made here, once. Everything later, ResetModel included, works on
    // these same items.
    event_map->Init(DefaultEventMapStates());
}

TBpParameters::~TBpParameters() = default;

// Brings the model back to empty while keeping the objects themselves. LoadParameters calls it
// before reading and again after content that does not read. The node id, the content stamp, the
// kernel and the storage are left alone, since a reload still needs them. The link lists are empty
// afterwards, so CreateDefaultLinks has to follow.
void TBpParameters::ResetModel() {
    for (double* id :
         {&FInOutTableID, &FDateTableID, &FSrcTableID, &FRepairTableID, &FStopCauseTableID, &FBuildupDataTableID,
          &FRepairDetaileTableID, &FStopDetaileTableID, &FReservDetaileTableID, &FNotInterruptedDetailTableID,
          &FNotInterruptedRepairDetailTableID, &RepairSetupTableID, &eventDetailingTableID, &FDataBaseID, &FDirEventsID,
          &FDirRepairID, &FDirStopCauseID, &day_beginning})
        *id = 0;
    for (int32_t* v : {&RepairSetupTableLink, &eventDetailingLink, &eventDetailingItemField, &eventDetailingEventField,
                       &FFieldDirEventsID, &FFieldDirRepairID, &FFieldDirStopCauseID})
        *v = 0;
    InOutTableUnconfirmed = false;
    InOutTableNotFound = false;
    RepairReplacementWorkState = wsOutOfRepair;
    for (TBpFieldMap* map : {BuildupDataMap, RepairDetaileMap, StopDetaileMap, NotInterruptedDetailMap,
                             NotInterruptedRepairDetailMap, ReservDetailMap})
        map->Clear();
    FieldLinksList.Clear();
    EventLinksList.Clear();
    // The rows go, the items stay: the map's set of states is fixed, and LoadAs finds its items by
    // state.
    for (int32_t i = 0; i < event_map->Count(); ++i) event_map->Get(i)->map.clear();
    EventsStringList.clear();
    FieldsStringList.clear();
    FieldLinksIDList.clear();
    BpFormList.Clear();
    InsertionDateList->Clear();
    CalcCoeffList->Clear();
    LastRepairList->Clear();
    inheritedBanList->Clear();
    for (TBpTableFieldPath* path :
         {&RepairSetupRepairKindField, &RepairSetupItemField, &RepairSetupBeginRepairField, &RepairSetupEndRepairField})
        path->path.clear();
    repairSpan->SetFilterNode({0});
    repairSpan->enabled = false;
    ResetMovement(*movement);
    writeOff->Clear();
    FTableInfoList->Clear();
    // The cached descriptors are dropped with the settings, so a reload asks for the tables'
    // metadata again. Pointers and references obtained from Fields end here.
    tables_.clear();
    currentTable_ = 0;
    FMetadata = nullptr;
}

void TBpParameters::CreateDefaultLinks() {
    // Position i pairs kDefaultLinkCodes[i] with InOutFieldsDesc[i], and the position matters
    // later: ParseContent assigns the items 32 by position, and LoadTableInformation takes the
    // links 2, 3 and 4 for the three directories. A list that already has links is left as it is.
    if (FieldLinksList.Count() == 0) {
        for (size_t i = 0; i < std::size(kDefaultLinkCodes); ++i) {
            const kiv::TFieldDescription& d = kiv::InOutFieldsDesc[i];
            TFieldLinks& link = FieldLinksList.Add();
            link.IDFieldCalc = kDefaultLinkCodes[i];
            SetLinkName(link.NameFieldCalc, d.FName);
            link.TypeFieldCalc = d.FType;
        }
    }
    if (EventLinksList.Count() == 0) {
        for (int32_t state = wsWork; state <= wsOutOfRepair; ++state) {
            TEventLinks& link = EventLinksList.Add();
            link.IDEventCalc = state;
            SetLinkName(link.NameEventCalc, WorkStateCaption(static_cast<TWorkState>(state)));
        }
    }
}

void TBpParameters::NoteUnavailable(const std::string& name) {
    // Only the first missing component is kept and logged. Fields asks for the metadata component
    // for every table it has not seen, and without this test each of them would repeat the
    // warning.
    if (!unavailableText_.empty()) return;
    unavailableText_ = ComponentUnavailableText(name);
    kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] " + unavailableText_);
}

kiv::ComPtr<kiv::ITableFactory> TBpParameters::TableFactory() {
    kiv::ComPtr<kiv::ITableFactory> factory = TableFactoryOf(FKernel.Get());
    if (!factory) NoteUnavailable("table_metadata");
    return factory;
}

// Returns the fields of a table from the cache, filling it at the first request. An id of 0 means
// the table asked for last, and gives null when there is none. Any other id gives an entry even if
// no metadata could be had: it is then empty and is kept, so the kernel is not asked again until
// the entry is erased or the model is reset.
const TBpParameters::TTableFields* TBpParameters::Fields(double tableId) {
    if (tableId == 0) {
        const auto it = tables_.find(currentTable_);
        return it == tables_.end() ? nullptr : it->second.get();
    }
    auto it = tables_.find(tableId);
    if (it == tables_.end()) {
        auto made = std::make_unique<TTableFields>();
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        if (const kiv::ComPtr<kiv::ITableFactory> factory = TableFactory())
            factory->GetTableMetadata(metadata.Put(), tableId);
        if (metadata) {
            const int32_t count = metadata->GetFieldCount();
            made->fields.resize(static_cast<size_t>(std::max(count, 0)));
            for (int32_t i = 0; i < count; ++i) {
                kiv::TFieldDescriptor& f = made->fields[static_cast<size_t>(i)];
                metadata->GetFieldByIndex(i, f);
                // A name may occur on several fields, so all its positions are kept in table
                // order; SinhronizeEvents picks among them by type. For ids and identifiers
                // try_emplace keeps the first field and ignores repeats.
                made->byName[f.Name].push_back(i);
                made->byId.try_emplace(f.ID, i);
                made->byIdentifier.try_emplace(f.Identifier, i);
            }
        }
        made->metadata = metadata;
        it = tables_.emplace(tableId, std::move(made)).first;
    }
    // Every lookup by a table's id makes that table the current one, even on a cache hit. After
    // FieldByID on a directory, CurrentFields therefore describes the directory and no longer the
    // events table; call GetFields for the wanted table right before relying on it.
    FMetadata = it->second->metadata;
    currentTable_ = tableId;
    return it->second.get();
}

const TBpParameters::TTableFields& TBpParameters::CurrentFields() {
    // Stands in when no table is current, so callers can search and loop without a null check and
    // simply find nothing.
    static const TTableFields kNone;
    const TTableFields* fields = Fields(0);
    return fields ? *fields : kNone;
}

void TBpParameters::GetFields(double tableId) { Fields(tableId); }

// The result points into the cache. It ends with ResetModel, and for the events table also with
// SinhronizeEvents, so it is not for keeping.
const kiv::TFieldDescriptor* TBpParameters::FieldByID(double tableId, int32_t fieldId) {
    const TTableFields* fields = Fields(tableId);
    if (!fields) return nullptr;
    const auto it = fields->byId.find(fieldId);
    return it == fields->byId.end() ? nullptr : &fields->fields[static_cast<size_t>(it->second)];
}

// Follows reference fields to the field that holds the value shown. If field 5 of table 100 refers
// to field 3 of directory 200, and that one is a text, the outputs become 200 and 3. A field that
// is no reference returns itself. When a field is missing, the references run in a ring or they go
// too deep, the outputs are not touched, so the caller sets them beforehand. The current table
// moves along with the lookups.
void TBpParameters::GetTableFieldID(double tableId, int32_t fieldId, double& newTableId, int32_t& newFieldId) {
    // Directories may refer to each other in a ring: each field is followed once, and only so deep.
    std::vector<std::pair<double, int32_t>> visited;
    // With "<=" the loop body runs once more than references may be followed: after
    // kReferenceDepth of them the field reached still gets its check and can be the result.
    for (int depth = 0; depth <= kReferenceDepth; ++depth) {
        if (std::find(visited.begin(), visited.end(), std::pair{tableId, fieldId}) != visited.end()) {
            kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] the references from field " + std::to_string(fieldId) +
                                               " of table " + NodeText(tableId) + " run in a ring");
            return;
        }
        visited.emplace_back(tableId, fieldId);
        const kiv::TFieldDescriptor* field = FieldByID(tableId, fieldId);
        if (!field) return;
        if (field->DataType != kReferenceType) {
            newTableId = tableId;
            newFieldId = fieldId;
            return;
        }
        tableId = field->DirectoryID;
        fieldId = field->ReferenceFieldID;
    }
    kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] the references from a field run deeper than " +
                                       std::to_string(kReferenceDepth) + " directories; left unresolved");
}

int32_t TBpParameters::GetFirstFieldID(double tableId) {
    // Tested here because Fields would take 0 for the current table and return the first field of
    // some other table. A table without fields gives 0 as well.
    if (tableId == 0) return 0;
    const TTableFields* fields = Fields(tableId);
    return fields && !fields->fields.empty() ? fields->fields.front().ID : 0;
}

// Unlike GetFirstFieldID, an unknown field gives -1, and a table id of 0 means the current table.
int32_t TBpParameters::GetFieldIDByIdentifier(double tableId, std::string_view identifier) {
    const TTableFields* fields = Fields(tableId);
    if (!fields) return -1;
    const auto it = fields->byIdentifier.find(std::string(identifier));
    return it == fields->byIdentifier.end() ? -1 : fields->fields[static_cast<size_t>(it->second)].ID;
}

std::string TBpParameters::GetFieldNameByID(double tableId, int32_t fieldId) {
    const kiv::TFieldDescriptor* field = FieldByID(tableId, fieldId);
    return field ? field->Name : std::string();
}

// Without the tree component the answer is simply false, so the name and path getters below return
// empty texts for it just as for an unknown node.
bool TBpParameters::NodeInfo(double nodeId, kiv::TKivNodeInfo& info) {
    return FTreeManipulator && FTreeManipulator->GetNodeInfo(nodeId, info, 1);
}

std::string TBpParameters::GetNodeNameByID(double nodeId) {
    kiv::TKivNodeInfo info;
    return NodeInfo(nodeId, info) ? info.Text : std::string();
}

std::string TBpParameters::GetNodePathByID(double nodeId) {
    kiv::TKivNodeInfo info;
    return NodeInfo(nodeId, info) ? info.NodePath : std::string();
}

void TBpParameters::LoadParameters() {
    KIV_ASSERT_MSG(FKernel, "the settings are loaded through a kernel");
    // A reload starts from nothing: the parsers append to lists and paths, so loading over a
    // filled model would double their entries.
    ResetModel();
    KivSession = FKernel->GetKivoraSession();
    FTreeManipulator = nullptr;
    // A kernel without this component raises. The settings can still be loaded without the tree:
    // ConfirmInOutTable then marks the events table as unconfirmed instead of dropping it.
    try {
        FTreeManipulator = kiv::GetKernelComponent<kiv::ITreeManipulator>(FKernel.Get(), "metabase");
    } catch (const kiv::Exception&) {
    }
    FNodesStorage = nullptr;
    if (KivSession) KivSession->GetNodesStorage(FNodesStorage.Put());
    repairSpan->kernel = FKernel.Get();

    std::vector<uint8_t> content;
    if (FNodesStorage) {
        kiv::ComPtr<kiv::IError> error;
        uint32_t checksum = 0;
        FNodesStorage->GetContent(BuildUpNodeID, contentStamp, content, error.Put(), checksum);
        // Settings that cannot be read leave the defaults.
        if (kiv::IsError(error)) content.clear();
    }
    // Has to come before the parse. The items 32 fill links that already exist, by position; with
    // an empty list they would all be ignored. The items 48 look their link up by state and add
    // one only for a state that is not there.
    CreateDefaultLinks();
    try {
        kiv::TMemoryTaggedReader reader(content);
        ParseContent(reader);
    } catch (const kiv::TaggedReaderException& e) {
        kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] the settings of node " + NodeText(BuildUpNodeID) +
                                           " do not read, the defaults are kept: " + e.what());
        // The parse may have filled part of the model before it failed. Starting over gives clean
        // defaults instead of a mixture of both.
        ResetModel();
        CreateDefaultLinks();
    } catch (const kiv::EAssertionFailed& e) {
        kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] the settings of node " + NodeText(BuildUpNodeID) +
                                           " do not read, the defaults are kept: " + e.what());
        ResetModel();
        CreateDefaultLinks();
    }

    for (int32_t state = wsWork; state <= wsOutOfRepair; ++state)
        EventsStringList.push_back(WorkStateCaption(static_cast<TWorkState>(state)));
    // Makes the events table current again, because parsing may have left another state, and then
    // lists its fields. The two lists run in parallel: entry i of FieldLinksIDList is the id of
    // the field named by entry i of FieldsStringList.
    GetFields(FInOutTableID);
    for (const kiv::TFieldDescriptor& f : CurrentFields().fields) {
        FieldsStringList.push_back({f.Name, f.DataType});
        FieldLinksIDList.push_back(f.ID);
    }
    // Must be set before the call below. LoadTableInformation loads the parameters first when the
    // flag is off, and the two would then call each other without end.
    ParametersLoaded = true;
    LoadTableInformation();
}

// The content is a flat run of tagged items. Some are values; others are markers followed by a
// node reference, a nested stream or both, and the nested streams go to the part they belong to.
// Unknown tags are passed over. The order matters in one place: the events table under 16 has to
// come before the links under 32, which take their names from its fields.
void TBpParameters::ParseContent(TTaggedReader& reader) {
    const auto tableOf = [this](TBinTag tag) -> double* {
        switch (tag) {
            case 16: return &FInOutTableID;
            case 112: return &FDateTableID;
            case 113: return &FSrcTableID;
            case 114: return &FRepairTableID;
            case 115: return &FStopCauseTableID;
            case 116: return &FBuildupDataTableID;
            case 117: return &FRepairDetaileTableID;
            case 118: return &FStopDetaileTableID;
            case 124: return &FReservDetaileTableID;
            case 122: return &FNotInterruptedDetailTableID;
            default: return &FNotInterruptedRepairDetailTableID;
        }
    };
    const auto mapOf = [this](TBinTag tag) -> TBpFieldMap* {
        switch (tag) {
            case 116: return BuildupDataMap;
            case 117: return RepairDetaileMap;
            case 118: return StopDetaileMap;
            case 124: return ReservDetailMap;
            case 122: return NotInterruptedDetailMap;
            default: return NotInterruptedRepairDetailMap;
        }
    };
    // The items 32 carry no code, so this counter matches them to the links made by
    // CreateDefaultLinks.
    int32_t linkCounter = 0;
    // The form begun by the last item 64; the columns under 80 belong to it.
    TBpForm* form = nullptr;
    while (reader.Next()) {
        const TBinTag tag = reader.CurrentTag();
        switch (tag) {
            case 16:
            case 112:
            case 113:
            case 114:
            case 115: {
                reader.Skip();
                const std::optional<double> id = NextNodeRef(reader);
                if (!id) break;
                *tableOf(tag) = *id;
                // The table is checked and its fields are loaded here, not after the loop, because
                // the links that follow look their fields up in the current table. If the tree
                // does not know the node, the id has just become 0 and the links find no fields.
                if (tag == 16 && FInOutTableID != 0) {
                    ConfirmInOutTable();
                    if (FInOutTableID != 0) GetFields(FInOutTableID);
                }
                break;
            }
            case 116:
            case 117:
            case 118:
            case 124:
            case 122:
            case 123: {
                reader.Skip();
                const std::optional<double> id = NextNodeRef(reader);
                if (!id) break;
                *tableOf(tag) = *id;
                // The map is optional: a marker with its reference alone sets the table and leaves
                // the map empty.
                if (const auto nested = NextNested(reader)) mapOf(tag)->Load(*nested);
                break;
            }
            case 125:
                reader.Skip();
                if (const std::optional<double> id = NextNodeRef(reader)) RepairSetupTableID = *id;
                break;
            case 126: RepairSetupTableLink = reader.GetInt(); break;
            case 127:
            case 138:
                // 138 carries the item path as its own data too; the nested copy is the one read.
                reader.Skip();
                if (const auto nested = NextNested(reader))
                    (tag == 127 ? RepairSetupRepairKindField : RepairSetupItemField).Load(*nested);
                break;
            case 119:
            case 120:
            case 121:
            case 144:
            case 141:
            case 140: {
                reader.Skip();
                const auto nested = NextNested(reader);
                if (!nested) break;
                if (tag == 119) InsertionDateList->Load(*nested);
                if (tag == 120) CalcCoeffList->Load(*nested);
                if (tag == 121) LastRepairList->Load(*nested);
                if (tag == 144) LoadExtraParameters(*nested);
                if (tag == 141) inheritedBanList->Load(*nested);
                if (tag == 140) movement->Load(*nested);
                break;
            }
            case 142: {
                const int32_t state = reader.GetInt();
                // A number outside the known states is ignored, and the value set by ResetModel,
                // wsOutOfRepair, stays.
                if (state >= wsUnknown && state <= wsOutOfRepair)
                    RepairReplacementWorkState = static_cast<TWorkState>(state);
                break;
            }
            case 32: {
                const int32_t fieldId = reader.GetInt();
                // More items than links are ignored. The counter moves on for an id of 0 too, so
                // an unset link keeps its place: the items 7, 0, 9 set links 0 and 2 and leave
                // link 1 without a field.
                if (linkCounter >= FieldLinksList.Count()) break;
                TFieldLinks& link = FieldLinksList.GetItem(linkCounter++);
                link.IDFieldTable = fieldId;
                if (fieldId == 0) break;
                const TTableFields& fields = CurrentFields();
                const auto it = fields.byId.find(fieldId);
                // A field that the table no longer has, or whose metadata is missing, leaves the
                // link with the id alone. The id is kept and is written back on saving, while the
                // name and type stay empty.
                if (it == fields.byId.end()) break;
                const kiv::TFieldDescriptor& f = fields.fields[static_cast<size_t>(it->second)];
                SetLinkName(link.NameFieldTable, f.Name);
                link.TypeFieldTable = f.DataType;
                link.DirectoryID = f.DirectoryID;
                link.ReferenceFieldID = f.ReferenceFieldID;
                break;
            }
            case 48: {
                const int32_t state = reader.GetInt();
                // An event link takes two items under the same tag, the state and then the name in
                // the events table. A state without its name is dropped.
                if (!NextIs(reader, 48)) break;
                std::u16string name;
                reader.GetAnsi(name);
                TEventLinks* link = EventLinksList.EventByID(state);
                // A state that has no default link gets one at the end of the list, so a link for
                // an unknown number survives loading and saving. Only a number within the known
                // states also gets a caption.
                if (!link) {
                    link = &EventLinksList.Add();
                    link->IDEventCalc = state;
                    if (state >= wsUnknown && state <= wsOutOfRepair)
                        SetLinkName(link->NameEventCalc, WorkStateCaption(static_cast<TWorkState>(state)));
                }
                CopyCut(link->NameEventTable, name, kBpLinkNameLength - 1);
                break;
            }
            case 64: {
                const int32_t id = reader.GetInt();
                if (!NextIs(reader, 64)) break;
                std::u16string name;
                reader.GetAnsi(name);
                // The form becomes the current one only after both its items, the id and the name,
                // were read. If the name is missing, the columns that follow still go to the form
                // before.
                form = &BpFormList.Add();
                form->IDForm = id;
                CopyCut(form->NameForm, name, kBpFormNameLength);
                break;
            }
            case 80: {
                // Columns before the first form belong to nothing and are passed over.
                if (!form) break;
                // A column is five items in a row under tag 80: the id, the width, the caption,
                // the type and the kind. They can be told apart only by their order, so reading
                // and writing have to keep the same one. The column is added after the fifth item,
                // and a shorter run adds nothing.
                TBpFieldForm column;
                column.FID = reader.GetInt();
                if (!NextIs(reader, 80)) break;
                column.ColumnWidth = reader.GetInt();
                if (!NextIs(reader, 80)) break;
                column.FName = kiv::AnsiToString(reader.GetAnsi());
                if (!NextIs(reader, 80)) break;
                column.FType = reader.GetInt();
                if (!NextIs(reader, 80)) break;
                column.FKind = reader.GetInt();
                form->Fields->AddItem(std::move(column));
                break;
            }
            default: break;
        }
    }
}

void TBpParameters::ConfirmInOutTable() {
    // The tree tells a node it does not have (the id is dropped) from a failing node service
    // (the id is kept, marked for the designer, and nothing is rewritten unless the user saves).
    if (!FTreeManipulator) {
        InOutTableUnconfirmed = true;
        NoteUnavailable("metabase");
        return;
    }
    try {
        kiv::TKivNodeInfo info;
        if (!FTreeManipulator->GetNodeInfo(FInOutTableID, info, 1)) {
            FInOutTableID = 0;
            InOutTableNotFound = true;
        }
    } catch (const std::exception& e) {
        InOutTableUnconfirmed = true;
        kiv::Put(kiv::TLogLevel::ERROR, "[BUILDUP] the events table " + NodeText(FInOutTableID) + " of node " +
                                            NodeText(BuildUpNodeID) + " could not be checked in the tree: " + e.what());
    }
}

// Reads the nested stream under 144. Its tags have their own meaning: 16 is the write-offs here
// and the events table outside. An item 1 begins a table entry, and the items 2, 7 to 13 and 21
// that follow belong to it; before the first entry they are passed over.
void TBpParameters::LoadExtraParameters(TTaggedReader& reader) {
    TBpTableInfo* current = nullptr;
    while (reader.Next()) {
        const TBinTag tag = reader.CurrentTag();
        switch (tag) {
            case 14: {
                const double x = reader.GetDouble();
                // Only the time of day counts, as a fraction of a day and never negative: 45000.25
                // gives 0.25, and -1.75 gives 0.75. Infinity and NaN become 0.
                day_beginning = std::isfinite(x) ? std::fabs(x - std::trunc(x)) : 0;
                break;
            }
            case 15: event_map->LoadAs(15, reader); break;
            case 1: {
                const double id = reader.GetDouble();
                current = FTableInfoList->Add();
                current->FNodeID = std::isnan(id) ? 0 : id;
                current->SearchMethodList()->TableInfoList = FTableInfoList.get();
                current->SearchMethodList()->DataModel = FDataModel;
                current->SearchMethodOffOn()->Init(FTableInfoList.get(), current);
                break;
            }
            case 16:
            case 17:
            case 18:
            case 19:
            case 20: {
                reader.Skip();
                const auto nested = NextNested(reader);
                if (!nested) break;
                if (tag == 16) writeOff->Load(*nested);
                if (tag == 17) RepairSetupBeginRepairField.Load(*nested);
                if (tag == 18) RepairSetupEndRepairField.Load(*nested);
                if (tag == 19) repairSpan->Load(*nested);
                if (tag == 20) {
                    while (nested->Next()) {
                        switch (nested->CurrentTag()) {
                            case 1:
                                nested->Skip();
                                // The stream under 20 is optional in all its parts. A missing item
                                // leaves the 0 that ResetModel set, and Store in turn leaves zeros
                                // out.
                                if (const std::optional<double> id = NextNodeRef(*nested)) eventDetailingTableID = *id;
                                break;
                            case 2: eventDetailingLink = nested->GetInt(); break;
                            case 3: eventDetailingItemField = nested->GetInt(); break;
                            case 4: eventDetailingEventField = nested->GetInt(); break;
                            default: break;
                        }
                    }
                }
                break;
            }
            default:
                if (!current) break;
                switch (tag) {
                    case 2:
                        reader.Skip();
                        if (const auto nested = NextNested(reader))
                            current->SearchMethodList()->Append()->Load(*nested);
                        break;
                    case 21: current->FDetailingEventField = reader.GetInt(); break;
                    case 7: current->SearchMethodOffOn()->FLink = reader.GetInt(); break;
                    // Set directly and not through SetDataField, which would also empty the
                    // values. The items 9 to 13 then add the values in their stored order, the tag
                    // telling the type.
                    case 8: current->SearchMethodOffOn()->FieldValues()->field_id = reader.GetInt(); break;
                    case 9: current->SearchMethodOffOn()->FieldValues()->values.push_back(reader.GetInt()); break;
                    case 10: current->SearchMethodOffOn()->FieldValues()->values.push_back(reader.GetDouble()); break;
                    case 11:
                        current->SearchMethodOffOn()->FieldValues()->values.push_back(
                            kiv::VarFromDateTime(reader.GetDouble()));
                        break;
                    case 12:
                        current->SearchMethodOffOn()->FieldValues()->values.push_back(
                            QString::fromStdString(kiv::AnsiToString(reader.GetAnsi())));
                        break;
                    case 13:
                        reader.Skip();
                        current->SearchMethodOffOn()->FieldValues()->values.push_back(kiv::VarNull());
                        break;
                    default: break;
                }
                break;
        }
    }
}

// The counterpart of LoadExtraParameters. A table entry has no end mark: its items run until the
// next item 1, so all that belongs to an entry has to be written within its turn of the loop.
void TBpParameters::SaveExtraParameters(TTaggedWriter& writer) const {
    writer.PutDouble(14, day_beginning);
    event_map->StoreAs(15, writer);
    for (int32_t i = 0; i < FTableInfoList->Count(); ++i) {
        const TBpTableInfo* table = FTableInfoList->GetItem(i);
        writer.PutDouble(1, table->FNodeID);
        writer.PutIntIf(21, table->FDetailingEventField, 0);
        const TBpSearchMethodList* methods = table->SearchMethodList();
        for (int32_t m = 0; m < methods->Count(); ++m) {
            writer.PutEmpty(2);
            PutNested(writer, [&](TTaggedWriter& w) { methods->GetSearchMethod(m)->Store(w); });
        }
        const TBpSearchMethodOffOn* offOn = table->SearchMethodOffOn();
        writer.PutIntIf(7, offOn->FLink, 0);
        const TBpFieldValues* values = offOn->FieldValues();
        // Values mean nothing without their field and are left out with it. As this skips the rest
        // of the turn, anything else to be stored for an entry has to be written before this line.
        if (values->field_id == 0) continue;
        writer.PutInt(8, values->field_id);
        for (const QVariant& v : values->values) {
            // The tag keeps the type of the value: 13 for none, 9 for integers and booleans, 11
            // for dates, 10 for floating-point numbers and 12 for texts. A boolean comes back as
            // the integer 0 or 1. A value of another kind is not written.
            const kiv::TVarKind kind = kiv::VarKind(v);
            if (kind == kiv::TVarKind::Empty || kind == kiv::TVarKind::Null)
                writer.PutEmpty(13);
            else if (kiv::VarIsIntegerKind(kind) || kind == kiv::TVarKind::Bool)
                writer.PutInt(9, static_cast<int32_t>(kiv::VarNumber(v)));
            else if (kind == kiv::TVarKind::Date)
                writer.PutDouble(11, kiv::VarNumber(v));
            else if (kind == kiv::TVarKind::Single || kind == kiv::TVarKind::Double)
                writer.PutDouble(10, kiv::VarNumber(v));
            else if (kind == kiv::TVarKind::String)
                writer.PutAnsi(12, kiv::StringToAnsi(v.toString().toStdString()));
        }
    }
    PutNestedAsIfAny(writer, 16, [this](TTaggedWriter& w) { writeOff->Store(w); });
    RepairSetupBeginRepairField.StoreAs(17, writer);
    RepairSetupEndRepairField.StoreAs(18, writer);
    PutNestedAsIfAny(writer, 19, [this](TTaggedWriter& w) { repairSpan->Store(w); });
    // With no event detailing set, all four writes are left out and tag 20 does not appear.
    PutNestedAsIfAny(writer, 20, [this](TTaggedWriter& w) {
        w.PutNodeRefIf(1, eventDetailingTableID);
        w.PutIntIf(2, eventDetailingLink, 0);
        w.PutIntIf(3, eventDetailingItemField, 0);
        w.PutIntIf(4, eventDetailingEventField, 0);
    });
}

// Builds the content that ParseContent reads. The order is part of the format: the events table is
// written first, ahead of the links under 32 that need its fields on loading. Nothing is sent
// anywhere here, so the bytes can also be taken without saving.
std::vector<uint8_t> TBpParameters::StoredContent() const {
    TMemoryTaggedWriter w;
    const std::pair<TBinTag, double> tables[] = {
        {16, FInOutTableID}, {112, FDateTableID}, {113, FSrcTableID}, {114, FRepairTableID}, {115, FStopCauseTableID}};
    for (const auto& [tag, id] : tables) {
        // The value under the tag is a filler that ParseContent skips; the table is in the
        // reference that follows. It is written for a table of 0 too.
        w.PutInt(tag, 0);
        w.PutNodeRef(id);
    }
    const std::tuple<TBinTag, double, const TBpFieldMap*> maps[] = {
        {116, FBuildupDataTableID, BuildupDataMap},
        {117, FRepairDetaileTableID, RepairDetaileMap},
        {118, FStopDetaileTableID, StopDetaileMap},
        {124, FReservDetaileTableID, ReservDetailMap},
        {122, FNotInterruptedDetailTableID, NotInterruptedDetailMap},
        {123, FNotInterruptedRepairDetailTableID, NotInterruptedRepairDetailMap}};
    // One scratch writer serves every nested block, emptied after each use.
    TMemoryTaggedWriter scratch;
    for (const auto& [tag, id, map] : maps) {
        w.PutEmpty(tag);
        w.PutNodeRef(id);
        map->Store(scratch);
        w.PutStream(scratch);
        // Without this the next nested block would begin with the items of the one before.
        scratch.Reset();
    }
    w.PutEmpty(125);
    w.PutNodeRef(RepairSetupTableID);
    w.PutIntIf(126, RepairSetupTableLink, 0);
    RepairSetupRepairKindField.StoreAs(127, w);
    // The item path goes out twice from the same bytes, once as the data of 138 and once as the
    // nested stream that ParseContent reads. Writing both from one array keeps them equal.
    if (!RepairSetupItemField.IsEmpty()) {
        RepairSetupItemField.Store(scratch);
        const std::vector<uint8_t> item = scratch.ToByteArray();
        scratch.Reset();
        w.PutBytes(138, item);
        w.PutStream(item);
    }
    w.PutInt(142, RepairReplacementWorkState);
    // Written for every link, including those without a field. The position is all that ties the
    // number to its link, so leaving out a zero would shift all the links after it.
    for (int32_t i = 0; i < FieldLinksList.Count(); ++i) w.PutInt(32, FieldLinksList.GetItem(i).IDFieldTable);
    for (int32_t i = 0; i < EventLinksList.Count(); ++i) {
        const TEventLinks& link = EventLinksList.GetItem(i);
        w.PutInt(48, link.IDEventCalc);
        w.PutAnsi(48, NameView(link.NameEventTable));
    }
    for (int32_t i = 0; i < BpFormList.Count(); ++i) {
        const TBpForm& form = BpFormList.GetItem(i);
        w.PutInt(64, form.IDForm);
        w.PutAnsi(64, NameView(form));
        // The columns follow their form directly and carry no form id. The five items per column
        // must stay in the order in which ParseContent takes them.
        for (int32_t c = 0; c < form.Fields->Count(); ++c) {
            const TBpFieldForm& column = form.Fields->GetItem(c);
            w.PutInt(80, column.FID);
            w.PutInt(80, column.ColumnWidth);
            w.PutAnsi(80, kiv::StringToAnsi(column.FName));
            w.PutInt(80, column.FType);
            w.PutInt(80, column.FKind);
        }
    }
    // ParseContent has no case for 153, so this block is not carried over from the loaded content
    // but made anew at each save.
    w.PutEmpty(153);
    w.PutStream(BuildupNodeInputParameters());
    w.PutEmpty(119);
    InsertionDateList->Store(scratch);
    w.PutStream(scratch);
    scratch.Reset();
    w.PutEmpty(120);
    CalcCoeffList->Store(scratch);
    w.PutStream(scratch);
    scratch.Reset();
    // Present only when there is something in it, like 140 below. The blocks 119, 120, 121 and 144
    // are written even when their lists are empty.
    PutNestedAsIfAny(w, 141, [this](TTaggedWriter& n) { inheritedBanList->Store(n); });
    w.PutEmpty(121);
    LastRepairList->Store(scratch);
    w.PutStream(scratch);
    scratch.Reset();
    w.PutEmpty(144);
    SaveExtraParameters(scratch);
    w.PutStream(scratch);
    scratch.Reset();
    PutNestedAsIfAny(w, 140, [this](TTaggedWriter& n) { movement->Store(n); });
    return w.ToByteArray();
}

void TBpParameters::SaveParameters() {
    // The bytes are complete before the storage is touched, so a failure while building them
    // leaves the node and its stamp as they were.
    const std::vector<uint8_t> content = StoredContent();
    // The storage is normally at hand from LoadParameters. Settings that were not loaded, or were
    // loaded without a session, get it here.
    if (!FNodesStorage) {
        KIV_ASSERT_MSG(FKernel, "the settings are saved through a kernel");
        if (const kiv::ComPtr<kiv::IKivoraSession> session = FKernel->GetKivoraSession())
            session->GetNodesStorage(FNodesStorage.Put());
    }
    if (!FNodesStorage) throw kiv::Exception("the session gives no node storage to save the settings in");
    // The stamp changes only with a save the storage took.
    int64_t stamp = contentStamp;
    kiv::ComPtr<kiv::IError> error;
    const bool saved = FNodesStorage->SetContent(BuildUpNodeID, stamp, content.data(),
                                                 static_cast<uint32_t>(content.size()), error.Put());
    // Two ways to fail are told apart: an error from the storage is raised as it is, and a plain
    // refusal gets a message of its own. In both cases contentStamp keeps its old value.
    kiv::CheckError(error);
    if (!saved) throw kiv::Exception("the node storage did not take the settings of node " + NodeText(BuildUpNodeID));
    contentStamp = stamp;
}

// Derives what the settings do not store: the database, from the content of the events table, and
// the three directories, from the links. It is run again whenever the links change, as at the end
// of SinhronizeEvents. Called before loading, it loads the parameters first.
void TBpParameters::LoadTableInformation() {
    if (!ParametersLoaded) {
        LoadParameters();  // which ends here again
        return;
    }
    FDataBaseID = 0;
    if (FInOutTableID != 0 && FNodesStorage) {
        std::vector<uint8_t> content;
        int64_t stamp = 0;
        uint32_t checksum = 0;
        kiv::ComPtr<kiv::IError> error;
        FNodesStorage->GetContent(FInOutTableID, stamp, content, error.Put(), checksum);
        // A failure is raised here, unlike in LoadParameters, where settings that cannot be read
        // give way to the defaults.
        kiv::CheckError(error);
        kiv::TMemoryTaggedReader reader(content);
        while (reader.Next()) {
            // The database is the node reference after the first marker 20 that has one. A marker
            // without a reference is passed over and the search goes on; if none is found, the
            // database stays 0.
            if (reader.CurrentTag() != 20) continue;
            reader.Skip();
            if (const std::optional<double> id = NextNodeRef(reader)) {
                FDataBaseID = *id;
                break;
            }
        }
    }
    const std::pair<double*, int32_t*> dirs[] = {{&FDirEventsID, &FFieldDirEventsID},
                                                 {&FDirRepairID, &FFieldDirRepairID},
                                                 {&FDirStopCauseID, &FFieldDirStopCauseID}};
    for (int32_t i = 0; i < 3; ++i) {
        // The links at positions 2, 3 and 4 are the event, the repair and the stop cause, in the
        // order of kDefaultLinkCodes. For i = 0 at least three links are needed. With a shorter
        // list the remaining directories keep what they had.
        if (FieldLinksList.Count() <= i + 2) break;
        const TFieldLinks& link = FieldLinksList.GetItem(i + 2);
        *dirs[i].first = link.DirectoryID;
        *dirs[i].second = link.ReferenceFieldID;
    }
}

// Links the calculation fields to the events table afresh, by caption and not by the stored ids. A
// field matches when its name equals the link's caption and its type equals the link's type; a
// link without such a field ends with the id 0. The cached fields are dropped first so that
// changes to the table since loading are seen.
void TBpParameters::SinhronizeEvents() {
    tables_.erase(FInOutTableID);  // the table's fields as they are now
    GetFields(FInOutTableID);
    const TTableFields& fields = CurrentFields();
    std::vector<std::string> captions;
    for (int32_t i = 0; i < FieldLinksList.Count(); ++i) {
        TFieldLinks& link = FieldLinksList.GetItem(i);
        link.IDFieldTable = 0;
        link.NameFieldTable.fill(u'\0');
        link.TypeFieldTable = 0;
        // Fields find the first link of their caption only.
        std::string caption = LinkNameText(link.NameFieldCalc);
        // Of two links with the same caption the second stays without a field, so one table field
        // is never given to both.
        if (std::find(captions.begin(), captions.end(), caption) != captions.end()) continue;
        captions.push_back(caption);
        const auto named = fields.byName.find(caption);
        if (named == fields.byName.end()) continue;
        // A later field of the same name and type wins.
        for (auto it = named->second.rbegin(); it != named->second.rend(); ++it) {
            const kiv::TFieldDescriptor& f = fields.fields[static_cast<size_t>(*it)];
            // The name alone is not enough: a field of another type could not supply the values
            // the calculation expects. The search goes on to an earlier field of the same name.
            if (f.DataType != link.TypeFieldCalc) continue;
            link.IDFieldTable = f.ID;
            SetLinkName(link.NameFieldTable, f.Name);
            link.TypeFieldTable = f.DataType;
            link.DirectoryID = f.DirectoryID;
            link.ReferenceFieldID = f.ReferenceFieldID;
            break;
        }
    }
    LoadTableInformation();
}

// Fills in the values that come from the object the build-up is used in. It follows the paths read
// by LoadParameters, so the settings have to be loaded first.
void TBpParameters::SetHost(IBuildupSourceHost* host) {
    KIV_ASSERT(host);
    // The paths are tried in order, and the first value that exists and converts wins. If the
    // first path gives null, the second the text "abc" and the third 2.5, the result is 2.5. The
    // return type is that of convert, so one helper serves both numbers and booleans.
    const auto firstValue = [host](const TBpFieldPathList& list, auto convert) -> decltype(convert(QVariant())) {
        for (int32_t i = 0; i < list.Count(); ++i) {
            QVariant value;
            if (!host->GetSource(list.GetPath(i)->fields.path, value) || kiv::VarIsEmpty(value) ||
                kiv::VarIsNull(value))
                continue;
            if (auto converted = convert(value)) return converted;
        }
        return std::nullopt;
    };
    InsertionDate = firstValue(*InsertionDateList, AsFloat).value_or(0);
    // Without a value the coefficient is 1, which changes nothing in a product, while the
    // insertion date falls back to 0 and the ban to false.
    CalcCoeff = firstValue(*CalcCoeffList, AsFloat).value_or(1);
    inheritedBan = firstValue(*inheritedBanList, AsBoolean).value_or(false);
    for (int32_t i = 0; i < LastRepairList->Count(); ++i) {
        const TBpLastRepairFieldPath& entry = *LastRepairList->GetRepair(i);
        // All entries are read here, not just the first that gives something, and their repairs
        // are collected together. An entry needs both paths, as a kind without a date, or the
        // reverse, says nothing.
        if (!entry.repair_kind.IsEmpty() && !entry.repair_date.IsEmpty()) ReadLastRepairs(*host, entry);
    }
}

bool TBpParameters::WaitLoaded(kiv::IDbRowset& rowset, double tableId) {
    // The rowset's rows arrive on the network library's receiving thread, which posts nothing to
    // this one; asking the row count takes over what has arrived, so the wait needs no events of
    // this thread. A load that failed never reaches state 2: the wait is bounded.
    const auto deadline = waitClock.now() + kHostRowsetWait;
    int32_t pause = 0;
    while (rowset.GetState() != 2) {
        if (waitClock.now() >= deadline) {
            kiv::Put(kiv::TLogLevel::WARN, "[BUILDUP] the host rowset of table " + NodeText(tableId) +
                                               " did not load within " + std::to_string(kHostRowsetWait.count()) +
                                               " s: its last repairs are skipped");
            return false;
        }
        // Called for its effect and not for the count: it takes over the rows that have arrived,
        // and the state could not change without it.
        rowset.GetRowCount();
        const std::chrono::milliseconds ms(pause);
        if (waitClock.sleep)
            waitClock.sleep(ms);
        else
            std::this_thread::sleep_for(ms);
        // The pauses run 0, 1, 2 up to 255 ms and then start again at 0. A rowset that is nearly
        // ready costs little, the first ten pauses being 45 ms together, and a slow one is not
        // polled without rest.
        pause = (pause + 1) % 256;
    }
    return true;
}

// Follows a path from the rowset's row through directories to one value. False means that the path
// does not fit: an empty path, another table, a missing column or a step that is no reference.
// True with an empty value means that the path fits but there is no row or the field is null.
// ownRow serves paths of one step; longer ones start from the rowset's current row.
bool ReadAlongPath(kiv::IDbRowset& rowset, kiv::IDatamodel* datamodel, const kiv::TTableFieldPath& path,
                   QVariant& value, kiv::IDbRow* ownRow) {
    if (path.empty()) return false;
    double table = 0;
    rowset.GetTableID(table);
    if (path.front().table_id != table) return false;
    kiv::ComPtr<kiv::IDbRowset> current(&rowset);
    const auto indexOf = [](kiv::IDbRowset& r, int32_t fieldId, int32_t& type) {
        kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
        r.GetMetadata(metadata.Put());
        int32_t index = -1;
        if (metadata) metadata->IndexOfFieldID(fieldId, index);
        type = index >= 0 ? metadata->GetFieldType(index) : 0;
        return index;
    };
    // Turn i goes from step i-1 to step i. For the path field 5 of table 100, then field 3 of
    // table 200, the single turn checks that column 5 is a reference and looks for a child rowset
    // of table 200. A child that is already there is used, and the first one wins.
    for (size_t i = 1; i < path.size(); ++i) {
        int32_t type = 0;
        if (indexOf(*current, path[i - 1].field_id, type) < 0 || type != kReferenceType) return false;
        kiv::ComPtr<kiv::IDbRowset> next;
        for (int32_t c = 0; c < current->GetChildCount() && !next; ++c) {
            kiv::ComPtr<kiv::IDbRowset> child;
            current->GetChild(c, child.Put());
            double childTable = 0;
            if (child) child->GetTableID(childTable);
            if (child && childTable == path[i].table_id) next = child;
        }
        // No child shows this directory yet, so one is created under the current rowset and
        // loaded. Without a datamodel that is not possible and the path counts as not fitting.
        if (!next) {
            if (!datamodel) return false;
            // The library takes the link field's id as the creation value itself.
            const void* referenceField =
                reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(path[i - 1].field_id)));
            kiv::ComPtr<kiv::IError> error;
            datamodel->CreateDirectoryDataSource(path[i].table_id, referenceField, current->GetUID(), 1, next.Put(),
                                                 error.Put());
            if (kiv::IsError(error) || !next) return false;
            next->Refresh(0);
        }
        current = next;
    }
    int32_t type = 0;
    const int32_t index = indexOf(*current, path.back().field_id, type);
    if (index < 0) return false;
    // The given row belongs to the starting rowset, so it can only be used when the path does not
    // leave it. Otherwise the current row of the last rowset reached is read; if there is none,
    // the value stays as the caller passed it.
    kiv::ComPtr<kiv::IDbRow> row(path.size() == 1 ? ownRow : nullptr);
    if (!row && (!current->GetCurrentRow(row.Put(), nullptr) || !row)) return true;
    bool isNull = false;
    // The field's type chooses the getter and with it the kind of the value: integers for 1 and 7,
    // text for 3, a date for 4 and 5, a double for 2, 6 and -1. ReadLastRepairs tests for these
    // kinds. For any other type the value stays as it was passed.
    switch (type) {
        case 1:
        case 7: {
            int32_t v = 0;
            if (row->GetInt(index, v, isNull)) value = v;
            break;
        }
        case 3: {
            std::string v;
            if (row->GetText(index, v, isNull)) value = QString::fromStdString(kiv::cp1251ToString(v));
            break;
        }
        case 4:
        case 5: {
            double v = 0;
            if (row->GetDateTime(index, v, isNull)) value = kiv::VarFromDateTime(v);
            break;
        }
        case 2:
        case 6:
        case -1: {
            double v = 0;
            if (row->GetDouble(index, v, isNull)) value = v;
            break;
        }
        default: break;
    }
    if (isNull) value = QVariant();
    return true;
}

// Adds a pair of kind and date to LastRepairArray for each row of the host's rowset that has both.
// A rowset that is missing or does not load in time adds nothing, and a row that cannot be read is
// skipped without ending the loop.
void TBpParameters::ReadLastRepairs(IBuildupSourceHost& host, const TBpLastRepairFieldPath& entry) {
    kiv::ComPtr<kiv::IDbRowset> rowset;
    kiv::ComPtr<kiv::IDatamodel> datamodel;
    if (!host.GetRowSet(entry.node, rowset.Put(), datamodel.Put()) || !rowset) return;
    if (!WaitLoaded(*rowset, entry.node)) return;
    // Paths of one step read each row where it is: moving the current row of a host's own rowset
    // would have the sources under it load again for every row. A longer path follows the links of
    // the current row.
    const bool inPlace = entry.repair_kind.path.size() == 1 && entry.repair_date.path.size() == 1;
    // Read after the wait: before the rowset is loaded the count would cover only the rows that
    // had arrived.
    const int32_t count = rowset->GetRowCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::ComPtr<kiv::IDbRow> row;
        if (inPlace) {
            if (!rowset->GetRow(i, row.Put(), nullptr) || !row) continue;
        } else {
            kiv::ComPtr<kiv::IError> error;
            rowset->SetCurrentRow(i, error.Put());
            if (kiv::IsError(error)) continue;
        }
        QVariant kind;
        // The kind has to be a double, which ReadAlongPath gives for the types 2, 6 and -1. This
        // also drops rows where the kind is null, since their value is empty.
        if (!ReadAlongPath(*rowset, datamodel.Get(), entry.repair_kind.path, kind, row.Get()) ||
            kiv::VarKind(kind) != kiv::TVarKind::Double)
            continue;
        QVariant date;
        if (!ReadAlongPath(*rowset, datamodel.Get(), entry.repair_date.path, date, row.Get())) continue;
        const kiv::TVarKind dateKind = kiv::VarKind(date);
        // The date may come as a date or as a plain number; VarNumber turns both into a double.
        // Texts and nulls are skipped.
        if (dateKind != kiv::TVarKind::Double && dateKind != kiv::TVarKind::Date) continue;
        LastRepairArray.push_back({kind.toDouble(), kiv::VarNumber(date)});
    }
}

// Loads the whole settings of the node into a temporary model for one name, so a caller with many
// forms does better to load them once. An unknown id gives an empty name.
std::string GetFormNameByID(kiv::IKivoraKernel* kernel, int32_t formId, double buildUpNodeId) {
    TBpParameters settings;
    settings.FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    settings.BuildUpNodeID = buildUpNodeId;
    settings.LoadParameters();
    // Searched from the end, so that of two forms with the same id the later one gives the name.
    for (int32_t i = settings.BpFormList.Count() - 1; i >= 0; --i)
        if (settings.BpFormList.GetItem(i).IDForm == formId) return FormName(settings.BpFormList.GetItem(i));
    return {};
}

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// Data tables and fields

namespace buildup {

namespace {

[[noreturn]] void FieldNotFound(const std::string& name) { throw EDatabaseError("Поле '" + name + "' не найдено"); }

// The link tag of the relation along which a table's rows belong to a build-up's item.
constexpr int32_t kBuildupLinkTag = 2001;

// The id of the row at index; 0 when the rowset gives no row there.
double RowIdAt(kiv::IDbRowset* rowset, int32_t index) {
    // The id comes from the row info that GetRow fills in; the row itself is let go at once. The
    // rowset's own current row does not move.
    kiv::ComPtr<kiv::IDbRow> row;
    kiv::TRowInfo info;
    if (!rowset || !rowset->GetRow(index, row.Put(), &info)) return 0;
    return info.id;
}

}  // namespace

TDataField::TDataField(kiv::ComPtr<kiv::IDbRowset> dataSet, int32_t fieldId, int32_t fieldNo, std::string fieldName,
                       int32_t dataType)
    : FDataSet(std::move(dataSet)),
      FFieldID(fieldId),
      FFieldName(std::move(fieldName)),
      FDataType(dataType),
      FFieldNo(fieldNo) {}

TDataField::~TDataField() {
    // A field that is deleted by itself leaves its list, so the list keeps no dangling pointer.
    // TDataFields::Clear takes the data set away first, and the field then skips this step.
    if (FDataSet && FFields) FFields->Remove(this);
}

// The row is the one at the index kept by the field list, which TDataTable::SetCurrent moves; the
// rowset's own current row plays no part. A field that is in no list has no row, and the getters
// then return their zero or an empty text.
kiv::ComPtr<kiv::IDbRow> TDataField::CurrentRow() {
    kiv::ComPtr<kiv::IDbRow> row;
    if (FDataSet && FFields) FDataSet->GetRow(FFields->CurrentRow(), row.Put(), nullptr);
    return row;
}

bool TDataField::GetAsBoolean() {
    int32_t value = 0;
    bool isNull = true;
    const kiv::ComPtr<kiv::IDbRow> row = CurrentRow();
    // Only the value 1 counts as true. Null, a missing row and any other number are false.
    return row && row->GetInt(FFieldNo, value, isNull) && !isNull && value == 1;
}

// Rounded as the floating-point unit rounds: to the nearest, a half to the even neighbour.
int64_t TDataField::GetAsCurrency() { return std::llrint(GetAsFloat() * 10000.0); }

double TDataField::GetAsDateTime() { return GetAsFloat(); }

double TDataField::GetAsFloat() {
    double value = 0;
    bool isNull = true;
    const kiv::ComPtr<kiv::IDbRow> row = CurrentRow();
    // A null and a missing row both come out as 0. Where 0 could be a real value, ask IsNull
    // first.
    return row && row->GetDouble(FFieldNo, value, isNull) && !isNull ? value : 0;
}

int32_t TDataField::GetAsInteger() {
    int32_t value = 0;
    bool isNull = true;
    const kiv::ComPtr<kiv::IDbRow> row = CurrentRow();
    return row && row->GetInt(FFieldNo, value, isNull) && !isNull ? value : 0;
}

std::string TDataField::GetAsString() {
    std::u16string value;
    bool isNull = true;
    const kiv::ComPtr<kiv::IDbRow> row = CurrentRow();
    return row && row->GetWideString(FFieldNo, value, isNull) && !isNull ? kiv::platform::Utf16ToUtf8(value)
                                                                         : std::string();
}

QVariant TDataField::GetAsVariant() { return QVariant(0); }

int32_t TDataField::GetFieldNo() { return FFieldNo; }

bool TDataField::GetIsNull() {
    std::string text;
    bool isNull = false;
    const kiv::ComPtr<kiv::IDbRow> row = CurrentRow();
    // True needs a row whose field was read and is null. With no row the answer is false, although
    // the getters give nothing either, so test for the end of the table separately. The field is
    // read as text whatever its type.
    return row && row->GetText(FFieldNo, text, isNull) && isNull;
}

int32_t TDataField::GetSize() { return FSize; }

double TDataField::RowId() {
    double id = 0;
    if (const kiv::ComPtr<kiv::IDbRow> row = CurrentRow()) row->GetID(id);
    return id;
}

// The calculator only reads: the setters are there for the dataset shape and change nothing.
void TDataField::SetAsBoolean(bool) {}
void TDataField::SetAsCurrency(int64_t value) { SetAsFloat(static_cast<double>(value) / 10000.0); }
void TDataField::SetAsDateTime(double value) { SetAsFloat(value); }
void TDataField::SetAsFloat(double) {}
void TDataField::SetAsInteger(int32_t) {}
void TDataField::SetAsString(const std::string&) {}
void TDataField::SetAsVariant(const QVariant&) {}
void TDataField::SetDataSet(kiv::ComPtr<kiv::IDbRowset> value) { FDataSet = std::move(value); }
void TDataField::SetSize(int32_t value) { FSize = value; }
void TDataField::SetFieldType(int32_t) {}

TDataFields::TDataFields(kiv::ComPtr<kiv::IDbRowset> dataSet) : FDataSet(std::move(dataSet)) {}

TDataFields::~TDataFields() { Clear(); }

// The list takes the field over: Clear and the destructor delete it. The back pointer is what lets
// the field find the current row.
void TDataFields::Add(TDataField* field) {
    FList.push_back(field);
    field->FFields = this;
}

// Takes the field out without deleting it; from then on it belongs to the caller. A field that is
// not in the list is left alone.
void TDataFields::Remove(TDataField* field) {
    const auto it = std::find(FList.begin(), FList.end(), field);
    if (it == FList.end()) return;
    FList.erase(it);
    field->FFields = nullptr;
}

void TDataFields::Clear() {
    // Without its data set a field does not take itself out of the list again.
    while (!FList.empty()) {
        TDataField* field = FList.back();
        FList.pop_back();
        field->FDataSet = nullptr;
        delete field;
    }
}

// at() checks the range, so a bad index raises std::out_of_range. A negative one turns into a huge
// number in the cast and raises too.
TDataField* TDataFields::GetField(int32_t index) const { return FList.at(static_cast<size_t>(index)); }

int32_t TDataFields::IndexOf(const TDataField* field) const {
    const auto it = std::find(FList.begin(), FList.end(), field);
    return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

// Searches by the field's id in the table. FieldByNumber searches by the column's position in the
// rowset, and the two numbers are in general different.
TDataField* TDataFields::FindField(int32_t AFieldID) const {
    for (TDataField* f : FList)
        if (f->FFieldID == AFieldID) return f;
    return nullptr;
}

TDataField* TDataFields::FieldByNumber(int32_t FieldNo) const {
    for (TDataField* f : FList)
        if (f->FFieldNo == FieldNo) return f;
    return nullptr;
}

// Like FindField, but an absent field raises instead of giving null, so the result can be used
// without a check. It knows the fields already in the list, whereas TDataTable::FieldByID also
// makes new ones.
TDataField* TDataFields::FieldByID(int32_t AFieldID) const {
    if (TDataField* f = FindField(AFieldID)) return f;
    FieldNotFound(std::to_string(AFieldID));
}

TDataTable::TDataTable(double BuildUpNodeID, double auditEventID, kiv::IKivoraKernel* aKernel) : kernel(aKernel) {
    const kiv::ComPtr<kiv::IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    if (!session) throw kiv::Exception("the kernel gives no session to read the build-up's tables through");
    const std::string description = kiv::StringToAnsi("Модель данных наработки");
    // The text is passed as a bare pointer, so the converted string has to live in a variable
    // until the call is over. Each table has a datamodel of its own.
    session->CreateDatamodel(BuildUpNodeID, description.c_str(), auditEventID, Datamodel.Put());
    if (!Datamodel) throw kiv::Exception("the session made no datamodel for the build-up's tables");
    Datamodel->SetFlags(1);
}

// The fields go before the rowset they read, the datamodel last: its sources hold it no longer.
TDataTable::~TDataTable() {
    FFields.reset();
    DbRowsetSorting = nullptr;
    FRowset = nullptr;
    DataSelector = nullptr;
    Error = nullptr;
    Datamodel = nullptr;
}

void TDataTable::Open(double ATableID, int32_t parent_uid) {
    directory_ = false;
    kiv::ComPtr<kiv::IDbRowset> rowset;
    Error = nullptr;
    Datamodel->CreateTableDataSource(ATableID, 0, parent_uid, 1, rowset.Put(), Error.Put());
    kiv::CheckError(Error);
    StartRowset(std::move(rowset), ATableID);
}

// The flag is set after Open because Open clears it. It lets LocateRowID keep an index of the row
// ids, which suits a table that is searched many times.
void TDataTable::OpenDirectory(double ATableID, int32_t parent_uid) {
    Open(ATableID, parent_uid);
    directory_ = true;
}

// The common end of opening. The rowset and the table id are set first because ApplySort uses
// both, the datamodel is activated next, and the cursor comes last since it counts the rows. On an
// empty rowset the state of the table is not touched.
void TDataTable::StartRowset(kiv::ComPtr<kiv::IDbRowset> rowset, double tableId) {
    if (!rowset) throw kiv::Exception("the datamodel gave no rowset for the table " + NodeText(tableId));
    FRowset = std::move(rowset);
    TableID = tableId;
    ApplySort();
    Error = nullptr;
    Datamodel->SetActive(true, Error.Put());
    kiv::CheckError(Error);
    ResetCursor();
}

// The old field list goes with the fields in it, so pointers from FieldByID do not survive an
// opening. TMovementTable::Open takes its four fields after StartRowset for this reason. For a
// table with rows the flags are set by First, which begins a loop.
void TDataTable::ResetCursor() {
    FFields = std::make_unique<TDataFields>(FRowset);
    rowIndex_.reset();
    FCurrentRecord = 0;
    if (GetRecordCount() == 0) FBOF = FEOF = true;
}

void TDataTable::ApplySort() {
    DbRowsetSorting = FRowset.As<kiv::IDbRowsetSorting>();
    if (!DbRowsetSorting) throw kiv::Exception("the rowset of the table " + NodeText(TableID) + " cannot be sorted");
    Error = nullptr;
    // The first sort field is the main key and the later ones break ties. Without fields the
    // rowset gets its default order.
    if (SortFields.empty()) {
        DbRowsetSorting->SetDefaultSort(Error.Put());
    } else {
        std::vector<kiv::TSortFieldInfo> items(SortFields.size());
        for (size_t i = 0; i < SortFields.size(); ++i) items[i] = {0, SortFields[i], true};
        DbRowsetSorting->SetSort(items.data(), static_cast<int32_t>(items.size()), Error.Put());
    }
    kiv::CheckError(Error);
}

int32_t TDataTable::ResolveLink(double ATableID, double ParentTableID, int32_t data_link) {
    // The values 0 to 4 are not taken as link ids but replaced, if possible, by the id of the link
    // that carries the build-up tag. So 2 becomes 57 when link 57 has the tag, and stays 2 when no
    // link has it or there is no metadata. A value outside that range is used as it is.
    if (data_link < 0 || data_link > 4) return data_link;
    const kiv::ComPtr<kiv::ITableFactory> factory = TableFactoryOf(kernel.Get());
    kiv::ComPtr<kiv::ITableMetadata> metadata;
    if (factory) factory->GetTableMetadata(metadata.Put(), ParentTableID);
    if (!metadata) return data_link;
    kiv::TLinkDescriptorDynArray links;
    metadata->GetLinksTo(links, ATableID);
    for (const kiv::TLinkDescriptor& link : links)
        if (std::find(link.tags.begin(), link.tags.end(), kBuildupLinkTag) != link.tags.end()) return link.id;
    return data_link;
}

void TDataTable::Select(double ParentTableID, double ParentRowID, int32_t link) {
    Error = nullptr;
    // The links 0 and 1 select the elements of the parent row; any other number is the id of a
    // link, and the rows linked through it are selected.
    if (link != 0 && link != 1)
        DataSelector->SelectLinkedRows(ParentTableID, ParentRowID, link, Error.Put());
    else
        DataSelector->SelectElements(ParentTableID, ParentRowID, Error.Put());
    kiv::CheckError(Error);
}

// Opens the rows of a table that belong to one parent row. The selector makes the rowset, the sort
// is set, and only then are the rows selected. The selector is kept so that ReOpenElements can
// choose another parent without building all this again.
void TDataTable::OpenElements(double ATableID, double ParentTableID, double ParentRowID, int32_t data_link) {
    directory_ = false;
    DataSelector = nullptr;
    Datamodel->CreateFlexibleDataSource(DataSelector.Put());
    if (!DataSelector)
        throw kiv::Exception("the datamodel made no flexible source for the table " + NodeText(ATableID));
    kiv::ComPtr<kiv::IDbRowset> rowset;
    Error = nullptr;
    DataSelector->SetTable(ATableID, rowset.Put(), Error.Put());
    kiv::CheckError(Error);
    if (!rowset) throw kiv::Exception("the datamodel gave no rowset for the table " + NodeText(ATableID));
    FRowset = std::move(rowset);
    TableID = ATableID;
    ApplySort();
    Select(ParentTableID, ParentRowID, ResolveLink(ATableID, ParentTableID, data_link));
    ResetCursor();
}

// Only the selection changes: the rowset, the sort and the field list stay, so field pointers
// taken before remain valid. The row index is dropped because it describes the rows of the old
// parent.
void TDataTable::ReOpenElements(double ParentTableID, double ParentRowID, int32_t data_link) {
    if (!DataSelector) throw kiv::Exception("the table has no element selection to open again");
    Select(ParentTableID, ParentRowID, data_link);
    rowIndex_.reset();
    SetCurrent(0);
    if (GetRecordCount() == 0) FBOF = FEOF = true;
}

// The table's index and that of its fields have to move together, so every move goes through here.
// Setting FCurrentRecord alone would leave the fields reading the old row.
void TDataTable::SetCurrent(int32_t index) {
    FCurrentRecord = index;
    if (FFields) FFields->SetCurrentRow(index);
}

// On an empty table both flags become true, and a loop "First; until Eof; Next" does not run at
// all.
void TDataTable::First() {
    SetCurrent(0);
    FBOF = FEOF = GetRecordCount() == 0;
}

// Past the last row the cursor stays on it and only the end flag changes. With three rows, the
// step from 1 goes to 2 without the flag, and the next one stays on 2 and sets it. That is why a
// loop handles the last row before it ends.
void TDataTable::Next() {
    const int32_t count = GetRecordCount();
    if (FCurrentRecord + 1 >= count) {
        SetCurrent(std::max(count - 1, 0));
        FEOF = true;
    } else {
        SetCurrent(FCurrentRecord + 1);
    }
    FBOF = false;
}

// The mirror of Next: before the first row the cursor stays on 0 and the beginning flag is set.
// Stepping back always clears the end flag.
void TDataTable::Prior() {
    if (FCurrentRecord - 1 < 0) {
        SetCurrent(0);
        FBOF = true;
    } else {
        SetCurrent(FCurrentRecord - 1);
        FBOF = false;
    }
    FEOF = false;
}

void TDataTable::Last() {
    const int32_t count = GetRecordCount();
    SetCurrent(std::max(count - 1, 0));
    // Standing on the last row is not the end: with rows in the table FEOF is false here and
    // becomes true with the next step. LocateRowID therefore sets it itself after a failed search.
    FBOF = FEOF = count == 0;
}

void TDataTable::SetRowIndex(int32_t value) { SetCurrent(std::clamp(value, 0, std::max(GetRecordCount() - 1, 0))); }

int32_t TDataTable::GetRecordCount() { return FRowset ? FRowset->GetRowCount() : 0; }

double TDataTable::GetRowID() { return RowIdAt(FRowset.Get(), FCurrentRecord); }

// The order of the calls is the order of the keys. A change takes effect at the next opening,
// where ApplySort reads the list; an open rowset stays as it is.
void TDataTable::AddSortField(int32_t FieldID) { SortFields.push_back(FieldID); }

void TDataTable::DelSortField(int32_t FieldID) {
    const auto it = std::find(SortFields.begin(), SortFields.end(), FieldID);
    if (it != SortFields.end()) SortFields.erase(it);
}

void TDataTable::ClearSort() { SortFields.clear(); }

TDataField* TDataTable::FindField(int32_t AFieldID) { return FFields ? FFields->FindField(AFieldID) : nullptr; }

// Fields are made on demand: the first request for an id creates the field and later ones return
// the same object. The column position i is found by going through the metadata and is what the
// field reads by. The list owns the field. An id the table does not have raises.
TDataField* TDataTable::FieldByID(int32_t AFieldID) {
    if (TDataField* field = FindField(AFieldID)) return field;
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    if (FRowset) FRowset->GetMetadata(metadata.Put());
    const int32_t count = metadata ? metadata->GetFieldCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        metadata->GetFieldID(i, id);
        if (id != AFieldID) continue;
        std::string code;
        metadata->GetFieldCode(i, code);
        auto* field = new TDataField(FRowset, AFieldID, i, code, metadata->GetFieldType(i));
        FFields->Add(field);
        return field;
    }
    std::string code;
    if (metadata) {
        int32_t index = -1;
        metadata->IndexOfFieldID(AFieldID, index);
        if (index >= 0) metadata->GetFieldCode(index, code);
    }
    FieldNotFound(kiv::AnsiToString(code));
}

// Names in the metadata are in the ANSI code page and are converted before comparing; the first
// match wins. An unknown name ends in FieldByID(0), which raises unless the table has a field with
// the id 0.
TDataField* TDataTable::FieldByName(const std::string& AFieldName) {
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    if (FRowset) FRowset->GetMetadata(metadata.Put());
    const int32_t count = metadata ? metadata->GetFieldCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        metadata->GetFieldName(i, name);
        if (kiv::AnsiToString(name) != AFieldName) continue;
        int32_t id = 0;
        metadata->GetFieldID(i, id);
        return FieldByID(id);
    }
    return FieldByID(0);
}

// Counts the fields requested so far, not the columns of the table, since FieldByID makes them one
// at a time.
int32_t TDataTable::GetFieldCount() const { return FFields ? FFields->GetCount() : 0; }

// Moves the cursor to the row with this id. An ordinary table is scanned from the first row. A
// directory builds an index from id to position at the first search, and later searches need no
// scan; the index lives until the table is opened again, so it relies on the rows staying as they
// are. After a failed search the cursor is at the end, not where it was.
bool TDataTable::LocateRowID(double rowId) {
    if (!directory_) {
        for (First(); !FEOF; Next())
            if (GetRowID() == rowId) return true;
        return false;
    }
    if (!rowIndex_) {
        // The first row of an id wins, as it does for the scan.
        rowIndex_.emplace();
        const int32_t count = GetRecordCount();
        rowIndex_->reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) rowIndex_->try_emplace(RowIdAt(FRowset.Get(), i), i);
    }
    const auto it = rowIndex_->find(rowId);
    if (it != rowIndex_->end()) {
        SetCurrent(it->second);
        FBOF = FEOF = false;
        return true;
    }
    // Where a scan that ran through ends.
    Last();
    FEOF = true;
    return false;
}

// Moves the table's cursor as a side effect. An id that is not there gives an empty text, whereas
// an unknown field raises.
std::string GetRowTextByID(TDataTable& table, int32_t fieldId, double rowId) {
    return table.LocateRowID(rowId) ? table.FieldByID(fieldId)->AsString() : std::string();
}

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// Movement tables and their cache

namespace buildup {

// The condition takes a detour: the kernel's builder turns it into bytes, and the session's search
// object loads those bytes. Every missing part raises, so the result is never null; what is used
// for the message alone.
kiv::ComPtr<kiv::ISearchConditions> FieldEqualsSearch(kiv::IKivoraKernel* kernel, double table, int32_t fieldId,
                                                      const QVariant& value, const char* what) {
    const kiv::ComPtr<kiv::IDatamodelFactory> factory =
        kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel, "datamodel");
    if (!factory) throw kiv::Exception(ComponentUnavailableText("datamodel"));
    kiv::ComPtr<kiv::ISearchBuilder> builder;
    factory->CreateSearchBuilder(builder);
    if (!builder) throw kiv::Exception("the datamodel component made no search builder");
    builder->SetTable(table);
    builder->AddCondition({1, fieldId}, 1, value);
    std::vector<uint8_t> data;
    builder->GetSearchData(data);
    const kiv::ComPtr<kiv::IKivoraSession> session = kernel->GetKivoraSession();
    kiv::ComPtr<kiv::ISearchConditions> search;
    if (session) session->CreateSearchConditions(search.Put());
    if (!search) throw kiv::Exception(std::string("the session made no search conditions for ") + what);
    kiv::ComPtr<kiv::IError> error;
    search->Load(data, error.Put());
    kiv::CheckError(error);
    return search;
}

void TMovementTable::Open(kiv::IKivoraKernel* aKernel, const TMovement& movement, double item_id) {
    // An incomplete setting would mean field ids of 0 below. Callers test IsEmpty first, as
    // TMovementTableCache::Get does.
    KIV_ASSERT_MSG(!movement.IsEmpty(), "a movement table opens only on complete movement settings");
    const kiv::ComPtr<kiv::ISearchConditions> search =
        FieldEqualsSearch(aKernel, movement.m_table, movement.m_item, QVariant(item_id), "the movements");
    kiv::ComPtr<kiv::IDbRowset> rowset;
    Datamodel->CreateSearchDataSource(search.Get(), rowset.Put());
    // The rows have to come in the order of their mounting dates, since FindFirstData and NextData
    // go through them once from front to back. The test keeps the key from being added again when
    // the table is reopened, and it has to happen before StartRowset applies the sort.
    if (std::find(SortFields.begin(), SortFields.end(), movement.m_mounting) == SortFields.end())
        AddSortField(movement.m_mounting);
    StartRowset(std::move(rowset), movement.m_table);
    Mounting = FieldByID(movement.m_mounting);
    Demounting = FieldByID(movement.m_demounting);
    Item = FieldByID(movement.m_item);
    Owner = FieldByID(movement.m_owner);
}

// A movement needs its mounting date and its owner. A missing demounting date is allowed and means
// that the item is still mounted.
bool TMovementTable::Usable() { return !Mounting->IsNull() && !Owner->IsNull(); }

// Finds the first movement that reaches into the period or, if there is none, the last one that
// ended before it. For the period 100 to 200, the rows 10-50, 60-90 and 80-150 give 80-150, and
// the first two alone give 60-90. The dates are not cut to the period. An open movement ends at
// periodEnd. The result is false when no row fits, and the outputs are then untouched.
bool TMovementTable::FindFirstData(double periodStart, double periodEnd, double& aStart, double& aEnd,
                                   double& ownerRecID) {
    double s = 0, e = 0, o = 0;
    for (First(); !Eof(); Next()) {
        if (!Usable()) continue;
        const double m = Mounting->AsDateTime();
        const double d = Demounting->IsNull() ? periodEnd : Demounting->AsDateTime();
        if (m > d || m > periodEnd) continue;
        if (s != 0 && m != periodStart && m < s) continue;
        s = m;
        e = d;
        o = Owner->AsFloat();
        // A row that ended before the period may still give way to a later one.
        if (periodStart == 0 || m >= periodStart || d >= periodStart) break;
    }
    if (s == 0) return false;
    aStart = s;
    aEnd = e;
    ownerRecID = o;
    return true;
}

// Gives the next movement cut to the period, going on from the cursor, so the caller sets the
// cursor first. For the period 100 to 200, a row 80-150 gives 100-150, and a row from 150 without
// an end gives 150-200 with closed false.
bool TMovementTable::NextData(double periodStart, double periodEnd, double& aStart, double& aEnd, bool& closed,
                              double& ownerRecID) {
    closed = false;
    for (; !Eof(); Next()) {
        if (!Usable()) continue;
        const double s = std::max(Mounting->AsDateTime(), periodStart);
        closed = !Demounting->IsNull();
        const double e = std::min(closed ? Demounting->AsDateTime() : periodEnd, periodEnd);
        if (s > e || s > periodEnd) {
            // A row outside the period still leaves its end in aEnd. For the period 100 to 200 a
            // row 10-50 gives the start 100 and the end 50, is skipped and sets aEnd to 50. If no
            // row follows, the code after the loop raises that to 100, so the caller never gets an
            // end before the period.
            aEnd = e;
            continue;
        }
        aStart = s;
        aEnd = e;
        ownerRecID = Owner->AsFloat();
        // The cursor moves on so that the next call does not find the same row again. The owner
        // has to be read before this, because the fields read the row the cursor stands on.
        Next();
        return true;
    }
    if (closed && aEnd < periodStart) aEnd = periodStart;
    return false;
}

// The movement settings are kept by pointer, so they must outlive the cache, and a change in them
// is seen by later calls of Get. Tables already opened are not affected by such a change.
void TMovementTableCache::Init(kiv::IKivoraKernel* aKernel, double aAuditEventId, const TMovement* aMovement,
                               double aNodeID) {
    kernel = kiv::ComPtr<kiv::IKivoraKernel>(aKernel);
    auditEventId = aAuditEventId;
    movement = aMovement;
    nodeID = aNodeID;
}

TMovementTable* TMovementTableCache::Get(double rowID) {
    // Without complete movement settings there is no table, and nothing is cached, so the answer
    // can change once they are filled in.
    if (!movement || movement->IsEmpty()) return nullptr;
    for (const std::unique_ptr<TMovementCache>& entry : items_)
        if (entry->rowID == rowID) return entry->table.get();
    auto entry = std::make_unique<TMovementCache>();
    entry->rowID = rowID;
    // The entry joins the list only after the table was opened. If opening raises, nothing is kept
    // and the next call tries again.
    entry->table = std::make_unique<TMovementTable>(nodeID, auditEventId, kernel.Get());
    entry->table->Open(kernel.Get(), *movement, rowID);
    // An item without movements is remembered as an entry with a null table. The loop above then
    // answers null at once, and the search is not sent again for that item.
    if (entry->table->RecordCount() == 0) entry->table.reset();
    items_.push_back(std::move(entry));
    return items_.back()->table.get();
}

}  // namespace buildup
