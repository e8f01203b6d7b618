// The login dialog: user name and password and, in its extended part, the server, the database
// (agent) on it, the authorisation key and the HTTP proxy. ShowLoginDialog prepares it from the
// configuration variables and the login settings, shows it modally and stores what was chosen.
// The four optional panels stand below the password in a fixed order and the form grows and
// shrinks with the visible ones. GUI thread only; texts are UTF-8.
//
// The network library's side is reached through IConnection; the agent list and the client data
// folder of the authorisation keys are the connection's unless TLoginFrmServices gives others.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/secret/SecretString.h"
#include "rtl/intf/net/kivnet_intf.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kiv {

struct TLoginFrmServices {
    // The agents of a server for the application filter (none: all of them), each a name; raises
    // the connection's error. Unset: the connection's EnumerateAgents.
    std::function<std::vector<std::string>(const std::string& server, const std::optional<std::string>& filter)>
        enumerateAgents;
    // Whether Shift is held as the agents list opens. Unset: the keyboard's modifiers.
    std::function<bool()> shiftHeld;
    // The client data folder that holds the ".ppk" keys (without a trailing "/"); empty: none.
    // Unset: the connection's GetClientDataFolder.
    std::function<std::string()> clientDataFolder;
    // The key file the user picks to install; empty when none was picked. Unset: the open-file
    // dialog.
    std::function<std::string()> chooseKeyFile;
};

// The name of the user the process runs as (the effective user).
std::string OsUserName();

// Copies a key file, under its own base name, into the folder (made private when missing) with
// mode 0600: through a new file that then replaces the old one, so that a link of that name is
// replaced and its target left alone. Raises LastError when it cannot.
void InstallKeyFile(const std::string& source, const std::string& folder);

class TLoginFrm : public QDialog {
public:
    static constexpr int kClientWidth = 480;
    static constexpr int kClientHeight = 430;

    // FormCreate: the controls, the picture and the version label.
    explicit TLoginFrm(TLoginFrmServices services = {});

    // Hides the optional panels, loads the history and fills the
    // server list, the user list and the key.
    void Init(IConnection* connection);

    void ShowProxyPanel(bool visible);
    void ClickProxyCheckBox(bool checked);
    void ShowProxyCheckBox(bool visible);
    // A ".ppk" file (any case) that is not a folder is in the client data folder; cached until
    // the key menu items reset it.
    bool HasPrivateKeyFiles();

    // Controls, by the names of the form.
    QLabel* versionLbl;
    QComboBox* UserNameCb;
    QLineEdit* PasswordEd;
    QWidget* ExtPanel;
    QLabel* ServerNameLbl;
    QComboBox* ServerNameCb;
    QComboBox* DatabaseNameCb;
    QWidget* AuthorizedKeyPanel;
    QLineEdit* edAuthorizedKey;
    QWidget* ProxyCheckboxPanel;
    QCheckBox* cbUseProxy;
    QWidget* ProxyPanel;
    QLineEdit* edProxyURL;
    QCheckBox* cbUseProxyAuth;
    QLabel* lbProxyLogin;
    QLineEdit* edProxyLogin;
    QLabel* lbProxyPassword;
    QLineEdit* edProxyPassword;
    QCheckBox* cbSavePassword;
    QWidget* ButtonPanel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* ExtBtn;
    QMenu* PopupMenu;
    QAction* miClearUserHistory;
    QAction* miClearServerHistory;
    QAction* miClearAuthorizedKeys;
    QAction* piProxySettings;
    QAction* miInstallCertificate;

    // Whether the user name was given, so that the password takes the focus.
    bool userGiven = false;
    // Ctrl+W chose a login as the user of the process for this attempt.
    bool osUserLogin = false;

public:
    // Event handlers, connected in the constructor.
    void ExtBtnClick();
    // The server and the database shown, not to be changed: the launch fixed them.
    void ShowFixedConnection();
    void OkBtnClick();
    void ServerNameCbChange();
    void DatabaseNameCbChange();
    // Fills the agent list before it opens: true when it may open now; false when the agents of
    // a server are being asked for, the list then opening with them once they came.
    bool DatabaseNameCbDropDown();
    // Whether the agents of a server are being asked for.
    bool AgentListPending() const noexcept { return agentListPending_; }
    void cbUseProxyClick();
    void cbUseProxyAuthClick();
    void PopupMenuPopup();
    void piProxySettingsClick();
    void miClearUserHistoryClick();
    void miClearServerHistoryClick();
    void miClearAuthorizedKeysClick();
    void miInstallCertificateClick();
    // Ctrl+W: logs in at once as the user of the process.
    void FormShortCut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct AgentListAnswer;
    void LayoutPanels();
    void AgentListCame(uint64_t serial, const AgentListAnswer& answer);

    TLoginFrmServices services_;
    ComPtr<IConnection> connection_;
    QPixmap keys_;
    // Each ask of the agents has its number: only the latest one's answer fills the list.
    uint64_t agentLists_ = 0;
    bool agentListPending_ = false;
};

// True when the user pressed OK (at once, showing nothing, for a trusted server), with the
// password and the authorisation key's name; the configuration variables and the login settings
// then hold the choice. windowsUser logs in as the user of the process.
bool ShowLoginDialog(IConnection* connection, platform::SecretString& password, std::string& key, bool windowsUser,
                     TLoginFrmServices services = {});

}  // namespace kiv
