/*
 * Gathers open events in a non-blocking inotify queue, which TakeOpened empties and reduces to
 * distinct watch numbers. These are the numbers Add returned, so the caller has to keep track of
 * which file each stands for.
 */
#include "platform/posix/FileOpenWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kiv::platform {

FileOpenWatch::FileOpenWatch() noexcept : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

int FileOpenWatch::Add(const char* path) noexcept {
    if (!fd_ || !path) return -1;
    return inotify_add_watch(fd_.Get(), path, IN_OPEN | IN_DONT_FOLLOW);
}

void FileOpenWatch::Remove(int watch) noexcept {
    if (fd_ && watch >= 0) inotify_rm_watch(fd_.Get(), watch);
}

std::vector<int> FileOpenWatch::TakeOpened() {
    std::vector<int> opened;
    if (!fd_) return opened;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_.Get(), buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // Other events, such as the IN_IGNORED that follows a removed watch, lack this bit and
            // are passed over.
            if ((event.mask & IN_OPEN) && std::find(opened.begin(), opened.end(), event.wd) == opened.end())
                opened.push_back(event.wd);
            // len counts the name bytes that may follow the fixed header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    return opened;
}

}  // namespace kiv::platform
