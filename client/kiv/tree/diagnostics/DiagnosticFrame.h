// The node-diagnostics panel of the metadata tree: the nodes that carry a datamodel or a form,
// below the tree's node or in the whole tree, are checked by the "datamodel" component and the
// "forms" module; the nodes with remarks are listed above, the remarks of the chosen one below,
// and each remark opens its object in the node's designer. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/tree/find/find_in_tree.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QCheckBox;
class QDockWidget;
class QLabel;
class QMenu;
class QPushButton;

namespace kiv {

namespace platform {
class TImageList;
}

class IDatamodelFactory;
class INodesStorage;
class TGrid;
class TRequestExecutor;
class TTreeGrid;

class TDiagnosticFrame : public QWidget {
public:
    // One row of the upper grid.
    struct TNodeInfo {
        std::string Text;
        int32_t ImageId = 0;
        double NodeId = 0;
        bool InTrash = false;
        TDiagnosticInfoDynArray Errors;  // the datamodel's remarks, then the form's
    };
    // A node with remarks, as a run collects it.
    struct TFoundedNode {
        double ID = 0;
        TDiagnosticInfoDynArray Hints;
    };

    explicit TDiagnosticFrame(QWidget* owner);
    ~TDiagnosticFrame() override;

    void Init(IKivoraKernel* kernel, IMetatreeHost* host, TRequestExecutor* requester);
    void LoadConfig();
    // Writes the topic once; later calls do nothing.
    void StoreConfig();
    // The text of the host's selected node goes into lbCurNode.
    void UpdateCurrentNode();

    // "Запустить": clears the results, runs the checks and lists the nodes with remarks. An error
    // of the server or of a check ends the run, the results cleared.
    void FindNextButtonClick();
    void ClearResults();
    // "Перейти" of the two grids.
    void NodeGridDblClick();
    void ErrorGridDblClick();
    // The selection of each grid as text, as "Копировать" puts it on the clipboard.
    QString NodeGridText() const;
    QString ErrorGridText() const;
    // A cell of the remarks grid as drawn (row 0 the header).
    QString ErrorCellText(int col, int row) const;

    const std::vector<TNodeInfo>& Rows() const { return FNodeInfos; }
    QString StatusText() const;

    TTreeGrid* FMetaTree = nullptr;
    QDockWidget* FPanel = nullptr;

    QCheckBox* chbDm;
    QCheckBox* chbFm;
    QCheckBox* StartNodeCheckBox;
    QLabel* lbCurNode;
    QPushButton* FindNextButton;
    QPushButton* ClearButton;
    TGrid* NodeGrid;
    TGrid* ErrorGrid;
    QMenu* popupMenuNode;
    QAction* miGoNode;
    QAction* miCopyNode;
    QMenu* popupMenuError;
    QAction* miGoObj;
    QAction* miCopyErr;
    QLabel* StatusTextTBXLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    bool DiagnoseNodes(bool AllNodes, std::vector<TFoundedNode>& Found, double StartID);
    bool CheckDatamodel(TDiagnosticInfoDynArray& Remarks, double NodeID, const std::string& name);
    bool CheckForm(TDiagnosticInfoDynArray& Remarks, double NodeID);
    void AddFoundNode(const TDiagnosticInfoDynArray& Remarks, double NodeID);
    const TDiagnosticInfoDynArray* ChosenRemarks() const;
    void UpdateErrorGrid();
    void UpdateButtons();
    void UpdateStatus();
    void AdjustErrorColumns(bool Reset);
    void DrawNodeRow(int row, QRect rect);
    void DrawErrorCell(int col, int row, QRect rect);
    bool GridKeyDown(TGrid* grid, int key, Qt::KeyboardModifiers modifiers);
    QString GridHint(TGrid* grid, QPoint at) const;

    IMetatreeHost* host = nullptr;
    ComPtr<IKivoraKernel> FKernel;
    TRequestExecutor* requester = nullptr;
    ComPtr<ITreeManipulator> FTreeManipulator;
    ComPtr<IConfiguration> config;
    const platform::TImageList* std_images = nullptr;
    std::vector<TNodeInfo> FNodeInfos;
    ComPtr<IKivoraSession> FSession;
    ComPtr<IDatamodelFactory> FDatamodelFactory;
    ComPtr<INodesStorage> FNodeStorage;
};

}  // namespace kiv
