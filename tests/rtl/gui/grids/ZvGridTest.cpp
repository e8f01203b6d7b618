/*
 * Runs a TZvGrid in a shown window through mouse, keyboard and direct calls, and checks what it
 * displays, copies, finds, filters and paints. The data stays in the fixture's small model: column
 * callbacks supply texts and comparisons, and a move callback swaps the rows. The grid holds an
 * order of data rows, so a grid row and a data row differ by the header and by any sorting or
 * filter. Setup attaches the callbacks first and reports the row count last.
 */
#include "rtl/gui/grids/ZvGrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <functional>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// The texts of the modal alert that the action raises; the alert is closed at once.
QString CatchAlert(const std::function<void()>& action) {
    QString seen;
    // The timer has to be queued before the action, because an alert blocks inside it. It fires in
    // the alert's own event loop, and the reject ends that loop so the action can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The texts of the dialog's labels are run together, so callers look for a part of the
            // result and not for equality.
            for (QLabel* l : dialog->findChildren<QLabel*>()) seen += l->text();
            dialog->reject();
        }
    });
    action();
    return seen;
}

// A model of rows "name i" / value; row order is the model's, the grid only shows it.
struct Model {
    // The two lists run in parallel by data row, so a change to the order must swap both.
    QStringList names;
    std::vector<int> values;
};

struct ZvFixture : ::testing::Test {
    QApplication& app = testing::App();
    QWidget window;
    TZvGrid* grid = new TZvGrid(&window);
    Model model{{"delta", "alpha", "charlie", "bravo", "echo"}, {4, 1, 3, 2, 5}};
    std::vector<std::pair<int, int>> moves;

    void SetUp() override {
        auto* name = grid->AddColumn();
        name->SetCaption(QStringLiteral("Имя"));
        // The text is read from the model on demand by data row, so a test can change the model
        // and have the new text used.
        name->OnCellData = [this](TZvGrid::TColumn*, int32_t row, TCustomZvGridColumn::TCellData& d) {
            d.Text = model.names[row];
        };
        auto* value = grid->AddColumn();
        value->SetCaption(QStringLiteral("Значение"));
        value->SetWidth(80);
        value->OnCellData = [this](TZvGrid::TColumn*, int32_t row, TCustomZvGridColumn::TCellData& d) {
            d.Text = QString::number(model.values[row]);
        };
        // Only the value column brings its own compare, which keeps its order numeric. The name
        // column has none and is still sorted alphabetically in the tests below.
        value->OnCompare = [this](TZvGrid::TColumn*, int32_t a, int32_t b) {
            return model.values[a] - model.values[b];
        };
        // The grid merely announces the move; this handler performs it on the data and records it
        // for the checks.
        grid->OnMoveDataRow = [this](TZvGrid*, int32_t from, int32_t to) {
            moves.emplace_back(from, to);
            std::swap(model.names[from], model.names[to]);
            std::swap(model.values[from], model.values[to]);
        };
        window.resize(400, 300);
        grid->setGeometry(0, 0, 400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        // The columns and their handlers are in place before the grid learns of the rows.
        grid->ModelChanged(static_cast<int32_t>(model.names.size()));
    }
    // Lists the names in the order the grid shows them, leaving out filtered rows.
    QStringList Shown() {
        QStringList out;
        for (int32_t r : grid->VisibleDataRows()) out << model.names[r];
        return out;
    }
    QPoint HeaderPoint(int col) { return grid->CellRect(col, 0).center(); }
    // Row 0 is the header, so grid row 1 is the first displayed data row. The points are in the
    // viewport's coordinates, which is where Click sends them; keys go to the grid itself.
    QPoint RowPoint(int gridRow, int col = 0) { return grid->CellRect(col, gridRow).center(); }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(grid->viewport(), b, mods, at);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(grid, key, mods); }
};

TEST_F(ZvFixture, ColumnsHaveTheirDefaultsNamesAndPaths) {
    TCustomZvGridColumn* c = grid->Columns().Items(0);
    EXPECT_EQ(c->Alignment(), Qt::AlignHCenter);
    EXPECT_EQ(c->Width(), 100);
    EXPECT_FALSE(c->Flexible());
    EXPECT_EQ(c->GetDisplayName(), QStringLiteral("Имя"));
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->GetColWidths(1), 80);
    const TGridOptions published =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving | goThumbTracking;
    EXPECT_EQ(grid->property("Options").toInt(), published);
    EXPECT_FALSE(grid->property("HideHeader").toBool());
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_TRUE(grid->DisableEditModeByEnter);
    grid->setObjectName(QStringLiteral("zv"));
    c->SetName(QStringLiteral("colName"));
    EXPECT_EQ(c->GetNamePath(), QStringLiteral("zv.Columns_colName"));
    try {
        // A leading digit and a space make the name invalid. The setter throws and the earlier
        // name must survive.
        c->SetName(QStringLiteral("1 bad"));
        FAIL() << "an invalid name was taken";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "''1 bad'' is not a valid component name");
    }
    EXPECT_EQ(c->Name(), QStringLiteral("colName"));
    TCustomZvGridColumn::TCellData d;
    // Images and overlays share one list, and the result is the slot taken. FImages stores the
    // overlay mark together with the index, so IsOverlay and ImageIndex are needed to read an
    // entry. Three slots are the limit: the fourth call throws.
    EXPECT_EQ(d.AddImage(3), 0);
    EXPECT_EQ(d.AddImageOverlay(4), 1);
    EXPECT_TRUE(TCustomZvGridColumn::TCellData::IsOverlay(d.FImages[1]));
    EXPECT_EQ(TCustomZvGridColumn::TCellData::ImageIndex(d.FImages[1]), 4);
    EXPECT_EQ(d.AddImage(5), 2);
    EXPECT_THROW(d.AddImage(6), EAssertionFailed);
}

TEST_F(ZvFixture, AnEmptyModelShowsOneEmptyRowAndCopiesNoRows) {
    grid->ModelChanged(0);
    // The header and one blank row remain, so there is a cell to stand on, but it maps to data row
    // -1.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->DataRowIndex(), -1);
    EXPECT_TRUE(grid->IsEmpty());
    EXPECT_EQ(grid->MouseToDataRowIndex(RowPoint(1).x(), RowPoint(1).y()), -1);
    // No data rows and one column give no header either, so the text is empty. The two-column
    // selection below copies the captions alone.
    grid->SetSelection({0, 1, 0, 1});  // one column
    EXPECT_EQ(grid->GetSelectionAsText(), QString());
    EXPECT_EQ(grid->GetSelectionAsHtml(), QStringLiteral("<table><tbody></tbody></table>"));
    grid->SetSelection({0, 1, 1, 1});
    EXPECT_EQ(grid->GetSelectionAsText(), QStringLiteral("[Имя]\t[Значение]"));
    EXPECT_EQ(grid->GetSelectionAsHtml(),
              QStringLiteral("<table><thead><tr><th>Имя</th><th>Значение</th></tr></thead><tbody></tbody></table>"));
    grid->ShowFindDialog();
    grid->FindDialog()->SetFindText(QStringLiteral("x"));
    // Searching an empty model must end in the alert instead of going round without a match.
    EXPECT_TRUE(CatchAlert([&] { grid->DoFind(); }).contains(QStringLiteral("Не удается найти \"x\"")));
}

TEST_F(ZvFixture, ThreeHeaderClicksGiveAscendingDescendingAndTheModelsOrder) {
    // Data row 2 is followed through the cycle: its grid row changes with each order, while
    // DataRowIndex must stay 2.
    grid->TrySetDataRowIndex(2);  // charlie
    const QStringList expected[] = {{"alpha", "bravo", "charlie", "delta", "echo"},
                                    {"echo", "delta", "charlie", "bravo", "alpha"},
                                    {"delta", "alpha", "charlie", "bravo", "echo"}};
    for (const QStringList& e : expected) {
        Click(HeaderPoint(0));
        EXPECT_EQ(Shown(), e);
        EXPECT_EQ(grid->DataRowIndex(), 2) << "the current data row stays current";
    }
    EXPECT_TRUE(grid->SortCols().empty());
}

TEST_F(ZvFixture, CtrlClickAddsASecondKeyWithOneTick) {
    // The repeated values leave ties for the second key: delta, charlie and echo have 1, alpha and
    // bravo have 2. The next sort reads these numbers through OnCompare.
    model.values = {1, 2, 1, 2, 1};
    Click(HeaderPoint(1));
    Click(HeaderPoint(0), Qt::ControlModifier);
    ASSERT_EQ(grid->SortCols().size(), 2u);
    EXPECT_EQ(Shown(), (QStringList{"charlie", "delta", "echo", "alpha", "bravo"}));
    // A second Ctrl+click on the same header reverses that key and keeps the first. The group with
    // 1 still comes first, now as echo, delta, charlie.
    Click(HeaderPoint(0), Qt::ControlModifier);
    EXPECT_TRUE(grid->SortCols()[1].Descend);
    EXPECT_EQ(Shown(), (QStringList{"echo", "delta", "charlie", "bravo", "alpha"}));

    // The painting: a bare arrow right of the first key's header, an arrow and one tick for the second.
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect h0 = grid->CellRect(0, 0), h1 = grid->CellRect(1, 0);
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(std::max(8, QFontMetrics(grid->font()).height()));
    f.setBold(true);
    const int arrow = QFontMetrics(f).horizontalAdvance(QStringLiteral("▲"));
    const QColor grey(0x80, 0x80, 0x80);
    // The second key's mark starts 11 pixels from the header's right edge and the first key's 9,
    // so the two headers are probed at different offsets. The tick stands just after the arrow's
    // width.
    const int tick = h0.x() + h0.width() - 2 - 9 + arrow;
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(shot.pixelColor(tick, h0.top() + y), grey) << y;
    EXPECT_NE(shot.pixelColor(tick, h0.top() + 7), grey);
    EXPECT_NE(shot.pixelColor(tick + 2, h0.top() + 5), grey) << "one tick only";
    EXPECT_NE(shot.pixelColor(h1.x() + h1.width() - 9 + arrow, h1.top() + 5), grey) << "no tick on the first key";
    bool arrowDrawn = false;
    // Antialiasing and the font decide which pixels are filled, so any pure grey one within the
    // arrow's box counts.
    for (int x = h1.x() + h1.width() - 9; x < h1.x() + h1.width() - 9 + arrow; ++x)
        for (int y = h1.top(); y < h1.top() + h1.height(); ++y) arrowDrawn |= shot.pixelColor(x, y) == grey;
    EXPECT_TRUE(arrowDrawn);
}

TEST_F(ZvFixture, RowsMoveOnlyUnsortedAndUnfiltered) {
    grid->TrySetDataRowIndex(1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    // The callback gets the old and new data rows, and the current row follows the moved data from
    // 1 to 2.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(grid->DataRowIndex(), 2);
    EXPECT_EQ(model.names[2], QStringLiteral("alpha"));
    grid->ModelChanged(5);
    // The flag means descending here, so false gives an ascending sort. Any sort key rules out
    // moving rows, and Ctrl+Up must not reach the callback.
    grid->SetSorting(grid->Columns().Items(0), false);
    EXPECT_FALSE(grid->CanMoveRowKind(TRowMoveKind::rmkUp));
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(moves.size(), 1u);
    // The column is already ascending, so the first click makes it descending and the second
    // removes the key.
    Click(HeaderPoint(0));
    Click(HeaderPoint(0));  // the keys are gone
    ASSERT_TRUE(grid->SortCols().empty());
    grid->SetCol(0);
    QTest::keyClicks(grid, QStringLiteral("a"));  // a typed character opens the column's filter
    TFilterPanel* filter = grid->Columns().Items(0)->Filter();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsActive());
    // The filter keeps names containing an "a" in the model's order, which now has alpha after
    // charlie because of the move above. Echo drops out.
    EXPECT_EQ(Shown(), (QStringList{"delta", "charlie", "alpha", "bravo"}));
    // The focus leaves the filter's edit, but the filter stays in force and both directions remain
    // refused.
    grid->setFocus();
    EXPECT_FALSE(grid->CanMoveRowKind(TRowMoveKind::rmkDown));
    EXPECT_FALSE(grid->CanMoveRowKind(TRowMoveKind::rmkUp));
}

TEST_F(ZvFixture, CopyOneCellAndAMultiRowSelectionInModelOrder) {
    grid->TrySetDataRowIndex(3);
    // One cell is copied bare, without a header or line break.
    grid->SetSelection({0, grid->Row(), 0, grid->Row()});
    EXPECT_EQ(grid->GetSelectionAsText(), QStringLiteral("bravo"));
    EXPECT_EQ(grid->GetSelectionAsHtml(), QStringLiteral("<table><tbody><tr><td>bravo</td></tr></tbody></table>"));
    grid->SetSorting(grid->Columns().Items(0), true);  // display order echo, delta, ...
    // The current row, bravo, is copied along with the two selected ones. The result is delta,
    // bravo, echo, data rows 0, 3 and 4, although the display runs descending and the selection
    // was given as 4, 0.
    grid->SetSelectedDataRows({4, 0});
    grid->SetSelection({0, grid->Row(), 1, grid->Row()});
    grid->CopyToClipboard();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // Rows are separated by CR LF with none after the last, cells by a tab.
    EXPECT_EQ(mime->text(), QStringLiteral("[Имя]\t[Значение]\r\ndelta\t4\r\nbravo\t2\r\necho\t5"));
    EXPECT_TRUE(mime->html().startsWith(QStringLiteral("<table><thead>")));
    grid->Columns().Items(1)->SetCaption(QStringLiteral("<цена>"));
    EXPECT_TRUE(grid->GetSelectionAsHtml().contains(QStringLiteral("<th>&lt;цена&gt;</th>")));
}

TEST_F(ZvFixture, MouseAndKeysSelectRows) {
    grid->SetOptions(grid->Options() | goRangeSelect);
    Click(RowPoint(1));
    // Nothing is sorted, so grid rows 1 to 3 are data rows 0 to 2. The Ctrl+click afterwards adds
    // row 4 to them.
    Click(RowPoint(3), Qt::ShiftModifier);
    EXPECT_EQ(grid->Rows().Selection(), (std::vector<int32_t>{0, 1, 2}));
    Click(RowPoint(5), Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedDataRows(), (std::vector<int32_t>{0, 1, 2, 4}));
    // A right-click inside the engine's selection keeps the rows.
    grid->SetSelection({0, 2, 1, 4});
    Click(RowPoint(3), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(grid->Rows().Selection(), (std::vector<int32_t>{0, 1, 2, 4}));
    Key(Qt::Key_Escape);
    EXPECT_TRUE(grid->Rows().Selection().empty());
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->Rows().Selection().size(), 5u);
    Click(RowPoint(2));
    EXPECT_TRUE(grid->Rows().Selection().empty());
    // The step starts on data row 1, selected by the click, and marks the row it leaves. A plain
    // Down then clears the set.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid->Rows().Selection(), (std::vector<int32_t>{1}));
    Key(Qt::Key_Down);
    EXPECT_TRUE(grid->Rows().Selection().empty());
}

TEST_F(ZvFixture, TheSearchWrapsAndStopsAtItsStart) {
    grid->ShowFindDialog();
    TFindPanel* find = grid->FindDialog();
    find->SetFindText(QStringLiteral("a"));  // delta, alpha, charlie, bravo; echo has none
    // Below bravo there is just echo, which has no "a", so the search wraps to the top and finds
    // delta.
    grid->MoveCurrent(0, 4, true, true);     // bravo
    grid->DoFind();
    EXPECT_EQ(grid->Row(), 1) << "wrapped to delta";
    find->SetFindText(QStringLiteral("echo"));
    // Echo is the one match and also the starting cell. The search goes all the way round and
    // tries the start last instead of giving up.
    grid->MoveCurrent(0, 5, true, true);
    grid->DoFind();
    EXPECT_EQ(grid->Current(), (TGridCoord{0, 5})) << "the start itself, last";
    find->cbWholeWord->setChecked(true);
    // "ch" occurs in charlie and echo, but as part of a word, so with whole words required the
    // alert comes up.
    find->SetFindText(QStringLiteral("ch"));
    EXPECT_FALSE(CatchAlert([&] { grid->DoFind(); }).isEmpty());
    find->cbWholeWord->setChecked(false);
    grid->SetOptions(grid->Options() | goRowSelect);
    find->SetFindText(QStringLiteral("3"));  // charlie's value, on the current row's own end
    grid->MoveCurrent(0, 3, true, true);
    grid->DoFind();
    EXPECT_EQ(grid->Row(), 3) << "row-select searches down from the row's end";
}

TEST_F(ZvFixture, DraggingABorderFixesTheColumnsToItsLeft) {
    grid->Columns().Items(0)->SetFlexible(true);
    grid->Columns().Items(1)->SetFlexible(true);
    // Each column takes its width and one line pixel: 101 and 81 are used up and the rest is
    // spare. The first flexible column gets half of it, rounded down.
    const int spare = grid->viewport()->width() - (100 + 1) - (80 + 1);
    EXPECT_EQ(grid->GetColWidths(0), 100 + spare / 2);
    int w = 50;
    // Dragging column 1 freezes column 0 as well. The width it had stretched to becomes its set
    // width; otherwise it would stretch again and shift the dragged border.
    grid->UserChangingColWidth(1, w);
    EXPECT_FALSE(grid->Columns().Items(0)->Flexible());
    EXPECT_FALSE(grid->Columns().Items(1)->Flexible());
    EXPECT_EQ(grid->Columns().Items(0)->Width(), 100 + spare / 2);
    EXPECT_EQ(grid->Columns().Items(1)->Width(), 50);
}

TEST_F(ZvFixture, CellsDrawTheirImagesWithOverlays) {
    platform::TImageList images(8, 8);
    // The list order gives the indexes used below: 0 is red, 1 blue and 2 green.
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)}) {
        QPixmap pm(8, 8);
        pm.fill(c);
        images.Add(pm);
    }
    grid->SetImages(&images);
    auto* col = static_cast<TZvGrid::TColumn*>(grid->Columns().Items(0));
    col->OnCellData = [](TZvGrid::TColumn*, int32_t, TCustomZvGridColumn::TCellData& d) {
        d.AddImage(0);
        // The overlay is painted at the place of the image before it, so it takes no room of its
        // own and image 2 comes second in the row.
        d.AddImageOverlay(1);
        d.AddImage(2);
    };
    grid->viewport()->repaint();
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect cell = grid->CellRect(0, 1);
    // The image is centred in the cell less one pixel at the top and bottom, and the final 4 goes
    // to the middle of its 8 pixels.
    const int y = cell.top() + 1 + (cell.height() - 2 - 8) / 2 + 4;
    EXPECT_EQ(shot.pixelColor(cell.left() + 1 + 4, y), QColor(Qt::blue)) << "the overlay over the first image";
    EXPECT_EQ(shot.pixelColor(cell.left() + 1 + 9 + 4, y), QColor(Qt::green)) << "the next image after width + 1";
    // The grid belongs to the fixture and outlives this local list, so the pointer is taken back
    // before the list is destroyed.
    grid->SetImages(nullptr);
}

TEST_F(ZvFixture, HintsShowCutOffTexts) {
    // Sixty letters cannot fit the column of 100 pixels, nor can forty capitals fit the one of 80.
    // The short texts next to them fit and must give no hint.
    model.names[0] = QString(60, QChar('w'));
    grid->Columns().Items(1)->SetCaption(QString(40, QChar('W')));
    EXPECT_EQ(grid->HintAt(RowPoint(1)), model.names[0]);
    EXPECT_TRUE(grid->HintAt(RowPoint(2)).isEmpty());
    EXPECT_EQ(grid->HintAt(HeaderPoint(1)), QString(40, QChar('W')));
    EXPECT_TRUE(grid->HintAt(HeaderPoint(0)).isEmpty());
}

TEST_F(ZvFixture, ColumnsHearTheMouseAndItsLeaving) {
    std::vector<std::string> heard;
    for (int i = 0; i < 2; ++i) {
        auto* c = static_cast<TZvGrid::TColumn*>(grid->Columns().Items(i));
        // The column index is captured by value because the loop variable is gone when the handler
        // runs. A move with no shift state at 0, 0 is read as the mouse leaving, so the real moves
        // below stay away from a cell's corner.
        c->OnMouseMove = [&heard, i](TZvGrid::TColumn*, platform::TShiftState s, int x, int y) {
            heard.push_back("move" + std::to_string(i) + (s == 0 && x == 0 && y == 0 ? " leave" : ""));
        };
        c->OnMouseDown = [&heard, i](TZvGrid::TColumn*, Qt::MouseButton, platform::TShiftState, int x, int) {
            heard.push_back("down" + std::to_string(i) + " x" + std::to_string(x));
        };
    }
    const QRect c1 = grid->CellRect(1, 2);
    QTest::mouseMove(grid->viewport(), RowPoint(2, 0));
    QTest::mouseMove(grid->viewport(), QPoint(c1.left() + 5, c1.center().y()));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(c1.left() + 5, c1.center().y()));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(c1.left() + 5, c1.center().y()));
    // Stops here if too little was heard, since the next lines index into the list.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0], "move0");
    // The column that is left hears of it before the next column gets its first move.
    EXPECT_EQ(heard[1], "move0 leave");
    EXPECT_EQ(heard[2], "move1");
    // The handler gets x relative to its cell: a press 5 pixels right of the cell's left edge
    // arrives as 5.
    EXPECT_NE(std::find(heard.begin(), heard.end(), "down1 x5"), heard.end());
}

TEST_F(ZvFixture, FilterPanelsFollowTheirHeadersAndWaitOutOfView) {
    grid->Columns().Items(0)->ShowFilter(QChar('l'));
    TFilterPanel* panel = grid->Columns().Items(0)->Filter();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), grid);
    // CellRect is in the viewport's coordinates but the panel is a child of the grid, so the
    // expected rectangle is shifted by the viewport's origin.
    const QPoint origin = grid->viewport()->geometry().topLeft();
    EXPECT_EQ(panel->geometry(),
              FilterPanelRect(grid->CellRect(0, 0), grid->GridLineWidth(), panel->height(), origin.x(), true)
                  .translated(origin));
    EXPECT_EQ(Shown(), (QStringList{"delta", "alpha", "charlie"}));
    // Wider than the 400 pixel grid, the column can be scrolled fully out of view by making column
    // 1 the leftmost.
    grid->Columns().Items(0)->SetWidth(600);
    grid->SetLeftCol(1);
    ASSERT_TRUE(grid->CellRect(0, 0).isEmpty());
    EXPECT_LT(panel->geometry().right(), 0) << "taken off the grid while its column is out of view";
    EXPECT_TRUE(panel->IsActive()) << "and still in force";
    grid->SetLeftCol(0);
    EXPECT_GE(panel->x(), -1);
    grid->SetHideHeader(true);
    EXPECT_EQ(panel->width(), 60);
    // With the header hidden, the first visible row gives the cell to align with. The origin
    // counts twice, once to get into the grid's coordinates and once as the border that
    // FilterPanelRect adds. QRect::right() is one less than x plus width, hence the + 1.
    EXPECT_EQ(panel->geometry().right() + 1, origin.x() + grid->CellRect(0, grid->TopRow()).x() +
                                                 grid->CellRect(0, grid->TopRow()).width() + origin.x());
}

TEST_F(ZvFixture, AltCombinationsStayInAFilterEdit) {
    int menuOpened = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // Counts how often the shortcut fires, so the same keys can be compared on the grid and in the
    // filter's edit.
    QObject::connect(action, &QAction::triggered, [&] { ++menuOpened; });
    window.addAction(action);
    QTest::keyClick(grid, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(menuOpened, 1) << "the shortcut works on the grid";
    EXPECT_EQ(grid->Columns().Items(0)->Filter(), nullptr) << "an Alt combination types no character";
    grid->SetCol(0);
    // Alt+F opens the filter of the current column with no text and puts the focus in its edit,
    // whereas a plain character would start the text.
    QTest::keyClick(grid, Qt::Key_F, Qt::AltModifier);
    TFilterPanel* filter = grid->Columns().Items(0)->Filter();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->Text().isEmpty());
    ASSERT_TRUE(filter->Edit()->hasFocus());
    EXPECT_TRUE(grid->FilterHasFocus());
    // The same Alt+X now goes to the edit, and the count must stay at 1.
    QTest::keyClick(filter->Edit(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(menuOpened, 1) << "not while the filter edit has the focus";
}

TEST_F(ZvFixture, AnEditableColumnTakesTheEditedText) {
    EXPECT_FALSE(grid->CanEditShow());
    std::vector<std::pair<int, QString>> edits;
    // Attaching OnSetText is what makes the column editable: CanEditShow was false before and is
    // true after, with the current cell in this column.
    static_cast<TZvGrid::TColumn*>(grid->Columns().Items(0))->OnSetText =
        [&](TZvGrid::TColumn*, int32_t row, const QString& v) { edits.emplace_back(row, v); };
    grid->MoveCurrent(0, 2, true, true);
    EXPECT_TRUE(grid->CanEditShow());
    EXPECT_EQ(grid->GetEditText(0, 2), QStringLiteral("alpha"));
    // The grid row is turned into a data row on the way: row 2 arrives at the handler as 1. The
    // handler just records the edit, so the model keeps its text.
    grid->SetEditText(0, 2, QStringLiteral("omega"));
    EXPECT_EQ(edits, (std::vector<std::pair<int, QString>>{{1, "omega"}}));
    EXPECT_TRUE(grid->DisableEditModeByEnter);
}

}  // namespace
}  // namespace kiv
