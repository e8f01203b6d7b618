#include "kivnet/auth/Crc64Encoder.h"

#include <array>

namespace kivnet {

namespace {

constexpr std::array<uint64_t, 256> MakeTable() noexcept {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & (uint64_t{1} << 63)) ? (value << 1) ^ Crc64Encoder::kPolynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = MakeTable();
static_assert(kTable[1] == Crc64Encoder::kPolynomial);

}  // namespace

void Crc64Encoder::Reset() noexcept { register_ = ~uint64_t{0}; }

void Crc64Encoder::Update(const void* data, int32_t size) noexcept {
    if (!data || size <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t crc = register_;
    for (int32_t i = 0; i < size; ++i) crc = (crc << 8) ^ kTable[((crc >> 56) ^ bytes[i]) & 0xFF];
    register_ = crc;
}

void Crc64Encoder::GetResult(std::vector<uint8_t>& digest) noexcept {
    register_ = ~register_;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(register_ >> (8 * i));
    HandOut(digest, bytes, 8);
}

}  // namespace kivnet
