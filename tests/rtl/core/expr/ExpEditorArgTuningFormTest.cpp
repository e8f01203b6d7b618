/*
 * Checks the argument dialog in three ways: its layout in pixels, the rule for which tree nodes
 * enable OK and let a double click accept, and a full run in which an argument item opens the
 * dialog itself through the control's factory. The fixture supplies global constant 3 and data
 * source 7 with field 12, and the remembered paths {2, 7, 12} and {0, 3} are built from those ids.
 */
#include "rtl/core/expr/ExpEditorArgTuningForm.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "EditorFakes.h"

namespace kiv::test {
namespace {

class ArgTuneFormTest : public ::testing::Test, public EditorFixture {
protected:
    ArgTuneFormTest() {
        kernel->consts->consts[3].id = 3;
        kernel->consts->consts[3].title = "Начало года";
        TUEExprDatasourceField f;
        f.ID = 12;
        f.Caption = "Номер";
        f.Datatype = 3;
        provider->datasources = {{7, "Заказы", 0, {f}, {}}};
        AddField(12, "Номер", 3);
    }
};

TEST_F(ArgTuneFormTest, Layout) {
    TArgTuneForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Выбор аргумента");
    EXPECT_EQ(form.size(), QSize(526, 451));
    form.show();
    EXPECT_EQ(form.BottomPanel->geometry(), QRect(0, 410, 526, 41));
    EXPECT_EQ(form.OkButton->geometry(), QRect(356, 6, 75, 25));
    EXPECT_EQ(form.CancelButton->geometry(), QRect(437, 6, 75, 25));
    EXPECT_EQ(form.OkButton->text().toStdString(), "OK");
    EXPECT_EQ(form.CancelButton->text().toStdString(), "Отмена");
    EXPECT_FALSE(form.OkButton->isEnabled());
    // 100 pixels more width must move the button's left edge from 437 to 537 and leave its size
    // alone.
    form.resize(626, 451);
    EXPECT_EQ(form.CancelButton->geometry(), QRect(537, 6, 75, 25)) << "anchored right";
}

TEST_F(ArgTuneFormTest, OkFollowsTheSelectionAndDoubleClickClosesOnlyOnAnArgument) {
    TArgTuneForm form;
    form.Init(nullptr, control.get());
    TGridNode* root = form.Tree()->RootNode();
    struct Case {
        TGridNode* node;
        bool ok;
    } cases[] = {
        {root->Items(0), false},
        {root->Items(2), false},
        {root->Items(2)->Items(0), false},  // a data source without data-source properties
        {root->Items(2)->Items(0)->Items(0), true},
        {root->Items(0)->Items(0), true},
    };
    form.show();
    for (const Case& c : cases) {
        c.node->Select();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.OkButton->isEnabled(), c.ok);
        // An earlier case may have left Accepted behind, so without this reset a double click that
        // did nothing could still pass as an accepted one.
        form.setResult(QDialog::Rejected);
        emit form.Tree()->nodeDoubleClicked();
        EXPECT_EQ(form.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(form.isVisible(), !c.ok);
        // An accepted double click hides the form, and the next case needs it visible again.
        form.show();
    }
}

TEST_F(ArgTuneFormTest, AnArgumentItemTunesItselfThroughTheDialog) {
    control->SetArgTuneDialogFactory(TArgTuneForm::Factory());
    TArgumentItem item(control.get());
    // The dialog comes up with the last chosen argument; OK takes it.
    expression->SetLastSelectedArgument({2, 7, 12});
    // Has to be queued before DoTune, which does not return until the dialog closes: the timer
    // fires in the event loop running inside that call and clicks for the user.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TArgTuneForm*>(w); form && form->isVisible()) form->OkButton->click();
    });
    ASSERT_TRUE(item.DoTune());
    EXPECT_EQ(item.GetType(), eekField);
    EXPECT_EQ(item.GetDatasource(), 7);
    EXPECT_EQ(item.GetField(), std::vector<int32_t>{12});
    EXPECT_EQ(expression->GetLastSelectedArgument(), (std::vector<int32_t>{2, 7, 12}));

    // Cancel leaves the item and the last argument as they were.
    expression->SetLastSelectedArgument({0, 3});
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TArgTuneForm*>(w); form && form->isVisible()) form->CancelButton->click();
    });
    // DoTune returns true after Cancel too, so here the unchanged type and remembered path are
    // what show that nothing was taken.
    ASSERT_TRUE(item.DoTune());
    EXPECT_EQ(item.GetType(), eekField);
    EXPECT_EQ(expression->GetLastSelectedArgument(), (std::vector<int32_t>{0, 3}));
}

}  // namespace
}  // namespace kiv::test
