// Text drawn with the marks of misspelled Russian words under it, the way text editors show them,
// and a checker that remembers whether one text has misspellings and underlines it whole.
#pragma once

#include <QFont>
#include <QRect>
#include <QRectF>
#include <string>

#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/documents/spellcheck_intf.h"

class QPainter;

namespace kiv {

// Draws the text word by word from (x, y) (the top of the line), each entry on the painter's
// background (opaque) and clipped to the rectangle from the current x; an entry that check rejects is
// marked with two red dotted lines under it. The pen keeps its style; after a mark it stays red.
void DrawSpellCheckedText(QPainter& canvas, const QRect& rect, int x, const TCheckWordProc& check, const QString& text,
                          int y);

// Whether one text has misspellings, asked of the kernel's "spell_checker" once per text. Without
// a checker nothing is marked, and that answer too holds until the text changes.
struct TCachedSpellChecker {
    ComPtr<ISpellChecker> _checker;
    std::string _string;
    bool _checked = false;
    bool _passed = false;

    // Stores the text (UTF-8) and forgets the last answer.
    void SetText(const std::string& text);
    // True when some word of the text fails the checker (stops at the first that does).
    bool HasMisspellings();
    // With misspellings: two red dotted lines under the text of textRect, never below the cell.
    void DrawTextDecorations(QPainter& canvas, const QRect& textRect, const QRect& cellRect);
    // The same on a canvas with a world transform: the line's ends are mapped through it and the
    // marks drawn in device pixels.
    void DrawTextDecorations2D(QPainter& canvas, const QFont& font, const QRectF& rect);
};

}  // namespace kiv
