// The sortable grid with proportional columns: the form-level grid whose data rows are sorted by
// one or more columns through the owner's compare events (arrows in the header), whose column
// widths are proportions of the client width recomputed on every resize (some columns may keep a
// fixed width), measured from the contents; with a search delegated to the owner, a footer strip
// the owner draws and "soft" fixed columns the keyboard can enter. The owner's OnDrawCell gets the
// data row already mapped through the sort order.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/SmartGridModel.h"
#include "rtl/gui/find/find_panel.h"

namespace kiv {

class TSmartGrid : public TGrid {
    Q_OBJECT
    Q_PROPERTY(bool SoftFixColumns READ SoftFixColumns WRITE SetSoftFixColumns)

public:
    using TMouseEvent =
        std::function<void(TSmartGrid* Sender, Qt::MouseButton Button, platform::TShiftState Shift, int X, int Y)>;
    using TCompareEvent = std::function<int(TSmartGrid* grid, int row0, int row1, int col)>;
    using TCompareEventEx = std::function<int(TSmartGrid* grid, int row0, int row1, int col, bool ascent)>;
    using TMeasureColumnEvent = std::function<int(TSmartGrid* grid, int row, int col)>;
    using TFindTextEvent =
        std::function<bool(TSmartGrid* grid, int& row, int& col, const QString& text, TFindOptions options)>;
    using TDrawFooterCellEvent =
        std::function<void(TSmartGrid* Sender, int Col, int Row, QRect Rect, TGridDrawState State, QPainter& Canvas)>;
    using TCellTextGetter = std::function<QString(int row, int col)>;

    explicit TSmartGrid(QWidget* AOwner = nullptr);
    ~TSmartGrid() override;

    // --- Published
    TMouseEvent OnMouseDown;
    TCompareEvent OnCompare;
    TCompareEventEx OnCompareEx;
    TMeasureColumnEvent OnMeasureColumn;
    TFindTextEvent OnFindText;
    bool SoftFixColumns() const { return f_SoftFixColumns; }
    void SetSoftFixColumns(bool v) { f_SoftFixColumns = v; }
    const TDrawFooterCellEvent& OnDrawFooterCell() const { return _onDrawFooterCell; }
    void SetOnDrawFooterCell(TDrawFooterCellEvent handler);

    // --- Public
    std::vector<double>& ColProportions() { return f_ColWidths; }
    bool EnableUserResize = false;
    std::vector<int32_t> NoResizibleColumns;
    const TSortKeys& SortOrder() const { return f_SortOrder; }
    const std::vector<int32_t>& Sorter() const { return f_Sorter; }
    bool SortingEnabled() const { return f_enabled_sort; }
    TFindPanel* FindDialog() const { return f_FindDialog; }

    int32_t MapRow(int32_t idx) const { return MapSortedRow(f_Sorter, idx, FixedRows()); }
    void SetSorting(int32_t Column, bool Ascending);
    void DisableSorting();
    void Resort(const TSortKeys& order);
    static bool ContainsText(const QString& str, const QString& substr, TFindOptions opts) {
        return kiv::ContainsText(str, substr, opts);
    }
    // A ready search for OnFindText handlers over the getter's cell texts; on a hit row and col
    // hold the cell; otherwise the not-found alert shows.
    static bool FindTextHelper(TSmartGrid* grid, int& row, int& col, const QString& text, TFindOptions options,
                               const TCellTextGetter& getter);
    // The find panel's search (its OnFind).
    void DoFind();
    // The footer strip below the client, as painted (empty without a footer).
    QRect FooterRect() const;

    // --- Overridable operations added to the grid's, in slot order
    virtual void Normalize();
    virtual void CalcColumns();
    virtual void CalcResize(bool Unused);
    virtual void ModelChanged();

    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    void UserChangingColWidth(int32_t ACol, int32_t& Width) override;

protected:
    int32_t GetHomeCol() override;
    void GetSelectableArea(TGridRect& Area) override;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void PaintFooter();
    bool HasCompare() const { return OnCompare || OnCompareEx; }
    int CompareCells(int32_t col, int32_t a, int32_t b, bool ascending);

    TSortKeys f_SortOrder;
    std::vector<int32_t> f_Sorter;
    std::vector<double> f_ColWidths;
    bool f_enabled_sort = true;
    QPointer<TFindPanel> f_FindDialog;
    bool f_SoftFixColumns = false;
    TDrawFooterCellEvent _onDrawFooterCell;
};

}  // namespace kiv
