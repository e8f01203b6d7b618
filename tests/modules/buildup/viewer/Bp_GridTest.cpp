// The build-up result grid on an offscreen display: which adjacent columns share a group title
// and where its rectangle lies, the sizes the titles measure to, the title row following
// scrolling with one whole repaint per change of the left column, what it takes over from a form's
// grid, the widths it keeps in its items, and the multi-select mode's keys, mouse and indicators.
// Title heights depend on the machine's fonts: the checks compare the rules, not pixels.
#include "modules/buildup/viewer/Bp_Grid.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <map>
#include <vector>

#include "../../../QtTestApp.h"
#include "platform/ui/ImageList.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace buildup {
namespace {

using kiv::TGridDrawState;

struct Col {
    int32_t group;
    int32_t dirField;
    int32_t width;
    const char* name;
};

// A grid of one fixed column (an empty item, 10 pixels) and the given columns, 400 × 200.
std::unique_ptr<TMultiLineTitleGrid> GridOf(const std::vector<Col>& cols, int rows = 3) {
    kiv::testing::App();
    auto grid = std::make_unique<TMultiLineTitleGrid>();
    grid->resize(400, 200);
    grid->SetColCount(static_cast<int32_t>(cols.size()) + 1);
    grid->SetFixedCols(1);
    grid->SetRowCount(rows);
    grid->SetFixedRows(1);
    grid->Columns().Add();
    grid->SetColWidths(0, 10);
    for (size_t i = 0; i < cols.size(); ++i) {
        TBpFieldForm& item = grid->Columns().Add();
        item.FGroupFieldID = cols[i].group;
        item.FDirFieldID = cols[i].dirField;
        item.FName = cols[i].name;
        grid->SetColWidths(static_cast<int32_t>(i) + 1, cols[i].width);
    }
    return grid;
}

std::string ConstFieldName(int32_t id) { return kiv::BldupConstField(id)->FName; }

// The group rectangle of a column, or an empty one for none; bOneTitle into one.
QRect UpRect(TMultiLineTitleGrid& grid, int32_t col, bool& one) {
    const std::optional<QRect> r = grid.CalcUpTitleRect(grid.GroupTitle(col), col, one);
    return r ? *r : QRect();
}

TEST(Bp_Grid, AdjacentColumnsOfOneGroupShareItsRectangle) {
    auto grid = GridOf({{-4, 0, 120, "Капитальный"},
                        {-4, 0, 120, "Средний"},
                        {-4, 0, 120, "Текущий"},
                        {-3, 0, 120, "Капитальный"},
                        {0, 0, 120, "Период"}});
    EXPECT_EQ(grid->GroupTitle(1).toStdString(), ConstFieldName(-4));
    EXPECT_EQ(grid->GroupTitle(4).toStdString(), ConstFieldName(-3));
    EXPECT_TRUE(grid->GroupTitle(5).isEmpty());
    EXPECT_TRUE(grid->GroupTitle(0).isEmpty());

    bool one = true;
    const QRect first = UpRect(*grid, 1, one);
    EXPECT_FALSE(one);
    // After the fixed column and its grid line, over three columns with their lines.
    EXPECT_EQ(first.left(), 11);
    EXPECT_EQ(first.width(), 3 * 121);
    EXPECT_GT(first.height(), 0);
    for (int32_t col : {2, 3}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(UpRect(*grid, col, one), first);
        EXPECT_FALSE(one);
    }
    // The fourth column starts its own group of one, no narrower than its column.
    const QRect fourth = UpRect(*grid, 4, one);
    EXPECT_TRUE(one);
    EXPECT_EQ(fourth.left(), 11 + 3 * 121);
    EXPECT_GE(fourth.width(), 121);
    // A column without a group title has no rectangle.
    one = true;
    EXPECT_FALSE(grid->CalcUpTitleRect(grid->GroupTitle(5), 5, one).has_value());
    EXPECT_FALSE(one);
}

TEST(Bp_Grid, AnotherDirectoryFieldSplitsAGroup) {
    auto grid = GridOf({{-4, 0, 120, "a"}, {-4, 0, 120, "b"}, {-4, 9, 120, "c"}});
    EXPECT_TRUE(grid->SameGroup(1, 2));
    EXPECT_FALSE(grid->SameGroup(2, 3));
    EXPECT_FALSE(grid->SameGroup(0, 1));
    bool one = false;
    EXPECT_EQ(UpRect(*grid, 1, one).width(), 2 * 121);
    EXPECT_EQ(UpRect(*grid, 3, one).left(), 11 + 2 * 121);
    EXPECT_TRUE(one);
}

TEST(Bp_Grid, CellSizesAddOneToTheWidthTwoToTheHeightAndCountFromTheGroup) {
    auto grid = GridOf({{-4, 0, 200, "x"}, {-4, 0, 200, "y"}, {-3, 0, 300, "z"}});
    const QFontMetrics fm(grid->font());
    const QString text = QStringLiteral("Капитальный ремонт");
    const QRect measured = fm.boundingRect(QRect(0, 0, 199, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text);
    EXPECT_EQ(grid->CalcCellSize(text, std::nullopt, 0, 1, false),
              QSize(measured.width() + 1, std::max(fm.height(), measured.height()) + 2));

    // No prefix processing: ampersands are measured as they stand.
    const QString amp = QStringLiteral("R&&D");
    EXPECT_EQ(grid->CalcCellSize(amp, std::nullopt, 0, 1, false).width(),
              fm.boundingRect(QRect(0, 0, 199, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, amp).width() + 1);

    bool one = false;
    const std::optional<QRect> group = grid->CalcUpTitleRect(grid->GroupTitle(1), 1, one);
    ASSERT_TRUE(group.has_value());
    const QSize under = grid->CalcCellSize(text, group, 0, 1, one);
    EXPECT_EQ(under.height(), group->height() + 1 + std::max(fm.height(), measured.height()) + 2);
    // Under a wider group of one column a single title takes the group's width and two more.
    const std::optional<QRect> single = grid->CalcUpTitleRect(grid->GroupTitle(3), 3, one);
    ASSERT_TRUE(one);
    EXPECT_EQ(grid->CalcCellSize(QStringLiteral("z"), single, 0, 3, true).width(), single->width() + 2);
    EXPECT_LT(grid->CalcCellSize(QStringLiteral("z"), single, 0, 3, false).width(), single->width());

    // The title row is as tall as the tallest title, and a group adds its own height.
    grid->RecalcTitleHeight();
    EXPECT_EQ(grid->TitleHeight(), grid->Model().GetRowHeights(0));
    EXPECT_EQ(grid->TitleHeight(), under.height());
    const int32_t grouped = grid->TitleHeight();
    for (int32_t c = 1; c <= 3; ++c) grid->Columns().GetItem(c).FGroupFieldID = 0;
    EXPECT_LT(grid->CalcTitleHeight(), grouped);
}

TEST(Bp_Grid, NarrowerColumnsWrapTheirTitlesIntoATallerRow) {
    const char* title = "Число часов в ремонте общее за период";
    auto grid = GridOf({{0, 0, 400, title}, {0, 0, 400, "a"}});
    grid->RecalcTitleHeight();
    const int32_t wide = grid->TitleHeight();
    grid->SetColWidths(1, 40);
    EXPECT_GT(grid->TitleHeight(), wide);
    EXPECT_EQ(grid->Model().GetRowHeights(0), grid->TitleHeight());
}

// Counts the paints of the grid's cells and whether each covered the whole client area.
struct PaintLog : QObject {
    std::vector<bool> whole;
    QWidget* viewport;
    explicit PaintLog(QWidget* v) : viewport(v) { v->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == viewport && e->type() == QEvent::Paint)
            whole.push_back(static_cast<QPaintEvent*>(e)->region().contains(viewport->rect()));
        return false;
    }
};

class CountingGrid : public TMultiLineTitleGrid {
public:
    int recalculations = 0;
    int32_t CalcTitleHeight() override {
        ++recalculations;
        return TMultiLineTitleGrid::CalcTitleHeight();
    }
};

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(Bp_Grid, ScrollingRecalculatesTheTitleAndRepaintsOncePerLeftColumn) {
    kiv::testing::App();
    CountingGrid grid;
    grid.resize(120, 200);
    grid.SetColCount(11);
    grid.SetRowCount(40);
    grid.SetFixedCols(1);
    grid.SetFixedRows(1);
    grid.Columns().Add();
    grid.SetColWidths(0, 10);
    for (int32_t c = 1; c <= 10; ++c) {
        TBpFieldForm& item = grid.Columns().Add();
        item.FGroupFieldID = -2;  // one group over every column
        item.FName = "t";
        grid.SetColWidths(c, 25);
    }
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    Settle();
    PaintLog paints(grid.viewport());

    // The group is laid out from the left column on: fewer columns under its title wrap it taller.
    std::vector<int32_t> heights;
    for (int32_t left = 2; left <= 6; ++left) {
        SCOPED_TRACE(left);
        paints.whole.clear();
        grid.recalculations = 0;
        grid.SetLeftCol(left);
        Settle();
        ASSERT_EQ(grid.LeftCol(), left);
        EXPECT_EQ(grid.recalculations, 1);
        EXPECT_EQ(grid.TitleHeight(), grid.Model().GetRowHeights(0));
        EXPECT_EQ(paints.whole, std::vector<bool>{true});
        heights.push_back(grid.TitleHeight());
    }
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    EXPECT_GT(heights.back(), heights.front());

    // Scrolling down keeps the left column: the title is recalculated once and the grid painted
    // once. (Whether that paint covers the whole grid is the scroll's business: the viewport's
    // feedback overlay makes every scroll repaint it all.)
    paints.whole.clear();
    grid.recalculations = 0;
    const int32_t height = grid.TitleHeight();
    grid.SetTopRow(grid.TopRow() + 1);
    Settle();
    EXPECT_EQ(grid.recalculations, 1);
    EXPECT_EQ(grid.TitleHeight(), height);
    EXPECT_EQ(paints.whole.size(), 1u);
}

TEST(Bp_Grid, WithoutGroupsEachLeftColumnRepaintsOnceAndKeepsTheTitleHeight) {
    auto grid = GridOf({{0, 0, 80, "a"},
                        {0, 0, 80, "b"},
                        {0, 0, 80, "c"},
                        {0, 0, 80, "d"},
                        {0, 0, 80, "e"},
                        {0, 0, 80, "f"},
                        {0, 0, 80, "g"}});
    grid->resize(250, 150);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    Settle();
    PaintLog paints(grid->viewport());
    for (int32_t left = 2; left <= 4; ++left) {
        SCOPED_TRACE(left);
        paints.whole.clear();
        const int32_t height = grid->TitleHeight();
        grid->SetLeftCol(left);
        Settle();
        EXPECT_EQ(grid->TitleHeight(), height);
        EXPECT_EQ(paints.whole.size(), 1u);
    }
}

TEST(Bp_Grid, AssignTakesTheFormsGridSettingsButKeepsItsRows) {
    kiv::testing::App();
    kiv::TGrid source;
    source.SetColCount(4);
    source.SetFixedCols(2);
    source.SetRowCount(9);
    source.SetFixedRows(2);
    source.SetDefaultRowHeight(30);
    source.SetOptions(kiv::goRangeSelect | kiv::goRowSelect | kiv::goColSizing | kiv::goVertLine);
    source.SetFixedColor(QColor(200, 10, 10));
    source.SetDefaultDrawing(false);
    for (int32_t c = 0; c < 4; ++c) source.SetColWidths(c, 20 + 7 * c);
    std::vector<kiv::TGrid*> senders;
    source.OnDrawCell = [&](kiv::TGrid* sender, int, int, QRect, TGridDrawState) { senders.push_back(sender); };
    source.OnTopLeftChanged = [&](kiv::TGrid* sender) { senders.push_back(sender); };

    TMultiLineTitleGrid grid;
    grid.SetRowCount(3);
    grid.SetFixedRows(1);
    grid.SetDefaultRowHeight(17);
    grid.Assign(source);
    EXPECT_EQ(grid.Options() & ~kiv::goThumbTracking, kiv::goRowSelect | kiv::goColSizing | kiv::goVertLine);
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.FixedCols(), 2);
    EXPECT_EQ(grid.FixedColor(), QColor(200, 10, 10));
    EXPECT_FALSE(grid.DefaultDrawing());
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(grid.Model().GetColWidths(c), 20 + 7 * c);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.DefaultRowHeight(), 17);
    // The handlers now serve the new grid.
    grid.resize(300, 100);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.grab();
    ASSERT_FALSE(senders.empty());
    EXPECT_EQ(senders.front(), &grid);
}

TEST(Bp_Grid, WidthChangesGoIntoTheItemsAndAreTold) {
    auto grid = GridOf({{0, 0, 50, "a"}, {0, 0, 60, "b"}});
    grid->SetColCount(4);  // the last column has no item
    grid->SetViewModified(false);
    std::vector<std::vector<int32_t>> told;
    grid->OnColumnWidthsStored = [&](TBpFieldFormList& columns) {
        std::vector<int32_t> widths;
        for (int32_t i = 0; i < columns.Count(); ++i) widths.push_back(columns.GetItem(i).ColumnWidth);
        told.push_back(widths);
    };
    grid->SetColWidths(2, 77);
    grid->SetColWidths(3, 33);
    EXPECT_TRUE(grid->ViewModified());
    EXPECT_EQ(grid->Columns().Count(), 3);
    EXPECT_EQ(grid->Columns().GetItem(1).ColumnWidth, 50);
    EXPECT_EQ(grid->Columns().GetItem(2).ColumnWidth, 77);
    EXPECT_EQ(told, (std::vector<std::vector<int32_t>>{{10, 50, 77}, {10, 50, 77}}));
}

TEST(Bp_Grid, TheFrameOfACellWithoutAnItemRunsDownItsRightEdgeAndAlongItsBottom) {
    auto grid = GridOf({{0, 0, 60, "a"}});
    grid->SetColCount(4);  // columns 2 and 3 have no item
    grid->SetDefaultDrawing(false);
    grid->SetOptions(0);  // no grid lines of its own
    grid->SetColor(Qt::white);
    grid->SetFixedColor(Qt::white);
    grid->OnDrawCell = [&](kiv::TGrid*, int col, int row, QRect rect, TGridDrawState) {
        if (grid->HasItem(col)) return;
        grid->Canvas()->setPen(Qt::black);
        grid->DrawCellFrame(col, row, rect);
    };
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    const QImage image = grid->viewport()->grab().toImage();
    const QColor black(Qt::black);
    const QRect data = grid->CellRect(2, 1);
    const int right = data.x() + data.width(), bottom = data.y() + data.height();
    for (int y = data.top(); y < bottom; ++y) EXPECT_EQ(image.pixelColor(right, y), black) << y;
    for (int x = data.left(); x <= right; ++x) EXPECT_EQ(image.pixelColor(x, bottom), black) << x;
    EXPECT_EQ(image.pixelColor(data.left() + 3, data.top() + 3), QColor(Qt::white));
    // A fixed cell (the title row) also gets a raised edge inside: light above, shadow below.
    const QRect title = grid->CellRect(2, 0);
    EXPECT_EQ(image.pixel(title.left() + 3, title.top()), grid->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(title.left() + 3, title.bottom()), grid->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixelColor(title.left() + 3, title.top() + 3), QColor(Qt::white));
}

// --- Multi-select mode

// Rows 1 to 5 of data, the row-select option, multi-select on.
std::unique_ptr<TMultiLineTitleGrid> SelectingGrid(bool rowSelect = true) {
    auto grid = GridOf({{0, 0, 60, "a"}, {0, 0, 60, "b"}}, 6);
    grid->SetOptions(kiv::goFixedVertLine | kiv::goFixedHorzLine | kiv::goVertLine | kiv::goHorzLine |
                     (rowSelect ? kiv::goRowSelect : 0));
    grid->SetMultiSelect(true);
    grid->SetRow(1);
    return grid;
}

std::vector<int32_t> Selected(TMultiLineTitleGrid& grid) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < grid.RowCount(); ++r)
        if (grid.IsRowSelected(r)) rows.push_back(r);
    return rows;
}

TEST(Bp_Grid, MultiSelectKeysToggleSelectAllAndEmpty) {
    auto grid = SelectingGrid();
    EXPECT_EQ(grid->Model().GetColWidths(0), 11);
    EXPECT_TRUE(Selected(*grid).empty());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int32_t row;  // current row after the key
        std::vector<int32_t> selected;
    } steps[] = {
        {Qt::Key_Down, Qt::ShiftModifier, 2, {1}},
        {Qt::Key_Down, Qt::ShiftModifier, 3, {1, 2}},
        {Qt::Key_Up, Qt::ShiftModifier, 2, {1, 2, 3}},
        {Qt::Key_Up, Qt::ShiftModifier, 1, {1, 3}},
        {Qt::Key_Down, Qt::NoModifier, 2, {1, 3}},
        {Qt::Key_A, Qt::ControlModifier, 2, {1, 2, 3, 4, 5}},
        {Qt::Key_Escape, Qt::NoModifier, 2, {}},
        {Qt::Key_Down, Qt::ShiftModifier, 3, {2}},
        {Qt::Key_A, Qt::ControlModifier, 3, {1, 2, 3, 4, 5}},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 3, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(grid.get(), steps[i].key, steps[i].mods);
        EXPECT_EQ(grid->Row(), steps[i].row);
        EXPECT_EQ(Selected(*grid), steps[i].selected);
    }
    // Select all adds each row once.
    grid->ToggleRow(4);
    grid->SelectAll();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < grid->GetSelectedRows().Count(); ++i) ids.push_back(grid->GetSelectedRows().GetItem(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(Bp_Grid, SelectedRowsAreSortedOrTheCurrentRow) {
    auto grid = SelectingGrid();
    grid->SetRow(4);
    TIDList& current = grid->GetSelectedRows();
    ASSERT_EQ(current.Count(), 1);
    EXPECT_EQ(current.GetItem(0), 4);
    grid->ClearSelection();
    for (int32_t r : {5, 2, 3}) grid->ToggleRow(r);
    TIDList& rows = grid->GetSelectedRows();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < rows.Count(); ++i) ids.push_back(rows.GetItem(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 5}));
    // Switching the mode again empties the selection.
    grid->SetMultiSelect(true);
    EXPECT_TRUE(Selected(*grid).empty());
}

TEST(Bp_Grid, WithoutRowSelectNoRowCountsAsSelected) {
    auto grid = SelectingGrid(false);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    grid->ToggleRow(3);
    EXPECT_TRUE(Selected(*grid).empty());
    EXPECT_EQ(grid->IndicatorImage(3), -1);
}

// The point in the middle of a cell.
QPoint Middle(TMultiLineTitleGrid& grid, int32_t col, int32_t row) { return grid.CellRect(col, row).center(); }

TEST(Bp_Grid, MultiSelectClicksInTheIndicatorColumnOrWithCtrlToggle) {
    auto grid = SelectingGrid();
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    QWidget* cells = grid->viewport();
    const struct {
        int32_t col, row;
        Qt::KeyboardModifiers mods;
        int32_t current;
        std::vector<int32_t> selected;
    } clicks[] = {
        {0, 3, Qt::NoModifier, 3, {3}},         {0, 3, Qt::NoModifier, 3, {}},
        {2, 4, Qt::NoModifier, 4, {}},          {2, 5, Qt::ControlModifier, 5, {5}},
        {1, 2, Qt::ControlModifier, 2, {2, 5}}, {0, 0, Qt::NoModifier, 2, {2, 5}},  // the title row
    };
    for (size_t i = 0; i < std::size(clicks); ++i) {
        SCOPED_TRACE(i);
        QTest::mouseClick(cells, Qt::LeftButton, clicks[i].mods, Middle(*grid, clicks[i].col, clicks[i].row));
        EXPECT_EQ(grid->Row(), clicks[i].current);
        EXPECT_EQ(Selected(*grid), clicks[i].selected);
    }
}

TEST(Bp_Grid, IndicatorsAndSelectedStateInDrawing) {
    auto grid = SelectingGrid();
    std::map<std::pair<int, int>, TGridDrawState> states;
    grid->OnDrawCell = [&](kiv::TGrid*, int col, int row, QRect, TGridDrawState state) { states[{col, row}] = state; };
    grid->ToggleRow(1);
    grid->ToggleRow(3);
    grid->SetRow(3);
    const struct {
        int32_t row;
        int32_t image;
    } indicators[] = {{0, -1}, {1, 1}, {2, -1}, {3, 1}, {4, -1}};
    for (const auto& c : indicators) EXPECT_EQ(grid->IndicatorImage(c.row), c.image) << c.row;
    grid->ToggleRow(3);
    EXPECT_EQ(grid->IndicatorImage(3), 0);  // the current row, not selected
    ASSERT_NE(grid->Indicators(), nullptr);
    EXPECT_GE(grid->Indicators()->Count(), 2);

    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    const QImage image = grid->viewport()->grab().toImage();
    // A selected data row is drawn selected; column 0 goes to no handler in this mode.
    EXPECT_TRUE(states.at({1, 1}) & kiv::gdSelected);
    EXPECT_TRUE(states.at({2, 1}) & kiv::gdSelected);
    EXPECT_FALSE(states.at({1, 4}) & kiv::gdSelected);
    EXPECT_EQ(states.count({0, 2}), 0u);
    // Column 0 of an unmarked row is the fixed colour only; a selected row's shows its tick.
    const auto inkIn = [&](int32_t row) {
        const QRect r = grid->CellRect(0, row);
        int other = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (image.pixelColor(x, y) != grid->FixedColor()) ++other;
        return other;
    };
    EXPECT_EQ(inkIn(4), 0);
    EXPECT_GT(inkIn(1), 0);
}

}  // namespace
}  // namespace buildup
