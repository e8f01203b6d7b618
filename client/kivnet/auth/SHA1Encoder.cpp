#include "kivnet/auth/SHA1Encoder.h"

// The block function of OpenSSL's SHA-1 (its own SHA-1 instructions where the processor has them)
// is what the low-level interface offers; OpenSSL 3 keeps it, marked deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace kivnet {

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
    const size_t blocks = left / 64;
    Compress(bytes, blocks);
    bytes += blocks * 64;
    left -= blocks * 64;
    std::memcpy(block_, bytes, left);
    blockIndex_ = static_cast<int16_t>(left);
}

void SHA1CheckSum::ProcessMessageBlock() noexcept {
    Compress(block_, 1);
    blockIndex_ = 0;
}

// The 80 rounds over each 64-byte block, by OpenSSL's block function on the intermediate hash: the
// rounds written out here ran at a third of its speed, and a file upload hashes every byte twice.
void SHA1CheckSum::Compress(const uint8_t* blocks, size_t count) noexcept {
    if (count == 0) return;
    SHA_CTX ctx{};
    ctx.h0 = hash_[0];
    ctx.h1 = hash_[1];
    ctx.h2 = hash_[2];
    ctx.h3 = hash_[3];
    ctx.h4 = hash_[4];
    for (size_t i = 0; i < count; ++i) SHA1_Transform(&ctx, blocks + i * 64);
    hash_[0] = ctx.h0;
    hash_[1] = ctx.h1;
    hash_[2] = ctx.h2;
    hash_[3] = ctx.h3;
    hash_[4] = ctx.h4;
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
