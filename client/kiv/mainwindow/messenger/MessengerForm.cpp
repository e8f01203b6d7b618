/*
 * Runs the messenger window: conversation tabs beside a list of connected clients, both fed by one
 * engine object. The window's constructor builds the widgets, and Init must follow before pages
 * are opened, because tab changes walk the client nodes that Init roots. A check mark in the list
 * changes the active page's recipients; the page then reloads its log and reports back, so the
 * send action is re-evaluated. In the other direction a tab change rewrites the check marks, with
 * syncingChecks_ raised so that the marks do not edit recipients. A client is addressed by a
 * client id and session id pair, and 0 with 0 means all clients.
 */
#include "kiv/mainwindow/messenger/MessengerForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>
#include <algorithm>

#include "kiv/mainwindow/messenger/MessengerCore.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Compared with QString::size(), so a Cyrillic letter counts as one and not as its two UTF-8
// bytes.
constexpr int kCaptionLimit = 29;
// In milliseconds, as QTimer takes it.
constexpr int kClientListTimer = 5000;

// The detour through QString makes Unicode white space count as blank too. The callers use the
// result just to test for blankness and join the untrimmed strings.
std::string Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// A missing list and a missing picture both give a null icon. Init tests for that before it
// replaces a button's text with an icon.
QIcon ImageIcon(const platform::TImageList* images, int32_t index) {
    if (!images) return {};
    const QPixmap pixmap = images->Image(index);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// The window's icon "MESSENGER", made once per run from the clients' image.
const QIcon& MessengerIcon(const platform::TImageList* images) {
    // Initialised by the first call; the list passed by a later call is not looked at.
    static const QIcon icon = ImageIcon(images, kMessengerClientsImage);
    return icon;
}

// The owner becomes the QObject parent and deletes the action. The caption is UTF-8, hence
// fromUtf8.
QAction* NewAction(QObject* owner, const char* name, const char* caption, const char* category) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    action->setProperty("category", category);
    return action;
}

QMenu* NewMenu(QWidget* owner, const char* name, const char* caption) {
    auto* menu = new QMenu(QString::fromUtf8(caption), owner);
    menu->setObjectName(name);
    return menu;
}

// Keeps the order of the clients and any duplicates; no clients give an empty vector.
std::vector<double> UserIds(const TMessengerClientList& clients) {
    std::vector<double> ids;
    for (const TMessengerClientInfo& c : clients) ids.push_back(c.UserID);
    return ids;
}

}  // namespace

// Maroon (128, 0, 0) with white gives (191, 127, 127), since 383 >> 1 drops the half. Alpha is not
// carried over, so the result is opaque.
QColor MixColors(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) >> 1, (a.green() + b.green()) >> 1, (a.blue() + b.blue()) >> 1);
}

// Blankness is judged on the trimmed strings. "Anna" with "a1" gives "Anna [a1]", an empty name
// with "a1" gives "a1", and a blank login returns the full name unchanged.
std::string MessengerDisplayName(const std::string& fullName, const std::string& login) {
    std::string result = fullName;
    if (!Trimmed(login).empty()) {
        if (!Trimmed(fullName).empty())
            result += " [" + login + "]";
        else
            result += login;
    }
    return result;
}

// The limit is tested after a login has been appended whole, so the result can be longer than the
// limit. Three logins of 10 characters make 10, then 21, then 32; 32 exceeds 29, so "..." follows
// and the caption ends at 35.
std::string MessengerLoginsCaption(const std::vector<std::string>& logins) {
    std::string caption;
    for (size_t i = 0; i < logins.size(); ++i) {
        if (i > 0) caption += ",";
        caption += logins[i];
        // The test on i lets a single login of any length stay uncut.
        if (i > 0 && QString::fromStdString(caption).size() > kCaptionLimit) {
            caption += "...";
            break;
        }
    }
    return caption;
}

// ---------------------------------------------------------------------------------------------
// The clients' list

TMessengerNode::TMessengerNode(QObject* owner, const platform::TImageList* images) : TGridNodeCheck(owner, images) {
    // TClientNode inherits this constructor, so a client node also starts with this text and image
    // until SetClientInfo replaces them.
    Text = QStringLiteral("Клиенты");
    ImageIndex = kMessengerClientsImage;
}

// Keeps its own copy of the record. The list's sorting, the check marks and the click handlers all
// read the client's ids and login back from the node.
void TClientNode::SetClientInfo(const TMessengerClientInfoExt& info) {
    fClientInfo = info;
    const std::string& login = info.BaseInfo.Login;
    Text = QString::fromStdString(Trimmed(info.FullName).empty() ? login : info.FullName + " [" + login + "]");
    ImageIndex = info.ImageID;
}

// ---------------------------------------------------------------------------------------------
// TMessengerPage

TMessengerPage::TMessengerPage(QTabWidget* tabs, const platform::TImageList* images)
    : QWidget(nullptr), tabs_(tabs), images_(images) {
    setObjectName("MessengerPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    fLog = new QTextBrowser(splitter);
    fLog->setObjectName("fLog");
    fLog->setReadOnly(true);
    // A click on a link must not make the browser navigate away, which would replace the
    // conversation.
    fLog->setOpenLinks(false);
    // RefreshLog rewrites the whole document each time, so an undo history would have no use.
    fLog->setUndoRedoEnabled(false);
    fLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fLog->setLineWrapMode(QTextEdit::WidgetWidth);
    fMsg = new QPlainTextEdit(splitter);
    fMsg->setObjectName("fMsg");
    fMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    fMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fMsg->setMinimumHeight(80);
    splitter->addWidget(fLog);
    splitter->addWidget(fMsg);
    // The log takes the extra height when the window grows; the editor keeps its share.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({300, 100});
    layout->addWidget(splitter);
    // OnChangeContent is still empty here. ContentChanged tests it, so a text change before
    // NewPage sets the callback does nothing.
    connect(fMsg, &QPlainTextEdit::textChanged, this, [this] { ContentChanged(); });

    const QColor white(Qt::white);
    const QColor maroon(128, 0, 0), navy(0, 0, 128);
    const QColor text = palette().color(QPalette::WindowText);
    // The order matters: PushMessage computes the index as 0 for incoming or 2 for outgoing, plus
    // 1 for greyed. That gives maroon, pale maroon, navy and pale navy.
    const QColor colours[4] = {maroon, MixColors(maroon, white), navy, MixColors(navy, white)};
    for (int i = 0; i < 4; ++i) {
        fStyles[i].setForeground(colours[i]);
        fStyles[i].setFontWeight(QFont::Bold);
    }
    // Style 4, the body of a message that is not greyed, is left at the default format. Style 5 is
    // the greyed body, halfway between the window's text colour and white.
    fStyles[5].setForeground(MixColors(text, white));
}

// The page must already be a tab, because UpdateCaption does nothing for a page the tab control
// does not hold. Both ids 0 start a page without recipients. Otherwise ManageReceipents sets the
// caption and fills the log itself, hence the early return.
void TMessengerPage::Init(IMessengerCore* core, int32_t clientId, double sessionId) {
    KIV_ASSERT_MSG(core, "client/kiv/im_form: no engine");
    fMsgCore = core;
    if (clientId != 0 || sessionId != 0) {
        ManageReceipents(clientId, sessionId, true);
        return;
    }
    UpdateCaption();
    RefreshLog();
}

// The name is looked up by user id. If the lookup yields no login, the one carried by the client
// record is used, so a message can still be labelled by its own data.
std::string TMessengerPage::ClientDisplayName(const TMessengerClientInfo& client) {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    TMessengerClientInfoExt info;
    fMsgCore->FindClientEx(client.UserID, info);
    const std::string login = info.BaseInfo.Login.empty() ? client.Login : info.BaseInfo.Login;
    return MessengerDisplayName(info.FullName, login);
}

// Builds the date, the direction sign and the names, as in "<date> << Anna [a1], Oleg [o2]". A
// message that lists no clients is headed "Все".
std::string TMessengerPage::MessageHeader(const TMessengerMessage& msg) {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    std::string header = DateTimeToStrChk(msg.Date) + (msg.Incoming ? " << " : " >> ");
    if (msg.Clients.empty()) return header + "Все";
    for (size_t i = 0; i < msg.Clients.size(); ++i) {
        if (i > 0) header += ", ";
        header += ClientDisplayName(msg.Clients[i]);
    }
    return header;
}

// Writes through a cursor of its own on the document, so the view's cursor and scroll position are
// left to the caller; RefreshLog moves them once at the end.
void TMessengerPage::PushMessage(QTextBrowser* log, const TMessengerMessage& msg, bool grayed) {
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block. Inserting another would leave a blank line above
    // the first message.
    if (!log->document()->isEmpty()) cursor.insertBlock();
    // Incoming and current gives 0; outgoing and greyed gives 2 + 1 = 3.
    const int header = (msg.Incoming ? 0 : 2) + (grayed ? 1 : 0);
    cursor.insertText(QString::fromStdString(MessageHeader(msg)), fStyles[static_cast<size_t>(header)]);
    cursor.insertBlock();
    // Plain text: whatever the sender typed is never read as markup. Lines end in CR LF on the wire.
    QString text = QString::fromStdString(msg.Message);
    // Each "\n" starts a new block on insertion, so a CR left in place would stay in the text as a
    // stray character.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(text, fStyles[grayed ? 5 : 4]);
}

// Rebuilds the log from nothing: first the stored history, greyed, then the messages of
// GetMessagesEx in full colour. Messages are therefore not appended one by one, and calling this
// again does not double them.
void TMessengerPage::RefreshLog() {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    fLog->clear();
    const std::vector<double> ids = UserIds(fClients);
    TMessengerMessageList messages;
    fMsgCore->GetMessages(ids, 0, messages);
    for (const TMessengerMessage& m : messages) PushMessage(fLog, m, true);
    fMsgCore->GetMessagesEx(ids, messages);
    for (const TMessengerMessage& m : messages) PushMessage(fLog, m, false);
    fLog->moveCursor(QTextCursor::End);
    fLog->ensureCursorVisible();
}

// Several recipients show their logins, a single one shows the full display name, and an empty
// result becomes "<пусто>". Reads fMsgCore without a check of its own, so it must run after the
// page has its engine.
void TMessengerPage::UpdateCaption() {
    std::string caption;
    if (fClients.size() > 1) {
        std::vector<std::string> logins;
        for (const TMessengerClientInfo& c : fClients) {
            TMessengerClientInfoExt info;
            fMsgCore->FindClient(c.obsolete_clientId, c.sessionID, info);
            logins.push_back(info.BaseInfo.Login);
        }
        caption = MessengerLoginsCaption(logins);
    } else if (fClients.size() == 1) {
        caption = ClientDisplayName(fClients[0]);
    }
    if (caption.empty()) caption = "<пусто>";
    int32_t image = kMessengerClientsImage;
    // A single recipient lends the tab its own image; none or several use the clients' image.
    if (fClients.size() == 1) {
        TMessengerClientInfoExt info;
        fMsgCore->FindClientEx(fClients[0].UserID, info);
        image = info.ImageID;
    }
    const int index = tabs_->indexOf(this);
    // The page is not, or no longer, in the tab control, so there is no tab to label.
    if (index < 0) return;
    tabs_->setTabText(index, QString::fromStdString(caption));
    tabs_->setTabIcon(index, ImageIcon(images_, image));
}

// Adding all replaces the recipient list, and removing all empties it. Adding a client already
// present, or removing an absent one, returns early without reloading the log or calling
// ContentChanged.
void TMessengerPage::ManageReceipents(int32_t clientId, double sessionId, bool fAdd) {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    const bool all = clientId == 0 && sessionId == 0;
    if (fAdd && all) {
        fMsgCore->GetClients(fClients);
    } else if (fAdd) {
        if (IsInClients(clientId, sessionId)) return;
        TMessengerClientInfoExt info;
        fMsgCore->FindClient(clientId, sessionId, info);
        // The stored record comes from the engine's lookup, not from the arguments.
        fClients.push_back(info.BaseInfo);
    } else if (all) {
        fClients.clear();
    } else {
        const auto it = std::find_if(fClients.begin(), fClients.end(), [&](const TMessengerClientInfo& c) {
            return SameMessengerClient(c, clientId, sessionId);
        });
        if (it == fClients.end()) return;
        fClients.erase(it);
    }
    // A page that lost its last recipient closes itself while another page remains. The last page
    // stays open as "<пусто>", so the window keeps one to work with.
    if (fClients.empty() && tabs_->count() >= 2) {
        tabs_->setCurrentWidget(this);
        const int index = tabs_->indexOf(this);
        tabs_->removeTab(index);
        // removeTab does not delete the widget, so the page must do it. A plain delete would
        // destroy the object while this method and its callers are still running on it.
        deleteLater();
        return;
    }
    UpdateCaption();
    RefreshLog();
    // The recipients decide whether sending is possible, just as the text does, so the form has to
    // be told of this change too.
    ContentChanged();
}

bool TMessengerPage::IsInClients(int32_t clientId, double sessionId) const {
    return std::any_of(fClients.begin(), fClients.end(),
                       [&](const TMessengerClientInfo& c) { return SameMessengerClient(c, clientId, sessionId); });
}

// setCurrentWidget signals a change just when another page was showing. OnActivated is called
// explicitly so that the check marks and the send action are updated when this page was already in
// front.
void TMessengerPage::MessageNotify() {
    RefreshLog();
    tabs_->setCurrentWidget(this);
    if (OnActivated) OnActivated();
}

void TMessengerPage::Send() {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    // Blank text is not tested here; PageContentChanged covers that by disabling the send action.
    if (fClients.empty()) return;
    // The two vectors run in parallel: entry i of both belongs to the same recipient, so they must
    // be filled together.
    std::vector<int32_t> clientIds;
    std::vector<double> sessionIds;
    for (const TMessengerClientInfo& c : fClients) {
        clientIds.push_back(c.obsolete_clientId);
        sessionIds.push_back(c.sessionID);
    }
    // The other clients' editors break lines at CR LF.
    QString text = fMsg->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // When the engine reports failure the typed text stays in the editor, ready for another try.
    if (!fMsgCore->SendMessage(text.toStdString(), clientIds, sessionIds)) return;
    RefreshLog();
    // Clearing fires textChanged, which reaches PageContentChanged and disables the send action
    // again.
    fMsg->clear();
}

void TMessengerPage::ContentChanged() {
    if (OnChangeContent) OnChangeContent(this);
}

// ---------------------------------------------------------------------------------------------
// TMessengerForm

TMessengerForm::TMessengerForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("MessengerForm");
    // Since closing deletes the object, the window must be created with new, and pointers to it go
    // stale after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whether the messenger is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Сообщения"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    resize(594, 464);

    // The actions come first because the menus and the send button below are built from them.
    action_exit = NewAction(this, "action_exit", "Выход", "file");
    action_close = NewAction(this, "action_close", "Закрыть сессию", "file");
    action_send = NewAction(this, "action_send", "Отправить", "messaging");
    action_historyclear = NewAction(this, "action_historyclear", "Очистить историю", "messaging");
    // Stays disabled until PageContentChanged finds both text and recipients.
    action_send->setEnabled(false);
    connect(action_exit, &QAction::triggered, this, [this] { close(); });
    // Shares the path of a tab's close button, so closing the last session closes the window.
    connect(action_close, &QAction::triggered, this, [this] {
        if (pgsTabs->count() > 0) pgsTabsClose(pgsTabs->currentIndex());
    });
    connect(action_send, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { SendActive(); }); });
    connect(action_historyclear, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { ClearHistory(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName("mnuMain");
    // Keeps the menu inside the window on platforms that would move it to a global menu bar.
    mnuMain->setNativeMenuBar(false);
    layout->addWidget(mnuMain);
    msFile = NewMenu(this, "msFile", "Файл");
    msFile->addAction(action_close);
    msFile->addSeparator();
    msFile->addAction(action_exit);
    msMessages = NewMenu(this, "msMessages", "Сообщения");
    msMessages->addAction(action_send);
    msMessages->addSeparator();
    msMessages->addAction(action_historyclear);
    msView = NewMenu(this, "msView", "Вид");
    msPanels = NewMenu(this, "msPanels", "Панели инструментов");
    msView->addMenu(msPanels);
    msWindow = NewMenu(this, "msWindow", "Окно");
    for (QMenu* menu : {msFile, msMessages, msView, msWindow}) mnuMain->addMenu(menu);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splMain");
    splitter->setHandleWidth(4);
    auto* pnlTabs = new QWidget(splitter);
    pnlTabs->setObjectName("pnlTabs");
    auto* tabsLayout = new QVBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    pgsTabs = new QTabWidget(pnlTabs);
    pgsTabs->setObjectName("pgsTabs");
    // The close button just emits tabCloseRequested; the page goes when pgsTabsClose handles it.
    pgsTabs->setTabsClosable(true);
    tabsLayout->addWidget(pgsTabs, 1);
    tlbButtons = new QToolBar(QStringLiteral("Кнопки"), pnlTabs);
    tlbButtons->setObjectName("tlbButtons");
    tabsLayout->addWidget(tlbButtons);

    msSmiles = new QToolButton(tlbButtons);
    msSmiles->setObjectName("msSmiles");
    msSmiles->setPopupMode(QToolButton::InstantPopup);
    msSmiles->setText(QString::fromUtf8(kMessengerSmileys[0].text));
    auto* smileMenu = new QMenu(msSmiles);
    tpSmiles = new QWidget(smileMenu);
    tpSmiles->setObjectName("tpSmiles");
    auto* grid = new QGridLayout(tpSmiles);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    // A grid of three by three filled row by row: cell 5 lands in row 1, column 2. The eight
    // smileys take cells 0 to 7, and cell 8 is a disabled blank.
    for (int cell = 0; cell < 9; ++cell) {
        auto* button = new QToolButton(tpSmiles);
        // Init finds the buttons by this name to give them icons, so the pattern must be the same
        // in both places.
        button->setObjectName(QStringLiteral("smiley%1").arg(cell));
        button->setAutoRaise(true);
        if (cell < static_cast<int>(kMessengerSmileys.size())) {
            button->setText(QString::fromUtf8(kMessengerSmileys[static_cast<size_t>(cell)].text));
            button->setToolTip(button->text());
            // A click on a widget embedded in a menu does not close the menu, so the handler does.
            connect(button, &QToolButton::clicked, this, [this, cell, smileMenu] {
                smileMenu->close();
                SmileyClicked(cell);
            });
        } else {
            button->setEnabled(false);
        }
        grid->addWidget(button, cell / 3, cell % 3);
    }
    auto* palette = new QWidgetAction(smileMenu);
    // The widget action takes ownership of tpSmiles.
    palette->setDefaultWidget(tpSmiles);
    smileMenu->addAction(palette);
    msSmiles->setMenu(smileMenu);
    tlbButtons->addWidget(msSmiles);
    tlbButtons->addSeparator();
    mbSend = new QToolButton(tlbButtons);
    mbSend->setObjectName("mbSend");
    // The button mirrors the action's text and enabled state, so enabling action_send is enough
    // for both the menu and the button.
    mbSend->setDefaultAction(action_send);
    mbSend->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mbSend->setFixedWidth(100);
    tlbButtons->addWidget(mbSend);

    grdClients = new TTreeGrid(splitter);
    grdClients->setObjectName("grdClients");
    grdClients->setMinimumWidth(100);
    grdClients->SetOneClickAction(false);
    grdClients->SetEnableDrag(false);
    grdClients->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(pnlTabs);
    splitter->addWidget(grdClients);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({356, 234});
    layout->addWidget(splitter, 1);

    mnuList = new QMenu(this);
    mnuList->setObjectName("mnuList");
    miSelectAll = mnuList->addAction(QStringLiteral("Выбрать всех"));
    miSelectAll->setObjectName("miSelectAll");
    miOpenSession = mnuList->addAction(QStringLiteral("Открыть сессию"));
    miOpenSession->setObjectName("miOpenSession");
    connect(miSelectAll, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { SelectAll(); }); });
    connect(miOpenSession, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { OpenSelectedSession(); }); });
    // The signal gives a position relative to the grid, while popup expects screen coordinates.
    connect(grdClients, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuList->popup(grdClients->mapToGlobal(at)); });

    // Created here but started at the end of Init: a tick before that would meet the engine
    // assertion in UpdateClientsList.
    tmpUpdateClientList = new QTimer(this);
    tmpUpdateClientList->setObjectName("tmpUpdateClientList");
    tmpUpdateClientList->setInterval(kClientListTimer);
    connect(tmpUpdateClientList, &QTimer::timeout, this, [this] {
        // A failing server is logged, not shown every five seconds.
        try {
            UpdateClientsList(true);
        } catch (const std::exception& e) {
            PutException(e);
        }
    });

    // The handler walks fRoot, which is null until Init, so no page may be added before then.
    connect(pgsTabs, &QTabWidget::currentChanged, this, [this] { pgsTabsChange(); });
    connect(pgsTabs, &QTabWidget::tabCloseRequested, this, [this](int index) { pgsTabsClose(index); });
    // Keys are caught wherever the focus is: here for the window and the grid, and in NewPage for
    // each page's editor and log.
    installEventFilter(this);
    grdClients->installEventFilter(this);
}

TMessengerForm::~TMessengerForm() {
    // No tick may start a list update while the window is being taken apart.
    tmpUpdateClientList->stop();
    if (fMsgCore) {
        try {
            // Runs while the child widgets still exist, so their layout can be read. Exceptions
            // are caught because one leaving a destructor would end the program. Without an Init
            // there is no engine and nothing is stored.
            fMsgCore->GetConfiguration()->SetUIMetrics(this, 0, 0);
        } catch (const std::exception& e) {
            PutException(e);
        }
    }
    // The nodes go before the grid that shows them.
    grdClients->SetRootNode(nullptr);
    delete fRoot;
}

// Answers for IUnknown and IMessengerUI and sets *out to null for other ids. The cast is needed
// because the interface is a second base beside QWidget, so its pointer differs from a plain this.
// No reference is counted, in line with AddRef and Release.
HRESULT TMessengerForm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IMessengerUI::IID) {
        *out = static_cast<IMessengerUI*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// To be called once, before pages are opened. It sets the engine, the images and the root node,
// then restores the layout, and fills the list before the timer takes over.
void TMessengerForm::Init(IMessengerCore* core, const platform::TImageList* images) {
    KIV_ASSERT_MSG(core, "client/kiv/im_form: no engine");
    fMsgCore = core;
    if (!images) {
        // A stand-by list held by the window, so that the nodes and pages get a valid pointer that
        // lasts as long as the window does.
        ownImages_ = std::make_unique<platform::TImageList>(16, 16);
        images = ownImages_.get();
    }
    fImages = images;
    grdClients->Columns().Add();
    grdClients->Model().SetDefaultColWidth(232);
    grdClients->Model().SetDefaultRowHeight(16);
    setWindowIcon(MessengerIcon(fImages));
    for (QAction* action : {action_exit, action_close, action_send, action_historyclear}) addAction(action);
    // The button wears the first smiley. If its image is missing, the text set by the constructor
    // remains.
    const QIcon smile = ImageIcon(fImages, kMessengerSmileys[0].image);
    if (!smile.isNull()) msSmiles->setIcon(smile);
    for (int cell = 0; cell < static_cast<int>(kMessengerSmileys.size()); ++cell) {
        const QIcon icon = ImageIcon(fImages, kMessengerSmileys[static_cast<size_t>(cell)].image);
        auto* button = tpSmiles->findChild<QToolButton*>(QStringLiteral("smiley%1").arg(cell));
        if (button && !icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    // Owned by the grid, the root takes the grid's clicks and keys and hands them to the client
    // nodes: their check boxes, Space and the double-click.
    fRoot = new TMessengerNode(grdClients, fImages);
    grdClients->SetRootNode(fRoot);

    const std::vector<QAction*> actions{action_exit, action_close, action_send, action_historyclear};
    ComPtr<IConfiguration> config = fMsgCore->GetConfiguration();
    // The counterpart of SetUIMetrics in the destructor. It comes after the widgets and actions
    // exist, as they are handed over here.
    config->GetUIMetrics({}, this, &actions, 0, 0);
    if (ComPtr<IToolbarManager> toolbars = config->GetToolbarManager(this)) {
        toolbars->RegisterSubMenu(0, msWindow);
        toolbars->RegisterSubMenu(1, msPanels);
    } else {
        // Without a toolbar manager the bar is shown and hidden by hand, and there is no list of
        // windows to offer.
        msPanels->addAction(tlbButtons->toggleViewAction());
        msWindow->menuAction()->setVisible(false);
    }
    UpdateClientsList(true);
    tmpUpdateClientList->start();
}

// Null for an index out of range, because widget() then returns null and qobject_cast passes it
// on; callers test for it.
TMessengerPage* TMessengerForm::Page(int index) const { return qobject_cast<TMessengerPage*>(pgsTabs->widget(index)); }

TMessengerPage* TMessengerForm::ActivePage() const { return qobject_cast<TMessengerPage*>(pgsTabs->currentWidget()); }

// A window without pages gets one without recipients. An existing page is left as it is and the
// window is brought to the front.
void TMessengerForm::ShowMessenger() {
    if (pgsTabs->count() == 0) OpenPage(0, 0);
    show();
    raise();
    activateWindow();
}

// The order counts. The callbacks are set before Init because adding a recipient already reports
// through OnChangeContent, and the tab is added before Init because the caption is written to it.
TMessengerPage* TMessengerForm::NewPage(int32_t clientId, double sessionId) {
    auto* page = new TMessengerPage(pgsTabs, fImages);
    page->OnChangeContent = [this](TMessengerPage* p) { PageContentChanged(p); };
    page->OnActivated = [this] { pgsTabsChange(); };
    page->Editor()->installEventFilter(this);
    page->Log()->installEventFilter(this);
    pgsTabs->addTab(page, QString());
    page->Init(fMsgCore, clientId, sessionId);
    return page;
}

// Takes the first page in tab order that fits: any page for "all", one without recipients, or one
// whose sole recipient is this client. With pages {A, B} and {C}, asking for C shows the second,
// while asking for A opens a new page, as a group does not count as A's own conversation.
void TMessengerForm::OpenPage(int32_t clientId, double sessionId) {
    const bool all = clientId == 0 && sessionId == 0;
    for (int i = 0; i < pgsTabs->count(); ++i) {
        TMessengerPage* page = Page(i);
        if (!page) continue;
        const TMessengerClientList& clients = page->Clients();
        const bool taken =
            all || clients.empty() || (clients.size() == 1 && SameMessengerClient(clients[0], clientId, sessionId));
        if (!taken) continue;
        // An unused page is filled instead of leaving it beside a new one.
        if (clients.empty()) page->ManageReceipents(clientId, sessionId, true);
        const bool wasActive = page == ActivePage();
        pgsTabs->setCurrentWidget(page);
        // The page already shown got its recipients without a change of pages: the check marks
        // follow them all the same.
        if (wasActive) pgsTabsChange();
        return;
    }
    pgsTabs->setCurrentWidget(NewPage(clientId, sessionId));
}

// Replaces whatever was typed; without an active page the text is dropped.
void TMessengerForm::SetMessageText(const std::string& text) {
    if (TMessengerPage* page = ActivePage()) page->Editor()->setPlainText(QString::fromStdString(text));
}

// Unlike OpenPage, a group page that includes the client counts here. The first such page in tab
// order is refreshed and shown. If there is none, OpenPage supplies one, and its log is loaded as
// the recipient is added.
void TMessengerForm::MessageNotify(int32_t clientId, double sessionId) {
    for (int i = 0; i < pgsTabs->count(); ++i) {
        TMessengerPage* page = Page(i);
        if (page && page->IsInClients(clientId, sessionId)) {
            page->MessageNotify();
            return;
        }
    }
    OpenPage(clientId, sessionId);
}

void TMessengerForm::ClientsNotify() {
    // The list is rebuilt once the change is over: the engine tells of it from inside the handlers
    // of the very nodes a rebuild replaces.
    if (clientsNotifyPending_) return;
    // Several notices before the event loop runs again end in one rebuild. The flag is cleared
    // before the rebuild, so a notice arriving during it schedules another.
    clientsNotifyPending_ = true;
    // With this window as the context object, the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        clientsNotifyPending_ = false;
        // False, because the engine has just changed its list itself; asking it to refresh again
        // is not needed.
        AppUi::RunGuarded([this] { UpdateClientsList(false); });
    });
}

// Throws the client nodes away and builds them anew from the engine's list, sorted by login. Marks
// come from the active page's recipients, not from the old nodes, so they survive the rebuild.
void TMessengerForm::UpdateClientsList(bool updateCoreList) {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    if (updateCoreList) fMsgCore->RefreshClients();
    TMessengerClientList clients;
    fMsgCore->GetClients(clients);
    grdClients->BeginUpdate();
    // Pairs EndUpdate with BeginUpdate on every way out, an exception from the engine included;
    // otherwise the grid would stay in its update state.
    struct TResume {
        TTreeGrid* grid;
        ~TResume() { grid->EndUpdate(); }
    } resume{grdClients};
    fRoot->Clear();
    TMessengerPage* active = ActivePage();
    for (const TMessengerClientInfo& client : clients) {
        auto* node = new TClientNode(nullptr, fImages);
        TMessengerClientInfoExt info;
        fMsgCore->FindClient(client.obsolete_clientId, client.sessionID, info);
        // Insertion before the first greater login: with "anna" and "oleg" in place, "ivan" gets
        // position 1. Equal logins keep the engine's order. The comparison is by bytes, so ASCII
        // capitals come before small letters.
        int position = fRoot->Count();
        for (int i = 0; i < fRoot->Count(); ++i) {
            auto* other = static_cast<TClientNode*>(fRoot->Items(i));
            if (other->ClientInfo().BaseInfo.Login > info.BaseInfo.Login) {
                position = i;
                break;
            }
        }
        fRoot->AddChildAt(node, position);
        node->SetClientInfo(info);
        {
            // The earlier value is put back instead of false, so a caller that had already raised
            // the flag keeps it raised.
            const bool saved = syncingChecks_;
            syncingChecks_ = true;
            node->SetChecked(active && active->IsInClients(client.obsolete_clientId, client.sessionID));
            syncingChecks_ = saved;
        }
        // Attached after the mark is set, so filling the list does not call ClientChecked for the
        // new node.
        node->SetOnCheck([this](TGridNodeCheck* n) { ClientChecked(n); });
        node->SetOnEnter([this](TGridNodeCheck* n) { ClientOpened(n); });
    }
    fRoot->SetExpanded(true);
}

// One action serves every page, so pgsTabsChange runs this again for the page that comes to the
// front. Text made of white space alone counts as empty.
void TMessengerForm::PageContentChanged(TMessengerPage* page) {
    action_send->setEnabled(!page->Editor()->toPlainText().trimmed().isEmpty() && !page->Clients().empty());
}

// Makes the list and the send action match the active page. The flag spans the whole loop: without
// it each SetChecked could reach ClientChecked and edit the recipients it is meant to display.
void TMessengerForm::pgsTabsChange() {
    TMessengerPage* active = ActivePage();
    syncingChecks_ = true;
    for (int i = 0; i < fRoot->Count(); ++i) {
        auto* node = static_cast<TClientNode*>(fRoot->Items(i));
        const TMessengerClientInfo& c = node->ClientInfo().BaseInfo;
        node->SetChecked(active && active->IsInClients(c.obsolete_clientId, c.sessionID));
    }
    syncingChecks_ = false;
    if (active) PageContentChanged(active);
    grdClients->viewport()->update();
}

void TMessengerForm::pgsTabsClose(int index) {
    // The last page is not removed on its own; the whole window closes with it.
    if (pgsTabs->count() < 2) {
        close();
        return;
    }
    QWidget* page = pgsTabs->widget(index);
    pgsTabs->removeTab(index);
    // removeTab leaves the widget alive, so it is deleted here. Unlike in ManageReceipents, the
    // request comes from the form and not from the page's own code, so it need not be deferred.
    delete page;
}

// Handles marks changed by the user; those written by the form are stopped by the flag. Unchecking
// a page's last recipient closes that page if others are open, and the tab change then rewrites
// the marks.
void TMessengerForm::ClientChecked(TGridNodeCheck* node) {
    if (syncingChecks_) return;
    TMessengerPage* active = ActivePage();
    if (!active) return;
    // Copied, so the ids do not depend on the node while the recipients change.
    const TMessengerClientInfo c = static_cast<TClientNode*>(node)->ClientInfo().BaseInfo;
    const bool checked = node->Checked();
    AppUi::RunGuarded([&] { active->ManageReceipents(c.obsolete_clientId, c.sessionID, checked); });
}

void TMessengerForm::ClientOpened(TGridNodeCheck* node) {
    const TMessengerClientInfo c = static_cast<TClientNode*>(node)->ClientInfo().BaseInfo;
    AppUi::RunGuarded([&] { OpenPage(c.obsolete_clientId, c.sessionID); });
}

// Works through the check marks. syncingChecks_ is not raised, so client marks that report a
// change reach the active page through ClientChecked.
void TMessengerForm::SelectAll() { fRoot->SetChecked(true); }

void TMessengerForm::OpenSelectedSession() {
    TGridNode* selected = grdClients->SelectedNode();
    if (!selected) return;
    // The root is a TMessengerNode but not a TClientNode, so it fails this cast and falls to the
    // branch that opens a page for all clients.
    if (auto* client = dynamic_cast<TClientNode*>(selected)) {
        const TMessengerClientInfo& c = client->ClientInfo().BaseInfo;
        OpenPage(c.obsolete_clientId, c.sessionID);
    } else if (selected == fRoot) {
        OpenPage(0, 0);
    }
}

void TMessengerForm::ClearHistory() {
    KIV_ASSERT_MSG(fMsgCore, "client/kiv/im_form: no engine");
    fMsgCore->ClearHistory();
    // Each open page still displays the old messages, so all of them are reloaded and not just the
    // active one.
    for (int i = 0; i < pgsTabs->count(); ++i)
        if (TMessengerPage* page = Page(i)) page->RefreshLog();
}

void TMessengerForm::SendActive() {
    if (TMessengerPage* page = ActivePage()) page->Send();
}

// Goes to the end of the text wherever the cursor was, with a space on both sides, as in " :-) ".
// The insertion fires textChanged and so can enable sending.
void TMessengerForm::SmileyClicked(int cell) {
    if (cell < 0 || cell >= static_cast<int>(kMessengerSmileys.size())) return;
    TMessengerPage* page = ActivePage();
    if (!page) return;
    QPlainTextEdit* editor = page->Editor();
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(
        QStringLiteral(" %1 ").arg(QString::fromUtf8(kMessengerSmileys[static_cast<size_t>(cell)].text)));
}

// Ctrl+Enter, on either Enter key, sends; Ctrl+Shift+N clears the history; F5 has the engine
// refresh its clients. True tells eventFilter to swallow the key.
bool TMessengerForm::FormShortCut(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        action_send->trigger();
        return true;
    }
    if (ctrl && (modifiers & Qt::ShiftModifier) && key == Qt::Key_N) {
        action_historyclear->trigger();
        return true;
    }
    if (key == Qt::Key_F5) {
        AppUi::RunGuarded([this] { UpdateClientsList(true); });
        return true;
    }
    return false;
}

bool TMessengerForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Must list the same combinations as FormShortCut. Enter needs Ctrl, N needs Ctrl and
        // Shift, and F5 is taken with any modifiers. Ctrl+N without Shift is not claimed and goes
        // on to the widget.
        const bool ours = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_N)
                              ? (key->modifiers() & Qt::ControlModifier) != 0 &&
                                    (key->key() != Qt::Key_N || (key->modifiers() & Qt::ShiftModifier) != 0)
                              : key->key() == Qt::Key_F5;
        if (ours) {
            // The override keeps the editor from taking the key; the press itself does the work.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Returning true stops the press here, so Ctrl+Enter does not also reach the editor as
            // a key.
            return FormShortCut(key->key(), key->modifiers());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMessengerForm::wheelEvent(QWheelEvent* event) {
    // A wheel event that the helper does not take goes on to the default handling.
    if (HandleMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

}  // namespace kiv
