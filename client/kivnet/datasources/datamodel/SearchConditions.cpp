#include "kivnet/datasources/datamodel/SearchConditions.h"

#include <cstring>
#include <exception>
#include <string>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/SyncExecutor.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

namespace {

constexpr const char* kLinkParamNotFound = "Параметр поиска, участвующий в связи параметров не найден";

Datamodel* OwnDatamodel(kiv::IDatamodel* datamodel) noexcept { return dynamic_cast<Datamodel*>(datamodel); }

// A host array's bytes, read through the host's manager.
void AssignHostArray(adt::MemoryBuffer& buffer, const std::vector<uint8_t>& bytes) {
    buffer.Assign(HostBytes(bytes), HostLength(bytes));
}

const ParamValue* FirstValue(const ParamEntry& entry) noexcept {
    return entry.values.Empty() ? nullptr : &entry.values[0];
}
bool FirstIsNull(const ParamEntry& entry) noexcept {
    const ParamValue* first = FirstValue(entry);
    return !first || first->is_null;
}

}  // namespace

SearchConditions::SearchConditions(NodeContentCache* cache) : cache_(cache) {}

SearchConditions::~SearchConditions() = default;

SearchConditions* SearchConditions::FromInterface(kiv::ISearchConditions* search) noexcept {
    return dynamic_cast<SearchConditions*>(search);
}

kiv::HRESULT SearchConditions::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t SearchConditions::AddRef() noexcept { return ++count_; }

uint32_t SearchConditions::Release() noexcept {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

void SearchConditions::ParseContent() {
    search_mode_ = 0;
    plain_flag_ = false;
    adt::TaggedBufferReader reader(content_);
    while (const uint8_t tag = reader.NextTag()) {
        switch (tag) {
            case 1:
                reader.NextTag();
                reader.ReadExpected(151, &table_id_, sizeof table_id_);
                break;
            case 4:
            case 153: {
                reader.NextTag();
                adt::MemoryBuffer descriptors;
                reader.ReadMemoryBuffer(202, descriptors);
                adt::TaggedBufferReader inner(descriptors);
                params_.ReadDescriptors(inner);
                break;
            }
            case 8: search_mode_ = 1; break;
            case 15: search_mode_ = reader.ReadInt(15); break;
            case 10: plain_flag_ = true; break;
            case 24: has_extra_ = reader.NextTag() != 0 && reader.Size() != 0; break;
            default: break;
        }
    }
}

void SearchConditions::Load(const std::vector<uint8_t>& content, kiv::IError** error) noexcept {
    try {
        AssignHostArray(content_, content);
        ParseContent();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void SearchConditions::LoadFromBuffer(const void* data, int32_t size, kiv::IError** error) noexcept {
    try {
        content_.Assign(data, data && size > 0 ? static_cast<uint32_t>(size) : 0);
        ParseContent();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void SearchConditions::GetParams(kiv::IParamList** params) noexcept {
    if (!params) return;
    *params = this;
    AddRef();
}

void SearchConditions::AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, kiv::IError** error) noexcept {
    if (!params_.FindEntry(paramId)) return SetErrorOut(error, kLinkParamNotFound, nullptr, nullptr);
    try {
        ParamLink& link = links_.Add();
        link.param_id = paramId;
        link.source_uid = sourceUid;
        link.field_id = fieldId;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void SearchConditions::ReadLinksData() {
    adt::TaggedBufferReader reader(links_data_);
    params_.ReadParamMap(reader, links_);
}

void SearchConditions::LoadLinks(const std::vector<uint8_t>& links, kiv::IError** error) noexcept {
    try {
        links_.Clear();
        params_.Clear();
        ParseContent();
        AssignHostArray(links_data_, links);
        ReadLinksData();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void SearchConditions::ReadLinks(const adt::MemoryBuffer& links) {
    links_data_ = links;
    ReadLinksData();
}

void SearchConditions::GetData(std::vector<uint8_t>& content) noexcept {
    AssignHostBytes(content, content_.Data(), content_.Size());
}

SearchConditions* SearchConditions::Copy() const {
    auto* copy = new SearchConditions(cache_);
    copy->table_id_ = table_id_;
    copy->params_ = params_;
    copy->links_ = links_;
    copy->search_mode_ = search_mode_;
    copy->plain_flag_ = plain_flag_;
    copy->has_extra_ = has_extra_;
    copy->content_.Assign(content_.Data(), content_.Size());
    copy->resolved_params_.Assign(resolved_params_.Data(), resolved_params_.Size());
    copy->links_data_.Assign(links_data_.Data(), links_data_.Size());
    copy->content_change_no_ = content_change_no_;
    copy->node_id_ = node_id_;
    copy->filter_active_ = filter_active_;
    return copy;
}

void SearchConditions::ReplaceLinkSource(int32_t oldUid, int32_t newUid) noexcept {
    for (uint32_t i = 0; i < links_.Count(); ++i)
        if (links_[i].source_uid == oldUid) links_[i].source_uid = newUid;
}

bool SearchConditions::AssignLinks(kiv::ISearchConditions* other) noexcept {
    links_.Clear();
    SearchConditions* own = FromInterface(other);
    if (!own || own == this) return false;
    try {
        links_data_ = own->links_data_;
        ReadLinksData();
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
    }
    return false;
}

bool SearchConditions::CanRestoreState() noexcept {
    const int32_t count = params_.GetCount();
    const uint32_t links = links_.Count();
    if (count != 0 && count == saved_params_.GetCount() && (links == 0 || links == saved_links_.Count())) return true;
    return count == 0 && links != 0 && links == saved_links_.Count();
}

void SearchConditions::RestoreState() noexcept {
    try {
        if (CanRestoreState()) {
            params_ = saved_params_;
            links_ = saved_links_;
        }
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
    }
    saved_params_.Clear();
    saved_links_.Clear();
}

void SearchConditions::StoreState() noexcept {
    try {
        if (saved_params_.GetCount() != params_.GetCount()) saved_params_ = params_;
        if (saved_links_.Count() != links_.Count()) saved_links_ = links_;
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
    }
}

void SearchConditions::WriteResolvedParams(Datamodel* datamodel, adt::MemoryBuffer& target, int32_t sourceUid) {
    WriteResolvedParams(datamodel, target, sourceUid, params_);
}

void SearchConditions::WriteResolvedParams(Datamodel* datamodel, adt::MemoryBuffer& target, int32_t sourceUid,
                                           const ParamList& params) {
    target.SetSize(0);
    const bool log = ParametersLogEnabled() && sourceUid != 0 && params.GetCount() > 0;
    adt::StringBuilder text;
    if (log) {
        adt::AppendDateTimeText(adt::DateTime::Now(), text, '.');
        text.Append(" <<< запуск поиска ").AppendDoubleText(node_id_).Append(" источник ").AppendInt(sourceUid);
        text.AppendChar(' ');
        if (datamodel) text.Append(datamodel->Description());
    }
    adt::TaggedBufferWriter writer(target);
    params.WriteRequestParams(writer, log ? &text : nullptr);
    if (log) {
        text.AppendChar('\n');
        WriteParametersLog(text.c_str());
    }
}

void SearchConditions::Resolve(Datamodel* datamodel, int32_t sourceUid) {
    if (datamodel) params_.ResolveLinks(links_, *datamodel);
    WriteResolvedParams(datamodel, resolved_params_, sourceUid);
}

void SearchConditions::GetResolvedData(kiv::IDatamodel* datamodel, std::vector<uint8_t>& bytes) noexcept {
    try {
        Resolve(OwnDatamodel(datamodel), 0);
        resolved_data_.SetSize(0);
        {
            adt::TaggedBufferWriter writer(resolved_data_);
            if (table_id_ != 0) writer.WriteTag(5, &table_id_, sizeof table_id_);
            writer.WriteBuffer(14, content_);
            writer.WriteBuffer(15, resolved_params_);
            writer.Flush();
        }
        AssignHostBytes(bytes, resolved_data_.Data(), resolved_data_.Size());
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
        AssignHostBytes(bytes, nullptr, 0);
    }
}

void SearchConditions::GetResolvedParams(kiv::IDatamodel* datamodel, kiv::IParamList** params) noexcept {
    try {
        if (Datamodel* own = OwnDatamodel(datamodel)) Resolve(own, 0);
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
    }
    GetParams(params);
}

void SearchConditions::CloneResolved(kiv::IDatamodel* datamodel, kiv::ISearchConditions** clone) noexcept {
    if (!clone) return;
    *clone = nullptr;
    try {
        Resolve(OwnDatamodel(datamodel), 0);
        auto* copy = new SearchConditions(cache_);
        try {
            copy->table_id_ = table_id_;
            copy->params_ = params_;
            copy->content_ = content_;
            copy->resolved_params_ = resolved_params_;
            copy->content_change_no_ = content_change_no_;
        } catch (...) {
            copy->Release();
            throw;
        }
        *clone = copy;
    } catch (const std::exception& e) {
        AsyncErrors().Add(e.what());
    }
}

bool SearchConditions::LoadFromNode(double nodeId) {
    node_id_ = nodeId;
    if (!cache_) return false;
    adt::MemoryBuffer content;
    if (!cache_->GetContent(nullptr, 1, nullptr, content, nullptr, nodeId)) return false;
    content_change_no_ = cache_->GetContentChangeNo(nodeId);
    if (content.Size() == 0) return false;
    content_.MoveFrom(content);
    ParseContent();
    return true;
}

bool SearchConditions::CheckLinkToDependent(DataSource& source, adt::StringBuilder& message) const {
    for (uint32_t i = 0; i < links_.Count(); ++i) {
        const ParamLink& link = links_[i];
        if (link.source_uid == -1) continue;
        if (link.source_uid != source.Uid() && !source.HasDescendant(link.source_uid)) continue;
        message.Append("параметр поиска ");
        if (const ParamEntry* entry = params_.FindEntry(link.param_id)) {
            message.AppendChar('[').Append(entry->caption).Append(" (id: ").AppendInt(entry->id);
            if (!entry->name.IsEmpty()) message.Append(", имя: ").Append(entry->name);
            message.Append(")]");
        }
        message.Append(" привязан к зависимому источнику(").AppendInt(link.source_uid).AppendChar(')');
        return true;
    }
    return false;
}

double SearchConditions::ReadDatabaseId() {
    adt::TaggedBufferReader reader(content_);
    uint8_t tag;
    while ((tag = reader.NextTag()) != 0 && tag != 1) {
    }
    if (tag != 1) return 0;
    double tableId = 0;
    reader.NextTag();
    reader.ReadExpected(151, &tableId, sizeof tableId);
    if (!cache_) return 0;
    TableMetadata* metadata = new TableMetadata;
    struct Releaser {
        TableMetadata* m;
        ~Releaser() { m->Release(); }
    } releaser{metadata};
    kiv::IError* error = nullptr;
    if (!metadata->Load(*cache_, tableId, &error)) {
        if (error) error->Release();
        return 0;
    }
    return metadata->DatabaseId();
}

// --- the parameter list part

void SearchConditions::GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    params_.GetParamInfo(index, info, error);
}

void SearchConditions::GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                                     kiv::IError** error) noexcept {
    params_.GetParamValue(index, valueIndex, value, error);
}

void SearchConditions::GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    params_.GetParamInfoById(id, info, error);
}

void SearchConditions::GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                                         kiv::IError** error) noexcept {
    params_.GetParamValueById(id, valueIndex, value, error);
}

int32_t SearchConditions::FindParam(const std::string& name) noexcept {
    kiv::IStringManager* strings = adt::StringManager();
    return params_.FindParam(strings ? strings->ToPChar(name) : name.c_str());
}

template <class Changes, class Set>
bool SearchConditions::Change(int32_t id, Changes&& changes, Set&& set) noexcept {
    if (filter_active_) {
        const ParamEntry* entry = params_.FindEntry(id);
        if (entry && !entry->hidden && changes(*entry)) links_.MarkOverridden(id);
    }
    return set();
}

bool SearchConditions::SetNull(int32_t id, kiv::IError** error) noexcept {
    return Change(
        id, [](const ParamEntry& e) { return !e.ignored; }, [&] { return params_.SetNull(id, error); });
}

bool SearchConditions::SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept {
    return Change(
        id, [append](const ParamEntry& e) { return append || !FirstIsNull(e); },
        [&] { return params_.SetEmptyValue(id, append, error); });
}

bool SearchConditions::SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept {
    return Change(
        id,
        [append, value](const ParamEntry& e) {
            const ParamValue* first = FirstValue(e);
            return append || e.data_type != 1 || !first || first->as_integer != value;
        },
        [&] { return params_.SetInteger(id, value, append, error); });
}

bool SearchConditions::SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept {
    return Change(
        id,
        [append, value](const ParamEntry& e) {
            const int32_t t = e.data_type;
            const bool floating = t == 2 || t == 4 || t == 5 || t == 6 || t == -1;
            const ParamValue* first = FirstValue(e);
            return append || !floating || !first || first->as_double != value;
        },
        [&] { return params_.SetDouble(id, value, append, error); });
}

bool SearchConditions::SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept {
    return Change(
        id,
        [append, text](const ParamEntry& e) {
            if (append) return true;
            if (FirstIsNull(e)) return text != nullptr;
            const bool textType = e.data_type == 3 || e.data_type == 12;
            return !textType || std::strcmp(e.values[0].as_string.c_str(), text ? text : "") != 0;
        },
        [&] { return params_.SetString(id, text, append, error); });
}

bool SearchConditions::SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                                     kiv::IError** error) noexcept {
    return Change(
        id,
        [append, value](const ParamEntry& e) {
            const ParamValue* first = FirstValue(e);
            return append || !first || first->as_double != value;
        },
        [&] { return params_.SetTypedValue(id, value, periodKind, append, error); });
}

bool SearchConditions::SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept {
    return Change(
        id,
        [append, text](const ParamEntry& e) {
            const ParamValue* first = FirstValue(e);
            return append || e.data_type != 13 || !first ||
                   first->as_unicode.View() != std::u16string_view(text ? text : u"");
        },
        [&] { return params_.SetWideString(id, text, append, error); });
}

bool SearchConditions::SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append,
                                 kiv::IError** error) noexcept {
    return Change(
        id, [](const ParamEntry&) { return true; }, [&] { return params_.SetBinary(id, bytes, append, error); });
}

bool SearchConditions::SetHidden(int32_t id, kiv::IError** error) noexcept { return params_.SetHidden(id, error); }

bool SearchConditions::ClearHidden(int32_t id, kiv::IError** error) noexcept { return params_.ClearHidden(id, error); }

void SearchConditions::SetShownByName(const std::string& name, bool shown) noexcept {
    kiv::IStringManager* strings = adt::StringManager();
    params_.SetShownByName(strings ? strings->ToPChar(name) : name.c_str(), shown);
}

}  // namespace kivnet
