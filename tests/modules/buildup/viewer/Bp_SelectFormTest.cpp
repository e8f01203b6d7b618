// The form selection dialog over nodes of stored settings: a row per form under the title, OK
// only with a form, Enter, double click and OK closing with the current row's form (or none),
// Cancel leaving the caller's values, the long name shown whole and as the hint, and the smallest
// size the window keeps.
#include "modules/buildup/viewer/Bp_SelectForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "../NodeContent.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/gui/grids/EventGrid.h"

namespace buildup {
namespace {

using namespace test;

// Keys of the two nodes that SetUp fills in the storage. The last test asks for 12345, which gets
// no contents there.
constexpr double kNoForms = 910, kThreeForms = 911;

// 256 characters, all of which Windows-1251 holds.
std::string LongName() {
    // Each of these letters takes two bytes in UTF-8, so the string holds 512 bytes but becomes
    // 256 characters once converted to a QString.
    std::string name;
    for (int i = 0; i < 256; ++i) name += (i % 2 ? "ы" : "Ж");
    return name;
}

class Bp_SelectForm : public ::testing::Test {
protected:
    // A widget can be built only when a QApplication exists, so App() comes before the test bodies
    // create their dialogs.
    void SetUp() override {
        kiv::testing::App();
        world.storage->contents[kNoForms] = Defaults({}, Item(14, F64(0)));
        // The ids run 3, 7, 5 and the names are not alphabetical either, so the row checks below
        // hold only if the dialog keeps the stored order: row 1 is form 3, row 2 is form 7, row 3
        // is form 5.
        world.storage->contents[kThreeForms] = Defaults(
            Cat({StoredForm(3, "Основная"), StoredForm(7, LongName()), StoredForm(5, "Ремонты")}), Item(14, F64(0)));
    }
    // Googletest builds a new fixture for each test, so contents changed in one test do not reach
    // another.
    SettingsWorld world;
};

TEST_F(Bp_SelectForm, ANodeWithoutFormsShowsOneEmptyRowAndEnterClosesWithNone) {
    TBpSelectFrm dialog(world.kernel.Get(), kNoForms);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выберите форму просмотра наработки"));
    // The title row plus one blank row: the grid keeps a row to stand on even with no forms.
    EXPECT_EQ(dialog.GridForm->RowCount(), 2);
    EXPECT_EQ(dialog.GridForm->FixedRows(), 1);
    EXPECT_EQ(dialog.GridForm->Row(), 1);
    EXPECT_TRUE(dialog.RowText(1).isEmpty());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    EXPECT_TRUE(dialog.btnCancel->isEnabled());
    // The key goes to the grid, not to the disabled OK button, so the dialog is still accepted,
    // with id 0 and an empty name meaning no form.
    QTest::keyClick(dialog.GridForm, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FormID, 0);
    EXPECT_TRUE(dialog.FormName.empty());
}

TEST_F(Bp_SelectForm, LayoutAsTheFormGivesIt) {
    TBpSelectFrm dialog(world.kernel.Get(), kThreeForms);
    EXPECT_EQ(dialog.size(), QSize(360, 283));
    EXPECT_EQ(dialog.GridForm->ColCount(), 1);
    EXPECT_EQ(dialog.GridForm->FixedCols(), 0);
    EXPECT_EQ(dialog.GridForm->DefaultRowHeight(), 18);
    EXPECT_EQ(dialog.GridForm->Model().GetColWidths(0), 358);
    EXPECT_TRUE(dialog.GridForm->Options() & kiv::goRowSelect);
    EXPECT_EQ(dialog.pBottom->height(), 28);
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("ОК"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(dialog.Select->text(), QStringLiteral("Select"));
    // The smallest size keeps the buttons and two rows in view.
    const QRect cancel = dialog.btnCancel->geometry();
    // x plus width is the first pixel to the right of the button, so a greater minimum width
    // leaves the whole button inside the window.
    EXPECT_GT(dialog.MinWidth, cancel.x() + cancel.width());
    EXPECT_GT(dialog.MinHeight, 2 * 18 + 28);
    // Qt clamps a resize to the widget's minimum size, so asking for 10 by 10 gives exactly the
    // minimum.
    dialog.resize(10, 10);
    EXPECT_EQ(dialog.size(), QSize(dialog.MinWidth, dialog.MinHeight));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.grab().isNull());
}

TEST_F(Bp_SelectForm, EachWayOfChoosingTakesTheCurrentRowsForm) {
    const std::string longName = LongName();
    // Each way of choosing is paired with a different row, so a dialog that kept returning the
    // first form would fail on the second and third cases.
    const struct {
        const char* how;
        int32_t row;
        int32_t id;
        std::string name;
    } cases[] = {
        {"enter", 1, 3, "Основная"},
        {"double click", 2, 7, longName},
        {"ok", 3, 5, "Ремонты"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A new dialog for each case, so the result and the chosen form cannot be left over from
        // the case before.
        TBpSelectFrm dialog(world.kernel.Get(), kThreeForms);
        EXPECT_EQ(dialog.GridForm->RowCount(), 4);
        EXPECT_TRUE(dialog.btnOk->isEnabled());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.GridForm->SetRow(c.row);
        // Copied to a std::string so that the comparisons below match the text, not the pointers.
        const std::string how = c.how;
        // Key_Enter is the keypad key; the other tests send Key_Return, the main one.
        if (how == "enter")
            QTest::keyClick(dialog.GridForm, Qt::Key_Enter);
        else if (how == "double click")
            QTest::mouseDClick(dialog.GridForm->viewport(), Qt::LeftButton, {},
                               dialog.GridForm->CellRect(0, c.row).center());
        else
            dialog.btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.FormID, c.id);
        EXPECT_EQ(dialog.FormName, c.name);
    }
}

TEST_F(Bp_SelectForm, AWholeLongNameIsShownAndGivenAsTheHint) {
    TBpSelectFrm dialog(world.kernel.Get(), kThreeForms);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString longName = QString::fromStdString(LongName());
    ASSERT_EQ(longName.size(), 256);
    EXPECT_EQ(dialog.RowText(2), longName);
    EXPECT_EQ(dialog.RowText(1), QStringLiteral("Основная"));
    // With three forms the rows are 0 to 3, so row 4 lies past the end and reads as empty text.
    EXPECT_TRUE(dialog.RowText(4).isEmpty());

    const struct {
        int32_t row;
        bool handled;
        bool canShow;
        QString hint;
    } cases[] = {
        {2, true, true, longName},
        {1, true, false, QStringLiteral("grid's")},  // fits its cell: the hint is switched off
        {0, false, true, QStringLiteral("grid's")},  // the title row keeps the grid's hint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The hint and the flag go in by reference with the grid's own values, so finding them
        // unchanged afterwards shows that the handler left them alone.
        QString hint = QStringLiteral("grid's");
        bool canShow = true;
        // A position outside the grid, so that the corner expected below can only have been
        // written by the handler.
        QPoint at(-1, -1);
        const QRect cell = dialog.GridForm->CellRect(0, c.row);
        EXPECT_EQ(dialog.GridFormShowHint(cell.center(), hint, canShow, at), c.handled);
        EXPECT_EQ(canShow, c.canShow);
        EXPECT_EQ(hint, c.hint);
        if (c.canShow && c.handled) {
            EXPECT_EQ(at, cell.topLeft());
        }
    }
}

TEST_F(Bp_SelectForm, TheRoutineGivesTheChoiceOnlyWhenConfirmed) {
    const struct {
        bool confirm;
        bool result;
        int32_t id;
        std::string name;
    } cases[] = {
        {true, true, 3, "Основная"},
        {false, false, 99, "прежняя"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirm);
        // Values that no stored form has: after Cancel they must come back untouched, and after
        // Enter they must be replaced by form 3, the row current on opening.
        int32_t id = 99;
        std::string name = "прежняя";
        // The dialog is modal: the keys reach it once it is shown.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TBpSelectFrm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (c.confirm)
                QTest::keyClick(dialog->GridForm, Qt::Key_Return);
            else
                dialog->btnCancel->click();
        });
        // The call blocks in the dialog's own event loop, where the zero timer fires. The locals
        // captured by reference therefore still exist when the lambda runs.
        EXPECT_EQ(SelectBuildUpForm(world.kernel.Get(), id, name, kThreeForms), c.result);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(Bp_SelectForm, ANodeThatCannotBeReadOffersNoForm) {
    // A failed read looks the same as a node without forms: the title, one blank row and OK
    // disabled, with no exception from the constructor.
    TBpSelectFrm dialog(world.kernel.Get(), 12345);
    EXPECT_EQ(dialog.GridForm->RowCount(), 2);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
}

}  // namespace
}  // namespace buildup
