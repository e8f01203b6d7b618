/*
 * Checks the list of screen forms, the moments at which actions are updated, and the answers the
 * save prompt gives for its buttons. The form list and the action updates are shared state reached
 * through free functions, so the tests watch them from outside: by comparing the list, or by
 * counting Update calls in a TCountingAction.
 */
#include "rtl/gui/forms/Screen.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../../../QtTestApp.h"
#include "rtl/gui/forms/AppUi.h"
#include "../support/FormsFixture.h"

namespace kiv {
namespace {

class TCountingAction : public TUpdatingAction {
public:
    using TUpdatingAction::TUpdatingAction;
    int updates = 0;
    void Update() override { ++updates; }
};

TEST(Screen, FormsAreKeptInTheOrderTheyWereMade) {
    kiv::testing::App();
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto third = std::make_unique<QWidget>();
    RegisterScreenForm(first.get());
    RegisterScreenForm(third.get());
    RegisterScreenForm(second.get());
    RegisterScreenForm(first.get());  // keeps its place
    EXPECT_EQ(ScreenForms(), (std::vector<QWidget*>{first.get(), third.get(), second.get()}));
    // Destroying a form takes it off the list without an explicit call, and the others keep their
    // order.
    third.reset();
    EXPECT_EQ(ScreenForms(), (std::vector<QWidget*>{first.get(), second.get()}));
}

TEST(Screen, ActionsAreUpdatedAfterInputAndBeforeAMenuShows) {
    kiv::testing::App();
    QWidget window;
    auto* action = new TCountingAction(&window);
    window.show();
    QApplication::processEvents();
    // Showing the window may already have updated the action, so counting starts here.
    action->updates = 0;

    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_EQ(action->updates, 0) << "not in the middle of the input";
    QApplication::processEvents();
    EXPECT_EQ(action->updates, 1) << "on the next pass of the event loop";

    QMenu menu(&window);
    menu.addAction(action);
    const int before = action->updates;
    menu.popup(QPoint(10, 10));
    EXPECT_GT(action->updates, before);
    menu.hide();

    delete action;
    UpdateActions();  // a freed action is no longer updated
}

TEST(AppUi, ConfirmSaveAnswersByTheButton) {
    kiv::testing::App();
    struct Case {
        const char* button;
        bool noToAll;
        int answer;
    };
    for (const Case& c : {Case{"Сохранить", false, AppUi::IDYES}, Case{"Не сохранять", false, AppUi::IDNO},
                          Case{"Нет для всех", true, AppUi::IDNOTOALL}, Case{"Cancel", true, AppUi::IDCANCEL}}) {
        SCOPED_TRACE(c.button);
        test::TBoxAnswerer boxes;
        // ConfirmSave returns only once its box is answered, so the click is arranged before the
        // call.
        boxes.Click(c.button);
        EXPECT_EQ(AppUi::ConfirmSave("Сохранить изменения?", c.noToAll), c.answer);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Сохранить изменения?");
        EXPECT_EQ(boxes.seen[0].buttons.contains("Нет для всех"), c.noToAll);
        EXPECT_EQ(boxes.seen[0].defaultButton, "Сохранить");
    }
}

}  // namespace
}  // namespace kiv
