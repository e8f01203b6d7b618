// The item list: the loading protocol of AddItem, checkpoints, walking cells, the item classes by
// style number, and items counted without being freed.
#include <gtest/gtest.h>

#include <vector>

#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {
namespace {

// Records the protocol calls an item gets.
class RecordingItem : public TRVTextItemInfo {
public:
    // The log is held by reference because the list takes ownership of the item. The test reads
    // the calls from its own vector, which it declares before the list so that it is destroyed
    // after it.
    explicit RecordingItem(std::vector<std::string>& calls) : calls_(calls) {}
    void BeforeLoading() override { calls_.push_back("before"); }
    void Inserted(TCustomRVData& list, size_t index) override {
        // The entry also says whether the list already finds this very object at the index, so
        // "here" proves that the item was stored before Inserted was called.
        calls_.push_back("inserted " + std::to_string(index) + (&list.Item(index) == this ? " here" : " elsewhere"));
    }
    void AfterLoading() override { calls_.push_back("after"); }

private:
    std::vector<std::string>& calls_;
};

// A plain item goes in first, so the recorded index is 1 and can't be mistaken for a default of 0.
TEST(RVData, AddItemRunsTheLoadingProtocolInOrder) {
    TRVStyle style;
    std::vector<std::string> calls;
    TCustomRVData list(&style);
    list.AddItem(std::make_unique<TRVTextItemInfo>());
    list.AddItem(std::make_unique<RecordingItem>(calls));
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "inserted 1 here", "after"}));
    EXPECT_TRUE(list.Item(1).Unicode);

    // The model's own text form holds no NUL.
    auto withNul = std::make_unique<TRVTextItemInfo>();
    // The length is given because the literal would otherwise end at its first NUL. The string has
    // four bytes, and the two NULs must go for "ab" to remain.
    withNul->SetText(std::string("a\0b\0", 4));
    EXPECT_EQ(list.AddItem(std::move(withNul)).Text(), "ab");

    // In a cell the item is not told that loading ended.
    calls.clear();
    // The second argument makes this list a cell, which is the only difference from the list
    // above.
    TCustomRVData cell(&style, true);
    cell.AddItem(std::make_unique<RecordingItem>(calls));
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "inserted 0 here"}));
}

TEST(RVData, NewLineMarksAndParagraphStarts) {
    TRVStyle style;
    TCustomRVData list(&style);
    auto first = std::make_unique<TRVTextItemInfo>();
    first->SameAsPrev = true;  // the first item starts its paragraph whatever it says
    list.AddItem(std::move(first));
    auto table = std::make_unique<TRVTableItemInfo>(1, 1, &style);
    table->BR = true;  // a table fills its own line: no new-line mark
    list.AddItem(std::move(table));
    auto text = std::make_unique<TRVTextItemInfo>();
    text->BR = true;
    list.AddItem(std::move(text));
    EXPECT_FALSE(list.Item(0).SameAsPrev);
    EXPECT_FALSE(list.Item(1).BR);
    EXPECT_TRUE(list.Item(2).BR);
}

TEST(RVData, ACheckpointGoesToTheNextItemAndClearingDropsAPendingOne) {
    TRVStyle style;
    TCustomRVData list(&style);
    list.AddNamedCheckpointExTag("якорь", true, "12");
    EXPECT_TRUE(list.HasPendingCheckpoint());
    list.AddItem(std::make_unique<TRVTextItemInfo>());
    list.AddItem(std::make_unique<TRVTextItemInfo>());
    ASSERT_TRUE(list.Item(0).Checkpoint);
    // The checkpoint holds its tag before the flag, while AddNamedCheckpointExTag takes the flag
    // before the tag.
    EXPECT_EQ(*list.Item(0).Checkpoint, (TRVCheckpoint{"якорь", "12", true}));
    EXPECT_FALSE(list.Item(1).Checkpoint);
    // A pending checkpoint belongs to the list and not to an item, so Clear has to drop it as
    // well. Otherwise the item added next would carry the tag "1".
    list.AddNamedCheckpointExTag("", false, "1");
    list.Clear();
    EXPECT_FALSE(list.HasPendingCheckpoint());
    list.AddItem(std::make_unique<TRVTextItemInfo>());
    EXPECT_FALSE(list.Item(0).Checkpoint);
}

TEST(RVData, EnumItemsWalksCellsInDocumentOrder) {
    TRVStyle style;
    TCustomRVData list(&style);
    auto text = [](const char* t) {
        auto item = std::make_unique<TRVTextItemInfo>();
        item->SetText(t);
        return item;
    };
    list.AddItem(text("a"));
    auto table = std::make_unique<TRVTableItemInfo>(2, 2, &style);
    table->Cell(0, 0)->AddItem(text("c00"));
    table->Cell(1, 1)->AddItem(text("c11"));
    auto inner = std::make_unique<TRVTableItemInfo>(1, 1, &style);
    inner->Cell(0, 0)->AddItem(text("inner"));
    // Cell (0,1) is filled after (1,1), so the expected order can only come from the cells'
    // positions.
    table->Cell(0, 1)->AddItem(std::move(inner));
    list.AddItem(std::move(table));
    list.AddItem(text("b"));
    std::vector<std::string> seen;
    list.EnumItems([&](TCustomRVItemInfo& item, TCustomRVData& owner, size_t index) {
        // The index counts within the owner, so it starts at 0 again in each cell. The inner table
        // is followed at once by its own content, before the walk goes on to "c11". The empty cell
        // (1,0) adds nothing.
        seen.push_back((item.StyleNo == rvsTable ? std::string("table") : item.Text()) + (owner.IsCell() ? " in cell " : " at ") +
                       std::to_string(index));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a at 0", "table at 1", "c00 in cell 0", "table in cell 0", "inner in cell 0",
                                              "c11 in cell 0", "b at 2"}));
}

TEST(RVData, MarkersJoinTheMarkerList) {
    TRVStyle style;
    TCustomRVData list(&style);
    list.AddItem(std::make_unique<TRVMarkerItemInfo>(0, 0, 1, false));
    list.AddItem(std::make_unique<TRVTextItemInfo>());
    list.AddItem(std::make_unique<TRVMarkerItemInfo>(1, 0, 1, false));
    ASSERT_EQ(list.Markers().Count(), 2u);
    // Markers are numbered apart from items. With a text between them, marker 1 is item 2, and
    // comparing addresses shows that the marker list refers to the same object and not to a copy.
    EXPECT_EQ(&list.Markers().Marker(1), &list.Item(2));
    list.Clear();
    EXPECT_EQ(list.Markers().Count(), 0u);
}

TEST(RVItem, ReferencesAreCountedWithoutFreeing) {
    TRVStyle style;
    TCustomRVData list(&style);
    TCustomRVItemInfo& item = list.AddItem(std::make_unique<TRVTextItemInfo>());
    void* unknown = nullptr;
    ASSERT_EQ(item.QueryInterface(kiv::IUnknown::IID, &unknown), kiv::S_OK);
    EXPECT_EQ(unknown, static_cast<kiv::IUnknown*>(&item));
    EXPECT_EQ(item.RefCount(), 1u);
    // QueryInterface took the count from 0 to 1, so this release brings it back to 0. The list
    // owns the item, and a count of 0 must not destroy it.
    EXPECT_EQ(item.Release(), 0u);
    // Still the list's: the last release freed nothing.
    EXPECT_EQ(list.ItemCount(), 1u);
    // A non-null start value shows that a refused query clears the pointer itself. It adds no
    // reference either, so the count below stays 0.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(item.QueryInterface(kiv::MakeGuid("{00E39EEE-6964-49C4-A010-220C54F5237E}"), &other), kiv::E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(item.RefCount(), 0u);
}

TEST(RVItem, OptionsKeepTheirLowSixBits) {
    TRVTextItemInfo item;
    // 0xFF has all eight bits set; keeping the low six gives 0x3F.
    item.SetItemOptions(0xFF);
    EXPECT_EQ(item.ItemOptions(), 0x3F);
}

TEST(RVItem, AGraphicKeepsItsShownSize) {
    TRVGraphicItemInfo picture;
    EXPECT_TRUE(picture.SetExtraIntProperty(rvepImageWidth, 120));
    EXPECT_TRUE(picture.SetExtraIntProperty(rvepImageHeight, 80));
    EXPECT_FALSE(picture.SetExtraIntProperty(rvepUnknown, 1));
    // The 7 must survive the refused read below: an unknown property returns false and leaves the
    // output alone.
    int32_t w = 0, h = 0, other = 7;
    EXPECT_TRUE(picture.GetExtraIntProperty(rvepImageWidth, w));
    EXPECT_TRUE(picture.GetExtraIntProperty(rvepImageHeight, h));
    EXPECT_FALSE(picture.GetExtraIntProperty(rvepUnknown, other));
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(other, 7);
}

// It adds nothing of its own; only its dynamic type lets the test tell it from TRVLabelItemInfo.
class LabelLike : public TRVLabelItemInfo {};

TEST(RVItemClasses, KindsAreMadeByTheirRegisteredClass) {
    TRVStyle style;
    TCustomRVData list(&style);
    EXPECT_NE(dynamic_cast<TRVTabItemInfo*>(CreateItem(rvsTab, list).get()), nullptr);
    EXPECT_NE(dynamic_cast<TRVLabelItemInfo*>(CreateItem(rvsLabel, list).get()), nullptr);
    EXPECT_EQ(CreateItem(-77, list), nullptr);
    TCustomRVData* madeFor = nullptr;
    RegisterItemClass(rvsLabel, [&](TCustomRVData& l) {
        madeFor = &l;
        return std::make_unique<LabelLike>();
    });
    EXPECT_NE(dynamic_cast<LabelLike*>(CreateItem(rvsLabel, list).get()), nullptr);
    EXPECT_EQ(madeFor, &list) << "the factory is told the list";
    // The registration isn't tied to this list and would outlast the test, and the factory above
    // refers to the local madeFor. The usual class is therefore put back.
    RegisterItemClass(rvsLabel, [](TCustomRVData&) { return std::make_unique<TRVLabelItemInfo>(); });

    class OwnText : public TRVTextItemInfo {};
    SetTextItemClass([](TCustomRVData&) { return std::make_unique<OwnText>(); });
    EXPECT_NE(dynamic_cast<OwnText*>(CreateTextItem(list).get()), nullptr);
    // An empty function brings back the default text class.
    SetTextItemClass({});
    const auto plain = CreateTextItem(list);
    const TCustomRVItemInfo& made = *plain;
    // typeid on a reference gives the exact dynamic type. A dynamic_cast to TRVTextItemInfo would
    // also accept OwnText, so it couldn't show that the default is back.
    EXPECT_EQ(typeid(made), typeid(TRVTextItemInfo));
}

}  // namespace
}  // namespace pagora::rt
