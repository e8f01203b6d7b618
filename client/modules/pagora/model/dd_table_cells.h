// The cells block of a table: one group of items per existing cell, row by row. It serves the
// stored table (the table's own indexes), the copied selection and the paste of one (indexes
// relative to the selection's top-left cell).
#pragma once

#include "modules/pagora/rt/RVTable.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TDocumentTable;

class TCellsManager {
public:
    explicit TCellsManager(TDocumentTable& tbl) : table(tbl) {}

    // Writes the block of the table (a document table or another of the model) as tag 4 followed
    // by its record: without a range every existing cell with its own indexes, with one only the
    // cells inside it, indexed from its top-left.
    static void Store(const rt::TRVTableItemInfo& table, kiv::TTaggedWriter& writer, const rt::TRVCellRect* range);
    // Reads a block from a reader over its record, adding the offsets to every row and column read.
    // A group whose position holds no cell is passed over; spans reaching past the table's edge
    // merge up to the edge. A cell field before the group's row and column, a cell body that no
    // body holds, or tables beyond the bounds of dd_table raise EDocumentFormat (the body section).
    void Load(kiv::TTaggedReader& reader, int rowOffset, int colOffset);

private:
    TDocumentTable& table;
};

}  // namespace pagora
