#include "kivnet/datasources/keys/KeyValueList.h"

#include <cstring>

#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {
namespace {

bool IsFloating(int32_t type) noexcept {
    return type == 2 || type == 4 || type == 5 || type == 6 || type == 10 || type == -1;
}

}  // namespace

void KeyValueList::AppendBytes(const void* data, uint32_t n) {
    types_.push_back(0);
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t hash = static_cast<uint32_t>(hash_);
    for (uint32_t i = 0; i < n; ++i)
        hash = (hash << 3) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i])));
    hash_ = static_cast<int32_t>(hash);
    bytes_.insert(bytes_.end(), p, p + n);
}

void KeyValueList::AppendNumber(double value) { AppendBytes(&value, 8); }

void KeyValueList::AppendBoolean(int32_t value) { AppendBytes(&value, 4); }

void KeyValueList::AppendText(const char* text, uint32_t length) {
    static const char zero = 0;
    if (length == 0)
        AppendBytes(&zero, 1);
    else
        AppendBytes(text, length);
}

void KeyValueList::AppendWideText(const char16_t* units, uint32_t count) {
    static const char16_t zero = 0;
    if (count == 0)
        AppendBytes(&zero, 2);
    else
        AppendBytes(units, count * 2);
}

void KeyValueList::AppendNull(int32_t type) {
    if (type == 3)
        AppendText(nullptr, 0);
    else if (type == 13)
        AppendWideText(nullptr, 0);
    else
        types_.push_back(1);
}

void KeyValueList::AppendColumn(int32_t type, const RecordReader& column) {
    if (column.IsNull()) {
        AppendNull(type);
        return;
    }
    if (type == 1) {
        AppendNumber(column.IntValue());
    } else if (IsFloating(type)) {
        AppendNumber(column.DoubleValue());
    } else if (type == 7) {
        AppendBoolean(column.IntValue());
    } else if (type == 3 || type == 12) {
        AppendText(column.Text().c_str(), static_cast<uint32_t>(column.Text().Length()));
    } else if (type == 13) {
        // The record's wide text keeps its terminating unit.
        const uint32_t units = column.Wide().Size() / 2;
        const auto* data = reinterpret_cast<const char16_t*>(column.Wide().Data());
        AppendWideText(data, units > 0 ? units - 1 : 0);
    }
}

bool KeyValueList::AppendConstant(const KeyRelation& entry) {
    const int32_t type = entry.fixed_type;
    const bool listed = type == 1 || type == 7 || IsFloating(type) || type == 3 || type == 12 || type == 13;
    if (type == 0 || !listed) return false;
    if (entry.is_null) {
        types_.push_back(1);
        return true;
    }
    if (type == 1 || type == 7) {
        int32_t integer = 0;
        std::memcpy(&integer, entry.value, 4);
        if (type == 1)
            AppendNumber(integer);
        else
            AppendBoolean(integer);
    } else if (IsFloating(type)) {
        double number = 0;
        std::memcpy(&number, entry.value, 8);
        AppendNumber(number);
    } else if (type == 13) {
        AppendWideText(entry.wide_text.c_str(), static_cast<uint32_t>(entry.wide_text.Length()));
    } else {
        AppendText(entry.text.c_str(), static_cast<uint32_t>(entry.text.Length()));
    }
    return true;
}

void KeyValueList::Serialize(std::vector<uint8_t>& out) const {
    out.clear();
    if (types_.empty()) return;
    const size_t n = types_.size();
    const size_t bitmap = (n + 7) / 8;
    out.resize(4 + bitmap);
    const uint32_t hash = static_cast<uint32_t>(hash_);
    for (int i = 0; i < 4; ++i) out[size_t(i)] = static_cast<uint8_t>(hash >> (8 * i));
    for (size_t i = 0; i < n; ++i)
        if (types_[i] == 0) out[4 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    out.insert(out.end(), bytes_.begin(), bytes_.end());
}

void KeyValueList::ReadFromRecord(const std::vector<KeyRelation>& entries, double rowId, const void* record,
                                  uint32_t size, RowsetMetadata& metadata, std::vector<uint8_t>& out) {
    KeyValueList list;
    for (const KeyRelation& entry : entries) {
        if (list.AppendConstant(entry)) continue;
        if (entry.own_type == -1) {
            list.AppendNumber(rowId);
            continue;
        }
        RecordReader reader(record, size, metadata);
        bool found = false;
        while (reader.Next()) {
            if (reader.Index() == entry.own_index) {
                found = true;
                break;
            }
        }
        if (found)
            list.AppendColumn(entry.own_type, reader);
        else
            list.AppendNull(entry.own_type);
    }
    list.Serialize(out);
}

}  // namespace kivnet
