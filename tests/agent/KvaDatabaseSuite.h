// A suite that shares one kva process and reads its database file beside it (read-only, to check
// what a request left there), with an administrator's and a user's client made for each test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {

class KvaDatabaseSuite : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        OpenDatabase();
    }
    static void OpenDatabase() {
        ASSERT_EQ(sqlite3_open_v2(kva_->Database().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    static void TearDownTestSuite() {
        sqlite3_close(db_);
        db_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    void SetUp() override {
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
    }
    static inline sqlite3* db_ = nullptr;
    std::unique_ptr<TreeClient> admin_, user_;
};

}  // namespace kva::test
