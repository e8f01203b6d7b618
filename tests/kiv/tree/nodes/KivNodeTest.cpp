/*
 * Tests the tree node's whole behaviour: reading records, loading children, renaming, moving,
 * permissions, hints and drawing. Most tests build a module on a double and take a root from it;
 * the recording double returns one prepared reply, while the fake tree keeps nodes and answers as
 * a server would. Requests gather in the double's sent list, which is cleared just before a step
 * so that only that step's traffic is compared. Codes() shows the traffic as code:node pairs and
 * Describe() shows a body as tag:bytes. Node ids are doubles, so ids in bodies appear as eight
 * little-endian bytes.
 */
#include "kiv/tree/nodes/KivNode.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../TreeNodeFixture.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv::test {
namespace {

// Keeps the order of the children, which the reload and move tests depend on. Count() does not
// load anything, so a node whose children were dropped gives an empty list.
std::vector<double> Ids(const TKivNode& node) {
    std::vector<double> ids;
    for (int i = 0; i < node.Count(); ++i) ids.push_back(node.Child(i)->ID);
    return ids;
}

// Closes every modal box that opens while it lives, keeping their texts.
class TBoxCloser {
public:
    // A modal box blocks its caller in a nested event loop. The timer fires inside that loop, so
    // the closer must exist before the call that opens the box.
    TBoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                // A message box's text, or the error box's instruction.
                QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
                if (!label) label = box->findChild<QLabel*>("InstructionLabel");
                // A box with neither label is still recorded, as "?", so an unexpected box makes
                // the comparison of texts fail.
                texts.push_back(label ? label->text().toStdString() : std::string("?"));
                box->close();
            }
        });
        timer_.start(10);
    }
    // Declared before the timer and so destroyed after it: the handler cannot run with the list
    // already gone.
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

class KivNodeTest : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
};

// --- Records

struct RecordCase {
    const char* name;
    // Id 0 makes the node the root, which has another default image.
    double id;
    TItems record;
    std::string expected;
};

// Puts all fields that a record can touch into one string, so a case also fails when a tag changes
// a field it should leave alone. The const_cast is there because GetChildrenTypes() is not const.
std::string Fields(const TKivNode& n) {
    std::string acl;
    for (const TAclEntry& e : n.AclEntrys) acl += std::to_string(static_cast<int>(e.user_id)) + ",";
    std::string inherited;
    for (const TAclEntry& e : n.InheritedAclEntrys) inherited += std::to_string(static_cast<int>(e.user_id)) + ",";
    std::string types;
    for (int32_t t : const_cast<TKivNode&>(n).GetChildrenTypes()) types += std::to_string(t) + ",";
    return "image=" + std::to_string(n.Image) + " text=" + n.Text + " ext=" + n.TextExtended + " acl=" + acl +
           " inh=" + inherited + " sub=" + std::to_string(n.subType) + " types=" + types +
           " locked=" + std::to_string(n.UserIsLocked) + " inactive=" + std::to_string(n.isInactive) +
           " link=" + std::to_string(n.IsSymLink) + " repl=" + std::to_string(static_cast<int>(n.ReplId));
}

// Each entry is 16 bytes: the user id as a double, then eight zero bytes. Acl({1, 2}) is thus 32
// bytes long, a multiple of 16 as the reader demands.
std::vector<uint8_t> Acl(std::initializer_list<double> users) {
    std::vector<uint8_t> bytes;
    for (double u : users) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&u);
        bytes.insert(bytes.end(), p, p + 8);
        bytes.insert(bytes.end(), 8, 0);
    }
    return bytes;
}

TEST_F(KivNodeTest, RecordItemsSetTheFieldsAfterTheResets) {
    // The end of the string when every field is at its reset value. The node starts with a link, a
    // list, ReplId 7 and the inactive flag, so a match shows that they were cleared.
    const std::string none = " ext= acl= inh= sub=0 types= locked=0 inactive=0 link=0 repl=-1";
    // Tag 9 wins over tag 2 in either order, and without both the image is -1, or 1 for id 0. In
    // tag 63 each set bit is a type number: 0x05 sets bits 0 and 2, and 0x80 in the second byte
    // sets 8 + 7 = 15. In tag 28 the inner tag 2 comes twice, 1 and then 3, and the last one
    // stays. Tag 42 loses white space and control characters at both ends.
    const std::vector<RecordCase> cases = {
        {"9 before 2 keeps the explicit image", 5, TItems().Int(9, 5).Int(2, 9), "image=5 text=old" + none},
        {"9 after 2 wins too", 5, TItems().Int(2, 9).Int(9, 5), "image=5 text=old" + none},
        {"2 alone gives the type's image", 5, TItems().Int(2, 9), "image=77 text=old" + none},
        {"neither: -1 for a node", 5, TItems(), "image=-1 text=old" + none},
        {"neither: 1 for the root", 0, TItems(), "image=1 text=old" + none},
        {"5 repeated replaces the list", 5, TItems().Raw(5, Acl({1, 2})).Raw(5, Acl({3})),
         "image=-1 text=old ext= acl=3, inh= sub=0 types= locked=0 inactive=0 link=0 repl=-1"},
        {"17 fills the inherited copy", 5, TItems().Raw(17, Acl({4, 5})),
         "image=-1 text=old ext= acl=4,5, inh=4,5, sub=0 types= locked=0 inactive=0 link=0 repl=-1"},
        {"42 trimmed", 5,
         TItems().Nested(42, TItems().Int(2, 1).Ansi(1, StringTo8bitCP(" \tдоп \x01", 1251))).Ansi(4, "\xcd\xee\xe2"),
         "image=-1 text=Нов ext=доп acl= inh= sub=0 types= locked=0 inactive=0 link=0 repl=-1"},
        {"28: the last sub-type", 5, TItems().Nested(28, TItems().Int(2, 1).Int(3, 9).Int(2, 3)),
         "image=-1 text=old ext= acl= inh= sub=3 types= locked=0 inactive=0 link=0 repl=-1"},
        {"63: bit 0 of byte 0 first", 5, TItems().Raw(63, {0x05, 0x80}),
         "image=-1 text=old ext= acl= inh= sub=0 types=0,2,15, locked=0 inactive=0 link=0 repl=-1"},
        {"52 locks and deactivates", 5, TItems().Bool(52, true),
         "image=-1 text=old ext= acl= inh= sub=0 types= locked=1 inactive=1 link=0 repl=-1"},
        {"66 deactivates", 5, TItems().Empty(66),
         "image=-1 text=old ext= acl= inh= sub=0 types= locked=0 inactive=1 link=0 repl=-1"},
        {"7 and 29", 5, TItems().Dbl(7, 12).Dbl(29, 44),
         "image=-1 text=old ext= acl= inh= sub=0 types= locked=0 inactive=0 link=1 repl=44"},
        {"unknown tags are skipped", 5, TItems().Int(3, 1).Ansi(58, "x").Int(200, 1).Int(9, 8),
         "image=8 text=old" + none},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<TRecordingSync> sync(new TRecordingSync);
        TModule module(sync.Get());
        TKivNode node;
        node.IntfRec = &module.rec;
        node.ID = c.id;
        // Tag 4 is absent from nearly all cases, and "old" has to survive them: the name is not
        // among the fields that are reset.
        node.Text = "old";
        // What the resets clear before every record.
        node.IsSymLink = true;
        node.AclEntrys = {TAclEntry{9, 0, 0}};
        node.ReplId = 7;
        node.isInactive = true;
        // Tag 1 with the node's own id opens the record; the items after it belong to that node.
        sync->reply = TItems().Dbl(1, c.id).Append(c.record).Bytes();
        node.Refresh(false);
        EXPECT_EQ(Fields(node), c.expected);
        ASSERT_EQ(sync->sent.size(), 1u);
        EXPECT_EQ(sync->sent[0].code, 1u);
        EXPECT_EQ(Describe(sync->sent[0].body), "22:48000000") << "the rights and the size";
    }
}

// The record is read to its end before any field is assigned. The valid tags 4 and 9 stand in
// front of the broken tag 5, so a node filled item by item would already show "new" and image 1.
TEST_F(KivNodeTest, ABrokenRecordFailsTheRequestAndLeavesTheNodeAsItWas) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    TKivNode node;
    node.IntfRec = &module.rec;
    node.ID = 5;
    node.Text = "old";
    node.Image = 33;
    // One byte short of a full 16-byte entry.
    std::vector<uint8_t> fifteen(15, 0);
    sync->reply = TItems().Dbl(1, 5).Ansi(4, "new").Int(9, 1).Raw(5, fifteen).Bytes();
    try {
        node.Refresh(false);
        FAIL() << "no error";
    } catch (const TaggedReaderException& e) {
        EXPECT_STREQ(e.what(), "Invalid tag size tag:5 size:15 need-multiple:16");
    }
    EXPECT_EQ(node.Text, "old");
    EXPECT_EQ(node.Image, 33);

    // A reply without a record changes nothing.
    sync->reply = TItems().Int(2, 9).Bytes();
    node.Refresh(false);
    EXPECT_EQ(node.Image, 33);
}

// Tag 10 on a collapsed node drops its children until the next expansion; on an expanded,
// loaded node a recursive refresh reloads them; its absence empties the node for good.
TEST_F(KivNodeTest, TheChildrenTagDecidesWhatHappensToTheChildren) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "a");
    tree->Add(2, 1, "a1");
    tree->Add(3, 1, "a2");
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    TKivNode* a = root->Child(0);
    a->SetExpanded(true);
    ASSERT_EQ(Ids(*a), (std::vector<double>{2, 3}));
    EXPECT_TRUE(a->Expanded());

    // The new child exists only on the server side, so it can reach the node only through the
    // reload.
    tree->Add(4, 1, "a3");
    tree->sent.clear();
    // The node's own record comes first (code 1), and its children tag then leads to the request
    // for the children (code 5).
    a->Refresh(true);
    EXPECT_EQ(tree->Codes(), "1:1 5:1") << "expanded and loaded: reloaded";
    EXPECT_EQ(Ids(*a), (std::vector<double>{2, 3, 4}));

    a->SetExpanded(false);
    tree->sent.clear();
    a->Refresh(true);
    EXPECT_EQ(tree->Codes(), "1:1") << "collapsed: nothing loaded";
    // The children are dropped and not reloaded, to avoid a request for something out of sight;
    // the next expansion fetches them.
    EXPECT_EQ(a->Count(), 0);
    EXPECT_FALSE(a->ChildrenLoaded());
    EXPECT_TRUE(a->HasChildren()) << "the expand box stays";

    // With its last child gone, node 1's record has no tag 10. The node then counts as loaded and
    // empty, so its expand box goes away.
    for (double id : {2.0, 3.0, 4.0}) tree->Remove(id);
    a->Refresh(true);
    EXPECT_TRUE(a->ChildrenLoaded());
    EXPECT_FALSE(a->HasChildren());
}

TEST_F(KivNodeTest, AReloadKeepsTheChildrenItFindsAgainInTheServersOrder) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "a");
    tree->Add(2, 0, "b");
    tree->Add(3, 0, "c");
    tree->Add(11, 1, "a1");
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    root->SetChildrenFilter({0, 9});
    root->ReloadChildren(false);
    TKivNode* a = root->Child(0);
    TKivNode* c = root->Child(2);
    a->SetExpanded(true);
    // Nothing was cleared since the start, so the first entry is the root's own reload. Tag 3
    // holds the filter as two 32-bit integers, 0 and 9.
    EXPECT_EQ(Describe(tree->sent[0].body), "3:0000000009000000") << "the filter goes with request 5";
    EXPECT_EQ(a->ChildrenFilter(), (std::vector<int32_t>{0, 9})) << "children inherit the filter";

    tree->Remove(2);
    tree->Add(4, 0, "d");
    // The order covers the ids of the whole tree; 11 belongs to node 1 and so does not show among
    // the root's children.
    tree->order = {3, 4, 1, 11};
    root->ReloadChildren(true);
    EXPECT_EQ(Ids(*root), (std::vector<double>{3, 4, 1}));
    // Pointers are compared, not ids: a reload must reuse the node objects it finds again, or
    // their expansion and loaded children would be lost.
    EXPECT_EQ(root->Child(0), c);
    EXPECT_EQ(root->Child(2), a);
    EXPECT_TRUE(a->Expanded()) << "a kept child keeps its expansion";
    EXPECT_EQ(root->Child(1)->Text, "d");
    EXPECT_EQ(root->Child(1)->IntfRec, &module.rec);

    tree->order.clear();
    // Leaves only the root on the server side.
    tree->nodes = {{0, {}}};
    root->ReloadChildren(false);
    EXPECT_EQ(root->Count(), 0) << "an empty reply removes every child";
}

TEST_F(KivNodeTest, AFailedExpansionIsLoggedAndShowsTheNodeEmpty) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    auto root = module.Root<TKivNode>();
    sync->error = "нет связи";
    // The exception stays inside SetExpanded here. The node counts as loaded with no children, so
    // expanding it again would not be a retry; ReloadChildren passes the error on.
    root->SetExpanded(true);
    EXPECT_TRUE(root->ChildrenLoaded());
    EXPECT_EQ(root->Count(), 0);
    EXPECT_THROW(root->ReloadChildren(false), std::exception) << "an explicit reload raises";
}

// --- Names

TEST_F(KivNodeTest, NewChildNamesAvoidTheSiblingsNamesCaseSensitively) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    for (const char* name : {"Folder", "Folder (2)", "folder (3)", "Copy Report", "Report", "(2) Report"})
        tree->Add(tree->order.size() + 1, 0, name);
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    // The number goes between left and right and rises until the name is free. "Folder" and
    // "Folder (2)" are taken, but "folder (3)" differs in case, so "Folder (3)" is free. With an
    // empty left part the number comes first: "(2) Report" is taken, which gives "(3) Report". The
    // old name counts as free, so a node can keep its own.
    struct Case {
        std::string left, right, old, expected;
    } cases[] = {
        {"Folder", "", "", "Folder (3)"}, {"folder", "", "", "folder"},       {"Copy", "Report", "", "Copy (2) Report"},
        {"", "Report", "", "(3) Report"}, {"Folder", "", "Folder", "Folder"}, {"New", "", "", "New"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->GenerateNewChildName(c.left, c.right, c.old), c.expected) << c.left << "|" << c.right;
    // The first call loads the children on demand and the others work on the loaded list.
    EXPECT_EQ(tree->Codes(), "5:0") << "the children load once";

    std::string clean;
    // The result says whether forbidden characters were taken out, here the slash and the
    // backslash. Trimming the outer spaces alone gives false, as the second call shows.
    EXPECT_TRUE(TKivNode::CleanUpNameString(" a/b\\c\t", clean));
    EXPECT_EQ(clean, "abc");
    EXPECT_FALSE(TKivNode::CleanUpNameString("  x y ", clean));
    EXPECT_EQ(clean, "x y");
}

TEST_F(KivNodeTest, RenameCleansTheNameMakesItUniqueAndSendsTag4) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "abc");
    tree->Add(2, 0, "old");
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    TKivNode* node = root->Child(1);
    tree->sent.clear();
    {
        TBoxCloser boxes;
        // Cleaning gives "abc", which the sibling already has, so the name becomes "abc (2)". The
        // user is told of the removed characters in a box, which the closer shuts.
        node->SetEditText(0, 0, QStringLiteral("a/b\\c"));
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{kBadNodeNameText}));
    }
    EXPECT_EQ(node->Text, "abc (2)");
    ASSERT_EQ(tree->sent.size(), 1u);
    EXPECT_EQ(tree->sent[0].code, 4u);
    EXPECT_EQ(tree->nodes[2].name, "abc (2)");

    node->Rename("abc (2)");
    EXPECT_EQ(node->Text, "abc (2)") << "its own name is free";
    tree->sent.clear();
    node->Rename("");
    EXPECT_TRUE(tree->sent.empty()) << "an empty edit does nothing";

    // The conversion to the code page comes before the request, so a name that cannot be converted
    // never reaches the server.
    EXPECT_THROW(node->Rename("名前"), EConvertError) << "1251 cannot hold it";
    EXPECT_TRUE(tree->sent.empty());

    tree->refuseModify = "Нет прав";
    // Text changes only after the server has accepted the name; otherwise a refusal would leave
    // the tree showing a name that is not stored.
    EXPECT_THROW(node->Rename("другое"), std::exception);
    EXPECT_EQ(node->Text, "abc (2)") << "a refused rename leaves the node";

    TKivNode* first = root->Child(0);
    EXPECT_TRUE(first->CanEditShow(0, 0));
    EXPECT_FALSE(root->CanEditShow(0, 0)) << "the root has no parent to be renamed in";
}

// --- Moves

TEST_F(KivNodeTest, MovesSendTags3And21AndRefreshTheRightAncestor) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "f");
    tree->Add(2, 0, "g");
    tree->Add(11, 1, "a");
    tree->Add(12, 1, "b");
    tree->Add(13, 1, "c");
    tree->Add(21, 2, "x");
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    TKivNode* f = root->Child(0);
    TKivNode* g = root->Child(1);
    // Both folders and the root are expanded so that the refresh after a move reloads their
    // children and the new order can be read from the nodes.
    f->SetExpanded(true);
    g->SetExpanded(true);
    root->SetExpanded(true);

    tree->sent.clear();
    EXPECT_FALSE(f->Child(0)->MoveUp());
    EXPECT_TRUE(tree->sent.empty()) << "the first child stays";
    EXPECT_FALSE(f->Child(2)->MoveDown());
    EXPECT_TRUE(tree->sent.empty()) << "the last child stays";

    // The result is false although the move is sent, just as for the first child that stays.
    // Callers cannot tell from it whether anything moved.
    EXPECT_FALSE(f->Child(1)->MoveUp());
    ASSERT_FALSE(tree->sent.empty());
    // Tag 21 names the node to stand behind. Node 12 goes in front of 11, the first child, so
    // there is none and the id is 0.
    EXPECT_EQ(Describe(tree->sent[0].body), "21:0000000000000000");
    // Only the first 12 characters are compared, which is the length of these three requests; the
    // refresh may send more for expanded folders.
    EXPECT_EQ(tree->Codes().substr(0, 12), "4:12 1:0 5:0") << "the folder's parent refreshes";
    EXPECT_EQ(Ids(*root->Child(0)), (std::vector<double>{12, 11, 13}));

    f = root->Child(0);
    tree->sent.clear();
    f->Child(0)->MoveDown();
    // The eight bytes are the double 11: moving down means standing behind the sibling that was
    // next.
    EXPECT_EQ(Describe(tree->sent[0].body), "21:0000000000002640") << "after the next sibling (11)";
    EXPECT_EQ(Ids(*root->Child(0)), (std::vector<double>{11, 12, 13}));

    // Into another folder: after x in g.
    f = root->Child(0);
    // The nodes are looked up again after each refresh, so the test does not depend on the old
    // pointers.
    g = root->Child(1);
    tree->sent.clear();
    f->Child(0)->SetPrecedingNodeID(g->Child(0));
    // Tag 3 appears only when the folder changes. It holds the new parent, 2, and tag 21 holds the
    // node to stand behind, 21.
    EXPECT_EQ(Describe(tree->sent[0].body), "3:0000000000000040 21:0000000000003540");
    EXPECT_EQ(tree->sent[1].code, 1u);
    // The refresh starts at the nearest node above both folders, so that the old and the new
    // parent are both brought up to date.
    EXPECT_EQ(tree->sent[1].nodeId, 0) << "the root holds both folders";
    EXPECT_EQ(Ids(*root->Child(1)), (std::vector<double>{21, 11}));

    tree->sent.clear();
    root->SetPrecedingNodeID(nullptr);
    EXPECT_TRUE(tree->sent.empty()) << "the root does not move";
    TKivNode stranger;
    // The stranger has no parent, so there is no folder to move into.
    EXPECT_THROW(root->Child(0)->SetPrecedingNodeID(&stranger), EAssertionFailed);
}

// --- Permissions, actions, hints

TEST_F(KivNodeTest, PermissionsByMaskTypeParentAndLink) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    auto root = module.Root<TKivNode>();
    // Without a parent actions 1 and 2 are refused. With the delete right alone, type 7 is refused
    // action 2 unless the node is a link. Types 9 and 55 lose actions 3 to 5 despite the full
    // mask, and without property pages 4 and 5 are refused. Action 9 is granted in every case,
    // even with mask 0.
    struct Case {
        uint32_t mask;
        int32_t type;
        bool child, link, pages;
        const char* expected;  // actions 1..6 and 9
    } cases[] = {
        {kAll, 0, true, false, true, "1111111"},
        {kAll, 0, false, false, true, "0011111"},
        {0, 0, true, false, true, "0000001"},
        {kAccessDelete, 7, true, false, false, "0000001"},
        {kAccessDelete, 7, true, true, false, "0100001"},
        {kAll, 9, true, false, true, "1100011"},
        {kAll, 55, true, false, true, "1100011"},
        {kAll, 0, true, false, false, "1110011"},
        {kAccessRename, 0, false, false, false, "0000011"},
    };
    for (const Case& c : cases) {
        // The pages belong to the shared module and would otherwise carry over into the next case.
        module.pages.Clear();
        if (c.pages) module.pages.Add("Общие");
        auto* node = new TKivNode();
        node->IntfRec = &module.rec;
        if (c.child) node->SetParent(root.get());
        node->AcsessMask = c.mask;
        node->NodeTypeID = c.type;
        node->IsSymLink = c.link;
        std::string got;
        for (int action : {1, 2, 3, 4, 5, 6, 9}) got += node->CheckPermission(action) ? '1' : '0';
        EXPECT_EQ(got, c.expected) << "mask " << c.mask << " type " << c.type;
        // A node with a parent is freed along with the root; one without has no owner but this
        // loop.
        if (!c.child) delete node;
    }
}

TEST_F(KivNodeTest, DefaultActionOneClickAndHints) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "f");
    tree->Add(2, 0, "t", 9);
    tree->Add(3, 0, "trash", kTrashNodeType);
    tree->Add(31, 3, "deleted", 9);
    tree->Add(11, 1, "inner", 9);
    TModule module(tree.Get());
    TNodeTypeRec* table = module.types.GetByID(9);
    for (int command : {3, 5, 8}) {
        TNodeAction* a = table->Actions->Add();
        a->Command = command;
    }
    // The third action, command 8, becomes the type's default. It is the one command without a
    // title, which the empty hint text later shows.
    table->DefaultAction = table->Actions->Get(2);
    TCommand* open = module.commands.Add();
    open->ID = 3;
    open->Title = "Открыть";
    TCommand* edit = module.commands.Add();
    edit->ID = 5;
    edit->Title = "Редактировать";
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    TKivNode* folder = root->Child(0);
    TKivNode* t = root->Child(1);

    // Gives the hint as text@y, or "-" when no hint may be shown. The cursor rectangle starts at
    // 10 and is 20 high, so its bottom(), the last row inside, is 10 + 20 - 1 = 29.
    auto hint = [](TKivNode* n) {
        bool can = false;
        THintInfo info;
        info.CursorRect = QRect(0, 10, 20, 20);
        n->ShowImageHint(can, info);
        return can ? info.HintStr.toStdString() + "@" + std::to_string(info.HintPos.y()) : std::string("-");
    };
    EXPECT_EQ(t->GetDefaultAction()->Command, 3) << "editNode off: the first action 3";
    EXPECT_EQ(hint(t), "Открыть@29");
    module.rec.UserUiSettings.editNode = true;
    // The chosen action is kept, so a changed user setting has no effect until SetDefaultAction is
    // called. After that 0 chooses anew by the settings, 8 picks that command and -1 means no
    // action.
    EXPECT_EQ(t->GetDefaultAction()->Command, 3) << "cached until tag 16";
    t->SetDefaultAction(0);
    EXPECT_EQ(t->GetDefaultAction()->Command, 5);
    t->SetDefaultAction(8);
    EXPECT_EQ(t->GetDefaultAction()->Command, 8);
    EXPECT_EQ(hint(t), "@29") << "a command without a title entry";
    t->SetDefaultAction(-1);
    EXPECT_EQ(t->GetDefaultAction(), nullptr);
    EXPECT_FALSE(t->IsOneClickAvailable());
    EXPECT_EQ(hint(t), "-");

    // A folder has no action of its own here; one click opens or closes it, and the hint follows
    // its current state.
    EXPECT_TRUE(folder->IsOneClickAvailable());
    EXPECT_EQ(hint(folder), "Развернуть@29");
    folder->SetExpanded(true);
    EXPECT_EQ(hint(folder), "Свернуть@29");

    TKivNode* trash = root->Child(2);
    trash->SetExpanded(true);
    TKivNode* deleted = trash->Child(0);
    // The node does have a default action, so it is its place in the trash that forbids the single
    // click.
    EXPECT_NE(deleted->GetDefaultAction(), nullptr);
    EXPECT_TRUE(deleted->IsInTrash());
    EXPECT_FALSE(deleted->IsOneClickAvailable()) << "nothing in the trash runs on one click";

    t->Style = kStyleDescriptionHint;
    t->Description = "описание";
    // The default action is still switched off by -1, so this hint comes from the description
    // alone.
    EXPECT_EQ(hint(t), "описание@29");

    // Type 3 hides its children from a user without the administrator role.
    folder->NodeTypeID = kAdminOnlyNodeType;
    // The child is still there on the server side; only the answer depends on the role, and it
    // changes at once when the role is set.
    EXPECT_FALSE(folder->HasChildren());
    module.rec.UserUiSettings.adminRole = true;
    EXPECT_TRUE(folder->HasChildren());
}

// --- The tree around the node

TEST_F(KivNodeTest, PathsLinksAndDescendants) {
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "a");
    tree->Add(2, 1, "b");
    tree->Add(3, 2, "c", 9);
    tree->Add(4, 2, "up");
    TModule module(tree.Get());
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    root->Child(0)->SetExpanded(true);
    TKivNode* b = root->Child(0)->Child(0);
    b->SetExpanded(true);
    TKivNode* c = b->Child(0);
    EXPECT_EQ(root->Path(), "/");
    EXPECT_EQ(root->FullName(), "/");
    EXPECT_EQ(c->Path(), "/a/b/");
    EXPECT_EQ(c->FullName(), "/a/b/c");
    EXPECT_EQ(root->Descendant(3), c);
    EXPECT_EQ(root->Descendant(99), nullptr);
    // True when the argument is above this node, not the other way round. A node is not its own
    // ancestor, as id 3 shows.
    EXPECT_TRUE(c->IsAncestor(1.0));
    EXPECT_FALSE(c->IsAncestor(3.0));
    EXPECT_TRUE(c->IsAncestor(root.get()));
    EXPECT_FALSE(c->IsInTrash());

    // A link to its own ancestor neither expands nor collapses.
    TKivNode* up = b->Child(1);
    up->IsSymLink = true;
    // Node 4 lies below node 1 and points back to it. Expanding such a link would repeat the same
    // branch inside itself without end.
    up->SymLinkID = 1;
    tree->sent.clear();
    up->SetExpanded(true);
    EXPECT_FALSE(up->Expanded());
    EXPECT_TRUE(tree->sent.empty());

    // The root stays expanded.
    root->SetExpanded(true);
    root->SetExpanded(false);
    EXPECT_TRUE(root->Expanded());

    // Deleting a node a link points to keeps the link and drops its loaded children.
    tree->Add(5, 0, "link");
    tree->Add(51, 5, "under link");
    root->ReloadChildren(false);
    TKivNode* link = root->Child(1);
    // Expanded while still an ordinary node, so that it has a loaded child before it is turned
    // into a link to node 3.
    link->SetExpanded(true);
    link->IsSymLink = true;
    link->SymLinkID = 3;
    ASSERT_EQ(link->Count(), 1);
    root->DeleteDescendants(3);
    EXPECT_EQ(root->Descendant(3), nullptr);
    EXPECT_EQ(link->Count(), 0);
    // The link is the same object as before: only the target itself is removed from the tree.
    EXPECT_EQ(root->Descendant(5), link);

    // The drag container counts only.
    IDragNodeIDContainer* drag = nullptr;
    ASSERT_EQ(link->QueryInterface(IDragNodeIDContainer::IID, reinterpret_cast<void**>(&drag)), S_OK);
    EXPECT_EQ(drag->GetDragNodeIDs(), (TNodeIDDynArray{5}));
    // Gives back the reference that the successful QueryInterface call took.
    drag->Release();
    void* other = nullptr;
    EXPECT_EQ(link->QueryInterface(ITreeFolder::IID, &other), E_NOINTERFACE);
}

// --- Drawing

TEST_F(KivNodeTest, ImagesAndOverlaysAreDrawnInOrder) {
    ComPtr<TRecordingSync> sync(new TRecordingSync);
    TModule module(sync.Get());
    auto root = module.Root<TKivNode>();
    QPixmap pixmap(200, 40);
    QPainter painter(&pixmap);
    // Clears the record of drawn images first, then returns them as image@x,y in drawing order,
    // since later images lie on top of earlier ones.
    auto draw = [&](TKivNode& n) {
        module.images->drawn.clear();
        n.DrawImage(painter, QRect(5, 10, 16, 21), 0);
        std::string out;
        for (const std::string& d : module.images->drawn) out += (out.empty() ? "" : " ") + d;
        return out;
    };
    auto* node = new TKivNode();
    node->IntfRec = &module.rec;
    node->SetParent(root.get());
    node->Image = 2;
    EXPECT_EQ(draw(*node), "2@5,11") << "a collapsed folder; top = 10 + (21 - 16) / 2 - 1";
    node->Image = 54;
    EXPECT_EQ(draw(*node), "2@5,11");
    node->Image = 7;
    node->UserIsLocked = true;
    node->PinID = 4;
    node->nodeState = 0x101;
    node->subType = 2;
    // Image 29 is drawn twice, for two separate reasons, so the exact sequence with its repeat is
    // compared.
    EXPECT_EQ(draw(*node), "7@5,11 29@5,11 30@5,11 29@5,11 262@5,11");
    node->UserIsLocked = false;
    node->PinID = 0;
    node->nodeState = 0x100;
    node->subType = 5;
    node->IsSymLink = true;
    node->SymLinkID = 0;
    node->ImageSLENA = 66;
    EXPECT_EQ(draw(*node), "7@5,11 40@5,11 66@5,11 3011@5,11") << "a link to the root, the marked state";
    // An exception for one image must not stop the others, or a single bad icon would hide the
    // overlays of the node.
    module.images->failing = {7};
    EXPECT_EQ(draw(*node), "40@5,11 66@5,11 3011@5,11") << "an image that raises: the others still drawn";
    module.images->failing.clear();

    // The caption in the node's style.
    QFont font;
    QColor colour;
    // The colour sits in the low 24 bits with red in the lowest byte, so 0x0000FF gives the red
    // QColor(255, 0, 0).
    node->Style = kStyleBold | kStyleStrikeOut | kStyleColored | 0x0000FF;
    node->AdjustFont(&font, &colour);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(colour, QColor(255, 0, 0));
    node->Style = kStyleItalic | 0x00FF00;
    // The same font is passed again, still bold from before, so AdjustFont has to switch styles
    // off as well as on.
    node->AdjustFont(&font, &colour);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(colour, QColor(Qt::black)) << "the colour counts only with bit 28";
    EXPECT_THROW(node->AdjustFont(nullptr), EAssertionFailed);

    node->Text = "имя";
    node->TextExtended = "ещё";
    EXPECT_EQ(node->GetCaption(), QStringLiteral("имя (ещё)"));
    const int width = node->CaptionWidth(painter);
    const QFont before = painter.font();
    EXPECT_TRUE(node->IsCaptionFitsInRect(painter, QRect(0, 0, width, 16)));
    // The limit is exact: the caption's own width fits, one pixel less does not.
    EXPECT_FALSE(node->IsCaptionFitsInRect(painter, QRect(0, 0, width - 1, 16)));
    node->DrawCaption(painter, QRect(0, 0, 200, 20), gdFocused);
    EXPECT_EQ(painter.font(), before) << "the painter's font is put back";
}

TEST_F(KivNodeTest, TheCopyPlaceholderHasNoChildrenAndTakesNoInsertion) {
    // Records only the registering and unregistering, so that the test can check that the two
    // calls are paired.
    struct TKernel : TKernelDouble {
        std::vector<std::string> calls;
        void RegisterReguestCompletion(IAsyncExecutor*, TReguestCompletionEvent) override {
            calls.push_back("register");
        }
        void UnregisterReguestCompletion(IAsyncExecutor*, TReguestCompletionEvent) override {
            calls.push_back("unregister");
        }
    };
    ComPtr<TKernel> kernel(new TKernel);
    ComPtr<TFakeTree> tree(new TFakeTree);
    tree->Add(1, 0, "f");
    TModule module(tree.Get());
    module.pages.Add("Общие");
    auto root = module.Root<TKivNode>();
    root->ReloadChildren(false);
    ComPtr<TScriptedAsync> paste(new TScriptedAsync);
    // The constructor registers the node for the completion of the paste request; no other call in
    // this test does so.
    auto* copy = new TCopiedKivNode(nullptr, paste.Get(), kernel.Get());
    copy->IntfRec = &module.rec;
    copy->ID = 77;
    copy->AcsessMask = kAll;
    copy->SetParent(root.get());
    EXPECT_EQ(kernel->calls, (std::vector<std::string>{"register"}));
    EXPECT_FALSE(copy->HasChildren());
    // Refused in spite of the full mask and the added page, which would be enough for an ordinary
    // child node.
    EXPECT_FALSE(copy->CheckPermission(3));
    EXPECT_FALSE(copy->CheckPermission(4));
    EXPECT_FALSE(copy->CheckPermission(5));
    EXPECT_TRUE(copy->CheckPermission(1));
    copy->SetExpanded(true);
    EXPECT_FALSE(copy->Expanded());

    // Done: the parent refreshes and its reload frees the placeholder.
    root->SetExpanded(true);
    // The server tree does not know id 77, so the reload drops the placeholder and frees it inside
    // this call. The pointer must not be used afterwards.
    copy->RequestCompletionHandler(paste.Get());
    EXPECT_EQ(Ids(*root), (std::vector<double>{1}));
    // The placeholder has unregistered by the time it is gone; otherwise the kernel could call a
    // freed node on completion.
    EXPECT_EQ(kernel->calls, (std::vector<std::string>{"register", "unregister"}));
}

}  // namespace
}  // namespace kiv::test
