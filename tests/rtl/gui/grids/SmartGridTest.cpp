/*
 * Drives a TSmartGrid with synthetic clicks and keys and checks its sorting, column proportions,
 * footer strip, search and selection through its public state and grabbed pixels. The fixture
 * keeps the data in a plain vector indexed by data row, and the grid reaches it through callbacks.
 * Sorting leaves that vector alone: the grid changes its mapping from displayed rows to data rows,
 * so the checks read values through MapRow. Window and grid are built afresh for each test, shown
 * and focused before the first synthetic event.
 */
#include "rtl/gui/grids/SmartGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <numeric>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

struct SmartFixture : ::testing::Test {
    QApplication& app = testing::App();
    QWidget window;
    // The window is the grid's Qt parent and deletes it, so the fixture has no delete of its own.
    TSmartGrid* grid = new TSmartGrid(&window);
    // Data rows 1..5 (row 0 is the header): the value column 0, the text column 1.
    std::vector<int> values{0, 30, 10, 50, 20, 40};
    std::vector<int> drawnRows;
    std::vector<bool> toldAscending;

    void SetUp() override {
        grid->SetColCount(2);
        grid->SetRowCount(6);
        grid->SetFixedRows(1);
        grid->SetFixedCols(0);
        // The compare gets data rows, not displayed ones, so it can index values directly. It
        // ignores the column, so a sort by column 1 orders the rows by the same numbers.
        grid->OnCompare = [this](TSmartGrid*, int a, int b, int) { return values[a] - values[b]; };
        grid->OnDrawCell = [this](TGrid*, int, int row, QRect, TGridDrawState) { drawnRows.push_back(row); };
        window.resize(420, 300);
        grid->setGeometry(0, 0, 420, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
    }
    // Reads the values in display order, starting at 1 to leave out the header. With 10 sorted to
    // the top, MapRow(1) gives 2 and values[2] is 10.
    std::vector<int> Order() {
        std::vector<int> out;
        for (int r = 1; r < grid->RowCount(); ++r) out.push_back(values[grid->MapRow(r)]);
        return out;
    }
    void ClickHeader(int col, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->CellRect(col, 0).center());
    }
};

TEST_F(SmartFixture, ThreeHeaderClicksSortAndUnsortWithTheHeaderInPlace) {
    grid->MoveCurrent(0, 3, true, true);  // the data row holding 50
    // The three entries are the cycle of one header: ascending, descending, then back to data
    // order. The current row is data row 3, so after the first click it is displayed in row 5 and
    // MapRow must lead back to 3.
    const std::vector<int> expected[] = {{10, 20, 30, 40, 50}, {50, 40, 30, 20, 10}, {30, 10, 50, 20, 40}};
    for (const auto& e : expected) {
        ClickHeader(0);
        EXPECT_EQ(Order(), e);
        EXPECT_EQ(grid->MapRow(0), 0) << "the header row stays";
        EXPECT_EQ(values[grid->MapRow(grid->Row())], 50) << "the current data row stays current";
    }
    EXPECT_TRUE(grid->SortOrder().empty());
    grid->SetSorting(0, true);
    // Earlier paints have already recorded rows here, so the list is emptied to count just the
    // grab below.
    drawnRows.clear();
    grid->viewport()->grab();
    EXPECT_NE(std::find(drawnRows.begin(), drawnRows.end(), 2), drawnRows.end());
    // Two columns by six rows make 12 calls. The header accounts for the two zeros, one for each
    // column.
    EXPECT_EQ(drawnRows.size(), 12u) << "every cell drawn once, with mapped rows";
    EXPECT_EQ(std::count(drawnRows.begin(), drawnRows.end(), 0), 2);
}

TEST_F(SmartFixture, SortKeysShowArrowsAtTheLeftWithTicksForLaterKeys) {
    // Column 1 becomes the first key, so the Ctrl+click on column 0 adds a second one instead of
    // replacing it.
    grid->SetSorting(1, true);
    ClickHeader(0, Qt::ControlModifier);  // the second key
    const QImage shot = grid->viewport()->grab().toImage();
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(std::max(8, QFontMetrics(grid->font()).height()));
    f.setBold(true);
    // The width of the arrow glyph places the tick: it is looked for 2 pixels in from the header's
    // left edge plus this width. The font is rebuilt here, so a change to the font of the sort
    // marks must be repeated in these lines.
    const int arrow = QFontMetrics(f).horizontalAdvance(QStringLiteral("▲"));
    const QColor grey(0x80, 0x80, 0x80);
    const QRect h0 = grid->CellRect(0, 0), h1 = grid->CellRect(1, 0);
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(shot.pixelColor(h0.left() + 2 + arrow, h0.top() + y), grey) << y;
    EXPECT_NE(shot.pixelColor(h0.left() + 2 + arrow, h0.top() + 7), grey);
    EXPECT_NE(shot.pixelColor(h1.left() + 2 + arrow, h1.top() + 5), grey) << "the first key has no tick";
    // The glyph's exact shape depends on the font, so one pixel of the pure grey within the
    // arrow's box is enough.
    bool arrowDrawn = false;
    for (int x = h1.left() + 2; x < h1.left() + 2 + arrow; ++x)
        for (int y = h1.top(); y <= h1.bottom(); ++y) arrowDrawn |= shot.pixelColor(x, y) == grey;
    EXPECT_TRUE(arrowDrawn);
}

TEST_F(SmartFixture, TheExtendedCompareIsToldTheDirectionAndStillNegated) {
    // The handler returns the plain ascending difference whatever direction it is told. The
    // descending result therefore shows that the grid turns the sign itself, and a handler that
    // also did so would cancel it.
    grid->OnCompareEx = [this](TSmartGrid*, int a, int b, int, bool ascent) {
        toldAscending.push_back(ascent);
        return values[a] - values[b];
    };
    grid->SetSorting(0, false);
    EXPECT_EQ(Order(), (std::vector<int>{50, 40, 30, 20, 10}));
    ASSERT_FALSE(toldAscending.empty());
    EXPECT_FALSE(toldAscending.front());
}

TEST_F(SmartFixture, DisabledSortingMovesTheArrowButNotTheRows) {
    grid->SetSorting(0, true);
    grid->DisableSorting();
    EXPECT_TRUE(grid->Sorter().empty());
    ClickHeader(1);
    // The key's flag means descending, while SetSorting's flag means ascending: SetSorting(0,
    // true) below is stored as {0, false}.
    EXPECT_EQ(grid->SortOrder(), (TSortKeys{{1, false}}));
    EXPECT_EQ(Order(), (std::vector<int>{30, 10, 50, 20, 40}));
    // An explicit SetSorting orders the rows again even after DisableSorting.
    grid->SetSorting(0, true);
    EXPECT_EQ(Order(), (std::vector<int>{10, 20, 30, 40, 50}));
    ClickHeader(1, Qt::ControlModifier);
    EXPECT_EQ(grid->SortOrder(), (TSortKeys{{0, false}, {1, false}}));
}

TEST_F(SmartFixture, ProportionsFollowTheClientAndTheUsersDrag) {
    int w = 40;
    grid->UserChangingColWidth(0, w);
    EXPECT_TRUE(grid->ColProportions().empty()) << "no proportions before the first measuring";
    grid->SetColWidths(0, 60);
    grid->SetColWidths(1, 180);
    grid->ModelChanged();
    // This is a reference into the grid, so the checks after the drag see the updated proportions.
    const auto& p = grid->ColProportions();
    ASSERT_EQ(p.size(), 2u);
    // Each width counts with 4 pixels added: 60 + 4 = 64 and 180 + 4 = 184, together 248.
    EXPECT_NEAR(p[0], 64.0 / 248, 1e-12);
    const int client = grid->viewport()->width();
    // The share is cut to whole pixels, less one, and held at the default width or above. For a
    // client 400 wide, 400 * 64 / 248 is 103.2, which gives 102.
    EXPECT_EQ(grid->GetColWidths(0), std::max(int(client * p[0]) - 1, grid->DefaultColWidth()));
    w = client / 2;
    grid->UserChangingColWidth(1, w);  // the last column
    EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-12);
    EXPECT_NEAR(p[1], double(client / 2) / client, 1e-12);

    grid->NoResizibleColumns = {0};
    const int before = grid->GetColWidths(0);
    w = before + 50;
    // The width goes in by reference and the grid may write it back, which is how a refused drag
    // returns to the old width. EnableUserResize below overrides the list of fixed columns.
    grid->UserChangingColWidth(0, w);
    EXPECT_EQ(w, before) << "a fixed column springs back";
    grid->EnableUserResize = true;
    w = before + 50;
    grid->UserChangingColWidth(0, w);
    EXPECT_EQ(w, before + 50);
}

TEST_F(SmartFixture, MeasuresOfZeroLeaveTheHeaderMeasure) {
    // Column 0 measures 0 everywhere and column 1 measures 30 in its header alone. With 4 pixels
    // added they weigh 4 and 34, so the zeros of the data rows do not pull the header's measure
    // down.
    grid->OnMeasureColumn = [](TSmartGrid*, int row, int col) { return col == 0 ? 0 : (row == 0 ? 30 : 0); };
    grid->CalcColumns();
    const auto& p = grid->ColProportions();
    EXPECT_NEAR(p[0], 4.0 / (4 + 34), 1e-12);
    EXPECT_NEAR(p[1], 34.0 / (4 + 34), 1e-12);
}

TEST_F(SmartFixture, AFooterStripIsDrawnBelowAShorterClient) {
    const int height = grid->viewport()->height();
    std::vector<int> footerCols;
    grid->SetOnDrawFooterCell([&](TSmartGrid*, int col, int row, QRect r, TGridDrawState, QPainter& p) {
        footerCols.push_back(col);
        EXPECT_EQ(row, 0);
        // The red fill stays 3 pixels inside the cell, so the lines and the background around it
        // can still be probed.
        p.fillRect(r.adjusted(3, 3, -3, -3), Qt::red);
    });
    QCoreApplication::processEvents();
    EXPECT_LT(grid->viewport()->height(), height);
    EXPECT_EQ(grid->Model().ClientSize().height(), grid->viewport()->height());
    EXPECT_EQ(grid->FooterRect().height(), grid->DefaultRowHeight());
    EXPECT_EQ(grid->FooterRect().top(), grid->viewport()->geometry().bottom() + 1);
    // Processing the events may already have painted the footer, so the columns are collected anew
    // for the grab.
    footerCols.clear();
    // The whole grid is grabbed and not the viewport, since the strip lies below the viewport and
    // FooterRect is in the grid's coordinates.
    const QImage shot = grid->grab().toImage();
    const QRect strip = grid->FooterRect();
    EXPECT_EQ(footerCols, (std::vector<int>{0, 1}));
    EXPECT_EQ(shot.pixelColor(strip.left() + 5, strip.top() + 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(strip.left() + 1, strip.top()), QColor(0x80, 0x80, 0x80)) << "the top line";
    EXPECT_EQ(shot.pixelColor(strip.left() + grid->GetColWidths(0), strip.top() + 5), QColor(0x80, 0x80, 0x80))
        << "the right line";
    EXPECT_EQ(shot.pixelColor(strip.left() + 1, strip.top() + 1), grid->FixedColor());
}

TEST_F(SmartFixture, SoftFixedColumnsCanBeEntered) {
    grid->SetColCount(3);
    grid->SetFixedCols(1);
    grid->MoveCurrent(2, 1, true, true);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->Col(), 1);
    grid->SetSoftFixColumns(true);
    // End takes the current cell off column 1 first, so Home has to travel the whole way to column
    // 0.
    QTest::keyClick(grid, Qt::Key_End);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->Col(), 0);
}

TEST_F(SmartFixture, TheSearchHelperWrapsAndTellsWhenNothingMatches) {
    auto getter = [this](int row, int col) { return col == 0 ? QString::number(values[row]) : QStringLiteral("x"); };
    // Row and column are both the start and the result. The search goes down from row 3 and has to
    // wrap to reach the 30 in row 1.
    int row = 3, col = 0;
    EXPECT_TRUE(TSmartGrid::FindTextHelper(grid, row, col, QStringLiteral("30"), frDown, getter));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0);
    QString alert;
    // The alert runs a modal loop inside FindTextHelper, so the timer must be queued beforehand.
    // It fires within that loop, collects the label texts and rejects the dialog, which lets the
    // call return.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            for (QLabel* l : d->findChildren<QLabel*>()) alert += l->text();
            d->reject();
        }
    });
    EXPECT_FALSE(TSmartGrid::FindTextHelper(grid, row, col, QStringLiteral("99"), 0, getter));
    EXPECT_TRUE(alert.contains(QStringLiteral("Не удается найти \"99\""))) << alert.toStdString();

    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(grid->FindDialog(), nullptr) << "no search without OnFindText";
    grid->OnFindText = [&](TSmartGrid* g, int& r, int& c, const QString& t, TFindOptions o) {
        return TSmartGrid::FindTextHelper(g, r, c, t, o, getter);
    };
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(grid->FindDialog(), nullptr);
    grid->FindDialog()->SetFindText(QStringLiteral("40"));
    grid->DoFind();
    EXPECT_EQ(grid->Row(), 5);
}

TEST_F(SmartFixture, ARightClickInsideTheSelectionKeepsTheCurrentRow) {
    grid->SetOptions(grid->Options() | goRangeSelect);
    grid->MoveCurrent(0, 2, true, true);
    // The rectangle is left, top, right, bottom: columns 0 to 1 and rows 2 to 4. Row 3 is thus
    // inside it and row 5 outside.
    grid->SetSelection({0, 2, 1, 4});
    const int before = grid->Row();
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->CellRect(0, 3).center());
    EXPECT_EQ(grid->Row(), before);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->CellRect(0, 5).center());
    EXPECT_EQ(grid->Row(), 5);
}

}  // namespace
}  // namespace kiv
