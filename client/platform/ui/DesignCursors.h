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

}  // namespace kiv::platform
