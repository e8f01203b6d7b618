// The client request inspector on screen: a toolbar, the grid of the shown requests with its two
// header rows and its footer of totals, the grid's pop-up, the find panel and the floating panel
// of the registry's settings. The requests, their texts, filters and order are the model's
// (rq_inspector_core); this frame draws them and turns the user's keys and clicks into its calls.
#pragma once

#include <QFrame>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/inputs/NumEdit.h"
#include "rtl/inspect/rq_inspector_core.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;

namespace kiv {

class TDockablePanel;
class TFindPanel;
class TRequestInspectorFrame;

// The drawing and searching the inspectors' grids share.
// Single line, vertically centred, with an end ellipsis.
void DrawLine(QPainter& p, const QRect& r, const QString& text, int align);
// The sort mark in the 8 pixels at the right of the text rectangle, 4 to 12 pixels below its top.
void DrawSortMark(QPainter& p, const QRect& text, bool up, const QColor& light, const QColor& shadow);
// The small maroon arrow of a selected row in the mark column.
void DrawMarkArrow(QPainter& p, const QRect& cell);
// The text occurs in the cell (as a whole word when asked).
bool TextMatches(const QString& cell, const QString& wanted, bool matchCase, bool wholeWord);
// The node's name and id from the tree's cache, with its image; false when the cache lacks it.
bool CachedNode(ITreeManipulator* tree, double id, QString& text, int32_t& image);
// The node's details from the tree's cache, else asked with no options (which may ask the server).
bool FetchNodeInfo(ITreeManipulator* tree, double id, TKivNodeInfo& info);
// Opens the designer of the form (types 11, 24) or report (15) that info describes, and with
// scripts also of the script library (47, 48), at its data source. Another type, or a module the
// kernel cannot give (its error), ends the command with nothing done.
void LocateDatasource(IKivoraKernel* kernel, const TKivNodeInfo& info, int32_t datasource, bool scripts);
// An inspector's toolbar item (its caption the hint, its picture from the image list) and its
// pop-up item (a picture only for an index not negative), named for the tests.
QAction* AddToolbarItem(QToolBar* toolbar, const char* name, const char* caption, QObject* images, int image);
QAction* AddPopupItem(QMenu* menu, const char* name, const char* caption, QObject* images, int image = -1);
// An inspector's toolbar: fixed in place, pictures only.
QToolBar* NewInspectorToolbar(QWidget* owner);

// The parameters window: the error box with the info icon, the caption as instruction and the text
// as unfolded details in "Courier New", modal over owner. The first box of the process is centred
// on owner, each later one opens where the one before was closed and at least as large.
void AlertDebugMemo(QWidget* owner, const QString& caption, const QString& content, const QString& text);

// What an inspector's grid hands on to the frame that holds it.
class TInspectorGridHost {
public:
    virtual void gridDrawCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) = 0;
    // The tool tip over a cell; empty for none.
    virtual QString GridHint(int32_t gridCol, int32_t gridRow) const = 0;
    // The footer's text under a grid column from 1 on.
    virtual QString FooterText(int32_t gridCol) const = 0;
    virtual void gridKeyDown(platform::TVirtualKey key, platform::TShiftState shift) = 0;
    virtual void gridKeyUp(platform::TVirtualKey key, platform::TShiftState shift) = 0;
    virtual void gridMouseDown(int32_t col, int32_t row, int32_t rowBefore, platform::TShiftState shift) = 0;
    // The left button went up after a press on a header row.
    virtual void gridMouseUp(int32_t col, int32_t row, platform::TShiftState shift) = 0;
    virtual void gridDblClick(int32_t col, int32_t row) = 0;
    virtual void gridColumnMoved(int32_t fromIndex, int32_t toIndex) = 0;
    // The user gave a grid column from 1 on a new width.
    virtual void gridColumnResized(int32_t gridCol, int32_t width) = 0;
    virtual void gridPopup(const QPoint& globalPos) = 0;
    // The start of a keyboard range is forgotten (the grid took or lost the focus).
    virtual void gridAnchorReset() = 0;

protected:
    ~TInspectorGridHost() = default;
};

// The grid of an inspector: column 0 marks the selected rows, the others show the host's columns;
// a footer strip of totals lies under the cells, outside the area they scroll in. Every event
// goes on to the host.
class TInspectorGrid : public TGrid {
    Q_OBJECT

public:
    TInspectorGrid(QWidget* owner, TInspectorGridHost* host);

    // The area of the cells: the grid's own without the footer strip.
    QRect GetClientRect() const;
    // The footer strip, in the grid's coordinates.
    QRect FooterRect() const;
    void DrawFooter(QPainter& canvas);
    void InvalidateFooter();
    // The widget that shows the footer strip.
    QWidget* Footer() const { return footer_; }
    // The column-action mark: a column was resized or moved during the press.
    bool ColumnActionMark() const { return columnAction_; }
    // Set while the frame writes the widths from its table, which is no user's resizing.
    bool settingWidths_ = false;

protected:
    int32_t GetHomeCol() override { return 1; }
    void GetSelectableArea(TGridRect& Area) override;
    void TopLeftChanged() override;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void ResizeCol(int32_t Index, int32_t OldSize, int32_t NewSize) override;
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void ColWidthsChanged() override;
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PlaceFooter();
    TInspectorGridHost* host_;
    QWidget* footer_;
    bool columnAction_ = false;
    int32_t pressedRow_ = -1;
};

// The client inspector's grid: columns 1 to 18 show the columns in the frame's order under two
// header rows.
class TRqGrid final : public TInspectorGrid {
    Q_OBJECT

public:
    explicit TRqGrid(TRequestInspectorFrame* owner);

    TRequestInspectorFrame* form;
    // One footer text per column value.
    std::array<QString, kInspectingColumnCount> GRID_FOOTER;

    // The header spans: the mark column and the columns other than the times over both header
    // rows, the client and the server times each united over three grid columns in the first.
    void GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info) override;
};

// Esc is a find control's own key, not the window's: true (the event accepted) for Esc's shortcut
// override, which the control then takes as a key press.
bool TakesEscapeOverride(QEvent* event);

// A numeric field of the frame: Enter runs onOk (else the frame's search), Esc runs onCancel
// (else the grid takes the focus).
class TFindTextEdit final : public TNumEdit {
    Q_OBJECT

public:
    explicit TFindTextEdit(TRequestInspectorFrame* owner, QWidget* parent);
    TRequestInspectorFrame* form;
    std::function<void()> onOk;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

class TRequestInspectorFrame : public QFrame, public TInspectorGridHost {
    Q_OBJECT

public:
    // kernel: the kernel the inspector reads the session from (nil: the requests of files only).
    explicit TRequestInspectorFrame(QWidget* owner, ComPtr<IKivoraKernel> kernel = QuorvelKernel);
    ~TRequestInspectorFrame() override;

    // The requests, the lists, the selection, the filters and the order.
    TRequestInspectorModel model;
    ComPtr<ITreeManipulator> treeManipulator;
    QObject* smallImages = nullptr;
    QObject* largeImages = nullptr;

    TRqGrid* grid;
    QToolBar* Toolbar;
    QAction *OpenButton, *SaveButton, *RefreshButton, *ClearButton, *DataFilterButton, *EmptyTimeFilter, *FilterButton,
        *CancelFilterButton, *SqlConsoleButton, *RunFilterNodeButton, *ParamsButton, *SSRequestsButton,
        *InspectingCountButton, *HelpButton;
    QMenu* PopupMenu;
    QAction *miGoto, *miGotoDatasource, *miFind, *miGotoNode, *ShowMetadataButton, *FilterTBX, *CancelFilterTBX,
        *miCopy, *miSelectAll, *miDeselect, *CancelSortTBX, *miFilterParams;
    QTimer* Timer;
    TDockablePanel* PanelInspectingCount;
    QPointer<TDockablePanel> filterPanel;  // the column filter's floating panel, made at its first use
    TFindTextEdit* edInspectingCount;
    TFindTextEdit* edMemLimit;
    QCheckBox* cbAllRqAllParams;
    QPushButton* OkInspectingCountButton;
    QPushButton* CancelInspectingCountButton;
    TFindPanel* findPanel;

    // The column value of each grid column from 1 on.
    std::vector<TInspectingColumn> columnsOrder;
    int32_t lastGridRow = -1;

    // Hosts that embed the frame: no Open, Clear, settings or Help.
    void InitAsSlaveFrame();
    void SetRequestFilter(TRequestFilter filter);
    // Refreshes from the session (nothing in file mode), then shows the grid.
    void UpdateData(TUpdateInfo* uinf = nullptr, bool softUpdate = false);
    void ClearData();
    // Loads a request file into this frame; the reader's error is raised.
    void LoadFromFile(const std::string& fileName);
    // Shows the file the model has just loaded: the file mode's commands, the caption, the rows
    // with the first data cell current, the footer.
    void FileLoaded();
    void UpdateGrid();
    void UpdateStatusBar();
    // The command states after a change of the list, the selection, the filter or the mode.
    void UpdateCommands();

    TInspectingColumn GridColToInspecting(int32_t gridCol) const;
    // The grid column that shows the column value.
    int32_t InspectingToGridCol(TInspectingColumn column) const;
    // The request of a data row; nil for a row that holds none.
    const TInspecting* RowItem(int32_t gridRow) const;
    bool IsSelected(int32_t gridRow, bool orAll) const;
    void ToggleSelect(int32_t gridRow);
    void SelectAll();
    void miDeselectClick();
    // The widths of the frame's copy when it has one, else of the table live frames share.
    int32_t GetGridColWidth(TInspectingColumn column) const;
    void SetGridColWidth(TInspectingColumn column, int32_t width);

    // The text a cell shows: the node's name and id from the tree's cache for Форма and Узел when
    // it has them, else the request's text of the column.
    QString CellText(int32_t gridCol, int32_t gridRow) const;
    // The tool tip over a cell; empty for none.
    QString GridHint(int32_t gridCol, int32_t gridRow) const override;
    void gridDrawCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) override;
    QString FooterText(int32_t gridCol) const override;

    // Key and mouse handling the grid hands on.
    void gridKeyDown(platform::TVirtualKey key, platform::TShiftState shift) override;
    void gridKeyUp(platform::TVirtualKey key, platform::TShiftState shift) override;
    void gridMouseDown(int32_t col, int32_t row, int32_t rowBefore, platform::TShiftState shift) override;
    void gridMouseUp(int32_t col, int32_t row, platform::TShiftState shift) override;
    void gridDblClick(int32_t col, int32_t row) override;
    // A column of the grid moved from one place to another.
    void gridColumnMoved(int32_t fromIndex, int32_t toIndex) override;
    void gridColumnResized(int32_t gridCol, int32_t width) override;
    void gridPopup(const QPoint& globalPos) override;
    void gridAnchorReset() override { lastGridRow = -1; }

    void ShowFind();
    void FindDialogFind();
    // The plain text and the HTML fragment of the rows to copy.
    void GetRangeText(std::string& html, std::string& text) const;
    void miCopyClick();

    // Toolbar commands.
    void OpenButtonClick();
    void SaveButtonClick();
    void FilterButtonClick();
    void RefreshButtonClick();
    void ClearButtonClick();
    void DataFilterButtonClick();
    void EmptyTimeFilterClick();
    void CancelFilterButtonClick();
    void CancelSortTBXClick();
    void InspectingCountButtonClick();
    void OkInspectingCountButtonClick();
    void CancelInspectingCountButtonClick();
    void cbAllRqAllParamsClick();
    // Commands on the request of the current row.
    void ParamsButtonClick();
    void SqlConsoleButtonClick();
    // Runs the data request again: the "forms" module writes a data form for its table or search
    // with the request's returned fields and parameter values and launches it.
    void RunFilterNodeButtonClick();
    void SSRequestsButtonClick();
    void miGotoClick();
    void miGotoDatasourceClick();
    void miGotoNodeClick();
    void ShowMetadataButtonClick();
    void HelpButtonClick();
    void PopupMenuPopup();
    // The last node picked by "Найти узел", where its picker opens next.
    double lastNodeID = 0;
    // The folder of the help pages (beside the program) and how a page is opened with its fragment.
    QString helpFolder;
    std::function<bool(const std::string& path, const std::string& fragment)> OpenHelpPage;
    std::function<void(const QString& text)> ShowHelpMessage;
    // Asks whether a request read from a file (perhaps of another machine) may go to the server,
    // showing its parameters (their caption and text); true to go on.
    std::function<bool(const QString& caption, const QString& text)> ConfirmFileRun;
    // The states of the commands on the current row's request (see rq_commands).
    void UpdateRequestCommands();
    // The timer's work, every 250 ms.
    void TimerTimer();

    // The request of the current grid row made current in the grid after the model moved it.
    void ShowCurrent(bool scroll = true);

signals:
    // The caption changed (a refresh, a file load).
    void CaptionChanged(const QString& caption);

private:
    void SyncCurrent();
    // Warns when the node content a 31 or 506 carried differs from the node's stored one; a read
    // error is shown in the error box.
    void CheckStoredContent(const TInspecting& r, double node);
    void ApplyCommandVisibility();
    // The "forms" module writes and launches data forms (asked once).
    bool RunModulesAnswer();
    std::optional<bool> runModules_;
    void ChangeCaption();
    bool slave_ = false;
    bool findSucceeded_ = false;
};

}  // namespace kiv
