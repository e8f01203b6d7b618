// The messenger's window "Сообщения": one conversation page per recipient set, the connected
// clients with check boxes that choose the active page's recipients, the menus, and the bar with
// the smileys and the send button. Received texts are shown as plain text, never as markup.
// Closing the window frees it. GUI thread only.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace platform {
class TImageList;
}

// The image of the clients' list and of a page of several recipients.
inline constexpr int32_t kMessengerClientsImage = 3417;

// A smiley of the palette: its image and its text.
struct TMessengerSmiley {
    int32_t image;
    const char* text;
};
inline constexpr std::array<TMessengerSmiley, 8> kMessengerSmileys{{{9050, ":-)"},
                                                                    {9051, ":-D"},
                                                                    {9052, ":'("},
                                                                    {9053, ":-/"},
                                                                    {9054, ":-("},
                                                                    {9055, ">:-)"},
                                                                    {9056, "8-I"},
                                                                    {9057, ":-~"}}};

// Each of red, green and blue halfway between the two colours.
QColor MixColors(const QColor& a, const QColor& b);
// A client as its full name with the login in brackets, its login alone or its full name alone.
std::string MessengerDisplayName(const std::string& fullName, const std::string& login);
// A page's caption of the recipients' logins: joined by ",", cut with "..." once longer than 29
// characters after a second or later login; "<пусто>" for none.
std::string MessengerLoginsCaption(const std::vector<std::string>& logins);

// The root of the clients' list, and a node of one connected client.
class TMessengerNode : public TGridNodeCheck {
public:
    TMessengerNode(QObject* owner, const platform::TImageList* images);
};
class TClientNode : public TMessengerNode {
public:
    using TMessengerNode::TMessengerNode;
    const TMessengerClientInfoExt& ClientInfo() const { return fClientInfo; }
    // The record, the text (full name and login) and the image.
    void SetClientInfo(const TMessengerClientInfoExt& info);

private:
    TMessengerClientInfoExt fClientInfo;
};

// One conversation: its recipients, the messages exchanged with them and the next message's
// editor.
class TMessengerPage : public QWidget {
    Q_OBJECT
public:
    // tabs: the page control the page lives in.
    TMessengerPage(QTabWidget* tabs, const platform::TImageList* images);

    void Init(IMessengerCore* core, int32_t clientId, double sessionId);
    // Appends a message: the header and the text, greyed for one from the stored history.
    void PushMessage(QTextBrowser* log, const TMessengerMessage& msg, bool grayed);
    // Adds or removes one client (both ids 0: all connected clients).
    void ManageReceipents(int32_t clientId, double sessionId, bool fAdd);
    bool IsInClients(int32_t clientId, double sessionId) const;
    // A message from a recipient came: the conversation is rebuilt and the page made active.
    void MessageNotify();
    void RefreshLog();
    // The editor's text goes to the recipients; emptied when sent.
    void Send();

    const TMessengerClientList& Clients() const { return fClients; }
    QTextBrowser* Log() const { return fLog; }
    QPlainTextEdit* Editor() const { return fMsg; }
    // The editor's text or the recipients changed.
    std::function<void(TMessengerPage*)> OnChangeContent;
    // The page control's change notification, run when the page makes itself active.
    std::function<void()> OnActivated;

private:
    void UpdateCaption();
    void ContentChanged();
    std::string MessageHeader(const TMessengerMessage& msg);
    std::string ClientDisplayName(const TMessengerClientInfo& client);

    QTabWidget* tabs_;
    const platform::TImageList* images_;
    IMessengerCore* fMsgCore = nullptr;
    QTextBrowser* fLog;
    std::array<QTextCharFormat, 6> fStyles;
    QPlainTextEdit* fMsg;
    TMessengerClientList fClients;
};

class TMessengerForm : public QWidget, public IMessengerUI {
    Q_OBJECT
public:
    explicit TMessengerForm(QWidget* owner = nullptr);
    // Puts the window's layout into the engine's configuration.
    ~TMessengerForm() override;

    // core outlives the window (it frees the window when it goes); images may be nil.
    void Init(IMessengerCore* core, const platform::TImageList* images);
    // A message from that client arrived.
    void MessageNotify(int32_t clientId, double sessionId);
    // The engine's list of clients changed.
    void ClientsNotify();
    void UpdateClientsList(bool updateCoreList);

    // IMessengerUI
    void ShowMessenger() override;
    void OpenPage(int32_t clientId, double sessionId) override;
    void SetMessageText(const std::string& text) override;

    // The window answers its interface for its lifetime; references do not keep it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    // A key of the window; true when taken.
    bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);
    // The smiley of the palette cell goes into the active page's editor.
    void SmileyClicked(int cell);
    // "Выбрать всех" and "Открыть сессию" of the clients' list.
    void SelectAll();
    void OpenSelectedSession();

    TMessengerPage* ActivePage() const;
    TMessengerPage* Page(int index) const;
    int PageCount() const { return pgsTabs->count(); }
    TTreeGrid* Clients() const { return grdClients; }
    TMessengerNode* ClientsRoot() const { return fRoot; }

    QMenuBar* mnuMain;
    QMenu* msFile;
    QMenu* msMessages;
    QMenu* msView;
    QMenu* msPanels;
    QMenu* msWindow;
    QTabWidget* pgsTabs;
    QToolBar* tlbButtons;
    QToolButton* msSmiles;
    QWidget* tpSmiles;
    QToolButton* mbSend;
    TTreeGrid* grdClients;
    QMenu* mnuList;
    QAction* miSelectAll;
    QAction* miOpenSession;
    QTimer* tmpUpdateClientList;
    QAction* action_exit;
    QAction* action_close;
    QAction* action_send;
    QAction* action_historyclear;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TMessengerPage* NewPage(int32_t clientId, double sessionId);
    void PageContentChanged(TMessengerPage* page);
    void pgsTabsChange();
    void pgsTabsClose(int index);
    void ClientChecked(TGridNodeCheck* node);
    void ClientOpened(TGridNodeCheck* node);
    void ClearHistory();
    void SendActive();

    IMessengerCore* fMsgCore = nullptr;
    const platform::TImageList* fImages = nullptr;
    std::unique_ptr<platform::TImageList> ownImages_;
    TMessengerNode* fRoot = nullptr;
    // While the check marks follow the active page, they change no recipients.
    bool syncingChecks_ = false;
    bool clientsNotifyPending_ = false;
};

}  // namespace kiv
