/*
 * Tests the tree node that can ask for its children on behalf of another user, through doubles
 * that record each request and give prepared replies. One double acts as a small server tree for
 * loading and expanding, the other returns a single record for a refresh. The tests compare the
 * request's code, node and decoded body with what the node then holds. They also cover a failed
 * expansion, the place where images are drawn and the assertion on a parent of the wrong kind.
 */
#include "kiv/tree/nodes/IndependedKivNode.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "../../../QtTestApp.h"
#include "../TreeNodeFixture.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv::test {
namespace {

class IndependedKivNodeTest : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
};

// The children are asked for on behalf of the user only with a filter and a user; otherwise the
// request has no body and the view is the caller's own, which the node says.
TEST_F(IndependedKivNodeTest, ChildrenComeOnBehalfOfTheUserOnlyWithFilterAndUser) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "open");
    tree->Add(2, 0, "secret");
    tree->Add(11, 1, "inner");
    // Only node 2 is hidden, so the children received tell the two views apart: 1 alone is the
    // user's view, 1 and 2 the caller's.
    tree->hiddenFromUser = {2};
    TModule module(tree.Get());
    // The body lists tag:bytes, little-endian. For the filter {0, 9} and SetUser(42, 7), tag 2
    // holds the two 32-bit integers 0 and 9, tag 1 the double 42 (bytes 45 40 at the end) and tag
    // 3 the integer 7.
    struct Case {
        std::vector<int32_t> filter;
        double user;
        const char* body;
        std::vector<double> children;
        bool ownView;
    } cases[] = {
        {{0, 9}, 42, "2:0000000009000000 1:0000000000004540 3:07000000", {1}, false},
        {{}, 42, "", {1, 2}, true},
        {{0}, 0, "", {1, 2}, true},
    };
    for (const Case& c : cases) {
        // A new root for each case, so that no filter or user is carried over.
        auto root = module.Root<TIndependedKivNode>();
        root->SetChildrenFilter(c.filter);
        root->SetUser(c.user, 7);
        tree->sent.clear();
        root->ReloadChildren(true);
        ASSERT_EQ(tree->sent.size(), 1u);
        EXPECT_EQ(tree->sent[0].code, 123u);
        EXPECT_EQ(Describe(tree->sent[0].body), c.body);
        std::vector<double> ids;
        for (int i = 0; i < root->Count(); ++i) ids.push_back(root->Child(i)->ID);
        EXPECT_EQ(ids, c.children);
        EXPECT_EQ(root->ShowsOwnView(), c.ownView);
    }

    // Children inherit the user, the rights and the filter.
    auto root = module.Root<TIndependedKivNode>();
    root->SetChildrenFilter({0, 9});
    root->SetUser(42, 7);
    root->ReloadChildren(true);
    tree->sent.clear();
    // Nothing was set on the child itself, so a body equal to the root's can only come from
    // inheritance.
    root->Child(0)->SetExpanded(true);
    ASSERT_EQ(tree->sent.size(), 1u);
    EXPECT_EQ(tree->sent[0].nodeId, 1);
    EXPECT_EQ(Describe(tree->sent[0].body), "2:0000000009000000 1:0000000000004540 3:07000000");
    EXPECT_FALSE(root->Child(0)->ShowsOwnView());
}

TEST_F(IndependedKivNodeTest, TheSmallerRecordAndTheRoomForTheImage) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    module.images->known = {77, 5};
    auto root = module.Root<TIndependedKivNode>();
    auto* node = new TIndependedKivNode();
    node->IntfRec = &module.rec;
    node->ID = 5;
    node->SetParent(root.get());
    // Image -1, where the record names none, still keeps room for 16 pixels; only the explicit
    // image 6, which is not among the known ones, takes none. The 32 bytes of tag 17 make two
    // entries of 16.
    struct Case {
        const char* name;
        TItems record;
        int32_t image, imageSize;
        size_t acl;
        bool locked;
    } cases[] = {
        {"a type whose image is known", TItems().Int(2, 9), 77, 16, 0, false},
        {"an unknown explicit image", TItems().Int(9, 6), 6, 0, 0, false},
        {"a known explicit image", TItems().Int(9, 5), 5, 16, 0, false},
        {"17 fills the one list", TItems().Raw(17, std::vector<uint8_t>(32, 0)), -1, 16, 2, false},
        {"52 locks only", TItems().Bool(52, true), -1, 16, 0, true},
        {"63 to 66 and 28 change nothing",
         TItems()
             .Raw(63, {0xFF})
             .Raw(64, std::vector<uint8_t>(16, 0))
             .Bool(65, false)
             .Empty(66)
             .Nested(28, TItems().Int(2, 1)),
         -1, 16, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case with tag 52 leaves the flag set, and the next one expects it clear. AclEntrys
        // is not cleared here, so the refresh itself has to empty it after the case with tag 17.
        node->UserIsLocked = false;
        sync->reply = TItems().Dbl(1, 5).Append(c.record).Bytes();
        node->Refresh(false);
        EXPECT_EQ(node->Image, c.image);
        EXPECT_EQ(node->ImageSize, c.imageSize);
        EXPECT_EQ(node->AclEntrys.size(), c.acl);
        EXPECT_EQ(node->UserIsLocked, c.locked);
    }
    EXPECT_EQ(sync->sent.back().code, 1u) << "a refresh asks as the current user";
}

TEST_F(IndependedKivNodeTest, AFailedExpansionReachesTheCallerAndCanBeRetried) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "f");
    tree->Add(11, 1, "inner");
    TModule module(tree.Get());
    auto root = module.Root<TIndependedKivNode>();
    root->ReloadChildren(true);
    TIndependedKivNode* f = root->Child(0);
    tree->failChildren = "нет связи";
    // The error passes through SetExpanded and the node stays unloaded but expandable, so the same
    // call can succeed later. TKivNode differs: it swallows the error and counts as loaded.
    EXPECT_THROW(f->SetExpanded(true), std::exception);
    EXPECT_FALSE(f->ChildrenLoaded());
    EXPECT_TRUE(f->HasChildren());
    tree->failChildren.clear();
    f->SetExpanded(true);
    EXPECT_TRUE(f->Expanded());
    EXPECT_EQ(f->Count(), 1);
}

TEST_F(IndependedKivNodeTest, DrawsAtTheTopLeftWithoutFolderSwitchOrSubTypes) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    auto root = module.Root<TIndependedKivNode>();
    auto* node = new TIndependedKivNode();
    node->IntfRec = &module.rec;
    node->SetParent(root.get());
    node->Image = 2;
    node->nodeState = 0x100;
    node->PinID = 3;
    QPixmap pixmap(50, 50);
    QPainter painter(&pixmap);
    node->DrawImage(painter, QRect(4, 10, 16, 21), 0);
    // Images land on the rectangle's own corner, 4,10. TKivNode would centre them vertically and
    // draw at y = 11 for the same rectangle.
    EXPECT_EQ(module.images->drawn, (std::vector<std::string>{"2@4,10", "30@4,10", "3011@4,10"}));

    // Moving under a parent of the other kind fails the node's own assertion.
    TKivNode other;
    auto* stray = new TIndependedKivNode();
    stray->SetParent(&other);
    try {
        stray->SetPrecedingNodeID(nullptr);
        // FAIL() returns from the test and does not throw, so the handler below cannot mistake it
        // for the assertion.
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // The text is checked as well as the type, because it names the method and the number of
        // the assertion that fired.
        EXPECT_NE(std::string(e.what()).find("TIndependedKivNode.SetPrecedingNodeID: 1"), std::string::npos);
    }
}

}  // namespace
}  // namespace kiv::test
