/*
 * Picks parents and titles for dialogs, routes alerts and uncaught exceptions, and places windows
 * on monitors. The alert hook, the exception handler and the monitor source are process-wide
 * functions, each with a built-in behaviour while empty. What an action throws in RunGuarded goes
 * to the exception handler or, without one, to AlertError, which offers it to the hook before it
 * opens a box. The placement code reads the work areas anew on each call and counts right and
 * bottom as exclusive.
 */
#include "rtl/gui/forms/AppUi.h"

#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/ErrorBox.h"

namespace kiv::AppUi {

// The modal dialog goes first: it blocks the other windows, so a box belonging to one of those
// could end up behind it.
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
    // Buttons added by text have no standard code to return from exec, so the answer is found by
    // comparing pointers.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == save) return IDYES;
    if (clicked == dontSave) return IDNO;
    // noAll is null when the button was not offered; the test keeps a null clicked button from
    // matching it.
    if (noAll && clicked == noAll) return IDNOTOALL;
    return IDCANCEL;
}

namespace {

// A static inside a function is built on first use, so the hook can be set even while other static
// objects are being initialised.
TAlertHook& Hook() {
    static TAlertHook hook;
    return hook;
}

bool gDeveloperAlerts = false;

TApplicationExceptionHandler& ExceptionHandler() {
    static TApplicationExceptionHandler handler;
    return handler;
}

}  // namespace

bool PassToAlertHook(const std::string& text, const std::string& details) {
    if (!Hook()) return false;
    Hook()(text, details);
    return true;
}

void AlertError(const std::string& text, const std::string& details) {
    // The hook gets the text unchanged; line ends are converted for the box only. Pairs are
    // replaced before single returns, so "a\r\nb\rc" becomes three lines, with no blank one
    // between a and b.
    if (PassToAlertHook(text, details)) return;
    // The system's texts break their lines with a carriage return alone.
    const QString shown = QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n');
    ErrorMessageBoxE(shown, {}, QString::fromStdString(details));
}

void SetAlertHook(TAlertHook hook) { Hook() = std::move(hook); }

void SetDeveloperAlerts(bool on) { gDeveloperAlerts = on; }

bool DeveloperAlerts() { return gDeveloperAlerts; }

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) { ExceptionHandler() = std::move(handler); }

void HandleApplicationException(const std::exception_ptr& e) {
    if (ExceptionHandler()) return ExceptionHandler()(e);
    try {
        // Rethrowing is how the type behind the pointer is recovered. The pointer must hold an
        // exception; a null one may not be rethrown.
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        AlertError(x.what());
    } catch (...) {
        AlertError("Unknown exception");
    }
}

void RunGuarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------------
// Forms and monitors

TRect RectOf(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

namespace {

TMonitorSource& MonitorSource() {
    static TMonitorSource source;
    return source;
}

std::vector<TRect> WorkAreas() {
    // A source that is set is final: an empty list from it does not bring back the screens.
    if (const TMonitorSource& source = MonitorSource()) return source();
    std::vector<TRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(RectOf(screen->availableGeometry()));
    return areas;
}

QPoint CentreOf(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Negative when the spans are apart, and then the size of the gap: 0..100 against 80..200 gives
// 20, against 150..200 gives -50. MakeFormRectVisibleOnSomeMonitor relies on this to rank monitors
// that the rectangle misses.
int Overlap(int from, int to, int areaFrom, int areaTo) { return std::min(to, areaTo) - std::max(from, areaFrom); }

// The form that holds the component: through parents for widgets, through owners for the rest.
QWidget* HoldingForm(QObject* component) {
    QObject* o = component;
    while (o && !o->isWidgetType()) o = o->parent();
    if (!o) return nullptr;
    auto* widget = static_cast<QWidget*>(o);
    // The nearest TTopLevelForm wins even when it sits inside another window; window() serves
    // controls that have no such form above them.
    if (TTopLevelForm* form = GetControlTopLevelForm(widget)) return form;
    return widget->window();
}

// Moves the span [from, to) into [areaFrom, areaTo) by the side that sticks out more, cutting it
// where it is longer than the area.
void MoveInto(int& from, int& to, int areaFrom, int areaTo) {
    // Positive where the span sticks out. With the area 0..1000, the span -50..150 has before = 50
    // and becomes 0..200. The span -50..1100 has after = 100, so its end moves to 1000 and its
    // start, which would be -150, is cut to 0.
    const int before = areaFrom - from, after = to - areaTo;
    if (before > after) {
        if (before <= 0) return;
        from += before;
        to = std::min(to + before, areaTo);
    } else if (after > 0) {
        to -= after;
        from = std::max(from - after, areaFrom);
    }
}

}  // namespace

void SetMonitorSource(TMonitorSource source) { MonitorSource() = std::move(source); }

std::vector<TRect> MonitorWorkAreas() { return WorkAreas(); }

TTopLevelForm* GetControlTopLevelForm(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* form = qobject_cast<TTopLevelForm*>(w)) return form;
    return nullptr;
}

QWidget* GetControlTopLevelControl(QWidget* control) {
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<TTopLevelForm*>(w) || w->isWindow()) return w;
    return nullptr;
}

QString TranslateTabCaption(const QString& caption) {
    constexpr qsizetype kLongest = 64, kShown = 61;
    if (caption.size() <= kLongest) return caption;
    // A caption of 70 characters keeps those from index 6 to 66.
    return QStringLiteral("... ") + caption.mid(caption.size() - kLongest, kShown);
}

void ShowForm(QWidget* form) {
    if (form->isMinimized()) {
        // A minimised window keeps its maximised flag beside the minimised one, which tells the
        // state to go back to.
        if (form->windowState() & Qt::WindowMaximized)
            form->showMaximized();
        else
            form->showNormal();
    }
    form->show();
}

void CentreOnOwner(QWidget* dialog) {
    if (QWidget* owner = dialog->parentWidget()) {
        // The parent may be a control inside a form, so the dialog is centred on the whole window.
        const QRect o = owner->window()->frameGeometry();
        dialog->move(o.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
}

TRect GetNearestMonitorRect(QPoint point) {
    TRect nearest;
    // -1 means that no area has been seen yet. The strict comparison below keeps the first area on
    // a tie, and without areas the result is an all-zero rectangle.
    long best = -1;
    for (const TRect& area : WorkAreas()) {
        const QPoint c = CentreOf(area);
        // The distance to the centre decides, not which area contains the point. For (1900, 500)
        // and centres (960, 540) and (2880, 540) the distances are 980 and 1020, so the first
        // wins.
        const long distance = std::labs(long(point.x()) - c.x()) + std::labs(long(point.y()) - c.y());
        if (best < 0 || distance < best) {
            best = distance;
            nearest = area;
        }
    }
    return nearest;
}

TRect GetFormMonitorRect(QWidget* form) {
    return GetNearestMonitorRect(CentreOf(RectOf(form->window()->frameGeometry())));
}

QPoint PositionToOwnerFormScreen(QPoint position, QSize size, QObject* component) {
    QWidget* form = HoldingForm(component);
    if (!form) return position;
    const TRect from = GetNearestMonitorRect(
        CentreOf({position.x(), position.y(), position.x() + size.width(), position.y() + size.height()}));
    const TRect to = GetFormMonitorRect(form);
    // The offset within the old monitor is kept: x = 100 on an area starting at 0 becomes 2020 on
    // one starting at 1920.
    int x = position.x() - from.Left + to.Left, y = position.y();
    if (x + size.width() > to.Right) x = to.Right - size.width();
    if (y + size.height() > to.Bottom) y = to.Bottom - size.height();
    // Left and top are applied last, so a panel larger than the area keeps its upper left corner
    // in view.
    return {std::max(x, to.Left), std::max(y, to.Top)};
}

void ShowDockablePanelInOwnerFormScreen(QDockWidget* panel) {
    // A panel already on screen stays where the user put it.
    if (panel->isVisible()) return;
    if (panel->isFloating())
        panel->move(PositionToOwnerFormScreen(panel->pos(), panel->size(), QApplication::focusWidget()));
    panel->show();
}

TRect MakeFormRectVisibleOnSomeMonitor(TRect rect, QSize minimum) {
    // The minimum is applied first, so the choice of monitor and the moves below work with the
    // final size.
    rect.Right = std::max(rect.Right, rect.Left + minimum.width());
    rect.Bottom = std::max(rect.Bottom, rect.Top + minimum.height());
    const std::vector<TRect> areas = WorkAreas();
    if (areas.empty()) return rect;
    const TRect* best = nullptr;
    int bestScore = 0;
    for (const TRect& area : areas) {
        // The smaller of the two overlaps counts, and vertically only the top strip of the minimum
        // height. With the strip 300 high and inside both monitors, a span 1800..2200 scores 120
        // on 0..1920 and 280 on 1920..3840, so the second is taken.
        const int score = std::min(Overlap(rect.Left, rect.Right, area.Left, area.Right),
                                   Overlap(rect.Top, rect.Top + minimum.height(), area.Top, area.Bottom));
        // The first area is accepted whatever its score, so best is set after the loop even when
        // the rectangle lies off all monitors.
        if (!best || score > bestScore) {
            best = &area;
            bestScore = score;
        }
    }
    MoveInto(rect.Left, rect.Right, best->Left, best->Right);
    MoveInto(rect.Top, rect.Bottom, best->Top, best->Bottom);
    return rect;
}

bool IsAtLeastHalfVisible(const TRect& rect) {
    // Doubling the overlap avoids rounding: 150 of 301 pixels gives 300 and fails, while 301 / 2
    // would round down to 150 and pass. One area must satisfy both directions by itself.
    for (const TRect& area : WorkAreas())
        if (2 * Overlap(rect.Left, rect.Right, area.Left, area.Right) >= rect.Width() &&
            2 * Overlap(rect.Top, rect.Bottom, area.Top, area.Bottom) >= rect.Height())
            return true;
    return false;
}

}  // namespace kiv::AppUi
