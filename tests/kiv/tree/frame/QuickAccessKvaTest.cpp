// The tree frame's quick-access panel against kva's demo tree through the real network library,
// offscreen, logged in as the demo's ordinary user: a favourite added by a drop and edited in the
// reference dialog, stored at a savepoint and found again by a second client process of the user with
// the run it made; a node whose run right the administrator took away; the server's blocked-run
// text; a folder filtering the tree; the panel's commands and keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../agent/TreeClient.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/RecordingImageManager.h"
#include "../../../support/SpawnedProcess.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "../QuickAccessDoubles.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/quickaccess/FavRefProps.h"
#include "kiv/tree/quickaccess/Favourites.h"
#include "kiv/tree/frame/QuickAccessPanel.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using kva::test::Body;
using kva::test::D;
using kva::test::U;

constexpr double kUser = 40;
constexpr double kOrdersForm = 102, kOrdersTable = 101, kProjects = 100, kCurrencies = 301, kCountries = 302;
constexpr int32_t kOpenCommand = 501, kPrintCommand = 502;
constexpr char kPeerPortVariable[] = "KIV_QUICK_ACCESS_PEER_PORT";
constexpr char kPeerMark[] = "peer: ";

using TKvaKernel = test::TSavepointKernel<test::TKernel>;

class QuickAccessKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    // Set when this program runs as the second client of a test: the port of that test's kva.
    static const char* PeerPort() { return std::getenv(kPeerPortVariable); }

    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        test::UseKvaTestLibrary(*log_);
        if (const char* port = PeerPort()) {
            session_ = test::OpenKvaSession(std::atoi(port), strings_, arrays_, "user", kva::test::kUserPassword);
        } else {
            kva_ = new kva::test::KvaProcess;
            session_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
        }
        ASSERT_TRUE(session_);
    }
    static void TearDownTestSuite() {
        session_->Close();
        session_->Release();
        delete kva_;
        delete log_;
    }

    void SetUp() override {
        ASSERT_TRUE(session_);
        kiv::testing::App();
        savepoints = new TKvaKernel;
        kernel = ComPtr<test::TKernel>(savepoints);
        kernel->session = ComPtr<IKivoraSession>(session_);
        if (PeerPort()) {
            // The second client only reads what the first one stored.
            MakeFrame(session_, images);
            return;
        }
        kernel->settings.writePex = true;
        kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<INodeAction*>(actions.Get()));
        for (auto [id, leaf] : {std::pair{0, false}, {2, false}, {11, true}, {12, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
            if (id != 11 && id != 12) continue;
            for (int32_t command : {kOpenCommand, kPrintCommand}) {
                TNodeAction* action = type->Actions->Add();
                action->Command = command;
                action->Module = "forms";
                action->Permissions = command == kOpenCommand ? 0x8000000u : 0x2000000u;
                action->Default = command == kOpenCommand;
                if (action->Default) type->DefaultAction = action;
            }
        }
        for (auto [id, title] : {std::pair{kOpenCommand, "Открыть"}, {kPrintCommand, "Печать"}}) {
            TCommand* c = commands.Add();
            c->ID = id;
            c->Title = title;
        }
        // Every test starts from empty favourites and history of the user on the server.
        for (int32_t kind : {configMetatreeFavNodes, configMetatree}) {
            ComPtr<IConfiguration> c = kernel->CreateConfiguration();
            c->Load(kind);
            c->SetTopic(kFavouritesTopic, {});
            c->SetTopic(kLastRunnedTopic, {});
            c->Store();
        }
        MakeFrame(session_, images);
        session_->GetNodesStorage(rec.NodesStorage.Put());
        frame->resize(700, 500);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->Configuration = TConfiguration::NewConf(kernel.Get());
        frame->Configuration->Load(configMetatree);
        frame->LoadConfig();
        frame->show();
        frame->Panel("QuickAccessPanel")->show();
        panel = frame->QuickAccess();
        ASSERT_TRUE(panel);
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override { AppUi::SetAlertHook({}); }

    TFastAccessNode* Root() const { return panel->Root(); }
    // The viewport point of the row of the node in the quick grid; below the rows for nil.
    QPoint RowPoint(TGridNode* node) {
        TTreeGrid* grid = panel->QuickGrid();
        QApplication::processEvents();  // the rows follow the tree in a queued update
        for (int r = 0; r < grid->Model().RowCount(); ++r)
            if (grid->GetTreeNode(r) == node) return grid->CellRect(0, r).center();
        return QPoint(5, grid->viewport()->height() - 2);
    }
    void Focus(QWidget* w) {
        w->activateWindow();
        w->setFocus();
        QApplication::processEvents();
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    TKvaKernel* savepoints = nullptr;
    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    ComPtr<test::TNodeActionRecorder> actions{new test::TNodeActionRecorder};
    TQuickAccessPanel* panel = nullptr;
    std::vector<std::string> alerts;
};

TEST_F(QuickAccessKva, AFavouriteMadeHereIsFoundByTheNextLoginOfTheUser) {
    // A node of the tree dropped below the rows lands in "Избранное"; another program's drag of
    // ids onto "Избранное" adds its node after it.
    ASSERT_TRUE(frame->ShowNode(kOrdersForm, false));
    panel->DragDrop(frame->TreeGrid(), nullptr, RowPoint(nullptr));
    std::unique_ptr<QMimeData> ids(NewNodeIDsDragData({kOrdersTable}));
    panel->DragDrop(nullptr, ids.get(), RowPoint(Root()->Favourites()));
    TFavouritesNode* fav = Root()->Favourites();
    ASSERT_EQ(fav->Count(), 2);
    auto* form = dynamic_cast<TFavNodeRef*>(fav->GetItem(0));
    ASSERT_TRUE(form && form->ID() == kOrdersForm);
    EXPECT_EQ(form->GetCaption().toStdString(), frame->FindNodeByID(kOrdersForm)->Text);

    // The reference dialog: an own name and the second action.
    TFavRefProperties dialog;
    dialog.Fill(form, &rec, kernel.Get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Свойства ссылки: ") + form->GetCaption());
    ASSERT_EQ(dialog.cbxAction->count(), 3);
    EXPECT_EQ(dialog.cbxAction->itemText(0), QStringLiteral("По умолчанию (Открыть)"));
    EXPECT_EQ(dialog.cbxAction->currentIndex(), 0);
    dialog.edtName->setText(QStringLiteral("Заказы на сегодня"));
    dialog.cbxAction->setCurrentIndex(2);
    dialog.Apply(form);
    EXPECT_EQ(form->Name(), "Заказы на сегодня");
    EXPECT_EQ(form->Command(), kPrintCommand);
    // The node's own name typed back is stored empty, so later renames show through.
    auto* table = dynamic_cast<TFavNodeRef*>(fav->GetItem(1));
    TFavRefProperties second;
    second.Fill(table, &rec, kernel.Get());
    second.Apply(table);
    EXPECT_EQ(table->Name(), "");
    EXPECT_EQ(table->Command(), 0);

    // One click runs the table's default action and records the run.
    panel->OneClick(table);
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].command, kOpenCommand);
    EXPECT_EQ(actions->calls[0].descriptor.NodeID, kOrdersTable);
    ASSERT_EQ(Root()->LastRunned()->Recs().size(), 1u);

    savepoints->MakeSavepoint();
    EXPECT_FALSE(Root()->Modified());
    frame->StoreConfig();
    frame->Configuration->Store();

    // A second client process of the same user reads both topics from kva.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    kivtest::TSpawnedProcess peer;
    ASSERT_TRUE(peer.Start({self, "--gtest_filter=QuickAccessKva.PeerProcessReadsTheUsersFavourites"},
                           {std::string(kPeerPortVariable) + "=" + std::to_string(kva_->Port())}));
    std::vector<std::string> seen;
    for (std::string line; peer.ReadLine(line, std::chrono::seconds(60));)
        if (line.rfind(kPeerMark, 0) == 0) seen.push_back(line.substr(sizeof kPeerMark - 1));
    EXPECT_EQ(peer.WaitForExit(std::chrono::seconds(60)), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"favourite 102 502 Заказы на сегодня", "favourite 101 0 ", "run 101 1"}));
}

// The second client's side: skipped unless a test started this program as that client.
TEST_F(QuickAccessKva, PeerProcessReadsTheUsersFavourites) {
    if (!PeerPort()) GTEST_SKIP() << "runs only as the second client of the favourites test";
    TFastAccessNode root(nullptr, kernel.Get(), true);
    for (int i = 0; i < root.Favourites()->Count(); ++i)
        if (auto* ref = dynamic_cast<TFavNodeRef*>(root.Favourites()->GetItem(i)))
            std::printf("%sfavourite %.0f %d %s\n", kPeerMark, ref->ID(), ref->Command(), ref->Name().c_str());
    for (const TLastNodeRec& r : root.LastRunned()->Recs())
        std::printf("%srun %.0f %d\n", kPeerMark, r.nodeId, static_cast<int>(r.sessPrev));
    std::fflush(stdout);
}

TEST_F(QuickAccessKva, ANodeOutOfReachIsShownBlockedAndSaysWhy) {
    kva::test::TreeClient admin(*kva_, "admin");
    // The administrator takes the run right on "Страны" away from the user; view stays.
    ASSERT_EQ(admin.Call(19, kCountries, Body({{5, D(kUser) + U(0x1) + U(0x8000000)}})).kind,
              kva::test::Outcome::Kind::Empty);
    TFavNodeRef* denied = Root()->Favourites()->AddNode(kCountries, -1);
    TFavNodeRef* gone = Root()->Favourites()->AddNode(987654, -1);
    TFavNodeRef* hidden = Root()->Favourites()->AddNode(201, -1);
    EXPECT_TRUE(denied->AccessDenied());
    EXPECT_FALSE(denied->InTrash());
    EXPECT_TRUE(gone->InTrash()) << "an unreadable record";
    EXPECT_TRUE(hidden->InTrash());
    panel->OneClick(denied);
    panel->OneClick(gone);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], kRunDeniedText);
    EXPECT_EQ(alerts[1], kRunDeletedText);
    EXPECT_TRUE(actions->calls.empty());

    // The server's own text, node 2's item 27, overrides both.
    auto stampOf = [](const kva::test::Outcome& o) {
        return kva::test::As<int64_t>(kva::test::ItemsOf(o.info).at(1).second);
    };
    const int64_t stamp = stampOf(admin.Call(10, 2));
    // The user's copy of node 2 is fresh from the clicks above; kva's change notice makes it stale.
    const int32_t changeBefore = rec.NodesStorage->GetContentChangeNo(2);
    TMemoryTaggedWriter texts, content;
    texts.PutString(1, "Обратитесь к Ивану Петровичу");
    content.PutStream(27, texts);
    const std::vector<uint8_t> bytes = content.ToByteArray();
    const kva::test::Outcome written =
        admin.Call(11, 2, std::string(bytes.begin(), bytes.end()), Body({{1, kva::test::I64(stamp)}}));
    ASSERT_EQ(written.kind, kva::test::Outcome::Kind::Data) << written.error;
    const auto noticeBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rec.NodesStorage->GetContentChangeNo(2) == changeBefore && std::chrono::steady_clock::now() < noticeBy) {
        QApplication::processEvents();
        usleep(2000);
    }
    ASSERT_NE(rec.NodesStorage->GetContentChangeNo(2), changeBefore) << "no change notice for node 2";
    panel->OneClick(denied);
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[2], "Обратитесь к Ивану Петровичу");
    // Node 2 empty again for the other tests.
    ASSERT_EQ(admin.Call(11, 2, "", Body({{1, kva::test::I64(stampOf(written))}})).kind,
              kva::test::Outcome::Kind::Data);
}

TEST_F(QuickAccessKva, AFolderFiltersTheTree) {
    TFavFolder* folder = Root()->NewFolder();
    folder->AddNode(kOrdersForm, -1);
    folder->AddNode(kCurrencies, -1);
    folder->SetExpanded(true);
    Root()->LastRunned()->SetExpanded(true);
    TTreeGrid* quick = panel->QuickGrid();
    TSmartTreeGrid* tree = frame->TreeGrid();
    auto visible = [&](double id) {
        QApplication::processEvents();
        for (int r = 0; r < tree->Model().RowCount(); ++r)
            if (auto* n = dynamic_cast<TKivNode*>(tree->GetTreeNode(r)); n && n->ID == id) return true;
        return false;
    };
    // The menu's selection under the mouse filters nothing.
    ASSERT_TRUE(frame->ShowNode(kCountries, false));
    ASSERT_TRUE(panel->ContextPopup(RowPoint(folder), true));
    EXPECT_EQ(quick->SelectedNode(), folder);
    EXPECT_TRUE(visible(kCountries));
    quick->SetSelectedNode(Root());
    QApplication::processEvents();
    quick->SetSelectedNode(folder);
    panel->SelectedNode();
    EXPECT_TRUE(visible(kOrdersForm));
    EXPECT_TRUE(visible(kCurrencies));
    EXPECT_TRUE(visible(kProjects)) << "an ancestor of a leaf";
    EXPECT_FALSE(visible(kOrdersTable)) << "a sibling outside the folder";
    EXPECT_FALSE(visible(kCountries));

    // A reference shows the whole tree again with its node selected; the history shows the grid.
    quick->SetSelectedNode(folder->GetItem(1));
    panel->SelectedNode();
    EXPECT_TRUE(visible(kCountries));
    ASSERT_TRUE(dynamic_cast<TKivNode*>(tree->SelectedNode()));
    EXPECT_EQ(dynamic_cast<TKivNode*>(tree->SelectedNode())->ID, kCurrencies);
    Root()->AddLastRunnedNode(kOrdersForm);
    quick->SetSelectedNode(Root()->LastRunned()->GetItem(0));
    panel->SelectedNode();
    EXPECT_FALSE(tree->isVisible());
    EXPECT_TRUE(panel->LastRunnedGrid()->isVisible());
    ASSERT_EQ(panel->LastRunnedNodes().size(), 1u);
    EXPECT_EQ(panel->LastRunnedNodes()[0].nodeId, kOrdersForm);
    // A click on the node's image in the grid runs it; elsewhere in the row it does not.
    TTreeGrid* grid = panel->LastRunnedGrid();
    QApplication::processEvents();
    int row = -1;
    for (int r = 0; r < grid->Model().RowCount(); ++r)
        if (grid->GetTreeNode(r) && grid->GetTreeNode(r) != grid->RootNode()) row = r;
    ASSERT_GE(row, 0);
    const QRect cell = grid->CellRect(2, row);
    auto click = [&](int x) {
        const QPointF at(cell.left() + x, cell.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QApplication::sendEvent(grid->viewport(), &release);
    };
    click(40);
    EXPECT_TRUE(actions->calls.empty()) << "outside the image";
    click(8);
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].descriptor.NodeID, kOrdersForm);
    EXPECT_EQ(grid->GetTreeNode(row)->GetCaption(), QStringLiteral("сегодня"));
}

TEST_F(QuickAccessKva, CommandsAndKeysOfThePanel) {
    TTreeGrid* quick = panel->QuickGrid();
    Focus(quick);
    ASSERT_TRUE(quick->hasFocus());
    quick->SetSelectedNode(Root());
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("action_NewFolder")->isEnabled());
    EXPECT_FALSE(frame->Action("action_Delete")->isEnabled()) << "the root is fixed";
    EXPECT_TRUE(panel->KeyDown(platform::VK_INSERT, platform::ssAlt));
    auto* folder = dynamic_cast<TFavFolder*>(quick->SelectedNode());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Name(), "Новая папка");
    folder->AddNode(kOrdersForm, -1);
    folder->AddNode(kOrdersTable, -1);
    folder->SetExpanded(true);

    // Ctrl+Up does not move a folder above "Избранное".
    EXPECT_TRUE(panel->KeyDown(platform::VK_UP, platform::ssCtrl));
    EXPECT_EQ(Root()->IndexOf(folder), Root()->Count() - 1);

    // Copy and paste of the folder into "Избранное".
    EXPECT_TRUE(panel->CopyToClipboard(folder));
    quick->SetSelectedNode(Root()->Favourites());
    EXPECT_TRUE(panel->PasteFromClipboard());
    ASSERT_EQ(Root()->Favourites()->Count(), 1);
    EXPECT_EQ(dynamic_cast<TFavFolder*>(Root()->Favourites()->GetItem(0))->Leafs(), folder->Leafs());

    // Deleting a folder asks first, naming it; a reference goes without a question.
    std::vector<QString> questions;
    bool answer = false;
    panel->ConfirmDelete = [&](const QString& text) {
        questions.push_back(text);
        return answer;
    };
    quick->SetSelectedNode(folder);
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("action_Delete")->isEnabled());
    EXPECT_TRUE(panel->KeyDown(platform::VK_DELETE, platform::ssCtrl));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("Удалить папку \"Новая папка\"?"));
    EXPECT_EQ(Root()->IndexOf(folder), 2) << "kept when the answer is no";
    quick->SetSelectedNode(folder->GetItem(0));
    EXPECT_TRUE(frame->WMCommand(tree_cmd::Delete));
    EXPECT_EQ(folder->Count(), 1);
    EXPECT_EQ(questions.size(), 1u);

    // The properties command opens the reference's dialog; the menu names the removal.
    std::vector<TFavNodeRef*> edited;
    panel->EditReference = [&](TFavNodeRef* ref) {
        edited.push_back(ref);
        return true;
    };
    quick->SetSelectedNode(folder->GetItem(0));
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("action_Property")->isEnabled());
    EXPECT_TRUE(panel->KeyDown(platform::VK_RETURN, platform::ssAlt));
    ASSERT_EQ(edited.size(), 1u);
    QMenu* menu = panel->ContextPopup(QPoint(-1, -1), false);
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Изъять из избранного\tCtrl+Del"))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Открыть"))) << "the node's own commands";
    // Chosen while the tree has the focus, the removal still takes the favourite, not the node.
    Focus(frame->TreeGrid());
    const int before = folder->Count();
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QStringLiteral("Изъять"))) a->trigger();
    EXPECT_EQ(folder->Count(), before - 1);
    EXPECT_TRUE(frame->FindNodeByID(kOrdersTable)) << "the tree's node stays";
    Focus(quick);
    answer = true;
    quick->SetSelectedNode(folder);
    EXPECT_TRUE(frame->WMCommand(tree_cmd::Delete));
    EXPECT_EQ(Root()->IndexOf(folder), -1);
}

TEST_F(QuickAccessKva, TheDateHeaderSortsTheLastRunsByDay) {
    // Runs of the session that stored them, on three days, two on one day: reloaded, they are the
    // previous session's (newest first: B, C, A, E).
    const double today = std::floor(LocalNow());
    constexpr double kA = kOrdersForm, kB = kOrdersTable, kC = kCurrencies, kE = kCountries;
    const std::vector<uint8_t> topic = WriteLastRuns({{kE, today - 10 + 0.5, spThis},
                                                      {kA, today - 3 + 0.4, spThis},
                                                      {kC, today - 3 + 0.6, spThis},
                                                      {kB, today - 1 + 0.5, spThis}});
    ComPtr<IConfiguration> c = kernel->CreateConfiguration();
    c->Load(configMetatree);
    c->SetTopic(kLastRunnedTopic, topic);
    c->Store();
    Root()->ForcedReload();
    TTreeGrid* quick = panel->QuickGrid();
    Root()->LastRunned()->SetExpanded(true);
    QApplication::processEvents();
    quick->SetSelectedNode(Root()->LastRunned()->GetItem(1));  // "предыдущая сессия"
    ASSERT_EQ(quick->SelectedNode(), Root()->LastRunned()->GetItem(1));
    panel->SelectedNode();
    TTreeGrid* grid = panel->LastRunnedGrid();
    QApplication::processEvents();
    auto order = [&] {
        std::vector<double> ids;
        for (const TLastNodeRec& r : panel->LastRunnedNodes()) ids.push_back(r.nodeId);
        return ids;
    };
    ASSERT_EQ(order(), (std::vector<double>{kB, kC, kA, kE}));
    // "Дата" 60, "Время" 50, the node's column the rest of the width.
    EXPECT_EQ(grid->Model().GetColWidths(0), 60);
    EXPECT_EQ(grid->Model().GetColWidths(1), 50);
    EXPECT_GE(grid->Model().GetColWidths(2), 100);
    EXPECT_GE(grid->Model().CellRect(2, 0).right(), grid->viewport()->width() - 4);
    auto press = [&](QEvent::Type type, int col, int row) {
        const QPointF at = grid->CellRect(col, row).center();
        QMouseEvent e(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    auto clickHeader = [&](int col) {
        press(QEvent::MouseButtonPress, col, 0);
        press(QEvent::MouseButtonRelease, col, 0);
    };
    // Ascending by day; a day's runs stay newest first. Then descending, then as they came.
    const struct {
        int column;
        std::vector<double> ids;
        TSortKeys keys;
    } clicks[] = {
        {0, {kE, kC, kA, kB}, {{0, false}}}, {0, {kB, kC, kA, kE}, {{0, true}}},
        {0, {kB, kC, kA, kE}, {}},           {1, {kB, kC, kA, kE}, {}},  // the time column does not sort
        {2, {kB, kC, kA, kE}, {}},           {0, {kE, kC, kA, kB}, {{0, false}}},
    };
    for (const auto& click : clicks) {
        clickHeader(click.column);
        EXPECT_EQ(order(), click.ids) << "column " << click.column;
        EXPECT_EQ(grid->SortKeys(), click.keys) << "column " << click.column;
    }
    // The order holds when another history node is shown; a press on the header released over a
    // row sorts nothing.
    quick->SetSelectedNode(Root()->LastRunned()->GetItem(5));  // "ранее"
    panel->SelectedNode();
    EXPECT_EQ(order(), (std::vector<double>{kE}));
    quick->SetSelectedNode(Root()->LastRunned()->GetItem(1));
    panel->SelectedNode();
    QApplication::processEvents();
    EXPECT_EQ(order(), (std::vector<double>{kE, kC, kA, kB}));
    press(QEvent::MouseButtonPress, 0, 0);
    press(QEvent::MouseButtonRelease, 0, 2);
    EXPECT_EQ(grid->SortKeys(), (TSortKeys{{0, false}}));
    // The rows follow the shown order.
    TGridNode* first = nullptr;
    for (int r = 0; r < grid->Model().RowCount() && !first; ++r)
        if (grid->GetTreeNode(r) && grid->GetTreeNode(r) != grid->RootNode()) first = grid->GetTreeNode(r);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetCaption(), LastRunDateText(today - 10 + 0.5, LocalNow()));
}

}  // namespace
}  // namespace kiv
