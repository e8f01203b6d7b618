/*
 * Drives the combo box dialog through its modal loop and checks what it returns, what text it
 * yields and where it appears. Steps run from a timer while exec blocks, so each has to end by
 * closing the dialog. A second test measures the layout.
 */
#include "rtl/gui/dialogs/ComboBoxDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"

namespace kiv {
namespace {

// Runs the dialog modally while act works on it.
int RunWith(TComboBoxForm& form, std::function<void()> act) {
    // Queued before exec, because exec does not return until the dialog closes; the zero timer
    // fires once its event loop runs.
    QTimer::singleShot(0, &form, std::move(act));
    return form.exec();
}

TEST(ComboBoxDialog, CancelAnswersTheAbortResultAndOkTheTypedValue) {
    testing::App();
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    TComboBoxForm form(&owner);
    const QStringList items{QStringLiteral("один"), QStringLiteral("два")};
    form.Init(items, QStringLiteral("Выбор"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор"));
    ASSERT_EQ(form.ComboBox->count(), 2);
    EXPECT_EQ(form.ComboBox->itemText(1), QStringLiteral("два"));
    EXPECT_FALSE(form.OkButton->isDefault() || form.OkButton->autoDefault());
    EXPECT_FALSE(form.CancelButton->isDefault() || form.CancelButton->autoDefault());
    // Cancel answers 3, which differs from both QDialog::Rejected (0) and QDialog::Accepted (1).
    EXPECT_EQ(RunWith(form, [&] { form.CancelButton->click(); }), 3);
    EXPECT_NE(3, QDialog::Accepted);
    const int ok = RunWith(form, [&] {
        form.ComboBox->setFocus();
        form.ComboBox->lineEdit()->clear();
        QTest::keyClicks(form.ComboBox->lineEdit(), QStringLiteral("x-7"));
        form.OkButton->click();
    });
    EXPECT_EQ(ok, QDialog::Accepted);
    EXPECT_EQ(form.Value(), QStringLiteral("x-7")) << "a typed text that is not among the items";
    EXPECT_LT((form.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 4)
        << "over the centre of the owner";
}

TEST(ComboBoxDialog, LayoutFitsItsCaptions) {
    testing::App();
    const auto clipped = test::ClippedAtBothFonts([] {
        auto form = std::make_unique<TComboBoxForm>();
        form->Init({QStringLiteral("один")}, QStringLiteral("Выбор"));
        return form;
    });
    // The message is evaluated only on failure, when the list has a first element to show.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    TComboBoxForm form;
    form.show();
    EXPECT_GE(form.width(), 254);
    EXPECT_GE(form.height(), 94);
}

}  // namespace
}  // namespace kiv
