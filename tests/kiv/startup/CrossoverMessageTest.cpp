// The crossover message as the sender writes it and as the endpoint reads it: the items in their
// order, unknown items skipped, and every malformed stream refused whole.
#include "kiv/startup/CrossoverMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(CrossoverMessage, WrittenAndReadBack) {
    const struct {
        double node;
        int32_t datasource;
        std::vector<TBinTag> tags;
    } cases[] = {
        {0, 0, {1, 2}},
        {12345678901.0, 0, {1, 2, 3}},
        {7, -3, {1, 2, 3, 4}},
        {0, 9, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = WriteCrossoverMessage("/opt/Кив/kiv", "srv:1", c.node, c.datasource);
        std::vector<TCrossoverItem> items;
        ASSERT_TRUE(ReadCrossoverMessage(bytes.data(), bytes.size(), items));
        std::vector<TBinTag> tags;
        for (const TCrossoverItem& item : items) tags.push_back(item.tag);
        EXPECT_EQ(tags, c.tags) << c.node;
        EXPECT_EQ(items[0].text, "/opt/Кив/kiv");
        EXPECT_EQ(items[1].text, "srv:1");
        if (c.node != 0) {
            EXPECT_EQ(items[2].number, c.node);
        }
        if (c.datasource != 0) {
            EXPECT_EQ(items.back().number, c.datasource);
        }
    }
}

TEST(CrossoverMessage, MalformedStreamsAreRefused) {
    TMemoryTaggedWriter good;
    good.PutKivoraMTDSignature();
    good.PutString(1, "p");
    good.PutInt(99, 5);  // an unknown item is skipped
    good.PutString(53, "quorvel://h/x/1");
    const std::string bytes = Bytes(good.ToByteArray());
    std::vector<TCrossoverItem> items;
    ASSERT_TRUE(ReadCrossoverMessage(bytes.data(), bytes.size(), items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].tag, 53);

    TMemoryTaggedWriter unsigned_;
    unsigned_.PutString(1, "p");
    TMemoryTaggedWriter shortNode;
    shortNode.PutKivoraMTDSignature();
    shortNode.PutInt(3, 1);  // a node id of 4 bytes
    const std::vector<std::string> bad = {
        "",
        Bytes(unsigned_.ToByteArray()),
        Bytes(shortNode.ToByteArray()),
        bytes.substr(0, bytes.size() - 3),   // cut inside the last item
        std::string("\x96\x00\x01\x05", 4),  // an item longer than the data
    };
    for (const std::string& b : bad) {
        EXPECT_FALSE(ReadCrossoverMessage(b.data(), b.size(), items)) << b.size();
        EXPECT_TRUE(items.empty());
    }
}

}  // namespace
}  // namespace kiv
