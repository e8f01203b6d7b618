/*
 * Checks which node types are listed from the metabase module, in what order, and what a metadata
 * filter keeps of them. The fixture puts an ini double into the kernel, and the tests fill it with
 * constructors, types and pages. Listing first follows the pages through their constructors and
 * then adds types without constructors by id.
 */
#include "rtl/core/params/metatree_filtr.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "../../IniInfoDouble.h"
#include "../../KernelDouble.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {
namespace {

using test::IniInfoDouble;

class NodeTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini = ComPtr<IniInfoDouble>(new IniInfoDouble);
        kernel = ComPtr<test::TKernelDouble>(new test::TKernelDouble);
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<IIniInfoProvider*>(ini.Get()));
    }
    // The stale entry shows that filling replaces the list. Each record is also checked for its
    // mark, title and image, so the tests themselves compare only ids and their order.
    std::vector<int32_t> Ids(bool constructorsOnly, bool withType1) {
        TNodeTypesInfo info{{99, "stale", 0, false}};
        FillNodeTypesFromIni(kernel.Get(), info, constructorsOnly, withType1);
        std::vector<int32_t> ids;
        for (const TNodeTypeInfoRec& r : info) {
            EXPECT_TRUE(r.NodeCheck);
            EXPECT_EQ(r.NodeTitle, "type " + std::to_string(r.NodeType));
            EXPECT_EQ(r.NodeImage, 100 + r.NodeType);
            ids.push_back(r.NodeType);
        }
        return ids;
    }

    ComPtr<IniInfoDouble> ini;
    ComPtr<test::TKernelDouble> kernel;
};

// On the first page the ratings 10, 2, 1, 1 give 12, 11, 21, 20; the equal ones keep their page
// order. The second page adds 15, then 0 and 60 follow as types without constructors. Type 5 stays
// out despite its rating of 50.
TEST_F(NodeTypesTest, PagesInOrderTypesByRatingEachOnce) {
    const int32_t low = ini->Constructor(2), high = ini->Constructor(10), mid = ini->Constructor(5);
    const int32_t equalA = ini->Constructor(1), equalB = ini->Constructor(1), deleted = ini->Constructor(50);
    ini->Type(11, {low});
    ini->Type(12, {high});
    ini->Type(15, {mid});
    ini->Type(20, {equalA});
    ini->Type(21, {equalB});
    ini->Type(5, {deleted});
    ini->Type(1, {high});
    ini->Type(0, {});
    ini->Type(60, {});
    ini->Type(61, {});  // beyond the node type ids
    ini->Page({low, high, deleted, equalB, equalA});
    ini->Page({mid, low});  // 11 again: listed at its first place only
    EXPECT_EQ(Ids(false, false), (std::vector<int32_t>{12, 11, 21, 20, 15, 0, 60}));
    // With constructors only, 0 and 60 drop out; type 1 comes in and precedes 12, with which it
    // shares a constructor.
    EXPECT_EQ(Ids(true, true), (std::vector<int32_t>{1, 12, 11, 21, 20, 15}));
}

// The withType1 flag matters only for types found through constructors. Type 5 is left out in this
// part too.
TEST_F(NodeTypesTest, TypeOneWithoutConstructorsIsListedWhateverWithType1) {
    ini->Type(1, {});
    ini->Type(5, {});
    ini->Type(3, {});
    EXPECT_EQ(Ids(false, false), (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(Ids(true, true).empty());
}

TEST_F(NodeTypesTest, ConstructorsBeyondATypesCountDoNotCount) {
    const int32_t c = ini->Constructor(1);
    ini->Type(7, {c});
    // The count limits how many constructors of the type are looked at, so with 0 the page no
    // longer leads to type 7.
    ini->types.GetByID(7)->ConstrCount = 0;
    ini->Page({c});
    EXPECT_EQ(Ids(false, true), (std::vector<int32_t>{7}));  // found as a type without constructors
}

TEST_F(NodeTypesTest, WithoutTheModuleNothingIsListed) {
    kernel->modules.clear();
    EXPECT_TRUE(Ids(false, true).empty());
    // Even without a kernel the list is emptied rather than left as it was.
    TNodeTypesInfo info{{1, "", 0, false}};
    FillNodeTypesFromIni(nullptr, info, false, true);
    EXPECT_TRUE(info.empty());
}

TEST_F(NodeTypesTest, FillAllWithoutConstructorsGivesEveryTypeBut5InIdOrder) {
    for (const int32_t id : {10, 2, 5, 1, 0}) ini->Type(id, {});
    ComPtr<IMetedataFilter> filter(new TMetedataFilter);
    filter->FillAll(kernel.Get());
    std::vector<int32_t> ids;
    filter->GetMetedataFilter(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 10}));
}

// The 5 added after the call must not reach the filter. Free throws while the ComPtr holds a
// reference, so the object stays alive until that reference is released.
TEST(MetedataFilter, SetCopiesAndAReferencedFilterIsNotFreed) {
    auto* object = new TMetedataFilter;
    ComPtr<IMetedataFilter> filter(object);
    std::vector<int32_t> ids{3, 4};
    filter->SetMetedataFilter(ids);
    ids.push_back(5);
    std::vector<int32_t> got;
    filter->GetMetedataFilter(got);
    EXPECT_EQ(got, (std::vector<int32_t>{3, 4}));
    EXPECT_THROW(object->Free(), AssertNoRefsException);
}

}  // namespace
}  // namespace kiv
