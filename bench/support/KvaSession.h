// A session of the real network library, loaded from the build, logged in to a kva on loopback.
#pragma once

#include <string>

#include "../../tests/support/HostManagers.h"
#include "KvaServer.h"
#include "rtl/tools/network/kivnet.h"

namespace kivbench {

// The session of user at the kva on port; its connection's state is 1 once logged in (it stays
// otherwise when the login does not end within the wait). The managers must outlive it.
inline kiv::ComPtr<kiv::IKivoraSession> OpenKvaSession(uint16_t port, kivtest::HostStrings& strings,
                                                       kiv::THostByteDynArrayManager& arrays, const char* user,
                                                       const char* password) {
    kiv::TSessionParams params;
    params.size = sizeof(kiv::TSessionParams);
    params.string_manager = kiv::ComPtr<kiv::IStringManager>(&strings);
    params.byteDynArrayManager = kiv::ComPtr<kiv::IByteDynArrayManager>(&arrays);
    kiv::ComPtr<kiv::IKivoraSession> session = kiv::CreateKivoraSession(params);
    if (!session) return session;
    kiv::ComPtr<kiv::IConnection> connection;
    session->GetConnection(connection.Put());
    const std::string server = LoopbackServer(port);
    kiv::TConnectionParams p;
    p.server_name = server.c_str();
    p.agent_name = "demo";
    p.user_name = user;
    p.password = password;
    p.client_version = kiv::Version(5, 2, 156, 7);
    connection->Open(p);
    WaitConnected([&] { return connection->GetConnectionState(); }, 1);
    return session;
}

// True when the session's connection is logged in.
inline bool LoggedIn(kiv::IKivoraSession* session) {
    kiv::ComPtr<kiv::IConnection> connection;
    if (session) session->GetConnection(connection.Put());
    return connection && connection->GetConnectionState() == 1;
}

}  // namespace kivbench
