// Sizing and moving feedback lines that are drawn with an exclusive-or: drawing the same line a
// second time takes it away again. Qt has no XOR raster operation on every paint backend, so the
// lines live on a transparent overlay over the widget: they are inverted against what lies under
// them where the backend can, and drawn plainly where it cannot, and taking one away repaints
// only its strip.
#pragma once

#include <QColor>
#include <QLine>
#include <QRect>
#include <QWidget>
#include <vector>

namespace kiv::platform {

struct TXorLine {
    QLine line;
    int width = 1;
    Qt::PenStyle style = Qt::DotLine;
    QColor color = Qt::white;

    bool operator==(const TXorLine&) const = default;
};

class TXorLineOverlay : public QWidget {
public:
    // Covers the parent and follows its size; it never takes the mouse or the focus.
    explicit TXorLineOverlay(QWidget* parent);

    // Adds the line, or takes it away when the same line is shown already.
    void Toggle(const TXorLine& line);
    // The outline of the rectangle (its right and bottom edges inclusive) as four lines toggled;
    // an empty rectangle shows nothing.
    void ToggleRect(const QRect& rect, int width = 1, Qt::PenStyle style = Qt::DotLine,
                    const QColor& color = Qt::white);
    const std::vector<TXorLine>& Lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateStrip(const TXorLine& line);

    std::vector<TXorLine> lines_;
};

}  // namespace kiv::platform
