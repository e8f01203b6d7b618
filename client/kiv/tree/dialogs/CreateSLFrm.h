// The dialog that asks for the target and the name of a new link node: the target is picked with
// the tree's node picker, and the name follows the picked node's name until the user types in the
// name box. "Готово" is offered only with a target and a name that is not blank; the name comes
// back as typed. GUI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TCreateSLFrm : public QDialog {
public:
    // The dialog for Name; on OK Name and NodeID are the answer and the result is true, else they
    // stay as they were.
    static bool Execute(IKivoraKernel* Kernel, std::string& Name, double& NodeID);

    explicit TCreateSLFrm(IKivoraKernel* Kernel);

    void btBrowseClick();
    bool UpdateDoneButton();
    double ChosenNodeID() const { return NodeID; }

    QLabel* Label1 = nullptr;
    QLineEdit* edNodePath = nullptr;
    QPushButton* btBrowse = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edName = nullptr;
    QPushButton* btDone = nullptr;
    QPushButton* btCancel = nullptr;

private:
    bool NameChangedManually = false;
    double NodeID = 0;
    std::string NodePath;
    ComPtr<INodeSelector> NodeSelector;
};

}  // namespace kiv
