/*
 * Keeps a list of feedback lines and paints it over the parent widget. Toggle changes the list and
 * asks for a repaint of that line's strip; paintEvent then draws the whole list afresh, so the
 * screen follows the list. The event filter on the parent keeps the overlay as large as the parent
 * and raises it when a child is added.
 */
#include "platform/ui/XorLines.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>

namespace kiv::platform {

TXorLineOverlay::TXorLineOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
    show();
}

void TXorLineOverlay::Toggle(const TXorLine& line) {
    auto it = std::find(lines_.begin(), lines_.end(), line);
    if (it != lines_.end())
        lines_.erase(it);
    else
        lines_.push_back(line);
    UpdateStrip(line);
}

void TXorLineOverlay::ToggleRect(const QRect& rect, int width, Qt::PenStyle style, const QColor& color) {
    const QRect n = rect.normalized();
    if (n.isEmpty()) return;
    const int l = n.left(), t = n.top(), r = n.right(), b = n.bottom();
    // The side lines stop one pixel short of the corners, which exclusive-or would otherwise
    // invert twice and so wipe out.
    for (const QLine& line :
         {QLine(l, t, r, t), QLine(l, b, r, b), QLine(l, t + 1, l, b - 1), QLine(r, t + 1, r, b - 1)})
        Toggle(TXorLine{line, width, style, color});
}

void TXorLineOverlay::UpdateStrip(const TXorLine& line) {
    // Half the pen's width plus one pixel: a width of 3 gives a margin of 2.
    const int m = line.width / 2 + 1;
    update(QRect(line.line.p1(), line.line.p2()).normalized().adjusted(-m, -m, m, m));
}

void TXorLineOverlay::paintEvent(QPaintEvent*) {
    if (lines_.empty()) return;
    QPainter p(this);
    const bool canXor = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (canXor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const TXorLine& l : lines_) {
        QPen pen(l.color, l.width, l.style, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.drawLine(l.line);
    }
}

bool TXorLineOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (watched == parent() && event->type() == QEvent::ChildAdded) raise();
    return false;
}

}  // namespace kiv::platform
