/*
 * Keeps a caller waiting in a nested event loop while a window is open. For a drop-down, the
 * application-wide eventFilter reduces each relevant event to a TDropDownInput, DropDownVerdict
 * picks the outcome from that and the hold state, and Apply carries it out by changing leftDown_
 * or calling Close. Close only marks the loop as closing and quits it; hiding the popup is left to
 * others. RunModalWindow needs no such rules and just waits for its window to hide or be
 * destroyed.
 */
#include "platform/ui/DropDownLoop.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace kiv::platform {

// The order of the tests matters. Escape closes even during a hold, and a left release is settled
// before the position is looked at, so a press inside that is released outside still ends the
// hold. A press outside gives Swallow while held and Close otherwise.
TDropDownVerdict DropDownVerdict(TDropDownInput Input, bool Inside, bool LeftHeldInside) {
    if (Input == TDropDownInput::Escape) return TDropDownVerdict::Close;
    if (Input == TDropDownInput::LeftRelease)
        return LeftHeldInside ? TDropDownVerdict::Release : TDropDownVerdict::Pass;
    if (Inside) return Input == TDropDownInput::LeftPress ? TDropDownVerdict::Hold : TDropDownVerdict::Pass;
    return LeftHeldInside ? TDropDownVerdict::Swallow : TDropDownVerdict::Close;
}

TDropDownLoop::TDropDownLoop(QWidget* Popup) : popup_(Popup) {}

TDropDownLoop::~TDropDownLoop() {
    qApp->removeEventFilter(this);
    // loop_ points at a local of Run, which is still on the stack; quitting it lets Run return.
    if (loop_) loop_->quit();
}

void TDropDownLoop::Run() {
    if (!popup_ || loop_) return;
    QEventLoop loop;
    loop_ = &loop;
    closing_ = false;
    leftDown_ = false;
    // The loop may be freed with its drop-down while it runs: that ends it.
    QPointer<TDropDownLoop> self(this);
    qApp->installEventFilter(this);
    popup_->show();
    // exec would forget a quit that came before it, so a Close or a hide during show must be
    // caught here, or the loop would wait with nothing left to end it.
    if (popup_ && popup_->isVisible() && !closing_) loop.exec();
    // Once the object is gone no member may be touched; the destructor has already removed the
    // filter.
    if (!self) return;
    qApp->removeEventFilter(this);
    loop_ = nullptr;
    leftDown_ = false;
}

void TDropDownLoop::Close() {
    closing_ = true;
    if (loop_) loop_->quit();
}

bool TDropDownLoop::InPopup(QObject* o) const {
    if (!popup_) return false;
    if (auto* w = qobject_cast<QWidget*>(o)) return w == popup_ || popup_->isAncestorOf(w);
    // An application filter sees a mouse event first for the native window and then for the
    // widget, so both kinds of receiver must be recognised.
    if (auto* window = qobject_cast<QWindow*>(o)) return window == popup_->windowHandle();
    return false;
}

bool TDropDownLoop::Apply(TDropDownVerdict Verdict) {
    switch (Verdict) {
        case TDropDownVerdict::Pass: return false;
        case TDropDownVerdict::Hold: leftDown_ = true; return false;
        case TDropDownVerdict::Release: leftDown_ = false; return false;
        case TDropDownVerdict::Swallow: return true;
        case TDropDownVerdict::Close: Close(); return true;
    }
    return false;
}

bool TDropDownLoop::eventFilter(QObject* Watched, QEvent* Event) {
    if (!popup_ || !loop_ || closing_) return false;
    switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(Event);
            // The receiver alone is not enough: an open popup is also sent mouse events from
            // outside its area, so the point is tested against its rectangle too.
            const bool inside =
                InPopup(Watched) && popup_->rect().contains(popup_->mapFromGlobal(me->globalPosition().toPoint()));
            TDropDownInput input = TDropDownInput::ButtonPress;
            if (Event->type() == QEvent::MouseButtonRelease) {
                // Releases of other buttons pass through and leave the hold alone.
                if (me->button() != Qt::LeftButton) return false;
                input = TDropDownInput::LeftRelease;
            } else if (Event->type() == QEvent::MouseButtonDblClick) {
                input = TDropDownInput::DoubleClick;
            } else if (me->button() == Qt::LeftButton) {
                input = TDropDownInput::LeftPress;
            }
            return Apply(DropDownVerdict(input, inside, leftDown_));
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(Event);
            const bool inside =
                InPopup(Watched) && popup_->rect().contains(popup_->mapFromGlobal(we->globalPosition().toPoint()));
            return Apply(DropDownVerdict(TDropDownInput::Wheel, inside, leftDown_));
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape)
                return Apply(DropDownVerdict(TDropDownInput::Escape, true, leftDown_));
            return false;
        case QEvent::Hide:
            // Catches a popup hidden by any route, not just through Close. The event itself goes
            // on.
            if (Watched == popup_) Close();
            return false;
        default: return false;
    }
}

namespace {

// Ends a loop when the window hides.
class THideWatch : public QObject {
public:
    explicit THideWatch(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

}  // namespace

// Window must not be null. Only the QPointer is used after the loop, because the window may have
// been destroyed meanwhile.
void RunModalWindow(QWidget* Window) {
    QPointer<QWidget> window(Window);
    QEventLoop loop;
    THideWatch watch(loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->installEventFilter(&watch);
    // Set before show, since a change of modality has no effect on a window that is already
    // visible.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    if (window->isVisible()) loop.exec();
    if (window) window->removeEventFilter(&watch);
}

}  // namespace kiv::platform
