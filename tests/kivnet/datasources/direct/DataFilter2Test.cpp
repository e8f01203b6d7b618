// The filter block of a direct read, byte for byte: each kind of condition, and the conditions a
// filter drops once a path names another table or no step at all.
#include "kivnet/datasources/direct/DataFilter2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../ScriptedServer.h"

namespace kivnet {
namespace {

using kivtest::LeDouble;
using kivtest::LeInt;
using kivtest::TagBytes;

// The length is passed explicitly because the block is binary: an int such as 2 holds zero bytes,
// and a plain C string would stop at the first of them.
std::string Block(DataFilter2& filter) {
    return std::string(reinterpret_cast<const char*>(filter.Data()), filter.Size());
}

// 10, then 11 and 1 per step, then 12.
std::string Head(const kiv::TDataPathStep* path, int32_t steps, int32_t operation) {
    std::string out = TagBytes(10, LeInt(steps));
    // A table id travels as a double and a field id as an int32, so a step of {101, 7} gives 101
    // under tag 11 and then 7 under tag 1.
    for (int32_t i = 0; i < steps; ++i)
        out += TagBytes(11, LeDouble(path[i].tableId)) + TagBytes(1, LeInt(path[i].fieldId));
    return out + TagBytes(12, LeInt(operation));
}

// The first step's table, 101, is the one the filter takes as its own. The second step's 205 only
// appears in the bytes.
const kiv::TDataPathStep kPath[] = {{101, 7}, {205, 3}};

TEST(DataFilter2, EachConditionWritesItsHeadAndValue) {
    struct Case {
        const char* name;
        std::function<void(DataFilter2&)> add;
        std::string value;
    };
    // Path and operation are the same throughout, so the cases differ only in the value after the
    // head. A nil text is written like an empty one, not left out. The id pair swaps its
    // arguments: 22, the second, goes first under tag 13, then 11 under tag 5.
    const Case cases[] = {
        {"no value", [](DataFilter2& f) { f.AddCondition(kPath, 2, 40); }, TagBytes(2, "")},
        {"int", [](DataFilter2& f) { f.AddIntCondition(kPath, 2, -5, 40); }, TagBytes(3, LeInt(-5))},
        {"float", [](DataFilter2& f) { f.AddFloatCondition(kPath, 2, 2.5, 40); }, TagBytes(4, LeDouble(2.5))},
        {"id", [](DataFilter2& f) { f.AddIdCondition(kPath, 2, 9001, 40); }, TagBytes(5, LeDouble(9001))},
        {"text", [](DataFilter2& f) { f.AddTextCondition(kPath, 2, "Иван", 40); }, TagBytes(6, "Иван")},
        {"nil text", [](DataFilter2& f) { f.AddTextCondition(kPath, 2, nullptr, 40); }, TagBytes(6, "")},
        {"id pair", [](DataFilter2& f) { f.AddIdPairCondition(kPath, 2, 11, 22, 40); },
         TagBytes(13, LeDouble(22)) + TagBytes(5, LeDouble(11))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new filter, since conditions add up in one block. It is let go through
        // Release, not delete.
        DataFilter2* filter = new DataFilter2();
        c.add(*filter);
        EXPECT_EQ(Block(*filter), Head(kPath, 2, 40) + c.value);
        EXPECT_EQ(filter->TableId(), 101);
        EXPECT_FALSE(filter->Invalid());
        filter->Release();
    }
}

TEST(DataFilter2, AnotherTableOrNoPathSpoilsTheFilterForGood) {
    const kiv::TDataPathStep other[] = {{300, 1}};
    struct Case {
        const char* name;
        std::function<void(DataFilter2&)> spoil;
    };
    const Case cases[] = {
        {"another table", [&](DataFilter2& f) { f.AddIntCondition(other, 1, 2, 1); }},
        {"no steps", [](DataFilter2& f) { f.AddIntCondition(kPath, 0, 2, 1); }},
        {"no path", [](DataFilter2& f) { f.AddIntCondition(nullptr, 2, 2, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFilter2* filter = new DataFilter2();
        // This condition is accepted and ties the filter to table 101; its bytes are what has to
        // survive everything that follows.
        filter->AddIntCondition(kPath, 1, 1, 30);
        const std::string first = Head(kPath, 1, 30) + TagBytes(3, LeInt(1));
        c.spoil(*filter);
        EXPECT_TRUE(filter->Invalid());
        // A later condition on the first table is dropped as well.
        filter->AddIdCondition(kPath, 2, 5, 31);
        // Spoiling takes nothing back: the block still holds the first condition and nothing of
        // the two later ones, so a caller has to ask Invalid() and can't judge by the size.
        EXPECT_EQ(Block(*filter), first);
        filter->Release();
    }
}

TEST(DataFilter2, AFirstConditionWithoutStepsLeavesAnEmptyBlock) {
    DataFilter2* filter = new DataFilter2();
    // A negative step count counts as no path. As it comes first, no table has been set yet, and
    // the valid condition after it can't set one either: the size and the table id both stay 0.
    filter->AddCondition(kPath, -1, 1);
    filter->AddCondition(kPath, 1, 1);
    EXPECT_TRUE(filter->Invalid());
    EXPECT_EQ(filter->Size(), 0u);
    EXPECT_EQ(filter->TableId(), 0);
    filter->Release();
}

}  // namespace
}  // namespace kivnet
