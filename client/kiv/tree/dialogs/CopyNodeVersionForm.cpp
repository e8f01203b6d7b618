#include "kiv/tree/dialogs/CopyNodeVersionForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

TCopyNodeVersionForm::TCopyNodeVersionForm(QWidget* owner, IKivoraKernel* kernel, double nodeID)
    : QDialog(owner), FKernel(kernel), FNodeID(nodeID) {
    setObjectName("CopyNodeVersionForm");
    setWindowTitle(QStringLiteral("Копировать версию"));
    auto* layout = new QVBoxLayout(this);
    FramePanel = new QWidget(this);
    FramePanel->setObjectName("FramePanel");
    auto* frameLayout = new QVBoxLayout(FramePanel);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FramePanel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // The kernel raises its own error when no module describes the component.
    ComPtr<INodeHistoryFrameFactory> factory =
        GetKernelComponent<INodeHistoryFrameFactory>(FKernel.Get(), "node_history_frame");
    KIV_ASSERT(factory);
    factory->CreateCopyVersionFrame(FHistoryFrame.Put(), FramePanel, this, FKernel.Get());
    KIV_ASSERT(FHistoryFrame);
    QWidget* control = FHistoryFrame->GetControl();
    KIV_ASSERT(control);
    frameLayout->addWidget(control);
    control->setVisible(true);
    FHistoryFrame->ShowNodeHistory(FNodeID);
    FHistoryFrame->LoadHistory();
}

TCopyNodeVersionForm::~TCopyNodeVersionForm() { FHistoryFrame = nullptr; }

void TCopyNodeVersionForm::btnOKClick() {
    FHistoryEntryId = FHistoryFrame->GetSelectedEntryID();
    accept();
}

void TCopyNodeVersionForm::btnCancelClick() { reject(); }

bool TCopyNodeVersionForm::Execute(IKivoraKernel* kernel, double nodeID, double& entryID) {
    TCopyNodeVersionForm dialog(nullptr, kernel, nodeID);
    if (dialog.exec() != QDialog::Accepted) return false;
    entryID = dialog.FHistoryEntryId;
    return true;
}

}  // namespace kiv
