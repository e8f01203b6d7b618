// The CRC-64/WE checksum for the host (the ECMA-182 polynomial, most significant bit first, all
// ones in and out), the host's second kind of checksum beside SHA-1 for blob uploads.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/auth/CheckSumEncoder.h"

namespace kivnet {

class Crc64Encoder final : public CheckSumEncoder {
public:
    static constexpr uint64_t kPolynomial = 0x42F0E1EBA9EA3693ULL;

    Crc64Encoder() noexcept = default;

    void Reset() noexcept override;
    void Update(const void* data, int32_t size) noexcept override;
    // Complements the register in place and hands its 8 bytes, least significant first, through
    // the host's byte-array manager when there is one: a second call without Reset gives the
    // register back un-complemented, and Update goes on from whichever value it holds.
    void GetResult(std::vector<uint8_t>& digest) noexcept override;

    uint64_t Register() const noexcept { return register_; }

private:
    ~Crc64Encoder() override = default;

    uint64_t register_ = ~uint64_t{0};
};

}  // namespace kivnet
