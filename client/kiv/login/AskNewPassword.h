// The new-password dialog: the new password typed twice and, when the user changes it himself,
// the old one. OK closes it only when both entries match and the server's password rules accept
// the new one; otherwise an error box says why and the dialog stays open. Both entry points send
// nothing themselves. GUI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/secret/SecretString.h"
#include "rtl/core/users/Users.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TAskNewPasswordForm : public QDialog {
public:
    static constexpr int kClientWidth = 428;
    static constexpr int kClientHeight = 126;

    // Takes the validator, which the form frees.
    explicit TAskNewPasswordForm(std::unique_ptr<TPasswordValidator> validator);
    ~TAskNewPasswordForm() override;

    // Shows the old-password row or hides it (the window keeps its size and the rows their places).
    void ShowOldPasswordRow(bool visible);

    QLabel* OldPasswordLabel;
    QLineEdit* OldPasswordEdit;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;
    QLabel* ConfirmLabel;
    QLineEdit* ConfirmEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;

public:
    // Event handlers, connected in the constructor.
    void OkButtonClick();

private:
    std::unique_ptr<TPasswordValidator> validator_;
};

// Only the new password (after login, when the server demands one); the cancel button reads
// "Выход". True on OK, with the password (UTF-8).
bool AskNewPasswordOnly(IKivoraKernel* kernel, platform::SecretString& newPassword);
// The old and the new password (the user's own change); the cancel button reads "Отмена". True
// on OK, with both as typed.
bool AskNewPassword(IKivoraKernel* kernel, platform::SecretString& oldPassword, platform::SecretString& newPassword);

}  // namespace kiv
