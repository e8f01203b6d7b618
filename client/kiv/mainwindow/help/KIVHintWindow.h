// The program's tooltip: a hint window that never grows wider than half the screen, whatever width
// the control that asks for it offers. InstallHintWindow makes it the hint of every widget of the
// application.
#pragma once

#include <QLabel>
#include <QRect>

namespace kiv {

class TKIVHintWindow final : public QLabel {
public:
    explicit TKIVHintWindow(QWidget* parent = nullptr);
    // The rectangle the hint text needs, wrapped within half the screen's width; maxWidth is not
    // used beyond that.
    QRect CalcHintRect(int maxWidth, const QString& text) const;
    // Shows the hint at a global position for the program's hint pause.
    void ActivateHint(const QPoint& at, const QString& text);
};

// Routes the application's tooltip events to the one TKIVHintWindow.
void InstallHintWindow();

}  // namespace kiv
