// The surroundings of the login settings' tests: a private settings store, log, program folder
// and data folder, the variables loaded from a given command line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../rtl/tools/TempConfig.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/TestPaths.h"
#include "kiv/login/Login.h"
#include "kiv/login/LoginHistory.h"
#include "kiv/startup/cvar.h"
#include "platform/registry/Registry.h"
#include "platform/secret/DataProtection.h"

namespace kiv::test {

namespace fs = std::filesystem;

inline const std::string kBase(kLoginBaseKey);
inline const std::string kDefaultProfile = kBase + "\\profiles\\default";

// A private settings store, log, program folder and data folder (the key file); no session bus,
// so passwords are protected under the key file. The variables are back at their defaults and
// the login's units have forgotten what they loaded.
class LoginSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (config_.Dir() + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", config_.Dir().c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Arguments({});
    }
    void TearDown() override {
        ReleaseLoginHistory();
        ReleaseLoginSettings();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_RUNTIME_DIR");
    }

    // The command line the variables are loaded from.
    void Arguments(std::vector<std::string> args) {
        args_ = std::move(args);
        args_.insert(args_.begin(), "kiv");
        pointers_.clear();
        for (auto& a : args_) pointers_.push_back(a.data());
        TakeCommandLine(static_cast<int>(pointers_.size()), pointers_.data());
        LoadClientSettings();
        ReleaseLoginHistory();
        ReleaseLoginSettings();
        InitLoginRegistryPaths();
    }

    // The fixture store in place of the user's, with the key its passwords were sealed under.
    void UseFixtureStore() {
        const std::string dir = kivtest::FixturesDir() + "/kiv/login/";
        const std::string store = platform::RegistryFile(platform::RegRoot::CurrentUser);
        fs::copy_file(dir + "user.reg", store, fs::copy_options::overwrite_existing);
        const std::string key = platform::ProtectionKeyFile();
        fs::copy_file(dir + "protection.key", key, fs::copy_options::overwrite_existing);
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        InitLoginRegistryPaths();
    }

    void SetAgentFolder(bool present) {
        const std::string folder = log_.Dir() + "bin/agent";
        if (present)
            fs::create_directories(folder);
        else
            fs::remove(folder);
    }

    std::string LogText() const {
        std::string text;
        if (fs::exists(log_.LogFolder()))
            for (const auto& f : fs::directory_iterator(log_.LogFolder())) text += test::TempLog::Read(f.path());
        return text;
    }

    std::string StoreText() const {
        return test::TempLog::Read(platform::RegistryFile(platform::RegRoot::CurrentUser));
    }

    static bool HasValue(const std::string& name) {
        return platform::RegistryStore::ForRoot(platform::RegRoot::CurrentUser)
            .GetValue(kDefaultProfile, name)
            .has_value();
    }

    static TLoginInfo Info(const std::string& user, const std::string& serverName, const std::string& databaseName) {
        TLoginInfo info;
        info.userName = user;
        info.serverName = serverName;
        info.databaseName = databaseName;
        return info;
    }

    test::TempConfig config_;
    test::TempLog log_;
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

}  // namespace kiv::test
