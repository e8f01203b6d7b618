// The runtime library's grid control: a rectangle of cells with fixed header rows and columns,
// a scrolled data part, a current cell and a rectangular selection. It keeps no cell data:
// descendants draw each cell in DrawCell. The counts, extents, united cells and collapse state
// live in the widget-free TGridModel; this widget answers the model's hooks with its own
// overridable operations, paints, and carries the scroll bars.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/KeyCodes.h"
#include "platform/ui/XorLines.h"
#include "rtl/gui/grids/GridModel.h"

class QPainter;
class QTimer;

namespace kiv {

namespace platform {
class TImageList;
}  // namespace platform

class TTaggedReader;
class TTaggedWriter;
class TInplaceEdit;
class TPickListViewer;
class TWheelUnderMouseEvent;

// Items of the grid's extent properties in a form file: each holds one 32-bit integer per
// column (row), the effective widths (heights).
inline constexpr uint8_t TagGridColWidths = 1;
inline constexpr uint8_t TagGridRowHeights = 2;

class TGenericGrid : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(int PopupMenuLayout READ PopupMenuLayoutValue WRITE SetPopupMenuLayoutValue)

public:
    using TDrawBottomEvent = std::function<void(QPainter& Canvas, const QRect& Rect)>;
    enum class TBorderStyle : uint8_t { bsNone, bsSingle };

    explicit TGenericGrid(QWidget* AOwner = nullptr);
    ~TGenericGrid() override;

    TGridModel& Model() { return *model_; }
    const TGridModel& Model() const { return *model_; }

    // --- Public properties
    int32_t Col() const { return model_->Col(); }
    int32_t Row() const { return model_->Row(); }
    void SetCol(int32_t N) { model_->SetCol(N); }
    void SetRow(int32_t N) { model_->SetRow(N); }
    int32_t LeftCol() const { return model_->LeftCol(); }
    int32_t TopRow() const { return model_->TopRow(); }
    void SetLeftCol(int32_t N) { model_->SetLeftCol(N); }
    void SetTopRow(int32_t N) { model_->SetTopRow(N); }
    TGridRect Selection() const { return model_->Selection(); }
    void SetSelection(const TGridRect& R) { model_->SetSelection(R); }
    TGridCoord TopLeft() const { return model_->TopLeft(); }
    TGridCoord Current() const { return model_->Current(); }
    int32_t GridWidth() const { return model_->GridWidth(); }
    int32_t GridHeight() const { return model_->GridHeight(); }
    int32_t VisibleColCount() const { return model_->VisibleColCount(); }
    int32_t VisibleRowCount() const { return model_->VisibleRowCount(); }
    // The painter of the paint in progress; nil outside painting.
    QPainter* Canvas() const { return canvas_; }
    int32_t ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int32_t v) { FButtonWidth = v; }
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool v);
    bool DefaultEditMenu() const { return FDefaultEditMenu; }
    void SetDefaultEditMenu(bool v) { FDefaultEditMenu = v; }
    bool RightButtonSelect() const { return FRightButtonSelect; }
    void SetRightButtonSelect(bool v) { FRightButtonSelect = v; }
    bool SmartArrows() const { return FSmartArrows; }
    void SetSmartArrows(bool v) { FSmartArrows = v; }
    const QString& IncrementalSearchWord() const { return FIncrementalSearchWord; }
    uint32_t LastIncrementalSearchTime() const { return FLastIncrementalSearchTime; }
    bool wasCollapsed() const { return mWasCollapsed; }
    const TDrawBottomEvent& OnDrawBottom() const { return FOnDrawBottom; }
    void SetOnDrawBottom(TDrawBottomEvent handler);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }
    TPopupMenuLayout PopupMenuLayout() const { return FPopupMenuLayout; }
    void SetPopupMenuLayout(TPopupMenuLayout v) { FPopupMenuLayout = v; }

    // --- Model operations
    TGridCoord MouseCoord(int32_t X, int32_t Y) const { return model_->MouseCoord(X, Y); }
    void MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const;
    QRect CellRect(int32_t ACol, int32_t ARow) const { return model_->CellRect(ACol, ARow); }
    QRect BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const {
        return model_->BoxRect(ALeft, ATop, ARight, ABottom);
    }
    void MoveCurrent(int32_t ACol, int32_t ARow, bool Show, bool MoveAnchor) {
        model_->MoveCurrent(ACol, ARow, Show, MoveAnchor);
    }
    void MoveColRow(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show) {
        model_->MoveCurrent(ACol, ARow, Show, MoveAnchor);
    }
    void FocusCell(int32_t ACol, int32_t ARow, bool AClick, bool AMoveAnchor);
    void Collapse(int32_t Col, int32_t Row, bool Value) { model_->Collapse(Col, Row, Value); }
    bool InCollapsingButtonRect(int32_t X, int32_t Y) { return model_->InCollapsingButtonRect(X, Y); }
    // The application's focus is on the grid or its editor.
    bool IsActiveControl() const;
    // ScrollBar 0 horizontal, 1 vertical, with the classic scroll codes; takes the focus first.
    void ModifyScrollBar(int32_t ScrollBar, int32_t ScrollCode, int32_t Pos);
    void InvalidateCell(int32_t ACol, int32_t ARow) { model_->InvalidateCell(ACol, ARow); }
    void InvalidateRow(int32_t ARow) { model_->InvalidateRow(ARow); }
    void InvalidateCol(int32_t ACol) { model_->InvalidateCol(ACol); }
    void InvalidateGrid() { model_->InvalidateGrid(); }

    // Form-file persistence of the extents (only while cell extents are saved): each property is
    // written when it differs from the ancestor's, or, without one, when extents are stored.
    void WriteExtentProperties(TTaggedWriter& Writer, const TGenericGrid* Ancestor) const;
    void ReadExtentProperties(TTaggedReader& Reader);

    // --- Cell buttons, feedback lines and the colours of painting
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    QColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(const QColor& c);
    QColor CalcRowHighlightColor(const QColor& BackgroundColor, TGridDrawState DrawState) const;
    void DrawEditButton(const QRect& Rect, TEditStyle Style, TEditButtonState State);
    void DrawDropDownButton(const QRect& Rect, bool Pressed);
    void DrawEllipsisButton(const QRect& Rect, bool Pressed);
    void DrawSpinButton(const QRect& Rect, TEditButtonState State);
    void DrawSizingLine(const TGridDrawInfo& DrawInfo);
    void DrawMove();
    // --- Editing
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool Value);
    virtual void ShowEditor();
    void HideEditor();
    virtual void EditCell() { SetEditorMode(true); }
    void CancelEdit();
    void InvalidateEditor();
    virtual bool ShowEditorChar(QChar Ch);
    // Opens the editor on the current cell with Viewer attached and completes the typed character
    // (from space up) from its rows; with DropDown the list drops down once. Answers false.
    bool AutoCompleteDirectoryField(TPickListViewer* Viewer, QChar Ch, bool DropDown);
    // Drops down the current cell's value list (Ch null: by the button or Alt+Down); base:
    // nothing, the grids that have lists drop them.
    virtual void DropDownPickList(QChar) {}
    void UpdateEdit(bool Force);
    // Closes the editor with its text committed. A commit that raises leaves the editor open on
    // its cell with the text, and the exception goes on.
    void HideEdit();
    void UpdateText();
    void ClearText();
    void UpdateEditingText();
    bool CanEditOrViewShow() { return FEnableSubCellTextSelection || CanEditShow(); }
    bool InternalCanEditShow();
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    int32_t InplaceCol() const { return FInplaceCol; }
    int32_t InplaceRow() const { return FInplaceRow; }
    bool UpdatingText() const { return FUpdatingText; }
    bool EditorOpenedByTyping() const { return openedByTyping_; }
    // The editor's rules of the cell: accepted characters, modification.
    virtual bool CanEditAcceptKey(QChar Key);
    virtual bool CanEditModify();
    void SetCanEditModify(bool v) { FCanEditModify = v; }
    virtual QString GetEditText(int32_t ACol, int32_t ARow);
    virtual void SetEditText(int32_t ACol, int32_t ARow, const QString& Value);
    // Receives the row chosen in a pick list attached to the editor (the viewer's ItemIndex) when
    // the editor closes; base: nothing.
    virtual void SetDirectoryRec(int32_t ACol, int32_t ARow, TPickListViewer* Viewer);
    virtual QString GetEditMask(int32_t ACol, int32_t ARow);
    virtual int32_t GetEditLimit();
    virtual void EditTextChanged(int32_t ACol, int32_t ARow, const QString& Value);
    virtual QRect InplaceEditorRect(int32_t ACol, int32_t ARow);
    bool EnableSubCellTextSelection() const { return FEnableSubCellTextSelection; }
    void SetEnableSubCellTextSelection(bool v) { FEnableSubCellTextSelection = v; }
    bool DisableEditModeByEnter = false;
    bool fMouseEditing = false;
    bool FMouseWheellChangeRow = false;
    std::function<void(TGenericGrid* Sender, TInplaceEdit* Editor)> OnShowInplaceEditor;
    std::function<void(TGenericGrid* Sender, QChar Ch, bool& Accept)> OnShowEditorChar;
    std::function<void(TGenericGrid* Sender, QString& Hint, bool& CanShow)> OnShowHint;

    // --- Keyboard and mouse, as the editor hands them back
    virtual void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift);
    // The grid's character handling (Enter opens or closes the editor); true when it took Ch.
    virtual bool KeyPress(QChar Ch);
    // Leaving the grid for another control.
    virtual void DoExit();
    bool DoMouseWheelDown();
    bool DoMouseWheelUp();
    TEditButtonState EditButtonHitTest(const QRect& Rect, QPoint Point, TEditStyle Style) const;
    TGridState GridState() const { return FGridState; }

signals:
    // The current cell was chosen as by a click.
    void Click();
    void DblClick();

public:
    // The lines of sizing and moving feedback now shown.
    const std::vector<platform::TXorLine>& FeedbackLines() const;

protected:
    // --- Properties that descendants publish
    int32_t ColCount() const { return model_->ColCount(); }
    int32_t RowCount() const { return model_->RowCount(); }
    int32_t FixedCols() const { return model_->FixedCols(); }
    int32_t FixedRows() const { return model_->FixedRows(); }
    void SetColCount(int32_t N) { model_->SetColCount(N); }
    void SetRowCount(int32_t N) { model_->SetRowCount(N); }
    void SetFixedCols(int32_t N) { model_->SetFixedCols(N); }
    void SetFixedRows(int32_t N) { model_->SetFixedRows(N); }
    int32_t DefaultColWidth() const { return model_->DefaultColWidth(); }
    int32_t DefaultRowHeight() const { return model_->DefaultRowHeight(); }
    void SetDefaultColWidth(int32_t v) { model_->SetDefaultColWidth(v); }
    void SetDefaultRowHeight(int32_t v) { model_->SetDefaultRowHeight(v); }
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool v);
    int32_t GridLineWidth() const { return model_->GridLineWidth(); }
    void SetGridLineWidth(int32_t v) { model_->SetGridLineWidth(v); }
    TGridOptions Options() const { return model_->Options(); }
    // Setting goAlwaysShowEditor opens the editor, clearing it closes it.
    void SetOptions(TGridOptions v);
    TGridModel::TScrollStyle ScrollBars() const { return model_->scrollBars; }
    void SetScrollBars(TGridModel::TScrollStyle v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    TDrawCellStyles DrawCellStyle() const { return model_->DrawCellStyle(); }
    void SetDrawCellStyle(TDrawCellStyles v) { model_->SetDrawCellStyle(v); }

    // --- Overridable operations, in slot order
    virtual bool GetCollapsed(int32_t Index);
    virtual void SetCollapsed(int32_t Index, bool Value);
    virtual bool IsCustomUnite(int32_t ACol, int32_t ARow);
    virtual bool IsCustomUniteSelect(int32_t& ACol, int32_t& ARow);
    virtual int32_t GetHomeCol();
    virtual bool IsCellSelected(int32_t ACol, int32_t ARow, const TGridRect& Selection);
    virtual bool IsFirstColumnAutoSizable();
    virtual void GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info);
    virtual bool GetTabStops(int32_t Index);
    virtual int32_t GetColWidths(int32_t Index);
    virtual int32_t GetRowHeights(int32_t Index);
    virtual void SetColWidths(int32_t Index, int32_t Value);
    virtual void SetRowHeights(int32_t Index, int32_t Value);
    virtual void ResizeCol(int32_t Index, int32_t OldSize, int32_t NewSize);
    virtual void ResizeRow(int32_t Index, int32_t OldSize, int32_t NewSize);
    virtual bool CanEditShow();
    virtual void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) = 0;
    virtual bool SelectCell(int32_t ACol, int32_t ARow);
    virtual void SelectedCell();
    virtual void FillEmptyArea(const TGridDrawInfo& DrawInfo);
    virtual void DrawCellFocusRect(const QRect& ARect);
    virtual void InvalidateRowAt(int32_t ARow);
    virtual void SelectAll();

    // --- Hooks that descendants override
    virtual bool CanCollapse(int32_t ACol, int32_t ARow);
    virtual void GetSelectableArea(TGridRect& Area);
    virtual TEditStyle GetEditStyle(int32_t ACol, int32_t ARow);
    virtual void ColumnMoved(int32_t FromIndex, int32_t ToIndex);
    virtual void RowMoved(int32_t FromIndex, int32_t ToIndex);
    virtual void SizeChanged(int32_t OldColCount, int32_t OldRowCount);
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual TInplaceEdit* CreateEditor();
    virtual bool CanGridAcceptKey(platform::TVirtualKey Key, platform::TShiftState Shift);
    virtual void EditButtonClick() {}
    virtual void SpinButtonClick(TEditButtonState) {}
    virtual void UserChangingColWidth(int32_t, int32_t&) {}
    virtual void TimedScroll(TGridScrollDirection Direction);
    virtual void DoShowHint(QString& Hint, bool& CanShow);
    // A commit that the descendant refused while handling input: the editor stays open with its
    // text; the base grid beeps.
    virtual void EditCommitRefused(const std::exception& Error);
    // The gesture timer (60 ms while range-selecting or moving); a test replaces the clock and
    // calls GestureTimerTick itself.
    virtual void StartGestureTimer();
    virtual void StopGestureTimer();
    void GestureTimerTick();
    // Starts tracking the pressed edit button: the part under the pointer is drawn pressed until
    // the left button goes up, and a release over the button clicks it. False when a spin
    // button's editor cannot open.
    virtual bool TrackEditButton(const QRect& Rect, TEditStyle Style);

    // --- Qt events
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

    // State of a mouse gesture and its feedback lines (driven by the mouse handling).
    TGridState FGridState = TGridState::gsNormal;
    int32_t FSizingIndex = 0, FSizingPos = 0, FSizingOfs = 0;
    int32_t FMoveIndex = 0, FMovePos = 0;
    TEditButtonState FEditButtonState = TEditButtonState::ebsNormal;
    bool FSaveCellExtents = true;

private:
    class TLink;
    friend class TLink;
    friend class TInplaceEdit;

    void MouseDown(QMouseEvent* e, bool dbl);
    bool WheelUnderMouse(TWheelUnderMouseEvent* e);
    void MoveAndScroll(int32_t Mouse, int32_t CellHit, bool Rows);
    void FocusCellCommitted(int32_t ACol, int32_t ARow, bool MoveAnchor);
    void LoadEditor();
    // Runs an input step; a refused commit ends it with the editor kept open.
    template <class F>
    void Guarded(F&& step);

    void PaintLines(QPainter& p, const TGridDrawInfo& info);
    void DrawAreaLines(QPainter& p, const TGridDrawInfo& info, int32_t col, int32_t row, const QRect& bounds,
                       bool fixedOptions, const QColor& on, const QColor& off);
    void DrawCells(QPainter& p, const TGridDrawInfo& info, int32_t ACol, int32_t ARow, int32_t StartX, int32_t StartY,
                   int32_t StopX, int32_t StopY, const QColor& Color, TGridDrawState IncludeDrawState,
                   const QRegion& region);
    void DrawCollapseButton(QPainter& p, const QRect& where, bool collapsed);
    void OnScrollAction(int bar, int action);
    int PopupMenuLayoutValue() const { return static_cast<int>(FPopupMenuLayout); }
    void SetPopupMenuLayoutValue(int v) { FPopupMenuLayout = static_cast<TPopupMenuLayout>(v); }

    std::unique_ptr<TGridModel> model_;  // a TLink
    platform::TXorLineOverlay* overlay_ = nullptr;
    QPainter* canvas_ = nullptr;
    // Per paint: blocks drawn already, one flag per column for the current united row and for
    // each header row.
    std::vector<uint8_t> unitedRowDrawn_;
    std::vector<std::vector<uint8_t>> headerDrawn_;

    QColor color_;
    QColor fixedColor_;
    TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
    bool FDefaultDrawing = true;
    int32_t FButtonWidth = 16;
    bool fHideSelection = false;
    bool FDefaultEditMenu = false;
    bool FRightButtonSelect = false;
    bool FSmartArrows = false;
    bool mWasCollapsed = false;
    QString FIncrementalSearchWord;
    uint32_t FLastIncrementalSearchTime = 0;
    TPopupMenuLayout FPopupMenuLayout = TPopupMenuLayout::pmlFull;
    TDrawBottomEvent FOnDrawBottom;
    int settingScrollPos_ = 0;

    bool FEditorMode = false;
    TInplaceEdit* FInplaceEdit = nullptr;
    int32_t FInplaceCol = -1, FInplaceRow = -1;
    bool FCanEditModify = true;
    bool FUpdatingText = false;
    bool FEnableSubCellTextSelection = false;
    bool openedByTyping_ = false;
    QTimer* gestureTimer_ = nullptr;
    QPoint lastMousePos_;
    const QKeyEvent* charEvent_ = nullptr;
    bool focusFromEditor_ = false;
    // The edit button being tracked (an empty rectangle when none).
    QRect trackedButton_;
    TEditStyle trackedStyle_ = TEditStyle::esSimple;
    void EndButtonTracking(QPoint releasedAt, bool released);
};

template <class F>
void TGenericGrid::Guarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        EditCommitRefused(e);
    }
}

// --- Drawing helpers for cells
void DrawGridCellImage(QPainter& Canvas, const QRect& Rect, const platform::TImageList* Images, int ImageIndex);
void DrawGridCellText(QPainter& Canvas, const QRect& Rect, const QString& Text, int Alignment);
void DrawGridCellItem(QPainter& Canvas, const QRect& Rect, const platform::TImageList* Images, int ImageIndex,
                      const QString& Text);
// Measured once, on the first call, and kept for the life of the process.
int CalculateDefaultGridRowHeight(const QFont& Font, int MinHeight);
bool PointInGridRect(int32_t Col, int32_t Row, const TGridRect& Rect);
// Each channel of the result is the integer mean of the two colours' channels.
QColor BlendColors(const QColor& C1, const QColor& C2);
// A small solid triangle pointing up or down, centred on the point.
void DrawArrow(QPainter& Canvas, QPoint Center, int Size, bool Up, const QColor& Color);

}  // namespace kiv
