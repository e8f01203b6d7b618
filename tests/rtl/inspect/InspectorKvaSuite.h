// A kva suite whose tests inspect the requests of the demo administrator's session: an offscreen
// application, the session logged in and handed out by a kernel double (with the administrator's
// role when a test asks for it), its registry emptied and keeping the last 100 requests.
#pragma once

#include "../../QtTestApp.h"
#include "../../kiv/KvaSession.h"
#include "InspectorDoubles.h"

namespace kiv::test {

class InspectorKvaSuite : public KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        session_ = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session_);
        kernel_->session = session_;
        session_->SetRequestInspectorSettings({100, false, false, 16});
        session_->ClearRequestInspector();
    }
    void TearDown() override {
        kernel_->session.Reset();
        if (session_) session_->Close();
    }

    ComPtr<IKivoraSession> session_;
    ComPtr<RoleKernel<>> kernel_{new RoleKernel<>};
};

}  // namespace kiv::test
