// kva's messaging between sessions: the connected clients, messages to all and to chosen
// clients, global kernel messages, notifications, a session ended by an administrator, and the
// service requests of the about box and the diagnostics. Three clients share one kva: A (admin),
// B (user) and C (admin in a second session).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <regex>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

constexpr double kProjects = 100;
constexpr double kForm = 102;
constexpr double kOrders = 101;  // a table of the demo database
constexpr double kDemoDatabase = 400;
constexpr double kUserNode = 40;
constexpr double kAllUsers = 20;

// Copies the integer's memory as it lies, so the byte order is that of the machine running the
// test.
std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The items of a pushed messenger message as a client that is not kva's would read them.
struct Message {
    // Fields of items that did not come keep their defaults. Texts stay in the encoding they were
    // sent in, so tests compare them with Ansi(...) and not with UTF-8 literals.
    int32_t number = 0;
    double user = 0;
    std::string login, text;
    double session = 0;
    // Tag of the first item in the message, kept so that a test can check the order as well as the
    // values.
    uint8_t first = 0;
};
Message ReadMessage(const std::string& data) {
    Message m;
    const auto items = ItemsOf(data);
    // front() on an empty list is undefined, so a push without items leaves first at 0.
    if (!items.empty()) m.first = items.front().first;
    for (const auto& [t, d] : items) {
        if (t == 7) m.number = As<int32_t>(d);
        if (t == 8) m.user = As<double>(d);
        if (t == 9) m.login = d;
        if (t == 10) m.text = d;
        if (t == 15) m.session = As<double>(d);
    }
    return m;
}

// A notification payload in the client's layout: one topic with one notification.
std::string Payload(const std::string& key, double topic = 5) {
    // Item 5 nests the notification, which opens with an empty item 1 before its key and text. The
    // refusal tests build payloads that break this layout.
    return Body({{1, D(topic)},
                 {2, Ansi("Тема")},
                 {5, Body({{1, ""}, {2, Ansi(key)}, {3, Ansi("Текст уведомления")}, {5, D(0)}})}});
}

// The clients live as long as the suite, and so do their queues: a message left unread by one test
// is the first thing the next test reads. Tests therefore read what they cause and mostly end with
// ExpectOnlyMarker.
class KvaMessagingTest : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        // The base starts kva first, as the clients need it to connect. The order of the logins
        // matters too: the test of the connected clients expects B's session id to be below C's.
        KvaSuite::SetUpTestSuite();
        a_ = new TreeClient(*kva_, "admin");
        b_ = new TreeClient(*kva_, "user");
        c_ = new TreeClient(*kva_, "admin");
    }
    static void TearDownTestSuite() {
        // The clients go before the base's teardown, while the kva they are connected to is still
        // there.
        delete a_;
        delete b_;
        delete c_;
        a_ = b_ = c_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    // The identity items A's messages carry, in kva's order.
    static std::string IdentityOf(const TreeClient& c, const std::string& login) {
        // The login value is sent as 4 signed bytes, hence the cast. Hex makes a failed comparison
        // of binary items readable.
        return Hex(Body({{7, I32(static_cast<int32_t>(c.Login().loginValue))}, {8, D(c.UserId())}, {9, Ansi(login)}}));
    }
    // A message from B to all, read by A, C and the others given: a client that got a message of
    // its own before would read that one first (its queue keeps the order), so this proves that
    // nothing else was pushed to it, and leaves the queues empty for the next test.
    static void ExpectOnlyMarker(std::initializer_list<TreeClient*> others = {}) {
        // Shared by the whole suite, so every call has a text of its own and a marker left over
        // from an earlier call cannot pass for the new one.
        static int marker = 0;
        const std::string text = "marker " + std::to_string(++marker);
        // B sends and so gets no copy. This says nothing about B's own queue; a test that causes a
        // push to B has to read it there itself.
        ASSERT_EQ(b_->Call(72, 0, text).kind, Outcome::Empty);
        for (TreeClient* c : {a_, c_}) EXPECT_EQ(ReadMessage(c->NextMessage()).text, text);
        for (TreeClient* c : others) EXPECT_EQ(ReadMessage(c->NextMessage()).text, text);
    }
    static inline TreeClient* a_ = nullptr;
    static inline TreeClient* b_ = nullptr;
    static inline TreeClient* c_ = nullptr;
};

TEST_F(KvaMessagingTest, ConnectedClientsAreTheOtherSessionsInSessionOrder) {
    const Outcome o = a_->Call(73, 0);
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    // Builds the expected bytes by hand: 01 00 opens a client's group and 02 00 closes it, with
    // login, user id, client number and session id between them as tag, length and data. The login
    // "user", for example, gives 05 04 75 73 65 72.
    const auto group = [](const TreeClient& c, const std::string& login) {
        return "0100"
               "05" +
               Hex(std::string(1, static_cast<char>(login.size()))) + Hex(login) + "0308" + Hex(D(c.UserId())) +
               "0404" + Hex(I32(static_cast<int32_t>(c.Login().loginValue))) + "0e08" + Hex(D(c.Login().sessionId)) +
               "0200";
    };
    // The expected answer puts B before C, which is right only while this holds.
    ASSERT_LT(b_->Login().sessionId, c_->Login().sessionId);
    // Comparing the whole answer also proves that A, who asked, is not in it.
    EXPECT_EQ(Hex(o.data), group(*b_, "user") + group(*c_, "admin"));
}

TEST_F(KvaMessagingTest, MessageToAllReachesTheOthersWithTheSendersIdentity) {
    const std::string text = Ansi("Привет всем");
    ASSERT_EQ(a_->Call(72, 0, text).kind, Outcome::Empty);
    // The sender's number, user and login come first, then the text exactly as A sent it, and A's
    // session id last.
    const std::string expected = IdentityOf(*a_, "admin") + Hex(Body({{10, text}, {15, D(a_->Login().sessionId)}}));
    for (TreeClient* c : {b_, c_}) {
        const std::string pushed = c->NextMessage();
        EXPECT_EQ(Hex(pushed), expected);
        EXPECT_EQ(ReadMessage(pushed).first, 7);
    }
    ExpectOnlyMarker();
}

// Has to run before notifications are posted for "user": they are kept for later sessions, and a
// fresh one would read them ahead of the welcome text. gtest's default order, that of definition,
// ensures this.
TEST_F(KvaMessagingTest, AClientGetsTheMessagesSentAsSoonAsItHasLoggedIn) {
    for (int i = 0; i < 10; ++i) {
        TreeClient fresh(*kva_, "user");
        const std::string text = "welcome " + std::to_string(i);
        ASSERT_EQ(a_->Call(72, 0, text).kind, Outcome::Empty);
        EXPECT_EQ(ReadMessage(fresh.NextMessage()).text, text);
        // B and C get every welcome text too; reading it in each turn keeps their queues empty.
        for (TreeClient* c : {b_, c_}) EXPECT_EQ(ReadMessage(c->NextMessage()).text, text);
    }
}

TEST_F(KvaMessagingTest, MessageToChosenReachesOnlyTheNamedSessions) {
    // B by its session id, an unknown pair, and B again by its client number: B once.
    const std::string body = Body({{10, Ansi("Только тебе")},
                                   {14, D(b_->Login().sessionId)},
                                   {14, D(12345)},
                                   {14, D(0)},
                                   {4, I32(0)},
                                   {4, I32(777)},
                                   {4, I32(static_cast<int32_t>(b_->Login().loginValue))}});
    const Outcome o = a_->Call(75, 0, body);
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    // The count is of sessions reached, not of pairs sent: three pairs went out, two of them name
    // B and one names nobody, and the answer is 1.
    EXPECT_EQ(Hex(o.data), "0104" + Hex(U(1)));
    const Message m = ReadMessage(b_->NextMessage());
    EXPECT_EQ(m.text, Ansi("Только тебе"));
    EXPECT_EQ(m.session, a_->Login().sessionId);
    ExpectOnlyMarker();
}

TEST_F(KvaMessagingTest, SenderItemsOfTheBodyAreNotTaken) {
    // The body claims to be from login "user" with number 1 and session 1. The text and the one
    // recipient pair are used, while the sender's items are filled in from A's real session.
    const std::string body = Body({{7, I32(1)},
                                   {8, D(kUserNode)},
                                   {9, Ansi("user")},
                                   {15, D(1)},
                                   {10, Ansi("подделка")},
                                   {14, D(b_->Login().sessionId)},
                                   {4, I32(0)}});
    ASSERT_EQ(a_->Call(75, 0, body).kind, Outcome::Data);
    const Message m = ReadMessage(b_->NextMessage());
    EXPECT_EQ(m.login, "admin");
    EXPECT_EQ(m.user, a_->UserId());
    EXPECT_EQ(m.number, static_cast<int32_t>(a_->Login().loginValue));
    EXPECT_EQ(m.session, a_->Login().sessionId);
}

TEST_F(KvaMessagingTest, MalformedOrOverlongMessagesAreRefused) {
    // 1,001 session ids and 1,001 client numbers: the counts match, so the request breaks the
    // limit on recipients and not the rule on pairs.
    std::string many = Body({{10, "x"}});
    for (int i = 0; i < 1001; ++i) many += Body({{14, D(i + 1.0)}});
    for (int i = 0; i < 1001; ++i) many += Body({{4, I32(i)}});
    struct Case {
        const char* what;
        uint32_t code;
        std::string body;
        const char* error;
    } cases[] = {
        {"a count mismatch", 75, Body({{10, "x"}, {14, D(1)}}), "Неверный формат параметров запроса"},
        {"over 1,000 recipients", 75, many, "Неверный формат параметров запроса"},
        {"a short session id", 75, Body({{10, "x"}, {14, U(1)}, {4, I32(1)}}), "Неверный формат параметров запроса"},
        {"a long text to all", 72, std::string(4097, 'x'), "Слишком длинный текст в параметрах запроса"},
        {"a long text to some", 75, Body({{10, std::string(4097, 'x')}}), "Слишком длинный текст в параметрах запроса"},
        {"a kernel message without an id", 104, Body({{1, D(7)}, {3, "t\0"}}), "Неверный формат параметров запроса"},
        {"a long kernel message", 104, Body({{1, D(7)}, {4, D(1)}, {3, std::string(4098, 'x')}}),
         "Слишком длинный текст в параметрах запроса"},
    };
    for (const Case& c : cases) {
        const Outcome o = a_->Call(c.code, 0, c.body);
        EXPECT_EQ(o.kind, Outcome::Refused) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
    // Shows that none of the refused messages was pushed to A or C.
    ExpectOnlyMarker();
}

TEST_F(KvaMessagingTest, GlobalKernelMessageReachesTheOthersAsTag11) {
    const std::string wide("\x1f\x04\x40\x04", 4);  // "Пр" in UTF-16LE
    ASSERT_EQ(a_->Call(104, 0, Body({{1, D(7)}, {4, D(42)}, {3, wide}})).kind, Outcome::Empty);
    // 0b is tag 11 and 1a its length of 26 bytes: two items of 2 + 8 bytes for the ids and one of
    // 2 + 4 for the text. The items inside keep the order 1, 4, 3.
    const std::string expected =
        "0b1a"
        "0108" +
        Hex(D(7)) + "0408" + Hex(D(42)) + "0304" + Hex(wide);
    for (TreeClient* c : {b_, c_}) EXPECT_EQ(Hex(c->NextMessage()), expected);
    ExpectOnlyMarker();
}

TEST_F(KvaMessagingTest, NotificationReachesTheLiveSessionAndALaterOneOnceEach) {
    const std::string payload = Payload("N1");
    const Outcome posted = a_->Call(61001, kUserNode, payload);
    ASSERT_EQ(posted.kind, Outcome::Data) << posted.error;
    // A and C belong to the admin, so B's is the one connected session of this user.
    EXPECT_EQ(As<uint32_t>(*Item(posted.data, 2)), 1u);  // B's session
    // The payload travels unchanged as the single item 13 of the push.
    const std::string pushed = Hex(Body({{13, payload}}));
    EXPECT_EQ(Hex(b_->NextMessage()), pushed);
    // This session did not exist when the notification was posted, yet gets it as its first
    // message after login.
    TreeClient later(*kva_, "user");
    EXPECT_EQ(Hex(later.NextMessage()), pushed);
    // One for the group of all users: every session of a member once, the earlier one not again.
    ASSERT_EQ(a_->Call(61001, kAllUsers, Payload("N2")).kind, Outcome::Data);
    for (TreeClient* c : {b_, &later, a_, c_}) EXPECT_EQ(Hex(c->NextMessage()), Hex(Body({{13, Payload("N2")}})));
    // A session that logs in after both posts gets both, in the order they were posted, whether
    // sent to the user or to the group.
    TreeClient third(*kva_, "user");
    EXPECT_EQ(Hex(third.NextMessage()), pushed);
    EXPECT_EQ(Hex(third.NextMessage()), Hex(Body({{13, Payload("N2")}})));
    // Passing the two extra clients checks their queues too: a notification delivered twice would
    // be read in place of the marker.
    ExpectOnlyMarker({&later, &third});
}

// All cases but the first are sent by A, so they get past the check for administrators and fail on
// the target or the payload. In the last one the key alone is 65,536 bytes, so the items around it
// take the payload over 64 KiB.
TEST_F(KvaMessagingTest, NotificationsAreCheckedAndForAdministratorsOnly) {
    struct Case {
        const char* what;
        TreeClient* who;
        double target;
        std::string payload;
        const char* error;
    } cases[] = {
        {"by a user", b_, kUserNode, Payload("x"), "Операция доступна только администраторам"},
        {"for a form", a_, kForm, Payload("x"), "Узел 102 не является пользователем или группой"},
        {"without a notification", a_, kUserNode, Body({{1, D(5)}, {2, "t"}}), "Уведомление не в формате клиента"},
        {"a text before a topic", a_, kUserNode, Body({{2, "t"}}) + Payload("x"), "Уведомление не в формате клиента"},
        {"a short topic key", a_, kUserNode, Body({{1, U(5)}}), "Уведомление не в формате клиента"},
        {"a notification item before its start", a_, kUserNode, Body({{1, D(5)}, {5, Body({{2, "k"}})}}),
         "Уведомление не в формате клиента"},
        {"over 64 KiB", a_, kUserNode, Payload(std::string(65536, 'k')), "Уведомление не в формате клиента"},
    };
    for (const Case& c : cases) {
        const Outcome o = c.who->Call(61001, c.target, c.payload);
        EXPECT_EQ(o.kind, Outcome::Refused) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
    ExpectOnlyMarker();
}

TEST_F(KvaMessagingTest, AnEndedSessionSeesItemSeventyTwoLosesItsLocksAndCannotComeBack) {
    // The same user as B on purpose: B's failed lock on the form below shows that the lock belongs
    // to the session.
    TreeClient doomed(*kva_, "user");
    ASSERT_EQ(doomed.Call(70, kForm).kind, Outcome::Empty);
    EXPECT_EQ(b_->Call(70, kForm).kind, Outcome::Refused);
    const Outcome refused = b_->Call(61002, 0, Body({{14, D(doomed.Login().sessionId)}}));
    EXPECT_EQ(refused.error, "Операция доступна только администраторам");
    // Also shows that B's refused attempt did not end the session, as there is still one to end.
    const Outcome ended = a_->Call(61002, 0, Body({{14, D(doomed.Login().sessionId)}}));
    ASSERT_EQ(ended.kind, Outcome::Data) << ended.error;
    EXPECT_EQ(Hex(ended.data), "0104" + Hex(U(1)));
    // The notifications the suite posted for "user" come first.
    kivnet::ServerUnit u = doomed.Raw().Next();
    while (u.kind == kivnet::ServerUnit::Message) u = doomed.Raw().Next();
    EXPECT_EQ(u.kind, kivnet::ServerUnit::SessionEnded);
    // The connection is closed after the SessionEnded unit, with nothing more to read.
    EXPECT_TRUE(doomed.Raw().AtEnd());
    EXPECT_EQ(b_->Call(70, kForm).kind, Outcome::Empty) << "the ended session's lock stays";
    // Releases the form, because B stays connected for the rest of the suite and would go on
    // holding it.
    EXPECT_EQ(b_->Call(71, kForm).kind, Outcome::Empty);
    LoginOptions again = TreeClient::Options("user");
    // Session id and login value together are what normally resumes a session after a reconnect,
    // so the refusal comes from the session having been ended.
    again.sessionId = doomed.Login().sessionId;
    again.loginValue = doomed.Login().loginValue;
    RawClient back(kva_->Port());
    const LoginResult r = back.Login(again);
    EXPECT_EQ(r.outcome, LoginResult::Refused);
    EXPECT_EQ(r.text, "Сеанс завершён администратором сервера");
    // Ending the same session again is refused, and so is an administrator ending his own session,
    // which also keeps A usable for the tests that follow.
    EXPECT_EQ(a_->Call(61002, 0, Body({{14, D(doomed.Login().sessionId)}})).kind, Outcome::Refused);
    EXPECT_EQ(a_->Call(61002, 0, Body({{14, D(a_->Login().sessionId)}})).kind, Outcome::Refused);
}

TEST_F(KvaMessagingTest, ServerInformationLines) {
    const Outcome o = b_->Call(78, 0, Body({{7, ""}, {4, ""}, {9, ""}}));
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    std::string text;
    for (const auto& [t, d] : ItemsOf(o.data)) {
        text += std::to_string(t) + ":" + kivnet::Utf8FromCompactText(d) + "\n";
    }
    // The uptime and the counts of sessions change with the suite's run.
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(text, counts, std::regex("Сеансов: (\\d+) на связи, (\\d+) всего"))) << text;
    // A, B and C are connected throughout, so at least three. The matches point into text and must
    // be read before text is reassigned below.
    EXPECT_GE(std::stoi(counts[1]), 3);
    EXPECT_GE(std::stoi(counts[2]), std::stoi(counts[1]));
    // Replaces the parts that vary so that the rest can be compared exactly: an uptime such as "0
    // д 00:00:12" becomes "T".
    text = std::regex_replace(text, std::regex("\\d+ д \\d\\d:\\d\\d:\\d\\d"), "T");
    text = std::regex_replace(text, std::regex("\\d+ на связи, \\d+ всего"), "N");
    EXPECT_EQ(text,
              "2:Сервер: kva 5.2.2100.1\n2:База данных: demo\n3:Время работы: T\n"
              "3:Сеансов: N\n10:kva — сервер приложений на SQLite\n")
        << Hex(o.data);
}

TEST_F(KvaMessagingTest, SystemTablesCheckOfAHealthyDatabase) {
    EXPECT_EQ(b_->Call(550, 0, Body({{2, ""}, {3, ""}, {4, ""}})).error, "Операция доступна только администраторам");
    const Outcome o = a_->Call(550, 0, Body({{2, ""}, {3, ""}, {4, ""}}));
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    // One line for each of the three empty items of the request, compared in full; a change in the
    // number of system tables changes the first line.
    EXPECT_EQ(Hex(o.data), Hex(Body({{1, Ansi("Системные таблицы: 32 из 32 на месте")},
                                     {1, Ansi("Целостность базы данных: нарушений нет")},
                                     {1, Ansi("Внешние ключи: нарушений нет")}})));
}

TEST_F(KvaMessagingTest, SystemTablesCheckOfADamagedCopyReportsAnError) {
    // A database of its own, damaged while no kva serves it: a key that points at no user.
    KvaProcess damaged;
    // The file is changed while the server is stopped, and the handle is closed again before
    // Restart.
    damaged.Stop();
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(damaged.Database().c_str(), &h), SQLITE_OK);
        // SQLite leaves foreign keys unenforced on a new connection by default, which is why a row
        // pointing at the missing user 9999 can be inserted at all.
        ASSERT_EQ(sqlite3_exec(h, "INSERT INTO user_keys (name, user, blob) VALUES ('lost', 9999, x'00')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(h);
        sqlite3_close(h);
    }
    damaged.Restart();
    TreeClient admin(damaged, "admin");
    const Outcome o = admin.Call(550, 0, Body({{2, ""}, {3, ""}, {4, ""}}));
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    std::vector<std::string> failed;
    for (const auto& [t, d] : ItemsOf(o.data)) {
        const std::string line = kivnet::Utf8FromCompactText(d);
        if (line.find("Ошибка") != std::string::npos) failed.push_back(line);
    }
    // One bad row must give one error line; the other checks still have to come out well.
    ASSERT_EQ(failed.size(), 1u);
    // rfind with position 0 tests for a prefix, leaving the row number after it open.
    EXPECT_EQ(failed[0].rfind("Ошибка внешнего ключа: таблица user_keys, строка ", 0), 0u) << failed[0];
    EXPECT_NE(failed[0].find("ссылка на таблицу users"), std::string::npos) << failed[0];
}

TEST_F(KvaMessagingTest, IncompatibleConnectionsGroupTheSourcesOfOtherDatabases) {
    // Makes a table under kProjects that belongs to the given database, and returns its new id
    // from item 1 of the answer.
    const auto table = [](double database, const char* name) {
        const Outcome o = a_->Call(60012, database, Body({{1, D(kProjects)}, {2, Ansi(name)}, {3, U(0)}}));
        return As<double>(*Item(o.data, 1));
    };
    const double other1 = table(900, "Чужая 1");
    const double other2 = table(901, "Чужая 2");
    const double other3 = table(900, "Чужая 3");
    const Outcome made = a_->Call(2, 0, Body({{2, RawOf(int32_t{19})}, {3, D(kProjects)}, {4, Ansi("Поиск 531")}}));
    ASSERT_EQ(made.kind, Outcome::Data) << made.error;
    const double search = As<double>(*Item(made.data, 1));
    // Item 3 names the connection's own database once, then every source adds a pair: its number
    // in item 1 and its node id in item 2.
    const auto entries = [&](std::initializer_list<std::pair<int32_t, double>> list) {
        std::string body = Body({{3, D(kDemoDatabase)}});
        for (const auto& [kind, id] : list) body += Body({{1, I32(kind)}, {2, D(id)}});
        return body;
    };
    // Sources 11 and 14 lie in database 900 and share one item of 8 bytes; 13 lies in 901 and gets
    // its own item of 4. Source 12 is in the demo database and does not appear, nor does 15 with
    // id 123456.
    const Outcome o = a_->Call(
        531, search, entries({{11, other1}, {12, kOrders}, {13, other2}, {14, other3}, {15, 123456}}), {}, 0xFFFFFFFF);
    ASSERT_EQ(o.kind, Outcome::Data) << o.error;
    EXPECT_EQ(Hex(o.data), "0508" + Hex(I32(11) + I32(14)) + "0504" + Hex(I32(13)));
    // With no source from another database the answer is Empty, not a Data answer without items.
    EXPECT_EQ(a_->Call(531, search, entries({{12, kOrders}}), {}, 0xFFFFFFFF).kind, Outcome::Empty);
    EXPECT_EQ(a_->Call(531, kForm, entries({{12, kOrders}})).error, "Узел 102 не является поиском или запросом");
    // A source number without the node id that should follow it is refused as malformed.
    EXPECT_EQ(a_->Call(531, search, Body({{3, D(kDemoDatabase)}, {1, I32(1)}})).error,
              "Неверный формат параметров запроса");
}

}  // namespace
}  // namespace kva::test
