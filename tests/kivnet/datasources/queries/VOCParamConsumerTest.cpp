/*
 * Checks which entries a parameter consumer keeps: those marked after BeginParam and those the
 * caller adds directly, in their original order, while entries merely begun disappear.
 */
#include "kivnet/datasources/queries/VOCParamConsumer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivnet {
namespace {

TEST(VOCParamConsumerTest, KeepsTheEntriesThatReceivedAValueInOrder) {
    struct Step {
        int32_t id;
        bool marked;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int32_t> kept;
    };
    const Case cases[] = {
        {"every one marked", {{1, true}, {2, true}}, {1, 2}},
        {"one in the middle unmarked", {{1, true}, {2, false}, {3, true}}, {1, 3}},
        {"the last unmarked", {{1, true}, {2, false}}, {1}},
        {"none marked", {{1, false}, {2, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VOCParamConsumer list;
        for (const Step& step : c.steps) {
            ParamEntry& entry = list.BeginParam(step.id);
            EXPECT_EQ(entry.id, step.id);
            // The value is stored whether or not the step is marked, so the mark alone decides.
            // Steps 1, 2, 3 with 2 unmarked leave ids 1 and 3.
            entry.values.Add().SetInteger(step.id * 10);
            if (step.marked) list.MarkValue();
        }
        std::vector<int32_t> kept;
        ParamList& entries = list.Entries();
        for (int32_t i = 0; i < entries.GetCount(); ++i) {
            kept.push_back(entries[i].id);
            ASSERT_EQ(entries[i].values.Count(), 1u);
            // With 2 dropped from the middle, entry 3 must hold 30 and not a leftover 20.
            EXPECT_EQ(entries[i].values[0].as_integer, entries[i].id * 10) << "the entry keeps what it was given";
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(VOCParamConsumerTest, AnEntryAddedByTheCallerStays) {
    VOCParamConsumer list;
    list.Add(7).values.Add().SetDouble(1.5);
    list.BeginParam(8);  // begun, never marked
    // A direct Add after an unmarked entry must neither keep entry 8 nor be lost with it.
    list.Add(9);
    ParamList& entries = list.Entries();
    ASSERT_EQ(entries.GetCount(), 2);
    EXPECT_EQ(entries[0].id, 7);
    EXPECT_EQ(entries[1].id, 9);
}

}  // namespace
}  // namespace kivnet
