// The server-module inspector's window over the real session against kva on loopback: the
// statements of given requests, everything as an administrator and only the own session's as a
// user, one window however often it is opened, and a ".srql" saved from it reopening in it after
// the server's whole list; a broken file tells what is wrong with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <set>

#include "../../QtTestApp.h"
#include "../../kiv/KvaSession.h"
#include "../../support/ScratchFolders.h"
#include "../KernelDouble.h"
#include "SSRecordBytes.h"
#include "rtl/inspect/ssrq_inspector.h"
#include "rtl/inspect/ssrq_inspector_dlg.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

constexpr double kOrders = 101;

// Logs in an administrator and a user against the same kva, gives both some requests to list, and
// points the global QuorvelKernel at a double whose session each test sets before it opens a
// window. That assignment decides whose statements the window may see.
class SSInspectorWindowKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        admin_ = Login("admin", kva::test::kAdminPassword);
        user_ = Login("user", kva::test::kUserPassword);
        // A failed login is fatal here: the test body is skipped, yet TearDown still runs, which
        // is why it checks each session for null before closing it.
        ASSERT_TRUE(admin_ && user_);
        // Two reads for each login, so that either session has statements of its own and the
        // administrator has two request numbers to ask for.
        for (IKivoraSession* s : {admin_.Get(), user_.Get()})
            for (int i = 0; i < 2; ++i) ExecuteSyncRequest(s, 1, kOrders, {});
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    }
    // Order matters: the window is closed and its pending events run while the kernel and its
    // session are still set; only then are the global and the double's session dropped and the
    // logins closed.
    void TearDown() override {
        if (TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector()) dlg->close();
        QApplication::processEvents();
        QuorvelKernel = nullptr;
        kernel_->session.Reset();
        for (IKivoraSession* s : {admin_.Get(), user_.Get()})
            if (s) s->Close();
    }
    static double SessionOf(IKivoraSession& s) {
        double id = 0;
        s.GetSessionId(&id);
        return id;
    }
    // The item numbers the window shows, and the sessions they belong to.
    static std::set<int64_t> Items(const TSSRequestInspectorFrame& frame, std::set<double>* sessions = nullptr) {
        // A set drops repeated item numbers, so the tests compare which statements are listed, not
        // their order.
        std::set<int64_t> out;
        for (size_t i = 0; i < frame.list->Count(); ++i) {
            out.insert(frame.list->GetInspecting(i)->itemNo);
            if (sessions) sessions->insert(frame.list->GetInspecting(i)->root.sessionId);
        }
        return out;
    }

    ComPtr<IKivoraSession> admin_, user_;
    ComPtr<test::TKernelDouble> kernel_{new test::TKernelDouble};
};

TEST_F(SSInspectorWindowKva, RequestNumbersListTheirStatementsInOneWindow) {
    kernel_->session = admin_;
    // The admin's own reads, as the server lists them.
    TSSRqArgs reads;
    reads.rqType = {1};
    reads.sessionId = SessionOf(*admin_);
    const TSSInpectingList own = QuerySSInspectings(*admin_, reads);
    ASSERT_GE(own.Count(), 2u);
    std::set<int32_t> numbers;
    for (size_t i = 0; i < own.Count(); ++i) numbers.insert(own.GetInspecting(i)->root.requestNo);
    // A request may list several statements, so distinct request numbers are counted rather than
    // items: the two reads must give exactly two.
    ASSERT_EQ(numbers.size(), 2u);
    const std::vector<int32_t> asked(numbers.begin(), numbers.end());

    struct Case {
        std::vector<int32_t> numbers;
        TSSInspectingKind kind;
    };
    // Two real numbers give the ssikSession kind; one number followed by 0 still counts as a
    // single request and gives ssikRequest.
    const Case cases[] = {{asked, TSSInspectingKind::ssikSession}, {{asked[0], 0}, TSSInspectingKind::ssikRequest}};
    TServerRequestInspectorDlg* first = nullptr;
    for (const Case& c : cases) {
        // No close between the two cases, so the second call must refill the open window instead
        // of making another.
        ExecuteServerRequestInspectorForm(c.numbers, 0, 0, true, -1, {}, {});
        TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector();
        ASSERT_TRUE(dlg);
        if (!first) first = dlg;
        EXPECT_EQ(dlg, first) << "one window at a time";
        EXPECT_EQ(dlg->frame->ssik, c.kind);
        std::set<int64_t> expected;
        for (size_t i = 0; i < own.Count(); ++i)
            if (std::count(c.numbers.begin(), c.numbers.end(), own.GetInspecting(i)->root.requestNo))
                expected.insert(own.GetInspecting(i)->itemNo);
        EXPECT_EQ(Items(*dlg->frame), expected);
        EXPECT_EQ(dlg->windowTitle(), "Инспектор запросов серверных модулей к СУБД");
    }
}

TEST_F(SSInspectorWindowKva, EverythingIsEverySessionForTheAdministratorAndTheOwnForAUser) {
    struct Case {
        ComPtr<IKivoraSession> session;
        bool others;
    };
    for (const Case& c : {Case{admin_, true}, Case{user_, false}}) {
        kernel_->session = c.session;
        ExecuteServerRequestInspectorForm_All();
        TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector();
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->frame->ssik, TSSInspectingKind::ssikAll);
        EXPECT_EQ(dlg->frame->grid->ColCount(), 21);
        std::set<double> sessions;
        EXPECT_FALSE(Items(*dlg->frame, &sessions).empty());
        EXPECT_TRUE(sessions.count(SessionOf(*c.session)));
        // Count on a set is 0 or 1: the administrator must see the user's session (1), the user
        // must not see the administrator's (0).
        EXPECT_EQ(sessions.count(SessionOf(*(c.others ? user_ : admin_))), c.others ? 1u : 0u);
        // Closed and flushed within the loop, so that the user's case opens a window of its own
        // rather than meeting the administrator's.
        dlg->close();
        QApplication::processEvents();
    }
}

TEST_F(SSInspectorWindowKva, ASavedFileReopensAfterTheServersListAndABrokenOneTellsSo) {
    kernel_->session = admin_;
    test::ScratchFolder scratch;
    ExecuteServerRequestInspectorForm_All();
    TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector();
    ASSERT_TRUE(dlg);
    // Two rows selected: the file keeps those.
    dlg->frame->ToggleSelect(1);
    dlg->frame->ToggleSelect(2);
    std::set<int64_t> saved;
    // The item numbers are noted now, before the window that shows the rows is closed.
    for (int32_t row : {1, 2}) saved.insert(dlg->frame->RowItem(row)->itemNo);
    const std::string file = scratch.Path("two.srql");
    dlg->frame->SaveToFile(file);
    dlg->close();
    QApplication::processEvents();

    // One more read makes the server's list differ from the file, so equal sets below show that
    // the file's rows replaced that list.
    ExecuteSyncRequest(admin_.Get(), 1, kOrders, {});
    ExecuteServerRequestInspectorFormWithFile(file);
    dlg = CurrentServerRequestInspector();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(Items(*dlg->frame), saved);
    EXPECT_TRUE(dlg->frame->_fileMode);
    EXPECT_FALSE(dlg->frame->SaveButton->isEnabled());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Инспектор запросов серверных модулей к СУБД - " + file);
    EXPECT_EQ(dlg->frame->grid->ColCount(), 21) << "the column set stays";

    const std::string broken = scratch.Path("broken.srql");
    // An archive whose sole entry is a stray text file: it can be opened as an archive but holds
    // nothing the inspector could load.
    test::WriteArchive(broken, {{".readme.txt", test::Bytes{'x'}}});
    try {
        ExecuteServerRequestInspectorFormWithFile(broken);
        ADD_FAILURE() << "a broken file loads";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Файл \"" + broken + "\" поврежден или не того типа.");
    }
    EXPECT_EQ(Items(*CurrentServerRequestInspector()->frame).empty(), false) << "the server's list stays";
}

}  // namespace
}  // namespace kiv
