// The node-search panel of the metadata tree: the criteria's controls, the results grid with its
// menu, the node list of an export file and the misspelt-word search. The tree frame and the
// select-node dialog each make one and are its host. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/tree/find/FindInTree.h"
#include "kiv/tree/find/find_in_tree.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolBar;

namespace kiv {

namespace platform {
class TImageList;
}

class TGrid;
class TKIVDateTimePiker;
class TNodeTypesGrid;
class TRequestExecutor;
class TTask;
class TTreeGrid;

class TFindInTreeFrame : public QWidget, public IFindInTree {
public:
    // One result row.
    struct TNodeInfo {
        std::string Text;
        int32_t ImageId = 0;
        double NodeId = 0;
        bool InTrash = false;
        std::vector<std::string> Errors;  // the server's hints, then misspelt words
    };

    explicit TFindInTreeFrame(QWidget* owner);
    // Stores the settings unless that was done.
    ~TFindInTreeFrame() override;

    // Once, after FMetaTree and FPanel are set.
    void Init(IKivoraKernel* kernel, IMetatreeHost* host, TRequestExecutor* requester);
    void LoadConfig();
    // Writes the topic once; later calls do nothing.
    void StoreConfig();

    // What the controls ask for now.
    TFindCriteria Criteria() const;
    void FindNextButtonClick();
    void ClearResults();
    // 0 stands for the node selected in FMetaTree; a listed node is not added again.
    void CopyToNodeGrid(double NodeID);
    // The ids of the ".pex" file's node list go into the results under a progress task.
    void LoadFromPex(const std::string& fileName);

    // The results grid's commands; each checks the selected row itself.
    void DeleteItemClick();
    void MoveUpItemClick();
    void MoveDowntemClick();
    void DockableItemClick();
    // Enables the menu's items for the selected row.
    void PopupMenuPopup();

    // IFindInTree
    void InsertNodeToGrid(double NodeID) override { CopyToNodeGrid(NodeID); }
    void RemoveNodeFromGrid(double NodeID) override;
    TNodeIDDynArray GetNodeIDs() override;
    // The frame lives as long as its host keeps it; references do not keep it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    const std::vector<TNodeInfo>& Rows() const { return FNodeInfos; }
    // The hint of a row: its path, "/", its text and, after an empty line, its errors.
    QString RowHint(int row) const;
    QString StatusText() const;

    TTreeGrid* FMetaTree = nullptr;
    QDockWidget* FPanel = nullptr;

    QComboBox* FindCombo;
    QCheckBox* searchByNameChb;
    QCheckBox* searchByContentChb;
    QCheckBox* searchStrict;
    QCheckBox* searchRegExp;
    QCheckBox* StartNodeCheckBox;
    QCheckBox* inTrash;
    QCheckBox* cbSliceNodeIds;
    QCheckBox* spellCheck;
    QPushButton* FindNextButton;
    QPushButton* ClearButton;
    QPushButton* closeButton;
    QCheckBox* SizeCheckBox;
    QWidget* SizePanel;
    QComboBox* SizeComboBox;
    QLineEdit* SizeEdit;
    QCheckBox* DateCheckBox;
    QWidget* DatePanel;
    QCheckBox* CreationDate;
    QCheckBox* ModificationDate;
    QCheckBox* AttrModificationDate;
    QRadioButton* LastDayRadio;
    QSpinBox* LastDayEdit;
    QRadioButton* LastMonthRaido;
    QSpinBox* LastMonthEdit;
    QRadioButton* PeriodRadio;
    TKIVDateTimePiker* FBeginDateTime;
    TKIVDateTimePiker* FEndDateTime;
    QToolBar* FilterToolbar;
    QAction* AllScopeButton;
    QAction* NullScopeButton;
    TNodeTypesGrid* FNodeTypesGrid;
    TGrid* NodeGrid;
    QMenu* PopupMenu;
    QAction* DeleteItem;
    QAction* ExportItem;
    QAction* miLoadFromPex;
    QAction* MoveUpItem;
    QAction* MoveDowntem;
    QAction* DockableItem;
    QLabel* StatusTextTBXLabel;

    // Asks for the export file; empty when cancelled. A file dialog by default.
    std::function<std::string()> OpenPexDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void UpdateUiState();
    void spellCheckClick();
    void CheckBoxDateClick(QCheckBox* sender);
    void PeriodChosen();
    void UpdateDates();
    void ArrangeOptions();
    void AddFoundNode(const std::vector<std::string>& hints, TTask* task, double NodeID);
    std::vector<std::string> MisspelledWords(double NodeID);
    void UpdateStatus();
    void SetRowCount();
    void RememberSearchText();
    void NodeGridDblClick();
    bool NodeGridKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void DrawRow(int row, QRect rect);
    void SwapRows(int a, int b);
    void ApplyDockable();
    int SelectedRow() const;
    bool InOwnWindow() const;
    ComPtr<ITaskListener> Listener() const;

    IMetatreeHost* host = nullptr;
    ComPtr<IKivoraKernel> FKernel;
    TRequestExecutor* requester = nullptr;
    ComPtr<ITreeManipulator> FTreeManipulator;
    ComPtr<ISpellChecker> FSpellChecker;
    ComPtr<IConfiguration> config;
    ComPtr<IDialogConfiguration> dlg_config;
    const platform::TImageList* std_images = nullptr;
    TUserUiSettings _userUiSettings;
    std::vector<TNodeInfo> FNodeInfos;
    std::vector<std::string> History;
    int32_t option = 0;
    bool FLoading = false;
};

}  // namespace kiv
