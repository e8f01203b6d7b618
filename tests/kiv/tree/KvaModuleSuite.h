// The set-up shared by the suites of the metabase module against kva: an offscreen application,
// the test log's folder, kva with its demo database, the network library from the build, the
// demo's administrator logged in, and the module's ini text as "Modules/metabase.ini" of the log
// folder; made once before a suite's first test and undone after its last.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "../KvaSession.h"

namespace kiv::test {

class KvaModuleSuite : public ::testing::Test {
protected:
    // Called by the suite's SetUpTestSuite.
    static void SetUpSuite(const char* moduleIni) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        log_ = new TempLog;
        kva_ = new kva::test::KvaProcess;
        UseKvaTestLibrary(*log_);
        admin_ = OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword);
        std::filesystem::create_directories(log_->Dir() + "Modules");
        std::ofstream(log_->Dir() + "Modules/metabase.ini") << moduleIni;
    }
    static void TearDownTestSuite() {
        if (admin_) {
            admin_->Close();
            admin_->Release();
            admin_ = nullptr;
        }
        delete kva_;
        delete log_;
        delete app_;
    }

    static inline QApplication* app_ = nullptr;
    static inline TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* admin_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
};

}  // namespace kiv::test
