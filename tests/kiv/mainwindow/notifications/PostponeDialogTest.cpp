/*
 * Checks a dialog that asks for a moment in time: a whole, existing date and time in its editor
 * enables the OK button and gives a nonzero day number, and other text does neither.
 */
#include "kiv/mainwindow/notifications/PostponeDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "../../../QtTestApp.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace kiv {
namespace {

TEST(PostponeDialog, GivesTheMomentEnteredAndWaitsForAWholeOne) {
    testing::App();
    TPostponeDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Выберите интервал времени");
    EXPECT_EQ(dialog.Editor()->text(), "01.01.2011 08:00");
    EXPECT_EQ(dialog.Editor()->maxLength(), 16);
    using namespace std::chrono;
    EXPECT_DOUBLE_EQ(dialog.GetSelectedInterval(), EncodeDate(2011y / January / 1) + 8.0 / 24)
        << "a moment, not a length of time";
    struct Case {
        const char* text;
        bool whole;
    };
    // 31.02 has the full length yet names no day, so it counts as unfinished, while 29.02.2024
    // passes because 2024 is a leap year.
    const Case cases[] = {{"15.03.2023 12:30", true},
                          {"15.03.2023 12:", false},
                          {"31.02.2023 10:00", false},
                          {"", false},
                          {"29.02.2024 23:59", true}};
    for (const Case& c : cases) {
        dialog.Editor()->setText(c.text);
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.whole) << c.text;
        EXPECT_EQ(dialog.GetSelectedInterval() != 0, c.whole) << c.text;
    }
    dialog.Editor()->setText("15.03.2023 12:30");
    // Days are the unit: 15.03.2023 is day 45000, 12:00 adds 0.5 and the other 30 minutes add 0.5
    // / 24.
    EXPECT_DOUBLE_EQ(dialog.GetSelectedInterval(), 45000.5 + 0.5 / 24);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kiv
