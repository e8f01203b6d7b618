/*
 * Puts a layer that announces changes over the parameter list and rewires other sources on
 * request. Load reads the parameter descriptors, InitDataSource turns them into columns and a
 * rowset, and sources register through AddParamConsumer. Most setters change the list first and
 * then call NotifyParamChanged, which sends Notify(9, id) to the consumers of that id unless a
 * batch is open, the refresh mode is 1 or the datamodel is inactive. Between BeginParamsUpdate and
 * its EndParamsUpdate changes gather and go out once per parameter. The search and passing methods
 * alter a source and then announce id 0.
 */
#include "kivnet/datasources/table/RootDataSource.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/table/ParamRowset.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {
namespace {

constexpr const char* kSourceNotFound = "Не найден источник данных в модели данных";
constexpr const char* kWrongSearch = "Неверные условия поиска";
constexpr const char* kNotATable = "Источник данных не является таблицей";
constexpr const char* kUnsupportedLink = "Указанная связь между источниками данных не поддерживается";
constexpr const char* kParamNotFound = "Параметр не найден";
constexpr const char* kDifferentTables = "Источники данных используемых при связи ссылаются на различные таблицы";
// A source that has no cursor to show the rows in yet: without a rowset, or a detail whose master has
// no current row.
constexpr const char* kNoCursorForRows = "Источник данных не может показать строки списка";
// Values at or above it are uids the description fixed; below it they are shifted past the uids
// the designer hands out.
constexpr int32_t kFixedUidCounter = 1073741823;
constexpr int32_t kUidCounterShift = 10000;

// " [uid: <uid>, name <name>] из <datamodel> [nodeId: <node>]".
void DescribeSource(adt::StringBuilder& text, int32_t uid, DataSource* source, Datamodel& datamodel) {
    text.Append(" [uid: ").AppendInt(uid);
    // The name is left out without a source, which is how FindPassedPair describes one it could
    // not find: uid 7 then gives " [uid: 7] из ...".
    if (source && !source->Identificator().IsEmpty()) text.Append(", name ").Append(source->Identificator());
    text.Append("] из ").Append(datamodel.Description()).Append(" [nodeId: ");
    text.AppendDoubleText(datamodel.OwnerNodeId()).AppendChar(']');
}

}  // namespace

RootDataSource::RootDataSource(Datamodel& datamodel) : BaseRootDataSource(datamodel) {}

kiv::HRESULT RootDataSource::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    // Both ids get the same IDatamodelParams pointer, so that interface has to begin with the
    // methods of IParamList. Other ids are answered by the datamodel.
    if (iid == kiv::IParamList::IID || iid == kiv::IDatamodelParams::IID) {
        *out = static_cast<kiv::IDatamodelParams*>(this);
        AddRef();
        return kiv::S_OK;
    }
    return datamodel_.QueryInterface(iid, out);
}

// There is nothing to fetch, as the values are in the parameter list already; opening only tells
// the dependants.
void RootDataSource::Open() { NotifyDependants(0, 0); }

void RootDataSource::InitDataSource() {
    if (!initialised_) {
        // The columns are built once, so the descriptors must have been loaded by now. The base
        // initialisation below still runs on each call.
        initialised_ = true;
        auto* metadata = new ParamMetadata();
        ParamList& params = Params();
        // Field i describes parameter i. ParamRow and CopyParam take a column index as an index
        // into the parameter list, so this order must be kept.
        for (int32_t i = 0; i < params.GetCount(); ++i) {
            FieldDescriptor& field = metadata->AppendField();
            field.id = params[i].id;
            field.type = params[i].data_type;
            field.code = field.caption = std::string(params[i].caption.View());
            field.format_id = params[i].format;
        }
        metadata->EndFilling();
        SetRowsetMetadata(metadata);
        SetRowset(std::make_unique<ParamRowset>(*this, *metadata));
        // Gives back the reference that came with new; the rowset's row, when there is one, holds
        // its own.
        metadata->Release();
    }
    // The directory sources under the root register as consumers of their link parameter
    // themselves, when they check their search parameters.
    DataSource::InitDataSource();
}

void RootDataSource::Load(uint8_t tag, adt::TaggedReader& reader) {
    switch (tag) {
        case 4:
        case 153: {
            // Both tags only introduce the block: the descriptors are under the next tag, in a
            // buffer of their own with tag 202.
            reader.NextTag();
            adt::MemoryBuffer block;
            reader.ReadMemoryBuffer(202, block);
            adt::TaggedBufferReader descriptors(block);
            Params().ReadDescriptors(descriptors);
            return;
        }
        case 50: {
            const int32_t value = reader.ReadInt(50);
            // A stored 5 becomes 10005, while 1073741823 and above stay as they are. The largest
            // shifted value is 1073741822 + 10000 = 1073751822, which still fits in int32_t.
            SetUidCounter(value < kFixedUidCounter ? value + kUidCounterShift : value);
            return;
        }
        case 51: refreshMode_ = reader.ReadInt(51); return;
        default: DataSource::Load(tag, reader);
    }
}

void RootDataSource::Notify(int32_t kind, int32_t) {
    // Kind 5 returns the source to state 0; other kinds have no effect on the root.
    if (kind == 5) state_ = 0;
}

void RootDataSource::GetLinkInfo(DataSourceLinkInfo& info) {
    // The root always reports a current row with id 1, even when it has no parameters and its
    // rowset is empty, so a source linked to it sees a master with a row.
    info = {};
    info.rowId = 1.0;
    info.hasCurrentRow = true;
}

void RootDataSource::WriteLinkParams(adt::MemoryBuffer& buffer) {
    // The root adds no link parameters: moving an empty buffer in replaces whatever the caller's
    // buffer held.
    adt::MemoryBuffer empty;
    buffer.MoveFrom(empty);
}

void RootDataSource::AddParamConsumer(DataSource& consumer, const std::vector<int32_t>& paramIds) {
    // The pointer is kept without ownership, so the consumer has to live as long as its entry.
    // Repeated registration is not filtered: two entries with the same id mean two notifications,
    // and a caller that wants one asks Consumes first. IndexConsumers relies on entries being
    // added only at the end.
    consumers_.push_back({&consumer, paramIds});
}

bool RootDataSource::Consumes(const DataSource& source, int32_t paramId) const {
    return std::any_of(consumers_.begin(), consumers_.end(), [&](const Consumer& entry) {
        return entry.source == &source &&
               std::find(entry.paramIds.begin(), entry.paramIds.end(), paramId) != entry.paramIds.end();
    });
}

// Takes the present change counters as the base line, so that the next EndParamsUpdate finds only
// what changes from here on.
void RootDataSource::ResetParamsUpdate() noexcept {
    updateLevel_ = 0;
    ParamList& params = Params();
    for (int32_t i = 0; i < params.GetCount(); ++i) params[i].changes_snapshot = params[i].changes;
}

bool RootDataSource::CountChange(int32_t storeKind) {
    // Counted before the test below, so a change to a parameter of store kind 2 is recorded even
    // when a batch, the refresh mode or an inactive datamodel keeps it from being announced.
    if (storeKind == 2) ++storedChanges_;
    return updateLevel_ == 0 && refreshMode_ != 1 && datamodel_.GetActive();
}

void RootDataSource::NotifyParamChanged(int32_t paramId) {
    // Id 0 stands for no parameter: it is not looked up and counts as store kind 0, but consumers
    // that registered for 0 are still notified.
    const ParamEntry* entry = paramId != 0 ? Params().FindEntry(paramId) : nullptr;
    if (!CountChange(entry ? entry->store_kind : 0)) return;
    // A refresh may register further consumers: the entries are walked by index.
    for (size_t i = 0; i < consumers_.size(); ++i) {
        // This reference is used only up to the Notify call, since a registration made during that
        // call can move the entries. The size is read again on each turn, so entries added
        // meanwhile are reached as well.
        const std::vector<int32_t>& ids = consumers_[i].paramIds;
        if (std::find(ids.begin(), ids.end(), paramId) != ids.end()) consumers_[i].source->Notify(9, paramId);
    }
}

void RootDataSource::IndexConsumers() {
    // Goes on from where the last call stopped, so each consumer entry is indexed once and a call
    // with nothing new costs almost nothing.
    for (; indexed_ < consumers_.size(); ++indexed_)
        for (const int32_t id : consumers_[indexed_].paramIds) {
            std::vector<size_t>& entries = entriesOf_[id];
            // Entries are added in rising order, so comparing with the last one is enough to drop
            // a repeated id: a consumer with ids {7, 7} is listed once under 7.
            if (entries.empty() || entries.back() != indexed_) entries.push_back(indexed_);
        }
}

int32_t RootDataSource::BeginParamsUpdate() noexcept {
    // Only the outermost call takes the base line. If a nested one did, a parameter changed
    // between the two calls would look unchanged at the end and its consumers would hear nothing.
    if (updateLevel_ == 0) ResetParamsUpdate();
    return ++updateLevel_;
}

int32_t RootDataSource::EndParamsUpdate() noexcept {
    // With two open levels the first call returns 1 and announces nothing; the second goes on to
    // the announcing.
    if (--updateLevel_ > 0) return updateLevel_;
    // Has to be 0 before the loop below, because CountChange refuses to announce while a level is
    // open.
    updateLevel_ = 0;
    // {id, store kind}: a datamodel's parameter ids are unique, so the entry is the one a search
    // by id finds.
    std::vector<std::pair<int32_t, int32_t>> changed;
    ParamList& params = Params();
    for (int32_t i = 0; i < params.GetCount(); ++i) {
        ParamEntry& entry = params[i];
        // The counters are compared, not the values: a parameter set three times is announced
        // once, and one set back to its old value is still announced if its counter moved.
        if (entry.changes == entry.changes_snapshot) continue;
        // The changes are gathered and the base line moved before any consumer is told, so what a
        // refresh changes in turn does not alter the list being announced.
        entry.changes_snapshot = entry.changes;
        changed.emplace_back(entry.id, entry.store_kind);
    }
    try {
        // As NotifyParamChanged for each id in turn, the entries of an id found through the index
        // of the consumers instead of a walk of every entry per parameter.
        for (const auto& [id, storeKind] : changed) {
            // Asked anew for each id, since a refresh may have opened a batch or made the
            // datamodel inactive.
            if (!CountChange(storeKind)) continue;
            IndexConsumers();
            // The reference is held while IndexConsumers may add other ids, so entriesOf_ must be
            // a container whose elements stay in place on insertion.
            const std::vector<size_t>& entries = entriesOf_[id];
            for (size_t k = 0; k < entries.size(); ++k) {
                consumers_[entries[k]].source->Notify(9, id);
                // Takes in consumers registered by the refresh just made; if they want this id,
                // entries grows and the loop reaches them too.
                IndexConsumers();
            }
        }
    } catch (const std::exception& e) {
        // The host's slot returns only the level: the failing refresh goes to the log.
        std::string text = "RootDataSource::EndParamsUpdate: ";
        adt::LogWrite(adt::kLogError, text.append(e.what()));
    }
    return 0;
}

template <class Set>
bool RootDataSource::SetAndAnnounce(int32_t id, kiv::IError** error, Set&& set) noexcept {
    try {
        // A setter that answers false has changed nothing to announce, and any error is the one
        // the list itself reported.
        if (!set()) return false;
        // The value is already set here, so a refresh that throws gives false and an error
        // although the parameter holds the new value.
        NotifyParamChanged(id);
        return true;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

// The reads below go straight to the list, which fills in the errors itself; no consumer is
// involved.
int32_t RootDataSource::GetCount() noexcept { return Params().GetCount(); }

void RootDataSource::GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    Params().GetParamInfo(index, info, error);
}

void RootDataSource::GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                                   kiv::IError** error) noexcept {
    Params().GetParamValue(index, valueIndex, value, error);
}

void RootDataSource::GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    Params().GetParamInfoById(id, info, error);
}

void RootDataSource::GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                                       kiv::IError** error) noexcept {
    Params().GetParamValueById(id, valueIndex, value, error);
}

int32_t RootDataSource::FindParam(const std::string& name) noexcept { return Params().FindParam(name.c_str()); }

// This and the setters below differ only in the list call they wrap; SetAndAnnounce gives them
// their order, announcement and error handling.
bool RootDataSource::SetNull(int32_t id, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetNull(id, error); });
}

bool RootDataSource::SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetEmptyValue(id, append, error); });
}

bool RootDataSource::SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetInteger(id, value, append, error); });
}

bool RootDataSource::SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetDouble(id, value, append, error); });
}

bool RootDataSource::SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetString(id, text, append, error); });
}

bool RootDataSource::SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                                   kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetTypedValue(id, value, periodKind, append, error); });
}

// Hiding and showing pass straight through: the value stays the same, so consumers are not
// notified.
bool RootDataSource::SetHidden(int32_t id, kiv::IError** error) noexcept { return Params().SetHidden(id, error); }

bool RootDataSource::ClearHidden(int32_t id, kiv::IError** error) noexcept { return Params().ClearHidden(id, error); }

bool RootDataSource::SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetWideString(id, text, append, error); });
}

bool RootDataSource::SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append,
                               kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] { return Params().SetBinary(id, bytes, append, error); });
}

bool RootDataSource::CopyParam(int32_t column, const ParamEntry& from) {
    ParamList& params = Params();
    // An unknown column is refused before the list is touched.
    if (column < 0 || column >= params.GetCount()) return false;
    ParamEntry& entry = params[uint32_t(column)];
    // From a copy: the other may be this very entry.
    const ParamEntry source = from;
    ParamList::CopyParamValues(entry, source);
    // Moves the list's counter, and with it the row's id, before the consumers hear of the change.
    ++params.changes;
    // Called directly, without SetAndAnnounce, so an exception from a refresh goes on to the
    // caller.
    NotifyParamChanged(entry.id);
    return true;
}

bool RootDataSource::SetBytes(int32_t id, const void* data, uint32_t size, kiv::IError** error) noexcept {
    return SetAndAnnounce(id, error, [&] {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // With null data the size is ignored and the parameter gets an empty binary value. The
        // false replaces the present values instead of appending.
        return Params().SetBinary(id, std::vector<uint8_t>(bytes, bytes + (bytes ? size : 0)), false, error);
    });
}

void RootDataSource::SetParamBind(int32_t id, const kiv::TParamInfo::TBind& bind, kiv::IError** error) noexcept {
    ParamList& params = Params();
    ParamEntry* entry = params.FindEntry(id);
    if (!entry) return SetErrorOut(error, kParamNotFound, nullptr, nullptr);
    entry->bind_kind = bind.kind;
    entry->bind_arg = bind.arg;
    ++params.changes;
    // No consumer is told at once. Inside a batch the moved counter makes EndParamsUpdate announce
    // the parameter; outside one, the next BeginParamsUpdate takes it into the base line.
    ++entry->changes;
}

void RootDataSource::AnnounceWiring() {
    // No parameter has changed here, but moving the counter gives the row a new id, and id 0
    // reaches the consumers registered for it.
    ++Params().changes;
    NotifyParamChanged(0);
}

void RootDataSource::SetSourceSearch(int32_t uid, kiv::ISearchConditions* search, kiv::IError** error) noexcept {
    try {
        DataSource* source = datamodel_.FindDataSourceByUid(uid);
        if (!source) return SetErrorOut(error, kSourceNotFound, nullptr, nullptr);
        auto* conditions = dynamic_cast<SearchConditions*>(search);
        // A null search is allowed and leaves conditions null; only an object of another class is
        // an error.
        if (search && !conditions) return SetErrorOut(error, kWrongSearch, nullptr, nullptr);
        auto* table = dynamic_cast<TableDataSource*>(source);
        // Conditions made for another table get the same error as a source that is no table.
        if (!table || (conditions && conditions->TableId() != table->TableId()))
            return SetErrorOut(error, kNotATable, nullptr, nullptr);
        table->SetSearchConditions(conditions);
        AnnounceWiring();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void RootDataSource::SetSourceDatasourceSearch(int32_t uid, kiv::IDatasourceSearch* search,
                                               kiv::IError** error) noexcept {
    try {
        DataSource* source = datamodel_.FindDataSourceByUid(uid);
        if (!source) return SetErrorOut(error, kSourceNotFound, nullptr, nullptr);
        auto* conditions = dynamic_cast<SearchConditions*>(search);
        auto* serverTable = dynamic_cast<ServerSideTable*>(search);
        // The search may be either of two classes; null is accepted and drops the present search
        // below. Only conditions have their table id compared, a server-side table does not.
        if (search && !conditions && !serverTable) return SetErrorOut(error, kWrongSearch, nullptr, nullptr);
        auto* table = dynamic_cast<TableDataSource*>(source);
        if (!table || (conditions && conditions->TableId() != table->TableId()))
            return SetErrorOut(error, kNotATable, nullptr, nullptr);
        if (conditions)
            table->SetSearchConditions(conditions);
        else if (serverTable)
            table->SetServerSideTable(serverTable);
        else
            table->DropSearch();
        AnnounceWiring();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void RootDataSource::GetSourceSearch(int32_t uid, kiv::ISearchConditions** search, kiv::IError** error) noexcept {
    if (!search) return;
    *search = nullptr;
    DataSource* source = datamodel_.FindDataSourceByUid(uid);
    if (!source) return SetErrorOut(error, kSourceNotFound, nullptr, nullptr);
    auto* table = dynamic_cast<TableDataSource*>(source);
    if (!table) return SetErrorOut(error, kNotATable, nullptr, nullptr);
    // A table without a search leaves the result null and reports no error. Otherwise the caller
    // gets its own reference and must release it.
    if (SearchConditions* conditions = table->Search()) {
        conditions->AddRef();
        *search = conditions;
    }
}

bool RootDataSource::FindPassedPair(int32_t& uid, kiv::IDatamodel* target, int32_t targetUid, const char* passedTo,
                                    const char* notFoundIn, DataSource*& source, DataSource*& passed,
                                    kiv::IError** error) {
    // uid is a reference, so the caller's variable changes from 0 to -2 too, and an error text
    // shows -2.
    if (uid == 0) uid = -2;
    auto* other = dynamic_cast<Datamodel*>(target);
    source = datamodel_.FindDataSourceByUid(uid);
    // A target that is null or not a Datamodel counts as a passed source that was not found.
    passed = other ? other->FindDataSourceByUid(targetUid) : nullptr;
    if (source && passed) return true;
    adt::StringBuilder detail;
    // When both are missing, the text opens with the missing source and names the passed one after
    // it by uid only.
    if (!source) {
        detail.Append("Не найден источник ");
        DescribeSource(detail, uid, nullptr, datamodel_);
        detail.Append(passedTo);
        if (other) DescribeSource(detail, targetUid, passed, *other);
    } else {
        detail.Append("При передаче источника ");
        DescribeSource(detail, uid, source, datamodel_);
        detail.Append(notFoundIn);
        if (other) DescribeSource(detail, targetUid, nullptr, *other);
    }
    SetErrorOut(error, kSourceNotFound, nullptr, detail.c_str());
    return false;
}

void RootDataSource::PassDataSource(int32_t uid, kiv::IDatamodel* target, int32_t targetUid, int32_t linkKind,
                                    kiv::IError** error) noexcept {
    try {
        // The cast turns negative kinds into large numbers, so one comparison refuses both -1 and
        // 5.
        if (static_cast<uint32_t>(linkKind) > 4) return SetErrorOut(error, kUnsupportedLink, nullptr, nullptr);
        DataSource* source = nullptr;
        DataSource* passed = nullptr;
        if (!FindPassedPair(uid, target, targetUid, " при его передаче в ", " не найден источник в ", source, passed,
                            error))
            return;
        // Kind 0 replaces the source by the passed one. Kinds 1 to 4 keep the source, which must
        // be a table, and tie it to the table and row the passed source reports at this moment.
        if (linkKind == 0) {
            source->SetReplacement(*passed);
        } else {
            auto* table = dynamic_cast<TableDataSource*>(source);
            if (!table) return SetErrorOut(error, kNotATable, nullptr, nullptr);
            DataSourceLinkInfo link;
            passed->GetLinkInfo(link);
            table->SetLinkKind(linkKind);
            table->SetFixedMaster(link.tableId, link.rowId);
        }
        // Reached only when the rewiring succeeded; the error paths return earlier and announce
        // nothing.
        AnnounceWiring();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void RootDataSource::PassDataSourceTo(int32_t uid, kiv::IDatamodel* target, int32_t targetUid, kiv::IRowList* rows,
                                      int32_t index, kiv::IError** error) noexcept {
    try {
        DataSource* source = nullptr;
        DataSource* passed = nullptr;
        if (!FindPassedPair(uid, target, targetUid, " при его передаче в источник ", " не найден источник ", source,
                            passed, error))
            return;
        DataSourceLinkInfo own, theirs;
        source->GetLinkInfo(own);
        passed->GetLinkInfo(theirs);
        // The passed source serves only for this comparison: the rows come from the caller's list,
        // and it is the source itself that shows them.
        if (own.tableId != theirs.tableId) return SetErrorOut(error, kDifferentTables, nullptr, nullptr);
        if (!source->ShowRowList(rows, index)) return SetErrorOut(error, kNoCursorForRows, nullptr, nullptr);
        AnnounceWiring();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void RegisterRootDataSource() {
    // Runs while the library's static objects are being initialised, so TheDataSourceKinds must be
    // usable that early, whatever the order of the other files.
    TheDataSourceKinds().root = [](Datamodel& datamodel) -> std::unique_ptr<BaseRootDataSource> {
        return std::make_unique<RootDataSource>(datamodel);
    };
}

namespace {

// The kinds table learns the root kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterRootDataSource(), true);

}  // namespace

}  // namespace kivnet
