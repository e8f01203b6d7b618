/*
 * Edits a favourite reference's name and one-click command in a modal dialog. Launch fills the
 * dialog, runs it and, on OK, writes the choice back through Apply. Fill reads the node's record
 * into NodeInfo and lists the actions of its type, keeping commands_ in step with the combo box;
 * Apply relies on both. An empty name and command 0 stand for the node's own name and default
 * action.
 */
#include "kiv/tree/quickaccess/FavRefProps.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "kiv/images/ImgManager.h"
#include "kiv/tree/quickaccess/Favourites.h"
#include "kiv/tree/quickaccess/LastRunned.h"
#include "rtl/gui/forms/TopLevelForm.h"

namespace kiv {

namespace {

constexpr int32_t kDefaultButtonImage = 109;
const QString kDefaultItem = QStringLiteral("По умолчанию");

}  // namespace

TFavRefProperties::TFavRefProperties(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Свойства ссылки..."));
    auto* grid = new QGridLayout;
    lblName = new QLabel(QStringLiteral("Имя:"), this);
    edtName = new QLineEdit(this);
    btnDefaultName = new QToolButton(this);
    btnDefaultName->setToolTip(QStringLiteral("Установить имя по-умолчанию"));
    lblAction = new QLabel(QStringLiteral("Действие:"), this);
    cbxAction = new QComboBox(this);
    btnDefaultAction = new QToolButton(this);
    btnDefaultAction->setToolTip(QStringLiteral("Установить действие по-умолчанию"));
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(btnDefaultName, 0, 2);
    grid->addWidget(lblAction, 1, 0);
    grid->addWidget(cbxAction, 1, 1);
    grid->addWidget(btnDefaultAction, 1, 2);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* bottomPanel = new QHBoxLayout;
    bottomPanel->addStretch();
    bottomPanel->addWidget(btOK);
    bottomPanel->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottomPanel);
    // Escape rejects, as every dialog does.
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // NodeInfo is read at the click, so the button gives the text of the last Fill although it is
    // connected before any.
    connect(btnDefaultName, &QToolButton::clicked, this,
            [this] { edtName->setText(QString::fromStdString(NodeInfo.Text)); });
    connect(btnDefaultAction, &QToolButton::clicked, this, [this] { cbxAction->setCurrentIndex(0); });
}

void TFavRefProperties::Fill(TFavNodeRef* ANode, PIntfRec AIntfRec, IKivoraKernel* AKernel) {
    setWindowTitle(QStringLiteral("Свойства ссылки: ") + ANode->GetCaption());
    // Without a kernel or an image list of the expected type the cast below gives null and the
    // buttons get no icons.
    QObject* list = nullptr;
    if (AKernel) AKernel->GetImageList(list, size16x16);
    if (auto* images = qobject_cast<TVirtualImageList*>(list)) {
        const QIcon icon(images->GetIcon(kDefaultButtonImage));
        btnDefaultName->setIcon(icon);
        btnDefaultAction->setIcon(icon);
    }
    edtName->setText(ANode->GetCaption());
    cbxAction->clear();
    // Cleared with the combo box, since item n has its command at commands_[n - 1].
    commands_.clear();
    cbxAction->addItem(kDefaultItem);
    NodeInfo = {};
    // A failed request may have written part of the record, so it is reset before its type and
    // text are used.
    if (ComPtr<ITreeManipulator> treeMan = MetabaseTreeManipulator(AKernel);
        !treeMan || !treeMan->GetNodeInfo(ANode->ID(), NodeInfo, 0))
        NodeInfo = {};
    int selected = 0;
    const TNodeTypeRec* type =
        AIntfRec && AIntfRec->NodeTypes ? AIntfRec->NodeTypes->GetByID(NodeInfo.NodeTypeID) : nullptr;
    for (int i = 0; type && type->Actions && i < type->Actions->Count(); ++i) {
        const TNodeAction* action = type->Actions->Get(i);
        const TCommand* command = AIntfRec->Commands ? AIntfRec->Commands->GetByID(action->Command) : nullptr;
        const QString title = command ? QString::fromStdString(command->Title) : QString::number(action->Command);
        cbxAction->addItem(title);
        commands_.push_back(action->Command);
        // The first item names the action it stands for; its text is rebuilt from kDefaultItem, so
        // a second default action replaces the title instead of adding one.
        if (action->Default)
            cbxAction->setItemText(0, kDefaultItem + QStringLiteral(" (") + title + QStringLiteral(")"));
        // Item 0 is the default, hence i + 1: with commands 5, 8 and 9 a reference to 8 is found
        // at i = 1 and selects item 2. A command that the type does not offer leaves item 0
        // selected, and Apply then stores 0.
        if (ANode->Command() != 0 && action->Command == ANode->Command()) selected = i + 1;
    }
    cbxAction->setCurrentIndex(selected);
}

void TFavRefProperties::Apply(TFavNodeRef* ANode) {
    const QString text = edtName->text();
    // The node's own name: the reference follows the node's renames again.
    ANode->SetName(text == QString::fromStdString(NodeInfo.Text) ? std::string() : text.toStdString());
    const int item = cbxAction->currentIndex();
    // Item 2 gives commands_[1]; item 0, or -1 when nothing is selected, gives 0.
    ANode->SetCommand(item >= 1 && item <= static_cast<int>(commands_.size()) ? commands_[item - 1] : 0);
}

bool TFavRefProperties::Launch(TFavNodeRef* ANode, PIntfRec AIntfRec, IKivoraKernel* AKernel) {
    TFavRefProperties dialog(QApplication::activeWindow());
    ComPtr<IDialogConfiguration> config = GetTopFormInterface<IDialogConfiguration>();
    std::vector<uint8_t> metrics;
    if (config) config->GetDialogMetrics(&dialog, metrics, 0);
    dialog.Fill(ANode, AIntfRec, AKernel);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) dialog.Apply(ANode);
    // Runs after a cancel too, with the buffer that was passed to GetDialogMetrics.
    if (config) config->SetDialogMetrics(&dialog, metrics, 0);
    return ok;
}

}  // namespace kiv
