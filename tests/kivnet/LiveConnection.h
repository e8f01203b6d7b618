// A test of requests on a real connection: a network connection with its I/O threads, logged in
// to a kva, stopped after the test.
#pragma once

#include <memory>
#include <string>

#include "ConnectionTestSupport.h"
#include "RequestTestSupport.h"
#include "kivnet/connection/ServerConnection.h"

namespace kivtest {

class LiveConnectionTest : public RequestTest {
protected:
    void TearDown() override {
        if (connection_) connection_->StopIoThreads();
        connection_.reset();
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }
    kivnet::ServerConnection& Connect(uint16_t port, const std::string& user = "user",
                                      const std::string& password = kva::test::kUserPassword) {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, RoadTimings());
        connection_->SetNotifyWindow(true);
        OpenParams p;
        p.server = Loopback(port);
        p.user = user;
        p.password = password;
        connection_->SetConnectionParams(p.Get());
        connection_->StartIoThreads();
        return *connection_;
    }

    std::unique_ptr<kivnet::ServerConnection> connection_;
};

// The same with one kva (its demo made) for the whole suite.
class LiveKvaSuiteTest : public LiveConnectionTest {
protected:
    static void SetUpTestSuite() {
        LiveConnectionTest::SetUpTestSuite();
        kva_ = new kva::test::KvaProcess;
    }
    static void TearDownTestSuite() {
        delete kva_;
        kva_ = nullptr;
    }
    static inline kva::test::KvaProcess* kva_ = nullptr;
};

}  // namespace kivtest
