/*
 * Shows the node types as rows of a single flexible column and lets the user tick them. Init fills
 * NodeTypesInfo and sets the row count from it; CellData reads that list when a cell is asked for,
 * and mouse, double click and keys all end in ToggleCurrent, which flips the tick in the same
 * list. The list is public, so code that changes its length must also report the new count through
 * ModelChanged.
 */
#include "rtl/gui/nodetypes/NodeTypesGrid.h"

#include "platform/ui/ImageList.h"

namespace kiv {

using namespace platform;

TNodeTypesGrid::TNodeTypesGrid(QWidget* AOwner) : TCustomZvGrid(AOwner) {
    SetGridLineWidth(0);
    SetOptions((Options() & ~goColSizing) | goDrawFocusSelected);
    SetHideHeader(true);
    // The cast needs Add to deliver a TZvGrid::TColumn, which is the type GetColumnClass makes.
    auto* column = static_cast<TZvGrid::TColumn*>(Columns().Add());
    column->SetAlignment(Qt::AlignLeft);
    column->SetFlexible(true);
    column->OnCellData = [this](TZvGrid::TColumn*, int32_t ARow, TCustomZvGridColumn::TCellData& ACellData) {
        CellData(ARow, ACellData);
    };
    column->OnMouseDown = [this](TZvGrid::TColumn*, Qt::MouseButton AButton, TShiftState, int X, int) {
        ColumnMouseDown(AButton, X);
    };
    // The grid reports a double click only when its press was on a data row.
    connect(this, &TGenericGrid::DblClick, this, &TNodeTypesGrid::ToggleCurrent);
}

std::unique_ptr<TCustomZvGridColumn> TNodeTypesGrid::GetColumnClass() {
    return std::make_unique<TZvGrid::TColumn>(&Columns());
}

void TNodeTypesGrid::Init(IKivoraKernel* kernel, bool creatable, bool push_trush) {
    fKernel = ComPtr<IKivoraKernel>(kernel);
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    // The cast gives null for a missing list or one of another type; the grid then has no images,
    // and ColumnMouseDown hits nothing.
    SetImages(dynamic_cast<const TImageList*>(list));
    FillNodeTypesFromIni(kernel, NodeTypesInfo, creatable, push_trush);
    ModelChanged(static_cast<int32_t>(NodeTypesInfo.size()));
}

void TNodeTypesGrid::CellData(int32_t ARow, TCustomZvGridColumn::TCellData& ACellData) const {
    if (ARow < 0 || ARow >= static_cast<int32_t>(NodeTypesInfo.size())) return;
    const TNodeTypeInfoRec& rec = NodeTypesInfo[static_cast<size_t>(ARow)];
    // The check box image goes first because ColumnMouseDown looks for it at the left edge of the
    // column.
    ACellData.AddImage(rec.NodeCheck ? kCheckedImage : kUncheckedImage);
    ACellData.AddImage(rec.NodeImage);
    ACellData.Text = QString::fromStdString(rec.NodeTitle);
}

void TNodeTypesGrid::ToggleCurrent() {
    const int32_t row = DataRowIndex();
    if (row < 0 || row >= static_cast<int32_t>(NodeTypesInfo.size())) return;
    TNodeTypeInfoRec& rec = NodeTypesInfo[static_cast<size_t>(row)];
    rec.NodeCheck = !rec.NodeCheck;
    // The callback runs after the flip, so it sees the new state of the row.
    if (onChange) onChange(this);
    InvalidateGrid();
}

void TNodeTypesGrid::ColumnMouseDown(Qt::MouseButton AButton, int X) {
    // Without images no check box is drawn, so no press can hit one.
    const int boxWidth = Images() ? Images()->Width() : 0;
    // With images 16 wide, x from 3 to 15 hits the box.
    if (AButton == Qt::LeftButton && X >= kCheckBoxLeft && X < boxWidth) ToggleCurrent();
}

void TNodeTypesGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    if (Key == VK_RETURN || Key == VK_SPACE || Key == VK_F2) {
        ToggleCurrent();
        Key = 0;
        return;
    }
    TCustomZvGrid::KeyDown(Key, Shift);
}

}  // namespace kiv
