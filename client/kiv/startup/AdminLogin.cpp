/*
 * Builds the login dialog in its constructor and ties its two buttons to accept and reject;
 * nothing typed is checked here, the text simply stays in LoginEdit and PasswordEdit for the
 * caller to read.
 */
#include "kiv/startup/AdminLogin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

TAdminLoginForm::TAdminLoginForm(QWidget* parent) : QDialog(parent) {
    Label3 = new QLabel("Введите имя и пароль администратора", this);
    Label4 = new QLabel("для просмотра отладочной информации", this);
    Label1 = new QLabel("Имя пользователя", this);
    LoginEdit = new QLineEdit(this);
    Label2 = new QLabel("Пароль", this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    OkBtn = new QPushButton("ОК", this);
    CancelBtn = new QPushButton("Отмена", this);
    // As the dialog's default button, OK is pressed by Enter while either edit has the focus.
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, Label4, Label1, LoginEdit, Label2, PasswordEdit})
        column->addWidget(w);
    column->addStretch();
    // Created without a parent: addLayout below hands its ownership to the column.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    column->addLayout(buttons);
    resize(396, 189);
    LoginEdit->setFocus();
}

}  // namespace kiv
