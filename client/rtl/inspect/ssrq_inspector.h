// The server-module request inspector's frame: the statements the server's modules ran for a
// scope (a request, the session, everything the server keeps) in a grid of up to twenty columns
// with a footer of counts and sums, a read-only SQL view of the current statement, sorting on
// several columns, the column filter, selection, search, copies, the details of a statement, the
// jumps to the nodes involved and the ".srql" files. The records, their query and their files are
// rq_inspector_types'; the shared drawing and the filter frame are the client inspector's.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/gui/grids/EventGrid.h"
#include "rtl/inspect/rq_filter.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/intf/design/design_intf.h"

class QAction;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

namespace kiv {

class TDockablePanel;
class TErrorMessageBox;
class TFindPanel;
class TSSRequestInspectorFrame;

using SSC = TSSInspectingColumn;

// One column of the grid: its initial width, the alignment of its data cells and whether its
// filter value is the cell text (else the sort key's number).
struct TSSColumnInfo {
    int32_t width;
    int align;  // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight
    bool text;
};
const TSSColumnInfo& SSColumnInfo(TSSInspectingColumn column);
// The columns a kind shows, grid column 1 onwards.
std::vector<TSSInspectingColumn> SSColumnSet(TSSInspectingKind kind);
// The widths every frame of the process uses, by column value.
std::array<int32_t, kSSInspectingColumnCount>& SSColumnWidths();
// The cell text of a record in a column.
std::string SSInspectingToText(TSSInspectingColumn column, const TSSInspecting& item);
// Whether a record's filter value in a column passes one filter entry.
bool SSFilterAccepts(const TInspectingFilterValue& entry, TSSInspectingColumn column, const TSSInspecting& item);

// The grid of the frame: one header row of two lines, five fixed columns, 13 columns until the
// first query fixes the set.
class TssRqGrid final : public TInspectorGrid {
    Q_OBJECT

public:
    explicit TssRqGrid(TSSRequestInspectorFrame* owner);
    TSSRequestInspectorFrame* form;
};

// The find panel's check box: Enter runs the frame's search, Escape returns the focus to the grid.
class TFindCheckbox final : public QCheckBox {
    Q_OBJECT

public:
    TFindCheckbox(TSSRequestInspectorFrame* owner, const QString& text, QWidget* parent);
    TSSRequestInspectorFrame* form;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

class TSSRequestInspectorFrame : public QFrame, public TInspectorGridHost {
    Q_OBJECT

public:
    // kernel: where the session, the components and the images come from (nil: files only).
    explicit TSSRequestInspectorFrame(QWidget* owner, ComPtr<IKivoraKernel> kernel = QuorvelKernel);
    ~TSSRequestInspectorFrame() override;

    ComPtr<IKivoraKernel> kernel;
    TSSRqArgs ssArgs;
    TSSInspectingKind ssik = TSSInspectingKind::ssikDefault;
    ComPtr<IScriptManager> scriptManager;
    ComPtr<IScriptEditor> scriptEditor;
    ComPtr<ITreeManipulator> treeManipulator;
    ComPtr<ITableFactory> tableFactory;
    QObject* images = nullptr;
    QObject* bigImages = nullptr;
    TSSInpectingList all{true};
    TSSInpectingList filteredList{false};
    TSSInpectingList* list = &all;
    std::vector<TSSInspectingColumn> columnsOrder;
    std::unordered_set<int> ssicSet;
    TSSInspectingSortList sortList;
    bool finded = false;
    double tickDateTime = 0;
    int64_t tickTime = 0;
    QPointer<TErrorMessageBox> alertBox;
    std::unordered_set<int64_t> selectedRq;
    int32_t lastGridRow = -1;
    TInspectingFilter filter;
    int64_t selChangeNo = 0;
    double lastNodeID = 0;
    std::string nameTempl;
    bool dataRqFilter = false;
    bool emptyRqFilter = false;
    int32_t prevGridRow = -1;
    QPointer<TDockablePanel> rqFilterPanel;
    QPointer<TRqFilterFrame> rqFilter;
    TRequestFilter _requestFilter;
    TFindPanel* _findPanel;
    bool _fileMode = false;
    TFindCheckbox* _cbFindInSql;
    TssRqGrid* grid;

    QToolBar* Toolbar;
    QAction *OpenButton, *SaveButton, *RefreshButton, *ClearButton, *DataFilterButton, *EmptyTimeFilter, *FilterButton,
        *CancelFilterButton, *SqlConsoleButton, *RunFilterNodeButton, *ParamsButton, *InspectingCountButton,
        *HelpButton;
    QMenu* PopupMenu;
    QAction *miGoto, *miGotoDatasource, *miFind, *miGotoNode, *ShowMetadataButton, *FilterTBX, *CancelFilterTBX,
        *miCopy, *miSelectAll, *miDeselect, *CancelSortTBX, *miParams;
    QWidget* SqlPanel;
    QSplitter* Splitter;
    QTimer* Timer;
    // The footer's texts by column value, recomputed by the timer.
    std::array<QString, kSSInspectingColumnCount> footer;

    // The server's records of a scope (none: the frame's own) shown anew; kind ssikDefault keeps
    // the column set, the selection and the filter.
    void UpdateData(const TSSRqArgs* scope = nullptr, TSSInspectingKind kind = TSSInspectingKind::ssikDefault);
    // The records of a client archive's ".srql" entry, those of the scope only.
    void UpdateFromContent(const TSSRqArgs* scope, TSSInspectingKind kind, const std::string& fileName,
                           std::span<const uint8_t> content);
    // The records of a ".srql" file; the reader's error is raised.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void ClearData();
    void SetRequestFilter(TRequestFilter value);
    void InitAsSlaveFrame();
    void UpdateGrid();

    // The cell text of a grid column for an index of the shown list; a negative column: the sql.
    std::string GetText(int32_t gridCol, int32_t index) const;
    TSSInspectingColumn GridColToInspecting(int32_t gridCol) const;
    int32_t InspectingToGridCol(TSSInspectingColumn column) const;
    // The record of a data row; nil for a row that holds none.
    const TSSInspecting* RowItem(int32_t gridRow) const;
    bool IsSelected(int32_t gridRow, bool orAll) const;
    void ToggleSelect(int32_t gridRow);
    void SelectAll();
    void miDeselectClick();
    int64_t RememberItemNo(int64_t itemNo = -1) const;
    bool IsFullAccess(IKivoraKernel* k) const;
    double TickToDateTime(int64_t tick) const;
    int64_t DateTimeToTick(double dateTime) const;

    // Sorting and filtering.
    void DoSort(int64_t itemNo, bool noScroll = false);
    void HeaderClick(int32_t gridCol, bool shift);
    void CancelSortTBXClick();
    void ApplyFilter();
    void DoFilter(int64_t itemNo);
    void ClearFilter(bool clear, int64_t itemNo);
    void GetFilterValue(TSSInspectingColumn column, const TSSInspecting& item);
    void FilterButtonClick();
    void CancelFilterButtonClick();
    TRqFilterCallbacks FilterCallbacks();
    QVariantList GetAvailableValues(int column) const;
    std::string PrepareFilterNumberValue(int column, double number) const;
    void DataFilterButtonClick();
    void EmptyTimeFilterClick();

    // The footer's texts of the selection (every row when none is selected).
    void UpdateFooter();
    void TimerTimer();

    // Drawing, the hint and the grid's events.
    void gridDrawCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) override;
    QString GridHint(int32_t gridCol, int32_t gridRow) const override;
    QString FooterText(int32_t gridCol) const override;
    void gridKeyDown(platform::TVirtualKey key, platform::TShiftState shift) override;
    void gridKeyUp(platform::TVirtualKey key, platform::TShiftState shift) override;
    void gridMouseDown(int32_t col, int32_t row, int32_t rowBefore, platform::TShiftState shift) override;
    void gridMouseUp(int32_t col, int32_t row, platform::TShiftState shift) override;
    void gridDblClick(int32_t col, int32_t row) override;
    void gridColumnMoved(int32_t fromIndex, int32_t toIndex) override;
    void gridColumnResized(int32_t gridCol, int32_t width) override;
    void gridPopup(const QPoint& globalPos) override;
    void gridAnchorReset() override { lastGridRow = -1; }
    // The SQL view and the console's state after a change of the current cell.
    void CurrentChanged();

    // The commands.
    void ShowFind();
    void FindDialogFind();
    void GetRangeText(std::string& html, std::string& text) const;
    void miCopyClick();
    // The details text of a record.
    std::string DetailsText(const TSSInspecting& item) const;
    void ParamsButtonClick();
    void AlertDebugMemo(const QString& instruction, const QString& content, const QString& expandedText);
    void miGotoClick();
    void miGotoDatasourceClick();
    void miGotoNodeClick();
    // The first record from the top whose id, in the columns of the search order, is nodeId; true
    // when one became current.
    bool FindNodeRow(double nodeId);
    void ShowMetadataButtonClick();
    void SqlConsoleButtonClick();
    void PopupMenuPopup();
    void ClearButtonClick();
    void OpenButtonClick();
    void SaveButtonClick();
    void RefreshButtonClick();

signals:
    void CaptionChanged(const QString& caption);

private:
    void SetCaption(const QString& caption);
    void NewColumnSet(TSSInspectingKind kind);
    // A new scope and its kind become the frame's; none keeps the frame's (ssikDefault).
    TSSInspectingKind TakeScope(const TSSRqArgs* scope, TSSInspectingKind kind);
    void ShowFailure(const std::exception& e);
    std::string NodeText(double id) const;
    bool slave_ = false;
    int64_t footerChangeNo_ = -1;  // the change the footer shows
};

}  // namespace kiv
