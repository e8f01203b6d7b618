/*
 * Turns a tagged metadata stream into field descriptors and table properties and answers the
 * host's questions about them. A load takes the content from the cache and runs through the tags,
 * handling those of the table directly and passing the others to the current field. A finishing
 * pass then settles what depends on the whole set of fields, after which relations and the column
 * layout are built. Most getters share one index lookup, which also accepts the position just past
 * the last field as the primary key; the others take stored fields only.
 */
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

#include <cstdio>
#include <cstring>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/WideString.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/rowsets/metadata/Relation.h"

namespace kivnet {

namespace {

// Elements of the table metadata stream.
enum : uint8_t {
    // These numbers are matched against the stored stream, so they cannot be renumbered freely.
    kRevision = 1,
    kFieldId = 10,
    kCode = 11,
    kType = 12,
    kCaption = 13,
    kMaxLength = 14,
    kReferenceTable = 16,
    kDisplayField = 17,
    kName = 19,
    kDatabase = 20,
    kFormat = 21,
    kExternalFlag = 22,
    kTableName = 23,
    kRequired = 24,
    kKey = 26,
    kKind = 27,
    kTag31 = 31,
    kSize = 32,
    kExtraData = 33,
    kMaximum = 35,
    kMinimum = 36,
    kOption = 39,
    kCalcKind = 40,
    kValuePaths = 41,
    kKeyFieldCode = 42,
    kKeyKind = 43,
    kRelations = 45,
    kTitle = 54,
    kUniqueKey = 55,
    kTag56 = 56,
    kAutoValueKind = 58,
    kTag59 = 59,
    kClientCalculations = 62,
    kClientCalculated = 63,
    kStampKind = 67,
    kStampField = 68,
    kScale = 69,
    kTableExtraData = 70,
    kText = 71,
    kLinkField = 72,
    kNotZero = 74,
    kAutoValueFlags = 75,
    kFieldData = 79,
    kExtraNumber = 82,
    kExtraText = 83,
    kNodeReference = 151,
    kNested = 202,
};

// Field types.
enum : int32_t {
    // The type is stored as read and returned to the host unchanged, so these values are part of
    // both the stream and the interface.
    kTypeInteger = 1,
    kTypeFloat = 2,
    kTypeString = 3,
    kTypeDateTime = 4,
    kTypeInterval = 5,
    kTypeReference = 6,
    kTypeBoolean = 7,
    kTypeBlob = 8,
    kTypeBlobFile = 9,
    kTypeNode = 10,
    kTypeVariant = 11,
    kTypeBigNumber = 12,
    kTypeUnicode = 13,
};

// Serves as the pseudo field's id, and NumericKeyType also accepts it as a type.
constexpr int32_t kPrimaryKeyId = -1;

// Source of ids for streams that carry none. It is shared by the process, so fields of different
// metadata objects do not start again from 1.
std::atomic<int32_t> g_readerFieldIds{0};

// This descriptor is not put into fields_, so GetFieldCount leaves it out.
FieldDescriptor MakePseudoField() {
    FieldDescriptor f;
    f.id = kPrimaryKeyId;
    f.type = kTypeFloat;
    f.code = "ID";
    f.name = "PrimaryKey";
    f.caption = "Первичный ключ";
    f.key = true;
    f.scale = 0;
    return f;
}

std::string Text(adt::TaggedReader& reader) {
    adt::String text;
    reader.ReadUtf8String(text);
    return std::string(text.View());
}

int32_t Int(adt::TaggedReader& reader) {
    int32_t value = 0;
    reader.ReadFixed(&value, sizeof value);
    return value;
}

double Double(adt::TaggedReader& reader) {
    double value = 0;
    reader.ReadFixed(&value, sizeof value);
    return value;
}

std::vector<uint8_t> Bytes(adt::TaggedReader& reader) {
    // Read as the element's data, so that the next tag starts after it (a raw read would leave
    // the element current, and the next tag would skip as many bytes again).
    adt::MemoryBuffer data;
    reader.ReadMemoryBuffer(reader.Tag(), data);
    return std::vector<uint8_t>(data.Data(), data.Data() + data.Size());
}

// A marker element: the element that must follow it.
double MarkedNodeReference(adt::TaggedReader& reader) {
    // The marker only announces the value: this step moves to the element that holds the 8 bytes
    // of the id.
    reader.NextTag();
    double value = 0;
    reader.ReadExpected(kNodeReference, &value, sizeof value);
    return value;
}

// Copies the nested element into a buffer of its own, over which a second reader can run with
// separate tag numbers.
void MarkedBlock(adt::TaggedReader& reader, adt::MemoryBuffer& block) {
    reader.NextTag();
    reader.ReadMemoryBuffer(kNested, block);
}

std::vector<uint8_t> BlockBytes(const adt::MemoryBuffer& block) {
    return block.Size() ? std::vector<uint8_t>(block.Data(), block.Data() + block.Size()) : std::vector<uint8_t>();
}

// Says whether a field can stand in for a requested type when none matches exactly; equal types
// are mostly absent because the caller tests them first. It is not symmetric: a string field
// serves an integer request, but an integer field does not serve a string request.
bool Compatible(int32_t fieldType, int32_t requested) {
    auto any = [requested](std::initializer_list<int32_t> types) {
        for (int32_t t : types)
            if (t == requested) return true;
        return false;
    };
    switch (fieldType) {
        case kTypeInteger: return any({kTypeFloat, kTypeBoolean});
        case kTypeFloat: return any({kTypeInteger, kTypeBoolean});
        case kTypeBoolean: return any({kTypeInteger, kTypeFloat});
        case kTypeString:
        case kTypeBigNumber: return any({kTypeInteger, kTypeFloat, kTypeBoolean, kTypeUnicode});
        case kTypeUnicode: return any({kTypeInteger, kTypeFloat, kTypeString, kTypeBoolean});
        default: return false;
    }
}

// Key types outside this set, such as date-time or big number, make the key a text key in
// FinishStream.
bool NumericKeyType(int32_t type) {
    return type == kTypeInteger || type == kTypeFloat || type == kTypeReference || type == kTypeBoolean ||
           type == kTypeNode || type == kPrimaryKeyId;
}

std::string DecimalText(double value) {
    char text[64];
    // Whole ids print without a decimal point up to 15 digits: 1234 gives "1234", while 1e15 gives
    // "1e+15".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

// There is one instance, built on first use, and its address serves as a mark: getters compare
// with &PseudoField() to recognise the primary key.
const FieldDescriptor& RowsetMetadata::PseudoField() noexcept {
    static const FieldDescriptor pseudo = MakePseudoField();
    return pseudo;
}

RowsetMetadata::~RowsetMetadata() {
    // Gives back the one reference that ReadBlock left with each relation; a holder that added its
    // own keeps the object alive.
    for (Relation* relation : relations_) relation->Release();
}

kiv::HRESULT RowsetMetadata::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t RowsetMetadata::AddRef() noexcept { return ++refCount_; }

uint32_t RowsetMetadata::Release() noexcept {
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------------------------
// Fields by index

const FieldDescriptor* RowsetMetadata::Resolved(int32_t index) const noexcept {
    // With 3 fields, indexes 0 to 2 give stored fields, 3 gives the pseudo field, and -1 or 4 give
    // null. A table of kind 1 differs: 3 and everything above lead to the field whose code is
    // key_field_code_, and only without such a field do the ordinary rules apply.
    const int32_t count = static_cast<int32_t>(fields_.size());
    if (kind_ == 1 && count > 0 && index >= count) {
        for (int32_t i = 0; i < count; ++i)
            if (fields_[i].code == key_field_code_) return &fields_[i];
    }
    if (index >= 0 && index < count) return &fields_[index];
    if (index == count) return &PseudoField();
    return nullptr;
}

// An unresolved index gives 0, which the caller cannot tell from a stored 0.
int32_t RowsetMetadata::IntOf(int32_t index, int32_t FieldDescriptor::*member) const noexcept {
    const FieldDescriptor* f = Resolved(index);
    return f ? f->*member : 0;
}

// An unresolved index assigns an empty text, so no earlier content of out passes for an answer.
void RowsetMetadata::TextOf(int32_t index, std::string FieldDescriptor::*member, std::string& out) const noexcept {
    const FieldDescriptor* f = Resolved(index);
    AssignHostText(out, f ? std::string_view(f->*member) : std::string_view());
}

// Unlike Resolved, knows neither the pseudo field nor the key redirection of kind 1.
const FieldDescriptor* RowsetMetadata::Real(int32_t index) const noexcept {
    return index >= 0 && index < static_cast<int32_t>(fields_.size()) ? &fields_[index] : nullptr;
}

void RowsetMetadata::GetContentInfo(int32_t& changeNo, int32_t& contentSize) noexcept {
    changeNo = change_no_;
    contentSize = content_size_;
}

int32_t RowsetMetadata::GetFieldCount() noexcept { return static_cast<int32_t>(fields_.size()); }

void RowsetMetadata::GetFieldID(int32_t index, int32_t& id) noexcept {
    // An unresolved index leaves id as the caller set it.
    if (const FieldDescriptor* f = Resolved(index)) id = f->id;
}

int32_t RowsetMetadata::GetFieldType(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::type); }

int32_t RowsetMetadata::GetFieldSize(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::size); }

void RowsetMetadata::GetFieldCode(int32_t index, std::string& code) noexcept {
    TextOf(index, &FieldDescriptor::code, code);
}

int32_t RowsetMetadata::GetFieldMaxLength(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::max_length); }

void RowsetMetadata::GetFieldName(int32_t index, std::string& name) noexcept {
    TextOf(index, &FieldDescriptor::name, name);
}

void RowsetMetadata::IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept {
    const int32_t count = static_cast<int32_t>(fields_.size());
    if (fieldId == kPrimaryKeyId) {
        // The primary key's index is the one past the last field, which Resolved maps to the
        // pseudo field; in a table of kind 1 the stored key field takes precedence.
        index = count;
        if (kind_ == 1 && count > 0)
            for (int32_t i = 0; i < count; ++i)
                if (fields_[i].code == key_field_code_) {
                    index = i;
                    break;
                }
        return;
    }
    // The answer for an unknown id; as an index it resolves to nothing.
    index = -2;
    // Runs from the end, so of two fields with the same id the later one is found, whereas
    // FindField returns the earlier.
    for (int32_t i = count - 1; i >= 0; --i)
        if (fields_[i].id == fieldId) {
            index = i;
            return;
        }
}

void RowsetMetadata::GetFieldCaption(int32_t index, std::string& caption) noexcept {
    TextOf(index, &FieldDescriptor::caption, caption);
}

int32_t RowsetMetadata::GetFieldFlags(int32_t index) noexcept {
    const FieldDescriptor* f = Resolved(index);
    if (!f) return 0;
    // A key field that is also calculated by the client gives 1 + 4 = 5.
    return (f->key ? 1 : 0) | (f->required ? 2 : 0) | (f->client_calculated ? 4 : 0);
}

int32_t RowsetMetadata::GetFieldCalcKind(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::calc_kind); }

void RowsetMetadata::GetReferenceTableID(int32_t index, double& tableId) noexcept {
    const FieldDescriptor* f = Resolved(index);
    // The primary key refers to the table's own rows, hence the table's own id. The null test must
    // come first, as the last branch reads the descriptor.
    tableId = !f ? 0 : f == &PseudoField() ? table_id_ : f->reference_table_id;
}

int32_t RowsetMetadata::GetFieldFormatID(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::format_id); }

void RowsetMetadata::GetTableTitle(std::string& title) noexcept {
    // The title is kept as raw bytes, so its length comes from the vector and not from a
    // terminating zero.
    AssignHostText(title, std::string_view(reinterpret_cast<const char*>(table_title_.data()), table_title_.size()));
}

void RowsetMetadata::GetFieldExtraData(int32_t index, std::vector<uint8_t>& data) noexcept {
    const FieldDescriptor* f = Real(index);
    AssignHostBytes(data, f ? f->extra_data.data() : nullptr, f ? f->extra_data.size() : 0);
}

int32_t RowsetMetadata::GetVariantFieldByKey(int32_t index, double key) noexcept {
    const FieldDescriptor* f = Real(index);
    if (!f || !f->value_paths) return 0;
    // Keys are compared exactly and the first matching path wins; 0 means that none did.
    for (const ValuePath& path : *f->value_paths)
        if (path.key == key) return path.field_id;
    return 0;
}

void RowsetMetadata::GetReferenceInfo(int32_t index, kiv::TReferenceInfo& info) noexcept {
    // Cleared first, so a bad index yields an empty answer and the primary key one without a
    // display field.
    info = {};
    const FieldDescriptor* f = Resolved(index);
    if (!f) return;
    if (f == &PseudoField()) {
        info.table_id = table_id_;
        return;
    }
    info.table_id = f->reference_table_id;
    info.display_field_id = f->display_field_id;
}

// An exact type match ends the search at once, while the first compatible field is only
// remembered. With paths to a string field and then a float field, a request for float notes the
// string field but returns the float one.
int32_t RowsetMetadata::FindVariantValueField(int32_t index, int32_t type, double key) noexcept {
    const FieldDescriptor* f = Real(index);
    if (!f || !f->value_paths) return -1;
    int32_t compatible = -1;
    for (const ValuePath& path : *f->value_paths) {
        int32_t at = 0;
        IndexOfFieldID(path.field_id, at);
        const FieldDescriptor* target = Real(at);
        // Real refuses both -2 for an unknown id and the pseudo field's index, so such paths are
        // passed over.
        if (!target) continue;
        // A reference must also point to the table given by key. Compatible lists no reference
        // type, so a reference request without an exact match ends in -1.
        if (target->type == type && (type != kTypeReference || target->reference_table_id == key)) return at;
        if (compatible < 0 && Compatible(target->type, type)) compatible = at;
    }
    return compatible;
}

void RowsetMetadata::GetTableID(double& tableId) noexcept { tableId = table_id_; }

int32_t RowsetMetadata::GetKind() noexcept { return kind_; }

void RowsetMetadata::GetTableName(std::string& name) noexcept { AssignHostText(name, table_name_); }

int32_t RowsetMetadata::GetStampKind(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::stamp_kind); }

int32_t RowsetMetadata::GetStampFieldID(int32_t index) noexcept {
    return IntOf(index, &FieldDescriptor::stamp_field_id);
}

bool RowsetMetadata::GetConstraints(int32_t index, kiv::TConstraints& constraints) noexcept {
    constraints = {};
    const FieldDescriptor* f = Resolved(index);
    // One of minimum, maximum or not-zero in the stream is enough for an answer; a bound that was
    // not stored is reported with its default.
    if (!f || !f->has_constraints) return false;
    constraints.min = f->minimum;
    constraints.max = f->maximum;
    constraints.not_zero = f->not_zero ? 1 : 0;
    return true;
}

void RowsetMetadata::GetTableExtraData(std::vector<uint8_t>& data) noexcept {
    AssignHostBytes(data, table_extra_data_.data(), table_extra_data_.size());
}

int32_t RowsetMetadata::GetAutoValueKind(int32_t index) noexcept {
    const FieldDescriptor* f = Resolved(index);
    if (!f) return 0;
    if (f == &PseudoField()) return -1;
    // Kinds 3, 4 and 10 are held apart by ReadFieldTag; the host still gets the kind that was
    // stored.
    return f->moved_auto_value_kind ? f->moved_auto_value_kind : f->auto_value_kind;
}

int32_t RowsetMetadata::GetFieldScale(int32_t index) noexcept {
    const FieldDescriptor* f = Resolved(index);
    // The primary key answers -1 here, not the 0 in its descriptor.
    return !f || f == &PseudoField() ? -1 : f->scale;
}

void RowsetMetadata::GetFieldData(int32_t index, std::vector<uint8_t>& data) noexcept {
    const FieldDescriptor* f = Resolved(index);
    AssignHostBytes(data, f ? f->field_data.data() : nullptr, f ? f->field_data.size() : 0);
}

int32_t RowsetMetadata::GetFieldOption(int32_t index) noexcept { return IntOf(index, &FieldDescriptor::option); }

uint8_t RowsetMetadata::HasFieldExtraValue(int32_t index) noexcept {
    const FieldDescriptor* f = Resolved(index);
    return f && f->has_extra_value ? 1 : 0;
}

void RowsetMetadata::GetFieldExtraNumber(int32_t index, double& number) noexcept {
    const FieldDescriptor* f = Resolved(index);
    number = f ? f->extra_number : 0;
}

void RowsetMetadata::GetFieldExtraText(int32_t index, std::u16string& text) noexcept {
    const FieldDescriptor* f = Resolved(index);
    AssignHostWideText(text, f ? std::u16string_view(f->extra_text) : std::u16string_view());
}

uint8_t RowsetMetadata::HasClientCalculations() noexcept { return has_client_calculations_ ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// Class operations

const FieldDescriptor* RowsetMetadata::FindField(int32_t fieldId) const noexcept {
    for (const FieldDescriptor& f : fields_)
        if (f.id == fieldId) return &f;
    return nullptr;
}

bool RowsetMetadata::NeedsLocalSort(int32_t index) const noexcept {
    const FieldDescriptor* f = Resolved(index);
    if (!f || f == &PseudoField()) return false;
    // A variant, a calculated field of whatever calc kind and a field calculated by the client
    // need it; the primary key never does.
    return f->type == kTypeVariant || f->calc_kind != 0 || f->client_calculated;
}

std::string RowsetMetadata::TableIdText() const { return ", tableID: " + DecimalText(table_id_); }

std::string RowsetMetadata::FieldIdText(int32_t fieldId) const {
    // The id is given even for an unknown field. A known one adds its names, as in ", fieldID: 5,
    // fieldName: Total[Sum]", with the bracketed part left out when name is empty.
    std::string text = ", fieldID: " + std::to_string(fieldId);
    if (const FieldDescriptor* f = FindField(fieldId)) {
        text += ", fieldName: " + f->caption;
        if (!f->name.empty()) text += "[" + f->name + "]";
    }
    return text;
}

FieldDescriptor& RowsetMetadata::AppendField() {
    loaded_ = true;
    // The next append may move the fields, so the reference must not be kept across it. EndFilling
    // has to follow the last field, or the layout will lack the new ones.
    return fields_.emplace_back();
}

void RowsetMetadata::EndFilling() { BuildColumnLayout(); }

void RowsetMetadata::BuildColumnLayout() {
    // The layout is a copy of ids and types, rebuilt whole; later changes to fields_ do not reach
    // it.
    layout_.clear();
    layout_.reserve(fields_.size());
    for (const FieldDescriptor& f : fields_) layout_.push_back({f.id, f.type});
}

void RowsetMetadata::ClearForReading() noexcept {
    // Set before the first tag is read, so it tells that reading began, not that it succeeded.
    loaded_ = true;
    fields_.clear();
    has_server_calculated_ = false;
    has_client_calculations_ = false;
    unique_key_count_ = 0;
    text_key_ = false;
}

void RowsetMetadata::ReadFields(adt::TaggedReader& reader) {
    ClearForReading();
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 2) {
            FieldDescriptor& f = fields_.emplace_back();
            // This short form stores only captions and types, so the id is made here and differs
            // from one reading to the next.
            f.id = ++g_readerFieldIds;
            // Tag 2 both starts a field and carries its caption; a type that comes before the
            // first field is ignored.
            f.caption = Text(reader);
        } else if (tag == 3 && !fields_.empty()) {
            fields_.back().type = Int(reader);
        }
    }
    BuildColumnLayout();
}

void RowsetMetadata::ReadStream(adt::TaggedReader& reader) {
    ClearForReading();
    bool clientCalculationsEnabled = false;
    bool anyClientCalculated = false;
    // The relations are set aside until all tags are read, because they mark master fields that
    // may come later in the stream.
    adt::MemoryBuffer relationsBlock;
    bool hasRelations = false;
    // Points into fields_, which may move its elements when it grows; each new field sets it
    // again, so it stays on the last one.
    FieldDescriptor* f = nullptr;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kRevision: revision_ = Int(reader); break;
            case kFieldId:
                f = &fields_.emplace_back();
                f->id = Int(reader);
                break;
            case kExternalFlag: {
                // One byte, true when not zero: read as a byte, since a bool holding any other
                // value than 0 or 1 is not a bool.
                uint8_t value = 0;
                reader.ReadFixed(&value, 1);
                // This flag and the kind element write the same member, so whichever comes later
                // in the stream decides.
                kind_ = value != 0 ? 1 : 0;
                break;
            }
            case kTableName: table_name_ = Text(reader); break;
            case kKind: kind_ = Int(reader); break;
            case kTag31: tag31_ = true; break;
            case kKeyFieldCode: key_field_code_ = Text(reader); break;
            case kKeyKind: key_kind_ = Int(reader); break;
            case kDatabase: SetDatabaseId(MarkedNodeReference(reader)); break;
            case kTitle: table_title_ = Bytes(reader); break;
            case kTag59: tag59_ = Int(reader); break;
            // Only noted here: the tag may come after the fields it concerns, so FinishStream
            // applies it.
            case kClientCalculations: clientCalculationsEnabled = true; break;
            case kTableExtraData: {
                adt::MemoryBuffer block;
                MarkedBlock(reader, block);
                table_extra_data_ = BlockBytes(block);
                break;
            }
            case kRelations:
                MarkedBlock(reader, relationsBlock);
                hasRelations = true;
                break;
            default: {
                // Field tags: those before any field have nothing to apply to, but a malformed one
                // fails the stream as it would on a field.
                FieldDescriptor scratch;
                // Passing false for real keeps a tag read into scratch from changing the
                // table-wide flags and counts.
                ReadFieldTag(reader, tag, f ? *f : scratch, f != nullptr, anyClientCalculated);
                break;
            }
        }
    }
    // Needs the complete field list, because a size field may refer to a blob field that comes
    // after it.
    FinishStream(clientCalculationsEnabled, anyClientCalculated);
    if (hasRelations) {
        // Reads from relationsBlock, which must therefore live as long as this reader.
        adt::TaggedBufferReader block(relationsBlock);
        ReadRelations(block);
    }
    BuildColumnLayout();
}

void RowsetMetadata::ReadFieldTag(adt::TaggedReader& reader, uint8_t tag, FieldDescriptor& f, bool real,
                                  bool& anyClientCalculated) {
    switch (tag) {
        case kCode: f.code = Text(reader); break;
        case kType: f.type = Int(reader); break;
        case kCaption: f.caption = Text(reader); break;
        case kMaxLength: f.max_length = Int(reader); break;
        case kReferenceTable: f.reference_table_id = MarkedNodeReference(reader); break;
        case kDisplayField: f.display_field_id = Int(reader); break;
        case kName: f.name = Text(reader); break;
        case kFormat: f.format_id = Int(reader); break;
        case kRequired: f.required = true; break;
        case kKey:
            f.key = true;
            // Table-wide state changes only for a stored field, here and at the other uses of
            // real.
            has_key_fields_ |= real;
            break;
        case kSize: f.size = Int(reader); break;
        case kExtraData: {
            adt::MemoryBuffer block;
            MarkedBlock(reader, block);
            f.extra_data = BlockBytes(block);
            break;
        }
        case kMaximum:
            f.maximum = Double(reader);
            f.has_constraints = true;
            break;
        case kMinimum:
            f.minimum = Double(reader);
            f.has_constraints = true;
            break;
        case kOption: f.option = Int(reader); break;
        case kCalcKind:
            f.calc_kind = Int(reader);
            // Only calc kind 2 counts as calculated by the server; other kinds are just stored.
            has_server_calculated_ |= real && f.calc_kind == 2;
            break;
        case kValuePaths: {
            adt::MemoryBuffer block;
            MarkedBlock(reader, block);
            // Inside the block the tags have their own meaning: 1, 2 and 4 there are not the
            // table's elements.
            adt::TaggedBufferReader paths(block);
            ReadValuePaths(paths, f);
            break;
        }
        case kUniqueKey:
            f.unique_key = true;
            if (real) ++unique_key_count_;
            break;
        case kTag56: f.tag56 = true; break;
        case kAutoValueKind: {
            const int32_t kind = Int(reader);
            // These kinds go to a separate member and leave auto_value_kind at 0, so FinishStream
            // can mark them without its tests on the ordinary kinds.
            if (kind == 3 || kind == 4 || kind == 10) {
                f.moved_auto_value_kind = kind;
                f.auto_value_kind = 0;
            } else {
                f.auto_value_kind = kind;
            }
            break;
        }
        case kClientCalculated:
            reader.NextTag();
            // The marker alone is not enough: the field counts as calculated only if the element
            // after it has content.
            if (reader.Size() != 0) {
                f.client_calculated = true;
                anyClientCalculated |= real;
            }
            break;
        case kStampKind: f.stamp_kind = Int(reader); break;
        case kStampField: f.stamp_field_id = Int(reader); break;
        case kScale: f.scale = Int(reader); break;
        case kText: f.text = Text(reader); break;
        case kLinkField: f.link_field_id = Int(reader); break;
        case kNotZero:
            f.not_zero = reader.ReadBool();
            // Set even when the value read is false, so GetConstraints then answers true with
            // not_zero 0.
            f.has_constraints = true;
            break;
        case kAutoValueFlags: f.auto_value_flags = Int(reader); break;
        case kFieldData: f.field_data = Bytes(reader); break;
        case kExtraNumber:
            f.extra_number = Double(reader);
            // Number and text share this flag, so it does not tell which of the two is present.
            f.has_extra_value = true;
            break;
        case kExtraText: {
            adt::WideString text;
            reader.ReadWideString(text);
            f.extra_text = std::u16string(text.View());
            f.has_extra_value = true;
            break;
        }
        // Unknown tags are ignored and NextTag passes over their data, so a stream with additional
        // elements still loads.
        default: break;
    }
}

void RowsetMetadata::ReadValuePaths(adt::TaggedReader& block, FieldDescriptor& f) {
    // Points into the path vector and is set again at each tag 1, since adding a path may move the
    // others.
    ValuePath* current = nullptr;
    for (uint8_t tag = block.NextTag(); tag != 0; tag = block.NextTag()) {
        if (tag == 1) {
            // Created with the first path, so a field without paths has no vector at all, which is
            // what the variant getters test.
            if (!f.value_paths) f.value_paths.emplace();
            current = &f.value_paths->emplace_back();
            current->field_id = Int(block);
        } else if (tag == 2) {
            ValuePathStep step;
            // A step is a fixed pair, the table's node reference and then element 3 with the field
            // id. Both are read even when no path has begun, so the reader stays in place and
            // malformed data still fails.
            block.NextTag();
            block.ReadExpected(kNodeReference, &step.table_id, sizeof step.table_id);
            block.NextTag();
            block.ReadExpected(3, &step.field_id, sizeof step.field_id);
            if (current) current->path.push_back(step);
        } else if (tag == 4) {
            const double key = Double(block);
            if (current) current->key = key;
        }
    }
}

void RowsetMetadata::FinishStream(bool clientCalculationsEnabled, bool anyClientCalculated) {
    const int32_t count = static_cast<int32_t>(fields_.size());
    has_stamp_fields_ = has_row_stamp_ = has_date_time_stamp_ = false;
    for (int32_t i = 0; i < count; ++i) {
        FieldDescriptor& f = fields_[i];
        // Automatic values: which moment they apply at; a size field of kind 11 depends on the
        // blob field it measures.
        const auto markAuto = [&] {
            (f.auto_value_flags & 1 ? has_insert_auto_fields_ : has_update_auto_fields_) = true;
        };
        // markAuto looks at the lowest bit of the flags alone: 1 or 3 marks the insert side, 0 or
        // 2 the update side, never both for one field.
        if (f.moved_auto_value_kind != 0) {
            markAuto();
        } else if (f.auto_value_kind == 11) {
            for (FieldDescriptor& blob : fields_)
                if (&blob != &f && blob.id == f.link_field_id &&
                    (blob.type == kTypeBlob || blob.type == kTypeBlobFile)) {
                    // Stores the size field's position, not its id: a size field at index 4 adds 4
                    // to its blob field. Positions stay valid because no field is added or removed
                    // in this pass.
                    blob.dependent_fields.push_back(i);
                    break;
                }
        } else if (f.auto_value_kind != 0 && (f.auto_value_kind < 6 || f.auto_value_kind > 9)) {
            // Reached by kinds such as 2 or 12; 0 and 6 to 9 mark nothing, and 11 was handled
            // above.
            markAuto();
        }
        // Must precede the stamp test below, which would otherwise drop the stamp of a field whose
        // client calculation is switched off for the table.
        if (!clientCalculationsEnabled) f.client_calculated = false;
        if (f.stamp_kind != 0 && (f.type == kTypeVariant || f.calc_kind != 0 || f.client_calculated || f.unique_key))
            f.stamp_kind = 0;
        if (f.stamp_kind == 2) has_row_stamp_ = true;
        if (f.stamp_kind != 0) {
            // A date-time stamp sets both flags, an integer, float or interval stamp only the
            // general one; on other types the stamp is dropped.
            if (f.type == kTypeDateTime) {
                has_date_time_stamp_ = true;
                has_stamp_fields_ = true;
            } else if (f.type == kTypeInteger || f.type == kTypeFloat || f.type == kTypeInterval) {
                has_stamp_fields_ = true;
            } else {
                f.stamp_kind = 0;
            }
        }
    }
    // Other kinds keep the false set by ClearForReading, even when their fields are calculated by
    // the client.
    if (kind_ == 0 || kind_ == 1) has_client_calculations_ = clientCalculationsEnabled && anyClientCalculated;
    if (kind_ == 1) {
        // A table of kind 1 is taken to have a text key unless exactly one key field proves
        // numeric.
        text_key_ = true;
        const FieldDescriptor* single = nullptr;
        int32_t unique = 0;
        for (FieldDescriptor& f : fields_) {
            // The field named as key counts as unique even without its own unique-key element. The
            // local count is taken afresh for that reason; unique_key_count_ holds only what the
            // stream marked.
            if (f.code == key_field_code_) f.unique_key = true;
            if (f.unique_key) {
                ++unique;
                single = &f;
            }
        }
        // A single key field overrides what the stream said: an integer one gives key_kind_ 0 and
        // no text key, a string one gives 1 and a text key. With none or several, the stored code
        // and kind stand.
        if (unique == 1) {
            key_field_code_ = single->code;
            const bool numeric = NumericKeyType(single->type);
            key_kind_ = numeric ? 0 : 1;
            text_key_ = !numeric;
        }
    }
}

void RowsetMetadata::ReadRelations(adt::TaggedReader& block) {
    relations_ = Relation::ReadBlock(block);
    for (Relation* relation : relations_) {
        // The block does not name its master table, so table_id_ must be set before the stream is
        // read.
        relation->SetMasterTableId(table_id_);
        for (const Relation::Item& item : relation->Items()) {
            // Only items that copy a master field name one; for the other kinds master_field is
            // just its default.
            if (item.kind != Relation::kCopyMasterField) continue;
            for (FieldDescriptor& f : fields_)
                if (f.id == item.master_field) f.relation_master = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A server table's metadata

bool TableMetadata::Load(NodeContentCache& cache, double tableId, kiv::IError** error) {
    // Set before reading, because ReadRelations hands this id to each relation.
    table_id_ = tableId;
    adt::MemoryBuffer content;
    if (!cache.GetContent(error, 1, nullptr, content, nullptr, tableId)) return false;
    change_no_ = cache.GetContentChangeNo(tableId);
    // Empty content is a success without fields: the change number is kept, but no stream is read
    // and loaded_ is not set here.
    if (content.Size() == 0) return true;
    content_size_ = static_cast<int32_t>(content.Size());
    adt::TaggedBufferReader reader(content);
    ReadStream(reader);
    return true;
}

}  // namespace kivnet
