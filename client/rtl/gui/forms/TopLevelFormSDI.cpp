/*
 * Frames one form in a window and routes application events to it. Init makes the form a child, so
 * the layout sizes it and the window's destructor deletes it. An event filter on the application
 * object offers key presses to the form's shortcuts first, and focusChanged tells the form which
 * of its controls has the focus. Closing goes through closeEvent to the form's CloseQuery. Losing
 * the form goes through childEvent, which clears _form and queues a close, so the handlers test
 * _form for null before they use it.
 */
#include "rtl/gui/forms/TopLevelFormSDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

TTopLevelFormWindow::TTopLevelFormWindow() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(347, 158);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    RegisterScreenForm(this);
}

TTopLevelFormWindow::~TTopLevelFormWindow() {
    // Deleting the form makes Qt call childEvent while this object is still a TTopLevelFormWindow;
    // the flag keeps that call from queueing another close.
    destroying_ = true;
    delete _form;
}

void TTopLevelFormWindow::Init(TTopLevelForm* AForm) {
    KIV_ASSERT(!_form);
    _form = AForm;
    AForm->setParent(this);
    layout()->addWidget(AForm);
    UpdateCaption();
    UpdateIcons(AForm->ImageIndex());
}

void TTopLevelFormWindow::UpdateCaption() {
    if (_form) setWindowTitle(_form->GetFullCaption());
}

void TTopLevelFormWindow::UpdateIcons(int index) {
    // internalWinId() gives 0 without creating a native window, which winId() would do. An icon
    // asked for too early is skipped here and set by event() once the window id changes.
    if (index < 0 || !internalWinId() || !QuorvelKernel) return;
    ComPtr<IImageManager> images = QuorvelKernel->GetImageManager();
    if (!images) return;
    QIcon large, small;
    images->GetLargeIcon(index, large);
    images->GetSmallIcon(index, small);
    // One icon of both sizes: the desktop picks the size it draws.
    QIcon icon;
    for (const QIcon* source : {&large, &small})
        for (QSize size : source->availableSizes()) icon.addPixmap(source->pixmap(size));
    setWindowIcon(icon);
}

void TTopLevelFormWindow::ShowControl(QWidget* Control) {
    if (Control != _form) return;
    if (isMinimized()) showNormal();
    show();
    activateWindow();
    raise();
}

bool TTopLevelFormWindow::FormCloseQuery() {
    if (!_form) return true;
    // The exception is turned into a refusal here because it must not travel through Qt's event
    // dispatch.
    try {
        return _form->CloseQuery();
    } catch (const std::exception& error) {
        AppUi::AlertError(exception2string(error));
        return false;
    }
}

void TTopLevelFormWindow::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TTopLevelFormWindow::wheelEvent(QWheelEvent* e) { MouseWheelHandler(e); }

void TTopLevelFormWindow::childEvent(QChildEvent* e) {
    QWidget::childEvent(e);
    // The form was freed or moved to another host: an empty frame has nothing to show.
    if (e->removed() && _form && e->child() == _form) {
        _form = nullptr;
        // Queued because the form may be in the middle of its destructor or of setParent. With
        // _form already null, FormCloseQuery then agrees without asking.
        if (!destroying_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TTopLevelFormWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!_form) return;
    QWidget* active = _form->ActiveControl();
    if (active && active->focusPolicy() != Qt::NoFocus && active->isEnabled()) active->setFocus();
}

bool TTopLevelFormWindow::event(QEvent* e) {
    // The native window was made again: it takes the icon of the form's present image index.
    if (e->type() == QEvent::WinIdChange && _form) UpdateIcons(_form->ImageIndex());
    return QWidget::event(e);
}

bool TTopLevelFormWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !_form) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Once per key: at the control that has it first, not again as it passes up to the parents.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    // A watched object that is not a widget gives null, fails the first comparison and so never
    // reaches window().
    if (widget != first || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    const platform::TVirtualKey vk = platform::VirtualKeyFromQt(key->key());
    if (!vk) return false;
    try {
        if (_form->ProcessShortCut(vk, platform::ShiftStateFromQt(key->modifiers()))) return true;
    } catch (const std::exception& error) {
        AppUi::AlertError(exception2string(error));
        // The key is consumed after an error too, so the focused control does not also act on it.
        return true;
    }
    return false;
}

void TTopLevelFormWindow::FocusChanged(QWidget* now) {
    if (_form && now && _form->isAncestorOf(now)) _form->SetFocusedControl(now);
}

}  // namespace kiv
