// Which of a set of files some program has opened since they were last asked about (inotify). An
// editor that reads a file and closes it again (vim, nano, gedit) holds no descriptor afterwards;
// its opening is what shows that it took the file. inotify does not name the process: opens of
// the calling process count as well, and its caller sets aside those it made itself.
#pragma once

#include <vector>

#include "platform/posix/UniqueFd.h"

namespace kiv::platform {

class FileOpenWatch {
public:
    // Without inotify (no instance left for this user) nothing is ever reported opened.
    FileOpenWatch() noexcept;
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // A watch of the opens of the regular file at path (a link is not followed); -1 when it cannot
    // be watched. Two names of one file share one watch.
    int Add(const char* path) noexcept;
    void Remove(int watch) noexcept;
    // The watches whose file was opened since the last call, each once; never waits.
    std::vector<int> TakeOpened();

private:
    UniqueFd fd_;
};

}  // namespace kiv::platform
