// A scripted stand-in for a connection, for tests of code that talks over one: the reads it will
// answer and the writes it expects are listed in order, with errors and short reads at chosen
// points. It is an input and an output stream, like adt::SocketStream, so whatever takes those
// streams can be given it instead of a socket.
//
// Reads: a Read step hands out its bytes, at most as many as the caller asks for; what is left
// answers the next call, so a step shorter than the caller's buffer is a short read. A
// ReadError step raises adt::SocketException with its WinSock code, as the socket does. A Closed
// step answers 0 from then on (the peer closed, or the read timed out).
// Writes: the bytes written must be the bytes the Write steps list, in order; how the caller cuts
// them into calls does not matter, and a write may run on into the next Write step. A
// WriteError step raises adt::SocketException when the writing reaches it.
//
// A call that does not fit the script (a read where a write is due, other bytes than expected,
// anything past the end) fails the test and raises adt::Exception, so the code under test stops
// there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/net/Socket.h"
#include "kivnet/adt/streams/Streams.h"

namespace kivtest {

class ScriptedSocket : public adt::InputStream, public adt::OutputStream {
public:
    enum class Kind { kRead, kReadError, kClosed, kWrite, kWriteError };

    struct Step {
        Kind kind;
        std::string bytes;  // what is read or expected to be written
        uint32_t code = 0;  // the WinSock code of an error step
    };

    static Step Read(std::string_view bytes) { return {Kind::kRead, std::string(bytes)}; }
    static Step Read(const std::vector<uint8_t>& bytes) {
        return {Kind::kRead, std::string(bytes.begin(), bytes.end())};
    }
    static Step ReadError(uint32_t code) { return {Kind::kReadError, {}, code}; }
    static Step Closed() { return {Kind::kClosed, {}}; }
    static Step Write(std::string_view bytes) { return {Kind::kWrite, std::string(bytes)}; }
    static Step Write(const std::vector<uint8_t>& bytes) {
        return {Kind::kWrite, std::string(bytes.begin(), bytes.end())};
    }
    static Step WriteError(uint32_t code) { return {Kind::kWriteError, {}, code}; }

    // Read steps of at most `piece` bytes each that together hand out `bytes`.
    static std::vector<Step> ReadInPieces(const std::vector<uint8_t>& bytes, size_t piece) {
        std::vector<Step> steps;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            steps.push_back({Kind::kRead, std::string(bytes.begin() + long(at), bytes.begin() + long(at + n))});
        }
        return steps;
    }

    explicit ScriptedSocket(std::vector<Step> steps) : steps_(std::move(steps)) {}

    uint32_t Read(void* dest, uint32_t n) override {
        ++calls_;
        const Step& step = Current("a read");
        switch (step.kind) {
            case Kind::kClosed: return 0;
            case Kind::kReadError: {
                const uint32_t code = step.code;
                ++next_;
                adt::ThrowSocketError(code, "recv(scripted)");
            }
            case Kind::kRead: {
                const auto count = static_cast<uint32_t>(std::min<size_t>(n, step.bytes.size() - offset_));
                if (count > 0) std::memcpy(dest, step.bytes.data() + offset_, count);
                Advance(step, count);
                return count;
            }
            default: return Mismatch("a read", step);
        }
    }

    // The bytes of the current read step that are left; 0 when no read is due.
    uint32_t Available() override {
        if (next_ >= steps_.size() || steps_[next_].kind != Kind::kRead) return 0;
        return static_cast<uint32_t>(steps_[next_].bytes.size() - offset_);
    }

    void Write(const void* data, uint32_t n) override {
        ++calls_;
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            const Step& step = Current("a write");
            if (step.kind == Kind::kWriteError) {
                const uint32_t code = step.code;
                ++next_;
                adt::ThrowSocketError(code, "send(scripted)");
            }
            if (step.kind != Kind::kWrite) {
                Mismatch("a write", step);
                return;
            }
            const auto count = static_cast<uint32_t>(std::min<size_t>(n, step.bytes.size() - offset_));
            if (std::memcmp(p, step.bytes.data() + offset_, count) != 0) {
                ADD_FAILURE() << "step " << next_ << ": written bytes differ from the script at byte " << offset_
                              << " of the step";
                throw adt::Exception("scripted socket: unexpected bytes written");
            }
            Advance(step, count);
            p += count;
            n -= count;
        }
    }

    // Every read and write step has been used up (a Closed step may stay).
    bool AllDone() const noexcept {
        return next_ == steps_.size() || (next_ + 1 == steps_.size() && steps_[next_].kind == Kind::kClosed);
    }
    // The index of the step that answers the next call.
    size_t NextStep() const noexcept { return next_; }
    // Read and Write calls made so far (pieces of a gathered write count one each).
    int Calls() const noexcept { return calls_; }

private:
    const Step& Current(const char* what) {
        if (next_ < steps_.size()) return steps_[next_];
        ADD_FAILURE() << what << " after the end of the script (" << steps_.size() << " steps)";
        throw adt::Exception("scripted socket: call past the end of the script");
    }

    uint32_t Mismatch(const char* what, const Step& step) {
        static const char* const kNames[] = {"read", "read error", "close", "write", "write error"};
        ADD_FAILURE() << "step " << next_ << ": " << what << " where the script has a "
                      << kNames[static_cast<int>(step.kind)];
        throw adt::Exception("scripted socket: call out of order");
    }

    void Advance(const Step& step, uint32_t count) {
        offset_ += count;
        if (offset_ == step.bytes.size()) {
            ++next_;
            offset_ = 0;
        }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    size_t offset_ = 0;  // bytes of the current step already read or written
    int calls_ = 0;
};

}  // namespace kivtest
