/*
 * Checks that an output stream gathers successive writes into one growing buffer, refuses an
 * interface query and counts its references.
 */
#include "kivnet/datasources/params/OutStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kivnet {
namespace {

TEST(OutStream, CollectsWhatIsWrittenAndAnswersNoIdentity) {
    OutStream* stream = new OutStream;
    // Starting from a non-null pointer lets the later check prove that the failed query clears its
    // output.
    void* out = stream;
    EXPECT_EQ(stream->QueryInterface(kiv::IOutputStream::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(stream->Write(nullptr, 0));
    EXPECT_TRUE(stream->Write("abc", 3));
    EXPECT_EQ(stream->Bytes().Capacity(), 256u);  // max(2 x 0 + 256, 3)
    std::vector<char> big(600, 'x');
    EXPECT_TRUE(stream->Write(big.data(), 600));
    EXPECT_EQ(stream->Bytes().Size(), 603u);
    EXPECT_EQ(stream->Bytes().Capacity(), 768u);  // max(2 x 256 + 256, 603)
    EXPECT_EQ(0, std::memcmp(stream->Bytes().Data(), "abcx", 4));
    EXPECT_TRUE(stream->Close());
    // The count starts at 1, so two releases bring it to 0.
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u);
}

}  // namespace
}  // namespace kivnet
