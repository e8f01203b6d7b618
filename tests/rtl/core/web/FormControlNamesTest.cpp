/*
 * Checks the lookup table of form control types through its entry count and its access by index.
 * One test samples entries and out-of-range indices, the other collects the numbers of the whole
 * table.
 */
#include "rtl/core/web/FormControlNames.h"

#include <gtest/gtest.h>

#include <set>

namespace kiv {
namespace {

TEST(FormControlNames, TheTableByIndex) {
    ASSERT_EQ(GetFormControlTypeCount(), 22);
    const struct {
        int index;
        int32_t value;
        const char* name;
    } cases[] = {
        {0, 1, "LABEL"},  {5, 7, "PANEL"},   {8, 10, "TABSHIT"},         {14, 17, "METATREE"},
        {18, 26, "TABS"}, {20, 28, "FLASH"}, {21, 30, "ANALITIC_TABLE"}, {22, 0, "NONE"},
        {-1, 0, "NONE"},  {1000, 0, "NONE"},
    };
    // With 22 entries the last index is 21, so 22, -1 and 1000 all give value 0 and "NONE".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const TFormControlTypeEntry e = GetFormControlTypeEntry(c.index);
        EXPECT_EQ(e.Value, c.value);
        EXPECT_EQ(e.Name, c.name);
    }
}

TEST(FormControlNames, NumbersWithoutEntries) {
    std::set<int32_t> values;
    for (int i = 0; i < GetFormControlTypeCount(); ++i) values.insert(GetFormControlTypeEntry(i).Value);
    EXPECT_EQ(values.size(), 22u);  // each number once
    // Between 1 and 30 these eight gaps leave exactly 22 numbers, so together with the size and
    // both ends the set is fully fixed.
    for (const int32_t missing : {6, 16, 18, 22, 23, 24, 25, 29}) EXPECT_EQ(values.count(missing), 0u) << missing;
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 30);
}

}  // namespace
}  // namespace kiv
