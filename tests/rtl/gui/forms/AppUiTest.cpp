// The error box as the user sees it when no hook takes the alert.
#include "rtl/gui/forms/AppUi.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextEdit>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "rtl/gui/forms/ErrorBox.h"

namespace kiv {
namespace {

// Raises the real modal error box for each text and reads back its labels, checking that a lone
// carriage return and a CR LF pair each become one line feed.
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
        QString shown, detailed;
        // Queued before the alert because that call blocks until the box closes. The timer fires
        // inside the box's own event loop, copies the texts while the widgets exist, and accepts
        // the box so the call returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TErrorMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shown = box->findChild<QLabel*>("InstructionLabel")->text();
            detailed = box->findChild<QTextEdit*>("ExpandedTextMemo")->toPlainText();
            box->accept();
        });
        AppUi::AlertError(c.text, c.details);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(detailed, c.detailed);
    }
}

}  // namespace
}  // namespace kiv
