/*
 * Builds the password dialog and runs it modally for two entry points that differ only in the
 * arguments they give to Ask. OkButtonClick is the gate: it compares the two new entries, then
 * runs the validator, and only after both does it accept. Ask reads the fields once the dialog has
 * been accepted, so a cancelled dialog leaves the caller's strings untouched. Field text is handed
 * over through TextOf as a SecretString.
 */
#include "kiv/login/AskNewPassword.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

QLineEdit* PasswordField(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* RowLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

// The text of an edit, wiped from the temporary copy.
platform::SecretString TextOf(const QLineEdit* edit) {
    QByteArray bytes = edit->text().toUtf8();
    platform::SecretString text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // The array shares its buffer with no other, so data() does not detach here and the wipe
    // reaches the very bytes that were copied from.
    platform::WipeBytes(bytes.data(), static_cast<size_t>(bytes.size()));
    return text;
}

}  // namespace

TAskNewPasswordForm::TAskNewPasswordForm(std::unique_ptr<TPasswordValidator> validator)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), validator_(std::move(validator)) {
    setWindowTitle(QString::fromUtf8("Задание нового пароля"));
    setFont(QFont("Tahoma"));

    OldPasswordLabel = RowLabel(this, "OldPasswordLabel", "Введите старый пароль");
    OldPasswordEdit = PasswordField(this, "OldPasswordEdit");
    PasswordLabel = RowLabel(this, "PasswordLabel", "Введите новый пароль");
    PasswordEdit = PasswordField(this, "PasswordEdit");
    ConfirmLabel = RowLabel(this, "ConfirmLabel", "Подтверждение пароля");
    ConfirmEdit = PasswordField(this, "ConfirmEdit");
    OkButton = new QPushButton(QString::fromUtf8("ОК"), this);
    OkButton->setObjectName("OkButton");
    // Enter pressed in a password field acts as a click on this button.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QString::fromUtf8("Выход"), this);
    CancelButton->setObjectName("CancelButton");

    auto* rows = new QGridLayout;
    QLabel* labels[] = {OldPasswordLabel, PasswordLabel, ConfirmLabel};
    QLineEdit* edits[] = {OldPasswordEdit, PasswordEdit, ConfirmEdit};
    // The two arrays run in parallel, so their order is the order of the rows: i = 1 puts the
    // new-password caption beside PasswordEdit.
    for (int i = 0; i < 3; ++i) {
        rows->addWidget(labels[i], i, 0);
        rows->addWidget(edits[i], i, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(buttons);
    // The dialog's own size, or what its captions need at the user's font and scale.
    setFixedSize(QSize(kClientWidth, kClientHeight).expandedTo(layout->minimumSize()));

    connect(OkButton, &QPushButton::clicked, this, &TAskNewPasswordForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Without a screen the position is left to the window system. Otherwise half the dialog's size
    // is taken off the centre: for a centre of (959, 519) and a size of 428 x 126 the corner goes
    // to (745, 456).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TAskNewPasswordForm::~TAskNewPasswordForm() = default;

void TAskNewPasswordForm::ShowOldPasswordRow(bool visible) {
    OldPasswordLabel->setVisible(visible);
    OldPasswordEdit->setVisible(visible);
}

void TAskNewPasswordForm::OkButtonClick() {
    // Hidden only when explicitly hidden: the form may not be on screen yet.
    if (!ConfirmEdit->isHidden() && ConfirmEdit->text() != PasswordEdit->text()) {
        AppUi::AlertError("Новый пароль и подтверждение пароля не совпадают.");
        return;
    }
    // Validate refuses a password by throwing, and the exception's message is what the user sees.
    // Two empty entries pass the comparison above, so refusing an empty password is up to the
    // validator. The old password is not examined here.
    try {
        const platform::SecretString password = TextOf(PasswordEdit);
        validator_->Validate(std::string(password.View()));
    } catch (const Exception& e) {
        AppUi::AlertError(e.Message());
        return;
    }
    accept();
}

namespace {

// withOld governs the row and the button caption, while the pointer governs whether the old
// password is read; callers pass both or neither. Returns false on cancel, Escape or a closed
// window.
bool Ask(IKivoraKernel* kernel, bool withOld, platform::SecretString* oldPassword,
         platform::SecretString& newPassword) {
    TAskNewPasswordForm form(std::make_unique<TPasswordValidator>(kernel));
    form.ShowOldPasswordRow(withOld);
    if (withOld) form.CancelButton->setText(QString::fromUtf8("Отмена"));
    if (form.exec() != QDialog::Accepted) return false;
    // The form is local and its fields go with it, so both texts must be taken before returning.
    if (oldPassword) *oldPassword = TextOf(form.OldPasswordEdit);
    newPassword = TextOf(form.PasswordEdit);
    return true;
}

}  // namespace

bool AskNewPasswordOnly(IKivoraKernel* kernel, platform::SecretString& newPassword) {
    return Ask(kernel, false, nullptr, newPassword);
}

bool AskNewPassword(IKivoraKernel* kernel, platform::SecretString& oldPassword, platform::SecretString& newPassword) {
    return Ask(kernel, true, &oldPassword, newPassword);
}

}  // namespace kiv
