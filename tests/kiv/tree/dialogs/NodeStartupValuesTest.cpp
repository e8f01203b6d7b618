/*
 * Checks two small rules: the packed number a server version is compared by, and the order of run
 * records by time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kiv/tree/quickaccess/LastRunned.h"
#include "kiv/tree/dialogs/NodePropsBody.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

TEST(NodePropsFrame, AuditFlagFromServer4_12_135) {
    // 4 is 0x04, 12 is 0x0C and 135 is 0x87 in the low part, so build 134 falls just below.
    EXPECT_EQ(MinPropsTag56Version, 0x040C0087u);
    EXPECT_LT(VersionToNumber(4, 12, 134), MinPropsTag56Version);
    EXPECT_GE(VersionToNumber(4, 12, 135), MinPropsTag56Version);
    EXPECT_GE(VersionToNumber(5, 0, 0), MinPropsTag56Version);
}

TEST(LastRunned, ComparesByRunTimeAlone) {
    const TLastNodeRec early{7, 100.5, spPrev}, late{3, 101.25, spThis}, sameAsEarly{9, 100.5, spThis};
    EXPECT_EQ(LastNodeRecComparer(late, early), 1);
    EXPECT_EQ(LastNodeRecComparer(early, late), -1);
    EXPECT_EQ(LastNodeRecComparer(early, sameAsEarly), 0);
    // Ids 7 and 9 tie at 100.5, so the stable sort keeps their input order while 3 moves last.
    std::vector<TLastNodeRec> list = {late, early, sameAsEarly};
    std::stable_sort(list.begin(), list.end(),
                     [](const TLastNodeRec& a, const TLastNodeRec& b) { return LastNodeRecComparer(a, b) < 0; });
    EXPECT_EQ(list[0].nodeId, 7);
    EXPECT_EQ(list[1].nodeId, 9);
    EXPECT_EQ(list[2].nodeId, 3);
}

}  // namespace
}  // namespace kiv
