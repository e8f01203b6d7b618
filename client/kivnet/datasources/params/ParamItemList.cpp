/*
 * Turns a flat run of tags into items: tag 1 opens an item and the tags after it fill that item
 * until the next tag 1. The item's kind decides which of those tags count.
 */
#include "kivnet/datasources/params/ParamItemList.h"

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {

// The reference holds only until the next Add, which may move the items; ReadParamMap therefore
// takes a new pointer for each item.
ParamItem& ParamItemList::Add() { return items_.emplace_back(); }

void ParamItemList::ReadParamMap(adt::TaggedReader& reader) {
    ParamItem* item = nullptr;
    while (const uint8_t tag = reader.NextTag()) {
        if (tag == 1) {
            const int32_t kind = reader.ReadInt(1);
            const int32_t id = reader.ReadInt(2);
            item = &Add();
            item->kind = kind;
            item->param_id = id;
            continue;
        }
        if (!item) continue;
        if (tag == 4) {
            item->hidden = true;
            continue;
        }
        if (tag == 21) {
            if (item->kind != 2) continue;
            item->source_uid = reader.ReadInt(21);
            item->field_id = reader.ReadInt(22);
            continue;
        }
        // From here on the tags belong to stored values, so a link item passes over them.
        if (item->kind != 0) continue;
        switch (tag) {
            case 10:
                item->values.Add().SetInteger(reader.ReadInt(10));
                item->data_type = 1;
                break;
            case 11:
            case 13: {
                double value;
                reader.ReadFixed(&value, sizeof value);
                item->values.Add().SetDouble(value);
                // The type belongs to the item, not to the value: with tags 10 and then 11 it ends
                // as 2. An empty value, tag 14, leaves it unchanged.
                item->data_type = tag == 11 ? 2 : 4;
                break;
            }
            case 12: {
                adt::String text;
                reader.ReadString(text);
                item->values.Add().SetString(text.c_str());
                item->data_type = 3;
                break;
            }
            case 14: item->values.Add().SetEmpty(); break;
            case 24:
            case 28: {
                const int32_t arg = reader.ReadInt(tag);
                if (arg == 0) break;
                item->bind_kind = tag == 24 ? 1 : 2;
                item->bind_arg = arg;
                break;
            }
            case 26: item->ignored = true; break;
            default: break;
        }
    }
}

}  // namespace kivnet
