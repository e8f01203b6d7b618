// The wizard "Создание таблиц и форм по наработке": creates on the server, under one build-up node,
// the events table, the source tables with their entry form and the calculated tables, and puts
// their node ids and the calculated tables' field maps into the node's settings.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/tags/Bp_consts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace buildup {

// Runs the wizard modally for the build-up node `node`. `settings` are the caller's settings of that
// node; the wizard changes their table ids and maps and never saves them (the caller does). Without
// settings the wizard loads its own from the node and saves them itself after creating the events
// or the source tables.
// True when the wizard ran to the end, or when an error ended it after it had created nodes or put
// ids into the settings (the message it showed names the nodes it created): the caller then shows
// the settings again and marks them modified. False when the user cancelled before anything was
// made, or when the wizard could not start (it said why).
bool ExecuteTablesFormsWizard(kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* settings);

// What a caller runs as the wizard: ExecuteTablesFormsWizard unless a test says otherwise.
using TTablesFormsWizard =
    std::function<bool(kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* settings)>;

class TBpTablesFormsWizardForm : public QDialog {
    Q_OBJECT
public:
    // FormCreate: the pages and buttons, "OptionPage" shown.
    explicit TBpTablesFormsWizardForm(QWidget* parent = nullptr);
    ~TBpTablesFormsWizardForm() override;

    // How many times a new field id that the server refuses as another table's is drawn again
    // before the table's step fails with the server's text.
    static constexpr int kFieldIdDraws = 8;

    double SrcDataFolderID = 0;
    double CalcDataFolderID = 0;
    double FDataBaseID = 0;
    double FDirEventsID = 0, FDirRepairID = 0, FDirStopCauseID = 0;
    int32_t FFieldDirEventsID = 0, FFieldDirRepairID = 0, FFieldDirStopCauseID = 0;
    kiv::TNodeDescriptor Params;
    kiv::ComPtr<kiv::IKivoraKernel> GlobalContext;
    double GlobalNodeID = 0;
    kiv::ComPtr<kiv::ITreeManipulator> FTreeManipulator;
    kiv::ComPtr<kiv::ITreeBrowser> FTreeBrowser;
    kiv::ComPtr<kiv::INodesStorage> FNodesStorage;
    kiv::ComPtr<kiv::INodeSelector> FTable;
    bool SaveBpParams = false;
    TBpParameters* BpParams = nullptr;
    bool AllOk = false;
    // Where new field ids come from: GenerateUniqueFieldID(0) unless a test says otherwise.
    std::function<int32_t()> NewFieldID;

    QStackedWidget* Notebook;
    QWidget* OptionPage;
    QWidget* ProgressPage;
    QWidget* FinishPage;
    QPushButton* BtnBack;
    QPushButton* BtnThen;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;
    QCheckBox* cbCreateInOutTable;
    QCheckBox* cbCreateSrcTables;
    QCheckBox* cbCreateCalcTables;
    QLineEdit* edDataBase;
    QLineEdit* edDirEvents;
    QLineEdit* edDirRepair;
    QLineEdit* edDirStopCause;
    QToolButton* btnChoiseDataBase;
    QToolButton* btnClearDataBase;
    QToolButton* btnChoiseDirEvents;
    QToolButton* btnClearDirEvents;
    QToolButton* btnChoiseDirRepair;
    QToolButton* btnClearDirRepair;
    QToolButton* btnChoiseDirStopCause;
    QToolButton* btnClearDirStopCause;

    // The services, the settings (its own when none were given), the picks and the boxes. Raises
    // the program's text for a missing "metabase" or "table_metadata" component.
    void Init();
    void BtnThenClick();
    void BtnCancelClick();
    void BtnHelpClick();
    void btnChoiseDataBaseClick();
    void btnClearDataBaseClick();
    void btnChoiseDirEventsClick();
    void btnClearDirEventsClick();
    void btnChoiseDirRepairClick();
    void btnClearDirRepairClick();
    void btnChoiseDirStopCauseClick();
    void btnClearDirStopCauseClick();
    // The first field of the table whose caption equals the description's exactly.
    static bool FindOldField(kiv::ITableMetadata* FMetadata, const kiv::TFieldDescription& FieldDescription,
                             kiv::TFieldDescriptor& FieldDescriptor);

    // The names of the nodes this run created (not those it found and reused), in order.
    const std::vector<std::string>& CreatedNodes() const { return createdNodes_; }
    // The settings took an id or a map from this run.
    bool SettingsChanged() const { return settingsChanged_; }

private:
    bool SelectNode(double& id, const std::vector<int32_t>& nodeTypes);
    void ShowNodeName(QLineEdit* edit, double id);
    void EnsureNode(int32_t nodeType, const std::string& name, double& id, double parent);
    double CreateTable(const std::string& name, std::span<const kiv::TFieldDescription> fields, int32_t kind,
                       TBpFieldMap* map);
    void CreateEventsTable();
    void CreateSourceFolder();
    void CreateSourceTables();
    void CreateCalculatedTables();
    void CreateSourceForm();

    void ChooseDirectory(double& id, int32_t& field, QLineEdit* edit);
    void ClearNode(double& id, int32_t* field, QLineEdit* edit);
    void EnableThen();
    void RunSteps();
    void SetTableID(double& target, double id);
    void StoreContent(double id, const std::string& name, const std::vector<uint8_t>& bytes);
    kiv::ComPtr<kiv::ITableMetadata> Metadata(double tableId);
    std::vector<kiv::TFieldDescriptor> FieldsOf(double tableId);

    kiv::ComPtr<kiv::ITableFactory> tableFactory_;
    std::unique_ptr<TBpParameters> ownParams_;
    std::vector<std::string> createdNodes_;
    bool settingsChanged_ = false;
    bool running_ = false;
};

}  // namespace buildup
