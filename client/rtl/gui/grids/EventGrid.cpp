/*
 * Turns the grid's virtual calls into calls of the handlers held in the public On... members, so a
 * form can shape the grid without deriving from it. A handler is tested before it is called,
 * because calling an empty std::function throws. Questions are answered through a reference
 * argument: the method sets a default, lets the handler overwrite it and returns what is left
 * there. Where the base class has work of its own, its version runs first, or takes over when this
 * class has nothing to decide.
 */
#include "rtl/gui/grids/EventGrid.h"

#include "rtl/gui/grids/PickLists.h"

namespace kiv {

TGrid::TGrid(QWidget* AOwner) : TGenericGrid(AOwner) {}

// The handler runs after the base class has made the editor. It gets the pointer by value, so it
// can set the editor up but not exchange it.
TInplaceEdit* TGrid::CreateEditor() {
    TInplaceEdit* editor = TGenericGrid::CreateEditor();
    if (OnCreateInplaceEditor) OnCreateInplaceEditor(this, editor);
    return editor;
}

bool TGrid::CanEditShow() {
    if (!OnCanEditText) return TGenericGrid::CanEditShow();
    // A handler that leaves canEdit alone keeps the editor closed, and the base class is not asked
    // at all once a handler is set.
    bool canEdit = false;
    OnCanEditText(this, Col(), Row(), canEdit);
    return canEdit;
}

void TGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TGrid::SelectCell(int32_t ACol, int32_t ARow) {
    // The default here is to allow, so a handler has to act only to refuse a cell.
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

void TGrid::SelectedCell() {
    if (OnSelectedCell) OnSelectedCell(this);
}

void TGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TGrid::RowMoved(int32_t FromIndex, int32_t ToIndex) {
    if (OnRowMoved) OnRowMoved(this, FromIndex, ToIndex);
}

QString TGrid::GetEditMask(int32_t ACol, int32_t ARow) {
    QString value;
    if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, value);
    return value;
}

QString TGrid::GetEditText(int32_t ACol, int32_t ARow) {
    QString value;
    if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
    return value;
}

void TGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
    if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

void TGrid::TopLeftChanged() {
    TGenericGrid::TopLeftChanged();
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

TEditStyle TGrid::GetEditStyle(int32_t ACol, int32_t ARow) {
    TEditStyle style = TEditStyle::esSimple;
    if (OnGetEditStyle) OnGetEditStyle(this, ACol, ARow, style);
    return style;
}

void TGrid::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

void TGrid::SpinButtonClick(TEditButtonState State) {
    if (State == TEditButtonState::ebsTopDown && OnSpinButtonUpClick) OnSpinButtonUpClick(this);
    if (State == TEditButtonState::ebsBottomDown && OnSpinButtonDownClick) OnSpinButtonDownClick(this);
}

void TGrid::UserChangingColWidth(int32_t ACol, int32_t& NewWidth) {
    if (OnChangingColWidth) OnChangingColWidth(this, ACol, NewWidth);
}

TPickListViewer* TGrid::GetPickListViewer(int32_t ACol, int32_t ARow) {
    // Stays null when no handler is set or the handler offers no viewer for the cell.
    TPickListViewer* viewer = nullptr;
    if (OnGetPickListViewer) OnGetPickListViewer(this, ACol, ARow, viewer);
    return viewer;
}

void TGrid::PickListClick(int32_t ItemIndex) {
    if (OnPickListClick) OnPickListClick(this, ItemIndex);
}

TPopupGrid* TGrid::PopupGrid() const { return FPopupGrid; }

void TGrid::DropDownPickList(QChar Ch) { DropDownPickListOf(*this, FPopupGrid, Ch); }

void TGrid::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    using namespace platform;
    if (IsDropDownKey(Key, Shift)) {
        // The caller holds Key by reference and sees 0, so the key counts as used. Returning here
        // keeps the same key press from also reaching the base class.
        Key = 0;
        DropDownPickList(QChar());
        return;
    }
    TGenericGrid::KeyDown(Key, Shift);
}

}  // namespace kiv
