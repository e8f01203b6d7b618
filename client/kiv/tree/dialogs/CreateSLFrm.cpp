#include "kiv/tree/dialogs/CreateSLFrm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kiv {

namespace {

QFrame* Separator(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TCreateSLFrm::TCreateSLFrm(IKivoraKernel* Kernel) : QDialog(nullptr) {
    setObjectName("CreateSLFrm");
    setWindowTitle(QStringLiteral("Создание ярлыка"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Выберите объект с помощью кнопки \"Обзор\":"), this);
    layout->addWidget(Label1);
    auto* pathRow = new QHBoxLayout;
    edNodePath = new QLineEdit(this);
    edNodePath->setObjectName("edNodePath");
    edNodePath->setReadOnly(true);
    btBrowse = new QPushButton(QStringLiteral("Обзор..."), this);
    btBrowse->setObjectName("btBrowse");
    btBrowse->setAutoDefault(false);
    pathRow->addWidget(edNodePath, 1);
    pathRow->addWidget(btBrowse);
    layout->addLayout(pathRow);
    Label2 = new QLabel(QStringLiteral("Название ярлыка:"), this);
    layout->addWidget(Label2);
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    layout->addWidget(edName);
    layout->addWidget(Separator(this, "Panel1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btDone = new QPushButton(QStringLiteral("Готово"), this);
    btDone->setObjectName("btDone");
    btDone->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName("btCancel");
    btCancel->setAutoDefault(false);
    buttons->addWidget(btDone);
    buttons->addWidget(btCancel);
    layout->addWidget(Separator(this, "Panel2"));
    layout->addLayout(buttons);
    // The height is the designed one; the width may shrink to four fifths of it.
    const QSize designed = sizeHint().expandedTo(QSize(420, 0));
    resize(designed);
    setMinimumHeight(designed.height());
    setMaximumHeight(designed.height());
    setMinimumWidth(designed.width() * 80 / 100);

    connect(btBrowse, &QPushButton::clicked, this, [this] { btBrowseClick(); });
    // Only what the user types counts as a change of his own, not the names the picks propose.
    connect(edName, &QLineEdit::textEdited, this, [this] { NameChangedManually = true; });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateDoneButton(); });
    connect(btDone, &QPushButton::clicked, this, [this] {
        if (UpdateDoneButton()) accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(Kernel, "metabase"))
        NodeSelector = browser->GetNodeSelector();
    if (NodeSelector) NodeSelector->Init({}, NodeID, false);
    UpdateDoneButton();
}

void TCreateSLFrm::btBrowseClick() {
    if (NodeSelector && NodeSelector->Execute()) {
        NodeID = NodeSelector->NodeID();
        NodePath = NodeSelector->NodePath();
        edNodePath->setText(QString::fromStdString(NodePath));
        if (!NameChangedManually) edName->setText(QString::fromStdString(NodeSelector->NodeName()));
    }
    UpdateDoneButton();
}

bool TCreateSLFrm::UpdateDoneButton() {
    const bool ok = !edNodePath->text().isEmpty() && !edName->text().trimmed().isEmpty();
    btDone->setEnabled(ok);
    return ok;
}

bool TCreateSLFrm::Execute(IKivoraKernel* Kernel, std::string& Name, double& NodeID) {
    TCreateSLFrm dialog(Kernel);
    dialog.edName->setText(QString::fromStdString(Name));
    dialog.UpdateDoneButton();
    if (dialog.exec() != QDialog::Accepted) return false;
    Name = dialog.edName->text().toStdString();
    NodeID = dialog.NodeID;
    return true;
}

}  // namespace kiv
