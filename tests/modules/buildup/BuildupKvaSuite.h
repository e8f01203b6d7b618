// A suite against kva's build-up demo: kva started with the demo, one user ("user" unless the suite
// says another) logged in through the program's kernel over the real network library, for the
// whole suite.
#pragma once

#include "../../QtTestApp.h"
#include "../../kiv/KvaKernel.h"
#include "../../kiv/KvaSession.h"

namespace buildup::test {

class BuildupKvaSuite : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() { SetUpAs("user", kva::test::kUserPassword); }
    // The suite with another user logged in.
    static void SetUpAs(const char* user, const char* password) {
        kiv::testing::App();
        StartSuite({"--demo-buildup"});
        kernel_ = new kiv::ComPtr<kiv::TKivoraKernel>(kiv::test::KernelOver(Login(user, password), user, password));
    }
    static void TearDownTestSuite() {
        (*kernel_)->FinalizeKernel();
        delete kernel_;
        kernel_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static kiv::TKivoraKernel* Kernel() { return kernel_->Get(); }

private:
    static inline kiv::ComPtr<kiv::TKivoraKernel>* kernel_ = nullptr;
};

}  // namespace buildup::test
