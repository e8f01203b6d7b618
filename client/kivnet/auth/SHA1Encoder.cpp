#include "kivnet/auth/SHA1Encoder.h"

#include <cstring>

namespace kivnet {
namespace {

constexpr uint32_t RotateLeft(uint32_t value, int bits) noexcept { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

void SHA1CheckSum::Reset() noexcept {
    hash_[0] = 0x67452301u;
    hash_[1] = 0xEFCDAB89u;
    hash_[2] = 0x98BADCFEu;
    hash_[3] = 0x10325476u;
    hash_[4] = 0xC3D2E1F0u;
    lengthLow_ = 0;
    lengthHigh_ = 0;
    blockIndex_ = 0;
    std::memset(block_, 0, sizeof block_);
    computed_ = false;
    corrupted_ = kFine;
}

void SHA1CheckSum::Update(const void* data, int32_t size) noexcept {
    if (size <= 0 || data == nullptr) return;
    if (computed_) {
        corrupted_ = kStateError;
        return;
    }
    if (corrupted_ != kFine) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < size && corrupted_ == kFine; ++i) {
        block_[blockIndex_++] = bytes[i];
        lengthLow_ += 8;
        if (lengthLow_ == 0 && ++lengthHigh_ == 0) corrupted_ = kInputTooLong;
        if (blockIndex_ == 64) ProcessMessageBlock();
    }
}

void SHA1CheckSum::ProcessMessageBlock() noexcept {
    static constexpr uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t{block_[t * 4]} << 24 | uint32_t{block_[t * 4 + 1]} << 16 | uint32_t{block_[t * 4 + 2]} << 8 |
               uint32_t{block_[t * 4 + 3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = hash_[0], b = hash_[1], c = hash_[2], d = hash_[3], e = hash_[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    hash_[0] += a;
    hash_[1] += b;
    hash_[2] += c;
    hash_[3] += d;
    hash_[4] += e;
    blockIndex_ = 0;
}

void SHA1CheckSum::PadMessage() noexcept {
    // The bit length takes the last 8 bytes of a block: with fewer free, an extra block follows.
    block_[blockIndex_++] = 0x80;
    if (blockIndex_ > 56) {
        while (blockIndex_ < 64) block_[blockIndex_++] = 0;
        ProcessMessageBlock();
    }
    while (blockIndex_ < 56) block_[blockIndex_++] = 0;
    for (int i = 0; i < 4; ++i) {
        block_[56 + i] = static_cast<uint8_t>(lengthHigh_ >> (24 - 8 * i));
        block_[60 + i] = static_cast<uint8_t>(lengthLow_ >> (24 - 8 * i));
    }
    ProcessMessageBlock();
}

std::array<uint8_t, 20> SHA1CheckSum::Result() noexcept {
    if (!computed_) {
        PadMessage();
        std::memset(block_, 0, sizeof block_);
        lengthLow_ = 0;
        lengthHigh_ = 0;
        computed_ = true;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(hash_[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

void SHA1Encoder::Reset() noexcept { context_.Reset(); }

void SHA1Encoder::Update(const void* data, int32_t size) noexcept { context_.Update(data, size); }

void SHA1Encoder::GetResult(std::vector<uint8_t>& digest) noexcept {
    const std::array<uint8_t, 20> result = context_.Result();
    HandOut(digest, result.data(), static_cast<int32_t>(result.size()));
}

}  // namespace kivnet
