#include "kiv/tree/dialogs/NodeProperties.h"

#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/dialogs/NodeProps.h"

namespace kiv {

TNodeProperties::TNodeProperties(TKivNode* Node, IKivoraKernel* Kernel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("NodeProperties");
    setMinimumSize(372, 483);
    setWindowTitle("Свойства: " + QString::fromStdString(Node->Text));
    props_ = new TNodeProps(this, Node->IntfRec, Kernel);
    props_->ActionApply()->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(props_);
    // The frame asks its host to close through a queued call.
    props_->OnCloseHost = [this] { close(); };
    props_->SetNode(Node);
}

void TNodeProperties::Launch(TKivNode* Node, IKivoraKernel* Kernel, IDialogConfiguration* DialogConfiguration) {
    TNodeProperties form(Node, Kernel);
    std::vector<uint8_t> custom;
    if (DialogConfiguration) DialogConfiguration->GetDialogMetrics(&form, custom, 0);
    form.exec();
    if (DialogConfiguration) DialogConfiguration->SetDialogMetrics(&form, custom, 0);
}

void TNodeProperties::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kiv
