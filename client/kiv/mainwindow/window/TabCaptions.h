// The captions the main window's tabs show: a caption that shares its beginning with another tab's
// is shortened to its head, ".. " and the part that tells it apart, so that tabs of one kind of
// form stay distinguishable when the strip is narrow. The tree tab keeps its full caption.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace kiv {

// One tab to adapt: what the strip knows of it, and the caption found for it.
struct TCaptionTab {
    QString full;
    bool keepFull = false;  // the tree tab
    int width = 0;          // the tab's final rectangle
    bool pinned = false;
    bool hasImage = false;
    QString adapted;
};

// The widths of a text's characters, one per UTF-16 unit; an empty answer for a text that is not
// empty means the measurement failed.
using TCharWidths = std::function<std::vector<int>(const QString& text)>;

// The working record of one caption being adapted: positions in its full caption.
struct TTabRec {
    int c = 0;    // the current character
    int b = 0;    // the caption's first character
    int tab = 0;  // index into the tabs
};

// Fills every tab's adapted caption.
void AdaptTabCaptions(std::vector<TCaptionTab>& tabs, const TCharWidths& widths);
// One record's caption, once c stands on the first character telling it apart (or at its end).
QString AdaptTabCaption(const TCaptionTab& tab, const TTabRec& rec, const TCharWidths& widths);

}  // namespace kiv
