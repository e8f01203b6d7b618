// The frame window of a top-level form that no main window hosts: it holds exactly one form,
// shows its full caption and icon, offers every key to the form before the focused control,
// sends the wheel to the control under the pointer, asks the form before closing and frees
// itself with the form when it closes. When the form is freed or moves to another host, the
// window closes itself.
#pragma once

#include <QPointer>
#include <QWidget>

namespace kiv {

class TTopLevelForm;

class TTopLevelFormWindow : public QWidget {
    Q_OBJECT
public:
    TTopLevelFormWindow();
    ~TTopLevelFormWindow() override;

    // Takes the form: it fills the window, whose caption and icon become the form's. A window
    // holds one form; a second Init is a programming error.
    void Init(TTopLevelForm* AForm);
    TTopLevelForm* Form() const { return _form; }
    void UpdateCaption();
    // The icon of the image index (none below 0), while the window has its native window.
    void UpdateIcons(int index);
    // Shows the window for the hosted form: restored when minimised, and activated.
    void ShowControl(QWidget* Control);

protected:
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void childEvent(QChildEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The form's CloseQuery; an error it raises is shown and refuses the close.
    bool FormCloseQuery();
    void FocusChanged(QWidget* now);

    TTopLevelForm* _form = nullptr;
    bool destroying_ = false;
};

}  // namespace kiv
