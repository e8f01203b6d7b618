// The request inspector's frame on the offscreen platform over a scripted session: the grid's rows,
// header spans and footer, the colours it paints, the selection by keys and clicks, the order by
// header clicks, the search, the copy in its two forms, and the commands of the toolbar.
#include "rtl/inspect/rq_inspector.h"

#include "rtl/inspect/rq_filter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <set>

#include "../../QtTestApp.h"
#include "../../support/GoldenBytes.h"
#include "../../support/ScratchFolders.h"
#include "../../support/TestPaths.h"
#include "../TableMetadataDouble.h"
#include "../core/params/ParamsDoubles.h"
#include "GridEvents.h"
#include "InspectorDoubles.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/params/param_list.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::InspectedKernel;
using test::Rq;
using Col = TInspectingColumn;
// Rows 0 and 1 are the two header rows, so grid row r stands for the model's shown request r - 2:
// row 5 is index 3.
constexpr int32_t kFirstRow = 2;

// Holds a scripted kernel and the frame built over it. A test first puts flags, notes, errors or
// components in place, then calls Make, and from there drives the frame by keys, clicks or its
// commands. The grid is read back through the helpers below.
class InspectorFrame : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    // A frame over the session, refreshed once with the finished requests.
    void Make(const std::vector<TRequestInspecting>& ready) {
        // The list has to be in the session's inspector before UpdateData further down asks for
        // it.
        kernel_->session->inspector->lists[2] = ready;
        // Make may be called again within a test. The new frame is built before the old one is
        // destroyed, so two frames exist for a moment; selection, order and search options start
        // afresh with the new one.
        frame_ = std::make_unique<TRequestInspectorFrame>(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
        // Pixels are compared by colour: text without blended edges.
        QFont f = frame_->grid->font();
        // CellsArePaintedInTheColoursOfTheirKindAndSelection counts pixels of an exact colour.
        // Smoothed glyph edges would be blends of text and background and would match neither.
        f.setStyleStrategy(QFont::NoAntialias);
        frame_->grid->setFont(f);
        frame_->resize(1200, 420);
        frame_->show();
        frame_->UpdateData();
        // The clock is pinned after the refresh and before the timer's pass, so that the values
        // the tests compare do not hang on the time of the machine. The model's sysTickDateTime
        // and sysTickTime are left as they were, which the file frame test relies on.
        frame_->model.tickDateTime = 45000.5;
        frame_->model.tickTime = 1000000;
        frame_->TimerTimer();
    }
    TRqGrid& Grid() { return *frame_->grid; }
    // Indexed by the column's enum value and not by its grid position, so the answer stays with
    // the column if that is moved.
    QString Footer(Col c) { return Grid().GRID_FOOTER[static_cast<size_t>(c)]; }
    std::set<int32_t> SelectedRows() {
        std::set<int32_t> rows;
        for (int32_t r = kFirstRow; r < Grid().RowCount(); ++r)
            if (frame_->IsSelected(r, false)) rows.insert(r);
        return rows;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { test::SendKey(Grid(), key, mods); }
    void Click(int32_t col, int32_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        test::ClickCell(Grid(), col, row, mods);
    }
    // The cell's pixels as painted now.
    QImage CellImage(int32_t col, int32_t row) {
        // CellRect answers in logical pixels while the grabbed image is in device pixels. At a
        // ratio of 2 a cell at (60, 36) sized 40 by 18 is cut out at (120, 72) sized 80 by 36;
        // without the scaling the wrong part would be copied on such a screen.
        const QImage all = Grid().viewport()->grab().toImage();
        const QRect r = Grid().CellRect(col, row);
        return all.copy(QRect(r.topLeft() * all.devicePixelRatio(), r.size() * all.devicePixelRatio()));
    }
    // Counts exact matches of the colour, alpha left aside. A near colour counts for nothing, so
    // callers ask for a minimum number of pixels and not for a shape.
    static int Count(const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
        return n;
    }
    // Ten finished requests 1..10, request n lasting n * 10 ms.
    static std::vector<TRequestInspecting> Ten() {
        // Request n is created at 1000000 + n and ends at 1000000 + 11n. Request 3 runs from
        // 1000003 to 1000033, which is 30 ms, and the ten together last 10 + 20 + ... + 100 = 550
        // ms.
        std::vector<TRequestInspecting> out;
        for (int32_t n = 1; n <= 10; ++n)
            out.push_back(Rq(n, 31, 1000000 + static_cast<uint32_t>(n), 1000000 + 11 * n));
        return out;
    }

    // Declared before frame_, so the frame is destroyed first and its kernel outlives it.
    ComPtr<InspectedKernel> kernel_{new InspectedKernel};
    std::unique_ptr<TRequestInspectorFrame> frame_;
};

TEST_F(InspectorFrame, AnEmptyListShowsOneEmptyRowAndACountOfZero) {
    Make({});
    EXPECT_EQ(Grid().RowCount(), kFirstRow + 1);
    EXPECT_EQ(Grid().ColCount(), 19);
    // The one row under the headers is a placeholder without a request. Code that takes the item
    // of a row must therefore expect null even for a row the grid does have.
    EXPECT_EQ(frame_->RowItem(kFirstRow), nullptr);
    EXPECT_EQ(Footer(Col::icRqNo), "0");
    EXPECT_FALSE(frame_->miCopy->isEnabled());
    std::string html, text;
    frame_->GetRangeText(html, text);
    EXPECT_TRUE(html.empty() && text.empty());
}

TEST_F(InspectorFrame, TheFooterSumsTheSelectedRowsOrAllOfThem) {
    Make(Ten());
    ASSERT_EQ(Grid().RowCount(), kFirstRow + 10);
    // Newest first: row 2 is request 10 (100 ms), row 3 request 9 (90 ms) and so on.
    struct Case {
        std::vector<int32_t> toggled;
        const char* count;
        const char* time;
    };
    // The cases build on each other, since the selection is not reset between them. Rows 2, 3 and
    // 4 give 100 + 90 + 80 = 270; toggling 3 again leaves 100 + 80 = 180; toggling 2 and 4 again
    // leaves nothing selected, and the footer falls back to all ten rows with 550.
    const Case cases[] = {
        {{}, "10", "550"},
        {{2, 3, 4}, "3", "270"},
        {{3}, "2", "180"},      // row 3 toggled off again
        {{2, 4}, "10", "550"},  // nothing selected: every row again
    };
    for (const Case& c : cases) {
        for (int32_t row : c.toggled) frame_->ToggleSelect(row);
        // Toggling a row only changes the selection; the test runs the timer's pass by hand to
        // bring the footer up to date before reading it.
        frame_->TimerTimer();
        EXPECT_EQ(Footer(Col::icRqNo), c.count);
        EXPECT_EQ(Footer(Col::icTime), c.time);
    }
    frame_->ToggleSelect(5);
    Key(Qt::Key_Escape);
    frame_->TimerTimer();
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Footer(Col::icTime), "550");
    EXPECT_EQ(Footer(Col::icError), "");
}

TEST_F(InspectorFrame, TheClientAndServerHeadersSpanThreeColumnsWhereverTheirFirstStands) {
    Make(Ten());
    // Right and Down tell where the rest of a merged cell lies. In its root they count the further
    // columns and rows covered, elsewhere they lead back to the root: column 15 answers -2, so its
    // root is 13, and cell (1, 1) answers -1 down, so its root is row 0.
    auto span = [&](int32_t col, int32_t row) {
        TCellInfo info;
        Grid().GetCellInfo(col, row, info);
        return std::make_tuple(info.Right, info.Down, info.Root);
    };
    using T = std::tuple<int32_t, int32_t, bool>;
    EXPECT_EQ(span(0, 0), T(0, 1, true)) << "the mark column over both rows";
    EXPECT_EQ(span(1, 0), T(0, 1, true));
    EXPECT_EQ(span(1, 1), T(0, -1, false));
    EXPECT_EQ(span(13, 0), T(2, 0, true)) << "Клиент over 13..15";
    EXPECT_EQ(span(15, 0), T(-2, 0, false));
    EXPECT_EQ(span(16, 0), T(2, 0, true)) << "Сервер over 16..18";
    EXPECT_EQ(span(14, 1), T(0, 0, true)) << "the times' own captions below";

    // "Отправка, мсек" moved to the third grid column: Клиент now spans 3..5.
    Grid().Model().MoveColumn(13, 3);
    EXPECT_EQ(frame_->GridColToInspecting(3), Col::icClientSendingTime);
    EXPECT_EQ(frame_->GridColToInspecting(4), Col::icCreateTime) << "the rest moved one to the right";
    EXPECT_EQ(span(3, 0), T(2, 0, true));
    EXPECT_EQ(span(4, 0), T(-1, 0, false));
    EXPECT_EQ(span(5, 0), T(-2, 0, false));
    EXPECT_EQ(span(16, 0), T(2, 0, true)) << "the server times stayed";
    EXPECT_TRUE(Grid().ColumnActionMark()) << "a move marks the press as a column action";
}

TEST_F(InspectorFrame, CellsArePaintedInTheColoursOfTheirKindAndSelection) {
    std::vector<TRequestInspecting> rqs = {Rq(11, 31, 1, 5), Rq(12, 9002, 1, 5), Rq(13, 112, 1, 5), Rq(14, 9001, 1, 5),
                                           Rq(15, 31, 1, 5)};
    rqs[0].flags = rqflag::kError;
    rqs[4].flags = rqflag::kError;
    Make(rqs);
    // Newest first: rows 2..6 are 15, 14, 13, 12, 11.
    frame_->ToggleSelect(6);
    // Makes column 3 of row 4 the current cell without selecting the row, so the highlight of a
    // current cell can be told from that of a selected row.
    Grid().MoveCurrent(3, 4, false, true);
    Grid().repaint();
    const QPalette& pal = Grid().palette();
    struct Case {
        int32_t row;
        QColor back, fore;
    };
    const Case cases[] = {
        {6, pal.color(QPalette::Highlight), Qt::red},    // 11, selected, error flag: red on the highlight
        {2, Grid().Color(), Qt::red},                    // 15, error flag
        {5, QColor(250, 250, 250), QColor(75, 0, 130)},  // 12: a server label
        {3, QColor(250, 250, 250), QColor(0, 0, 128)},   // 14: a client label
        {4, pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText)},  // 13, the current cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // In row 4 the highlight lies on the current cell only, so column 3 is measured there. In
        // the other rows the number in column 1 is looked at.
        const QImage cell = CellImage(c.row == 4 ? 3 : 1, c.row);
        const int back = Count(cell, c.back), fore = Count(cell, c.fore);
        // The limits are loose on purpose: more than half of the cell must be background and a few
        // pixels must have the text colour, which holds whatever font the platform supplies.
        EXPECT_GT(back, cell.width() * cell.height() / 2) << "the background fills the cell";
        EXPECT_GT(fore, 3) << "the number is written in its colour";
    }
    // The navy of audit events on an ordinary background.
    const QImage audit = CellImage(1, 4);
    EXPECT_GT(Count(audit, QColor(0, 0, 128)), 3);
    // The mark column's arrow only for the selected row.
    EXPECT_GT(Count(CellImage(0, 6), QColor(128, 0, 0)), 3);
    EXPECT_EQ(Count(CellImage(0, 2), QColor(128, 0, 0)), 0);
}

TEST_F(InspectorFrame, KeysSelectRangesFromTheirAnchor) {
    struct Case {
        const char* name;
        int32_t from;
        int key;
        Qt::KeyboardModifiers mods;
        std::set<int32_t> expected;  // empty: computed below
    };
    // A shifted step to a neighbouring row selects the row it leaves and not the one it reaches:
    // Shift+Down from 3 gives row 3 alone, Shift+Up from 6 gives row 6 alone. With Ctrl, Home and
    // End take both ends, so from 5 the range is 2 to 5 and from 4 it is 4 to 11.
    const Case cases[] = {
        {"Ctrl+Shift+End", 4, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, {4, 5, 6, 7, 8, 9, 10, 11}},
        {"Ctrl+Shift+Home", 5, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, {2, 3, 4, 5}},
        {"Shift+End", 4, Qt::Key_End, Qt::ShiftModifier, {4}},  // End moves the column: one row
        {"Shift+Down", 3, Qt::Key_Down, Qt::ShiftModifier, {3}},
        {"Shift+Up", 6, Qt::Key_Up, Qt::ShiftModifier, {6}},
        {"End", 4, Qt::Key_End, Qt::NoModifier, {}},
        {"Ctrl+A", 4, Qt::Key_A, Qt::ControlModifier, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame for each case, as a selection left over from the case before would be added
        // to the next one.
        Make(Ten());
        Grid().MoveCurrent(1, c.from, true, true);
        EXPECT_EQ(frame_->model.current, c.from - 2) << "the model's current request follows the grid";
        Key(c.key, c.mods);
        EXPECT_EQ(SelectedRows(), c.expected);
        // The remembered row has to be back at -1 once a key is handled, with or without a range,
        // so that it does not carry over to the next press.
        EXPECT_EQ(frame_->lastGridRow, -1);
    }
    // Page Down leaves out the row it lands on.
    Make(Ten());
    // The low window makes a page shorter than the list, so Page Down lands inside it. The events
    // are run first to let the new size reach the grid before the key is sent.
    frame_->resize(1200, 170);
    QApplication::processEvents();
    Grid().MoveCurrent(1, 2, true, true);
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    const int32_t landed = Grid().Row();
    // Where the key lands depends on the height of a page, so the row is read and not written down
    // here. Landing beyond row 3 guarantees that at least rows 2 and 3 are in the expected range.
    ASSERT_GT(landed, 3);
    std::set<int32_t> expected;
    for (int32_t r = 2; r < landed; ++r) expected.insert(r);
    EXPECT_EQ(SelectedRows(), expected);
}

TEST_F(InspectorFrame, ClicksToggleRowsWithCtrlShiftAndTheMarkColumn) {
    Make(Ten());
    Grid().MoveCurrent(1, 3, true, true);
    // Unlike a shifted arrow key, a shifted click takes in both ends: from row 3 to the clicked
    // row 6. The later clicks work on that same selection, each changing at most the row it hits.
    Click(1, 6, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::set<int32_t>{3, 4, 5, 6})) << "from the row current before the click";
    Click(2, 4, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::set<int32_t>{3, 5, 6}));
    Click(0, 9);
    EXPECT_EQ(SelectedRows(), (std::set<int32_t>{3, 5, 6, 9})) << "the mark column toggles";
    Click(1, 10);
    EXPECT_EQ(SelectedRows(), (std::set<int32_t>{3, 5, 6, 9})) << "a plain click only moves";
}

TEST_F(InspectorFrame, HeaderClicksOrderTheRowsAsTheModelDoes) {
    // The requests last 29, 9, 9 and 19 ms. Requests 2 and 3 tie on time on purpose and differ in
    // type, 31 against 28, so that a second sort column has something to decide.
    std::vector<TRequestInspecting> rqs = {Rq(1, 31, 1, 30), Rq(2, 28, 1, 10), Rq(3, 31, 1, 10), Rq(4, 28, 1, 20)};
    Make(rqs);
    // The model's own order over the same requests, the clicks given to it directly.
    TRequestInspectorModel twin{ComPtr<IKivoraKernel>(kernel_.Get())};
    twin.UpdateData(nullptr);
    auto order = [](const TRequestInspectorModel& m) {
        std::vector<int32_t> out;
        for (size_t i = 0; i < m.Shown().Count(); ++i) out.push_back(m.Shown().GetInspecting(i)->data.requestNo);
        return out;
    };
    const int32_t time = frame_->InspectingToGridCol(Col::icTime), type = frame_->InspectingToGridCol(Col::icRqType);
    struct Case {
        int32_t col;
        Qt::KeyboardModifiers mods;
        Col column;
        bool shift;
        std::vector<int32_t> expected;
    };
    // A second click on time turns it round: 1, 4, then the pair 2 and 3. A plain click drops the
    // added type column, which the fifth case shows: Shift and type starts ascending again with 28
    // before 31, giving 2, 3, 4, 1. Had the column been kept, that click would have turned it to
    // 3, 2 at once, as the sixth does.
    const Case cases[] = {
        {time, Qt::NoModifier, Col::icTime, false, {2, 3, 4, 1}},
        {time, Qt::NoModifier, Col::icTime, false, {1, 4, 2, 3}},
        {type, Qt::ShiftModifier, Col::icRqType, true, {1, 4, 2, 3}},
        {time, Qt::NoModifier, Col::icTime, false, {2, 3, 4, 1}},
        {type, Qt::ShiftModifier, Col::icRqType, true, {2, 3, 4, 1}},
        {type, Qt::ShiftModifier, Col::icRqType, true, {3, 2, 4, 1}},
    };
    for (const Case& c : cases) {
        Click(c.col, 0, c.mods);
        twin.HeaderClick(c.column, c.shift);
        EXPECT_EQ(order(frame_->model), order(twin));
        EXPECT_EQ(order(frame_->model), c.expected);
    }
    EXPECT_TRUE(frame_->CancelSortTBX->isEnabled());
    // The header of the mark column is not a sort column. Clicking it empties the sort list, and
    // the rows return to newest first.
    Click(0, 0);
    EXPECT_TRUE(frame_->model.sortList.empty()) << "the mark column's header clears the order";
    EXPECT_EQ(order(frame_->model), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_FALSE(frame_->CancelSortTBX->isEnabled());
}

TEST_F(InspectorFrame, TheSearchGoesUpOrDownWithCaseAndWholeWord) {
    std::vector<TRequestInspecting> rqs;
    const char* notes[] = {"alphabet", "Alpha beta", "ALPHA", "gamma", "alpha"};
    // Request n gets the n-th text. The flag tells the inspector that a note exists, and the
    // session's double hands the text out by request number.
    for (int32_t n = 1; n <= 5; ++n) {
        rqs.push_back(Rq(n, 9001, 1, 2));
        rqs.back().flags = rqflag::kNote;
        kernel_->session->inspector->notes[n] = notes[n - 1];
    }
    Make(rqs);
    // Rows 2..6 hold requests 5..1: "alpha", "gamma", "ALPHA", "Alpha beta", "alphabet".
    const int32_t col = frame_->InspectingToGridCol(Col::icError);
    struct Case {
        int32_t start;
        bool down, matchCase, wholeWord;
        std::vector<int32_t> found;  // the rows of successive searches; the last search finds nothing
    };
    // A search starts with the current row itself, so from row 2 the first hit is 2. Whole word
    // leaves out "alphabet" in row 6 but keeps "Alpha beta" in row 5; matching the case leaves
    // rows 2 and 6. Both together, going up from row 6, leave only row 2.
    const Case cases[] = {
        {2, true, false, false, {2, 4, 5, 6}}, {2, true, true, false, {2, 6}}, {2, true, false, true, {2, 4, 5}},
        {6, false, false, true, {5, 4, 2}},    {6, false, true, true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << c.down << c.matchCase << c.wholeWord);
        Make(rqs);
        Grid().MoveCurrent(col, c.start, true, true);
        frame_->findPanel->SetFindText("alpha");
        (c.down ? frame_->findPanel->rbDown : frame_->findPanel->rbUp)->setChecked(true);
        frame_->findPanel->cbCaseSensitive->setChecked(c.matchCase);
        frame_->findPanel->cbWholeWord->setChecked(c.wholeWord);
        std::vector<int32_t> rows;
        // One search more than there are expected rows. The extra one must leave the grid where it
        // is, which ends the loop; should it find another row, that row is added and the
        // comparison below fails.
        for (size_t i = 0; i <= c.found.size(); ++i) {
            const int32_t before = Grid().Row();
            Key(Qt::Key_F3);
            // Standing still means no hit only in that last search. The first one may rightly stay
            // in place, when the row it starts on already matches.
            if (Grid().Row() == before && !rows.empty() && i == c.found.size()) break;
            rows.push_back(Grid().Row());
        }
        EXPECT_EQ(rows, c.found);
        EXPECT_EQ(Grid().Col(), col) << "the search stays in its column";
    }
    // F opens the find panel, with or without modifiers.
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Make(rqs);
        Key(Qt::Key_F, mods);
        ASSERT_TRUE(frame_->findPanel->DockablePanel());
        EXPECT_TRUE(frame_->findPanel->DockablePanel()->isVisible());
    }
}

TEST_F(InspectorFrame, CopyWithoutASelectionTakesTheCurrentCellOnly) {
    Make(Ten());
    Grid().MoveCurrent(frame_->InspectingToGridCol(Col::icTime), 3, true, true);
    // A known text is put there first, so a copy that did nothing would show up as "before" and
    // not as something left by another test.
    QApplication::clipboard()->setText("before");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(GetRawClipboardText(), "90");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasHtml()) << "no table without a selection";
}

TEST_F(InspectorFrame, CopyGivesTheTableAsTextAndEscapedHtml) {
    std::vector<TRequestInspecting> rqs = {Rq(7, 31, 1000000, 1000250), Rq(8, 9001, 1000100, 1000100),
                                           Rq(9, 10, 1000200, 1000300)};
    rqs[0].flags = rqflag::kError | rqflag::kErrorText;
    rqs[0].recordCount = 12;
    rqs[0].sended = 1234567;
    rqs[1].flags = rqflag::kNote;
    rqs[2].owner = 42;
    // Gives the sent requests a full set of times: sending starts 5 ms after creation and
    // receiving takes the last quarter. Request 7 lasts 250 ms, 250 / 4 is 62 in whole numbers, so
    // receiving starts at 1000188.
    for (TRequestInspecting& r : rqs) {
        if (r.id == rqcode::kClientLabel) continue;  // a label is never sent
        r.startSend = r.createTime + 5;
        r.startReceive = r.endReceive - (r.endReceive - r.createTime) / 4;
    }
    // The session's texts are in code page 1251.
    kernel_->session->inspector->errors[7] = stringToCP1251("нет таблицы \"x\" <b>&");
    kernel_->session->inspector->notes[8] = stringToCP1251("метка <i>");
    Make(rqs);
    // The rows are ticked out of their grid order, so the stored copies also pin the order in
    // which the selected rows are written.
    frame_->ToggleSelect(2);  // 9
    frame_->ToggleSelect(4);  // 7
    frame_->ToggleSelect(3);  // 8
    std::string html, text;
    frame_->GetRangeText(html, text);
    EXPECT_EQ(html.find("<b>&"), std::string::npos) << "no text of a request is markup";
    EXPECT_NE(html.find("&lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(html.find("&quot;x&quot;"), std::string::npos);
    EXPECT_NE(text.find("<b>&"), std::string::npos) << "the plain text keeps the texts";
    // Both forms are compared byte by byte with stored files, so a change of a column, a separator
    // or the encoding shows here. The searches above it say on their own what must hold for
    // escaping.
    EXPECT_TRUE(test::MatchesGoldenBytes(std::vector<uint8_t>(text.begin(), text.end()), "inspect/copy.txt"));
    EXPECT_TRUE(test::MatchesGoldenBytes(std::vector<uint8_t>(html.begin(), html.end()), "inspect/copy.html"));

    // The command has to put both forms on the clipboard at once, and its plain text must be the
    // very bytes GetRangeText gave.
    frame_->miCopyClick();
    EXPECT_EQ(GetRawClipboardText(), text);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasHtml());
    EXPECT_NE(data->html().indexOf("&lt;b&gt;&amp;"), -1);
}

// Runs show while the question it opens is answered with the button of that caption.
QStringList Answer(const QString& press, const std::function<void()>& show) {
    QStringList seen;
    // A modal dialog blocks inside show, so the answer is queued beforehand and runs in the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no dialog open nothing is recorded, and the caller's comparison with the expected
        // texts fails.
        if (!dialog) return;
        seen << dialog->findChild<QLabel*>("instruction")->text();
        // The loop runs on after the click, so the buttons behind the pressed one are recorded
        // too: pressing Да still gives "Нет*" as the last entry.
        for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
            seen << b->text() + (b->isDefault() ? "*" : "");
            if (b->text() == press) b->click();
        }
    });
    show();
    return seen;
}

TEST_F(InspectorFrame, ClearAsksFirstAndNoKeepsTheList) {
    Make(Ten());
    struct Case {
        const char* press;
        int cleared;
    };
    for (const Case& c : {Case{"Нет", 0}, Case{"Да", 1}}) {
        SCOPED_TRACE(c.press);
        // The session's counter runs on through both cases, so the difference is checked and not
        // the total.
        const int before = kernel_->session->cleared;
        const QStringList seen = Answer(c.press, [&] { frame_->ClearButton->trigger(); });
        EXPECT_EQ(seen, (QStringList{"Очистить список запросов?", "Да", "Нет*"}));
        EXPECT_EQ(kernel_->session->cleared - before, c.cleared);
    }
}

TEST_F(InspectorFrame, ARequestFilterHidesItsSixCommands) {
    Make(Ten());
    const std::vector<QAction*> hidden = {frame_->OpenButton,       frame_->RefreshButton,         frame_->ClearButton,
                                          frame_->DataFilterButton, frame_->InspectingCountButton, frame_->HelpButton};
    const std::vector<QAction*> kept = {frame_->SaveButton, frame_->EmptyTimeFilter, frame_->FilterButton,
                                        frame_->CancelFilterButton, frame_->ParamsButton};
    for (QAction* a : hidden) EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    frame_->SetRequestFilter([](int32_t datamodel, int32_t) { return datamodel == 3; });
    for (QAction* a : hidden) EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    for (QAction* a : kept) EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    // An empty filter takes the restriction back, and the six commands must return with it.
    frame_->SetRequestFilter({});
    for (QAction* a : hidden) EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    // A slave frame loses four commands; unlike a frame with a request filter it keeps the
    // refresh.
    frame_->InitAsSlaveFrame();
    for (QAction* a : {frame_->OpenButton, frame_->ClearButton, frame_->InspectingCountButton, frame_->HelpButton})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_TRUE(frame_->RefreshButton->isVisible());
}

TEST_F(InspectorFrame, TheSettingsPanelReadsAndSendsTheRegistrysSettings) {
    Make(Ten());
    struct Case {
        TRqInspectorSettings stored;
        bool tick;  // the box clicked after opening
        const char *count, *memory;
        TRqInspectorSettings sent;
        bool countEnabled;
    };
    // The settings stand in the order limit, all requests, all parameters, memory in megabytes.
    // Ticking the box sends -1 and 0 for the two limits whatever the fields held before; without
    // the tick the typed 500 and 64 are sent.
    const Case cases[] = {
        {{300, false, false, 32}, false, "500", "64", {500, false, false, 64}, true},
        {{300, false, false, 32}, true, nullptr, nullptr, {-1, true, true, 0}, false},
        {{-1, true, true, 0}, false, nullptr, nullptr, {-1, true, true, 0}, false},
    };
    for (const Case& c : cases) {
        kernel_->session->settings = c.stored;
        // Unticked before opening, so a tick seen afterwards can only have come from the session's
        // settings.
        frame_->cbAllRqAllParams->setChecked(false);
        frame_->InspectingCountButton->trigger();
        EXPECT_TRUE(frame_->PanelInspectingCount->isVisible());
        EXPECT_TRUE(frame_->PanelInspectingCount->isFloating());
        // Centred on the form, its bottom at the form's middle, the count field's text selected.
        const QRect form = frame_->frameGeometry(), panel = frame_->PanelInspectingCount->frameGeometry();
        EXPECT_NEAR(panel.center().x(), form.center().x(), 1);
        EXPECT_NEAR(panel.bottom() + 1, form.top() + form.height() / 2, 1);
        EXPECT_EQ(frame_->edInspectingCount->selectedText(), frame_->edInspectingCount->text());
        EXPECT_EQ(frame_->edInspectingCount->Value(), c.stored.rqLimit);
        EXPECT_EQ(frame_->edMemLimit->Value(), c.stored.memLimitInMegabytes);
        EXPECT_EQ(frame_->cbAllRqAllParams->isChecked(), c.stored.allRqParams);
        if (c.tick) frame_->cbAllRqAllParams->click();
        EXPECT_EQ(frame_->edInspectingCount->isEnabled(), c.countEnabled);
        EXPECT_EQ(frame_->edMemLimit->isEnabled(), c.countEnabled);
        // A null text means that the field is left alone, as in the cases where the box has
        // disabled both fields.
        if (c.count) frame_->edInspectingCount->setText(c.count);
        if (c.memory) frame_->edMemLimit->setText(c.memory);
        frame_->OkInspectingCountButton->click();
        const TRqInspectorSettings& s = kernel_->session->sent;
        EXPECT_EQ(std::make_tuple(s.rqLimit, s.allRq, s.allRqParams, s.memLimitInMegabytes),
                  std::make_tuple(c.sent.rqLimit, c.sent.allRq, c.sent.allRqParams, c.sent.memLimitInMegabytes));
        EXPECT_FALSE(frame_->PanelInspectingCount->isVisible());
    }
    // Emptied first, so that a limit still at 0 after the cancel proves that nothing was sent.
    kernel_->session->sent = {};
    frame_->InspectingCountButton->trigger();
    frame_->CancelInspectingCountButton->click();
    EXPECT_FALSE(frame_->PanelInspectingCount->isVisible());
    EXPECT_EQ(kernel_->session->sent.rqLimit, 0) << "Отмена sends nothing";
}

TEST_F(InspectorFrame, HintsNameTheColumnsAndTheKindOfARow) {
    Make({Rq(1, 31, 1, 2), Rq(2, 9001, 1, 1)});
    const int32_t number = frame_->InspectingToGridCol(Col::icRqNo), type = frame_->InspectingToGridCol(Col::icRqType);
    const int32_t running = frame_->InspectingToGridCol(Col::icServerRunningTime);
    auto hint = [](Col c) { return QString::fromUtf8(InspectingColumnText(c).hint); };
    struct Case {
        int32_t col, row;
        QString expected;
    };
    // Row 3 holds request 1, as the newer request 2 stands in row 2. Of its cells the type column
    // has a hint and the number column has none. The two header rows differ only where a group
    // caption covers the column's own one.
    const Case cases[] = {
        {number, 0, hint(Col::icRqNo)},
        {number, 1, hint(Col::icRqNo)},  // the same cell over both rows
        {running, 0, ""},                // "Сервер" names no column
        {running, 1, hint(Col::icServerRunningTime)},
        {type, 3, QString::fromStdString(frame_->model.KindHint(*frame_->RowItem(3)))},
        {number, 3, ""},
        {0, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_->GridHint(c.col, c.row), c.expected) << c.col << "," << c.row;
    EXPECT_FALSE(frame_->GridHint(type, 3).isEmpty());
}

TEST_F(InspectorFrame, TheToolbarAndThePopUpStandInTheirOrder) {
    Make({});
    // Turns a bar or menu into one line of object names with "-" for a separator, so a command
    // moved, added or dropped shows up in a single comparison.
    auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return out.join(' ');
    };
    EXPECT_EQ(names(frame_->Toolbar->actions()),
              "OpenButton SaveButton - RefreshButton ClearButton - DataFilterButton EmptyTimeFilter - FilterButton "
              "CancelFilterButton - SqlConsoleButton RunFilterNodeButton ParamsButton SSRequestsButton - "
              "InspectingCountButton - HelpButton");
    EXPECT_EQ(names(frame_->PopupMenu->actions()),
              "miGoto miGotoDatasource miFind miGotoNode ShowMetadataButton - FilterTBX CancelFilterTBX - miCopy "
              "miSelectAll miDeselect CancelSortTBX - miFilterParams");
    for (QAction* a : frame_->Toolbar->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->toolTip(), a->text()) << "the captions are the hints";
        }
    EXPECT_EQ(frame_->Timer->interval(), 250);
    EXPECT_EQ(frame_->edInspectingCount->EditMask(), "$-10.0");
    EXPECT_EQ(frame_->edMemLimit->EditMask(), "$-10.0");
    EXPECT_EQ(Grid().DefaultRowHeight(), 18);
    EXPECT_EQ(std::make_tuple(Grid().FixedCols(), Grid().FixedRows()), std::make_tuple(3, 2));
    EXPECT_EQ(Grid().GetColWidths(0), 10);
    const int widths[] = {60, 40, 80, 80, 80, 150, 150, 80, 120, 120, 250, 150, 80, 80, 80, 80, 80, 80};
    // The list starts behind the mark column, so entry c belongs to grid column c + 1: the first,
    // 60, is the width of column 1.
    for (int c = 0; c < 18; ++c) EXPECT_EQ(Grid().GetColWidths(c + 1), widths[c]) << c;
}

TEST_F(InspectorFrame, LiveFramesShareTheirWidthsAndAFileFrameKeepsItsOwn) {
    Make(Ten());
    // The default widths are one array for the whole process and this test writes into it. The
    // copy goes back in the last line so that later tests find the widths they expect. An ASSERT
    // that left the test before that line would leave the changed widths behind.
    const std::array<int32_t, kInspectingColumnCount> defaults = DefaultInspectorColumnWidths();
    TRequestInspectorFrame other(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
    const int32_t time = frame_->InspectingToGridCol(Col::icTime);
    Grid().SetColWidths(time, 133);
    EXPECT_EQ(DefaultInspectorColumnWidths()[static_cast<size_t>(Col::icTime)], 133);
    // The other frame is brought up to date by hand, and takes the 133 from the shared array.
    other.UpdateGrid();
    EXPECT_EQ(other.grid->GetColWidths(time), 133) << "the other live frame follows";
    EXPECT_TRUE(Grid().ColumnActionMark());

    test::ScratchFolder scratch;
    const std::string file = scratch.Path("w.rql");
    frame_->model.SaveToFile({scratch.Dir(), file});
    // From here the second frame shows a file. Its width of 55 must stay with it, while the shared
    // value remains at 133.
    other.LoadFromFile(file);
    other.grid->SetColWidths(time, 55);
    EXPECT_EQ(other.GetGridColWidth(Col::icTime), 55);
    EXPECT_EQ(DefaultInspectorColumnWidths()[static_cast<size_t>(Col::icTime)], 133) << "a file frame's own copy";
    DefaultInspectorColumnWidths() = defaults;
}

TEST_F(InspectorFrame, FormAndNodeCellsNameTheCachedNodes) {
    ComPtr<test::NodeInfoTree> tree(new test::NodeInfoTree);
    TKivNodeInfo form;
    form.Text = "Заказы";
    tree->nodes[42] = form;
    kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    std::vector<TRequestInspecting> rqs = {Rq(1, 31, 1, 2), Rq(2, 31, 1, 2)};
    rqs[0].owner = 42;
    rqs[0].table = 7;  // not in the cache: its id
    rqs[1].owner = 43;
    // Request 2 is the newer one and stands in row 2, request 1 in row 3. A node found in the
    // cache is shown as its text with the id in brackets, one that is not found as the bare id.
    Make(rqs);
    const int32_t owner = frame_->InspectingToGridCol(Col::icOwner), node = frame_->InspectingToGridCol(Col::icNode);
    EXPECT_EQ(frame_->CellText(owner, 3), "Заказы [42]");
    EXPECT_EQ(frame_->CellText(node, 3), "7");
    EXPECT_EQ(frame_->CellText(owner, 2), "43");
    ASSERT_FALSE(tree->asked.empty());
    // The options are a set of bits. Comparing the whole value shows that the cache-only bit was
    // there and that no other was set beside it.
    for (tmOptions o : tree->asked) EXPECT_EQ(o, 1u << tmOnlyCached) << "the cache only, no server call";
}

// An image list of the kernel: every index asked for gets a picture of its own colour.
class TRecordingImages final : public QObject {
    Q_OBJECT

public:
    std::vector<int> asked;
    // The kernel hands the list out as a plain QObject, so its picture method has to be callable
    // by name through the meta-object system.
    Q_INVOKABLE QPixmap GetIcon(int index) {
        asked.push_back(index);
        QPixmap p(16, 16);
        // The picture's colour is the index itself: 2204 is 0x00089C, a blue-green the test can
        // read back from one pixel as 2204.
        p.fill(QColor::fromRgb(static_cast<QRgb>(index)));
        return p;
    }
};

class ImagesKernel : public InspectedKernel {
public:
    TRecordingImages small, large;
    void GetImageList(QObject*& list, TImageSize size) override {
        // The two sizes come from separate lists that note their requests separately, so the test
        // can tell which list a command used. Any other size gets no list.
        list = size == size16x16 ? &small : size == size24x24 ? &large : nullptr;
    }
};

TEST_F(InspectorFrame, TheCommandsTakeTheirPicturesFromTheKernelsLists) {
    testing::App();
    ComPtr<ImagesKernel> kernel(new ImagesKernel);
    TRequestInspectorFrame frame(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
    auto index = [](QAction* a) {
        // Reads the index back from a pixel in the middle; the mask takes off the opaque alpha
        // byte. An action without a picture gives -1, which equals no expected index.
        const QImage image = a->icon().pixmap(16, 16).toImage();
        return image.isNull() ? -1 : static_cast<int>(image.pixel(8, 8) & 0xFFFFFF);
    };
    struct Case {
        QAction* action;
        int image;
    };
    const Case cases[] = {
        {frame.miCopy, 102},
        {frame.RefreshButton, 2204},
        {frame.ClearButton, 2607},
        {frame.ParamsButton, 9044},
        {frame.miFilterParams, 1001},
        {frame.SSRequestsButton, 283},
        {frame.SqlConsoleButton, 116},
        {frame.FilterButton, 2155},
        {frame.FilterTBX, 2155},
        {frame.CancelFilterButton, 2156},
        {frame.CancelFilterTBX, 2156},
        {frame.SaveButton, 117},
        {frame.OpenButton, 403},
        {frame.DataFilterButton, 2152},
        {frame.InspectingCountButton, 11},
        {frame.HelpButton, 2210},
        {frame.ShowMetadataButton, 7200},
        {frame.EmptyTimeFilter, 205},
        {frame.RunFilterNodeButton, 113},
    };
    for (const Case& c : cases) EXPECT_EQ(index(c.action), c.image) << c.action->objectName().toStdString();
    // The colour alone does not say which list a picture came from, so the requests noted by the
    // small list decide it: 11 must be among them and 2204 must not.
    const std::vector<int> fromSmall = kernel->small.asked;
    EXPECT_NE(std::find(fromSmall.begin(), fromSmall.end(), 11), fromSmall.end()) << "the settings button: small list";
    EXPECT_EQ(std::find(fromSmall.begin(), fromSmall.end(), 2204), fromSmall.end()) << "the toolbar: large list";
}

TEST_F(InspectorFrame, RefreshInAFileFrameReturnsToTheSessionWithItsOwnClock) {
    Make({Rq(1, 31, 1, 2), Rq(2, 31, 1, 2)});
    // Make has overwritten the working clock, so the session's own pair is noted here. Returning
    // from the file must bring exactly these two values back.
    const double date = frame_->model.sysTickDateTime;
    const uint32_t tick = frame_->model.sysTickTime;
    test::ScratchFolder scratch;
    const std::string file = scratch.Path("two.rql");
    frame_->model.SaveToFile({scratch.Dir(), file});
    // The session now has one request, number 5, while the file has two. The count alone then
    // tells whether the frame shows the file or the session.
    kernel_->session->inspector->lists[2] = {Rq(5, 31, 1, 2)};
    frame_->LoadFromFile(file);
    EXPECT_TRUE(frame_->model._fileMode);
    EXPECT_FALSE(frame_->RefreshButton->isVisible());
    EXPECT_FALSE(frame_->ClearButton->isVisible());
    EXPECT_FALSE(frame_->SaveButton->isVisible());
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Файл инспектора запросов - " + file);
    frame_->UpdateData();
    EXPECT_EQ(frame_->model.Shown().Count(), 2u) << "a file frame does not refresh";

    // A foreign text is set to show that the return to the session writes the button's caption
    // anew.
    frame_->RefreshButton->setToolTip("другое");
    frame_->RefreshButtonClick();
    EXPECT_FALSE(frame_->model._fileMode);
    EXPECT_EQ(frame_->RefreshButton->toolTip(), "Обновить");
    EXPECT_TRUE(frame_->RefreshButton->isVisible());
    EXPECT_EQ(frame_->model.tickDateTime, date);
    EXPECT_EQ(frame_->model.tickTime, tick);
    ASSERT_EQ(frame_->model.Shown().Count(), 1u);
    EXPECT_EQ(frame_->model.Shown().GetInspecting(0)->data.requestNo, 5);
    EXPECT_EQ(frame_->windowTitle(), "Инспектор запросов");
}

TEST_F(InspectorFrame, TheTogglesNarrowTheRowsAndKeepTheirTicks) {
    // One request for each rule: 1 is a node's content, 2 a load that took time, 3 a load without
    // any time, 4 a label without any time. The data toggle drops 1; the time toggle then drops 3
    // but not the label.
    Make({Rq(1, 10, 1, 2), Rq(2, 31, 1, 2), Rq(3, 31, 0, 0), Rq(4, 9001, 0, 0)});
    auto shown = [&] {
        std::vector<int32_t> out;
        for (size_t i = 0; i < frame_->model.Shown().Count(); ++i)
            out.push_back(frame_->model.Shown().GetInspecting(i)->data.requestNo);
        return out;
    };
    frame_->DataFilterButton->trigger();
    EXPECT_TRUE(frame_->DataFilterButton->isChecked());
    EXPECT_EQ(shown(), (std::vector<int32_t>{4, 3, 2})) << "a node's content is no data request";
    EXPECT_EQ(Grid().RowCount(), 2 + 3);
    frame_->EmptyTimeFilter->trigger();
    EXPECT_EQ(shown(), (std::vector<int32_t>{4, 2})) << "labels stay";
    // The toggles work independently and each remembers its own tick, so both have to be pressed
    // again to get all four rows back.
    frame_->DataFilterButton->trigger();
    frame_->EmptyTimeFilter->trigger();
    EXPECT_FALSE(frame_->DataFilterButton->isChecked() || frame_->EmptyTimeFilter->isChecked());
    EXPECT_EQ(shown().size(), 4u);
}

TEST_F(InspectorFrame, TheSettingsFieldsTakeEnterForTheSearchAndEscForTheGrid) {
    Make(Ten());
    // Searching down the time column from row 2 for "40" must pass 100, 90, 80, 70, 60 and 50.
    // Request n stands in row 12 - n, so request 4 is in row 8.
    frame_->findPanel->SetFindText("40");
    frame_->findPanel->rbDown->setChecked(true);
    Grid().MoveCurrent(frame_->InspectingToGridCol(Col::icTime), 2, true, true);
    auto press = [&](QWidget* w, int key) {
        // The key is sent straight to the field, so the test does not depend on which widget has
        // the focus.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    press(frame_->edInspectingCount, Qt::Key_Return);
    EXPECT_EQ(Grid().Row(), 8) << "request 4 lasts 40 ms";
    int cancelled = 0;
    frame_->edMemLimit->onCancel = [&] { ++cancelled; };
    press(frame_->edMemLimit, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    // The callback refers to a local counter and the frame outlives this function, so it is taken
    // out again.
    frame_->edMemLimit->onCancel = nullptr;
    // Qt asks the focused widget with this event before it treats a key as a shortcut. Accepting
    // it makes Esc arrive as an ordinary key press and not as the shortcut of some command.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(frame_->edInspectingCount, &override);
    EXPECT_TRUE(override.isAccepted()) << "the field keeps Esc for itself";
}

TEST_F(InspectorFrame, WithoutFullAccessOnlyTheInspectorsOwnCommandsAreEnabled) {
    Make(Ten());
    // The plain kernel of this fixture does not grant full access, which is the default the
    // commands are tested against here. The navigation and run commands need it; the ones in the
    // second list do not.
    for (QAction* a : {frame_->miGoto, frame_->miGotoNode, frame_->ShowMetadataButton, frame_->RunFilterNodeButton})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {frame_->RefreshButton, frame_->ClearButton, frame_->miCopy, frame_->miFind, frame_->miSelectAll,
                       frame_->SaveButton, frame_->FilterButton, frame_->FilterTBX, frame_->HelpButton})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(InspectorFrame, TheFilterCommandShowsTheColumnFilterAndItsApplyFiltersTheGrid) {
    Make(Ten());
    ASSERT_TRUE(frame_->FilterButton->isEnabled());
    frame_->FilterButton->trigger();
    ASSERT_TRUE(frame_->filterPanel);
    EXPECT_TRUE(frame_->filterPanel->isVisible());
    TRqFilterFrame* filter = frame_->filterPanel->findChild<TRqFilterFrame*>();
    ASSERT_NE(filter, nullptr);
    // The current request's value of the current column is the condition offered.
    filter->ApplyButton->click();
    EXPECT_TRUE(frame_->model.filterInForce);
    // The offered condition must leave something out of the ten requests. How many rows remain is
    // not fixed here; cancelling must bring all ten back and also hide the panel.
    EXPECT_LT(frame_->model.Shown().Count(), 10);
    EXPECT_TRUE(frame_->CancelFilterButton->isEnabled());
    frame_->CancelFilterButton->trigger();
    EXPECT_FALSE(frame_->model.filterInForce);
    EXPECT_EQ(frame_->model.Shown().Count(), 10);
    EXPECT_FALSE(frame_->filterPanel->isVisible());
}

// The commands on a request, for an administrator of a 5.2.1 server: the console's request and
// window, the file frame's stored procedure that is never sent, the parameters window's place.
class RecordingConsole final : public TImplements<TInterfacedObject, ISqlConsoleFactory> {
public:
    struct Opened {
        std::string sql;
        double node, database;
    };
    std::vector<Opened> opened;
    void OpenSqlConsole(const std::string& sql, double node, double database) override {
        opened.push_back({sql, node, database});
    }
};

class VersionedSession : public test::InspectedSession {
public:
    int32_t GetServerVersion() noexcept override { return 0x05020001; }
};

// An administrator's kernel over the inspected session.
class AdminKernel : public test::RoleKernel<test::InspectedKernel> {
public:
    AdminKernel() { admin = true; }
};

// Runs the frame for an administrator and gives the kernel the services the commands look for: an
// SQL console, and a table factory that knows table 400 in database 9.
class InspectorCommands : public InspectorFrame {
protected:
    void SetUp() override {
        InspectorFrame::SetUp();
        // The base class's kernel is replaced here, before any Make, since a frame keeps the
        // kernel it was built with. admin_ and kernel_ point to the same object, so a test can
        // switch admin_->admin off under a frame that is already open.
        kernel_ = ComPtr<InspectedKernel>(admin_.Get());
        // The session is exchanged before WithParams or Make put anything into it; requests or
        // parameters stored earlier would stay in the old one.
        kernel_->session = ComPtr<test::InspectedSession>(new VersionedSession);
        kernel_->components["database"] = ComPtr<IUnknown>(static_cast<ISqlConsoleFactory*>(console_.Get()));
        auto* table = new test::MetadataDouble;
        table->id = 400;
        table->databaseId = 9;
        tables_->tables[400] = table;
        kernel_->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(tables_.Get()));
    }
    // A request with its parameters kept by the session.
    TRequestInspecting WithParams(int32_t no, int32_t code, double table, double filter, const test::Bytes& params) {
        // The flag says that parameters exist and the session keeps the bytes under the request's
        // number, so the two are set together. Call it before or while building the list for Make.
        // The node is 61 for every request made here.
        TRequestInspecting r = Rq(no, code, 1000000, 1000010);
        r.table = table;
        r.filter = filter;
        r.nodeId = 61;
        r.flags |= rqflag::kParams;
        kernel_->session->inspector->params[no] = params;
        return r;
    }
    // Makes the row of the request current.
    void Current(int32_t requestNo) {
        // The row is looked up by request number, as the newest request stands first and the row
        // changes with the list.
        for (int32_t row = kFirstRow; row < Grid().RowCount(); ++row)
            if (frame_->RowItem(row) && frame_->RowItem(row)->data.requestNo == requestNo)
                return Grid().MoveCurrent(1, row, true, true);
        // This is not fatal: the test goes on with whatever row was current before, so later
        // failures may only be a consequence of this one.
        ADD_FAILURE() << "no row of request " << requestNo;
    }

    ComPtr<AdminKernel> admin_{new AdminKernel};
    ComPtr<RecordingConsole> console_{new RecordingConsole};
    ComPtr<test::FactoryDouble> tables_{new test::FactoryDouble};
};

TEST_F(InspectorCommands, TheConsoleAsksTheLoadsTextAndOpensWithItsNodeAndDatabase) {
    const test::Bytes load = {10, 0};  // records wanted
    // Request 1 loads the table directly, 2 goes through filter 44, and 3 has no parameters at all
    // and so offers neither the console nor the parameters window.
    Make({WithParams(1, 31, 400, 0, load), WithParams(2, 506, 400, 44, load), Rq(3, 31)});
    TMemoryTaggedWriter reply;
    // One reply serves both cases: the text for code 36 is taken from item 25, that for code 505
    // from item 1. Mixing the two up would open the console with the other statement.
    reply.PutAnsi(25, "SELECT \"ID\" FROM rows_400");
    reply.PutAnsi(1, "SELECT :p1");
    kernel_->session->executor->reply = reply.ToByteArray();
    const struct {
        int32_t requestNo;
        uint32_t code;
        const char* sql;
        // The filter comes before the table: request 2 has both and opens with 44, request 1 has
        // only the table and opens with 400.
        double node;
    } cases[] = {
        {1, 36, "SELECT \"ID\" FROM rows_400", 400},
        {2, 505, "SELECT :p1", 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Current(c.requestNo);
        ASSERT_TRUE(frame_->SqlConsoleButton->isEnabled());
        frame_->SqlConsoleButton->trigger();
        ASSERT_FALSE(kernel_->session->executor->codes.empty());
        EXPECT_EQ(kernel_->session->executor->codes.back(), c.code);
        EXPECT_EQ(kernel_->session->executor->asked, load) << "the parameters unchanged";
        ASSERT_FALSE(console_->opened.empty());
        EXPECT_EQ(console_->opened.back().sql, c.sql);
        EXPECT_EQ(console_->opened.back().node, c.node);
        EXPECT_EQ(console_->opened.back().database, 9) << "the table's database";
    }
    Current(3);
    EXPECT_FALSE(frame_->SqlConsoleButton->isEnabled()) << "a 31 without parameters";
    EXPECT_FALSE(frame_->ParamsButton->isEnabled());
    // Rights are switched off while the frame is open. Making another row current is enough for
    // the commands to follow.
    admin_->admin = false;
    Current(1);
    EXPECT_FALSE(frame_->SqlConsoleButton->isEnabled()) << "full access off";
    EXPECT_FALSE(frame_->SSRequestsButton->isEnabled());
    EXPECT_TRUE(frame_->ParamsButton->isEnabled()) << "the parameters need no rights";
}

TEST_F(InspectorCommands, AFilesStoredProcedureIsNeverSent) {
    TMemoryTaggedWriter procedure;
    procedure.PutAnsi(1, "calc_rest");
    Make({WithParams(1, 28, 0, 0, procedure.ToByteArray())});
    TMemoryTaggedWriter reply;
    reply.PutAnsi(22, "exec calc_rest");
    kernel_->session->executor->reply = reply.ToByteArray();
    Current(1);
    ASSERT_TRUE(frame_->SqlConsoleButton->isEnabled());
    frame_->SqlConsoleButton->trigger();
    // The request's own code is sent here, whereas a data load in the test before is asked about
    // under a different code.
    ASSERT_EQ(kernel_->session->executor->codes, std::vector<uint32_t>{28}) << "live: asked of the server";
    ASSERT_EQ(console_->opened.size(), 1u);
    EXPECT_EQ(console_->opened[0].sql, "exec calc_rest");
    // Only the mode changes; request and parameters stay the same. That the list of codes does not
    // grow therefore shows it is the mode that keeps the procedure from being sent.
    frame_->model._fileMode = true;
    frame_->SqlConsoleButton->trigger();
    EXPECT_EQ(kernel_->session->executor->codes, std::vector<uint32_t>{28}) << "a file's: never sent";
    ASSERT_EQ(console_->opened.size(), 2u);
    // rfind with position 0 matches at the start only, so this checks the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(console_->opened.back().sql.rfind("Cохраненная процедура calc_rest\r\nЗапрос ", 0), 0u)
        << "the parameter text: " << console_->opened.back().sql;
    // The request has neither filter nor table, so the node is the request's own, the 61 set by
    // WithParams.
    EXPECT_EQ(console_->opened.back().node, 61);
}

TEST_F(InspectorCommands, TheParametersWindowOpensWhereTheLastOneClosed) {
    TMemoryTaggedWriter procedure;
    procedure.PutAnsi(1, "calc_rest");
    Make({WithParams(1, 28, 0, 0, procedure.ToByteArray())});
    Current(1);
    ASSERT_TRUE(frame_->ParamsButton->isEnabled());
    struct Seen {
        bool expanded = false;
        QPoint at;
        QSize size;
    };
    std::vector<Seen> seen;
    // Has to be called before the command is triggered, because the box blocks until it is closed.
    // A null point or an invalid size leaves the box as it came up.
    auto closeNext = [&](QPoint moveTo, QSize resizeTo) {
        // Point and size are taken by value, as the parameters are gone by the time the timer
        // fires; the list of boxes seen lives in the test and is taken by reference.
        QTimer::singleShot(0, [&, moveTo, resizeTo] {
            auto* box = qobject_cast<TErrorMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Place and size are noted before the box is moved, so the second entry is what the
            // frame restored and not what this helper set.
            seen.push_back({box->IsExpanded(), box->pos(), box->size()});
            if (!moveTo.isNull()) box->move(moveTo);
            if (resizeTo.isValid()) box->resize(resizeTo);
            box->reject();
        });
    };
    closeNext(QPoint(40, 50), QSize(560, 420));
    frame_->ParamsButton->trigger();
    closeNext(QPoint(), QSize());
    // A different command opens the second box, which shows that both share the remembered place.
    frame_->miFilterParams->trigger();
    ASSERT_EQ(seen.size(), 2u) << "each command showed a modal box";
    EXPECT_TRUE(seen[0].expanded);
    EXPECT_EQ(seen[1].at, QPoint(40, 50));
    // At least the remembered size is asked for, which leaves room for a box whose content needs
    // more.
    EXPECT_GE(seen[1].size.width(), 560);
    EXPECT_GE(seen[1].size.height(), 420);
}


// The metadata tree: its cache, what the server would answer for the ids the cache lacks, the
// nodes it was asked to show and its node picker.
class NavigatedTree final : public test::TTreeDouble {
public:
    std::map<double, TKivNodeInfo> cached, server;
    std::vector<std::pair<double, tmOptions>> asked;
    ComPtr<test::TTreeBrowserDouble> browser{new test::TTreeBrowserDouble};
    // Answers from the cache first. With the cache-only bit a missing node ends there; without it
    // the server's answer is also put into the cache, so a later cache-only question finds it.
    // Each question is noted with its options, found or not.
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        asked.push_back({id, options});
        if (auto it = cached.find(id); it != cached.end()) return info = it->second, true;
        if (options & (1u << tmOnlyCached)) return false;
        auto it = server.find(id);
        if (it == server.end()) return false;
        cached[id] = info = it->second;
        return true;
    }
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        // The browser is a separate double, so the commands that ask the tree for ITreeBrowser
        // reach the object that notes the nodes shown and holds the picker.
        if (iid == ITreeBrowser::IID) return browser->QueryInterface(iid, out);
        return test::TTreeDouble::QueryInterface(iid, out);
    }
};

TKivNodeInfo NodeOf(const char* text, int32_t type) {
    TKivNodeInfo info;
    info.Text = text;
    info.NodeTypeID = type;
    return info;
}

// A node storage holding the translated contents a test gives.
class TranslatedStorage final : public test::NodesStorageDouble {
public:
    std::map<double, std::vector<uint8_t>> translated;
    std::vector<double> read;
    bool GetTranslatedContent(double id, std::vector<uint8_t>& bytes, IError** error) noexcept override {
        *error = nullptr;
        // Noted before the lookup, so a read of a node without content is counted as well. Such a
        // read answers false without an error.
        read.push_back(id);
        const auto it = translated.find(id);
        if (it == translated.end()) return false;
        bytes = it->second;
        return true;
    }
};

// Adds the metadata tree as the kernel's "metabase", so that owners, tables and filters have names
// and the commands that go to a node have somewhere to go.
class InspectorNavigation : public InspectorCommands {
protected:
    void SetUp() override {
        InspectorCommands::SetUp();
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
    }
    // Makes the cell of the request's row in the column current.
    void CurrentCell(int32_t requestNo, Col column) {
        Current(requestNo);
        // Current has already chosen the row, in column 1; this second move keeps that row and
        // changes the column, which decides what the navigation and help commands act on.
        Grid().MoveCurrent(frame_->InspectingToGridCol(column), Grid().Row(), true, true);
    }
    ComPtr<NavigatedTree> tree_{new NavigatedTree};
};

TEST_F(InspectorNavigation, GoingToANodeShowsTheFormOrTheFilterTableOrNodeOfTheCell) {
    const struct {
        Col column;
        double owner, filter, table, node;
        double shown;  // 0: the command is disabled and shows nothing
    } cases[] = {
        {Col::icOwner, 42, 43, 44, 45, 42}, {Col::icOwner, 0, 43, 44, 45, 0}, {Col::icNode, 42, 43, 44, 45, 43},
        {Col::icNode, 42, 0, 44, 45, 44},   {Col::icNode, 42, 0, 0, 45, 45},  {Col::icNode, 42, 0, 0, 0, 0},
        {Col::icRqNo, 42, 43, 44, 45, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.column) << " " << c.owner << " " << c.filter << " "
                                        << c.table << " " << c.node);
        TRequestInspecting r = Rq(1, 31);
        r.owner = c.owner, r.filter = c.filter, r.table = c.table, r.nodeId = c.node;
        Make({r});
        CurrentCell(1, c.column);
        tree_->browser->shown.clear();
        EXPECT_EQ(frame_->miGoto->isEnabled(), c.shown != 0);
        // The handler is called directly, past the disabled action, so it has to check for itself
        // that there is a node to show.
        frame_->miGotoClick();
        EXPECT_EQ(tree_->browser->shown, c.shown != 0 ? std::vector<double>{c.shown} : std::vector<double>{});
    }
    admin_->admin = false;
    // Nothing in the grid has moved since the rights changed, so the commands are told to look
    // again.
    frame_->UpdateCommands();
    CurrentCell(1, Col::icOwner);
    EXPECT_FALSE(frame_->miGoto->isEnabled()) << "full access off";
    frame_->miGotoClick();
    EXPECT_TRUE(tree_->browser->shown.empty());
}

TEST_F(InspectorNavigation, GoingToTheSourceOpensTheDesignerOfTheFormOrReport) {
    ComPtr<test::RecordingLocator> locator(new test::RecordingLocator);
    const struct {
        int32_t type;
        const char* module;  // nil: none present
        // Types 11 and 24 go to the module "forms" and 15 goes to "reports". Types 47 and 3 locate
        // nothing even though a module with a locator is present.
        bool located;
    } cases[] = {{11, "forms", true},           {24, "forms", true}, {15, "reports", true}, {11, nullptr, false},
                 {47, "script_library", false}, {3, "forms", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        tree_->cached[42] = NodeOf("Заказы", c.type);
        kernel_->modules.clear();
        if (c.module) kernel_->modules[c.module] = ComPtr<IUnknown>(static_cast<IDesignDatasourceLocator*>(locator.Get()));
        locator->located.clear();
        TRequestInspecting r = Rq(1, 31);
        r.owner = 42;
        r.datasource = 7;
        Make({r});
        Current(1);
        // The command is offered in each of these cases, also those that end up locating nothing:
        // it looks at the request's owner and data source, while the node's type and the module
        // come into play only when it runs.
        EXPECT_TRUE(frame_->miGotoDatasource->isEnabled());
        EXPECT_NO_THROW(frame_->miGotoDatasourceClick()) << "the kernel's error ends the command";
        using Located = std::vector<std::pair<std::string, int32_t>>;
        // The designer is given the node's text from the tree and the id of the data source, here
        // "Заказы" and 7.
        EXPECT_EQ(locator->located, c.located ? (Located{{"Заказы", 7}}) : Located());
    }
    // The agreement viewer "forms" locates nothing: the kernel refuses and nothing happens.
    kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(new NavigatedTree));
    tree_->cached[42] = NodeOf("Заказы", 11);
    EXPECT_NO_THROW(frame_->miGotoDatasourceClick());
    TRequestInspecting noSource = Rq(1, 31);
    noSource.owner = 42;
    Make({noSource});
    Current(1);
    EXPECT_FALSE(frame_->miGotoDatasource->isEnabled()) << "no data source";
}

TEST_F(InspectorNavigation, FindingANodeSearchesTheFormsOrTheNodesOfTheShownRequests) {
    ComPtr<test::TNodeSelectorDouble> selector(new test::TNodeSelectorDouble);
    tree_->browser->selector = ComPtr<INodeSelector>(static_cast<INodeSelector*>(selector.Get()));
    // Each of the requests 2 to 5 carries its node in a different field: owner, node, table and
    // filter. Node 77 is used twice, so the column must decide between requests 2 and 3.
    std::vector<TRequestInspecting> rqs = {Rq(1, 31), Rq(2, 31), Rq(3, 31), Rq(4, 31), Rq(5, 31)};
    rqs[1].owner = 77;
    rqs[2].nodeId = 77;
    rqs[3].table = 78;
    rqs[4].filter = 79;
    Make(rqs);
    const struct {
        Col column;
        // The form column looks at owners only, so 78 is not found there though request 4 has it
        // as its table. The number column searches no nodes at all. In both cases the row stays
        // while the choice is still remembered.
        double chosen;
        int32_t foundRequest;  // 0: the current row stays
    } cases[] = {{Col::icOwner, 77, 2}, {Col::icNode, 77, 3}, {Col::icNode, 78, 4}, {Col::icNode, 79, 5},
                 {Col::icOwner, 78, 0}, {Col::icRqNo, 77, 0}};
    double last = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.column) << " " << c.chosen);
        CurrentCell(1, c.column);
        selector->chosen = c.chosen;
        ASSERT_TRUE(frame_->miGotoNode->isEnabled());
        frame_->miGotoNodeClick();
        // The first picker starts at 0, as nothing has been chosen yet. After that it starts at
        // the last choice, even one that led to no request.
        EXPECT_EQ(selector->startedOn, last) << "the picker opens at the node chosen last";
        last = c.chosen;
        EXPECT_EQ(frame_->lastNodeID, c.chosen);
        EXPECT_EQ(frame_->findPanel->FindText(), QString::number(c.chosen));
        ASSERT_NE(frame_->RowItem(Grid().Row()), nullptr);
        EXPECT_EQ(frame_->RowItem(Grid().Row())->data.requestNo, c.foundRequest ? c.foundRequest : 1);
        EXPECT_EQ(Grid().Col(), frame_->InspectingToGridCol(c.column));
    }
    // A declined picker must leave the remembered node at the 77 of the last case and not take
    // over the 5 it had on offer.
    selector->confirm = false;
    selector->chosen = 5;
    CurrentCell(1, Col::icOwner);
    frame_->miGotoNodeClick();
    EXPECT_EQ(frame_->lastNodeID, 77) << "declined: nothing changes";
    EXPECT_EQ(frame_->RowItem(Grid().Row())->data.requestNo, 1);
}

TEST_F(InspectorNavigation, LoadingNodeDetailsAsksTheCacheFirstAndNamesTheFormsDataSource) {
    ComPtr<TranslatedStorage> storage(new TranslatedStorage);
    kernel_->session->storage = ComPtr<test::NodesStorageDouble>(storage.Get());
    // Nodes 42, 50 and 62 are known to the server alone and 61 is already cached, so the questions
    // noted by the tree show for which nodes the server was needed.
    tree_->server[42] = NodeOf("Заказы", 11);
    tree_->server[50] = NodeOf("Отчёт", 15);
    tree_->cached[61] = NodeOf("Склад", 12);
    tree_->server[62] = NodeOf("Поиск", 19);
    // The form's data sources follow its item 152: 12 "Остатки" and 13 "Приход".
    TMemoryTaggedWriter sources;
    // A source is written as its id under 1, its name in the ANSI code page under 5, and an empty
    // item 3 after them.
    for (const auto& [id, name] : {std::pair<int32_t, const char*>{12, "Остатки"}, {13, "Приход"}}) {
        sources.PutInt(1, id);
        sources.PutAnsi(5, StringToAnsi(name));
        sources.PutEmpty(3);
    }
    TMemoryTaggedWriter form;
    form.PutInt(1, 5);
    form.PutEmpty(152);
    form.PutBytes(153, sources.ToByteArray());
    storage->translated[42] = form.ToByteArray();
    std::vector<TRequestInspecting> rqs = {Rq(1, 31), Rq(2, 31), Rq(3, 31), Rq(4, 31)};
    // Request 1 names an existing source and is the one row expected to show a source name. The
    // others each lack one thing: a source with that id, an owner that is a form, or a source at
    // all.
    rqs[0].owner = 42, rqs[0].uid = 13, rqs[0].datasource = 13, rqs[0].table = 61, rqs[0].filter = 62;
    rqs[1].owner = 42, rqs[1].uid = 14, rqs[1].datasource = 14;  // no such source
    rqs[2].owner = 50, rqs[2].uid = 12, rqs[2].datasource = 12;  // a report: no form content
    rqs[3].owner = 42, rqs[3].uid = 0;                            // no source at all
    Make(rqs);
    ASSERT_TRUE(frame_->ShowMetadataButton->isEnabled());
    frame_->ShowMetadataButtonClick();
    const int32_t uid = frame_->InspectingToGridCol(Col::icUID), owner = frame_->InspectingToGridCol(Col::icOwner);
    const int32_t node = frame_->InspectingToGridCol(Col::icNode);
    const struct {
        int32_t requestNo;
        // A source that cannot be named is shown as its bare number, a missing one as an empty
        // cell. The owner's name appears in either case.
        const char *uid, *owner;
    } rows[] = {{1, "13 [Приход]", "Заказы [42]"}, {2, "14", "Заказы [42]"}, {3, "12", "Отчёт [50]"}, {4, "", "Заказы [42]"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.requestNo);
        Current(r.requestNo);
        EXPECT_EQ(frame_->CellText(uid, Grid().Row()).toStdString(), r.uid);
        EXPECT_EQ(frame_->CellText(owner, Grid().Row()).toStdString(), r.owner);
    }
    Current(1);
    EXPECT_EQ(frame_->CellText(node, Grid().Row()), "Поиск [62]") << "the filter fetched from the server";
    // Requests 1 and 2 each cause a read of form 42, so the content is read once per request and
    // not once per form. Request 3 belongs to a report and request 4 has no source, so neither
    // adds a read.
    EXPECT_EQ(storage->read, (std::vector<double>{42, 42})) << "only forms with a positive uid are read";
    // Every id is asked of the cache before the server; the cached table never of the server.
    std::map<double, std::vector<tmOptions>> byId;
    // Groups the questions by node and keeps their order, so the first entry of each list is the
    // first thing asked about that node.
    for (const auto& [id, options] : tree_->asked) byId[id].push_back(options);
    const tmOptions cacheOnly = 1u << tmOnlyCached;
    for (const auto& [id, options] : byId) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(options.empty());
        EXPECT_EQ(options.front(), cacheOnly);
    }
    for (tmOptions o : byId[61]) EXPECT_EQ(o, cacheOnly);
}

// The run of a data request again: the module "forms" (its form saver and launcher) and the
// parameter manager record what they are given.
class RecordingForms final : public TImplements<TInterfacedObject, IDataNodeFormSaver, IObjectLauncher> {
public:
    struct Saved {
        std::string caption;
        test::Bytes fields;
        TDataNodeFormSaverOptions options;
        int32_t kind;
        std::vector<int32_t> paramIds;
        int32_t word;
        double node;
    };
    struct Launched {
        std::string caption;
        test::Bytes read;
        int32_t mode;
        // Kept only to be compared by address with the object the parameter manager made; no
        // reference is held.
        IUnknown* parameters;
        double node;
    };
    std::vector<Saved> saved;
    std::vector<Launched> launched;
    test::Bytes written;  // what the last save wrote

    void SaveDataNodeForm(const std::string& caption, const std::vector<uint8_t>& fields,
                          TDataNodeFormSaverOptions options, int32_t formKind, const std::vector<int32_t>& paramIds,
                          TTaggedWriter& writer, int32_t word, double nodeId) override {
        saved.push_back({caption, fields, options, formKind, paramIds, word, nodeId});
        // The same two items go into the caller's writer and into a private copy. The launcher's
        // double copies what it is given to read, and the test compares that with this copy.
        TMemoryTaggedWriter form;
        form.PutString(1, caption);
        form.PutDouble(2, nodeId);
        written = form.ToByteArray();
        writer.PutString(1, caption);
        writer.PutDouble(2, nodeId);
    }
    void LaunchObject(const std::string&, IUnknown*, double, int32_t, int32_t, int32_t, int32_t) override {
        ADD_FAILURE() << "the built form is launched from its stored form, not as a node";
    }
    void LaunchStoredObject(const std::string& caption, TTaggedReader& reader, int32_t mode, IUnknown* parameters,
                            double nodeId) override {
        TMemoryTaggedWriter copy;
        // Reads up to tag 0, the end of the form, and writes each item again with its raw bytes,
        // so the result can be compared byte by byte.
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) copy.PutBytes(tag, reader.GetBytes());
        launched.push_back({caption, copy.ToByteArray(), mode, parameters, nodeId});
    }
};

// A module "forms" that launches nodes but writes no data forms.
class LaunchOnly final : public TImplements<TInterfacedObject, IObjectLauncher> {
public:
    void LaunchObject(const std::string&, IUnknown*, double, int32_t, int32_t, int32_t, int32_t) override {
        ADD_FAILURE() << "launched without a form";
    }
    void LaunchStoredObject(const std::string&, TTaggedReader&, int32_t, IUnknown*, double) override {
        ADD_FAILURE() << "launched without a form";
    }
};

// A parameter object that is only handed on.
class HandedParameters final : public TImplements<TInterfacedObject, IParameters> {
public:
    void LoadValues(TTaggedReader&) override { ADD_FAILURE() << "the run sets no values itself"; }
    void SetParamValue(const std::string&, const QVariant&) override {
        ADD_FAILURE() << "the run sets no values itself";
    }
    void BindDatamodel(IUnknown*) override { ADD_FAILURE() << "the form binds its parameters"; }
    void TakeSync(IDatasourceSynchronizer*) override { ADD_FAILURE() << "the run synchronises nothing"; }
    void TakeSyncAfterValues(IDatasourceSynchronizer*) override { ADD_FAILURE() << "the run synchronises nothing"; }
};

class RecordingParameterManager final : public TImplements<TInterfacedObject, IParametersFactory> {
public:
    bool makes = true;
    ComPtr<IParameters> made{new HandedParameters};
    std::vector<std::vector<std::pair<int32_t, TSingleValues>>> lists;  // the ids and values of each list given

    void CreateParametersMap(ComPtr<IParametersMapReader>& reader) override { reader = nullptr; }
    void CreateParameters(ComPtr<IParameters>& parameters) override {
        ADD_FAILURE() << "the run's parameter object is made from its list";
        parameters = nullptr;
    }
    void CreateParametersFromList(const TParametersList& list, ComPtr<IParameters>& parameters) override {
        auto& given = lists.emplace_back();
        for (int i = 0; i < list.Count(); ++i) given.push_back({list.GetItem(i)->ID, list.GetItem(i)->ParamVal});
        // With makes switched off the caller gets null and no error, which the run must survive
        // without parameters. The list has been noted by then in either case.
        parameters = makes ? made : nullptr;
    }
    void CreateDatasourcesSync(ComPtr<IDatasourceSynchronizer>& sync) override { sync = nullptr; }
};

using test::Value;

// Adds what a run needs: the module that saves and launches forms, the parameter manager, and a
// storage with the content of search 201 over table 400.
class InspectorRun : public InspectorNavigation {
protected:
    void SetUp() override {
        InspectorNavigation::SetUp();
        // One object is both form saver and launcher, and it is registered once. The case with
        // LaunchOnly shows that a module without the saver does not do.
        kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<IDataNodeFormSaver*>(forms_.Get()));
        kernel_->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(manager_.Get()));
        kernel_->session->storage = ComPtr<test::NodesStorageDouble>(storage_.Get());
        // Three kinds of node: table 400 and search 201 can be run; form 202 cannot and serves as
        // the refusal.
        tree_->server[400] = NodeOf("Остатки", 12);
        tree_->server[201] = NodeOf("Поиск остатков", 19);
        tree_->server[202] = NodeOf("Форма", 11);
        // The search keeps its own parameters after item 153: 1 a number, 2 a text.
        TParametersList list(nullptr, nullptr);
        for (const auto& [id, type] : {std::pair{1, 1}, std::pair{2, 3}}) {
            PParamDescriptor p = list.Add(false);
            p->ID = id;
            p->DataType = type;
            p->Caption = "Параметр " + std::to_string(id);
        }
        TMemoryTaggedWriter params, content;
        // The list is stored after both parameters are complete, because the stream takes their
        // state at that moment.
        list.Store(params);
        content.PutEmpty(1);
        content.PutDouble(TagNodeRef, 400);
        content.PutEmpty(153);
        content.PutStream(TagStream, params);
        storage_->contents[201] = content.ToByteArray();
    }
    // A load of the table through the node (0: the table itself): its values for parameters 1,
    // 2 and one the node lacks, and its returned fields.
    TRequestInspecting Load(int32_t no, double filter) {
        TMemoryTaggedWriter values, body;
        // A value is written as the parameter's id under 1 followed by the value, an integer under
        // 3 or a text under 6. This gives parameter 1 the number 3, parameter 2 the text "abc" and
        // parameter 404, which the search does not have, the number 9.
        values.PutInt(1, 1);
        values.PutInt(3, 3);
        values.PutInt(1, 2);
        values.PutAnsi(6, "abc");
        values.PutInt(1, 404);
        values.PutInt(3, 9);
        body.PutEmpty(10);
        body.PutStream(15, values);
        body.PutBytes(29, kFields);
        return WithParams(no, 31, 400, filter, body.ToByteArray());
    }
    const test::Bytes kFields{1, 4, 0, 0, 0, 5, 0, 0, 0};

    ComPtr<RecordingForms> forms_{new RecordingForms};
    ComPtr<RecordingParameterManager> manager_{new RecordingParameterManager};
    ComPtr<test::ContentsStorageDouble> storage_{new test::ContentsStorageDouble};
};

TEST_F(InspectorRun, TheFormSaverWritesTheNodesFormAndTheLauncherOpensWhatItWrote) {
    const struct {
        const char* what;
        double filter;
        bool managerMakes;
        const char* caption;
        std::vector<std::pair<int32_t, TSingleValues>> handed;  // the list the manager is given
        std::vector<int32_t> paramIds;
        bool withParameters;
    } cases[] = {
        {"a search with its parameters", 201, true, "Поиск Поиск остатков[201]",
         {{1, {Value(svtInt, 3)}}, {2, {Value(svtString, 0, "abc")}}}, {1, 2}, true},
        {"a manager that makes no object", 201, false, "Поиск Поиск остатков[201]",
         {{1, {Value(svtInt, 3)}}, {2, {Value(svtString, 0, "abc")}}}, {}, false},
        {"a table has no parameters of its own", 0, true, "Таблица Остатки[400]", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forms_->saved.clear();
        forms_->launched.clear();
        manager_->lists.clear();
        manager_->makes = c.managerMakes;
        Make({Load(1, c.filter)});
        Current(1);
        ASSERT_TRUE(frame_->RunFilterNodeButton->isEnabled());
        frame_->RunFilterNodeButton->trigger();
        // The run opens the filter if the request has one and the table otherwise, so the last
        // case must use 400.
        const double node = c.filter != 0 ? c.filter : 400;
        if (c.handed.empty())
            EXPECT_TRUE(manager_->lists.empty()) << "no parameter object without values";
        else
            EXPECT_EQ(manager_->lists, (std::vector<std::vector<std::pair<int32_t, TSingleValues>>>{c.handed}));
        ASSERT_EQ(forms_->saved.size(), 1u);
        const RecordingForms::Saved& saved = forms_->saved[0];
        EXPECT_EQ(saved.caption, c.caption);
        EXPECT_EQ(saved.fields, kFields) << "the returned fields under 29";
        EXPECT_EQ(saved.options, 0u);
        EXPECT_EQ(saved.kind, 18);
        EXPECT_EQ(saved.paramIds, c.paramIds);
        EXPECT_EQ(saved.word, 0);
        EXPECT_EQ(saved.node, node);
        ASSERT_EQ(forms_->launched.size(), 1u);
        const RecordingForms::Launched& launched = forms_->launched[0];
        EXPECT_EQ(launched.caption, c.caption);
        EXPECT_EQ(launched.read, forms_->written) << "the launcher reads what the saver wrote";
        EXPECT_EQ(launched.mode, 1);
        // Compared by address: the launcher has to get the very object the manager made, or null
        // if there was none.
        EXPECT_EQ(launched.parameters, c.withParameters ? static_cast<IUnknown*>(manager_->made.Get()) : nullptr);
        EXPECT_EQ(launched.node, node);
        EXPECT_TRUE(kernel_->session->executor->codes.empty()) << "the inspector itself sends nothing";
    }
}

TEST_F(InspectorRun, ANodeTheTreeDoesNotKnowOrOfAnotherTypeRunsNothing) {
    // Neither cache nor server knows node 999. Node 202 exists but is a form. In both cases the
    // handler must give up before anything is saved.
    for (double filter : {999.0, 202.0}) {
        SCOPED_TRACE(filter);
        Make({Load(1, filter)});
        Current(1);
        frame_->RunFilterNodeButtonClick();
        EXPECT_TRUE(forms_->saved.empty());
        EXPECT_TRUE(forms_->launched.empty());
    }
}

TEST_F(InspectorRun, AFilesRequestRunsOnlyWhenTheUserAgrees) {
    Make({Load(1, 201)});
    Current(1);
    frame_->model._fileMode = true;
    std::vector<std::pair<std::string, std::string>> asked;
    bool agree = false;
    // Takes the place of the question to the user. Its answer is read from agree at the time of
    // the call, so setting the variable later changes the reply.
    frame_->ConfirmFileRun = [&](const QString& caption, const QString& text) {
        asked.push_back({caption.toStdString(), text.toStdString()});
        return agree;
    };
    ASSERT_TRUE(frame_->RunFilterNodeButton->isEnabled());
    frame_->RunFilterNodeButton->trigger();
    ASSERT_EQ(asked.size(), 1u);
    std::string caption, text;
    frame_->model.GetFilterParamText(caption, text);
    // The question must show the same caption and text the model gives for the parameters, so the
    // user sees what is about to run.
    EXPECT_EQ(asked[0], std::make_pair(caption, text)) << "the question shows the request's parameters";
    EXPECT_NE(text.find("abc"), std::string::npos) << text;
    EXPECT_TRUE(forms_->saved.empty()) << "declined: nothing built";
    EXPECT_TRUE(forms_->launched.empty()) << "declined: nothing launched";
    EXPECT_TRUE(manager_->lists.empty());
    agree = true;
    frame_->RunFilterNodeButton->trigger();
    // Consent is not remembered: a second run from the file asks again. The live run after it adds
    // a launch but no question, which leaves two questions and two launches.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(forms_->launched.size(), 1u) << "agreed: launched";
    frame_->model._fileMode = false;
    frame_->RunFilterNodeButton->trigger();
    EXPECT_EQ(asked.size(), 2u) << "live: no question";
    EXPECT_EQ(forms_->launched.size(), 2u);
}

TEST_F(InspectorRun, TheButtonIsOfferedOnlyWhenTheRunCanAct) {
    TRequestInspecting noTable = Load(3, 0);
    noTable.table = 0;
    const struct {
        const char* what;
        // Breaks one condition of the run for its case. It is called before the frame is built, so
        // the commands find the changed state from the start.
        std::function<void()> arrange;
        TRequestInspecting request;
        bool enabled;
    } cases[] = {
        {"a load with parameters", [] {}, Load(1, 201), true},
        {"a load without parameters", [] {}, Rq(2, 31), false},
        {"a load without a table", [] {}, noTable, false},
        {"full access off", [this] { admin_->admin = false; }, Load(1, 201), false},
        {"no module forms", [this] { kernel_->modules.erase("forms"); }, Load(1, 201), false},
        {"a forms module that only launches",
         [this] {
             kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<IObjectLauncher*>(new LaunchOnly));
         },
         Load(1, 201), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rights and module are put back first, since the arrangement of an earlier case would
        // otherwise still hold and disable the button for the wrong reason.
        admin_->admin = true;
        kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<IDataNodeFormSaver*>(forms_.Get()));
        c.arrange();
        Make({c.request});
        Current(c.request.requestNo);
        EXPECT_EQ(frame_->RunFilterNodeButton->isEnabled(), c.enabled);
    }
}

TEST_F(InspectorNavigation, HelpOpensThePageOfTheColumnOrTheRequestsCode) {
    std::vector<std::pair<std::string, std::string>> opened;
    std::vector<QString> messages;
    std::set<std::string> present;
    Make({Rq(1, 31), Rq(2, 506)});
    frame_->helpFolder = "/help";
    // The answer says whether the page could be opened. On false the command goes on to the next
    // page it knows, or to the message if there is none.
    frame_->OpenHelpPage = [&](const std::string& path, const std::string& fragment) {
        opened.push_back({path, fragment});
        return present.count(path) != 0;
    };
    frame_->ShowHelpMessage = [&](const QString& text) { messages.push_back(text); };
    const std::string time = "/help/rqTimeDetail.html", requests = "/help/agent_requests.html";
    using Opened = std::vector<std::pair<std::string, std::string>>;
    const struct {
        int32_t requestNo;
        Col column;
        std::set<std::string> present;
        Opened opened;
        bool missing;
    } cases[] = {
        {1, Col::icError, {time, requests}, {{time, ""}}, false},
        {1, Col::icError, {requests}, {{time, ""}, {requests, "31"}}, false},
        {2, Col::icRqType, {time, requests}, {{requests, "506"}}, false},
        {2, Col::icRqType, {}, {{requests, "506"}}, true},
        {1, Col::icError, {}, {{time, ""}, {requests, "31"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.requestNo << " " << static_cast<int>(c.column) << " " << c.present.size());
        present = c.present;
        opened.clear();
        messages.clear();
        CurrentCell(c.requestNo, c.column);
        ASSERT_TRUE(frame_->HelpButton->isEnabled());
        frame_->HelpButton->trigger();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(messages, c.missing ? std::vector<QString>{"Справка отсутвует"} : std::vector<QString>{});
    }
    // An empty list: the help on request 1.
    Make({});
    // Make has built a new frame, so the folder and the opening function have to be set again.
    frame_->helpFolder = "/help";
    frame_->OpenHelpPage = [&](const std::string& path, const std::string& fragment) {
        opened.push_back({path, fragment});
        return true;
    };
    opened.clear();
    frame_->HelpButtonClick();
    EXPECT_EQ(opened, (Opened{{requests, "1"}}));
}

// Checks the real help pages in the source tree against the table of request kinds, so a kind
// added to the table also needs its entry in the page.
TEST(InspectorHelp, ThePagesBesideTheProgramHaveAnAnchorForEveryRequestKind) {
    const std::string folder = kivtest::SourceDir() + "/client/kiv/Modules/database/rq";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/rqTimeDetail.html"))) << folder;
    QFile page(QString::fromStdString(folder + "/agent_requests.html"));
    // If the page cannot be opened the test stops here, as an empty text would report each request
    // kind as missing.
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << folder;
    const QString text = QString::fromUtf8(page.readAll());
    // The entry has to match exactly, with the code both as the anchor and in front of the name:
    // for code 31 it begins with dt id="31" and then 31 and a colon. The help command jumps to
    // these anchors.
    for (const TRequestDesc& d : RequestDescs())
        EXPECT_TRUE(text.contains(QStringLiteral("<dt id=\"%1\">%1: %2</dt>").arg(d.rq).arg(QString::fromUtf8(d.name))))
            << d.rq;
}

}  // namespace
}  // namespace kiv

#include "rq_inspectorTest.moc"
