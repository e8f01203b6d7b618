// The messenger's engine without a server: the bodies it sends, the pushed messages it takes, the
// stored history, the clients' list and its refresh limit, and the names of users the tree does not
// know.
#include "kiv/mainwindow/messenger/MessengerCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "MessengerDoubles.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::ClientsReply;
using test::PushFrom;
using test::TListedClient;

// Takes ints so that hex codes, lengths and character literals can be mixed in one list; each is
// cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Builds the engine on first use, so a test can first script the session's replies and failures or
// fill the stored history. The kernel double outlives the engine, which lets a test read what was
// stored after the engine has gone.
class MessengerCore : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    // The engine goes before the kernel: releasing it with its window open stores the history in
    // the configuration that the kernel holds.
    void TearDown() override {
        core.Reset();
        kernel.Reset();
    }
    // The engine, made now (its history is loaded from the configuration's topic as it is).
    IMessengerCore& Core() {
        // The clock is a lambda reading the fixture's now at each call, so a test moves time by
        // changing that field, without waiting.
        if (!core) core = NewMessengerCore(kernel.Get(), [this] { return now; });
        return *core;
    }
    // Once the window has been deleted, the next call gets a new one from the engine, so tests can
    // delete Form() repeatedly. The result is null if the UI object is not a TMessengerForm.
    TMessengerForm* Form() { return dynamic_cast<TMessengerForm*>(Core().GetUI().Get()); }

    ComPtr<test::TMessengerKernel> kernel{new test::TMessengerKernel};
    ComPtr<IMessengerCore> core;
    uint32_t now = 100000;
};

// The fields are login, user id, client number and session: user 40 is client 2 in session 7. The
// session double's own client is 5 and its own session 50, so neither of these two is taken for
// this client.
const TListedClient kUser{"user", 40, 2, 7};
const TListedClient kGuest{"guest", 41, 3, 8};

TEST_F(MessengerCore, SendingToAllAndToChosenClientsSendsTheirBodies) {
    // The second body is a run of items, each a tag byte, a length byte and the value, 40 bytes in
    // total. Tag 10 holds six bytes of 1251 text, tag 14 a session as a little-endian double (1.0
    // ends in f0 3f, 2.0 in 00 40), and tag 4 a client number as a four-byte integer. The sessions
    // 1 and 2 come before the clients 3 and 4, although the call passes the clients first.
    const struct {
        const char* what;
        std::vector<int32_t> clients;
        std::vector<double> sessions;
        uint32_t code;
        std::vector<uint8_t> body;
    } cases[] = {
        {"to all: the bare 1251 text", {}, {}, 72, Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2})},
        {"to two: the text, both sessions, then both client numbers",
         {3, 4},
         {1, 2},
         75,
         Bytes({0x0a, 6, 0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x0e, 8, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x0e, 8,
                0,    0, 0,    0,    0,    0,    0,    0x40, 4,    4, 3, 0, 0, 0, 4, 4, 4,    0,    0,    0})},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that front() below is the request this send made.
        kernel->session->requests.clear();
        EXPECT_TRUE(Core().SendMessage("Привет", c.clients, c.sessions)) << c.what;
        // A send to chosen clients is followed by one more request, so the send itself must be the
        // first one recorded.
        ASSERT_EQ(kernel->session->requests.size(), c.clients.empty() ? 1u : 2u) << c.what;
        const test::TMessengerRequestSeen& sent = kernel->session->requests.front();
        EXPECT_EQ(sent.code, c.code) << c.what;
        EXPECT_EQ(sent.body, c.body) << c.what;
    }
    // An empty user filter returns the messages to any recipient, here in the order they were
    // sent.
    TMessengerMessageList sent;
    Core().GetMessagesEx({}, sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].Incoming);
    EXPECT_EQ(sent[0].Message, "Привет");
    EXPECT_TRUE(sent[0].Clients.empty()) << "a message to all has no clients";
    EXPECT_EQ(sent[1].Clients.size(), 2u) << "one record per recipient, as the list gives them";
}

TEST_F(MessengerCore, ATextThatCannotBeSentOrAFailedSendRecordsNothing) {
    // The session double records a request before it looks for a scripted failure, so the failed
    // send still counts as one request 75 below.
    kernel->session->failures[75] = "Сеанс недоступен";
    EXPECT_THROW(Core().SendMessage("Привет", {2}, {7}), std::exception) << "the server's error is raised";
    EXPECT_EQ(kernel->session->Count(75), 1u);
    // Caught by hand rather than with EXPECT_THROW because the error's text is checked as well: it
    // must name the code page. ADD_FAILURE is reached only when nothing was thrown.
    try {
        Core().SendMessage("Смайл 😀", {}, {});
        ADD_FAILURE() << "a character 1251 lacks";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("1251"), std::string::npos) << e.what();
    }
    EXPECT_EQ(kernel->session->Count(72), 0u) << "refused before it is sent";
    EXPECT_THROW(Core().SendMessage("x", {1, 2}, {1}), std::exception) << "arrays of different lengths";
    TMessengerMessageList sent;
    Core().GetMessagesEx({}, sent);
    // Covers the three refusals above together: the server's error, the unencodable character and
    // the two clients given with one session.
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessengerCore, OnlyPushesThatBeginWithItem7Or9AreTheMessengers) {
    kernel->session->replies[73] = ClientsReply({kUser});
    // The sender of kva's golden push: client 0x01020304, user 30, "admin", session 1, "Hi".
    const std::vector<uint8_t> golden =
        Bytes({0x07, 4,   4,   3,   2,    1, 0x08, 8,   0,    0, 0, 0, 0, 0, 0x3e, 0x40, 0x09, 5,   'a',
               'd',  'm', 'i', 'n', 0x0a, 2, 'H',  'i', 0x0f, 8, 0, 0, 0, 0, 0,    0,    0xf0, 0x3f});
    // Carries neither a client number nor a user id, only the login and the text, whose three
    // bytes are "При" in 1251.
    TMemoryTaggedWriter loginFirst;
    loginFirst.PutAnsi(9, std::string_view("user"));
    loginFirst.PutAnsi(10, std::string_view("\xcf\xf0\xe8"));
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        // What ReceiveMessage returns, which is separate from whether anything is recorded: the
        // malformed item 7 is claimed with true and yet adds no message, so each row states both.
        bool taken;
        const char* text;  // the message recorded, nullptr for none
    } cases[] = {
        {"7 first", golden, true, "Hi"},
        {"9 first", loginFirst.ToByteArray(), true, "При"},
        {"a kernel message (11)", Bytes({0x0b, 2, 0x01, 0}), false, nullptr},
        {"a notification (13)", Bytes({0x0d, 1, 0}), false, nullptr},
        {"7 of a wrong size: the messenger's, dropped", Bytes({0x07, 2, 1, 2, 0x0a, 1, 'x'}), true, nullptr},
        {"empty", {}, false, nullptr},
    };
    // Makes the window before the first push and finds it hidden, so its being visible at the end
    // is the work of the messages.
    ASSERT_TRUE(Form());
    EXPECT_FALSE(Form()->isVisible());
    for (const auto& c : cases) {
        TMessengerMessageList before;
        Core().GetMessagesEx({}, before);
        EXPECT_EQ(Core().ReceiveMessage(c.data), c.taken) << c.what;
        TMessengerMessageList after;
        Core().GetMessagesEx({}, after);
        // Comparing with the count taken just before also catches a dropped push that leaves a
        // record, and makes back() the message of this case.
        ASSERT_EQ(after.size(), before.size() + (c.text ? 1 : 0)) << c.what;
        if (c.text) {
            EXPECT_EQ(after.back().Message, c.text) << c.what;
            EXPECT_TRUE(after.back().Incoming) << c.what;
        }
    }
    TMessengerMessageList all;
    Core().GetMessagesEx({}, all);
    // The first two rows are the ones that record a message, so all[0] comes from the golden push
    // and all[1] from the one that begins with the login.
    ASSERT_GE(all.size(), 2u);
    ASSERT_EQ(all[0].Clients.size(), 1u);
    EXPECT_EQ(all[0].Clients[0].Login, "admin") << "a sender the list lacks keeps what the server said";
    EXPECT_EQ(all[0].Clients[0].UserID, 30);
    EXPECT_EQ(all[1].Clients[0].Login, "user") << "a sender without numbers is kept as read";
    EXPECT_GE(kernel->session->Count(73), 1u) << "a sender without a user id makes a refresh";
    // The scripted reply to 73 lists only kUser, so the guest can have reached the list only
    // through this push.
    EXPECT_TRUE(Core().ReceiveMessage(PushFrom(kGuest, "hello")));
    TMessengerClientList clients;
    Core().GetClients(clients);
    EXPECT_TRUE(std::any_of(clients.begin(), clients.end(), [](const TMessengerClientInfo& c) {
        return c.Login == "guest";
    })) << "a sender with a user id joins the list";
    ASSERT_TRUE(Form());
    EXPECT_TRUE(Form()->isVisible()) << "a message shows the window";
    ASSERT_GE(Form()->PageCount(), 1);
    const QString shown = Form()->ActivePage()->Log()->toPlainText();
    EXPECT_TRUE(shown.contains("hello")) << "the last sender's page is active: " << shown.toStdString();
    // The tree double knows no user, so the name becomes "?[41]", followed by the login in
    // brackets.
    EXPECT_TRUE(shown.contains(" << ?[41] [guest]")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Hi")) << "another sender's message is on its own page";
    // Frees the window while the engine and the configuration its history goes to still exist.
    delete Form();
}

TEST_F(MessengerCore, TheHistoryKeepsItsNewest101MessagesInOrder) {
    TMessengerMessageList stored;
    // Message i is dated 45000 + i, is incoming when i is even, and names its client by login when
    // i divides by 3 and by user id 40 otherwise. The counts and flags below follow from this.
    for (int i = 0; i < 1000; ++i) {
        TMessengerMessage m;
        m.Message = "сообщение " + std::to_string(i);
        m.Date = 45000 + i;
        m.Incoming = i % 2 == 0;
        TMessengerClientInfo byLogin;
        byLogin.Login = "гость";
        TMessengerClientInfo byId;
        byId.UserID = 40;
        m.Clients = {i % 3 == 0 ? byLogin : byId};
        stored.push_back(m);
    }
    // Must be written before the first Core() call, since the engine made there starts from this
    // topic.
    kernel->config->topics[kMessengerHistoryTopic] = WriteMessengerHistory(stored);
    TMessengerMessageList history;
    Core().GetMessages({}, 0, history);
    ASSERT_EQ(history.size(), 1000u) << "loaded whole";
    // The date itself is included: 45990 to 45999 make ten messages.
    Core().GetMessages({}, 45990, history);
    EXPECT_EQ(history.size(), 10u) << "not older than the date";
    // Of the indexes 0 to 999, 334 divide by 3 and carry only a login, which leaves 666 with user
    // 40.
    Core().GetMessages({40}, 0, history);
    EXPECT_EQ(history.size(), 666u) << "the messages of user 40";
    ASSERT_TRUE(Core().SendMessage("последнее", {}, {}));
    delete Form();  // freeing the window stores the history

    EXPECT_EQ(kernel->config->stores, 1);
    const TMessengerMessageList kept = ReadMessengerHistory(kernel->config->topics[kMessengerHistoryTopic]);
    // The 1000 loaded messages and the one sent make 1001; the newest 101 are numbers 900 to 999
    // and the sent one. So kept[98] is number 998, and the sent text comes last at index 100.
    ASSERT_EQ(kept.size(), 101u);
    EXPECT_EQ(kept.front().Message, "сообщение 900");
    EXPECT_EQ(kept[98].Message, "сообщение 998");
    EXPECT_EQ(kept.back().Message, "последнее");
    EXPECT_EQ(kept.front().Clients[0].Login, "гость") << "a client without a user id is kept by its login";
    EXPECT_EQ(kept.front().Clients[0].UserID, 0);
    EXPECT_TRUE(kept.front().Incoming);
    EXPECT_FALSE(kept[1].Incoming);
    // Number 901 is odd and not divisible by 3, so it is outgoing and keeps its user id. Number
    // 900 before it is even and divisible, so it has a login and user id 0.
    EXPECT_EQ(kept[1].Clients[0].UserID, 40);
    EXPECT_EQ(kept[1].Date, 45901);
    Core().GetMessages({}, 0, history);
    EXPECT_EQ(history.size(), 101u) << "loaded again after the store";

    // The text sent earlier was stored and loaded back as history, so the clear removes it with
    // the rest and the next store holds one message.
    Core().ClearHistory();
    ASSERT_TRUE(Core().SendMessage("после очистки", {}, {}));
    delete Form();
    const TMessengerMessageList cleared = ReadMessengerHistory(kernel->config->topics[kMessengerHistoryTopic]);
    ASSERT_EQ(cleared.size(), 1u) << "only this run's messages after a clear";
    EXPECT_EQ(cleared[0].Message, "после очистки");

    // The engine that goes with its window open stores what was said, too.
    ASSERT_TRUE(Core().SendMessage("на выходе", {}, {}));
    // Asking for the form makes the window again after the delete above; the store on release is
    // checked with that window existing.
    ASSERT_TRUE(Form());
    const int stores = kernel->config->stores;
    core.Reset();
    EXPECT_EQ(kernel->config->stores, stores + 1);
    EXPECT_EQ(ReadMessengerHistory(kernel->config->topics[kMessengerHistoryTopic]).back().Message, "на выходе");
}

TEST_F(MessengerCore, ADamagedHistoryKeepsTheMessagesBeforeTheDamage) {
    TMessengerMessage m;
    m.Message = "целое";
    std::vector<uint8_t> bytes = WriteMessengerHistory({m, m});
    // The cut falls inside the second of two equal messages, so the first is still read whole.
    bytes.resize(bytes.size() - 3);
    EXPECT_EQ(ReadMessengerHistory(bytes).size(), 1u);
    EXPECT_TRUE(ReadMessengerHistory(Bytes({0x03, 2, 1, 2, 0x06, 0})).empty()) << "a date of the wrong size";
    EXPECT_TRUE(ReadMessengerHistory({}).empty());
}

TEST_F(MessengerCore, AnEmptyListIsAskedForAtMostOnceASecond) {
    // A reference to the session's own vector, so its size follows later requests without being
    // fetched again.
    std::vector<test::TMessengerRequestSeen>& requests = kernel->session->requests;
    TMessengerClientList clients;
    Core().GetClients(clients);
    EXPECT_EQ(requests.size(), 1u) << "the first call asks";
    // The limit is strict: the first request was at 100000, so at 101000 the difference is exactly
    // 1000 and nothing is asked, while at 101001 it is.
    now += 1000;
    Core().GetClients(clients);
    EXPECT_EQ(requests.size(), 1u) << "an empty list within the second";
    now += 1;
    Core().GetClients(clients);
    EXPECT_EQ(requests.size(), 2u) << "after it";
    now -= 5000;  // the tick counter wrapped or went back: the unsigned difference is large
    Core().GetClients(clients);
    EXPECT_EQ(requests.size(), 3u);

    // This client, by its login number or its session id, is never listed.
    kernel->session->replies[73] = ClientsReply({kUser, {"self", 30, 5, 99}, {"me", 30, 77, 50}, kGuest});
    // An explicit refresh is not held back by the limit: the clock has not moved since the last
    // request, yet the list is filled.
    Core().RefreshClients();
    Core().GetClients(clients);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].Login, "user");
    EXPECT_EQ(clients[1].Login, "guest");
    const size_t asked = requests.size();
    Core().GetClients(clients);
    EXPECT_EQ(requests.size(), asked) << "a list with clients is returned unchanged";

    // A lookup of a client the list lacks asks once, when the second has passed, and not again.
    TMessengerClientInfoExt info;
    Core().FindClient(0, 0, info);
    EXPECT_EQ(requests.size(), asked) << "no client asked for";
    now += 2000;
    // Client 9 in session 90 is in no reply, so the lookup refreshes once and still leaves the
    // result's login empty.
    Core().FindClient(9, 90, info);
    EXPECT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(info.BaseInfo.Login, "");
    // A 0 means that the number or the session is not given, and the other one alone decides the
    // match.
    Core().FindClient(3, 0, info);
    EXPECT_EQ(info.BaseInfo.Login, "guest") << "the same client by its number alone";
    Core().FindClient(0, 7, info);
    EXPECT_EQ(info.BaseInfo.Login, "user") << "or by its session alone";
    EXPECT_EQ(info.FullName, "?[40]") << "a user the tree does not know";
    EXPECT_EQ(info.ImageID, 15);
    now += 100;
    Core().FindClient(9, 90, info);
    EXPECT_EQ(requests.size(), asked + 1) << "a miss within the second does not ask";

    // A failed refresh raises and leaves the list empty.
    kernel->session->failures[73] = "Нет связи";
    EXPECT_THROW(Core().RefreshClients(), std::exception);
    kernel->session->failures.clear();
    // With the failure lifted and an empty reply scripted, clients returned here could only be
    // left over from before the failed refresh.
    kernel->session->replies[73] = {};
    Core().GetClients(clients);
    EXPECT_TRUE(clients.empty());
}

TEST_F(MessengerCore, UsersTheTreeDoesNotKnowAreNamedByIdAndNotCached) {
    TMessengerClientInfoExt info;
    Core().FindClientEx(0, info);
    EXPECT_TRUE(kernel->tree->asked.empty()) << "user id 0 is nobody";
    EXPECT_EQ(info.FullName, "");
    // Two rounds with the same id show that the failed lookup is not remembered: the tree must be
    // asked twice.
    for (int i = 0; i < 2; ++i) {
        // The id does not fit in 32 bits, so narrowing it on the way would show in the name and in
        // UserID, as would printing it with an exponent.
        Core().FindClientEx(123456789012, info);
        EXPECT_EQ(info.FullName, "?[123456789012]");
        EXPECT_EQ(info.ImageID, 15);
        EXPECT_EQ(info.BaseInfo.UserID, 123456789012);
    }
    EXPECT_EQ(kernel->tree->asked, (std::vector<double>{123456789012, 123456789012})) << "asked each time";
}

}  // namespace
}  // namespace kiv
