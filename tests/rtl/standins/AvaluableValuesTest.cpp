/*
 * Drives the list of possible values over values given in the code, with a kernel double in place
 * of a server. The tests that look at the list register a callback first, then call
 * SelectFromValues; the callback runs while that call is open and reads the dialog, in most of
 * them also changing and closing it. The returned flag, the captured dialog state and the values
 * left in the argument are compared afterwards. The last test asks for a field's values and
 * expects an error for want of a session.
 */
#include "rtl/standins/AvaluableValues.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTimer>

#include "../../QtTestApp.h"
#include "ValuesListDriver.h"
#include "../KernelDouble.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

TEST(AvaluableValuesTest, TheCheckListTicksTheCurrentValuesAndGivesTheTickedOnes) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    const ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
    // The held 20 is row 1. Toggling row 2 adds 30, toggling row 1 leaves nothing, and a cancel
    // drops the toggles of rows 0 and 2.
    struct Case {
        const char* what;
        std::vector<int> tick;  // rows to toggle
        bool confirm;
        std::vector<double> after;
    } cases[] = {
        {"kept as it was", {}, true, {20}},
        {"one more", {2}, true, {20, 30}},
        {"the current untied", {1}, true, {}},
        {"cancelled", {0, 2}, false, {20}},
    };
    for (const Case& c : cases) {
        TAvalRes values = {{QVariant(20), QVariant(20), 20}};
        QStringList texts;
        std::vector<bool> ticked;
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            for (int i = 0; i < dialog->Values()->count(); ++i) {
                texts << dialog->Values()->item(i)->text();
                ticked.push_back(dialog->Values()->item(i)->checkState() == Qt::Checked);
            }
            for (int row : c.tick) {
                QListWidgetItem* item = dialog->Values()->item(row);
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            }
            c.confirm ? dialog->accept() : dialog->reject();
        });
        // The invalid QVariant stands for an empty value. It keeps its own row, shown as "<...>",
        // and is not ticked.
        EXPECT_EQ(selector->SelectFromValues({10, 20, 30, QVariant()}, values, true, 0, 2), c.confirm) << c.what;
        EXPECT_EQ(texts, (QStringList{"10", "20", "30", "<...>"})) << c.what;
        EXPECT_EQ(ticked, (std::vector<bool>{false, true, false, false})) << c.what;
        std::vector<double> after;
        // For plain numbers rec_id carries the value itself, so 20 and 30 can be compared
        // directly.
        for (const TAvalResItem& item : values) after.push_back(item.rec_id);
        EXPECT_EQ(after, c.after) << c.what;
    }
}

TEST(AvaluableValuesTest, WithoutMultiOneValueIsPickedTheHeldOneFirst) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    const ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
    const struct {
        const char* what;
        // Also -2, which leaves the opening selection alone; zero and above is the row to pick.
        int pick;  // -1: nothing picked
        std::vector<double> after;
    } cases[] = {
        {"the held one kept", -2, {20}},
        {"another picked", 2, {30}},
        {"none picked", -1, {}},
    };
    for (const auto& c : cases) {
        TAvalRes values = {{QVariant(20), QVariant(20), 20}};
        // Both start with values the checks reject, so a callback that never ran cannot pass.
        int current = -1;
        bool checkable = true;
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            QListWidget* list = dialog->Values();
            current = list->currentRow();
            checkable = list->item(0)->data(Qt::CheckStateRole).isValid();
            // Clearing the selection leaves the current row where it was, so an empty result shows
            // that the selection decides and not the current row.
            if (c.pick == -1) list->clearSelection();
            if (c.pick >= 0) list->setCurrentRow(c.pick);
            dialog->accept();
        });
        // True in every case: accepting with nothing picked still counts as confirmed and empties
        // the values.
        EXPECT_TRUE(selector->SelectFromValues({10, 20, 30}, values, false, 0, 2)) << c.what;
        EXPECT_EQ(current, 1) << c.what << ": the held row is current";
        EXPECT_FALSE(checkable) << c.what << ": a pick list has no check boxes";
        std::vector<double> after;
        for (const TAvalResItem& item : values) after.push_back(item.rec_id);
        EXPECT_EQ(after, c.after) << c.what;
    }
}

TEST(AvaluableValuesTest, DatesGivenAsNumbersAreShownAndHeldAsDates) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    const ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
    const double day = 45366.5;  // 15 March 2024, noon
    // The same number is offered under two types: type 4 reads it as days with the fraction as
    // time of day, so .5 is noon, while type 2 shows it as it is.
    const struct {
        int32_t type;
        QString first;
    } cases[] = {{4, "15.03.2024 12:00:00"}, {2, "45366.5"}};
    for (const auto& c : cases) {
        // The id is 0 and matches no row, so the tick has to come from comparing the value.
        TAvalRes values = {{QVariant(day), QVariant(day), 0}};
        QString first;
        bool held = false;
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            first = dialog->Values()->item(0)->text();
            held = dialog->Values()->item(0)->checkState() == Qt::Checked;
            dialog->reject();
        });
        EXPECT_FALSE(selector->SelectFromValues({day, day + 1}, values, true, 0, c.type));
        EXPECT_EQ(first, c.first) << c.type;
        EXPECT_TRUE(held) << c.type;
    }
}

TEST(AvaluableValuesTest, TheListBelongsToTheParentWindowWhileItLives) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    const ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
    // A plain pointer, because the window is deleted in the middle of the test.
    auto* host = new QWidget;
    host->show();
    selector->SetParentWindow(host);
    const auto parentOfList = [&] {
        // A marker that is neither null nor a real widget, and is compared but not dereferenced.
        // It keeps a callback that never ran apart from a dialog without a parent.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) { parent = dialog->parentWidget(); });
        TAvalRes values;
        selector->SelectFromValues({1}, values, true, 0, 2);
        return parent;
    };
    EXPECT_EQ(parentOfList(), host);
    // The selector is not told, so it has to notice by itself that the window is gone and fall
    // back to the application's dialog parent.
    delete host;
    EXPECT_EQ(parentOfList(), AppUi::GetDialogParentForm()) << "a parent that went is not used";
}

TEST(AvaluableValuesTest, AFieldsValuesNeedASession) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    TAvalRes values;
    try {
        // No callback is registered, so the error has to come before a list opens.
        CreateStandInValuesSelector(kernel.Get())->SelectValues({{101, 3}}, {}, 3, 0, values);
        ADD_FAILURE() << "no session, no values";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Нет соединения с сервером: возможные значения не получены");
    }
}

}  // namespace
}  // namespace kiv
