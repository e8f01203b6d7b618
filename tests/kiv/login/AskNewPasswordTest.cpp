/*
 * Drives the new-password dialog through its widgets, first with a validator of the test's own and
 * then through its two blocking entry points. OK compares the password with its confirmation, then
 * asks the validator; a refusal from either raises one alert and leaves the dialog unaccepted.
 * Alerts captures those messages through the application's alert hook while it lives. For the
 * entry points RunEntry queues a step that works the shown dialog from inside its event loop, and
 * the step has to close the dialog or the entry does not return.
 */
#include "kiv/login/AskNewPassword.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/SessionDouble.h"
#include "../../support/LayoutFit.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// Takes every error box; a test says which ones it expects.
class Alerts {
public:
    // The hook keeps a pointer to this object, so it must be removed before the object goes; the
    // destructor does that. Declare one instance per scope, as a second one would replace the hook
    // of the first.
    Alerts() {
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { shown.push_back(text); });
    }
    ~Alerts() { AppUi::SetAlertHook({}); }
    std::vector<std::string> shown;
};

// A validator that counts its calls and refuses by the rules it is given: a minimum length.
class CountingValidator : public TPasswordValidator {
public:
    // The form takes ownership of the validator, so the calls are counted through a pointer to the
    // test's variable. That variable has to outlive the form.
    explicit CountingValidator(int* calls, size_t minimum)
        : TPasswordValidator(test::MakeKernelDouble().Get()), calls_(calls), minimum_(minimum) {}
    void Validate(const std::string& password) override {
        ++*calls_;
        // The size is in bytes of the string: "short" has 5 and is refused at a minimum of 8,
        // "Secret-123" has 10 and passes.
        if (password.size() < minimum_) throw Exception("Длина пароля должна быть не менее 8 символов");
    }

private:
    int* calls_;
    size_t minimum_;
};

TEST(AskNewPasswordForm, OkChecksTheConfirmationThenTheRules) {
    testing::App();
    const std::string mismatch = "Новый пароль и подтверждение пароля не совпадают.";
    const std::string tooShort = "Длина пароля должна быть не менее 8 символов";
    struct Case {
        const char* newPassword;
        const char* confirm;
        size_t minimum;     // of the rules
        std::string alert;  // empty: the dialog closes with OK
        int validatorCalls;
    };
    // The number of validator calls shows the order of the checks: 0 on a mismatch means the rules
    // were not reached, 1 means the confirmation had matched.
    const Case cases[] = {
        {"Secret-123", "Secret-123", 8, "", 1},
        {"Secret-123", "secret-123", 8, mismatch, 0},  // exact comparison
        {"Secret-123", "", 8, mismatch, 0},
        {"short", "short", 8, tooShort, 1},
        {"", "", 8, tooShort, 1},  // an empty password still goes to the rules
        {"", "", 0, "", 1},
    };
    // Each case has its own alerts, counter and form, so nothing carries over. The counter is
    // declared before the form and is therefore destroyed after it.
    for (const Case& c : cases) {
        Alerts alerts;
        int calls = 0;
        TAskNewPasswordForm form(std::make_unique<CountingValidator>(&calls, c.minimum));
        // The old password stays empty in these cases, and the dialog still closes with OK when
        // the other two fields are in order.
        form.PasswordEdit->setText(QString::fromUtf8(c.newPassword));
        form.ConfirmEdit->setText(QString::fromUtf8(c.confirm));
        form.OkButton->click();
        EXPECT_EQ(calls, c.validatorCalls) << c.newPassword << "/" << c.confirm;
        if (c.alert.empty()) {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(alerts.shown.empty()) << alerts.shown.front();
            EXPECT_EQ(form.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(alerts.shown, std::vector<std::string>{c.alert});
            EXPECT_NE(form.result(), QDialog::Accepted);
        }
    }
}

TEST(AskNewPasswordForm, TheFormAsLaidOut) {
    testing::App();
    int calls = 0;
    TAskNewPasswordForm form(std::make_unique<CountingValidator>(&calls, 0));
    EXPECT_EQ(form.windowTitle().toStdString(), "Задание нового пароля");
    // The expected size is the larger of 428 by 126 and the layout's minimum, taken for width and
    // height apart, because fonts may need more room.
    EXPECT_EQ(form.size(), QSize(428, 126).expandedTo(form.layout()->minimumSize()));
    EXPECT_LE(form.width(), 428 + 40) << "the Part's size unless the captions need more";
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_EQ(form.OldPasswordLabel->text().toStdString(), "Введите старый пароль");
    EXPECT_EQ(form.PasswordLabel->text().toStdString(), "Введите новый пароль");
    EXPECT_EQ(form.ConfirmLabel->text().toStdString(), "Подтверждение пароля");
    for (QLineEdit* edit : {form.OldPasswordEdit, form.PasswordEdit, form.ConfirmEdit})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.OkButton->text().toStdString(), "ОК");
    EXPECT_TRUE(form.OkButton->isDefault());
}

// Runs one entry point with a step that looks at the shown dialog and closes it.
template <class Entry>
bool RunEntry(Entry entry, const std::function<void(TAskNewPasswordForm&)>& step) {
    bool stepped = false;
    // Queued before the entry is called, because the entry blocks in the dialog's own event loop
    // and the step can run only from there.
    QTimer::singleShot(0, [&] {
        auto* form = dynamic_cast<TAskNewPasswordForm*>(QApplication::activeModalWidget());
        if (!form) {
            ADD_FAILURE() << "no dialog is shown";
            return;
        }
        stepped = true;
        step(*form);
    });
    const bool result = entry();
    // Catches an entry that returned without its dialog, where the result alone could look right
    // for a cancelled one.
    EXPECT_TRUE(stepped);
    return result;
}

TEST(AskNewPasswordForm, BothEntryPointsRowsCaptionsAndResults) {
    testing::App();
    Alerts alerts;
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    // Both start with a known text, so a cancel that writes to its outputs, even an empty string,
    // is noticed.
    platform::SecretString oldPassword("unchanged"), newPassword("unchanged");

    // After login: no old-password row, "Выход"; cancelling sets nothing.
    EXPECT_FALSE(RunEntry([&] { return AskNewPasswordOnly(kernel.Get(), newPassword); },
                          [](TAskNewPasswordForm& form) {
                              EXPECT_TRUE(form.OldPasswordEdit->isHidden());
                              EXPECT_TRUE(form.OldPasswordLabel->isHidden());
                              EXPECT_FALSE(form.PasswordEdit->isHidden());
                              EXPECT_FALSE(form.ConfirmEdit->isHidden());
                              EXPECT_EQ(form.CancelButton->text().toStdString(), "Выход");
                              // Something is typed before the cancel, so the check after it proves
                              // that the text was discarded and not merely missing.
                              form.PasswordEdit->setText("typed");
                              form.CancelButton->click();
                          }));
    EXPECT_EQ(newPassword.View(), "unchanged");

    // The user's own change: three rows, "Отмена"; a mismatch keeps the dialog open, and the
    // first alert is the only one.
    EXPECT_FALSE(RunEntry([&] { return AskNewPassword(kernel.Get(), oldPassword, newPassword); },
                          [](TAskNewPasswordForm& form) {
                              EXPECT_FALSE(form.OldPasswordEdit->isHidden());
                              EXPECT_EQ(form.CancelButton->text().toStdString(), "Отмена");
                              form.OldPasswordEdit->setText("old");
                              form.PasswordEdit->setText("a");
                              form.ConfirmEdit->setText("b");
                              // The mismatch must leave the dialog running; the Cancel click after
                              // it is what ends the entry, with false.
                              form.OkButton->click();
                              EXPECT_TRUE(form.isVisible());
                              form.CancelButton->click();
                          }));
    // The list covers both runs: the cancelled first one raised nothing and the second raised one
    // alert.
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Новый пароль и подтверждение пароля не совпадают."});
    EXPECT_EQ(oldPassword.View(), "unchanged");
    EXPECT_EQ(newPassword.View(), "unchanged");
}

TEST(AskNewPasswordForm, OkGivesThePasswordsAsTypedUnderTheServersRules) {
    testing::App();
    Alerts alerts;
    ComPtr<test::KernelWithSession> kernel(new test::KernelWithSession);
    // The entry points are given no validator, only the kernel, so the rules they apply come from
    // this content in the session's storage.
    kernel->session->storage->content = test::NodeContent({8, 2, {}});
    platform::SecretString oldPassword, newPassword;
    EXPECT_TRUE(RunEntry([&] { return AskNewPassword(kernel.Get(), oldPassword, newPassword); },
                         [](TAskNewPasswordForm& form) {
                             // The spaces around the old password are part of it and must come
                             // back untrimmed.
                             form.OldPasswordEdit->setText(" старый ");
                             form.PasswordEdit->setText("Abcdef1!");
                             form.ConfirmEdit->setText("Abcdef1!");
                             form.OkButton->click();
                         }));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(oldPassword.View(), " старый ");
    EXPECT_EQ(newPassword.View(), "Abcdef1!");

    // A password the rules refuse keeps the dialog open with the rule's message.
    EXPECT_TRUE(RunEntry([&] { return AskNewPasswordOnly(kernel.Get(), newPassword); },
                         [&](TAskNewPasswordForm& form) {
                             // Nine characters, but no capital letter and no special one, so the
                             // length passes and the character rule refuses it. Both tries are
                             // made in one step because RunEntry runs its step once, on the same
                             // dialog.
                             form.PasswordEdit->setText("abcdefgh1");
                             form.ConfirmEdit->setText("abcdefgh1");
                             form.OkButton->click();
                             EXPECT_TRUE(form.isVisible());
                             form.PasswordEdit->setText("Секрет-1Aa");
                             form.ConfirmEdit->setText("Секрет-1Aa");
                             form.OkButton->click();
                         }));
    // A single alert for two clicks on OK: the second password has both letter cases, a digit and
    // a hyphen and was accepted silently.
    EXPECT_EQ(alerts.shown, std::vector<std::string>{
                                "Пароль должен состоять из набора букв разных регистров, цифр, специальных символов"});
    EXPECT_EQ(newPassword.View(), "Секрет-1Aa");
}

TEST(AskNewPasswordForm, LayoutFitsItsCaptions) {
    testing::App();
    const auto clipped = test::ClippedAtBothFonts([] {
        // The form returned from here keeps a pointer to the counter after the function has ended,
        // so a plain local would be gone by then.
        static int calls = 0;
        return std::make_unique<TAskNewPasswordForm>(std::make_unique<CountingValidator>(&calls, 0));
    });
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace
}  // namespace kiv
