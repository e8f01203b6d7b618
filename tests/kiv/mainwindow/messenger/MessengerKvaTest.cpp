// The messenger between clients logged in to one kva through the real network library, offscreen:
// A (admin) and B (user) see each other, A writes to all and to B alone, B's page shows what came
// with A's name, a message A's user types and sends in A's window shows in B's, B's history is kept on kva for the next run, and C (admin again), who never reads
// what is pushed to it, holds nobody back. The user names come from kva's user records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../agent/TreeClient.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TreeDouble.h"
#include "../../KvaSession.h"
#include "MessengerDoubles.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/messenger/MessengerCore.h"

namespace kiv {
namespace {

// The tree as far as the messenger asks it: the demo's user nodes and their images.
class TUsersTree : public test::TTreeDouble {
public:
    std::vector<double> asked;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        // The user object reads the node too, with other options.
        if (options == SetOf({tmUserInfo})) asked.push_back(id);
        if (id != test::kAdminNode && id != test::kUserNode) return false;
        info.NodeID = id;
        info.ImageID = 62;
        info.Text = id == test::kAdminNode ? "admin" : "user";
        return true;
    }
};

class TClientKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<TUsersTree> tree{new TUsersTree};
    TClientKernel() { components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get())); }
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TConfiguration(session));
    }
};

// One client: its session, its kernel and its messenger.
struct TClient {
    ComPtr<TClientKernel> kernel{new TClientKernel};
    ComPtr<IMessengerCore> core;
    TClient(ComPtr<IKivoraSession> session) {
        kernel->session = std::move(session);
        core = NewMessengerCore(kernel.Get());
    }
    ~TClient() { delete Form(); }
    TMessengerForm* Form() { return core ? dynamic_cast<TMessengerCore*>(core.Get())->Form() : nullptr; }
    double SessionId() {
        double id = 0;
        kernel->session->GetSessionId(&id);
        return id;
    }
    int32_t ClientNumber() {
        int32_t n = 0;
        kernel->session->GetLoginInfo(nullptr, nullptr, 0, &n);
        return n;
    }
    // The next message pushed to the session, handed to the messenger; false when none came in time.
    bool Deliver() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<uint8_t> pushed;
        while (std::chrono::steady_clock::now() < deadline) {
            kernel->session->PopImMessage(pushed);
            if (!pushed.empty()) return core->ReceiveMessage(pushed);
            usleep(2000);
        }
        return false;
    }
};

class MessengerKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        testing::App();
        KvaSuite::SetUpTestSuite();
    }
    void SetUp() override {
        a = std::make_unique<TClient>(Login("admin", kva::test::kAdminPassword));
        b = std::make_unique<TClient>(Login("user", kva::test::kUserPassword));
    }
    void TearDown() override {
        for (auto* c : {&a, &b}) {
            if (!*c) continue;
            ComPtr<IKivoraSession> session = (*c)->kernel->session;
            c->reset();
            session->Close();
        }
    }
    static TMessengerClientList Clients(TClient& c) {
        TMessengerClientList list;
        c.core->RefreshClients();
        c.core->GetClients(list);
        return list;
    }
    static bool Lists(const TMessengerClientList& list, double session) {
        for (const TMessengerClientInfo& c : list)
            if (c.sessionID == session) return true;
        return false;
    }

    std::unique_ptr<TClient> a, b;
};

TEST_F(MessengerKva, TwoClientsSeeAndWriteToEachOther) {
    const TMessengerClientList seen = Clients(*a);
    ASSERT_TRUE(Lists(seen, b->SessionId())) << "A sees B within one refresh";
    EXPECT_FALSE(Lists(seen, a->SessionId())) << "never itself";
    for (const TMessengerClientInfo& c : seen)
        if (c.sessionID == b->SessionId()) {
            EXPECT_EQ(c.Login, "user");
            EXPECT_EQ(c.UserID, test::kUserNode);
            EXPECT_EQ(c.obsolete_clientId, b->ClientNumber());
        }

    ASSERT_TRUE(a->core->SendMessage("Всем привет", {}, {}));
    ASSERT_TRUE(b->Deliver()) << "the message to all reaches B";
    ASSERT_TRUE(a->core->SendMessage("Только тебе", {b->ClientNumber()}, {b->SessionId()}));
    ASSERT_TRUE(b->Deliver()) << "and the one to B alone";

    TMessengerMessageList got;
    b->core->GetMessagesEx({}, got);
    ASSERT_EQ(got.size(), 2u);
    for (const TMessengerMessage& m : got) {
        EXPECT_TRUE(m.Incoming);
        ASSERT_EQ(m.Clients.size(), 1u);
        EXPECT_EQ(m.Clients[0].Login, "admin") << "the sender as kva gives it";
        EXPECT_EQ(m.Clients[0].sessionID, a->SessionId());
    }
    EXPECT_EQ(got[0].Message, "Всем привет");
    EXPECT_EQ(got[1].Message, "Только тебе");
    ASSERT_TRUE(b->Form());
    const QString shown = b->Form()->ActivePage()->Log()->toPlainText();
    EXPECT_TRUE(shown.contains(" << admin")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Только тебе")) << shown.toStdString();

    // A user's name comes from the tree and the user's record once, then from the cache. Only an
    // administrator or the user himself may read the record: others keep the node's name.
    const struct {
        TClient* asking;
        double user;
        const char* login;
    } users[] = {
        {a.get(), test::kUserNode, "user"},          // connected: the login the server lists
        {b.get(), test::kAdminNode, "admin"},        // a record B may not read: no error
        {b.get(), test::kUserNode, "Пользователь"},  // not connected to itself: the record's login
    };
    for (const auto& u : users) {
        TMessengerClientInfoExt info;
        std::vector<double>& asked = u.asking->kernel->tree->asked;
        asked.clear();
        u.asking->core->FindClientEx(u.user, info);
        u.asking->core->FindClientEx(u.user, info);
        EXPECT_EQ(info.BaseInfo.Login, u.login);
        EXPECT_EQ(info.ImageID, 62);
        EXPECT_LE(std::count(asked.begin(), asked.end(), u.user), 1) << u.login << ": cached";
        u.asking->core->FindClientEx(999, info);
        u.asking->core->FindClientEx(999, info);
        EXPECT_EQ(info.FullName, "?[999]");
        EXPECT_EQ(info.ImageID, 15);
        EXPECT_GE(std::count(asked.begin(), asked.end(), 999), 2) << "an unknown user is not cached";
    }
}

// What a user does in A's window: B's check box, the text, "Отправить"; B's window shows it.
TEST_F(MessengerKva, AMessageSentFromOneWindowShowsInTheOther) {
#if defined(__SANITIZE_THREAD__)
    // Painting a shown window of this size, Qt's raster engine splits the work over its own pooled
    // threads and joins them by means the thread sanitizer cannot see in the uninstrumented Qt, so
    // it reports Qt's own memory as raced. The road between the clients is the other tests' here;
    // this one runs in the other builds.
    GTEST_SKIP() << "Qt paints this window on threads the thread sanitizer cannot follow";
#endif
    auto* form = dynamic_cast<TMessengerForm*>(a->core->GetUI().Get());
    ASSERT_TRUE(form);
    form->ShowMessenger();
    form->resize(594, 464);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const int row = test::ClientRow(*form, "user");
    ASSERT_GE(row, 0) << "A's window lists B";
    QTest::mouseClick(form->Clients()->viewport(), Qt::LeftButton, {}, test::ClientCheckBox(*form, row));
    // Typed key by key (the test library's own typing knows ASCII only).
    for (const QChar c : QStringLiteral("Привет из окна")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(form->ActivePage()->Editor(), &press);
    }
    ASSERT_TRUE(form->mbSend->isEnabled()) << "B checked and a text typed";
    QTest::mouseClick(form->mbSend, Qt::LeftButton);
    EXPECT_TRUE(form->ActivePage()->Editor()->toPlainText().isEmpty()) << "sent";

    ASSERT_TRUE(b->Deliver()) << "the message reaches B";
    ASSERT_TRUE(b->Form()) << "and opens B's window";
    const QString shown = b->Form()->ActivePage()->Log()->toPlainText();
    EXPECT_TRUE(shown.contains(" << admin")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Привет из окна")) << shown.toStdString();
    EXPECT_TRUE(b->Form()->isVisible());
}

TEST_F(MessengerKva, ALockedUserWithAFullNameIsShownByIt) {
    // An administrator gives "user" a full name and locks the account; B's session lives on.
    kva::test::TreeClient admin(*kva_, "admin");
    const std::string personal = kva::test::Body({{1, kva::test::Ansi("Иванов И.И.")}});
    ASSERT_NE(admin.Call(4, test::kUserNode, kva::test::Body({{42, personal}, {52, "\x01"}})).kind,
              kva::test::Outcome::Refused);
    const uint32_t withLock = 0x200;
    const kva::test::Outcome record = admin.Call(
        1, test::kUserNode, kva::test::Body({{22, std::string(reinterpret_cast<const char*>(&withLock), 4)}}));
    bool locked = false;
    for (const auto& [tag, data] : kva::test::ItemsOf(record.data)) locked |= tag == 52 && data == "\x01";
    ASSERT_TRUE(locked) << "the account is locked";
    TMessengerClientInfoExt info;
    a->core->FindClientEx(test::kUserNode, info);
    EXPECT_EQ(info.FullName, "Иванов И.И.");
    EXPECT_EQ(info.BaseInfo.Login, "user") << "connected: the login the server lists";
    EXPECT_EQ(info.BaseInfo.sessionID, b->SessionId());
    EXPECT_EQ(MessengerDisplayName(info.FullName, info.BaseInfo.Login), "Иванов И.И. [user]");
}

TEST_F(MessengerKva, TheHistorySurvivesTheNextRunOnKva) {
    ASSERT_TRUE(a->core->SendMessage("Запомни меня", {b->ClientNumber()}, {b->SessionId()}));
    ASSERT_TRUE(b->Deliver());
    ASSERT_TRUE(b->Form());
    delete b->Form();  // freeing the window stores B's history

    // B's next run: a new session and a new engine read it from kva.
    ComPtr<IKivoraSession> old = b->kernel->session;
    b.reset();
    old->Close();
    b = std::make_unique<TClient>(Login("user", kva::test::kUserPassword));
    TMessengerMessageList history;
    b->core->GetMessages({}, 0, history);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().Message, "Запомни меня");
    EXPECT_TRUE(history.back().Incoming);
    ASSERT_EQ(history.back().Clients.size(), 1u);
    EXPECT_EQ(history.back().Clients[0].UserID, test::kAdminNode) << "kept by the sender's user id";
}

TEST_F(MessengerKva, AClientThatReadsNothingDelaysNobody) {
    TClient c(Login("admin", kva::test::kAdminPassword));
    // C never takes what is pushed to it: its queue fills while B's is read.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(a->core->SendMessage("Сообщение " + std::to_string(i), {}, {}));
        ASSERT_TRUE(b->Deliver()) << i;
    }
    TMessengerMessageList got;
    b->core->GetMessagesEx({}, got);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got.back().Message, "Сообщение 19");
    ComPtr<IKivoraSession> session = c.kernel->session;
    delete c.Form();
    c.core.Reset();
    session->Close();
}

}  // namespace
}  // namespace kiv
