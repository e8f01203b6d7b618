// The result viewer "Наработка" of one equipment record: the period and the totals above, the grid
// of result rows with the columns of a build-up form below, recalculated on request. The node
// command 2052 and the form component's action open it through ShowBuildUpViewer. What the window
// decides lives in its model (Bp_ViewerModel); the window shows the model and hands it the user's
// actions.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>

#include "modules/buildup/settings/Bp_Types.h"
#include "modules/buildup/viewer/Bp_ViewerModel.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace kiv {
class TToolDock;
}

namespace buildup {

class TMultiLineTitleGrid;

class TBpViewerForm : public QMainWindow {
    Q_OBJECT

public:
    // FormCreate: the layout, the period from 1 January to yesterday and the three result grids.
    explicit TBpViewerForm(kiv::IKivoraKernel* kernel, QWidget* owner = nullptr);
    ~TBpViewerForm() override;

    TBpViewerModel& Model() { return model_; }

    QMenu* MenuItemFile = nullptr;
    QMenu* MenuItemView = nullptr;
    QMenu* MenuItemToolbars = nullptr;
    QMenu* MenuItemWindow = nullptr;
    QMenu* MenuItemHelp = nullptr;
    // The top, bottom, left and right docks, by side.
    std::array<kiv::TToolDock*, 4> Docks{};
    QWidget* pTop = nullptr;
    QGroupBox* gbPeriod = nullptr;
    QGroupBox* gbTotals = nullptr;
    QLineEdit* meStDate = nullptr;
    QLineEdit* meEndDate = nullptr;
    QToolButton* sbStDateEdit = nullptr;
    QToolButton* sbEndDateEdit = nullptr;
    std::array<QCheckBox*, kTotalsBoxCount> cbTotals{};  // in the order of TBpTotalsBox
    QCheckBox* cbDayBeginning = nullptr;
    QWidget* pDown = nullptr;
    QAction* action_close = nullptr;
    QAction* action_bp_calculate = nullptr;
    QAction* action_about = nullptr;
    TMultiLineTitleGrid* mgMain = nullptr;
    TMultiLineTitleGrid* mgRepDetails = nullptr;
    TMultiLineTitleGrid* mgStopDetails = nullptr;
    std::array<TMultiLineTitleGrid*, 3> AGrids{};
    int16_t FTitleHeight = 0;
    int16_t FAveCharWidth = 8;
    TBpViewMode FViewMode = bvmSimple;
    kiv::ComPtr<kiv::IConfiguration> Config;
    QObject* FImages = nullptr;
    kiv::ComPtr<kiv::IToolbarManager> FToolbarManager;

    // The caption of the form, the window's configuration (kind 21) with its placement, toolbars
    // and stored options.
    void InitWindow();
    // Keeps the placement and the options in the configuration and stores it.
    void SaveOptions();
    // A calculation under the hourglass, then the grid shows its rows.
    void Calculate(bool bRefreshNeeded, IBuildupSourceHost* host);
    void action_bp_calculateExecute();
    void sbDateEditClick(TBpDateField field);
    // Leaving a date field; a bad text is reported and the field keeps the focus.
    void DateExit(TBpDateField field);
    // The user clicks a total check box.
    void TotalsBoxClick(TBpTotalsBox box, bool checked);
    // The columns and rows of the model into the main grid, its widths fitted to the texts.
    void ShowResults();
    void AutoSizeColumns();
    // The date dialog: the date in and out; true when the user chose one. Tests replace it.
    std::function<bool(double& date)> InputDate;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ReplaceGrids(QWidget* mainParent);
    void RefreshControls();
    // The fields' texts, as the user left them, into the model.
    void TakeTexts();
    // Runs a step that may abort silently on a bad date; false when it did.
    template <class F>
    bool Guarded(F&& step);
    void dgMainDrawCell(int col, int row, QRect rect, uint8_t state);
    void ApplyGrid();

    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    TBpViewerModel model_;
};

// Opens the viewer of the record recID of table tableID by the settings of node nodeID and its form
// formID (asked for when 0; nothing happens when the user cancels), with the host record's values
// (none from the tree) and the data-source path. A table or record below 1 raises BuildupError and
// shows no window. Without an open modal window the viewer is a top-level form shown beside the
// others; inside a modal one it is shown modally.
void ShowBuildUpViewer(kiv::IKivoraKernel* kernel, int32_t formID, IBuildupSourceHost* host, double nodeID,
                       double tableID, double recID, const TDataSourcePath& path);

// What the viewer is asked to show, as the replaceable shower receives it.
struct TBuildUpViewerCall {
    kiv::IKivoraKernel* Kernel = nullptr;
    int32_t FormID = 0;
    IBuildupSourceHost* Host = nullptr;
    double NodeID = 0;
    double TableID = 0;
    double RecID = 0;
    TDataSourcePath Path;
};

// Who shows the viewer: the window by default; tests of the callers put their own; an empty shower
// puts the window back. GUI thread only.
using TBuildUpViewerShower = std::function<void(const TBuildUpViewerCall& call)>;
void SetBuildUpViewerShower(TBuildUpViewerShower shower);
// The window that ShowBuildUpViewer opened last (it may have been closed since); for tests.
TBpViewerForm* LastBuildUpViewer();

}  // namespace buildup
