// The network library's way in to a kva on loopback as the demo's "user".
#pragma once

#include <memory>
#include <string>

#include "KvaServer.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivbench {

// A network connection logged in as a demo user, with its I/O threads started; the caller stops
// them.
inline std::unique_ptr<kivnet::ServerConnection> ConnectAs(uint16_t port, const char* user, const char* password) {
    kivnet::SetRequestsAccepted(true);
    auto c = std::make_unique<kivnet::ServerConnection>(0, 1372);
    const std::string server = LoopbackServer(port);
    c->SetNotifyWindow(true);
    kiv::TConnectionParams params = DemoUser(server);
    params.user_name = user;
    params.password = password;
    c->SetConnectionParams(params);
    c->StartIoThreads();
    WaitConnected([&] { return c->GetConnectionState(); }, kivnet::CS_CONNECTED);
    return c;
}

// The same as the demo's "user".
inline std::unique_ptr<kivnet::ServerConnection> ConnectAsUser(uint16_t port) {
    return ConnectAs(port, "user", kva::test::kUserPassword);
}

}  // namespace kivbench
