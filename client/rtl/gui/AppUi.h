// The application's common dialogs: whom they belong to, their title, the question whether to
// save changes and the error box. A hook takes the alerts in place of the box (tests,
// non-interactive runs).
#pragma once

#include <QString>
#include <functional>
#include <string>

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
// The error box with the text (UTF-8) as instruction and, when not empty, the details; nothing
// in batch mode or while the user interface is disabled.
void AlertError(const std::string& text, const std::string& details = {});

// Takes every alert instead of the box while set; an empty hook restores the box.
using TAlertHook = std::function<void(const std::string& text, const std::string& details)>;
void SetAlertHook(TAlertHook hook);

}  // namespace kiv::AppUi
