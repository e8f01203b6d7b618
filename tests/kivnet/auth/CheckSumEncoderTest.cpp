// The COM part the host sees of every checksum encoder: no identity, one reference when made,
// freed at the last release (the sanitizer reports a leak or a double free otherwise).
#include "kivnet/auth/CheckSumEncoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "kivnet/auth/Crc64Encoder.h"
#include "kivnet/auth/SHA1Encoder.h"

namespace kivnet {
namespace {

TEST(CheckSumEncoder, EveryEncoderHasNoIdentityAndStartsWithOneReference) {
    const std::pair<const char*, std::function<kiv::ICheckSumEncoder*()>> makers[] = {
        {"SHA-1", [] { return new SHA1Encoder; }},
        {"CRC-64", [] { return new Crc64Encoder; }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        kiv::ICheckSumEncoder* encoder = make();
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(encoder->QueryInterface(kiv::IUnknown::IID, &other), kiv::E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(encoder->QueryInterface(kiv::IUnknown::IID, nullptr), kiv::E_NOINTERFACE);
        EXPECT_EQ(encoder->AddRef(), 2u);
        EXPECT_EQ(encoder->Release(), 1u);
        EXPECT_EQ(encoder->Release(), 0u);
    }
}

}  // namespace
}  // namespace kivnet
