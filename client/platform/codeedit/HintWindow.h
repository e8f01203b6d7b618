// A hint of the code editor: a text in a window with the colours of tool tips, placed at a given
// screen rectangle and hidden on request (an editor's call-parameter hint).
#pragma once

#include <QLabel>

namespace kiv {

class TSynHintWindow : public QLabel {
public:
    explicit TSynHintWindow(QWidget* parent = nullptr);
    // The size the text takes in this window's font, without margins.
    QSize TextSize(const QString& text) const;
    void ActivateHint(const QRect& screenRect, const QString& text);
    void HideHint() { hide(); }
};

}  // namespace kiv
