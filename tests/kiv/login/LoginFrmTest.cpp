#include "kiv/login/LoginFrm.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "../../QtTestApp.h"
#include "../../support/LayoutFit.h"
#include "../../support/TestPaths.h"
#include "AgentListWait.h"
#include "LoginSettingsFixture.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/net/AgentDatabase.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::kBase;
using test::kDefaultProfile;

class LoginDialog : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
        keys = config_.Dir() + "/client-data";
        fs::create_directories(keys);
    }
    void TearDown() override {
        AppUi::SetAlertHook({});
        LoginSettingsFixture::TearDown();
    }

    TLoginFrmServices Services() {
        TLoginFrmServices services;
        services.clientDataFolder = [this] { return keys; };
        services.enumerateAgents = [this](const std::string& serverName, const std::optional<std::string>& filter) {
            asked.push_back(serverName + "|" + filter.value_or("(all)"));
            return std::vector<std::string>{"agent-a", "agent-b"};
        };
        return services;
    }

    // A history of three logins on two servers, the second with a proxy.
    void History() {
        const char* values[][2] = {{"Server0", "srv"},        {"User0", "u0"},           {"Database0", "db0"},
                                   {"Server1", "SRV"},        {"User1", "u1"},           {"Database1", "db1"},
                                   {"HttpProxy1", "proxy:1"}, {"HttpProxyLogin1", "pl"}, {"Server2", "other"},
                                   {"User2", "u2"},           {"Database2", "db2"}};
        for (auto& [name, value] : values) StringToRegistry(kBase, name, value);
    }

    // Runs ShowLoginDialog with a step that works the shown dialog.
    bool Show(const std::function<void(TLoginFrm&)>& step, platform::SecretString& password, std::string& key,
              bool windowsUser = false) {
        bool stepped = false;
        // Gone with this call, so that it cannot fire later when no dialog was shown.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* form = dynamic_cast<TLoginFrm*>(QApplication::activeModalWidget());
            if (!form) return;
            stepped = true;
            step(*form);
        });
        timer.start(0);
        const bool result = ShowLoginDialog(nullptr, password, key, windowsUser, Services());
        shown = stepped;
        return result;
    }

    std::string keys;
    std::vector<std::string> alerts, asked;
    bool shown = false;
};

// The visible optional panels stand one below the other from the top of ExtPanel, and the form
// is as high as they need.
void ExpectLaidOut(TLoginFrm& form, int collapsedHeight) {
    int y = form.ExtPanel->y();
    if (form.ExtPanel->isHidden()) y = form.ButtonPanel->y();
    int height = collapsedHeight - form.ButtonPanel->height();
    for (QWidget* panel :
         {form.ExtPanel, form.AuthorizedKeyPanel, form.ProxyCheckboxPanel, form.ProxyPanel, form.ButtonPanel}) {
        if (panel->isHidden()) continue;
        EXPECT_EQ(panel->y(), y) << panel->objectName().toStdString();
        y += panel->height();
        height += panel->height();
    }
    EXPECT_EQ(form.height(), height);
    EXPECT_EQ(y, form.height());
}

TEST_F(LoginDialog, CollapsedAndExtendedByTheLayoutRule) {
    TLoginFrm form(Services());
    // The form's sizes are where the layout starts: at least 480 x 430 with every panel shown,
    // each panel at least its height.
    EXPECT_GE(form.width(), 480);
    EXPECT_GE(form.height(), 430);
    for (auto [panel, height] : {std::pair{form.ExtPanel, 64},
                                 {form.AuthorizedKeyPanel, 32},
                                 {form.ProxyCheckboxPanel, 26},
                                 {form.ProxyPanel, 118},
                                 {form.ButtonPanel, 46}})
        EXPECT_GE(panel->height(), height) << panel->objectName().toStdString();
    const int full = form.height();
    EXPECT_EQ(form.versionLbl->text().toStdString(), "ver 5.2.1205");
    const int extTop = form.ExtPanel->y();
    form.Init(nullptr);
    const int collapsed = form.height();
    EXPECT_EQ(collapsed, full - form.ExtPanel->height() - form.AuthorizedKeyPanel->height() -
                             form.ProxyCheckboxPanel->height() - form.ProxyPanel->height());
    EXPECT_EQ(form.ButtonPanel->y(), extTop);
    form.grab().save(QString::fromStdString(kivtest::BuildDir()) + "/login-dialog-collapsed.png");

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ExtBtn->click();
    EXPECT_FALSE(form.ExtBtn->isEnabled());
    EXPECT_FALSE(form.ExtPanel->isHidden());
    EXPECT_TRUE(form.AuthorizedKeyPanel->isHidden());  // no key file
    EXPECT_FALSE(form.ProxyCheckboxPanel->isHidden());
    EXPECT_TRUE(form.ProxyPanel->isHidden());
    EXPECT_EQ(form.ExtPanel->y(), extTop);
    ExpectLaidOut(form, collapsed);
    form.cbUseProxy->click();
    EXPECT_FALSE(form.ProxyPanel->isHidden());
    EXPECT_FALSE(form.edProxyLogin->isEnabled());
    form.cbUseProxyAuth->click();
    EXPECT_TRUE(form.edProxyLogin->isEnabled());
    EXPECT_TRUE(form.cbSavePassword->isEnabled());
    ExpectLaidOut(form, collapsed);
    form.grab().save(QString::fromStdString(kivtest::BuildDir()) + "/login-dialog-extended.png");
    form.cbUseProxy->click();
    EXPECT_TRUE(form.ProxyPanel->isHidden());
    ExpectLaidOut(form, collapsed);
}

// Every caption of the dialog, extended with the proxy and a key, fits at both fonts (and, in
// the run at a device pixel ratio of 1.5, there too).
TEST_F(LoginDialog, LayoutFitsItsCaptions) {
    const auto clipped = test::ClippedAtBothFonts([this] {
        auto form = std::make_unique<TLoginFrm>(Services());
        form->Init(nullptr);
        form->ExtBtn->click();
        form->AuthorizedKeyPanel->show();
        form->ClickProxyCheckBox(true);
        form->cbUseProxyAuth->click();
        return form;
    });
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

// Types a server name as the user would.
void TypeServer(TLoginFrm& form, const char* text) {
    form.ServerNameCb->lineEdit()->clear();
    QTest::keyClicks(form.ServerNameCb->lineEdit(), QString::fromUtf8(text));
}

TEST_F(LoginDialog, ServerListAndTheDatabasesOfTheChosenServer) {
    History();
    Arguments({});
    TLoginFrm form(Services());
    form.Init(nullptr);
    ASSERT_EQ(form.ServerNameCb->count(), 3);  // "srv" and "SRV" differ in case: both listed
    EXPECT_EQ(form.UserNameCb->count(), 3);
    EXPECT_EQ(form.UserNameCb->itemText(0).toStdString(), "u0");

    // Both entries of the server, in any case; the proxy of the selected one.
    form.DatabaseNameCb->setEditText("db1");
    TypeServer(form, "Srv");
    ASSERT_EQ(form.DatabaseNameCb->count(), 2);
    EXPECT_EQ(form.DatabaseNameCb->currentText().toStdString(), "db1");
    EXPECT_EQ(form.windowTitle().toStdString(), "db1");
    EXPECT_TRUE(form.cbUseProxy->isChecked());
    EXPECT_EQ(form.edProxyURL->text().toStdString(), "proxy:1");
    EXPECT_EQ(form.edProxyLogin->text().toStdString(), "pl");
    // Without a matching database the first entry's is taken.
    form.DatabaseNameCb->setEditText("none");
    TypeServer(form, "srv");
    EXPECT_EQ(form.DatabaseNameCb->currentText().toStdString(), "db0");
    EXPECT_FALSE(form.cbUseProxy->isChecked());
    // An unknown server leaves the typed database alone.
    TypeServer(form, "new");
    EXPECT_EQ(form.DatabaseNameCb->count(), 0);
    EXPECT_EQ(form.DatabaseNameCb->currentText().toStdString(), "db0");
}

TEST_F(LoginDialog, AgentsAreAskedOnlyOfAServerWithoutAPort) {
    bool shift = false;
    TLoginFrmServices services = Services();
    services.shiftHeld = [&] { return shift; };
    TLoginFrm form(services);
    form.Init(nullptr);
    application.name.strVal = "app";
    form.ServerNameCb->setEditText("srv");
    test::DropDownAgents(form);
    // Shift asks for every agent: no application filter at all.
    shift = true;
    test::DropDownAgents(form);
    shift = false;
    EXPECT_EQ(asked, (std::vector<std::string>{"srv|app", "srv|(all)"}));
    asked.pop_back();
    EXPECT_EQ(form.DatabaseNameCb->count(), 2);
    form.ServerNameCb->setEditText("srv:5001");
    form.DatabaseNameCb->setEditText("typed");
    test::DropDownAgents(form);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(form.DatabaseNameCb->currentText().isEmpty());
    form.ServerNameCb->setEditText("  ");
    test::DropDownAgents(form);
    EXPECT_EQ(asked.size(), 1u);
    // The embedded agent lists the database files of the local folder.
    database.dir.strVal = config_.Dir() + "/dbs";
    fs::create_directories(database.dir.strVal);
    std::ofstream(database.dir.strVal + "/demo" + std::string(kAgentDatabaseSuffix));
    std::ofstream(database.dir.strVal + "/old.h2.db");
    std::ofstream(database.dir.strVal + "/notes.txt");
    form.ServerNameCb->setEditText("<embedded>");
    form.DatabaseNameCb->setEditText("demo");
    test::DropDownAgents(form);
    ASSERT_EQ(form.DatabaseNameCb->count(), 1);
    EXPECT_EQ(form.DatabaseNameCb->currentText().toStdString(), "demo");
}

TEST_F(LoginDialog, AFailedAgentListIsToldAndTheCursorComesBack) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string alert;
    };
    const Case cases[] = {
        {"a runtime error", [] { throw std::runtime_error("нет связи"); }, "нет связи"},
        {"anything else", [] { throw 7; }, "Не удалось получить список агентов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        TLoginFrmServices services = Services();
        services.enumerateAgents = [&](const std::string&, const std::optional<std::string>&) {
            c.fail();
            return std::vector<std::string>{};
        };
        TLoginFrm form(services);
        form.Init(nullptr);
        form.ServerNameCb->setEditText("srv");
        test::DropDownAgents(form);
        EXPECT_EQ(alerts, std::vector<std::string>{c.alert});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A server that answers only when the test lets it.
class HeldServer {
public:
    std::vector<std::string> Answer(const std::string& server) {
        std::unique_lock lock(mutex_);
        ++asked_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        return {server + "-agent"};
    }
    void WaitAsked(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return asked_ >= count; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    bool released_ = false;
};

// The dialog's services with the agents asked of the held server.
TLoginFrmServices HeldServices(TLoginFrmServices services, const std::shared_ptr<HeldServer>& server) {
    services.enumerateAgents = [server](const std::string& name, const std::optional<std::string>&) {
        return server->Answer(name);
    };
    return services;
}

TEST_F(LoginDialog, TheDialogLivesWhileAServerIsAskedAndTheLatestAnswerOpensTheList) {
    auto server = std::make_shared<HeldServer>();
    TLoginFrm form(HeldServices(Services(), server));
    form.Init(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (!form.DatabaseNameCb->isVisible()) form.ExtBtn->click();  // the server part of the dialog
    ASSERT_TRUE(form.DatabaseNameCb->isVisible());
    form.ServerNameCb->setEditText("first");
    EXPECT_FALSE(form.DatabaseNameCbDropDown()) << "the list waits for the server";
    form.ServerNameCb->setEditText("second");
    EXPECT_FALSE(form.DatabaseNameCbDropDown());
    server->WaitAsked(2);
    // Both asks are held: the dialog's own thread goes on all the same.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000));
    EXPECT_TRUE(form.AgentListPending());
    EXPECT_EQ(form.cursor().shape(), Qt::BusyCursor);
    server->Release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.AgentListPending(); }, 20000));
    // Whichever answer comes first, the second ask's fills the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.DatabaseNameCb->itemText(0) == "second-agent"; }, 20000));
    EXPECT_EQ(form.DatabaseNameCb->count(), 1);
    EXPECT_TRUE(form.DatabaseNameCb->view()->isVisible()) << "the list opens with its items";
    EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LoginDialog, ADialogClosedWhileAServerIsAskedTakesNoAnswer) {
    auto server = std::make_shared<HeldServer>();
    {
        TLoginFrm form(HeldServices(Services(), server));
        form.Init(nullptr);
        form.ServerNameCb->setEditText("srv");
        EXPECT_FALSE(form.DatabaseNameCbDropDown());
        server->WaitAsked(1);
    }
    server->Release();
    // The answer goes to no dialog: nothing is shown, nothing is touched.
    QThreadPool::globalInstance()->waitForDone(20000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LoginDialog, OkRemembersTheLoginAndStoresTheChoice) {
    platform::SecretString password;
    std::string key = "stale";
    EXPECT_TRUE(Show(
        [](TLoginFrm& form) {
            form.UserNameCb->setEditText("Иванов");
            form.PasswordEd->setText("login-secret");
            form.ServerNameCb->setEditText("srv");
            form.DatabaseNameCb->setEditText("sales");
            form.piProxySettings->trigger();  // Ctrl+P: the proxy part
            EXPECT_FALSE(form.ProxyPanel->isHidden());
            EXPECT_TRUE(form.cbUseProxy->isChecked());
            form.edProxyURL->setText("proxy:3128");
            form.cbUseProxyAuth->setChecked(true);
            form.edProxyLogin->setText("pl");
            form.edProxyPassword->setText("прокси-пароль");
            form.cbSavePassword->setChecked(true);
            form.OkBtn->click();
        },
        password, key));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(password.View(), "login-secret");
    EXPECT_EQ(key, "");  // no key file, so no key
    EXPECT_EQ(database.user.strVal, "Иванов");
    EXPECT_EQ(server.name.strVal, "srv");
    EXPECT_EQ(http_proxy.strVal, "proxy:3128");
    for (const char* value : {"UserName", "User0"}) EXPECT_EQ(StringFromRegistry(kDefaultProfile, value), "Иванов");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "ServerName"), "srv");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "DatabaseName"), "sales");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "HttpProxy0"), "proxy:3128");
    // The proxy password only protected; the login password nowhere.
    EXPECT_TRUE(platform::IsProtectedBlob(BytesFromRegistry(kDefaultProfile, "HttpProxyPasswd")));
    const std::string store = StoreText();
    EXPECT_EQ(store.find("login-secret"), std::string::npos);
    EXPECT_EQ(LogText().find("login-secret"), std::string::npos);
    Arguments({});
    LoadLoginHistory();
    EXPECT_EQ(LoginHistory()[0].proxyPassword.View(), StringToAnsi("прокси-пароль"));
}

TEST_F(LoginDialog, CancelStoresNothingAndTrustedShowsNothing) {
    platform::SecretString password("old");
    std::string key;
    EXPECT_FALSE(Show([](TLoginFrm& form) { form.CancelBtn->click(); }, password, key));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(password.Empty());
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kDefaultProfile));

    server.trusted.int_val = 1;
    password = "old";
    EXPECT_TRUE(Show([](TLoginFrm& form) { form.CancelBtn->click(); }, password, key));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(password.Empty());
}

TEST_F(LoginDialog, StartStates) {
    // The server the login goes to is in sight once the extended part is open, which it is from
    // the start where the user may not change it.
    struct Case {
        std::vector<std::string> args;
        bool localDatabases;
        bool extEnabled, extended, serverChangeable;
        const char* caption;
    };
    const Case cases[] = {
        {{}, false, true, false, true, "Добро пожаловать."},
        {{"--server", "s1", "--db", "d1"}, false, false, true, false, "d1"},  // fixed by the command line
        {{"--server", "s1"}, true, true, true, false, "Добро пожаловать."},   // local databases
    };
    for (const Case& c : cases) {
        Arguments(c.args);
        if (c.localDatabases) database.dir.strVal = config_.Dir();
        platform::SecretString password;
        std::string key;
        Show(
            [&](TLoginFrm& form) {
                EXPECT_EQ(form.ExtBtn->isEnabled(), c.extEnabled && !c.extended) << c.args.size();
                EXPECT_FALSE(form.ServerNameCb->isHidden());
                EXPECT_EQ(form.ServerNameCb->currentText().toStdString(), server.name.strVal);
                EXPECT_EQ(form.ServerNameCb->isEnabled(), c.serverChangeable);
                EXPECT_EQ(form.ExtPanel->isHidden(), !c.extended);
                EXPECT_EQ(form.DatabaseNameCb->isEditable(), !c.localDatabases);
                EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
                form.CancelBtn->click();
            },
            password, key);
        EXPECT_TRUE(shown);
    }
}

TEST_F(LoginDialog, AuthorisationKeys) {
    TLoginFrm form(Services());
    form.Init(nullptr);
    EXPECT_FALSE(form.HasPrivateKeyFiles());
    fs::create_directories(keys + "/folder.ppk");
    form.PopupMenuPopup();
    EXPECT_FALSE(form.miClearAuthorizedKeys->isVisible());
    std::ofstream(keys + "/mine.PPK") << "key";
    std::ofstream(config_.Dir() + "/target.ppk") << "elsewhere";
    fs::create_symlink(config_.Dir() + "/target.ppk", keys + "/link.ppk");
    std::ofstream(keys + "/notes.txt") << "x";
    form.PopupMenuPopup();
    EXPECT_TRUE(form.HasPrivateKeyFiles());
    form.ExtBtnClick();
    EXPECT_FALSE(form.AuthorizedKeyPanel->isHidden());
    form.edAuthorizedKey->setText("mine");
    form.miClearAuthorizedKeysClick();
    EXPECT_TRUE(form.edAuthorizedKey->text().isEmpty());
    EXPECT_FALSE(fs::exists(keys + "/mine.PPK"));
    EXPECT_FALSE(fs::is_symlink(keys + "/link.ppk"));
    EXPECT_TRUE(fs::exists(config_.Dir() + "/target.ppk"));  // a link's target stays
    EXPECT_TRUE(fs::is_directory(keys + "/folder.ppk"));
    EXPECT_TRUE(fs::exists(keys + "/notes.txt"));
    EXPECT_FALSE(form.HasPrivateKeyFiles());

    // With a key file, OK passes the key unless the user name holds "/".
    std::ofstream(keys + "/k1.ppk") << "key";
    form.PopupMenuPopup();
    for (const char* user : {"user", "dom/user"}) {
        platform::SecretString password;
        std::string key;
        Show(
            [&](TLoginFrm& shownForm) {
                shownForm.UserNameCb->setEditText(user);
                shownForm.edAuthorizedKey->setText(" k1 ");
                shownForm.OkBtn->click();
            },
            password, key);
        EXPECT_EQ(key, std::string(user) == "user" ? "k1" : "") << user;
    }
}

TEST_F(LoginDialog, InstallingAKeyWritesAPrivateCopy) {
    fs::remove_all(keys);  // made by the install
    const std::string source = config_.Dir() + "/picked.ppk";
    std::ofstream(source) << std::string(3000, 'k');  // more than one block
    std::string picked = source;
    TLoginFrmServices services = Services();
    services.chooseKeyFile = [&] { return picked; };
    TLoginFrm form(services);
    form.Init(nullptr);
    form.miInstallCertificate->trigger();
    EXPECT_TRUE(alerts.empty());
    struct stat st {};
    ASSERT_EQ(lstat((keys + "/picked.ppk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 3000);
    ASSERT_EQ(stat(keys.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(form.edAuthorizedKey->text().toStdString(), "picked");
    EXPECT_FALSE(form.AuthorizedKeyPanel->isHidden());

    // A link of that name is replaced; its target is left alone.
    fs::remove(keys + "/picked.ppk");
    std::ofstream(config_.Dir() + "/target") << "elsewhere";
    fs::create_symlink(config_.Dir() + "/target", keys + "/picked.ppk");
    form.miInstallCertificate->trigger();
    EXPECT_FALSE(fs::is_symlink(keys + "/picked.ppk"));
    EXPECT_EQ(test::TempLog::Read(config_.Dir() + "/target"), "elsewhere");

    // A file that cannot be read: an error box, nothing installed.
    picked = config_.Dir() + "/missing.ppk";
    form.miInstallCertificate->trigger();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("missing.ppk"), std::string::npos);
    EXPECT_FALSE(fs::exists(keys + "/missing.ppk"));
}

TEST_F(LoginDialog, NoDatabaseWhileLocalDatabasesAreConfigured) {
    database.dir.strVal = config_.Dir();
    TLoginFrm form(Services());
    form.Init(nullptr);
    form.OkBtnClick();
    EXPECT_EQ(alerts, std::vector<std::string>{"Не задана база данных"});
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(LoginDialog, CtrlWLogsInAsTheUserOfTheProcess) {
    platform::SecretString password;
    std::string key;
    EXPECT_TRUE(Show(
        [](TLoginFrm& form) {
            form.UserNameCb->setEditText("typed");
            form.PasswordEd->setText("typed-secret");
            form.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(form.PasswordEd, Qt::Key_W, Qt::ControlModifier);
            if (form.isVisible()) {
                ADD_FAILURE() << "Ctrl+W left the dialog open";
                form.CancelBtn->click();
            }
        },
        password, key));
    EXPECT_TRUE(shown);
    EXPECT_EQ(server.win_user.int_val, -1);
    EXPECT_TRUE(password.Empty());
    EXPECT_EQ(database.user.strVal, "");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "UserName"), "");
}

TEST_F(LoginDialog, CtrlWRefusedByOkLeavesTheDialogAsItWas) {
    database.dir.strVal = config_.Dir();  // and no database chosen: OK refuses
    server.win_user.int_val = 0;
    server.win_user.strVal = "0";
    server.active_directory.int_val = 1;
    server.active_directory.strVal = "1";
    TLoginFrm form(Services());
    form.Init(nullptr);
    form.UserNameCb->setEditText("typed");
    form.FormShortCut();
    EXPECT_EQ(alerts, std::vector<std::string>{"Не задана база данных"});
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.osUserLogin);
    EXPECT_EQ(form.UserNameCb->currentText(), "typed");
    EXPECT_TRUE(form.UserNameCb->isEnabled());
    EXPECT_TRUE(form.PasswordEd->isEnabled());
    EXPECT_EQ(server.win_user.int_val, 0);
    EXPECT_EQ(server.win_user.strVal, "0");
    EXPECT_EQ(server.active_directory.int_val, 1);
    EXPECT_EQ(server.active_directory.strVal, "1");
}

TEST_F(LoginDialog, ClearingTheHistories) {
    History();
    Arguments({});
    TLoginFrm form(Services());
    form.Init(nullptr);
    form.miClearServerHistoryClick();
    EXPECT_EQ(form.ServerNameCb->count(), 0);
    form.miClearUserHistoryClick();
    EXPECT_EQ(form.UserNameCb->count(), 0);
    EXPECT_TRUE(UserNameHistory().empty());
}

}  // namespace
}  // namespace kiv
