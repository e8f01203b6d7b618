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
