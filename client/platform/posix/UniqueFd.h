// A move-only owner of one file descriptor: whatever path a function leaves by, the descriptor it
// holds is closed exactly once.
#pragma once

namespace kiv::platform {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return Valid(); }

    // Gives the descriptor up without closing it.
    int Release() noexcept;
    // Closes the held descriptor (if any) and holds fd instead. Closing keeps errno as it was, so a
    // failure path can report the errno of the call that failed.
    void Reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

}  // namespace kiv::platform
