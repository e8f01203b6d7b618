// The rows of the check-sum window out of the server's check-sum content.
#include "kiv/tree/diagnostics/CheckSums.h"

#include <gtest/gtest.h>

#include "../../NodeDoubles.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::TItems;

// Tag 8 is the source's title, 1 its digest, 6 the record count and 2 the number of entries. Tag 5
// opens an entry with its id, and the 3 and 4 after it fill that entry. Tag 7 leaves no trace in
// the rows.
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
    // Two fixed rows come first, then the announced entries: 2 + 3 = 5.
    ASSERT_EQ(rows.size(), 5u) << "three announced, two came: one empty row after them";
    EXPECT_EQ(rows[0].id, -100);
    // The title in the content wins over the "Таблица" passed in. The brackets hold the two
    // numbers in reverse order of the arguments: 3, then 1234567.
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

// With no tag 8 the title comes from the argument, and with no tag 6 the count reads -1. With no
// tag 2 the list grows by one row for each tag 5: 2 fixed + 2 entries = 4.
TEST(CheckSums, WithoutCountOrTitleTheNodeGivesThem) {
    const std::vector<TCheckSum> rows = ReadCheckSums("Таблица", 5, 1, TItems().Int(5, 1).Int(5, 2).Bytes());
    ASSERT_EQ(rows.size(), 4u) << "entries beyond any announcement make room for themselves";
    EXPECT_EQ(rows[0].title, "Таблица [1, 5]");
    EXPECT_EQ(rows[1].title, "Количество записей: -1");
    EXPECT_EQ(rows[3].id, 2);
}

// Unlike ReadCheckSums, this reader takes the announced number as a limit. Two announced fields
// give 2 + 2 = 4 rows, and the third field is dropped together with its title and digest.
TEST(TableCheckSums, ReadsTheAnnouncedFieldsAndDropsTheRest) {
    const std::vector<uint8_t> reply = TItems()
                                           .Ansi(3, "before any field")
                                           .Ansi(1, "d0")
                                           .Int(2, 2)
                                           .Int(6, 0)
                                           .Int(5, 1)
                                           .Ansi(3, StringToAnsi("Код"))
                                           .Ansi(4, "d1")
                                           .Ansi(9, "unknown")
                                           .Int(5, 2)
                                           .Ansi(3, "N")
                                           .Ansi(4, "d2")
                                           .Int(5, 3)
                                           .Ansi(3, "beyond")
                                           .Ansi(4, "d3")
                                           .Bytes();
    TTableCheckSums sums = ReadTableCheckSums(reply);
    EXPECT_EQ(sums.digest, "d0");
    EXPECT_EQ(sums.records, 0) << "a count of 0 is a count";
    ASSERT_EQ(sums.rows.size(), 4u) << "a field beyond the two announced is dropped";
    // The first two rows are reserved but still blank here; SetFixedCheckSumRows fills them later
    // from the digest and the count.
    EXPECT_EQ(sums.rows[1].title, "") << "a title before the first field goes nowhere";
    EXPECT_EQ(sums.rows[2].id, 1);
    EXPECT_EQ(sums.rows[2].title, "Код");
    EXPECT_EQ(sums.rows[3].title, "N");
    // Still "d2": the "d3" of the dropped field must not land in the last row.
    EXPECT_EQ(sums.rows[3].digest, "d2");
    SetFixedCheckSumRows(sums.rows, "T [5]", sums.digest, sums.records);
    EXPECT_EQ(sums.rows[1].title, "Количество записей: 0");
    EXPECT_EQ(sums.rows[0].id, kCheckSumSourceRow);

    // -1 stands for a missing count, which keeps it apart from a table of 0 records.
    EXPECT_EQ(ReadTableCheckSums(TItems().Ansi(1, "x").Bytes()).records, -1) << "no count in the reply";
}

TEST(TableCheckSums, AMalformedReplyRaises) {
    std::vector<uint8_t> shortInt = TItems().Ansi(1, "d").Ansi(2, "ab").Bytes();  // tag 2 of two bytes
    EXPECT_THROW(ReadTableCheckSums(shortInt), std::exception);
    std::vector<uint8_t> truncated = TItems().Ansi(1, "digest").Int(2, 1).Bytes();
    // Cuts into the last item, so its value ends before its full length.
    truncated.resize(truncated.size() - 2);
    EXPECT_THROW(ReadTableCheckSums(truncated), std::exception);
}

// The table row is titled "zz", so a plain ascending sort by title would put it below "A". Only
// the fixed flag can keep it on top.
TEST(TableCheckSums, FixedRowsStayOnTopInEitherDirection) {
    const TCheckSum table{-100, "zz", "9", true, 6}, count{-99, "Количество записей: 3", "", true, 0};
    const TCheckSum a{1, "A", "ff", false, 0}, b{2, "B", "00", false, 0};
    for (const int column : {0, 1, 2}) {
        for (const bool ascending : {true, false}) {
            // The grid inverts the answer of a descending sort.
            auto first = [&](const TCheckSum& x, const TCheckSum& y) {
                // The comparison has to know the direction, because the grid's inversion would
                // otherwise send fixed rows to the bottom. In a descending sort, table against a
                // must come out positive, so that the inverted answer still puts table first.
                const int c = CompareCheckSums(x, y, column, ascending);
                return ascending ? c < 0 : c > 0;
            };
            EXPECT_TRUE(first(table, a)) << column << ascending;
            EXPECT_FALSE(first(a, table)) << column << ascending;
            EXPECT_TRUE(first(count, b)) << column << ascending;
            EXPECT_TRUE(first(table, count)) << column << ascending;
            EXPECT_FALSE(first(count, table)) << column << ascending;
        }
    }
    EXPECT_LT(CompareCheckSums(a, b, 0, true), 0);
    EXPECT_LT(CompareCheckSums(a, b, 1, true), 0);
    EXPECT_GT(CompareCheckSums(a, b, 2, true), 0) << "digests compare as strings";
    // Column 3 is past the last one, and such a column makes any two of these rows equal.
    EXPECT_EQ(CompareCheckSums(a, b, 3, true), 0);
}

// The two numbers are the first and last column, both included. Tabs stand between cells and CR LF
// between rows, with no line break after the last row. The count row has no digest, so its line
// ends in a tab.
TEST(TableCheckSums, CopyTextIsTabsAndCrLf) {
    const TCheckSum table{-100, "T [7]", "abc", true, 6}, count{-99, "Количество записей: 2", "", true, 0};
    // An id too large for 32 bits, which has to be copied as plain digits, without exponent or
    // fraction.
    const TCheckSum field{12345678901.0, "Поле", "0f", false, 0};
    EXPECT_EQ(CheckSumsText({&table, &count}, 0, 2), "\tT [7]\tabc\r\n\tКоличество записей: 2\t")
        << "fixed rows have an empty first column";
    EXPECT_EQ(CheckSumsText({&field, &table}, 0, 2), "12345678901\tПоле\t0f\r\n\tT [7]\tabc");
    EXPECT_EQ(CheckSumsText({&field}, 1, 2), "Поле\t0f");
    // No rows give an empty text, not a lone line break.
    EXPECT_EQ(CheckSumsText({}, 0, 2), "");
}

}  // namespace
}  // namespace kiv
