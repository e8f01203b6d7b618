// The calculator's message box as the user meets it: the runtime's task dialog with the text, the
// caption given or the application's, and the icon and buttons of the flags.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/gui/forms/AppUi.h"

namespace buildup {
namespace {

struct Shown {
    QString title, instruction;
    QStringList buttons;
};

Shown Seen(const std::function<int()>& show, int& answer) {
    kiv::testing::App();
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown.title = dialog->windowTitle();
        shown.instruction = dialog->findChild<QLabel*>("instruction")->text();
        QPushButton* ok = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
            shown.buttons << b->text();
            if (b->text() == "OK") ok = b;
        }
        if (ok) ok->click();
    });
    answer = show();
    return shown;
}

TEST(Bp_MessageBox, ShowsTheTextUnderTheCaption) {
    int answer = 0;
    const Shown notice = Seen([] { return BpMessageBox("Наработка", "Нет данных за период", 64); }, answer);
    EXPECT_EQ(notice.title, "Наработка");
    EXPECT_EQ(notice.instruction, "Нет данных за период");
    EXPECT_EQ(notice.buttons, QStringList{"OK"});
    EXPECT_EQ(answer, 1);

    const Shown plain = Seen([] { return BpMessageBox("Ошибка расчета", 16); }, answer);
    EXPECT_EQ(plain.title, kiv::AppUi::GetDialogCaption());
    EXPECT_EQ(plain.instruction, "Ошибка расчета");
}

}  // namespace
}  // namespace buildup
