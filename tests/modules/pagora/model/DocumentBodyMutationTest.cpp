// The fuzz target's drive over the mutations of a body with every kind of entry the links and
// parameters make: each byte changed, and every cut.
#include <gtest/gtest.h>

#include "../../../fuzz/DocumentBodyDrive.h"
#include "../../../support/GoldenBytes.h"
#include "DocumentBuilder.h"

namespace pagora::test {

namespace {

// A text, links to the document, to a node and outside, a scheme link and a parameter.
std::vector<uint8_t> SeedBody() {
    kiv::TMemoryTaggedWriter body;
    PutEntry(body, 1, [](auto& r) { r.PutString(1, "текст"); });
    PutEntry(body, 4, [](auto& r) {
        r.PutInt(9, 2);
        r.PutString(4, "сюда");
        r.PutInt(8, 4);
        r.PutInt(6, 0);
    });
    PutEntry(body, 4, [](auto& r) {
        r.PutDouble(151, 55);
        r.PutInt(5, 0);
        r.PutString(4, "узел");
        r.PutInt(8, 4);
        r.PutEmpty(7);
        r.PutInt(6, 1);
    });
    PutEntry(body, 4, [](auto& r) {
        r.PutDouble(151, -1);
        r.PutInt(5, 1);
        r.PutString(4, "сайт");
        r.PutInt(8, 4);
        r.PutInt(6, 0);
        r.PutString(10, "https://example.org");
    });
    PutEntry(body, 9, [](auto& r) {
        const double xy[2] = {1, 2};
        r.PutString(1, "схема");
        r.PutInt(2, 0);
        r.PutDouble(8, 9);
        r.PutRaw(6, xy, sizeof xy);
        r.PutDouble(7, 1);
        r.PutRaw(5, xy, sizeof xy);
    });
    PutEntry(body, 12, [](auto& r) {
        r.PutString(1, "<Параметр>");
        r.PutInt(2, 1);
        r.PutEmpty(5);
        r.PutInt(6, -1);
        r.PutInt(7, 3);
    });
    return body.ToByteArray();
}

}  // namespace

TEST(DocumentBodyMutations, EveryChangedByteAndEveryCutLoadsWholeOrFails) {
    const std::vector<uint8_t> seed = SeedBody();
    // The fuzz target starts from the same bytes.
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(seed, "pagora/bodies/links.bin"));
    fuzz::DriveDocumentBody(seed);
    for (size_t at = 0; at < seed.size(); ++at) {
        for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(seed[at] ^ 0x01), uint8_t(0xCA)}) {
            std::vector<uint8_t> mutated = seed;
            mutated[at] = value;
            fuzz::DriveDocumentBody(mutated);
        }
        fuzz::DriveDocumentBody(std::span<const uint8_t>(seed.data(), at));
    }
}

TEST(DocumentBodyMutations, ALinkInATableCellIsStableFromTheSecondSaveOn) {
    // A 1 x 1 table whose cell holds the links: the node link's command 0 is not stored, so the
    // first save differs from the bytes read and only the second round may be checked.
    const std::vector<uint8_t> links = SeedBody();
    kiv::TMemoryTaggedWriter body;
    PutEntry(body, 5, [&](auto& r) {
        r.PutInt(1, 1);
        r.PutInt(2, 1);
        kiv::TMemoryTaggedWriter block;
        block.PutEmpty(1);
        block.PutInt(3, 0);
        block.PutInt(4, 0);
        block.PutInt(5, 0);
        block.PutInt(6, 0);
        block.PutUint(9, 0x01010101);
        block.PutEmpty(10);
        block.PutStream(links);
        block.PutEmpty(2);
        r.PutEmpty(4);
        r.PutStream(block);
        r.PutInt(6, 0);
    });
    const std::vector<uint8_t> bytes = body.ToByteArray();
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get()), again(kernel.Get());
    ASSERT_TRUE(fuzz::LoadBody(doc, bytes));
    EXPECT_EQ(fuzz::CheckTables(doc.Items()), 1u);
    const std::vector<uint8_t> first = fuzz::StoredBody(doc.Items());
    ASSERT_TRUE(fuzz::LoadBody(again, first));
    EXPECT_NE(fuzz::StoredBody(again.Items()), first);
    fuzz::DriveDocumentBody(bytes);  // aborts when a round from the second on differs
}

}  // namespace pagora::test
