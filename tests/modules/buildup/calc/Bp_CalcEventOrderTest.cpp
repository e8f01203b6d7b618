/*
 * Checks the order SortEvents gives an event list, the fields of the items the calculator makes up
 * itself, and the state it reads from the end of its list. Input rows become TEventItem objects
 * whose ID is their input position, so comparing IDs after a sort shows the exact permutation,
 * ties included. SelectionSort serves as the reference: hand-written lists pin down single rules,
 * while random lists and one with a NaN date are compared with it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "modules/buildup/calc/Bp_Calc.h"

namespace buildup {
namespace {

struct Ev {
    double date;
    double time;
    int32_t code;
};

std::vector<TEventItem> Items(const std::vector<Ev>& events) {
    std::vector<TEventItem> out;
    for (size_t k = 0; k < events.size(); ++k) {
        // The reference is used before the next emplace_back, which may reallocate the vector and
        // leave it dangling.
        TEventItem& item = out.emplace_back();
        item.Init(double(k), events[k].date, events[k].time, 0, 1, events[k].code, 0, 0, nullptr, 0, 0);
    }
    return out;
}

std::vector<double> Ids(const std::vector<TEventItem>& items) {
    std::vector<double> ids;
    for (const TEventItem& e : items) ids.push_back(e.ID);
    return ids;
}

// The selection sort word for word: the candidate starts at i; a later item replaces it when its
// date is earlier, or the dates are equal and its code is 0 or its time earlier.
void SelectionSort(std::vector<TEventItem>& e) {
    // Writing i + 1 < size instead of i < size - 1 matters for an empty list, where the unsigned
    // subtraction would wrap around.
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        size_t c = i;
        for (size_t j = i + 1; j < e.size(); ++j)
            if (e[j].Date < e[c].Date || (e[j].Date == e[c].Date && (e[j].Event == 0 || e[j].Time < e[c].Time))) c = j;
        // The swap throws the displaced item into slot c, so ties can be reordered. With code-0
        // items 0 and 1 on date 5 and item 2 on date 4, the first pass gives 2, 1, 0 and the
        // second 2, 0, 1.
        std::swap(e[i], e[c]);
    }
}

TEST(EventOrder, HandPickedListsComeOutInTheSelectionSortsOrder) {
    const struct {
        const char* name;
        std::vector<Ev> events;
        // Input positions in their expected sequence: dates 3, 1, 2 give 1, 2, 0.
        std::vector<double> order;
    } cases[] = {
        {"by date", {{3, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {1, 2, 0}},
        {"two events on one date, the earlier time first", {{5, 0.6, 1}, {5, 0.4, 2}}, {1, 0}},
        {"equal date and time keep their order", {{5, 0.5, 1}, {5, 0.5, 2}}, {0, 1}},
        {"a code-0 item goes first on its date whatever its time", {{5, 0.2, 1}, {5, 0.9, 0}}, {1, 0}},
        {"code-0 items: the swaps decide, not a comparator", {{5, 0.2, 0}, {5, 0.9, 0}, {4, 0, 1}}, {2, 0, 1}},
        {"of two code-0 items met in turn the later is chosen", {{5, 0.2, 0}, {5, 0.9, 0}}, {1, 0}},
        {"one item", {{5, 0.5, 1}}, {0}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TEventItem> items = Items(c.events);
        SortEvents(items);
        EXPECT_EQ(Ids(items), c.order);
    }
}

TEST(EventOrder, RandomListsMatchTheSelectionSort) {
    std::mt19937 random(20261230);
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE(run);
        const int n = std::uniform_int_distribution<int>(0, 40)(random);
        // Few distinct dates and times for up to 40 items force many ties, where the rules for
        // code 0 and time decide.
        const int dates = std::uniform_int_distribution<int>(1, 6)(random);
        const int times = std::uniform_int_distribution<int>(1, 4)(random);
        std::vector<Ev> events;
        for (int k = 0; k < n; ++k)
            events.push_back({40000.0 + std::uniform_int_distribution<int>(0, dates - 1)(random),
                              std::uniform_int_distribution<int>(0, times - 1)(random) / 4.0,
                              std::uniform_int_distribution<int>(0, 7)(random)});
        // Both sorts work in place, so each needs its own copy of the same input.
        std::vector<TEventItem> sorted = Items(events), expected = Items(events);
        SortEvents(sorted);
        SelectionSort(expected);
        ASSERT_EQ(Ids(sorted), Ids(expected));
    }
}

// Comparisons with NaN are false, so a NaN candidate is not replaced and keeps its slot. Here the
// passes give 2, 1, 3, 0: item 1 stays second while the others are ordered around it.
TEST(EventOrder, ADateThatIsNoNumberGoesWhereTheSelectionSortPutsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TEventItem> sorted = Items({{3, 0, 1}, {nan, 0, 1}, {1, 0, 1}, {2, 0.5, 0}});
    std::vector<TEventItem> expected = Items({{3, 0, 1}, {nan, 0, 1}, {1, 0, 1}, {2, 0.5, 0}});
    SortEvents(sorted);
    SelectionSort(expected);
    EXPECT_EQ(Ids(sorted), Ids(expected));
}

TEST(EventOrder, TheMadeUpItems) {
    // Starting at -1 proves that the call writes both values.
    double from = -1, to = -1;
    StartItemTimes(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 1.0);
    const struct {
        const char* name;
        TEventItem item;
        int32_t code;
        double kind, cause, row;
        bool nonInterrupted;
    } cases[] = {
        {"start", StartEventItem(40000.25, wsReserv, 0, 33, 701), wsReserv, 0, 33, 701, false},
        {"demounting", DemountingEventItem(40000.25), wsDemounting, 0, 0, 0, false},
        {"repair movement", RepairMovementEventItem(40000.25, 502, 202), wsRepair, 502, 0, 202, true},
        {"a date's switch-on", DateEventItem(40000.25, wsWork, 502, 201), wsWork, 502, 0, 201, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item.ID, -1);
        // The date keeps its fraction .25; it is not moved into Time, which stays 0.
        EXPECT_EQ(c.item.Date, 40000.25);
        EXPECT_EQ(c.item.Time, 0);
        EXPECT_EQ(c.item.StartTime, 0);
        EXPECT_EQ(c.item.EndTime, 1.0);
        EXPECT_EQ(c.item.Event, c.code);
        EXPECT_EQ(c.item.RepKind, c.kind);
        EXPECT_EQ(c.item.StopCause, c.cause);
        EXPECT_EQ(c.item.EventRowID, c.row);
        EXPECT_EQ(c.item.nonInterrupted, c.nonInterrupted);
    }
}

TEST(EventOrder, TheLastStateSkipsNonInterruptingItems) {
    TBpCalc calc;
    int32_t code = -1;
    double row = -1;
    // An empty list yields the working state with row 0, overwriting the -1 values.
    calc.LastStateEvent(code, row);
    EXPECT_EQ(code, wsWork);
    EXPECT_EQ(row, 0);
    calc.lEvents.push_back(DateEventItem(1, wsRepair, 502, 202));
    calc.lEvents.push_back(DateEventItem(2, wsNotInterrupted, 0, 801));
    calc.LastStateEvent(code, row);
    EXPECT_EQ(code, wsRepair);
    EXPECT_EQ(row, 202);
}

}  // namespace
}  // namespace buildup
