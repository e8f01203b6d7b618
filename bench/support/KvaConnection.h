// The client's way in to a kva on loopback as the demo's "user".
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../../tests/agent/KvaProcess.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivbench {

// The server's address text, which the parameters point into.
inline std::string LoopbackServer(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The demo's "user" at the server given, which must outlive the parameters.
inline kiv::TConnectionParams DemoUser(const std::string& server) {
    kiv::TConnectionParams p;
    p.server_name = server.c_str();
    p.agent_name = "demo";
    p.user_name = "user";
    p.password = kva::test::kUserPassword;
    p.options = 32;
    return p;
}

// A network connection logged in as the demo's "user", with its I/O threads started; the caller
// stops them.
inline std::unique_ptr<kivnet::ServerConnection> ConnectAsUser(uint16_t port) {
    kivnet::SetRequestsAccepted(true);
    auto c = std::make_unique<kivnet::ServerConnection>(0, 1372);
    const std::string server = LoopbackServer(port);
    c->SetNotifyWindow(true);
    c->SetConnectionParams(DemoUser(server));
    c->StartIoThreads();
    for (int i = 0; i < 2000 && c->GetConnectionState() != kivnet::CS_CONNECTED; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return c;
}

}  // namespace kivbench
