#include "kiv/tree/window/TreeFormMenus.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTreeWidget>
#include <vector>

#include "kiv/kernel/UserContent.h"
#include "kiv/login/AskNewPassword.h"
#include "kiv/startup/ApregFile.h"
#include "kiv/startup/AutoBus.h"
#include "kiv/startup/ProcessDefaults.h"
#include "kiv/tree/users/AvailableUserNodesForm.h"
#include "kiv/tree/diagnostics/MetadataDiagnosticForm.h"
#include "kiv/tree/window/TreeForm.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/core/users/sec_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/debug/DbDiagnosticsResultFrm.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr uint32_t kCheckSystemTablesRequest = 550;
constexpr char kDefaultPathValue[] = "default-path";
// The node types whose access-rights history is their own: users, groups and roles.
constexpr int32_t kRightsHolderTypes[] = {3, 4, 57};

template <class T>
T* Part(QObject& form, const char* name) {
    T* part = form.findChild<T*>(QString::fromUtf8(name));
    KIV_ASSERT(part);
    return part;
}

std::string ClientPath() { return GetModuleFileName(); }

// How long a started program may take to start and to end.
constexpr int kProcessWaitMs = 10000;

// A component of another module; its absence is the caller's failure.
template <class T>
ComPtr<T> RequiredComponent(IKivoraKernel* kernel, const std::string& name) {
    ComPtr<T> component = GetKernelComponent<T>(kernel, name);
    if (!component) throw Exception("Компонент \"" + name + "\" недоступен в этой сборке");
    return component;
}

}  // namespace

std::string DesktopExecQuote(const std::string& path) {
    // Reserved characters of an Exec argument; inside quotes four of them take a backslash.
    const bool quote = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string arg;
    for (char c : path) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    if (quote) arg = '"' + arg + '"';
    // The value of a desktop-entry key: a backslash is written twice, a "%" is a field code.
    std::string value;
    for (char c : arg) {
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

std::string DefaultClientDesktopEntry(const std::string& clientPath) {
    return std::string("[Desktop Entry]\nType=Application\nName=Quorvel\nExec=") + DesktopExecQuote(clientPath) +
           " %u\nNoDisplay=true\nTerminal=false\nMimeType=" + kQuorvelSchemeHandler + ";\n";
}

TTreeFormMenus::TTreeFormMenus(TMetaTreeForm& form, IKivoraKernel* kernel)
    : QObject(&form), form_(form), kernel_(kernel) {
    ChangePasswordTBX = Part<QAction>(form, "ChangePasswordTBX");
    miManageUserConf = Part<QMenu>(form, "miManageUserConf");
    miAccessChange = Part<QAction>(form, "miAccessChange");
    miShowUserConstsAndRoles = Part<QAction>(form, "miShowUserConstsAndRoles");
    miAvailableNodes = Part<QAction>(form, "miAvailableNodes");
    miJobsMonitoring = Part<QAction>(form, "miJobsMonitoring");
    miNodeDiagnostic = Part<QAction>(form, "miNodeDiagnostic");
    miNodesDiagnostic = Part<QAction>(form, "miNodesDiagnostic");
    miMetadataDiagnostics = Part<QAction>(form, "miMetadataDiagnostics");
    miRunKivReg = Part<QAction>(form, "miRunKivReg");
    miAXReg = Part<QAction>(form, "miAXReg");
    miViewRecordHistoryForm = Part<QAction>(form, "miViewRecordHistoryForm");
    miHelp = Part<QAction>(form, "miHelp");
    miAbout = Part<QAction>(form, "miAbout");

    ConfirmYes = [](const QString& text) { return AppUi::ConfirmYes(text, platform::TaskDialogIcon::Warning); };
    ShowModal = [](QDialog& dialog) { dialog.exec(); };
    AskPassword = [kernel](platform::SecretString& oldPassword, platform::SecretString& newPassword) {
        return AskNewPassword(kernel, oldPassword, newPassword);
    };
    StartProcess = [](const QString& program, const QStringList& arguments, bool wait) -> QString {
        if (!wait)
            return QProcess::startDetached(program, arguments) ? QString() : program + QStringLiteral(" не запускается");
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(kProcessWaitMs)) return program + QStringLiteral(" не запускается: ") + process.errorString();
        if (!process.waitForFinished(kProcessWaitMs)) {
            process.kill();
            process.waitForFinished(kProcessWaitMs);
            return program + QStringLiteral(" не завершился за 10 секунд");
        }
        if (process.exitStatus() != QProcess::NormalExit) return program + QStringLiteral(" завершился аварийно");
        if (process.exitCode() == 0) return {};
        QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (said.isEmpty()) said = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return QStringLiteral("%1 завершился с кодом %2").arg(program).arg(process.exitCode()) +
               (said.isEmpty() ? QString() : ": " + said);
    };

    Connect(ChangePasswordTBX, &TTreeFormMenus::ChangePassword);
    Connect(form.miCheckMtdTables, &TTreeFormMenus::CheckMtdTables);
    Connect(form.miReplaceDependencies, &TTreeFormMenus::ReplaceDependencies);
    Connect(miJobsMonitoring, &TTreeFormMenus::JobsMonitoring);
    Connect(miNodeDiagnostic, &TTreeFormMenus::NodeDiagnostic);
    Connect(miAccessChange, &TTreeFormMenus::AccessChange);
    Connect(miRunKivReg, &TTreeFormMenus::RegisterAsDefaultClient);
    Connect(miHelp, &TTreeFormMenus::ShowHelp);
    connect(miShowUserConstsAndRoles, &QAction::triggered, this, [this] {
        if (ShowUserRolesAndConsts) Guarded(ShowUserRolesAndConsts);
    });
    connect(miNodesDiagnostic, &QAction::triggered, this,
            [this] { Guarded([this] { form_.MetaTreeFrame->DiagnosticNodes(); }); });
    connect(form.miGlobalHistory, &QAction::triggered, this,
            [this] { Guarded([this] { form_.MetaTreeFrame->ShowGlobalMetadataHistory(); }); });
    connect(miViewRecordHistoryForm, &QAction::triggered, this,
            [this] { Guarded([this] { form_.MetaTreeFrame->ViewRecordHistoryFromFile({}); }); });
    connect(miAXReg, &QAction::triggered, this, [this] {
        Guarded([this] {
            TRegisterAutomationServerForm dialog(nullptr);
            ShowModal(dialog);
        });
    });
    connect(miAvailableNodes, &QAction::triggered, this, [this] {
        Guarded([this] {
            TAvailableUserNodesForm dialog(&form_);
            dialog.Init(kernel_, form_.MetaTreeFrame->IntfRec);
            ShowModal(dialog);
        });
    });
    connect(miMetadataDiagnostics, &QAction::triggered, this, [this] {
        Guarded([this] {
            TMetadataDiagnosticForm dialog(&form_);
            dialog.Init(kernel_);
            ShowModal(dialog);
        });
    });
    connect(miAbout, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (kernel_) kernel_->ShowAbout();
        });
    });
    miRunKivReg->setCheckable(true);
    miHelp->setVisible(QFileInfo::exists(QString::fromStdString(HelpFile())));
}

void TTreeFormMenus::Guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

void TTreeFormMenus::Connect(QAction* item, void (TTreeFormMenus::*command)()) {
    connect(item, &QAction::triggered, this, [this, command] { Guarded([this, command] { (this->*command)(); }); });
}

void TTreeFormMenus::ServiceMenuOpening() {
    TMetaTreeFrame* frame = form_.MetaTreeFrame;
    miManageUserConf->menuAction()->setVisible(static_cast<bool>(frame->OnUserConfAction));
    form_.miGlobalHistory->setVisible(form_.IsDeveloper() && frame->OnShowGlobalHistory);
    miViewRecordHistoryForm->setVisible(static_cast<bool>(frame->OnShowRecordHistoryFile));
    miAccessChange->setVisible(static_cast<bool>(ShowAccessRightsHistory));
    miShowUserConstsAndRoles->setVisible(static_cast<bool>(ShowUserRolesAndConsts));
    miNodeDiagnostic->setVisible(OfferedModule<IFindBadNodesLinks>(kernel_, "database") != nullptr);
    // The windows of modules outside the program, offered only where the installation has them.
    miJobsMonitoring->setVisible(OfferedComponent<IJobsMonitoringForm>(kernel_, "jobs_monitoring") != nullptr);
    form_.miReplaceDependencies->setVisible(
        form_.IsDeveloper() &&
        OfferedComponent<IReplaceDependenciesForm>(kernel_, "node_dependencies_replacement") != nullptr);
    miAXReg->setVisible(SessionBusAvailable());
    miRunKivReg->setChecked(IsDefaultClient());
}

void TTreeFormMenus::CheckMtdTables() {
    if (!ConfirmYes(QStringLiteral("Проверить и обновить системные таблицы метаданных?"))) return;
    TMemoryTaggedWriter body;
    body.PutEmpty(2);
    body.PutEmpty(3);
    body.PutEmpty(4);
    TDiagnosticsResultForm results(&form_);
    results.rceTree->hide();
    results.Clear();
    results.WriteTest(QStringLiteral("Системные таблицы метаданных"));
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    std::string failure;
    try {
        ComPtr<IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr;
        ComPtr<ISyncExecutor> executor;
        if (session) session->CreateSyncExecutor(executor.Put());
        if (!executor) throw Exception("Нет подключения к серверу");
        TRequestHeader header;
        header.RequestID = kCheckSystemTablesRequest;
        header.NodeID = 0;
        executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
        if (error) failure = error->GetMessage();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        results.WriteResult(QStringLiteral("Failed: ") + QString::fromStdString(failure), false);
    } else {
        TMemoryTaggedReader reader(reply.data(), reply.size());
        for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
            const QString line = QString::fromStdString(AnsiToString(reader.GetAnsi()));
            results.WriteResult(line, !line.contains(QStringLiteral("Ошибка"), Qt::CaseSensitive));
        }
        results.WriteTest(QString());
    }
    results.WriteTest(QStringLiteral("Диагностика завершена"));
    ShowModal(results);
}

void TTreeFormMenus::ChangePassword() {
    platform::SecretString oldPassword, newPassword;
    if (!AskPassword(oldPassword, newPassword)) return;
    ComPtr<IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr;
    ComPtr<IUserSecurity> security = session ? session.As<IUserSecurity>() : nullptr;
    KIV_ASSERT(security);
    if (!security->CheckPassword(oldPassword.Data())) throw Exception("Введен неверный старый пароль");
    const platform::SecretString ansi(PasswordToAnsi(newPassword.View()));
    ChangeUserPassword(kernel_, std::string(ansi.View()));
}

bool TTreeFormMenus::IsDefaultClient() const {
    return QString::fromStdString(StringFromRegistry(kInstallKey, kDefaultPathValue))
               .compare(QString::fromStdString(ClientPath()), Qt::CaseInsensitive) == 0;
}

void TTreeFormMenus::RegisterAsDefaultClient() {
    const std::string client = ClientPath();
    if (!StringToRegistry(kInstallKey, kDefaultPathValue, client))
        throw Exception("Не удалось сохранить путь клиента по умолчанию");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QSaveFile entry(QDir(folder).filePath(QString::fromUtf8(kDefaultClientDesktopFile)));
    const std::string text = DefaultClientDesktopEntry(client);
    if (!QDir().mkpath(folder) || !entry.open(QIODevice::WriteOnly) ||
        entry.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !entry.commit())
        throw Exception("Не удалось записать файл " + entry.fileName().toStdString() + ": " +
                        entry.errorString().toStdString());
    const QString failure = StartProcess(QStringLiteral("xdg-mime"),
                                         {QStringLiteral("default"), QString::fromUtf8(kDefaultClientDesktopFile),
                                          QString::fromUtf8(kQuorvelSchemeHandler)},
                                         true);
    if (!failure.isEmpty())
        throw Exception("Не удалось назначить клиент обработчиком ссылок quorvel: " + failure.toStdString());
}

std::string TTreeFormMenus::HelpFile() { return GetModulePath() + "Modules/ScriptEditor/scriptguide.html"; }

void TTreeFormMenus::ShowHelp() {
    const QString failure = StartProcess(QStringLiteral("xdg-open"), {QString::fromStdString(HelpFile())}, false);
    if (!failure.isEmpty()) throw Exception("Не удалось открыть справку " + HelpFile() + ": " + failure.toStdString());
}

void TTreeFormMenus::JobsMonitoring() { RequiredComponent<IJobsMonitoringForm>(kernel_, "jobs_monitoring")->Execute(); }

void TTreeFormMenus::ReplaceDependencies() {
    RequiredComponent<IReplaceDependenciesForm>(kernel_, "node_dependencies_replacement")->Execute();
}

void TTreeFormMenus::NodeDiagnostic() {
    ComPtr<IFindBadNodesLinks> links = GetKernelModule<IFindBadNodesLinks>(kernel_, "database");
    KIV_ASSERT(links);
    TKivNode* node = form_.MetaTreeFrame->GetCurrentNode();
    if (!node) throw Exception("Не выбран узел");
    links->FindBadLinks(node->ID);
}

void TTreeFormMenus::AccessChange() {
    if (!ShowAccessRightsHistory) return;
    TKivNode* node = form_.MetaTreeFrame->GetCurrentNode();
    double id = -1;
    if (node)
        for (int32_t type : kRightsHolderTypes)
            if (node->NodeTypeID == type) id = node->ID;
    ShowAccessRightsHistory(id);
}

}  // namespace kiv
