// A suite that shares one kva process and one logged-in client of each demo user over all its
// tests.
#pragma once

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {

class KvaUsersSuite : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        admin_ = new TreeClient(*kva_, "admin");
        user_ = new TreeClient(*kva_, "user");
    }
    static void TearDownTestSuite() {
        delete admin_;
        delete user_;
        admin_ = user_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static inline TreeClient* admin_ = nullptr;
    static inline TreeClient* user_ = nullptr;
};

}  // namespace kva::test
