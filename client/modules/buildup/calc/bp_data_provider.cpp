/*
 * Fills the rowsets of a build-up node with calculated rows. A provider first reads the node's
 * content for the ids of the result table and its detail tables. At load it matches the given
 * rowset and its direct children to those ids, runs a TBpCalc for the parent row with default and
 * passed inputs, and writes each result with its details through the field maps of the settings.
 * The rowsets and the datamodel are shared state held only while a load runs, and the host
 * functions answer from them. GetRowsetProvider has to come before LoadRowsetData, because it
 * supplies the node and the ids.
 */
#include "modules/buildup/calc/bp_data_provider.h"

#include <memory>
#include <optional>
#include <utility>

#include "modules/buildup/calc/Bp_Calc.h"
#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

// ReadTableIds asks for the number behind a marker under this tag; the marker itself tells only
// which id follows.
constexpr kiv::TBinTag kTableRefTag = 151;

// The marker of each table id, in the order of the fields.
constexpr std::pair<kiv::TBinTag, double TBuildupTableIds::*> kTableMarkers[] = {
    {116, &TBuildupTableIds::buildup_data_id}, {117, &TBuildupTableIds::repair_detaile_id},
    {118, &TBuildupTableIds::stop_detaile_id}, {122, &TBuildupTableIds::ni_detail_id},
    {123, &TBuildupTableIds::ni_repair_id},    {124, &TBuildupTableIds::ni_reserv_id},
};

// The parameter numbers of a calculation's inputs.
enum : int32_t {
    kStartDateParam = 81,
    kEndDateParam = 82,
    kOnDateParam = 96,
};
// An input is taken only when its number and its type both fit, so a date number sent with the
// logical type changes nothing.
constexpr int32_t kDateType = 4, kLogicalType = 7;

// The logical inputs by number.
constexpr std::pair<int32_t, bool TBldupPropertyRec::*> kLogicalParams[] = {
    {83, &TBldupPropertyRec::bYears},
    {84, &TBldupPropertyRec::bQuarters},
    {85, &TBldupPropertyRec::bMonths},
    {86, &TBldupPropertyRec::bDecades},
    {87, &TBldupPropertyRec::bDays},
    {88, &TBldupPropertyRec::bLastRepairs},
    {89, &TBldupPropertyRec::bOperationStart},
    {97, &TBldupPropertyRec::DontShowWhole},
    {98, &TBldupPropertyRec::DayBeginning},
    {99, &TBldupPropertyRec::IsTimeEndDate},
    {100, &TBldupPropertyRec::IsIncludeTimeEndDate},
    {101, &TBldupPropertyRec::IsDaylightSavingTime},
};

// The totals of the failure line, in its order.
constexpr std::pair<bool TBldupPropertyRec::*, const char*> kTotalsNames[] = {
    {&TBldupPropertyRec::bYears, "по годам"},
    {&TBldupPropertyRec::bQuarters, "по кварталам"},
    {&TBldupPropertyRec::bMonths, "по месяцам"},
    {&TBldupPropertyRec::bDecades, "по декадам"},
    {&TBldupPropertyRec::bDays, "по дням"},
    {&TBldupPropertyRec::bLastRepairs, "от последних ремонтов"},
    {&TBldupPropertyRec::bOperationStart, "от начала эксплуатации"},
};

// The position of the period's name among the result values.
constexpr int32_t kPeriodNameCode = 0;

// One value a map item writes, by the row operation that writes it.
struct TMapValue {
    // The kind picks the setter in WriteValue. Everything but kText travels in number, and a
    // 32-bit integer survives the trip through double exactly.
    enum Kind { kText, kDateTime, kInteger, kDouble, kRowId } kind;
    double number = 0;
    std::string text;  // code page 1251
};
TMapValue DateTime(double v) { return {TMapValue::kDateTime, v, {}}; }
TMapValue Integer(int32_t v) { return {TMapValue::kInteger, static_cast<double>(v), {}}; }
TMapValue RowId(double v) { return {TMapValue::kRowId, v, {}}; }

// A duration of the result row's value list; none when the text does not read.
std::optional<TMapValue> DurationOf(const TBpRow& row, int32_t fieldId) {
    // The text comes from the row's value list by field id, not from DataRec. A row without a
    // value list goes through the same conversion with an empty text.
    const std::string text = row.VarData ? row.VarData->FieldByID(fieldId) : std::string();
    try {
        return DateTime(TextToDuration(text, false));
    } catch (const EBpTimeConvertError&) {
        // An empty result makes WriteThroughMap leave the column alone, so an unreadable duration
        // does not stop the rest of the row.
        return std::nullopt;
    }
}

// The value of a result row for its code (the order of the results table's value codes).
std::optional<TMapValue> ResultValue(const TBpRow& row, int32_t code) {
    const TBpDataRec& r = row.DataRec;
    switch (code) {
        case 0: return TMapValue{TMapValue::kText, 0, std::string(r.NamePeriod.Bytes())};
        case 1: return DateTime(r.Period);
        // Codes 2 and 3 are the ones kept as text in the row's value list; they can yield no value
        // even though the code is known.
        case 2: return DurationOf(row, -14);
        case 3: return DurationOf(row, -13);
        case 4: return DateTime(r.BldupTime);
        case 5: return DateTime(r.StopTime);
        case 6: return DateTime(r.RepairTime);
        case 7: return DateTime(r.ReservTime);
        case 8: return Integer(r.StartCount);
        case 9: return Integer(r.StopCount);
        case 10: return Integer(r.RepStopCount);
        case 11: return Integer(r.ResStopCount);
        case 12: return DateTime(r.OutOfResTime);
        case 13: return Integer(r.OutOfResStopCount);
        // Written as a plain double and not as a row id, so a repair kind of 0 is written too,
        // where kRowId would leave the column untouched.
        case 14: return TMapValue{TMapValue::kDouble, r.RepairKind, {}};
        case 15: return DateTime(r.DatePostRepair);
        case 16: return Integer(r.FaultCount);
        case 17: return DateTime(r.FaultTime);
        case 18: return Integer(r.RepairQuantity);
        case 19: return Integer(r.StartRepairCounts);
        case 20: return Integer(r.StartReservCounts);
        case 21: return DateTime(r.NotInterruptedTime);
        case 22: return Integer(r.NotInterruptedCount);
        case 23: return DateTime(r.CalcInterval);
        case 24: return DateTime(r.DemountingTime);
        case 25: return DateTime(r.OutOfRepairTime);
        case 26: return Integer(r.OutOfRepairCount);
        default: return std::nullopt;
    }
}

std::optional<TMapValue> DetailValue(const TRepairDetailsRow& d, int32_t code) {
    switch (code) {
        case 0: return DateTime(d.Time);
        case 1: return Integer(d.StopCount);
        case 2: return RowId(d.IDDirRow);
        case 3: return Integer(d.Quantity);
        case 4: return Integer(d.StartCount);
        default: return std::nullopt;
    }
}

std::optional<TMapValue> DetailValue(const TDetailsRow& d, int32_t code) {
    switch (code) {
        case 0: return DateTime(d.Time);
        case 1: return Integer(d.StopCount);
        case 2: return RowId(d.IDDirRow);
        default: return std::nullopt;
    }
}

// Has its own name because ReserveValue takes the same row type and overloading could not tell
// them apart. The codes differ as well: code 1 is RepairTime here and Count there.
std::optional<TMapValue> NotInterruptedValue(const TNIDetailsRow& d, int32_t code) {
    switch (code) {
        case 0: return DateTime(d.Time);
        case 1: return DateTime(d.RepairTime);
        case 2: return DateTime(d.ReservTime);
        case 3: return Integer(d.Count);
        case 4: return Integer(d.RepairCount);
        case 5: return Integer(d.ReservCount);
        case 6: return RowId(d.EventDirRow);
        default: return std::nullopt;
    }
}

std::optional<TMapValue> DetailValue(const TNIRepairDetailsRow& d, int32_t code) {
    switch (code) {
        case 0: return DateTime(d.Times);
        case 1: return Integer(d.Counts);
        case 2: return RowId(d.EventDirRow);
        case 3: return RowId(d.RepairDirRow);
        default: return std::nullopt;
    }
}

// Reads the general Time and Count of the row, not its ReservTime and ReservCount; those two
// belong to codes 2 and 5 of NotInterruptedValue.
std::optional<TMapValue> ReserveValue(const TNIDetailsRow& d, int32_t code) {
    switch (code) {
        case 0: return DateTime(d.Time);
        case 1: return Integer(d.Count);
        case 2: return RowId(d.EventDirRow);
        default: return std::nullopt;
    }
}

void WriteValue(kiv::IDbRow& row, int32_t column, const TMapValue& v) {
    switch (v.kind) {
        case TMapValue::kText: row.SetString(column, v.text.c_str()); return;
        case TMapValue::kDateTime: row.SetDateTime(column, v.number); return;
        case TMapValue::kInteger: row.SetInt(column, static_cast<int32_t>(v.number)); return;
        case TMapValue::kDouble: row.SetDouble(column, v.number); return;
        case TMapValue::kRowId:
            // Zero or a negative number means that there is no directory row to refer to, so the
            // column stays as the append left it.
            if (v.number > 0) row.SetDouble(column, v.number);
            return;
    }
}

// Each item of the map whose field the row has gets the value of its code.
template <class ValueOf>
void WriteThroughMap(kiv::IDbRow& row, const TBpFieldMap& map, ValueOf&& valueOf) {
    for (int32_t i = 0; i < map.Count(); ++i) {
        const TBpFieldMapItem item = map.GetByIndex(i);
        // In these maps src is the field of the rowset being filled and dst is the code of the
        // value, so the lookup in the row goes by src and valueOf gets dst.
        const int32_t column = row.IndexOfField(item.src);
        // A mapped field that the rowset does not carry is passed over, so a rowset may hold just
        // some of the mapped fields.
        if (column < 0) continue;
        if (const std::optional<TMapValue> v = valueOf(item.dst)) WriteValue(row, column, *v);
    }
}

// A new row of the rowset, made current; nil when either step fails.
kiv::ComPtr<kiv::IDbRow> AppendCurrentRow(kiv::IDbRowset& rowset) {
    kiv::ComPtr<kiv::IDbRow> row;
    kiv::TRowInfo info;
    kiv::ComPtr<kiv::IError> error;
    rowset.AppendRow(row.Put(), &info, error.Put(), 0, 0);
    if (error || !row) return nullptr;
    // FillRowsets appends the detail rows right after this step, while the result row is the
    // current one of its rowset.
    rowset.SetCurrentRow(info.index, error.Put());
    if (error) return nullptr;
    return row;
}

// One detail row per entry of the list, in the rowset (when there is one) through the map; an
// append that fails is raised.
template <class List, class ValueOf>
void WriteDetails(kiv::IDbRowset* rowset, List* list, const TBpFieldMap& map, ValueOf&& valueOf) {
    // Both absences are normal: the load may not include that detail rowset, and a result row may
    // have no list of that kind.
    if (!rowset || !list) return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        const auto& entry = list->Get(i);
        kiv::ComPtr<kiv::IDbRow> row;
        kiv::TRowInfo info;
        kiv::ComPtr<kiv::IError> error;
        rowset->AppendRow(row.Put(), &info, error.Put(), 0, 0);
        // Unlike AppendCurrentRow, which answers nil, a failure here throws. It leaves FillRowsets
        // altogether, since the writing loop is outside its try block, and the remaining result
        // rows are not written.
        kiv::CheckError(error);
        if (!row) continue;
        WriteThroughMap(*row, map, [&](int32_t code) { return valueOf(entry, code); });
    }
}

double TableIdOf(kiv::IDbRowset& rowset) {
    // The id stays 0 when the rowset supplies none, and AddRowset takes 0 as no table.
    double id = 0;
    rowset.GetTableID(id);
    return id;
}

}  // namespace

// Climbs from the rowset to the top and notes each ancestor's table with its current row, nearest
// first. For a rowset C under B under A the path is B, A; C itself is not in it.
TDataSourcePath DataSourcePathOf(kiv::IDatamodel& datamodel, kiv::IDbRowset& rowset) {
    TDataSourcePath path;
    kiv::ComPtr<kiv::IDbRowset> current(&rowset);
    for (;;) {
        kiv::ComPtr<kiv::IDbRowset> parent;
        const int32_t parentUid = current->GetParentUID();
        // A rowset that names itself as its parent is the top. Without this test the loop would
        // fetch the same rowset forever.
        if (parentUid == current->GetUID()) break;
        datamodel.GetRowset(parentUid, parent.Put());
        // A parent with the uid -1 ends the climb like a missing one and does not enter the path.
        if (!parent || parent->GetUID() == -1) break;
        kiv::TRowInfo info;
        parent->GetCurrentRowInfo(info);
        path.push_back({TableIdOf(*parent), info.id});
        current = parent;
    }
    return path;
}

// Looks at the host first and then at its direct children, and takes the first with that table id.
// Deeper levels are not searched. On success the caller owns a reference to the rowset; otherwise
// the output is nil.
bool HostRowSet(kiv::IDbRowset& host, double table_id, kiv::IDbRowset** row_set) {
    kiv::ComPtr<kiv::IDbRowset> found;
    if (TableIdOf(host) == table_id) found = kiv::ComPtr<kiv::IDbRowset>(&host);
    for (int32_t i = 0; !found && i < host.GetChildCount(); ++i) {
        kiv::ComPtr<kiv::IDbRowset> child;
        host.GetChild(i, child.Put());
        if (child && TableIdOf(*child) == table_id) found = child;
    }
    *row_set = found.Detach();
    return *row_set != nullptr;
}

// The host has precedence: a child is tried only when the path cannot be read from the host, and
// the first child that yields a value ends the search.
bool HostSource(kiv::IDbRowset& host, kiv::IDatamodel* datamodel, const kiv::TTableFieldPath& path, QVariant& value) {
    if (ReadAlongPath(host, datamodel, path, value)) return true;
    for (int32_t i = 0; i < host.GetChildCount(); ++i) {
        kiv::ComPtr<kiv::IDbRowset> child;
        host.GetChild(i, child.Put());
        if (child && ReadAlongPath(*child, datamodel, path, value)) return true;
    }
    return false;
}

// Overwrites just the ids whose markers occur in the content; the others keep the value they came
// in with. A tag that is no marker is stepped over, and tag 0 ends the reading.
void ReadTableIds(const std::vector<uint8_t>& content, TBuildupTableIds& ids) {
    kiv::TMemoryTaggedReader reader(content.data(), content.size());
    while (const kiv::TBinTag tag = reader.NextTag()) {
        for (const auto& [marker, field] : kTableMarkers) {
            if (tag != marker) continue;
            // The marker carries no number itself. The reader has to move on to the next tag
            // before the double can be read.
            reader.NextTag();
            ids.*field = reader.GetDouble(kTableRefTag);
            break;
        }
    }
}

// False means that there was no session or no nodes storage to ask, whereas a failed read is
// raised as an exception. Callers therefore handle two different ways of failing.
bool ReadNodeContent(kiv::IKivoraKernel& kernel, double nodeId, std::vector<uint8_t>& content) {
    const kiv::ComPtr<kiv::IKivoraSession> session = kernel.GetKivoraSession();
    kiv::ComPtr<kiv::INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) return false;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    kiv::ComPtr<kiv::IError> error;
    storage->GetContent(nodeId, stamp, content, error.Put(), checksum);
    kiv::CheckError(error);
    return true;
}

// Keeps a message on one log line. Each break character becomes its own space, so "a\r\nb" turns
// into "a", two spaces and "b", and the length does not change.
std::string LogLineText(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// With bYears and bDays set the result is "[по годам,по дням]". With none of the listed flags set
// it is "[за период]", as the calculation then covers just the whole period.
std::string ChosenTotalsText(const TBldupPropertyRec& params) {
    std::string text;
    for (const auto& [flag, name] : kTotalsNames) {
        if (!(params.*flag)) continue;
        if (!text.empty()) text += ',';
        text += name;
    }
    return "[" + (text.empty() ? std::string("за период") : text) + "]";
}

// Writes one line with the record, the rowset and the chosen totals, then the exception itself.
// The identification comes in code page 1251 and is converted before it is joined to the other
// text.
void LogFailedCalculation(double recordId, int32_t datasourceUid, std::string_view identification1251,
                          const TBldupPropertyRec& params, const std::exception& error) {
    kiv::Put(kiv::TLogLevel::INFO, "[BUILDUP] Failed buildup calculation(record ID: " + kiv::FloatToStr(recordId) +
                                       ", datasource uid: " + std::to_string(datasourceUid) +
                                       " name: " + LogLineText(kiv::cp1251ToString(identification1251)) + ", " +
                                       ChosenTotalsText(params) + ") with error: " + LogLineText(error.what()));
    kiv::PutException(error);
}

TBuildupDataProviderError::TBuildupDataProviderError(std::string text) : msg(std::move(text)) {}

// Makes the provider for the interface asked for and returns it holding two references, the
// keeper's and the caller's. The pointer is cast to that very interface before it goes into the
// untyped output, since the caller will read it back as that type.
bool TBuildupProviderKeeper::Create(const kiv::GUID& iid, kiv::IKivoraKernel* kernel, void** out) {
    *out = nullptr;
    kiv::IUnknown* made = nullptr;
    if (iid == kiv::IDesignDataProvider::IID) {
        auto* provider = new TBuildupDataProvider;
        provider->Init(kernel);
        *out = static_cast<kiv::IDesignDataProvider*>(provider);
        made = static_cast<kiv::IDesignDataProvider*>(provider);
    } else if (iid == kiv::IRuntimeDataProvider::IID) {
        auto* provider = new TRuntimeBuildupDataProvider;
        provider->Init(kernel);
        *out = static_cast<kiv::IRuntimeDataProvider*>(provider);
        made = static_cast<kiv::IRuntimeDataProvider*>(provider);
    } else {
        // For an unknown interface nothing is created or kept, and the output stays nil.
        return false;
    }
    // Init's reference stays with the keeper; the caller gets one of its own.
    kept_.push_back(made);
    made->AddRef();
    return true;
}

void TBuildupProviderKeeper::GiveBackAll() noexcept {
    std::vector<kiv::IUnknown*> kept;
    // The list is emptied before anything is released, so a release that leads back here finds
    // nothing to give back twice. A provider that a caller still holds lives on until that caller
    // releases it.
    kept.swap(kept_);
    for (kiv::IUnknown* provider : kept) provider->Release();
}

// ---- the design-time provider

void TBuildupDataProvider::Init(kiv::IKivoraKernel* aKernel) {
    kernel = kiv::ComPtr<kiv::IKivoraKernel>(aKernel);
    // A repeated Init replaces the kernel but takes no second reference. The keeper releases each
    // provider once, so an extra reference would never be given back.
    if (initReferenceTaken_) return;
    initReferenceTaken_ = true;
    AddRef();
}

bool TBuildupDataProvider::SetMetatreeNodeID(kiv::TDesignMetatreeNodeID nodeId, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    try {
        KIV_ASSERT_MSG(kernel, "the design-time provider reads its node through the kernel");
        std::vector<uint8_t> content;
        // Returns false with no error set when there is no nodes storage; an error object appears
        // only for an exception.
        if (!ReadNodeContent(*kernel, nodeId.value, content)) return false;
        // The content is read into a copy, and the members change only after the whole reading
        // succeeded. A failure halfway leaves the ids and meta_node_id of the earlier node
        // together.
        TBuildupTableIds read = ids;
        ReadTableIds(content, read);
        ids = read;
        meta_node_id = nodeId.value;
        return true;
    } catch (const std::exception& e) {
        if (error) *error = kiv::ErrorOfException(e).Detach();
        return false;
    }
}

// Gives the ids of the five detail tables; the result table's own id is not among them. They are
// the ids of the last successful SetMetatreeNodeID.
kiv::TDesignMetatreeNodeIDDynArray TBuildupDataProvider::GetDependedMetatreeIDs() noexcept {
    return {{ids.repair_detaile_id}, {ids.stop_detaile_id}, {ids.ni_detail_id}, {ids.ni_repair_id}, {ids.ni_reserv_id}};
}

// ---- the run-time provider

void TRuntimeBuildupDataProvider::Init(kiv::IKivoraKernel* aKernel) {
    kernel = kiv::ComPtr<kiv::IKivoraKernel>(aKernel);
    if (initReferenceTaken_) return;
    initReferenceTaken_ = true;
    AddRef();
}

// Reads the node's content and table ids and hands out this same object as the rowset provider, so
// one instance serves one node at a time. The node id and audit event id stored here are used
// later by FillRowsets.
void TRuntimeBuildupDataProvider::GetRowsetProvider(double aNodeId, double anAuditEventId,
                                                    kiv::IRowsetDataProvider** provider, kiv::IError** error) noexcept {
    *provider = nullptr;
    if (error) *error = nullptr;
    node_id = aNodeId;
    auditEventId = anAuditEventId;
    try {
        KIV_ASSERT_MSG(kernel, "the run-time provider reads its node through the kernel");
        // Without a nodes storage both outputs stay nil, so a nil error alone does not mean that a
        // provider was returned.
        if (!ReadNodeContent(*kernel, node_id, node_content)) return;
        ReadTableIds(node_content, ids);
        *provider = static_cast<kiv::IRowsetDataProvider*>(this);
        // This reference belongs to the caller that receives the provider, apart from the one
        // taken by Init.
        AddRef();
    } catch (const std::exception& e) {
        if (error) *error = kiv::ErrorOfException(e).Detach();
    }
}

void TRuntimeBuildupDataProvider::GetDataProviderError(int32_t index, kiv::IError** error) noexcept {
    *error = nullptr;
    // An index outside the list answers nil. Otherwise the caller gets a reference of its own, so
    // the error outlives the clearing of the list at the next fill.
    if (index < 0 || index >= DataProviderErrorCount()) return;
    *error = errors[static_cast<size_t>(index)].Get();
    (*error)->AddRef();
}

void TRuntimeBuildupDataProvider::AddRowset(kiv::IDbRowset* rowset) {
    if (!rowset) return;
    const double table = TableIdOf(*rowset);
    if (table == 0) return;
    // The order has to match kTableMarkers, as one index serves both arrays: index 3 pairs
    // ni_detail_id with ni_detaile. Reordering one of them alone would send rows to the wrong
    // rowset.
    kiv::ComPtr<kiv::IDbRowset>* const fields[] = {&buildup_data, &repair_detaile, &stop_detaile,
                                                   &ni_detaile,   &ni_repair,      &ni_reserv};
    for (size_t i = 0; i < std::size(kTableMarkers); ++i) {
        // The first matching id decides, and a later rowset of the same table replaces the one
        // stored before.
        if (ids.*kTableMarkers[i].second != table) continue;
        *fields[i] = kiv::ComPtr<kiv::IDbRowset>(rowset);
        return;
    }
}

void TRuntimeBuildupDataProvider::ClearLoad() noexcept {
    buildup_data = nullptr;
    repair_detaile = nullptr;
    stop_detaile = nullptr;
    ni_detaile = nullptr;
    ni_repair = nullptr;
    ni_reserv = nullptr;
    datamodel = nullptr;
}

void TRuntimeBuildupDataProvider::LoadRowsetData(kiv::IDbRowset* DbRowSet, kiv::TRowsetDataProviderParams& params) {
    // Clears the rowsets and the datamodel on every way out, exceptions included. Afterwards
    // GetRowSet and GetSource answer false until the next load.
    struct TClearAtEnd {
        TRuntimeBuildupDataProvider& provider;
        ~TClearAtEnd() { provider.ClearLoad(); }
    } clearAtEnd{*this};
    // Stored before the fill because the host functions answer from this member while the
    // calculation runs.
    datamodel = params.datamodel;
    if (!DbRowSet) return;
    AddRowset(DbRowSet);
    for (int32_t i = 0; i < DbRowSet->GetChildCount(); ++i) {
        kiv::ComPtr<kiv::IDbRowset> child;
        DbRowSet->GetChild(i, child.Put());
        AddRowset(child.Get());
    }
    FillRowsets(params, datamodel ? DataSourcePathOf(*datamodel, *DbRowSet) : TDataSourcePath());
}

void TRuntimeBuildupDataProvider::FillRowsets(kiv::TRowsetDataProviderParams& params,
                                              const TDataSourcePath& datasource_path) {
    // Without the result rowset there is nowhere to write, so not even the error list of the
    // previous fill is touched.
    if (!buildup_data) return;
    errors.clear();
    parameters = {};
    // These defaults, from the first day of the year to today with totals by years, hold for
    // inputs that ReadInputParameters does not set.
    parameters.StartDate = FirstDayOfYear();
    parameters.EndDate = kiv::LocalToday();
    parameters.bYears = true;
    parameters.IsDaylightSavingTime = true;

    // Declared before the calculator and so destroyed after it: the calculator keeps only a plain
    // pointer to the settings.
    auto settings = std::make_unique<TBpParameters>();
    settings->BuildUpNodeID = node_id;
    settings->FKernel = kernel;
    // The node id and the kernel have to be set by now, as they tell the settings what to load and
    // through what.
    settings->LoadParameters();
    settings->BpFormList.Clear();
    settings->datasource_path = datasource_path;

    ReadInputParameters(params.provider_params.Get());

    auto calc = std::make_unique<TBpCalc>(nullptr, kernel.Get(), auditEventId);
    // Keeps the calculator from opening a message box when the object is not yet in operation at
    // the end of the period.
    calc->FShowMes = false;
    calc->BpParams = settings.get();
    try {
        if (datamodel) {
            // Makes this provider the host of the settings, whose requests for rowsets and values
            // then go to GetRowSet and GetSource.
            settings->SetHost(this);
            double owner = 0;
            datamodel->GetOwnerNodeId(owner);
            calc->datamodelOwnerId = owner;
        }
        // Has to follow the setting of BpParams, FShowMes and datamodelOwnerId. The parent row is
        // the item the build-up is calculated for.
        calc->ReCalc(params.parent_table_id, params.parent_row_id, parameters, false);
    } catch (const std::exception& e) {
        errors.push_back(kiv::ComPtr<kiv::IError>(new TBuildupDataProviderError(e.what())));
        // silentLog quiets only a BuildupException; other errors are logged regardless. In both
        // cases the error is already in the list and its text still goes into a row.
        if (!(params.silentLog && dynamic_cast<const BuildupException*>(&e))) {
            std::string identification;
            buildup_data->GetIdentificator(identification);
            LogFailedCalculation(params.parent_row_id, buildup_data->GetUID(), identification, parameters, e);
        }
        // The message takes the place of the period's name in a single row, so the failure shows
        // up in the result table itself.
        if (const kiv::ComPtr<kiv::IDbRow> row = AppendCurrentRow(*buildup_data)) {
            const TBpFieldMap& map = *settings->BuildupDataMap;
            // Runs backwards, so the last map item for the period's name is used. The search ends
            // there even if the row lacks that field, and then no text is written.
            for (int32_t i = map.Count() - 1; i >= 0; --i) {
                const TBpFieldMapItem item = map.GetByIndex(i);
                if (item.dst != kPeriodNameCode) continue;
                const int32_t column = row->IndexOfField(item.src);
                if (column >= 0) row->SetString(column, kiv::stringToCP1251(e.what()).c_str());
                break;
            }
        }
        // Rows the calculator had collected before the error are not written; the message row
        // stands alone.
        return;
    } catch (...) {
        kiv::Put(kiv::TLogLevel::INFO, "[BUILDUP] Failed buildup calculation(record ID: " +
                                           kiv::FloatToStr(params.parent_row_id) + ") with no exception");
    }

    for (int32_t r = 0; r < calc->BldupData.Count(); ++r) {
        const TBpRow& result = calc->BldupData.Get(r);
        const kiv::ComPtr<kiv::IDbRow> row = AppendCurrentRow(*buildup_data);
        // A result row that could not be appended is left out together with its details, which
        // would have no row to belong to.
        if (!row) continue;
        WriteThroughMap(*row, *settings->BuildupDataMap, [&](int32_t code) { return ResultValue(result, code); });
        WriteDetails(repair_detaile.Get(), result.RepDetails.get(), *settings->RepairDetaileMap,
                     [](const TRepairDetailsRow& d, int32_t code) { return DetailValue(d, code); });
        WriteDetails(stop_detaile.Get(), result.StopDetails.get(), *settings->StopDetaileMap,
                     [](const TDetailsRow& d, int32_t code) { return DetailValue(d, code); });
        WriteDetails(ni_detaile.Get(), result.NIDetails.get(), *settings->NotInterruptedDetailMap,
                     [](const TNIDetailsRow& d, int32_t code) { return NotInterruptedValue(d, code); });
        WriteDetails(ni_repair.Get(), result.NIRepairDetails.get(), *settings->NotInterruptedRepairDetailMap,
                     [](const TNIRepairDetailsRow& d, int32_t code) { return DetailValue(d, code); });
        WriteDetails(ni_reserv.Get(), result.ReservDetails.get(), *settings->ReservDetailMap,
                     [](const TNIDetailsRow& d, int32_t code) { return ReserveValue(d, code); });
    }
    // Writing leaves the last row current, so the position goes back to the start. The error is
    // dropped because a calculation may well produce no rows.
    kiv::ComPtr<kiv::IError> ignored;
    buildup_data->SetCurrentRow(0, ignored.Put());
}

void TRuntimeBuildupDataProvider::ReadInputParameters(kiv::IParamListReader* reader) {
    if (!reader) return;
    parameters.IsDaylightSavingTime = true;
    bool endDateGiven = false;
    const int32_t count = reader->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::TParamInfo info;
        kiv::ComPtr<kiv::IError> error;
        reader->GetParamInfo(i, info, error.Put());
        // An input that cannot be described, is marked as ignored or has several values leaves its
        // default in place.
        if (error || info.ignored || info.value_count > 1) continue;
        // An input without values is skipped, except the end date, which is still read; if it
        // turns out null, the default end date stays.
        if (info.value_count == 0 && info.param_id != kEndDateParam) continue;
        kiv::TParamValue value;
        reader->GetParamValue(i, 0, value, error.Put());
        if (error) continue;
        if (info.data_type == kDateType) {
            switch (info.param_id) {
                case kStartDateParam:
                    if (!value.is_null) parameters.StartDate = value.as_double;
                    break;
                case kEndDateParam:
                    if (!value.is_null) {
                        parameters.EndDate = value.as_double;
                        endDateGiven = true;
                    }
                    break;
                case kOnDateParam:
                    // The on-date is excluded from the period: 45000 gives the end date 44999. An
                    // explicit end date wins in either order, since it blocks a later on-date
                    // through endDateGiven and overwrites an earlier one.
                    if (!endDateGiven && !value.is_null) parameters.EndDate = value.as_double - 1;
                    break;
                default: break;
            }
        } else if (info.data_type == kLogicalType) {
            // A null logical value clears the flag, while a null date keeps its default. Passing
            // bYears as null therefore turns the yearly totals off, but leaving it out keeps them
            // on.
            for (const auto& [id, flag] : kLogicalParams)
                if (id == info.param_id) parameters.*flag = !value.is_null && value.as_integer != 0;
        }
    }
}

// The host is the parent rowset of the results. The answer is nil outside a load, when the
// datamodel and the result rowset are cleared.
kiv::ComPtr<kiv::IDbRowset> TRuntimeBuildupDataProvider::HostRowset() {
    kiv::ComPtr<kiv::IDbRowset> host;
    if (datamodel && buildup_data) datamodel->GetRowset(buildup_data->GetParentUID(), host.Put());
    return host;
}

// Both outputs come with references that the caller has to release. The datamodel is filled in
// whenever there is one, even if the answer is false because the table was not found.
bool TRuntimeBuildupDataProvider::GetRowSet(double table_id, kiv::IDbRowset** row_set, kiv::IDatamodel** dm) {
    *row_set = nullptr;
    *dm = nullptr;
    if (datamodel) {
        *dm = datamodel.Get();
        datamodel->AddRef();
    }
    if (!datamodel || !buildup_data || table_id == 0) return false;
    const kiv::ComPtr<kiv::IDbRowset> host = HostRowset();
    return host && HostRowSet(*host, table_id, row_set);
}

bool TRuntimeBuildupDataProvider::GetSource(const kiv::TTableFieldPath& path, QVariant& value) {
    // Returns before value is touched when no load is running or the path is empty.
    if (!datamodel || path.empty() || !buildup_data) return false;
    const kiv::ComPtr<kiv::IDbRowset> host = HostRowset();
    return host && HostSource(*host, datamodel.Get(), path, value);
}

}  // namespace buildup
