/*
 * Keeps an ordered list of sort keys in step with header clicks, tests cell text against a search
 * phrase, and paints the arrow and ticks that show a key in a header. Position in the list is sort
 * priority, so a header click first looks up where its column stands and then decides whether to
 * flip, append, replace or clear.
 */
#include "rtl/gui/grids/GridSorting.h"

#include <QFontMetrics>
#include <QPainter>

namespace kiv {

// The pointer leads into the caller's vector, so a ClickSortKey that appends, replaces or clears
// keys can leave it dangling.
const TSortKey* FindSortKey(const TSortKeys& keys, int32_t column) {
    for (const TSortKey& k : keys)
        if (k.column == column) return &k;
    return nullptr;
}

int SortKeyPosition(const TSortKeys& keys, int32_t column) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].column == column) return static_cast<int>(i);
    return -1;
}

void ClickSortKey(TSortKeys& keys, int32_t column, bool ctrl) {
    const int at = SortKeyPosition(keys, column);
    if (ctrl) {
        if (at >= 0)
            keys[at].descend = !keys[at].descend;
        else
            keys.push_back({column, false});
        return;
    }
    if (at < 0)
        keys = {{column, false}};
    else if (!keys[at].descend)
        keys = {{column, true}};
    else
        keys.clear();
}

namespace {
bool IsWordChar(QChar c) { return c.isLetterOrNumber(); }
}  // namespace

bool ContainsText(const QString& AString, const QString& ASubString, TFindOptions AOptions) {
    const Qt::CaseSensitivity cs = (AOptions & frMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!(AOptions & frWholeWord)) return AString.contains(ASubString, cs);
    // A rejected hit only moves the search on by one character: in "concat cat" the whole word
    // "cat" is refused at 3 because of the "n" before it and accepted at 7.
    for (qsizetype at = AString.indexOf(ASubString, 0, cs); at >= 0; at = AString.indexOf(ASubString, at + 1, cs)) {
        const qsizetype end = at + ASubString.size();
        const bool before = at > 0 && IsWordChar(AString[at - 1]);
        const bool after = end < AString.size() && IsWordChar(AString[end]);
        if (!before && !after) return true;
    }
    return false;
}

void DrawSortMark(QPainter& p, int x, int top, bool descend, int ticks) {
    p.save();
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(std::max(8, QFontMetrics(p.font()).height()));
    f.setBold(true);
    p.setFont(f);
    const QColor grey(0x80, 0x80, 0x80);
    p.setPen(grey);
    const QString up = QStringLiteral("▲");
    const QFontMetrics fm(f);
    p.drawText(QPoint(x, top + fm.ascent()), descend ? QStringLiteral("▼") : up);
    // The up arrow sets the distance for both directions, so the ticks stay in place when a key
    // flips.
    int tx = x + fm.horizontalAdvance(up);
    // The classic line stops before its end point: the tick covers top + 4 to top + 6.
    for (int t = 0; t < ticks; ++t, tx += 2) p.drawLine(tx, top + 4, tx, top + 6);
    p.restore();
}

QString NotFoundText(const QString& text) {
    return QStringLiteral("Не удается найти") + QLatin1Char(' ') + QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace kiv
