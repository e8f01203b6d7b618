// A suite of the program's kernel over the suite's kva with a demo, as the program runs it: the
// kernel reads the folders beside the built program (its Modules folder, with the module libraries
// and their ini files), the log stays the suite's, and each test has a kernel over a new session.
#pragma once

#include <string>
#include <vector>

#include "../QtTestApp.h"
#include "../support/TestPaths.h"
#include "KvaKernel.h"
#include "KvaSession.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv::test {

class KvaProgramSuite : public KvaSuite {
protected:
    static void StartProgramSuite(const std::vector<std::string>& demoArguments) {
        StartSuite(demoArguments);
        TLogEnvironment environment = log_->Environment();
        environment.programPath = kivtest::ProgramDir() + "/kiv";
        SetLogEnvironment(environment);
        SetLogFileName(log_->Dir() + "client.log");
    }
    void SetUp() override {
        testing::App();
        LogIn("user", kva::test::kUserPassword);
    }
    void TearDown() override {
        if (kernel) kernel->FinalizeKernel();
    }
    // The test's kernel anew, over a new session of that user.
    void LogIn(const char* user, const char* password) {
        if (kernel) kernel->FinalizeKernel();
        session = Login(user, password);
        kernel = KernelOver(session, user, password);
    }

    ComPtr<IKivoraSession> session;
    ComPtr<TKivoraKernel> kernel;
};

}  // namespace kiv::test
