// Where the metadata tree was first painted, at the log's debug level: the places of the top-level
// window that a look at the screen can check (the tree's tab at the left of the tab strip, the
// captions of the root and its first-level nodes, the empty band below the last row, the current
// row and its colour), taken from the grid's and the strip's geometry.
#pragma once

#include <string>

namespace kiv {

class TTreeGrid;

// After the grid's first paint with a root has reached the screen, logs TreePaintLine once at
// DEBUG and stops watching. Does nothing while the debug level is off.
void ReportFirstTreePaint(TTreeGrid* grid);

// "tree painted: window=X,Y,W,H strip=... tab=... rows=N row=... below=... background=#rrggbb
// current=... color=#rrggbb": rectangles as x,y,width,height in the coordinates of the grid's
// top-level window, whose own place on the screen is "window". A caption rectangle (row, current)
// holds the caption's text; "below" is the band of one row height under the last row; "strip"
// and "tab" are "none" outside a main window, "below" and "current" when there is no such place.
std::string TreePaintLine(TTreeGrid& grid);

}  // namespace kiv
