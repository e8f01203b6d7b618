// The small window that asks for an administrator's name and password before the debug actions
// are allowed; its caption is the database name, set by whoever shows it.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TAdminLoginForm final : public QDialog {
public:
    explicit TAdminLoginForm(QWidget* parent = nullptr);

    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label1;
    QLineEdit* LoginEdit;
    QLabel* Label2;
    QLineEdit* PasswordEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

}  // namespace kiv
