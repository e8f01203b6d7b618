// The designers' own mouse cursors, drawn here as small images: the arrows that select a report
// line from its left or right end ("RPSELLINE", "RPRSELLINE"), a column from its top or bottom
// ("RPSELCOL", "RPBSELCOL"), and the arrow with a frame that selects a control ("RPSELCTL").
// Each is made once and kept for the life of the process. GUI thread only.
#pragma once

#include <QCursor>
#include <string_view>

namespace kiv::platform {

enum class TDesignCursor { SelectLine, SelectLineRight, SelectColumn, SelectColumnBottom, SelectControl };

const QCursor& DesignCursor(TDesignCursor which);
// By the resource name; the standard arrow for a name that is none of the five.
const QCursor& DesignCursor(std::string_view name);
// A standard cursor, made once and kept likewise.
const QCursor& StandardCursor(Qt::CursorShape shape);

// A cursor of a drag type's table: one of the five by name, or else the standard shape.
struct TDragCursorEntry {
    const char* resource;  // nil: the standard shape
    Qt::CursorShape shape;
};
const QCursor& DragCursor(const TDragCursorEntry& entry);

}  // namespace kiv::platform
