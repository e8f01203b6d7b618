/*
 * Edits the settings held in app, a TFcExternApplication, through two pages: an outside program,
 * or a connection with a start node. Init must run first: it reads the content and its change
 * number, and ShowComponent copies app into the controls. User changes lead to UpdateOkButton,
 * which compares the controls with app. On OK, accept calls OkButtonClick, which writes the
 * controls back into app, serializes it and stores the bytes under the change number from Init.
 * The start node lives outside the controls, in FStartNodeID and FStartNodeCommand.
 */
#include "kiv/tree/components/EditExternalAppNodeForm.h"

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "kiv/tree/components/ExternalAppNode.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int32_t kRunCommand = 119, kOpenCommand = 1;

QString Q(const char* text) { return QString::fromUtf8(text); }

QString Trim(const QString& text) { return text.trimmed(); }

// The programs of the choice: folders to walk through and executable files.
class TExecutablesFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        // With a source model of another kind there is no file information to judge by, so the row
        // stays.
        if (!model) return true;
        const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
        // Folders must pass even though they cannot be chosen as a program, or the user could not
        // walk down to one.
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

// A line of a label and an edit with an optional button.
QWidget* Row(QLineEdit* edit, QPushButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes row the parent of the edit and the button, so they are deleted with it.
    layout->addWidget(edit);
    if (button) layout->addWidget(button);
    return row;
}

}  // namespace

// The controls are created without a parent; the layouts below give them one, so the dialog
// deletes them. app gets the dialog as its parent directly.
TEditExternalAppNodeForm::TEditExternalAppNodeForm(QWidget* parent)
    : QDialog(parent),
      AppTypeCombo(new QComboBox),
      Pages(new QStackedWidget),
      AppEdit(new QLineEdit),
      AppButton(new QPushButton(Q("..."))),
      AppParamEdit(new QLineEdit),
      AppFolderEdit(new QLineEdit),
      AppFolderButton(new QPushButton(Q("..."))),
      ServerEdit(new QLineEdit),
      DatabaseEdit(new QLineEdit),
      ShowLoginCheckBox(new QCheckBox(Q("Показать диалог подключения"))),
      SelectedNodeEdit(new QLineEdit),
      SelectNodeButton(new QPushButton(Q("..."))),
      OkButton(new QPushButton(Q("ОК"))),
      CancelButton(new QPushButton(Q("Отмена"))),
      app(new TFcExternApplication(this)) {
    setWindowTitle(Q("Внешнее приложение"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(419, 217);
    // The minimum wins over the resize above: the dialog is at least 435 wide, not 419.
    setMinimumWidth(435);
    // The order of the items matters: the index is used as the page number, and ApplyControls
    // stores it as the type byte.
    AppTypeCombo->addItems({Q("Внешнее приложение"), Q("Подключение к базе")});
    auto* external = new QWidget;
    auto* externalForm = new QFormLayout(external);
    externalForm->addRow(Q("Приложение"), Row(AppEdit, AppButton));
    externalForm->addRow(Q("Параметры запуска"), Row(AppParamEdit, nullptr));
    externalForm->addRow(Q("Текущая папка"), Row(AppFolderEdit, AppFolderButton));
    auto* kivora = new QWidget;
    auto* kivoraForm = new QFormLayout(kivora);
    kivoraForm->addRow(Q("Сервер"), ServerEdit);
    kivoraForm->addRow(Q("База данных"), DatabaseEdit);
    kivoraForm->addRow(QString(), ShowLoginCheckBox);
    SelectedNodeEdit->setReadOnly(true);
    kivoraForm->addRow(Q("Узел запуска"), Row(SelectedNodeEdit, SelectNodeButton));
    Pages->addWidget(external);
    Pages->addWidget(kivora);
    ShowLoginCheckBox->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppTypeCombo);
    layout->addWidget(Pages);
    layout->addLayout(buttons);
    OkButton->setEnabled(false);
    OkButton->setDefault(true);

    AppTypeCombo->setCurrentIndex(0);
    Pages->setCurrentIndex(0);
    app->kiv_show_login = true;
    app->kiv_user_from_con = true;

    // activated and clicked come from the user and not from setCurrentIndex or setChecked, so
    // filling these two controls from code does not reach UpdateOkButton. textChanged does fire on
    // setText, which is why ShowComponent blocks the five edits.
    connect(AppTypeCombo, &QComboBox::activated, this, [this] { AppTypeComboClick(); });
    for (QLineEdit* edit : {AppEdit, AppParamEdit, AppFolderEdit, ServerEdit, DatabaseEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(ShowLoginCheckBox, &QCheckBox::clicked, this, [this] { UpdateOkButton(); });
    connect(AppButton, &QPushButton::clicked, this, [this] { AppButtonClick(); });
    connect(AppFolderButton, &QPushButton::clicked, this, [this] { AppFolderButtonClick(); });
    connect(SelectNodeButton, &QPushButton::clicked, this, [this] {
        // An exception must not escape from a slot into Qt's event loop, so a failing tree or
        // selector call is shown to the user here.
        try {
            SelectNodeButtonClick();
        } catch (const std::exception&) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    });
    // accept is virtual, so this runs the override below, which stores the content before the
    // dialog closes.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ComPtr<ITreeManipulator> TEditExternalAppNodeForm::Tree() const {
    // May be empty, for instance without a metabase component; the callers test it before use.
    return GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
}

void TEditExternalAppNodeForm::Init(IKivoraKernel* aKernel, const TNodeDescriptor& node) {
    kernel = ComPtr<IKivoraKernel>(aKernel);
    params = node;
    // Without a session storage stays empty. The dialog can still show, but OkButtonClick then
    // raises an error.
    if (ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr)
        session->GetNodesStorage(storage.Put());
    // Fills _contentStamp as well, which SetContent gets back on OK. Reading the content again
    // elsewhere without renewing the stamp would break that pairing.
    const std::vector<uint8_t> content = ReadExternalAppContent(kernel.Get(), params.NodeID, _contentStamp);
    TMemoryTaggedReader reader(content);
    app->Load(reader);
    ShowComponent();
    OkButton->setEnabled(false);
}

void TEditExternalAppNodeForm::ShowComponent() {
    // The blockers last until the method returns. Without them the first setText would run
    // UpdateOkButton while the other edits still hold old values.
    const QSignalBlocker blocks[] = {QSignalBlocker(AppEdit), QSignalBlocker(AppParamEdit),
                                     QSignalBlocker(AppFolderEdit), QSignalBlocker(ServerEdit),
                                     QSignalBlocker(DatabaseEdit)};
    AppEdit->setText(app->Application());
    AppParamEdit->setText(app->CommandLine());
    AppFolderEdit->setText(app->CurrentFolder());
    ServerEdit->setText(app->Server());
    DatabaseEdit->setText(app->Database());
    ShowLoginCheckBox->setChecked(app->kiv_show_login);
    // A type byte beyond the two shows the outside program's page.
    const int page = app->app_type == eatKivora ? 1 : 0;
    AppTypeCombo->setCurrentIndex(page);
    Pages->setCurrentIndex(page);
    FStartNodeID = app->kiv_node_id;
    // Set before LoadStartCommands, which replaces it when the node offers one of the two known
    // commands. Otherwise the stored command stays.
    FStartNodeCommand = app->kiv_node_action;
    LoadStartCommands(FStartNodeID);
    ShowStartNode(FStartNodeID);
}

void TEditExternalAppNodeForm::LoadStartCommands(double nodeId) {
    FCommandList.clear();
    // An id of zero or below means no start node; the command list is then left empty.
    if (nodeId > 0) {
        if (ComPtr<ITreeManipulator> tree = Tree()) FCommandList = tree->GetNodeActions(nodeId);
    }
    // There is no break, so the last matching action decides: with 119 followed by 1 in the list,
    // 1 is kept.
    for (const TKivNodeAction& action : FCommandList)
        if (action.Command == kRunCommand || action.Command == kOpenCommand) FStartNodeCommand = action.Command;
}

void TEditExternalAppNodeForm::ShowNodeText(const TKivNodeInfo& node) {
    // The edit shows the path, and the node's own text goes into the tooltip.
    SelectedNodeEdit->setToolTip(QString::fromStdString(node.Text));
    SelectedNodeEdit->setText(QString::fromStdString(node.NodePath));
}

void TEditExternalAppNodeForm::ShowStartNode(double nodeId) {
    if (nodeId <= 0) {
        SelectedNodeEdit->clear();
        return;
    }
    ComPtr<ITreeManipulator> tree = Tree();
    TKivNodeInfo node;
    try {
        if (tree && tree->GetNodeInfo(nodeId, node, SetOf({tmIDPathNeeded, tmFullPathNeeded, tmRealPath})))
            ShowNodeText(node);
    } catch (const std::exception&) {
        // A start node that cannot be read leaves the edit as it was; its id stays.
    }
}

void TEditExternalAppNodeForm::SelectNodeButtonClick() {
    ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel.Get(), "metabase");
    ComPtr<INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (selector) {
        // Opens the selector at the present start node, if there is one.
        if (FStartNodeID > 0) selector->Init({}, FStartNodeID, false);
        if (selector->Execute()) {
            TKivNodeInfo node;
            selector->GetNodeInfo(node);
            // The id changes only after the selector was confirmed; a cancelled choice keeps the
            // old node and its command.
            FStartNodeID = selector->NodeID();
            // The node information may come without a path; the selector's own path then fills the
            // edit.
            if (node.NodePath.empty()) node.NodePath = selector->NodePath();
            ShowNodeText(node);
            LoadStartCommands(FStartNodeID);
        }
    }
    UpdateOkButton();
}

void TEditExternalAppNodeForm::AppButtonClick() {
    QFileDialog dialog(this, Q("Выберите приложение"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The proxy model has no effect on a native file dialog, so Qt's own dialog is needed for the
    // filter to work.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TExecutablesFilter(&dialog));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        AppEdit->setText(dialog.selectedFiles().front());
    UpdateOkButton();
}

void TEditExternalAppNodeForm::AppFolderButtonClick() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, Q("Выберите текущую папку для приложения"), AppFolderEdit->text());
    // An empty result means the user cancelled; the folder typed before must stay.
    if (folder.isEmpty()) return;
    AppFolderEdit->setText(folder);
    UpdateOkButton();
}

void TEditExternalAppNodeForm::AppTypeComboClick() {
    Pages->setCurrentIndex(AppTypeCombo->currentIndex());
    UpdateOkButton();
}

void TEditExternalAppNodeForm::UpdateOkButton() {
    const int index = AppTypeCombo->currentIndex();
    // A change of type is enough to enable OK. Beyond that the comparison covers the page in view:
    // a server typed and then hidden by switching back to the outside program does not count.
    bool modified = index != app->app_type;
    if (index == eatExternal) {
        modified = modified || AppEdit->text() != app->Application() || AppParamEdit->text() != app->CommandLine() ||
                   AppFolderEdit->text() != app->CurrentFolder();
    } else if (index == eatKivora) {
        // FStartNodeID is compared here because its read-only edit sends no signal to
        // UpdateOkButton; SelectNodeButtonClick calls it instead.
        modified = modified || ServerEdit->text() != app->Server() || DatabaseEdit->text() != app->Database() ||
                   ShowLoginCheckBox->isChecked() != app->kiv_show_login || FStartNodeID != app->kiv_node_id;
    }
    OkButton->setEnabled(modified);
}

void TEditExternalAppNodeForm::ApplyControls() {
    app->app_type = static_cast<uint8_t>(AppTypeCombo->currentIndex());
    app->app_name = Trim(AppEdit->text()).toStdString();
    // Kept as typed, without trimming; SplitCommandLine breaks it into words at the start.
    app->app_param = AppParamEdit->text().toStdString();
    app->app_folder = Trim(AppFolderEdit->text()).toStdString();
    app->kiv_server = Trim(ServerEdit->text()).toStdString();
    app->kiv_database = Trim(DatabaseEdit->text()).toStdString();
    app->kiv_show_login = ShowLoginCheckBox->isChecked();
    // Assumed to be this client's own database until the comparison at the end shows otherwise.
    // The early returns below keep this value.
    app->kiv_use_self_db = true;
    // With this flag set, Store leaves out user and password, so a login kept in older content is
    // dropped when the dialog saves.
    app->kiv_user_from_con = true;
    app->kiv_user.clear();
    app->kiv_node_id = FStartNodeID;
    app->kiv_node_action = FStartNodeCommand;
    if (app->app_type != eatKivora || (app->kiv_server.empty() && app->kiv_database.empty())) return;
    ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    ComPtr<IConnection> connection;
    if (session) session->GetConnection(connection.Put());
    if (!connection) return;
    TConnectionInfo info;
    connection->GetConnectionInfo(info);
    // A difference in either name is enough. Connected to srv1 and base1, an entry of srv1 and
    // base2 clears the flag, and BuildExternLaunch then passes no start node, since a node id
    // belongs to its own database.
    if (app->kiv_server != info.serverHost || app->kiv_database != info.agentName) app->kiv_use_self_db = false;
}

void TEditExternalAppNodeForm::OkButtonClick() {
    ApplyControls();
    TMemoryTaggedWriter writer;
    app->Store(writer);
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    if (!storage) throw Exception("Нет подключения к серверу");
    ComPtr<IError> error;
    // SetContent gets the stamp from Init and reports a refusal by returning false; CheckError
    // turns it into an exception, so the accept below is not reached.
    if (!storage->SetContent(params.NodeID, _contentStamp, bytes.data(), static_cast<uint32_t>(bytes.size()),
                             error.Put()))
        CheckError(error);
    // The qualified call goes to the base class. A plain accept() would enter the override again
    // and store without end.
    QDialog::accept();
}

void TEditExternalAppNodeForm::accept() {
    // The exception ends here, so after a failure the base accept has not run and the dialog stays
    // open.
    try {
        OkButtonClick();
    } catch (const std::exception&) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

}  // namespace kiv
