/*
 * Maintains the ordered list of sort columns as columns are clicked, and provides the text match
 * and the not-found message for a search. Both clicking and lookup identify a key by its column
 * number.
 */
#include "rtl/gui/GridSorting.h"

namespace kiv {

// The result points into keys, so it must not be used after the list changes.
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

// Plain clicks take a column through ascending, descending and unsorted, dropping the other keys.
// With ctrl the other keys stay: a listed column flips its direction, a new one is appended
// ascending.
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
    // In "concat cat" the hit for "cat" at 3 is rejected because a letter precedes it, and the one
    // at 7 is accepted.
    for (qsizetype at = AString.indexOf(ASubString, 0, cs); at >= 0; at = AString.indexOf(ASubString, at + 1, cs)) {
        const qsizetype end = at + ASubString.size();
        const bool before = at > 0 && IsWordChar(AString[at - 1]);
        const bool after = end < AString.size() && IsWordChar(AString[end]);
        if (!before && !after) return true;
    }
    return false;
}

QString NotFoundText(const QString& text) {
    return QStringLiteral("Не удается найти") + QLatin1Char(' ') + QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace kiv
