// A grid of the 100 special characters a user picks by double-clicking.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "rtl/gui/grids/EventGrid.h"

namespace kiv {

// The characters in their order: ASCII punctuation, the upper half of the Windows Cyrillic code
// page's first symbol rows (with U+0412 after the byte 0xAC), then U+0410 and U+0411.
const std::array<char16_t, 100>& SYMS();

// The widths of the columns sharing the client width, the rounding error carried from one column
// to the next; the last column takes what is left.
std::vector<int> SpecSymColumnWidths(int clientWidth, int colCount, int gridLineWidth);

class TSpecSymSelector : public TGrid {
    Q_OBJECT

public:
    using TSelectSymEvent = std::function<void(QObject* Sender, char16_t sym)>;

    explicit TSpecSymSelector(QWidget* AOwner = nullptr);
    TSelectSymEvent FOnSelectSymbol;
    // The symbol of the selection's top row and right column; what a double click picks.
    char16_t SelectedSymbol() const;
    void SelectSymbol();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SpreadColumns();
};

}  // namespace kiv
