/*
 * Fills a grid, row by row, from a fixed table of 100 characters and reports the selected one
 * through a callback on a double click. Drawing and picking both turn a cell into a table index
 * with the current column count, so the grid may be reshaped and the two still agree. Each resize
 * shares the width out among the columns again.
 */
#include "rtl/gui/dialogs/spec_sym_selector.h"

#include <cmath>

#include "platform/text/CodePages.h"
#include "rtl/gui/trees/CommonClasses.h"

namespace kiv {

namespace {

// The parts must add up to exactly 100, since the writes are not bounds-checked: 33 ASCII signs,
// 64 bytes from 0x80 to 0xBF, one extra letter after 0xAC and two at the end.
std::array<char16_t, 100> MakeSyms() {
    std::array<char16_t, 100> s{};
    size_t n = 0;
    const std::pair<char16_t, char16_t> ascii[] = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7F}};
    for (auto [from, to] : ascii)
        for (char16_t c = from; c <= to; ++c) s[n++] = c;
    for (int b = 0x80; b <= 0xBF; ++b) {
        const char byte = static_cast<char>(b);
        char16_t c = 0;
        // Byte 0x98 has no character in code page 1251, so it keeps its own number as the code, as
        // does a byte that fails to convert.
        if (platform::MultiByteToWide(1251, std::string_view(&byte, 1), &c, 1) != 1 || b == 0x98)
            c = static_cast<char16_t>(b);
        s[n++] = c;
        if (b == 0xAC) s[n++] = u'\u0412';
    }
    s[n++] = u'\u0410';
    s[n++] = u'\u0411';
    return s;
}

}  // namespace

const std::array<char16_t, 100>& SYMS() {
    static const std::array<char16_t, 100> syms = MakeSyms();
    return syms;
}

// Example: 10 pixels, 4 columns and a line of 1 give w = 2.5 and steps of 2, 3 and 2, hence widths
// 1, 2 and 1; the last column gets 10 - 7 = 3, with no line taken off.
std::vector<int> SpecSymColumnWidths(int clientWidth, int colCount, int gridLineWidth) {
    std::vector<int> widths;
    if (colCount <= 0) return widths;
    const double w = static_cast<double>(clientWidth) / colCount;
    double e = 0;
    int used = 0;
    for (int i = 0; i + 1 < colCount; ++i) {
        const int t = static_cast<int>(std::trunc(w + e));
        widths.push_back(t - gridLineWidth);
        e += w - t;
        used += t;
    }
    widths.push_back(clientWidth - used);
    return widths;
}

TSpecSymSelector::TSpecSymSelector(QWidget* AOwner) : TGrid(AOwner) {
    setObjectName(QStringLiteral("SpecSymbolGrid"));
    SetFixedCols(0);
    SetFixedRows(0);
    SetColCount(5);
    SetRowCount(20);
    SetScrollBars(TGridModel::TScrollStyle::ssVertical);
    resize(262, 200);
    setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    SetDefaultRowHeight(30);
    OnDrawCell = [this](TGrid*, int Col, int Row, QRect Rect, TGridDrawState) {
        const size_t at = static_cast<size_t>(Col + Row * ColCount());
        if (at >= SYMS().size() || !Canvas()) return;
        DrawAlignedText(*Canvas(), Rect, QString(QChar(SYMS()[at])), Qt::AlignCenter);
    };
    connect(this, &TGenericGrid::DblClick, this, &TSpecSymSelector::SelectSymbol);
}

char16_t TSpecSymSelector::SelectedSymbol() const {
    const TGridRect s = Selection();
    const size_t at = static_cast<size_t>(s.Top * ColCount() + s.Right);
    // Zero stands for a cell beyond the table, and SelectSymbol then makes no call.
    return at < SYMS().size() ? SYMS()[at] : u'\0';
}

void TSpecSymSelector::SelectSymbol() {
    if (FOnSelectSymbol && SelectedSymbol()) FOnSelectSymbol(this, SelectedSymbol());
}

void TSpecSymSelector::resizeEvent(QResizeEvent* event) {
    TGrid::resizeEvent(event);
    SpreadColumns();
}

void TSpecSymSelector::SpreadColumns() {
    const std::vector<int> widths = SpecSymColumnWidths(viewport()->width(), ColCount(), GridLineWidth());
    // In a very narrow grid a step can be smaller than the grid line, which would make the width
    // negative.
    for (size_t i = 0; i < widths.size(); ++i) SetColWidths(static_cast<int>(i), std::max(0, widths[i]));
}

}  // namespace kiv
