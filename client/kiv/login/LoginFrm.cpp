/*
 * Builds and runs the login dialog and carries its values between the form, the history, the
 * settings store and the global variables. ShowLoginDialog is the way in: it creates a TLoginFrm,
 * calls Init, fills the fields from the defaults and, after OK, writes the choices back for the
 * connect procedure to read. In between, the form's handlers open the optional panels, take over
 * proxy settings from the history and fetch a server's agents on a pool thread. The order in
 * ShowLoginDialog matters, because the history fills the proxy fields first and the saved settings
 * then overwrite them.
 */
#include "kiv/login/LoginFrm.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "kiv/login/FavRefProps.h"
#include "kiv/login/Login.h"
#include "kiv/login/LoginHistory.h"
#include "kiv/startup/cvar.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/net/AgentDatabase.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// Heights of the optional panels and of the button panel.
constexpr int kExtPanelHeight = 64;
constexpr int kKeyPanelHeight = 32;
constexpr int kProxyCheckboxPanelHeight = 26;
constexpr int kProxyPanelHeight = 118;
constexpr int kButtonPanelHeight = 46;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }
std::string S(const QString& text) { return text.toStdString(); }

std::string Trimmed(const QString& text) { return S(text.trimmed()); }

// The form's columns: captions from x 60, fields from x 200 and at least 256 wide, 24 to the
// right edge. Layouts keep them so that fonts, DPI and the Russian captions fit.
constexpr int kCaptionLeft = 60;
constexpr int kFieldLeft = 200;
constexpr int kFieldWidth = 256;
constexpr int kRightMargin = 24;
constexpr int kColumnGap = 8;

QLabel* Label(QWidget* parent, const char* text) { return new QLabel(Q(text), parent); }

QLineEdit* Edit(QWidget* parent, const char* name, bool password = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(kFieldWidth);
    if (password) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// A combo box that says when its list is about to open.
class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Fills the list before it opens; false: it opens later, by ShowList, once its items came.
    std::function<bool()> onDropDown;
    // A false from onDropDown leaves the list closed for now. That is how a slow request to the
    // server avoids showing an empty or outdated list.
    void showPopup() override {
        if (onDropDown && !onDropDown()) return;
        QComboBox::showPopup();
    }
    // Goes straight to the base class. Through showPopup the handler would run again and ask the
    // server once more for the list that has just come.
    void ShowList() { QComboBox::showPopup(); }
};

DropDownCombo* Combo(QWidget* parent, const char* name) {
    auto* combo = new DropDownCombo(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // Pressing Enter in the field must not add the typed text to the list, which shows the history
    // or the server's agents.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(kFieldWidth);
    return combo;
}

// The caption and field rows of a part of the form, in the form's columns.
QGridLayout* Rows(QWidget* parent, int top, int bottom) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(kCaptionLeft, top, kRightMargin, bottom);
    grid->setHorizontalSpacing(kColumnGap);
    grid->setVerticalSpacing(4);
    // 200 - 60 - 8 = 132: left margin, caption column and gap together put the fields at x 200.
    grid->setColumnMinimumWidth(0, kFieldLeft - kCaptionLeft - kColumnGap);
    grid->setColumnStretch(1, 1);
    return grid;
}
void Row(QGridLayout* grid, QWidget* caption, QWidget* field) {
    // An empty QGridLayout already reports one row, so the first row is told by the item count;
    // rowCount alone would leave row 0 blank.
    const int row = grid->count() == 0 ? 0 : grid->rowCount();
    if (caption) grid->addWidget(caption, row, 0);
    // A field without a caption, such as a check box, starts in the caption column and spans both
    // columns.
    if (field) grid->addWidget(field, row, caption ? 1 : 0, 1, caption ? 1 : 2);
}

// An optional part of the form: at least the height the form gives it, more when its rows need it.
QWidget* Panel(QWidget* parent, const char* name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setMinimumSize(TLoginFrm::kClientWidth, height);
    return panel;
}

// Compares without regard to case, so "work.PPK" matches. Names shorter than the ending are turned
// away first, because substr would throw on the wrapped-around start.
bool EndsWithPpk(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".ppk";
}

// The "KEYS" picture: two keys, drawn once.
QPixmap KeysPicture() {
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0xC8, 0x9B, 0x2C), QColor(0x8A, 0x8F, 0x99)};
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(colours[i].darker(140), 2));
        p.setBrush(colours[i]);
        // The second key is the first one moved by 14 and 10 pixels: its ring starts at (18, 14)
        // instead of (4, 4) and partly covers the first.
        const int dx = i * 14, dy = i * 10;
        p.drawEllipse(QRect(4 + dx, 4 + dy, 16, 16));
        p.drawRect(QRect(18 + dx, 10 + dy, 20, 5));
        p.drawRect(QRect(30 + dx, 15 + dy, 4, 6));
    }
    return picture;
}

// Shared by all forms of the process, so the folder is not read again for each question. Code that
// adds or removes key files has to reset cachedKeysValid, or the key panel follows the old answer.
bool cachedKeysValid = false;
bool cachedKeys = false;

// Collects the agents the connection lists.
class TAgentNames : public TImplements<TInterfacedObject, IAgentEnumerator> {
public:
    std::vector<std::string> names;
    // The connection calls this through an interface and the method is noexcept, so an exception
    // leaving it would end the program. A null name is entered as an empty one.
    void AddAgent(const char* name, const char*) noexcept override {
        try {
            names.emplace_back(name ? name : "");
        } catch (...) {
            // out of memory: the list stays shorter
        }
    }
};

// The services that the connection offers, for those the caller left unset.
void ServicesOfTheConnection(TLoginFrmServices& services, const ComPtr<IConnection>& connection) {
    if (!connection) return;
    // The function holds its own reference to the connection. The pool thread may still be using
    // it after the dialog has closed, so a bare pointer would not do.
    if (!services.enumerateAgents)
        services.enumerateAgents = [connection](const std::string& serverName,
                                                const std::optional<std::string>& filter) {
            ComPtr<TAgentNames> agents(new TAgentNames);
            ComPtr<IError> error;
            connection->EnumerateAgents(serverName.c_str(), agents.Get(), filter ? filter->c_str() : nullptr,
                                        error.Put());
            // A failure raised here does not reach the pool: the lambda in DatabaseNameCbDropDown
            // catches it and turns it into an answer.
            CheckError(error);
            return agents->names;
        };
    if (!services.clientDataFolder)
        services.clientDataFolder = [connection] {
            std::u16string folder;
            connection->GetClientDataFolder(folder);
            return QString::fromStdU16String(folder).toStdString();
        };
}

}  // namespace

TLoginFrm::TLoginFrm(TLoginFrmServices services)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowSystemMenuHint),
      services_(std::move(services)),
      keys_(KeysPicture()) {
    setFont(QFont("Tahoma"));
    setWindowIcon(QIcon(keys_));
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    // Not sizeable: the form is always as large as its shown parts need.
    form->setSizeConstraint(QLayout::SetFixedSize);

    // The greeting beside the keys picture (painted at 24, 16), the version at the top right,
    // then the user's name and password.
    auto* top = new QWidget(this);
    // The optional panels and the buttons have minimum heights of their own; what is left of the
    // form's height belongs to this part.
    top->setMinimumSize(kClientWidth, kClientHeight - kExtPanelHeight - kKeyPanelHeight - kProxyCheckboxPanelHeight -
                                          kProxyPanelHeight - kButtonPanelHeight);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 4, 8, 8);
    topLayout->setSpacing(0);
    // The version stands above the greeting's first line, so the greeting keeps the width.
    versionLbl = new QLabel(Q("ver ") + QString::fromStdString(ClientVersionText()), top);
    versionLbl->setObjectName("versionLbl");
    topLayout->addWidget(versionLbl, 0, Qt::AlignRight);
    auto* greeting = new QVBoxLayout;
    greeting->setContentsMargins(88, 0, 0, 0);
    greeting->setSpacing(0);
    greeting->addWidget(Label(top, "Введите имя и пароль, которые будут "));
    greeting->addWidget(Label(top, "идентифицировать Вас как пользователя программы"));
    topLayout->addLayout(greeting);
    topLayout->addStretch(1);
    auto* userWidget = new QWidget(top);
    QGridLayout* user = Rows(userWidget, 0, 0);
    // The surrounding layout already leaves 8 on the right, so 16 here adds up to the 24 of the
    // other panels and the fields line up.
    user->setContentsMargins(kCaptionLeft, 0, kRightMargin - 8, 0);
    user->setVerticalSpacing(12);
    UserNameCb = Combo(userWidget, "UserNameCb");
    Row(user, Label(userWidget, "Имя пользователя"), UserNameCb);
    PasswordEd = Edit(userWidget, "PasswordEd", true);
    Row(user, Label(userWidget, "Пароль"), PasswordEd);
    topLayout->addWidget(userWidget);
    form->addWidget(top);

    ExtPanel = Panel(this, "ExtPanel", kExtPanelHeight);
    QGridLayout* ext = Rows(ExtPanel, 4, 4);
    ServerNameLbl = Label(ExtPanel, "Сервер");
    ServerNameCb = Combo(ExtPanel, "ServerNameCb");
    Row(ext, ServerNameLbl, ServerNameCb);
    DropDownCombo* databases = Combo(ExtPanel, "DatabaseNameCb");
    // Set on the DropDownCombo before it is stored as the member; AgentListCame relies on the
    // combo being of this class when it casts it back.
    databases->onDropDown = [this] { return DatabaseNameCbDropDown(); };
    DatabaseNameCb = databases;
    DatabaseNameCb->setMaxVisibleItems(20);
    Row(ext, Label(ExtPanel, "Агент"), DatabaseNameCb);

    AuthorizedKeyPanel = Panel(this, "AuthorizedKeyPanel", kKeyPanelHeight);
    edAuthorizedKey = Edit(AuthorizedKeyPanel, "edAuthorizedKey");
    Row(Rows(AuthorizedKeyPanel, 4, 4), Label(AuthorizedKeyPanel, "Ключ авторизации"), edAuthorizedKey);

    ProxyCheckboxPanel = Panel(this, "ProxyCheckboxPanel", kProxyCheckboxPanelHeight);
    cbUseProxy = new QCheckBox(Q("Использовать HTTP прокси"), ProxyCheckboxPanel);
    cbUseProxy->setObjectName("cbUseProxy");
    Row(Rows(ProxyCheckboxPanel, 4, 2), nullptr, cbUseProxy);

    ProxyPanel = Panel(this, "ProxyPanel", kProxyPanelHeight);
    QGridLayout* proxy = Rows(ProxyPanel, 4, 4);
    edProxyURL = Edit(ProxyPanel, "edProxyURL");
    Row(proxy, Label(ProxyPanel, "Прокси-сервер"), edProxyURL);
    cbUseProxyAuth = new QCheckBox(Q("Прокси требует аутентификации"), ProxyPanel);
    cbUseProxyAuth->setObjectName("cbUseProxyAuth");
    Row(proxy, nullptr, cbUseProxyAuth);
    lbProxyLogin = Label(ProxyPanel, "Имя пользователя");
    edProxyLogin = Edit(ProxyPanel, "edProxyLogin");
    Row(proxy, lbProxyLogin, edProxyLogin);
    lbProxyPassword = Label(ProxyPanel, "Пароль");
    edProxyPassword = Edit(ProxyPanel, "edProxyPassword", true);
    // Narrower than the other fields because the check box for saving the password shares the row.
    edProxyPassword->setMinimumWidth(120);
    cbSavePassword = new QCheckBox(Q("Сохранить пароль"), ProxyPanel);
    cbSavePassword->setObjectName("cbSavePassword");
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(kColumnGap);
    passwordRow->addWidget(edProxyPassword, 1);
    passwordRow->addWidget(cbSavePassword);
    // The row is worked out as in Row, which takes widgets only and cannot place the nested
    // layout.
    const int passwordAt = proxy->count() == 0 ? 0 : proxy->rowCount();
    proxy->addWidget(lbProxyPassword, passwordAt, 0);
    proxy->addLayout(passwordRow, passwordAt, 1);
    // Matches the unchecked cbUseProxyAuth; cbUseProxyAuthClick later enables the same five
    // widgets, so both lists have to stay alike.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbProxyLogin, edProxyLogin, lbProxyPassword, edProxyPassword, cbSavePassword})
        w->setEnabled(false);

    ButtonPanel = Panel(this, "ButtonPanel", kButtonPanelHeight);
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 10, 8, 10);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    OkBtn = new QPushButton(Q("OK"), ButtonPanel);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(Q("Отмена"), ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    ExtBtn = new QPushButton(Q("Дополнительно >>"), ButtonPanel);
    ExtBtn->setObjectName("ExtBtn");
    for (auto [button, width] : {std::pair{OkBtn, 80}, {CancelBtn, 80}, {ExtBtn, 120}}) {
        button->setMinimumSize(width, 26);
        buttons->addWidget(button);
    }

    // The optional panels stand below the user's rows in this order, the buttons last.
    for (QWidget* panel : {ExtPanel, AuthorizedKeyPanel, ProxyCheckboxPanel, ProxyPanel, ButtonPanel})
        form->addWidget(panel);

    PopupMenu = new QMenu(this);
    miClearUserHistory = PopupMenu->addAction(Q("Очистить историю имен пользователя"));
    miClearServerHistory = PopupMenu->addAction(Q("Очистить историю сервера"));
    miClearAuthorizedKeys = PopupMenu->addAction(Q("Очистить аутентификационные данные"));
    PopupMenu->addSeparator();
    piProxySettings = PopupMenu->addAction(QIcon(keys_), Q("Настройки прокси сервера"));
    piProxySettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    piProxySettings->setShortcutContext(Qt::WindowShortcut);
    // An action that is only in a closed menu would not answer to its shortcut in the window.
    // Adding it to the form makes Ctrl+P work without opening the menu.
    addAction(piProxySettings);
    miInstallCertificate = PopupMenu->addAction(Q("Установить ключ аутентификации"));
    LayoutPanels();

    auto* osUser = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(osUser, &QShortcut::activated, this, &TLoginFrm::FormShortCut);
    connect(ExtBtn, &QPushButton::clicked, this, &TLoginFrm::ExtBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TLoginFrm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The change handlers follow the user's edits and choices, not the form's own settings.
    connect(ServerNameCb, &QComboBox::activated, this, &TLoginFrm::ServerNameCbChange);
    connect(ServerNameCb->lineEdit(), &QLineEdit::textEdited, this, &TLoginFrm::ServerNameCbChange);
    connect(DatabaseNameCb, &QComboBox::activated, this, &TLoginFrm::DatabaseNameCbChange);
    connect(DatabaseNameCb->lineEdit(), &QLineEdit::textEdited, this, &TLoginFrm::DatabaseNameCbChange);
    // The clicked signal follows the user alone, whereas toggled in the next line also follows
    // setChecked. Code that checks cbUseProxy must therefore show the panel itself, while the
    // authentication fields keep up on their own.
    connect(cbUseProxy, &QCheckBox::clicked, this, &TLoginFrm::cbUseProxyClick);
    connect(cbUseProxyAuth, &QCheckBox::toggled, this, &TLoginFrm::cbUseProxyAuthClick);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TLoginFrm::PopupMenuPopup);
    connect(piProxySettings, &QAction::triggered, this, &TLoginFrm::piProxySettingsClick);
    connect(miClearUserHistory, &QAction::triggered, this, &TLoginFrm::miClearUserHistoryClick);
    connect(miClearServerHistory, &QAction::triggered, this, &TLoginFrm::miClearServerHistoryClick);
    connect(miClearAuthorizedKeys, &QAction::triggered, this, &TLoginFrm::miClearAuthorizedKeysClick);
    connect(miInstallCertificate, &QAction::triggered, this, [this] {
        // Qt's event loop must not see an exception: the failure is shown here.
        try {
            miInstallCertificateClick();
        } catch (const Exception& e) {
            AppUi::AlertError(e.Message());
        }
    });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Has to run before the fields are set: it completes the services, hides the optional panels and
// loads the history that ServerNameCbChange searches later.
void TLoginFrm::Init(IConnection* connection) {
    connection_ = ComPtr<IConnection>(connection);
    ServicesOfTheConnection(services_, connection_);
    for (QWidget* panel : {ExtPanel, AuthorizedKeyPanel, ProxyCheckboxPanel, ProxyPanel}) panel->hide();
    LayoutPanels();
    LoadLoginHistory();
    std::vector<std::string> servers;
    // Each server is listed once, in the order of the history. Names that differ in case alone
    // stay separate entries here, although ServerNameCbChange treats them as one server.
    for (const TLoginInfo& entry : LoginHistory())
        if (!entry.serverName.empty() && std::find(servers.begin(), servers.end(), entry.serverName) == servers.end())
            servers.push_back(entry.serverName);
    for (const std::string& s : servers) ServerNameCb->addItem(Q(s));
    // Earlier user names are offered only when the configuration or the launch has not set one.
    if (database.user.state == vsDefault) {
        UserNameCb->clear();
        for (const QString& name : Q(SortedUserNames()).split('\n', Qt::SkipEmptyParts)) UserNameCb->addItem(name);
    }
    edAuthorizedKey->setText(Q(AuthorizedKey()).trimmed());
}

void TLoginFrm::LayoutPanels() {
    // The layout leaves hidden panels out and sizes the form to the shown ones at once.
    layout()->activate();
}

// Shows where the login goes without letting the user change it. The key and proxy panels stay
// closed, unlike after ExtBtnClick.
void TLoginFrm::ShowFixedConnection() {
    ServerNameCb->setEnabled(false);
    DatabaseNameCb->setEnabled(false);
    ExtPanel->show();
    LayoutPanels();
}

// Opens the optional part for good: the button is disabled and nothing closes the part again.
// Other handlers call this too, so it must bear being run when the part is already open.
void TLoginFrm::ExtBtnClick() {
    ExtBtn->setEnabled(false);
    ExtPanel->show();
    AuthorizedKeyPanel->setVisible(HasPrivateKeyFiles());
    ProxyCheckboxPanel->show();
    ShowProxyPanel(cbUseProxy->isChecked());
    cbUseProxyAuthClick();
    (ServerNameCb->isEnabled() ? ServerNameCb : DatabaseNameCb)->setFocus();
    LayoutPanels();
}

void TLoginFrm::ShowProxyPanel(bool visible) {
    // Equal values mean a change is needed: hidden and wanted, or shown and unwanted. isHidden is
    // used because isVisible is false for every child until the dialog itself is on the screen.
    if (ProxyPanel->isHidden() != visible) return;
    ProxyPanel->setVisible(visible);
    LayoutPanels();
}

void TLoginFrm::ShowProxyCheckBox(bool visible) { cbUseProxy->setVisible(visible); }

void TLoginFrm::ClickProxyCheckBox(bool checked) {
    // setChecked sends no clicked signal, so the panel does not follow by itself; ExtBtnClick
    // opens it according to the new state.
    cbUseProxy->setChecked(checked);
    ExtBtnClick();
}

void TLoginFrm::cbUseProxyClick() {
    // Clicks count only once the dialog is on the screen; while it is being prepared the panel is
    // shown by explicit calls.
    if (isVisible()) ShowProxyPanel(cbUseProxy->isChecked());
}

void TLoginFrm::cbUseProxyAuthClick() {
    const bool on = cbUseProxyAuth->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbProxyLogin, edProxyLogin, lbProxyPassword, edProxyPassword, cbSavePassword})
        w->setEnabled(on);
}

// Brings up the proxy settings when no proxy is in use, also after ShowLoginDialog has hidden the
// check box. With the box already checked there is nothing to open and the command does nothing.
void TLoginFrm::piProxySettingsClick() {
    if (!isVisible() || cbUseProxy->isChecked()) return;
    if (ExtPanel->isHidden()) {
        ExtBtnClick();
    } else {
        ShowProxyPanel(true);
        cbUseProxyAuthClick();
    }
    ShowProxyCheckBox(true);
    cbUseProxy->setChecked(true);
    ShowProxyPanel(true);
}

void TLoginFrm::ServerNameCbChange() {
    const std::string serverText = S(ServerNameCb->currentText());
    // Taken before clear, which empties the edit field as well; it is needed for the search and
    // for putting the text back.
    const std::string current = S(DatabaseNameCb->currentText());
    DatabaseNameCb->clear();
    const TLoginInfo* selected = nullptr;
    const TLoginInfo* first = nullptr;
    for (const TLoginInfo& e : LoginHistory()) {
        // The server is compared without regard to case but the database exactly. Entries without
        // a database cannot be offered and are passed over.
        if (e.databaseName.empty() || QString::compare(Q(e.serverName), Q(serverText), Qt::CaseInsensitive) != 0)
            continue;
        DatabaseNameCb->addItem(Q(e.databaseName));
        if (!first) first = &e;
        // An entry for the database already in the field wins, else the first of this server. With
        // "sales" and "stock" in the history and "stock" in the field, "stock" stays selected;
        // with "other" it becomes "sales".
        if (!selected && e.databaseName == current) selected = &e;
    }
    if (!selected) selected = first;
    // Nothing is known about this server, so the user's database text returns and the proxy fields
    // keep what they hold.
    if (!selected) {
        DatabaseNameCb->setEditText(Q(current));
        return;
    }
    edProxyURL->setText(Q(selected->proxyName));
    cbUseProxyAuth->setChecked(selected->useProxyAuth);
    edProxyLogin->setText(Q(selected->proxyLogin));
    // The history keeps the password as code page bytes and the field needs text. OkBtnClick
    // converts in the other direction.
    edProxyPassword->setText(Q(AnsiToString(selected->proxyPassword.View())));
    cbUseProxy->setChecked(selected->useProxy);
    cbSavePassword->setChecked(selected->savePassword);
    ShowProxyPanel(selected->useProxy);
    cbUseProxyAuthClick();
    DatabaseNameCb->setCurrentIndex(DatabaseNameCb->findText(Q(selected->databaseName)));
    setWindowTitle(Q(selected->databaseName));
}

void TLoginFrm::DatabaseNameCbChange() { setWindowTitle(DatabaseNameCb->currentText()); }

// What the ask of a server's agents brought: the names, or the failure to tell.
struct TLoginFrm::AgentListAnswer {
    std::vector<std::string> names;
    bool failed = false;
    std::string text, details;
};

// True lets the list open at once with what was filled in here. False means the agents have been
// asked for and AgentListCame will open it.
bool TLoginFrm::DatabaseNameCbDropDown() {
    const QString typed = DatabaseNameCb->currentText();
    const std::string serverText = Trimmed(ServerNameCb->currentText());
    if (serverText == "<embedded>") {
        DatabaseNameCb->clear();
        if (!database.dir.strVal.empty()) {
            std::error_code ec;
            // A folder that cannot be opened sets ec and gives an empty list instead of an
            // exception in the middle of a mouse click.
            for (const auto& entry : std::filesystem::directory_iterator(database.dir.strVal, ec)) {
                const std::string file = entry.path().filename().string();
                const std::string_view name = AgentDatabaseName(file);
                if (!name.empty()) DatabaseNameCb->addItem(Q(std::string(name)));
            }
            // Clearing the list lost the selection, so the earlier text is selected again if its
            // database is still there.
            const int index = DatabaseNameCb->findText(typed);
            if (index >= 0) DatabaseNameCb->setCurrentIndex(index);
        }
        return true;
    }
    // No question goes out for a server text with a colon, for an empty one or when the service is
    // unset. The list just opens empty, and with a colon the agent's name is cleared too.
    if (serverText.find(':') != std::string::npos || serverText.empty() || !services_.enumerateAgents) {
        DatabaseNameCb->clear();
        if (serverText.find(':') != std::string::npos) DatabaseNameCb->setEditText({});
        return true;
    }
    // The server is asked on a thread of its own, so that the dialog stays alive while it
    // connects; the answer comes back to this thread and fills the list.
    const bool all = services_.shiftHeld ? services_.shiftHeld() : platform::ShiftKeyHeld();
    // Normally only the agents matching this application's name are asked for; with Shift held
    // there is no filter.
    const std::optional<std::string> filter = all ? std::nullopt : std::optional(application.name.strVal);
    // Numbers the requests. If the list is opened twice, the answers carry 1 and 2, and the one
    // with 1 is thrown away because agentLists_ is already 2.
    const uint64_t serial = ++agentLists_;
    agentListPending_ = true;
    setCursor(Qt::BusyCursor);
    // Becomes null when the dialog is destroyed. It is tested in the function queued to the GUI
    // thread, the thread on which the form lives and dies, so the form cannot vanish between the
    // test and the call.
    QPointer<TLoginFrm> self(this);
    QThreadPool::globalInstance()->start(
        [self, serial, filter, enumerate = services_.enumerateAgents, server = S(ServerNameCb->currentText())] {
            AgentListAnswer answer;
            // No exception may leave a pool thread's function, so every failure becomes an answer
            // that the GUI thread can show.
            try {
                answer.names = enumerate(server, filter);
            } catch (const DetailedException& e) {
                answer = {{}, true, e.Text(), e.Detailing()};
            } catch (const std::exception& e) {
                answer = {{}, true, e.what(), {}};
            } catch (...) {
                answer = {{}, true, "Не удалось получить список агентов", {}};
            }
            // Sent to the application object and not to the form, which may be gone by the time
            // the answer is ready.
            QMetaObject::invokeMethod(
                qApp,
                [self, serial, answer = std::move(answer)] {
                    if (self) self->AgentListCame(serial, answer);
                },
                Qt::QueuedConnection);
        });
    return false;
}

void TLoginFrm::AgentListCame(uint64_t serial, const AgentListAnswer& answer) {
    if (serial != agentLists_) return;  // a later ask is under way
    agentListPending_ = false;
    // Reached only by the latest request, so the busy cursor stays while a newer one is still
    // running.
    unsetCursor();
    if (answer.failed) {
        // After a failure the old list and the typed name stay, so the user can go on with a name
        // entered by hand.
        AppUi::AlertError(answer.text, answer.details);
        return;
    }
    DatabaseNameCb->clear();
    for (const std::string& agent : answer.names) DatabaseNameCb->addItem(Q(agent));
    // If the panel is not on the screen, the list is filled without popping up.
    if (DatabaseNameCb->isVisible()) static_cast<DropDownCombo*>(DatabaseNameCb)->ShowList();
}

void TLoginFrm::OkBtnClick() {
    // With a folder of local databases a name is required. This return without accept keeps the
    // dialog open, and FormShortCut recognises the refusal by it.
    if (!database.dir.strVal.empty() && DatabaseNameCb->currentText().isEmpty()) {
        AppUi::AlertError("Не задана база данных");
        return;
    }
    TLoginInfo info;
    info.userName = S(UserNameCb->currentText());
    info.serverName = S(ServerNameCb->currentText());
    info.databaseName = S(DatabaseNameCb->currentText());
    info.useProxy = cbUseProxy->isChecked();
    info.proxyName = S(edProxyURL->text());
    info.useProxyAuth = cbUseProxyAuth->isChecked();
    info.proxyLogin = S(edProxyLogin->text());
    info.proxyPassword = StringToAnsi(S(edProxyPassword->text()));
    info.savePassword = cbSavePassword->isChecked();
    // Without key files the key panel is not offered, so a leftover key name must not be
    // remembered either.
    SetAuthorizedKey(HasPrivateKeyFiles() ? Trimmed(edAuthorizedKey->text()) : std::string());
    // The entry goes into the history when OK is pressed, before any connection is tried, so
    // refused logins appear there as well.
    RememberLogin(info);
    accept();
}

bool TLoginFrm::HasPrivateKeyFiles() {
    if (cachedKeysValid) return cachedKeys;
    // Set before the search, so the early return for an unknown folder is remembered as "no files"
    // too.
    cachedKeysValid = true;
    cachedKeys = false;
    const std::string folder = services_.clientDataFolder ? services_.clientDataFolder() : std::string();
    if (folder.empty()) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (!entry.is_directory(ec) && EndsWithPpk(entry.path().filename().string())) return cachedKeys = true;
    return false;
}

void TLoginFrm::PopupMenuPopup() {
    // Opening the menu is the moment to look at the folder again, since files may have come or
    // gone outside the program.
    cachedKeysValid = false;
    miClearAuthorizedKeys->setVisible(HasPrivateKeyFiles());
}

void TLoginFrm::miClearAuthorizedKeysClick() {
    cachedKeysValid = false;
    SetAuthorizedKey({});
    edAuthorizedKey->clear();
    const std::string folder = services_.clientDataFolder ? services_.clientDataFolder() : std::string();
    if (folder.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // A link goes as a link; its target is left alone.
        if (entry.is_symlink(ec) || entry.is_regular_file(ec))
            if (EndsWithPpk(entry.path().filename().string())) std::filesystem::remove(entry.path(), ec);
    }
}

std::string OsUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1025];
    // Asks for the effective user of the process. The call also returns 0 when there is no such
    // entry, hence the test of found; then, or when the entry does not fit the buffer, the name is
    // empty.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return {};
}

// Copies into a temporary file and renames it at the end, so a failed copy never damages a key of
// the same name. "/media/Key1.ppk" goes to folder + "/Key1.ppk.new" and then becomes "Key1.ppk".
void InstallKeyFile(const std::string& source, const std::string& folder) {
    const std::string name = std::filesystem::path(source).filename().string();
    // A path ending in a slash has an empty file name, and the dot names would stand for folders
    // instead of a file in the target folder.
    if (name.empty() || name == "." || name == "..") throw Exception("Не выбран файл ключа");
    if (!platform::MakePrivateFolder(folder)) throw LastError("Папка " + folder + " недоступна");
    platform::UniqueFd in = platform::OpenFile(source.c_str(), O_RDONLY, 0, platform::Links::Follow);
    if (!in) throw LastError("Не удалось открыть " + source);
    const std::string target = folder + "/" + name;
    const std::string temp = target + ".new";
    // A temporary file left by an interrupted run would make O_EXCL fail. O_EXCL in turn makes
    // sure the file written is newly created, with mode 0600.
    unlink(temp.c_str());
    platform::UniqueFd out = platform::OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!out) throw LastError("Не удалось создать " + temp);
    char block[1024];
    for (;;) {
        const ssize_t n = platform::ReadSome(in.Get(), block, sizeof block);
        if (n == 0) break;
        if (n < 0 || !platform::WriteAll(out.Get(), block, static_cast<size_t>(n))) {
            // The error is built before unlink, which may overwrite errno and with it the reason
            // to be reported.
            LastError error("Не удалось скопировать " + source);
            unlink(temp.c_str());
            throw error;
        }
    }
    // The data must be on the disk before the name changes; otherwise a crash could leave an
    // incomplete file under the final name.
    if (platform::Sync(out.Get()) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
        LastError error("Не удалось записать " + target);
        unlink(temp.c_str());
        throw error;
    }
}

void TLoginFrm::miInstallCertificateClick() {
    const std::string chosen = services_.chooseKeyFile
                                   ? services_.chooseKeyFile()
                                   : S(QFileDialog::getOpenFileName(this, {}, {}, Q("Файлы ключей (*.ppk)")));
    if (chosen.empty()) return;
    const std::string folder = services_.clientDataFolder ? services_.clientDataFolder() : std::string();
    if (folder.empty()) throw Exception("Папка данных клиента неизвестна");
    InstallKeyFile(chosen, folder);
    // Must come before ExtBtnClick, which asks HasPrivateKeyFiles whether to show the key panel
    // and would otherwise get the answer from before the installation.
    cachedKeysValid = false;
    // The field takes the name without folder and ending: "Key1" for "/media/Key1.ppk".
    edAuthorizedKey->setText(Q(std::filesystem::path(chosen).stem().string()));
    ExtBtnClick();
    edAuthorizedKey->setFocus();
}

void TLoginFrm::miClearServerHistoryClick() {
    ClearServerHistory();
    ServerNameCb->clear();
}

void TLoginFrm::miClearUserHistoryClick() {
    ClearUserHistory();
    UserNameCb->clear();
}

// Logs in as the user of the process: sets the variables and the fields, presses OK and, if OK
// refuses, puts everything back.
void TLoginFrm::FormShortCut() {
    // For this attempt only: when OK refuses, the dialog and the login settings are as before.
    const bool wasOsUser = osUserLogin;
    const cvar_t winUser = server.win_user, activeDirectory = server.active_directory;
    const QString userText = UserNameCb->currentText();
    const bool userEnabled = UserNameCb->isEnabled(), passwordEnabled = PasswordEd->isEnabled();
    osUserLogin = true;
    // The -1 marks a choice for one attempt, where a configured setting is positive.
    // active_directory has to be 0, as it would win over win_user in the connect procedure.
    server.win_user.int_val = -1;
    server.win_user.strVal = "1";
    server.active_directory.int_val = 0;
    server.active_directory.strVal.clear();
    UserNameCb->setEditText(Q(OsUserName()));
    UserNameCb->setEnabled(false);
    PasswordEd->setEnabled(false);
    OkBtn->setFocus();
    OkBtnClick();
    // accept sets the result at once, even though exec has not returned yet, so it tells here
    // whether OK went through.
    if (result() == QDialog::Accepted) return;
    osUserLogin = wasOsUser;
    server.win_user = winUser;
    server.active_directory = activeDirectory;
    UserNameCb->setEnabled(userEnabled);
    PasswordEd->setEnabled(passwordEnabled);
    UserNameCb->setEditText(userText);
}

void TLoginFrm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter(this).drawPixmap(24, 16, keys_);
}

void TLoginFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The cursor goes where input is missing: to the password when the user's name was given, else
    // to an empty name field. The test of isEnabled leaves out a password field that is locked.
    if (userGiven && PasswordEd->isEnabled())
        PasswordEd->setFocus();
    else if (UserNameCb->currentText().trimmed().isEmpty())
        UserNameCb->setFocus();
}

void TLoginFrm::contextMenuEvent(QContextMenuEvent* event) { PopupMenu->exec(event->globalPos()); }

bool ShowLoginDialog(IConnection* connection, platform::SecretString& password, std::string& key, bool windowsUser,
                     TLoginFrmServices services) {
    // Emptied before anything can return, so neither a trusted server nor a cancelled dialog
    // leaves an earlier password with the caller.
    password.Clear();
    if (server.trusted.int_val != 0) return true;
    TLoginFrm form(std::move(services));
    form.Init(connection);
    // Needed before the GetDefault calls, which fall back on the last login when the variable is
    // empty.
    LoadLastLogin();
    std::string startServer, startDatabase, proxy, proxyLogin;
    platform::SecretString proxyPassword;
    GetDefaultServerName(startServer);
    GetDefaultDatabaseName(startDatabase);
    GetProxyServer(proxy);
    // Login and password are read only when the value before them is set, so a password without a
    // proxy login is never put into the form.
    if (!proxy.empty()) {
        GetProxyLogin(proxyLogin);
        if (!proxyLogin.empty()) GetProxyPassword(proxyPassword);
    }
    const bool shift = platform::ShiftKeyHeld();
    if (!server.name.strVal.empty() && !database.name.strVal.empty()) {
        const bool fixed = server.name.state != vsDefault && database.name.state != vsDefault;
        // When server and database both come from the launch or the configuration, the user may
        // not open the optional part, unless Shift is held.
        form.ExtBtn->setEnabled(shift || !fixed);
        form.setWindowTitle(Q(database.name.strVal));
    } else {
        form.setWindowTitle(Q(!startDatabase.empty() ? startDatabase : application.login_caption.strVal));
    }
    // Local databases on a given server: the user may pick one from the list but not type a name
    // or change the server. Shift lifts this limit.
    const bool pickOnly = !server.name.strVal.empty() && !database.dir.strVal.empty() && !shift;
    // The user sees the server the login goes to also where it is not his to change: with local
    // databases, and when the launch fixed the server and the database.
    if (pickOnly) {
        form.ServerNameCb->setEnabled(false);
        form.DatabaseNameCb->setEditable(false);
        // A click on a disabled button does nothing, so it is tested first; ShowFixedConnection
        // below takes over in that case.
        if (form.ExtBtn->isEnabled()) form.ExtBtn->click();
    }
    if (!form.ExtBtn->isEnabled() && form.ExtPanel->isHidden()) form.ShowFixedConnection();
    if (windowsUser) {
        form.UserNameCb->setEditText(Q(OsUserName()));
        form.UserNameCb->setEnabled(false);
        form.PasswordEd->setEnabled(false);
        form.OkBtn->setFocus();
    } else {
        std::string user;
        GetDefaultUserName(startServer, startDatabase, user);
        form.UserNameCb->setEditText(Q(user));
        form.userGiven = !database.user.strVal.empty();
    }
    form.ServerNameCb->setEditText(Q(startServer));
    // Setting the text from code does not trigger the handler, so it is called by hand to fill the
    // databases and the proxy fields from the history.
    form.ServerNameCbChange();
    // A list that cannot be edited ignores setEditText, so a start database missing from the
    // history is added as an item first and then selected by its index.
    if (pickOnly && form.DatabaseNameCb->findText(Q(startDatabase)) < 0) form.DatabaseNameCb->addItem(Q(startDatabase));
    if (pickOnly)
        form.DatabaseNameCb->setCurrentIndex(form.DatabaseNameCb->findText(Q(startDatabase)));
    else
        form.DatabaseNameCb->setEditText(Q(startDatabase));
    // Without a start database the caption keeps the welcome text of step 3 instead of going blank.
    if (!startDatabase.empty()) form.DatabaseNameCbChange();

    // From here the saved settings replace the proxy values that ServerNameCbChange took from the
    // history, so this block has to stay behind that call.
    form.cbUseProxy->setChecked(!proxy.empty() || server.use_proxy.int_val == 1);
    form.edProxyURL->setText(Q(proxy));
    form.edProxyLogin->setText(Q(proxyLogin));
    form.edProxyPassword->setText(Q(std::string(proxyPassword.View())));
    form.cbUseProxyAuth->setChecked(!proxyLogin.empty());
    form.cbSavePassword->setChecked(!proxyPassword.Empty());
    // Any sign of a proxy opens the optional part with the proxy panel. Otherwise the check box
    // stays hidden until the menu's proxy command, or Ctrl+P, brings it back.
    if (server.use_proxy.int_val == 1 || !proxy.empty() || !proxyLogin.empty() || !proxyPassword.Empty())
        form.ClickProxyCheckBox(true);
    else
        form.ShowProxyCheckBox(false);

    // Cancelling leaves before the assignments and the settings store below, so the values there
    // stay those of the last accepted dialog.
    if (form.exec() != QDialog::Accepted) return false;

    const std::string& store = LoginStoreRegPath();
    // For a login as the process user the user field only displays a name; neither it nor a
    // password or key is taken over or stored.
    if (!windowsUser && !form.osUserLogin) {
        database.user.strVal = S(form.UserNameCb->currentText());
        StringToRegistry(store, "UserName", database.user.strVal);
        // The authorization key goes along only with a name without a slash: "ivan" passes it on,
        // "ivan/x" gives an empty key.
        key = database.user.strVal.find('/') == std::string::npos ? Trimmed(form.edAuthorizedKey->text()) : "";
        password = S(form.PasswordEd->text());
    }
    server.name.strVal = S(form.ServerNameCb->currentText());
    StringToRegistry(store, "ServerName", server.name.strVal);
    database.name.strVal = S(form.DatabaseNameCb->currentText());
    StringToRegistry(store, "DatabaseName", database.name.strVal);
    // Writing the empty password stores empty data, which also wipes a password saved by an
    // earlier login.
    static const platform::SecretString none;
    if (form.cbUseProxy->isChecked()) {
        http_proxy.strVal = S(form.edProxyURL->text());
        StringToRegistry(store, "HttpProxy", http_proxy.strVal);
        if (form.cbUseProxyAuth->isChecked()) {
            http_proxy_login.strVal = S(form.edProxyLogin->text());
            // The typed password serves this run in any case; the check box decides only whether
            // it is written to the store as well.
            http_proxy_passwd.strVal = S(form.edProxyPassword->text());
            StringToRegistry(store, "HttpProxyLogin", http_proxy_login.strVal);
            WriteProxyPassword("HttpProxyPasswd", form.cbSavePassword->isChecked()
                                                      ? platform::SecretString(StringToAnsi(http_proxy_passwd.strVal))
                                                      : none);
        } else {
            // Cleared so that a login and password from an earlier session do not return when the
            // dialog next opens.
            StringToRegistry(store, "HttpProxyLogin", "");
            WriteProxyPassword("HttpProxyPasswd", none);
        }
    } else {
        StringToRegistry(store, "HttpProxy", "");
        StringToRegistry(store, "HttpProxyLogin", "");
        WriteProxyPassword("HttpProxyPasswd", none);
    }
    return true;
}

}  // namespace kiv
