/*
 * Carries one field value at a time from one record store to another and tells whether two values
 * are equal. ColumnPasteValue lifts a value out of the typed slot its column points to,
 * ConvertPasteValue brings it to another type, and StorePasteValue converts and writes it into the
 * target column. MatchKey turns a value into bytes that are equal when the values are, and
 * MatchValue compares a value with a row by two such keys. The functions choose their branch by
 * SlotKindOf of the type, and keep no state between calls.
 */
#include "kivnet/datasources/clipboard/ClipboardValues.h"

#include <cmath>
#include <cstring>

namespace kivnet {
namespace {

bool ValidColumn(const RecordStore& store, int32_t column) { return column >= 0 && column < store.ColumnCount(); }

// The length goes first so that keys appended one after another to the same string cannot run
// together: "ab" then "c" differs from "a" then "bc".
void AppendBytes(std::string& key, const void* data, size_t n) {
    const uint32_t length = static_cast<uint32_t>(n);
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(static_cast<const char*>(data), n);
}

// A wide text's bytes without its closing zero unit.
size_t WideBytes(const adt::MemoryBuffer& wide) {
    // An odd last byte is dropped, then at most one closing zero unit, so a text keys alike with
    // or without its terminator: 6 bytes holding two letters and a zero give 4.
    size_t n = wide.Size() & ~size_t(1);
    if (n >= 2 && wide.Wide()[n / 2 - 1] == u'\0') n -= 2;
    return n;
}

}  // namespace

PasteValue PasteValue::Number(int32_t type, double number) {
    PasteValue out;
    out.null = false;
    out.value.type = type;
    out.value.doubleValue = number;
    // Both members are filled because MatchKey skips the conversion when the slot kinds agree and
    // then reads the member of that kind directly.
    out.value.intValue = TruncateToInt(number);
    return out;
}

PasteValue ColumnPasteValue(const RecordStore& store, int32_t column) {
    PasteValue out;
    if (!ValidColumn(store, column) || !store.HasValue(column)) return out;
    const ColumnEntry& c = store.columns[size_t(column)];
    // The type is given even when the column has no slot, while a missing column or one without a
    // value returns the default type.
    out.value.type = c.type;
    if (c.slot < 0) return out;
    const size_t slot = size_t(c.slot);
    switch (SlotKindOf(c.type)) {
        case SlotKind::kInt: out.value.intValue = store.ints[slot]; break;
        case SlotKind::kDouble: out.value.doubleValue = store.doubles[slot]; break;
        case SlotKind::kText: out.value.text = store.texts[slot]; break;
        case SlotKind::kWide: out.value.wide = store.wideTexts[slot]; break;
        case SlotKind::kBlob: out.blob = store.blobs[slot]; break;
        case SlotKind::kVariant:
        case SlotKind::kNone: return out;
    }
    // Reached after a slot was copied; the Variant and None cases return earlier and so stay null.
    out.null = false;
    return out;
}

PasteValue ConvertPasteValue(const PasteValue& value, int32_t type) {
    PasteValue out;
    out.value.type = type;
    if (value.null) return out;
    out.null = false;
    const SlotKind from = SlotKindOf(value.value.type);
    const ColumnValue& v = value.value;
    switch (SlotKindOf(type)) {
        case SlotKind::kInt:
            switch (from) {
                case SlotKind::kInt: out.value.intValue = v.intValue; break;
                case SlotKind::kDouble: out.value.intValue = TruncateToInt(v.doubleValue); break;
                case SlotKind::kText: out.value.intValue = TextToInt(v.text.c_str()); break;
                // A buffer shorter than one unit has no text to point at, so an empty literal is
                // parsed instead.
                case SlotKind::kWide: out.value.intValue = WideToInt(v.wide.Size() >= 2 ? v.wide.Wide() : u""); break;
                default: out.value.intValue = 0;
            }
            break;
        case SlotKind::kDouble: out.value.doubleValue = from == SlotKind::kBlob ? 0 : v.ToDouble(); break;
        case SlotKind::kText: v.ToText(out.value.text); break;
        case SlotKind::kWide: v.ToWideText(out.value.wide); break;
        case SlotKind::kBlob:
            // Any other source leaves the reference empty, yet the result is not null.
            if (from == SlotKind::kBlob) out.blob = value.blob;
            break;
        case SlotKind::kVariant:
        case SlotKind::kNone: out.null = true; break;
    }
    return out;
}

bool StorePasteValue(RecordStore& store, int32_t column, const PasteValue& value) {
    if (!ValidColumn(store, column)) return false;
    ColumnEntry& c = store.columns[size_t(column)];
    const SlotKind kind = SlotKindOf(c.type);
    // True here means the column exists, not that something was stored; the flags stay as they
    // were.
    if (kind == SlotKind::kVariant || kind == SlotKind::kNone || c.slot < 0) return true;
    // Set before the null check, so clearing a column counts as a change too.
    c.flags |= kColumnChanged;
    if (value.null) {
        // The slot keeps its old content; the missing flag alone makes the column read as null.
        c.flags &= uint8_t(~kColumnHasValue);
        return true;
    }
    const PasteValue converted = ConvertPasteValue(value, c.type);
    const size_t slot = size_t(c.slot);
    switch (kind) {
        case SlotKind::kInt: store.ints[slot] = converted.value.intValue; break;
        case SlotKind::kDouble: store.doubles[slot] = converted.value.doubleValue; break;
        case SlotKind::kText: store.texts[slot] = converted.value.text; break;
        case SlotKind::kWide: store.wideTexts[slot] = converted.value.wide; break;
        case SlotKind::kBlob: store.blobs[slot] = converted.blob; break;
        default: break;
    }
    c.flags |= kColumnHasValue;
    return true;
}

// The key is appended to, not replaced, so a caller can chain several fields. A false return
// leaves it as it was.
bool MatchKey(const PasteValue& value, int32_t type, std::string& key) {
    const SlotKind kind = SlotKindOf(type);
    if (kind == SlotKind::kBlob || kind == SlotKind::kVariant || kind == SlotKind::kNone) return false;
    if (value.null) {
        // The leading letter keeps null apart from an empty text, which is T with a zero length.
        key.push_back('N');
        return true;
    }
    // The comparison is made in the wanted type: a double 3.7 keyed for an integer type is
    // truncated and equals a stored 3.
    const PasteValue v = SlotKindOf(value.value.type) == kind ? value : ConvertPasteValue(value, type);
    switch (kind) {
        case SlotKind::kInt:
            key.push_back('I');
            key.append(reinterpret_cast<const char*>(&v.value.intValue), sizeof(int32_t));
            return true;
        case SlotKind::kDouble: {
            // A NaN equals nothing, itself included, but its bytes would compare equal.
            if (std::isnan(v.value.doubleValue)) return false;
            // 0.0 and -0.0 are equal floats.
            const double d = v.value.doubleValue == 0 ? 0.0 : v.value.doubleValue;
            key.push_back('D');
            key.append(reinterpret_cast<const char*>(&d), sizeof d);
            return true;
        }
        case SlotKind::kText: {
            const std::string_view text = v.value.text.View();
            key.push_back('T');
            AppendBytes(key, text.data(), text.size());
            return true;
        }
        case SlotKind::kWide:
            key.push_back('W');
            AppendBytes(key, v.value.wide.Data(), WideBytes(v.value.wide));
            return true;
        default: return false;
    }
}

bool MatchValue(const PasteValue& value, const RecordStore& row, int32_t column) {
    if (!ValidColumn(row, column)) return false;
    const int32_t type = row.columns[size_t(column)].type;
    std::string wanted, held;
    // Both sides are keyed by the column's type, so a null value matches a column without a value.
    return MatchKey(value, type, wanted) && MatchKey(ColumnPasteValue(row, column), type, held) && wanted == held;
}

}  // namespace kivnet
