// The form-level grid: a grid control that keeps no cell data and hands every cell decision to
// the event handlers a form sets (drawing, edit text, edit style, selection, moves, sizing and
// the edit buttons). An unassigned handler leaves the grid's own behaviour.
#pragma once

#include <QPointer>
#include <functional>

#include "rtl/gui/grids/GridsKx.h"

namespace kiv {

// Only pointers to these two types appear in this header, so their names are enough.
class TPickListViewer;
class TPopupGrid;

// The class adds only the handlers and the popup pointer; counts, sizes and options come from the
// base class and its model, and the using lines republish their accessors. An event holds one
// std::function, so assigning a second handler replaces the first and assigning nullptr removes
// it. Sender is the grid itself, which lets one function serve several grids.
class TGrid : public TGenericGrid {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(bool DefaultDrawing READ DefaultDrawing WRITE SetDefaultDrawing)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)
    Q_PROPERTY(bool SmartArrows READ SmartArrows WRITE SetSmartArrows)
    Q_PROPERTY(int VisibleColCount READ VisibleColCount)
    Q_PROPERTY(int VisibleRowCount READ VisibleRowCount)

public:
    using TNotifyEvent = std::function<void(TGrid* Sender)>;
    using TMovedEvent = std::function<void(TGrid* Sender, int FromIndex, int ToIndex)>;
    using TDrawCellEvent = std::function<void(TGrid* Sender, int Col, int Row, QRect Rect, TGridDrawState State)>;
    using TGetEditEvent = std::function<void(TGrid* Sender, int ACol, int ARow, QString& Value)>;
    using TSelectCellEvent = std::function<void(TGrid* Sender, int Col, int Row, bool& CanSelect)>;
    using TSetEditEvent = std::function<void(TGrid* Sender, int ACol, int ARow, const QString& Value)>;
    using TCanEditEvent = std::function<void(TGrid* Sender, int ACol, int ARow, bool& CanEdit)>;
    using TGetEditStyleEvent = std::function<void(TGrid* Sender, int ACol, int ARow, TEditStyle& Style)>;
    using TChangingColWidthEvent = std::function<void(TGrid* Sender, int ACol, int NewWidth)>;
    using TGetPickListViewerEvent = std::function<void(TGrid* Sender, int ACol, int ARow, TPickListViewer*& Viewer)>;
    using TPickListClickEvent = std::function<void(TGrid* Sender, int ItemIndex)>;
    using TCreateInplaceEditorEvent = std::function<void(TGrid* Sender, TInplaceEdit* Editor)>;

    explicit TGrid(QWidget* AOwner = nullptr);
    // A form file keeps the default row height only when it was set explicitly.
    bool IsDefaultRowHeightStored() const { return Model().CustomDefaultRowHeight(); }

    using TGenericGrid::ColCount;
    using TGenericGrid::DefaultColWidth;
    using TGenericGrid::DefaultDrawing;
    using TGenericGrid::DefaultRowHeight;
    using TGenericGrid::FixedCols;
    using TGenericGrid::FixedRows;
    using TGenericGrid::GetColWidths;
    using TGenericGrid::GetRowHeights;
    using TGenericGrid::GetTabStops;
    using TGenericGrid::GridLineWidth;
    using TGenericGrid::Options;
    using TGenericGrid::RowCount;
    using TGenericGrid::SetColCount;
    using TGenericGrid::SetColWidths;
    using TGenericGrid::SetDefaultColWidth;
    using TGenericGrid::SetDefaultDrawing;
    using TGenericGrid::SetDefaultRowHeight;
    using TGenericGrid::SetFixedCols;
    using TGenericGrid::SetFixedRows;
    using TGenericGrid::SetGridLineWidth;
    using TGenericGrid::SetOptions;
    using TGenericGrid::SetRowCount;
    using TGenericGrid::SetRowHeights;

    // --- Events, in declaration order
    TMovedEvent OnColumnMoved;
    // The grid holds no cell text, so the handler has to move its own rows to match the new order.
    TMovedEvent OnRowMoved;
    // Without a handler DrawCell paints nothing, since there is no text here to fall back on.
    TDrawCellEvent OnDrawCell;
    // Value arrives as an empty string, and an untouched one is returned as the mask.
    TGetEditEvent OnGetEditMask;
    // Same signature as the mask event, so the two are told apart only by the member they are
    // assigned to.
    TGetEditEvent OnGetEditText;
    // CanSelect arrives true; setting it to false refuses the cell.
    TSelectCellEvent OnSelectCell;
    // Carries no coordinates, only the grid whose cell was selected.
    TNotifyEvent OnSelectedCell;
    // Fires after the base class has done its own work for the scroll.
    TNotifyEvent OnTopLeftChanged;
    TNotifyEvent OnEditButtonClick;
    // Raised for the state ebsTopDown, while ebsBottomDown raises the next event; other states
    // raise neither.
    TNotifyEvent OnSpinButtonUpClick;
    TNotifyEvent OnSpinButtonDownClick;
    // The only way edited text leaves this class: with no handler SetEditText drops it.
    TSetEditEvent OnSetEditText;
    // CanEdit arrives false, and a set handler replaces the base class's decision instead of
    // adding to it.
    TCanEditEvent OnCanEditText;
    // Style arrives as esSimple, which also holds for cells the handler ignores.
    TGetEditStyleEvent OnGetEditStyle;
    // Viewer is a reference to a pointer that arrives null. TGrid hands the result on without
    // storing it.
    TGetPickListViewerEvent OnGetPickListViewer;
    TPickListClickEvent OnPickListClick;
    TChangingColWidthEvent OnChangingColWidth;
    // Runs for each editor that CreateEditor makes, before that editor is returned to the caller.
    TCreateInplaceEditorEvent OnCreateInplaceEditor;

    // The handlers of the grid's operations, callable as a form's code calls them.
    bool CanEditShow() override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    QString GetEditText(int32_t ACol, int32_t ARow) override;
    void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
    QString GetEditMask(int32_t ACol, int32_t ARow) override;
    TEditStyle GetEditStyle(int32_t ACol, int32_t ARow) override;
    void EditButtonClick() override;
    void SpinButtonClick(TEditButtonState State) override;
    void UserChangingColWidth(int32_t ACol, int32_t& NewWidth) override;
    virtual TPickListViewer* GetPickListViewer(int32_t ACol, int32_t ARow);
    virtual void PickListClick(int32_t ItemIndex);
    // Drops down the current cell's value list (Ch null: by the button or Alt+Down).
    void DropDownPickList(QChar Ch) override;
    // Null as long as no popup grid is held.
    TPopupGrid* PopupGrid() const;
    // Key is passed by reference so that a used key can be set to 0 for the caller.
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;

protected:
    TInplaceEdit* CreateEditor() override;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void SelectedCell() override;
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void RowMoved(int32_t FromIndex, int32_t ToIndex) override;
    void TopLeftChanged() override;

private:
    // A QPointer turns null by itself when the popup is destroyed elsewhere, so PopupGrid() cannot
    // return a dangling address.
    QPointer<TPopupGrid> FPopupGrid;
    // The Options property is declared as int, so this pair carries the flag set across as its
    // numeric value.
    int OptionsValue() const { return Options(); }
    void SetOptionsValue(int v) { SetOptions(static_cast<TGridOptions>(v)); }
};

}  // namespace kiv
