// The value blocks of a commit: the values of a cached row's changed fields (with their checks, the
// write-protection labels and the blob-file checksums), the values of a table writer's record and
// the key values that find a row of a keyed cache. What a commit needs of a rows cache comes
// through CommitRows, which the rows caches (above this room) answer.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {

class EditModification;
class Modification;
class RowsCache;
struct DirectValue;

// Packed agent versions (major << 24 | minor << 16 | release) that change what a commit sends.
constexpr uint32_t kAgentAllInOneCommit = 0x050202C4;  // 5.2.708: every database in one request
// Boolean items (34): 5.1.75 on, and 5.0.240 up to 5.1.0.
bool AgentTakesBooleanItems(uint32_t packedAgentVersion) noexcept;

class CommitRows {
public:
    using Label = ProtectionLabel;

    // The row of the id with its record, as the cache holds it; empty when it left the cache.
    virtual RowRef FindRow(RowsCache& cache, double rowId) = 0;
    // A keyed cache's owner node id, which stands for the table id; 0 for any other cache.
    virtual double KeyedOwnerId(RowsCache& cache) = 0;
    // The fields whose values find a row of a keyed cache, in order.
    virtual std::vector<int32_t> KeyFields(RowsCache& cache) = 0;
    // The referring table and field of every reference (kind 1) of a table marked for key
    // updates that refers to the cache's table, in the metadata's order.
    virtual std::vector<std::pair<double, int32_t>> KeyReferences(RowsCache& cache) = 0;
    // The write-protection label the row holds for the column: unset when it holds none.
    virtual Label WriteProtectionLabel(Row& row, int32_t fieldId, double& label) = 0;
    // The checksum of the column's blob file when the row holds one.
    virtual bool BlobFileCheckSum(Row& row, int32_t fieldId, uint8_t (&checksum)[20]) = 0;

protected:
    ~CommitRows() = default;
};

enum class RequiredCheck { kNone, kEdit, kAppend };

// What WriteColumnValue wrote.
enum class WrittenValue { kNothing, kNull, kValue };

struct CommitValueContext {
    uint32_t agentVersion = 0;
    CommitRows* rows = nullptr;  // nil: no labels, no checksums
};

// The value item of a column of a cached row (tag 10 for a null); nothing for a variant or an
// unknown type, null or not.
WrittenValue WriteColumnValue(adt::TaggedWriter& out, Row& row, const FieldDescriptor& field,
                              const CommitValueContext& context);
// Tag 202: the changed fields of the record. Raises adt::DetailedException for a field that is not
// stored and for a required field without a value (with the record's own message when it has one).
void WriteRowValues(adt::TaggedWriter& out, Row& row, const EditModification& record, bool labels, bool checksums,
                    RequiredCheck check, const CommitValueContext& context);
// Tag 202: a table writer's values, unchecked.
void WriteDirectValues(adt::TaggedWriter& out, const std::vector<DirectValue>& values, uint32_t agentVersion);
// Tag 37: the key fields' values of the row.
void WriteCacheKeyValues(adt::TaggedWriter& out, Row& row, const std::vector<int32_t>& keyFields,
                         const CommitValueContext& context);
// Tag 32 and the value of every key column of the row (the unique-key fields and, in a kind-1 table,
// the field of its key field code), in metadata order: what finds a deleted row keyed by text.
void WriteTextKey(adt::TaggedWriter& out, Row& row, const CommitValueContext& context);
// Tag 32 and the value of every blob-file column, in metadata order.
void WriteBlobFileCheckSums(adt::TaggedWriter& out, Row& row, const CommitValueContext& context);

}  // namespace kivnet
