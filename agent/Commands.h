// The commands kva serves, by command code. Test commands exist only when kva runs with
// --test-commands; agent/PROTOCOL.md describes each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kva {

class RequestContext;

struct Command {
    uint32_t code;
    const char* name;
    bool test;         // only with --test-commands
    bool longRunning;  // runs on a thread of its own
    void (*run)(RequestContext& request);
    // runs only after its parameter chunks have ended (item 89)
    bool chunked = false;
    // long-running, and takes its parameter chunks one by one as they arrive (NextChunk)
    bool conversation = false;
    // the header's session word is no agent session (it is checked otherwise)
    bool otherSessionWord = false;
};

// The command of code among commands (test commands only with testCommands); nil when none is.
template <size_t N>
const Command* FindIn(const Command (&commands)[N], uint32_t code, bool testCommands) noexcept {
    for (const Command& c : commands) {
        if (c.code == code && (!c.test || testCommands)) return &c;
    }
    return nullptr;
}

namespace command {
enum : uint32_t {
    kDatabaseProperties = 21,
    kCreatePersonalSession = 24,
    kClosePersonalSession = 25,
    kCommitTransaction = 51,
    kRollbackTransaction = 52,
    kLock = 70,
    kUnlock = 71,
    kIdBase = 118,
    kAuthenticationCheck = 139,
    kEcho = 60001,
    kEchoInParts = 60002,
    kFail = 60003,
    kProgress = 60004,
    kSlow = 60005,
    kPush = 60006,
    kClose = 60007,
    kEndSession = 60008,
    kCount = 60009,
    kChunkDigest = 60010,
    kBrokenPart = 60011,
    kFailNextCommit = 60017,
    kHoldCommitReply = 60018,
};
}  // namespace command

// The refusal of a request whose agent session the caller's login session does not hold.
std::string UnknownAgentSession(int32_t number);

// nil for an unknown code, or a test command without the switch.
const Command* FindCommand(uint32_t code, bool testCommands) noexcept;

// Whether the command changes what kva keeps: the client resends a request after a break, so its
// change is recorded with its reply and a resend is answered from the record.
bool AppliesOnce(uint32_t code) noexcept;

}  // namespace kva
