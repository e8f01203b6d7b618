// What the file tracking asks of a file that an outside program may hold: its state (last-write
// time and size, without following a link) and whether a program of the same user has it open.
// Linux has no exclusive open: a file counts as in use when a process of the calling user holds a
// descriptor on it (its /proc/<pid>/fd entries) or a lock on it (fcntl open-file-description
// locks, the form that editors such as LibreOffice take). A program that reads a file and closes
// it again holds nothing: what still names it is the command line it was started with.
#pragma once

#include <time.h>

#include <cstdint>

namespace kiv::platform {

struct FileState {
    timespec writeTime{};
    uint64_t size = 0;

    bool operator==(const FileState& o) const noexcept {
        return writeTime.tv_sec == o.writeTime.tv_sec && writeTime.tv_nsec == o.writeTime.tv_nsec && size == o.size;
    }
};

// The state of a regular file at an absolute path; false (errno set) when there is none, when the
// name is a link or not a regular file, or when the path is relative.
bool GetRegularFileState(const char* path, FileState& state) noexcept;

// A process of this user other than the calling one holds the file open, or anybody holds a lock
// on it. False for a file that cannot be looked at.
bool IsFileInUse(const char* path) noexcept;

// A process of this user other than the calling one was started with the absolute path (or its
// file URI) as one of its arguments, as an editor is given the file it edits.
bool IsNamedByAnotherProgram(const char* path) noexcept;

}  // namespace kiv::platform
