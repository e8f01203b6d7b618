#include "kivnet/auth/SHA1Encoder.h"

#include <algorithm>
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
    // The bit count is 64 bits wide: a message longer than that is refused, as the standard has it.
    const uint64_t bits = (uint64_t{lengthHigh_} << 32 | lengthLow_);
    const uint64_t added = uint64_t(size) * 8;
    if (bits + added < bits) {
        corrupted_ = kInputTooLong;
        return;
    }
    lengthLow_ = static_cast<uint32_t>(bits + added);
    lengthHigh_ = static_cast<uint32_t>((bits + added) >> 32);
    // Whole blocks are taken straight from the input; only the pieces of blocks are copied.
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t left = static_cast<size_t>(size);
    if (blockIndex_ > 0) {
        const size_t take = std::min(left, size_t{64} - static_cast<size_t>(blockIndex_));
        std::memcpy(block_ + blockIndex_, bytes, take);
        blockIndex_ = static_cast<int16_t>(blockIndex_ + take);
        bytes += take;
        left -= take;
        if (blockIndex_ < 64) return;
        ProcessMessageBlock();
    }
    for (; left >= 64; bytes += 64, left -= 64) Compress(bytes);
    std::memcpy(block_, bytes, left);
    blockIndex_ = static_cast<int16_t>(left);
}

void SHA1CheckSum::ProcessMessageBlock() noexcept {
    Compress(block_);
    blockIndex_ = 0;
}

// The 80 rounds over one 64-byte block, in four runs of twenty so that the round function is
// chosen once per run, and the message schedule kept as a ring of sixteen words.
void SHA1CheckSum::Compress(const uint8_t* block) noexcept {
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t{block[t * 4]} << 24 | uint32_t{block[t * 4 + 1]} << 16 | uint32_t{block[t * 4 + 2]} << 8 |
               uint32_t{block[t * 4 + 3]};
    }
    uint32_t a = hash_[0], b = hash_[1], c = hash_[2], d = hash_[3], e = hash_[4];
    const auto word = [&w](int t) noexcept {
        if (t < 16) return w[t];
        const uint32_t next = RotateLeft(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        w[t & 15] = next;
        return next;
    };
    const auto round = [&](uint32_t f, uint32_t k, uint32_t wt) noexcept {
        const uint32_t temp = RotateLeft(a, 5) + f + e + wt + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) round((b & c) | (~b & d), 0x5A827999u, word(t));
    for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1u, word(t));
    for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, word(t));
    for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6u, word(t));
    hash_[0] += a;
    hash_[1] += b;
    hash_[2] += c;
    hash_[3] += d;
    hash_[4] += e;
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
