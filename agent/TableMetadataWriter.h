// What kva knows of a table (its registry rows), and the table metadata stream made of it: the
// content that a table node serves, read by the client's rowset metadata loader. Texts are UTF-8
// here and compact text in the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kva {

namespace fieldtype {
enum : int32_t {
    kInteger = 1,
    kNumber = 2,
    kText = 3,
    kDateTime = 4,
    kInterval = 5,
    kReference = 6,
    kBoolean = 7,
    kBlob = 8,
    kBlobFile = 9,
    kNode = 10,
    kVariant = 11,
    kBigNumber = 12,
    kWideText = 13,
    kGeometry = 14,
};
}

struct PathStep {
    double table = 0;
    int32_t field = 0;
};
// A variant or multi-lookup field reaches its value through these steps.
struct ValuePath {
    int32_t field = 0;
    std::vector<PathStep> steps;
    double key = 0;
};

struct FieldDescription {
    int32_t id = 0;
    std::string code, name, caption;
    int32_t type = 0;
    int32_t size = 0;
    int32_t maxLength = 0;
    double referenceTable = 0;
    int32_t displayField = 0;
    int32_t calculation = 0;  // 0 stored
    bool required = false, key = false, uniqueKey = false;
    int32_t autoKind = 0, autoFlags = 0;
    int32_t linkField = 0;
    int32_t stampKind = 0, stampField = 0;
    int32_t scale = -1;  // -1: no rounding
    int32_t format = 0;
    std::optional<double> minimum, maximum;
    bool notZero = false;
    int32_t option = 0;
    bool clientCalculated = false;
    std::string text;  // tag 71
    std::vector<ValuePath> paths;
    // Kept for the client as given: 33 (a nested block), 79, 82 and 83.
    std::string extraData, fieldData;
    std::optional<double> extraNumber;
    std::string extraText;

    // Whether the value lives in the table's rows (calculated and variant fields have none).
    bool Stored() const { return calculation == 0 && !clientCalculated && type != fieldtype::kVariant; }
};

// One item of a relation: 0 copies a master field, 1 takes the master row's id.
struct RelationItem {
    int32_t kind = 1;
    int32_t detailField = 0;
    int32_t masterField = 0;
};

// A relation whose block carries the link tag 2001 (item kRelationLinkTag): the link through
// which the build-up selects the events of an equipment row.
inline constexpr uint32_t kRelationTagged2001 = 4;
inline constexpr uint8_t kRelationLinkTag = 20;

struct RelationDescription {
    int32_t id = 0;
    std::string name;
    double relatedTable = 0;
    uint32_t flags = 0;  // bit 0: first flag (5), bit 1: second flag (6), bit 2: kRelationTagged2001
    std::vector<RelationItem> items;
};

struct TableDescription {
    int64_t node = 0;
    int64_t database = 0;
    int32_t revision = 1;
    int32_t kind = 0;     // 0 rows keyed by their id, 1 keyed by the field coded keyCode
    std::string keyCode;  // kind 1
    int32_t tag59 = 0;
    std::string tableName, title;
    std::string extraData;  // tag 70, a nested block kept for the client
    std::vector<FieldDescription> fields;
    std::vector<RelationDescription> relations;

    const FieldDescription* Field(int32_t id) const {
        for (const FieldDescription& f : fields) {
            if (f.id == id) return &f;
        }
        return nullptr;
    }
};

// The table metadata stream: tag 1, the fields in order (each from its tag 10), then the table's
// own tags.
std::string WriteTableMetadata(const TableDescription& table);

}  // namespace kva
