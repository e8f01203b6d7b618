/*
 * Collects appends, edits and deletes of one table's rows as modification records, then commits
 * them or passes them to a datamodel. A row call (AppendRow, EditRow or DeleteRow) comes first and
 * fixes the current kind and row id; the value setters then write to that row through Set. Set
 * checks the column against the metadata, which is loaded on first need, and a fill function
 * converts the host's value to the column's field type. The host's calls are noexcept, so a
 * failure inside them ends as a report, a false result or an error object.
 */
#include "kivnet/datasources/direct/TableWriter.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/commit/CommitRequest.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "platform/text/CodePages.h"

namespace kivnet {

namespace {

// Field types as the setters tell them apart.
enum : int32_t {
    kInteger = 1,
    kFloat = 2,
    kText = 3,
    kDateTime = 4,
    kInterval = 5,
    kReference = 6,
    kBoolean = 7,
    kBlob = 8,
    kBlobFile = 9,
    kNode = 10,
    kBigNumber = 12,
    kUnicode = 13,
};

// The length is the vector's size alone; no terminator is added.
void PutBytes(DirectValue& value, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    value.data.assign(p, p + size);
}

// Little-endian, as the commit sends UTF-16.
void PutUtf16(DirectValue& value, std::u16string_view text, bool terminator) {
    value.data.clear();
    value.data.reserve((text.size() + 1) * 2);
    auto put = [&](char16_t c) {
        // The low byte goes first whatever the host's byte order: U+0416 is stored as 16 04.
        value.data.push_back(uint8_t(c & 0xFF));
        value.data.push_back(uint8_t(c >> 8));
    };
    for (const char16_t c : text) put(c);
    if (terminator) put(u'\0');
}

std::u16string FromCp1251(const std::string& text) {
    // The first call has no buffer and only asks for the length, the second fills the string. A
    // count of zero or less gives an empty result. ToCp1251 works the same way in the other
    // direction.
    const int n = kiv::platform::MultiByteToWide(1251, text, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(size_t(n), u'\0');
    kiv::platform::MultiByteToWide(1251, text, out.data(), n);
    return out;
}

std::string ToCp1251(const std::u16string& text) {
    const int n = kiv::platform::WideToMultiByte(1251, text, nullptr, 0);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    kiv::platform::WideToMultiByte(1251, text, out.data(), n);
    return out;
}

// Copies char by char, which is right only for ASCII; the callers here pass nothing but formatted
// numbers.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

TableWriter::TableWriter(uint32_t route, double tableId, uint32_t agentVersion) noexcept
    : route_(route), table_id_(tableId), agent_version_(agentVersion) {
    AddRef();
}

// metadata_read_ is set from the start, so a null metadata given here is final: Metadata() returns
// null and does not try to load one.
TableWriter::TableWriter(uint32_t route, double tableId, TableMetadata* metadata, uint32_t agentVersion) noexcept
    : route_(route), table_id_(tableId), agent_version_(agentVersion), metadata_(metadata), metadata_read_(true) {
    AddRef();
    if (metadata_) metadata_->AddRef();
}

TableWriter::~TableWriter() {
    if (metadata_) metadata_->Release();
}

// The pointer returned is borrowed; the writer keeps its own reference until it is destroyed.
TableMetadata* TableWriter::Metadata() {
    if (metadata_read_) return metadata_;
    // Set before the load, so a failed load is not repeated: later calls return null at once.
    metadata_read_ = true;
    auto* metadata = new TableMetadata;
    kiv::IError* error = nullptr;
    bool loaded = false;
    try {
        RequestRouteScope onRoute(route_);
        loaded = metadata->Load(ContentCacheOf(route_), table_id_, &error) && metadata->Loaded();
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, std::string("TableWriter: the table's metadata: ") + e.what());
    }
    if (error) {
        adt::LogWrite(adt::kLogError, std::string("TableWriter: the table's metadata: ") + error->GetMessage());
        error->Release();
    }
    // Load must succeed and the metadata must also report itself loaded. Otherwise its only
    // reference is dropped and metadata_ stays null.
    if (loaded)
        metadata_ = metadata;
    else
        metadata->Release();
    return metadata_;
}

void TableWriter::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    *metadata = nullptr;
    RunReported([&] {
        if (TableMetadata* m = Metadata()) {
            // The caller gets a reference of its own and must release it; without metadata the
            // output stays null.
            m->AddRef();
            *metadata = m;
        }
    });
}

int32_t TableWriter::IndexOfField(int32_t fieldId) noexcept {
    // Stays -2 when there is no metadata or when the lookup throws.
    int32_t index = -2;
    RunReported([&] {
        if (TableMetadata* m = Metadata()) m->IndexOfFieldID(fieldId, index);
    });
    return index;
}

void TableWriter::GenerateRowId(double& id) noexcept {
    id = 0;
    RunReported([&] { id = NextUniqueId(); });
}

void TableWriter::DeleteRow(double rowId) noexcept {
    current_row_id_ = rowId;
    // With this kind current, Set refuses values until the next AppendRow or EditRow.
    current_kind_ = kDirectDeleteModification;
    RunReported([&] { records_.AddModification(kDirectDeleteModification, nullptr, 0, -1, table_id_, rowId, 0); });
}

void TableWriter::AppendRow(double rowId) noexcept {
    current_kind_ = kDirectAppendModification;
    RunReported([&] {
        // The negated test catches NaN along with zero and negative ids: 0, -5 and NaN are
        // replaced by a new id, 7 is kept. The new id is not handed back by this call; a host that
        // needs it beforehand takes one from GenerateRowId and passes it in.
        if (!(rowId > 0)) rowId = NextUniqueId();
        current_row_id_ = rowId;
        records_.AddModification(kDirectAppendModification, nullptr, 0, -1, table_id_, rowId, 0);
    });
}

void TableWriter::EditRow(double rowId) noexcept {
    current_row_id_ = rowId;
    current_kind_ = kDirectEditModification;
    RunReported([&] { records_.AddModification(kDirectEditModification, nullptr, 0, -1, table_id_, rowId, 0); });
}

template <class Fill>
bool TableWriter::Set(int32_t column, Fill fill) noexcept {
    try {
        // Without a current row to append or edit there is nowhere to put a value: the kind is -1
        // before the first row call and the delete kind after DeleteRow.
        if (current_kind_ != kDirectAppendModification && current_kind_ != kDirectEditModification) return false;
        TableMetadata* metadata = Metadata();
        if (!metadata) return false;
        const std::vector<FieldDescriptor>& fields = metadata->Fields();
        // The row-id pseudo-column (the field count) is not settable.
        if (column < 0 || size_t(column) >= fields.size()) return false;
        // The record is asked for again by kind, table and row on each call rather than kept as a
        // pointer, so no setter holds on to a record that Post has cleared or NotifyDatamodel has
        // given away.
        auto* record = static_cast<DirectModification*>(
            records_.AddModification(current_kind_, nullptr, 0, -1, table_id_, current_row_id_, 0));
        if (!record) return false;
        DirectValue value;
        value.field_id = fields[size_t(column)].id;
        value.field_type = fields[size_t(column)].type;
        value.is_null = false;
        // A kind the setter refuses leaves no value behind: the commit would send it empty.
        if (!fill(value)) return false;
        // Appended without looking for an earlier value of the same field, so two calls for one
        // column leave two values in call order.
        record->values.push_back(std::move(value));
        return true;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

bool TableWriter::FillInt(DirectValue& value, int32_t kind, int32_t number) {
    switch (kind) {
        case kInteger:
        case kBoolean: value.int_value = number; return true;
        case kFloat:
        case kDateTime:
        case kInterval:
        case kNode: value.double_value = number; return true;
        case kText:
        case kBigNumber: {
            // The longest text, -2147483648, takes 11 characters and a terminator, so 16 bytes are
            // enough and n is the full length.
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%d", number);
            PutBytes(value, text, size_t(n));
            return true;
        }
        case kUnicode: PutUtf16(value, Widen(std::to_string(number)), false); return true;
        // References and blobs end here. An integer is not accepted for a reference, although
        // FillDouble accepts a double for one.
        default: return false;
    }
}

bool TableWriter::FillDouble(DirectValue& value, int32_t kind, double number) {
    switch (kind) {
        case kInteger:
        // The cast cuts toward zero and does not round: 2.9 gives 2 and -2.9 gives -2.
        case kBoolean: value.int_value = static_cast<int32_t>(number); return true;
        case kFloat:
        case kDateTime:
        case kInterval:
        case kNode:
        case kReference:
        case -1: value.double_value = number; return true;
        case kText:
        case kBigNumber: {
            adt::StringBuilder text;
            text.AppendDoubleText(number);
            PutBytes(value, text.c_str(), text.Length());
            return true;
        }
        case kUnicode: {
            // "%g" with the C rules: six significant digits, whatever the locale.
            char text[32];
            // to_chars writes no terminator, so the length comes from r.ptr. 1234567 becomes
            // 1.23457e+06 and 0.5 stays 0.5.
            const auto r = std::to_chars(text, text + sizeof text, number, std::chars_format::general, 6);
            PutUtf16(value, Widen(std::string_view(text, size_t(r.ptr - text))), false);
            return true;
        }
        default: return false;
    }
}

bool TableWriter::SetInt(int32_t column, int32_t value) noexcept {
    return Set(column, [&](DirectValue& v) { return FillInt(v, v.field_type, value); });
}

// SetDateTime comes through here as well, so a date is accepted by every kind FillDouble serves
// and not only by date-time columns.
bool TableWriter::SetDouble(int32_t column, double value) noexcept {
    return Set(column, [&](DirectValue& v) { return FillDouble(v, v.field_type, value); });
}

bool TableWriter::SetNull(int32_t column) noexcept {
    return Set(column, [](DirectValue& v) {
        // Works for a column of any type, since Set has already filled in the field's id and type
        // and no conversion is needed.
        v.is_null = true;
        return true;
    });
}

bool TableWriter::SetString(int32_t column, const std::string& text) noexcept {
    return Set(column, [&](DirectValue& v) {
        switch (v.field_type) {
            case kInteger:
            case kBoolean: return FillInt(v, v.field_type, TextToInt(text.c_str()));
            case kFloat:
            case kInterval:
            case kNode: return FillDouble(v, v.field_type, TextToDouble(text.c_str()));
            case kText:
            case kBigNumber:
            case kBlob:
            // The bytes are stored as they come; only a Unicode column reads the text as code page
            // 1251.
            case kBlobFile: PutBytes(v, text.data(), text.size()); return true;
            case kUnicode: PutUtf16(v, FromCp1251(text), false); return true;
            // Date-time and reference columns are refused: text is not parsed as a date here, and
            // a reference needs SetDouble.
            default: return false;
        }
    });
}

bool TableWriter::SetWideString(int32_t column, const std::u16string& text) noexcept {
    return Set(column, [&](DirectValue& v) {
        switch (v.field_type) {
            case kInteger:
            case kBoolean: return FillInt(v, v.field_type, WideToInt(text.c_str()));
            case kFloat:
            case kInterval:
            case kNode: return FillDouble(v, v.field_type, WideToDouble(text.c_str()));
            case kText:
            case kBigNumber: {
                const std::string bytes = ToCp1251(text);
                PutBytes(v, bytes.data(), bytes.size());
                return true;
            }
            // Only this case stores a terminator: u"ab" takes 6 bytes here but 4 in a blob column,
            // and the same text given to SetString for a Unicode column also takes 4.
            case kUnicode: PutUtf16(v, text, true); return true;
            case kBlob:
            case kBlobFile: PutUtf16(v, text, false); return true;
            default: return false;
        }
    });
}

bool TableWriter::SetBlobBytes(int32_t column, const std::vector<uint8_t>& bytes) noexcept {
    return Set(column, [&](DirectValue& v) {
        // Raw bytes fit only the two blob kinds; a text column refuses them and has to be set
        // through a string setter.
        if (v.field_type != kBlob && v.field_type != kBlobFile) return false;
        v.data = bytes;
        return true;
    });
}

void TableWriter::Post(kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    try {
        // An empty list counts as success: no request is made and the error stays null.
        if (records_.Empty()) return;
        // The commit is addressed to the table's database, which only the metadata knows. Without
        // it the records stay in the list and the caller gets an error.
        if (!Metadata()) {
            adt::StringBuilder text;
            text.Append("Не найдены метаданные таблицы [").AppendDouble(table_id_).Append("]");
            SetErrorOut(error, text.c_str(), "TableWriter::Post", nullptr);
            return;
        }
        // The records stay until a commit succeeds, so that a refused one can be posted again.
        CommitRequestPtr request(new CommitRequest(agent_version_, nullptr));
        const double databaseId = Metadata()->DatabaseId();
        request->SetRoute(route_);
        request->SetNodeId(databaseId);
        request->SetSessionId(static_cast<uint32_t>(-1));
        kiv::TExecutorContext context;
        context.table = table_id_;
        request->SetContext(context);
        for (const std::unique_ptr<Modification>& record : records_.Records())
            request->AddModification(databaseId, *record);
        if (!request->Execute(error, true)) return;
        // Only the list is emptied. The current kind and row id stay, so a setter called after
        // Post asks for a record of the same row again.
        records_.Clear();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void TableWriter::NotifyDatamodel(kiv::IDatamodel* datamodel) noexcept {
    RunReported([&] {
        auto* target = dynamic_cast<Datamodel*>(datamodel);
        // These tests, and the one for metadata below, come before TakeAll, so a null datamodel,
        // one of another class or missing metadata leaves the records in the writer.
        if (records_.Empty() || !target) return;
        TableMetadata* metadata = Metadata();
        if (!metadata) return;
        ModificationList& list = target->GetTransactionModifications();
        for (std::unique_ptr<Modification>& record : records_.TakeAll()) {
            // The writer adds only the direct append, edit and delete kinds to its list; this
            // downcast and the one in Set rely on that.
            auto& direct = static_cast<DirectModification&>(*record);
            // The shared agent session of the table's database.
            direct.agent_session = -1;
            // Filled in while the loop still owns the record, before the move hands it to the
            // transaction.
            direct.database_id = metadata->DatabaseId();
            list.Append(std::move(record), true);
        }
    });
}

}  // namespace kivnet
