/*
 * Holds one record as a table of columns, each with a type, flags and a slot number, and one
 * vector of values per slot kind. Init gives columns empty slots, ReadFrom fills them from a
 * packed record, and Prepare picks between the two and then keeps the loaded values of stamped
 * columns. CopyValue moves a value between columns of two stores, directly where the kinds match
 * and through a ColumnValue where they differ. Whether a column is NULL is told by its flags
 * alone, since a slot exists for a NULL column too. Init and ReadFrom append slots to the value
 * vectors; Clear is what empties them.
 */
#include "kivnet/rowsets/records/RecordStore.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Decides which vector holds a column's value and which form it has in a packed record. Types of
// one kind share both, so adding a type here affects the reader, the writer and CopyValue
// together. An unlisted type gets no slot.
SlotKind SlotKindOf(int32_t type) noexcept {
    switch (type) {
        case kIntegerField:
        case kBooleanField: return SlotKind::kInt;
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
        case kReferenceField:
        case kNodeField: return SlotKind::kDouble;
        case kTextField:
        case kBigNumberField: return SlotKind::kText;
        case kBlobField:
        case kBlobFileField:
        case kGeometryField: return SlotKind::kBlob;
        case kVariantField: return SlotKind::kVariant;
        case kWideTextField: return SlotKind::kWide;
        default: return SlotKind::kNone;
    }
}

namespace {

locale_t CLocale() noexcept {
    // Created once, on first use, and kept for the life of the process. With it strtod_l takes the
    // point as decimal sign whatever locale the program has set.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The ASCII prefix of a UTF-16 text, for reading it as a number.
std::string AsciiPrefix(const char16_t* text) {
    std::string out;
    if (!text) return out;
    // Stops at the end of the text or at the first unit outside ASCII, so "12" followed by a euro
    // sign still reads as 12.
    for (; *text && *text < 0x80; ++text) out += char(*text);
    return out;
}

// Holds a number at the nearest limit instead of letting it wrap: 3000000000 becomes 2147483647.
int32_t ClampToInt(long long v) noexcept {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

void DoubleText(double v, adt::String& out) {
    adt::StringBuilder text;
    text.AppendDouble(v);
    out.AssignBuilder(text);
}

void IntText(int32_t v, adt::String& out) {
    adt::StringBuilder text;
    text.AppendInt(v);
    out.AssignBuilder(text);
}

// A buffer of less than one whole unit counts as an empty text, so callers can read up to the 0
// unit without a size check of their own.
const char16_t* WideOf(const adt::MemoryBuffer& buffer) noexcept { return buffer.Size() >= 2 ? buffer.Wide() : u""; }

}  // namespace

int32_t TruncateToInt(double v) noexcept {
    // Converting a double outside the int32_t range is undefined in C++, so such values,
    // infinities and NaN give 0. The bounds lie one past the limits because the cast cuts toward
    // zero: 2147483647.9 still gives 2147483647. Text behaves differently: 3000000000 gives 0 as a
    // double but the upper limit as text.
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return 0;
    return int32_t(v);
}

// Reads the leading number and ignores what follows: "1.5x" gives 1.5, and a text without a number
// gives 0.
double TextToDouble(const char* text) noexcept { return text ? strtod_l(text, nullptr, CLocale()) : 0; }

// Parsing stops at the decimal point, so "12.9" gives 12. strtoll stays at its own limits for
// longer digit strings, and these are then clamped as well.
int32_t TextToInt(const char* text) noexcept { return text ? ClampToInt(std::strtoll(text, nullptr, 10)) : 0; }

double WideToDouble(const char16_t* text) noexcept { return TextToDouble(AsciiPrefix(text).c_str()); }

int32_t WideToInt(const char16_t* text) noexcept { return TextToInt(AsciiPrefix(text).c_str()); }

double ColumnValue::ToDouble() const noexcept {
    switch (SlotKindOf(type)) {
        case SlotKind::kInt: return intValue;
        case SlotKind::kDouble: return doubleValue;
        case SlotKind::kText: return TextToDouble(text.c_str());
        case SlotKind::kWide: return WideToDouble(WideOf(wide));
        // Blobs, variants and types without a slot count as 0 here, just as the text forms below
        // come out empty for them.
        default: return 0;
    }
}

void ColumnValue::ToText(adt::String& out) const {
    switch (SlotKindOf(type)) {
        case SlotKind::kInt: IntText(intValue, out); return;
        case SlotKind::kDouble: DoubleText(doubleValue, out); return;
        case SlotKind::kText: out = text; return;
        case SlotKind::kWide: adt::WideToAnsiString(WideOf(wide), out); return;
        default: out.Clear();
    }
}

void ColumnValue::ToWideText(adt::MemoryBuffer& out) const {
    switch (SlotKindOf(type)) {
        case SlotKind::kInt: out.SetWideInt(intValue); return;
        case SlotKind::kDouble: out.SetWideDouble(doubleValue); return;
        case SlotKind::kText: out.SetWideFromAnsi(text.c_str()); return;
        // The bytes are taken over as they are, with or without a closing 0 unit.
        case SlotKind::kWide: out.Assign(wide.Data(), wide.Size()); return;
        default: out.Assign(nullptr, 0);
    }
}

int16_t RecordStore::AppendSlot(int32_t type) {
    auto append = [](auto& vector) {
        // Slots are numbered in an int16_t, so a vector stops at 32767 elements, the last being
        // number 32766. Beyond that the number would no longer fit the column entry.
        if (vector.size() >= size_t(std::numeric_limits<int16_t>::max())) throw adt::Exception("Too many columns");
        GrowFor(vector, vector.size() + 1);
        vector.emplace_back();
        return int16_t(vector.size() - 1);
    };
    switch (SlotKindOf(type)) {
        case SlotKind::kInt: return append(ints);
        case SlotKind::kDouble: return append(doubles);
        case SlotKind::kText: return append(texts);
        case SlotKind::kBlob: return append(blobs);
        case SlotKind::kVariant: return append(variants);
        case SlotKind::kWide: return append(wideTexts);
        // Callers have to test for -1 before they use the slot as an index.
        default: return -1;
    }
}

void RecordStore::ResizeColumns(int32_t n) {
    if (n < 0) n = 0;
    GrowFor(columns, size_t(n));
    columns.resize(size_t(n));
}

int32_t RecordStore::AppendVariantSlot() { return AppendSlot(kVariantField); }

int32_t RecordStore::AppendColumn(int32_t type) {
    const int32_t index = ColumnCount();
    ResizeColumns(index + 1);
    // The reference is taken after the resize, which may move the entries. It stays valid below
    // because AppendSlot touches only the value vectors.
    ColumnEntry& c = columns[size_t(index)];
    c.type = int8_t(type);
    c.flags = 0;
    c.slot = AppendSlot(type);
    return index;
}

ColumnChecksum* RecordStore::FindChecksum(int32_t column) const noexcept {
    for (adt::HashListItem* item = checksums.Chain(uint32_t(column)); item; item = item->Next()) {
        auto* checksum = static_cast<ColumnChecksum*>(item);
        // A chain can hold checksums of other columns too, so the column itself has to be
        // compared.
        if (checksum->column == column) return checksum;
    }
    return nullptr;
}

void RecordStore::Init(double rowId, kiv::IDbRowsetMetadata& metadata, int32_t loadState) {
    id = rowId;
    state = loadState;
    const int32_t n = metadata.GetFieldCount();
    columns.clear();
    ResizeColumns(n);
    for (int32_t i = 0; i < n; ++i) {
        ColumnEntry& c = columns[size_t(i)];
        const int32_t type = metadata.GetFieldType(i);
        c.type = int8_t(type);
        // The flag for a value is left unset, so each column starts as NULL. Its slot is created
        // all the same, and a later value needs only to be written into it.
        c.flags = metadata.GetStampKind(i) != 0 ? kColumnStamp : 0;
        c.slot = AppendSlot(type);
    }
}

void RecordStore::Clear() noexcept {
    id = 0;
    state = 0;
    // Columns and value vectors are emptied together, because a slot number means nothing without
    // the vector it points into.
    columns.clear();
    ints.clear();
    doubles.clear();
    blobs.clear();
    texts.clear();
    variants.clear();
    wideTexts.clear();
    loadedValues.clear();
    checksums.Clear();
}

void RecordStore::Prepare(double rowId, kiv::IDbRowsetMetadata& metadata, RecordReader& reader, int32_t loadState) {
    // Only load state 2 reads the record. With any other state the columns are set up as NULL and
    // the reader is not advanced.
    if (loadState != 2) {
        Init(rowId, metadata, loadState);
        return;
    }
    ReadFrom(metadata.GetFieldCount(), reader, loadState, rowId);
    // Has to follow ReadFrom, which sets the flags anew and fills the slots that the original
    // values are taken from.
    for (int32_t i = 0; i < ColumnCount(); ++i) KeepOriginalValue(metadata, i);
}

void RecordStore::ReadFrom(int32_t columnCount, RecordReader& reader, int32_t loadState, double rowId) {
    id = rowId;
    state = loadState;
    columns.clear();
    ResizeColumns(columnCount);
    while (reader.Next()) {
        const int32_t i = reader.Index();
        // The reader's layout may be longer than the store; its surplus columns are ignored. If it
        // is shorter, the remaining columns stay as ResizeColumns left them.
        if (i >= columnCount) break;
        ColumnEntry& c = columns[size_t(i)];
        const int32_t type = reader.Type();
        c.type = int8_t(type);
        c.flags = reader.IsNull() ? 0 : kColumnHasValue;
        // A NULL column gets a slot as well, holding the reader's reset value, so that it can
        // receive a value later.
        c.slot = AppendSlot(type);
        switch (SlotKindOf(type)) {
            case SlotKind::kInt: ints[size_t(c.slot)] = reader.IntValue(); break;
            case SlotKind::kDouble: doubles[size_t(c.slot)] = reader.DoubleValue(); break;
            case SlotKind::kText: texts[size_t(c.slot)] = reader.Text(); break;
            case SlotKind::kWide: wideTexts[size_t(c.slot)] = reader.Wide(); break;
            case SlotKind::kBlob: {
                BlobRef& blob = blobs[size_t(c.slot)];
                blob.identity = reader.Blob().identity;
                blob.length = reader.Blob().length;
                // The record carries only the identity and the length; this index belongs to the
                // store and starts at -1.
                blob.modifiedIndex = -1;
                break;
            }
            // A packed variant has no bytes, so the column is NULL here even when its bit was set.
            case SlotKind::kVariant: c.flags = 0; break;
            case SlotKind::kNone: c.flags = 0; break;
        }
    }
}

void RecordStore::KeepOriginalValue(kiv::IDbRowsetMetadata& metadata, int32_t column) {
    if (column < 0 || column >= ColumnCount() || metadata.GetStampKind(column) == 0) return;
    ColumnEntry& c = columns[size_t(column)];
    // One double serves both kinds, as it holds each int32_t exactly.
    double value = 0;
    switch (c.type) {
        case kIntegerField:
            if (c.flags & kColumnHasValue) value = ints[size_t(c.slot)];
            break;
        case kFloatField:
        case kDateTimeField:
        case kIntervalField:
            if (c.flags & kColumnHasValue) value = doubles[size_t(c.slot)];
            break;
        // Other types, booleans and texts among them, keep no original and get no flags here.
        default: return;
    }
    // NULL at load is recorded as a flag and not as a number, which keeps it apart from a loaded
    // 0.
    if (!(c.flags & kColumnHasValue)) {
        c.flags |= kColumnStamp | kColumnNullAtLoad;
        return;
    }
    c.flags |= kColumnStamp | kColumnOriginalKept;
    const size_t at = size_t(c.slot);
    GrowFor(loadedValues, at + 1);
    if (loadedValues.size() <= at) loadedValues.resize(at + 1);
    loadedValues[at] = value;
}

void RecordStore::SetBuffer(int32_t column, const adt::MemoryBuffer& bytes) {
    if (column < 0 || column >= ColumnCount()) return;
    ColumnEntry& c = columns[size_t(column)];
    // Raw bytes are accepted only for wide texts. For other kinds, as for a column out of range,
    // the call does nothing.
    if (SlotKindOf(c.type) != SlotKind::kWide || c.slot < 0) return;
    wideTexts[size_t(c.slot)].Assign(bytes.Data(), bytes.Size());
    c.flags |= kColumnHasValue | kColumnChanged;
}

void RecordStore::CopyValue(int32_t target, int32_t source, const RecordStore& from) {
    if (target < 0 || target >= ColumnCount()) return;
    ColumnEntry& t = columns[size_t(target)];
    // Cleared before the source is checked, so a source index of -1 turns the target into NULL.
    t.flags &= uint8_t(~kColumnHasValue);
    if (source < 0 || source >= from.ColumnCount()) return;
    const ColumnEntry& s = from.columns[size_t(source)];
    // The target takes over whether there is a value and loses its changed mark, while its other
    // flags, such as the stamp flag, stay its own.
    t.flags = uint8_t((t.flags & ~kColumnChanged) | (s.flags & kColumnHasValue));
    // A NULL source leaves the old value in the target's slot, so the slot must not be read
    // without looking at the flag.
    if (!(s.flags & kColumnHasValue) || t.slot < 0 || s.slot < 0) return;
    const size_t ts = size_t(t.slot), ss = size_t(s.slot);
    const SlotKind tk = SlotKindOf(t.type), sk = SlotKindOf(s.type);

    if (t.type == s.type || (tk == sk && tk != SlotKind::kNone && tk != SlotKind::kBlob)) {
        // The same type, or two types that share a vector (integer and boolean, text and big
        // number, the doubles): the value carries over as it is.
        switch (tk) {
            case SlotKind::kInt: ints[ts] = from.ints[ss]; break;
            case SlotKind::kDouble: doubles[ts] = from.doubles[ss]; break;
            case SlotKind::kText: texts[ts] = from.texts[ss]; break;
            case SlotKind::kWide: wideTexts[ts] = from.wideTexts[ss]; break;
            case SlotKind::kVariant: variants[ts] = from.variants[ss]; break;
            case SlotKind::kBlob:
                blobs[ts].identity = from.blobs[ss].identity;
                blobs[ts].modifiedIndex = from.blobs[ss].modifiedIndex;
                break;
            case SlotKind::kNone: break;
        }
        return;
    }

    // The source value as a typed value, for the conversions below.
    ColumnValue v;
    v.type = s.type;
    switch (sk) {
        case SlotKind::kInt: v.intValue = from.ints[ss]; break;
        case SlotKind::kDouble: v.doubleValue = from.doubles[ss]; break;
        case SlotKind::kText: v.text = from.texts[ss]; break;
        case SlotKind::kWide: v.wide = from.wideTexts[ss]; break;
        // The whole value is replaced, type included, so the conversion follows what the variant
        // holds: one holding the text "7" gives 7 in an integer column.
        case SlotKind::kVariant: v = from.variants[ss]; break;
        default:
            // Blobs and types without a slot convert to nothing: the target keeps its slot, except a
            // wide text, which becomes empty.
            if (tk == SlotKind::kWide) wideTexts[ts].Assign(nullptr, 0);
            return;
    }

    switch (tk) {
        case SlotKind::kInt:
            // Asks for the type in v and not for sk, since the two differ when the source is a
            // variant. A double of 3.9 becomes 3, and a held type that is no number or text
            // becomes 0.
            switch (SlotKindOf(v.type)) {
                case SlotKind::kInt: ints[ts] = v.intValue; break;
                case SlotKind::kDouble: ints[ts] = TruncateToInt(v.doubleValue); break;
                case SlotKind::kText: ints[ts] = TextToInt(v.text.c_str()); break;
                case SlotKind::kWide: ints[ts] = WideToInt(WideOf(v.wide)); break;
                default: ints[ts] = 0;
            }
            break;
        case SlotKind::kDouble: doubles[ts] = v.ToDouble(); break;
        case SlotKind::kText: v.ToText(texts[ts]); break;
        case SlotKind::kWide: v.ToWideText(wideTexts[ts]); break;
        case SlotKind::kVariant:
            // A variant takes the value with its type; a variant source never reaches here.
            variants[ts] = v;
            // The assignment before copies the tag of v as well, so the tag has to be set after
            // it.
            variants[ts].tag = -1;
            break;
        default:
            // Blobs never convert.
            break;
    }
}

}  // namespace kivnet
