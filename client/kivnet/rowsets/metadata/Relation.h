// A relation of a master table to a detail table, as the master table's metadata stores it: field
// by field, how the detail rows of one master row are found and how a new detail row is filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/memory/Heap.h"

namespace adt {
class TaggedReader;
}

namespace kivnet {

class Relation : public adt::HeapObject {
public:
    enum ItemKind : int32_t { kCopyMasterField = 0, kMasterRowId = 1, kConstant = 2 };
    enum ValueType : int32_t { kNoValue = 0, kInteger = 1, kFloating = 2, kText = 3, kDateTime = 4 };

    struct Item {
        int32_t kind = kCopyMasterField;
        int32_t detail_field = 0;
        int32_t master_field = 0;  // kind 0
        bool is_null = false;      // kind 2
        int32_t value_type = kNoValue;
        int32_t int_value = 0;   // value type 1
        double float_value = 0;  // value types 2 and 4
        std::string text;        // value type 3
        std::u16string wide_text;
    };

    // The relations of a stored relations block, each with one reference, in stream order: tag 1
    // (4 bytes) starts one, its tags follow up to the next tag 1 or the end; elements before the
    // first tag 1 are skipped. Malformed elements raise the reader's error (the relations read
    // so far are released).
    static std::vector<Relation*> ReadBlock(adt::TaggedReader& reader);

    uint32_t AddRef() noexcept { return ++refCount_; }
    uint32_t Release() noexcept;

    int32_t Id() const noexcept { return id_; }
    const std::string& Name() const noexcept { return name_; }
    double MasterTableId() const noexcept { return master_table_id_; }
    void SetMasterTableId(double id) noexcept { master_table_id_ = id; }
    double RelatedTableId() const noexcept { return related_table_id_; }
    const std::vector<Item>& Items() const noexcept { return items_; }
    // The detail field of the single kind-1 item of a relation of one item; else 0.
    int32_t LinkField() const noexcept { return link_field_; }
    bool FirstFlag() const noexcept { return first_flag_; }
    bool SecondFlag() const noexcept { return second_flag_; }

private:
    // Reads the tags after the relation's tag 1 (already read, giving id); next gets the tag that
    // ended it: 1 (left current) or 0 at the end.
    Relation(int32_t id, adt::TaggedReader& reader, uint8_t& next);
    ~Relation() = default;

    int32_t id_;
    std::string name_;
    double master_table_id_ = 0;
    double related_table_id_ = 0;
    std::vector<Item> items_;
    int32_t link_field_ = 0;
    bool first_flag_ = false;
    bool second_flag_ = false;
    std::atomic<uint32_t> refCount_{1};
};

}  // namespace kivnet
