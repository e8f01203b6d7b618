// The ends of the library's error and warning logs for their upload to the server. Each file's
// last mebibyte is read up front; a file is cut only once the server has taken the upload, and
// then only by what was read, so lines written meanwhile stay and a failed upload loses nothing.
#pragma once

#include <cstdint>
#include <string>

namespace kivnet {

class LogUpload {
public:
    static constexpr uint32_t kTailBytes = 1048576;

    // Reads both files, the error log first. A file that cannot be opened gives an empty text; a
    // failed read raises the library's file error.
    LogUpload();
    // Reads the two named files instead (tests).
    LogUpload(std::string errorLog, std::string warningLog);

    bool Empty() const noexcept { return error_.text.empty() && warning_.text.empty(); }
    // How much goes up: the files with something to send and their bytes (for the log line; the
    // texts themselves are never logged).
    uint32_t Files() const noexcept { return !error_.text.empty() + !warning_.text.empty(); }
    uint64_t Bytes() const noexcept { return error_.text.size() + warning_.text.size(); }
    // Tag 1 with the error log's text and tag 2 with the warning log's, each only when not empty.
    std::string Body() const;
    // The server took the upload: each file loses what was read of it.
    void Confirm();

private:
    struct Tail {
        std::string name;
        std::string text;
        uint64_t end = 0;  // the file's size when it was read
    };
    static void Read(Tail& tail);
    static void Cut(const Tail& tail);

    Tail error_;
    Tail warning_;
};

}  // namespace kivnet
