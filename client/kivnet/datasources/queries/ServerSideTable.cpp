/*
 * Keeps the parameters of a server-side table and writes them into its request. LoadDescription
 * finds the parameter block in the stored bytes, and LoadParams reads the declared parameters from
 * it. Values come from two sides: the host's setters fill overrides_, while CollectParams follows
 * links_ to stored values, root parameters and the current rows of other sources, and keeps the
 * outcome in resolved_. An override shuts out the links of its parameter. ParameterizedTable
 * declares its parameters from the fields of its owner's metadata instead of a description.
 */
#include "kivnet/datasources/queries/ServerSideTable.h"

#include <exception>
#include <string>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

namespace {

constexpr const char* kBadIndex = "Неверный индекс параметра";
constexpr const char* kBadValueIndex = "Неверный индекс значения параметра";
constexpr const char* kLinkParamNotFound = "Параметр поиска, участвующий в связи параметров не найден";
constexpr int32_t kWideUnits = 8192;

std::string NotFoundText(int32_t id) { return "Параметр (id: " + std::to_string(id) + ") не найден"; }

// Without a string manager the result points into the argument itself, so that string has to
// outlive the use of the pointer.
const char* HostText(const std::string& text) {
    kiv::IStringManager* strings = adt::StringManager();
    return strings ? strings->ToPChar(text) : text.c_str();
}

// Writes an entry only when it received its value, the previous one when the next begins.
class RequestWriterConsumer final : public ParamConsumer {
public:
    RequestWriterConsumer(adt::TaggedWriter& writer, adt::StringBuilder* log) : writer_(writer), log_(log) {}
    // The same entry object is handed out each time and reset here, so the caller has to be done
    // with the previous parameter before it begins the next.
    ParamEntry& BeginParam(int32_t paramId) override {
        WritePending();
        entry_ = ParamEntry();
        entry_.id = paramId;
        return entry_;
    }
    void MarkValue() override { marked_ = true; }
    void WritePending() {
        // MarkValue may come before the values are filled in, so writing waits until the next
        // BeginParam. The last entry has no successor, and the caller has to call WritePending for
        // it.
        if (marked_) ParamList::WriteRequestParam(entry_, writer_, log_);
        marked_ = false;
    }

private:
    adt::TaggedWriter& writer_;
    adt::StringBuilder* log_;
    ParamEntry entry_;
    bool marked_ = false;
};

}  // namespace

// Reads nothing, so that each constructor built on it decides when and how the description is
// loaded. ParameterizedTable relies on this, as its owner has to be set before it loads.
ServerSideTable::ServerSideTable(Undescribed, NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind)
    : cache_(cache), node_id_(nodeId), kind_(kind), owner_uid_(ownerUid) {}

ServerSideTable::ServerSideTable(NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind)
    : ServerSideTable(Undescribed{}, cache, nodeId, ownerUid, kind) {
    // Named with its class because a derived override is not reached from a base constructor.
    ServerSideTable::LoadDescription();
}

ServerSideTable::ServerSideTable(NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind,
                                 const void* stored, uint32_t storedSize)
    : ServerSideTable(Undescribed{}, cache, nodeId, ownerUid, kind) {
    // Has to be filled before LoadDescription, since ReadDescriptionBytes prefers these bytes to
    // the cache. A null pointer gives size 0, and the cache is asked after all.
    search_block_.Assign(stored, stored ? storedSize : 0);
    ServerSideTable::LoadDescription();
}

// The new table belongs to another owner but starts with the same links and description marks. The
// host's overrides and the values collected so far are not taken over.
ServerSideTable::ServerSideTable(int32_t ownerUid, const ServerSideTable& other)
    : cache_(other.cache_),
      node_id_(other.node_id_),
      links_(other.links_),
      kind_(other.kind_),
      request_flag_(other.request_flag_),
      calc_marker_(other.calc_marker_),
      query_value_(other.query_value_),
      owner_uid_(ownerUid) {}

ServerSideTable::~ServerSideTable() = default;

void ServerSideTable::ReplaceLinkSource(int32_t oldUid, int32_t newUid) noexcept {
    // All links to the old source are changed, as several parameters may take fields from it.
    for (uint32_t i = 0; i < links_.Count(); ++i)
        if (links_[i].source_uid == oldUid) links_[i].source_uid = newUid;
}

kiv::HRESULT ServerSideTable::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t ServerSideTable::Release() noexcept {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

int32_t ServerSideTable::GetCommandCode() const noexcept { return kind_ == 48 ? 504 : kind_ == 49 ? 506 : -1; }

void ServerSideTable::ReadDescriptionBytes(adt::MemoryBuffer& out) {
    if (search_block_.Size() > 0) {
        out = search_block_;
        return;
    }
    out.SetSize(0);
    // A failed read empties the buffer again, so that no partial content is parsed.
    // LoadDescription then meets the end at once and the table simply has no parameters.
    if (!cache_ || !cache_->GetContent(nullptr, 1, &stamp_, out, nullptr, node_id_)) out.SetSize(0);
}

// Safe to call repeatedly: after one full read it returns at once. Tags it does not know are
// passed over.
void ServerSideTable::LoadDescription() {
    if (described_) return;
    adt::MemoryBuffer description;
    ReadDescriptionBytes(description);
    adt::TaggedBufferReader reader(description);
    bool haveBlock = false, haveMarker = false, haveFields = false;
    // Stops early once all three parts are found. The marker can be found only for kind 48, so for
    // other kinds the loop runs to the end of the description.
    while (!(haveBlock && haveMarker && haveFields)) {
        const uint8_t tag = reader.NextTag();
        if (tag == 0) break;
        switch (tag) {
            case 9:
            case 10:
            case 11:
                if (kind_ == 48) calc_marker_ = 1, haveMarker = true;
                break;
            case 12: {
                const uint32_t size = reader.Size();
                // The ids are 4 bytes each: 12 bytes give 3 ids, while 10 bytes are refused with
                // an exception before anything is copied into field_ids_.
                if (size % 4 != 0) {
                    const std::string text =
                        "Invalid tag size(12) [need: a multiple of 4, but:" + std::to_string(size) + "]";
                    throw adt::TaggedReaderException(text.c_str());
                }
                field_ids_.resize(size / 4);
                reader.ReadFixed(field_ids_.data(), size);
                haveFields = true;
                break;
            }
            case 13: {
                const int32_t value = reader.ReadInt(13);
                // The limit itself does not count: 500 leaves the flag false, 501 sets it. Other
                // kinds read the number but ignore it.
                if (kind_ == 48) request_flag_ = value > 500;
                break;
            }
            case 15: {
                const int32_t value = reader.ReadInt(15);
                if (kind_ == 49) query_value_ = value;
                break;
            }
            case 152:
                // The block is the content of the tag that follows 152, whatever that tag's number
                // is, hence the read by reader.Tag().
                reader.NextTag();
                reader.ReadMemoryBuffer(reader.Tag(), param_block_);
                haveBlock = true;
                break;
            case 153:
                // Here the descriptors lie directly in the description, so the whole of it is kept
                // and ReadDeclaredParams finds tag 153 in it again.
                param_block_ = description;
                haveBlock = true;
                break;
            default: break;
        }
    }
    // Set only after the loop: an exception from a malformed tag leaves it false, and the next
    // call reads the description anew.
    described_ = true;
}

// Descriptors lie in tag 153, either directly in the block or wrapped in one or more levels of tag
// 152. Each 152 is unwrapped by a recursive call, and other tags are skipped.
void ServerSideTable::ReadDeclaredParams(const adt::MemoryBuffer& block) {
    adt::TaggedBufferReader reader(block);
    while (const uint8_t tag = reader.NextTag()) {
        if (tag != 152 && tag != 153) continue;
        adt::MemoryBuffer inner;
        reader.ReadMemoryBuffer(tag, inner);
        if (tag == 152) {
            ReadDeclaredParams(inner);
        } else {
            adt::TaggedBufferReader descriptors(inner);
            declared_.ReadDescriptors(descriptors);
        }
    }
}

// The flag is set last, so a load that throws is tried again by the next call that needs the
// parameters.
void ServerSideTable::LoadParams() {
    if (params_loaded_) return;
    LoadDescription();
    if (param_block_.Size() > 0) ReadDeclaredParams(param_block_);
    params_loaded_ = true;
}

void ServerSideTable::GetParamBlock(std::vector<uint8_t>& bytes) noexcept {
    try {
        LoadDescription();
        AssignHostBytes(bytes, param_block_.Data(), param_block_.Size());
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
        // After a failure the host gets an empty block, and the reason is found only in the log.
        AssignHostBytes(bytes, nullptr, 0);
    }
}

void ServerSideTable::GetResolvedParams(kiv::IDatamodel* datamodel, kiv::IParamList** params) noexcept {
    try {
        LoadParams();
        adt::MemoryBuffer scratch;
        // The written bytes are thrown away. What counts is the side effect: CollectParams puts
        // the links' current values into resolved_, where the getters find them. The owner uid 0
        // keeps this run out of the parameters log.
        WriteResolvedRequest(dynamic_cast<Datamodel*>(datamodel), scratch, 0, nullptr);
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
    }
    if (!params) return;
    *params = this;
    // The host receives a reference of its own and has to release it. It gets the list even when
    // collecting failed, then with the values known so far.
    AddRef();
}

// --- the parameter list part

const ParamEntry& ServerSideTable::ValueEntry(const ParamEntry& declared) const noexcept {
    // The host's value wins over a collected one, and that over the declared default. With 1
    // declared, 2 taken from a link and 3 set by the host, the answer is 3; without the host's
    // value it is 2.
    if (const ParamEntry* own = overrides_.FindEntry(declared.id)) return *own;
    if (const ParamEntry* collected = resolved_.FindEntry(declared.id)) return *collected;
    return declared;
}

// Loads the parameters first, so access by id works without an earlier GetParams. Null means that
// the error has been set, and callers just return.
const ParamEntry* ServerSideTable::Declared(int32_t id, kiv::IError** error) noexcept {
    try {
        LoadParams();
        if (const ParamEntry* entry = declared_.FindEntry(id)) return entry;
        SetErrorOut(error, NotFoundText(id).c_str(), nullptr, nullptr);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return nullptr;
}

void ServerSideTable::GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    // The index counts the parameters declared so far, and this test does not load them. GetParams
    // does, so it has to come first.
    if (index < 0 || index >= declared_.GetCount()) return SetErrorOut(error, kBadIndex, nullptr, nullptr);
    GetParamInfoById(declared_[index].id, info, error);
}

void ServerSideTable::GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                                    kiv::IError** error) noexcept {
    if (index < 0 || index >= declared_.GetCount()) {
        ClearHostValue(value);
        return SetErrorOut(error, kBadIndex, nullptr, nullptr);
    }
    GetParamValueById(declared_[index].id, valueIndex, value, error);
}

void ServerSideTable::GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    const ParamEntry* declared = Declared(id, error);
    if (!declared) return;
    // Name and type below come from the declaration, because an override or a collected entry need
    // not carry a name; the count and the marks come from the entry in force.
    const ParamEntry& entry = ValueEntry(*declared);
    info.name = declared->name.c_str();
    info.data_type = declared->data_type;
    info.ignored = entry.ignored;
    info.hidden = entry.hidden;
    info.value_count = static_cast<int32_t>(entry.values.Count());
    info.param_id = id;
    info.bind = {};
}

void ServerSideTable::GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                                        kiv::IError** error) noexcept {
    // Cleared before anything can fail, so that the host does not read an old value next to an
    // error. A wrong value index still leaves the declared type filled in.
    ClearHostValue(value);
    const ParamEntry* declared = Declared(id, error);
    if (!declared) return;
    const ParamEntry& entry = ValueEntry(*declared);
    value.data_type = declared->data_type;
    if (valueIndex < 0 || static_cast<uint32_t>(valueIndex) >= entry.values.Count())
        return SetErrorOut(error, kBadValueIndex, nullptr, nullptr);
    FillHostValue(entry.values[valueIndex], value);
}

int32_t ServerSideTable::FindParam(const std::string& name) noexcept { return declared_.FindParam(HostText(name)); }

bool ServerSideTable::SetHidden(int32_t id, kiv::IError** error) noexcept { return declared_.SetHidden(id, error); }

bool ServerSideTable::ClearHidden(int32_t id, kiv::IError** error) noexcept { return declared_.ClearHidden(id, error); }

void ServerSideTable::SetShownByName(const std::string& name, bool shown) noexcept {
    declared_.SetShownByName(HostText(name), shown);
}

// Each setter goes through here, so that a change lands in overrides_ and the declaration stays as
// it was. The first change of a parameter copies the value in force into a new override, which
// lets a setter called with append start from what the host saw. An unknown id, or a copy that
// throws, sets the error and gives false, and the setter is not run.
template <class Set>
bool ServerSideTable::Override(int32_t id, kiv::IError** error, Set&& set) noexcept {
    const ParamEntry* declared = Declared(id, error);
    if (!declared) return false;
    if (!overrides_.FindEntry(id)) {
        try {
            const ParamEntry& current = ValueEntry(*declared);
            ParamEntry copy;
            copy.id = id;
            copy.data_type = declared->data_type;
            ParamList::CopyParamValues(copy, current);
            overrides_.AddParam() = copy;
        } catch (const std::exception& e) {
            SetErrorFromException(error, e);
            return false;
        }
    }
    return set();
}

bool ServerSideTable::SetNull(int32_t id, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetNull(id, error); });
}
bool ServerSideTable::SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetEmptyValue(id, append, error); });
}
bool ServerSideTable::SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetInteger(id, value, append, error); });
}
bool ServerSideTable::SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetDouble(id, value, append, error); });
}
bool ServerSideTable::SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetString(id, text, append, error); });
}
bool ServerSideTable::SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                                    kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetTypedValue(id, value, periodKind, append, error); });
}
bool ServerSideTable::SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetWideString(id, text, append, error); });
}
bool ServerSideTable::SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append,
                                kiv::IError** error) noexcept {
    return Override(id, error, [&] { return overrides_.SetBinary(id, bytes, append, error); });
}

// --- the search part

void ServerSideTable::GetParams(kiv::IParamList** params) noexcept {
    try {
        LoadParams();
    } catch (const std::exception& e) {
        // A failed load is only logged; the host still gets the list, with a reference it has to
        // release.
        adt::LogWrite(adt::kLogError, e.what());
    }
    if (!params) return;
    *params = this;
    AddRef();
}

void ServerSideTable::AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, kiv::IError** error) noexcept {
    try {
        LoadParams();
        // A link to an undeclared parameter is refused before an item is added, so links_ is
        // unchanged after this error.
        if (!declared_.FindEntry(paramId)) return SetErrorOut(error, kLinkParamNotFound, nullptr, nullptr);
        ParamItem& item = links_.Add();
        item.kind = 2;
        item.param_id = paramId;
        // A source uid of -1 stands for the datamodel's root: CollectParams then takes the field
        // id as the id of a root parameter.
        item.source_uid = sourceUid;
        item.field_id = fieldId;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// --- the request

void ServerSideTable::ReadLinks(adt::TaggedReader& reader) {
    // Done before the block is read, so a read that throws leaves no links instead of the old
    // ones.
    links_.Clear();
    adt::MemoryBuffer block;
    reader.ReadMemoryBuffer(202, block);
    ReadParamMap(block);
}

void ServerSideTable::ReadParamMap(const adt::MemoryBuffer& map) {
    // The list's own ReadParamMap appends, so without this a second map would be added to the
    // first.
    links_.Clear();
    adt::TaggedBufferReader reader(map);
    links_.ReadParamMap(reader);
}

// Reports a link that points back to the table's own source: the text goes to the log and to the
// datamodel's load errors, and the source is disabled.
void ServerSideTable::Refuse(Datamodel& datamodel, DataSource& source) {
    adt::StringBuilder text;
    text.Append("Параметр источника ").Append(source.Identificator()).AppendChar('[').AppendInt(source.OrgUid());
    text.Append("] сопоставлен с полем из того же источника");
    adt::LogWrite(adt::kLogError, text.c_str());
    text.Append("\r\n");
    datamodel.LoadErrorsText().Append(text.c_str());
    source.Disable();
}

void ServerSideTable::ReadRowField(DataSource& source, kiv::IDbRowset& rowset, int32_t type, int32_t column,
                                   ParamValue& value) {
    kiv::TRowInfo info;
    // Type -1 asks for the row id itself, so no column is read. Without a current row, that is
    // with a negative index, the value is empty.
    if (type == -1) {
        source.WaitCurrentCursor(0, 0);
        rowset.GetCurrentRowInfo(info);
        if (info.index < 0)
            value.SetEmpty();
        else
            value.SetDouble(info.id);
        return;
    }
    // Set beforehand, so the value stays null when there is no current row or the row cannot be
    // had.
    value.is_null = true;
    rowset.GetCurrentRowInfo(info);
    if (info.index < 0) return;
    // Attach takes over the reference that TakeCurrentRow returns, and the pointer releases it at
    // the end of the method.
    const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(source, rowset, info.id));
    if (row) ReadRowColumn(*row, column, type, value, kWideUnits);
}

void ServerSideTable::CollectParams(Datamodel* datamodel, ParamConsumer& consumer, bool* complete) {
    // Each link is treated by its kind: a stored value is copied, a root parameter is looked up by
    // id, and a field is read from the current row of its source. The consumer gets the entry for
    // the request, and afterwards the same entry is copied into resolved_ for the getters.
    for (uint32_t i = 0; i < links_.Count(); ++i) {
        const ParamItem& item = links_[i];
        ParamEntry& entry = consumer.BeginParam(item.param_id);
        // The entry has been begun but not marked, so the request writer drops it and the host's
        // value, written before, stands alone.
        if (overrides_.FindEntry(item.param_id) || item.kind == -1) continue;
        if (item.kind == 0) {
            consumer.MarkValue();
            if (item.ignored) {
                // An ignored parameter is still marked: the request carries the mark without the
                // stored values.
                entry.ignored = true;
            } else {
                entry.values.Assign(item.values);
                entry.data_type = item.data_type;
                entry.bind_kind = item.bind_kind;
                entry.bind_arg = item.bind_arg;
            }
        } else if (item.source_uid == -1) {
            BaseRootDataSource* root = datamodel ? datamodel->Root() : nullptr;
            const ParamEntry* own = root ? root->Params().FindEntry(item.field_id) : nullptr;
            // When the root has no such parameter the entry stays unmarked, and the request says
            // nothing about it.
            if (own) {
                consumer.MarkValue();
                entry.ignored = own->ignored;
                entry.values.Assign(own->values);
                entry.data_type = own->data_type;
            }
        } else {
            // Assumed until a rowset is found: a source that exists but has no rowset yields a
            // marked entry that is ignored, while a missing source yields none.
            entry.ignored = true;
            DataSource* source = datamodel ? datamodel->FindDataSourceByUid(item.source_uid) : nullptr;
            if (!source) continue;
            // The table's own source cannot supply its parameter. This has to be tested before
            // MarkValue, or the refused link would be written.
            if (source->Uid() == owner_uid_) {
                Refuse(*datamodel, *source);
                continue;
            }
            consumer.MarkValue();
            if (kiv::IDbRowset* rowset = source->RowsetInterface()) {
                entry.ignored = false;
                int32_t index = -1;
                if (kiv::IDbRowsetMetadata* metadata = source->Metadata())
                    metadata->IndexOfFieldID(item.field_id, index);
                // A field the metadata does not know leaves the entry without a value, yet no
                // longer ignored.
                if (index >= 0) {
                    entry.data_type = source->Metadata()->GetFieldType(index);
                    ReadRowField(*source, *rowset, entry.data_type, index, entry.values.Add());
                }
            }
        }
        // Only ever set to true, so the caller has to start it as false. It needs the parameter
        // with id -1 to have received exactly one value, and that value to be null.
        if (complete && entry.id == -1 && entry.values.Count() == 1 && entry.values[0].is_null) *complete = true;
        // An entry already there is updated instead of added again, so repeated runs keep one
        // entry for each parameter id.
        if (ParamEntry* merged = resolved_.FindEntry(entry.id)) {
            ParamList::CopyParamValues(*merged, entry);
        } else {
            ParamEntry& added = resolved_.AddParam();
            added.id = entry.id;
            added.data_type = entry.data_type;
            added.hidden = item.hidden;
            ParamList::CopyParamValues(added, entry);
        }
    }
}

bool ServerSideTable::BeginParamsLog(Datamodel* datamodel, int32_t ownerUid, adt::StringBuilder& text) const {
    // True tells the caller to finish the text with EndParamsLog. A table without links is not
    // logged, nor is a call with owner uid 0, as GetResolvedParams makes it.
    if (!ParametersLogEnabled() || ownerUid == 0 || links_.Empty()) return false;
    adt::AppendDateTimeText(adt::DateTime::Now(), text, '.');
    text.Append(kind_ == 12   ? " <<< запуск таблицы с параметрами "
                : kind_ == 48 ? " <<< запуск расчетной таблицы "
                : kind_ == 49 ? " <<< запуск запроса "
                              : " <<< запуск поиска ");
    text.AppendDoubleText(node_id_).Append(" источник ").AppendInt(ownerUid).AppendChar(' ');
    if (datamodel) text.Append(datamodel->Description());
    return true;
}

void ServerSideTable::EndParamsLog(adt::StringBuilder& text) {
    text.AppendChar('\n');
    WriteParametersLog(text.c_str());
}

void ServerSideTable::WriteResolvedRequest(Datamodel* datamodel, adt::MemoryBuffer& out, int32_t ownerUid,
                                           bool* complete) {
    adt::StringBuilder text;
    const bool log = BeginParamsLog(datamodel, ownerUid, text);
    adt::TaggedBufferWriter writer(out);
    adt::StringBuilder* logText = log ? &text : nullptr;
    // The overrides are written here because CollectParams passes over their parameters; without
    // this loop the host's values would be missing from the request.
    for (int32_t i = 0; i < overrides_.GetCount(); ++i) ParamList::WriteRequestParam(overrides_[i], writer, logText);
    RequestWriterConsumer consumer(writer, logText);
    CollectParams(datamodel, consumer, complete);
    // Writes the entry of the last link, which no further BeginParam pushes out.
    consumer.WritePending();
    writer.Flush();
    if (log) EndParamsLog(text);
}

// Takes values already collected in params instead of following the links, so it reads no source
// rows and leaves resolved_ as it is.
void ServerSideTable::WriteRequestBody(Datamodel* datamodel, const ParamList& params, adt::MemoryBuffer& out,
                                       int32_t ownerUid) {
    adt::StringBuilder text;
    const bool log = BeginParamsLog(datamodel, ownerUid, text);
    adt::TaggedBufferWriter writer(out);
    adt::StringBuilder* logText = log ? &text : nullptr;
    // The host's values come first, as in the block collected at once: the list holds none of them.
    for (int32_t i = 0; i < overrides_.GetCount(); ++i) ParamList::WriteRequestParam(overrides_[i], writer, logText);
    params.WriteRequestParams(writer, logText);
    if (log) EndParamsLog(text);
}

void ServerSideTable::CheckParamLinks(Datamodel& datamodel) {
    for (uint32_t i = 0; i < links_.Count(); ++i) {
        const ParamItem& item = links_[i];
        // The same cases that CollectParams settles without a source are skipped. The two have to
        // stay in step, so that a link is refused here just when it would be refused there.
        if (overrides_.FindEntry(item.param_id) || item.kind == -1 || item.kind == 0 || item.source_uid == -1) continue;
        DataSource* source = datamodel.FindDataSourceByUid(item.source_uid);
        if (source && source->Uid() == owner_uid_) Refuse(datamodel, *source);
    }
}

// Looks once, and only for kind 49, whether the description holds a filled tag 17 inside tag 2.
// The state is 0 before the look, 1 when nothing was found and 2 when it was.
void ServerSideTable::CheckQueryFilter() {
    if (query_filter_state_ != 0 || kind_ != 49) return;
    // Set before the read, so a description that throws is not read again and counts as having
    // none.
    query_filter_state_ = 1;
    adt::MemoryBuffer description;
    ReadDescriptionBytes(description);
    adt::TaggedBufferReader reader(description);
    while (const uint8_t tag = reader.NextTag()) {
        if (tag != 2) continue;
        adt::MemoryBuffer block;
        reader.ReadMemoryBuffer(2, block);
        adt::TaggedBufferReader inner(block);
        while (const uint8_t innerTag = inner.NextTag()) {
            if (innerTag != 17) continue;
            // Tag 17 counts only if another tag with content follows it: 17 and then a tag of 6
            // bytes gives 2, while 17 at the end of the block, or before an empty tag, leaves 1.
            if (inner.NextTag() != 0 && inner.Size() != 0) query_filter_state_ = 2;
        }
    }
}

// --- the parameterized table

ParameterizedTable::ParameterizedTable(NodeContentCache* cache, double nodeId, DataSource& owner)
    : ServerSideTable(Undescribed{}, cache, nodeId, owner.Uid(), 12), owner_source_(&owner) {
    // The owner is already set by the initializer list, which LoadParams needs to reach the
    // metadata.
    ParameterizedTable::LoadDescription();
}

// Loads nothing: the parameters are to come from the new owner's fields, not from those of the
// table copied.
ParameterizedTable::ParameterizedTable(DataSource& owner, const ParameterizedTable& other)
    : ServerSideTable(owner.Uid(), other), owner_source_(&owner) {}

// Does not test described_, unlike the base method. GetParamBlock comes through here each time, so
// a table made before its source had metadata gets another try, and params_loaded_ ends the
// repetition.
void ParameterizedTable::LoadDescription() {
    described_ = true;
    LoadParams();
}

void ParameterizedTable::LoadParams() {
    if (params_loaded_) return;
    const auto* metadata = dynamic_cast<const RowsetMetadata*>(owner_source_->Metadata());
    // Made while its source is read from a description, the table has no fields yet: they are
    // declared on the first use after the source took its metadata.
    if (!metadata) return;
    // Besides declaring the parameters, the loop writes them as tagged descriptors into this
    // block, because GetParamBlock hands out bytes and there is no stored description to take them
    // from.
    param_block_.SetSize(0);
    {
        adt::TaggedBufferWriter writer(param_block_);
        for (const FieldDescriptor& field : metadata->Fields()) {
            if (field.calc_kind != 0) continue;
            // Only types 1 to 7 and the row id type -1 become parameters: a field of type 3 is
            // declared, one of type 0 or 8 is left out, as is a calculated field above.
            if (!((field.type >= 1 && field.type <= 7) || field.type == -1)) continue;
            ParamEntry& entry = declared_.AddParam();
            entry.id = field.id;
            entry.data_type = field.type;
            entry.caption = field.code.c_str();
            entry.name = field.name.c_str();
            // Each parameter starts as ignored, so a field that got no value from the host or a
            // link does not pass for one with an empty value.
            entry.ignored = true;
            entry.format = field.format_id;
            entry.period_kind = PeriodKindOfFormat(field.format_id);
            // Tag 1 opens each descriptor with 8 bytes, the id and then the type: field 5 of type
            // 2 is written as the integers 5 and 2.
            const int32_t head[2] = {field.id, field.type};
            writer.WriteTag(1, head, sizeof head);
            writer.WriteString(2, field.code.c_str());
            writer.WriteString(16, field.name.c_str());
            writer.WriteInt(3, field.format_id);
            writer.WriteTag(7, nullptr, 0);
        }
        writer.Flush();
    }
    params_loaded_ = true;
}

}  // namespace kivnet
