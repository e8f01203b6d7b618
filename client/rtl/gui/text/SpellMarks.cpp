/*
 * Splits text into checkable words and marks the misspelled ones with red dotted lines.
 * DrawSpellCheckedText draws the words itself and asks the caller's check about each, while
 * TCachedSpellChecker only decorates text drawn elsewhere, with one mark under the whole of it.
 * Its two drawing methods both start from HasMisspellings, so the first of them after SetText pays
 * for the check and later repaints use the stored answer.
 */
#include "rtl/gui/text/SpellMarks.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

namespace {

// The pen of the marks on 2D canvases.
const QPen& MarkPen2D() {
    static const QPen pen(QColor(Qt::red), 0, Qt::DotLine);
    return pen;
}

std::vector<Wordizer::SpellWord> SpellEntries(std::u16string_view text) {
    std::vector<Wordizer::Word> words;
    Wordizer::WordizeText(text, false, words);
    std::vector<Wordizer::SpellWord> entries;
    Wordizer::SpellCheckableWords(words, entries);
    return entries;
}

}  // namespace

void DrawSpellCheckedText(QPainter& canvas, const QRect& rect, int x, const TCheckWordProc& check, const QString& text,
                          int y) {
    if (text.isEmpty()) return;
    // This named copy keeps the characters alive for the whole loop, since SpellEntries gets only
    // a view of them.
    const std::u16string utf16 = text.toStdU16String();
    const QFontMetrics metrics(canvas.font(), canvas.device());
    const int height = metrics.height();
    const Qt::PenStyle style = canvas.pen().style();
    // One past the last column, as QRect::right() would be one less. Once x has passed it the clip
    // width becomes 0: with left 10 and width 100, a word starting at 130 gets max(0, 110 - 130).
    const int right = rect.left() + rect.width();
    for (const Wordizer::SpellWord& entry : SpellEntries(utf16)) {
        const QString chars = QString::fromUtf16(entry.word.start, entry.word.length);
        const QRect clip(x, rect.top(), std::max(0, right - x), rect.height());
        canvas.save();
        canvas.setClipRect(clip);
        canvas.fillRect(clip, canvas.background());
        canvas.drawText(QPoint(x, y + metrics.ascent()), chars);
        canvas.restore();
        const int width = metrics.horizontalAdvance(chars);
        if (!check(entry.spell)) {
            QPen pen = canvas.pen();
            pen.setColor(Qt::red);
            pen.setStyle(Qt::DotLine);
            canvas.setPen(pen);
            canvas.drawLine(x, y + height, x + width, y + height);
            canvas.drawLine(x + 3, y + height - 1, x + width, y + height - 1);
        }
        x += width;
    }
    QPen pen = canvas.pen();
    pen.setStyle(style);
    canvas.setPen(pen);
}

void TCachedSpellChecker::SetText(const std::string& text) {
    _string = text;
    _checked = false;
}

bool TCachedSpellChecker::HasMisspellings() {
    if (!_checked) {
        // Set before the work, so a run that finds no checker also counts as done and is not
        // repeated on each repaint.
        _checked = true;
        _passed = true;
        const std::u16string text = QString::fromStdString(_string).toStdU16String();
        for (const Wordizer::SpellWord& entry : SpellEntries(text)) {
            // The checker is fetched only when there is a word to check, and then kept for later
            // texts too.
            if (!_checker) _checker = GetKernelComponent<ISpellChecker>(QuorvelKernel.Get(), "spell_checker");
            // No checker to be had: nothing is marked.
            if (!_checker) break;
            if (!_checker->CheckWord(entry.spell)) {
                _passed = false;
                break;
            }
        }
    }
    return !_passed;
}

void TCachedSpellChecker::DrawTextDecorations(QPainter& canvas, const QRect& textRect, const QRect& cellRect) {
    if (!HasMisspellings()) return;
    // The em height in pixels stands for the font's (negative) height of the classic canvas; the
    // cell's bottom is exclusive as there.
    const int emHeight = QFontInfo(canvas.font()).pixelSize();
    // The marks take rows y and y + 1, hence the 2 taken off the cell's bottom. For a text top of
    // 10 and an em of 13, y would be 24, but a cell from 8 with height 16 limits it to 22, and the
    // lower line falls on row 23, the cell's last.
    const int y = std::min(textRect.top() + emHeight + 1, cellRect.top() + cellRect.height() - 2);
    const int right = textRect.left() + textRect.width();
    const QPen pen = canvas.pen();
    const QBrush brush = canvas.brush();
    QPen marks = pen;
    marks.setColor(Qt::red);
    marks.setStyle(Qt::DotLine);
    canvas.setPen(marks);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(textRect.left() + 1, y + 1, right - 1, y + 1);
    canvas.drawLine(textRect.left() + 4, y, right - 1, y);
    canvas.setPen(pen);
    canvas.setBrush(brush);
}

void TCachedSpellChecker::DrawTextDecorations2D(QPainter& canvas, const QFont& font, const QRectF& rect) {
    if (!HasMisspellings()) return;
    const double y = std::min(rect.top() + QFontMetricsF(font, canvas.device()).height(), rect.bottom());
    // The ends are mapped by hand and the transform is then reset, so that the dots and the 3 and
    // 1 pixel shifts of the second line do not scale with the canvas.
    const QTransform matrix = canvas.worldTransform();
    QPointF from = matrix.map(QPointF(rect.left(), y)), to = matrix.map(QPointF(rect.right(), y));
    canvas.save();
    canvas.resetTransform();
    canvas.setPen(MarkPen2D());
    canvas.drawLine(from, to);
    from += QPointF(3, -1);
    to += QPointF(0, -1);
    canvas.drawLine(from, to);
    canvas.restore();
}

}  // namespace kiv
