// The editing view on the offscreen platform: scripted keys and mouse clicks edit a document of
// the module, undo and redo bring back its stored bytes, a click edits a cell of a nested table and
// a drag selects cells, copy and paste work inside a document and between two with the module's
// items intact, plain text and HTML from another program paste, a broken paste leaves nothing,
// and live spelling marks a long text in idle slices by an injected clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/ImageBytes.h"
#include "../model/DocumentBuilder.h"
#include "../rt/RtEditLines.h"
#include "RtDocuments.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rtview/RtEditView.h"
#include "modules/pagora/rtview/RtHtmlPaste.h"
#include "modules/pagora/rtview/RtPages.h"

namespace pagora::rt {
namespace {

using test::Lines;

// Shows and edits the list in a view of a fixed size.
void Show(RtEditView& view, TCustomRVData& data) {
    // The size is set before the document, so that lines wrap and points fall alike in the tests
    // that use it.
    view.resize(400, 300);
    view.SetDocument(&data);
}

// Sets up what the tests share: the fonts that fix the layout, and the factories that make new
// items of the module's classes. The factories are process-wide, so TearDown replaces them with
// empty ones; that also drops the factory of RefusingText, which one test installs.
class RtEditViewTest : public ::testing::Test {
protected:
    // New texts and labels are the module's, as in the program.
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so missing fonts show as
        // that and not as a row of wrong coordinates.
        ASSERT_TRUE(test::UseDocumentFonts());
        RegisterDocumentItemClasses();
    }
    void TearDown() override {
        SetTextItemClass({});
        RegisterItemClass(rvsLabel, {});
    }
};

// Sends the press straight to the widget and returns after it was handled. The widget needs no
// focus for this, and no release follows.
void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
}

// Sends one press per UTF-16 unit with key code 0, so the view has only the text to go by. A
// character beyond the basic plane would arrive as two presses.
void Type(QWidget& w, const QString& text) {
    for (QChar ch : text) Key(w, 0, Qt::NoModifier, QString(ch));
}

// The event goes to the viewport, with the point in its coordinates, because a scroll area gets
// its mouse events there and not on the view itself.
void Mouse(RtView& view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &e);
}

void Click(RtView& view, QPoint at) {
    // The buttons argument is the state after the event: the left one is down after the press and
    // none is after the release.
    Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The window point inside the first item of a cell of a table of the document's list.
QPoint CellPoint(const RtEditView& view, size_t tableItem, size_t row, size_t col, const TRtLayout** cellLayout = nullptr) {
    const TRtLayout& root = *view.Layout();
    const TRtPara& para = root.Paras()[root.ParaOf(tableItem)];
    for (const TRtCellBox& cb : para.table->cells)
        if (cb.row == row && cb.col == col) {
            int32_t ox = 0, oy = 0;
            cb.content->Origin(ox, oy);
            if (cellLayout) *cellLayout = cb.content.get();
            return {ox + RtView::kMargin + 2, oy + RtView::kMargin + 4 - view.VScrollPos()};
        }
    // The failure is not fatal: the caller goes on with the point (0, 0), so later checks may fail
    // as a consequence of this one.
    ADD_FAILURE() << "no such cell";
    return {};
}

// A script of keys and the text it must leave, in the notation of Lines: ¶ between paragraphs and
// | for a line break inside one.
struct TKeyCase {
    const char* name;
    std::function<void(RtEditView&)> keys;
    const char* expected;
};

// For each script the document is stored before and after it, then undone to the beginning and
// redone to the end. Comparing stored bytes and not only the text also catches styles or flags
// that an undo leaves changed.
TEST_F(RtEditViewTest, ScriptedKeysEditAndUndoRedoBringBackTheStoredBytes) {
    const std::vector<TKeyCase> cases = {
        {"typing at the end", [](RtEditView& v) { Key(v, Qt::Key_End, Qt::ControlModifier); Type(v, "!"); },
         "Первая строка¶вторая!"},
        {"backspace joins paragraphs",
         [](RtEditView& v) { Key(v, Qt::Key_Down); Key(v, Qt::Key_Home); Key(v, Qt::Key_Backspace); },
         "Первая строкавторая"},
        {"delete across a selection", [](RtEditView& v) {
             // The selection starts after the first letter of the first paragraph. Down, Home and
             // Right with Shift carry its end to just after the first letter of the second, so "П"
             // and "торая" are left and join.
             Key(v, Qt::Key_Right);
             Key(v, Qt::Key_Down, Qt::ShiftModifier);
             Key(v, Qt::Key_Home, Qt::ShiftModifier);
             Key(v, Qt::Key_Right, Qt::ShiftModifier);
             Key(v, Qt::Key_Delete);
         }, "Пторая"},
        {"enter and shift+enter", [](RtEditView& v) {
             // The first Right and Return split after "П". The caret then stands at the start of
             // the new paragraph, so the second Right passes "е" and Shift+Return breaks the line
             // there.
             Key(v, Qt::Key_Right); Key(v, Qt::Key_Return); Key(v, Qt::Key_Right); Key(v, Qt::Key_Return, Qt::ShiftModifier);
         }, "П¶е|рвая строка¶вторая"},
        {"ctrl+a and typing replaces everything", [](RtEditView& v) {
             Key(v, Qt::Key_A, Qt::ControlModifier); Type(v, "новое");
         }, "новое"},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc;
        pagora::test::Builder(doc).Text("Первая строка").Text("вторая");
        const std::vector<uint8_t> before = pagora::test::Saved(doc);
        RtEditView view;
        Show(view, doc.Items());
        c.keys(view);
        EXPECT_EQ(Lines(doc.Items()), c.expected);
        EXPECT_TRUE(view.Modified());
        // Taken before the undo loop, as the state that redo has to reach again. Both loops run
        // until nothing is left, so the test doesn't depend on how many steps a script makes.
        const std::vector<uint8_t> after = pagora::test::Saved(doc);
        while (view.CanUndo()) Key(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pagora::test::Saved(doc), before);
        while (view.CanRedo()) Key(view, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(pagora::test::Saved(doc), after);
    }
}

// After a paragraph "над таблицей", a table of one row whose left cell holds a table of two rows
// ("верх", "низ") and whose right cell says "справа".
void NestedTables(TDocumentText& doc, TRVTableItemInfo*& outerTable, TRVTableItemInfo*& innerTable) {
    pagora::test::Builder(doc).Text("над таблицей");
    auto outer = std::make_unique<TRVTableItemInfo>(1, 2, &doc.Style());
    auto inner = std::make_unique<TRVTableItemInfo>(2, 1, &doc.Style());
    test::CellText(*inner->Cell(0, 0), "верх");
    test::CellText(*inner->Cell(1, 0), "низ");
    // The raw pointers are taken before the moves. They stay good as long as the document keeps
    // these table objects, which a command that replaces a table ends.
    innerTable = inner.get();
    outer->Cell(0, 0)->AddItem(std::move(inner));
    test::CellText(*outer->Cell(0, 1), "справа");
    outerTable = outer.get();
    doc.Items().AddItem(std::move(outer));
}

// Takes one document through three ways of getting at cells: a click that reaches the inner table,
// a drag across the outer one, and Shift with the arrows. The typed character is undone before the
// drag, so the later parts start from the stored document.
TEST_F(RtEditViewTest, AClickEditsACellOfANestedTableAndADragSelectsCells) {
    TDocumentText doc;
    TRVTableItemInfo *outerTable = nullptr, *innerTable = nullptr;
    NestedTables(doc, outerTable, innerTable);
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    RtEditView view;
    Show(view, doc.Items());
    // Into the nested table's lower cell.
    const TRtLayout* innerCell = nullptr;
    const TRtLayout* outerCell = nullptr;
    // Called only for the layout of the outer cell; the point is not used. The table is item 1,
    // after the paragraph above it.
    CellPoint(view, 1, 0, 0, &outerCell);
    ASSERT_NE(outerCell, nullptr);
    const TRtPara& para = outerCell->Paras()[outerCell->ParaOf(0)];
    ASSERT_TRUE(para.table);
    // The inner table has a single column, so the row alone finds its lower cell.
    for (const TRtCellBox& cb : para.table->cells)
        if (cb.row == 1) innerCell = cb.content.get();
    ASSERT_NE(innerCell, nullptr);
    int32_t ox = 0, oy = 0;
    innerCell->Origin(ox, oy);
    Click(view, {ox + RtView::kMargin + 1, oy + RtView::kMargin + 4});
    // The chain runs from the outermost table to the innermost: link 0 is the outer table's cell
    // and link 1 the cell of the table nested in it.
    ASSERT_EQ(view.InplaceChain().size(), 2u);
    EXPECT_EQ(view.InplaceChain()[1].table, innerTable);
    Key(view, Qt::Key_End);
    Type(view, "!");
    EXPECT_EQ(Lines(*innerTable->Cell(1, 0)), "низ!");
    EXPECT_EQ(Lines(*innerTable->Cell(0, 0)), "верх");
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pagora::test::Saved(doc), before);
    // A drag from the right cell into the left one selects both cells of the outer table.
    const QPoint right = CellPoint(view, 1, 0, 1);
    Mouse(view, QEvent::MouseButtonPress, right, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, CellPoint(view, 1, 0, 0) + QPoint(0, 30), Qt::LeftButton);
    // The release carries the point of the press, while the last move was in the left cell. The
    // selection checked below is thus the one made by the move.
    Mouse(view, QEvent::MouseButtonRelease, right, Qt::NoButton);
    int r1, c1, r2, c2;
    ASSERT_TRUE(outerTable->GetSelectionBounds(r1, c1, r2, c2));
    // The order of the two columns depends on the direction of the drag, so only their distance is
    // compared.
    EXPECT_EQ(std::abs(c2 - c1), 1);
    EXPECT_EQ(view.Editor()->CellSelectionTable(), outerTable);
    // By keys: Shift and an arrow at a cell's edge select cells, and grow the selection after.
    outerTable->Deselect();
    Click(view, CellPoint(view, 1, 0, 1));
    // Home puts the caret before the first letter, so Shift+Right has text to select and stays
    // inside the cell. The second Home returns to the edge, where Shift+Left has no text left and
    // goes over to cells.
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(outerTable->GetSelectionBounds(r1, c1, r2, c2));  // inside the cell: text
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_TRUE(outerTable->GetSelectionBounds(r1, c1, r2, c2));
    // The bounds keep their direction and are not sorted: the selection began in column 1 and was
    // extended to column 0.
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(c2, 0);
    // Both cells' texts, the nested table's inside the left one.
    EXPECT_TRUE(view.SelectedText().contains(QStringLiteral("справа")));
    EXPECT_TRUE(view.SelectedText().contains(QStringLiteral("верх")));
}

// Runs a change through ModifyTable and checks that the result is still the module's class, and
// that undo gives back the stored bytes together with the original object.
TEST_F(RtEditViewTest, ATableCommandKeepsTheModulesTableAndUndoesToTheStoredBytes) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc(kernel.Get());
    pagora::test::Builder(doc).Text("до");
    auto table = std::make_unique<TDocumentTable>(&doc.Items());
    table->InitCustomTable(kernel.Get(), &doc, true);
    table->SetRowCount(2);
    table->SetColCount(2);
    test::CellText(*table->Cell(0, 1), "ячейка");
    TDocumentTable* original = table.get();
    doc.Items().AddItem(std::move(table));
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    RtEditView view;
    Show(view, doc.Items());
    view.DocumentClipCodec().SetOwner(&doc, kernel.Get());
    // The function changes the table it is given and returns true. Further work has to go through
    // the returned pointer, since the document may hold another object than original from here on.
    TRVTableItemInfo* now = view.ModifyTable(*original, [](TRVTableItemInfo& t) {
        t.InsertCols(2, 1, 1, false);
        return true;
    });
    ASSERT_NE(now, nullptr);
    EXPECT_NE(dynamic_cast<TDocumentTable*>(now), nullptr);
    EXPECT_EQ(now->ColCount(), 3u);
    const std::vector<uint8_t> after = pagora::test::Saved(doc);
    EXPECT_NE(after, before);
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    // Compares addresses: undo has to put back the very table object that was there, so pointers
    // to it are good again. Equal bytes alone wouldn't show that.
    EXPECT_EQ(&doc.Items().Item(1), original);
    EXPECT_EQ(pagora::test::Saved(doc), before);
    Key(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(pagora::test::Saved(doc), after);
}

// The cell the caret edits in, as "row,col" of the innermost table.
std::string EditedCell(const RtEditView& view) {
    // An empty chain means that the caret is in the document's own text. Otherwise the last link
    // is the innermost cell, also where tables are nested.
    if (view.InplaceChain().empty()) return "outside";
    const TRtCellEdit& link = view.InplaceChain().back();
    return std::to_string(link.row) + "," + std::to_string(link.col);
}

// A module table of two rows of three positions, the first row's last two merged into one cell,
// after a paragraph "до".
TDocumentTable* MergedTable(TDocumentText& doc, kiv::IKivoraKernel* kernel) {
    pagora::test::Builder(doc).Text("до");
    auto table = std::make_unique<TDocumentTable>(&doc.Items());
    table->InitCustomTable(kernel, &doc, true);
    table->SetRowCount(2);
    table->SetColCount(3);
    // Starts at row 0, column 1 and spans two columns and one row, so position (0,2) is covered
    // and has no cell. The Tab cases depend on this gap.
    EXPECT_TRUE(table->MergeCells(0, 1, 2, 1, false));
    TDocumentTable* made = table.get();
    doc.Items().AddItem(std::move(table));
    return made;
}

struct TTabCase {
    const char* name;
    // Must be a position with a cell of its own; (0,2) is covered in the table these cases use.
    int row, col;  // the cell the caret starts in
    int key;
    Qt::KeyboardModifiers mods;
    const char* reached;
};

// Follows the caret through the table of MergedTable, whose cells in order are (0,0), (0,1),
// (1,0), (1,1) and (1,2). Tab from (0,1) therefore goes to (1,0), and backwards from (1,0) it
// reaches (0,1).
TEST_F(RtEditViewTest, TabAndShiftTabGoCellByCellOverMergedCellsAndStayAtTheEnds) {
    const std::vector<TTabCase> cases = {
        {"tab to the merged cell", 0, 0, Qt::Key_Tab, Qt::NoModifier, "0,1"},
        {"tab past the covered position", 0, 1, Qt::Key_Tab, Qt::NoModifier, "1,0"},
        {"tab along a row", 1, 0, Qt::Key_Tab, Qt::NoModifier, "1,1"},
        {"backtab to the row above", 1, 0, Qt::Key_Backtab, Qt::ShiftModifier, "0,1"},
        {"shift+tab back over the covered position", 1, 0, Qt::Key_Tab, Qt::ShiftModifier, "0,1"},
        {"shift+tab in the first cell stays", 0, 0, Qt::Key_Backtab, Qt::ShiftModifier, "0,0"},
        {"tab in the last cell without the row add stays", 1, 2, Qt::Key_Tab, Qt::NoModifier, "1,2"},
    };
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    for (const TTabCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc(kernel.Get());
        TDocumentTable* table = MergedTable(doc, kernel.Get());
        const std::vector<uint8_t> before = pagora::test::Saved(doc);
        RtEditView view;
        Show(view, doc.Items());
        view.DocumentClipCodec().SetOwner(&doc, kernel.Get());
        ASSERT_TRUE(view.Editor()->EditCell(*table, c.row, c.col));
        // Tab is sent with its character, so a view that took the press for typing would change
        // the stored bytes and fail the check below. Backtab carries no text.
        Key(view, c.key, c.mods, c.key == Qt::Key_Tab ? QStringLiteral("\t") : QString());
        EXPECT_EQ(EditedCell(view), c.reached);
        // Moving between cells is no edit: no tab typed, nothing to undo.
        EXPECT_EQ(pagora::test::Saved(doc), before);
        EXPECT_FALSE(view.CanUndo());
    }
}

// With the row add switched on, Tab in the last cell grows the table and moves into the new row.
// The text typed there is a step of its own, so two undos lead back to the start.
TEST_F(RtEditViewTest, TabInTheLastCellAddsARowAsOneUndoStepAndOutsideTablesTypesATab) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc(kernel.Get());
    TDocumentTable* table = MergedTable(doc, kernel.Get());
    test::CellText(*table->Cell(1, 2), "последняя");
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    RtEditView view;
    Show(view, doc.Items());
    view.DocumentClipCodec().SetOwner(&doc, kernel.Get());
    view.SetTableAutoAddRow(true);
    ASSERT_TRUE(view.Editor()->EditCell(*table, 1, 2));
    Key(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // The table is fetched from the list again because the row add may put another object in its
    // place. Until the undo, table serves as an address to compare and is not read through.
    auto* grown = dynamic_cast<TDocumentTable*>(&doc.Items().Item(1));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->RowCount(), 3u);
    EXPECT_EQ(grown->ColCount(), 3u);
    EXPECT_EQ(view.InplaceChain().back().table, grown);
    // The old rows are 0 and 1, so the new one is row 2, and the caret goes to its first cell.
    EXPECT_EQ(EditedCell(view), "2,0");
    EXPECT_EQ(Lines(*grown->Cell(1, 2)), "последняя");
    Type(view, "н");
    EXPECT_EQ(Lines(*grown->Cell(2, 0)), "н");
    // The typing and the row add, each one step: back to the stored bytes and the table itself.
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(view.CanUndo());
    EXPECT_EQ(&doc.Items().Item(1), table);
    EXPECT_EQ(pagora::test::Saved(doc), before);
    // Outside tables Tab is a tab character.
    view.SetCaretPos(0);
    Key(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_TRUE(Lines(doc.Items()).starts_with("\\tдо")) << Lines(doc.Items());
}

// The first Tab only moves from the upper to the lower cell; the second stands in the last cell
// and adds a row. Only the inner table may grow: the outer one keeps its single row and stays the
// same object at the front of the chain.
TEST_F(RtEditViewTest, TabInANestedTableMovesAndGrowsTheInnermostTable) {
    TDocumentText doc;
    TRVTableItemInfo *outerTable = nullptr, *innerTable = nullptr;
    NestedTables(doc, outerTable, innerTable);
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    RtEditView view;
    Show(view, doc.Items());
    view.SetTableAutoAddRow(true);
    ASSERT_TRUE(view.Editor()->EditCell(*innerTable, 0, 0));
    ASSERT_EQ(view.InplaceChain().size(), 2u);
    Key(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(view.InplaceChain().back().table, innerTable);
    EXPECT_EQ(EditedCell(view), "1,0");
    Key(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    ASSERT_EQ(view.InplaceChain().size(), 2u);
    // Read from the chain and not from innerTable, as the row add may have replaced the nested
    // table.
    TRVTableItemInfo* grown = view.InplaceChain().back().table;
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->RowCount(), 3u);
    EXPECT_EQ(EditedCell(view), "2,0");
    EXPECT_EQ(outerTable->RowCount(), 1u);
    EXPECT_EQ(view.InplaceChain().front().table, outerTable);
    EXPECT_EQ(Lines(*grown->Cell(1, 0)), "низ");
    // One undo is enough, since the first Tab was a move and left no step behind.
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(view.CanUndo());
    EXPECT_EQ(pagora::test::Saved(doc), before);
}

TEST_F(RtEditViewTest, TabIsTheEditorsKeyBesideOtherWidgetsAndMovesFocusWhenReadOnly) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("до");
    QWidget window;
    // The window owns both widgets as their parent. It is declared after doc and so destroyed
    // first, which keeps the document alive as long as the view that shows it.
    auto* view = new RtEditView(&window);
    auto* next = new QLineEdit(&window);
    next->move(0, 320);
    Show(*view, doc.Items());
    window.show();
    window.activateWindow();
    // Focus is given only in a shown and active window, and after the pending events were handled.
    // The assertion below stops the test where the platform didn't grant it.
    view->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    Key(*view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_TRUE(Lines(doc.Items()).starts_with("\\tдо")) << Lines(doc.Items());
    EXPECT_TRUE(view->hasFocus());
    // A read-only view has no use for the tab character, so the key has to move on to the next
    // widget in the focus order, the line edit created after the view.
    view->SetReadOnly(true);
    Key(*view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_TRUE(next->hasFocus());
}

// The clipboard first holds only an image, which has to raise the refused signal and change
// nothing. Plain text after it must go in without another signal, so the count stays at 1.
TEST_F(RtEditViewTest, APasteOfNothingUsableIsRefusedAloud) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("как было");
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    RtEditView view;
    Show(view, doc.Items());
    int refusals = 0;
    QObject::connect(&view, &RtEditView::refused, [&refusals] { ++refusals; });
    auto image = std::make_unique<QMimeData>();
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the data, hence the release from the smart pointer.
    QApplication::clipboard()->setMimeData(image.release());
    Key(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(pagora::test::Saved(doc), before);
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("!"));
    QApplication::clipboard()->setMimeData(text.release());
    Key(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(refusals, 1);
    EXPECT_NE(pagora::test::Saved(doc), before);
}

// A document with a link to an outside address, a parameter and a picture between texts.
void RichContent(TDocumentText& doc, kiv::IKivoraKernel* kernel) {
    pagora::test::Builder(doc).Text("до ");
    auto* link = new TDocumentHyperLinkItem(kernel, &doc, -1);
    link->SetExtLink("https://example.org/");
    kiv::ComPtr<IDocumentItem> keep(link);
    auto text = std::make_unique<TDocumentTextItem>(&doc.Items());
    text->AttachItem(kernel, link);
    text->SetText("ссылка");
    // Set before the item is added, so that it continues the paragraph; the parameter and the
    // picture below do the same.
    text->SameAsPrev = true;
    doc.Items().AddItem(std::move(text));
    auto param = std::make_unique<TDocumentTextParamItem>(&doc.Items());
    param->SetText("<Параметр>");
    param->SameAsPrev = true;
    doc.Items().AddItem(std::move(param));
    auto picture = std::make_unique<TDocumentPictureItem>(doc.Items());
    picture->Init(kernel, &doc);
    picture->LoadFromBytes(kiv::test::BmpBytes(QImage(8, 6, QImage::Format_RGB32)));
    picture->SameAsPrev = true;
    doc.Items().AddItem(std::move(picture));
    pagora::test::Builder(doc).Text(" после", 0, 0, true);
}

// Copies the rich document into another and then into itself. Text and item classes are both
// checked, as a paste that flattened the link or the parameter to plain text would still read the
// same.
TEST_F(RtEditViewTest, CopyAndPasteKeepTheModulesItemsInsideAndBetweenDocuments) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText source(kernel.Get());
    RichContent(source, kernel.Get());
    RtEditView from;
    Show(from, source.Items());
    from.SelectAll();
    ASSERT_TRUE(from.Copy());
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->hasFormat(QString::fromLatin1(kRtClipMime)));
    // The plain text beside the module's own format has nothing in place of the picture, so
    // "<Параметр>" is followed directly by the last text.
    EXPECT_EQ(clip->text(), QStringLiteral("до ссылка<Параметр> после"));

    TDocumentText target(kernel.Get());
    pagora::test::Builder(target).Text("цель");
    RtEditView to;
    Show(to, target.Items());
    to.DocumentClipCodec().SetOwner(&target, kernel.Get());
    Key(to, Qt::Key_End, Qt::ControlModifier);
    Key(to, Qt::Key_V, Qt::ControlModifier);
    // The target's own text and the five pasted items: the first pasted text stays apart from
    // "цель" as an item, though both stand in one paragraph.
    ASSERT_EQ(target.Items().ItemCount(), 6u);
    EXPECT_EQ(Lines(target.Items()), "цельдо ссылка<Параметр>[pic] после");
    // Item 0 is the target's own, so pasted item i is compared with source item i - 1, by the
    // first 40 bytes of their descriptions.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(pagora::test::Describe(target.Items().Item(i)).substr(0, 40), pagora::test::Describe(source.Items().Item(i - 1)).substr(0, 40))
            << i;
    auto* text = dynamic_cast<TDocumentTextItem*>(&target.Items().Item(2));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->AttachedItem(), nullptr);
    auto* link = dynamic_cast<TDocumentHyperLinkItem*>(text->AttachedItem());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->ExtLink(), "https://example.org/");
    EXPECT_NE(dynamic_cast<TDocumentTextParamItem*>(&target.Items().Item(3)), nullptr);
    EXPECT_NE(dynamic_cast<TDocumentPictureItem*>(&target.Items().Item(4)), nullptr);
    // The paste is one step.
    Key(to, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(target.Items()), "цель");

    // Inside the same document: the copied range again at its end.
    Key(from, Qt::Key_End, Qt::ControlModifier);
    from.Paste();
    EXPECT_EQ(Lines(source.Items()), "до ссылка<Параметр>[pic] последо ссылка<Параметр>[pic] после");
}

// Pastes plain text first and HTML after it at the caret the first paste left, so the second
// result continues the paragraph "два".
TEST_F(RtEditViewTest, PlainTextAndHtmlFromAnotherProgramPaste) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("текст");
    RtEditView view;
    Show(view, doc.Items());
    Key(view, Qt::Key_End);
    QMimeData plain;
    plain.setText(QStringLiteral(" один\nдва"));
    ASSERT_TRUE(view.PasteMime(plain));
    EXPECT_EQ(Lines(doc.Items()), "текст один¶два");
    QMimeData html;
    html.setHtml(QStringLiteral("<p><b>жирный</b> простой</p><ul><li>пункт</li></ul>"));
    // The data offers both forms with different contents, to show that the HTML is taken and the
    // plain text ignored.
    html.setText(QStringLiteral("не этот"));
    const size_t styles = doc.Style().TextStyles.size();
    ASSERT_TRUE(view.PasteMime(html));
    // The first HTML paragraph joins the one the caret is in, and the list item becomes a
    // paragraph that starts with a marker, written as [*].
    EXPECT_EQ(Lines(doc.Items()), "текст один¶дважирный простой¶[*]пункт");
    ASSERT_GT(doc.Style().TextStyles.size(), styles);
    bool bold = false;
    // The item is found by its text, and its style number is checked before use, as numbers below
    // 0 don't index the sheet.
    for (const auto& item : doc.Items().Items())
        if (item->Text() == "жирный" && item->StyleNo >= 0)
            bold = doc.Style().TextStyles[static_cast<size_t>(item->StyleNo)].Style.test(kiv::fsBold);
    EXPECT_TRUE(bold);
    EXPECT_EQ(doc.Items().Markers().Count(), 1u);
    // Undo takes the pasted styles away with the text.
    view.Undo();
    EXPECT_EQ(doc.Style().TextStyles.size(), styles);
}

// Tries three kinds of data that have to be turned down: a damaged clip in the module's format,
// HTML one character over the limit, and a table one column too wide. Neither a change nor an undo
// step may remain.
TEST_F(RtEditViewTest, ABrokenOrOversizedPasteLeavesTheDocumentAsItWas) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("как было");
    RtEditView view;
    Show(view, doc.Items());
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    QMimeData broken;
    // The length is given because the data holds zero bytes, at the first of which the array would
    // otherwise end: 4 letters, 4 bytes and the 7 of "garbage" make 15.
    broken.setData(QString::fromLatin1(kRtClipMime), QByteArray("KRT1\x01\x00\x00\x00garbage", 15));
    EXPECT_FALSE(view.PasteMime(broken));
    QMimeData huge;
    huge.setHtml(QString(kMaxPastedHtml + 1, QLatin1Char('x')));
    EXPECT_FALSE(view.PasteMime(huge));
    QMimeData table;
    // One column more than a loaded table may have.
    table.setHtml(QStringLiteral("<table><tr>") + QStringLiteral("<td>x</td>").repeated(kRtClipMaxTableCols + 1) +
                  QStringLiteral("</tr></table>"));
    EXPECT_FALSE(view.PasteMime(table));
    EXPECT_EQ(pagora::test::Saved(doc), before);
    EXPECT_FALSE(view.CanUndo());
}

// A text item that refuses its place while armed, as an item of a module might raise.
class RefusingText : public TRVTextItemInfo {
public:
    // Static, because the factory makes the items inside the paste, where the test can't reach
    // them one by one.
    static inline bool armed = false;
    void Inserted(TCustomRVData& /*list*/, size_t /*index*/) override {
        if (armed) throw std::runtime_error("refused");
    }
};

// Makes an item throw in the middle of a paste that has already removed a selection and put in
// text. PasteMime has to catch that, return false and restore the document without leaving an undo
// step.
TEST_F(RtEditViewTest, APasteThatFailsHalfWayIsTakenBackWhole) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("первая строка").Text("вторая");
    RtEditView view;
    Show(view, doc.Items());
    const std::vector<uint8_t> before = pagora::test::Saved(doc);
    // Over a selection across both paragraphs: the selection goes and the first line goes in
    // before the new paragraph's item refuses.
    view.Editor()->SetSelection({&doc.Items(), 0, 3}, {&doc.Items(), 1, 2});
    // Installed after the document is built and shown, so only items made by the paste are of the
    // refusing class. TearDown takes the factory out again.
    SetTextItemClass([](TCustomRVData&) { return std::make_unique<RefusingText>(); });
    RefusingText::armed = true;
    QMimeData plain;
    plain.setText(QStringLiteral("раз\nдва\nтри"));
    EXPECT_FALSE(view.PasteMime(plain));
    // Disarmed before the checks, so that nothing they do can raise.
    RefusingText::armed = false;
    EXPECT_EQ(pagora::test::Saved(doc), before);
    EXPECT_FALSE(view.CanUndo());
    EXPECT_EQ(Lines(doc.Items()), "первая строка¶вторая");
}

// Typing, Backspace and paste must leave a read-only document alone, while selecting with the
// mouse and copying still work.
TEST_F(RtEditViewTest, ReadOnlyTakesNoKeys) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("только чтение");
    RtEditView view;
    Show(view, doc.Items());
    view.SetReadOnly(true);
    Type(view, "x");
    Key(view, Qt::Key_Backspace);
    Key(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Lines(doc.Items()), "только чтение");
    EXPECT_FALSE(view.Modified());
    // What the mouse selects is copied in our format too.
    QApplication::clipboard()->clear();
    TRtRect first;
    ASSERT_TRUE(view.Layout()->CharRect(0, 0, first));
    Mouse(view, QEvent::MouseButtonPress, {first.x + RtView::kMargin, first.y + RtView::kMargin + 4}, Qt::LeftButton);
    // Goes 300 pixels to the right of the first character, past the end of the short line, so the
    // whole text gets selected.
    Mouse(view, QEvent::MouseMove, {first.x + RtView::kMargin + 300, first.y + RtView::kMargin + 4}, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, {first.x + RtView::kMargin + 300, first.y + RtView::kMargin + 4}, Qt::NoButton);
    Key(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->hasFormat(QString::fromLatin1(kRtClipMime)));
    EXPECT_EQ(clip->text(), QStringLiteral("только чтение"));
}

// A clock that moves a millisecond each time it is read: a slice ends after five readings.
struct TStepClock {
    int64_t now = 0;
    int64_t operator()() { return now += 1'000'000; }
};

// Ten pages and more: 600 paragraphs, 20 of which hold a misspelled word.
void LongText(TDocumentText& doc, std::vector<std::string>& wrong) {
    pagora::test::Builder b(doc);
    for (int i = 0; i < 600; ++i) {
        std::string para = "Жил был кот на широком окне и смотрел во двор";
        // True for i = 7, 37 and so on up to 577, which makes 20 paragraphs. Ten of them, where i
        // % 60 is 7, get "карова" and the others the second word.
        if (i % 30 == 7) {
            const std::string bad = i % 60 == 7 ? "карова" : "малако" + std::string(i % 3 == 0 ? "е" : "");
            para += " " + bad;
            wrong.push_back(bad);
        }
        b.Text(para);
    }
}

// Lets the event loop drive the checker over a long document, then edits it and makes a word
// right. The count goes from 20 to 21 with the typed word, and drops when the word is accepted.
TEST_F(RtEditViewTest, LiveSpellingMarksALongTextInIdleSlicesAndFollowsEdits) {
    TDocumentText doc;
    std::vector<std::string> wrong;
    LongText(doc, wrong);
    ASSERT_EQ(wrong.size(), 20u);
    const std::set<std::string> bad(wrong.begin(), wrong.end());
    RtEditView view;
    Show(view, doc.Items());
    // A4 pages of the printed layout's height.
    ASSERT_GE(CutPages(*view.Layout(), 1014).size(), 10u);
    TRtLiveSpelling& spelling = view.LiveSpelling();
    // The check returns true for a misspelled word, not for a correct one.
    spelling.SetCheck([&](const std::string& w) { return bad.count(w) > 0; });
    spelling.SetClock(TStepClock{});
    spelling.Start();
    // The number of turns is limited, so a checker that never finishes fails the assertion below
    // instead of hanging the test.
    for (int turns = 0; turns < 100000 && !spelling.Done(); ++turns) QApplication::processEvents();
    ASSERT_TRUE(spelling.Done());
    EXPECT_EQ(spelling.MisspellingCount(), 20u);
    // Each slice judged at most a few words: many slices ran.
    EXPECT_GE(spelling.SlicesRun(), 600u / 5);
    // Typing a misspelling is judged again; the other marks stay.
    Key(view, Qt::Key_End);
    Type(view, " карова");
    for (int turns = 0; turns < 1000 && !spelling.Done(); ++turns) QApplication::processEvents();
    EXPECT_EQ(spelling.MisspellingCount(), 21u);
    // The word under the caret is selectable, as the popup takes it.
    Key(view, Qt::Key_Left);
    std::string word;
    ASSERT_TRUE(view.SelectCurrentMisspelling(word));
    EXPECT_EQ(word, "карова");
    EXPECT_EQ(view.SelectedText(), QStringLiteral("карова"));
    Key(view, Qt::Key_Home);
    EXPECT_FALSE(view.SelectCurrentMisspelling(word));
    // A word made right goes everywhere.
    const size_t cows = static_cast<size_t>(std::count(wrong.begin(), wrong.end(), "карова")) + 1;
    spelling.ValidateWord("карова");
    EXPECT_EQ(spelling.MisspellingCount(), 21u - cows);
}

// Calls the slices by hand on one paragraph of 300 words, which shows that a slice can stop inside
// a paragraph and the next goes on from there. A count of exactly 300 judged words means that none
// was skipped or judged twice.
TEST_F(RtEditViewTest, ALongParagraphIsJudgedOverSlicesThatEndWhenTheirTimeIsUp) {
    TDocumentText doc;
    std::string para;
    for (int i = 0; i < 300; ++i) para += i == 250 ? "карова " : "слово ";
    pagora::test::Builder(doc).Text(para);
    RtEditView view;
    view.SetDocument(&doc.Items());
    TRtLiveSpelling& spelling = view.LiveSpelling();
    size_t judged = 0;
    spelling.SetCheck([&](const std::string& w) {
        ++judged;
        return w == "карова";
    });
    spelling.SetClock(TStepClock{});
    spelling.Start();
    size_t most = 0;
    for (int slice = 0; slice < 1000 && !spelling.Done(); ++slice) {
        // The checker counts its calls, so the difference over a slice is the number of words that
        // slice judged.
        const size_t before = judged;
        spelling.RunSlice();
        most = std::max(most, judged - before);
    }
    ASSERT_TRUE(spelling.Done());
    EXPECT_EQ(judged, 300u);
    // 5 ms of a clock that moves 1 ms a reading: a slice reads it at most five times, so it judges
    // at most four words, and the paragraph takes many slices.
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 4u);
    EXPECT_GE(spelling.SlicesRun(), 300u / 4);
    ASSERT_EQ(spelling.MisspellingCount(), 1u);
    // Positions count characters: 250 words of five letters and a space stand before the wrong
    // one, so it starts at 1500. In UTF-8 bytes the place would be different.
    EXPECT_EQ(spelling.Misspellings()[0].from, 250 * 6);
}

// A checker that throws must not bring down the event loop or be asked again: checking goes off
// after the first call and leaves no marks, though the document has more words.
TEST_F(RtEditViewTest, ARaisingCheckerSwitchesLiveSpellingOff) {
    TDocumentText doc;
    pagora::test::Builder(doc).Text("Жил был кот").Text("второй абзац текста");
    RtEditView view;
    view.SetDocument(&doc.Items());
    TRtLiveSpelling& spelling = view.LiveSpelling();
    int calls = 0;
    // The return type is written out because the body only throws; without it the lambda would
    // return void and not fit a check that returns bool.
    spelling.SetCheck([&](const std::string&) -> bool {
        ++calls;
        throw std::runtime_error("checker broke");
    });
    spelling.Start();
    ASSERT_TRUE(spelling.Active());
    for (int turns = 0; turns < 100 && spelling.Active(); ++turns) QApplication::processEvents();
    EXPECT_FALSE(spelling.Active());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spelling.MisspellingCount(), 0u);
}

}  // namespace
}  // namespace pagora::rt
