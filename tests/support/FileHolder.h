// A child process that uses a file as an outside program editing it does, until it is let go or
// the object goes: it keeps the file open, or (as vim, nano and gedit do) reads it, closes it and
// stays, started with the file's name. The process is ended by its own id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/FileUse.h"

namespace kivtest {

class FileHolder {
public:
    enum class Use { KeptOpen, ReadAndClosed };

    // Waits (bounded) until the file is seen in use, or has been read and closed.
    explicit FileHolder(const std::string& path, Use use = Use::KeptOpen) {
        if (use == Use::ReadAndClosed) {
            StartReader(path);
            return;
        }
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        started_ = child_.Start("/bin/sh", {"sh", "-c", "exec sleep 60 3<\"$0\"", path}, "", null, null);
        close(null);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started_ && !kiv::platform::IsFileInUse(path.c_str()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FileHolder() {
        child_.Kill();
        for (int fd : {input_, output_})
            if (fd >= 0) close(fd);
    }
    bool Holds(const std::string& path) { return started_ && kiv::platform::IsFileInUse(path.c_str()); }
    // The reader has read the file and closed it, and waits.
    bool HasRead() const noexcept { return read_; }
    void Let() { child_.Kill(); }

private:
    // The shell reads one line of the file through a redirection of its own, which closes the file
    // again, says so, and waits on its input, which this side never writes.
    void StartReader(const std::string& path) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        started_ = child_.Start("/bin/sh", {"sh", "-c", "read -r line < \"$0\"; echo read; read -r rest", path}, "",
                                in[0], out[1]);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        pollfd ready{output_, POLLIN, 0};
        char said[8] = {};
        read_ = started_ && poll(&ready, 1, 20000) == 1 && read(output_, said, sizeof said) > 0 && said[0] == 'r';
    }

    kiv::platform::ChildProcess child_;
    bool started_ = false;
    bool read_ = false;
    int input_ = -1, output_ = -1;
};

}  // namespace kivtest
