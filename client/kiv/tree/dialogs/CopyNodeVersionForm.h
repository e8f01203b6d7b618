// The dialog that a version of a node is chosen from for a copy: the node's history is a frame of
// a module outside the program (the kernel's component "node_history_frame"), and OK answers the
// history entry selected in it. Without a module that gives the frame the dialog cannot be made:
// its constructor raises the kernel's error. GUI thread only.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TCopyNodeVersionForm : public QDialog {
public:
    // The dialog for the node; on OK entryID is the chosen history entry and the result is true,
    // else entryID stays as it was.
    static bool Execute(IKivoraKernel* kernel, double nodeID, double& entryID);

    TCopyNodeVersionForm(QWidget* owner, IKivoraKernel* kernel, double nodeID);
    ~TCopyNodeVersionForm() override;

    void btnOKClick();
    void btnCancelClick();
    double HistoryEntryId() const { return FHistoryEntryId; }

    QWidget* FramePanel = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    ComPtr<IKivoraKernel> FKernel;
    double FNodeID = 0;
    ComPtr<ICopyNodeVersionFrame> FHistoryFrame;
    double FHistoryEntryId = 0;
};

}  // namespace kiv
