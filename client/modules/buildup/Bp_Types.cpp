/*
 * Moves the build-up settings between memory and tagged byte streams, and tells the property
 * inspector what to call, filter, hide or highlight. Objects with their own tag numbers are
 * written to a scratch stream and embedded as one nested item, so equal tag numbers in parent and
 * child never meet. Loading mirrors this: loops pass over tags they do not know, and items missing
 * from the stream leave members as they were. Setters that change a table or node also drop the
 * field choices that depended on it, while loading writes the members directly and skips that
 * reset. Parameter maps, inspector wrappers and the repair span's table are made or looked up only
 * when first asked for.
 */
#include "modules/buildup/Bp_Types.h"

#include <algorithm>
#include <cmath>

#include "rtl/core/nodes/core_consts.h"

namespace buildup {

namespace {

// The inspector's editors read and write the properties as their bases: the field editor takes
// the object's table from its TableID and writes the picked field id.
[[maybe_unused]] const bool kPropertyTypesRegistered = [] {
    // The lambda exists for its side effect: the registrations run when this unit's static objects
    // are initialised, and the constant merely gives them a place to run from. Nothing reads its
    // value, hence the maybe_unused mark.
    kiv::RegisterDistinctType<TBpFieldID>();
    kiv::RegisterDistinctType<TTableNodeID>();
    kiv::RegisterDistinctType<TDataLink>();
    kiv::RegisterDistinctType<kiv::TDesignMetatreeNodeID>();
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
    // The object goes to a writer of its own first, because the outer stream takes it as one
    // complete item.
    TMemoryTaggedWriter scratch;
    store(scratch);
    writer.PutStream(scratch);
}

// The object stored by store, as an empty item tag and one nested item, when it wrote anything.
template <class F>
void PutNestedAsIfAny(TTaggedWriter& writer, kiv::TBinTag tag, F&& store) {
    TMemoryTaggedWriter scratch;
    store(scratch);
    // An object that wrote nothing leaves neither the tag nor a stream behind, so on loading its
    // owner never enters the case for that tag and the member keeps the value it had.
    writer.PutNonEmptyStreamAs(tag, scratch);
}

void Translate(kiv::TTranslationArray& out, std::initializer_list<kiv::TTranslationItem> items) {
    out.insert(out.end(), items.begin(), items.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Field paths

void TBpTableFieldPath::Store(TTaggedWriter& writer) const {
    // Each step is an empty marker 1, a node reference and the field id under tag 2. A path
    // through field 3 of table 12 and then field 5 of table 40 becomes: 1, ref 12, 2:3, 1, ref 40,
    // 2:5. The order is fixed, since Load reads the reference and the field id straight after the
    // marker.
    for (const kiv::TFieldPathItem& step : path) {
        writer.PutEmpty(1);
        writer.PutNodeRef(step.table_id);
        writer.PutInt(2, step.field_id);
    }
}

void TBpTableFieldPath::StoreAs(kiv::TBinTag tag, TTaggedWriter& writer) const {
    PutNestedAsIfAny(writer, tag, [this](TTaggedWriter& w) { Store(w); });
}

// Steps are appended to whatever the path already holds, so loading into a filled path lengthens
// it instead of replacing it.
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

void TBpFieldPath::Load(TTaggedReader& reader) {
    fields.Load(reader);
    // The node is not stored on its own; it is derived from the path's first table, so it has to
    // be set after the fields are read.
    node = fields.FirstTable();
}

void TBpFieldPath::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"FieldPath", "Поле"}, {"Table", "Источник данных"}});
}

void TBpFieldPath::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Name" || propName == "Tag") options.flags = kPropHidden;
}

// Every path is written, an empty one included, as marker 1 followed by a nested stream. This
// keeps the number and order of the entries the same after loading.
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
        // The entry joins the list before its content is read, so if the nested read fails, the
        // list keeps an entry with the steps read up to then.
        AddPath()->Load(*nested);
    }
}

// The tag selects which of the two paths is written: 2 is the repair kind, 3 the repair date. Any
// other tag writes nothing. Load uses the same pairing, so the two must change together.
void TBpLastRepairFieldPath::Store(kiv::TBinTag tag, TTaggedWriter& writer) const {
    if (tag == 2) repair_kind.Store(writer);
    if (tag == 3) repair_date.Store(writer);
}

void TBpLastRepairFieldPath::Load(kiv::TBinTag tag, TTaggedReader& reader) {
    if (tag == 2) repair_kind.Load(reader);
    if (tag == 3) repair_date.Load(reader);
    // This runs after each of the two paths, so the node settles once both are in. The kind's
    // table wins when there is one. With an empty kind and a date path starting in table 12, the
    // node is 12; if the kind path starts in table 40, it is 40 whatever the date path says.
    node = repair_kind.IsEmpty() ? repair_date.FirstTable() : repair_kind.FirstTable();
}

void TBpLastRepairFieldPath::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"RepairKind", "Вид ремонта"}, {"RepairDate", "Дата ремонта"}, {"Table", "Источник данных"}});
}

void TBpLastRepairFieldPathList::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TBpLastRepairFieldPath* entry = Get(i);
        writer.PutEmpty(1);
        // Both paths are written even when empty, 2 before 3. One entry is therefore always 1, 2,
        // stream, 3, stream.
        for (const kiv::TBinTag tag : {kiv::TBinTag{2}, kiv::TBinTag{3}}) {
            writer.PutEmpty(tag);
            PutNested(writer, [&](TTaggedWriter& w) { entry->Store(tag, w); });
        }
    }
}

void TBpLastRepairFieldPathList::Load(TTaggedReader& reader) {
    TBpLastRepairFieldPath* current = nullptr;
    while (reader.Next()) {
        const kiv::TBinTag tag = reader.CurrentTag();
        if (tag == 1) {
            // Marker 1 opens a new entry, and the paths that follow belong to it until the next
            // marker 1. Entries are told apart by this order alone.
            current = AddRepair();
        } else if (tag == 2 || tag == 3) {
            KIV_ASSERT_MSG(current != nullptr, "a last-repair path before its entry");
            // The nested reader is a temporary that lives until the end of this statement, which
            // is long enough for the path to be read from it.
            current->Load(tag, *ReadMarkedStream(reader));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Search methods and equipment tables

kiv::ISearchParamMap* TBpSearchMethod::GetSearchParams() {
    // The map can only be created by the data model, so the model must be set before this is
    // called. Store checks for it first and falls back to the raw bytes.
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
    // The member keeps ownership; the caller gets a plain pointer that is valid as long as this
    // object holds the map.
    return FSearchParams.Get();
}

void TBpSearchMethod::Store(TTaggedWriter& writer) {
    writer.PutDoubleIf(3, FTable, 0);
    writer.PutIntIf(4, FLink, 0);
    writer.PutDoubleIf(5, FSearch, 0);
    // With a data model the parameters are written from the live map, which is built here from the
    // loaded bytes if nobody has asked for it yet. Without a model or a map, the loaded bytes are
    // written back unchanged, so a method can be loaded and saved without ever interpreting its
    // parameters.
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
            case 3:
                FTable = reader.GetDouble();
                break;
            case 4:
                FLink = reader.GetInt();
                break;
            case 5:
                FSearch = reader.GetDouble();
                break;
            case 6:
                reader.Skip();
                // The parameters are only kept as bytes here, because interpreting them needs the
                // data model, which loading does not require. The flag beside them tells an empty
                // block that was present from no block at all; without it Store could not repeat
                // the former.
                FSearchParamsContent = reader.GetBytes(TagStream);
                FHasSearchParams = true;
                break;
            default:
                break;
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

std::unique_ptr<TBpSearchMethod> TBpSearchMethodList::MakeItem() {
    auto method = std::make_unique<TBpSearchMethod>();
    method->FBpSearchMethodList = this;
    // The method receives the list's data model as it is at this moment, so the list should have
    // its model before items are made.
    method->SetDataModel(DataModel.Get());
    return method;
}

void TBpFieldValues::SetDataField(kiv::TDesignTableFieldID fieldId) {
    field_id = fieldId.value;
    // The values were picked for the previous field and mean nothing in another one. They are
    // cleared even when the same field is set again.
    values.clear();
}

TBpValues* TBpFieldValues::GetFieldValues() {
    if (!bp_values) bp_values = std::make_unique<TBpValues>();
    // The wrapper is created once, but its content is refreshed from the values on each call.
    // Changes made to the wrapper alone are lost at the next call.
    bp_values->values = values;
    return bp_values.get();
}

kiv::ComPtr<kiv::IDesignDatasource> TBpFieldValues::DataSource() const {
    kiv::ComPtr<kiv::IDesignDatasource> source;
    // Returns an empty pointer when there is no table entry, which is the case until
    // TBpSearchMethodOffOn::Init has run, or when the entry's search list has no data model.
    if (!table_info) return source;
    const kiv::ComPtr<kiv::IDesignDatamodel>& dataModel = table_info->SearchMethodList()->DataModel;
    if (dataModel) dataModel->GetDatasource(1, source);
    return source;
}

kiv::IUnknown* TBpFieldValues::DataSourceUnknown() {
    // The source is held in a member because the pointer handed out carries no reference of its
    // own; with a local variable the reference would be released on return. The next call replaces
    // it.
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

void TBpSearchMethodOffOn::Init(TBpTableInfoList* list, TBpTableInfo* entry) {
    FTableInfoList = list;
    field_values->table_info = entry;
}

void TBpSearchMethodOffOn::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Link", "Связь"}, {"FieldValues", "Признак включений/отключений"}});
}

TBpTableInfo::TBpTableInfo()
    : FSearchMethodList(std::make_unique<TBpSearchMethodList>()),
      FSearchMethodOffOn(std::make_unique<TBpSearchMethodOffOn>()) {}

// Entries are held through unique_ptr, so the returned pointer stays good when the list grows.
TBpTableInfo* TBpTableInfoList::Add() { return items_.emplace_back(std::make_unique<TBpTableInfo>()).get(); }

// An index outside the list gives null here, whereas TEventMap::Get asserts on one.
TBpTableInfo* TBpTableInfoList::GetItem(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

// ---------------------------------------------------------------------------------------------
// Event map

std::string WorkStateCaption(TWorkState state) {
    // The state's number is the index, so the captions must stay in the order of TWorkState. State
    // 1 gives "Включение", state 8 the last caption, and 9 or more an empty text, as state 0 does.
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

TDesingEventMapItem* TEventMapItem::GetEventMap() {
    if (!design_map) design_map = std::make_unique<TDesingEventMapItem>(this);
    return design_map.get();
}

void TEventMapItem::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"EventCalc", "Расчетное событие"}, {"EventMap", "События из справочника"}});
}

void TEventMapItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    // An empty property name stands for the item as a whole, which is highlighted as long as no
    // directory row is assigned to it.
    if (propName.empty() && map.empty()) options.flags = kPropHighlighted;
    if (propName == "EventCalc") options.flags = 8;
    if (propName == "BpParams") options.flags = kPropHidden;
}

TWorkStates DefaultEventMapStates() {
    TWorkStates states;
    for (const TWorkState s : {wsWork, wsRepair, wsReserv, wsNotInterrupted}) states.set(s);
    return states;
}

void TEventMap::Init(TWorkStates states) {
    // Items are added in ascending order of state, and that order decides which item the lookups
    // find first. Each item receives params as it is now, so params must be set beforehand. A
    // second call would add the states again.
    for (size_t s = 0; s < states.size(); ++s)
        if (states.test(s)) items_.push_back(std::make_unique<TEventMapItem>(static_cast<TWorkState>(s), params));
}

TEventMapItem* TEventMap::Get(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

// The result says whether rows are mapped at all, not whether rowId was found; for that, look at
// event, which is -1 when nothing matches. If only the work state has rows, say row 5, then row 9
// gives true with -1, while a map without any rows gives false with -1. A row listed under two
// states goes to the earlier item.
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

// The reverse of GetEventCode. A state may have several rows, and the first one stands for all of
// them; 0 means the state has no item or its item has no rows.
double TEventMap::GetEventRowID(TWorkState code) const {
    for (const auto& item : items_)
        if (item->event == code) return item->map.empty() ? 0 : item->map.front();
    return 0;
}

// True only when each item has at least one row. A map with no items also counts as set up.
bool TEventMap::Setuped() const {
    return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return !item->map.empty(); });
}

void TEventMap::StoreAs(kiv::TBinTag tag, TTaggedWriter& writer) const {
    PutNestedAsIfAny(writer, tag, [this](TTaggedWriter& w) {
        for (const auto& item : items_) {
            if (item->map.empty()) continue;
            // The state is written once, and the rows after it belong to it until the next state.
            // A state numbered 2 with rows 5 and 9 becomes 1:2, 2:5, 2:9. States without rows are
            // left out, and a map with no rows at all writes nothing.
            w.PutInt(1, item->event);
            for (const double row : item->map) w.PutDouble(2, row);
        }
    });
}

void TEventMap::LoadAs(kiv::TBinTag tag, TTaggedReader& reader) {
    // Unlike the Load methods, which advance the reader themselves, this one expects the caller to
    // be standing on the item's tag already.
    KIV_ASSERT(reader.CurrentTag() == tag);
    const std::unique_ptr<TMemoryTaggedReader> nested = ReadMarkedStream(reader);
    TEventMapItem* current = nullptr;
    while (nested->Next()) {
        switch (nested->CurrentTag()) {
            case 1: {
                const auto state = static_cast<uint8_t>(nested->GetInt());
                const auto it = std::find_if(items_.begin(), items_.end(),
                                             [state](const auto& item) { return item->event == state; });
                // A state this map has no item for clears current, so its rows are passed over
                // instead of landing in the previous state's item.
                current = it == items_.end() ? nullptr : it->get();
                break;
            }
            case 2:
                if (current) current->map.push_back(nested->GetDouble());
                break;
            default:
                break;
        }
    }
}

int32_t TEventMap::Add(int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }
void TEventMap::DeleteAt(int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }
void TEventMap::MoveItem(int32_t, int32_t) { KIV_ASSERT_MSG(false, "the event map's items are fixed"); }

// ---------------------------------------------------------------------------------------------
// Movements, write-offs and the repair span

void TRepairMovement::SetTableID(kiv::TDesignMetatreeNodeID value) {
    // The three fields belong to the old table, so a different table resets them. Setting the same
    // table again keeps them.
    if (value.value != mTable) mRepair = mEndDate = mItem = 0;
    mTable = value.value;
}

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
            case 1:
                mTable = ReadMarkedNodeRef(reader);
                break;
            case 2:
                mRepair = reader.GetInt();
                break;
            case 3:
                mEndDate = reader.GetInt();
                break;
            case 4:
                mItem = reader.GetInt();
                break;
            default:
                break;
        }
    }
}

void TRepairMovement::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "TableID") nodeTypes = {kiv::NODE_TABLE};
}

void TRepairMovement::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations,
              {{"TableID", "Таблица"}, {"RepairID", "Вид ремонта"}, {"EndDate", "Дата выбытия"}, {"Item", "Оборудование"}});
}

void TRepairMovement::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "TableID") options.flags = kPropHighlighted;
}

TMovement::TMovement(QObject* owner) : TImplements(owner), m_repair(std::make_unique<TRepairMovement>()) {}

void TMovement::SetTableID(kiv::TDesignMetatreeNodeID value) {
    // Only the fields of the movement table are reset. The demounting search and the nested repair
    // movement refer to nodes of their own and stay.
    if (value.value != m_table) m_mounting = m_demounting = m_item = m_owner = 0;
    m_table = value.value;
}

// The table and all four of its fields are required. The demounting search and the repair movement
// do not count, so a movement without them is still complete.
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
    // The repair movement numbers its items from 1, just as this object does, so it needs a stream
    // of its own to keep the two apart.
    PutNestedAsIfAny(writer, 7, [this](TTaggedWriter& w) { m_repair->Store(w); });
}

void TMovement::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 1:
                m_table = ReadMarkedNodeRef(reader);
                break;
            case 2:
                m_mounting = reader.GetInt();
                break;
            case 3:
                m_demounting = reader.GetInt();
                break;
            case 4:
                m_item = reader.GetInt();
                break;
            case 5:
                m_owner = reader.GetInt();
                break;
            case 6:
                m_demountingFind = ReadMarkedNodeRef(reader);
                break;
            case 7:
                m_repair->Load(*ReadMarkedStream(reader));
                break;
            default:
                break;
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
    // A field without a table means nothing, so nothing is written. TWriteOffList::Store then
    // leaves out the whole entry: of three entries with the middle one lacking a table, two come
    // back, and the third moves up to index 1.
    if (mTable == 0) return;
    writer.PutNodeRefIf(2, mTable);
    writer.PutIntIf(3, mField, 0);
}

void TWriteOff::Load(TTaggedReader& reader) {
    while (reader.Next()) {
        switch (reader.CurrentTag()) {
            case 2:
                mTable = ReadMarkedNodeRef(reader);
                break;
            case 3:
                mField = reader.GetInt();
                break;
            default:
                break;
        }
    }
}

void TWriteOff::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& nodeTypes) {
    if (propName == "TableID") nodeTypes = {kiv::NODE_TABLE};
}

void TWriteOff::GetSupportedDataTypes(const std::string&, std::vector<int32_t>& types) { types = {4}; }

void TWriteOff::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"TableID", "Таблица"}, {"FieldID", "Поле"}});
}

void TWriteOffList::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < Count(); ++i) PutNestedAsIfAny(writer, 1, [&](TTaggedWriter& w) { Get(i)->Store(w); });
}

// The entries lie directly in the caller's stream with no wrapper or count, so the list ends at
// the first tag other than 1. The caller must therefore not store an item of its own with tag 1
// right behind the list.
void TWriteOffList::Load(TTaggedReader& reader) {
    while (reader.NextTag() == 1) Append()->Load(*ReadMarkedStream(reader));
    // The item that ended the list stays for the caller.
    if (reader.CurrentTag() != kiv::TagEof) reader.TagBack();
}

void TRepairSpan::SetFilterNode(kiv::TDesignMetatreeNodeID value) {
    // Everything below was chosen for or derived from the old node. The cached table is cleared
    // too, otherwise GetTable would keep answering for the previous node.
    if (value.value != mFilterNode) {
        mFilterParam = 0;
        mTableId = 0;
        nodeType = 0;
        mRepairKind.path.clear();
        mRepairPriority.path.clear();
    }
    mFilterNode = value.value;
}

double TRepairSpan::GetTable() {
    // The table is looked up through the kernel on first use and then remembered. A result of 0,
    // also given when the datamodel component is not available, is not treated as an answer, so
    // the next call tries again.
    if (mTableId == 0 && mFilterNode != 0) {
        const kiv::ComPtr<kiv::IDatamodelFactory> datamodel =
            kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel, "datamodel");
        if (datamodel) mTableId = datamodel->GetFilterNodeTable(nodeType, mFilterNode);
    }
    return mTableId;
}

void TRepairSpan::Store(TTaggedWriter& writer) const {
    // A disabled span writes nothing, even if its node and fields are filled in, so those choices
    // do not survive saving. This is also why no separate flag is stored: the presence of item 1
    // means enabled, and Load sets it from that.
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
            case 2:
                mFilterParam = reader.GetInt();
                break;
            case 3:
                mRepairKind.Load(*ReadMarkedStream(reader));
                break;
            case 4:
                mRepairPriority.Load(*ReadMarkedStream(reader));
                break;
            default:
                break;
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
    // The icons are chosen by field type codes 6 and 2, two of the codes that
    // GetSupportedDataTypes lists.
    if (propName == "RepairKind") options.image_index = kiv::getFieldTypeToImage(6);
    if (propName == "RepairPriority") options.image_index = kiv::getFieldTypeToImage(2);
}

}  // namespace buildup
