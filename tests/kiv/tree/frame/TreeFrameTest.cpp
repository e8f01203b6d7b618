// The metadata tree frame over a tree held in memory and served as the server serves it: showing
// nodes by id, changing the root, the executed-nodes memory and its stored topic, dropped files,
// the dispatcher, keys, context menu and the running of node commands.
#include "kiv/tree/frame/TreeFrame.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include "../../../QtTestApp.h"
#include "../../../support/TestPaths.h"
#include "../../NodeDoubles.h"
#include "../../TreeConfigSession.h"
#include "../../TreeFrameDoubles.h"
#include "../TreeNodeFixture.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/diagnostics/DiagnosticFrame.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/nodes/RqExecutor.h"

namespace kiv::test {
namespace {

// The numbers also turn up as plain text or values in the checks: the debug rows in
// KeysWithEffectsOfTheirOwn expect "node-type: 10", so changing this constant means changing that
// string too.
constexpr int32_t kScriptType = 10;
constexpr int32_t kRunCommand = 3;

// Each test gets its own tree, module and kernel from the constructor, but no frame: the test
// calls Start once the tree, the rights and the settings are as it wants them. The tests then act
// on the frame by keys, commands or direct calls, and read the outcome from the doubles and from
// the hooks they have set.
class TreeFrameTest : public ::testing::Test {
protected:
    // The order of these members matters. The module is built from the tree, and the manipulator
    // from the module's executor and record, so each must stand before its users. Destruction runs
    // the other way, so the frame goes before the kernel, the recorder and the module it was
    // started with.
    ComPtr<TPathTree> tree{new TPathTree};
    TModule module{tree.Get()};
    ComPtr<TManipulator> manipulator{new TManipulator(module.executor.get(), &module.rec)};
    ComPtr<TNodeActionRecorder> actions{new TNodeActionRecorder};
    ComPtr<TKernel> kernel{new TKernel};
    std::unique_ptr<TMetaTreeFrame> frame;
    // Every number the frame passes to OnTreeOperation, in order. It is not cleared between steps,
    // so a test that checks a single command empties it first.
    std::vector<int> operations;

    TreeFrameTest() {
        kiv::testing::App();
        // Eight levels below the root: 1 .. 8, each with a sibling 101 .. 108; a script 20 and a
        // link 30 to node 8 beside node 1.
        for (int level = 1; level <= 8; ++level) {
            // The parent is always level - 1, so node 8 has the path 0/1/2/3/4/5/6/7/8, and
            // sibling 104 lies beside node 4 under node 3. Together with the script, the root
            // therefore has exactly three children: 1, 101 and 20.
            tree->Add(level, level - 1, "level " + std::to_string(level));
            tree->Add(100 + level, level - 1, "sibling " + std::to_string(level));
        }
        tree->Add(20, 0, "script", kScriptType);
        TNodeTypeRec* script = module.types.Add();
        script->Id = kScriptType;
        // Being a leaf, a script is run by ExecuteNode, whereas a folder is expanded or collapsed
        // by it.
        script->IsLeaf = true;
        TNodeAction* run = script->Actions->Add();
        run->Command = kRunCommand;
        run->Module = "testmod";
        // The right to delete is what guards the run command here. A test takes the command away
        // by giving node 20 a mask without this bit, such as kAccessRename alone.
        run->Permissions = kAccessDelete;
        run->Default = true;
        // The default action is a pointer to the entry just added to the type's own Actions, not a
        // second action, so command, module and permissions are the ones set above.
        script->DefaultAction = run;
        TCommand* command = module.commands.Add();
        command->ID = kRunCommand;
        command->Title = "Выполнить";
        // The two doubles are registered under the names by which the frame asks for them:
        // "testmod" must match run->Module above, or running the script finds no module. The inner
        // cast chooses the interface through which the object is turned into IUnknown.
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
        kernel->modules["testmod"] = ComPtr<IUnknown>(static_cast<INodeAction*>(actions.Get()));
        kernel->settings.uploadPex = true;
        kernel->settings.writePex = true;
    }

    // A test may call this more than once. The new frame replaces the old one, and every hook set
    // on the old frame is lost except OnTreeOperation, which is set again here. Kernel settings
    // that a test depends on are changed before the call.
    void Start(double root = 0) {
        frame = std::make_unique<TMetaTreeFrame>();
        frame->resize(600, 450);
        frame->OnTreeOperation = [this](int c) { operations.push_back(c); };
        frame->Init(kernel.Get(), &module.rec, root, {});
        frame->show();
    }
    // Shows the node and lets the deferred selection change run.
    void Select(double id) {
        // ShowNode moves the selection, but part of the reaction to it waits in the event queue.
        // Checks on what follows a selection, such as the diagnostics label or the access entries,
        // need the processEvents call; checks on Current() alone can call ShowNode directly.
        frame->ShowNode(id, false);
        QCoreApplication::processEvents();
    }
    // No node is reported as -1, because 0 is a real id here: the root's.
    double Current() const { return frame->GetCurrentNode() ? frame->GetCurrentNode()->ID : -1; }
};

TEST_F(TreeFrameTest, InitShowsTheRootExpandedWithItsChildren) {
    QObject images;
    kernel->imageList = &images;
    Start();
    // The frame, the quick-access root and its history all draw from the 16-pixel list.
    ASSERT_FALSE(kernel->imageListSizes.empty());
    for (TImageSize size : kernel->imageListSizes) EXPECT_EQ(size, size16x16);
    EXPECT_EQ(frame->ImageList, &images);
    TKivNode* root = frame->GetRootNode();
    EXPECT_EQ(root->Text, "/");
    EXPECT_EQ(root->Image, 1);
    EXPECT_TRUE(root->Expanded());
    // The children are nodes 1, 101 and 20, the three that the fixture adds under parent 0.
    EXPECT_EQ(root->Count(), 3);
    EXPECT_EQ(frame->TreeGrid()->Columns().Count(), 1);
    EXPECT_EQ(frame->TreeGrid()->Columns().Items(0).Title, QStringLiteral("Метадерево"));
    EXPECT_EQ(frame->action_ReloadTree->text(), QStringLiteral("Reload Tree"));
    for (const char* name : {"FindPanel", "PropsPanel", "dpCorrelations", "DiagnosticPanel", "QuickAccessPanel"})
        EXPECT_FALSE(frame->Panel(name)->isVisible()) << name;
    EXPECT_EQ(frame->Panel("FindPanel")->size(), QSize(400, 550));
}

// The panels that later units fill are there from the start, hidden, with their captions and the
// places they may dock; the user-configuration actions and a record history without a file name
// reach their hooks.
TEST_F(TreeFrameTest, PanelsAndHooksOfTheUnitsThatFillThem) {
    Start();
    struct Case {
        const char* name;
        const char* caption;
        Qt::DockWidgetAreas areas;
    };
    // NoDockWidgetArea marks a panel that can only float, so for those rows the check also guards
    // against the panel being docked by dragging.
    const Case cases[] = {
        {"QuickAccessPanel", "Быстрый доступ", Qt::LeftDockWidgetArea},
        {"dpCorrelations", "Взаимосвязи", Qt::RightDockWidgetArea},
        {"DiagnosticPanel", "Диагностика узлов", Qt::NoDockWidgetArea},
        {"FindPanel", "Поиск", Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea},
        {"PropsPanel", "Свойства узла", Qt::NoDockWidgetArea},
        {"TrackingFilesPanel", "Редактируемые внешние файлы", Qt::AllDockWidgetAreas},
        {"UserEditorPanel", "Настройки пользователя", Qt::AllDockWidgetAreas},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDockWidget* panel = frame->Panel(c.name);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(panel->allowedAreas(), c.areas);
        EXPECT_FALSE(panel->isVisible());
    }

    std::vector<QString> confActions;
    // One hook serves all three actions and tells them apart by the action's object name, so the
    // recorded list proves both the names and that each trigger arrives once.
    frame->OnUserConfAction = [&](const QString& name) { confActions.push_back(name); };
    for (const char* name : {"action_ExportUserConf", "action_ImportUserConf", "action_DeleteUserConf"})
        frame->Action(name)->trigger();
    EXPECT_EQ(confActions,
              (std::vector<QString>{"action_ExportUserConf", "action_ImportUserConf", "action_DeleteUserConf"}));

    std::vector<double> childrenInfo;
    frame->OnShowChildrenInfo = [&](double id) { childrenInfo.push_back(id); };
    // The id that the hook receives is that of the current node, so a node other than the root is
    // selected first.
    Select(4);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(childrenInfo, std::vector<double>{4});
    EXPECT_FALSE(frame->Panel("FindPanel")->isVisible()) << "Ctrl+F alone shows the search";
    kernel->components["metabase"] = kernel->modules["metabase"];
    frame->DiagnosticNodes();
    EXPECT_TRUE(frame->Panel("DiagnosticPanel")->isVisible());
    // The diagnostics frame is made in its panel and follows the tree's node while shown.
    ASSERT_NE(frame->GetDiagnosticFrame(), nullptr);
    // The cast makes both sides QWidget pointers, so the comparison is between the same base
    // object of the diagnostics frame.
    EXPECT_EQ(frame->Panel("DiagnosticPanel")->widget(), static_cast<QWidget*>(frame->GetDiagnosticFrame()));
    EXPECT_EQ(frame->GetDiagnosticFrame()->lbCurNode->text(), QString::fromStdString(frame->GetCurrentNode()->Text));
    // The selection moves while the panel is visible, and Select lets the deferred change run, so
    // the label has to take the new node's text without DiagnosticNodes being called again.
    Select(5);
    EXPECT_EQ(frame->GetDiagnosticFrame()->lbCurNode->text(), QString::fromStdString(frame->GetCurrentNode()->Text));

    std::vector<std::string> files;
    QString asked;
    frame->OnShowRecordHistoryFile = [&](const std::string& file) { files.push_back(file); };
    frame->OpenFileDialog = [&](const QString& title, const QString& filter) {
        asked = title + "|" + filter;
        return files.empty() ? QString() : QStringLiteral("/tmp/a.chl");
    };
    // An empty argument makes the frame ask for a file. The first call is cancelled and reaches no
    // hook, the second passes its name straight on, and the third asks again and gets a.chl, which
    // gives the order b, a below.
    frame->ViewRecordHistoryFromFile("");
    EXPECT_EQ(asked, QStringLiteral("Импорт истории изменения записи|Файлы аудита записей (*.chl)"));
    EXPECT_TRUE(files.empty()) << "cancelled";
    frame->ViewRecordHistoryFromFile("/tmp/b.chl");
    frame->ViewRecordHistoryFromFile("");
    EXPECT_EQ(files, (std::vector<std::string>{"/tmp/b.chl", "/tmp/a.chl"}));
}

// Grabs of the tree after Init and after expanding two levels, saved beside the build, read at
// points taken from the grid's geometry: the current row's tint behind its caption and the
// expand box of the root's first folder (its "+" bar present while collapsed).
TEST_F(TreeFrameTest, GrabsShowTheCurrentRowsTintAndTheExpandBoxes) {
    Start();
    TTreeGrid* grid = frame->TreeGrid();
    // A node's position takes two steps: its line among the tree's shown lines, then the grid row
    // of that line. It is computed anew at each use, since expanding a node or changing the
    // selection can move rows.
    auto rowOf = [grid](TGridNode* node) { return grid->Tree().RowOfLine(grid->Tree().Lines().LineOf(node)); };
    auto shoot = [grid](const char* name) {
        // Pending selection changes and layout have to be done before the grab, or the image would
        // show the state before the last step.
        QCoreApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        shot.save(QString::fromStdString(kivtest::BuildDir() + "/") + name);
        return shot;
    };
    TKivNode* first = frame->GetRootNode()->Child(0);
    ASSERT_EQ(first->ID, 1);
    auto boxCentre = [&] {
        // The box is looked for half an indent from the cell's left edge, at mid height. This
        // holds for the root's direct child as the grid draws it; a deeper node would need a
        // further offset.
        const QRect cell = grid->CellRect(grid->GetTreeCol(), rowOf(first));
        return QPoint(cell.left() + TTreeGridModel::kIndent / 2, cell.top() + cell.height() / 2);
    };
    const QColor tint = grid->palette().color(QPalette::Highlight);
    // The share of the caption's centre line in the current row's tint, in percent (the glyphs
    // take their part).
    auto tinted = [&](const QImage& shot, int row) {
        const QRect text = grid->GetTreeTextRect(row);
        int n = 0;
        // Only pixels exactly equal to the highlight colour count, so glyph pixels and their
        // smoothed edges are left out. With a caption 40 pixels wide and 22 matching pixels the
        // result is 100 * 22 / 40 = 55. The max below keeps an empty caption from dividing by
        // zero.
        for (int x = text.left(); x <= text.right(); ++x) n += shot.pixelColor(x, text.center().y()) == tint;
        return 100 * n / std::max(1, text.width());
    };

    Select(0);
    QImage shot = shoot("tree_frame_init.png");
    // The limit is low on purpose of measurement: letters cover part of the line, and how much
    // depends on the font. The rows that are not current must give exactly 0.
    EXPECT_GT(tinted(shot, rowOf(frame->GetRootNode())), 25) << "the current row";
    EXPECT_EQ(tinted(shot, rowOf(first)), 0);
    QPoint box = boxCentre();
    EXPECT_EQ(shot.pixelColor(box), QColor(Qt::black)) << "the box's bar";
    // Two pixels above the centre lies the upright bar of the plus. It is black only while the
    // node is collapsed; after expansion the same point shows the box's own colour.
    EXPECT_EQ(shot.pixelColor(box + QPoint(0, -2)), QColor(Qt::black)) << "collapsed: the plus";
    EXPECT_EQ(shot.pixelColor(box + QPoint(-3, -3)), grid->BoxColor) << "inside the box";

    first->SetExpanded(true);
    // Child 0 of node 1 is node 2, added before its sibling 102. Node 2 is the row that is
    // selected next.
    first->Child(0)->SetExpanded(true);
    Select(2);
    shot = shoot("tree_frame_expanded.png");
    // The box is located again for the second image, because the rows may have scrolled or shifted
    // since the first.
    box = boxCentre();
    EXPECT_EQ(shot.pixelColor(box), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(box + QPoint(0, -2)), grid->BoxColor) << "expanded: the minus only";
    EXPECT_GT(tinted(shot, rowOf(frame->GetCurrentNode())), 25) << "the current row two levels down";
    EXPECT_EQ(tinted(shot, rowOf(first)), 0);
}

TEST_F(TreeFrameTest, ShowNodeWalksThePathAndReportsWhatItCouldNotReach) {
    Start();
    EXPECT_TRUE(frame->ShowNode(8, false));
    EXPECT_EQ(Current(), 8);
    // Created after its parent's children were loaded: found after one refresh of the parent.
    tree->Add(9, 8, "late");
    // Expanding node 8 loads its children, with 9 among them and 10 not yet made. Node 10 is then
    // missing from a list that counts as loaded, so ShowNode can reach it only by refreshing node
    // 8.
    frame->GetCurrentNode()->SetExpanded(true);
    tree->Add(10, 8, "later still");
    EXPECT_TRUE(frame->ShowNode(10, false));
    EXPECT_EQ(Current(), 10);
    // An unknown id: false, and the selection stays.
    EXPECT_FALSE(frame->ShowNode(999, false));
}

TEST_F(TreeFrameTest, ShowNodeOutsideTheSubtreeSelectsTheRoot) {
    // With 3 as the root the frame holds nodes 3 to 8 and the siblings 104 to 108. Node 8 is
    // reached through 4, 5, 6 and 7, while 101 hangs under node 0 and cannot be reached.
    Start(3);
    EXPECT_EQ(frame->GetRootNode()->ID, 3);
    EXPECT_TRUE(frame->ShowNode(8, false));
    EXPECT_FALSE(frame->ShowNode(101, false));
    // The failed call does move the selection: it was on 8 and is now on the subtree's root.
    EXPECT_EQ(Current(), 3);
}

TEST_F(TreeFrameTest, ChangeRootNodeIgnoresTheCurrentAndUnknownIds) {
    Start();
    TKivNode* root = frame->GetRootNode();
    frame->ChangeRootNode(0);
    frame->ChangeRootNode(999);
    // The pointers are compared, not the ids, so a root that was rebuilt with the same id would
    // fail too.
    EXPECT_EQ(frame->GetRootNode(), root);
    frame->ChangeRootNode(2);
    EXPECT_EQ(frame->GetRootNode()->ID, 2);
    EXPECT_TRUE(frame->GetRootNode()->Expanded());
    // Node 5 lies three levels below the new root, so the lookup has to work inside the changed
    // subtree.
    EXPECT_EQ(frame->FindNodeByID(5)->ID, 5);
}

TEST_F(TreeFrameTest, RememberExecutedNodeKeepsFiveNewestFirst) {
    struct Case {
        std::vector<double> remembered;
        std::array<double, 5> expected;
    } cases[] = {
        {{1}, {1, 0, 0, 0, 0}},
        {{1, 2, 3}, {3, 2, 1, 0, 0}},
        {{1, 2, 3, 2}, {2, 3, 1, 0, 0}},
        {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2}},
        {{1, 2, 3, 4, 5, 1}, {1, 5, 4, 3, 2}},
    };
    Start();
    for (const Case& c : cases) {
        // A fresh frame per case starts with an empty memory. It is never given to Init, so
        // remembering must work without a kernel or a tree.
        TMetaTreeFrame f;
        for (double id : c.remembered) f.RememberExecutedNode(id);
        EXPECT_EQ(f.LastExecutedNodes(), c.expected);
    }
}

TEST_F(TreeFrameTest, ThePropertiesWindowComesBackWhereItWasLeft) {
    Start();
    ComPtr<TConfigurationSession> user(new TConfigurationSession);
    // The frame stores into whatever Configuration it holds, so it is given a real one over a
    // recording session and loaded before the panel is first shown.
    frame->Configuration = ComPtr<TConfiguration>(new TConfiguration(ComPtr<IKivoraSession>(user.Get())));
    frame->Configuration->Load(configMetatree);
    Select(20);
    QDockWidget* props = frame->Panel("PropsPanel");
    frame->ShowNodeProperties();
    ASSERT_TRUE(props->isVisible());
    // Nothing stored yet: the window is as large as its content asks.
    ASSERT_TRUE(props->widget());
    const QSize content = props->widget()->sizeHint();
    EXPECT_GE(props->widget()->width(), content.width());
    EXPECT_GE(props->widget()->height(), content.height());
    const QRect left(130, 140, 300, 200);
    props->setGeometry(left);
    // Closing through the frame is what writes the geometry to the topic.
    frame->PropsPanelClose();
    EXPECT_EQ(frame->Configuration->GetTopic("QDockWidget_window_positon").size(), 20u);

    // The panel is moved away while hidden, so the rectangle found after the next showing can come
    // only from the stored topic.
    props->setGeometry(10, 10, 200, 100);
    frame->ShowNodeProperties();
    EXPECT_EQ(props->geometry(), left);
    // Stored with the frame's settings while it is shown.
    const QRect shown(150, 160, 300, 200);
    props->setGeometry(shown);
    frame->StoreConfig();
    // The panel is hidden directly and not through PropsPanelClose, which would store the geometry
    // itself. This way the rectangle that comes back can only be the one StoreConfig wrote.
    props->hide();
    props->setGeometry(10, 10, 200, 100);
    frame->ShowNodeProperties();
    EXPECT_EQ(props->geometry(), shown);
}

TEST_F(TreeFrameTest, CorrelationsTopicHoldsTheWidthAndTheExpandedExecutedNodes) {
    Start();
    ComPtr<TConfigurationSession> user(new TConfigurationSession);
    frame->Configuration = ComPtr<TConfiguration>(new TConfiguration(ComPtr<IKivoraSession>(user.Get())));
    frame->Configuration->Load(configMetatree);
    frame->ShowNode(2, false);
    frame->GetCurrentNode()->SetExpanded(true);
    // After the three calls the memory reads 1, 107, 2. Node 107 is dropped when storing, and the
    // rest are written oldest first, 2 and then 1, so remembering them in stored order puts the
    // newest in front again.
    frame->RememberExecutedNode(2);
    frame->RememberExecutedNode(107);  // never expanded: left out
    frame->RememberExecutedNode(1);
    frame->Panel("dpCorrelations")->resize(120, 300);
    frame->StoreConfig();
    // The width is read back instead of assuming 120, since the panel's own limits may have
    // changed the requested size.
    const int32_t width = frame->Panel("dpCorrelations")->width();
    TItems golden;
    // Item 1 holds the panel's width, and item 5 is repeated once for each node id.
    golden.Int(1, width).Dbl(5, 2).Dbl(5, 1);
    EXPECT_EQ(frame->Configuration->GetTopic("correlations_panel"), golden.Bytes());

    // Loading: a width under two thirds of the frame is taken, the ids are shown and remembered.
    TItems topic;
    // The stored width is exactly at the limit and not under it: a frame 600 wide gives 600 * 2 /
    // 3 = 400. It is therefore refused, and the last check finds the width unchanged, while the
    // node ids of the same topic are still used.
    topic.Int(1, frame->width() * 2 / 3).Dbl(5, 5);
    frame->Configuration->SetTopic("correlations_panel", topic.Bytes());
    frame->LoadConfig();
    EXPECT_EQ(Current(), 5);
    EXPECT_TRUE(frame->GetCurrentNode()->Expanded());
    EXPECT_EQ(frame->LastExecutedNodes()[0], 5);
    EXPECT_EQ(frame->Panel("dpCorrelations")->width(), width);
}

TEST_F(TreeFrameTest, DroppedFilesGoByTheirExtension) {
    Start();
    std::vector<std::string> opened, histories;
    QStringList errors;
    frame->OnShowRecordHistoryFile = [&](const std::string& file) { histories.push_back(file); };
    // The extension arrives in lower case and without its dot, so a.PEX is reported as "pex".
    frame->OnOpenDroppedFile = [&](const std::string& ext, const QString&) { opened.push_back(ext); };
    frame->ShowError = [&](const QString& text) { errors << text; };
    QList<QUrl> urls;
    for (const char* name : {"a.PEX", "b.pre", "c.mtrs", "d.rql", "e.srql", "f.chl", "g.txt", "h"})
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/") + name);
    // The events keep only a plain pointer to the data, so it must stay alive until both have been
    // sent.
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->TreeGrid()->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->TreeGrid()->viewport(), &drop);
    EXPECT_EQ(opened, (std::vector<std::string>{"pex", "pre", "mtrs", "rql", "srql"}));
    EXPECT_EQ(histories, std::vector<std::string>{"/tmp/f.chl"});
    // Two messages prove that a file of unknown type does not end the drop: g.txt fails and h is
    // still looked at. The message gives the extension with its dot, and empty quotes for a name
    // without one.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("Невозможно загрузить файл /tmp/g.txt: неизвестный тип \".txt\""));
    EXPECT_EQ(errors[1], QStringLiteral("Невозможно загрузить файл /tmp/h: неизвестный тип \"\""));
}

TEST_F(TreeFrameTest, KeysSendTheirCommandNumbersAndNothingWhileEditing) {
    Start();
    frame->ShowNode(2, false);
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int command;
    } rows[] = {
        {Qt::Key_Delete, Qt::ControlModifier, 107}, {Qt::Key_Delete, Qt::ShiftModifier, 101},
        {Qt::Key_Insert, Qt::ControlModifier, 102}, {Qt::Key_Insert, Qt::ShiftModifier, 103},
        {Qt::Key_Insert, Qt::AltModifier, 402},     {Qt::Key_Insert, Qt::NoModifier, 401},
        {Qt::Key_F5, Qt::ControlModifier, 601},     {Qt::Key_F5, Qt::NoModifier, 424},
        {Qt::Key_X, Qt::ControlModifier, 101},      {Qt::Key_C, Qt::ControlModifier, 102},
        {Qt::Key_V, Qt::ControlModifier, 103},
    };
    for (const Row& r : rows) {
        // Clearing before each key makes the comparison below also catch a key that sends its
        // command twice or sends another one as well.
        operations.clear();
        QTest::keyClick(frame->TreeGrid(), r.key, r.mods);
        EXPECT_EQ(operations, std::vector<int>{r.command}) << r.key;
    }
    // Home selects the root.
    QTest::keyClick(frame->TreeGrid(), Qt::Key_Home);
    EXPECT_EQ(Current(), 0);
    // While a name is edited the frame ignores its keys and commands.
    frame->ShowNode(2, false);
    // The in-place editor needs an active window and a focused grid. The result of the wait is
    // ignored; if the editor does not open, the assertion after F2 stops the test.
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    frame->TreeGrid()->setFocus();
    QTest::keyClick(frame->TreeGrid(), Qt::Key_F2);
    ASSERT_TRUE(frame->TreeGrid()->EditorMode());
    operations.clear();
    // Both calls go to the frame directly, because a simulated key would be taken by the open
    // editor. False means that the command was not carried out and the key was not taken.
    EXPECT_FALSE(frame->WMCommand(102));
    EXPECT_FALSE(frame->TreeKeyDown(platform::VK_INSERT, platform::ssCtrl));
    EXPECT_TRUE(operations.empty());
}

TEST_F(TreeFrameTest, KeysWithEffectsOfTheirOwn) {
    // The user node is added before Start, so it is among the root's children when the frame loads
    // them.
    tree->Add(30, 0, "user", kUserNodeType);
    Start();
    QStringList debug;
    int guides = 0;
    frame->ShowDebugInfo = [&](const QStringList& rows) { debug = rows; };
    frame->OpenScriptGuide = [&] { ++guides; };
    frame->InputQuery = [](const QString& caption, const QString& prompt, QString& v) {
        EXPECT_EQ(caption, QStringLiteral("Переход к узлу"));
        EXPECT_EQ(prompt, QStringLiteral("введите ID узла:"));
        // The typed text carries a word before the number. Ctrl+G further down must pick out the 5
        // and go to that node; returning true stands for the user confirming the dialog.
        v = "узел 5";
        return true;
    };
    QWidget* grid = frame->TreeGrid();
    Select(20);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(actions->calls.size(), 1u) << "Enter runs the node";
    QTest::keyClick(grid, Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(frame->Panel("PropsPanel")->isVisible());
    EXPECT_EQ(frame->Panel("PropsPanel")->windowTitle(), QStringLiteral("Свойства: script"));
    frame->PropsPanelClose();
    EXPECT_FALSE(frame->Panel("PropsPanel")->isVisible());
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(debug, (QStringList{"node-id: 20", "node-type: 10", "access-mask: 70000000"}));
    QTest::keyClick(grid, Qt::Key_F1);
    EXPECT_EQ(guides, 1);
    // The search is offered with the module; its panel gets the find frame on the first Ctrl+F
    // and is shown on a screen.
    QDockWidget* find = frame->Panel("FindPanel");
    EXPECT_TRUE(frame->Action("action_Find")->isVisible());
    EXPECT_EQ(frame->FindInTreeFrame(), nullptr) << "made on first use";
    // With the frame far off the screen, a panel placed relative to it would land there too. The
    // check below requires its top left corner to lie within the screen's available area.
    frame->move(-2000, -2000);
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find->isVisible());
    ASSERT_NE(frame->FindInTreeFrame(), nullptr);
    EXPECT_EQ(find->widget(), static_cast<QWidget*>(frame->FindInTreeFrame()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(find->frameGeometry().topLeft()))
        << find->frameGeometry().x() << "," << find->frameGeometry().y();

    // Ctrl+Up asks the server to move the node before its previous sibling.
    Select(101);
    // Requests from loading and selecting are dropped, so the first one recorded afterwards is the
    // one the key caused.
    tree->sent.clear();
    QTest::keyClick(grid, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_FALSE(tree->sent.empty());
    EXPECT_EQ(tree->sent[0].code, 4u);
    EXPECT_EQ(tree->sent[0].nodeId, 101);
    EXPECT_EQ(Current(), 101);

    QTest::keyClick(grid, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Current(), 5);

    // F2 on a user node starts no editing.
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    grid->setFocus();
    Select(30);
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_FALSE(frame->TreeGrid()->EditorMode());
}

TEST_F(TreeFrameTest, GoingToAnUnknownNodeSaysSo) {
    Start();
    std::vector<QString> errors;
    frame->ShowError = [&](const QString& text) { errors.push_back(text); };
    // The first id exists and must add no message; the second does not, and must leave the
    // selection on 5 while giving the single message expected below.
    for (const char* typed : {"5", "999"}) {
        frame->InputQuery = [typed](const QString&, const QString&, QString& v) {
            v = QString::fromLatin1(typed);
            return true;
        };
        frame->WMCommand(tree_cmd::GoToNode);
    }
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Не удалось перейти к узлу 999")});
}

TEST_F(TreeFrameTest, HistoryAndRelationsAskOnlyWithTheirRights) {
    // The setting is changed before Start, as is its opposite further down, so each frame is built
    // with the value under test.
    kernel->settings.viewMetadataHistory = false;
    Start();
    int histories = 0;
    std::vector<double> relations;
    frame->OnShowGlobalHistory = [&] { ++histories; };
    frame->OnFindCorrelations = [&](double id, QDockWidget* panel) {
        EXPECT_EQ(panel, frame->Panel("dpCorrelations"));
        EXPECT_FALSE(frame->Action("action_Correlation")->isEnabled()) << "disabled while it runs";
        relations.push_back(id);
        // The hook fails on purpose after checking the state during the run. The frame must let
        // the exception through to the caller and still enable the action and take back the wait
        // cursor.
        throw Exception("the finder failed");
    };
    Select(20);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(histories, 0) << "without viewMetadataHistory";
    frame->WMCommand(tree_cmd::Correlation);
    EXPECT_TRUE(relations.empty()) << "without bit 31";
    // The mask changes only in the served tree. The frame goes on using the mask its node was
    // loaded with until Refresh reads the record again, so the pair of lines belongs together.
    tree->nodes[20].mask |= kAccessExport;
    frame->GetCurrentNode()->Refresh(false);
    EXPECT_THROW(frame->WMCommand(tree_cmd::Correlation), Exception);
    EXPECT_EQ(relations, std::vector<double>{20});
    EXPECT_TRUE(frame->Action("action_Correlation")->isEnabled()) << "enabled again after the failure";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    kernel->settings.viewMetadataHistory = true;
    // This makes a new frame, so the history hook has to be set again on it; the first frame's
    // hooks went with that frame.
    Start();
    frame->OnShowGlobalHistory = [&] { ++histories; };
    QTest::keyClick(frame->TreeGrid(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(histories, 1);
}

TEST_F(TreeFrameTest, ContextMenuFromTheKeyboardOpensAtTheCurrentCell) {
    Start();
    Select(2);
    // A context menu event from the keyboard has no useful mouse position, here given as (-1, -1).
    // The frame must take the position from the current cell instead.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(frame->TreeGrid(), &key);
    QMenu* menu = frame->GetMainPopupMenu();
    ASSERT_TRUE(menu->isVisible());
    const QRect cell = frame->TreeGrid()->CellRect(frame->TreeGrid()->Col(), frame->TreeGrid()->Row());
    // The cell's corner is in viewport coordinates and the menu's position in screen coordinates,
    // hence the mapping.
    EXPECT_EQ(menu->pos(), frame->TreeGrid()->viewport()->mapToGlobal(cell.topLeft()));
    menu->hide();
}

// The digit keys over the process's bookmarks, kept in the user's configuration: Ctrl+Shift+5
// stores the current node as bookmark 5 at once, Ctrl+5 shows it again.
TEST_F(TreeFrameTest, BookmarksStoreAndShowByDigit) {
    ComPtr<TConfigurationSession> user(new TConfigurationSession(".закладки дерева метаданных"));
    kernel->session = ComPtr<IKivoraSession>(user.Get());
    // The frame is never handed this object; it finds the process's bookmarks by itself. They
    // therefore have to exist before the digit keys are used, and they stop existing for the frame
    // at the reset below.
    std::unique_ptr<TMetatreeBookmarks> bookmarks(TMetatreeBookmarks::Create(kernel.Get()));
    Start();
    frame->ShowNode(4, false);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bookmarks->GetItem(5), 4);
    // Calling back() on an empty list is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(user->requests->sent.empty());
    ASSERT_EQ(user->requests->sent.back().code, 134) << "stored at once";
    // The body of the sent request is parsed by a separate cache, so the check reads what would
    // reach the server and not what the bookmarks object holds in memory.
    TConfCache stored(0, nullptr, nullptr);
    stored.LoadContent(user->requests->sent.back().body);
    std::array<double, TMetatreeBookmarks::kCount> expected{};
    // The digit is the index in the array: bookmark 5 is element 5, and the others stay 0. The
    // topic is the array's raw bytes, eight for each bookmark, so a change of kCount or of the
    // element type changes the stored form.
    expected[5] = 4;
    std::vector<uint8_t> bytes(sizeof expected);
    std::memcpy(bytes.data(), expected.data(), bytes.size());
    EXPECT_EQ(stored.GetTopic("BOOKMARKS", 0), bytes);

    // The selection is moved off node 4 first; otherwise Ctrl+5 would have no visible effect to
    // check.
    frame->ShowNode(20, false);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(Current(), 4);
    // Without the process's bookmarks the keys are taken and change nothing.
    bookmarks.reset();
    QTest::keyClick(frame->TreeGrid(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Current(), 4);
}

TEST_F(TreeFrameTest, ExportAndImportKeysActOnlyWhenTheActionsWould) {
    Start();
    std::vector<std::pair<bool, double>> calls;
    frame->OnExchangeNode = [&](bool import, double id) { calls.emplace_back(import, id); };
    frame->ShowNode(2, false);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_E, Qt::ControlModifier);  // no bit 31
    QTest::keyClick(frame->TreeGrid(), Qt::Key_E, Qt::NoModifier);
    EXPECT_TRUE(calls.empty());
    // Both rights are granted in the served tree, and the refresh brings them to the frame's node.
    // After that Ctrl+E reports an export, false, and Ctrl+Shift+E an import, true, each with the
    // current node's id 2.
    tree->nodes[2].mask |= kAccessExport | kAccessImport;
    frame->GetCurrentNode()->Refresh(false);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(frame->TreeGrid(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, double>>{{false, 2}, {true, 2}}));
}

TEST_F(TreeFrameTest, ExecuteNodeTogglesFoldersAndRunsPermittedDefaultActions) {
    Start();
    std::vector<double> runned;
    frame->OnNodeRunned = [&](double id) { runned.push_back(id); };
    frame->ShowNode(1, false);
    TKivNode* folder = frame->GetCurrentNode();
    // The earlier state is noted instead of assumed, so the check holds whichever way ShowNode
    // left the folder.
    const bool was = folder->Expanded();
    frame->ExecuteNode(folder);
    EXPECT_NE(folder->Expanded(), was);

    frame->ShowNode(20, false);
    frame->ExecuteNode(frame->GetCurrentNode());
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].command, kRunCommand);
    EXPECT_EQ(actions->calls[0].descriptor.NodeID, 20);
    EXPECT_EQ(actions->calls[0].descriptor.Name, "script");
    // The path is that of the folder holding the script, without the script's own name.
    EXPECT_EQ(actions->calls[0].descriptor.Path, "/");
    EXPECT_EQ(actions->calls[0].descriptor.AccessMask, kAll);
    // The script's own id 20 does not go to the front of this memory; it goes to OnNodeRunned. The
    // 0 is the id of the script's folder, the root, and also the value of an unused place.
    EXPECT_EQ(frame->LastExecutedNodes()[0], 0);
    EXPECT_EQ(runned, std::vector<double>{20}) << "the last-run list takes the node";

    // Without the action's permission nothing runs, and the user is told; so for a node whose
    // type has no action to open it with.
    std::vector<QString> errors;
    frame->ShowError = [&](const QString& text) { errors.push_back(text); };
    // The new mask lacks kAccessDelete, which the run action requires, so the same call that ran
    // the script above must now be refused with a message.
    tree->nodes[20].mask = kAccessRename;
    frame->GetCurrentNode()->Refresh(false);
    frame->ExecuteNode(frame->GetCurrentNode());
    EXPECT_EQ(actions->calls.size(), 1u);
    // This type is a leaf with no actions, so ExecuteNode can neither expand the node nor run
    // anything.
    TNodeTypeRec* plain = module.types.Add();
    plain->Id = 77;
    plain->IsLeaf = true;
    frame->ShowNode(101, false);
    plain->Title = "Простой";
    // The type is overwritten on the frame's own node and not in the served tree, and no refresh
    // follows, so the next call sees 77 and then 78. Only 77 has a record with a title; 78 has
    // none and is named by its number.
    frame->GetCurrentNode()->NodeTypeID = 77;
    frame->ExecuteNode(frame->GetCurrentNode());
    // A type that no ini file describes: named by its number.
    frame->GetCurrentNode()->NodeTypeID = 78;
    frame->ExecuteNode(frame->GetCurrentNode());
    EXPECT_EQ(actions->calls.size(), 1u);
    ASSERT_EQ(errors.size(), 3u);
    // Only the start of this message is compared, up to the part that names the type.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Недостаточно прав для открытия узла «script» (тип "))) << errors[0].toStdString();
    EXPECT_EQ(errors[1], QStringLiteral("Узел «sibling 1» не открывается: узлы типа «Простой» не открывает ни один модуль этой установки"));
    EXPECT_EQ(errors[2], QStringLiteral("Узел «sibling 1» не открывается: узлы типа 78 не открывает ни один модуль этой установки"));
}

TEST_F(TreeFrameTest, CommandErrorsCarryTheirTexts) {
    Start();
    kernel->modules.erase("testmod");
    try {
        frame->InvokeNodeAction("testmod", 1, {});
        // Reaching this line means that nothing was thrown. Without it the test would pass
        // silently, since the text is checked only in the handler.
        ADD_FAILURE();
    } catch (const EMetatreeError& e) {
        EXPECT_STREQ(e.what(), "Ошибка при запросе INodeAction");
    }
    frame->ShowNode(1, false);
    try {
        // Node 1 was added without a type of its own, and the message ends with the type number 0
        // that the command did not recognise.
        frame->WMCommand(tree_cmd::GoToNodeObj);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Неопознанный тип узла 0");
    }
    frame->InputQuery = [](const QString&, const QString&, QString& v) {
        // Text without any digit raises an exception, unlike a number that matches no node, which
        // is reported through ShowError in the test above.
        v = "abc";
        return true;
    };
    try {
        frame->WMCommand(tree_cmd::GoToNode);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Невозможно выделить числовую часть из введенного значения");
    }
}

TEST_F(TreeFrameTest, ContextMenuFollowsTheLayout) {
    auto texts = [this] {
        // The menu is built anew on each call, so it reflects the layout and node at that moment.
        // Separators and hidden items are left out, and the shortcut follows the caption after a
        // tab character.
        QStringList out;
        for (QAction* a : frame->BuildContextMenu()->actions())
            if (!a->isSeparator() && a->isVisible()) out << a->text();
        return out;
    };
    Start();
    frame->ShowNode(20, false);
    EXPECT_EQ(texts(), (QStringList{"Выполнить", "Переименовать\tF2", "Добавить...\tInsert", "Новая папка\tAlt+Insert",
                                    "Удалить\tCtrl+Del", "Вырезать\tCtrl+X", "Копировать\tCtrl+C", "Вставить\tCtrl+V",
                                    "Выгрузить...", "Загрузить...", "Переместить вверх\tCtrl+Up",
                                    "Переместить вниз\tCtrl+Down", "Свойства...\tAlt+Enter"}));
    frame->TreeGrid()->SetPopupMenuLayout(TPopupMenuLayout::pmlShort);
    EXPECT_EQ(texts(), (QStringList{"Копировать\tCtrl+C", "Вставить\tCtrl+V"}));
    frame->TreeGrid()->SetPopupMenuLayout(TPopupMenuLayout::pmlCustom);
    // The custom layout takes its items from this bit set, one bit for each kind of item. With
    // only the bit for node commands set, just the commands of the node's type remain.
    frame->FPopupMenuItems = 1u << piNodeCommands;
    EXPECT_EQ(texts(), QStringList{"Выполнить"});
}

TEST_F(TreeFrameTest, SimplePopupSettingsChooseTheCustomLayout) {
    struct Case {
        bool manageUsers;
        QStringList items;
    } cases[] = {
        {false, {"Выполнить"}},
        {true, {"Выполнить", "Удалить\tCtrl+Del"}},
    };
    for (const Case& c : cases) {
        // The flag is set both in the module's record and in the kernel's settings, and before
        // Start, so the new frame finds the simple menu on from the beginning.
        module.rec.UserUiSettings.simplePopup = true;
        module.rec.UserUiSettings.manageUsers = c.manageUsers;
        kernel->settings.simplePopup = true;
        Start();
        EXPECT_EQ(frame->TreeGrid()->PopupMenuLayout(), TPopupMenuLayout::pmlCustom);
        Select(20);
        QStringList texts;
        for (QAction* a : frame->BuildContextMenu()->actions())
            if (!a->isSeparator() && a->isVisible()) texts << a->text();
        EXPECT_EQ(texts, c.items) << c.manageUsers;
    }
    // A disabled delete is hidden with the simple menu.
    tree->nodes[20].mask = kAccessRename;
    frame->GetCurrentNode()->Refresh(false);
    // The frame left by the loop is the one of the last case, where managing users put the delete
    // item into the menu. The node's new mask lacks the delete right, and it is UpdateActions that
    // turns this into a hidden action.
    frame->UpdateActions();
    EXPECT_FALSE(frame->Action("action_Delete")->isVisible());
}

TEST_F(TreeFrameTest, AccessEntriesComeWithTheFullPathAndBadOnesKeepTheNodesOwn) {
    auto entries = [](double user) {
        // An entry takes 16 bytes: the user's id as a double in bytes 0 to 7, the allowed mask in
        // bytes 8 to 11, and the last four left at zero.
        std::vector<uint8_t> bytes(16);
        const uint32_t allowed = 1;
        std::memcpy(bytes.data(), &user, 8);
        std::memcpy(bytes.data() + 8, &allowed, 4);
        return bytes;
    };
    // Two different users tell the sources apart: 7 is in the node's own record, 9 in the answer
    // that covers the whole path. After the selection the frame must hold the second.
    tree->acl[2] = entries(7);
    tree->pathAcl[2] = entries(9);
    Start();
    Select(2);
    ASSERT_EQ(frame->GetCurrentNode()->AclEntrys.size(), 1u);
    EXPECT_EQ(frame->GetCurrentNode()->AclEntrys[0].user_id, 9);
    // 20 bytes: the server's fault; the entries of the node's own record stay and the selection
    // goes on.
    tree->pathAcl[2] = std::vector<uint8_t>(20, 0);
    // Node 2 is already current, and selecting it again would be no change. Going to node 1 and
    // back makes the frame ask for the entries once more.
    Select(1);
    Select(2);
    EXPECT_EQ(Current(), 2);
    ASSERT_EQ(frame->GetCurrentNode()->AclEntrys.size(), 1u);
    EXPECT_EQ(frame->GetCurrentNode()->AclEntrys[0].user_id, 7);
}

TEST_F(TreeFrameTest, UpdateActionsFollowsMaskAndPermissions) {
    struct Case {
        uint32_t mask;
        bool rename, del, property, exportNode, import;
    } cases[] = {
        {0, false, false, false, false, false},
        {kAccessRename, true, false, true, false, false},
        {kAccessDelete | kAccessExport, false, true, false, true, false},
        {kAccessImport, false, false, false, false, true},
    };
    Start();
    for (const Case& c : cases) {
        tree->nodes[20].mask = c.mask;
        frame->ShowNode(20, false);
        // The order matters: the mask is changed in the tree, the refresh copies it to the frame's
        // node, and only then can UpdateActions work from it. The node is the same in every case,
        // so without the refresh the previous mask would still be in force.
        frame->GetCurrentNode()->Refresh(false);
        frame->UpdateActions();
        EXPECT_EQ(frame->Action("action_Rename")->isEnabled(), c.rename) << c.mask;
        EXPECT_EQ(frame->Action("action_Delete")->isEnabled(), c.del) << c.mask;
        EXPECT_EQ(frame->Action("action_Cut")->isEnabled(), c.del) << c.mask;
        EXPECT_EQ(frame->Action("action_Property")->isEnabled(), c.property) << c.mask;
        EXPECT_EQ(frame->Action("action_ExportNode")->isEnabled(), c.exportNode) << c.mask;
        EXPECT_EQ(frame->Action("action_ImportNode")->isEnabled(), c.import) << c.mask;
        // Copy stays enabled in every row, even with a mask of 0.
        EXPECT_TRUE(frame->Action("action_Copy")->isEnabled());
    }
}

// A command the node's rights refuse is disabled with the reason as its hint, in the menus too,
// and its key says the reason instead of doing nothing; an allowed one keeps its caption as hint.
TEST_F(TreeFrameTest, ARefusedCommandSaysWhyInItsHintAndOnItsKey) {
    // Each row ties together the action, the command number by which its menu item is found, the
    // key, and the one right that is taken away. Cut shares its right and its wording with Delete,
    // and Paste shares both with NewFolder.
    const struct {
        const char* action;
        int command;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        uint32_t right;
        const char* reason;
    } rows[] = {
        {"action_Rename", tree_cmd::Rename, Qt::Key_F2, Qt::NoModifier, kAccessRename,
         "Нет права переименовать узел «level 2»"},
        {"action_Delete", tree_cmd::Delete, Qt::Key_Delete, Qt::ControlModifier, kAccessDelete,
         "Нет права удалить узел «level 2»"},
        {"action_Cut", tree_cmd::Cut, Qt::Key_X, Qt::ControlModifier, kAccessDelete, "Нет права удалить узел «level 2»"},
        {"action_NewFolder", tree_cmd::NewFolder, Qt::Key_Insert, Qt::AltModifier, kAccessInsert,
         "Нет права добавлять узлы в «level 2»"},
        {"action_Paste", tree_cmd::Paste, Qt::Key_V, Qt::ControlModifier, kAccessInsert,
         "Нет права добавлять узлы в «level 2»"},
        {"action_Property", tree_cmd::Property, Qt::Key_Return, Qt::AltModifier, kAccessProperties,
         "Нет права изменять свойства узла «level 2»"},
    };
    Start();
    std::vector<QString> errors;
    frame->ShowError = [&](const QString& text) { errors.push_back(text); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        for (const bool allowed : {false, true}) {
            // Every right but the tested one is left in place, so the refusal can only come from
            // that bit. The refused pass runs first, so the allowed pass also shows that the
            // reason is replaced by the caption again.
            tree->nodes[2].mask = allowed ? kAll : kAll & ~row.right;
            Select(2);
            frame->GetCurrentNode()->Refresh(false);
            frame->UpdateActions();
            QAction* action = frame->Action(row.action);
            const QString reason = QString::fromUtf8(row.reason);
            EXPECT_EQ(action->toolTip(), allowed ? action->text() : reason);
            // The context menu's item carries the same hint.
            QMenu* menu = frame->BuildContextMenu();
            for (QAction* item : menu->actions()) {
                // Menu items are matched by the number in their "command" property, since their
                // captions also carry the shortcut text.
                if (item->property("command").toInt() != row.command) continue;
                // Only the refused state is checked on the item; the allowed pass makes no
                // statement about whether it is enabled.
                if (!allowed) {
                    EXPECT_FALSE(item->isEnabled());
                }
                EXPECT_EQ(item->toolTip(), action->toolTip());
                // Qt does not show the tooltips of menu actions unless the menu is told to, so the
                // hint alone would stay invisible.
                EXPECT_TRUE(menu->toolTipsVisible());
            }
            // The key is pressed only in the refused pass. In the allowed one it would carry out
            // the command and change the tree for the rows that follow.
            if (allowed) continue;
            errors.clear();
            operations.clear();
            QTest::keyClick(frame->TreeGrid(), row.key, row.mods);
            EXPECT_EQ(errors, std::vector<QString>{reason}) << "the key says why";
            EXPECT_TRUE(operations.empty()) << "and does nothing else";
            // This matters for the F2 row, where a refused rename must not leave an open editor
            // behind.
            EXPECT_FALSE(frame->TreeGrid()->EditorMode());
        }
    }
}

}  // namespace
}  // namespace kiv::test
