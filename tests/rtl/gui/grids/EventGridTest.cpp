/*
 * Tests how the grid passes its decisions to handlers assigned by the program: each On... member,
 * when set, is asked or told, and when empty the grid falls back on a result of its own. The
 * fixture owns one grid, and its helpers send key and mouse events straight to it, so that the
 * selection tests take the same path as a user's input. The later tests follow the drop-down list:
 * the edit style decides whether it opens, the viewer supplies its rows, and the chosen row comes
 * back through OnPickListClick. Handlers capture locals of the test by reference, so they must not
 * be called after its body has ended.
 */
#include "rtl/gui/grids/EventGrid.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "../../../QtTestApp.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/gui/grids/PickLists.h"

namespace kiv {
namespace {

// A base class rather than a call in the constructor: bases are built before members, so the
// application exists when the fixture's member initializer creates the grid, and Qt allows no
// widget without one.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct EventGridFixture : ::testing::Test, WithApp {
    std::unique_ptr<TGrid> grid = std::make_unique<TGrid>();
    void Show() {
        grid->resize(400, 200);
        grid->show();
        // Lets Qt deliver the pending show and resize events before a test sends input or looks at
        // the picture.
        QApplication::processEvents();
    }
    // Sent directly and handled before the call returns, so a test can check the result on the
    // next line, whichever widget has the focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(grid.get(), &e);
    }
    // Sends press and release to the viewport, since a scroll area gets its mouse events there and
    // the cell rectangle is in its coordinates. As in real Qt events, the release no longer lists
    // the left button among those held.
    void Click(int col, int row) {
        QPoint at = grid->CellRect(col, row).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &up);
    }
};

TEST_F(EventGridFixture, PublishedDefaults) {
    struct Case {
        const char* name;
        int value;
    };
    const Case cases[] = {{"ColCount", 5},         {"RowCount", 5},      {"FixedCols", 1},   {"FixedRows", 1},
                          {"DefaultColWidth", 64}, {"GridLineWidth", 1}, {"Options", 0x401F}};
    // Read by name through Qt's property system, so this also fails if a property is renamed or no
    // longer declared.
    for (const Case& c : cases) EXPECT_EQ(grid->property(c.name).toInt(), c.value) << c.name;
    EXPECT_TRUE(grid->property("DefaultDrawing").toBool());
    EXPECT_FALSE(grid->property("SmartArrows").toBool());
    EXPECT_TRUE(grid->TabStop());
    // Tells whether the row height differs from the built-in default; assigning a value makes it
    // one worth storing.
    EXPECT_FALSE(grid->IsDefaultRowHeightStored());
    grid->setProperty("DefaultRowHeight", 30);
    EXPECT_TRUE(grid->IsDefaultRowHeightStored());
    EXPECT_EQ(grid->property("DefaultRowHeight").toInt(), 30);
}

TEST_F(EventGridFixture, UnassignedEventsGiveTheGridsOwnResults) {
    EXPECT_FALSE(grid->CanEditShow());
    grid->SetOptions(grid->Options() | goEditing);
    EXPECT_TRUE(grid->CanEditShow());
    // Row selection overrules goEditing: with both options set the grid refuses the editor.
    grid->SetOptions(grid->Options() | goRowSelect);
    EXPECT_FALSE(grid->CanEditShow());
    EXPECT_TRUE(grid->SelectCell(2, 2));
    EXPECT_EQ(grid->GetEditText(1, 1), QString());
    EXPECT_EQ(grid->GetEditMask(1, 1), QString());
    EXPECT_EQ(grid->GetEditStyle(1, 1), TEditStyle::esSimple);
    grid->SetEditText(1, 1, "x");  // nothing to hand it to
    grid->SpinButtonClick(TEditButtonState::ebsTopDown);
    int w = 50;
    // With no handler the proposed width must come back unchanged.
    grid->UserChangingColWidth(1, w);
    EXPECT_EQ(w, 50);
}

TEST_F(EventGridFixture, HandlersDecideAndSeeTheirArguments) {
    std::vector<std::string> seen;
    grid->OnGetEditText = [&](TGrid*, int c, int r, QString& v) { v = QString("t%1%2").arg(c).arg(r); };
    grid->OnGetEditMask = [&](TGrid*, int, int, QString& v) { v = "000"; };
    grid->OnSetEditText = [&](TGrid*, int c, int r, const QString& v) {
        seen.push_back("set " + std::to_string(c) + std::to_string(r) + v.toStdString());
    };
    // Sets the style for column 2 only. For other columns the value is left as it was passed in,
    // which is why column 3 gives esSimple below.
    grid->OnGetEditStyle = [](TGrid*, int c, int, TEditStyle& s) {
        if (c == 2) s = TEditStyle::esEllipsis;
    };
    grid->OnCanEditText = [](TGrid* g, int c, int, bool& can) { can = c == g->Col() && c == 1; };
    grid->OnSpinButtonUpClick = [&](TGrid*) { seen.push_back("up"); };
    grid->OnSpinButtonDownClick = [&](TGrid*) { seen.push_back("down"); };
    grid->OnEditButtonClick = [&](TGrid*) { seen.push_back("button"); };
    grid->OnChangingColWidth = [&](TGrid*, int c, int w) {
        seen.push_back("width " + std::to_string(c) + "=" + std::to_string(w));
    };
    grid->OnColumnMoved = [&](TGrid*, int f, int t) {
        seen.push_back("col " + std::to_string(f) + ">" + std::to_string(t));
    };
    grid->OnRowMoved = [&](TGrid*, int f, int t) {
        seen.push_back("row " + std::to_string(f) + ">" + std::to_string(t));
    };

    EXPECT_EQ(grid->GetEditText(3, 4), "t34");
    EXPECT_EQ(grid->GetEditMask(3, 4), "000");
    EXPECT_EQ(grid->GetEditStyle(2, 1), TEditStyle::esEllipsis);
    EXPECT_EQ(grid->GetEditStyle(3, 1), TEditStyle::esSimple);
    grid->SetOptions(grid->Options() | goRowSelect);  // the handler alone decides
    EXPECT_TRUE(grid->CanEditShow());
    grid->SetOptions(grid->Options() & ~goRowSelect);
    // The handler allows column 1 only, so moving the current column to 2 turns its answer to
    // false.
    grid->SetCol(2);
    EXPECT_FALSE(grid->CanEditShow());
    grid->SetEditText(1, 2, "v");
    grid->SpinButtonClick(TEditButtonState::ebsTopDown);
    grid->SpinButtonClick(TEditButtonState::ebsBottomDown);
    // This state belongs to neither half of the spin button: the expected list holds one "up" and
    // one "down", and nothing for this call.
    grid->SpinButtonClick(TEditButtonState::ebsDown);
    grid->EditButtonClick();
    int w = 80;
    grid->UserChangingColWidth(3, w);
    EXPECT_EQ(w, 80);
    // The moves are made on the model, not on the grid, and still have to arrive at the grid's
    // handlers with the old index first and the new one second.
    grid->Model().MoveColumn(1, 3);
    grid->Model().MoveRow(2, 1);
    const std::vector<std::string> expected = {"set 12v", "up", "down", "button", "width 3=80", "col 1>3", "row 2>1"};
    EXPECT_EQ(seen, expected);
}

TEST_F(EventGridFixture, RefusedSelectionKeepsTheCurrentCellForKeysAndMouse) {
    Show();
    int selected = 0;
    // Refuses two cells, one for each way in: (1,2) lies just below the starting cell for the Down
    // key, and (3,3) is the target of the first click.
    grid->OnSelectCell = [](TGrid*, int c, int r, bool& can) { can = !(c == 1 && r == 2) && !(c == 3 && r == 3); };
    grid->OnSelectedCell = [&](TGrid*) { ++selected; };
    ASSERT_EQ(grid->Current(), (TGridCoord{1, 1}));
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->Current(), (TGridCoord{1, 1}));
    Click(3, 3);
    EXPECT_EQ(grid->Current(), (TGridCoord{1, 1}));
    // A refused move must not be announced either, so the count is still 0 before the allowed
    // click on (2,3).
    EXPECT_EQ(selected, 0);
    Click(2, 3);
    EXPECT_EQ(grid->Current(), (TGridCoord{2, 3}));
    EXPECT_GE(selected, 1);
}

TEST_F(EventGridFixture, DrawCellGetsACopyOfTheRectangleAndTheEditorItsText) {
    std::vector<QRect> rects;
    grid->OnDrawCell = [&](TGrid* g, int c, int r, QRect rect, TGridDrawState) {
        rects.push_back(rect);
        g->Canvas()->fillRect(rect, c == 2 && r == 2 ? QColor(Qt::red) : QColor(Qt::white));
        rect.adjust(0, 0, 1000, 1000);  // a handler's changes stay its own
    };
    TInplaceEdit* created = nullptr;
    grid->OnCreateInplaceEditor = [&](TGrid*, TInplaceEdit* e) { created = e; };
    grid->OnGetEditText = [](TGrid*, int, int, QString& v) { v = "abc"; };
    grid->SetOptions(grid->Options() | goEditing);
    Show();
    // Grabbing renders the viewport into a pixmap, so the cells are drawn through OnDrawCell even
    // if no paint event has come from the screen.
    QImage shot = grid->viewport()->grab().toImage();
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(shot.pixelColor(grid->CellRect(2, 2).center()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(grid->CellRect(3, 2).center()), QColor(Qt::white));
    grid->ShowEditor();
    ASSERT_NE(created, nullptr);
    // The handler gets the very editor that the grid goes on to use, so settings made there last.
    EXPECT_EQ(grid->InplaceEditor(), created);
    EXPECT_EQ(created->text(), "abc");
}

TEST_F(EventGridFixture, PickListDropsDownFromTheCellAndReportsTheChosenRow) {
    QStringList rows{"Синий", "Красный", "Кирпичный", "Зелёный"};
    TStringsPickListViewer viewer;
    viewer.Items = &rows;
    std::vector<std::string> calls;
    // Captured by reference in the style handler, so that assigning it further down changes how
    // the same cell behaves.
    TEditStyle style = TEditStyle::esPickList;
    grid->OnGetEditStyle = [&](TGrid*, int, int, TEditStyle& s) { s = style; };
    grid->OnGetPickListViewer = [&](TGrid*, int c, int r, TPickListViewer*& v) {
        calls.push_back("viewer " + std::to_string(c) + std::to_string(r));
        v = &viewer;
    };
    grid->OnPickListClick = [&](TGrid*, int i) { calls.push_back("click " + std::to_string(i)); };
    grid->OnEditButtonClick = [&](TGrid*) { calls.push_back("button"); };
    Show();

    // A typed character pre-selects the last row beginning with it and starts the search word.
    grid->DropDownPickList(QChar(0x041A));  // "К"
    // Rows 1 and 2 both begin with that letter, and the later one is selected.
    EXPECT_EQ(grid->PopupGrid()->Row(), 2);
    // The key is sent to the grid, not to the popup, and must still choose the list's row: this
    // gives the "click 2" entry.
    Key(Qt::Key_Return);
    // Alt+Down opens it without a character; Escape chooses nothing.
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(grid->PopupGrid()->Active());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->PopupGrid()->Active());
    // In this style no viewer is asked for; the call ends in OnEditButtonClick instead. With
    // esSimple, below, nothing happens at all.
    style = TEditStyle::esDropDown;
    grid->DropDownPickList(QChar());
    style = TEditStyle::esSimple;
    grid->DropDownPickList(QChar());
    const std::vector<std::string> expected = {"viewer 11", "click 2", "viewer 11", "button"};
    EXPECT_EQ(calls, expected);
}

// A list typed into drops down at the row matched so far.
TEST_F(EventGridFixture, TypingCompletionDropsTheListDownAtTheMatchedRow) {
    QStringList rows{"Синий", "Красный", "Кирпичный", "Зелёный"};
    TStringsPickListViewer viewer;
    viewer.Items = &rows;
    grid->SetOptions(grid->Options() | goEditing);
    grid->OnGetEditStyle = [](TGrid*, int, int, TEditStyle& s) { s = TEditStyle::esPickList; };
    grid->OnGetPickListViewer = [&](TGrid*, int, int, TPickListViewer*& v) { v = &viewer; };
    int clicked = -1;
    grid->OnPickListClick = [&](TGrid*, int i) { clicked = i; };
    Show();
    // The typed letter is lower case and the row begins with a capital, so the match ignores case.
    grid->AutoCompleteDirectoryField(&viewer, QChar(0x0437), false);  // "з": "Зелёный"
    ASSERT_EQ(grid->InplaceEditor()->PreferredPickListIndex(), 3);
    // The viewer may hold another row by now: the list opens at the editor's.
    viewer.ItemIndex = 0;
    grid->DropDownPickList(QChar());
    EXPECT_EQ(grid->PopupGrid()->Row(), 3);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(grid->PopupGrid(), &e);
    EXPECT_EQ(clicked, 3);
    // Choosing a row both reports its index and puts its text into the editor.
    EXPECT_EQ(grid->InplaceEditor()->text(), "Зелёный");
}

// The grid may be freed while its list is open (a queued close of its window, a timer): the list
// goes with it and nothing touches either afterwards.
TEST_F(EventGridFixture, AGridFreedWhileItsListIsOpenTakesTheListAlong) {
    QStringList rows{"Синий", "Красный"};
    TStringsPickListViewer viewer;
    viewer.Items = &rows;
    grid->OnGetEditStyle = [](TGrid*, int, int, TEditStyle& s) { s = TEditStyle::esPickList; };
    grid->OnGetPickListViewer = [&](TGrid*, int, int, TPickListViewer*& v) { v = &viewer; };
    int clicks = 0;
    grid->OnPickListClick = [&](TGrid*, int) { ++clicks; };
    Show();
    QPointer<TGrid> alive = grid.get();
    // The timer fires from whichever event loop runs next. Naming the grid as context cancels it
    // if the grid has gone by then.
    QTimer::singleShot(0, grid.get(), [this] { grid.reset(); });
    grid->DropDownPickList(QChar());
    // The grid may already be gone when the drop-down call returns, so it is tested before its
    // popup is read. The QPointers turn null when their objects are destroyed, which is what the
    // checks below rely on.
    QPointer<TPopupGrid> list = alive ? alive->PopupGrid() : nullptr;
    // Limits the wait to 5 s, so a grid that is never freed makes the test fail instead of hang.
    QElapsedTimer waited;
    waited.start();
    while (alive && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(list);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &enter);  // no list filters the keys any more
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace kiv
