// Values of a new row that kva makes (96): new row ids from kva's own id range and the automatic
// values of fields whose kind kva computes. agent/PROTOCOL.md lists the kinds.
#pragma once

#include <cstdint>

namespace kva {

class RequestContext;

namespace autovalue {
// The automatic-value kinds that kva computes.
enum : int32_t {
    kSequence = 1,  // the next number of the field's sequence (per table and field)
    kNow = 2,       // kva's current date and time
    kUser = 4,      // the session's user node id
};
}  // namespace autovalue

// Header: the table node; body per item 1 kind, 2 field id (-1: a new row id), 3 the field's text.
// Reply: per item 2 the field id and 50 the value (8 bytes) or 53 a text; an item kva cannot
// answer ends the reply with 51 and the reason.
void FieldValues(RequestContext& r);

}  // namespace kva
