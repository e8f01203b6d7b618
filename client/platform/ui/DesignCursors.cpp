/*
 * Draws the design cursors from one arrow shape and caches them, along with the standard shapes,
 * as they are first asked for. A drag entry or a resource name is resolved to an enum value or a
 * Qt shape, which indexes a static array of pointers. The returned references stay valid for the
 * rest of the process. The application object must exist before the first call, since pixmaps and
 * cursors need it.
 */
#include "platform/ui/DesignCursors.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTransform>
#include <array>

namespace kiv::platform {

namespace {

constexpr int kSize = 32;

// A solid arrow pointing right with its tip at (15, 15); the others are its turns.
QPolygon RightArrow() { return QPolygon({{15, 15}, {9, 9}, {9, 13}, {2, 13}, {2, 17}, {9, 17}, {9, 21}}); }

QPixmap Draw(TDesignCursor which) {
    QPixmap image(kSize, kSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    QTransform turn;
    turn.translate(15, 15);
    switch (which) {
        case TDesignCursor::SelectLine: break;
        case TDesignCursor::SelectLineRight: turn.rotate(180); break;
        case TDesignCursor::SelectColumn: turn.rotate(90); break;
        case TDesignCursor::SelectColumnBottom: turn.rotate(270); break;
        case TDesignCursor::SelectControl: {
            // The arrow into the upper left corner of a frame.
            turn.rotate(45);
            // Without a brush the frame stays hollow; the arrow's pen and brush are put back
            // afterwards.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(15, 15, 12, 10);
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::black);
            break;
        }
    }
    // Qt applies the last added step first: the tip moves to the origin, turns, and moves back. At
    // 90 degrees (2, 13) becomes (17, 2), so the arrow points down.
    turn.translate(-15, -15);
    p.drawPolygon(turn.map(RightArrow()));
    return image;
}

}  // namespace

const QCursor& DesignCursor(TDesignCursor which) {
    // Kept for the life of the process: never destroyed after the application's pixmaps are gone.
    static std::array<QCursor*, 5> cursors{};
    QCursor*& c = cursors[static_cast<size_t>(which)];
    // The hot spot is the arrow's tip, which every turn leaves at (15, 15).
    if (!c) c = new QCursor(Draw(which), 15, 15);
    return *c;
}

const QCursor& DesignCursor(std::string_view name) {
    static const struct {
        std::string_view name;
        TDesignCursor cursor;
    } kNames[] = {{"RPSELLINE", TDesignCursor::SelectLine},
                  {"RPRSELLINE", TDesignCursor::SelectLineRight},
                  {"RPSELCOL", TDesignCursor::SelectColumn},
                  {"RPBSELCOL", TDesignCursor::SelectColumnBottom},
                  {"RPSELCTL", TDesignCursor::SelectControl}};
    for (const auto& n : kNames)
        if (n.name == name) return DesignCursor(n.cursor);
    return StandardCursor(Qt::ArrowCursor);
}

const QCursor& StandardCursor(Qt::CursorShape shape) {
    static std::array<QCursor*, Qt::LastCursor + 1> cursors{};
    // A shape outside the array, such as Qt::BitmapCursor, uses slot 0, the arrow.
    const auto i = static_cast<size_t>(shape) < cursors.size() ? static_cast<size_t>(shape) : size_t{0};
    if (!cursors[i]) cursors[i] = new QCursor(static_cast<Qt::CursorShape>(i));
    return *cursors[i];
}

const QCursor& DragCursor(const TDragCursorEntry& entry) {
    // A resource name takes precedence; an unknown one gives the arrow, not entry.shape.
    return entry.resource ? DesignCursor(entry.resource) : StandardCursor(entry.shape);
}

}  // namespace kiv::platform
