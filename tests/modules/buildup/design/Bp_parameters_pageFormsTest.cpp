/*
 * Drives the forms sheet, where the form list, the field tree and the preview grid are three views
 * of one sheet model. Commands, key presses, clicks and preview changes go in through the widgets
 * or the model, and the tests then read the forms in BpFormList, the preview's columns and the
 * page's Modify flag. Fields are told apart by negative IDs, and their order in a form is the
 * order of the preview's columns. Where a step opens a modal question, its answer has to be queued
 * beforehand, since the step does not return until the dialog closes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QImage>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "../PageWorld.h"
#include "modules/buildup/design/Bp_FormsSheetModel.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace buildup {
namespace {

// Answers the question that opens next with its default button or with the other one, and
// records the question's title, text, buttons and default button.
void AnswerNextQuestion(bool byDefault, QStringList& asked) {
    // A modal dialog blocks its caller in a nested event loop, so this zero timer is set first and
    // fires inside that loop. asked is held by reference and must outlive the timer.
    QTimer::singleShot(0, [byDefault, &asked] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves just this lambda, and the test body carries on.
        ASSERT_TRUE(dialog);
        const auto* instruction = dialog->findChild<QLabel*>("instruction");
        asked << dialog->windowTitle() << (instruction ? instruction->text() : QString());
        QPushButton* pressed = nullptr;
        QString byDefaultText;
        for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
            asked << b->text();
            if (b->isDefault()) byDefaultText = b->text();
            // Picks the default button when byDefault is true, otherwise a button that is not the
            // default. With Да and Нет, and Нет the default, true presses Нет and false presses
            // Да.
            if (b->isDefault() == byDefault) pressed = b;
        }
        // Goes last, after the title, the text and the buttons, and is empty if no button is the
        // default.
        asked << byDefaultText;
        // A dialog with no matching button, such as a message with a single default button when
        // byDefault is false, is rejected so that its loop ends and the test does not hang.
        if (pressed)
            pressed->click();
        else
            dialog->reject();
    });
}

class PageFormsTest : public ::testing::Test, protected test::PageWorld {
protected:
    // Opens the small node, which has one form, "Краткая", holding the single field -15. The
    // manual timer is never started.
    std::unique_ptr<TBpParametersPage> Open() {
        auto page = std::make_unique<TBpParametersPage>(nullptr, std::make_unique<test::ManualTimer>());
        page->SetWindowParts(config.Get(), &save, nullptr);
        page->Init(Global());
        page->LoadBpParameters(Node(test::kSmallNode));
        return page;
    }
    // sendEvent delivers the press to the target before it returns, so the result can be checked
    // on the next line without focus or an event loop.
    static void Key(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    // Lists the IDs in the form's own order, so comparisons catch a wrong position as well as a
    // wrong set.
    static std::vector<int32_t> FieldIds(const TBpForm& form) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < form.Fields->Count(); ++i) out.push_back(form.Fields->GetItem(i).FID);
        return out;
    }
};

TEST_F(PageFormsTest, TheSheetIsLaidOutWithItsCommands) {
    auto page = Open();
    EXPECT_EQ(page->GridForm->width(), 279);
    EXPECT_EQ(page->GridForm->ColCount(), 2);
    EXPECT_EQ(page->GridForm->FixedCols(), 1);
    EXPECT_EQ(page->GridForm->FixedRows(), 1);
    EXPECT_EQ(page->GridForm->GetColWidths(0), 10);
    EXPECT_EQ(page->GridForm->GetColWidths(1), 241);
    EXPECT_EQ(page->GridForm->DefaultRowHeight(), 18);
    EXPECT_EQ(page->SplitterForms->handleWidth(), 4);
    EXPECT_EQ(page->TreeGridFields->Columns().Count(), 1);
    EXPECT_EQ(page->TreeGridFields->Model().DefaultRowHeight(), 16);
    EXPECT_TRUE(page->TreeGridFields->OneClickAction());
    EXPECT_FALSE(page->TreeGridFields->EnableDrag());
    EXPECT_EQ(page->mgMain->height(), 120);
    EXPECT_TRUE(page->mgMain->Options() & kiv::goColMoving);
    EXPECT_TRUE(page->mgMain->Options() & kiv::goRowSizing);
    // The arguments are column, then row: row 0 is the caption and the forms start at row 1.
    EXPECT_EQ(page->Model().FormsSheet->FormCellText(1, 0), "Формы");
    EXPECT_EQ(page->Model().FormsSheet->FormCellText(1, 1), "Краткая");

    struct Command {
        QAction* action;
        const char* text;
        QKeySequence keys;
    };
    // The form and field commands share the keys for rename, add and delete. An empty QKeySequence
    // means the command has no shortcut.
    for (const Command& c : {Command{page->action_form_rename, "Переименовать", QKeySequence(Qt::Key_F2)},
                             Command{page->action_form_add, "Добавить", QKeySequence(Qt::Key_Insert)},
                             Command{page->action_form_delete, "Удалить", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
                             Command{page->action_form_duplicate, "Дублировать", QKeySequence()},
                             Command{page->action_form_up, "Переместить вверх", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                             Command{page->action_form_down, "Переместить вниз", QKeySequence(Qt::CTRL | Qt::Key_Down)},
                             Command{page->action_field_rename, "Переименовать", QKeySequence(Qt::Key_F2)},
                             Command{page->action_field_add, "Добавить", QKeySequence(Qt::Key_Insert)},
                             Command{page->action_field_delete, "Удалить", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
                             Command{page->action_field_restore, "Восстановить имя", QKeySequence()},
                             Command{page->action_field_add_all, "Добавить все", QKeySequence(Qt::CTRL | Qt::Key_A)},
                             Command{page->action_field_delete_all, "Удалить все", QKeySequence(Qt::CTRL | Qt::Key_D)}}) {
        EXPECT_EQ(c.action->text(), c.text);
        EXPECT_EQ(c.action->shortcut(), c.keys) << c.text;
    }
    // One action from each group is checked for the menu that owns it.
    EXPECT_EQ(page->action_form_up->parent(), page->FormPopupMenu);
    EXPECT_EQ(page->action_field_add_all->parent(), page->TreeFormPopupMenu);

    // The question's flags: Yes and No, No the default, the question icon.
    const kiv::platform::TaskDialogSpec spec = kiv::AppUi::AdvMessageBoxSpec("t", "q", "", kBpDeleteFormFlags);
    EXPECT_EQ(spec.defaultAnswer, kiv::AppUi::IDNO);
    EXPECT_EQ(spec.buttons.size(), 2u);
}

TEST_F(PageFormsTest, TheNodesFormIsShownAndTheCommandsFollowTheSelection) {
    auto page = Open();
    TBpFormsSheetModel& sheet = *page->Model().FormsSheet;
    EXPECT_EQ(page->GridForm->RowCount(), 2);
    // The tree shows the model's own node, not a copy, so a node obtained from the model can be
    // selected in the tree.
    EXPECT_EQ(page->TreeGridFields->RootNode(), sheet.RootNode());
    EXPECT_EQ(sheet.RootNode()->Text, "Краткая");
    // State 1 is the ticked check box of a field that is in the form; 0 is a field left out.
    EXPECT_EQ(sheet.FieldNode(-15)->StateIndex, 1);
    // Preview column 0 is not a field, so the form's field 0 sits in column 1 and the count is one
    // more than the fields.
    ASSERT_EQ(page->mgMain->Columns().Count(), 2);
    EXPECT_EQ(page->mgMain->Columns().GetItem(1).FID, -15);
    EXPECT_EQ(page->mgMain->GetColWidths(1), 80);
    EXPECT_FALSE(page->Modify());

    EXPECT_TRUE(page->action_form_delete->isEnabled());
    EXPECT_TRUE(page->action_form_duplicate->isEnabled());
    // With a single form there is nowhere to move it, so both moves are off.
    EXPECT_FALSE(page->action_form_up->isEnabled());
    EXPECT_FALSE(page->action_form_down->isEnabled());

    struct Case {
        int32_t fid;  // 0: the root
        bool rename, add, remove, restore;
    };
    // Field -15 is in the form, so it can be renamed or removed but not added; -14 is not, so it
    // can just be added. The root allows none of these.
    for (const Case& c : {Case{0, false, false, false, false}, Case{-15, true, false, true, false},
                          Case{-14, false, true, false, false}}) {
        page->TreeGridFields->SetSelectedNode(c.fid ? sheet.FieldNode(c.fid) : sheet.RootNode());
        // Called directly, so that the actions are up to date with the new selection before they
        // are read.
        page->UpdateFormsCommands();
        EXPECT_EQ(page->action_field_rename->isEnabled(), c.rename) << c.fid;
        EXPECT_EQ(page->action_field_add->isEnabled(), c.add) << c.fid;
        EXPECT_EQ(page->action_field_delete->isEnabled(), c.remove) << c.fid;
        EXPECT_EQ(page->action_field_restore->isEnabled(), c.restore) << c.fid;
        EXPECT_TRUE(page->action_field_add_all->isEnabled());
    }

    // Space on the root and on the group changes nothing.
    for (TGridNodeBpFields* node : {sheet.RootNode(), sheet.GroupNode()}) {
        page->TreeGridFields->SetSelectedNode(node);
        Key(page->TreeGridFields, Qt::Key_Space);
    }
    // A reference into the list, so the checks below see edits made through the page.
    const TBpForm& form = page->Model().BpParams->BpFormList.GetItem(0);
    EXPECT_EQ(FieldIds(form), (std::vector<int32_t>{-15}));
    EXPECT_FALSE(page->Modify());

    page->TreeGridFields->SetSelectedNode(sheet.FieldNode(-14));
    Key(page->TreeGridFields, Qt::Key_Space);
    // The ticked field is appended after the existing one, not sorted in by ID.
    EXPECT_EQ(FieldIds(form), (std::vector<int32_t>{-15, -14}));
    EXPECT_TRUE(page->Modify());
    // No UpdateFormsCommands call comes first here: toggling with the key has to refresh the
    // commands itself.
    EXPECT_TRUE(page->action_field_delete->isEnabled());
    EXPECT_EQ(page->mgMain->Columns().Count(), 3);
}

TEST_F(PageFormsTest, ThePreviewsWidthsAndMovesReachTheForm) {
    auto page = Open();
    TBpFormsSheetModel& sheet = *page->Model().FormsSheet;
    // Adds -13 behind -15, so the preview now has -15 in column 1 and -13 in column 2.
    sheet.ToggleField(sheet.FieldNode(-13));
    const TBpForm& form = page->Model().BpParams->BpFormList.GetItem(0);
    page->mgMain->SetColWidths(1, 150);
    EXPECT_EQ(form.Fields->GetItem(0).ColumnWidth, 150);
    // Moves -13 from column 2 to column 1. The width set above belongs to the field, not the
    // position, so the 150 travels with -15 to item 1.
    page->mgMain->Model().MoveColumn(2, 1);
    EXPECT_EQ(FieldIds(form), (std::vector<int32_t>{-13, -15}));
    EXPECT_EQ(form.Fields->GetItem(1).ColumnWidth, 150);
}

TEST_F(PageFormsTest, DeletingAsksWithNoAsTheDefaultAndTheLastFormLeavesAnEmptyTree) {
    auto page = Open();
    TBpFormsSheetModel& sheet = *page->Model().FormsSheet;
    QStringList asked;
    AnswerNextQuestion(true, asked);
    page->action_form_delete->trigger();
    // Stops here if the question was not recorded, since the indexing below would run past the
    // list.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[0], "Наработка оборудования");
    EXPECT_EQ(asked[1], "Удалить форму \"Краткая\"?");
    EXPECT_EQ(asked.mid(2), (QStringList{"Да", "Нет", "Нет"}));  // the buttons, then the default
    EXPECT_EQ(page->Model().BpParams->BpFormList.Count(), 1);
    EXPECT_FALSE(page->Modify());

    // AnswerNextQuestion appends, so the first question's strings are cleared before the second.
    asked.clear();
    // Now Да is pressed, the button that is not the default, and the form is really deleted.
    AnswerNextQuestion(false, asked);
    page->action_form_delete->trigger();
    EXPECT_EQ(page->Model().BpParams->BpFormList.Count(), 0);
    // With no forms left the grid keeps its caption and one blank row, while the tree has no root
    // at all.
    EXPECT_EQ(page->GridForm->RowCount(), 2);
    EXPECT_EQ(page->TreeGridFields->RootNode(), nullptr);
    EXPECT_TRUE(page->Modify());
    EXPECT_FALSE(page->action_form_delete->isEnabled());
    EXPECT_FALSE(page->action_field_add_all->isEnabled());

    page->action_form_add->trigger();
    EXPECT_EQ(page->Model().BpParams->BpFormList.Count(), 1);
    EXPECT_EQ(page->TreeGridFields->RootNode(), sheet.RootNode());
    EXPECT_EQ(page->TreeGridFields->SelectedNode(), sheet.RootNode());
    // Adding a form goes straight into editing its name. goEditing is on during that edit and is
    // off again once Escape ends it.
    EXPECT_TRUE(sheet.FormNameEditing);
    EXPECT_TRUE(page->GridForm->Options() & kiv::goEditing);
    Key(page->GridForm, Qt::Key_Escape);
    EXPECT_FALSE(sheet.FormNameEditing);
    EXPECT_FALSE(page->GridForm->Options() & kiv::goEditing);
}

TEST_F(PageFormsTest, TheSheetPaintsItsFormsTreeAndPreview) {
    auto page = Open();
    // isVisible is true just for widgets on the current sheet of a shown page, so the sheet is
    // chosen before show.
    page->PageControl->setCurrentIndex(psForms);
    page->resize(700, 500);
    page->show();
    // grab makes the widgets paint themselves. The picture is checked for existence, not for its
    // pixels.
    const QImage shot = page->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(page->mgMain->isVisible());
    EXPECT_TRUE(page->TreeGridFields->isVisible());
    EXPECT_GT(page->mgMain->GetRowHeights(0), 0);
}

TEST_F(PageFormsTest, AFieldTitleOutsideTheCodePageIsRefusedWithAMessage) {
    auto page = Open();
    TBpFormsSheetModel& sheet = *page->Model().FormsSheet;
    TGridNodeBpFields* period = sheet.FieldNode(-15);
    QStringList asked;
    AnswerNextQuestion(true, asked);
    // The message opens inside this call, which returns once the queued answer closes it. The
    // node's text, the form's field name and the Modify flag must all be as before.
    period->SetEditText(0, 0, QString::fromUtf8("日本"));
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(period->Text, "Период");
    EXPECT_EQ(page->Model().BpParams->BpFormList.GetItem(0).Fields->GetItem(0).FName, "Период");
    EXPECT_FALSE(page->Modify());

    // An accepted title has to reach the stored form and the preview column too, and mark the page
    // as changed.
    period->SetEditText(0, 0, "Месяц");
    EXPECT_EQ(page->Model().BpParams->BpFormList.GetItem(0).Fields->GetItem(0).FName, "Месяц");
    EXPECT_EQ(page->mgMain->Columns().GetItem(1).FName, "Месяц");
    EXPECT_TRUE(page->Modify());
}

TEST_F(PageFormsTest, AClickOnTheCheckBoxTogglesAndOneOnTheTextDoesNot) {
    auto page = Open();
    page->PageControl->setCurrentIndex(psForms);
    // Tall enough to bring the wanted row into view; the events processed below let the layout
    // settle before positions are read.
    page->resize(700, 900);
    page->show();
    QApplication::processEvents();
    TBpFormsSheetModel& sheet = *page->Model().FormsSheet;
    TGridNodeBpFields* node = sheet.FieldNode(-14);
    // Stays -1 if the node has no visible line, which the assertion after the loop catches.
    int32_t row = -1;
    for (int32_t r = 0; r <= page->TreeGridFields->TreeLinesCount() && row < 0; ++r)
        if (page->TreeGridFields->GetTreeNode(r) == node) row = r;
    ASSERT_GE(row, 0);
    const QRect images = page->TreeGridFields->GetTreeImageRect(row);
    // The check box is the first image in the row, so its width is where the clickable part ends.
    const int checkWidth = node->ImagesState->Width();
    const TBpForm& form = page->Model().BpParams->BpFormList.GetItem(0);
    kiv::TTreeHitTestInfo hit;
    page->TreeGridFields->GetHitTestInfoAt(images.left() + 1, images.center().y(), hit);
    // Confirms that the computed point really lies on this node, so that a wrong position is not
    // mistaken for a failed toggle.
    ASSERT_EQ(hit.node, node) << row << " " << images.left() << "," << images.top() << " " << images.width();

    // Two pixels past the check box: for a box 16 wide this is offset 18, which must not toggle,
    // while offset 1 below must.
    page->TreeGridFieldsOneClick(images.left() + checkWidth + 2, images.center().y());
    EXPECT_EQ(node->StateIndex, 0);
    EXPECT_EQ(form.Fields->Count(), 1);
    page->TreeGridFieldsOneClick(images.left() + 1, images.center().y());
    EXPECT_EQ(node->StateIndex, 1);
    EXPECT_EQ(form.Fields->Count(), 2);
    // Ticking a field also makes its new preview column the current one.
    EXPECT_EQ(page->mgMain->Col(), sheet.PreviewColumnOf(node));
}

}  // namespace
}  // namespace buildup
