// "Диагностика метаданных": up to three checks over the nodes of chosen node types (data-source
// links of forms, reports and language data modules; finds over a virtual root table; finds and
// queries whose sources lie in other databases, request 531), their findings appended to a
// rich-text box that can be saved as RTF. Its size is kept in the tree's configuration. GUI thread.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QTextEdit;

namespace kiv {

class IFilterNodeEntryExtractor;
class TNodeTypesStrip;
class TTask;

inline constexpr char kMetadataDiagnosticTopic[] = "MetadataDiagnosticForm";

class TMetadataDiagnosticForm : public QDialog {
    Q_OBJECT
public:
    explicit TMetadataDiagnosticForm(QWidget* AOwner);
    ~TMetadataDiagnosticForm() override;

    void Init(IKivoraKernel* kernel);
    void btnStartTestClick();
    void action_SaveToFileExecute();

    void AddHeaderLine(const QString& text);
    void AddResultLine(const QString& text, bool ok);
    void AddStyledLine(const QString& text, const QColor& colour, bool bold, int indent);

    // The alert of an empty run and the file chosen to save to (the application's unless a test
    // replaces them).
    std::function<void(const QString& text)> ShowAlert;
    std::function<QString()> AskSaveFile;

    QCheckBox* cbFindLink = nullptr;
    QCheckBox* cbFindVirtualRootFinds = nullptr;
    QCheckBox* cbFindIncompatibleDB = nullptr;
    QPushButton* NodetypesButton = nullptr;
    TNodeTypesStrip* grNodeTypes = nullptr;
    QTextEdit* rceResults = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSaveToFile = nullptr;
    QPushButton* btnStartTest = nullptr;

    // What the checks read: the metabase's tree, the session's contents and a sync executor.
    ComPtr<ITreeManipulator> f_treeManipulator;
    ComPtr<INodesStorage> f_nodesStorage;
    ComPtr<IConfiguration> f_config;

private:
    using TExamine = std::function<void(double nodeId, const TKivNodeInfo& info)>;
    // The frame of a check: its header, the nodes of its types, each node examined.
    void RunTest(TTask& outer, const QString& title, const std::vector<int32_t>& types, const QString& notFound,
                 const TExamine& examine);
    void FindOwnerLinks(TTask& outer);
    void FindVirtualRootFinds(TTask& outer);
    void FindIncompatibleDB(TTask& outer);
    void ReportSourceLinks(const std::vector<uint8_t>& content, const QString& caption);
    void CheckFindRootTable(const std::vector<uint8_t>& content, const QString& caption);
    void CheckNodeConnections(const QString& caption, double nodeId, IFilterNodeEntryExtractor& extractor);
    std::vector<uint8_t> Content(double nodeId);
    void RestoreSize();
    void StoreSize();

    ComPtr<IKivoraKernel> f_kernel;
    ComPtr<ITableFactory> f_tableFactory;
    QHBoxLayout* typesRow_ = nullptr;
};

}  // namespace kiv
