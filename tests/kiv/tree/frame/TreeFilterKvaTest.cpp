// The metadata tree filtered by a typed word against kva's demo tree through the real network
// library: every folder the user has not opened is loaded once for the filter (kva's request log
// counts the children requests), the matches show with their ancestors, and clearing the filter
// returns to the node the user had selected.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/RecordingImageManager.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// Types the characters one by one as a keyboard layout would deliver them.
void TypeText(QWidget* target, const QString& text) {
    // Key code 0 leaves the character only in the event's text, so the target has to act on text
    // and not on a key. sendEvent returns after the target has handled the event, so the effects
    // of one character are in place before the next is sent.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

// The kva process, its request log and the session last for the whole suite, while SetUp builds a
// new frame for each test. The log therefore keeps growing across tests, and request counts mean
// something only against a snapshot taken inside the test.
class TreeFilterKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        kva::test::KvaProcess::Settings settings;
        // ChildrenRequests depends on this switch, since it finds its counts in kva's log.
        settings.arguments = {"--log-requests"};
        kva_ = new kva::test::KvaProcess(settings);
        test::UseKvaTestLibrary(*log_);
        session_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
        ASSERT_TRUE(session_);
    }
    static void TearDownTestSuite() {
        // The session closes while its server is still running; kva goes only afterwards.
        session_->Close();
        session_->Release();
        delete kva_;
        delete log_;
    }

    void SetUp() override {
        ASSERT_TRUE(session_);
        kiv::testing::App();
        for (auto [id, leaf] :
             {std::pair{0, false}, {2, false}, {9, true}, {10, true}, {11, true}, {12, true}, {15, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
        }
        MakeFrame(session_, images);
        frame->resize(600, 450);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->show();
    }
    // How often kva was asked for each node's children so far.
    static std::map<std::string, int> ChildrenRequests() {
        std::map<std::string, int> count;
        // The iterators below point into this string, so the log needs a named copy that outlives
        // the loop.
        const std::string log = kva_->Log();
        // The node id stays text as logged and becomes the map key: two lines "request 5 node 100"
        // give count["100"] == 2. A node never asked for has no entry.
        static const std::regex line("request 5 node ([0-9.e+-]+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            ++count[(*it)[1].str()];
        return count;
    }
    // Texts of the grid's lines from top to bottom, the root "/" included. The cast is unchecked
    // and relies on every line holding a TKivNode.
    std::vector<std::string> Rows() {
        TSmartTreeGrid* grid = frame->TreeGrid();
        grid->Tree().LinesChanged();
        std::vector<std::string> out;
        for (int i = 0; i < grid->TreeLinesCount(); ++i)
            out.push_back(static_cast<TKivNode*>(grid->Tree().Lines().Line(i).Node)->Text);
        return out;
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    // Static like the session, which is opened with both managers and outlives each single test.
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
};

TEST_F(TreeFilterKva, AWordLoadsUnexpandedFoldersOnceAndClearingReturnsToTheUsersNode) {
    kernel->SetExperimentalFeaturesUnlocked(true);
    TSmartTreeGrid* grid = frame->TreeGrid();
    ASSERT_TRUE(frame->ShowNode(300, false));
    // Kept as a pointer: the check after Escape wants this very object back, not merely a node
    // with the same ID.
    TKivNode* before = frame->GetCurrentNode();
    ASSERT_EQ(before->Text, "Справочники");
    auto* projects = frame->GetRootNode()->Descendant(100);
    ASSERT_NE(projects, nullptr);
    // Precondition of the request counts: had this folder been loaded already, the filter would
    // have no reason to ask for it.
    ASSERT_FALSE(projects->ChildrenLoaded());
    const std::map<std::string, int> start = ChildrenRequests();

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::AltModifier);
    TFilterPanel* panel = grid->FilterPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->isHidden());
    panel->Edit()->setText(QStringLiteral("позиции"));  // a table two folders down, as pasted: one pass
    EXPECT_EQ(kernel->savepoints, 1);

    const std::map<std::string, int> loaded = ChildrenRequests();
    // start.count gives 0 or 1, not the number of earlier requests: a folder first asked for by
    // the filter gives 1 - 0, one asked for once before gives 2 - 1. A folder missing from the log
    // makes at() throw.
    for (const char* folder : {"100", "105"}) EXPECT_EQ(loaded.at(folder) - start.count(folder), 1) << folder;
    // No node at all may be asked for twice, not just the two folders above. A node absent from
    // the snapshot counts from 0.
    for (const auto& [node, times] : loaded) {
        const auto was = start.find(node);
        EXPECT_LE(times - (was == start.end() ? 0 : was->second), 1) << "node " << node;
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/", "Проекты", "Вложенная папка", "Позиции"}));
    // The selection has moved from 300, which the filter hides, to the matching node.
    EXPECT_EQ(frame->GetCurrentNode()->ID, 107);

    TypeText(panel->Edit(), QStringLiteral(" ПОЗ"));  // a second word, typed: nothing loads again
    // One savepoint came from setText and four from the typed characters, the leading space
    // included: 1 + 4 = 5.
    EXPECT_EQ(kernel->savepoints, 5);
    EXPECT_EQ(ChildrenRequests(), loaded);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/", "Проекты", "Вложенная папка", "Позиции"}));
    QTest::keyClick(panel->Edit(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(frame->GetCurrentNode(), before) << "the node selected before filtering";
    const std::vector<std::string> all = Rows();
    EXPECT_NE(std::find(all.begin(), all.end(), "Справочники"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "Таблица заказов"), all.end()) << "opened folders stay open";
}

TEST_F(TreeFilterKva, LockedFeaturesKeepThePrefixSearch) {
    kernel->SetExperimentalFeaturesUnlocked(false);
    TSmartTreeGrid* grid = frame->TreeGrid();
    grid->setFocus();
    const std::map<std::string, int> start = ChildrenRequests();
    // Sent to the grid itself, with no filter panel opened first; the lower-case letter still
    // finds the capitalised "Справочники".
    TypeText(grid, QStringLiteral("с"));
    EXPECT_EQ(grid->FilterPanel(), nullptr);
    EXPECT_EQ(frame->GetCurrentNode()->Text, "Справочники");
    EXPECT_EQ(ChildrenRequests(), start) << "nothing loaded for a prefix search";
}

}  // namespace
}  // namespace kiv
