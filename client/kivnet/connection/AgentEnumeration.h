// The agents of a server, asked over a short connection of their own (never the session's): the
// client's prelude of an enumeration (items 7 and 32) and the server's list of entries (52, 54
// name, 55 description, 53), each handed to the host's enumerator.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// A server address as the enumeration reads it: leading characters other than letters, digits,
// '-', '.' and '_' skipped, the host (a run of those), then ":" and a port (the next run) and "/"
// and an agent filter (the rest of the text).
struct AgentServerAddress {
    std::string host;
    std::string port;
    bool hasFilter = false;
    std::string filter;
};
AgentServerAddress SplitAgentServerAddress(const char* serverAddress);

struct AgentEnumerationTimings {
    uint32_t connectMs = 5000;
    // The longest wait for the next bytes of the server's list; a server silent for longer ends
    // the list there.
    uint32_t readMs = 90000;
};

// Connects to the server of the address (a missing port: defaultPort) and hands every agent it
// lists for the filter to enumerator.AddAgent. A filter in the address replaces a filter given;
// no filter (nil) sends none. An address without a host asks nothing. A host that cannot be
// resolved, a refused connection or a broken stream raises the library's exception.
void EnumerateServerAgents(const char* serverAddress, const char* filter, kiv::IAgentEnumerator& enumerator,
                           uint16_t defaultPort, const AgentEnumerationTimings& timings = {});

}  // namespace kivnet
