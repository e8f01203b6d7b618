// The user-interface manager over small ini fixtures, offscreen: toolbars built on the four sides and
// refused for floating, the [window] section errors, broken buttons, doubled registrations, the
// stored metrics (round trip into a new window, damaged topics, the hidden, "debug" and size
// rules), the placeholder, the toolbars menu, the window list and the states between windows.
#include "kiv/mainwindow/window/UIManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/tools/TempLog.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/gui/forms/CommandEvent.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/gui/forms/Screen.h"

namespace kiv {
namespace {

// The metabase's commands and module actions as the lookups give them.
bool TestCommand(IKivoraKernel*, std::string_view name, TUICommand& command) {
    // The ids come back in Window::commands: triggering save records 7, print 8 and preview 9.
    struct Row {
        const char* name;
        int32_t id;
        const char* title;
    };
    static const Row rows[] = {{"save", 7, "Сохранить"}, {"print", 8, "Печать"}, {"preview", 9, "Просмотр"}};
    for (const Row& row : rows) {
        // Letter case does not matter. A name outside the table gives false and leaves command
        // untouched, which is how "missing" becomes a broken button.
        if (CompareIgnoringCase(name, row.name) != 0) continue;
        // The second field is the module name, empty for a plain command. The hint is built from
        // the title, so save gets "Подсказка Сохранить", the tooltip checked below.
        command = TUICommand{row.id, {}, row.title, std::string("Подсказка ") + row.title, -1};
        return true;
    }
    return false;
}

// Both actions belong to module "reports", the key under which SetUp puts the recording double
// into the kernel. Action 42 is there to be invoked; action 1 is there for its disabled state.
bool TestModuleAction(IKivoraKernel*, std::string_view name, TUICommand& action) {
    if (CompareIgnoringCase(name, "report") == 0) {
        action = TUICommand{42, "reports", "Отчёт", "", -1};
        return true;
    }
    if (CompareIgnoringCase(name, "browse") == 0) {
        action = TUICommand{1, "reports", "Обзор", "", -1};
        return true;
    }
    return false;
}

// Stands for a module that runs actions: it keeps the ids in the order they were invoked, so a
// test can tell both that a button reached the module and with which number.
class ModuleActionDouble : public TImplements<TInterfacedObject, IModuleAction> {
public:
    void Invoke(int32_t action) noexcept override { invoked.push_back(action); }
    std::vector<int32_t> invoked;
};

// Answers a request for a debug item with an action whose text is the requested name, so the
// window list test can read the names straight from the menu. The action belongs to the owner
// passed in.
class DebugItemsDouble : public TImplements<TInterfacedObject, IDebugMenuItemProvider> {
public:
    QObject* CreateDebugMenuItem(const std::string& name, QObject* owner) override {
        return new QAction(QString::fromStdString(name), owner);
    }
};

// A window with a toolbar dock on each side it is given; it records the commands sent to it.
class Window : public QWidget {
public:
    explicit Window(std::initializer_list<TToolDockSide> sides = {tdsTop, tdsBottom, tdsLeft, tdsRight}) {
        // The object name shows up in the log: a button that cannot be built is reported as
        // "QWidget(w).missing".
        setObjectName("w");
        // The side itself is the index into docks. Sides left out keep a null entry, and an empty
        // list gives a window with no docks at all.
        for (TToolDockSide side : sides) docks[side] = new TToolDock(side, this);
    }
    TToolDock* docks[4] = {};
    std::vector<int32_t> commands;

protected:
    // Command events are consumed here and everything else goes on to QWidget. Comparing the type
    // first is what makes the static_cast valid.
    bool event(QEvent* e) override {
        if (e->type() == TCommandEvent::Type()) {
            commands.push_back(static_cast<TCommandEvent*>(e)->Command());
            return true;
        }
        return QWidget::event(e);
    }
};

// Builds stored metrics in the form the manager reads: an optional item with tag 5 for the
// options, then for a toolbar its name under tag 1 followed by its placement under tag 4. The name
// has to come first, since a placement with no name before it is reported as an error.
std::vector<uint8_t> Metrics(const std::vector<std::pair<std::string, TMetrixData>>& toolbars,
                             bool withOptions = true) {
    TMemoryTaggedWriter writer;
    if (withOptions) {
        // Loading a zero first word turns the button captions off and makes the toolbars visible,
        // as the test on the options item shows.
        const uint32_t options[2] = {0, 24};
        writer.PutRaw(5, options, sizeof options);
    }
    for (const auto& [name, data] : toolbars) {
        writer.PutAnsi(1, std::string_view(name));
        // The placement is stored as the raw bytes of TMetrixData, so the size and field order of
        // that struct are part of the stored format.
        writer.PutRaw(4, &data, sizeof data);
    }
    return writer.ToByteArray();
}

class UIManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        folder_ = log_.Dir() + "Modules/";
        std::filesystem::create_directories(folder_);
        SetLogFileName(log_.Dir() + "client.log");
        // The lookups and the log file name are set through free functions rather than on the
        // manager, so TearDown clears both for the next test.
        SetUILookups({&TestCommand, &TestModuleAction});
        kernel_->modules["reports"] = ComPtr<IUnknown>(static_cast<IModuleAction*>(reports_.Get()));
    }
    void TearDown() override {
        SetUILookups({});
        SetLogFileName({});
    }

    // Writes the ini file and loads the folder into the kernel.
    void Ini(const std::string& text, const std::string& file = "ui.ini") {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the loader reads the folder. A second call with the same file name replaces the earlier
        // text, which the tests that loop over cases rely on.
        std::ofstream(folder_ + file) << text;
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder_);
        kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
    }
    std::unique_ptr<TUIManager> Manager(QWidget& window) {
        return TUIManager::NewManager(nullptr, kernel_.Get(), &window);
    }
    std::string Log() const { return test::TempLog::Read(log_.Dir() + "client.log"); }
    // The log grows during a test, so a line written by an earlier step still matches. A test that
    // expects the same line from several cases has to remove the file in between.
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    std::string File(const std::string& name) const { return folder_ + name; }

    test::TempLog log_;
    std::string folder_;
    ComPtr<test::TKernelDouble> kernel_ = test::MakeKernelDouble();
    ComPtr<ModuleActionDouble> reports_{new ModuleActionDouble};
};

// Gives null both for a name with no toolbar behind it and for a registered widget that is not a
// QToolBar, such as a dock panel.
QToolBar* Bar(TUIManager& manager, const std::string& name) {
    return qobject_cast<QToolBar*>(manager.GetToolbarByName(name));
}

TEST_F(UIManager, IniToolbarsStandOnTheirSidesAndNeverFloat) {
    // One fixture covers several rules: two toolbars share the top side, f asks to float,
    // unknown_key is a key the section does not know, and l lists toolbar_float among its allowed
    // places.
    Ini("[window]\nname = main\ntoolbar_top = t1, t2\ntoolbar_bottom = b\ntoolbar_left = l\n"
        "toolbar_right = r\ntoolbar_float = f\nunknown_key = t1\n"
        "[toolbar]\nname = t1\ntitle = Первая\nbutton = save, missing\nseparator\naction = report\n"
        "[toolbar]\nname = t2\ndrop_down_button = print, preview, save\nfull_size\n"
        "[toolbar]\nname = b\ninvisible\n"
        "[toolbar]\nname = l\ndockable_to = toolbar_left, toolbar_float\n"
        "[toolbar]\nname = r\n"
        "[toolbar]\nname = f\n");
    Window window;
    auto manager = Manager(window);
    // The toolbars are built by this call, from the [window] section with the given name. Null
    // means no form actions, and the empty braces mean no stored metrics, so the layout comes from
    // the ini file alone.
    manager->SetToolbarsMetrics("main", nullptr, {});

    struct Case {
        const char* name;
        TToolDockSide side;
        int row;
        int position;
    };
    // An empty dock takes them in row 1.
    for (const Case& c : {Case{"t1", tdsTop, 1, 0}, Case{"t2", tdsTop, 1, 1}, Case{"b", tdsBottom, 1, 0},
                          Case{"l", tdsLeft, 1, 0}, Case{"r", tdsRight, 1, 0}}) {
        SCOPED_TRACE(c.name);
        QToolBar* bar = Bar(*manager, c.name);
        ASSERT_TRUE(bar);
        // The position counts within the row: t1 and t2 both stand in row 1 of the top dock, at
        // positions 0 and 1 in the order toolbar_top lists them.
        EXPECT_EQ(TToolDock::CurrentDock(bar), window.docks[c.side]);
        EXPECT_EQ(window.docks[c.side]->RowOf(bar), c.row);
        EXPECT_EQ(window.docks[c.side]->PositionOf(bar), c.position);
        EXPECT_FALSE(bar->isFloatable()) << "toolbars of the sections cannot float";
    }
    EXPECT_EQ(Bar(*manager, "l")->orientation(), Qt::Vertical);
    EXPECT_EQ(Bar(*manager, "l")->allowedAreas(), Qt::LeftToolBarArea) << "only the four sides count";
    EXPECT_TRUE(Bar(*manager, "b")->isHidden());
    EXPECT_TRUE(TToolDock::IsFullSize(Bar(*manager, "t2")));
    EXPECT_EQ(Bar(*manager, "t1")->windowTitle(), QStringLiteral("Первая"));
    EXPECT_EQ(manager->GetToolbarByName("f"), nullptr);
    // The message names the toolbar, the refused position and the ini file, with a CR LF between
    // its two sentences, so the whole text is compared.
    EXPECT_TRUE(
        Logged("Toolbar(s) \"f\" невозможно разместить в позиции \"toolbar_float\"\r\nОшибка обнаружена в файле \"" +
               File("ui.ini") + "\"."));

    // t1: the command button, the broken one, a separator, the module action.
    const QList<QAction*> items = Bar(*manager, "t1")->actions();
    // "save, missing" gives two items, the separator a third and the report action the fourth; a
    // button that cannot be resolved still takes its place.
    ASSERT_EQ(items.size(), 4);
    auto* save = dynamic_cast<TUIItem*>(items[0]);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->Command, 7);
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Подсказка Сохранить"));
    save->trigger();
    // The command is already recorded when trigger returns, with no event loop run in between, so
    // it has to be delivered at once and not queued.
    EXPECT_EQ(window.commands, std::vector<int32_t>{7});
    EXPECT_EQ(items[1]->text(), QStringLiteral("missing")) << "a caption of its name";
    // Window has no Q_OBJECT macro, so its meta-object reports the class as QWidget; the name in
    // brackets is the object name.
    EXPECT_TRUE(Logged("broken toolbar button: QWidget(w).missing"));
    EXPECT_FALSE(Logged("broken toolbar button: QWidget(w).save"));
    EXPECT_TRUE(items[2]->isSeparator());
    auto* report = dynamic_cast<TUIItem*>(items[3]);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Module, "reports");
    report->trigger();
    EXPECT_EQ(reports_->invoked, std::vector<int32_t>{42});

    // t2: three names make one split button; its drop-down part sends the second command.
    const QList<QAction*> splits = Bar(*manager, "t2")->actions();
    ASSERT_EQ(splits.size(), 1);
    auto* split = dynamic_cast<TUISubmenuItem*>(splits[0]);
    ASSERT_TRUE(split && split->menu());
    // Of "print, preview, save" the first name gives the button's own command, 8, and the second
    // the drop-down command, 9.
    EXPECT_EQ(split->Command, 8);
    EXPECT_EQ(split->DropDownCommand, 9);
    auto* button = qobject_cast<QToolButton*>(Bar(*manager, "t2")->widgetForAction(split));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    window.commands.clear();
    // Emitting aboutToShow stands for pressing the arrow part, and trigger for pressing the button
    // itself. The arrow comes first, hence the order 9, 8.
    emit split->menu()->aboutToShow();
    split->trigger();
    EXPECT_EQ(window.commands, (std::vector<int32_t>{9, 8}));
}

TEST_F(UIManager, FormActionsNamedAfterTheButtonsRunThem) {
    Ini("[window]\nname = main\ntoolbar_top = t\n"
        "[toolbar]\nname = t\nbutton = save\naction = browse\ndrop_down_button = print, other\n");
    QAction save(QStringLiteral("Сохранить всё")), other;
    // A form action is matched to a button by the prefix "action_" and the button's name, letter
    // case aside: "Action_Save" serves save, and "action_other" serves other, a name the command
    // lookup does not know.
    save.setObjectName("Action_Save");
    other.setObjectName("action_other");
    int saved = 0, others = 0;
    QObject::connect(&save, &QAction::triggered, [&] { ++saved; });
    QObject::connect(&other, &QAction::triggered, [&] { ++others; });
    const std::vector<QAction*> actions{&save, &other};
    Window window;
    auto manager = Manager(window);
    manager->SetToolbarsMetrics("main", &actions, {});
    const QList<QAction*> items = Bar(*manager, "t")->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Сохранить всё")) << "the action's own caption first";
    items[0]->trigger();
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(window.commands.empty()) << "a bound button runs its action, not the command";
    save.setEnabled(false);
    EXPECT_FALSE(items[0]->isEnabled()) << "it follows its action";
    // Module action 1 is disabled while the metabase offers no enabled tree browser.
    EXPECT_FALSE(items[1]->isEnabled());
    auto* split = dynamic_cast<TUISubmenuItem*>(items[2]);
    ASSERT_TRUE(split);
    // The two halves of a split button are resolved separately: the main part comes from the
    // command print, while the arrow part is bound to a form action.
    EXPECT_EQ(split->DropDownAction, &other);
    emit split->menu()->aboutToShow();
    // Opening the drop-down runs the bound action once, in the place where an unbound one would
    // send its command.
    EXPECT_EQ(others, 1);
}

TEST_F(UIManager, RowsFollowTheToolbarsTheTopDockHolds) {
    struct Case {
        int held;
        int row;
    };
    // The ini toolbars go to row 1 while the top dock holds none or one, and to row 0 when it
    // already holds two.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(c.held);
        Ini("[window]\nname = main\ntoolbar_top = a, b\n[toolbar]\nname = a\n[toolbar]\nname = b\n");
        Window window;
        // Declared after window, so these toolbars are destroyed before it.
        std::vector<std::unique_ptr<QToolBar>> own;
        for (int i = 0; i < c.held; ++i) {
            own.push_back(std::make_unique<QToolBar>());
            // The toolbars already held stand side by side in row 0, at positions 0 and 1, and
            // must be there before the manager builds its own.
            window.docks[tdsTop]->Insert(own.back().get(), 0, i);
        }
        auto manager = Manager(window);
        manager->SetToolbarsMetrics("main", nullptr, {});
        EXPECT_EQ(window.docks[tdsTop]->RowOf(Bar(*manager, "a")), c.row);
        // Whichever row is chosen, b follows directly after a, in the order of the toolbar_top
        // list.
        EXPECT_EQ(window.docks[tdsTop]->PositionOf(Bar(*manager, "b")),
                  window.docks[tdsTop]->PositionOf(Bar(*manager, "a")) + 1);
        manager.reset();
    }
}

TEST_F(UIManager, AMissingOrDoubledWindowSectionBuildsNothing) {
    struct Case {
        const char* name;
        std::string ini;
        std::string line;
    };
    // The second case repeats the section as "MAIN", so a doubled section is found regardless of
    // letter case. The two messages differ, so the line left in the log by the first case cannot
    // satisfy the second.
    const Case cases[] = {
        {"missing", "[window]\nname = other\ntoolbar_top = a\n[toolbar]\nname = a\n",
         "Секция [window] \"main\" не обнаружена в ini-файлах"},
        {"doubled",
         "[window]\nname = main\ntoolbar_top = a\n[window]\nname = MAIN\ntoolbar_top = a\n[toolbar]\nname = a\n",
         "Более одной секции [window] \"main\" в ini-файлах"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ini(c.ini);
        Window window;
        auto manager = Manager(window);
        // Either error is logged and the call returns normally, leaving the docks empty although
        // [toolbar] a itself is well formed.
        manager->SetToolbarsMetrics("main", nullptr, {});
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(manager->GetToolbarByName("a"), nullptr);
        EXPECT_EQ(window.docks[tdsTop]->ToolbarCount(), 0);
    }
}

TEST_F(UIManager, ANameRegisteredTwiceIsRefused) {
    // Listing a on two sides makes the manager register the same name twice while it builds the
    // window.
    Ini("[window]\nname = main\ntoolbar_top = a\ntoolbar_bottom = a\n[toolbar]\nname = a\n");
    Window window;
    auto manager = Manager(window);
    manager->SetToolbarsMetrics("main", nullptr, {});
    EXPECT_TRUE(Logged("ToolPanel под именем \"a\" уже зарегистрирована ранее (Файл \"" + File("ui.ini") + "\")"));
    // The sum is checked and not one side, so the test does not depend on which of the two
    // positions is kept.
    EXPECT_EQ(window.docks[tdsTop]->ToolbarCount() + window.docks[tdsBottom]->ToolbarCount(), 1)
        << "the refused toolbar is freed";

    QToolBar mine;
    try {
        // A clash inside the ini file is logged with the file name, but one made by calling code
        // is thrown, and its message has no file part.
        manager->RegisterToolbar("A", &mine, true);
        ADD_FAILURE() << "a name registered before, letter case aside";
    } catch (const EInvalidRegisteringToolbar& e) {
        EXPECT_EQ(e.Message(), "ToolPanel под именем \"A\" уже зарегистрирована ранее");
    }
    // Given back, the name is free again and its descriptor stays.
    QToolBar* a = Bar(*manager, "a");
    // Giving a toolbar back clears the widget but keeps its descriptor. Registering "a" again
    // fills that same descriptor, so the count stays at 1 and does not become 2.
    manager->UnRegisterToolbar(a);
    EXPECT_EQ(manager->GetToolbarByName("a"), nullptr);
    ASSERT_EQ(manager->Toolbars().size(), 1u);
    manager->RegisterToolbar("a", &mine, true);
    EXPECT_EQ(manager->GetToolbarByName("a"), &mine);
    EXPECT_EQ(manager->Toolbars().size(), 1u);
}

TEST_F(UIManager, StoredMetricsPlaceTheToolbarsOfANewWindowAlike) {
    Ini("[window]\nname = main\ntoolbar_top = a, b\n[toolbar]\nname = a\nbutton = save\n[toolbar]\nname = b\n");
    // Declared outside the block because these bytes alone pass from the first window to the
    // second; the first window and its manager are gone by then.
    std::vector<uint8_t> stored;
    const QPoint floatAt(150, 140);
    {
        Window window;
        window.resize(600, 400);
        window.show();
        auto manager = Manager(window);
        manager->SetToolbarsMetrics("main", nullptr, {});
        auto* own = new QToolBar(&window);
        own->setWindowTitle("Своя");
        manager->RegisterToolbar("own", own, false);
        // Both toolbars start at the top as the ini file says. Moving b to the bottom and a to the
        // left makes the stored layout differ from the default one, so the second window cannot
        // pass by simply following the ini file.
        window.docks[tdsBottom]->Insert(Bar(*manager, "b"), 0, 0);
        window.docks[tdsLeft]->Insert(Bar(*manager, "a"), 0, 0);
        Bar(*manager, "b")->hide();
        // Floated by the user: a tool window of the form's window.
        own->setParent(&window, Qt::Tool);
        own->move(floatAt);
        own->show();
        // The caption setting travels in the same bytes as the placements, so it must be set
        // before they are read.
        manager->SetShowText(true);
        stored = manager->GetToolbarsMetrics();
    }
    Window window;
    window.resize(600, 400);
    window.show();
    auto manager = Manager(window);
    // With stored metrics given, they win over the side named in the [window] section.
    manager->SetToolbarsMetrics("main", nullptr, stored);
    auto* own = new QToolBar(&window);
    // The new toolbar has not been put in a dock or floated; registering it under the stored name
    // applies the placement that was kept for it.
    manager->RegisterToolbar("own", own, false);
    EXPECT_EQ(TToolDock::CurrentDock(Bar(*manager, "a")), window.docks[tdsLeft]);
    EXPECT_EQ(TToolDock::CurrentDock(Bar(*manager, "b")), window.docks[tdsBottom]);
    EXPECT_TRUE(Bar(*manager, "b")->isHidden()) << "hidden, registered with manage";
    for (const TToolbarDescriptor& descriptor : manager->Toolbars()) {
        SCOPED_TRACE(descriptor.Name);
        ASSERT_TRUE(descriptor.MenuItem);
        // a and own are marked and b is not: the mark has to reflect the state restored from the
        // metrics, without the user having touched the menu.
        EXPECT_EQ(descriptor.MenuItem->isChecked(), descriptor.Name != "b") << "the toolbars menu says so";
    }
    EXPECT_TRUE(own->isWindow());
    EXPECT_EQ(own->pos(), floatAt);
    EXPECT_TRUE(manager->ShowText());
    EXPECT_EQ(Bar(*manager, "a")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The comparison is byte for byte, so restoring a layout and reading it back must not shift a
    // coordinate, reorder the toolbars or change an option.
    EXPECT_EQ(manager->GetToolbarsMetrics(), stored) << "nothing moved, nothing changed";
}

TEST_F(UIManager, AWindowClosedBeforeItsManagerLeavesItsMetrics) {
    Ini("[window]\nname = main\ntoolbar_bottom = a\n[toolbar]\nname = a\n");
    // Held by pointer so that the window can be destroyed while its manager is still alive, the
    // reverse of the order in the other tests.
    auto window = std::make_unique<Window>();
    window->show();
    auto manager = Manager(*window);
    manager->SetToolbarsMetrics("main", nullptr, {});
    QMenu list;
    manager->RegisterSubMenu(0, &list);
    // Reading the metrics while the window lives also gives the manager a last known placement to
    // return afterwards.
    const std::vector<uint8_t> before = manager->GetToolbarsMetrics();
    window.reset();
    EXPECT_EQ(manager->Form(), nullptr);
    EXPECT_EQ(manager->GetToolbarByName("a"), nullptr) << "its toolbar went with the window";
    EXPECT_EQ(manager->GetToolbarsMetrics(), before) << "the last placement read stays";
    // Nothing is checked after this line: opening the window list with no form left just has to
    // get through without touching the destroyed window.
    emit list.aboutToShow();
}

TEST_F(UIManager, StoredPlacementRules) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case {
        const char* name;
        TMetrixData stored;
        bool manage;
        bool hidden;
        bool isNew;
        int width;
    };
    // In a placement the first number holds the options, where 1 means hidden and 2 floating. The
    // second is the side, then come width and height, and the sixth and seventh are the left and
    // top of a floating toolbar. A width of 3000 is cut to half the screen, so 960 on a screen
    // 1920 wide, and a negative one becomes 0.
    const Case cases[] = {
        {"hidden with manage", {1, 0, 100, 30, 0, 0, 0, 0, 0}, true, true, false, 100},
        {"hidden without manage", {1, 0, 100, 30, 0, 0, 0, 0, 0}, false, false, false, 100},
        {"debug", {0, 0, 100, 30, 0, 0, 0, 0, 0}, false, true, false, 100},
        {"too wide", {0, 0, 3000, 30, 0, 0, 0, 0, 0}, false, false, false, screen.width() / 2},
        {"a negative size", {0, 0, INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MIN, 0, 0}, false, false, false, 0},
        {"floating off the desktop", {2, 0, 100, 30, 0, desktop.right() + 500, 10, 0, 0}, false, false, true, 100},
        {"floating below the desktop", {2, 0, 100, 30, 0, 10, desktop.bottom() + 500, 0, 0}, false, false, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        auto manager = Manager(window);
        // The name "debug" is a rule of its own: that toolbar starts hidden although its stored
        // options are 0 and it is registered without manage.
        const std::string name = std::string(c.name) == "debug" ? "debug" : "tb";
        // An empty window name lets the metrics be loaded with no ini section behind them, which
        // is why this test writes no ini file.
        manager->SetToolbarsMetrics({}, nullptr, Metrics({{name, c.stored}}));
        QToolBar bar;
        // The bar gets a dock before it is registered, so it has a place to stay when the stored
        // one is not applied.
        window.docks[tdsTop]->Insert(&bar, 0, 0);
        manager->RegisterToolbar(name, &bar, c.manage);
        ASSERT_EQ(manager->Toolbars().size(), 1u);
        EXPECT_EQ(bar.isHidden(), c.hidden);
        // A floating placement to the right of the desktop is dropped and the toolbar counts as
        // new, while one below the desktop is kept and corrected.
        EXPECT_EQ(manager->Toolbars()[0].New, c.isNew);
        if (!c.isNew) {
            EXPECT_EQ(manager->Toolbars()[0].MetrixData.Width, c.width);
        }
        if ((c.stored.Options & 2) && !c.isNew) {
            EXPECT_TRUE(bar.isWindow());
            // The left edge stays at 10 and the top is moved so that the full height of 30 fits:
            // on a desktop from 0 to 1080 high, the stored top of 1579 becomes 1050.
            EXPECT_EQ(bar.pos(), QPoint(10, desktop.top() + desktop.height() - 30)) << "pulled back inside";
        }
        // bar is a local declared after the manager and so is destroyed first; it is given back
        // while it still exists.
        manager->UnRegisterToolbar(&bar);
    }
}

TEST_F(UIManager, DamagedMetricsAreNamedAndLeaveTheDefaultLayout) {
    const TMetrixData bottom{0, 1, 100, 30, 0, 0, 0, 0, 0};
    std::vector<uint8_t> whole = Metrics({{"a", bottom}});
    // The placement is the last item written, so dropping five bytes cuts into it and leaves the
    // name before it whole.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 5);
    TMemoryTaggedWriter shortItem;
    shortItem.PutAnsi(1, std::string_view("a"));
    // Writes the first 20 bytes of the struct: the item itself is well formed, but too short to be
    // a placement.
    shortItem.PutRaw(4, &bottom, 20);
    // "x" is followed by another name instead of a placement. That is reported with mark (1), and
    // reading goes on, so the placement of "a" after it is still used.
    TMemoryTaggedWriter twoNames;
    twoNames.PutAnsi(1, std::string_view("x"));
    twoNames.PutAnsi(1, std::string_view("a"));
    twoNames.PutRaw(4, &bottom, sizeof bottom);
    TMemoryTaggedWriter orphan;
    orphan.PutRaw(4, &bottom, sizeof bottom);
    struct Case {
        const char* name;
        std::vector<uint8_t> metrics;
        const char* line;
        bool placed;
    };
    const Case cases[] = {
        {"cut", cut, "SetToolbarsMetrix (2): какие-то ошибки в описании метриксов", false},
        {"short placement", shortItem.ToByteArray(), "SetToolbarsMetrix (2): какие-то ошибки в описании метриксов",
         false},
        {"a name without placement", twoNames.ToByteArray(),
         "SetToolbarsMetrix (1): какие-то ошибки в описании метриксов", true},
        {"a placement without name", orphan.ToByteArray(),
         "SetToolbarsMetrix (2): какие-то ошибки в описании метриксов", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three of the cases expect the same line, so the log is emptied for each case; otherwise
        // the first would satisfy the others.
        std::filesystem::remove(log_.Dir() + "client.log");
        Window window;
        auto manager = Manager(window);
        manager->SetToolbarsMetrics({}, nullptr, c.metrics);
        EXPECT_TRUE(Logged(c.line)) << Log();
        QToolBar bar;
        window.docks[tdsTop]->Insert(&bar, 0, 0);
        manager->RegisterToolbar("a", &bar, true);
        // The stored side is the bottom and the bar was inserted at the top, so its dock tells
        // whether the placement for "a" was accepted.
        EXPECT_EQ(TToolDock::CurrentDock(&bar), window.docks[c.placed ? tdsBottom : tdsTop]);
        manager->UnRegisterToolbar(&bar);
    }
}

TEST_F(UIManager, MetricsWithoutTheOptionsItemKeepTheManagersSettings) {
    Window window;
    auto manager = Manager(window);
    // Both settings are moved away from what the options item built by Metrics would give, so the
    // first load shows they are kept and the second that they are replaced.
    manager->SetShowText(true);
    manager->SetVisible(false);
    manager->SetToolbarsMetrics({}, nullptr, Metrics({{"a", {}}}, false));
    EXPECT_TRUE(manager->ShowText());
    EXPECT_FALSE(manager->IsVisible());
    EXPECT_TRUE(window.docks[tdsTop]->isHidden()) << "the docks follow the manager's visibility";
    // Same toolbar data, now with the options item: captions go off, and the manager and its docks
    // become visible again.
    manager->SetToolbarsMetrics({}, nullptr, Metrics({{"a", {}}}, true));
    EXPECT_FALSE(manager->ShowText());
    EXPECT_TRUE(manager->IsVisible());
    EXPECT_FALSE(window.docks[tdsTop]->isHidden());
}

TEST_F(UIManager, TheLastToolbarHiddenLeavesThePlaceholderOrCannotBeHidden) {
    {
        Window window;
        window.show();
        auto manager = Manager(window);
        QToolBar a, b;
        window.docks[tdsLeft]->Insert(&a, 0, 0);
        window.docks[tdsTop]->Insert(&b, 0, 0);
        manager->RegisterToolbar("a", &a, true);
        manager->RegisterToolbar("b", &b, true);
        b.hide();
        // While a is still visible the placeholder may either not exist yet or exist hidden; both
        // are accepted.
        EXPECT_FALSE(manager->FictiveToolbar() && !manager->FictiveToolbar()->isHidden());
        a.hide();
        // Hiding the last visible toolbar brings up the placeholder, which keeps a spot on the
        // window from which the toolbars menu can be reached.
        ASSERT_TRUE(manager->FictiveToolbar());
        EXPECT_FALSE(manager->FictiveToolbar()->isHidden());
        EXPECT_EQ(TToolDock::CurrentDock(manager->FictiveToolbar()), window.docks[tdsLeft]) << "where a was";
        EXPECT_FALSE(manager->FictiveToolbar()->isEnabled());
        b.show();
        // As soon as a real toolbar is back the placeholder hides; it is kept, not destroyed.
        EXPECT_TRUE(manager->FictiveToolbar()->isHidden());
        manager->UnRegisterToolbar(&a);
        manager->UnRegisterToolbar(&b);
    }
    // With an empty list of sides the window has no dock where a placeholder could stand.
    Window bare({});
    bare.show();
    auto manager = Manager(bare);
    QToolBar a(&bare);
    a.show();
    manager->RegisterToolbar("a", &a, true);
    a.hide();
    // The manager answers the hide by showing the toolbar again, and has done so by the time hide
    // returns.
    EXPECT_FALSE(a.isHidden()) << "no dock could keep the toolbars menu reachable";
    manager->UnRegisterToolbar(&a);
}

// The toolbars menu has no parent, so it is a window of its own; its manager frees it, and the
// program's end, which frees the windows nobody owns, must leave it (the manager would free it
// a second time).
TEST_F(UIManager, TheToolbarsMenuIsAWindowThatItsManagerOwns) {
    Window window;
    auto manager = Manager(window);
    QMenu* menu = manager->ToolbarsMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(menu));
    EXPECT_TRUE(IsWindowOwned(menu));
}

TEST_F(UIManager, TheToolbarsMenuShowsHidesCaptionsAndCustomises) {
    Window window;
    auto manager = Manager(window);
    QToolBar a, b;
    a.setWindowTitle("Первая");
    b.setWindowTitle("Вторая");
    window.docks[tdsTop]->Insert(&a, 0, 0);
    window.docks[tdsTop]->Insert(&b, 0, 1);
    manager->RegisterToolbar("a", &a, true);
    manager->RegisterToolbar("b", &b, true);
    QMenu* menu = manager->ToolbarsMenu();
    const QList<QAction*> items = menu->actions();
    // Two toolbars, the separator, the captions switch and the customisation item make five; the
    // toolbars come first, in the order of registration.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Первая"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Вторая"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Подписи к кнопкам"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Настройка..."));
    // The item is invisible, yet trigger on it below still opens the customisation, since Qt does
    // not ignore a trigger for invisibility alone.
    EXPECT_FALSE(items[4]->isVisible());
    EXPECT_TRUE(items[0]->isChecked());
    items[0]->trigger();
    EXPECT_TRUE(a.isHidden());
    b.hide();
    EXPECT_FALSE(items[1]->isChecked()) << "the mark follows the toolbar";
    b.show();
    EXPECT_TRUE(items[1]->isChecked());

    items[3]->trigger();
    EXPECT_TRUE(manager->ShowText());
    EXPECT_TRUE(items[3]->isChecked());
    EXPECT_EQ(b.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    items[3]->trigger();
    EXPECT_EQ(b.toolButtonStyle(), Qt::ToolButtonIconOnly);

    // The toolbars submenu of the window shows the same items, after the window's own.
    QMenu submenu;
    QAction* ownItem = submenu.addAction("своё");
    manager->RegisterSubMenu(1, &submenu);
    // Opening the submenu twice shows that the shared items are not added again: one own item and
    // five from the manager give 6 both times.
    for (int pass = 0; pass < 2; ++pass) {
        emit submenu.aboutToShow();
        ASSERT_EQ(submenu.actions().size(), 6);
        EXPECT_EQ(submenu.actions()[0], ownItem);
        // The pointers are compared, so the submenu holds the very actions of the toolbars menu,
        // and their marks cannot differ between the two.
        EXPECT_EQ(submenu.actions()[1], items[0]);
    }

    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        int shown = 0;
        // ShiftHeld replaces the keyboard state and ShowCustomization the modal run, so the test
        // needs no key press and does not block in a dialog. Both capture values of this pass and
        // are therefore set again in the next.
        manager->ShiftHeld = [shift] { return shift; };
        manager->ShowCustomization = [&](TTBCustomizationFrm& dialog) {
            ++shown;
            EXPECT_EQ(dialog.ShowThemesPanel, shift);
        };
        items[4]->trigger();
        EXPECT_EQ(shown, 1);
        // The dialog is still there after it has been shown; the manager keeps it.
        ASSERT_TRUE(manager->CustomizationForm());
    }
    manager->UnRegisterToolbar(&a);
    EXPECT_EQ(menu->actions().size(), 4) << "a toolbar given back leaves the menu";
    manager->UnRegisterToolbar(&b);
}

TEST_F(UIManager, TheWindowListNamesTheVisibleWindows) {
    Window window;
    window.setWindowTitle("Главное");
    window.show();
    QWidget longOne;
    // A caption of 60 characters is cut to 47 and three dots, 50 in total.
    const QString sixty = QString(60, QChar(u'я'));
    longOne.setWindowTitle(sixty);
    longOne.show();
    auto manager = Manager(window);
    QMenu list;
    QAction* ownItem = list.addAction("Упорядочить");
    manager->RegisterSubMenu(0, &list);
    for (int pass = 0; pass < 2; ++pass) {
        emit list.aboutToShow();
        QStringList captions;
        for (QAction* item : list.actions())
            if (dynamic_cast<TUIItem*>(item)) captions << item->text();
        EXPECT_TRUE(captions.contains(QStringLiteral("Главное"))) << captions.join(", ").toStdString();
        EXPECT_TRUE(captions.contains(sixty.left(47) + "...")) << captions.join(", ").toStdString();
        // removeDuplicates returns how many entries it dropped, so 0 means that the second opening
        // replaced the window items and did not add to them.
        EXPECT_EQ(captions.removeDuplicates(), 0) << "filled anew each time";
        EXPECT_EQ(list.actions()[0], ownItem) << "the window's own items stay";
    }
    // With Shift held, the debug items of the "database" module follow a separator, made anew too.
    kernel_->modules["database"] = ComPtr<IUnknown>(static_cast<IDebugMenuItemProvider*>(new DebugItemsDouble));
    manager->ShiftHeld = [] { return true; };
    for (int pass = 0; pass < 2; ++pass) {
        emit list.aboutToShow();
        const QList<QAction*> items = list.actions();
        // The last three entries are read by index from the end, so a shorter list has to stop the
        // test here.
        ASSERT_GE(items.size(), 3);
        EXPECT_TRUE(dynamic_cast<TUISeparator*>(items[items.size() - 3]));
        EXPECT_EQ(items[items.size() - 2]->text(), QStringLiteral("rq_inspector"));
        EXPECT_EQ(items.back()->text(), QStringLiteral("dm_profile"));
        // Still one after the second opening: the earlier debug items are removed before new ones
        // are added.
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "dm_profile"; }), 1);
    }
    manager->ShiftHeld = [] { return false; };
    // Opening the list with Shift released removes the debug items left from the opening before.
    emit list.aboutToShow();
    EXPECT_NE(list.actions().back()->text(), QStringLiteral("dm_profile"));
    for (QAction* item : list.actions()) {
        auto* entry = dynamic_cast<TUIItem*>(item);
        if (entry && entry->LinkedForm == &longOne) {
            // Minimised first so that the trigger has something to do: choosing a window in the
            // list must also restore it.
            longOne.showMinimized();
            entry->trigger();
            EXPECT_FALSE(longOne.isMinimized());
        }
    }
}

TEST_F(UIManager, StatesMoveBetweenWindows) {
    Window from, to;
    auto source = Manager(from);
    auto target = Manager(to);
    QToolBar a1, b1, a2, b2, c2;
    // The source has a on the right and b on top, while the target starts with both on top, so a
    // has to move and b merely has to hide.
    from.docks[tdsRight]->Insert(&a1, 0, 0);
    from.docks[tdsTop]->Insert(&b1, 0, 0);
    to.docks[tdsTop]->Insert(&a2, 0, 0);
    to.docks[tdsTop]->Insert(&b2, 0, 1);
    source->RegisterToolbar("a", &a1, true);
    source->RegisterToolbar("b", &b1, true);
    target->RegisterToolbar("a", &a2, true);
    target->RegisterToolbar("b", &b2, true);
    b1.hide();
    const std::vector<TToolbarState> states = source->GetToolbarsStates();
    ASSERT_EQ(states.size(), 2u);
    // The states come in the order of registration, a and then b, and a hidden toolbar is still
    // among them.
    EXPECT_EQ(states[0].DockSide, tdsRight);
    EXPECT_TRUE(states[0].Docked);
    EXPECT_FALSE(states[1].Visible);
    target->SetToolbarsStates(states);
    EXPECT_EQ(TToolDock::CurrentDock(&a2), to.docks[tdsRight]);
    EXPECT_TRUE(b2.isHidden());
    // The toolbars are locals declared after both managers and so are destroyed first; they are
    // given back before that.
    for (QToolBar* bar : {&a1, &b1}) source->UnRegisterToolbar(bar);
    for (QToolBar* bar : {&a2, &b2}) target->UnRegisterToolbar(bar);
}

TEST_F(UIManager, PanelsDockInTheFramesMainWindow) {
    Window window;
    auto* frame = new QMainWindow(&window);
    // A QMainWindow is created as a window of its own even with a parent; this flag makes it a
    // plain child inside the form.
    frame->setWindowFlags(Qt::Widget);
    frame->setCentralWidget(new QWidget(frame));
    auto* panel = new QDockWidget("Поиск", frame);
    frame->addDockWidget(Qt::RightDockWidgetArea, panel);
    auto manager = Manager(window);
    // The side 2 is the left one, whereas the panel was added on the right, so the check below
    // shows that registering moved it.
    const TMetrixData left{0, 2, 200, 100, 0, 0, 0, 0, 0};
    manager->SetToolbarsMetrics({}, nullptr, Metrics({{"FindPanel", left}}));
    manager->RegisterToolbar("FindPanel", panel, true);
    // A panel goes to a dock area of the QMainWindow that holds it, not to one of the form's
    // TToolDock sides, though both use the same stored side number.
    EXPECT_EQ(frame->dockWidgetArea(panel), Qt::LeftDockWidgetArea);
    EXPECT_EQ(manager->ToolbarsMenu()->actions()[0]->text(), QStringLiteral("Поиск"));
    panel->setFloating(true);
    const std::vector<uint8_t> stored = manager->GetToolbarsMetrics();
    TMemoryTaggedReader reader(stored);
    // The options item comes first, then name and placement in pairs. NextTag is called again
    // without reading the value under tag 5, so the reader skips a value left unread.
    ASSERT_EQ(reader.NextTag(), 5);
    ASSERT_EQ(reader.NextTag(), 1);
    EXPECT_EQ(reader.GetAnsi(), "FindPanel");
    ASSERT_EQ(reader.NextTag(), 4);
    TMetrixData read;
    reader.GetRaw(&read, sizeof read);
    // The bit is masked because the other options do not matter here: floating the panel must set
    // 2 in the placement that was loaded with 0.
    EXPECT_EQ(read.Options & 2, 2) << "floating";
    manager->UnRegisterToolbar(panel);
}

}  // namespace
}  // namespace kiv
