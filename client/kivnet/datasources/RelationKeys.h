// The relation key block a detail source sends with its load: per relation item its detail field
// and the value the master's current row (or the item's constant) gives it.
#pragma once

namespace adt {
class MemoryBuffer;
}

namespace kivnet {

class DataSource;
class Relation;

// Nothing without a master or without a current master row. Texts are written whole.
void WriteRelationKeyParams(const Relation& relation, DataSource& detail, adt::MemoryBuffer& out);
// The block for a known master row: kinds 0 and 1 give the master row id, kind 2 its constant.
void WriteRelationKeyBlock(const Relation& relation, adt::MemoryBuffer& out, double masterRowId);

}  // namespace kivnet
