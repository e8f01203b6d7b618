// The folder list of the multi-folder file dialog and the drawing of its nodes: which folders it
// keeps, and which picture and text colour each row gets.
#include "rtl/gui/files/MultiFolderFileDialogTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <filesystem>
#include <fstream>

#include "../../../QtTestApp.h"
#include "../../../support/ScratchFolders.h"
#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

// Painting text and reading the palette need a QApplication, so SetUp obtains it before a test
// body runs. Q and Touch resolve names against the same scratch_, so a file made by Touch("a/x")
// is the one that Q("a/x") names.
class MultiFolderFileDialogTypes : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    QString Q(const std::string& relative) const { return QString::fromStdString(scratch_.Path(relative)); }
    // Parent folders come first because ofstream does not create them and would fail without a
    // sound. The temporary stream closes at the end of its statement, so the file is on disk when
    // Touch returns.
    void Touch(const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(scratch_.Path(relative)).parent_path());
        std::ofstream(scratch_.Path(relative)) << "x";
    }

    test::ScratchFolder scratch_;
};

// Remembers what it was asked to draw.
class RecordingList : public platform::TImageList {
public:
    // The size of 24 is what GetImageSize has to report and what the vertical centring is worked
    // out from.
    RecordingList() : TImageList(24, 24) {}
    // Ten pictures put index 12, used by one case below, out of range.
    int Count() const override { return 10; }
    void Draw(QPainter&, int, int y, int index, bool enabled) const override { drawn.push_back({index, enabled, y}); }
    struct Call {
        int index;
        bool enabled;
        int y;
    };
    // Mutable because Draw is const and still has to append its call.
    mutable std::vector<Call> drawn;
};

TEST_F(MultiFolderFileDialogTypes, TheFolderListMakesMissingFoldersAndLeavesOutWhatCannotBeMade) {
    TLogEnvironment env;
    // The log environment has to be in place before the first Add, so that the failure it logs
    // lands in a file this test can read back.
    env.programPath = scratch_.Path("bin/kiv");
    std::filesystem::create_directories(scratch_.Path("bin"));
    SetLogEnvironment(env);
    // A plain file named blocker makes blocker/inside impossible to create, even for root.
    Touch("blocker");
    TMultiFolderFileList list;
    list.Add(Q("made/with/parents"));
    list.Add(QStringLiteral("Шаблоны"), Q("second"));
    list.Add(7, Q("third"));
    list.Add(9, QStringLiteral("Мои"), Q("fourth"));
    list.Add(Q("blocker/inside"));
    list.Add(TMultiFolderFileItem{3, "copy", Q("fifth")});
    // Six folders are added and five stay. This is an ASSERT because the loop below indexes
    // expected by the list's own count, and a sixth item would read past its end.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_TRUE(QDir(Q("made/with/parents")).exists());
    struct Expected {
        int imageId;
        QString caption;
    };
    // Without an image id the picture is 2, and without a caption the row shows the parent path
    // with its slash: "made/with/parents" gives "made/with/". For "third" the parent is the
    // scratch folder itself.
    const Expected expected[] = {{2, Q("made/with/")}, {2, "Шаблоны"}, {7, Q("") + ""}, {9, "Мои"}, {3, "copy"}};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Items(i)->imageId, expected[i].imageId) << i;
        EXPECT_EQ(list.Items(i)->caption, expected[i].caption) << i;
    }
    std::ifstream in(GetRealLogFileName());
    // The extra parentheses round the first iterator keep this line from being parsed as a
    // function declaration.
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("TMultiFolderFileList.Add Error on ForceDirectories " + scratch_.Path("blocker/inside")),
              std::string::npos)
        << log;
    // Puts an empty environment back, so that later tests do not log into this test's scratch
    // folder.
    SetLogEnvironment({});
}

TEST_F(MultiFolderFileDialogTypes, SetsIgnoreCaseInAnyAlphabetAndExtensionsKeepTheirDot) {
    TFoldedNameSet names;
    for (const char* n : {"sub/Схема", "Lib", "a/b/C"}) names.Add(QString::fromUtf8(n));
    struct Case {
        const char* name;
        bool contained;
    };
    // Whole names are compared: the prefix "Li" does not match "Lib", and a backslash is not taken
    // for the slash in "sub/Схема".
    for (const Case c : {Case{"SUB/СХЕМА", true}, Case{"lib", true}, Case{"A/B/c", true}, Case{"sub\\схема", false},
                         Case{"Li", false}, Case{"", false}})
        EXPECT_EQ(names.Contain(QString::fromUtf8(c.name)), c.contained) << c.name;
    EXPECT_EQ(names.Count(), 3);
    struct Ext {
        const char* name;
        const char* ext;
    };
    // The last dot counts, so "a.tar.gz" gives ".gz", but not a dot before the last slash, as in
    // "dir.d/file". A name that begins with its last dot is all extension, and letter case is
    // kept.
    for (const Ext e : {Ext{"a.lib", ".lib"}, Ext{"a.tar.gz", ".gz"}, Ext{"noext", ""}, Ext{".lib", ".lib"},
                        Ext{"dir.d/file", ""}, Ext{"/p/x.LIB", ".LIB"}})
        EXPECT_EQ(ExtractFileExt(QString::fromUtf8(e.name)), QString::fromUtf8(e.ext)) << e.name;
}

TEST_F(MultiFolderFileDialogTypes, RowsDrawTheirPicturesAndGreyTheDisabledFiles) {
    Touch("a/file.lib");
    Touch("a/grey.lib");
    Touch("a/sub/inner.lib");
    TFoldedNameSet disabled;
    // The set holds the name without its extension and in capitals; it still has to disable
    // a/grey.lib.
    disabled.Add(QStringLiteral("GREY"));
    RecordingList images;
    struct Case {
        int folderImage, fileImage;
        int shownFolder, shownFile;
    };
    // An image id of 0 falls back to picture 2, for the folder as well as the files. Folder
    // picture 12 lies beyond the ten of RecordingList, so the root draws nothing, which -1 stands
    // for.
    for (const Case c : {Case{7, 5, 7, 5}, Case{0, 0, 2, 2}, Case{12, 3, -1, 3}}) {
        TMultiFolderFileItem item{c.folderImage, QStringLiteral("A"), Q("a")};
        TMultiFolderFileRootNode root;
        root.SetFilter(nullptr, &disabled);
        // root is handed the addresses of disabled, images and item. They are declared before it,
        // so they are destroyed after it.
        root.Init(QStringLiteral(".lib"), c.fileImage, &images, &item);
        ASSERT_TRUE(root.HasChildren());
        TMultiFolderFileNode* file = root.Find(Q("a/file.lib"));
        TMultiFolderFileNode* grey = root.Find(Q("a/grey.lib"));
        ASSERT_TRUE(file && grey);
        TMultiFolderFileNode* sub = nullptr;
        // The cast passes over rows of another node type; a/sub is the one child that is a
        // directory.
        for (int i = 0; i < root.Count(); ++i)
            if (auto* n = dynamic_cast<TMultiFolderFileNode*>(root.Items(i)); n && n->IsDirectory()) sub = n;
        ASSERT_TRUE(sub);
        QImage canvas(200, 30, QImage::Format_ARGB32);
        QPainter p(&canvas);
        EXPECT_EQ(root.GetImageSize(p, 0), 24);
        const QRect cell(0, 0, 24, 30);
        // images serves all three cases, so the calls of the case before are dropped first.
        images.drawn.clear();
        // The drawing order root, file, grey, sub is also the order of the expected calls.
        for (TGridNode* n : std::initializer_list<TGridNode*>{&root, file, grey, sub}) n->DrawImage(p, cell, 0);
        std::vector<std::pair<int, bool>> expected;
        if (c.shownFolder >= 0) expected.push_back({c.shownFolder, true});
        // The grey file keeps the file picture but is drawn disabled, and the subfolder gets
        // picture 2 whatever the root's own picture is. Case {12, 3} thus leaves three calls: 3
        // enabled, 3 disabled, 2 enabled.
        expected.insert(expected.end(), {{c.shownFile, true}, {c.shownFile, false}, {2, true}});
        std::vector<std::pair<int, bool>> got;
        for (const auto& call : images.drawn) got.push_back({call.index, call.enabled});
        EXPECT_EQ(got, expected) << "folder image " << c.folderImage << ", file image " << c.fileImage;
        // A 24 high picture in a 30 high cell starts at (30 - 24) / 2 = 3.
        EXPECT_EQ(images.drawn.front().y, 3) << "centred in the row";
    }
}

TEST_F(MultiFolderFileDialogTypes, ADisabledCaptionIsGreyUnlessItsRowIsSelected) {
    Touch("a/grey.lib");
    TFoldedNameSet disabled;
    disabled.Add(QStringLiteral("grey"));
    TMultiFolderFileItem item{2, QStringLiteral("A"), Q("a")};
    TMultiFolderFileRootNode root;
    root.SetFilter(nullptr, &disabled);
    root.Init(QStringLiteral(".lib"), 3, nullptr, &item);
    TMultiFolderFileNode* grey = root.Find(Q("a/grey.lib"));
    ASSERT_TRUE(grey);
    // A disabled file does not count as a file, although it is on disk and has its row.
    EXPECT_FALSE(grey->IsFile());
    const QColor greyText = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    const QColor pen(Qt::black);
    // If both colours were equal, the search below could not tell which one the caption used.
    ASSERT_NE(greyText, pen);
    struct Case {
        TGridDrawState state;
        QColor expected;
    };
    for (const Case c : {Case{0, greyText}, Case{gdSelected, pen}}) {
        QImage canvas(200, 24, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill a stray one could match the
        // expected colour.
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.setPen(pen);
        p.setBrush(Qt::white);
        grey->DrawCaption(p, QRect(0, 0, 200, 24), c.state);
        // Painting is ended before the pixels are read back.
        p.end();
        // Smoothed glyph edges blend with the white ground, so one pixel of the exact text colour
        // is enough.
        bool found = false;
        for (int y = 0; y < canvas.height() && !found; ++y)
            for (int x = 0; x < canvas.width() && !found; ++x) found = canvas.pixelColor(x, y) == c.expected;
        EXPECT_TRUE(found) << "state " << c.state;
    }
}

}  // namespace
}  // namespace kiv
