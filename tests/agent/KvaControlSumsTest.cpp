// kva's control sums of a table (529) through the wire, their digests recomputed here straight
// from the database file with SQLite and OpenSSL, and who may ask for them.
#include <gtest/gtest.h>

#include "ControlSumsTwin.h"
#include "KvaUsersSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Node ids of the demo database. The cases below show their standing for the plain user: 101 and
// 301 are readable tables, 102 is no table, 201 is hidden, and a table made under 5 cannot be
// read.
constexpr double kOrders = 101, kCurrencies = 301, kForm = 102, kSecret = 201, kDatabase = 400, kSettings = 5;

class KvaControlSums : public KvaUsersSuite {};

TEST_F(KvaControlSums, DigestsMatchTheRowsInTheDatabase) {
    for (const double table : {kCurrencies, kOrders}) {
        // The plain user asks, so the digests are also shown to need no administrator for a table
        // that user reads.
        const Outcome o = user_->Call(529, table);
        ASSERT_EQ(o.kind, Kind::Data) << o.error;
        const auto items = ItemsOf(o.data);
        // 1 the table's digest, 2 the count n of field rows, 6 the records, then per field 5, 3, 4.
        ASSERT_GE(items.size(), 3u);
        ASSERT_EQ(items[0].first, 1);
        ASSERT_EQ(items[1].first, 2);
        ASSERT_EQ(items[2].first, 6);
        // The count must be read before the items are indexed: each field row adds three items to
        // the three at the head, so 3 fields make 3 + 3 * 3 = 12 items.
        const auto n = static_cast<size_t>(As<int32_t>(items[1].second));
        ASSERT_EQ(items.size(), 3 + 3 * n);
        std::vector<int32_t> fields;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(items[3 + 3 * i].first, 5);
            EXPECT_EQ(items[4 + 3 * i].first, 3);
            EXPECT_EQ(items[5 + 3 * i].first, 4);
            // The field numbers go to the recomputation in the order of the reply, so that
            // expected.fields[i] below belongs to the i-th field row.
            fields.push_back(As<int32_t>(items[3 + 3 * i].second));
        }
        const Sums expected = FromDatabase(kva_->Database(), table, fields);
        EXPECT_EQ(items[0].second, expected.table) << table;
        EXPECT_EQ(As<int32_t>(items[2].second), expected.rows);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(items[5 + 3 * i].second, expected.fields[i].second) << fields[i];
    }
    // The currencies' fields in order, with their captions (Windows-1251).
    const auto items = ItemsOf(user_->Call(529, kCurrencies).data);
    EXPECT_EQ(As<int32_t>(items[1].second), 3);
    EXPECT_EQ(As<int32_t>(items[2].second), 20);
    // The length 4 is needed because the number holds zero bytes, at which a plain literal would
    // end. Item 3 is the first field's number and item 9, that is 3 + 3 * 2, the third's.
    EXPECT_EQ(items[3].second, std::string("\1\0\0\0", 4));
    EXPECT_EQ(items[9].second, std::string("\3\0\0\0", 4));
    // A digest closes each field row, so with 12 items the loop visits 5, 8 and 11.
    for (size_t i = 5; i < items.size(); i += 3) EXPECT_EQ(items[i].second.size(), 32u);
}

TEST_F(KvaControlSums, DigestFollowsAChangedTable) {
    const Outcome made = admin_->Call(60012, kDatabase, Body({{1, D(100)}, {2, Ansi("Суммы")}, {3, U(50)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double table = As<double>(ItemsOf(made.data).at(0).second);
    // The digest is taken before the field is added; read later, it would equal the new one and
    // the comparison would prove nothing.
    const std::string before = *Item(admin_->Call(529, table).data, 1);
    ASSERT_EQ(admin_->Call(60013, table, Body({{1, U(9)}, {2, U(1)}, {3, "EXTRA"}})).kind, Kind::Data);
    const Outcome after = admin_->Call(529, table);
    // A new field of NULLs changes the table's digest and adds a row.
    EXPECT_NE(*Item(after.data, 1), before);
    EXPECT_EQ(As<int32_t>(*Item(after.data, 2)), 5);
    // Field 9 is the one just added; 1 to 4 came with the new table. The list has to follow kva's
    // field order, as the table's digest is recomputed from it.
    const Sums expected = FromDatabase(kva_->Database(), table, {1, 2, 3, 4, 9});
    EXPECT_EQ(*Item(after.data, 1), expected.table);
    EXPECT_EQ(expected.rows, 50);
}

TEST_F(KvaControlSums, TheNodeRecordCountsATablesRows) {
    const Outcome made = admin_->Call(60012, kDatabase, Body({{1, D(100)}, {2, Ansi("Счёт строк")}, {3, U(123)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double table = As<double>(ItemsOf(made.data).at(0).second);
    const struct {
        double node;
        int32_t count;
    } cases[] = {{table, 123}, {kCurrencies, 20}, {kForm, 0}};
    for (const auto& c : cases) {
        // Bit 0x80 in item 22 asks for the row count, which comes back as item 27. A form answers
        // with 0 instead of leaving the item out.
        const Outcome o = user_->Call(1, c.node, Body({{22, U(0x80)}}));
        ASSERT_EQ(o.kind, Kind::Data) << c.node;
        const std::optional<std::string> count = Item(o.data, 27);
        ASSERT_TRUE(count) << c.node;
        EXPECT_EQ(As<int32_t>(*count), c.count) << c.node;
    }
    EXPECT_FALSE(Item(user_->Call(1, kCurrencies).data, 27)) << "only when asked";
}

TEST_F(KvaControlSums, OnlyTablesTheCallerReads) {
    const Outcome made = admin_->Call(60012, kDatabase, Body({{1, D(kSettings)}, {2, Ansi("Без чтения")}, {3, U(1)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double unread = As<double>(ItemsOf(made.data).at(0).second);
    // The cast drops the fraction: std::to_string of the double itself would end in .000000 and
    // never match the id in the refusal.
    const std::string unreadText = std::to_string(static_cast<int64_t>(unread));
    struct Case {
        const char* what;
        TreeClient* who;
        double node;
        std::string error;
    } cases[] = {
        {"a form", user_, kForm, "Узел 102 не является таблицей"},
        {"a hidden table", user_, kSecret, "Узел 201 не найден"},
        {"a table without the read bit", user_, unread, "Недостаточно прав для операции над узлом " + unreadText},
        {"no whole number", user_, 0.5, "Узел не найден"},
        {"the administrator on a hidden one", admin_, kSecret, ""},
    };
    // A hidden table is refused as not found, one that is seen but not readable for lack of
    // rights. An empty error stands for a reply with data.
    for (const Case& c : cases) {
        const Outcome o = c.who->Call(529, c.node);
        EXPECT_EQ(o.error, c.error) << c.what;
        EXPECT_EQ(o.kind, c.error.empty() ? Kind::Data : Kind::Refused) << c.what;
    }
}

}  // namespace
}  // namespace kva::test
