// An external-application node against kva: made in the tree, edited in its editor (the
// metabase module's command 5 reads it, OK stores it with the change number it was read with),
// run by command 119 (the outside program confirmed once, a recording helper's argv), and the
// start node's UseSelfDB by the connection's own server and database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/ScopedEnv.h"
#include "../../KvaSession.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"
#include "kiv/tree/components/EditExternalAppNodeForm.h"
#include "kiv/tree/components/ExternApplication.h"
#include "kiv/tree/components/ExternalAppNode.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The parent of the nodes the tests create, used by them as a start node as well.
constexpr double kProjects = 100;

// Each test gets its own session, kernel and temporary directory. The directory holds the
// configuration and a helper script that stands in for the outside program. What a test checks
// comes back by three roads: the argument file the helper leaves, the paths collected in asked,
// and rows read from kva's own database.
class ExternalAppNodeKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        // The tests build widgets, and Qt requires an application object before the first widget
        // is constructed.
        testing::App();
        KvaSuite::SetUpTestSuite();
    }
    void SetUp() override {
        RegisterMetatreeModule();
        session = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session);
        kernel = ComPtr<TKivoraKernel>(new TKivoraKernel);
        TLoginData login;
        login.AgentName = "demo";
        login.UserName = "admin";
        kernel->InitializeKernel(session, login, SessionType_Net);
        tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
        ASSERT_TRUE(tree);
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array. The slash added after it lets paths be formed by plain concatenation.
        char pattern[] = "/tmp/kivextnode-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
        config_ = std::make_unique<kivtest::ScopedEnv>("XDG_CONFIG_HOME", dir_ + "config");
        helper_ = dir_ + "helper.sh";
        // The helper writes one argument per line to args.part and then renames it to args. The
        // rename happens within one directory, so whoever waits for args to appear finds it
        // complete. The stream is a temporary that closes at the end of this statement, before the
        // script can be run.
        std::ofstream(helper_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir_ +
                                      "args.part\"\nmv \"" + dir_ + "args.part\" \"" + dir_ + "args\"\n";
        // A file made by a stream has no execute permission.
        chmod(helper_.c_str(), 0700);
        // Answers yes without a dialog and notes the program. The lambda holds this fixture, so
        // TearDown has to take it out again.
        SetExternProgramQuestion([this](const std::string& program, double) {
            asked.push_back(program);
            return true;
        });
    }
    void TearDown() override {
        SetExternProgramQuestion({});
        config_.reset();
        fs::remove_all(dir_);
        // The tree component came from this kernel, so it is let go before the kernel is
        // finalised. The kernel is null when SetUp stopped at the session assertion.
        tree = nullptr;
        if (kernel) kernel->FinalizeKernel();
    }
    // Creates the node in the tree and fills the descriptor by hand with the id that came back,
    // which is what the form and the commands take.
    TNodeDescriptor NewNode(const char* name) {
        TNodeDescriptor node;
        node.NodeID = tree->CreateNode(kProjects, kExternalAppNodeType, name, nullptr);
        node.NodeType = kExternalAppNodeType;
        node.Name = name;
        return node;
    }
    // Reads the node back through a fresh object instead of trusting what a form holds.
    std::unique_ptr<TFcExternApplication> Content(double nodeId) {
        int64_t stamp = 0;
        const std::vector<uint8_t> bytes = ReadExternalAppContent(kernel.Get(), nodeId, stamp);
        auto app = std::make_unique<TFcExternApplication>();
        // A value outside the known types: if Load left the type alone, 99 would remain and the
        // comparison with eatExternal would fail.
        app->app_type = 99;
        TMemoryTaggedReader reader(bytes);
        app->Load(reader);
        return app;
    }
    // The runs kva's audit holds for the node (code 3).
    // The audit event goes to kva without a wait: its count is read until it comes (bounded).
    int StoredRunsReach(double nodeId, int expected) const {
        // Returns the last count read even when the 20 seconds run out, so the caller's comparison
        // shows the real number instead of a bare timeout.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int count = StoredRuns(nodeId);
        while (count < expected && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            count = StoredRuns(nodeId);
        }
        return count;
    }
    int StoredRuns(double nodeId) const {
        sqlite3* db = nullptr;
        // Stays -1 when the database can't be opened or queried, which keeps a failed read apart
        // from a node with no runs.
        int count = -1;
        if (sqlite3_open_v2(kva_->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // Another connection may hold a lock on the file, so SQLite retries for up to five
            // seconds before it reports busy.
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM audit WHERE node = ?1 AND code = 3", -1, &s, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_double(s, 1, nodeId);
                if (sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int(s, 0);
            }
            sqlite3_finalize(s);
        }
        // SQLite wants the handle closed even after a failed open, and closing a null handle does
        // nothing.
        sqlite3_close(db);
        return count;
    }
    Args WaitForArgs() const {
        // Waits at most about 30 seconds (3000 times 10 ms). If args does not appear, the stream
        // fails to open and the result is empty, so the caller's comparison fails and nothing
        // hangs.
        for (int i = 0; i < 3000 && !fs::exists(dir_ + "args"); ++i) usleep(10000);
        std::ifstream in(dir_ + "args");
        Args lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ComPtr<IKivoraSession> session;
    ComPtr<TKivoraKernel> kernel;
    ComPtr<ITreeManipulator> tree;
    // dir_ ends with a slash.
    std::string dir_, helper_;
    std::unique_ptr<kivtest::ScopedEnv> config_;
    // Programs the question was asked for, in order, over the whole test.
    std::vector<std::string> asked;
};

TEST_F(ExternalAppNodeKva, EditedInItsEditorStoredWithItsStampAndRunByCommand119) {
    const TNodeDescriptor node = NewNode("Внешняя программа");
    TEditExternalAppNodeForm form;
    form.Init(kernel.Get(), node);
    EXPECT_EQ(form.AppTypeCombo->currentIndex(), 1) << "an empty content is a second client";
    EXPECT_EQ(form.Pages->currentIndex(), 1);
    EXPECT_FALSE(form.OkButton->isEnabled());
    // The handler is called directly after the index is set, so the check does not depend on which
    // signal of the box it is connected to.
    form.AppTypeCombo->setCurrentIndex(0);
    form.AppTypeComboClick();
    EXPECT_TRUE(form.OkButton->isEnabled()) << "another type is a change";
    EXPECT_EQ(form.Pages->currentIndex(), 0);
    form.AppEdit->setText(QString::fromStdString(" " + helper_ + " "));
    form.AppParamEdit->setText("'a b' --server \"x y\"");
    form.OkButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    const std::unique_ptr<TFcExternApplication> stored = Content(node.NodeID);
    EXPECT_EQ(stored->app_type, eatExternal);
    EXPECT_EQ(stored->app_name, helper_) << "trimmed";
    EXPECT_EQ(stored->app_param, "'a b' --server \"x y\"") << "as typed";
    EXPECT_TRUE(stored->kiv_use_self_db);

    // The module's own commands: 119 runs the node, 5 opens its editor.
    ComPtr<INodeAction> actions = GetKernelModule<INodeAction>(kernel.Get(), "metabase");
    ASSERT_TRUE(actions);
    // Zero before the command shows that the run counted below comes from this call.
    EXPECT_EQ(StoredRuns(node.NodeID), 0);
    ComPtr<IError> error = actions->Invoke(119, node, {}, 0);
    EXPECT_FALSE(error);
    // Both kinds of quotes group words and are removed: the stored line gives three arguments, two
    // of them with a space inside.
    EXPECT_EQ(WaitForArgs(), (Args{"a b", "--server", "x y"}));
    EXPECT_EQ(StoredRunsReach(node.NodeID, 1), 1) << "each run is audited";
    ASSERT_EQ(asked, (std::vector<std::string>{helper_}));

    // A content without an application type runs an outside program.
    TEditExternalAppNodeForm again;
    again.Init(kernel.Get(), node);
    EXPECT_EQ(again.AppEdit->text().toStdString(), helper_);
    EXPECT_FALSE(again.OkButton->isEnabled()) << "as loaded";
    again.AppParamEdit->setText("second");
    EXPECT_TRUE(again.OkButton->isEnabled());
    TEditExternalAppNodeForm meanwhile;
    // This form has to read the node before the other one stores it. Both then hold the same
    // change number, the first OK moves the stored one on, and the second is refused.
    meanwhile.Init(kernel.Get(), node);
    meanwhile.AppParamEdit->setText("third");
    again.OkButtonClick();
    try {
        meanwhile.OkButtonClick();
        ADD_FAILURE() << "a content changed since it was read is refused";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Содержимое узла изменено другим пользователем"), std::string::npos)
            << e.what();
    }
    EXPECT_NE(meanwhile.result(), QDialog::Accepted) << "the dialog stays open with the input";
    EXPECT_EQ(meanwhile.AppParamEdit->text(), "third");
    EXPECT_EQ(Content(node.NodeID)->app_param, "second");

    // Without this, WaitForArgs would find the file of the earlier run at once and return its
    // arguments.
    fs::remove(dir_ + "args");
    EXPECT_FALSE(actions->Invoke(119, node, {}, 0));
    EXPECT_EQ(WaitForArgs(), (Args{"second"}));
    EXPECT_EQ(asked.size(), 1u) << "confirmed once for the program and node";

    // A content some other writer stored without the application type runs an outside program.
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    int64_t stamp = 0;
    // Called for the change number alone. The edit above changed it, and SetContent needs the
    // current one.
    ReadExternalAppContent(kernel.Get(), node.NodeID, stamp);
    TMemoryTaggedWriter plain;
    // Items 1 and 2 are the program and its parameters; no item for the type is written.
    plain.PutAnsi(1, helper_);
    plain.PutAnsi(2, "plain");
    const std::vector<uint8_t> bytes = plain.ToByteArray();
    ComPtr<IError> refused;
    ASSERT_TRUE(
        storage->SetContent(node.NodeID, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), refused.Put()));
    fs::remove(dir_ + "args");
    EXPECT_FALSE(actions->Invoke(119, node, {}, 0));
    EXPECT_EQ(WaitForArgs(), (Args{"plain"}));
    // Three runs by now: the first, the one with "second" and this one. The refused edit added
    // none.
    EXPECT_EQ(StoredRunsReach(node.NodeID, 3), 3);
}

TEST_F(ExternalAppNodeKva, TheStartNodeCountsOnlyOnTheOwnServerAndDatabase) {
    const TNodeDescriptor node = NewNode("Второй клиент");
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    ASSERT_TRUE(connection);
    TConnectionInfo info;
    connection->GetConnectionInfo(info);
    ASSERT_FALSE(info.serverHost.empty());
    std::string otherCase = info.serverHost;
    for (char& c : otherCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (otherCase == info.serverHost) otherCase = "X" + otherCase;
    // Server and database both empty mean the connection's own. Otherwise both have to match
    // exactly: a difference in letter case, a longer name or an empty database beside the right
    // server each turn the flag off.
    struct Case {
        std::string server, database;
        bool useSelfDb;
    } cases[] = {
        {"", "", true},
        {info.serverHost, info.agentName, true},
        {otherCase, info.agentName, false},
        {info.serverHost, info.agentName + "x", false},
        {info.serverHost, "", false},
    };
    for (const Case& c : cases) {
        TEditExternalAppNodeForm form;
        form.Init(kernel.Get(), node);
        form.ServerEdit->setText(QString::fromStdString(c.server));
        form.DatabaseEdit->setText(QString::fromStdString(c.database));
        // Assigning the field tells no one, so the button is refreshed by hand.
        form.FStartNodeID = kProjects;
        form.UpdateOkButton();
        EXPECT_TRUE(form.OkButton->isEnabled()) << "the start node alone is a change";
        // Moves the input into form.app. OK is not pressed, so each case starts from the same
        // stored node.
        form.ApplyControls();
        EXPECT_EQ(form.app->kiv_use_self_db, c.useSelfDb) << c.server << " / " << c.database;
        EXPECT_TRUE(form.app->kiv_user_from_con);
    }
}

TEST_F(ExternalAppNodeKva, TheStartNodeCountsOnlyForASecondClient) {
    const TNodeDescriptor node = NewNode("Программа");
    // Stores an outside program first, so that the next form loads type 0 and returning to it
    // means no change of type.
    TEditExternalAppNodeForm first;
    first.Init(kernel.Get(), node);
    first.AppTypeCombo->setCurrentIndex(0);
    first.AppTypeComboClick();
    first.AppEdit->setText(QString::fromStdString(helper_));
    first.OkButtonClick();

    TEditExternalAppNodeForm form;
    form.Init(kernel.Get(), node);
    form.AppTypeCombo->setCurrentIndex(1);
    form.AppTypeComboClick();
    form.FStartNodeID = kProjects;
    form.UpdateOkButton();
    EXPECT_TRUE(form.OkButton->isEnabled());
    form.AppTypeCombo->setCurrentIndex(0);
    form.AppTypeComboClick();
    // FStartNodeID still holds kProjects here, so the comparison has to leave it out for this
    // type.
    EXPECT_FALSE(form.OkButton->isEnabled()) << "the start node is no change of an outside program";
}

}  // namespace
}  // namespace kiv
