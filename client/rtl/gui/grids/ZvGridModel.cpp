#include "rtl/gui/grids/ZvGridModel.h"

#include <algorithm>

namespace kiv {

void TZvGridRows::Reset(int32_t ARowCount) {
    FRowCount = std::max<int32_t>(0, ARowCount);
    FVisRows.clear();
    FSelection.clear();
}

bool TZvGridRows::Refilter(TZvRowSource& source) {
    std::vector<int32_t> filtering;
    for (int32_t c = 0; c < source.ColumnCount(); ++c)
        if (source.CanFilterRow(c)) filtering.push_back(c);
    FVisRows.clear();
    FVisRows.reserve(FRowCount);
    for (int32_t r = 0; r < FRowCount; ++r) {
        bool accepted = true;
        for (int32_t c : filtering)
            if (!source.FilterRow(c, r)) {
                accepted = false;
                break;
            }
        if (accepted) FVisRows.push_back(r);
    }
    return !filtering.empty();
}

void TZvGridRows::Resort(TZvRowSource& source, const TSortKeys& keys) {
    if (keys.empty()) {
        std::sort(FVisRows.begin(), FVisRows.end());
        return;
    }
    SortRowsByKeys(FVisRows, keys,
                   [&](int32_t col, int32_t a, int32_t b, bool) { return source.CompareRows(col, a, b); });
}

int32_t TZvGridRows::VisIndexOf(int32_t dataRow) const {
    auto it = std::find(FVisRows.begin(), FVisRows.end(), dataRow);
    return it == FVisRows.end() ? -1 : static_cast<int32_t>(it - FVisRows.begin());
}

bool TZvGridRows::IsSelected(int32_t dataRow) const {
    return std::binary_search(FSelection.begin(), FSelection.end(), dataRow);
}

void TZvGridRows::ToggleRow(int32_t dataRow) {
    auto it = std::lower_bound(FSelection.begin(), FSelection.end(), dataRow);
    if (it != FSelection.end() && *it == dataRow)
        FSelection.erase(it);
    else
        FSelection.insert(it, dataRow);
}

void TZvGridRows::ToggleRange(int32_t from, int32_t to) {
    if (FVisRows.empty()) return;
    if (from > to) std::swap(from, to);
    from = std::clamp<int32_t>(from, 0, static_cast<int32_t>(FVisRows.size()) - 1);
    to = std::clamp<int32_t>(to, 0, static_cast<int32_t>(FVisRows.size()) - 1);
    std::vector<int32_t> range(FVisRows.begin() + from, FVisRows.begin() + to + 1);
    std::sort(range.begin(), range.end());
    std::vector<int32_t> merged;
    merged.reserve(FSelection.size() + range.size());
    std::set_symmetric_difference(FSelection.begin(), FSelection.end(), range.begin(), range.end(),
                                  std::back_inserter(merged));
    FSelection = std::move(merged);
}

void TZvGridRows::SetSelection(std::vector<int32_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    FSelection = std::move(rows);
}

void TZvGridRows::SelectAllVisible() { SetSelection(FVisRows); }

std::vector<int32_t> TZvGridRows::SelectedDataRows(int32_t current) const {
    std::vector<int32_t> rows = FSelection;
    if (current < 0) return rows;
    auto it = std::lower_bound(rows.begin(), rows.end(), current);
    if (it == rows.end() || *it != current) rows.insert(it, current);
    return rows;
}

bool TZvGridRows::CanMoveRowKind(TRowMoveKind kind, int32_t currentVisIndex, bool canMoveDataRow, bool sorted) const {
    if (!canMoveDataRow || sorted || static_cast<int32_t>(FVisRows.size()) != FRowCount) return false;
    if (currentVisIndex < 0 || currentVisIndex >= FRowCount) return false;
    return kind == TRowMoveKind::rmkDown ? currentVisIndex < FRowCount - 1 : currentVisIndex > 0;
}

QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case '"': out += QStringLiteral("&quot;"); break;
            case '&': out += QStringLiteral("&amp;"); break;
            case '<': out += QStringLiteral("&lt;"); break;
            case '>': out += QStringLiteral("&gt;"); break;
            default: out += c;
        }
    }
    return out;
}

QString SelectionAsText(const QStringList& captions, const std::vector<QStringList>& columns, bool header) {
    std::vector<QStringList> texts;
    texts.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        QStringList list;
        if (header) list << QLatin1Char('[') + captions.value(static_cast<qsizetype>(c)) + QLatin1Char(']');
        list << columns[c];
        texts.push_back(std::move(list));
    }
    std::vector<qsizetype> widths;
    qsizetype lines = 0;
    for (const QStringList& list : texts) {
        qsizetype longest = 0;
        for (const QString& t : list) longest = std::max(longest, t.size());
        widths.push_back(longest / 8);
        lines = std::max(lines, list.size());
    }
    QString out;
    for (qsizetype l = 0; l < lines; ++l) {
        if (l > 0) out += QStringLiteral("\r\n");
        for (size_t c = 0; c < texts.size(); ++c) {
            const QString t = texts[c].value(l);
            out += t;
            if (c + 1 < texts.size()) out += QString(widths[c] - t.size() / 8 + 1, QLatin1Char('\t'));
        }
    }
    return out;
}

QString SelectionAsHtml(const QStringList& captions, const std::vector<QStringList>& columns, bool header) {
    QString out = QStringLiteral("<table>");
    if (header) {
        out += QStringLiteral("<thead><tr>");
        for (size_t c = 0; c < columns.size(); ++c)
            out += QStringLiteral("<th>") + HtmlEscape(captions.value(static_cast<qsizetype>(c))) +
                   QStringLiteral("</th>");
        out += QStringLiteral("</tr></thead>");
    }
    out += QStringLiteral("<tbody>");
    const qsizetype rows = columns.empty() ? 0 : columns.front().size();
    for (qsizetype r = 0; r < rows; ++r) {
        out += QStringLiteral("<tr>");
        for (const QStringList& col : columns)
            out += QStringLiteral("<td>") + HtmlEscape(col.value(r)) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>");
    }
    out += QStringLiteral("</tbody></table>");
    return out;
}

std::optional<std::vector<int32_t>> FlexibleWidths(const std::vector<int32_t>& widths,
                                                   const std::vector<bool>& flexible, int32_t clientWidth,
                                                   int32_t lineWidth) {
    int64_t spare = clientWidth;
    int n = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        spare -= widths[i] + lineWidth;
        if (flexible[i]) ++n;
    }
    if (spare <= 0 || n == 0) return std::nullopt;
    std::vector<int32_t> out = widths;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (!flexible[i]) continue;
        const int64_t share = spare / n;
        out[i] = static_cast<int32_t>(widths[i] + share);
        --n;
        spare -= share;
    }
    return out;
}

QRect FilterPanelRect(const QRect& headerCell, int32_t lineWidth, int32_t panelHeight, int32_t borderWidth,
                      bool headerShown) {
    const int32_t bottom = headerCell.y() + headerCell.height();
    const int32_t top = std::max(bottom + lineWidth - panelHeight, -borderWidth);
    if (headerShown) return QRect(headerCell.x() - 1, top, std::max(headerCell.width() + 2, 60), panelHeight);
    const int32_t right = headerCell.x() + headerCell.width() + borderWidth;
    return QRect(right - 60, top, 60, panelHeight);
}

}  // namespace kiv
