// The application's common dialogs: whom they belong to, their title, the question whether to
// save changes and the error box. A hook takes the alerts in place of the box (tests,
// non-interactive runs).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/TopLevelForm.h"

class QDockWidget;
class QObject;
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
// Hands the alert to the hook when one is set; false when none is (the caller shows its box).
bool PassToAlertHook(const std::string& text, const std::string& details);

// The alerts that show the program's inner state to its developers (an editor's key that names the
// class of its current item): off unless the program runs with its debugger switch "--debugger".
void SetDeveloperAlerts(bool on);
bool DeveloperAlerts();

// The application's handling of an exception that no caller could take (a listener's, an event's):
// the program installs its own; without one the exception's message is shown as an error alert.
using TApplicationExceptionHandler = std::function<void(const std::exception_ptr& e)>;
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void HandleApplicationException(const std::exception_ptr& e);
// Runs the action of an event or a listener, which has no caller to raise to: what it raises goes
// to the application's handling.
void RunGuarded(const std::function<void()>& action);

// ---------------------------------------------------------------------------------------------
// Forms and monitors. Rectangles are in screen pixels, right and bottom exclusive; a monitor's
// work area is its area without the panels of the desktop.

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
TRect RectOf(const QRect& r);

// The monitors' work areas in the system's order; the default lists the screens' available
// geometries. An empty source restores the default.
using TMonitorSource = std::function<std::vector<TRect>()>;
void SetMonitorSource(TMonitorSource source);
// The monitors' work areas from the source.
std::vector<TRect> MonitorWorkAreas();

// A top-level form of its own class, made without an owner; any other form is made as a window of
// the screen's forms.
template <class T>
void CreateTopLevelForm(T*& form) {
    form = new T(nullptr);
    if constexpr (!std::is_base_of_v<TTopLevelForm, T>) RegisterScreenForm(form);
}
// The control itself or its nearest parent that is a top-level form; nil when none is.
TTopLevelForm* GetControlTopLevelForm(QWidget* control);
// The nearest parent (not the control itself) that is a top-level form or a window; nil when none is.
QWidget* GetControlTopLevelControl(QWidget* control);
// Captions above 64 characters become "... " and 61 of their last characters but three.
QString TranslateTabCaption(const QString& caption);
// A minimised form is restored first (maximised when it was before), then shown.
void ShowForm(QWidget* form);
// Moves the dialog over the centre of its owner's window; nothing without an owner.
void CentreOnOwner(QWidget* dialog);
// The work area whose centre is nearest to the point (horizontal plus vertical distance; the
// first monitor on a tie).
TRect GetNearestMonitorRect(QPoint point);
// The nearest work area to the centre of the form's window.
TRect GetFormMonitorRect(QWidget* form);
// The position moved from its monitor onto the monitor of the form that holds the component
// (x translated, y kept), then clamped into that work area; unchanged without such a form.
QPoint PositionToOwnerFormScreen(QPoint position, QSize size, QObject* component);
// Nothing when visible; a floating panel is first moved onto the screen of the form of the
// control that has the focus; then shown.
void ShowDockablePanelInOwnerFormScreen(QDockWidget* panel);
// The rectangle, widened to the minimum size, moved onto the monitor where most of it (at least
// its top strip) is, and into that work area as far as it fits.
TRect MakeFormRectVisibleOnSomeMonitor(TRect rect, QSize minimum);
// True when some work area holds at least half the rectangle's width and half its height.
bool IsAtLeastHalfVisible(const TRect& rect);

}  // namespace kiv::AppUi
