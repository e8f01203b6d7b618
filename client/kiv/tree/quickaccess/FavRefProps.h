// The properties of one favourite reference: its display name (the node's own name when left as
// the node's text) and the command one click runs (the node's default action, or one of the
// actions of its node type). GUI thread only.
#pragma once

#include <QDialog>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kiv {

class TFavNodeRef;

class TFavRefProperties : public QDialog {
public:
    explicit TFavRefProperties(QWidget* parent = nullptr);

    // Shows the dialog modally for the reference and applies what the user chose; true on OK.
    static bool Launch(TFavNodeRef* ANode, PIntfRec AIntfRec, IKivoraKernel* AKernel);

    // The steps of Launch: the dialog filled for the reference, and the result applied to it.
    void Fill(TFavNodeRef* ANode, PIntfRec AIntfRec, IKivoraKernel* AKernel);
    void Apply(TFavNodeRef* ANode);

    QLabel* lblName;
    QLineEdit* edtName;
    QToolButton* btnDefaultName;
    QLabel* lblAction;
    QComboBox* cbxAction;
    QToolButton* btnDefaultAction;
    QPushButton* btOK;
    QPushButton* btCancel;
    // The referenced node's record, read when the dialog is filled.
    TKivNodeInfo NodeInfo;

private:
    // The command of each item of cbxAction after the first (the default action).
    std::vector<int32_t> commands_;
};

}  // namespace kiv
