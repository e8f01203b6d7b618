/*
 * PickFromScreen takes a snapshot through the installed grabber, or through GrabWholeScreen when
 * none is set, and runs a TScreenPicker over it as a modal dialog. A mouse press stores the colour
 * and clicks a hidden button, whose signal accepts the dialog; Escape or loss of activation
 * rejects it. A cancelled pick and a failed snapshot both reach the caller as clNone.
 */
#include "rtl/gui/colors/ColorPicker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "rtl/gui/style/KivStyle.h"

namespace kiv {

namespace {

TScreenGrabber& Grabber() {
    static TScreenGrabber grabber;
    return grabber;
}

constexpr int kFrameWidth = 5;

void TellUnavailable() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(w);
        if (!main || !main->isVisible()) continue;
        if (auto* bar = main->findChild<QStatusBar*>()) bar->showMessage(QString::fromUtf8(kScreenPickUnavailable));
    }
}

}  // namespace

void SetScreenGrabber(TScreenGrabber grabber) { Grabber() = std::move(grabber); }

std::optional<QPixmap> GrabWholeScreen() {
    if (QGuiApplication::platformName() != "xcb") return std::nullopt;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    QPixmap shot = screen->grabWindow(0);
    // A null pixmap counts as an unreadable screen, so PickFromScreen reports it instead of
    // opening an empty picker.
    if (shot.isNull()) return std::nullopt;
    return shot;
}

TScreenPicker::TScreenPicker(QPixmap screen, QWidget* AOwner)
    : QDialog(AOwner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), f_Screen(std::move(screen)) {
    setCursor(Qt::CrossCursor);
    f_Button = new QPushButton(this);
    f_Button->hide();
    connect(f_Button, &QPushButton::clicked, this, &QDialog::accept);
    if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());
    setWindowState(Qt::WindowMaximized);
}

void TScreenPicker::SetColor(TColor value) {
    if (value == f_Color) return;
    f_Color = value;
    update();
}

void TScreenPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, f_Screen);
    p.setPen(QPen(Qt::red, kFrameWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect());
}

void TScreenPicker::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // The canvas as painted, frame included, at the window's own scale.
    const QImage canvas = grab().toImage();
    // Mouse positions are in logical units and the image in device pixels: at a ratio of 2 a press
    // at (10, 20) reads pixel (20, 40).
    const QPoint at = (event->position() * canvas.devicePixelRatio()).toPoint();
    if (canvas.valid(at)) SetColor(TColorOfColor(canvas.pixelColor(at)));
    // The click accepts the dialog, so the colour has to be set before it.
    f_Button->click();
}

void TScreenPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TScreenPicker::event(QEvent* event) {
    // Closing the dialog deactivates its window too; the visibility test keeps that late event
    // from rejecting a pick already accepted.
    if (event->type() == QEvent::WindowDeactivate && isVisible()) reject();
    return QDialog::event(event);
}

TColor PickFromScreen() {
    std::optional<QPixmap> shot = Grabber() ? Grabber()() : GrabWholeScreen();
    if (!shot) {
        TellUnavailable();
        return clNone;
    }
    TScreenPicker picker(std::move(*shot));
    return picker.exec() == QDialog::Accepted ? picker.PickedColor() : clNone;
}

}  // namespace kiv
