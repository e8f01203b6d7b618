// The column filter of the request inspectors: a three-column grid ("Столбец", "Условие",
// "Значение") with one row per column that has a condition. The frame knows nothing of requests:
// its host hands it the filter entries to edit in place and the callbacks that give captions,
// current and available values and number texts, and that apply or stop the filter. Editing alone
// changes nothing in the host's rows; "Применить" does.
#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/gui/grids/PickLists.h"
#include "rtl/inspect/rq_inspector_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QMenu;
class QPushButton;

namespace kiv {

namespace platform {
class TImageList;
}

class TDockablePanel;
class TGrid;
class TRequestInspectorModel;

// The host's side of the frame, by the entry's column number.
struct TRqFilterCallbacks {
    // Fills the entry with the value of the host's current row (its dataType too).
    std::function<void(int column, TInspectingFilterValue& entry)> currentFilterValue;
    // The values offered for selection.
    std::function<QVariantList(int column)> getAvailableValues;
    std::function<void()> applyFilter;
    // Stops applying the filter; with clear also empties the entries; itemNo the request kept current.
    std::function<void(bool clear, int itemNo)> clearFilter;
    std::function<std::string(int column, double number)> prepareFilterNumberValue;
    // The number handed to the value selector.
    std::function<double(int column, double number)> getFilterNumberValue;
    std::function<std::string(int column)> getColumnCaption;
};

// The conditions a cell offers: four rows for a number column, four for a text column.
class TConditionPickList : public TPickListViewer {
    Q_OBJECT

public:
    using TPickListViewer::TPickListViewer;
    bool stringIFO = false;  // the row is a text column
    const platform::TImageList* images = nullptr;

    TInspectingFilterOp Condition(int row) const;
    // The row of a condition; -1 for one the list does not offer.
    int RowOf(TInspectingFilterOp op) const;
    int GetRowCount() override { return 4; }
    QString GetRowText(int row) override;
    void DrawRow(QPainter& canvas, int row, bool selected, const QRect& rect) override;
};

// Draws a condition at the left of the cell, 2 pixels below its top: an image of the list for
// equal, not equal, greater and less, "Сод."/"Не сод." in bold navy for contains and its negation.
void DrawFilterCondition(QPainter& canvas, const QRect& rect, TInspectingFilterOp op,
                         const platform::TImageList* images);

class TRqFilterFrame : public QWidget {
    Q_OBJECT

public:
    // The kernel's small image list and its value selector "avaluable_values" are taken; the
    // selector's lists belong to the form that holds owner.
    explicit TRqFilterFrame(QWidget* owner, IKivoraKernel* kernel = QuorvelKernel.Get());
    ~TRqFilterFrame() override;

    void SetCallbacks(TRqFilterCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    void SetFilter(PInspectingFilter value) { filter = value; }
    // Rebuilds the grid from the entries and makes that column's row current (the first row
    // when it has no condition).
    void UpdateFilter(int column);
    // Sizes the columns, once per frame.
    void UpdateColumns();
    void AddColumn(int column);
    void ApplyButtonClick();
    void DropButtonClick();
    void DeleteTBXClick();
    void ClearTBXClick();
    void PopupMenuPopup();
    // The value text of an entry: its text, or its numbers joined by "; ".
    QString GetText(int column) const;
    // The entry shown on a grid row; -1 for the empty row and the header.
    int ColumnOfRow(int row) const;

    TGrid* grid;
    QPushButton* ApplyButton;
    QPushButton* DropButton;
    QMenu* PopupMenu;
    QMenu* AddTBXSubmenuItem;
    QAction* DeleteTBX;
    QAction* ClearTBX;

    ComPtr<IKivoraKernel> kernel;
    ComPtr<IAvaluableValuesSelector> valueSelector;
    PInspectingFilter filter = nullptr;
    std::vector<int> columns;  // the entries with a condition, in column order
    std::vector<int> unused;   // the others
    bool isColumnsUpdated = false;
    const platform::TImageList* images = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TInspectingFilterValue& Entry(int column) const { return (*filter)[static_cast<size_t>(column)]; }
    bool IsText(int column) const { return Entry(column).dataType == 3; }
    TConditionPickList* ConditionList(int column);
    void DrawCell(int col, int row, const QRect& rect);
    void SetValueText(int row, const QString& value);
    void ConditionChosen(int index);
    void SelectValues();
    void SizeValueColumn();

    TRqFilterCallbacks callbacks_;
    std::unique_ptr<TConditionPickList> cndPickList;
};

// The value typed for a number entry: the parts between "," and ";" that are "null" (any case,
// taken as 0) or numbers in the user's format or with ".", each one number; 0 alone when none is.
std::vector<double> ParseFilterNumbers(const QString& text);

// The host's floating panel "Фильтр запросов" over the form of host, made on first use into panel
// (a child of host, so it goes with it): centred horizontally, its bottom at the form's middle,
// the frame filling it; shown with column's row current. Answers the frame.
TRqFilterFrame* ShowFilterPanel(QWidget* host, QPointer<TDockablePanel>& panel, PInspectingFilter filter,
                                const TRqFilterCallbacks& callbacks, int column);

// The client request inspector's panel over its model: the frame edits the model's entries, and
// "Применить" and "Сбросить" act on the model, then tell applied whether a filter is in force now.
TRqFilterFrame* ShowRequestFilterPanel(QWidget* host, QPointer<TDockablePanel>& panel, TRequestInspectorModel& model,
                                       int column, std::function<void(bool inForce)> applied);

}  // namespace kiv
