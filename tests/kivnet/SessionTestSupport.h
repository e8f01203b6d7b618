// A fixture that makes one session for a test, closes and releases it at the end, and waits
// (bounded) for its connection to reach a state.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "ConnectionTestSupport.h"
#include "RequestTestSupport.h"
#include "kivnet/session/Session.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {

// The echo command (60001) through a sync executor of the session: the reply, or "error: " and
// the error's message.
inline std::string Echo(kivnet::Session& session, const std::string& text) {
    kiv::ISyncExecutor* executor = nullptr;
    session.CreateSyncExecutor(&executor);
    kiv::TRequestHeader header;
    header.RequestID = 60001;
    std::vector<uint8_t> result;
    kiv::IError* error = nullptr;
    executor->ExecuteBytes(header, std::vector<uint8_t>(text.begin(), text.end()), result, &error);
    executor->Release();
    if (error) {
        const std::string message = error->GetMessage();
        error->Release();
        return "error: " + message;
    }
    return std::string(result.begin(), result.end());
}

class SessionTest : public RequestTest {
protected:
    // Sessions open routes of their own: no fake driver stands for one here.
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::CloseRoute(driverRoute);
    }
    void TearDown() override {
        if (session_) {
            session_->Close();
            session_->Release();
        }
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }

    kivnet::Session& Make(int32_t type, kivnet::Session::Pause pause = nullptr) {
        kiv::TSessionParams params;
        params.sessionType = static_cast<kiv::TSessionType>(type);
        session_ = new kivnet::Session(params, RoadTimings(), pause);
        return *session_;
    }

    // Waits (bounded) until the host state code is the one asked for.
    static bool Reaches(kiv::IConnection& connection, int32_t state) {
        for (int i = 0; i < 2000 && connection.GetConnectionState() != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return connection.GetConnectionState() == state;
    }

    kivnet::Session* session_ = nullptr;
};

}  // namespace kivtest
