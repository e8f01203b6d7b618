// The loops of our own windows. The loop of a drop-down window: the window (a Qt::Popup) is shown and a nested event
// loop runs until the drop-down is closed, dismissed or destroyed. An application event filter applies the end rules: a
// button press, double click or wheel turn outside ends it while no left press made inside is held (the event is
// swallowed; a left release only clears that hold), and so does Escape, swallowed too. The modal loop of a window that
// is not a dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QEventLoop;

namespace kiv::platform {

enum class TDropDownInput : uint8_t { ButtonPress, DoubleClick, Wheel, LeftPress, LeftRelease, Escape };
enum class TDropDownVerdict : uint8_t {
    Pass,     // the event goes on
    Hold,     // a left press inside: the hold begins, the event goes on
    Release,  // the hold ends, the event goes on
    Swallow,  // outside while held: the event is dropped
    Close,    // the loop ends, the event is dropped
};
// The rule for one input; inside tells whether the point lies in the drop-down.
TDropDownVerdict DropDownVerdict(TDropDownInput Input, bool Inside, bool LeftHeldInside);

class TDropDownLoop : public QObject {
public:
    explicit TDropDownLoop(QWidget* Popup);
    ~TDropDownLoop() override;

    // Shows the drop-down where it stands and returns when the loop has ended (the drop-down
    // hidden, destroyed or Close called).
    void Run();
    void Close();
    bool Running() const { return loop_ != nullptr; }
    // Close was called or the end rules met; the loop returns on its next pass.
    bool Closing() const { return closing_; }
    bool LeftButtonDown() const { return leftDown_; }
    void SetLeftButtonDown(bool Value) { leftDown_ = Value; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool InPopup(QObject* o) const;
    bool Apply(TDropDownVerdict Verdict);

    QPointer<QWidget> popup_;
    QEventLoop* loop_ = nullptr;
    bool leftDown_ = false;
    bool closing_ = false;
};

// Shows the window application-modal and returns when it has been hidden or destroyed.
void RunModalWindow(QWidget* Window);

}  // namespace kiv::platform
