// The messenger's window over the engine and a scripted server, offscreen: captions and names,
// pages per recipient set, the clients' check marks, the keys, the smileys and received markup.
#include "kiv/mainwindow/messenger/MessengerForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "MessengerDoubles.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

using test::ClientsReply;
using test::PushFrom;
using test::TListedClient;

TEST(MessengerTexts, CaptionsNamesAndColours) {
    // In the fifth row the first two logins and their comma make 29 characters, so the third is
    // still added, and the dots follow at 31 though no login is missing. In the sixth, two logins
    // already make 31, so the third is left out. A single login of 31 gets no dots.
    const struct {
        std::vector<std::string> logins;
        const char* caption;
    } captions[] = {
        {{}, ""},
        {{"user"}, "user"},
        {{"user", "guest"}, "user,guest"},
        {{"a-very-long-login-of-thirty-one"}, "a-very-long-login-of-thirty-one"},  // one alone is never cut
        {{"aaaaaaaaaaaaaa", "bbbbbbbbbbbbbb", "c"}, "aaaaaaaaaaaaaa,bbbbbbbbbbbbbb,c..."},
        {{"aaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbb", "c"}, "aaaaaaaaaaaaaaa,bbbbbbbbbbbbbbb..."},
        {{"ааааааааааааааа", "ббббббббббб", "в"}, "ааааааааааааааа,ббббббббббб,в"},  // characters, not bytes
    };
    for (const auto& c : captions) EXPECT_EQ(MessengerLoginsCaption(c.logins), c.caption) << c.caption;

    // The login gets brackets only beside a name that is not blank. A blank name is still put in
    // front as it is, which gives "  ivanov", while a blank login is dropped together with its
    // brackets.
    const struct {
        const char* fullName;
        const char* login;
        const char* shown;
    } names[] = {
        {"Иванов И.И.", "ivanov", "Иванов И.И. [ivanov]"},
        {"", "ivanov", "ivanov"},
        {"  ", "ivanov", "  ivanov"},
        {"Иванов И.И.", "", "Иванов И.И."},
        {"Иванов И.И.", " ", "Иванов И.И."},
    };
    for (const auto& n : names) EXPECT_EQ(MessengerDisplayName(n.fullName, n.login), n.shown) << n.shown;

    // Each channel is the mean of the two, rounded down: (128 + 255) / 2 gives 191 and (0 + 255) /
    // 2 gives 127.
    EXPECT_EQ(MixColors(QColor(128, 0, 0), Qt::white), QColor(191, 127, 127));
    EXPECT_EQ(MixColors(QColor(0, 0, 128), QColor(255, 255, 255)), QColor(127, 127, 191));
}

// Builds the window over a real engine, with three connected clients and one stored message of
// user 40. Tests act on the window or push messages into the engine, and read the results from the
// pages, the clients' tree and the session's recorded requests.
class MessengerForm : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        // The reply and the stored history are in place before the engine is made, so both are
        // there when the engine and its window first need them.
        kernel->session->replies[73] = ClientsReply({kUser, kGuest, kAnna});
        TMessengerMessage old;
        old.Message = "старое сообщение";
        old.Date = 45000;
        old.Clients.resize(1);
        old.Clients[0].UserID = 40;
        kernel->config->topics[kMessengerHistoryTopic] = WriteMessengerHistory({old});
        core = NewMessengerCore(kernel.Get(), [this] { return now; });
        form = dynamic_cast<TMessengerForm*>(core->GetUI().Get());
        ASSERT_TRUE(form);
    }
    void TearDown() override {
        // The window goes before its engine. If a test has already closed and freed it, the
        // QPointer is null and the delete does nothing.
        delete form.data();
        core.Reset();
    }
    // Reads the marks from the tree's nodes in list order. The cast is unchecked and relies on the
    // root's children being client nodes.
    std::vector<std::string> Checked() {
        std::vector<std::string> logins;
        TMessengerNode* root = form->ClientsRoot();
        for (int i = 0; i < root->Count(); ++i) {
            auto* node = static_cast<TClientNode*>(root->Items(i));
            if (node->Checked()) logins.push_back(node->ClientInfo().BaseInfo.Login);
        }
        return logins;
    }
    std::string Caption(int page) { return form->pgsTabs->tabText(page).toStdString(); }
    // An ASSERT cannot be used in a function that returns a value, so a missing login is reported
    // and the test goes on with row -1.
    int RowOf(const std::string& login) {
        const int row = test::ClientRow(*form, login);
        EXPECT_GE(row, 0) << login << " is not listed";
        return row;
    }
    QPoint CheckBoxOf(const std::string& login) { return test::ClientCheckBox(*form, RowOf(login)); }
    QPoint TextOf(const std::string& login) { return test::ClientText(*form, RowOf(login)); }
    // Reads the active page's own clients, not the check marks, so comparing it with Checked()
    // shows whether the two agree.
    std::vector<std::string> Recipients() {
        std::vector<std::string> logins;
        for (const TMessengerClientInfo& c : form->ActivePage()->Clients()) logins.push_back(c.Login);
        return logins;
    }
    // Follows Qt's order for a real key: the widget is first offered ShortcutOverride and then
    // gets KeyPress. sendEvent delivers at once and needs no focus, so a check can follow
    // directly; it does not take ownership, so the events can live on the stack.
    void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent over(QEvent::ShortcutOverride, key, modifiers);
        QApplication::sendEvent(to, &over);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(to, &press);
    }

    const TListedClient kUser{"user", 40, 2, 7};
    const TListedClient kGuest{"guest", 41, 3, 8};
    const TListedClient kAnna{"Anna", 42, 4, 9};
    ComPtr<test::TMessengerKernel> kernel{new test::TMessengerKernel};
    ComPtr<IMessengerCore> core;
    // Turns null when the window deletes itself, which the last test checks and TearDown relies
    // on.
    QPointer<TMessengerForm> form;
    uint32_t now = 50000;
};

TEST_F(MessengerForm, PagesFollowTheirRecipientsAndTheChecksFollowTheActivePage) {
    EXPECT_EQ(form->windowTitle(), "Сообщения");
    // The clients by login, ordinal: capitals first.
    TMessengerNode* root = form->ClientsRoot();
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Text, "Клиенты");
    // The order is by login and not by the text shown, whose ids run from 42 down to 40. The steps
    // below use these positions: 0 is Anna, 1 guest and 2 user.
    const char* order[] = {"?[42] [Anna]", "?[41] [guest]", "?[40] [user]"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TClientNode*>(root->Items(i))->Text, order[i]);

    form->ShowMessenger();
    ASSERT_EQ(form->PageCount(), 1);
    EXPECT_EQ(Caption(0), "<пусто>") << "a new page for all has no recipients yet";
    EXPECT_TRUE(Checked().empty());
    form->SelectAll();
    EXPECT_EQ(Caption(0), "Anna,guest,user") << "every connected client, one by one as the list shows them";
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Anna", "guest", "user"}));

    form->OpenPage(2, 7);
    ASSERT_EQ(form->PageCount(), 2) << "a page of several recipients is never taken";
    // A page with a single recipient shows the full display name; with several, as on the first
    // page, the caption is the list of logins.
    EXPECT_EQ(Caption(1), "?[40] [user]");
    EXPECT_EQ(form->pgsTabs->currentIndex(), 1);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"user"}));
    form->OpenPage(0, 7);
    EXPECT_EQ(form->PageCount(), 2) << "the same client by its session";
    form->OpenPage(0, 0);
    EXPECT_EQ(form->pgsTabs->currentIndex(), 0) << "both 0: the first page";
    EXPECT_EQ(Checked().size(), 3u);

    // Checking a client on the user's page adds it; clearing the last one closes the page.
    form->OpenPage(2, 7);
    auto* guest = static_cast<TClientNode*>(root->Items(1));
    guest->SetChecked(true);
    EXPECT_EQ(form->ActivePage()->Clients().size(), 2u);
    // The caption keeps the order in which the recipients were added, so the user stays ahead of
    // the guest although the tree lists the guest first.
    EXPECT_EQ(Caption(1), "user,guest");
    guest->SetChecked(false);
    static_cast<TClientNode*>(root->Items(2))->SetChecked(false);
    // Runs pending events before counting, so a page whose closing was queued is gone by then. The
    // first page remains, with its three recipients.
    QApplication::processEvents();
    EXPECT_EQ(form->PageCount(), 1) << "a page without recipients goes while others exist";

    // "Открыть сессию" opens the selected client's page, or the page for all on the root.
    form->Clients()->SetSelectedNode(root->Items(0));
    form->miOpenSession->trigger();
    ASSERT_EQ(form->PageCount(), 2);
    EXPECT_EQ(Caption(1), "?[42] [Anna]");
    form->Clients()->SetSelectedNode(root);
    form->miOpenSession->trigger();
    EXPECT_EQ(form->pgsTabs->currentIndex(), 0);
    // Emits the tab widget's own signal, as a click on the close button of the second tab would.
    form->pgsTabs->tabCloseRequested(1);
    ASSERT_EQ(form->PageCount(), 1) << "a tab's close button closes it";

    // Messages from a client go to its page; one that has none opens it.
    ASSERT_TRUE(core->ReceiveMessage(PushFrom(kAnna, "<b>bold?</b>")));
    ASSERT_EQ(form->PageCount(), 1) << "the page for all holds Anna";
    // The bytes are "привет" in 1251. The guest is also among the first page's recipients, so this
    // message lands in the same log as Anna's.
    ASSERT_TRUE(core->ReceiveMessage(PushFrom(kGuest, "\xef\xf0\xe8\xe2\xe5\xf2")));
    const QString shown = form->ActivePage()->Log()->toPlainText();
    // Had the text been taken as HTML, the tags would be missing from the plain text of the log.
    EXPECT_TRUE(shown.contains("<b>bold?</b>")) << "received text is plain text: " << shown.toStdString();
    EXPECT_TRUE(shown.contains(" << ?[42] [Anna]")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("привет"));
}

// The recipients are chosen in the clients' list as a user chooses them: a click on a check box,
// Space on the selected client, a double-click on a client; each choice enables "Отправить" for
// the text typed.
TEST_F(MessengerForm, ACheckBoxSpaceAndADoubleClickChooseTheRecipients) {
    form->ShowMessenger();
    form->resize(594, 464);
    // The points clicked below come from the list's row rectangles, so the window is given its
    // size and waited for first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    // In a scrolling widget the viewport receives the mouse, and the points are in its
    // coordinates.
    QWidget* list = form->Clients()->viewport();
    // With the text in place from the start, the send action's state depends on the recipients
    // alone in the steps that follow.
    form->SetMessageText("Привет");
    ASSERT_FALSE(form->action_send->isEnabled());

    QTest::mouseClick(list, Qt::LeftButton, {}, CheckBoxOf("user"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"user"})) << "a click on the check box checks it";
    EXPECT_EQ(Recipients(), (std::vector<std::string>{"user"}));
    EXPECT_TRUE(form->action_send->isEnabled());
    EXPECT_TRUE(form->mbSend->isEnabled());
    QTest::mouseClick(list, Qt::LeftButton, {}, CheckBoxOf("user"));
    EXPECT_TRUE(Checked().empty()) << "and a second click clears it";
    EXPECT_TRUE(Recipients().empty());
    EXPECT_FALSE(form->action_send->isEnabled());

    QTest::mouseClick(list, Qt::LeftButton, {}, TextOf("guest"));
    EXPECT_TRUE(Checked().empty()) << "a click on the text only selects";
    // The click before left the guest selected. Keys go to the grid itself, unlike the clicks,
    // which go to its viewport.
    form->Clients()->setFocus();
    QTest::keyClick(form->Clients(), Qt::Key_Space);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"guest"})) << "Space checks the selected client";
    EXPECT_EQ(Recipients(), (std::vector<std::string>{"guest"}));
    EXPECT_TRUE(form->action_send->isEnabled());
    QTest::keyClick(form->Clients(), Qt::Key_Space);
    EXPECT_TRUE(Checked().empty()) << "and clears it again";
    EXPECT_FALSE(form->action_send->isEnabled());

    // The guest was cleared just before, so the page has no recipients and is reused instead of a
    // second one being opened.
    QTest::mouseDClick(list, Qt::LeftButton, {}, TextOf("Anna"));
    ASSERT_EQ(form->PageCount(), 1) << "the empty page takes the client opened";
    EXPECT_EQ(Recipients(), (std::vector<std::string>{"Anna"})) << "a double-click opens the client's page";
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Anna"}));
    EXPECT_TRUE(form->action_send->isEnabled());
    form->action_send->trigger();
    EXPECT_EQ(kernel->session->Count(75), 1u) << "and the text goes to the client";
}

TEST_F(MessengerForm, TheKeysTheSmileysAndTheSendButton) {
    form->ShowMessenger();
    TMessengerPage* page = form->ActivePage();
    QPlainTextEdit* editor = page->Editor();
    form->SetMessageText("Добрый день");
    EXPECT_FALSE(form->action_send->isEnabled()) << "no recipients";
    // There is a text but no recipient yet. The sum below covers both send requests, 72 to all and
    // 75 to chosen clients.
    Key(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(kernel->session->Count(75) + kernel->session->Count(72), 0u) << "a disabled send does nothing";
    form->SelectAll();
    EXPECT_TRUE(form->action_send->isEnabled());
    form->SetMessageText("   ");
    EXPECT_FALSE(form->action_send->isEnabled()) << "a blank text";
    form->SetMessageText("Добрый день");
    EXPECT_TRUE(form->action_send->isEnabled());
    form->SmileyClicked(1);
    // The first click adds the smiley with a space on each side; this one must leave the text as
    // it is, as the next check shows.
    form->SmileyClicked(8);  // the empty cell
    EXPECT_EQ(editor->toPlainText(), "Добрый день :-D ");
    Key(editor, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kernel->session->Count(75), 1u) << "Ctrl+Enter sends, other modifiers held or not";
    EXPECT_EQ(editor->toPlainText(), "") << "emptied when sent";
    EXPECT_FALSE(form->action_send->isEnabled());
    // Outgoing messages are marked ">>" and incoming ones "<<". The recipients stand in the list's
    // order, because SelectAll added them so.
    EXPECT_TRUE(page->Log()->toPlainText().contains(" >> ?[42] [Anna], ?[41] [guest], ?[40] [user]"))
        << page->Log()->toPlainText().toStdString();

    // Lines go out ending in CR LF and come in shown as lines.
    form->SetMessageText("первая\nвторая");
    form->action_send->trigger();
    // back() is the send itself here, as the recipients are in the clients' list and no lookup
    // request follows. The body begins with item 10, the text, whose raw 1251 bytes show the
    // single "\n" typed going out as "\r\n".
    TMemoryTaggedReader body(kernel->session->requests.back().body);
    ASSERT_EQ(body.NextTag(), 10);
    EXPECT_EQ(body.GetAnsi(), "\xef\xe5\xf0\xe2\xe0\xff\r\n\xe2\xf2\xee\xf0\xe0\xff");
    ASSERT_TRUE(core->ReceiveMessage(PushFrom(kUser, "one\r\ntwo")));
    EXPECT_TRUE(form->ActivePage()->Log()->toPlainText().contains("one\ntwo"));
    EXPECT_FALSE(form->ActivePage()->Log()->toPlainText().contains("\r"));

    // A failed send keeps the text.
    kernel->session->failures[75] = "Нет связи";
    std::string alerted;
    // The hook catches the alert's text in place of a dialog. It refers to a local variable, so it
    // is removed again right after the send.
    AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerted = text; });
    form->SetMessageText("ещё раз");
    form->action_send->trigger();
    AppUi::SetAlertHook({});
    EXPECT_EQ(editor->toPlainText(), "ещё раз");
    EXPECT_NE(alerted.find("Нет связи"), std::string::npos) << alerted;

    const size_t listed = kernel->session->Count(73);
    // Fetched again so that the steps below work on the page that is active now.
    page = form->ActivePage();
    editor = page->Editor();
    Key(editor, Qt::Key_F5, Qt::NoModifier);
    // The list already holds clients, which GetClients would return without asking, so the extra
    // request shows that F5 forces a refresh.
    EXPECT_EQ(kernel->session->Count(73), listed + 1) << "F5 asks the server again";
    EXPECT_TRUE(page->Log()->toPlainText().contains("старое сообщение"));
    Key(editor, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(page->Log()->toPlainText().contains("старое сообщение")) << "the stored history is cleared";
    // The texts sent in this test were never stored and loaded back, so clearing the stored
    // history leaves them in the log.
    EXPECT_TRUE(page->Log()->toPlainText().contains("Добрый день")) << "this run's messages stay";

    // Taken before the close, so the difference of one below belongs to the freeing of the window.
    const int stores = kernel->config->stores;
    form->action_close->trigger();  // the last tab
    QApplication::processEvents();
    // processEvents alone does not run a deleteLater() posted outside a running event loop, so the
    // deferred deletes are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "closing the last tab closes and frees the window";
    EXPECT_EQ(kernel->config->stores, stores + 1) << "freeing it stores the history";
}

}  // namespace
}  // namespace kiv
