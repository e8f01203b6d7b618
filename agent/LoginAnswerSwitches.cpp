/*
 * Turns a client's agent name into at most one test switch, the prefixes being tried in turn;
 * without testCommands the name has no effect and the default version stands.
 */
#include "agent/LoginAnswerSwitches.h"

#include <cstdio>
#include <string_view>

namespace kva {
namespace {

constexpr std::string_view kDelay = "kva-test:login-delay=";
constexpr std::string_view kVersion = "kva-test:version=";
constexpr std::string_view kRefuse = "kva-test:refuse-details";
// A test must not keep a connection for long.
constexpr uint32_t kMaxDelayMs = 60000;

}  // namespace

LoginAnswerSwitches ReadLoginAnswerSwitches(const std::string& agent, bool testCommands,
                                            const std::array<int32_t, 4>& defaultVersion) {
    LoginAnswerSwitches s;
    s.version = defaultVersion;
    if (!testCommands) return s;
    const std::string_view a = agent;
    if (a.starts_with(kDelay)) {
        unsigned long ms = 0;
        // Reads the leading digits: "250" holds the answer for 250 ms, "90000" is cut to 60000,
        // and text without a number leaves 0.
        if (std::sscanf(agent.c_str() + kDelay.size(), "%lu", &ms) == 1)
            s.delayMs = ms > kMaxDelayMs ? kMaxDelayMs : ms;
    } else if (a.starts_with(kVersion)) {
        std::array<int32_t, 4> v{};
        const int read = std::sscanf(agent.c_str() + kVersion.size(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
        if (read >= 3) s.version = v;
    } else if (a == kRefuse) {
        s.refuse = true;
        s.refusalText = "Тестовый отказ во входе\n\n@@@\nПодробности отказа: вход закрыт тестовым переключателем";
    }
    return s;
}

}  // namespace kva
