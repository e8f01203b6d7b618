// The agreement settings in memory: the values a fresh object starts with, the modified flag and
// its event, and the test of a complete comment-files configuration.
#include "modules/agreement/model/md_agreement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"

namespace agreement {
namespace {

using kiv::ComPtr;

// Zero, null or an empty text stands for unset in every member checked here except the five
// colours, which start with real values. Code that asks whether a reference is set relies on those
// zeros.
TEST(AgreementSettingsDefaults, EveryReferenceIsUnsetAndTheColoursAreTheirOwn) {
    auto kernel = kiv::test::MakeKernelDouble();
    TAgreementSettings s(nullptr, kernel.Get());
    EXPECT_EQ(s.Kernel(), kernel.Get());
    EXPECT_EQ(s.Datamodel(), nullptr);
    EXPECT_FALSE(s.Modified());
    EXPECT_FALSE(s.CommentFmtMode());
    // The same flag read by its name through Qt's property system.
    EXPECT_FALSE(s.property("CommentFmtMode").toBool());
    EXPECT_EQ(s.RouteNodes.Table.value, 0);
    EXPECT_EQ(s.RouteNodes.StartNode.value, 0);
    EXPECT_EQ(s.RouteArcs.PositiveArc.value, 0);
    EXPECT_EQ(s.History.CommentsFixed.value, 0);
    EXPECT_EQ(s.Contragents.NameShowField.size(), 0u);
    EXPECT_EQ(s.Contragents.RowLookup.Get(), nullptr);
    EXPECT_EQ(s.Pictures.ImageList, nullptr);
    EXPECT_EQ(s.LPUConst.value, 0);
    EXPECT_EQ(s.NodeID, 0);
    struct Colour {
        const char* name;
        TColor value;
        TColor expected;
    };
    const TRepresentation& r = s.Representation;
    // The tags 30 to 34 of the demo node carry the same five values in the same order.
    for (const Colour& c : std::vector<Colour>{{"CommentRequiredColor", r.CommentRequiredColor, 0x0000FFFF},
                                               {"CommentEditableColor", r.CommentEditableColor, 0x00FFFFFF},
                                               {"CommentReadonlyColor", r.CommentReadonlyColor, 0x00F5F5F5},
                                               {"HasCommentColor", r.HasCommentColor, 0x00F5F5F5},
                                               {"HasUnconsideredCommentColor", r.HasUnconsideredCommentColor,
                                                0x0000FFFF}})
        EXPECT_EQ(c.value, c.expected) << c.name;
}

// The event follows every set, also one that keeps the value; without an event a set only stores.
TEST(AgreementSettingsModified, EverySetCallsTheEventWithTheSettings) {
    // No kernel is given, so setting the flag and calling the event must work without one.
    TAgreementSettings s(nullptr, nullptr);
    s.SetModified(true);
    EXPECT_TRUE(s.Modified());
    std::vector<bool> seen;
    s.OnModifiedChanged = [&](TAgreementSettings* sender) {
        EXPECT_EQ(sender, &s);
        // The flag is read inside the handler, so it must be stored before the event is called.
        // Were the event called first, the handler would see the previous values, here true, true,
        // true, false, false.
        seen.push_back(sender->Modified());
    };
    // Five sets must give five calls. An event raised on changes alone would give two, false and
    // true, because the flag is already true when the loop starts.
    for (bool value : {true, true, false, false, true}) s.SetModified(value);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false, true}));
}

TEST(AgreementSettingsCommentFiles, ExistOnlyWithTheTableAndItsThreeFieldsSet) {
    struct Case {
        const char* unset;
        std::function<void(TCommentFiles&)> clear;
    };
    const std::vector<Case> cases = {
        {"nothing", [](TCommentFiles&) {}},
        {"Table", [](TCommentFiles& c) { c.Table.value = 0; }},
        {"CommentFileNameField", [](TCommentFiles& c) { c.CommentFileNameField.value = 0; }},
        {"CommentFileField", [](TCommentFiles& c) { c.CommentFileField.value = 0; }},
        {"EventField", [](TCommentFiles& c) { c.EventField.value = 0; }},
    };
    // Each case starts with all four ids set and clears at most one, so a false result can come
    // from that one alone. The numbers are arbitrary; what matters is that they are not 0.
    for (const Case& c : cases) {
        TAgreementSettings s(nullptr, nullptr);
        s.CommentFiles.Table.value = 41007;
        s.CommentFiles.CommentFileNameField.value = 2;
        s.CommentFiles.CommentFileField.value = 3;
        s.CommentFiles.EventField.value = 4;
        c.clear(s.CommentFiles);
        // The name is wrapped in a std::string because comparing two const char pointers would
        // compare addresses.
        EXPECT_EQ(s.CommentFilesExist(), std::string(c.unset) == "nothing") << c.unset << " unset";
    }
}

}  // namespace
}  // namespace agreement
