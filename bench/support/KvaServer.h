// kva on loopback: one server shared by the whole program, the demo's "user" at it, the wait for a
// connection that logs in on its own threads, and kva's raw client logged in as the administrator.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "../../tests/agent/KvaProcess.h"
#include "../../tests/agent/RawClient.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivbench {

// Started on the first call, with its test commands on a demo database of its own; stopped at exit.
inline kva::test::KvaProcess& SharedKva() {
    static kva::test::KvaProcess kva;
    return kva;
}

// The server's address text, which the parameters point into.
inline std::string LoopbackServer(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The demo's "user" at the server given, which must outlive the parameters; logged in with the
// options kiv takes from a launch ini such as scripts/run writes (no packed traffic).
inline kiv::TConnectionParams DemoUser(const std::string& server) {
    kiv::TConnectionParams p;
    p.server_name = server.c_str();
    p.agent_name = "demo";
    p.user_name = "user";
    p.password = kva::test::kUserPassword;
    p.options = 0;
    return p;
}

// Waits up to ten seconds for a connection that logs in on its own threads; state() gives its
// state, connected the state that ends the wait.
template <class State>
void WaitConnected(State state, int64_t connected) {
    for (int i = 0; i < 2000 && static_cast<int64_t>(state()) != connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A raw connection to the kva on port logged in as "admin"; nil when the login is refused.
inline std::unique_ptr<kva::test::RawClient> AdminRawClient(uint16_t port) {
    auto client = std::make_unique<kva::test::RawClient>(port);
    kva::test::LoginOptions o;
    o.password = kva::test::kAdminPassword;
    if (client->Login(o).outcome != kva::test::LoginResult::Accepted) return nullptr;
    return client;
}

}  // namespace kivbench
