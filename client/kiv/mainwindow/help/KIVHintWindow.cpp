/*
 * Replaces Qt's tooltips by one shared label. A filter on the application catches the tooltip
 * event of a widget that has a tooltip text, lets the label measure and place itself, and swallows
 * the event; a timer hides the label again.
 */
#include "kiv/mainwindow/help/KIVHintWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScreen>
#include <QTimer>

#include "kiv/startup/ProcessDefaults.h"

namespace kiv {

namespace {

class THintFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty()) return false;
        if (!hint_) hint_ = new TKIVHintWindow;
        hint_->ActivateHint(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip());
        // Swallowing the event keeps Qt from opening its own tooltip as well.
        return true;
    }

private:
    TKIVHintWindow* hint_ = nullptr;
};

}  // namespace

TKIVHintWindow::TKIVHintWindow(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setWordWrap(true);
    setMargin(2);
}

QRect TKIVHintWindow::CalcHintRect(int, const QString& text) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int limit = (screen ? screen->geometry().width() : 1024) / 2;
    // The height of 1 << 20 is no real bound, so wrapped text can grow downwards; with the margin
    // of 2, a needed 300 by 40 becomes 304 by 44.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, limit, 1 << 20), Qt::TextWordWrap, text);
    return QRect(0, 0, std::min(needed.width(), limit) + 2 * margin(), needed.height() + 2 * margin());
}

void TKIVHintWindow::ActivateHint(const QPoint& at, const QString& text) {
    setText(text);
    const QRect r = CalcHintRect(0, text);
    setFixedSize(r.size());
    move(at);
    show();
    QTimer::singleShot(kHintHidePause, this, &QWidget::hide);
}

void InstallHintWindow() {
    if (qApp) qApp->installEventFilter(new THintFilter(qApp));
}

}  // namespace kiv
