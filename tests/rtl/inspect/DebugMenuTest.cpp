/*
 * Checks the debug menus against a kernel double that holds the modules and components they ask
 * for. INI text is read into item records, the records are sorted, and the module named in each is
 * asked for an action, so the visible captions show who was asked and in what order. The submenu
 * adds entries of its own, among them a memory tracker and a compatibility flag whose state
 * belongs to the whole process. The last tests cover the inspectors' menu, which exists once per
 * process and borrows its callers' actions for the length of one showing.
 */
#include "rtl/inspect/DebugMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

#include "../../QtTestApp.h"
#include "../KernelDouble.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/inspect/ProfilerForm.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

// A module's debug items: an action captioned "<module>:<name>", and who asked for which.
class TItemsDouble final : public TImplements<TInterfacedObject, IDebugMenuItemProvider> {
public:
    explicit TItemsDouble(std::string module) : module_(std::move(module)) {}
    QObject* CreateDebugMenuItem(const std::string& name, QObject* owner) override {
        asked.push_back(name);
        owners.push_back(owner);
        // The owner becomes the action's parent, so Qt deletes the action along with the menu that
        // asked for it.
        return new QAction(QString::fromStdString(module_ + ":" + name), owner);
    }
    std::vector<std::string> asked;
    std::vector<QObject*> owners;

private:
    std::string module_;
};

// A component that counts how often it is asked for the script framework's factory.
class TAskedComponent final : public TInterfacedObject {
public:
    // Counts requests for that one interface and refuses every request, so no factory is handed
    // out and the menu has to open without one.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IScriptFrameworkFactory::IID) ++asked;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    int asked = 0;
};

ComPtr<IIniEnvironment> Ini(const std::string& text) {
    ComPtr<TIniLoader> loader(new TIniLoader());
    loader->LoadIniBuffer(text);
    return ComPtr<IIniEnvironment>(loader.Get());
}

// The captions of the visible items, "-" for a separator.
QStringList Shown(const QMenu& menu) {
    QStringList captions;
    for (QAction* a : menu.actions())
        if (a->isVisible()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

class DebugMenu : public ::testing::Test {
protected:
    void SetUp() override { kernel_ = test::MakeKernelDouble(); }
    // Registers a module with debug items under that name.
    TItemsDouble* Module(const std::string& name) {
        auto* module = new TItemsDouble(name);
        // The kernel's map holds the reference that keeps the module alive; the raw pointer given
        // back is for reading its records and stays valid as long as that entry does.
        kernel_->modules[name] = ComPtr<IUnknown>(static_cast<IDebugMenuItemProvider*>(module));
        return module;
    }
    // Members are constructed in this order and destroyed in reverse, so help_ goes first and the
    // kernel double after it.
    QApplication& app_ = testing::App();  // before the widgets
    ComPtr<test::TKernelDouble> kernel_;
    QMenu help_;
};

TEST_F(DebugMenu, EntriesSortByGroupThenOrderAndTheIncompleteOnesLast) {
    const char* text =
        "[debug_menu_item]\nname = a\ngroup = 2\norder = 5\n"
        "[debug_menu_item]\nname = b\ngroup = 1\norder = 9\n"
        "[debug_menu_item]\nname = c\ngroup = 1\norder = 3\n"
        "[debug_menu_item]\nname = no_group\norder = 1\n"
        "[debug_menu_item]\nname = bad_order\ngroup = 1\norder = 4x\n"
        "[module]\nname = docs\n"
        "[debug_menu_item]\nname = d\ngroup = $10\norder = -1\n";
    // Items before the first [module] section belong to "kernel", and the docs section applies to
    // the item after it. Sorting goes by group and then by order: c (1, 3), b (1, 9), a (2, 5),
    // then d, whose group $10 is hexadecimal for 16.
    const std::vector<TDebugMenuItemRec> items = ReadDebugMenuItems(Ini(text).Get());
    // A missing or unreadable number becomes INT32_MAX: "4x" puts bad_order last within group 1,
    // and no_group goes behind all the groups that have a number.
    const struct {
        const char* module;
        const char* name;
        int32_t group, order;
    } expected[] = {
        {"kernel", "c", 1, 3}, {"kernel", "b", 1, 9}, {"kernel", "bad_order", 1, INT32_MAX},
        {"kernel", "a", 2, 5}, {"docs", "d", 16, -1}, {"kernel", "no_group", INT32_MAX, 1},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items[i].module, expected[i].module);
        EXPECT_EQ(items[i].name, expected[i].name);
        EXPECT_EQ(items[i].group, expected[i].group);
        EXPECT_EQ(items[i].order, expected[i].order);
    }
    EXPECT_TRUE(ReadDebugMenuItems(nullptr).empty());
}

TEST_F(DebugMenu, TheSubmenuHoldsTheModulesItemsByGroupThenItsOwn) {
    kernel_->iniEnvironment =
        Ini("[debug_menu_item]\nname = x\ngroup = 2\norder = 5\n"
            "[debug_menu_item]\nname = y\ngroup = 1\norder = 9\n"
            "[module]\nname = metabase\n"
            "[debug_menu_item]\nname = z\ngroup = 1\norder = 3\n");
    TItemsDouble* kernelItems = Module("kernel");
    TItemsDouble* metabase = Module("metabase");
    TDebugFunctionsMenu menu(&help_, kernel_.Get());
    EXPECT_EQ(menu.title(), "Отладка");
    // In group 1, z with order 3 precedes y with order 9; the first separator marks the step to
    // group 2. The menu's own items follow x with no separator between them.
    EXPECT_EQ(Shown(menu), (QStringList{"metabase:z", "kernel:y", "-", "kernel:x", "Контроль за потреблением памяти",
                                        "Профайлер", "-", "Режим совместимости с тонким клиентом"}));
    EXPECT_EQ(kernelItems->asked, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(metabase->asked, (std::vector<std::string>{"z"}));
    for (QObject* owner : kernelItems->owners) EXPECT_EQ(owner, &menu);
}

TEST_F(DebugMenu, TheProfilerItemShowsOneViewerAndANewOneAfterItWasClosed) {
    TDebugFunctionsMenu menu(&help_, kernel_.Get());
    EXPECT_FALSE(menu.f_Profiler);
    menu.miProfiler->trigger();
    QPointer<TProfilerForm> first = menu.f_Profiler;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), "Профайлер");
    menu.miProfiler->trigger();
    EXPECT_EQ(menu.f_Profiler, first) << "the same viewer again";

    first->close();
    // The closed viewer is deleted through a posted event. No event loop runs here, so the
    // deferred deletes are sent by hand, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(menu.f_Profiler) << "the menu forgot the freed viewer";
    menu.miProfiler->trigger();
    ASSERT_TRUE(menu.f_Profiler);
    EXPECT_TRUE(menu.f_Profiler->isVisible());
    delete menu.f_Profiler.data();
}

TEST_F(DebugMenu, AModuleThatCannotAnswerStopsTheSubmenu) {
    kernel_->iniEnvironment = Ini("[module]\nname = gone\n[debug_menu_item]\nname = x\n");
    try {
        TDebugFunctionsMenu menu(&help_, kernel_.Get());
        FAIL() << "built";
    } catch (const EKernelError& e) {
        EXPECT_STREQ(e.what(), "Модуль gone не поддерживает указанный интерфейс");
    }
    // The constructor was given help_ as its owner and threw; unwinding destroys the QMenu base,
    // which takes itself out of its parent's children.
    EXPECT_TRUE(help_.findChildren<QMenu*>().isEmpty()) << "nothing is left in the owner";
}

TEST_F(DebugMenu, TheThinClientSwitchFlipsTheFlagAndItsTick) {
    TDebugFunctionsMenu menu(&help_, kernel_.Get());
    // The flag is global to the process, so the test needs it false at the start; the second
    // trigger below puts it back for the tests that follow.
    ASSERT_FALSE(g_ThinClientCompatibilityMode);
    EXPECT_FALSE(menu.miCompatibilityMode->isChecked());
    menu.miCompatibilityMode->trigger();
    EXPECT_TRUE(g_ThinClientCompatibilityMode);
    EXPECT_TRUE(menu.miCompatibilityMode->isChecked());
    // A second submenu follows the flag it finds.
    TDebugFunctionsMenu other(&help_, kernel_.Get());
    EXPECT_TRUE(other.miCompatibilityMode->isChecked());
    menu.miCompatibilityMode->trigger();
    EXPECT_FALSE(g_ThinClientCompatibilityMode);
    EXPECT_FALSE(menu.miCompatibilityMode->isChecked());
    // The first menu's switch does not reach this one directly; its tick is brought up to date
    // when it is about to open, which the emitted signal imitates.
    emit other.aboutToShow();
    EXPECT_FALSE(other.miCompatibilityMode->isChecked());
}

TEST_F(DebugMenu, OpeningAsksForTheScriptFrameworkAndTheTrackerStartsOnce) {
    ComPtr<TAskedComponent> framework(new TAskedComponent);
    kernel_->components["script_framework"] = ComPtr<IUnknown>(framework.Get());
    TDebugFunctionsMenu menu(&help_, kernel_.Get());
    emit menu.aboutToShow();
    EXPECT_EQ(framework->asked, 1);
    // Holds only as long as the tracker has not been started earlier in this process.
    EXPECT_TRUE(menu.miMemoryControl->isEnabled());
    menu.miMemoryControl->trigger();
    emit menu.aboutToShow();
    EXPECT_FALSE(menu.miMemoryControl->isEnabled());
    TDebugFunctionsMenu later(&help_, kernel_.Get());
    emit later.aboutToShow();
    EXPECT_FALSE(later.miMemoryControl->isEnabled()) << "the tracker runs for the rest of the process";
    EXPECT_EQ(framework->asked, 3);
}

TEST_F(DebugMenu, TheInspectorsMenuOffersTheDataModelProfileWhenTheDatabaseAnswers) {
    {
        // Here a module that is not there just leaves its item out, whereas the debug submenu
        // above fails with an error.
        TInspectorsDebugMenu without(nullptr, kernel_.Get());
        EXPECT_EQ(Shown(without), QStringList{"Инспектор запросов"}) << "no database module";
    }
    TItemsDouble* database = Module("database");
    TInspectorsDebugMenu with(nullptr, kernel_.Get());
    EXPECT_EQ(Shown(with), (QStringList{"Инспектор запросов", "database:dm_profile"}));
    EXPECT_EQ(database->owners, std::vector<QObject*>{&with});
}

// The one inspectors' menu of the process, with the caller's items for each showing.
class InspectorsMenu : public DebugMenu {
protected:
    // The base runs first because it makes the kernel double that the global pointer then
    // publishes. The database module is registered for each test, since any of them may be the
    // first to build the process's menu.
    void SetUp() override {
        DebugMenu::SetUp();
        Module("database");
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    }
    void TearDown() override { QuorvelKernel = nullptr; }
    // Shows the menu with the items and gives what it showed.
    QStringList Show(const QList<QAction*>& items) {
        QStringList shown;
        // The function passed in takes the place of the pop-up and returns at once. The captions
        // are copied inside it, because the caller's actions have left the menu by the time the
        // call returns.
        ShowInspectorsDebugMenu(items, [&](QMenu& menu, QPoint) {
            shown = Shown(menu);
            menu_ = &menu;
        });
        return shown;
    }
    QMenu* menu_ = nullptr;
};

TEST_F(InspectorsMenu, EachShowingCarriesOnlyItsCallersItems) {
    QAction a("a"), b("b"), c("c");
    EXPECT_EQ(Show({&a, nullptr, &b}), (QStringList{"Инспектор запросов", "database:dm_profile", "a", "b"}));
    QMenu* first = menu_;
    EXPECT_EQ(Show({&c}), (QStringList{"Инспектор запросов", "database:dm_profile", "c"}));
    EXPECT_EQ(menu_, first) << "one menu for the process";
    EXPECT_EQ(Shown(*menu_), (QStringList{"Инспектор запросов", "database:dm_profile"}));
    // The actions are locals of the test, so the menu may neither keep nor delete them.
    EXPECT_TRUE(a.associatedObjects().isEmpty() && c.associatedObjects().isEmpty()) << "the caller keeps them";
}

TEST_F(InspectorsMenu, TheItemsLeaveAlsoWhenTheShowingFails) {
    QAction a("a");
    QMenu* shown = nullptr;
    EXPECT_THROW(ShowInspectorsDebugMenu({&a},
                                         [&](QMenu& menu, QPoint) {
                                             shown = &menu;
                                             throw std::runtime_error("no screen");
                                         }),
                 std::runtime_error);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->actions().contains(&a));
}

// The menu's own pop-up, closed from the event loop it waits in.
TEST_F(InspectorsMenu, ThePopUpWaitsUntilItCloses) {
    QAction a("a");
    QStringList seen;
    // Queued before the menu is shown, since that call blocks; the timer then fires inside the
    // event loop the pop-up runs.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = Shown(*popup);
            popup->close();
        }
    });
    ShowInspectorsDebugMenu({&a});
    EXPECT_EQ(seen, (QStringList{"Инспектор запросов", "database:dm_profile", "a"}));
    EXPECT_TRUE(a.associatedObjects().isEmpty());
}

}  // namespace
}  // namespace kiv
