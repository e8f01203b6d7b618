/*
 * Drives a real grid widget and compares its recorded draw calls and single pixels of its
 * screenshots with geometry worked out by hand. TestGrid overrides the drawing and
 * cell-information hooks: a paint calls them, and they record into drawn or ask the test's
 * lambdas. A typical test sets those lambdas, calls Show so that activation and focus are settled,
 * takes a Shot, then reads drawn and the image. Expected positions build on the default cell of 64
 * by 18 pixels plus a one-pixel line, so changing those defaults moves many of the numbers here.
 */
#include "rtl/gui/grids/GridsKx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/TestPaths.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using kiv::testing::App;

// A grid that records every DrawCell call and answers the hooks from the test.
class TestGrid : public TGenericGrid {
public:
    using TGenericGrid::ColCount;
    using TGenericGrid::DrawCellStyle;
    using TGenericGrid::FGridState;
    using TGenericGrid::FixedCols;
    using TGenericGrid::FMoveIndex;
    using TGenericGrid::FMovePos;
    using TGenericGrid::FSizingPos;
    using TGenericGrid::GetColWidths;
    using TGenericGrid::Options;
    using TGenericGrid::SetColCount;
    using TGenericGrid::SetColWidths;
    using TGenericGrid::SetDrawCellStyle;
    using TGenericGrid::SetFixedCols;
    using TGenericGrid::SetFixedRows;
    using TGenericGrid::SetOptions;
    using TGenericGrid::SetRowCount;
    using TGenericGrid::SetScrollBars;

    struct Drawn {
        int col, row;
        QRect rect;
        TGridDrawState state;
    };
    std::vector<Drawn> drawn;
    // Hooks a test may replace. With info unset the base class answers; with paint unset the cell
    // keeps what the grid itself painted around the DrawCell call.
    std::function<void(int, int, TCellInfo&)> info;
    std::function<bool(int, int)> collapsible = [](int, int) { return false; };
    std::function<bool(int, int)> unite = [](int, int) { return false; };
    std::function<void(QPainter&, int, int, const QRect&)> paint;
    TEditStyle editStyle = TEditStyle::esSimple;

    TestGrid() {
        resize(402, 302);  // a 400 x 300 client area inside the frame
        // Scroll bars would take a strip of the client area, and the pixel positions in the tests
        // count on its full size.
        SetScrollBars(TGridModel::TScrollStyle::ssNone);
    }

    // Grabbing renders the viewport at once and so runs the paint hooks. Clearing first leaves in
    // drawn just the calls for this picture, not those made while Show processed events.
    QImage Shot() {
        drawn.clear();
        return viewport()->grab().toImage();
    }
    // Calls the paint handler directly rather than through Qt's event dispatch, so that an
    // exception thrown while painting reaches the test's EXPECT_THROW.
    void PaintOutsideEvent() {
        QPaintEvent e(viewport()->rect());
        paintEvent(&e);
    }
    // Returns all recorded calls for one cell: more than one reveals a cell drawn twice, none a
    // cell that was skipped.
    std::vector<Drawn> Of(int col, int row) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.col == col && d.row == row) out.push_back(d);
        return out;
    }

protected:
    void DrawCell(int32_t c, int32_t r, const QRect& rect, TGridDrawState s) override {
        drawn.push_back({c, r, rect, s});
        if (paint) paint(*Canvas(), c, r, rect);
    }
    void GetCellInfo(int32_t c, int32_t r, TCellInfo& i) override {
        if (info)
            info(c, r, i);
        else
            TGenericGrid::GetCellInfo(c, r, i);
    }
    bool CanCollapse(int32_t c, int32_t r) override { return collapsible(c, r); }
    bool IsCustomUnite(int32_t c, int32_t r) override { return unite(c, r); }
    TEditStyle GetEditStyle(int32_t, int32_t) override { return editStyle; }
};

class GridsKx : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget; the tests create their grid in the
    // body, which runs after SetUp.
    void SetUp() override { App(); }

    // Shows the grid as an active window, with the keyboard focus or without.
    static void Show(TestGrid& g, bool focused) {
        g.show();
        g.activateWindow();
        // Activation has to be processed before the focus is requested. The second round then
        // delivers the focus change, which alters how the current cell is painted.
        QApplication::processEvents();
        if (focused)
            g.setFocus();
        else
            g.clearFocus();
        QApplication::processEvents();
        ASSERT_EQ(g.hasFocus(), focused);
    }
};

// Distance from one cell to the next: 18 pixels of row or 64 of column plus the one-pixel line.
// Column 2 of an unscrolled grid thus starts at 2 * 65 = 130.
constexpr int kRowStep = 19, kColStep = 65;

// Colours compared as 8-bit RGB, as the screenshot holds them.
QRgb Px(const QImage& shot, QPoint p) { return shot.pixel(p) & 0xFFFFFFu; }
QRgb Px(const QImage& shot, int x, int y) { return Px(shot, QPoint(x, y)); }
QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFFu; }

// Counts pure black pixels from fromY up to but excluding toY. On white cells black means an
// inverted pixel, so this measures a feedback line.
int BlackInColumn(const QImage& shot, int x, int fromY, int toY) {
    int n = 0;
    for (int y = fromY; y < toY; ++y) n += Px(shot, x, y) == 0;
    return n;
}

TEST_F(GridsKx, PaintWalksEveryVisibleCellOnceWithItsState) {
    TestGrid g;
    Show(g, true);
    g.Shot();
    // The default grid is 5 by 5 with one fixed row and column, and it fits entirely: 5 * 65 = 325
    // of 400 pixels across, 5 * 19 = 95 of 300 down.
    ASSERT_EQ(g.drawn.size(), 25u);
    std::set<std::pair<int, int>> seen;
    for (const auto& d : g.drawn) {
        EXPECT_TRUE(seen.insert({d.col, d.row}).second) << d.col << "," << d.row;
        EXPECT_EQ(d.rect, g.CellRect(d.col, d.row)) << d.col << "," << d.row;
        EXPECT_EQ(bool(d.state & gdFixed), d.col == 0 || d.row == 0) << d.col << "," << d.row;
        EXPECT_EQ(bool(d.state & gdCurrentRow), d.row == 1);
        EXPECT_EQ(bool(d.state & gdFocused), d.col == 1 && d.row == 1);
        EXPECT_EQ(bool(d.state & gdSelected), d.col == 1 && d.row == 1);
    }
    EXPECT_EQ(g.drawn.front().col, 0) << "the fixed corner first";
    EXPECT_EQ(g.drawn.back().col, 4) << "the data area last";
    EXPECT_EQ(g.drawn.back().row, 4);

    g.SetRowCount(0);
    g.Shot();
    EXPECT_TRUE(g.drawn.empty()) << "an empty grid paints only its background";
}

TEST_F(GridsKx, UnitedHeaderBlockIsDrawnOnceWithTheRootAndItsWholeRectangle) {
    TestGrid g;
    g.SetColCount(12);
    g.SetDrawCellStyle(dcsCustomUnitedHeader);
    g.info = [](int c, int r, TCellInfo& i) {
        // The root, column 2, carries 2, the number of columns that follow it in the block;
        // columns 3 and 4 carry -1 and -2, their distance back to the root.
        i = (r == 0 && c >= 2 && c <= 4) ? TCellInfo{c == 2 ? 2 : 2 - c, 0, c == 2} : TCellInfo{};
    };
    g.paint = [](QPainter& p, int c, int r, const QRect& rect) {
        if (c == 2 && r == 0) p.fillRect(rect, Qt::red);
    };
    Show(g, false);
    // These put the root at x = 130 in full view, at 0 under the fixed column and at -65 outside
    // the viewport. It must be drawn even when its own column has scrolled away, since part of the
    // block still shows.
    for (int left : {1, 3, 4}) {
        g.SetLeftCol(left);
        const QImage shot = g.Shot();
        const auto blocks = g.Of(2, 0);
        ASSERT_EQ(blocks.size(), 1u) << "left col " << left;
        for (int c : {3, 4}) EXPECT_TRUE(g.Of(c, 0).empty()) << c;
        const int left2 = kColStep + (2 - left) * kColStep;
        // EdgeRect takes its right and bottom edges as exclusive: three columns span 3 * 65 - 1 =
        // 194 pixels, with the inner lines but without the closing one.
        EXPECT_EQ(blocks[0].rect, EdgeRect(left2, 0, left2 + 3 * kColStep - 1, kRowStep - 1)) << left;
        // The block scrolled partly away is clipped to the header area: the corner stays.
        EXPECT_EQ(Px(shot, 10, 5), Rgb(g.FixedColor())) << left;
        // This spot lies inside column 4, which stays in view in all three positions.
        EXPECT_EQ(Px(shot, left2 + 3 * kColStep - 5, 5), Rgb(QColor(Qt::red))) << left;
    }
}

TEST_F(GridsKx, UnitedRowIsDrawnOnceAcrossItsCells) {
    TestGrid g;
    g.SetDrawCellStyle(dcsCustomUnitedRow);
    g.unite = [](int c, int r) { return r == 2 && c >= 1; };
    g.info = [](int c, int r, TCellInfo& i) {
        i = (r == 2 && c >= 1) ? TCellInfo{c == 1 ? 3 : 1 - c, 0, c == 1} : TCellInfo{};
    };
    Show(g, true);
    // The current cell is column 3, inside the united row but not its root, so the focused and
    // selected flags have to show up in column 1's single call.
    g.MoveCurrent(3, 2, true, true);
    const QImage shot = g.Shot();
    const auto row = g.Of(1, 2);
    ASSERT_EQ(row.size(), 1u);
    for (int c : {2, 3, 4}) EXPECT_TRUE(g.Of(c, 2).empty()) << c;
    // From x = 65 to 5 * 65 - 1 = 324 and from y = 38 to 56: columns 1 to 4 without the closing
    // line.
    EXPECT_EQ(row[0].rect, EdgeRect(kColStep, 2 * kRowStep, 5 * kColStep - 1, 3 * kRowStep - 1));
    EXPECT_TRUE(row[0].state & gdFocused);
    EXPECT_TRUE(row[0].state & gdSelected);
    const QColor highlight = g.palette().color(QPalette::Highlight);
    EXPECT_EQ(Px(shot, row[0].rect.topLeft()), Rgb(highlight)) << "selected look, no focus rectangle";
    EXPECT_EQ(Px(shot, row[0].rect.center()), Rgb(highlight));
    EXPECT_EQ(g.Of(0, 2).size(), 1u) << "the fixed cell of the row is its own";
}

TEST_F(GridsKx, GridLinesHaveTheColoursOfTheirAreas) {
    TestGrid g;
    Show(g, false);
    const QColor shadow = g.palette().color(QPalette::Dark);
    QImage shot = g.Shot();
    const QRect cell = g.CellRect(2, 2);
    // QRect::right() is the last pixel inside the cell, so one further is the separating line;
    // bottom() works the same way.
    EXPECT_EQ(Px(shot, cell.right() + 1, cell.center().y()), Rgb(QColor(0xC0, 0xC0, 0xC0)));
    EXPECT_EQ(Px(shot, cell.center().x(), cell.bottom() + 1), Rgb(QColor(0xC0, 0xC0, 0xC0)));
    EXPECT_EQ(Px(shot, cell.center()), Rgb(g.Color()));
    const QRect head = g.CellRect(2, 0);
    EXPECT_EQ(Px(shot, head.right() + 1, head.center().y()), Rgb(shadow));
    EXPECT_EQ(Px(shot, head.center().x(), head.bottom() + 1), Rgb(shadow));
    EXPECT_EQ(Px(shot, head.center()), Rgb(g.FixedColor()));

    // Switched-off header lines keep their spacing, drawn in the header colour.
    g.SetOptions(g.Options() & ~goFixedVertLine);
    shot = g.Shot();
    // An unchanged rectangle shows that the line's pixel is still reserved, so the columns do not
    // shift when the option is cleared.
    EXPECT_EQ(g.CellRect(2, 0), head);
    EXPECT_EQ(Px(shot, head.right() + 1, head.center().y()), Rgb(g.FixedColor()));
    EXPECT_EQ(Px(shot, cell.right() + 1, cell.center().y()), Rgb(QColor(0xC0, 0xC0, 0xC0)));

    // The usual silver lines would vanish on a silver background, so their colour has to switch.
    g.SetColor(QColor(0xC0, 0xC0, 0xC0));
    shot = g.Shot();
    EXPECT_EQ(Px(shot, cell.right() + 1, cell.center().y()), Rgb(QColor(0x80, 0x80, 0x80)))
        << "a silver grid draws its lines gray";
    // The empty area right of the last column has the grid's colour.
    EXPECT_EQ(Px(shot, 5 * kColStep + 10, 50), Rgb(g.Color()));
}

TEST_F(GridsKx, FocusedGridTintsItsCurrentRowAndFramesTheCurrentCell) {
    TestGrid g;
    Show(g, true);
    const QColor base = g.Color();
    const QColor tint = BlendColors(base, g.palette().color(QPalette::Highlight));
    // If the palette gave the same colour for both, the checks below could not tell a tinted row
    // from a plain one.
    ASSERT_NE(tint, base);
    QImage shot = g.Shot();
    const QRect other = g.CellRect(3, 1), current = g.CellRect(1, 1);
    EXPECT_EQ(Px(shot, other.center()), Rgb(tint));
    EXPECT_EQ(Px(shot, g.CellRect(3, 2).center()), Rgb(base));
    EXPECT_EQ(Px(shot, current.center()), Rgb(tint)) << "the focused cell is not highlighted";
    // The focus rectangle inverts what lies under it, here the tint, hence 255 minus each channel.
    const QColor inverted(255 - tint.red(), 255 - tint.green(), 255 - tint.blue());
    EXPECT_EQ(Px(shot, current.topLeft()), Rgb(inverted)) << "focus rectangle";
    EXPECT_EQ(Px(shot, current.topLeft() + QPoint(1, 0)), Rgb(tint)) << "dotted";
    EXPECT_EQ(Px(shot, current.bottomLeft()), Rgb(inverted));

    g.SetOptions(g.Options() | goEditing | goAlwaysShowEditor);
    ASSERT_TRUE(g.InplaceEditor() && g.InplaceEditor()->isVisible()) << "the option opens the editor";
    // The grid's own drawing under the editor.
    shot = QImage(g.viewport()->size(), QImage::Format_RGB32);
    // DrawWindowBackground without DrawChildren leaves the editor widget out of the picture; an
    // ordinary Shot would show it instead of the cell beneath.
    g.viewport()->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(Px(shot, current.topLeft()), Rgb(tint)) << "no focus rectangle with an always-shown editor";
    // Takes the editor away again, so that the unfocused picture shows the bare cell.
    g.SetOptions(g.Options() & ~(goEditing | goAlwaysShowEditor));

    Show(g, false);
    shot = g.Shot();
    EXPECT_EQ(Px(shot, other.center()), Rgb(base));
    EXPECT_EQ(Px(shot, current.center()), Rgb(g.palette().color(QPalette::Highlight)))
        << "unfocused, the current cell is drawn selected";
}

TEST_F(GridsKx, EditButtonOnlyWhileTheGridIsActive) {
    TestGrid g;
    g.editStyle = TEditStyle::esEllipsis;
    Show(g, false);
    g.Shot();
    ASSERT_EQ(g.Of(1, 1).size(), 1u);
    EXPECT_EQ(g.Of(1, 1)[0].rect.width(), 64);
    Show(g, true);
    QImage shot = g.Shot();
    ASSERT_EQ(g.Of(1, 1).size(), 1u);
    // DrawCell receives the cell less the button, so content is laid out beside it, while CellRect
    // still gives the full cell.
    EXPECT_EQ(g.Of(1, 1)[0].rect.width(), 64 - g.ButtonWidth());
    EXPECT_EQ(g.Of(2, 1)[0].rect.width(), 64) << "only the current cell has a button";
    // Three black dots near the button's bottom.
    const QRect cell = g.CellRect(1, 1);
    // Left edge of the button plus half its width, less one, is the middle dot. The cell ends at
    // 129, so a button 16 wide would give 129 - 16 + 8 - 1 = 120, with the left dot at 116.
    const int x = cell.right() + 1 - g.ButtonWidth() + g.ButtonWidth() / 2 - 1;
    EXPECT_EQ(Px(shot, x, cell.bottom() + 1 - 6), Rgb(QColor(Qt::black)));
    EXPECT_EQ(Px(shot, x - 4, cell.bottom() + 1 - 6), Rgb(QColor(Qt::black)));
}

TEST_F(GridsKx, DraggingTheThumbMovesTheFirstRow) {
    TestGrid g;
    g.SetScrollBars(TGridModel::TScrollStyle::ssBoth);
    g.SetRowCount(1000);
    Show(g, false);
    QScrollBar* bar = g.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 900);
    bar->setSliderPosition(40);
    // The bar counts scrolled rows from 0, while the first scrollable row is 1, after the fixed
    // one; TopRow is therefore the bar's value plus 1.
    EXPECT_EQ(g.TopRow(), 41);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g.TopRow(), 42);
    EXPECT_EQ(bar->value(), 41);
    bar->setValue(500);
    EXPECT_EQ(g.TopRow(), 501) << "a bar moved by a program is followed";
}

TEST_F(GridsKx, ExtentsGoToAFormFileAndComeBack) {
    TestGrid a;
    {
        // With no ancestor given, a grid whose extents are all at their defaults produces no data.
        TMemoryTaggedWriter w;
        a.WriteExtentProperties(w, nullptr);
        EXPECT_TRUE(w.IsEmpty()) << "nothing stored, nothing written";
    }
    a.SetColWidths(2, 90);
    TMemoryTaggedWriter w;
    a.WriteExtentProperties(w, nullptr);
    TestGrid b;
    TMemoryTaggedReader r(w.ToByteArray());
    b.ReadExtentProperties(r);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(b.GetColWidths(c), c == 2 ? 90 : 64) << c;
    TMemoryTaggedWriter same;
    // b now equals a, so nothing is stored relative to a, although column 2 differs from the
    // default width.
    b.WriteExtentProperties(same, &a);
    EXPECT_TRUE(same.IsEmpty()) << "equal to the ancestor";
    b.SetColWidths(3, 10);
    TMemoryTaggedWriter differs;
    b.WriteExtentProperties(differs, &a);
    TMemoryTaggedReader dr(differs.ToByteArray());
    EXPECT_EQ(dr.NextTag(), TagGridColWidths);
    // The whole list is written as soon as one width differs, not just the entry for column 3.
    EXPECT_EQ(dr.GetIntArray(), (std::vector<int32_t>{64, 64, 90, 10, 64}));
    EXPECT_EQ(dr.NextTag(), 0) << "heights equal the ancestor's";
}

TEST_F(GridsKx, SizingAndMovingLinesEraseWhenDrawnTwice) {
    TestGrid g;
    Show(g, false);
    TGridDrawInfo info;
    g.Model().CalcDrawInfo(info);
    // The state is set directly, in place of a mouse drag, to test the line drawing by itself. x =
    // 100 falls inside column 1, which covers 65 to 128, away from the grid lines.
    g.FGridState = TGridState::gsColSizing;
    g.FSizingPos = 100;
    g.DrawSizingLine(info);
    ASSERT_EQ(g.FeedbackLines().size(), 1u);
    EXPECT_EQ(g.FeedbackLines()[0].line, QLine(100, 0, 100, info.Vert.GridBoundary));
    // The grid's frame puts the client one pixel in.
    EXPECT_GT(BlackInColumn(g.grab().toImage(), 1 + 100, 1 + kRowStep, 1 + 5 * kRowStep), 10)
        << "white dots inverted on the white cells";
    // Drawing is a toggle: the same call with unchanged state takes the line away.
    g.DrawSizingLine(info);
    EXPECT_TRUE(g.FeedbackLines().empty());
    EXPECT_EQ(BlackInColumn(g.grab().toImage(), 1 + 100, 1 + kRowStep, 1 + 5 * kRowStep), 0) << "erased";

    g.FGridState = TGridState::gsRowMoving;
    g.FMoveIndex = 1;
    g.FMovePos = 3;
    g.DrawMove();
    ASSERT_EQ(g.FeedbackLines().size(), 1u);
    // Dragging row 1 to place 3 marks the lower edge of row 3, at 4 * 19 - 1 = 75.
    EXPECT_EQ(g.FeedbackLines()[0].line.y1(), 4 * kRowStep - 1) << "below the row dragged downwards";
    EXPECT_EQ(g.FeedbackLines()[0].width, 5);
    g.DrawMove();
    EXPECT_TRUE(g.FeedbackLines().empty());
}

TEST_F(GridsKx, FrameAndBottomBand) {
    TestGrid g;
    std::vector<QRect> bands;
    // A paint may run more than once before the checks, so the rectangles are collected and the
    // last one is compared.
    g.SetOnDrawBottom([&](QPainter& p, const QRect& r) {
        bands.push_back(r);
        p.fillRect(r, Qt::green);
    });
    Show(g, false);
    const QImage whole = g.grab().toImage();
    EXPECT_EQ(Px(whole, 0, 0), Rgb(QColor(127, 157, 185))) << "the one-pixel frame";
    EXPECT_EQ(Px(whole, 401, 150), Rgb(QColor(127, 157, 185)));
    const QImage shot = g.Shot();
    ASSERT_FALSE(bands.empty());
    // The band starts right under the last row, at 5 * 19 = 95, spans the client width and is 18
    // pixels high, so y = 98 is inside it and y = 125 below.
    EXPECT_EQ(bands.back(), EdgeRect(0, 5 * kRowStep, 400, 5 * kRowStep + 18));
    EXPECT_EQ(Px(shot, 10, 5 * kRowStep + 3), Rgb(QColor(Qt::green)));
    EXPECT_EQ(Px(shot, 10, 5 * kRowStep + 30), Rgb(g.Color())) << "the empty area below the band";
}

TEST_F(GridsKx, MoreThan32UnitedHeaderRowsStopThePaint) {
    TestGrid g;
    // Forty rows make room for 33 fixed ones, the first count above the limit of 32.
    g.SetRowCount(40);
    g.SetFixedRows(33);
    g.SetDrawCellStyle(dcsCustomUnitedHeader);
    EXPECT_THROW(g.PaintOutsideEvent(), EAssertionFailed);
}

TEST_F(GridsKx, HelpersKeepTheirContracts) {
    QFont small = QApplication::font(), big = small;
    big.setPointSize(small.pointSize() * 3);
    const int first = CalculateDefaultGridRowHeight(small, 0);
    // Since the value is kept per process, this holds as long as the first caller in the process
    // used the same font.
    EXPECT_EQ(first, QFontMetrics(small).height() + 4);
    EXPECT_EQ(CalculateDefaultGridRowHeight(big, 100), first) << "kept for the life of the process";
    // Left, top, right and bottom, all inclusive: column 3 and row 4 still belong to the
    // rectangle.
    const TGridRect r{1, 2, 3, 4};
    EXPECT_TRUE(PointInGridRect(1, 4, r));
    EXPECT_TRUE(PointInGridRect(3, 2, r));
    EXPECT_FALSE(PointInGridRect(0, 3, r));
    EXPECT_FALSE(PointInGridRect(2, 5, r));
    // Channels are averaged and the fraction dropped: (10 + 11) / 2 gives 10 and (255 + 254) / 2
    // gives 254.
    EXPECT_EQ(BlendColors(QColor(10, 200, 255), QColor(11, 0, 254)), QColor(10, 100, 254));
}

// A picture for a reviewer: two header rows, a united header block and a collapsed column.
TEST_F(GridsKx, WritesAPictureOfAHeaderedGrid) {
    TestGrid g;
    g.SetColCount(8);
    g.SetRowCount(12);
    g.SetFixedRows(2);
    g.SetDrawCellStyle(dcsCustomUnitedHeader);
    g.info = [](int c, int r, TCellInfo& i) {
        i = (r == 0 && c >= 1 && c <= 3) ? TCellInfo{c == 1 ? 2 : 1 - c, 0, c == 1} : TCellInfo{};
    };
    // Two cells of the top header row can collapse: the united block's root and the single column
    // 5.
    g.collapsible = [](int c, int r) { return r == 0 && (c == 1 || c == 5); };
    g.paint = [](QPainter& p, int c, int r, const QRect& rect) {
        const QString text =
            r == 0 && c == 1 ? QStringLiteral("Объединённый заголовок") : QStringLiteral("%1:%2").arg(c).arg(r);
        DrawGridCellText(p, rect.adjusted(8, 0, 0, 0), text, r < 2 ? 2 : 0);
    };
    g.Collapse(5, 0, true);
    Show(g, true);
    const QImage shot = g.Shot();
    // Collapsing through the header cell in row 0 narrows the whole column, so row 1 is measured
    // here.
    EXPECT_EQ(g.CellRect(5, 1).width(), TGridModel::kCollapsedWidth);
    const QRect root = g.CellRect(1, 0);
    const QColor shadow = g.palette().color(QPalette::Dark);
    EXPECT_EQ(Px(shot, root.topLeft()), Rgb(shadow)) << "collapse button frame";
    EXPECT_EQ(Px(shot, root.topLeft() + QPoint(3, 3)), Rgb(QColor(0x80, 0x80, 0x80))) << "minus bar";
    const QRect collapsed = g.CellRect(5, 0);
    EXPECT_EQ(Px(shot, collapsed.topLeft() + QPoint(3, 2)), Rgb(g.palette().color(QPalette::Highlight)))
        << "plus bar of a collapsed column";
    // The folder must exist already, since saving an image does not create it.
    const std::filesystem::path file = std::filesystem::path(kivtest::BuildDir()) / "tests" / "GridsKx.png";
    ASSERT_TRUE(g.grab().save(QString::fromStdString(file.string())));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
}  // namespace kiv
