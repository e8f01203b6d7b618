// What the connection tests share: a kva on a free loopback port, opening parameters for its demo
// users, short timings, and a log hook that keeps the library's lines for a test to look at.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../agent/KvaProcess.h"
#include "LibraryEnvironment.h"
#include "../support/LoopbackPorts.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

// Waits of a few milliseconds, so that five passes with their pauses take no time.
inline kivnet::ConnectionTimings FastTimings() {
    kivnet::ConnectionTimings t;
    t.connectMs = 2000;
    t.loginReadMs = 5000;
    t.endOfStreamPauseMs = 3;
    t.pauseSliceMs = 1;
    t.idleWaitMs = 1;
    // The tests' kva is on loopback: the deflated road is theirs to run too.
    t.loopbackDeflates = true;
    return t;
}

// FastTimings with short pauses after failures and closes, for tests that run requests.
inline kivnet::ConnectionTimings RoadTimings() {
    kivnet::ConnectionTimings t = FastTimings();
    t.reconnectDelayCapMs = 5;
    t.closePauseMs = 5;
    t.failurePauseMs = 5;
    t.eventWaitMs = 50;
    return t;
}

// Parameters of a network open; the texts stay in the object.
struct OpenParams {
    std::string server;
    std::string agent = "demo";
    std::string user = "user";
    std::string password = kva::test::kUserPassword;
    std::string proxy;
    std::string proxyLogin;
    std::string proxyPassword;
    std::string explicitKey;
    uint32_t options = 32;

    kiv::TConnectionParams Get() const {
        kiv::TConnectionParams p;
        p.options = options;
        p.server_name = server.c_str();
        p.agent_name = agent.c_str();
        p.user_name = user.c_str();
        p.password = password.c_str();
        p.proxy_name = proxy.c_str();
        p.proxy_login = proxyLogin.c_str();
        p.proxy_passwd = proxyPassword.c_str();
        p.explicitAuthorizedKey = explicitKey.c_str();
        p.client_version = {5, 2, 156, 7};
        return p;
    }
};

// The body of kva's counting command (60009): the change's token, the amount to add (0 only
// reads the counter) and how long kva holds the reply back.
inline std::string CountBody(const std::string& token, uint32_t amount, uint32_t replyDelayMs) {
    return kivnet::EncodeItems({{1, token},
                                {2, std::string_view(reinterpret_cast<const char*>(&amount), 4)},
                                {3, std::string_view(reinterpret_cast<const char*>(&replyDelayMs), 4)}});
}

inline std::string Loopback(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Opens the connection to kva on the loopback port as the user and waits (bounded) until it is
// connected; answers whether it is.
inline bool OpenAs(kiv::IConnection& connection, uint16_t port, const std::string& user, const std::string& password) {
    OpenParams open;
    open.server = Loopback(port);
    open.user = user;
    open.password = password;
    connection.Open(open.Get());
    for (int i = 0; i < 2000 && connection.GetConnectionState() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return connection.GetConnectionState() == 1;
}

// Keeps every library log line while it lives.
class CapturedLog {
public:
    CapturedLog() {
        Lines().clear();
        adt::SetLogHooks({&Keep, nullptr, nullptr});
    }
    ~CapturedLog() { adt::SetLogHooks({}); }

    // The lines of a level that hold the text.
    std::vector<std::string> Find(int level, std::string_view text) const {
        std::lock_guard lock(Mutex());
        std::vector<std::string> found;
        for (const auto& [l, line] : Lines()) {
            if (l == level && line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    bool Contains(std::string_view text) const {
        std::lock_guard lock(Mutex());
        for (const auto& entry : Lines()) {
            if (entry.second.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<int, std::string>>& Lines() {
        static std::vector<std::pair<int, std::string>> lines;
        return lines;
    }
    static void Keep(int level, std::string_view text) noexcept {
        std::lock_guard lock(Mutex());
        Lines().emplace_back(level, std::string(text));
    }
};

// The digest kva answers for the parameter chunks of a request: count, total bytes, FNV-1a.
inline std::string ChunkDigest(const std::vector<std::string>& chunks) {
    uint32_t count = static_cast<uint32_t>(chunks.size());
    uint64_t total = 0;
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::string& chunk : chunks) {
        total += chunk.size();
        for (const char ch : chunk) {
            hash ^= static_cast<uint8_t>(ch);
            hash *= 0x100000001b3ULL;
        }
    }
    auto raw = [](const auto& v) { return std::string_view(reinterpret_cast<const char*>(&v), sizeof v); };
    return kivnet::EncodeItems({{1, raw(count)}, {2, raw(total)}, {3, raw(hash)}});
}

}  // namespace kivtest
