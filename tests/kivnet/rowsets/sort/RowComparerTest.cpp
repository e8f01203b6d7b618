// The order of rows by sort fields: the entries it builds (other sources only through directory
// sources, length-first fields), each field type, NULLs in every mode and direction, length-first
// texts, blobs, ties by row id, fields of directory rows reached through the link values (loading
// the missing record) and cancellation; the keyed order of whole lists against the rows' own
// comparison on random rows.
#include "kivnet/rowsets/sort/RowComparer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SortTestSupport.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/sort/SortAlgorithm.h"
#include "kivnet/rowsets/sort/SortCollator.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::SortValue;
using kivtest::TableSpec;
using Ids = std::vector<double>;

// The uids form a chain: orders link to the directory, and the directory links to the
// subdirectory. kOtherUid stands outside it.
constexpr int32_t kUid = 1;
constexpr int32_t kDirectoryUid = 2;
constexpr int32_t kSubDirectoryUid = 3;
constexpr int32_t kOtherUid = 4;

// Field id = column + 1: integer, text, UTF-16 text, blob, number, boolean, reference.
TableSpec Orders() {
    TableSpec t;
    const int32_t types[] = {1, 3, 13, 8, 2, 7, 6};
    for (int32_t i = 0; i < 7; ++i) t.fields.push_back(FieldSpec{.id = i + 1, .type = types[i]});
    return t;
}

// A directory: its name and a reference into a second directory.
TableSpec Units() {
    TableSpec t;
    t.fields = {FieldSpec{.id = 1, .type = 3}, FieldSpec{.id = 2, .type = 6}};
    return t;
}

// The end of the chain: one integer field and no further reference.
TableSpec Kinds() {
    TableSpec t;
    t.fields = {FieldSpec{.id = 1, .type = 1}};
    return t;
}

// These helpers fix the C++ type of a value, since the type selects what the cell holds. T and W
// build real strings rather than passing on a bare pointer.
SortValue I(int32_t v) { return SortValue{v}; }
SortValue D(double v) { return SortValue{v}; }
SortValue T(const char* v) { return SortValue{std::string(v)}; }
SortValue W(const char16_t* v) { return SortValue{std::u16string(v)}; }
const SortValue kNull = std::nullopt;

// The tables are registered with the model while empty, and each test then adds its rows. Tests
// may also change the sources, for example clientSorted or master, before they build a comparer.
class RowComparerTest : public ::testing::Test {
protected:
    RowComparerTest() : orders(Orders()), units(Units()), kinds(Kinds()), collator("ru_RU") {
        source = &model.AddSource(kUid, orders);
        directory = &model.AddSource(kDirectoryUid, units);
        directory->directory = true;
        // Field 7 of an order holds the id of its unit, and field 2 of a unit holds the id of its
        // kind. A comparer sorting orders by a kind has to follow both links, starting from the
        // sorted row.
        directory->master = source;
        directory->linkFieldId = 7;
        subDirectory = &model.AddSource(kSubDirectoryUid, kinds);
        subDirectory->directory = true;
        subDirectory->master = directory;
        subDirectory->linkFieldId = 2;
        // This source uses the same table as the directory but isn't marked as one, so only the
        // missing mark can explain a different treatment.
        model.AddSource(kOtherUid, units);
    }

    // The ids of the rows, sorted by the comparer.
    Ids Order(RowComparer& comparer, const Ids& ids) {
        std::vector<kiv::IDbRow*> rows;
        for (double id : ids) rows.push_back(orders.rows.at(id).Get());
        LocalQuickSort(
            rows.data(), int32_t(rows.size()),
            [&comparer](kiv::IDbRow* a, kiv::IDbRow* b) { return comparer.Less(a, b); }, [](int32_t) {});
        Ids sorted;
        for (kiv::IDbRow* row : rows) {
            double id = 0;
            row->GetID(id);
            sorted.push_back(id);
        }
        return sorted;
    }
    // A new comparer for each call, so a change to a source between two calls, such as
    // clientSorted, takes effect in the second.
    Ids SortBy(const CachedCursor::SortFields& fields, const Ids& ids, NullSortOrder order = DefaultNullSortOrder()) {
        RowComparer comparer(kUid, fields, model, order, nullptr, collator);
        return Order(comparer, ids);
    }

    kivtest::SortTable orders;
    kivtest::SortTable units;
    kivtest::SortTable kinds;
    kivtest::SortDatamodelDouble model;
    kivtest::SortSourceDouble* source = nullptr;
    kivtest::SortSourceDouble* directory = nullptr;
    kivtest::SortSourceDouble* subDirectory = nullptr;
    SortCollator collator;
};

TEST_F(RowComparerTest, EntriesStopAtTheFirstFieldOfASourceThatIsNoDirectory) {
    source->clientSorted = {2};
    // Field 99 is skipped and the list goes on, but the field of kOtherUid ends it. The last
    // field, though valid, therefore gets no entry, and two entries remain.
    const CachedCursor::SortFields fields = kivtest::Fields({{kUid, 2, true},
                                                             {kUid, 99, true},  // no such field: left out
                                                             {kDirectoryUid, 1, false},
                                                             {kOtherUid, 1, true},  // not a directory: ends the list
                                                             {kUid, 1, true}});
    RowComparer comparer(kUid, fields, model, DefaultNullSortOrder(), nullptr, collator);
    const std::vector<SortEntry>& entries = comparer.Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Entries hold the column, not the field id: field 2 stands in column 1.
    EXPECT_EQ(entries[0].column, 1);
    EXPECT_EQ(entries[0].uid, kUid);
    EXPECT_EQ(entries[0].type, 3);
    EXPECT_TRUE(entries[0].ascending);
    EXPECT_TRUE(entries[0].length_first) << "a client-sorted field";
    EXPECT_EQ(entries[1].column, 0);
    EXPECT_EQ(entries[1].uid, kDirectoryUid);
    EXPECT_FALSE(entries[1].ascending);
    EXPECT_FALSE(entries[1].length_first);
}

TEST_F(RowComparerTest, ARequiredFieldSortsLengthFirst) {
    auto* metadata = new VirtualMetadata;
    // Field 1 is optional and field 2 required; otherwise they are alike. This source has no
    // client-sorted fields, so the required flag alone makes the difference.
    for (const bool required : {false, true}) {
        FieldDescriptor& f = metadata->AppendField();
        f.id = required ? 2 : 1;
        f.type = 3;
        f.required = required;
    }
    metadata->EndFilling();
    kivtest::SortTable table(metadata);
    model.AddSource(5, table);
    const CachedCursor::SortFields fields = kivtest::Fields({{5, 1, true}, {5, 2, true}});
    RowComparer comparer(5, fields, model, DefaultNullSortOrder(), nullptr, collator);
    const std::vector<SortEntry>& entries = comparer.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].length_first);
    EXPECT_TRUE(entries[1].length_first);
}

TEST_F(RowComparerTest, EachFieldTypeComparesByItsValue) {
    orders.Add(1, {I(30), T("b"), W(u"ёж"), kNull, D(2.5), I(0)});
    orders.Add(2, {I(10), T("c"), W(u"еж"), kNull, D(-1), I(5)});
    orders.Add(3, {I(20), T("a"), W(u"Еж"), kNull, D(0.25), I(0)});
    // For the boolean field, rows 1 and 3 hold 0 and row 2 holds 5, which counts as true.
    // Ascending gives 1, 3, 2, the first two being a tie.
    const struct {
        int32_t fieldId;
        Ids ascending;
    } cases[] = {
        {1, {2, 3, 1}}, {2, {3, 1, 2}}, {3, {2, 3, 1}},  // еж, Еж, ёж
        {5, {2, 3, 1}}, {6, {1, 3, 2}},                  // 0, 0, then 5 as 1; the tie by row id
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SortBy(kivtest::Fields({{kUid, c.fieldId, true}}), {1, 2, 3}), c.ascending) << c.fieldId;
        Ids descending = c.ascending;
        // Simply reversing 1, 3, 2 would give 2, 3, 1, but the tie between rows 1 and 3 keeps the
        // id order in descending sorts too. The other fields have no equal values, so their order
        // can be reversed.
        if (c.fieldId == 6)
            descending = {2, 1, 3};
        else
            std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(SortBy(kivtest::Fields({{kUid, c.fieldId, false}}), {1, 2, 3}), descending) << c.fieldId;
    }
}

TEST_F(RowComparerTest, EqualValuesKeepTheRowIdOrderInEitherDirection) {
    orders.Add(5, {I(1)});
    orders.Add(9, {I(2)});
    orders.Add(2, {I(2)});
    orders.Add(7, {I(2)});
    orders.Add(4, {I(3)});
    // Rows 2, 7 and 9 all hold the value 2. They stay in the order 2, 7, 9 in both directions,
    // while rows 5 and 4 around them change places.
    EXPECT_EQ(SortBy(kivtest::Fields({{kUid, 1, true}}), {7, 9, 5, 4, 2}), (Ids{5, 2, 7, 9, 4}));
    EXPECT_EQ(SortBy(kivtest::Fields({{kUid, 1, false}}), {7, 9, 5, 4, 2}), (Ids{4, 2, 7, 9, 5}));
    EXPECT_EQ(SortBy({}, {7, 9, 5, 4, 2}), (Ids{2, 4, 5, 7, 9})) << "no fields: by row id";
}

TEST_F(RowComparerTest, NullsFollowTheModeAndTheDirection) {
    orders.Add(1, {I(5)});
    orders.Add(2, {kNull});
    orders.Add(3, {I(3)});
    const struct {
        int32_t mode;
        bool ascending;
        Ids expected;
    } cases[] = {
        {0, true, {3, 1, 2}}, {0, false, {2, 1, 3}},  // the largest value
        {1, true, {2, 3, 1}}, {1, false, {1, 3, 2}},  // the smallest value
        {2, true, {3, 1, 2}}, {2, false, {1, 3, 2}},  // last in both directions
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortBy(kivtest::Fields({{kUid, 1, c.ascending}}), {1, 2, 3}, NullSortOrder{c.mode, nullptr}),
                  c.expected)
            << "mode " << c.mode << (c.ascending ? " ascending" : " descending");
}

TEST_F(RowComparerTest, LengthFirstTextsPutNineBeforeTen) {
    orders.Add(1, {kNull, T("10")});
    orders.Add(2, {kNull, T("9")});
    orders.Add(3, {kNull, T("100")});
    orders.Add(4, {kNull, T("2")});
    orders.Add(5, {kNull, kNull});
    const CachedCursor::SortFields up = kivtest::Fields({{kUid, 2, true}});
    const CachedCursor::SortFields down = kivtest::Fields({{kUid, 2, false}});
    const NullSortOrder nullsLargest{0, nullptr};
    // Character by character "10" < "100" < "2" < "9", which gives rows 1, 3, 4, 2, and the NULL
    // of row 5 comes last as the largest value.
    EXPECT_EQ(SortBy(up, {1, 2, 3, 4, 5}, nullsLargest), (Ids{1, 3, 4, 2, 5})) << "by the texts alone";
    // From here on length decides before the characters: "2", "9", "10", "100".
    source->clientSorted = {2};
    // The length test comes before the NULL rule: a NULL text is the shortest.
    EXPECT_EQ(SortBy(up, {1, 2, 3, 4, 5}, nullsLargest), (Ids{5, 4, 2, 1, 3}));
    EXPECT_EQ(SortBy(down, {1, 2, 3, 4, 5}, nullsLargest), (Ids{3, 1, 2, 4, 5}));
}

TEST_F(RowComparerTest, ABlobFieldAnswersFalseForEveryPair) {
    orders.Add(1, {I(1)});
    orders.Add(2, {I(1)});
    orders.Add(3, {I(2)});
    const CachedCursor::SortFields intThenBlob = kivtest::Fields({{kUid, 1, true}, {kUid, 4, true}});
    // Rows 1 and 2 have equal integers, so their comparison reaches the blob, which answers false
    // both ways and ends it there. Row 3 differs in the integer and is decided before the blob is
    // looked at.
    RowComparer comparer(kUid, intThenBlob, model, DefaultNullSortOrder(), nullptr, collator);
    kiv::IDbRow* one = orders.rows.at(1).Get();
    kiv::IDbRow* two = orders.rows.at(2).Get();
    kiv::IDbRow* three = orders.rows.at(3).Get();
    EXPECT_FALSE(comparer.Less(one, two)) << "not even the row ids decide";
    EXPECT_FALSE(comparer.Less(two, one));
    EXPECT_TRUE(comparer.Less(one, three)) << "an earlier field that differs still decides";
    // With the blob in front, the integer behind it isn't consulted: even rows 1 and 3, with
    // values 1 and 2, compare as equal.
    const CachedCursor::SortFields blobThenInt = kivtest::Fields({{kUid, 4, true}, {kUid, 1, true}});
    RowComparer blobFirst(kUid, blobThenInt, model, DefaultNullSortOrder(), nullptr, collator);
    for (kiv::IDbRow* a : {one, two, three})
        for (kiv::IDbRow* b : {one, two, three}) EXPECT_FALSE(blobFirst.Less(a, b));
}

TEST_F(RowComparerTest, DirectoryFieldsAreReadThroughTheLinkValuesLoadingMissingRecords) {
    kinds.Add(500, {I(3)});
    kinds.Add(501, {I(1)});
    // Followed through the links, order 1 has unit "b" and kind value 3, order 2 has unit "a" and
    // kind value 1, and order 3 has unit "c" without a kind. Order 4 has no unit at all.
    units.Add(50, {T("b"), D(500)});
    units.Add(51, {T("a"), D(501)}, false);  // only on the server
    units.Add(52, {T("c"), kNull});
    orders.Add(1, {kNull, kNull, kNull, kNull, kNull, kNull, D(50)});
    orders.Add(2, {kNull, kNull, kNull, kNull, kNull, kNull, D(51)});
    orders.Add(3, {kNull, kNull, kNull, kNull, kNull, kNull, D(52)});
    orders.Add(4, {kNull, kNull, kNull, kNull, kNull, kNull, kNull});  // no directory row
    const NullSortOrder nullsLast{2, nullptr};
    EXPECT_EQ(SortBy(kivtest::Fields({{kDirectoryUid, 1, true}}), {1, 2, 3, 4}, nullsLast), (Ids{2, 1, 3, 4}));
    ASSERT_FALSE(units.loads.empty());
    // The first load asks for the one missing record, 51, and not for the units already present.
    EXPECT_EQ(units.loads.front(), Ids{51});
    EXPECT_TRUE(units.onServer.empty());
    // Two steps down: row 3's unit has no kind, row 4 no unit.
    EXPECT_EQ(SortBy(kivtest::Fields({{kSubDirectoryUid, 1, true}}), {1, 2, 3, 4}, nullsLast), (Ids{2, 1, 3, 4}));
    // Descending swaps the kinds 3 and 1, but the NULLs of rows 3 and 4 stay last in mode 2, and
    // between themselves they keep the id order.
    EXPECT_EQ(SortBy(kivtest::Fields({{kSubDirectoryUid, 1, false}}), {1, 2, 3, 4}, nullsLast), (Ids{1, 2, 3, 4}));
}

TEST_F(RowComparerTest, ADirectoryWhoseMastersDoNotLeadToTheSortedSourceGivesNulls) {
    units.Add(50, {T("b")});
    units.Add(51, {T("a")});
    orders.Add(1, {kNull, kNull, kNull, kNull, kNull, kNull, D(50)});
    orders.Add(2, {kNull, kNull, kNull, kNull, kNull, kNull, D(51)});
    // Without a master the path from the directory back to the orders is broken, although the link
    // values are still there. By the unit names row 2 would come first; the expected 1, 2 shows
    // that both keys are NULL.
    directory->master = nullptr;
    EXPECT_EQ(SortBy(kivtest::Fields({{kDirectoryUid, 1, true}}), {2, 1}), (Ids{1, 2})) << "all NULL: by row id";
    // A broken path is noticed before any record is looked up, so the table must not be touched.
    EXPECT_EQ(units.lookups, 0);
}

TEST_F(RowComparerTest, ACancelledTaskEndsTheComparison) {
    orders.Add(1, {I(1)});
    orders.Add(2, {I(2)});
    kivtest::NotifyWindowDouble window;
    // One question is allowed, so the first comparison answers and the second throws: each
    // comparison asks the task once.
    window.task.cancelAfter = 1;
    SortTask task(&window);
    const CachedCursor::SortFields byInt = kivtest::Fields({{kUid, 1, true}});
    RowComparer comparer(kUid, byInt, model, DefaultNullSortOrder(), &task, collator);
    EXPECT_TRUE(comparer.Less(orders.rows.at(1).Get(), orders.rows.at(2).Get()));
    EXPECT_THROW(comparer.Less(orders.rows.at(1).Get(), orders.rows.at(2).Get()), CancelSort);
}

// The keyed order reads each row once; it must give what comparing the rows gives, pair by pair,
// so the quicksort makes the same moves: the same order, equal rows included, the same questions
// to the task. Random rows with NULLs, many equal values, empty and length-first texts, fields
// of directory rows (some only on the server) and rows the local filter hides.
TEST_F(RowComparerTest, TheKeyedOrderIsTheOrderOfComparingTheRows) {
    // The seed is fixed, so a failure can be repeated. std::shuffle may still give a different
    // input order under another standard library, but it comes after all values are drawn and
    // doesn't change the rows.
    std::mt19937 random(79);
    const auto pick = [&random](size_t count) { return size_t(random() % count); };
    const char* texts[] = {"", "a", "ab", "b", "B", "abc", "10", "9", "\xE0\xE1"};
    const char16_t* wides[] = {u"", u"ёж", u"еж", u"Еж", u"apple", u"Zebra", u"ель"};
    for (int k = 0; k < 4; ++k) kinds.Add(500 + k, {random() % 4 ? I(int32_t(random() % 3)) : kNull});
    // Units 50 to 55. Units 50 and 53 are left on the server, so both have to be loaded, and unit
    // 55 has no kind. The names come from the first five texts, which makes equal names likely.
    for (int u = 0; u < 6; ++u)
        units.Add(50 + u, {T(texts[pick(5)]), u == 5 ? kNull : D(500 + pick(4))}, /*cached=*/u % 3 != 0);
    Ids ids;
    for (int r = 1; r <= 120; ++r) {
        // About one value in five is NULL; the rest come from small sets, so many rows tie.
        const auto maybe = [&](SortValue v) { return pick(5) == 0 ? kNull : v; };
        // The numbers are -0.5, 0 and 0.5, so negative values and zero both occur. The blob column
        // stays NULL.
        orders.Add(r, {maybe(I(int32_t(pick(4)))), maybe(T(texts[pick(std::size(texts))])),
                       maybe(W(wides[pick(std::size(wides))])), kNull, maybe(D(pick(3) * 0.5 - 0.5)),
                       maybe(I(int32_t(pick(3)))), maybe(D(50 + pick(7)))});  // 56: no such unit
        ids.push_back(r);
    }
    std::shuffle(ids.begin(), ids.end(), random);

    // strcmp with its arguments swapped, so "b" comes before "a". It shows whether both ways of
    // comparing use the comparison function given in NullSortOrder.
    const TextCompare reversed = [](const char* a, const char* b) noexcept { return std::strcmp(b, a); };
    // The case by unit name must stay first, because the check that missing units were loaded runs
    // once, after the first round. lengthFirst applies to field 2, the text.
    const struct {
        const char* name;
        CachedCursor::SortFields fields;
        bool lengthFirst;
    } cases[] = {
        {"unit name, int", kivtest::Fields({{kDirectoryUid, 1, true}, {kUid, 1, true}}), false},
        {"int", kivtest::Fields({{kUid, 1, true}}), false},
        {"int down, text", kivtest::Fields({{kUid, 1, false}, {kUid, 2, true}}), false},
        {"length-first text", kivtest::Fields({{kUid, 2, true}}), true},
        {"length-first text down, int", kivtest::Fields({{kUid, 2, false}, {kUid, 1, true}}), true},
        {"wide, int down", kivtest::Fields({{kUid, 3, true}, {kUid, 1, false}}), false},
        {"number, boolean down, text down", kivtest::Fields({{kUid, 5, true}, {kUid, 6, false}, {kUid, 2, false}}),
         false},
        {"int, kind down, wide", kivtest::Fields({{kUid, 1, true}, {kSubDirectoryUid, 1, false}, {kUid, 3, true}}),
         false},
        {"int, blob, text", kivtest::Fields({{kUid, 1, true}, {kUid, 4, true}, {kUid, 2, true}}), false},
        {"no fields", {}, false},
    };
    const NullSortOrder nullOrders[] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {2, reversed}};
    bool first = true;
    // Each case runs with 4 NULL orders, with and without hidden rows: 10 cases make 80 rounds.
    for (const auto& c : cases) {
        // Set anew for each case, so a length-first case doesn't affect the ones after it.
        source->clientSorted = c.lengthFirst ? std::set<int32_t>{2} : std::set<int32_t>{};
        for (const NullSortOrder& order : nullOrders) {
            for (const bool withHidden : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(order.mode) +
                             (order.compare_text ? ", reversed texts" : "") + (withHidden ? ", hidden rows" : ""));
                std::vector<kiv::IDbRow*> rows;
                // A hidden row is a null pointer in its usual place; ids divisible by 7 are
                // hidden, 17 of the 120. No place is dropped, so rows and ids stay parallel.
                for (const double id : ids)
                    rows.push_back(withHidden && int(id) % 7 == 0 ? nullptr : orders.rows.at(id).Get());
                kivtest::NotifyWindowDouble window;
                window.task.cancelAfter = 1 << 30;  // never reached: counts the questions
                SortTask task(&window);

                // Keyed first, so that the first case (by the units) loads those only on the server.
                RowComparer keyed(kUid, c.fields, model, order, &task, collator);
                // The questions are counted from here, reading included. Since the direct run
                // counts comparisons alone, a question asked while reading the keys would make the
                // two counts differ.
                std::vector<RowComparer::KeyedItem> items = keyed.ReadKeys(rows);
                LocalQuickSort(
                    items.data(), int32_t(items.size()),
                    [&keyed](const RowComparer::KeyedItem& a, const RowComparer::KeyedItem& b) {
                        return keyed.LessKeyed(a, b);
                    },
                    [](int32_t) {});
                Ids byKeys;
                // The index of an item is its place in rows, and so also in ids. This gives the id
                // even of a hidden row, which has no row object to ask.
                for (const RowComparer::KeyedItem& item : items) byKeys.push_back(ids[item.index]);
                const int keyedQuestions = window.task.questions;
                if (first) {
                    EXPECT_TRUE(units.onServer.empty()) << "missing unit records are loaded";
                    first = false;
                }

                // The rows' own comparison; a hidden row after every shown one.
                window.task.questions = 0;
                // The same task serves both runs, so its counter has to be back at zero before
                // this comparer is used.
                RowComparer direct(kUid, c.fields, model, order, &task, collator);
                // The id travels with the pointer, because a hidden row can't be asked for its id
                // after the sort.
                std::vector<std::pair<double, kiv::IDbRow*>> pairs;
                for (size_t i = 0; i < ids.size(); ++i) pairs.emplace_back(ids[i], rows[i]);
                LocalQuickSort(
                    pairs.data(), int32_t(pairs.size()),
                    [&](const auto& a, const auto& b) {
                        // Less takes two real rows, so pairs with a hidden row are decided here.
                        // They still ask the task, as the keyed order does, or the counts would
                        // differ. Two hidden rows answer false both ways and count as equal; they
                        // end up where the moves of the quicksort leave them.
                        if (a.second && b.second) return direct.Less(a.second, b.second);
                        task.CheckCancelled();
                        return a.second != nullptr;
                    },
                    [](int32_t) {});
                Ids byRows;
                for (const auto& p : pairs) byRows.push_back(p.first);

                // Rows that compare as equal must match in place too. That works because both runs
                // start from the same order and the quicksort makes the same moves when it gets
                // the same answers.
                EXPECT_EQ(byKeys, byRows);
                EXPECT_EQ(keyedQuestions, window.task.questions);
                // Two counts of zero would be equal as well; this makes sure that the task was
                // really asked.
                EXPECT_GT(keyedQuestions, 0);
            }
        }
    }
}

}  // namespace
}  // namespace kivnet
