// Test switches of the login answer, chosen by the client's agent name and honoured only with
// --test-commands (agent/PROTOCOL.md lists them): the answer held back for a while, another server
// version announced, a refusal whose text carries details after the client's marker.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kva {

struct LoginAnswerSwitches {
    // How long the login answer (of a login that passes or fails) is held back.
    uint32_t delayMs = 0;
    // Item 71 of the prelude: major, minor, release, build.
    std::array<int32_t, 4> version{};
    // Every login of the connection is refused with refusalText.
    bool refuse = false;
    std::string refusalText;
};

// The switches of agent (unknown or malformed ones are ignored); defaultVersion when none is
// announced.
LoginAnswerSwitches ReadLoginAnswerSwitches(const std::string& agent, bool testCommands,
                                            const std::array<int32_t, 4>& defaultVersion);

}  // namespace kva
