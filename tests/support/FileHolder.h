// A child process that keeps a file open, as an outside program editing it does, until it is let go
// or the object goes; the process is ended by its own id.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/FileUse.h"

namespace kivtest {

class FileHolder {
public:
    // Waits (bounded) until the file is seen in use.
    explicit FileHolder(const std::string& path) {
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        started_ = child_.Start("/bin/sh", {"sh", "-c", "exec sleep 60 3<\"$0\"", path}, "", null, null);
        close(null);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started_ && !kiv::platform::IsFileInUse(path.c_str()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool Holds(const std::string& path) { return started_ && kiv::platform::IsFileInUse(path.c_str()); }
    void Let() { child_.Kill(); }

private:
    kiv::platform::ChildProcess child_;
    bool started_ = false;
};

}  // namespace kivtest
