// "Просмотр доступных узлов": an administrator's view of what one user may reach. A user node, a
// set of node types and a set of permission bits give the part of the metadata tree the server
// reports for that user with all those permissions (request 123 through TIndependedKivNode).
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

class QLineEdit;
class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace kiv {

class TIndependedKivNode;
class TNodeTypesStrip;
class TTreeGrid;

class TAvailableUserNodesForm : public QDialog {
    Q_OBJECT
public:
    explicit TAvailableUserNodesForm(QWidget* AOwner);
    ~TAvailableUserNodesForm() override;

    void Init(IKivoraKernel* kernel, PIntfRec intfRec);
    void LoadPermissions();
    void editSelUserSubEditButton0Click();
    void ShowButtonClick();

    const TPermissionArray& Permissions() const { return fPermissionList; }
    double SelectedUser() const { return fSelectedUser; }
    // The mask of the ticked permissions.
    uint32_t PermissionMask() const;

    // The alert of a missing filter (the application's unless a test replaces it).
    std::function<void(const QString& text)> ShowAlert;

    QLineEdit* editSelUser = nullptr;
    QToolButton* editSelUserButton = nullptr;
    TNodeTypesStrip* grNodeTypes = nullptr;
    QPushButton* NodetypesButton = nullptr;
    QListWidget* PermissionsCheckListBox = nullptr;
    QWidget* TreePanel = nullptr;
    QPushButton* ShowButton = nullptr;
    QPushButton* CloseButton = nullptr;
    TTreeGrid* fTreeGrid = nullptr;
    // The picker of the user node, the tree browser's.
    ComPtr<INodeSelector> fNodeSelector;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    IDialogConfiguration* OwnerConfiguration() const;

    ComPtr<IKivoraKernel> fKernel;
    PIntfRec fIntfRec = nullptr;
    TIndependedKivNode* fRootNode = nullptr;
    double fSelectedUser = 0;
    int32_t fSelectedUserImg = -1;
    TPermissionArray fPermissionList;
    QGroupBox* types_ = nullptr;
};

}  // namespace kiv
