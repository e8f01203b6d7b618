// Picking any colour that is on the screen: a borderless, topmost window over the whole screen shows
// a snapshot of the desktop inside a red frame and answers the colour of the pixel the user clicks.
// Escape or leaving the window cancels. The snapshot needs a window system that lets a program read
// the screen (X11); elsewhere (Wayland) the pick answers clNone at once and the status line of the
// active main window says why.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>
#include <optional>

#include "rtl/core/colors/ColorUtils.h"

class QPushButton;

namespace kiv {

// Takes the snapshot of the whole screen; nothing when the session does not allow it.
using TScreenGrabber = std::function<std::optional<QPixmap>()>;
// Replaces the grabber (tests); an empty one restores the platform's.
void SetScreenGrabber(TScreenGrabber grabber);
// The platform's: QScreen::grabWindow(0) of the primary screen under X11, nothing otherwise.
std::optional<QPixmap> GrabWholeScreen();

// What the status line says when the screen cannot be read.
inline constexpr const char* kScreenPickUnavailable = "Выбор цвета с экрана недоступен в этом сеансе";

class TScreenPicker : public QDialog {
    Q_OBJECT
    Q_PROPERTY(uint PickedColor READ PickedColor WRITE SetColor)

public:
    explicit TScreenPicker(QPixmap screen, QWidget* AOwner = nullptr);

    TColor PickedColor() const { return f_Color; }
    void SetColor(TColor value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPushButton* f_Button;
    QPixmap f_Screen;
    TColor f_Color = 0;
};

// The colour of the pixel clicked, or clNone when the pick was cancelled or the screen cannot be
// read.
TColor PickFromScreen();

}  // namespace kiv
