// A client log in a private temporary folder, with a fixed clock, for the tests of the units that
// write to the log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "rtl/tools/errors/SysLog.h"

namespace kiv::test {

class TempLog {
public:
    static constexpr TLogTime kTime{2024, 3, 5, 14, 7, 9, 42};

    TempLog() {
        char pattern[] = "/tmp/kivlog-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(dir_ + "bin");
        SetLogEnvironment(Environment());
    }
    ~TempLog() {
        SetLogEnvironment({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;

    const std::string& Dir() const { return dir_; }
    // The surroundings that the log gets: program dir/bin/Kiv, per-user folder dir/user.
    TLogEnvironment Environment() const {
        TLogEnvironment env;
        env.programPath = dir_ + "bin/Kiv";
        env.userLogFolder = dir_ + "user";
        env.clock = [] { return kTime; };
        env.commandLine = {dir_ + "bin/Kiv"};
        return env;
    }
    std::string LogFolder() const { return dir_ + "bin/log/"; }
    // A small size limit, so that a test writes little before files are cut.
    void SetSizeLimit(int64_t limit, int64_t keptTail) const {
        TLogEnvironment env = Environment();
        env.sizeLimit = limit;
        env.keptTail = keptTail;
        SetLogEnvironment(env);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

private:
    std::string dir_;
};

inline std::size_t Count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

}  // namespace kiv::test
