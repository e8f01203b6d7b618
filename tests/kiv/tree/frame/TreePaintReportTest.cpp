/*
 * Checks the one log line written at a tree grid's first painting by comparing what it says with
 * the pixels of the grabbed window. The fixture arms the report, shows a small tree in a main
 * window and runs events until the line is in the log. Helpers split the line into key=value words
 * and rectangles, which the tests hold against widget geometry and pixel counts. The kernel and
 * the terminate hook are process-wide, so they are set before and cleared after each test.
 */
#include "kiv/tree/frame/TreePaintReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <map>
#include <sstream>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/gui/support/TreeFixture.h"
#include "../../../rtl/tools/TempLog.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// Stands for the metadata tree's window: a tree grid of a root with three children.
class TPaintTreeForm : public TTopLevelForm {
    Q_OBJECT
public:
    // The root is expanded before the grid gets it, so four rows can show. Items(1) is the second
    // child and, with the root in row 0, stands in row 2.
    explicit TPaintTreeForm(QWidget* owner) : TTopLevelForm(owner, nullptr, true) {
        SetCaption("Дерево");
        auto* layout = new QVBoxLayout(this);
        grid = new TTreeGrid(this);
        layout->addWidget(grid);
        testing::Grow(root.get(), "узел", 3, 1);
        root->SetExpanded(true);
        grid->SetRootNode(root.get());
        grid->SetSelectedNode(root->Items(1));
    }
    // Members are destroyed before QWidget deletes the child grid, so without this the grid would
    // for a moment point to freed nodes.
    ~TPaintTreeForm() override { grid->SetRootNode(nullptr); }
    std::unique_ptr<TGridNode> root{testing::MakeNode("корень")};
    TTreeGrid* grid = nullptr;
};

namespace {

// The line's "key=value" words; a key that repeats keeps every value.
std::multimap<std::string, std::string> Words(const std::string& line) {
    std::multimap<std::string, std::string> words;
    std::istringstream in(line);
    // Words without '=', such as "DEBUG", are dropped. The split is on white space, so a value
    // with a space in it would be cut short.
    for (std::string w; in >> w;)
        if (auto eq = w.find('='); eq != std::string::npos) words.emplace(w.substr(0, eq), w.substr(eq + 1));
    return words;
}

QRect ParseRect(const std::string& text) {
    int x = 0, y = 0, w = 0, h = 0;
    // All four numbers must be read: "10,20,30,40" gives 30 by 40 pixels at 10,20, while "none"
    // gives a null rectangle.
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4 ? QRect(x, y, w, h) : QRect();
}

int CountPixels(const QImage& image, const QRect& r, const std::function<bool(QRgb)>& match) {
    int n = 0;
    // bottom() and right() are the last pixels inside a QRect, hence the inclusive bounds; an
    // empty rectangle counts 0.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

class TreePaintReport : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        TreeWindowClassName = TPaintTreeForm::staticMetaObject.className();
        kernel_ = test::MakeKernelDouble();
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
        SetTerminateHook([](const char*) {});
    }
    void TearDown() override {
        for (TMainForm* w : MainWindows()) delete w;
        SetTerminateHook({});
        QuorvelKernel = nullptr;
    }
    // The tree form in a main window, shown, and its events run until the report was written
    // (or a bounded number of rounds passed).
    TPaintTreeForm* ShowTree() {
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TPaintTreeForm>();
        // Must come before Show(), or the first painting could pass unreported.
        ReportFirstTreePaint(form->grid);
        form->Show();
        form->window()->resize(800, 600);
        // With the debug level off no line ends the loop early and all 200 rounds run, so a line
        // written by mistake has time to appear.
        for (int i = 0; i < 200 && Report().empty(); ++i) QApplication::processEvents();
        return form;
    }
    std::string Report() const {
        const std::string log = test::TempLog::Read(log_.LogFolder() + "Kiv.log");
        const auto at = log.find("DEBUG tree painted: ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find("\r\n", at) - at);
    }

    test::TempLog log_;
    ComPtr<test::TKernelDouble> kernel_;
};

TEST_F(TreePaintReport, ThePlacesItNamesHoldWhatItSays) {
    SetDebugLog(true);
    TPaintTreeForm* form = ShowTree();
    const std::string line = Report();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find("DEBUG tree painted: "), 0u);
    const auto words = Words(line);
    auto* window = qobject_cast<TMainForm*>(form->window());
    ASSERT_NE(window, nullptr);
    const QImage image = window->grab().toImage();

    // The pinned tree tab at the strip's left, its caption drawn.
    const QRect strip = ParseRect(words.find("strip")->second);
    const QRect tab = ParseRect(words.find("tab")->second);
    EXPECT_EQ(words.find("pinned")->second, "1");
    EXPECT_EQ(tab.left(), strip.left());
    EXPECT_EQ(tab, window->Tabs()->tabRect(0).translated(window->Tabs()->pos()));
    // Two pixels in from the left edge is taken as plain tab background. Caption pixels are those
    // more than 60 grey levels darker: below 180 for a background of 240.
    const QRgb tabBack = image.pixel(tab.left() + 2, tab.center().y());
    EXPECT_GT(CountPixels(image, tab, [&](QRgb p) { return qGray(p) + 60 < qGray(tabBack); }), 10);

    // Root and its three children: caption pixels in each row, none in the band below.
    ASSERT_EQ(words.find("rows")->second, "4");
    const QColor background(QString::fromStdString(words.find("background")->second));
    EXPECT_EQ(background, form->grid->Color());
    std::vector<QRect> rows;
    // Equal keys keep their insertion order in a multimap, so the rows stay in the order of the
    // line.
    for (auto [it, end] = words.equal_range("row"); it != end; ++it) rows.push_back(ParseRect(it->second));
    ASSERT_EQ(rows.size(), 4u);
    const QRect current = ParseRect(words.find("current")->second);
    for (const QRect& row : rows) {
        EXPECT_TRUE(image.rect().contains(row));
        // The current row's fill differs from the background and would pass the count without any
        // caption.
        if (row == current) continue;
        EXPECT_GT(CountPixels(image, row, [&](QRgb p) { return QColor(p) != background; }), 10) << row.y();
    }
    EXPECT_LT(rows[0].bottom(), rows[1].top());
    const QRect below = ParseRect(words.find("below")->second);
    // An empty band would count 0 pixels below and pass without a look at the image.
    ASSERT_FALSE(below.isEmpty());
    EXPECT_GT(below.top(), rows.back().bottom());
    EXPECT_EQ(CountPixels(image, below, [&](QRgb p) { return QColor(p) != background; }), 0);

    // The current row is the second one, filled in the logged colour.
    EXPECT_EQ(current, rows[2]);
    const QColor colour(QString::fromStdString(words.find("color")->second));
    EXPECT_NE(colour, background);
    EXPECT_GT(CountPixels(image, current, [&](QRgb p) { return QColor(p) == colour; }),
              current.width() * current.height() / 2);

    // The window's place on the screen.
    EXPECT_EQ(ParseRect(words.find("window")->second), QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    // Once only.
    form->grid->viewport()->repaint();
    QApplication::processEvents();
    const std::string all = test::TempLog::Read(log_.LogFolder() + "Kiv.log");
    // The search goes on one character past the first hit, so it finds only a second line.
    EXPECT_EQ(all.find("tree painted", all.find("tree painted") + 1), std::string::npos);
}

TEST_F(TreePaintReport, NothingWhileTheDebugLevelIsOff) {
    ShowTree();
    EXPECT_EQ(Report(), "");
    // Report() looks for the debug prefix; the bare text also catches a line logged at another
    // level.
    EXPECT_TRUE(test::TempLog::Read(log_.LogFolder() + "Kiv.log").find("tree painted") == std::string::npos);
}

TEST_F(TreePaintReport, OutsideAMainWindowTheStripAndTabAreNone) {
    TTreeGrid grid;
    std::unique_ptr<TGridNode> root{testing::MakeNode("корень")};
    grid.SetRootNode(root.get());
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    const auto words = Words(TreePaintLine(grid));
    EXPECT_EQ(words.find("strip")->second, "none");
    EXPECT_EQ(words.find("tab")->second, "none");
    EXPECT_EQ(words.count("pinned"), 0u);
    EXPECT_EQ(words.find("rows")->second, "1");
    // root is declared after grid and so destroyed first; the grid has to let go of it here.
    grid.SetRootNode(nullptr);
}

}  // namespace
}  // namespace kiv

#include "TreePaintReportTest.moc"
