// The request inspector's "Показать запросы к СУБД" over the real session against kva on loopback:
// on a datamodel's table load (31) the server-module inspector lists exactly the statements kva
// ran for that load.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <set>
#include <string>

#include "InspectorKvaSuite.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/inspect/ssrq_inspector.h"
#include "rtl/inspect/ssrq_inspector_dlg.h"

namespace kiv {
namespace {

// Gives the inspector what its module list needs on top of the base suite: an administrator's
// kernel, also published through the global QuorvelKernel. That global holds a counted reference,
// so it is cleared again before the base suite takes its own objects down.
class InspectorServerRequestsKva : public test::InspectorKvaSuite {
protected:
    void SetUp() override {
        InspectorKvaSuite::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a kernel_ that may not have been set.
        if (HasFatalFailure()) return;
        kernel_->admin = true;
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    }
    void TearDown() override {
        // The window goes first and its pending events are run while the kernel is still there.
        // Only then is the global reference dropped and the session ended.
        if (TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector()) dlg->close();
        QApplication::processEvents();
        QuorvelKernel = nullptr;
        InspectorKvaSuite::TearDown();
    }
};

TEST_F(InspectorServerRequestsKva, ATableLoadsRowListsTheStatementsKvaRanForIt) {
    const double staff = kva_->DemoValue("cursor-staff");
    ASSERT_GT(staff, 0);
    // Another load before it, whose statements must stay out.
    ExecuteSyncRequest(session_.Get(), 1, staff);
    ComPtr<IDatamodel> datamodel = test::OpenTableDatamodel(*session_, "запросы к СУБД", staff);
    ASSERT_TRUE(datamodel);

    TRequestInspectorFrame frame(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
    frame.UpdateData();
    int32_t loadNo = 0;
    // The walk stops at the first row of a load of this table; loadNo stays 0 when none is found,
    // which the assertion after it reports.
    for (int32_t row = 0; row < frame.grid->RowCount() && !loadNo; ++row) {
        if (const TInspecting* item = frame.RowItem(row); item && item->data.id == 31 && item->data.table == staff) {
            frame.grid->MoveCurrent(1, row, true, true);
            loadNo = item->data.requestNo;
        }
    }
    ASSERT_NE(loadNo, 0) << "the session kept the load";

    // What kva keeps for the session, and of that the load's own statements.
    TSSRqArgs own;
    own.sessionId = 0;
    session_->GetSessionId(&own.sessionId);
    const TSSInpectingList all = QuerySSInspectings(*session_, own);
    std::set<int64_t> expected;
    std::set<int32_t> others;
    int rowReads = 0;
    const std::string rows = "rows_" + std::to_string(static_cast<int64_t>(staff));
    for (size_t i = 0; i < all.Count(); ++i) {
        const TSSInspecting& s = *all.GetInspecting(i);
        // A statement belongs to the load when its root request has the load's number. The numbers
        // of the other requests are collected to prove that the session has something to leave
        // out; otherwise a window showing every statement would pass as well.
        if (s.root.requestNo == loadNo) {
            expected.insert(s.itemNo);
            if (s.sql.find(rows) != std::string::npos) ++rowReads;
        } else {
            others.insert(s.root.requestNo);
        }
    }
    EXPECT_EQ(rowReads, 1) << "the load's one read of the table's rows";
    ASSERT_FALSE(others.empty()) << "the session has statements of other requests too";

    ASSERT_TRUE(frame.SSRequestsButton->isEnabled());
    frame.SSRequestsButton->trigger();
    TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector();
    ASSERT_TRUE(dlg);
    std::set<int64_t> shown;
    // Item numbers are compared as sets, so the order of the statements in the window plays no
    // part.
    for (size_t i = 0; i < dlg->frame->list->Count(); ++i) shown.insert(dlg->frame->list->GetInspecting(i)->itemNo);
    EXPECT_EQ(shown, expected);

    ComPtr<IError> error;
    datamodel->SetActive(false, error.Put());
}

}  // namespace
}  // namespace kiv
