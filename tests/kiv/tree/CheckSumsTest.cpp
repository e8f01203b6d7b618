// The rows of the check-sum window out of the server's check-sum content.
#include "kiv/tree/CheckSums.h"

#include <gtest/gtest.h>

#include "../NodeDoubles.h"
#include "rtl/tools/StringConversions.h"

namespace kiv {
namespace {

using test::TItems;

// Items may come in any of several roles: item 5 opens an entry with its id, and the items 3 and 4
// after it fill that entry. The second entry has no item 3.
TEST(CheckSums, ReadsTheSourceTheCountAndTheEntries) {
    const std::vector<uint8_t> content = TItems()
                                             .Ansi(8, StringToAnsi("Заказы"))
                                             .Ansi(1, "ABCD")
                                             .Int(6, 42)
                                             .Int(2, 3)
                                             .Int(5, 7)
                                             .Ansi(3, StringToAnsi("Строки"))
                                             .Ansi(4, "0011")
                                             .Ansi(7, "ignored")
                                             .Int(5, 8)
                                             .Ansi(4, "2233")
                                             .Bytes();
    const std::vector<TCheckSum> rows = ReadCheckSums("Таблица", 1234567, 3, content);
    // Two fixed rows, the source and the count, precede the entries, so three announced entries
    // make 2 + 3 = 5 rows.
    ASSERT_EQ(rows.size(), 5u) << "three announced, two came: one empty row after them";
    EXPECT_EQ(rows[0].id, -100);
    // The brackets hold the third and second arguments, in that order; the title comes from the
    // content and replaces the "Таблица" passed in.
    EXPECT_EQ(rows[0].title, "Заказы [3, 1234567]");
    EXPECT_EQ(rows[0].digest, "ABCD");
    EXPECT_TRUE(rows[0].fixed);
    EXPECT_EQ(rows[0].imageIndex, 6);
    EXPECT_EQ(rows[1].id, -99);
    EXPECT_EQ(rows[1].title, "Количество записей: 42");
    EXPECT_EQ(rows[1].imageIndex, 0);
    EXPECT_EQ(rows[2].id, 7);
    EXPECT_EQ(rows[2].title, "Строки");
    EXPECT_EQ(rows[2].digest, "0011");
    EXPECT_FALSE(rows[2].fixed);
    EXPECT_EQ(rows[3].id, 8);
    EXPECT_EQ(rows[3].digest, "2233");
    EXPECT_EQ(rows[4].id, 0);
    EXPECT_TRUE(rows[4].title.empty());
}

// With no item 8 the title falls back to the argument, and with no item 6 the count reads -1. No
// entries are announced, yet both are kept: 2 + 2 = 4 rows.
TEST(CheckSums, WithoutCountOrTitleTheNodeGivesThem) {
    const std::vector<TCheckSum> rows = ReadCheckSums("Таблица", 5, 1, TItems().Int(5, 1).Int(5, 2).Bytes());
    ASSERT_EQ(rows.size(), 4u) << "entries beyond any announcement make room for themselves";
    EXPECT_EQ(rows[0].title, "Таблица [1, 5]");
    EXPECT_EQ(rows[1].title, "Количество записей: -1");
    EXPECT_EQ(rows[3].id, 2);
}

}  // namespace
}  // namespace kiv
