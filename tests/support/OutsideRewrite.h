// Another program rewriting a file, as an editor saving it does, and a bounded wait for what the
// process's tracking thread then reports.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/ChildProcess.h"

namespace kivtest {

inline void RewriteByHelper(const std::string& path, const std::string& text) {
    kiv::platform::ChildProcess child;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "printf '%s' \"$1\" > \"$0\"", path, text}, "", null, null));
    close(null);
    ASSERT_TRUE(child.WaitEnd(20000));
}

// True once the condition holds, false after 20 seconds without it.
inline bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kivtest
