/*
 * Builds two modeless debug windows, one showing an SQL statement and one the data-model profile,
 * and the two small objects that open them. Those objects keep a bare kernel pointer and look up
 * the session, the tree and the script editor only when a window is being made. A window opened
 * here has no parent and frees itself on closing, so the code that opens it keeps no pointer to
 * it.
 */
#include "rtl/standins/SqlConsole.h"

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QVBoxLayout>

#include "rtl/core/CommonExceptions.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// Ids are whole numbers carried in a double: fixed notation without decimals shows 1234567 as
// "1234567", where the default format would give "1.23457e+06".
QString IdText(double id) { return QString::number(id, 'f', 0); }

// "name [id]"; an id the tree does not know (or no tree) shows alone in brackets.
QString NodeCaption(IKivoraKernel* kernel, double nodeId) {
    // Made before the lookup, so that it is ready whichever way the lookup fails.
    const QString id = "[" + IdText(nodeId) + "]";
    try {
        TKivNodeInfo info;
        if (ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase"))
            if (tree->GetNodeInfo(nodeId, info, 0)) return QString::fromStdString(info.Text) + " " + id;
    } catch (const std::exception&) {
        // The node's name is a convenience: the id stands for it.
    }
    return id;
}

class TStandInSqlConsoleFactory : public TImplements<TInterfacedObject, ISqlConsoleFactory> {
public:
    explicit TStandInSqlConsoleFactory(IKivoraKernel* kernel) : kernel_(kernel) {}
    void OpenSqlConsole(const std::string& sql, double nodeId, double databaseId) override {
        // The constructor throws when no script editor can be had; then no window is left behind
        // and the caller gets the exception.
        auto* form = new TSqlConsoleForm(kernel_, sql, nodeId, databaseId);
        form->show();
        form->raise();
        form->activateWindow();
    }

private:
    IKivoraKernel* kernel_;
};

class TStandInDatabaseModule : public TImplements<TInterfacedObject, IDebugMenuItemProvider> {
public:
    explicit TStandInDatabaseModule(IKivoraKernel* kernel) : kernel_(kernel) {}
    QObject* CreateDebugMenuItem(const std::string& name, QObject* owner) override {
        if (name == "rq_inspector") {
            auto* action = new QAction(QStringLiteral("Инспектор запросов"), owner);
            QObject::connect(action, &QAction::triggered, action, [] { ExecuteRequestInspector(); });
            return action;
        }
        if (name == "dm_profile") {
            auto* action = new QAction(QStringLiteral("Профиль моделей данных"), owner);
            // The action belongs to owner and may outlive this object, so the handler captures the
            // kernel pointer instead of this; the kernel has to outlive the action.
            IKivoraKernel* kernel = kernel_;
            QObject::connect(action, &QAction::triggered, action, [kernel] {
                std::string text;
                // Asked at the click, not when the action is made; with no session the text stays
                // empty and the window opens blank.
                if (ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr)
                    session->GetDatamodelsDebugInfo(text);
                auto* form = new TDatamodelProfileForm(nullptr, text);
                form->show();
                form->raise();
            });
            return action;
        }
        return nullptr;
    }

private:
    IKivoraKernel* kernel_;
};

}  // namespace

ComPtr<ISqlConsoleFactory> CreateStandInSqlConsoleFactory(IKivoraKernel* kernel) {
    return ComPtr<ISqlConsoleFactory>(new TStandInSqlConsoleFactory(kernel));
}

ComPtr<IDebugMenuItemProvider> CreateStandInDatabaseModule(IKivoraKernel* kernel) {
    return ComPtr<IDebugMenuItemProvider>(new TStandInDatabaseModule(kernel));
}

TSqlConsoleForm::TSqlConsoleForm(IKivoraKernel* kernel, const std::string& sql, double nodeId, double databaseId)
    : QDialog(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Консоль SQL"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    // Node 0 means no node: the tree is not asked and the label is hidden.
    NodeLabel = new QLabel(QStringLiteral("Узел: ") + (nodeId != 0 ? NodeCaption(kernel, nodeId) : QString()), this);
    NodeLabel->setVisible(nodeId != 0);
    DatabaseLabel = new QLabel(QStringLiteral("База данных: ") + IdText(databaseId), this);
    layout->addWidget(NodeLabel);
    layout->addWidget(DatabaseLabel);
    // A kernel raises its own refusal; one that answers nil is refused the same way.
    ComPtr<IScriptManager> manager = GetKernelComponent<IScriptManager>(kernel, "script_manager");
    // Leaving by exception here still destroys the QDialog base, which deletes the labels already
    // parented to it.
    if (!manager) throw EKernelError("Компонент script_manager не поддерживает указанный интерфейс");
    manager->CreateScriptEditor(stSqlAnsi, this, Editor);
    Editor->SetText(sql);
    Editor->SetReadOnly(true);
    layout->addWidget(Editor->GetControl(), 1);
}

// Defined here because releasing Editor needs the full IScriptEditor, which the header only
// declares.
TSqlConsoleForm::~TSqlConsoleForm() = default;

TDatamodelProfileForm::TDatamodelProfileForm(QWidget* owner, const std::string& text) : QDialog(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Профиль моделей данных"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFont(QFont(QStringLiteral("Courier New")));
    Memo->setPlainText(QString::fromStdString(text));
    layout->addWidget(Memo);
}

}  // namespace kiv
