// A private per-user configuration folder for the tests of units that keep values in the
// registry: $XDG_CONFIG_HOME points into a temporary folder while the object lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kiv::test {

class TempConfig {
public:
    TempConfig() {
        char pattern[] = "/tmp/kiv-conf-XXXXXX";
        dir_ = mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old, hadOld_ = true;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~TempConfig() {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    const std::string& Dir() const { return dir_; }

private:
    std::string dir_, saved_;
    bool hadOld_ = false;
};

}  // namespace kiv::test
