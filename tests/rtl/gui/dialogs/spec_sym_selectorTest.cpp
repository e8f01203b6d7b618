/*
 * Checks the table of one hundred symbols, the division of a width into columns, and the grid and
 * window that show them. The window lays the same hundred cells out as 20 by 5 where the bare grid
 * has 5 by 20, and its column widths must agree with the free function for the width of the
 * viewport.
 */
#include "rtl/gui/dialogs/spec_sym_selector.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPointer>
#include <numeric>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"
#include "rtl/gui/dialogs/spec_sym_sel_form.h"

namespace kiv {
namespace {

TEST(SpecSymSelector, TheTableHoldsItsHundredCharactersInOrder) {
    const auto& s = SYMS();
    ASSERT_EQ(s.size(), 100u);
    EXPECT_EQ(s[0], u'!');
    EXPECT_EQ(s[14], u'/');
    EXPECT_EQ(s[15], u':');
    // Index 33 starts the bytes from 0x80, so byte b sits at 33 + (b - 0x80) up to 0xAC. The
    // character inserted after it shifts the rest by one: 0xBF is at 34 + 0x3F = 97.
    EXPECT_EQ(s[32], u'\u007F');
    EXPECT_EQ(s[33], u'\u0402') << "the byte 0x80";
    EXPECT_EQ(s[33 + 0x18], u'\u0098') << "the unassigned byte 0x98";
    EXPECT_EQ(s[33 + 0x2C], u'\u00AC');
    EXPECT_EQ(s[33 + 0x2D], u'\u0412') << "inserted after 0xAC";
    EXPECT_EQ(s[33 + 0x2E], u'\u00AD') << "then 0xAD";
    EXPECT_EQ(s[97], u'\u0457') << "the byte 0xBF";
    EXPECT_EQ(s[98], u'\u0410');
    EXPECT_EQ(s[99], u'\u0411');
}

TEST(SpecSymSelector, ColumnsShareTheWidthCarryingTheRoundingError) {
    struct {
        int width, cols, line;
        std::vector<int> expected;
    } cases[] = {{10, 3, 1, {2, 2, 4}},  // w 3.33: trunc 3, e .33; trunc 3.66 = 3, e .66; last 10 - 6
                 {11, 3, 0, {3, 4, 4}},  // w 3.67: 3 (e .67), trunc 4.33 = 4 (e .33), last 11 - 7
                 {100, 4, 1, {24, 24, 24, 25}},
                 {0, 1, 1, {0}}};
    // Columns before the last give up the line width: 100 / 4 = 25 becomes 24 three times, and the
    // last keeps 100 - 3 * 25 = 25.
    for (const auto& c : cases) EXPECT_EQ(SpecSymColumnWidths(c.width, c.cols, c.line), c.expected) << c.width;
    const std::vector<int> twenty = SpecSymColumnWidths(557, 20, 1);
    ASSERT_EQ(twenty.size(), 20u);
    int truncated = 0;
    for (size_t i = 0; i + 1 < twenty.size(); ++i) {
        // 557 / 20 = 27.85, so with the carried remainder the truncated share is 27 or 28, less 1
        // for the line.
        EXPECT_TRUE(twenty[i] == 26 || twenty[i] == 27) << i;
        truncated += twenty[i] + 1;
    }
    EXPECT_EQ(twenty.back(), 557 - truncated) << "the last column takes what is left";
}

TEST(SpecSymSelector, TheGridIsBuiltAsItsNameSays) {
    testing::App();
    TSpecSymSelector grid;
    EXPECT_EQ(grid.objectName(), QStringLiteral("SpecSymbolGrid"));
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 20);
    EXPECT_EQ(grid.DefaultRowHeight(), 30);
    EXPECT_EQ(grid.font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(grid.font().bold());
    EXPECT_EQ(grid.font().pointSize(), 12);
}

TEST(SpecSymSelector, TheWindowShowsFiveRowsOfTwentyAndADoubleClickWithoutInserterDoesNothing) {
    testing::App();
    TSpecSymsForm form;
    form.show();
    QApplication::processEvents();
    TSpecSymSelector* g = form.specSymsGrid;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выберите символ"));
    EXPECT_EQ(g->ColCount(), 20);
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_EQ(form.width(), 559);
    g->FocusCell(0, 0, true, true);
    EXPECT_EQ(g->SelectedSymbol(), u'!');
    g->FocusCell(19, 4, true, true);
    EXPECT_EQ(g->SelectedSymbol(), u'\u0411') << "the last cell";
    EXPECT_EQ(form.Inserter(), nullptr);
    emit g->DblClick();  // nothing to receive it, nothing fails
    int width = 0;
    // Twenty columns have nineteen lines between them, so the last column adds none.
    for (int c = 0; c < 20; ++c) width += g->GetColWidths(c) + (c < 19 ? g->GridLineWidth() : 0);
    EXPECT_EQ(width, g->viewport()->width()) << "the columns fill the client width";
    std::vector<int32_t> widths;
    for (int c = 0; c < 20; ++c) widths.push_back(g->GetColWidths(c));
    const std::vector<int> expected = SpecSymColumnWidths(g->viewport()->width(), 20, g->GridLineWidth());
    EXPECT_EQ(widths, std::vector<int32_t>(expected.begin(), expected.end()));
}

TEST(SpecSymSelector, EscClosesTheWindow) {
    testing::App();
    // Created with new because the window deletes itself on closing; a local variable would be
    // destroyed twice.
    auto* form = new TSpecSymsForm;
    QPointer<TSpecSymsForm> alive(form);
    form->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &esc);
    QApplication::processEvents();
    // processEvents leaves deferred deletions pending when no event loop is running, so they are
    // delivered explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "without a dialog configuration the window goes";
}

}  // namespace
}  // namespace kiv
