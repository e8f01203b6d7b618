// The editor of an external-application node's content ("Внешнее приложение"): an outside
// program with its arguments and working folder, or a second client on a server and database
// with a start node. OK is enabled only after a change and stores the content with the change
// number it was read with, so a content another user changed meanwhile is not overwritten (the
// server's refusal reaches the user and the dialog stays open with the input).
#pragma once

#include <QDialog>
#include <cstdint>

#include "kiv/tree/components/ExternApplication.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kiv {

class TEditExternalAppNodeForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditExternalAppNodeForm(QWidget* parent = nullptr);

    // Reads the node's content (a failed read raises the server's error) and shows it.
    void Init(IKivoraKernel* kernel, const TNodeDescriptor& node);

    // Component → controls; the start node's commands and path.
    void ShowComponent();
    // Controls → component; the start node counts only on this client's own server and database.
    void ApplyControls();
    void UpdateOkButton();
    // Stores the content and closes with OK; a failure raises with the dialog left open.
    void OkButtonClick();
    void SelectNodeButtonClick();
    void AppButtonClick();
    void AppFolderButtonClick();
    void AppTypeComboClick();

    QComboBox* AppTypeCombo;
    QStackedWidget* Pages;
    QLineEdit* AppEdit;
    QPushButton* AppButton;
    QLineEdit* AppParamEdit;
    QLineEdit* AppFolderEdit;
    QPushButton* AppFolderButton;
    QLineEdit* ServerEdit;
    QLineEdit* DatabaseEdit;
    QCheckBox* ShowLoginCheckBox;
    QLineEdit* SelectedNodeEdit;
    QPushButton* SelectNodeButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    ComPtr<IKivoraKernel> kernel;
    TNodeDescriptor params;
    ComPtr<INodesStorage> storage;
    TFcExternApplication* app;
    double FStartNodeID = 0;
    int32_t FStartNodeCommand = -1;
    TKivNodeActionArray FCommandList;
    int64_t _contentStamp = 0;

protected:
    void accept() override;

private:
    void LoadStartCommands(double nodeId);
    void ShowStartNode(double nodeId);
    void ShowNodeText(const TKivNodeInfo& node);
    ComPtr<ITreeManipulator> Tree() const;
};

}  // namespace kiv
