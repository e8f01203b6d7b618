// A test suite that shares one kva process, started before its first test and stopped (cleanly)
// after its last.
#pragma once

#include <gtest/gtest.h>

#include "KvaProcess.h"

namespace kva::test {

class KvaSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Start({}); }
    // Starts the suite's kva on a demo database made with these arguments as well.
    static void Start(const std::vector<std::string>& demoArguments) {
        kva_ = new KvaProcess(KvaProcess::Settings{}, demoArguments);
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(kva_->Stop(), 0) << "kva did not stop cleanly";
        delete kva_;
        kva_ = nullptr;
    }
    static inline KvaProcess* kva_ = nullptr;
};

}  // namespace kva::test
