#include "kivnet/auth/Crc64Encoder.h"

#include <array>
#include <bit>
#include <cstring>

namespace kivnet {

namespace {

// Slicing by eight: table k holds the checksum of a byte followed by k zero bytes, so that eight
// bytes take eight independent lookups instead of a chain of eight dependent ones.
using Tables = std::array<std::array<uint64_t, 256>, 8>;

constexpr Tables MakeTables() noexcept {
    Tables tables{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & (uint64_t{1} << 63)) ? (value << 1) ^ Crc64Encoder::kPolynomial : value << 1;
        tables[0][i] = value;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (size_t i = 0; i < 256; ++i) tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 56];
    return tables;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == Crc64Encoder::kPolynomial);

// Eight bytes as one number, the first byte most significant (the order the register takes them).
uint64_t LoadBigEndian64(const uint8_t* bytes) noexcept {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value;
}

}  // namespace

void Crc64Encoder::Reset() noexcept { register_ = ~uint64_t{0}; }

void Crc64Encoder::Update(const void* data, int32_t size) noexcept {
    if (!data || size <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint8_t* const end = bytes + size;
    uint64_t crc = register_;
    for (; end - bytes >= 8; bytes += 8) {
        const uint64_t x = crc ^ LoadBigEndian64(bytes);
        crc = kTables[7][x >> 56] ^ kTables[6][(x >> 48) & 0xFF] ^ kTables[5][(x >> 40) & 0xFF] ^
              kTables[4][(x >> 32) & 0xFF] ^ kTables[3][(x >> 24) & 0xFF] ^ kTables[2][(x >> 16) & 0xFF] ^
              kTables[1][(x >> 8) & 0xFF] ^ kTables[0][x & 0xFF];
    }
    for (; bytes < end; ++bytes) crc = (crc << 8) ^ kTables[0][((crc >> 56) ^ *bytes) & 0xFF];
    register_ = crc;
}

void Crc64Encoder::GetResult(std::vector<uint8_t>& digest) noexcept {
    register_ = ~register_;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(register_ >> (8 * i));
    HandOut(digest, bytes, 8);
}

}  // namespace kivnet
