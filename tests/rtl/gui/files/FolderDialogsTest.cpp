// The folder dialog over a temporary tree: paths of items, selecting a folder by a path written in
// any letter case and with any separators, lazy children and expand buttons, single expand, the
// removal of obsolete new items, and the dialog's keys.
#include "rtl/gui/files/FolderDialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"
#include "../../../support/ScratchFolders.h"

namespace kiv {
namespace {

// Every test runs on its own copy of this small tree, because gtest builds a new fixture object
// for each test. Tests can therefore delete folders or take away rights without touching one
// another.
class FolderDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        // Same and same differ only in letter case, so the tree needs a file system that tells
        // them apart. Where it doesn't, both names give one folder and the exact-name cases cannot
        // hold.
        for (const char* f : {"Alpha/Beta/Gamma", "Alpha/Delta", "Other/Leaf", "Same", "same", "Lone"})
            scratch_.Folder(f);
        std::ofstream(scratch_.Path("Lone/file.txt")) << "x";
    }
    // Only forms a path and creates nothing. A trailing separator in the argument stays in the
    // result, which the expected values rely on, as in Q("Alpha/Beta/").
    QString Q(const std::string& relative = {}) const {
        return QString::fromStdString(relative.empty() ? scratch_.Dir() : scratch_.Path(relative));
    }
    // Gets the item by moving the frame's selection to it, which also opens its ancestors. A path
    // that doesn't exist in full gives the deepest existing ancestor and not null, so a mistyped
    // name in a test shows up as a wrong item.
    TFolderItem* Item(TFolderFrame& frame, const std::string& relative) {
        frame.SetDirectory(Q(relative));
        return dynamic_cast<TFolderItem*>(frame.SelectedNode());
    }

    test::ScratchFolder scratch_;
};

TEST_F(FolderDialogs, ThePathOfAnItemEndsWithTheSeparator) {
    TFolderFrame frame;
    // A frame that was given no roots starts with two: the root of the file system and the user's
    // home folder.
    ASSERT_EQ(frame.RootNode()->Count(), 2);
    EXPECT_EQ(frame.GetItemFullPath(frame.RootNode()->Items(0)), QStringLiteral("/"));
    EXPECT_EQ(frame.GetItemFullPath(frame.RootNode()->Items(1)), QDir::homePath() + "/");
    TFolderItem* gamma = Item(frame, "Alpha/Beta/Gamma");
    ASSERT_TRUE(gamma);
    EXPECT_EQ(frame.GetItemFullPath(gamma), Q("Alpha/Beta/Gamma/"));
    EXPECT_EQ(frame.GetItemFullPath(frame.RootNode()), QString()) << "not an item of the frame";
}

TEST_F(FolderDialogs, SetDirectorySelectsTheDeepestFolderThatExists) {
    const QString base = Q();
    struct Case {
        const char* name;
        QString path;
        QString selected;
    };
    // A path is followed part by part and the walk ends at the first part that isn't found. For
    // Alpha/Nope/Gamma it stays at Alpha, and Gamma is not looked for elsewhere. The lower-case
    // path doesn't exist on disk as written, so it can only be reached by comparing names without
    // regard to case.
    const Case cases[] = {
        {"the usual form", base + "/Alpha/Beta", Q("Alpha/Beta/")},
        {"lower case", base.toLower() + "/alpha/beta/gamma", Q("Alpha/Beta/Gamma/")},
        {"doubled and mixed separators", base + "//Alpha\\\\Beta\\/Gamma//", Q("Alpha/Beta/Gamma/")},
        {"a missing last part", base + "/Alpha/Beta/Nope", Q("Alpha/Beta/")},
        {"a missing middle part", base + "/Alpha/Nope/Gamma", Q("Alpha/")},
        {"an exact name before one in other letters", base + "/same", Q("same/")},
        {"and the other way round", base + "/Same", Q("Same/")},
        {"the root", "/", "/"},
    };
    // One frame serves all the cases, so each starts from the selection the case before it left.
    // Going from same to Same thus also checks a move between two siblings whose names differ only
    // in case.
    TFolderFrame frame;
    for (const Case& c : cases) {
        frame.SetDirectory(c.path);
        EXPECT_EQ(frame.Directory(), c.selected) << c.name;
        // The walk begins at the parent, so whether the selected folder itself is open is left
        // unchecked.
        for (TGridNode* n = frame.SelectedNode() ? frame.SelectedNode()->Parent() : nullptr; n; n = n->Parent())
            EXPECT_TRUE(n->Expanded()) << c.name << ": the ancestors are open";
    }
}

TEST_F(FolderDialogs, ExpandButtonsFollowTheSubFolders) {
    TFolderFrame frame;
    TFolderItem* lone = Item(frame, "Lone");
    ASSERT_TRUE(lone);
    EXPECT_FALSE(lone->HasChildren()) << "a file is no sub-folder";
    // Alpha is looked up among Lone's siblings and not through Item, which would select it. Its
    // children have to be still unlisted for the next checks.
    TFolderItem* alpha = dynamic_cast<TFolderItem*>(frame.FindItem(lone->Parent(), "Alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_FALSE(alpha->Data.ChildrenAdded) << "not listed before it is opened";
    // The button is there although ChildrenAdded is false: it comes from a probe for sub-folders,
    // not from the list of children.
    EXPECT_TRUE(alpha->HasChildren());
    alpha->SetExpanded(true);
    ASSERT_EQ(alpha->Count(), 2);
    EXPECT_EQ(static_cast<TFolderItem*>(alpha->Items(0))->Data.Name, QStringLiteral("Beta")) << "sorted";
    EXPECT_EQ(static_cast<TFolderItem*>(alpha->Items(1))->Data.Name, QStringLiteral("Delta"));

    // The probe saw a sub-folder that is gone when the folder is opened: the button goes.
    TFolderItem* parentOfLeaf = dynamic_cast<TFolderItem*>(frame.FindItem(lone->Parent(), "Other"));
    ASSERT_TRUE(parentOfLeaf);
    EXPECT_TRUE(parentOfLeaf->HasChildren());
    // The order matters: HasChildren has to be asked while Leaf still exists, so that its answer
    // is out of date when Other is opened.
    std::filesystem::remove(scratch_.Path("Other/Leaf"));
    parentOfLeaf->SetExpanded(true);
    EXPECT_FALSE(parentOfLeaf->HasChildren());
    EXPECT_FALSE(parentOfLeaf->Expanded());

    // Lone holds just a file, so opening it lists nothing. As an ordinary item it had no button;
    // as a root it has one all the same.
    frame.SetRoots({Q("Lone")});
    auto* root = dynamic_cast<TFolderItem*>(frame.RootNode()->Items(0));
    ASSERT_TRUE(root);
    root->SetExpanded(true);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_TRUE(root->HasChildren()) << "a root keeps its button";
}

TEST_F(FolderDialogs, AnUnreadableFolderShowsNoChildren) {
    if (geteuid() == 0) GTEST_SKIP() << "every folder is readable to root";
    scratch_.Folder("Locked/Inner");
    // The rights go before the frame is built, so it never sees the folder readable. Locked itself
    // can still be found, since that takes only the rights of its parent.
    std::filesystem::permissions(scratch_.Path("Locked"), std::filesystem::perms::none);
    TFolderFrame frame;
    TFolderItem* locked = Item(frame, "Locked");
    ASSERT_TRUE(locked);
    locked->SetExpanded(true);
    EXPECT_EQ(locked->Count(), 0);
    EXPECT_FALSE(locked->HasChildren());
    // Inner cannot be listed or deleted while Locked has no rights, so they must be back before
    // the tree can be removed.
    std::filesystem::permissions(scratch_.Path("Locked"), std::filesystem::perms::owner_all);
}

TEST_F(FolderDialogs, MovingToAnotherParentClosesTheOldBranch) {
    TFolderFrame frame;
    TFolderItem* gamma = Item(frame, "Alpha/Beta/Gamma");
    ASSERT_TRUE(gamma);
    TGridNode* beta = gamma->Parent();
    TGridNode* alpha = beta->Parent();
    TGridNode* base = alpha->Parent();
    TFolderItem* delta = frame.FindItem(alpha, "Delta");
    ASSERT_TRUE(delta);
    // Gamma and Delta meet at Alpha, so only the part of the old branch below Alpha, here Beta,
    // has to close.
    frame.SelectItem(delta);
    EXPECT_FALSE(beta->Expanded()) << "Gamma's branch closes below the common parent";
    EXPECT_TRUE(alpha->Expanded()) << "the parent of both stays open";
    EXPECT_EQ(frame.SelectedNode(), delta);
    EXPECT_EQ(frame.Directory(), Q("Alpha/Delta/"));
    TFolderItem* other = frame.FindItem(base, "Other");
    ASSERT_TRUE(other);
    // Now the common parent is the base folder, so Alpha closes. Its rows lie above Other, which
    // moves up as they vanish; a selection kept by row number would end up on a different item.
    frame.SelectItem(other);
    EXPECT_FALSE(alpha->Expanded());
    EXPECT_TRUE(base->Expanded());
    EXPECT_EQ(frame.SelectedNode(), other) << "the selection stays on the new item while rows above close";
    EXPECT_TRUE(other->Expanded()) << "the selected folder opens";
    frame.SelectItem(other);
    EXPECT_TRUE(other->Expanded()) << "and is not toggled again";
}

TEST_F(FolderDialogs, NewItemsThatNoLongerLeadAnywhereAreRemoved) {
    TFolderFrame frame;
    TFolderItem* alpha = Item(frame, "Alpha");
    ASSERT_TRUE(alpha);
    // Beta and Delta must be listed first, or the count of three and the sorted place of the new
    // item would mean nothing.
    alpha->SetExpanded(true);
    // The last argument marks the item as new. Charlie exists only in the tree; no folder is made
    // on disk.
    TFolderItem* made = frame.InsertItem(alpha, QStringLiteral("Charlie"), true);
    ASSERT_EQ(alpha->Count(), 3);
    EXPECT_EQ(alpha->IndexOf(made), 1) << "sorted in between Beta and Delta";
    EXPECT_FALSE(made->HasChildren()) << "a new item is not probed";
    TFolderItem* lone = frame.FindItem(alpha->Parent(), "Lone");
    ASSERT_TRUE(lone);
    TFolderItem* inner = frame.InsertItem(lone, QStringLiteral("Новая папка"), true);
    EXPECT_EQ(alpha->Count(), 2) << "the new item under Alpha does not lead to Lone";
    EXPECT_TRUE(lone->HasChildren());
    TFolderItem* deeper = frame.InsertItem(inner, QStringLiteral("Вложенная"), true);
    EXPECT_EQ(lone->Count(), 1) << "an ancestor of the new item stays";
    EXPECT_EQ(inner->Count(), 1);
    EXPECT_EQ(inner->Items(0), deeper);
    // Echo lies under Alpha, so neither new item under Lone is an ancestor of it and the whole
    // chain goes. From here on inner and deeper are no longer in the tree and must not be used.
    frame.InsertItem(alpha, QStringLiteral("Echo"), true);
    EXPECT_EQ(lone->Count(), 0);
    EXPECT_FALSE(lone->HasChildren()) << "a parent left without children loses its button";
}

TEST_F(FolderDialogs, EnterInTheTreeAcceptsTheSelectedFolder) {
    struct Case {
        const char* name;
        std::function<void(TFolderDialog&)> act;
        bool accepted;
    };
    const Case cases[] = {
        {"Enter", [](TFolderDialog& d) { QTest::keyClick(d.Frame(), Qt::Key_Return); }, true},
        {"OK", [](TFolderDialog& d) { d.btnOk->click(); }, true},
        {"Cancel", [](TFolderDialog& d) { d.btnCancel->click(); }, false},
    };
    for (const Case& c : cases) {
        TFolderDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор каталога"));
        dialog.SetDir(Q("Alpha/Beta"));
        bool focused = false;
        // Execute blocks, so the action is queued beforehand and runs inside the dialog's own
        // event loop. The focus is read before the action, which closes the window.
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
            focused = dialog.focusWidget() == dialog.Frame();
            c.act(dialog);
            // If the action didn't close the dialog, this does; otherwise Execute would never
            // return and the test would hang.
            if (dialog.isVisible()) dialog.reject();
        });
        EXPECT_EQ(dialog.Execute(), c.accepted) << c.name;
        EXPECT_TRUE(focused) << c.name << ": the tree has the focus";
        // The folder is the same after Cancel as after OK, so only the result of Execute tells a
        // caller whether it was accepted.
        EXPECT_EQ(dialog.Dir(), Q("Alpha/Beta/")) << c.name;
    }
}

TEST_F(FolderDialogs, LayoutFitsItsCaptions) {
    const auto clipped = test::ClippedAtBothFonts([] { return std::make_unique<TFolderDialog>(); });
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    TFolderDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(316, 330));
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace kiv
