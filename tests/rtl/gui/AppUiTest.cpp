// The error box as the user sees it when no hook takes the alert.
#include "rtl/gui/AppUi.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include "../../QtTestApp.h"

namespace kiv {
namespace {

TEST(AppUi, TheErrorBoxBreaksLinesAtCarriageReturns) {
    testing::App();
    struct Case {
        const char* text;
        const char* details;
        QString shown, detailed;
    };
    const Case cases[] = {
        {"Ошибка:\r\"причина\".", "", "Ошибка:\n\"причина\".", ""},
        {"одна\r\nдве", "подробности", "одна\nдве", "подробности"},
    };
    for (const Case& c : cases) {
        QString shown, detailed, title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shown = box->text();
            detailed = box->detailedText();
            title = box->windowTitle();
            box->accept();
        });
        AppUi::AlertError(c.text, c.details);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(detailed, c.detailed);
        EXPECT_EQ(title, AppUi::GetDialogCaption());
    }
}

}  // namespace
}  // namespace kiv
