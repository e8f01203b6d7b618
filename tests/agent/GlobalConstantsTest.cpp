// The definitions of node 3 as request 14 reads them.
#include "agent/GlobalConstants.h"

#include <gtest/gtest.h>

#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

// Body of item 10, which opens a definition: the id and then the type, as two int32_t in memory
// order, 8 bytes together.
std::string Head(int32_t id, int32_t type) {
    const int32_t v[2] = {id, type};
    return std::string(reinterpret_cast<const char*>(v), 8);
}
// Item 151 takes an 8-byte body and items 23 and 35 a 4-byte one; the malformed cases below
// include a 151 of only 5 bytes.
const std::string kTable(8, '\0');
const std::string kField(4, '\0');

TEST(GlobalConstants, DefinitionsInOrder) {
    // Two definitions, each opened by its item 10. The ids come back in stored order, 7 before 3,
    // not sorted, and the unknown item 99 inside the first one is passed over.
    const std::string content = kivnet::EncodeItems({{10, Head(7, 1)},
                                                     {11, "a"},
                                                     {23, kField},
                                                     {151, kTable},
                                                     {99, "skipped"},
                                                     {10, Head(3, 3)},
                                                     {24, ""},
                                                     {151, kTable},
                                                     {32, ""},
                                                     {202, "form"},
                                                     {35, kField}});
    EXPECT_EQ(DefinedConstants(content), (std::vector<int32_t>{7, 3}));
    EXPECT_TRUE(DefinedConstants("").empty());
}

TEST(GlobalConstants, MalformedDefinitionsNameNode3) {
    // Each case breaks one rule: an item ahead of any head, a 23 with no 151 or with another item
    // in its place, a 151 of the wrong size, a 32 followed by 11, a head under 8 bytes, and raw
    // bytes that bypass EncodeItems.
    const std::string cases[] = {
        kivnet::EncodeItems({{12, "title before any constant"}}),
        kivnet::EncodeItems({{10, Head(1, 1)}, {23, kField}}),
        kivnet::EncodeItems({{10, Head(1, 1)}, {23, kField}, {29, kTable}}),
        kivnet::EncodeItems({{10, Head(1, 1)}, {24, ""}, {151, "short"}}),
        kivnet::EncodeItems({{10, Head(1, 1)}, {32, ""}, {11, "x"}}),
        kivnet::EncodeItems({{10, "short"}}),
        std::string("\x0a\x08\x01", 3),
    };
    for (const std::string& c : cases) {
        try {
            DefinedConstants(c);
            // Without this a call that returns normally would pass unnoticed. It is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TreeError& e) {
            // rfind with position 0 can match only at the start, so this checks the prefix and
            // leaves the rest of the message free.
            EXPECT_EQ(std::string(e.what()).rfind("Содержимое узла 3 (глобальные константы) повреждено", 0), 0u)
                << e.what();
        }
    }
}

TEST(GlobalConstants, AtMostTenThousand) {
    std::string content;
    // Ids 0 to 10000 make 10,001 definitions, one over the limit; the whole content is then
    // refused, not cut short.
    for (int32_t i = 0; i <= 10000; ++i) content += kivnet::EncodeItems({{10, Head(i, 1)}});
    EXPECT_THROW(DefinedConstants(content), TreeError);
}

}  // namespace
}  // namespace kva
