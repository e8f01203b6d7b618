// Table data over the wire against kva on loopback: records by id (30) and cursor rows (31) of the
// demo tables and of tables the test command makes, with their rights, bounds and parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using kivnet::ServerUnit;
using Kind = Outcome::Kind;

// Request 30 is sent to the database node and names its table in item 5, while 31 is sent to the
// table itself; that is why both kinds of node are here.
constexpr double kDatabase = 400, kOrders = 101, kSecret = 201, kCurrencies = 301, kProjects = 100, kBooks = 300;
constexpr char kBadParameters[] = "Неверный формат параметров запроса";

std::string Body(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}
std::string Ids(std::initializer_list<double> ids) {
    std::string out;
    for (const double id : ids) out += D(id);
    return out;
}
// A sort item is three 32-bit words: the field, 1 for ascending or 0 for descending, and the
// number of path entries that follow, here 0. Sort(2, true) holds the words 2, 1, 0 in 12 bytes.
std::string Sort(int32_t field, bool ascending) {
    const int32_t words[3] = {field, ascending ? 1 : 0, 0};
    return std::string(reinterpret_cast<const char*>(words), 12);
}
// The count n is passed apart from the ids so that a test can make them disagree. Two ids take 16
// bytes and go with an n of 2.
std::string Records30(double table, const std::string& ids, uint32_t n) {
    return Body({{5, D(table)}, {8, U(1)}, {6, U(n)}, {7, ids}, {41, D(0)}, {42, U(0)}});
}

// The rows of a reply: ids in order, and for 31 with records each id's record.
struct Rows {
    std::vector<double> ids;
    std::vector<std::string> records;
    std::vector<uint8_t> tags;  // every item's tag, in order
};
// Ids and records land in separate lists, so index i means the same row in both just when every
// row came with a record. Other items, such as the layout (27), leave a trace in tags alone.
Rows RowsOf(const std::string& data) {
    Rows r;
    for (const auto& [t, d] : ItemsOf(data)) {
        r.tags.push_back(t);
        if (t == 1) r.ids.push_back(As<double>(d));
        if (t == 2) r.records.push_back(d);
    }
    return r;
}

class KvaTableData : public KvaSuite {
protected:
    // Each test gets two new sessions, but kva and its database are shared by the suite. Tables
    // made by one test stay for the next, so tests address their own by the returned id.
    void SetUp() override {
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
    }
    // A test table of rows rows under parent (N = rows - i + 1, X = i * 7 mod 100, NULL in every
    // fifth row, NAME "Строка i").
    double MakeTable(double parent, uint32_t rows) {
        // Request 60012 takes the parent in item 1, the name in 2 and the row count in 3, and
        // answers with the new table's id as its first item.
        const Outcome o = admin_->Call(60012, kDatabase, Body({{1, D(parent)}, {2, Ansi("Тестовая")}, {3, U(rows)}}));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return As<double>(ItemsOf(o.data).at(0).second);
    }
    std::unique_ptr<TreeClient> admin_, user_;
};

TEST_F(KvaTableData, RecordsByIdLeaveOutTheUnknownAndOpenEachPartWithTheLayout) {
    // The ids are sent out of order on purpose: the reply comes in order of id, not of the
    // request. An id without a row is left out and does not fail the others.
    const Outcome o = admin_->Call(30, kDatabase, Records30(kOrders, Ids({3, 1, 999, 2, 2.5}), 5));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const Rows r = RowsOf(o.data);
    EXPECT_EQ(r.ids, (std::vector<double>{1, 2, 3})) << "999 is no row, 2.5 no whole number";
    ASSERT_EQ(r.records.size(), 3u);
    ASSERT_FALSE(r.tags.empty());
    EXPECT_EQ(r.tags[0], 27);
    const std::string layout = ItemsOf(o.data)[0].second;
    // The layout has 8 bytes for each field, its id and then its type, so 17 fields take 136 bytes
    // and field 11 starts at byte 80.
    ASSERT_EQ(layout.size(), 17u * 8);
    EXPECT_EQ(layout.substr(0, 8), U(1) + U(1)) << "field 1, an integer";
    EXPECT_EQ(layout.substr(10 * 8, 8), U(11) + U(11)) << "field 11, the variant";
    // Row 3 has its blob file and big number NULL: bits 0 and 3 of the second bitmap byte.
    EXPECT_EQ(static_cast<uint8_t>(r.records[2][1]), 0xF2);
}

TEST_F(KvaTableData, RecordRequestsAreChecked) {
    struct Case {
        const char* what;
        const char* user;
        double header;
        std::string body;
        const char* error;
    };
    // The broken size is 11 bytes with an n of 1: whole division gives 11 / 8 = 1, so the
    // remainder has to be checked too. A table hidden from the user gets the same wording as a
    // node that is not in the database.
    const Case cases[] = {
        {"n is not the size / 8", "admin", kDatabase, Records30(kOrders, Ids({1, 2}), 3), kBadParameters},
        {"ids of a broken size", "admin", kDatabase, Records30(kOrders, Ids({1}) + "abc", 1), kBadParameters},
        {"a table id of 4 bytes", "admin", kDatabase, Body({{5, U(101)}, {6, U(0)}, {7, ""}}), kBadParameters},
        {"another database", "admin", 5, Records30(kOrders, Ids({1}), 1), "Узел 101 не найден"},
        {"a node that is no table", "admin", kDatabase, Records30(kProjects, Ids({1}), 1),
         "Узел 100 не является таблицей"},
        {"a table the user does not see", "user", kDatabase, Records30(kSecret, Ids({1}), 1), "Узел 201 не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = (std::string(c.user) == "user" ? user_ : admin_)->Call(30, c.header, c.body);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    // A request for no ids gets the layout alone.
    const Outcome none = admin_->Call(30, kDatabase, Records30(kOrders, "", 0));
    ASSERT_EQ(none.kind, Kind::Data) << none.error;
    EXPECT_EQ(RowsOf(none.data).tags, (std::vector<uint8_t>{27}));
}

TEST_F(KvaTableData, AWideTestTableHasTenOrElevenFieldsWithAValueInEveryRow) {
    // Item 4 chooses the shape of the table: 1 gives ten fields, 2 gives eleven, and 3 is refused
    // at the end of this test.
    const Outcome made =
        admin_->Call(60012, kDatabase, Body({{1, D(kProjects)}, {2, Ansi("Широкая")}, {3, U(20)}, {4, U(1)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double table = As<double>(ItemsOf(made.data).at(0).second);
    const Outcome o = user_->Call(31, table, Body({{5, D(table)}, {3, U(0)}, {10, ""}}));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const std::string layout = ItemsOf(o.data).at(0).second;
    EXPECT_EQ(layout, U(1) + U(1) + U(2) + U(2) + U(3) + U(3) + U(4) + U(13) + U(5) + U(4) + U(6) + U(7) + U(7) + U(1) +
                          U(8) + U(2) + U(9) + U(3) + U(10) + U(2));
    const Rows rows = RowsOf(o.data);
    ASSERT_EQ(rows.records.size(), 20u);
    // Row 5 lacks only X: bit 1 of the first bitmap byte clear, the six more all present.
    EXPECT_EQ(static_cast<uint8_t>(rows.records[4][0]), 0xFD);
    EXPECT_EQ(static_cast<uint8_t>(rows.records[4][1]), 0x03);
    // 2 adds the field of 10,000 values (i mod 10,000) after the ten.
    const Outcome more =
        admin_->Call(60012, kDatabase, Body({{1, D(kProjects)}, {2, Ansi("Шире")}, {3, U(1)}, {4, U(2)}}));
    ASSERT_EQ(more.kind, Kind::Data) << more.error;
    const double moreTable = As<double>(ItemsOf(more.data).at(0).second);
    const Outcome moreRows = user_->Call(31, moreTable, Body({{5, D(moreTable)}, {3, U(0)}, {10, ""}}));
    ASSERT_EQ(moreRows.kind, Kind::Data) << moreRows.error;
    // The wider table must keep the ten fields in place and append its own at the end, so the
    // first layout is reused as a prefix.
    EXPECT_EQ(ItemsOf(moreRows.data).at(0).second, layout + U(11) + U(1));
    const Outcome refused =
        admin_->Call(60012, kDatabase, Body({{1, D(kProjects)}, {2, Ansi("Широкая")}, {3, U(1)}, {4, U(3)}}));
    EXPECT_EQ(refused.kind, Kind::Refused);
}

TEST_F(KvaTableData, CursorRowsWithAndWithoutRecords) {
    const Outcome plain = user_->Call(31, kCurrencies, Body({{5, D(kCurrencies)}, {3, U(0)}, {41, D(0)}, {42, U(0)}}));
    ASSERT_EQ(plain.kind, Kind::Data) << plain.error;
    const Rows ids = RowsOf(plain.data);
    ASSERT_EQ(ids.ids.size(), 20u);
    EXPECT_TRUE(std::is_sorted(ids.ids.begin(), ids.ids.end())) << "by ID without a sort";
    // Comparing the whole list of tags also proves that no layout or record comes when item 10 is
    // not sent.
    EXPECT_EQ(ids.tags, std::vector<uint8_t>(20, 1)) << "only a tag 1 per row";

    const Outcome full = user_->Call(31, kCurrencies, Body({{5, D(kCurrencies)}, {3, U(0)}, {10, ""}}));
    ASSERT_EQ(full.kind, Kind::Data) << full.error;
    const Rows rows = RowsOf(full.data);
    EXPECT_EQ(rows.ids, ids.ids);
    // One layout and three items for each of 20 rows make 61. Row i takes the places 1 + 3i to 3 +
    // 3i, so the last row ends at index 60.
    ASSERT_EQ(rows.tags.size(), 1 + 3 * 20u);
    EXPECT_EQ(rows.tags[0], 27) << "the layout once";
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(rows.tags[1 + 3 * i], 21);
        EXPECT_EQ(rows.tags[2 + 3 * i], 1);
        EXPECT_EQ(rows.tags[3 + 3 * i], 2);
    }
    // The records are those that 30 gives.
    const Outcome byId = user_->Call(30, kDatabase, Records30(kCurrencies, Ids({7}), 1));
    ASSERT_EQ(byId.kind, Kind::Data) << byId.error;
    // Id 7 is compared with index 6, which relies on the ids of this table running from 1 without
    // a gap.
    EXPECT_EQ(RowsOf(byId.data).records.at(0), rows.records.at(6));
}

TEST_F(KvaTableData, CursorRowsFollowTheSortAndTheFetchLimit) {
    const double table = MakeTable(kProjects, 50);
    // Sends request 31 with the given extra items and returns the ids in the order they came. The
    // check inside is EXPECT, as a lambda that returns a value cannot use ASSERT.
    auto rows = [&](std::vector<std::string> extra) {
        std::string body = Body({{5, D(table)}, {3, U(0)}});
        for (const std::string& e : extra) body += e;
        const Outcome o = admin_->Call(31, table, body);
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return RowsOf(o.data).ids;
    };
    auto item = [](uint8_t tag, std::string_view data) { return Body({{tag, data}}); };
    // The same rows, ordered here from what the table maker puts in: N = 51 - i, X = 7i mod 100
    // (NULL for every fifth row, the largest value as 21 tells the client).
    std::vector<double> byN, byXThenN;
    for (int i = 50; i >= 1; --i) byN.push_back(i);
    std::vector<int> all;
    for (int i = 1; i <= 50; ++i) all.push_back(i);
    // 7i mod 100 is at most 99, so 1000 puts the NULL rows last.
    auto x = [](int i) { return i % 5 == 0 ? 1000 : (i * 7) % 100; };
    // Up to row 50 no two values of 7i mod 100 are equal, so the second field decides among the
    // NULL rows alone. N descending puts row 5 (N = 46) before row 10 (N = 41).
    std::stable_sort(all.begin(), all.end(), [&](int a, int b) {
        if (x(a) != x(b)) return x(a) < x(b);
        return (51 - a) > (51 - b);
    });
    for (int i : all) byXThenN.push_back(i);
    // N falls as the id rises, so the reverse of byN is id order, 1 to 50; it serves both as
    // descending N and as the order without a sort.
    std::vector<double> byId(byN.rbegin(), byN.rend());

    EXPECT_EQ(rows({item(12, Sort(1, true))}), byN) << "one field";
    EXPECT_EQ(rows({item(12, Sort(1, false))}), byId) << "descending";
    EXPECT_EQ(rows({item(12, Sort(2, true)), item(12, Sort(1, false))}), byXThenN) << "two fields";
    // The limit applies after the sort: the five rows are 50 to 46, not the first five by id.
    EXPECT_EQ(rows({item(12, Sort(1, true)), item(23, U(5))}), std::vector<double>(byN.begin(), byN.begin() + 5));
    // A limit of 0 means no rows; it does not mean that there is no limit.
    EXPECT_TRUE(rows({item(23, U(0))}).empty());
    // The datamodel's constants and the geometry format change nothing.
    EXPECT_EQ(rows({item(32, "constants"), item(43, U(2)), item(39, U(1))}), byId);
}

TEST_F(KvaTableData, CursorRequestsAreChecked) {
    struct Case {
        const char* what;
        std::string body;
        const char* error;
    };
    // The path case overwrites the third word of a sort with 1, announcing an entry that does not
    // follow. 0xFFFFFFFF is -1 as a signed 32-bit number. Item 5 may be left out, but if it is
    // sent it must name the table the request is addressed to.
    const Case cases[] = {
        {"an unknown sort field", Body({{12, Sort(99, true)}}), "Поле 99 не найдено в таблице 101"},
        {"a sort of 8 bytes", Body({{12, Sort(1, true).substr(0, 8)}}), kBadParameters},
        {"a sort path without its entries", Body({{12, std::string(Sort(6, true)).replace(8, 4, U(1))}}),
         kBadParameters},
        {"a link to no table", Body({{3, U(1)}, {9, D(1)}, {4, D(1)}}), "Таблица 1 не найдена"},
        {"a broken search", Body({{14, "x"}}), kBadParameters},
        {"values without their search", Body({{15, "x"}}), kBadParameters},
        {"a broken relation key", Body({{22, "x"}}), kBadParameters},
        {"a negative fetch limit", Body({{23, U(0xFFFFFFFF)}}), kBadParameters},
        {"another table", Body({{5, D(kCurrencies)}}), kBadParameters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = admin_->Call(31, kOrders, c.body);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    // The variant cannot be ordered by SQL: the reply says so, and the rows come by ID.
    const Outcome o = admin_->Call(31, kOrders, Body({{12, Sort(11, false)}}));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const auto items = ItemsOf(o.data);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], (std::pair<uint8_t, std::string>{44, std::string(1, '\x01')}));
    const Rows r = RowsOf(o.data);
    EXPECT_EQ(r.ids.size(), 200u);
    EXPECT_TRUE(std::is_sorted(r.ids.begin(), r.ids.end()));
}

TEST_F(KvaTableData, RightsOfTheTableDecide) {
    EXPECT_EQ(user_->Call(31, kSecret, "").error, "Узел 201 не найден");
    // At the root the user sees a new table but may not read its rows.
    const double table = MakeTable(0, 3);
    EXPECT_EQ(user_->Call(31, table, "").error,
              "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(table)));
    EXPECT_EQ(admin_->Call(31, table, "").kind, Kind::Data);
}

TEST_F(KvaTableData, ManyRowsComeInSeveralParts) {
    const double table = MakeTable(kProjects, 60000);
    const Outcome o = admin_->Call(31, table, Body({{10, ""}}));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    EXPECT_GE(o.parts, 4);
    const Rows r = RowsOf(o.data);
    ASSERT_EQ(r.ids.size(), 60000u);
    EXPECT_EQ(r.tags.front(), 27);
    // Counting the layouts against the parts, with one at the very front, shows that each part can
    // be read without the one before it.
    EXPECT_EQ(std::count(r.tags.begin(), r.tags.end(), 27), o.parts) << "the layout opens each part";
}

TEST_F(KvaTableData, ACancelStopsTheParts) {
    const double table = MakeTable(kProjects, 100000);
    RawClient& raw = admin_->Raw();
    // The request is written by hand under the number 500 because the cancel has to go out while
    // the reply is still coming, and Call returns a whole reply.
    kivnet::WriteRequest(raw.Writer(), {500, 31, table, 0}, Body({{10, ""}}), false);
    raw.Writer().Flush();
    int parts = 0;
    bool finished = false;
    for (;;) {
        const ServerUnit u = raw.Next();
        if (u.kind == ServerUnit::Part && u.block.number == 500) {
            // The increment counts every part, while the comparison sends the cancel just once, at
            // the first.
            if (parts++ == 0) {
                EXPECT_NE(u.block.flags & kivnet::kResultDelivering, 0u) << "the first part wakes the reader";
                kivnet::WriteCancel(raw.Writer(), 500);
                // A second request follows the cancel as a marker. The cancelled reply has no end
                // to wait for, so the end of 501, or its error, is what stops the loop.
                kivnet::WriteRequest(raw.Writer(), {501, 118, 0, 0}, "", false);
                raw.Writer().Flush();
            }
            // Parts already on their way when the cancel was sent may still arrive; they are
            // counted and the reading goes on.
            continue;
        }
        if (u.kind == ServerUnit::Finished && u.block.number == 500) finished = true;
        if ((u.kind == ServerUnit::Finished || u.kind == ServerUnit::Error) && u.block.number == 501) break;
        ASSERT_NE(u.kind, ServerUnit::End);
    }
    EXPECT_FALSE(finished) << "a cancelled reply has no end";
    // 100,000 rows with their records take more than 20 parts.
    EXPECT_LT(parts, 20);
}

TEST_F(KvaTableData, ANewFieldGivesANewRevisionStampAndPush) {
    const double table = MakeTable(kProjects, 2);
    const Outcome before = admin_->Call(10, table);
    ASSERT_EQ(before.kind, Kind::Data) << before.error;
    // Drops what earlier changes have pushed, such as the making of the table, before the change
    // under test.
    user_->notifications.clear();
    const Outcome added = admin_->Call(60013, table, Body({{1, U(9)}, {2, U(1)}, {3, Ansi("EXTRA")}}));
    ASSERT_EQ(added.kind, Kind::Data) << added.error;
    // The new table was at revision 1 less than this: adding the field answers with revision 2,
    // and request 10 must then report the same number.
    EXPECT_EQ(ItemsOf(added.data).at(0), (std::pair<uint8_t, std::string>{1, U(2)}));
    const Outcome after = admin_->Call(10, table);
    ASSERT_EQ(after.kind, Kind::Data);
    EXPECT_EQ(ItemsOf(after.data).at(0), (std::pair<uint8_t, std::string>{1, U(2)})) << "tag 1: the revision";
    EXPECT_GT(As<int64_t>(ItemsOf(after.info).at(1).second), As<int64_t>(ItemsOf(before.info).at(1).second));
    // The layout of the records grows by the field.
    const Outcome records = admin_->Call(30, kDatabase, Records30(table, Ids({1}), 1));
    // 40 bytes are five fields of 8 bytes each: the four the table was made with and the new one.
    EXPECT_EQ(ItemsOf(records.data).at(0).second.size(), 5u * 8);
    bool pushed = false;
    // The push travels on its own beside the round trips: wait for it by time, not by their count
    // (under the thread sanitizer a round trip is far quicker than the push's way).
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !pushed && std::chrono::steady_clock::now() < until;) {
        // The round trip gives the client a chance to read what has arrived. Every pass goes
        // through the whole list again, which does no harm, as pushed can only turn true.
        user_->Sync();
        for (const std::string& n : user_->notifications) {
            for (const kivnet::ChangeEntry& e : kivnet::DecodeChangeNotification(n))
                pushed = pushed || (e.kind == kivnet::ChangeEntry::TableMetadataOutOfDate && e.id == table);
        }
    }
    EXPECT_TRUE(pushed) << "58 {6, 3: the table} reaches the other session";
    EXPECT_EQ(admin_->Call(60013, table, Body({{1, U(9)}, {2, U(1)}, {3, Ansi("AGAIN")}})).error, kBadParameters)
        << "a field id twice";
}

}  // namespace
}  // namespace kva::test
