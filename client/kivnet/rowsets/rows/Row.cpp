/*
 * Reads, converts and changes one row's typed values, which lie in its RecordStore. SetMetadata
 * derives a state per column (flags, calculation kind, pending) that runs parallel to the store's
 * columns. A getter such as GetInt passes ReadPrologue, which first runs a calculation that is
 * pending; a setter such as SetInt passes SetterPrologue and then a Store function, which converts
 * the value to the column's type. A stored change goes on to ColumnChanged, which fills
 * login-dependent columns, reports to the data source and marks calculated columns pending. While
 * source_ is null, the read-only checks and those reports are off.
 */
#include "kivnet/rowsets/rows/Row.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/WideString.h"
#include "kivnet/caches/BlobValueList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/rows/RowDataSource.h"

namespace kivnet {
namespace {

// One counter for the whole process. A row takes the old value plus 1, so the first serial is 1;
// relaxed order is enough, since the atomic addition alone keeps the numbers apart.
std::atomic<int32_t> g_serials{0};

// Room for a text that CopyByType fetches through the row interface: bytes for narrow text, UTF-16
// units for wide text, the ending 0 included.
constexpr int32_t kCopyBufferSize = 10240;

// Nothing leaves a row operation towards the host: a failure of the step is logged and answered
// false.
template <typename Step>
bool Logged(Step&& step) noexcept {
    // A step may throw only types derived from std::exception: the row operations that call this
    // are noexcept, so anything else would end the process.
    try {
        return step();
    } catch (const std::exception& e) {
        adt::WriteLogMessage(adt::kLogError, e.what());
        return false;
    }
}

// Types kept in the doubles vector, except kReferenceField, which SilentSetDouble names beside
// this test.
bool IsNumericStore(int32_t type) noexcept {
    return type == kFloatField || type == kDateTimeField || type == kIntervalField || type == kNodeField;
}
// Types whose slot number counts in store_->blobs. The slot of another type points into another
// vector, so this is asked before a blob slot is used.
bool IsBlobStore(int32_t type) noexcept {
    return type == kBlobField || type == kBlobFileField || type == kGeometryField;
}

// A buffer that was never filled has no bytes and so no ending 0; such a slot reads as the empty
// text, and callers can walk the result up to its 0 without a test of their own.
const char16_t* WideOf(const adt::MemoryBuffer& buffer) noexcept { return buffer.Size() >= 2 ? buffer.Wide() : u""; }

// Counts units, not characters or bytes, and leaves the ending 0 out; a null pointer counts as
// empty.
size_t WideLength(const char16_t* text) noexcept {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// A text cut to at most max bytes; compact text (07 0B and UTF-8) only at a character boundary.
size_t CutLength(const char* text, size_t length, int32_t max) noexcept {
    // A limit of 0 or less means no limit, which is what MaxLength gives for a column without a
    // field description.
    if (max <= 0 || length <= size_t(max)) return length;
    size_t cut = size_t(max);
    // text[cut] is the first byte left out. If it continues a character, the cut steps back to
    // that character's lead byte, but not into the two marker bytes. Example: 07 0B C3 A9 with a
    // limit of 3 has A9 at the cut, so the cut falls to 2 and no half character stays.
    if (length >= 2 && uint8_t(text[0]) == 0x07 && uint8_t(text[1]) == 0x0B) {
        while (cut > 2 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
    }
    return cut;
}

// The converter reads up to a 0, while the units given may be the front part of a longer text; the
// copy gives that part its own ending 0.
void WideToNarrow(const char16_t* text, size_t units, adt::String& out) {
    std::u16string copy(text, units);
    adt::WideToAnsiString(copy.c_str(), out);
}

// The cut text gets its own ending 0 first, as in WideToNarrow. It then passes through an
// adt::String because the compact-text conversion takes one; a 0 byte inside the text ends it.
void NarrowToWide(const char* text, size_t length, WideBuffer& out) {
    const std::string copy(text, length);
    adt::WideString wide;
    adt::String narrow;
    narrow.AssignText(copy.c_str());
    adt::CompactTextToWide(narrow, wide);
    out.SetWide(wide.c_str());
}

void IntText(int32_t value, adt::String& out) {
    adt::StringBuilder text;
    text.AppendInt(value);
    out.AssignBuilder(text);
}

// The number form of GetString alone. GetText, GetWideString and StoreDouble format with
// DoubleText, so a change of one format does not carry over to the other.
void GText(double value, adt::String& out) {
    adt::StringBuilder text;
    text.AppendDoubleText(value);
    out.AssignBuilder(text);
}

// A number's text into a text column, or its wide form (made by setWide) into a wide column.
template <class SetWide>
void PutNumberText(RecordStore& store, int32_t index, const adt::String& text, SetWide setWide) {
    // The column must be a text, big-number or wide-text column: whatever is not wide is taken for
    // a slot in texts. The caller marks the column stored afterwards.
    const ColumnEntry& c = store.columns[size_t(index)];
    if (c.type == kWideTextField)
        setWide(store.wideTexts[size_t(c.slot)]);
    else
        store.texts[size_t(c.slot)] = text;
}

// The size must be at least 1, since size - 1 is turned into an unsigned count. Example: "hello"
// into a buffer of 4 gives "hel" and the 0.
void CopyToBuffer(const char* text, size_t length, char* buffer, int32_t size) noexcept {
    const size_t n = std::min(length, size_t(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

}  // namespace

// The row takes the store over. The column states are built later by SetMetadata, which also gives
// the store its row-id column where one is due, so the store should be filled before that.
Row::Row(std::unique_ptr<RecordStore> store) noexcept
    : store_(std::move(store)), serial_(g_serials.fetch_add(1, std::memory_order_relaxed) + 1) {}

// Turns a row that nobody else sees into the row of another record without a new allocation of the
// object. The store is not reset here and must hold the new record already: the row-id column
// added at the end takes its value from store_->id.
void Row::Renew(RowsetMetadata* metadata) {
    serial_ = g_serials.fetch_add(1, std::memory_order_relaxed) + 1;
    changeState_ = 0;
    rowIndex_ = -1;
    source_ = nullptr;
    newKey_ = 0;
    newKeySet_ = false;
    touched_ = false;
    flags_ = 0;
    editCount_ = 0;
    deletedAppended_ = false;
    inAutoColumns_ = false;
    // Over the same metadata the column states are those the row was made with, but for the
    // calculations that wait: a reread record waits for all of them again.
    if (!metadata || metadata != metadata_ || columns_.size() < metadata->Fields().size()) {
        // Null or different metadata, or fewer states than fields, needs the full build.
        // SetMetadata adds the row-id column itself, hence the return.
        SetMetadata(metadata);
        return;
    }
    const std::vector<FieldDescriptor>& fields = metadata->Fields();
    // Flags, field ids and calculation kinds depend on the metadata alone and stay. The test for
    // pending is the one SetMetadata makes: the field has at least one value path.
    for (size_t i = 0; i < fields.size(); ++i) columns_[i].pending = fields[i].value_paths && !fields[i].value_paths->empty();
    AddRowIdColumn();
}

// Gives back the reference that SetMetadata took.
Row::~Row() {
    if (metadata_) metadata_->Release();
}

// Answers for IGetRowObject alone, which is how FromInterface recognizes a row of this class. On
// success the caller owns one more reference; otherwise the pointer is null.
kiv::HRESULT Row::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == IGetRowObject::IID) {
        *out = static_cast<IGetRowObject*>(this);
        AddRef();
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t Row::Release() noexcept {
    // The count left is taken from the subtraction itself. Reading count_ again could touch a row
    // that another thread has freed meanwhile. The acquire-release order lets the deleting thread
    // see what the other holders wrote before they let go.
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Gives the Row behind an interface, or null for another implementation. The reference taken by
// QueryInterface is given back before the return, so the result lives on the caller's own hold on
// the interface.
Row* Row::FromInterface(kiv::IDbRow* row) noexcept {
    if (!row) return nullptr;
    void* part = nullptr;
    if (row->QueryInterface(IGetRowObject::IID, &part) != kiv::S_OK || !part) return nullptr;
    auto* getter = static_cast<IGetRowObject*>(part);
    Row* result = getter->GetRowObject();
    getter->Release();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Metadata and column states.

void Row::SetMetadata(RowsetMetadata* metadata) {
    // The new metadata is counted before the old is released. With the order turned round, setting
    // the same metadata again could free it in between.
    if (metadata) metadata->AddRef();
    if (metadata_) metadata_->Release();
    metadata_ = metadata;
    columns_.clear();
    // Without metadata the row has no column states, and no row-id column is added to the store.
    if (!metadata) return;
    const std::vector<FieldDescriptor>& fields = metadata->Fields();
    // Metadata of kind 1 names its key field by code. For kind 0 the key is the row id, which gets
    // a column state of its own after the fields.
    const bool kind1 = metadata->GetKind() == 1;
    columns_.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& f = fields[i];
        RowColumnState& c = columns_[i];
        c.fieldId = f.id;
        // A variant counts as kind 1 whatever its field says, so ColumnChanged sets it pending
        // again and CalcPendingColumns includes it.
        c.calcKind = f.type == kVariantField ? 1 : f.calc_kind;
        // For auto-value kinds 4 and 10 this bit chooses between a flag for inserts and a flag
        // that also serves later changes. For kinds 6 to 9 and 11 a set bit means that the column
        // gets no auto flag.
        const bool insertOnly = (f.auto_value_flags & 1) != 0;
        int32_t flags = 0;
        if (kind1 && f.code == metadata->KeyFieldCode()) flags |= kColKey;
        if (f.relation_master) flags |= kColRelationMaster;
        // Variants are left out because SetVariant passes the read-only check on the variant
        // column itself before it writes to the columns behind it. A calculation kind of 2 makes a
        // column calculated but not read-only; client-calculated columns get both flags.
        if ((f.calc_kind != 0 && f.calc_kind != 2 && f.type != kVariantField) || f.client_calculated)
            flags |= kColReadOnlyCalculated;
        if (f.client_calculated) flags |= kColClientCalculated;
        if (f.type == kVariantField || f.calc_kind != 0 || f.client_calculated) flags |= kColCalculated;
        // The metadata keeps the kinds the server fills apart; the row fills them all the same.
        switch (f.auto_value_kind != 0 ? f.auto_value_kind : f.moved_auto_value_kind) {
            case 4:
                if (f.link_field_id == 0) flags |= insertOnly ? kColAutoUserOnInsert : kColAutoUser;
                break;
            case 6:
                if (!insertOnly) flags |= kColAutoComputerName;
                break;
            case 7:
                if (!insertOnly) flags |= kColAutoClientUserName;
                break;
            case 8:
                if (!insertOnly) flags |= kColAutoLoginText;
                break;
            case 9:
                if (!insertOnly) flags |= kColAutoLoginValue;
                break;
            case 10: flags |= insertOnly ? kColAutoEffectiveUserOnInsert : kColAutoEffectiveUser; break;
            case 11:
                if (!insertOnly) flags |= kColAutoBlobSize;
                break;
            default: break;
        }
        // dependent_fields of a blob field are the columns that take its size; StoreBlob and
        // SetBlobFile look at this flag before they write the size there.
        if (IsBlobStore(f.type) && !f.dependent_fields.empty()) flags |= kColHasSizeDependants;
        c.flags |= flags;
    }
    // Fields whose values come from others: those others have dependants, these wait for a
    // calculation.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].value_paths || fields[i].value_paths->empty()) continue;
        columns_[i].pending = true;
        for (const ValuePath& path : *fields[i].value_paths) {
            // The field a path depends on is the one it names itself, else the first step of the
            // path, else 0. SetVariant and StoreNull resolve their paths by the same rule, so the
            // three must change together.
            const int32_t named = path.field_id != 0 ? path.field_id : (path.path.empty() ? 0 : path.path[0].field_id);
            // Stays -1 when the lookup finds no such field; the path then marks nothing.
            int32_t at = -1;
            metadata->IndexOfFieldID(named, at);
            if (at >= 0 && size_t(at) < fields.size()) columns_[size_t(at)].flags |= kColHasDependants;
        }
    }
    // The row id is the key of kind 0: a pseudo-field with id -1 and the key flag. It goes in
    // behind the real fields so that the metadata's field indexes hold for columns_ too.
    if (metadata->GetKind() == 0) columns_.push_back({-1, 0, false, kColKey});
    AddRowIdColumn();
}

void Row::AddRowIdColumn() {
    // The store gets its row-id column only while it has exactly the metadata's columns, so a
    // second call adds nothing. Example: with 5 fields a store of 5 columns gets column 5, and a
    // store of 6 is left as it is.
    const bool kind0 = metadata_ && metadata_->GetKind() == 0;
    if (!kind0 || !store_ || store_->ColumnCount() != int32_t(metadata_->Fields().size())) return;
    const int32_t at = store_->AppendColumn(kFloatField);
    ColumnEntry& c = store_->columns[size_t(at)];
    store_->doubles[size_t(c.slot)] = store_->id;
    c.flags |= kColumnHasValue;
}

// Null also for the row-id column, which lies behind the metadata's fields. Callers must therefore
// reckon with a valid column that has no description.
const FieldDescriptor* Row::Field(int32_t index) const noexcept {
    if (!metadata_ || index < 0 || size_t(index) >= metadata_->Fields().size()) return nullptr;
    return &metadata_->Fields()[size_t(index)];
}

// The 0 for a column without a description is read by CutLength and StoreWide as no limit.
int32_t Row::MaxLength(int32_t index) const noexcept {
    const FieldDescriptor* f = Field(index);
    return f ? f->max_length : 0;
}

// The -1 for a column without a description makes RoundToScale leave the value as it is.
int32_t Row::Scale(int32_t index) const noexcept {
    const FieldDescriptor* f = Field(index);
    return f ? f->scale : -1;
}

// Gives -1 for the row-id column and 0 outside the column states, so the two can be told apart.
int32_t Row::FieldIdOf(int32_t index) const noexcept {
    return index >= 0 && size_t(index) < columns_.size() ? columns_[size_t(index)].fieldId : 0;
}

int32_t Row::ColumnFlags(int32_t index) const noexcept {
    return index >= 0 && size_t(index) < columns_.size() ? columns_[size_t(index)].flags : 0;
}

int32_t Row::IndexOfField(int32_t fieldId) noexcept {
    if (!metadata_) return -1;
    int32_t index = -1;
    metadata_->IndexOfFieldID(fieldId, index);
    return index;
}

// The caller gets a reference of its own and must release it, as CopyByType does; without metadata
// the pointer is null.
void Row::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    *metadata = metadata_;
    if (metadata_) metadata_->AddRef();
}

void Row::GetTableID(double& tableId) noexcept {
    tableId = 0;
    if (metadata_) metadata_->GetTableID(tableId);
}

// ---------------------------------------------------------------------------------------------
// Checks shared by the operations.

void Row::CheckLoaded(const char* operation, int32_t fieldId) {
    // An access to a row that is not loaded is only logged, and the operation goes on. A caller
    // that must stop has to test the load state itself, as ReadPrologue does on request.
    if (LoadState() == 2) return;
    adt::StringBuilder text;
    text.Append("Доступ к незагруженной строке данных(").Append(operation).Append(", ").Append("rowID: ");
    text.AppendDouble(Id());
    // The table is named by the source's description if there is a source, else by the metadata,
    // else as table 0.
    if (source_) {
        source_->AppendDescription(text);
    } else if (metadata_) {
        text.Append(metadata_->TableIdText().c_str());
    } else {
        text.Append(", tableID: 0");
    }
    if (metadata_) {
        text.Append(metadata_->FieldIdText(fieldId).c_str());
    } else {
        text.Append(", fieldID: ").AppendInt(fieldId);
    }
    text.AppendChar(')');
    adt::WriteLogMessage(adt::kLogError, text.c_str());
}

bool Row::IsColumnReadOnly(int32_t index) noexcept {
    // Rows flagged unchecked, rows without source or metadata and rows of a virtual source take
    // every write. This is why code that sets source_ to null for a moment can write columns that
    // are otherwise refused.
    if ((flags_ & kUnchecked) || !source_ || !metadata_ || source_->IsVirtualSource()) return false;
    // Outside a transaction the whole row is read-only, whatever the flags of the column.
    if (!source_->InTransaction()) return true;
    if (index >= 0 && size_t(index) < columns_.size()) {
        const int32_t flags = columns_[size_t(index)].flags;
        // This test must come before the next one: a client-calculated column carries the
        // read-only flag as well, yet an appended row may still be given its value.
        if ((flags & kColClientCalculated) && (changeState_ & kAppended)) return false;
        return (flags & kColReadOnlyCalculated) != 0;
    }
    return false;
}

// Only the flags change and the slot keeps its old content, so a slot may be read only after a
// look at kColumnHasValue. Nothing is reported; callers that want that call ColumnChanged
// themselves.
void Row::MarkNullChanged(int32_t index) noexcept {
    if (index < 0 || index >= StoreColumns()) return;
    ColumnEntry& c = store_->columns[size_t(index)];
    c.flags = uint8_t((c.flags & ~kColumnHasValue) | kColumnChanged);
}

void Row::ComputePending(int32_t index) {
    RowColumnState& state = columns_[size_t(index)];
    // Cleared before the calculation, which may read this same column through the row:
    // ReadPrologue would otherwise start the calculation again without end.
    state.pending = false;
    // The column is NULL from here on, so a calculation that fails or stores nothing, or a row
    // without a source, leaves no outdated value.
    MarkNullChanged(index);
    if (!source_) return;
    int32_t result = 0;
    try {
        result = source_->CalculateColumn(index, *this);
    } catch (const std::exception& e) {
        adt::WriteLogMessage(adt::kLogError, e.what());
    } catch (...) {
        // A stop of the calling library thread: the calculation counts as failed.
    }
    // Any result but 2, the 0 left by an exception included, takes the store out of the loaded
    // state 2.
    if (result != 2) store_->state = 1;
}

Row::Read Row::ReadPrologue(int32_t index, bool& isNull, bool needLoaded) {
    isNull = true;
    // isNull is already true here, so a failed read reports NULL as well. The load state is looked
    // at once, before the calculation below; what that does to the state is seen from the next
    // read on.
    if (index < 0 || index >= StoreColumns() || (needLoaded && LoadState() != 2)) return Read::kFail;
    // A calculated column is computed at its first read, and HasValue below must see the result.
    // The size test is needed because the store can have more columns than there are states.
    if (size_t(index) < columns_.size() && columns_[size_t(index)].pending) ComputePending(index);
    if (!HasValue(index)) return Read::kNull;
    isNull = false;
    return Read::kValue;
}

bool Row::SetterPrologue(int32_t index, const char* operation) {
    // False means that nothing may be written. A row that is not loaded is logged by CheckLoaded
    // but not refused.
    if (index < 0 || index >= StoreColumns()) return false;
    if (IsColumnReadOnly(index)) return false;
    CheckLoaded(operation, FieldIdOf(index));
    return true;
}

void Row::MarkStored(int32_t index) {
    // The new value must be in its slot before this call: ColumnChanged reads a key column back to
    // learn the row's new key.
    store_->columns[size_t(index)].flags |= kColumnHasValue | kColumnChanged;
    ColumnChanged(index);
}

int32_t Row::VariantSource(int32_t index) const noexcept {
    // The tag of a variant is the index of the column its value comes from. A variant without a
    // slot has no such column and gives -1.
    if (StoreType(index) != kVariantField || store_->columns[size_t(index)].slot < 0) return -1;
    return store_->variants[Slot(index)].tag;
}

// ---------------------------------------------------------------------------------------------
// Getters.

bool Row::GetInt(int32_t index, int32_t& value, bool& isNull) noexcept {
    value = 0;
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail) return false;
    if (r == Read::kNull) return true;
    const size_t slot = Slot(index);
    switch (StoreType(index)) {
        case kIntegerField:
        case kBooleanField: value = store_->ints[slot]; return true;
        case kFloatField:
        case kIntervalField:
        case kNodeField:
        case kDateTimeField: value = TruncateToInt(store_->doubles[slot]); return true;
        case kTextField:
        case kBigNumberField: value = TextToInt(store_->texts[slot].c_str()); return true;
        case kWideTextField: value = WideToInt(WideOf(store_->wideTexts[slot])); return true;
        // References, blobs and variants have no integer reading. The failure also reports NULL,
        // although the column has a value.
        default: isNull = true; return false;
    }
}

bool Row::GetDouble(int32_t index, double& value, bool& isNull) noexcept {
    value = 0;
    // The index one past the column states stands for the row id. It is never NULL and is answered
    // without a look at the store's columns or the load state.
    if (index >= 0 && size_t(index) == columns_.size()) {
        isNull = false;
        value = Id();
        return true;
    }
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail) return false;
    if (r == Read::kNull) return true;
    const size_t slot = Slot(index);
    switch (StoreType(index)) {
        case kIntegerField:
        case kBooleanField: value = store_->ints[slot]; return true;
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
        case kReferenceField:
        case kNodeField: value = store_->doubles[slot]; return true;
        case kTextField:
        case kBigNumberField: value = TextToDouble(store_->texts[slot].c_str()); return true;
        case kWideTextField: value = WideToDouble(WideOf(store_->wideTexts[slot])); return true;
        case kVariantField: {
            const int32_t from = VariantSource(index);
            // A variant is read through the column its tag names, which converts by its own type.
            // The test against the variant's own index keeps the call from recursing for ever.
            if (from >= 0 && from != index && from < StoreColumns()) return GetDouble(from, value, isNull);
            isNull = true;
            return false;
        }
        default: isNull = true; return false;
    }
}

bool Row::GetDateTime(int32_t index, double& value, bool& isNull) noexcept {
    value = 0;
    isNull = true;
    if (index < 0 || index >= StoreColumns()) return false;
    const int32_t type = StoreType(index);
    // The conversion is left to GetDouble, which also runs a pending calculation.
    if (type == kDateTimeField) return GetDouble(index, value, isNull);
    if (type != kVariantField) return false;
    bool variantNull = true;
    const Read r = ReadPrologue(index, variantNull);
    // A NULL variant is a successful read, with isNull still true from the start; a refused read
    // is a failure. The separate flag keeps the variant's own answer out of isNull.
    if (r != Read::kValue) return r == Read::kNull;
    const int32_t from = VariantSource(index);
    if (from < 0 || from == index) return false;
    return GetDouble(from, value, isNull);
}

void Row::DoubleText(double value, adt::String& out) {
    // Values that are not finite have no exponent in their printed form, and the layout below
    // depends on finding the 'e'. Infinity of either sign gives the same text.
    if (std::isnan(value)) {
        out.AssignText("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.AssignText("Inf");
        return;
    }
    // Negative zero compares equal to 0 and so loses its sign here.
    if (value == 0) {
        out.AssignText("0");
        return;
    }
    // The 15 significant digits, then laid out plainly while the exponent is within 20.
    char sci[40];
    // A precision of 14 means one digit before the point and 14 behind it. The longest form has 22
    // characters (sign, digit, point, 14 digits, 'e', sign, 3 digits), so the array has room for
    // the ending 0 too.
    const auto done = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    *done.ptr = 0;
    const char* e = std::strchr(sci, 'e');
    int exponent = 0;
    // std::from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is
    // read as part of the number.
    std::from_chars(e + 1 + (e[1] == '+'), done.ptr, exponent);
    // The digits alone, without sign, point and trailing zeros. Example: 1234.5 prints as
    // 1.23450000000000e+03 and leaves "12345" with exponent 3.
    std::string digits;
    for (const char* p = sci; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text = value < 0 ? "-" : "";
    // Exponents from -20 to 20 are written out plainly. Beyond that 1e21 becomes "1e+21", and
    // 2.5e-21 becomes "2.5e-21".
    if (exponent > 20 || exponent < -20) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // Example: 0.05 has the digit "5" and exponent -2, so one zero goes between "0." and the
        // digit.
        text += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (digits.size() <= size_t(exponent) + 1) {
        // A whole number whose trailing zeros were dropped gets them back: 1500 has the digits
        // "15" and exponent 3, so two zeros follow.
        text += digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        // The point goes in after exponent + 1 digits: "12345" with exponent 3 gives "1234.5".
        text += digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    out.AssignText(text.c_str());
}

// The text form of GetText: blobs and variants included; false for a type without one.
void Row::TextValue(int32_t index, adt::String& out) const {
    const size_t slot = Slot(index);
    switch (StoreType(index)) {
        case kIntegerField:
        case kBooleanField: IntText(store_->ints[slot], out); return;
        case kFloatField:
        case kIntervalField:
        case kNodeField: DoubleText(store_->doubles[slot], out); return;
        case kTextField:
        case kBigNumberField: out = store_->texts[slot]; return;
        case kWideTextField: adt::WideToAnsiString(WideOf(store_->wideTexts[slot]), out); return;
        case kVariantField: {
            const ColumnValue& v = store_->variants[slot];
            // A variant kept as a double is written by DoubleText, so its text has the same form
            // as that of a float column.
            if (SlotKindOf(v.type) == SlotKind::kDouble)
                DoubleText(v.doubleValue, out);
            else
                v.ToText(out);
            return;
        }
        // Date-times, references and blob types end here with an empty text. GetText and
        // GetWideString deal with those types before they call this.
        default: out.Clear();
    }
}

bool Row::GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept {
    // Emptied before anything can fail, so the caller finds a terminated text after a refused or
    // NULL read too.
    if (buffer && size > 0) buffer[0] = 0;
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail || !buffer || size <= 0) return false;
    if (r == Read::kNull) return true;
    adt::String text;
    const size_t slot = Slot(index);
    switch (StoreType(index)) {
        case kIntegerField:
        case kBooleanField: IntText(store_->ints[slot], text); break;
        case kFloatField:
        case kIntervalField:
        case kNodeField: GText(store_->doubles[slot], text); break;
        case kTextField:
        case kBigNumberField: text = store_->texts[slot]; break;
        case kWideTextField: adt::WideToAnsiString(WideOf(store_->wideTexts[slot]), text); break;
        // Variants, date-times, references and blobs are refused here, while GetText does read
        // variants and blobs.
        default: isNull = true; return false;
    }
    // A text that does not fit is cut to size - 1 bytes, and the answer is still true.
    CopyToBuffer(text.c_str(), text.Length(), buffer, size);
    return true;
}

bool Row::GetText(int32_t index, std::string& text, bool& isNull) noexcept {
    text.clear();
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail) return false;
    if (r == Read::kNull) return true;
    const int32_t type = StoreType(index);
    if (type == kBlobField || type == kBlobFileField || type == kGeometryField) {
        kiv::IBlobReader* reader = nullptr;
        bool blobNull = true;
        if (!GetBlob(index, &reader, blobNull) || !reader) {
            // The column has a value but its content cannot be reached, for example without a
            // source. The caller then gets false together with isNull false.
            isNull = blobNull;
            return false;
        }
        reader->Wait();
        // The reader is released on success and failure alike, and its answer is kept in ok
        // because it must not be used after the release.
        const bool ok = reader->GetText(text, nullptr);
        reader->Release();
        return ok;
    }
    if (type == kDateTimeField || type == kReferenceField) {
        isNull = true;
        return false;
    }
    adt::String value;
    TextValue(index, value);
    text.assign(value.c_str(), value.Length());
    return true;
}

bool Row::GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError** error) noexcept {
    // The error is only cleared here; a failure shows in the result alone.
    if (error) *error = nullptr;
    std::string text;
    bool null = true;
    const bool ok = GetText(index, text, null);
    if (isNull) *isNull = null;
    // A NULL column and a failed read both leave the bytes empty. The result tells them apart:
    // true for NULL, false for the failure.
    if (!ok || null) {
        AssignHostBytes(bytes, nullptr, 0);
        return ok;
    }
    AssignHostBytes(bytes, text.data(), text.size());
    return true;
}

bool Row::GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept {
    text.clear();
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail) return false;
    if (r == Read::kNull) return true;
    const int32_t type = StoreType(index);
    if (type == kWideTextField) {
        text = WideOf(store_->wideTexts[Slot(index)]);
        return true;
    }
    if (IsBlobStore(type) || type == kDateTimeField || type == kReferenceField) {
        isNull = true;
        return false;
    }
    // A variant that holds wide text is copied directly, which spares its characters the way
    // through the narrow form that the other types take below.
    if (type == kVariantField && SlotKindOf(store_->variants[Slot(index)].type) == SlotKind::kWide) {
        text = WideOf(store_->variants[Slot(index)].wide);
        return true;
    }
    // The other types are formatted as GetText formats them and then widened, so both readings
    // show the same number text.
    adt::String narrow;
    TextValue(index, narrow);
    WideBuffer wide;
    NarrowToWide(narrow.c_str(), narrow.Length(), wide);
    text = WideOf(wide);
    return true;
}

bool Row::GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept {
    if (buffer && size > 0) buffer[0] = 0;
    // Variants are refused here even though GetWideString reads them.
    if (index >= 0 && index < StoreColumns() && StoreType(index) == kVariantField) {
        isNull = true;
        return false;
    }
    std::u16string text;
    if (!buffer || size <= 0) {
        isNull = true;
        return false;
    }
    if (!GetWideString(index, text, isNull)) return false;
    // The size counts UTF-16 units with the ending 0: a buffer of 4 takes at most 3 units, which
    // are 6 bytes for the copy.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return true;
}

bool Row::IsNull(int32_t index) noexcept {
    // The index one past the column states is the row id, as in GetDouble.
    if (index >= 0 && size_t(index) == columns_.size()) return false;
    if (index < 0 || index >= StoreColumns()) return true;
    CheckLoaded("IsNull", FieldIdOf(index));
    const ColumnEntry& c = store_->columns[size_t(index)];
    if (!(c.flags & kColumnHasValue)) return true;
    // The value flag alone does not settle an unchanged blob: a length of 0 counts as NULL, and a
    // negative length means that the blob values must be asked. A blob changed to empty content is
    // not NULL, since it was set so.
    if (IsBlobStore(c.type) && !(c.flags & kColumnChanged)) {
        const BlobRef& blob = store_->blobs[size_t(c.slot)];
        if (blob.length >= 0) return blob.length == 0;
        BlobValueList* list = Blobs();
        return list ? list->IsNull(blob) : true;
    }
    return false;
}

bool Row::GetVariant(int32_t index, kiv::TVariantFieldValue& value) noexcept {
    value = kiv::TVariantFieldValue();
    // NULL is the answer until a value has been found, so a refused read leaves a NULL variant
    // too.
    value.null = true;
    bool isNull = true;
    const Read r = ReadPrologue(index, isNull);
    if (r == Read::kFail) return false;
    if (r == Read::kNull) return true;
    // For a column of another type the call fails with value.null still true.
    if (StoreType(index) != kVariantField) return false;
    const ColumnValue& v = store_->variants[Slot(index)];
    value.null = false;
    value.data_type = v.type;
    switch (v.type) {
        case kIntegerField:
        case kBooleanField: value.integer_value = v.intValue; break;
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
        case kReferenceField:
        case kNodeField: value.double_value = v.doubleValue; break;
        case kTextField:
        case kBigNumberField: value.string_value.assign(v.text.c_str(), v.text.Length()); break;
        case kWideTextField: value.wide_string_value = WideOf(v.wide); break;
        default: value.null = true; break;
    }
    // The tag is the index of the column the value came from. Field gives null for -1 and for an
    // index outside the metadata; the origin then stays at its defaults.
    if (const FieldDescriptor* from = Field(v.tag)) {
        value.value_field_index = v.tag;
        value.value_field_id = from->id;
        value.format_id = from->format_id;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Setters.

bool Row::KeyAllows(int32_t index, double value) {
    // Asked before a number goes into a key column: 0 is no valid key, and a key that the source
    // already has in a cached cursor would make two rows with one id. Without a source there is
    // nothing to compare with.
    if (!source_ || !(ColumnFlags(index) & kColKey)) return true;
    return value != 0 && !source_->IsRowInCachedCursors(value);
}

double Row::RoundToScale(double value, int32_t scale) noexcept {
    // A negative scale means no rounding, which Scale also gives for the row-id column.
    if (!std::isfinite(value) || scale < 0) return value;
    char sci[40];
    // The rounding works on the 15 printed decimal digits, not on the binary value, so a decimal
    // half goes up as a reader expects. Example: 2.675 is stored in binary a little below the
    // half, but prints as 2.67500000000000 and becomes 2.68 at scale 2.
    const auto done = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    // No ending 0 was written, so the search is bounded by done.ptr.
    const char* e = std::find(sci, done.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), done.ptr, exponent);
    // The 15 significant digits, without sign and point.
    char digits[24];
    int count = 0;
    for (const char* p = sci; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits[count++] = *p;
    // Digits kept: those down to the scale's place.
    const long keep = long(exponent) + 1 + scale;
    // The first digit lies more than one place below the scale, so the value cannot round up to
    // anything. Example: 0.004 at scale 1 has exponent -3 and keep -1. A keep of 0 goes on,
    // because 0.06 at scale 1 must become 0.1.
    if (keep < 0) return 0.0;
    long shift = scale;
    // The result will be the kept digits times ten to the power of -shift: 2.675 at scale 2 keeps
    // 3 digits, and "268" with shift 2 is 2.68.
    int kept = int(std::min<long>(keep, count));
    if (keep >= count) {
        // No digit at the scale: the value is its 15-digit text.
        shift = long(count) - 1 - exponent;
    } else if (digits[keep] >= '5') {
        // The round-up runs from the last kept digit to the front, turning nines into zeros until
        // a digit can take the carry.
        int i = kept - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            // All nines: one digit more in front.
            std::memmove(digits + 1, digits, size_t(kept));
            // The digits grow by one in front and the shift stays: 9.996 at scale 2 keeps "999",
            // which becomes "1000" and, with shift 2, gives 10. With no digit kept, this "1" is
            // the whole result, as for 0.06 at scale 1.
            digits[0] = '1';
            ++kept;
        }
    }
    char text[48];
    char* out = text;
    if (value < 0) *out++ = '-';
    // Nothing was kept and nothing carried, but the text still needs a digit to be a number.
    if (kept == 0) *out++ = '0';
    std::memcpy(out, digits, size_t(kept));
    out += kept;
    *out++ = 'e';
    // The exponent is written with its own sign, so shift 2 gives "e-2". The text is parsed back
    // once, which yields the double nearest to the rounded decimal.
    out = std::to_chars(out, text + sizeof text, -shift).ptr;
    double result = 0;
    // Rounding to 15 digits can carry a value out of the range of a double. The NaN tells
    // PutRounded to store NULL.
    if (std::from_chars(text, out, result).ec != std::errc()) return std::numeric_limits<double>::quiet_NaN();
    // A negative value that rounds to nothing would give -0; it is made plain 0.
    return result == 0 ? 0.0 : result;
}

void Row::PutRounded(int32_t index, double value) {
    // Infinity and NaN are not stored: the column becomes NULL, and the change is reported like
    // another.
    if (!std::isfinite(value)) {
        MarkNullChanged(index);
        ColumnChanged(index);
        return;
    }
    const double rounded = RoundToScale(value, Scale(index));
    if (std::isnan(rounded)) {
        MarkNullChanged(index);
        ColumnChanged(index);
        return;
    }
    store_->doubles[Slot(index)] = rounded;
    MarkStored(index);
}

bool Row::StoreInt(int32_t index, int32_t value) {
    const int32_t type = StoreType(index);
    switch (type) {
        case kIntegerField:
        case kBooleanField:
            // The key test comes before the slot is touched, so a refused key leaves the column as
            // it was.
            if (!KeyAllows(index, value)) return false;
            // An equal value counts as success but not as a change: no flag is set and nothing is
            // reported.
            if (HasValue(index) && store_->ints[Slot(index)] == value) return true;
            store_->ints[Slot(index)] = value;
            MarkStored(index);
            return true;
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
        // StoreDouble makes the key test and the rounding to the scale. The two functions cannot
        // call each other in a circle, since each sends on only the types the other one stores.
        case kNodeField: return StoreDouble(index, value);
        case kTextField:
        case kBigNumberField:
        case kWideTextField: {
            adt::String text;
            IntText(value, text);
            // The lambda gives a wide column its text directly from the number; the other columns
            // get the text made above.
            PutNumberText(*store_, index, text, [value](WideBuffer& wide) { wide.SetWideInt(value); });
            MarkStored(index);
            return true;
        }
        default: return false;
    }
}

bool Row::StoreDouble(int32_t index, double value) {
    const int32_t type = StoreType(index);
    switch (type) {
        case kIntegerField:
        case kBooleanField: return StoreInt(index, TruncateToInt(value));
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
        case kReferenceField:
        case kNodeField:
            if (!KeyAllows(index, value)) return false;
            // NaN is equal to nothing, so it passes this test and PutRounded turns it into NULL.
            if (HasValue(index) && store_->doubles[Slot(index)] == value) return true;
            PutRounded(index, value);
            return true;
        case kTextField:
        case kBigNumberField:
        case kWideTextField: {
            adt::String text;
            // Unlike StoreInt and StoreDouble on number columns, the text branch does not compare
            // with the old text: each call counts as a change.
            DoubleText(value, text);
            PutNumberText(*store_, index, text, [value](WideBuffer& wide) { wide.SetWideDouble(value); });
            MarkStored(index);
            return true;
        }
        default: return false;
    }
}

bool Row::StoreText(int32_t index, const char* text) {
    // The text must not be null; SetString and CopyByType see to that before the call.
    const size_t length = std::strlen(text);
    const int32_t type = StoreType(index);
    switch (type) {
        case kIntegerField:
        case kBooleanField: return StoreInt(index, TextToInt(text));
        case kFloatField:
        case kIntervalField:
        case kNodeField: return StoreDouble(index, TextToDouble(text));
        case kTextField:
        case kBigNumberField: {
            // The limit is for plain text only. A big number is stored whole, since without its
            // last digits it would be another number.
            const size_t n = type == kTextField ? CutLength(text, length, MaxLength(index)) : length;
            adt::String& stored = store_->texts[Slot(index)];
            // The comparison comes after the cut, so a longer text that is cut to the stored one
            // changes nothing.
            if (HasValue(index) && stored.Length() == n && std::memcmp(stored.c_str(), text, n) == 0) return true;
            stored.Assign(text, uint32_t(n));
            MarkStored(index);
            return true;
        }
        case kWideTextField: {
            WideBuffer wide;
            NarrowToWide(text, CutLength(text, length, MaxLength(index)), wide);
            WideBuffer& stored = store_->wideTexts[Slot(index)];
            if (HasValue(index) && stored == wide) return true;
            stored = std::move(wide);
            MarkStored(index);
            return true;
        }
        case kBlobField:
        // The bytes of the text, without its ending 0, become the content of the blob.
        case kBlobFileField: return StoreBlob(index, text, int32_t(length));
        default: return false;
    }
}

bool Row::StoreWide(int32_t index, const char16_t* text) {
    const size_t units = WideLength(text);
    const int32_t type = StoreType(index);
    const int32_t max = MaxLength(index);
    // The limit counts UTF-16 units here, and a limit of 0 means none.
    const size_t cut = max > 0 ? std::min(units, size_t(max)) : units;
    switch (type) {
        case kIntegerField:
        case kBooleanField: return StoreInt(index, WideToInt(text));
        case kFloatField:
        case kIntervalField:
        case kNodeField: return StoreDouble(index, WideToDouble(text));
        case kTextField:
        case kBigNumberField: {
            adt::String narrow;
            // As in StoreText, a big number is converted whole while plain text is cut.
            WideToNarrow(text, type == kTextField ? cut : units, narrow);
            adt::String& stored = store_->texts[Slot(index)];
            if (HasValue(index) && stored.Length() == narrow.Length() &&
                std::memcmp(stored.c_str(), narrow.c_str(), narrow.Length()) == 0)
                return true;
            stored = narrow;
            MarkStored(index);
            return true;
        }
        case kWideTextField: {
            WideBuffer& stored = store_->wideTexts[Slot(index)];
            const char16_t* present = WideOf(stored);
            if (HasValue(index) && WideLength(present) == cut &&
                std::memcmp(present, text, cut * sizeof(char16_t)) == 0)
                return true;
            // The part to be stored needs its own ending 0, because SetWide reads up to one.
            std::u16string copy(text, cut);
            stored.SetWide(copy.c_str());
            MarkStored(index);
            return true;
        }
        default: return false;
    }
}

// The public setters answer true also when the value was already there. False means that the
// column was refused, that its type has no such conversion, or that an exception was logged.
bool Row::SetInt(int32_t index, int32_t value) noexcept {
    if (!SetterPrologue(index, "SetInt")) return false;
    return Logged([&] { return StoreInt(index, value); });
}

bool Row::SetDouble(int32_t index, double value) noexcept {
    if (!SetterPrologue(index, "SetDouble")) return false;
    return Logged([&] { return StoreDouble(index, value); });
}

bool Row::SetDateTime(int32_t index, double value) noexcept {
    if (index < 0 || index >= StoreColumns()) return false;
    const int32_t type = StoreType(index);
    // Only date-time and interval columns take the value here. The remaining checks are those of
    // SetDouble, which also names itself in the log.
    if (type != kDateTimeField && type != kIntervalField) return false;
    return SetDouble(index, value);
}

bool Row::SetString(int32_t index, const char* text) noexcept {
    // Null and empty text both mean NULL here, so an empty value does not reach a column this way.
    if (!text || !*text) return SetNull(index);
    if (!SetterPrologue(index, "SetString")) return false;
    if (StoreType(index) == kDateTimeField) return false;
    return Logged([&] { return StoreText(index, text); });
}

bool Row::SetUnicode(int32_t index, const char16_t* text) noexcept {
    if (!SetterPrologue(index, "SetUnicode")) return false;
    if (StoreType(index) == kDateTimeField) return false;
    // Unlike SetString, a null or empty text is passed on as an empty text and not turned into
    // NULL.
    return Logged([&] { return StoreWide(index, text ? text : u""); });
}

bool Row::SetWideString(int32_t index, const std::u16string& text) noexcept { return SetUnicode(index, text.c_str()); }

bool Row::StoreNull(int32_t index) {
    // A column that is already NULL is left alone: no changed flag and no report. This also ends
    // the recursion over the value paths below.
    if (!HasValue(index)) return true;
    const int32_t type = StoreType(index);
    if (IsBlobStore(type)) {
        // The checksum and the modified bytes go first, while the column's BlobRef still leads to
        // them. The columns that hold the blob's size then become 0.
        if (type == kBlobFileField) DropChecksum(index);
        if (BlobValueList* list = Blobs()) list->RemoveModified(store_->blobs[Slot(index)]);
        SetDependentValues(index, 0);
    }
    const FieldDescriptor* f = Field(index);
    // The value of a variant, or of a calculation of kind 1, comes from other columns, so those
    // are set to NULL instead. Their own changes then mark this column pending, and the next read
    // computes it anew.
    if (f && (type == kVariantField || f->calc_kind == 1)) {
        if (f->value_paths)
            for (const ValuePath& path : *f->value_paths) {
                const int32_t named =
                    path.field_id != 0 ? path.field_id : (path.path.empty() ? 0 : path.path[0].field_id);
                const int32_t at = IndexOfField(named);
                // The column's own index is left out, since a path back to itself would recurse.
                if (at >= 0 && at != index && at < StoreColumns()) StoreNull(at);
            }
        return true;
    }
    MarkNullChanged(index);
    ColumnChanged(index);
    return true;
}

bool Row::SetNull(int32_t index) noexcept {
    if (index < 0 || index >= StoreColumns()) return false;
    // These checks stand in for SetterPrologue, which would refuse read-only calculated columns.
    // Here only client-calculated ones are refused, since StoreNull can pass the NULL on to the
    // columns behind a calculation.
    if (!(flags_ & kUnchecked) && source_ && !source_->IsVirtualSource() && metadata_) {
        if (!source_->InTransaction()) return false;
        if (ColumnFlags(index) & kColClientCalculated) return false;
    }
    return Logged([&] {
        CheckLoaded("SetNull", FieldIdOf(index));
        // StoreNull returns at once for a column without a value. A pending column has to be
        // computed first, or its sources would keep their values.
        if (size_t(index) < columns_.size() && columns_[size_t(index)].pending) ComputePending(index);
        return StoreNull(index);
    });
}

bool Row::CopyByType(int32_t index, kiv::IDbRow& source, int32_t sourceIndex) {
    kiv::IDbRowsetMetadata* md = nullptr;
    source.GetMetadata(&md);
    // The source column's type decides how it is read. A source without metadata counts as type 0
    // and is refused below.
    const int32_t type = md ? md->GetFieldType(sourceIndex) : 0;
    if (md) md->Release();
    bool isNull = true;
    switch (type) {
        case kNoFieldType:
        case kVariantField: return false;
        case kTextField:
        case kBigNumberField: {
            std::string buffer(size_t(kCopyBufferSize), '\0');
            if (!source.GetString(sourceIndex, buffer.data(), kCopyBufferSize, isNull)) return false;
            // An empty narrow text is stored as NULL, in line with SetString.
            return isNull || !buffer[0] ? StoreNull(index) : StoreText(index, buffer.c_str());
        }
        case kWideTextField: {
            std::u16string buffer(size_t(kCopyBufferSize), u'\0');
            if (!source.GetUnicode(sourceIndex, buffer.data(), kCopyBufferSize, isNull)) return false;
            // An empty wide text stays a value, in line with SetUnicode.
            return isNull ? StoreNull(index) : StoreWide(index, buffer.c_str());
        }
        case kBlobField:
        case kBlobFileField:
        case kGeometryField: {
            // A blob can go only into a blob column; for another target the copy falls through to
            // the number reading at the end.
            if (!IsBlobStore(StoreType(index))) break;
            kiv::IBlobReader* reader = nullptr;
            source.GetBlob(sourceIndex, &reader, isNull);
            if (isNull || !reader) {
                if (reader) reader->Release();
                return StoreNull(index);
            }
            reader->Wait();
            const void* data = nullptr;
            int32_t size = 0;
            bool ok = true;
            if (reader->GetData(data, size, nullptr) && size > 0) ok = StoreBlob(index, data, size);
            reader->Release();
            return ok;
        }
        default: break;
    }
    // The remaining types travel as a double, which holds each 32-bit integer exactly; StoreDouble
    // converts to the type of the target.
    double value = 0;
    if (!source.GetDouble(sourceIndex, value, isNull)) return false;
    return isNull ? StoreNull(index) : StoreDouble(index, value);
}

bool Row::SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept {
    if (!source || !SetterPrologue(index, "SetValue")) return false;
    return Logged([&] {
        const int32_t type = StoreType(index);
        // Float columns need the rounding to their own scale, which StoreDouble does. Blob columns
        // need the bytes themselves, since a copied BlobRef would still point at the other row's
        // content.
        if (type == kFloatField || IsBlobStore(type)) return CopyByType(index, *source, sourceIndex);
        if (type == kVariantField) return false;
        Row* from = FromInterface(source);
        // A source that is not of this class has no store to copy from and is read through its
        // interface.
        if (!from) return CopyByType(index, *source, sourceIndex);
        // One past the source's column states is its row id, which has no entry in the store and
        // comes through GetDouble.
        if (sourceIndex >= 0 && size_t(sourceIndex) == from->columns_.size()) {
            double value = 0;
            bool isNull = true;
            if (!from->GetDouble(sourceIndex, value, isNull)) return false;
            return isNull ? StoreNull(index) : StoreDouble(index, value);
        }
        if (sourceIndex < 0 || sourceIndex >= from->StoreColumns()) return false;
        // The copy converts between the stores but is given no metadata, so the target's maximum
        // length has to be applied afterwards.
        store_->CopyValue(index, sourceIndex, *from->store_);
        if (HasValue(index)) {
            if (type == kTextField) {
                adt::String& text = store_->texts[Slot(index)];
                const size_t n = CutLength(text.c_str(), text.Length(), MaxLength(index));
                if (n < text.Length()) text.SetLength(uint32_t(n));
            } else if (type == kWideTextField && MaxLength(index) > 0) {
                WideBuffer& wide = store_->wideTexts[Slot(index)];
                const char16_t* present = WideOf(wide);
                if (WideLength(present) > size_t(MaxLength(index))) {
                    std::u16string cut(present, size_t(MaxLength(index)));
                    wide.SetWide(cut.c_str());
                }
            }
        }
        // Only the changed flag is added: whether the column now has a value was settled by the
        // copy, which may have brought a NULL.
        store_->columns[size_t(index)].flags |= kColumnChanged;
        ColumnChanged(index);
        return true;
    });
}

bool Row::SetVariant(int32_t index, const kiv::TVariantFieldValue& value) noexcept {
    if (!SetterPrologue(index, "SetVariant")) return false;
    const FieldDescriptor* f = Field(index);
    // A variant stores nothing of its own here. Its value goes into one of the columns its paths
    // name, so a field without paths cannot be set.
    if (!f || !f->value_paths || f->value_paths->empty()) return false;
    if (value.null) return SetNull(index);
    return Logged([&] {
        std::vector<int32_t> pathColumns;
        for (const ValuePath& path : *f->value_paths) {
            const int32_t named = path.field_id != 0 ? path.field_id : (path.path.empty() ? 0 : path.path[0].field_id);
            const int32_t at = IndexOfField(named);
            // Added even when the lookup failed, so that an index in this list stays the index of
            // its path.
            pathColumns.push_back(at);
            if (at >= 0 && at < StoreColumns()) {
                // The paths are cleared without a report, so that at most one of them holds a
                // value afterwards; the store into the target makes the report.
                MarkNullChanged(at);
            }
        }
        int32_t target = -1;
        if (value.value_field_id != 0) {
            // The caller named the field the value belongs to, and the path with that field id
            // decides, whatever its type.
            for (size_t i = 0; i < pathColumns.size() && target < 0; ++i)
                if ((*f->value_paths)[i].field_id == value.value_field_id) target = pathColumns[i];
        } else {
            for (int32_t at : pathColumns) {
                const FieldDescriptor* p = Field(at);
                // Without a named field the first path of the same type is taken. References must
                // also point to the same table, or the id would be read as a row of another one.
                if (!p || p->type != value.data_type) continue;
                if (p->type == kReferenceField && p->reference_table_id != value.directory_id) continue;
                target = at;
                break;
            }
            if (target < 0) {
                // No path fits exactly, so the metadata is asked for a field that can take the
                // type. It cannot be null here, because Field gave a description.
                const int32_t compatible = metadata_->FindVariantValueField(index, value.data_type, value.directory_id);
                if (compatible >= 0) target = compatible;
            }
        }
        if (target < 0 || target >= StoreColumns()) return false;
        switch (value.data_type) {
            case kIntegerField:
            case kBooleanField: return StoreInt(target, value.integer_value);
            case kFloatField:
            case kDateTimeField:
            case kIntervalField:
            case kReferenceField:
            case kNodeField: return StoreDouble(target, value.double_value);
            case kTextField:
            case kBigNumberField:
                return value.string_value.empty() ? StoreNull(target) : StoreText(target, value.string_value.c_str());
            case kWideTextField: return StoreWide(target, value.wide_string_value.c_str());
            default: return StoreNull(target);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Change handling.

void Row::ColumnChanged(int32_t index) {
    touched_ = true;
    if (size_t(index) >= columns_.size()) return;
    const int32_t flags = columns_[size_t(index)].flags;
    const int32_t fieldId = columns_[size_t(index)].fieldId;
    // The auto columns are filled before the change is recorded, while a calculated column does
    // not set them off. The changed column is excepted, so an auto value cannot overwrite what was
    // just stored.
    if (!(flags & (kColReadOnlyCalculated | kColCalculated))) SetAutoColumns(false, index);
    // Rows that are unchecked or without a source, and rows with deletedAppended_ set, change
    // silently; the dependants below are marked for them all the same.
    const bool notifying = !(flags_ & kUnchecked) && source_ && !deletedAppended_;
    if (notifying && !(flags & kColReadOnlyCalculated)) {
        if (RowChangeRecorder* changes = source_->RowChanges()) {
            // A change of the key is recorded as such and not as an ordinary modified field.
            if (flags & kColKey)
                changes->ChangePrimaryKey(*this, fieldId);
            else
                changes->AddModifiedRow(*this, fieldId, 2);
        }
    }
    if (flags & kColHasDependants) {
        // The columns that depend on this one are not looked up one by one: all calculated columns
        // except those of kind 2 become pending and are computed again when next read.
        for (RowColumnState& c : columns_)
            if (c.calcKind != 0 && c.calcKind != 2) c.pending = true;
    }
    if (!notifying) return;
    source_->RefreshAfterRowChange(source_->CurrentRowId() == Id() ? 1 : 13, fieldId);
    if (flags & (kColKey | kColRelationMaster)) {
        // newKey_ holds a number, so a text key does not fill it.
        const bool numericKey = metadata_ && (metadata_->GetKind() == 0 || !metadata_->TextKey());
        if ((flags & kColKey) && numericKey) {
            double value = 0;
            bool isNull = true;
            if (GetDouble(index, value, isNull) && !isNull) {
                newKey_ = value;
                newKeySet_ = true;
            }
        }
        if (source_->RowTableId() != 0) {
            const double key = GetPrimaryKey();
            // The source files the row under its id and must be told when the key has moved. An
            // unchanged key is not sent, and neither is a key without a table id.
            if (key != Id()) source_->ChangeRowKey(Id(), key);
        }
    }
    source_->AdvanceRowsetChangeNumber();
}

double Row::GetPrimaryKey() {
    // The loop stops at the metadata's fields. The row-id column has the key flag too, but it is
    // handled below, where a NULL falls back to the id instead of giving 0.
    const size_t fields = metadata_ ? metadata_->Fields().size() : columns_.size();
    for (size_t i = 0; i < columns_.size() && i < fields; ++i) {
        if (!(columns_[i].flags & kColKey)) continue;
        double value = 0;
        bool isNull = true;
        // The first key column decides. If it is NULL or cannot be read, the key is 0, a value
        // that KeyAllows refuses as a key.
        if (!GetDouble(int32_t(i), value, isNull) || isNull) return 0;
        return value;
    }
    // A table keyed by the row id: a new value of the row-id column is the row's new key, so that
    // the change of the key names the key the row goes to.
    if (const int32_t column = RowIdColumn(); column >= 0) {
        double value = 0;
        bool isNull = true;
        if (GetDouble(column, value, isNull) && !isNull) return value;
    }
    return Id();
}

int32_t Row::RowIdColumn() const noexcept {
    if (!metadata_) return -1;
    // The row-id column stands right behind the metadata's fields. It counts only if the states
    // have it under field id -1 and the store has a float column there, so callers may use its
    // slot in doubles unchecked.
    const auto column = int32_t(metadata_->Fields().size());
    const bool held = size_t(column) < columns_.size() && columns_[size_t(column)].fieldId == -1 &&
                      column < StoreColumns() && StoreType(column) == kFloatField;
    return held ? column : -1;
}

void Row::SetId(double id) noexcept {
    // The id is kept twice, in the store and in the row-id column, and both must agree. This is no
    // edit by a user, so neither the changed flag nor a report follows.
    store_->id = id;
    if (const int32_t column = RowIdColumn(); column >= 0) {
        store_->doubles[Slot(column)] = id;
        store_->columns[size_t(column)].flags |= kColumnHasValue;
    }
}

// Answers for any column alike: no label is set, and the value is 0.
ProtectionLabel Row::GetMultipleWriteProtectionLabel(int32_t, double& label) const noexcept {
    label = 0;
    return ProtectionLabel::kUnset;
}

void Row::SetAutoColumns(bool onInsert, int32_t except) {
    // The stores below end in ColumnChanged, which calls this function again; the flag cuts that
    // circle.
    if (inAutoColumns_ || !source_) return;
    const RowLoginValues login = source_->LoginValues();
    // Without a login user there is nothing to fill in, and the columns keep what they have.
    if (login.userId == 0) return;
    inAutoColumns_ = true;
    // Lowers the flag on each way out, an exception included; if it stayed up, the auto columns of
    // this row would not be filled again before Renew.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inAutoColumns_};
    // If no effective user is given, the login user stands in.
    const double effective = login.effectiveUserId != 0 ? login.effectiveUserId : login.userId;
    // The states and the store's columns can differ in number, and the loop needs both.
    const int32_t n = std::min(int32_t(columns_.size()), StoreColumns());
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i == except) continue;
        const int32_t flags = columns_[size_t(i)].flags;
        if (flags & kColAutoUser) StoreDouble(i, login.userId);
        if (onInsert && (flags & kColAutoUserOnInsert)) StoreDouble(i, login.userId);
        if (flags & kColAutoEffectiveUser) StoreDouble(i, effective);
        if (onInsert) {
            if (flags & kColAutoBlobSize) {
                // With source_ null the size column passes the read-only check, and
                // SilentSetDouble reports nothing to the change recorder.
                RowDataSource* kept = source_;
                source_ = nullptr;
                SilentSetDouble(i, 0);
                source_ = kept;
            }
            if (flags & kColAutoEffectiveUserOnInsert) StoreDouble(i, effective);
        } else if (flags & kColAutoComputerName) {
            // Computer name, client user name and login text are written without the changed flag.
            // The login value goes through StoreDouble and counts as a real change; none of these
            // four is filled on insert.
            InternalUnmodifiedSetAnsiString(i, login.computerName.c_str());
        } else if (flags & kColAutoClientUserName) {
            InternalUnmodifiedSetAnsiString(i, login.osUserName.c_str());
        } else if (flags & kColAutoLoginText) {
            InternalUnmodifiedSetAnsiString(i, login.loginText.c_str());
        } else if (flags & kColAutoLoginValue) {
            StoreDouble(i, login.loginValue);
        }
    }
}

bool Row::SilentSetDouble(int32_t index, double value) {
    // The quiet counterpart of StoreDouble: it sets the value without ColumnChanged, so no auto
    // columns are filled, no calculation becomes pending and no refresh follows.
    if (index < 0 || index >= StoreColumns() || IsColumnReadOnly(index)) return false;
    CheckLoaded("SilentSetDouble", FieldIdOf(index));
    // The pseudo-field carries the key flag too: its own line first.
    if (FieldIdOf(index) == -1) {
        adt::WriteLogMessage(adt::kLogError, "SilentSetDouble: columns_info[col_index].id == PRIMARY_KEY_FIELD_ID");
        return false;
    }
    // Key and master columns need the key handling of ColumnChanged, which this path goes round,
    // so they are refused.
    if (ColumnFlags(index) & (kColKey | kColRelationMaster)) {
        adt::WriteLogMessage(adt::kLogError,
                             "SilentSetDouble: (columns_info[col_index].flags & "
                             "(CIO_PRIMARY_KEY+CIO_RELATING_MASTER))!=0");
        return false;
    }
    ColumnEntry& c = store_->columns[size_t(index)];
    const size_t slot = size_t(c.slot);
    if (c.type == kIntegerField) {
        const int32_t v = TruncateToInt(value);
        if ((c.flags & kColumnHasValue) && store_->ints[slot] == v) return true;
        store_->ints[slot] = v;
    } else if (IsNumericStore(c.type) || c.type == kReferenceField) {
        // The comparison is made with the rounded value: with 2.68 stored at scale 2, a new 2.675
        // rounds to the same and changes nothing.
        const double v = RoundToScale(value, Scale(index));
        if ((c.flags & kColumnHasValue) && store_->doubles[slot] == v) return true;
        if (!std::isfinite(v)) {
            c.flags = uint8_t((c.flags & ~kColumnHasValue) | kColumnChanged);
        } else {
            store_->doubles[slot] = v;
        }
    } else {
        // Besides integers only the types kept as doubles can be set this way; booleans and texts
        // are refused.
        return false;
    }
    if (std::isfinite(value)) c.flags |= kColumnHasValue | kColumnChanged;
    touched_ = true;
    // This report is the only one, and a caller that has set source_ to null suppresses it too.
    if (source_)
        if (RowChangeRecorder* changes = source_->RowChanges()) changes->AddModifiedRow(*this, FieldIdOf(index), 1);
    return true;
}

// Writes a text that must not count as a modification. It takes text, big-number and wide-text
// columns and refuses the rest.
bool Row::InternalUnmodifiedSetAnsiString(int32_t index, const char* text) {
    if (index < 0 || index >= StoreColumns() || IsColumnReadOnly(index)) return false;
    CheckLoaded("InternalUnmodifiedSetAnsiString", FieldIdOf(index));
    if (!text) text = "";
    const size_t length = std::strlen(text);
    ColumnEntry& c = store_->columns[size_t(index)];
    switch (c.type) {
        case kTextField:
        case kBigNumberField:
            store_->texts[size_t(c.slot)].Assign(text, uint32_t(CutLength(text, length, MaxLength(index))));
            break;
        case kWideTextField:
            NarrowToWide(text, CutLength(text, length, MaxLength(index)), store_->wideTexts[size_t(c.slot)]);
            break;
        default: return false;
    }
    // The column has a value but counts as unchanged, even if it was marked changed before.
    c.flags = uint8_t((c.flags | kColumnHasValue) & ~kColumnChanged);
    return true;
}

void Row::StampModificationTime(RowsetMetadata& metadata, int32_t fieldId) {
    if (!metadata.HasDateTimeStamp()) return;
    const FieldDescriptor* changed = metadata.FindField(fieldId);
    // A change of a stamp column stamps nothing, so writing a stamp cannot call for another one.
    if (!changed || changed->stamp_kind != 0) return;
    const std::vector<FieldDescriptor>& fields = metadata.Fields();
    auto stamp = [&](size_t i) {
        const int32_t index = int32_t(i);
        if (fields[i].type != kDateTimeField || index >= StoreColumns()) return;
        // A stamp already changed is kept, be it by the caller or by an earlier stamping.
        if (store_->columns[i].flags & kColumnChanged) return;
        SetDouble(index, adt::DateTime::Now());
    };
    // With a row stamp the first field of stamp kind 2 takes the time for a change of any column,
    // and the stamps of single columns are not looked at.
    if (metadata.HasRowStamp()) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].stamp_kind == 2) {
                stamp(i);
                return;
            }
        return;
    }
    // Otherwise the changed field names its own stamp column, which must be of stamp kind 1.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].id == changed->stamp_field_id && fields[i].stamp_kind == 1) {
            stamp(i);
            return;
        }
}

void Row::CalcPendingColumns() {
    // Computes now what would otherwise wait for the first read. Unlike the marking in
    // ColumnChanged, this includes calculations of kind 2.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].calcKind > 0 && columns_[i].pending && int32_t(i) < StoreColumns()) ComputePending(int32_t(i));
}

int64_t Row::CalcMemorySize() const noexcept {
    // An estimate from fixed weights per element, not from sizeof. The vectors count with their
    // capacity, because they hold that memory whether it is used or not.
    int64_t size = 96 + 16 * int64_t(columns_.size());
    if (!store_) return size;
    const RecordStore& s = *store_;
    size += 128 + 4 * int64_t(s.columns.capacity()) + 4 * int64_t(s.ints.capacity()) +
            8 * int64_t(s.doubles.capacity()) + 40 * int64_t(s.blobs.capacity()) + 4 * int64_t(s.texts.capacity()) +
            8 * int64_t(s.loadedValues.capacity()) + 16 * int64_t(s.wideTexts.capacity()) +
            40 * int64_t(s.variants.capacity()) + 32 * int64_t(s.checksums.Count());
    // The content of texts lies outside the vectors and is added on top: narrow texts by their
    // length, wide ones by the capacity of their buffers.
    for (const adt::String& t : s.texts) size += t.Length();
    for (const WideBuffer& w : s.wideTexts) size += w.Capacity();
    for (const ColumnValue& v : s.variants) size += v.text.Length() + v.wide.Capacity();
    return size;
}

bool Row::IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept {
    // True when at least one of the columns is changed and at least one, not necessarily the same,
    // is NULL. Example: of two columns one was just filled and the other is empty. Indexes outside
    // the store are skipped.
    if (!indexes || count <= 0 || !(changeState_ & (kReferenced | kAppended)) || !metadata_) return false;
    bool changed = false, null = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indexes[i];
        if (index < 0 || index >= StoreColumns()) continue;
        const ColumnEntry& c = store_->columns[size_t(index)];
        // In an appended row each column counts as changed, so a single NULL among those asked for
        // is enough.
        if ((changeState_ & kAppended) || (c.flags & kColumnChanged)) changed = true;
        if (!(c.flags & kColumnHasValue)) null = true;
        if (changed && null) return true;
    }
    return false;
}

bool Row::IsColumnModified(int32_t index) noexcept {
    // The row id does not count as a modified column, whether it is asked for by the pseudo-field
    // or by the index one past the states.
    if (index < 0 || size_t(index) == columns_.size() || FieldIdOf(index) == -1 || index >= StoreColumns())
        return false;
    // Both levels must agree: the row is referenced or appended, and the column has its changed
    // flag.
    return (changeState_ & (kReferenced | kAppended)) && (store_->columns[size_t(index)].flags & kColumnChanged);
}

// ---------------------------------------------------------------------------------------------
// Blob columns.

BlobValueList* Row::Blobs() const noexcept { return source_ ? source_->RowBlobValues() : nullptr; }

BlobRef* Row::BlobOf(int32_t index) noexcept {
    if (index < 0 || index >= StoreColumns() || !IsBlobStore(StoreType(index))) return nullptr;
    // Points into the store's vector, so it holds only until a blob slot is added or the store is
    // cleared.
    return &store_->blobs[Slot(index)];
}

bool Row::HasChecksum(int32_t index) const { return store_->FindChecksum(index) != nullptr; }

void Row::DropChecksum(int32_t index) {
    // StoreBlob and StoreNull call this when a blob-file column gets other content or none, so
    // that the checksum of an earlier upload does not stay behind.
    if (ColumnChecksum* checksum = store_->FindChecksum(index)) store_->checksums.Remove(checksum);
}

bool Row::BlobReadPrologue(int32_t index, const char* operation, bool& isNull, bool needLoaded) {
    isNull = true;
    if (index < 0 || index >= StoreColumns()) return false;
    CheckLoaded(operation, FieldIdOf(index));
    // A NULL column passes with isNull true; only a refused read gives false. With needLoaded
    // false a row that is not loaded is logged and still read.
    return ReadPrologue(index, isNull, needLoaded) != Read::kFail;
}

bool Row::GetBlob(int32_t index, kiv::IBlobReader** reader, bool& isNull) noexcept {
    *reader = nullptr;
    return Logged([&] {
        if (!BlobReadPrologue(index, "GetBlob", isNull, false)) return false;
        if (!IsBlobStore(StoreType(index))) return false;
        // NULL is a success with a null reader, so callers must look at isNull or the pointer
        // before they use it. A reader that is given out belongs to the caller, who releases it.
        if (isNull) return true;
        BlobValueList* list = Blobs();
        if (!list) return false;
        *reader = list->GetBlobReader(store_->blobs[Slot(index)]);
        return *reader != nullptr;
    });
}

bool Row::GetBlobLimited(int32_t index, int32_t limit, kiv::IBlobReader** reader, bool& isNull) noexcept {
    *reader = nullptr;
    return Logged([&] {
        if (!BlobReadPrologue(index, "GetBlobLimited", isNull, false)) return false;
        if (!IsBlobStore(StoreType(index))) return false;
        if (isNull) return true;
        BlobValueList* list = Blobs();
        if (!list) return false;
        // A negative limit is raised to 0 first; as an unsigned number -1 would mean 4294967295
        // bytes.
        return list->GetBlobLimited(store_->blobs[Slot(index)], uint32_t(std::max(limit, 0)), reader) && *reader;
    });
}

bool Row::GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    AssignHostBytes(bytes, nullptr, 0);
    try {
        bool isNull = true;
        // Unlike GetBlob, a NULL column is a failure here, and so is a header without bytes.
        if (!BlobReadPrologue(index, "GetBlobHeader", isNull, false) || isNull) return false;
        if (!IsBlobStore(StoreType(index))) return false;
        BlobValueList* list = Blobs();
        if (!list) return false;
        return list->GetBlobHeader(store_->blobs[Slot(index)], uint32_t(std::max(limit, 0)), bytes, error) &&
               !bytes.empty();
    } catch (const std::exception& e) {
        // Own handling instead of Logged, so that the message reaches the caller's error object
        // and not the log.
        SetErrorFromException(error, e);
        return false;
    }
}

bool Row::GetBlobBytes(int32_t index, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    AssignHostBytes(bytes, nullptr, 0);
    try {
        bool isNull = true;
        if (ReadPrologue(index, isNull) == Read::kFail) return false;
        // NULL gives true with empty bytes, unlike GetBlobHeader.
        if (isNull) return true;
        if (!IsBlobStore(StoreType(index))) return false;
        BlobValueList* list = Blobs();
        kiv::IBlobReader* reader = nullptr;
        if (!list || !list->GetBlob(store_->blobs[Slot(index)], &reader) || !reader) return false;
        reader->Wait();
        const bool ok = reader->GetBytes(bytes, error);
        reader->Release();
        return ok;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

bool Row::StoreBlob(int32_t index, const void* data, int32_t length) {
    const int32_t type = StoreType(index);
    if (!IsBlobStore(type) || length < 0) return false;
    // New content makes the checksum of an earlier uploaded file void.
    if (type == kBlobFileField) DropChecksum(index);
    BlobRef& blob = store_->blobs[Slot(index)];
    store_->columns[size_t(index)].flags |= kColumnHasValue | kColumnChanged;
    blob.length = length;
    // The store keeps only the BlobRef with its length; the bytes themselves go to the source's
    // blob values.
    if (BlobValueList* list = Blobs()) list->SetModified(blob, data, uint32_t(length));
    ColumnChanged(index);
    // The size columns follow after the change of the blob itself was reported. There is no
    // comparison with the old content, so each call counts as a change.
    if (ColumnFlags(index) & kColHasSizeDependants) SetDependentValues(index, length);
    return true;
}

bool Row::SetBlob(int32_t index, const void* data, int32_t length) noexcept {
    if (!SetterPrologue(index, "SetBlob")) return false;
    // A length of 0 stores an empty blob as a value, not NULL. A negative length is refused by
    // StoreBlob.
    return Logged([&] { return StoreBlob(index, length > 0 ? data : nullptr, length); });
}

bool Row::SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept {
    // The length is a 32-bit number, so a larger vector counts only up to INT32_MAX bytes.
    return SetBlob(index, bytes.data(), int32_t(std::min<size_t>(bytes.size(), size_t(INT32_MAX))));
}

bool Row::SetBlobFile(int32_t index, const std::vector<uint8_t>& checksum, int64_t size) noexcept {
    if (!SetterPrologue(index, "SetBlobFile")) return false;
    // At least 20 bytes are required, since the copy below takes exactly that many; further bytes
    // are ignored.
    if (StoreType(index) != kBlobFileField || checksum.size() < ColumnChecksum::kSize) return false;
    return Logged([&] {
        BlobRef& blob = store_->blobs[Slot(index)];
        // The column gets no bytes, only the identity of its file (table, row, field) and the
        // size.
        blob.identity.mode = 3;
        GetTableID(blob.identity.tableId);
        blob.identity.rowId = Id();
        blob.identity.fieldId = FieldIdOf(index);
        blob.length = size;
        store_->columns[size_t(index)].flags |= kColumnHasValue | kColumnChanged;
        // A second upload overwrites the checksum that is there, which keeps a single item per
        // column for FindChecksum to find.
        ColumnChecksum* kept = store_->FindChecksum(index);
        if (!kept) {
            auto* made = new ColumnChecksum;
            made->column = index;
            // From here on the store's list owns the item and frees it.
            store_->checksums.Add(made);
            kept = made;
        }
        std::memcpy(kept->sha1, checksum.data(), ColumnChecksum::kSize);
        ColumnChanged(index);
        if (ColumnFlags(index) & kColHasSizeDependants) SetDependentValues(index, double(size));
        return true;
    });
}

bool Row::GetUploadedBlobFile(int32_t index, std::vector<uint8_t>& checksum) noexcept {
    AssignHostBytes(checksum, nullptr, 0);
    // The checksum is given out only for a loaded row with a change state, not for an untouched
    // one.
    if (changeState_ == 0 || index < 0 || index >= StoreColumns() || LoadState() != 2) return false;
    CheckLoaded("GetUploadedBlobFile", FieldIdOf(index));
    const ColumnChecksum* kept = store_->FindChecksum(index);
    if (!kept) return false;
    AssignHostBytes(checksum, kept->sha1, ColumnChecksum::kSize);
    return true;
}

int32_t Row::GetColState(int32_t index) noexcept {
    if (index < 0 || index >= StoreColumns()) return 1;
    CheckLoaded("GetColState", FieldIdOf(index));
    bool isNull = true;
    // A column that is NULL, cannot be read or lies outside the store gives 1. A value of another
    // type than blob gives 2, a blob file with a kept checksum 4, and a blob without a value list
    // 0.
    if (ReadPrologue(index, isNull) != Read::kValue) return 1;
    const int32_t type = StoreType(index);
    if (!IsBlobStore(type)) return 2;
    if (type == kBlobFileField && HasChecksum(index)) return 4;
    BlobValueList* list = Blobs();
    if (!list) return 0;
    try {
        return list->ColumnState(store_->blobs[Slot(index)]);
    } catch (const std::exception& e) {
        adt::WriteLogMessage(adt::kLogError, e.what());
        return 1;
    }
}

void Row::AskFileLength(BlobValueList& list, BlobRef& blob, kiv::IError** error) {
    int64_t length = 0;
    // The answer is kept in the BlobRef. Mode 3 with a length is not asked for again, while the
    // mode 1 of a failed request is one of the two that GetValueSize asks about, so the next call
    // tries anew.
    if (list.RequestValueLength(blob.identity, length, error)) {
        blob.identity.mode = 3;
        blob.length = length;
        return;
    }
    blob.identity.mode = 1;
    blob.length = 0;
}

int64_t Row::GetValueSize(int32_t index, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    try {
        bool isNull = true;
        // NULL and a refused read both have size 0.
        if (ReadPrologue(index, isNull) != Read::kValue) return 0;
        const size_t slot = Slot(index);
        switch (StoreType(index)) {
            case kIntegerField:
            case kBooleanField: return 4;
            case kFloatField:
            case kIntervalField:
            case kNodeField: return 8;
            case kTextField:
            case kBigNumberField: return store_->texts[slot].Length();
            // Bytes, not units, and without the ending 0: a text of 5 units has size 10.
            case kWideTextField: return int64_t(WideLength(WideOf(store_->wideTexts[slot])) * sizeof(char16_t));
            case kBlobField: {
                BlobRef& blob = store_->blobs[slot];
                // A known length spares fetching the content; a negative one means it is not known
                // yet.
                if (blob.length >= 0) return blob.length;
                BlobValueList* list = Blobs();
                kiv::IBlobReader* reader = list ? list->GetBlobReader(blob) : nullptr;
                if (!reader) return 0;
                reader->Wait();
                const void* data = nullptr;
                int32_t size = 0;
                const bool ok = reader->GetData(data, size, nullptr);
                reader->Release();
                return ok ? size : 0;
            }
            case kBlobFileField: {
                BlobRef& blob = store_->blobs[slot];
                BlobValueList* list = Blobs();
                kiv::IBlobReader* reader = nullptr;
                // Content that can be had through a reader comes first; the request for the length
                // alone is the second choice.
                if (list && list->GetBlob(blob, &reader) && reader) {
                    reader->Wait();
                    const void* data = nullptr;
                    int32_t size = 0;
                    const bool ok = reader->GetData(data, size, nullptr);
                    reader->Release();
                    return ok ? size : 0;
                }
                // A row without a source has nobody to ask.
                if (list && (blob.identity.mode == 0 || blob.identity.mode == 1)) AskFileLength(*list, blob, error);
                // A length that is still unknown is negative and is given as 0.
                return blob.length > 0 ? blob.length : 0;
            }
            default: return 0;
        }
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return 0;
    }
}

void Row::SetDependentValues(int32_t index, double value) {
    // The read-only check of the blob column needs the source, so it has to stand before source_
    // is set to null.
    if (IsColumnReadOnly(index) || !(ColumnFlags(index) & kColHasSizeDependants)) return;
    const FieldDescriptor* f = Field(index);
    if (!f) return;
    RowDataSource* kept = source_;
    // Without a source SilentSetDouble writes size columns that are read-only to the user and
    // records no change for them.
    source_ = nullptr;
    // Puts the source back on each way out, an exception included; a row left without it could no
    // longer reach its blobs or report changes.
    struct Restore {
        RowDataSource*& slot;
        RowDataSource* value;
        ~Restore() { slot = value; }
    } restore{source_, kept};
    // The metadata names the size fields by their indexes.
    for (int32_t at : f->dependent_fields) SilentSetDouble(at, value);
}

}  // namespace kivnet
