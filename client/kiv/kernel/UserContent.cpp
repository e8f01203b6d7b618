#include "kiv/kernel/UserContent.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <exception>

#include "kiv/kernel/KivoraKernel.h"
#include "kiv/login/AskNewPassword.h"
#include "kiv/startup/Crossover.h"
#include "kiv/startup/UrlActivation.h"
#include "kiv/startup/cvar.h"
#include "rtl/core/users/Users.h"
#include "rtl/gui/debug/LogViewer.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/users/sec_utils.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kNodeByIdRequest = 1;
constexpr uint32_t kNodeByIdentifierRequest = 18;
constexpr uint32_t kChangePasswordRequest = 106;
constexpr uint32_t kStartContentRequest = 116;
constexpr TBinTag kNodeRefTag = 151;
constexpr tmOptions kWithPath = 1;
// A realm-derived salt is padded with blanks, as the server and the login derive it.
constexpr char kSaltFill = ' ';

// Digits only, at least one: the texts the start takes as node ids.
bool IsDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

ComPtr<ISyncExecutor> NewExecutor(IKivoraSession* session) {
    ComPtr<ISyncExecutor> executor;
    if (session) session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Не возможно создать SyncExecutor");
    return executor;
}

bool Run(ISyncExecutor* executor, uint32_t code, double nodeId, const std::vector<uint8_t>& body,
         std::vector<uint8_t>& reply, ComPtr<IError>& error) {
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = nodeId;
    error.Reset();
    return executor->ExecuteBytes(header, body, reply, error.Put()) && !error;
}

bool NodeInfo(IKivoraKernel* kernel, double nodeId, TKivNodeInfo& info, tmOptions options) {
    info = {};
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    return tree && nodeId != 0 && tree->GetNodeInfo(nodeId, info, options) && info.NodeTypeID != 0;
}

TNodeDescriptor Descriptor(const TKivNodeInfo& info) {
    TNodeDescriptor d;
    d.NodeID = info.NodeID;
    d.NodeType = info.NodeTypeID;
    d.Name = info.Text;
    d.Path = info.NodePath;
    return d;
}

ComPtr<INodeAction> ActionOf(IKivoraKernel* kernel, ISection* section) {
    ComPtr<INodeAction> action;
    kernel->GetModule(section->ModuleName(), INodeAction::IID, reinterpret_cast<void**>(action.Put()));
    return action;
}

ComPtr<ISectionList> NodeActions(IKivoraKernel* kernel) {
    ComPtr<IIniEnvironment> ini = kernel->GetIniEnvironment();
    return ini ? ini->GetTypedSections("node_action") : ComPtr<ISectionList>();
}

bool SameName(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == b;
}

ComPtr<IKivoraSession> SessionOf(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    if (!session) throw Exception("Нет сеанса связи с сервером");
    return session;
}

double CurrentUserId(IKivoraSession* session) {
    double id = 0;
    char name[256] = {};
    int32_t value = 0;
    session->GetLoginInfo(&id, name, sizeof name, &value);
    return id;
}

// The node of the start's link, opened through its module; a node that cannot be opened is
// passed over.
void ActivateStartLink(IKivoraKernel* kernel) {
    TActivationDesc& desc = StartActivationDesc();
    if (desc.nodeId != 0) ActivateNode(kernel, desc, 0);
}

void ShowTreeOnce(IKivoraKernel* kernel, bool& shown, bool always) {
    if (shown && !always) return;
    if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel, "metabase")) {
        if (always)
            browser->ShowTree();
        else
            browser->ShowIfNotShown();
    }
    shown = true;
}

// "--crossnode": the node that a crossover start names, opened at its data source when
// "--crossuid" names one of a form or report, else shown in the tree.
void OpenCrossNode(IKivoraKernel* kernel, bool& treeShown) {
    std::string nodeText, uidText;
    GetCommandLineValue("--crossnode", "", nodeText);
    if (!HasCommandLineOption("--crossnode") || !IsDecimal(nodeText)) return;
    const double nodeId = std::strtod(nodeText.c_str(), nullptr);
    ShowTreeOnce(kernel, treeShown, false);
    GetCommandLineValue("--crossuid", "", uidText);
    int32_t uid = IsDecimal(uidText) ? std::atoi(uidText.c_str()) : 0;
    if (uid != 0) {
        TKivNodeInfo info;
        ComPtr<IDesignDatasourceLocator> locator;
        if (NodeInfo(kernel, nodeId, info, 0)) locator = FindDatasourceLocator(kernel, info);
        if (locator)
            locator->LocateNodeDatasource(info, uid);
        else
            uid = 0;
    }
    if (uid == 0)
        if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel, "metabase"))
            browser->ShowNode(nodeId, true);
}

// A form start: the program's windows take the icons of the form that opened.
void TakeFormIcons() {
    QWidget* active = QApplication::activeWindow();
    if (!active) return;
    QApplication::setWindowIcon(active->windowIcon());
}

}  // namespace

void TUserContent::Init(IKivoraSession* session, double userId) {
    user_id = userId;
    inherit_content = false;
    root_node = start_node = start_script = 0;
    start_action = -1;
    try {
        std::vector<uint8_t> content;
        if (GetUserStorageVersion(session) <= 1) {
            content = ReadNodeContent(session, userId);
        } else {
            ComPtr<ISyncExecutor> executor = NewExecutor(session);
            ComPtr<IError> error;
            if (!Run(executor.Get(), kStartContentRequest, userId, {}, content, error)) return;
        }
        ReadContent(content);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "The start content of user %.0f is not read: %s", userId, e.what());
    }
}

void TUserContent::ReadContent(const std::vector<uint8_t>& content) {
    TMemoryTaggedReader reader(content);
    auto nodeRef = [&reader] {
        reader.Skip();
        return reader.NextTag() == kNodeRefTag ? reader.GetDouble() : 0.0;
    };
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1: root_node = nodeRef(); break;
            case 2: start_node = nodeRef(); break;
            case 3: start_action = reader.GetInt(); break;
            case 4: start_script = nodeRef(); break;
            default: reader.Skip();
        }
    }
}

void TUserContent::InitWithCurrentUser(IKivoraSession* session) { Init(session, CurrentUserId(session)); }

void TUserContent::InitFromCommandLine(IKivoraSession* session) {
    if (HasCommandLineOption(application.launch_node_by_id.cmd_option) &&
        IsDecimal(application.launch_node_by_id.strVal)) {
        start_node = std::strtod(application.launch_node_by_id.strVal.c_str(), nullptr);
        start_action = kRunNodeCommand;
        sap = application.start_action_param.strVal;
        nodeActionOptions = 1;
        return;
    }
    const std::string& text = application.start_node.strVal;
    if (text.empty()) return;
    if (application.start_action.int_val == -1) throw Exception("Не задана команда для стартового узла " + text);
    raise_exception = true;
    ComPtr<ISyncExecutor> executor = NewExecutor(session);
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    double node = 0;
    // A number is the node when request 1 finds it: an unknown node gives an empty reply.
    if (IsDecimal(text) &&
        Run(executor.Get(), kNodeByIdRequest, std::strtod(text.c_str(), nullptr), {}, reply, error) && !reply.empty())
        node = std::strtod(text.c_str(), nullptr);
    if (node == 0) {
        executor->SetNote(text);
        TMemoryTaggedWriter body;
        body.PutAnsi(13, StringToAnsi(text));
        TRequestHeader header;
        header.RequestID = kNodeByIdentifierRequest;
        reply.clear();
        error.Reset();
        executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
        CheckError(error);
        TMemoryTaggedReader reader(reply);
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1) {
                node = reader.GetDouble();
                break;
            }
            reader.Skip();
        }
        if (node == 0) throw Exception("Узел с идентификатором \"" + text + "\" не найден");
    }
    start_node = node;
    start_action = application.start_action.int_val;
    sap = application.start_action_param.strVal;
}

bool TUserContent::Execute(IKivoraKernel* kernel) {
    TKivNodeInfo info;
    try {
        NodeInfo(kernel, start_node, info, kWithPath);
    } catch (const std::exception&) {
        if (raise_exception) throw;
        info = {};
    }
    startNodeType_ = info.NodeTypeID;
    if (ComPtr<ISectionList> sections = NodeActions(kernel)) {
        for (int32_t i = 0; i < sections->Count(); ++i) {
            ComPtr<ISection> s = sections->ByIndex(i);
            bool typeMark = false, commandMark = false;
            int32_t command = start_action;
            for (int32_t p = 0; p < s->ParamCount(); ++p) {
                const std::string name = s->ParamName(p);
                if (SameName(name, "node")) {
                    if (s->ParamAsObjectID(p, "node_type") != info.NodeTypeID) break;
                    typeMark = true;
                } else if (SameName(name, "default")) {
                    if (start_action == 0) commandMark = true;
                } else if (SameName(name, "command")) {
                    const int32_t id = s->ParamAsObjectID(p, "command");
                    if (commandMark && start_action == 0) command = id;
                    if (id == start_action) commandMark = true;
                }
                // The command that follows "default" is the default; later ones do not replace it.
                if (typeMark && commandMark && command != 0) break;
            }
            if (!typeMark || !commandMark) continue;
            ComPtr<INodeAction> action = ActionOf(kernel, s.Get());
            if (!action) continue;
            TNodeDescriptor d = Descriptor(info);
            d.NodeID = start_node;
            ComPtr<IError> error = action->Invoke(command, d, sap, nodeActionOptions);
            if (raise_exception) CheckError(error);
            return true;
        }
    }
    if (raise_exception) throw Exception("Команда " + std::to_string(start_action) + " не найдена");
    return false;
}

void TUserContent::ExecuteStartScript(IKivoraKernel* kernel) {
    TKivNodeInfo info;
    if (!NodeInfo(kernel, start_script, info, kWithPath)) return;
    ComPtr<ISectionList> sections = NodeActions(kernel);
    if (!sections) return;
    for (int32_t i = 0; i < sections->Count(); ++i) {
        ComPtr<ISection> s = sections->ByIndex(i);
        bool typeMark = false, commandMark = false;
        for (int32_t p = 0; p < s->ParamCount() && !(typeMark && commandMark); ++p) {
            const std::string name = s->ParamName(p);
            if (SameName(name, "node")) {
                if (s->ParamAsObjectID(p, "node_type") != info.NodeTypeID) break;
                typeMark = true;
            } else if (SameName(name, "command")) {
                if (s->ParamAsObjectID(p, "command") != kRunNodeCommand) break;
                commandMark = true;
            }
        }
        if (!typeMark || !commandMark) continue;
        if (ComPtr<INodeAction> action = ActionOf(kernel, s.Get())) {
            CheckError(action->Invoke(kRunNodeCommand, Descriptor(info), "", nodeActionOptions));
            return;
        }
    }
}

void RunInteractiveStart(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = SessionOf(kernel);
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    ComPtr<ISettingUpGroupPaths> groupPaths;
    kernel->GetModule("metabase", ISettingUpGroupPaths::IID, reinterpret_cast<void**>(groupPaths.Put()));
    // Without the folders of the scheme libraries the start goes on: only the designers need them.
    if (groupPaths) {
        try {
            groupPaths->ConfigureGoupPaths();
        } catch (const std::exception& e) {
            PutFmt(TLogLevel::WARN, "The scheme library folders are not configured: %s", e.what());
        }
    }

    TUserContent content;
    content.InitWithCurrentUser(session.Get());
    content.InitFromCommandLine(session.Get());
    bool treeShown = false;
    if (content.start_action != -1) {
        content.Execute(kernel);
        if (content.StartNodeType() == 0) ShowTreeOnce(kernel, treeShown, true);
        if (content.StartNodeType() == 11) TakeFormIcons();
        ActivateStartLink(kernel);
    } else if (StartActivationDesc().nodeId != 0) {
        ActivateStartLink(kernel);
    } else if (HasCommandLineOption(application.launch_node_by_id.cmd_option)) {
        // Every numeric value was taken above.
        throw Exception("Значение параметра --launch_node_by_id должно быть идентификатором узла: \"" +
                        application.launch_node_by_id.strVal + "\"");
    } else {
        ShowTreeOnce(kernel, treeShown, false);
    }
    OpenCrossNode(kernel, treeShown);
    // What the start wrote into the message window has been seen by now.
    CloseLogViewer();
}

void RunStartScript(IKivoraKernel* kernel) {
    ComPtr<IKernelMutant> mutant = ComPtr<IKivoraKernel>(kernel).As<IKernelMutant>();
    if (mutant) mutant->SetStage(ksExecuteStartScript);
    try {
        ComPtr<IKivoraSession> session = SessionOf(kernel);
        TUserContent content;
        content.InitWithCurrentUser(session.Get());
        if (content.start_script != 0) content.ExecuteStartScript(kernel);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::ERROR, "The start script failed: %s", e.what());
    }
    if (mutant) mutant->SetStage(ksRun);
}

bool CheckPasswordChangeDemand(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    ComPtr<IConnection> connection;
    if (session) session->GetConnection(connection.Put());
    if (!connection || !connection->GetPasswordRequestFlag()) return true;
    platform::SecretString password;
    if (!AskNewPasswordOnly(kernel, password)) {
        Put(TLogLevel::INFO, "Not changed authorization exit");
        return false;
    }
    const platform::SecretString ansi(PasswordToAnsi(password.View()));
    ChangeUserPassword(kernel, std::string(ansi.View()));
    return true;
}

void ChangeUserPassword(IKivoraKernel* kernel, const std::string& newPassword) {
    ComPtr<IKivoraSession> session = SessionOf(kernel);
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    ComPtr<IUserSecurity> security = session.As<IUserSecurity>();
    KIV_ASSERT(security);
    const double userId = CurrentUserId(session.Get());

    std::string user = database.user.strVal;
    if (const auto slash = user.find('/'); slash != std::string::npos) user.resize(slash);
    const std::string userAnsi = StringToAnsi(user);

    TServerProps props;
    ServerProps(session.Get(), props);
    TMemoryTaggedWriter body;
    body.PutAnsi(33, userAnsi);
    if (security->IsPasswordHashSupported()) {
        std::vector<uint8_t> salt, hash;
        if (props.realm.empty()) {
            security->MakeSalt(salt);
        } else {
            salt.resize(static_cast<size_t>(security->GetSaltSize()));
            Ansi2SaltEx(props.realm, salt, kSaltFill);
        }
        security->MakePasswordHash(hash, userAnsi.c_str(), newPassword.c_str(), salt);
        body.PutBytes(115, hash);
        body.PutBytes(116, salt);
    } else {
        MD5Salt salt{};
        if (props.realm.empty())
            GenerateSalt(salt);
        else
            Ansi2Salt(props.realm, salt, kSaltFill);
        MD5Digest digest{};
        CalculateH1(digest, userAnsi, newPassword, salt);
        body.PutRaw(30, digest.data(), digest.size());
        body.PutRaw(31, salt.data(), salt.size());
    }
    ComPtr<ISyncExecutor> executor = NewExecutor(session.Get());
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    TRequestHeader header;
    header.RequestID = kChangePasswordRequest;
    header.NodeID = userId;
    executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
    CheckError(error);

    if (ComPtr<IKernelMutant> mutant = ComPtr<IKivoraKernel>(kernel).As<IKernelMutant>())
        mutant->UserPasswordChanged(newPassword);
    // The connection and the variables keep the password as text, not as its 1251 bytes.
    const platform::SecretString text(AnsiToString(newPassword));
    if (connection) connection->SetPassword(text.Data());
    password.strVal = std::string(text.View());
}

}  // namespace kiv
