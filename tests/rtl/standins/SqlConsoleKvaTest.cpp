// The "database" stand-ins over the real session against kva on loopback: the request inspector's
// "Перейти к консоли sql" on a datamodel's table load shows the statement kva builds for it (36),
// on a query's load the query's statement (505), and a table the user may not read is refused
// with kva's message; the inspectors' menu offers "dm_profile", which shows the profile of the
// datamodels the session has open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "../../agent/TreeClient.h"
#include "../../kiv/tree/AppErrors.h"
#include "../gui/support/KvaTree.h"
#include "../inspect/InspectorKvaSuite.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/standins/ScriptManager.h"
#include "rtl/standins/SqlConsole.h"
#include "rtl/standins/TableMetadata.h"

namespace kiv {
namespace {

// The first top-level window with this exact title and type is handed over with its ownership, so
// it is deleted when the caller's pointer goes. That matters between calls: a window left open
// under the same title could be taken in place of the new one. The result is null when none
// matches.
template <class W>
std::unique_ptr<W> TakeTopLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* typed = qobject_cast<W*>(w); typed && w->windowTitle() == title) return std::unique_ptr<W>(typed);
    return nullptr;
}

class StandInDatabaseKva : public test::InspectorKvaSuite {
protected:
    void SetUp() override {
        InspectorKvaSuite::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lines below would run on a half-prepared fixture.
        if (HasFatalFailure()) return;
        kernel_->admin = true;
        tree_ = ComPtr<test::TKvaTree>(new test::TKvaTree(admin_));
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        kernel_->components["script_manager"] = ComPtr<IUnknown>(CreateStandInScriptManager().Get());
        kernel_->components["table_metadata"] = ComPtr<IUnknown>(CreateStandInTableFactory(kernel_.Get()).Get());
        kernel_->components["database"] = ComPtr<IUnknown>(CreateStandInSqlConsoleFactory(kernel_.Get()).Get());
        kernel_->modules["database"] = ComPtr<IUnknown>(CreateStandInDatabaseModule(kernel_.Get()).Get());
        staff_ = kva_->DemoValue("cursor-staff");
        // The tests use this number as a node id. A fatal failure here keeps the test body from
        // running at all.
        ASSERT_GT(staff_, 0);
    }
    void TearDown() override {
        // The kernel's map holds the tree, which was built over admin_. Members of this class are
        // destroyed before the inherited ones, so the map lets go of the tree here, while admin_
        // still exists.
        kernel_->components.clear();
        kernel_->modules.clear();
        InspectorKvaSuite::TearDown();
    }
    // A fresh inspector frame with the row of the newest request of code made current; nil (and a
    // failure) when the session kept none.
    std::unique_ptr<TRequestInspectorFrame> FrameAt(int32_t code) {
        auto frame = std::make_unique<TRequestInspectorFrame>(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
        frame->UpdateData();
        for (int32_t row = 0; row < frame->grid->RowCount(); ++row) {
            // A row may have no item, hence the null check before its code is read. The search
            // stops at the first match, which is the newest request only while the grid lists
            // newer rows above older ones.
            if (const TInspecting* item = frame->RowItem(row); item && item->data.id == code) {
                frame->grid->MoveCurrent(1, row, true, true);
                return frame;
            }
        }
        ADD_FAILURE() << "the session kept no request " << code;
        return nullptr;
    }
    // The statement kva builds for the load of code with these parameters (its SQL text 562).
    std::string StatementOf(uint32_t code, double header, const std::vector<uint8_t>& params) {
        // The request body is the load's recorded parameters followed by one more item, 53, that
        // carries the load's code, 31 for a plain table load. It goes out over admin_, apart from
        // the session under test.
        TMemoryTaggedWriter asked;
        asked.PutInt(53, static_cast<int32_t>(code));
        const std::vector<uint8_t> tail = asked.ToByteArray();
        std::string body(params.begin(), params.end());
        body.append(tail.begin(), tail.end());
        const kva::test::Outcome o = admin_.Call(562, header, body);
        // The helper returns a value, so a fatal ASSERT cannot be used here. A failed call is
        // recorded, and an answer without item 25 yields an empty string.
        EXPECT_EQ(o.kind, kva::test::Outcome::Data) << o.error;
        return kivnet::Utf8FromCompactText(kva::test::Item(o.data, 25).value_or(""));
    }

    // This initializer dereferences kva_ while the fixture is being constructed, so the server has
    // to exist before SetUp runs.
    kva::test::TreeClient admin_{*kva_, "admin"};
    ComPtr<test::TKvaTree> tree_;
    double staff_ = 0;
};

TEST_F(StandInDatabaseKva, TheConsoleShowsKvasStatementOfATableLoadAndOfAQuery) {
    const double query = kva_->DemoValue("cursor-query");
    // Both cases open the same table. With the query as filter, the load is 506 instead of 31 and
    // the console must name the query's node, yet the request's table is still staff_.
    const struct {
        const char* what;
        double filter;
        int32_t filterKind;
        int32_t load;
        double header;  // of the load's statement: the node the console names
        const char* nodeName;
    } cases[] = {
        {"a table data source", 0, 0, 31, staff_, "Сотрудники"},
        {"a source over the demo's query", query, 49, 506, query, "Сотрудники разряда"},
    };
    ComPtr<ITableMetadata> staffTable;
    GetKernelComponent<ITableFactory>(kernel_.Get(), "table_metadata")->GetTableMetadata(staffTable.Put(), staff_);
    ASSERT_TRUE(staffTable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the requests kept so far, so the row found below belongs to this case's load.
        session_->ClearRequestInspector();
        const ComPtr<IDatamodel> datamodel =
            test::OpenTableDatamodel(*session_, "консоль", staff_, c.filter, c.filterKind);
        ASSERT_TRUE(datamodel);
        const std::unique_ptr<TRequestInspectorFrame> frame = FrameAt(c.load);
        ASSERT_TRUE(frame);
        // A reference into the frame's data, so the frame has to outlive every use of load.
        const TInspecting& load = *frame->RowItem(frame->grid->Row());
        EXPECT_EQ(load.data.table, staff_);
        test::TAppErrors errors;
        ASSERT_TRUE(frame->SqlConsoleButton->isEnabled());
        frame->SqlConsoleButton->trigger();
        EXPECT_EQ(errors.texts, std::vector<std::string>{});
        const std::unique_ptr<TSqlConsoleForm> console = TakeTopLevel<TSqlConsoleForm>("Консоль SQL");
        ASSERT_TRUE(console);
        ASSERT_TRUE(console->Editor);
        const std::string shown = console->Editor->GetText();
        EXPECT_EQ(shown, StatementOf(c.load, c.header, load.params));
        // The id is held as a double and is cast first, because std::to_string would turn 12.0
        // into "12.000000" and the name looked for is of the form rows_12.
        EXPECT_NE(shown.find("rows_" + std::to_string(static_cast<int64_t>(staff_))), std::string::npos) << shown;
        EXPECT_EQ(console->NodeLabel->text(),
                  QString("Узел: ") + c.nodeName + " [" + QString::number(c.header, 'f', 0) + "]");
        EXPECT_EQ(console->DatabaseLabel->text(), "База данных: " + QString::number(staffTable->GetDatabaseID()));
        ComPtr<IError> error;
        datamodel->SetActive(false, error.Put());
    }
}

TEST_F(StandInDatabaseKva, ATableTheUserMayNotReadIsRefusedWithKvasMessage) {
    // The user's own load of the payroll, which kva refuses too, is what the inspector keeps;
    // the client believes itself an administrator, kva does not.
    const double payroll = kva_->DemoValue("cursor-payroll");
    // The kernel gives up the administrator's session before it is closed, and receives the new
    // one only after the login has succeeded. The frame and the console are built on the kernel,
    // so both work with the user's rights from then on.
    kernel_->session.Reset();
    session_->Close();
    session_ = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(session_);
    kernel_->session = session_;
    session_->SetRequestInspectorSettings({100, false, false, 16});
    session_->ClearRequestInspector();
    // Declared outside the try because the load may either throw, leaving this null, or return a
    // datamodel that has to be deactivated at the end.
    ComPtr<IDatamodel> datamodel;
    try {
        datamodel = test::OpenTableDatamodel(*session_, "ведомость", payroll);
    } catch (const std::exception&) {
        // the load's refusal; the inspector keeps the request
    }
    const std::unique_ptr<TRequestInspectorFrame> frame = FrameAt(31);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->RowItem(frame->grid->Row())->data.table, payroll);
    test::TAppErrors errors;
    ASSERT_TRUE(frame->SqlConsoleButton->isEnabled());
    frame->SqlConsoleButton->trigger();
    // Comparing the whole list demands exactly one message, so a second error would fail as well.
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Недостаточно прав для операции над узлом " +
                                                     std::to_string(static_cast<int64_t>(payroll))});
    EXPECT_EQ(TakeTopLevel<TSqlConsoleForm>("Консоль SQL"), nullptr) << "no console for a refused text";
    if (datamodel) {
        ComPtr<IError> error;
        datamodel->SetActive(false, error.Put());
    }
}

TEST_F(StandInDatabaseKva, TheInspectorsMenuShowsTheProfileOfTheSessionsLiveDatamodels) {
    const std::string description = "профиль сотрудников";
    // Builds a new menu and window on each call, so each text is a fresh snapshot. The empty
    // string returned on failure would satisfy the checks for absence, so it is ADD_FAILURE that
    // fails the test then.
    auto profileShown = [&] {
        TInspectorsDebugMenu menu(nullptr, kernel_.Get());
        QAction* item = nullptr;
        for (QAction* a : menu.actions())
            if (a->text() == "Профиль моделей данных") item = a;
        if (!item) {
            ADD_FAILURE() << "the menu offers no data-model profile";
            return std::string();
        }
        item->trigger();
        const std::unique_ptr<TDatamodelProfileForm> shown =
            TakeTopLevel<TDatamodelProfileForm>("Профиль моделей данных");
        if (!shown) {
            ADD_FAILURE() << "no profile window";
            return std::string();
        }
        EXPECT_TRUE(shown->Memo->isReadOnly());
        return shown->Memo->toPlainText().toStdString();
    };
    // Taken before the datamodel is opened, this shows that a later match comes from that
    // datamodel and not from the window's fixed text.
    EXPECT_EQ(profileShown().find(description), std::string::npos) << "no such datamodel yet";

    ComPtr<IDatamodel> datamodel = test::OpenTableDatamodel(*session_, description, staff_);
    ASSERT_TRUE(datamodel);
    const std::string live = profileShown();
    const size_t at = live.find(",description:" + description + ")");
    ASSERT_NE(at, std::string::npos) << live;
    // The search starts at the description found above, so a table id printed earlier, for another
    // datamodel, does not count.
    EXPECT_NE(live.find("based_table_id:" + std::to_string(static_cast<int64_t>(staff_)), at), std::string::npos)
        << "its table source: " << live;

    ComPtr<IError> error;
    datamodel->SetActive(false, error.Put());
    // Deactivating leaves this pointer's reference in place. It has to be released too before the
    // profile is read again.
    datamodel.Reset();
    EXPECT_EQ(profileShown().find(description), std::string::npos) << "a released datamodel is no longer live";
}

}  // namespace
}  // namespace kiv
