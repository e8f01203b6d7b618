/*
 * Keeps one optional value per metadata field and compares the used ones with a row's stored
 * columns. SetValue stores the host's value under its own type; conversion waits until Matches,
 * where the type of the row's column decides the target. The used flag alone says whether an entry
 * takes part, so clearing just lowers it and leaves the old contents for the next SetValue to
 * overwrite.
 */
#include "kivnet/rowsets/rows/RowKey.h"

#include <cstring>

#include "kivnet/adt/core/CodePages.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {
namespace {

int32_t KeyAsInt(const ColumnValue& v) noexcept {
    switch (SlotKindOf(v.type)) {
        case SlotKind::kInt: return v.intValue;
        case SlotKind::kDouble: return TruncateToInt(v.doubleValue);
        case SlotKind::kText: return TextToInt(v.text.c_str());
        // A buffer under 2 bytes cannot hold one char16_t, so it is read as empty text.
        case SlotKind::kWide: return WideToInt(v.wide.Size() >= 2 ? v.wide.Wide() : u"");
        default: return 0;
    }
}

const char16_t* WideOf(const adt::MemoryBuffer& buffer) noexcept { return buffer.Size() >= 2 ? buffer.Wide() : u""; }

}  // namespace

// The reference is taken after the vector is allocated: if that allocation throws, the destructor
// does not run and no reference is left over.
RowKey::RowKey(RowsetMetadata& metadata) : metadata_(&metadata), values_(metadata.Fields().size()) {
    metadata.AddRef();
}

RowKey::~RowKey() { metadata_->Release(); }

kiv::HRESULT RowKey::QueryInterface(const kiv::GUID&, void** out) noexcept {
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t RowKey::Release() noexcept {
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The count is in a local, so it can still be returned once the object is gone.
    if (left == 0) delete this;
    return left;
}

void RowKey::Clear() noexcept {
    for (KeyValue& v : values_) v.used = false;
}

bool RowKey::ClearValue(int32_t index) noexcept {
    if (index < 0 || size_t(index) >= values_.size()) return false;
    values_[size_t(index)].used = false;
    return true;
}

bool RowKey::SetValue(int32_t index, const kiv::TVariantFieldValue& value) noexcept {
    if (index < 0 || size_t(index) >= values_.size()) return false;
    try {
        KeyValue& k = values_[size_t(index)];
        k.used = true;
        k.null = value.null;
        k.value.type = value.data_type;
        k.value.intValue = value.integer_value;
        k.value.doubleValue = value.double_value;
        // Both buffers are emptied whatever the new type is, so a text set earlier does not linger
        // under, say, an integer value.
        k.value.text.Clear();
        k.value.wide.Assign(nullptr, 0);
        if (value.data_type == kTextField || value.data_type == kBigNumberField)
            k.value.text.Assign(value.string_value.data(), uint32_t(value.string_value.size()));
        if (value.data_type == kWideTextField) k.value.wide.SetWide(value.wide_string_value.c_str());
        return true;
    } catch (const std::exception&) {
        // A copy that failed halfway is withdrawn, so Matches skips the entry instead of comparing
        // a partial value.
        values_[size_t(index)].used = false;
        return false;
    }
}

bool RowKey::Matches(Row& row) const {
    const RecordStore& store = row.Store();
    bool any = false;
    for (size_t i = 0; i < values_.size(); ++i) {
        const KeyValue& k = values_[i];
        if (!k.used) continue;
        any = true;
        const int32_t index = int32_t(i);
        if (index >= store.ColumnCount()) return false;
        const bool rowNull = !store.HasValue(index);
        if (rowNull != k.null) return false;
        // Two nulls agree, and the slot is not read for them.
        if (rowNull) continue;
        const ColumnEntry& c = store.columns[i];
        const size_t slot = size_t(c.slot);
        switch (c.type) {
            case kIntegerField:
            case kBooleanField:
                if (store.ints[slot] != KeyAsInt(k.value)) return false;
                break;
            case kFloatField:
            case kDateTimeField:
            case kIntervalField:
            case kReferenceField:
            case kNodeField:
                // The comparison is exact: a key computed as 0.1 + 0.2 does not match a stored
                // 0.3.
                if (store.doubles[slot] != k.value.ToDouble()) return false;
                break;
            case kTextField:
            case kBigNumberField: {
                adt::String text;
                k.value.ToText(text);
                if (!(text == store.texts[slot])) return false;
                break;
            }
            case kWideTextField: {
                adt::MemoryBuffer wide;
                k.value.ToWideText(wide);
                const char16_t* a = WideOf(wide);
                const char16_t* b = WideOf(store.wideTexts[slot]);
                if (std::u16string_view(a) != std::u16string_view(b)) return false;
                break;
            }
            default: break;
        }
    }
    // A key with no used value matches no row, rather than every row.
    return any;
}

}  // namespace kivnet
