/*
 * Measures and draws text under the classic DT_ flags by translating them for Qt. DrawText hands
 * over to MeasureText when only a size is wanted; otherwise it shortens the text as the ellipsis
 * flags ask and then paints it.
 */
#include "platform/ui/VclText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace kiv::platform {

namespace {

int QtFlags(unsigned flags) {
    int f = 0;
    // Centre wins when both centre and right are given.
    if (flags & DT_CENTER)
        f |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        f |= Qt::AlignRight;
    else
        f |= Qt::AlignLeft;
    // Vertical alignment counts only for a single line, and word wrapping only without that flag.
    if (flags & DT_SINGLELINE) {
        f |= Qt::TextSingleLine;
        if (flags & DT_VCENTER)
            f |= Qt::AlignVCenter;
        else if (flags & DT_BOTTOM)
            f |= Qt::AlignBottom;
        else
            f |= Qt::AlignTop;
    } else {
        f |= Qt::AlignTop;
        if (flags & DT_WORDBREAK) f |= Qt::TextWordWrap;
    }
    if (!(flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
    if (flags & DT_NOCLIP) f |= Qt::TextDontClip;
    return f;
}

}  // namespace

int MeasureText(const QFontMetrics& fm, const QString& text, QRect& rect, unsigned flags) {
    const int qtFlags = QtFlags(flags);
    // Without word break the width is practically unlimited, so only line breaks in the text start
    // new lines.
    const int width = (flags & DT_WORDBREAK) ? std::max(rect.width(), 1) : 1 << 20;
    const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), qtFlags & ~Qt::AlignVertical_Mask, text);
    // The rectangle keeps its top-left corner. Empty text gets width 0 but still the height of one
    // line.
    rect.setWidth(text.isEmpty() ? 0 : r.width());
    rect.setHeight(fm.height() > r.height() ? fm.height() : r.height());
    return rect.height();
}

int DrawText(QPainter& painter, const QString& text, QRect& rect, unsigned flags) {
    const QFontMetrics fm(painter.font());
    if (flags & DT_CALCRECT) return MeasureText(fm, text, rect, flags);
    const int qtFlags = QtFlags(flags);
    QString shown = text;
    if ((flags & DT_END_ELLIPSIS) && (flags & DT_SINGLELINE))
        shown = fm.elidedText(text, Qt::ElideRight, rect.width(), qtFlags & Qt::TextShowMnemonic);
    if (flags & DT_WORD_ELLIPSIS) {
        // Each word that cannot fit on a line of its own is cut where it still fits.
        QStringList lines = shown.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            QStringList words = line.split(QLatin1Char(' '));
            // In a rectangle 50 pixels wide, a word of 40 stays whole and one of 70 is cut.
            // Repeated spaces survive the split and join.
            for (QString& word : words)
                if (fm.horizontalAdvance(word) > rect.width()) word = fm.elidedText(word, Qt::ElideRight, rect.width());
            line = words.join(QLatin1Char(' '));
        }
        shown = lines.join(QLatin1Char('\n'));
    }
    // Confines the change of layout direction to this call.
    painter.save();
    if (flags & DT_RTLREADING) painter.setLayoutDirection(Qt::RightToLeft);
    QRect bound;
    painter.drawText(rect, qtFlags, shown, &bound);
    painter.restore();
    return bound.height();
}

}  // namespace kiv::platform
