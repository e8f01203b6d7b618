#include "kivnet/auth/SHA1Encoder.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>

namespace kivnet {
namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string DigestOf(std::string_view input, size_t step) {
    SHA1CheckSum context;
    for (size_t at = 0; at < input.size(); at += step) {
        context.Update(input.data() + at, static_cast<int32_t>(std::min(step, input.size() - at)));
    }
    const auto digest = context.Result();
    return Hex(digest.data(), digest.size());
}

TEST(SHA1Encoder, GivesTheRfc3174DigestsWhateverThePieces) {
    const std::pair<std::string, const char*> vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& [input, digest] : vectors) {
        for (size_t step : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}})
            EXPECT_EQ(DigestOf(input, step), digest) << step;
    }
    // Every padding length (55, 56 and 64 bytes free or not) against the library's SHA-1.
    std::mt19937 random(7);
    // Pieces of 7 bytes fill blocks byte-wise; pieces of 130 also pass whole blocks straight through.
    for (size_t n = 0; n < 400; ++n) {
        std::string input(n, '\0');
        for (char& c : input) c = static_cast<char>(random());
        uint8_t expected[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), expected);
        for (size_t step : {size_t{7}, size_t{130}})
            ASSERT_EQ(DigestOf(input, step), Hex(expected, sizeof expected)) << n << " in pieces of " << step;
    }
}

TEST(SHA1Encoder, EncoderHandsOverTheSameDigestAndMarksLateInput) {
    auto* encoder = new SHA1Encoder;
    encoder->Update("ab", 2);
    encoder->Update(nullptr, 5);
    encoder->Update("c", 0);
    encoder->Update("c", 1);
    std::vector<uint8_t> first, second;
    encoder->GetResult(first);
    encoder->GetResult(second);
    EXPECT_EQ(Hex(first.data(), first.size()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(first, second);
    EXPECT_EQ(encoder->Context().Corrupted(), SHA1CheckSum::kFine);

    encoder->Update("x", 1);
    EXPECT_EQ(encoder->Context().Corrupted(), SHA1CheckSum::kStateError);
    encoder->Reset();
    EXPECT_EQ(encoder->Context().Corrupted(), SHA1CheckSum::kFine);
    encoder->Update("abc", 3);
    std::vector<uint8_t> again;
    encoder->GetResult(again);
    EXPECT_EQ(again, first);

    encoder->Release();
}

}  // namespace
}  // namespace kivnet
