// The items of the multiple links request (47), which the client writes and reads and kva reads
// and writes: the body's kind, tables and master rows, the reply's column list and its master,
// row id and record items.
#pragma once

#include <cstdint>

namespace kivnet::multilinks {

inline constexpr uint32_t kCommand = 47;

enum : uint8_t {
    kKindTag = 1,  // body: 0 link kind 3, 1 link kind 4
    kDetailTableTag = 2,
    kDetailRowTag = 3,  // reply
    kMasterTableTag = 4,
    kMasterRowTag = 5,  // body and reply
    kColumnsTag = 17,   // reply: the column list of the records
    kRecordTag = 2,     // reply: a detail record, after its row id
};

}  // namespace kivnet::multilinks
