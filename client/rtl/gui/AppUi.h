// The application's common dialogs: whom they belong to, their title, the question whether to
// save changes and the error box.
#pragma once

#include <QString>

class QWidget;

namespace kiv::AppUi {

// Message-box answers, as the classic window API numbers them.
inline constexpr int IDCANCEL = 2, IDNOTOALL = 5, IDYES = 6, IDNO = 7;

// The window a dialog belongs to: the active modal dialog, else the active window, else the first
// of the screen's forms that is visible; may be nil.
QWidget* GetDialogParentForm();
// The title of the dialog parent, or the application's name when it has none.
QString GetDialogCaption();
// Asks with "Сохранить" (the default), "Не сохранять", "Нет для всех" when noToAll, and Cancel:
// IDYES, IDNO, IDNOTOALL or IDCANCEL (also when the dialog is closed).
int ConfirmSave(const QString& text, bool noToAll);
// The modal error box with the text and, when not empty, the details.
void AlertError(const QString& text, const QString& details = {});

}  // namespace kiv::AppUi
