// The list grid over a row model it does not hold: the owner says how many data rows there are and
// each column produces its cells on demand. The grid adds typed columns with flexible widths,
// per-column filters, sorting by several columns from the header, a row selection kept apart from
// the cell selection, row moves through the owner, a search through the find panel, hints for
// cut-off texts and the copy of the selection as tab-aligned text and as an HTML table. The rows
// themselves live in the widget-free TZvGridRows.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ImageList.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/find/FilterPanel.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/gui/grids/ZvGridModel.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class TCustomZvGrid;
class TZvGridColumns;

class TCustomZvGridColumn {
public:
    // The content of one cell, zero-filled before each GetCellData.
    struct TCellData {
        static constexpr int32_t kOverlay = int32_t(0x80000000u);
        QString Text;
        QColor TextColor;  // invalid: the canvas colour stays
        TFontStyles TextStyle;
        bool UseTextTStyle = false;
        int32_t FImages[4] = {0, 0, 0, 0};
        int32_t FImagesCount = 0;
        // Appends the image index; its position. A cell holds at most three images.
        int AddImage(int32_t Index);
        // Appends the index marked as an overlay over the image before it.
        int AddImageOverlay(int32_t Index) { return AddImage(Index | kOverlay); }
        static bool IsOverlay(int32_t image) { return (image & kOverlay) != 0; }
        static int32_t ImageIndex(int32_t image) { return image & ~kOverlay; }
    };
    struct THintInfo {
        QString Text;
    };

    explicit TCustomZvGridColumn(TZvGridColumns* Collection);
    virtual ~TCustomZvGridColumn();

    QString Name() const { return FName; }
    // An identifier or empty, else EComponentError.
    void SetName(const QString& Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value);
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value);
    bool Flexible() const { return FFlexible; }
    void SetFlexible(bool Value);
    TFilterPanel* Filter() const { return FFilter; }
    // The collection's name path, "_" and the name.
    QString GetNamePath() const;
    TCustomZvGrid* Grid() const;
    TZvGridColumns* Collection() const { return collection_; }
    int Index() const;
    // Creates the filter panel on first use (owned by and placed on the grid), shows it with the
    // key and places the grid's filter panels.
    void ShowFilter(QChar Key);

    // --- Overridable operations, in slot order
    virtual void GetCellData(int32_t ARow, TCellData& CellData);
    virtual int CompareRows(int32_t ARow0, int32_t ARow1);
    virtual void DrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState State);
    virtual void GetCellHint(int32_t ARow, THintInfo& HintInfo);
    virtual bool CanEditText() { return false; }
    virtual void SetEditText(int32_t, const QString&) {}
    virtual void MouseMove(platform::TShiftState, int, int) {}
    virtual void MouseDown(Qt::MouseButton, platform::TShiftState, int, int) {}
    virtual void MouseUp(Qt::MouseButton, platform::TShiftState, int, int) {}
    virtual bool CanFilterRow();
    virtual bool FilterRow(int32_t ARow);
    virtual QString GetDisplayName() const { return FCaption; }

    // The default drawing: images left to right (overlays over the image before), then the text.
    void DefaultDrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState State);
    // The cell's data, zero-filled first.
    TCellData CellData(int32_t ARow);

private:
    friend class TCustomZvGrid;
    void Changed(bool header);

    QString FName;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
    int32_t FWidth = 100;
    bool FFlexible = false;
    QPointer<TFilterPanel> FFilter;
    TZvGridColumns* collection_;
};

// The grid's columns; every change applies them to the grid again.
class TZvGridColumns {
public:
    explicit TZvGridColumns(TCustomZvGrid* grid) : grid_(grid) {}
    ~TZvGridColumns();

    int Count() const { return static_cast<int>(items_.size()); }
    TCustomZvGridColumn* Items(int AIndex) const;
    // A new column of the grid's column class, appended.
    TCustomZvGridColumn* Add();
    void Delete(int AIndex);
    void Clear();
    int IndexOf(const TCustomZvGridColumn* column) const;
    void Move(int FromIndex, int ToIndex);
    TCustomZvGrid* Grid() const { return grid_; }
    QString GetNamePath() const;
    void Changed();

private:
    TCustomZvGrid* grid_;
    std::vector<std::unique_ptr<TCustomZvGridColumn>> items_;
};

class TCustomZvGrid : public TGenericGrid, private TZvRowSource {
    Q_OBJECT

public:
    struct TColumnSorting {
        TCustomZvGridColumn* Column = nullptr;
        bool Descend = false;
    };
    static constexpr int kMinFilterWidth = 60;

    explicit TCustomZvGrid(QWidget* AOwner = nullptr);
    ~TCustomZvGrid() override;

    TZvGridColumns& Columns() { return *FColumns; }
    const TZvGridRows& Rows() const { return rows_; }
    // The data row of the current grid row, -1 when the grid is empty.
    int32_t DataRowIndex() const;
    bool IsEmpty() const { return rows_.VisRows().empty(); }
    const platform::TImageList* Images() const { return FImages; }
    void SetImages(const platform::TImageList* images);
    std::vector<int32_t> SelectedDataRows() const;
    void SetSelectedDataRows(std::vector<int32_t> rows);
    const std::vector<int32_t>& VisibleDataRows() const { return rows_.VisRows(); }
    bool HideHeader() const { return FixedRows() == 0; }
    void SetHideHeader(bool Value);
    const std::vector<TColumnSorting>& SortCols() const { return FSortCols; }
    TGridOptions Options() const { return TGenericGrid::Options(); }
    void SetOptions(TGridOptions v) { TGenericGrid::SetOptions(v); }
    using TGenericGrid::ColCount;
    using TGenericGrid::FixedCols;
    using TGenericGrid::FixedRows;
    using TGenericGrid::GetColWidths;
    using TGenericGrid::GridLineWidth;
    using TGenericGrid::RowCount;
    using TGenericGrid::SelectAll;
    using TGenericGrid::SetColWidths;

    // --- Operations
    // The owner's data changed: the count is stored, selection and shown rows emptied, the rows
    // filtered and sorted again.
    void ModelChanged(int32_t ARowCount);
    void SetSorting(TCustomZvGridColumn* AColumn, bool ADescending);
    bool TrySetDataRowIndex(int32_t ARow);
    int32_t MouseToDataRowIndex(int X, int Y) const;
    void ShowFindDialog();
    TFindPanel* FindDialog() const { return FFindDialog; }
    bool CanMoveRowKind(TRowMoveKind AKind);
    void MoveRowKind(TRowMoveKind AKind);
    static bool ContainsText(const QString& AString, const QString& ASubString, TFindOptions AOptions) {
        return kiv::ContainsText(AString, ASubString, AOptions);
    }
    void CopyToClipboard();
    QString GetSelectionAsText();
    QString GetSelectionAsHtml();
    void SelectAll() override;
    // The find panel's search (its OnFind).
    void DoFind();
    // Applies the columns to the engine: count and widths.
    void UpdateColumns();
    void UpdateFlexibleColumns();
    void UpdateFiltersPositions();
    void Refilter();
    void Resort();
    // The hint over a viewport point: empty when none.
    QString HintAt(QPoint Pos, QRect* CellRect = nullptr);
    // The data row shown on a grid row, -1 outside the data rows.
    int32_t DataRowOf(int32_t ARow) const;
    // The filter edit of some column has the focus (the keyboard menu stays shut then).
    bool FilterHasFocus() const;

    // --- Overridable operations added to the grid's, in slot order
    virtual std::unique_ptr<TCustomZvGridColumn> GetColumnClass();
    virtual bool CanMoveDataRow() { return false; }
    virtual void MoveDataRow(int32_t, int32_t) {}

    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    bool KeyPress(QChar Ch) override;
    bool CanEditShow() override;
    QString GetEditText(int32_t ACol, int32_t ARow) override;
    void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
    // The user drags a border: the dragged column and those to its left keep their widths and stop
    // being flexible.
    void UserChangingColWidth(int32_t ACol, int32_t& Width) override;

protected:
    bool IsCellSelected(int32_t ACol, int32_t ARow, const TGridRect& Selection) override;
    bool IsFirstColumnAutoSizable() override { return false; }
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void SelectedCell() override;
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    void DrawHeaderCell(TCustomZvGridColumn* column, QPainter& Canvas, const QRect& ARect);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // An Alt combination types no character, as the keyboard menu takes those.
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TCustomZvGridColumn;
    friend class TZvGridColumns;
    // --- TZvRowSource
    int32_t ColumnCount() override { return FColumns->Count(); }
    int CompareRows(int32_t col, int32_t a, int32_t b) override;
    bool CanFilterRow(int32_t col) override;
    bool FilterRow(int32_t col, int32_t dataRow) override;

    void UpdateRowHeight();
    void ApplyRowCount();
    void ForgetColumn(TCustomZvGridColumn* column);
    TSortKeys SortKeys() const;
    int32_t CurrentVisIndex() const;
    void MoveToVisIndex(int32_t index);
    void MouseLeaveColumn(int32_t col);
    // The data-row columns of the engine's selection, left to right.
    std::vector<int32_t> CopiedColumns() const;
    void CopiedCells(QStringList& captions, std::vector<QStringList>& columns);

    std::unique_ptr<TZvGridColumns> FColumns;
    TZvGridRows rows_;
    const platform::TImageList* FImages = nullptr;
    TGridCoord FMDownCell{-1, -1};
    int32_t FInUpFlC = 0;
    std::vector<TColumnSorting> FSortCols;
    QPointer<TFindPanel> FFindDialog;
    int32_t FLastMMCol = -1;
    bool FFiltering = false;
    int32_t FSavedRow = -1;
    bool destroying_ = false;
    bool mDownOnData_ = false;
};

// The ready-made list grid: its columns fire events for everything a column supplies.
class TZvGrid : public TCustomZvGrid {
    Q_OBJECT
    Q_PROPERTY(bool HideHeader READ HideHeader WRITE SetHideHeader)
    Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)

public:
    class TColumn : public TCustomZvGridColumn {
    public:
        using TCustomZvGridColumn::TCustomZvGridColumn;
        std::function<void(TColumn* AColumn, int32_t ARow, TCellData& ACellData)> OnCellData;
        std::function<void(TColumn* AColumn, int32_t ARow, QPainter& ACanvas, const QRect& ARect,
                           TGridDrawState AState)>
            OnDrawCell;
        std::function<void(TColumn* AColumn, int32_t ARow, THintInfo& AHintInfo)> OnShowHint;
        std::function<int(TColumn* AColumn, int32_t ARow0, int32_t ARow1)> OnCompare;
        std::function<void(TColumn* AColumn, int32_t ARow, const QString& AValue)> OnSetText;
        std::function<void(TColumn* AColumn, platform::TShiftState AShift, int X, int Y)> OnMouseMove;
        std::function<void(TColumn* AColumn, Qt::MouseButton AButton, platform::TShiftState AShift, int X, int Y)>
            OnMouseDown;
        std::function<void(TColumn* AColumn, Qt::MouseButton AButton, platform::TShiftState AShift, int X, int Y)>
            OnMouseUp;

        void GetCellData(int32_t ARow, TCellData& CellData) override;
        int CompareRows(int32_t ARow0, int32_t ARow1) override;
        void DrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
        void GetCellHint(int32_t ARow, THintInfo& HintInfo) override;
        bool CanEditText() override { return static_cast<bool>(OnSetText); }
        void SetEditText(int32_t ARow, const QString& Value) override;
        void MouseMove(platform::TShiftState Shift, int X, int Y) override;
        void MouseDown(Qt::MouseButton Button, platform::TShiftState Shift, int X, int Y) override;
        void MouseUp(Qt::MouseButton Button, platform::TShiftState Shift, int X, int Y) override;
    };

    explicit TZvGrid(QWidget* AOwner = nullptr);
    TColumn* AddColumn() { return static_cast<TColumn*>(Columns().Add()); }
    TColumn* Column(int AIndex) { return static_cast<TColumn*>(Columns().Items(AIndex)); }
    using TGenericGrid::EditorMode;

    std::function<void(TZvGrid* Sender)> OnSelectedCell;
    std::function<void(TZvGrid* Sender, int32_t AFromIndex, int32_t AToIndex)> OnMoveDataRow;

    std::unique_ptr<TCustomZvGridColumn> GetColumnClass() override;
    bool CanMoveDataRow() override { return static_cast<bool>(OnMoveDataRow); }
    void MoveDataRow(int32_t AFromIndex, int32_t AToIndex) override;

protected:
    void SelectedCell() override;

private:
    int OptionsValue() const { return Options(); }
    void SetOptionsValue(int v) { SetOptions(static_cast<TGridOptions>(v)); }
};

}  // namespace kiv
