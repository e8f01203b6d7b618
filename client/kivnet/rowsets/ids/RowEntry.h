// One row of a rowset's visible order: its id and two flags, both clear in a new entry.
#pragma once

namespace kivnet {

struct RowEntry {
    double row_id = 0;
    // The row's content was asked for or is known to be in the rows cache. In the entries a cursor
    // enumerates for a local sort it carries the row's visible mark instead.
    bool requested = false;
    // An asynchronous load of the row was started and not seen through yet.
    bool pending = false;
};

}  // namespace kivnet
