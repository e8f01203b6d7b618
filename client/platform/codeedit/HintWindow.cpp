/*
 * Shows a plain text in a tool tip window that leaves the keyboard focus where it is; a caller can
 * measure the text with TextSize before passing a screen rectangle to ActivateHint.
 */
#include "platform/codeedit/HintWindow.h"

#include <QFontMetrics>

namespace kiv {

TSynHintWindow::TSynHintWindow(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setMargin(2);
}

QSize TSynHintWindow::TextSize(const QString& text) const {
    // No wrap flag is passed, so lines break only at the text's own line ends.
    return fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, text).size();
}

void TSynHintWindow::ActivateHint(const QRect& screenRect, const QString& text) {
    setText(text);
    setGeometry(screenRect);
    show();
}

}  // namespace kiv
