/*
 * Decodes a stored block into reference-counted relations. The block loop creates one at each
 * start tag; the constructor then consumes that relation's elements and hands back the tag that
 * stopped it, so the loop continues from there without reading on. Each relation begins with one
 * reference, which belongs to whoever receives the list.
 */
#include "kivnet/rowsets/metadata/Relation.h"

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/WideString.h"

namespace kivnet {

namespace {

constexpr uint8_t kTagRelationStart = 1;
constexpr uint8_t kTagRelatedTable = 3;
constexpr uint8_t kTagName = 4;
constexpr uint8_t kTagFirstFlag = 5;
constexpr uint8_t kTagSecondFlag = 6;
constexpr uint8_t kTagItemStart = 10;
constexpr uint8_t kTagMasterField = 11;
constexpr uint8_t kTagMasterRowId = 12;
constexpr uint8_t kTagIntegerConstant = 15;
constexpr uint8_t kTagFloatingConstant = 16;
constexpr uint8_t kTagTextConstant = 17;
constexpr uint8_t kTagDateTimeConstant = 18;
constexpr uint8_t kTagNodeReference = 151;

}  // namespace

std::vector<Relation*> Relation::ReadBlock(adt::TaggedReader& reader) {
    std::vector<Relation*> relations;
    try {
        uint8_t tag = reader.NextTag();
        while (tag != 0) {
            if (tag != kTagRelationStart) {
                tag = reader.NextTag();
                continue;
            }
            const int32_t id = reader.ReadInt(kTagRelationStart);
            // The slot comes before the object, so a failing push_back cannot lose a finished
            // relation. If the constructor throws, the slot stays null and the cleanup passes over
            // it.
            relations.push_back(nullptr);
            // The constructor updates tag to 1 or 0, so no NextTag may follow here: it would step
            // past the start of the next relation.
            relations.back() = new Relation(id, reader, tag);
        }
    } catch (...) {
        for (Relation* relation : relations)
            if (relation) relation->Release();
        throw;
    }
    return relations;
}

Relation::Relation(int32_t id, adt::TaggedReader& reader, uint8_t& next) : id_(id) {
    Item* item = nullptr;
    uint8_t tag = reader.NextTag();
    for (; tag != 0 && tag != kTagRelationStart; tag = reader.NextTag()) {
        switch (tag) {
            case kTagRelatedTable:
                // The related table is a marker element; the id itself sits in the element after
                // it, which must be a node reference.
                reader.NextTag();
                reader.ReadExpected(kTagNodeReference, &related_table_id_, sizeof related_table_id_);
                break;
            case kTagName: {
                adt::String text;
                reader.ReadUtf8String(text);
                name_ = std::string(text.View());
                break;
            }
            case kTagFirstFlag: first_flag_ = true; break;
            case kTagSecondFlag: second_flag_ = true; break;
            case kTagItemStart:
                items_.emplace_back();
                // emplace_back may move the earlier items, so the pointer is taken anew for each
                // one and refers to the last.
                item = &items_.back();
                item->detail_field = reader.ReadInt(kTagItemStart);
                break;
            case kTagMasterField:
            case kTagMasterRowId:
            case kTagIntegerConstant:
            case kTagFloatingConstant:
            case kTagTextConstant:
            case kTagDateTimeConstant: {
                // The value is not read in this case; the next NextTag passes over it.
                if (!item) break;  // an item's kind before any item has nothing to apply to
                if (tag == kTagMasterField) {
                    item->kind = kCopyMasterField;
                    item->master_field = reader.ReadInt(tag);
                } else if (tag == kTagMasterRowId) {
                    item->kind = kMasterRowId;
                } else {
                    item->kind = kConstant;
                    if (tag == kTagIntegerConstant) {
                        item->value_type = kInteger;
                        item->int_value = reader.ReadInt(tag);
                    } else if (tag == kTagTextConstant) {
                        item->value_type = kText;
                        adt::String text;
                        reader.ReadUtf8String(text);
                        item->text = std::string(text.View());
                    } else {
                        // Floating and date-time constants share float_value; only value_type
                        // tells them apart.
                        item->value_type = tag == kTagFloatingConstant ? kFloating : kDateTime;
                        reader.ReadFixed(&item->float_value, sizeof item->float_value);
                    }
                }
                break;
            }
            default: break;
        }
    }
    next = tag;
    // A single kind-1 item with detail field 7 gives link field 7. With a second item of whatever
    // kind the link field stays 0, since the master row id alone no longer describes the relation.
    if (items_.size() == 1 && items_[0].kind == kMasterRowId) link_field_ = items_[0].detail_field;
}

uint32_t Relation::Release() noexcept {
    // The result of the decrement is kept, because once the count has dropped another thread may
    // delete the object and refCount_ must not be read again.
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

}  // namespace kivnet
