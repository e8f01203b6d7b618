#include "rtl/gui/AppUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "rtl/gui/Screen.h"
#include "rtl/tools/ErrorBox.h"

namespace kiv::AppUi {

QWidget* GetDialogParentForm() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : ScreenForms())
        if (w->isVisible()) return w;
    return nullptr;
}

QString GetDialogCaption() {
    QWidget* parent = GetDialogParentForm();
    if (parent && !parent->windowTitle().isEmpty()) return parent->windowTitle();
    return QApplication::applicationName();
}

int ConfirmSave(const QString& text, bool noToAll) {
    QMessageBox box(QMessageBox::Question, GetDialogCaption(), text, QMessageBox::NoButton, GetDialogParentForm());
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* noAll = noToAll ? box.addButton(QStringLiteral("Нет для всех"), QMessageBox::NoRole) : nullptr;
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == save) return IDYES;
    if (clicked == dontSave) return IDNO;
    if (noAll && clicked == noAll) return IDNOTOALL;
    return IDCANCEL;
}

namespace {

TAlertHook& Hook() {
    static TAlertHook hook;
    return hook;
}

}  // namespace

void AlertError(const std::string& text, const std::string& details) {
    if (Hook()) {
        Hook()(text, details);
        return;
    }
    // The system's texts break their lines with a carriage return alone.
    const QString shown = QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n');
    ErrorMessageBoxE(shown, {}, QString::fromStdString(details));
}

void SetAlertHook(TAlertHook hook) { Hook() = std::move(hook); }

}  // namespace kiv::AppUi
