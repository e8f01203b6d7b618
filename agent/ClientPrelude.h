// What kva reads of a client before the login: the client's prelude up to its item 9, and the
// client's answer to the password challenge. Every length is bounded and unknown items are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kivnet/adt/streams/TaggedStreams.h"

namespace kva {

struct ClientPrelude {
    uint32_t protocol = 0;     // item 7
    bool enumeration = false;  // item 32 right after 7: an agent-enumeration connection
    // Of an enumeration's item 32 (UTF-8): the application filter (61; none when absent) and the
    // host the client connected to (44).
    std::optional<std::string> agentFilter;
    std::string enumerationHost;
    uint32_t loginValue = 0;   // 30
    double sessionId = 0;      // 97
    std::string user;          // 20, compact text
    std::string secondUser;    // 135, compact text
    std::string agent;         // 14, compact text
    bool compression = false;  // 31
    bool integrated = false;   // 42: the client wants the integrated (Kerberos) login
};

// The stream header, item 7 and the items up to 9 (for an enumeration connection its item 32 and
// the 9 after it). A damaged prelude raises adt::TaggedReaderException.
ClientPrelude ReadClientPrelude(adt::TaggedReader& reader);

// The client's 21 up to its 9 (other items skipped); empty when 21 did not come.
std::string ReadLoginResponse(adt::TaggedReader& reader);

}  // namespace kva
