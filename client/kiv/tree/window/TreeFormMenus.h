// The commands of the tree window's menus that the window carries out itself or hands to other
// modules: the check of the metadata system tables, the password change, the registration as the
// desktop's default client, the help file and the about box, the outside components of the
// service menu (jobs monitoring, reference replacement, a node's diagnostics) and the seams of the
// windows other parts of the program give (the access-rights history, the users' roles and
// constants). GUI thread only.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "platform/secret/SecretString.h"

class QDialog;

namespace kiv {

class IKivoraKernel;
class TMetaTreeForm;

// The name of the desktop entry that starts this client for "quorvel:" addresses.
inline constexpr char kDefaultClientDesktopFile[] = "quorvel-kiv.desktop";
inline constexpr char kQuorvelSchemeHandler[] = "x-scheme-handler/quorvel";

// A path as one argument of a desktop entry's Exec line: quoted when it holds a reserved
// character, with the escapes the key's value needs ("%" doubled).
std::string DesktopExecQuote(const std::string& path);
// The desktop entry of the client at that path for "quorvel:" addresses.
std::string DefaultClientDesktopEntry(const std::string& clientPath);

class TTreeFormMenus : public QObject {
public:
    // Finds its items in the form's menus and connects them.
    TTreeFormMenus(TMetaTreeForm& form, IKivoraKernel* kernel);

    // "Сервис" as it opens: the items whose target is there, the registration's check mark.
    void ServiceMenuOpening();

    // "Диагностика системных таблиц метаданных": asked first, then request 550; the lines of the
    // reply in the result window.
    void CheckMtdTables();
    // "Сменить пароль": the typed old password must be the login's.
    void ChangePassword();
    // Whether the stored "default-path" is this client's, whatever the letter case.
    bool IsDefaultClient() const;
    // "default-path" := this client; the desktop entry written and made the scheme's handler.
    void RegisterAsDefaultClient();
    void ShowHelp();
    // The help file: the script editor module's guide below the program's "Modules" folder.
    static std::string HelpFile();

    QAction* ChangePasswordTBX = nullptr;
    QMenu* miManageUserConf = nullptr;
    QAction* miAccessChange = nullptr;
    QAction* miShowUserConstsAndRoles = nullptr;
    QAction* miAvailableNodes = nullptr;
    QAction* miJobsMonitoring = nullptr;
    QAction* miNodeDiagnostic = nullptr;
    QAction* miNodesDiagnostic = nullptr;
    QAction* miMetadataDiagnostics = nullptr;
    QAction* miRunKivReg = nullptr;
    QAction* miAXReg = nullptr;
    QAction* miViewRecordHistoryForm = nullptr;
    QAction* miHelp = nullptr;
    QAction* miAbout = nullptr;

    // --- Seams (the user's answers and the desktop unless a test replaces them)
    std::function<bool(const QString& text)> ConfirmYes;
    std::function<void(QDialog& dialog)> ShowModal;
    std::function<bool(platform::SecretString& oldPassword, platform::SecretString& newPassword)> AskPassword;
    // Runs a program by its argument vector: empty when it started (with wait: and ended with 0 in
    // time), else what failed, with the exit code and what the program said.
    std::function<QString(const QString& program, const QStringList& arguments, bool wait)> StartProcess;
    // The windows other parts of the program give; their items are offered only once set.
    // The access-rights history of a user or group node, or of all (-1).
    std::function<void(double nodeId)> ShowAccessRightsHistory;
    std::function<void()> ShowUserRolesAndConsts;

private:
    // Runs the command; its failure reaches the application's error handling.
    void Guarded(const std::function<void()>& command);
    void Connect(QAction* item, void (TTreeFormMenus::*command)());
    void JobsMonitoring();
    void ReplaceDependencies();
    void NodeDiagnostic();
    void AccessChange();

    TMetaTreeForm& form_;
    IKivoraKernel* kernel_;
};

}  // namespace kiv
