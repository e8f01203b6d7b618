// The multi-folder file dialog over temporary trees: which roots, folders and files it shows,
// which it greys, what it preselects and hands back, and the lookup of a file by a name that
// comes from outside.
#include "rtl/gui/files/MultiFolderFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "../../../support/LayoutFit.h"
#include "../../../support/ScratchFolders.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace kiv {
namespace {

// The tests build small trees in a scratch folder, give some of them to the dialog as roots and
// drive it through Execute below. Each test has its own fixture object and so its own tree.
class MultiFolderFileDialog : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }

    QString Q(const std::string& relative) const { return QString::fromStdString(scratch_.Path(relative)); }
    // Creates the folder and returns its path, whereas Q only forms a path that need not exist.
    QString Folder(const std::string& relative) const { return QString::fromStdString(scratch_.Folder(relative)); }
    // Makes the parent folders as needed, so Touch("b/deep/er/w.lib") alone sets up the whole
    // branch.
    void Touch(const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(scratch_.Path(relative)).parent_path());
        std::ofstream(scratch_.Path(relative)) << "x";
    }

    test::ScratchFolder scratch_;
};

// One line per node below the roots, sorted: "caption" for a root, "caption:relative path" for a
// file (" grey" when disabled), "caption:relative path/" for a folder.
QStringList Shown(TGridNode* node, const QString& rootCaption = {}) {
    // The walk hands the root's caption down, because a file node is labelled here by its path
    // relative to the root, which doesn't tell equal names in two roots apart.
    QStringList lines;
    for (int i = 0; i < node->Count(); ++i) {
        TGridNode* child = node->Items(i);
        if (auto* root = dynamic_cast<TMultiFolderFileRootNode*>(child)) {
            lines << root->GetCaption();
            lines << Shown(root, root->GetCaption());
        } else if (auto* file = dynamic_cast<TMultiFolderFileNode*>(child)) {
            if (file->IsDirectory()) {
                lines << rootCaption + ":" + file->RelativePath() + "/";
                lines << Shown(file, rootCaption);
            } else {
                lines << rootCaption + ":" + file->RelativePath() + (file->Disabled() ? " grey" : "");
            }
        }
    }
    // Sorting goes by character code, so "A:Upper.LIB" comes before "A:sub/". It also means that
    // the comparisons say nothing about the order of nodes in the tree itself.
    lines.sort();
    return lines;
}

// What one run of the dialog left behind. The two strings go in as the preselection and come back
// as the choice; shown tells a cancelled dialog from one whose action never ran.
struct Outcome {
    bool result = false;
    bool shown = false;
    QString selectedName, fileName;
};

// Executes the dialog; act runs on it once it shows and closes it.
Outcome Execute(TMultiFolderFileOpenDialog& dialog, const std::function<void(TMultiFolderFileOpenDialog&)>& act,
                const TFoldedNameSet* skip = nullptr, QString selectedName = {}, QString fileName = {},
                TTempPathGroup group = TTempPathGroup::tpDefault) {
    // The strings are this function's own copies, so a run cannot change the caller's values; what
    // the dialog wrote to them is returned in the outcome.
    Outcome run;
    // Queued before the blocking call below and run by the dialog's event loop. A failed ASSERT
    // leaves only this lambda, not the test.
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        run.shown = true;
        act(dialog);
        // Actions that only look at the dialog leave it open. Rejecting it here ends the modal
        // loop, and the result is then false.
        if (dialog.isVisible()) dialog.reject();
    });
    run.result = dialog.Execute(group, QStringLiteral(".lib"), skip, selectedName, fileName);
    run.selectedName = selectedName;
    run.fileName = fileName;
    return run;
}

// Takes a full path and asks the roots in the order they stand in the tree; the first hit wins.
// Null means that no root shows such a node, so callers check before use.
TMultiFolderFileNode* NodeOf(TTreeGrid* tree, const QString& path) {
    for (int i = 0; i < tree->RootNode()->Count(); ++i)
        if (auto* root = dynamic_cast<TMultiFolderFileRootNode*>(tree->RootNode()->Items(i)))
            if (TMultiFolderFileNode* found = root->Find(path)) return found;
    return nullptr;
}

TEST_F(MultiFolderFileDialog, TheFirstRootHidesItsNamesInLaterRootsAndOnlyWantedFilesShow) {
    Touch("a/x.lib");
    Touch("a/sub/y.lib");
    Touch("a/Upper.LIB");
    Touch("a/readme.txt");
    Touch("a/other/doc.txt");
    Touch("b/x.lib");
    Touch("b/z.lib");
    // This is the only file in b/sub and a already has the same relative name, so the file is
    // hidden and the folder, left empty, goes with it.
    Touch("b/sub/y.lib");
    Touch("b/.hidden/h.lib");
    Touch("c/x.lib");
    // Differs from a/sub/y.lib only in letter case and still counts as the same name. With x.lib
    // hidden too, nothing is left of C and its root isn't shown either.
    Touch("c/SUB/Y.lib");
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(QStringLiteral("A"), Q("a"));
    dialog.AddRootFolder(QStringLiteral("B"), Q("b"));
    dialog.AddRootFolder(QStringLiteral("C"), Q("c"));
    QStringList shown;
    const Outcome run = Execute(dialog, [&](TMultiFolderFileOpenDialog& d) {
        shown = Shown(d.Tree()->RootNode());
        EXPECT_FALSE(d.InfoLabel->isVisible());
        EXPECT_TRUE(d.Tree()->isVisible());
    });
    EXPECT_TRUE(run.shown);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(shown, (QStringList{"A", "A:Upper.LIB", "A:sub/", "A:sub/y.lib", "A:x.lib", "B", "B:z.lib"}))
        << "other extensions, hidden folders and hidden names are absent; C holds only hidden names";
    // The nodes are still there after the dialog has closed, so the tree can be examined here.
    TMultiFolderFileNode* upper = NodeOf(dialog.Tree(), Q("a/Upper.LIB"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->GetCaption(), QStringLiteral("Upper")) << "an extension in other letters is still cut";
}

TEST_F(MultiFolderFileDialog, SkipNamesAreGreyEverywhereAndCannotBeChosen) {
    Touch("a/x.lib");
    Touch("a/only/d.lib");
    Touch("b/z.lib");
    // Skip names are relative to a root, carry no extension and match in any letter case: X greys
    // a/x.lib, and only/d greys a/only/d.lib. They apply to every root, so z greys a file in the
    // second one.
    TFoldedNameSet skip;
    skip.Add(QStringLiteral("X"));
    skip.Add(QStringLiteral("only/d"));
    skip.Add(QStringLiteral("z"));
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(QStringLiteral("A"), Q("a"));
    dialog.AddRootFolder(QStringLiteral("B"), Q("b"));
    QStringList shown;
    // Starts as true, so the check below fails if the action stops before it reads the button.
    bool okOnGrey = true;
    const Outcome run = Execute(
        dialog,
        [&](TMultiFolderFileOpenDialog& d) {
            shown = Shown(d.Tree()->RootNode());
            TMultiFolderFileNode* grey = NodeOf(d.Tree(), Q("b/z.lib"));
            ASSERT_TRUE(grey);
            d.Tree()->SetSelectedNode(grey);
            okOnGrey = d.OkButton->isEnabled();
            // The signal is emitted directly instead of sending mouse events, so only the dialog's
            // reaction to it is tested. The dialog stays open and the helper rejects it, which
            // gives the false result.
            emit d.Tree()->DblClick();
            EXPECT_TRUE(d.isVisible()) << "a double click on a grey file does nothing";
        },
        &skip);
    EXPECT_EQ(shown, (QStringList{"A", "A:only/", "A:only/d.lib grey", "A:x.lib grey", "B", "B:z.lib grey"}))
        << "a folder of disabled files stays, greyed";
    EXPECT_FALSE(okOnGrey);
    EXPECT_FALSE(run.result);
}

TEST_F(MultiFolderFileDialog, TheChosenFileComesBackWithItsNameBelowTheRoot) {
    Touch("a/x.lib");
    Touch("b/deep/er/w.lib");
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(Q("a"));
    dialog.AddRootFolder(Q("b"));
    struct Case {
        std::string file;
        QString selectedName;
        bool byDoubleClick;
    };
    // Both cases run on the same dialog, so it must work when executed again. For b/deep/er/w.lib
    // the name that comes back is deep/er/w: the root's path and the extension are cut off.
    for (const Case& c : {Case{"a/x.lib", "x", false}, Case{"b/deep/er/w.lib", "deep/er/w", true}}) {
        bool okEnabled = false;
        const Outcome run = Execute(dialog, [&](TMultiFolderFileOpenDialog& d) {
            TMultiFolderFileNode* node = NodeOf(d.Tree(), Q(c.file));
            ASSERT_TRUE(node);
            node->Select();
            okEnabled = d.OkButton->isEnabled();
            if (c.byDoubleClick)
                emit d.Tree()->DblClick();
            else
                d.OkButton->click();
        });
        EXPECT_TRUE(okEnabled) << c.file;
        EXPECT_TRUE(run.result) << c.file;
        EXPECT_EQ(run.fileName, Q(c.file));
        EXPECT_EQ(run.selectedName, c.selectedName);
    }
    // Here the strings name a file that isn't in any root, so nothing is preselected; after Cancel
    // they must still hold what the caller put in.
    const Outcome cancelled = Execute(
        dialog, [](TMultiFolderFileOpenDialog& d) { d.CancelButton->click(); }, nullptr, QStringLiteral("kept"),
        QStringLiteral("/kept.lib"));
    EXPECT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.selectedName, QStringLiteral("kept")) << "cancel keeps both strings";
    EXPECT_EQ(cancelled.fileName, QStringLiteral("/kept.lib"));
}

TEST_F(MultiFolderFileDialog, PreselectionByPathOrByNameBelowARoot) {
    Touch("a/x.lib");
    Touch("b/sub/y.lib");
    Touch("b/sub2/y.lib");
    Touch("b2/w.lib");
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(Q("a"));
    // b2 comes before b, and its path begins with the whole path of b. A root therefore has to
    // match up to a separator; comparing only leading characters would take b2/w.lib for a file of
    // b.
    dialog.AddRootFolder(Q("b2"));
    dialog.AddRootFolder(Q("b"));
    struct Case {
        const char* name;
        QString selectedName, fileName;
        QString expected;  // the selected file, empty: none
    };
    // The file name is a full path with extension, the selected name is relative to a root and has
    // none. For sub/y the first root, a, has no such file and the search goes on to b.
    const Case cases[] = {
        {"a full path inside a root", {}, Q("b/sub2/y.lib"), Q("b/sub2/y.lib")},
        {"the path in other letters", {}, Q("b/SUB/Y.LIB"), Q("b/sub/y.lib")},
        {"a folder's path selects nothing", {}, Q("b/sub"), {}},
        {"a name below some root", QStringLiteral("sub/y"), {}, Q("b/sub/y.lib")},
        {"a root whose name begins like another's", {}, Q("b2/w.lib"), Q("b2/w.lib")},
        {"a name in no root", QStringLiteral("none"), {}, {}},
    };
    for (const Case& c : cases) {
        QString selected;
        bool okEnabled = true;
        Execute(
            dialog,
            [&](TMultiFolderFileOpenDialog& d) {
                auto* node = dynamic_cast<TMultiFolderFileNode*>(d.Tree()->SelectedNode());
                // Only a file is noted, so a selected folder counts as no selection.
                if (node && !node->IsDirectory()) selected = node->FilePath();
                okEnabled = d.OkButton->isEnabled();
            },
            nullptr, c.selectedName, c.fileName);
        EXPECT_EQ(selected, c.expected) << c.name;
        // OK has to follow the preselection: enabled with a file and disabled without one, before
        // the user has touched the tree.
        EXPECT_EQ(okEnabled, !c.expected.isEmpty()) << c.name;
    }
}

TEST_F(MultiFolderFileDialog, WithoutAnyFileTheNoticeReplacesTheTree) {
    Folder("empty");
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(Q("empty"));
    struct Case {
        TTempPathGroup group;
        // The notice up to and including the opening quote; the path and the closing quote are
        // added below.
        QString start;
    };
    const Case cases[] = {
        {TTempPathGroup::tpSchemeLibs,
         "Библиотеки не найдены!\r\n\r\nОтсутствуют файлы с библиотеками примитивов\r\nпо пути расположения "
         "пользовательских библиотек:\r\n'"},
        {TTempPathGroup::tpSchemeTemplates,
         "Шаблоны схем не найдены!\r\n\r\nОтсутствуют файлы с шаблонами схем\r\nпо пути расположения "
         "пользовательских шаблонов схем:\r\n'"},
        {TTempPathGroup::tpDefault, {}},
    };
    for (const Case& c : cases) {
        QString text;
        // Each flag starts at the opposite of what is expected, so an action that never ran cannot
        // pass.
        bool labelShown = false, treeShown = true, okShown = true;
        const Outcome run = Execute(
            dialog,
            [&](TMultiFolderFileOpenDialog& d) {
                text = d.InfoLabel->text();
                labelShown = d.InfoLabel->isVisible();
                treeShown = d.Tree()->isVisible();
                okShown = d.OkButton->isVisible();
            },
            nullptr, {}, {}, c.group);
        // The path in the notice belongs to the group passed to Execute, not to the root folder
        // that was searched. The default group has no text of its own, so the label shows empty
        // while the tree and the OK button still disappear.
        const QString expected =
            c.start.isEmpty() ? QString() : c.start + QString::fromStdString(GetGroupPath(c.group)) + "'";
        EXPECT_EQ(text, expected);
        EXPECT_TRUE(labelShown);
        EXPECT_FALSE(treeShown);
        EXPECT_FALSE(okShown);
        EXPECT_FALSE(run.result);
    }
    TMultiFolderFileOpenDialog none;
    QString s, f;
    // No action is queued here: if a window did open, nothing would close it and the test would
    // hang.
    EXPECT_FALSE(none.Execute(TTempPathGroup::tpSchemeLibs, QStringLiteral(".lib"), nullptr, s, f))
        << "no folders: false at once, no window";
}

TEST_F(MultiFolderFileDialog, ALinkBackUpTheTreeEndsTheListingAndTheSearch) {
    Touch("a/x.lib");
    // Followed blindly, loop would show x.lib again as loop/x.lib, then loop/loop/x.lib, and so on
    // without end.
    std::filesystem::create_directory_symlink(scratch_.Path("a"), scratch_.Path("a/loop"));
    TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(QStringLiteral("A"), Q("a"));
    QStringList shown;
    Execute(dialog, [&](TMultiFolderFileOpenDialog& d) { shown = Shown(d.Tree()->RootNode()); });
    EXPECT_EQ(shown, (QStringList{"A", "A:x.lib"}));
    QString path;
    // A name that doesn't exist forces the search through the whole tree, link included. A name
    // that exists could be found before the link is reached.
    EXPECT_FALSE(FindMultiFolderFile({{2, "A", Q("a")}}, QStringLiteral("missing"), QStringLiteral(".lib"), path));
}

TEST_F(MultiFolderFileDialog, FindTriesTheRelativeNameThenSearchesFromTheLastRoot) {
    Touch("r1/sub/name.lib");
    Touch("r1/x/name2.lib");
    Touch("r2/y/z/name2.lib");
    Touch("r2/.hidden/name3.lib");
    Touch("r1/sub/only1.lib");
    // The file really exists next to the roots, so the cases that lead to it fail because it is
    // outside them and not because it is absent.
    Touch("outside/secret.lib");
    const std::vector<TMultiFolderFileItem> roots = {{2, "r1", Q("r1")}, {2, "r2", Q("r2")}};
    struct Case {
        QString name;
        QString found;  // empty: not found
    };
    // When the relative name fits no root, its last part is searched for in their sub-folders.
    // other/name2 has no direct match, name2.lib lies in both roots, and r2 wins as the last one;
    // only1 isn't in r2, so the search goes back to r1. In sub/../../outside/secret the first ..
    // returns to r1 and the second leaves it.
    const Case cases[] = {
        {"sub/name", Q("r1/sub/name.lib")},
        {"sub\\name", Q("r1/sub/name.lib")},
        {"other/name2", Q("r2/y/z/name2.lib")},
        {"only1", Q("r1/sub/only1.lib")},
        {"name3", {}},
        {"../outside/secret", {}},
        {"sub/../../outside/secret", {}},
        {Q("outside/secret"), {}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        QString path;
        EXPECT_EQ(FindMultiFolderFile(roots, c.name, QStringLiteral(".lib"), path), !c.found.isEmpty())
            << c.name.toStdString();
        // The path is compared only after a success; what it holds after a failed search isn't
        // checked.
        if (!c.found.isEmpty()) {
            EXPECT_EQ(path, c.found) << c.name.toStdString();
        }
    }
    EXPECT_EQ(GetMultiFolderFile(roots, QStringLiteral("sub/name"), QStringLiteral(".lib")), Q("r1/sub/name.lib"));
    // This variant returns the path and reports failure by an exception, whose text gives the name
    // with the extension added.
    try {
        GetMultiFolderFile(roots, QStringLiteral("nope"), QStringLiteral(".lib"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Файл \"nope.lib\" не найден");
    }
}

TEST_F(MultiFolderFileDialog, TheDeepSearchStopsAtThirtyTwoLevels) {
    // The files lie at r/d1/.../d32/at32.lib and one folder deeper. Neither is directly in r, so
    // both lookups depend on the deep search, and the limit falls exactly between them: 32 folders
    // below the root are entered, the 33rd is not.
    std::string deep = "r";
    for (int i = 1; i <= 33; ++i) {
        deep += "/d" + std::to_string(i);
        if (i == 32) Touch(deep + "/at32.lib");
        if (i == 33) Touch(deep + "/at33.lib");
    }
    const std::vector<TMultiFolderFileItem> roots = {{2, "r", Q("r")}};
    QString path;
    EXPECT_TRUE(FindMultiFolderFile(roots, QStringLiteral("at32"), QStringLiteral(".lib"), path));
    EXPECT_FALSE(FindMultiFolderFile(roots, QStringLiteral("at33"), QStringLiteral(".lib"), path));
}

// The kernel's image lists: one of 24 pixels, asked for by size.
class TImagesKernel : public test::TKernelDouble {
public:
    // A QObject as well, because GetImageList hands the list out through a QObject pointer.
    class TList : public QObject, public platform::TImageList {
    public:
        TList() : TImageList(24, 24) {}
    };
    TList list;
    std::vector<TImageSize> asked;
    // Notes each request, so that the test can check both the size and the number of calls. The
    // list stays a member of the kernel, which must therefore outlive any dialog that uses it.
    void GetImageList(QObject*& imageList, TImageSize size) override {
        asked.push_back(size);
        imageList = &list;
    }
};

TEST_F(MultiFolderFileDialog, RowsAreAsHighAsTheKernelsPicturesAndTwoPixels) {
    Touch("a/x.lib");
    ComPtr<TImagesKernel> kernel(new TImagesKernel);
    ComPtr<IKivoraKernel> saved = QuorvelKernel;
    // The kernel is global, so the one in place before is kept and put back at the end; otherwise
    // later tests would run with this double.
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    {
        // The inner block destroys the dialog while the double is still the current kernel and its
        // list exists.
        TMultiFolderFileOpenDialog dialog;
        dialog.SetFileExt(QStringLiteral(".lib"));
        dialog.AddRootFolder(Q("a"));
        int height = 0;
        Execute(dialog, [&](TMultiFolderFileOpenDialog& d) { height = d.Tree()->Model().DefaultRowHeight(); });
        // The pictures are 24 pixels high and two are added, which gives 26. The height is read by
        // the action, while the dialog is open.
        EXPECT_EQ(height, 26) << "kept while the dialog shows";
        EXPECT_EQ(kernel->asked, std::vector<TImageSize>{size24x24});
    }
    QuorvelKernel = saved;
}

TEST_F(MultiFolderFileDialog, LayoutFitsItsCaptions) {
    Touch("a/x.lib");
    // The helper needs a way to make dialogs, not a finished one, so it gets a function. Each
    // dialog has a root with one file.
    const auto clipped = test::ClippedAtBothFonts([this] {
        auto dialog = std::make_unique<TMultiFolderFileOpenDialog>();
        dialog->AddRootFolder(Q("a"));
        return dialog;
    });
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    TMultiFolderFileOpenDialog dialog;
    dialog.show();
    // This dialog has no roots and is shown without Execute, so the size is the one it is built
    // with.
    EXPECT_EQ(dialog.size(), QSize(512, 512));
    EXPECT_EQ(dialog.OkButton->text(), QStringLiteral("Выбрать"));
    EXPECT_EQ(dialog.CancelButton->text(), QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace kiv
