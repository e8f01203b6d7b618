#include "rtl/standins/AvaluableValues.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTimer>

#include "../../QtTestApp.h"
#include "ValuesListDriver.h"
#include "../KernelDouble.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

TEST(AvaluableValuesTest, TheCheckListTicksTheCurrentValuesAndGivesTheTickedOnes) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    const ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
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
        EXPECT_EQ(selector->SelectFromValues({10, 20, 30, QVariant()}, values), c.confirm) << c.what;
        EXPECT_EQ(texts, (QStringList{"10", "20", "30", "<...>"})) << c.what;
        EXPECT_EQ(ticked, (std::vector<bool>{false, true, false, false})) << c.what;
        std::vector<double> after;
        for (const TAvalResItem& item : values) after.push_back(item.rec_id);
        EXPECT_EQ(after, c.after) << c.what;
    }
}

TEST(AvaluableValuesTest, AFieldsValuesNeedASession) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    TAvalRes values;
    try {
        CreateStandInValuesSelector(kernel.Get())->SelectValues({{101, 3}}, {}, 3, 0, values);
        ADD_FAILURE() << "no session, no values";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Нет соединения с сервером: возможные значения не получены");
    }
}

}  // namespace
}  // namespace kiv
