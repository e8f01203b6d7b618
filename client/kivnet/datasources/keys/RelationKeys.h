// The relation key block a detail source sends with its load: per relation item its detail field
// and the value the master's current row (or the item's constant) gives it.
#pragma once

#include <cstdint>
#include <vector>

namespace adt {
class MemoryBuffer;
}

namespace kiv {
class IDbRow;
}

namespace kivnet {

class DataSource;
class Relation;

// The master values a load prefetches the detail rows of: for the item of the detail field, a list
// (tag 18) in place of the current row's value.
struct PrefetchValues {
    int32_t field = 0;
    int32_t type = 0;  // the master column's field type, -1 the row id
    std::vector<double> values;
};

// Nothing without a master or without a current master row. Texts are written whole.
void WriteRelationKeyParams(const Relation& relation, DataSource& detail, adt::MemoryBuffer& out,
                            const PrefetchValues* prefetch = nullptr);
// A new detail row takes the relation's values: kind 0 the master row's field, kind 1 the master
// row's id, kind 2 its constant (a null constant sets nothing); fields the row lacks are skipped.
void FillRelationRow(const Relation& relation, kiv::IDbRow* master, double masterRowId, kiv::IDbRow& row);

// The block of one field that holds a number: the field id and the value in the form of the
// field's type. False (nothing written) for a type that holds no number, or an integer field and
// a value that is no whole number in its range.
bool WriteFieldValueBlock(int32_t fieldId, int32_t type, double value, adt::MemoryBuffer& out);

// The block for a known master row: kinds 0 and 1 give the master row id, kind 2 its constant.
void WriteRelationKeyBlock(const Relation& relation, adt::MemoryBuffer& out, double masterRowId);

}  // namespace kivnet
