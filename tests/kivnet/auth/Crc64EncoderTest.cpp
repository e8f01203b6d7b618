#include "kivnet/auth/Crc64Encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivnet {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ResultOf(Crc64Encoder& encoder) {
    Bytes digest;
    encoder.GetResult(digest);
    return digest;
}

TEST(Crc64Encoder, GivesTheCrc64WeChecksumLeastSignificantByteFirst) {
    struct Case {
        std::string input;
        Bytes digest;
    };
    const Case cases[] = {
        {"123456789", {0x0A, 0xF0, 0xA4, 0xF1, 0xE3, 0x59, 0xEC, 0x62}},
        {"", Bytes(8, 0)},
        {"abc", {0x02, 0x97, 0xF4, 0xF9, 0x3A, 0x81, 0x8B, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (size_t step : {size_t{1}, size_t{2}, c.input.size() + 1}) {
            auto* encoder = new Crc64Encoder;
            for (size_t at = 0; at < c.input.size(); at += step)
                encoder->Update(c.input.data() + at, static_cast<int32_t>(std::min(step, c.input.size() - at)));
            EXPECT_EQ(ResultOf(*encoder), c.digest) << "pieces of " << step;
            encoder->Release();
        }
    }
}

// The checksum by its definition, one bit at a time: the oracle for inputs longer than the
// check values, where eight bytes at a time and the bytes left over meet.
uint64_t BitwiseCrc64(const uint8_t* data, size_t size) {
    uint64_t crc = ~uint64_t{0};
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint64_t{data[i]} << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & (uint64_t{1} << 63)) ? (crc << 1) ^ Crc64Encoder::kPolynomial : crc << 1;
    }
    return ~crc;
}

TEST(Crc64Encoder, LongInputsAtAnyAlignmentAndInAnyPiecesGiveTheDefinedChecksum) {
    Bytes data(1100);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    struct Case {
        size_t offset, length, piece;
    };
    const Case cases[] = {
        {0, 8, 8},    {0, 15, 15},  {0, 16, 16},  {1, 17, 17},   {3, 1024, 1024}, {7, 1024, 1024}, {5, 1000, 1},
        {2, 1000, 3}, {0, 1000, 7}, {4, 1000, 9}, {6, 1000, 64}, {1, 1099, 500},  {0, 1100, 8},    {0, 1100, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length << ", pieces of "
                                        << c.piece);
        const uint8_t* first = data.data() + c.offset;
        auto* encoder = new Crc64Encoder;
        for (size_t at = 0; at < c.length; at += c.piece)
            encoder->Update(first + at, static_cast<int32_t>(std::min(c.piece, c.length - at)));
        const uint64_t expected = BitwiseCrc64(first, c.length);
        Bytes digest(8);
        for (size_t i = 0; i < 8; ++i) digest[i] = static_cast<uint8_t>(expected >> (8 * i));
        EXPECT_EQ(ResultOf(*encoder), digest);
        encoder->Release();
    }
}

TEST(Crc64Encoder, TheResultIsComplementedInPlaceAndResetStartsAnew) {
    auto* encoder = new Crc64Encoder;
    encoder->Update("abc", 3);
    encoder->Update(nullptr, 4);
    encoder->Update("x", 0);
    const Bytes first = ResultOf(*encoder);
    EXPECT_EQ(encoder->Register(), 0x048B813AF9F49702ULL);
    // A second call hands the register back un-complemented.
    const Bytes second = ResultOf(*encoder);
    EXPECT_EQ(encoder->Register(), ~0x048B813AF9F49702ULL);
    EXPECT_NE(first, second);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t>(~first[i]), second[i]) << i;

    encoder->Reset();
    encoder->Update("123456789", 9);
    EXPECT_EQ(ResultOf(*encoder), (Bytes{0x0A, 0xF0, 0xA4, 0xF1, 0xE3, 0x59, 0xEC, 0x62}));

    encoder->Release();
}

}  // namespace
}  // namespace kivnet
