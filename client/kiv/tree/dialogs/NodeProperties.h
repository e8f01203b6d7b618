// The modal dialog around the node-properties frame, opened by the select-node dialog.
#pragma once

#include <QDialog>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TKivNode;
class TNodeProps;

class TNodeProperties : public QDialog {
    Q_OBJECT
public:
    TNodeProperties(TKivNode* Node, IKivoraKernel* Kernel, QWidget* parent = nullptr);
    // Shows the properties of Node modally; the form's place and size are restored from and
    // stored in DialogConfiguration when one is given.
    static void Launch(TKivNode* Node, IKivoraKernel* Kernel, IDialogConfiguration* DialogConfiguration);
    TNodeProps* Props() const { return props_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TNodeProps* props_;
};

}  // namespace kiv
