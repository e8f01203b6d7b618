// A streaming SHA-1 digest (RFC 3174) for the host, and the context under it that the library's
// own checksums share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivnet/auth/CheckSumEncoder.h"

namespace kivnet {

// The RFC 3174 context: after the digest is computed it is handed out again unchanged until the
// next Reset; input added after that marks the context corrupted.
class SHA1CheckSum {
public:
    enum Corruption : int32_t { kFine = 0, kInputTooLong = 1, kStateError = 3 };

    SHA1CheckSum() noexcept { Reset(); }

    void Reset() noexcept;
    void Update(const void* data, int32_t size) noexcept;
    // Pads and finishes on the first call; the digest, big-endian H0..H4.
    std::array<uint8_t, 20> Result() noexcept;

    int32_t Corrupted() const noexcept { return corrupted_; }
    bool Computed() const noexcept { return computed_; }

    // One 64-byte block into the intermediate hash.
    void ProcessMessageBlock() noexcept;

private:
    void PadMessage() noexcept;
    // count whole 64-byte blocks into the intermediate hash.
    void Compress(const uint8_t* blocks, size_t count) noexcept;

    uint32_t hash_[5];
    uint32_t lengthLow_;
    uint32_t lengthHigh_;
    int16_t blockIndex_;
    uint8_t block_[64];
    bool computed_;
    int32_t corrupted_;
};

// ICheckSumEncoder over one SHA1CheckSum; made with one reference, used by one thread at a time.
class SHA1Encoder final : public CheckSumEncoder {
public:
    SHA1Encoder() noexcept = default;

    void Reset() noexcept override;
    void Update(const void* data, int32_t size) noexcept override;
    // Through the host's byte-array manager when there is one.
    void GetResult(std::vector<uint8_t>& digest) noexcept override;

    const SHA1CheckSum& Context() const noexcept { return context_; }

private:
    ~SHA1Encoder() override = default;

    SHA1CheckSum context_;
};

}  // namespace kivnet
