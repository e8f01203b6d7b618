// The node types users create as a one-column list grid: each row a check box, the type's image
// and its title; a press on the box, a double click, Enter, Space or F2 ticks or unticks a row.
#pragma once

#include <functional>

#include "rtl/core/params/metatree_filtr.h"
#include "rtl/gui/grids/ZvGrid.h"

namespace kiv {

class TNodeTypesGrid : public TCustomZvGrid {
    Q_OBJECT

public:
    static constexpr int32_t kCheckedImage = 1071;
    static constexpr int32_t kUncheckedImage = 1070;
    // A press from this x within the column up to the image width hits the check box.
    static constexpr int kCheckBoxLeft = 3;

    explicit TNodeTypesGrid(QWidget* AOwner = nullptr);

    // Takes the kernel's images and its node types (FillNodeTypesFromIni with the two flags), one row
    // each.
    void Init(IKivoraKernel* kernel, bool creatable, bool push_trush);
    // Ticks or unticks the current row, then onChange; nothing on an empty grid.
    void ToggleCurrent();

    std::function<void(TNodeTypesGrid* Sender)> onChange;
    TNodeTypesInfo NodeTypesInfo;

    std::unique_ptr<TCustomZvGridColumn> GetColumnClass() override;
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;

private:
    void CellData(int32_t ARow, TCustomZvGridColumn::TCellData& ACellData) const;
    void ColumnMouseDown(Qt::MouseButton AButton, int X);

    ComPtr<IKivoraKernel> fKernel;
};

}  // namespace kiv
