/*
 * Runs a real main window holding a tree tab and the editors A, B and C, and checks what its tabs
 * offer: the context menu, the list of tabs, hints, pinning, closing, shortcuts, the Ctrl+Tab
 * switcher and the strip's geometry. The fixture installs a kernel double, a tree browser double
 * and hooks in global variables before the first form is created, and takes them away after the
 * windows are deleted. Menus are filled without being shown and their actions triggered directly.
 * The switcher runs its own event loop, so its tests queue their input before opening it.
 */
#include "kiv/mainwindow/window/TabMenus.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <map>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../StartDoubles.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "kiv/mainwindow/window/TabSwitcher.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"

namespace kiv {

// Stands for the metadata tree's window in these tests.
class TMenuTreeForm : public TTopLevelForm {
    Q_OBJECT
public:
    // Q_OBJECT gives the class its own meta-object name, which SetUp stores as the name of the
    // tree's window class. Without it className() would give the name of the base class.
    explicit TMenuTreeForm(QWidget* owner) : TTopLevelForm(owner, nullptr, true) { SetCaption("Дерево"); }
};

namespace {

// The questions before closing, by form caption: they outlive the forms.
std::map<QString, int>& Asked() {
    // Reading a caption that was never counted creates a zero, so a test can directly expect 0 for
    // a form that was not asked.
    static std::map<QString, int> asked;
    return asked;
}

// An editor with a key of the test module: it counts the questions before closing, may refuse,
// may be modified, and records the keys offered to it.
class TEditForm : public TTopLevelEditorForm {
public:
    TEditForm(QWidget* owner, std::vector<uint8_t> key, QString caption)
        : TTopLevelEditorForm(owner, nullptr, true), key_(std::move(key)) {
        SetCaption(caption);
    }
    bool TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata) override {
        module = "test";
        keydata = key_;
        return true;
    }
    bool CloseQuery() override {
        // Counted before the answer, so a refusal counts as a question too.
        ++Asked()[Caption()];
        return mayClose;
    }
    bool IsModified() override { return modified; }
    void Save() override {}
    bool ProcessShortCut(platform::TVirtualKey key, platform::TShiftState shift) override {
        offered.emplace_back(key, shift);
        // False reports the key as not handled; the form only records what reached it.
        return false;
    }
    bool mayClose = true;
    bool modified = false;
    std::vector<std::pair<platform::TVirtualKey, platform::TShiftState>> offered;

private:
    std::vector<uint8_t> key_;
};

// The tree with its browser; it also gives the nodes' paths and notes the options asked with.
class TPathTree final : public test::TKnownTree {
public:
    std::vector<tmOptions> options;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions asked) override {
        // Noted before the lookup, so a request for an unknown node is recorded as well.
        options.push_back(asked);
        if (!TKnownTree::GetNodeInfo(id, info, asked)) return false;
        info.NodePath = "/Демо/Узел " + std::to_string(static_cast<int>(id));
        return true;
    }
};

// The kernel with the user's interface settings the test gives.
class TMenuKernel final : public test::TKernelDouble {
public:
    TUserUiSettings settings;
    // Returned afresh at each call, so a test can change a setting halfway and the next question
    // sees it.
    TUserUiSettings GetUserUiSettings() override { return settings; }
};

class TabMenus : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        // The counts are static and would otherwise carry over from the test before.
        Asked().clear();
        TreeWindowClassName = TMenuTreeForm::staticMetaObject.className();
        kernel_ = ComPtr<TMenuKernel>(new TMenuKernel);
        browser_ = ComPtr<TPathTree>(new TPathTree);
        // The cast picks the interface through which the object is turned into IUnknown.
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(browser_.Get()));
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
        // The empty hook replaces termination, and the next one agrees to every closing without a
        // dialog, so no test waits for a user.
        SetTerminateHook([](const char*) {});
        SetConfirmCloseHook([](const QString&, const QString&) { return true; });
        tree_ = TTopLevelForm::CreateAsTopLevelForm<TMenuTreeForm>();
        tree_->Show();
        // Showing the tree has put it into a main window, which is found as its parent.
        w_ = qobject_cast<TMainForm*>(tree_->parentWidget());
        ASSERT_NE(w_, nullptr);
        // Opened in this order, the editors take tabs 1 to 3 behind the tree and C ends up active.
        // forms_[0] is A, forms_[1] is B, forms_[2] is C.
        for (const char* c : {"A", "B", "C"}) forms_.push_back(Open(c));
    }
    void TearDown() override {
        // The windows go first, while the hooks and the kernel are still in place for whatever
        // closing them calls. The stored configurations are cleared so that the next test starts
        // without this one's tabs.
        for (TMainForm* w : MainWindows()) delete w;
        FormsConfigs().clear();
        SetTerminateHook({});
        SetConfirmCloseHook({});
        QuorvelKernel = nullptr;
    }
    TEditForm* Open(const QString& caption) {
        // The key is the caption's first character cut to one byte: "A" gives {65}. Captions such
        // as T0 and T1 share a key and still get tabs of their own.
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>(
            std::vector<uint8_t>{static_cast<uint8_t>(caption[0].unicode())}, caption);
        form->Show();
        return form;
    }
    int IndexOf(const QString& caption) const {
        // Reads the caption from the tab's data, not from its text, which may be shortened to fit
        // a narrow tab.
        for (int i = 0; i < w_->Tabs()->count(); ++i)
            if (w_->Tabs()->Data(i)->_caption == caption) return i;
        return -1;
    }
    QStringList Captions() const {
        QStringList list;
        for (int i = 0; i < w_->Tabs()->count(); ++i) list << w_->Tabs()->Data(i)->_caption;
        return list;
    }
    static QStringList Texts(QMenu& menu) {
        QStringList list;
        for (QAction* a : menu.actions()) list << (a->isSeparator() ? QString("-") : a->text());
        return list;
    }
    // Null when no item has the text, which tests also use to show that an item is missing. With
    // equal texts the first one wins.
    static QAction* Item(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // A key as it reaches the focused control.
    void Press(int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        // Falls back to the window when no control has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w_;
        QApplication::sendEvent(target, &e);
    }

    ComPtr<TMenuKernel> kernel_;
    ComPtr<TPathTree> browser_;
    TMenuTreeForm* tree_ = nullptr;
    TMainForm* w_ = nullptr;
    std::vector<TEditForm*> forms_;
};

TEST_F(TabMenus, TheContextMenuOffersWhatTheTabAllows) {
    ASSERT_EQ(Captions(), (QStringList{"Дерево", "A", "B", "C"}));
    // An unloaded tab: only pinning.
    TTabInfo saved{{"test", {9}}, {}, "выгружена", -1, 0};
    TFormConfig config;
    config.TabInfos.push_back(saved);
    // The restored tab is added at the end without a form behind it, so C now has a neighbour on
    // its right and offers to close it.
    w_->RestoreFormConfig(config);
    struct {
        QString tab;
        QStringList items;
    } cases[] = {
        {"Дерево", {"Закрыть вкладку", "Закрыть вкладки справа", "Закрыть другие вкладки"}},
        {"A", {"Закрепить вкладку", "Закрыть вкладку", "Закрыть вкладки справа", "Закрыть другие вкладки"}},
        {"C", {"Закрепить вкладку", "Закрыть вкладку", "Закрыть вкладки справа", "Закрыть другие вкладки"}},
        {"выгружена", {"Закрепить вкладку"}},
    };
    // The tree's tab is the one loaded tab that cannot be pinned.
    for (const auto& c : cases) {
        QMenu menu;
        FillTabMenu(menu, *w_, IndexOf(c.tab));
        EXPECT_EQ(Texts(menu), c.items) << c.tab.toStdString();
    }
    // The last tab has nothing on its right.
    w_->DropTab(IndexOf("выгружена"));
    QMenu last;
    FillTabMenu(last, *w_, IndexOf("C"));
    EXPECT_EQ(Texts(last), (QStringList{"Закрепить вкладку", "Закрыть вкладку", "Закрыть другие вкладки"}));
    // An index of -1, as for a place outside the tabs, leaves the menu empty.
    QMenu none;
    FillTabMenu(none, *w_, -1);
    EXPECT_TRUE(none.isEmpty());
}

// A form that shows a node.
class TNodeForm final : public TEditForm, public ITopLevelFormWithNode {
public:
    // The node number cut to a byte serves as the key: node 101 gives {101}.
    TNodeForm(QWidget* owner, double node, QString caption)
        : TEditForm(owner, {static_cast<uint8_t>(node)}, std::move(caption)), node_(node) {}
    // Adds the node interface and leaves every other request to the editor's own answer.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (out && iid == ITopLevelFormWithNode::IID) {
            *out = static_cast<ITopLevelFormWithNode*>(this);
            return S_OK;
        }
        return TEditForm::QueryInterface(iid, out);
    }
    // Both bases declare the reference counting, so it is forwarded to the form's; there is one
    // count whichever interface is used.
    uint32_t AddRef() noexcept override { return TEditForm::AddRef(); }
    uint32_t Release() noexcept override { return TEditForm::Release(); }
    double GetNodeID() noexcept override { return node_; }

private:
    double node_;
};

TEST_F(TabMenus, TabsOfTheSameNodeTypeAreListedWhenThereAreTwo) {
    // Nodes 101 and 102 share type 7, while 103 is alone with type 8.
    browser_->types = {{101, 7}, {102, 7}, {103, 8}};
    auto open = [](double node, const QString& caption) {
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TNodeForm>(node, caption);
        form->Show();
        return form;
    };
    open(101, "Таблица 1");
    open(103, "Запрос");
    QMenu lonely;
    FillTabMenu(lonely, *w_, IndexOf("Запрос"));
    // The item asks the tree browser to show the form's node, which the double records.
    Item(lonely, "Перейти к узлу")->trigger();
    EXPECT_EQ(browser_->shownNodes, (std::vector<std::pair<double, bool>>{{103, false}}));
    EXPECT_FALSE(Item(lonely, "Запрос")) << "alone with its type: no list";
    open(102, "Таблица 2");
    QMenu menu;
    FillTabMenu(menu, *w_, IndexOf("Таблица 1"));
    const QStringList texts = Texts(menu);
    // The list of tabs follows the last separator. The check below it matters: with -1 the
    // comparison would take the whole menu for the list.
    const int separator = static_cast<int>(texts.lastIndexOf("-"));
    ASSERT_GE(separator, 0);
    EXPECT_EQ(texts.mid(separator + 1), (QStringList{"Таблица 1", "Таблица 2"}));
    EXPECT_TRUE(Item(menu, "Таблица 1")->property(kCurrentTabProperty).toBool()) << "this tab stands out";
    EXPECT_FALSE(Item(menu, "Таблица 2")->property(kCurrentTabProperty).toBool());
    Item(menu, "Таблица 2")->trigger();
    EXPECT_EQ(w_->GetActiveTopLevelForm()->Caption(), "Таблица 2");
}

TEST_F(TabMenus, AnAdministratorsHintNamesTheNodesPath) {
    browser_->types = {{101, 7}};
    auto* form = TTopLevelForm::CreateAsTopLevelForm<TNodeForm>(101.0, QString("Таблица"));
    form->Show();
    EXPECT_EQ(w_->TabHint(IndexOf("Таблица")), "Таблица");
    EXPECT_TRUE(browser_->options.empty()) << "a user's hint asks nothing";
    // The role changes while the tab stays the same, so the longer hint shows that the settings
    // are read each time a hint is made.
    kernel_->settings.adminRole = true;
    EXPECT_EQ(w_->TabHint(IndexOf("Таблица")), "Таблица\n [/Демо/Узел 101]");
    // A single lookup is made for the one hint that needed a path.
    EXPECT_EQ(browser_->options, (std::vector<tmOptions>{1}));
    EXPECT_EQ(w_->TabHint(IndexOf("A")), "A") << "a form without a node";
}

TEST_F(TabMenus, PinningMovesTheTabBehindThePinnedOnesWithoutItsCloseButton) {
    QMenu menu;
    FillTabMenu(menu, *w_, IndexOf("C"));
    Item(menu, "Закрепить вкладку")->trigger();
    // C goes to index 1, not 0, as the tree keeps the first place.
    EXPECT_EQ(Captions(), (QStringList{"Дерево", "C", "A", "B"}));
    EXPECT_TRUE(w_->Tabs()->Pinned(1));
    EXPECT_EQ(w_->Tabs()->tabButton(1, QTabBar::RightSide), nullptr);
    EXPECT_NE(w_->Tabs()->tabButton(2, QTabBar::RightSide), nullptr);
    QMenu again;
    FillTabMenu(again, *w_, IndexOf("C"));
    Item(again, "Открепить вкладку")->trigger();
    EXPECT_FALSE(w_->Tabs()->Pinned(IndexOf("C")));
    EXPECT_NE(w_->Tabs()->tabButton(IndexOf("C"), QTabBar::RightSide), nullptr);
    // Unpinning gives back the close button but leaves the tab where pinning had put it.
    EXPECT_EQ(IndexOf("C"), 1);
}

TEST_F(TabMenus, ClosingSeveralSkipsPinnedTabsAndOneRefusalCancelsAll) {
    w_->Tabs()->SetPinned(IndexOf("C"), true);  // Дерево, C, A, B
    forms_[1]->mayClose = false;                // B refuses
    // A agrees first, B refuses: neither goes.
    EXPECT_FALSE(CloseRightTabs(*w_, IndexOf("Дерево")));
    EXPECT_EQ(Captions(), (QStringList{"Дерево", "C", "A", "B"}));
    EXPECT_EQ(Asked()["A"], 1);
    EXPECT_EQ(Asked()["B"], 1);
    EXPECT_EQ(Asked()["C"], 0) << "a pinned tab is not asked";
    forms_[1]->mayClose = true;
    // Only B goes: A is the tab kept, C is pinned, and the tree's tab stays as well.
    EXPECT_TRUE(CloseOtherTabs(*w_, IndexOf("A")));
    EXPECT_EQ(Captions(), (QStringList{"Дерево", "C", "A"}));
    // Still the one question from the first attempt.
    EXPECT_EQ(Asked()["A"], 1) << "the tab kept is not asked";
    EXPECT_TRUE(CloseRightTabs(*w_, IndexOf("Дерево")));
    EXPECT_EQ(Captions(), (QStringList{"Дерево", "C"}));
}

TEST_F(TabMenus, TheTabsListNamesEverySelectableTabAndActivatesOne) {
    QMenu menu;
    FillTabsList(menu, *w_);
    EXPECT_EQ(Texts(menu), (QStringList{"Дерево", "A", "B", "C"}));
    // Forms opened last are active, hence C is marked without any activation here.
    EXPECT_TRUE(Item(menu, "C")->property(kCurrentTabProperty).toBool()) << "the active tab stands out";
    EXPECT_FALSE(Item(menu, "A")->property(kCurrentTabProperty).toBool());
    Item(menu, "A")->trigger();
    EXPECT_EQ(w_->GetActiveTopLevelForm(), forms_[0]);
}

// Shows the style option a menu gives an item.
class TPeekMenu final : public TTabsMenu {
public:
    // initStyleOption is protected in QMenu, so a derived class is needed to see the colours an
    // item is drawn with.
    QColor TextOf(QAction* action) const {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.palette.color(QPalette::Text);
    }
};

TEST_F(TabMenus, TheCurrentTabsItemReadsInBlue) {
    TPeekMenu menu;
    FillTabsList(menu, *w_);
    // The colour is compared in the option handed to the style; nothing has to be painted or
    // shown.
    EXPECT_EQ(menu.TextOf(Item(menu, "C")), QColor(0, 0, 255));
    EXPECT_NE(menu.TextOf(Item(menu, "A")), QColor(0, 0, 255));
}

TEST_F(TabMenus, ShortcutsComeBeforeTheActiveFormsOwn) {
    using namespace platform;
    TEditForm* c = forms_[2];
    ASSERT_EQ(w_->GetActiveTopLevelForm(), c);
    // Ctrl+Alt+Tab and other keys go to the active form.
    Press(Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(c->offered.size(), 2u);
    EXPECT_EQ(c->offered[0], std::make_pair(VK_TAB, TShiftState(ssCtrl | ssAlt)));
    EXPECT_EQ(c->offered[1], std::make_pair(TVirtualKey('S'), TShiftState(ssCtrl)));
    // Ctrl+T shows the tree and activates the first tab.
    Press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(browser_->shownTree, 1);
    // Called while C was active, so reaching index 0 proves the switch to the tree.
    EXPECT_EQ(w_->ActiveTab(), 0);
    w_->ActivateTab(IndexOf("B"));
    // Ctrl+W closes the active tab once the event has returned; so does Ctrl+F4.
    Press(Qt::Key_W, Qt::ControlModifier);
    // The tab is still there right after the key. Closing at once would destroy the form while its
    // own key event is being handled.
    EXPECT_EQ(IndexOf("B"), 2);
    QApplication::processEvents();
    EXPECT_EQ(IndexOf("B"), -1);
    // A is activated explicitly, so the test does not depend on which tab follows a closed one.
    w_->ActivateTab(IndexOf("A"));
    Press(Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(Captions(), (QStringList{"Дерево", "C"}));
    EXPECT_EQ(c->offered.size(), 2u) << "the window's own shortcuts never reach the form";
}

struct TOrderCase {
    const char* name;
    // One value per tab: 0 for never activated, otherwise a larger value for a later activation.
    std::vector<uint32_t> activations;
    std::vector<int> order;
};

class SwitcherOrderTable : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(SwitcherOrderTable, MostRecentFirstThenTabOrder) {
    EXPECT_EQ(SwitcherOrder(GetParam().activations), GetParam().order);
}

// In the first row tab 2 has the highest value, 3, then tab 1 with 2 and tab 3 with 1; tab 0 was
// never used and comes last. In the second row only tab 2 was used, and the others follow by
// position.
INSTANTIATE_TEST_SUITE_P(Cases, SwitcherOrderTable,
                         ::testing::Values(TOrderCase{"UsedCThenAThenB", {0, 2, 3, 1}, {2, 1, 3, 0}},
                                           TOrderCase{"NeverActivatedKeepTabOrder", {0, 0, 5, 0}, {2, 0, 1, 3}},
                                           // The keys of unused tabs repeat every sixteen: tab 16 ranks with tab 0.
                                           TOrderCase{"KeysRepeatEverySixteen",
                                                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                                      {17, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabMenus, TheSwitcherListsRecentTabsAndChoosesOnCtrlRelease) {
    // Used in the order C, A, B: the list reads B, A, C (after the tree, never used here).
    w_->DropTab(0);
    for (const char* c : {"C", "A", "B"}) w_->ActivateTab(IndexOf(c));
    TTabSwitcherForm* switcher = w_->TabSwitcher();
    QStringList rows;
    int selected = -1;
    // Runs inside the switcher's loop, which FormShortCut starts and leaves only after a choice.
    // Releasing Ctrl makes that choice; without it the call would not return.
    QTimer::singleShot(0, switcher, [&] {
        for (int tab : switcher->TabsOrder()) rows << w_->Tabs()->Data(tab)->_caption;
        selected = switcher->Row();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(switcher->Grid(), &release);
    });
    w_->FormShortCut(platform::VK_TAB, platform::ssCtrl);
    EXPECT_EQ(rows, (QStringList{"B", "A", "C"}));
    // Row 0 is the current tab B, so the selection starts on row 1. A short Ctrl+Tab thus goes
    // back to the tab used before, here A.
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(switcher->isVisible());
    EXPECT_EQ(w_->GetActiveTopLevelForm(), forms_[0]);
}

TEST_F(TabMenus, AClickOnARowOfTheSwitcherChoosesIt) {
    TTabSwitcherForm* switcher = w_->TabSwitcher();
    int chosen = -1;
    QTimer::singleShot(0, switcher, [&] {
        QListWidget* grid = switcher->Grid();
        // Row 2 is clicked because row 1 is already selected when the list opens; only another row
        // shows that the click itself chooses.
        const QPoint at = grid->visualItemRect(grid->item(2)).center();
        chosen = switcher->TabsOrder()[2];
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        // Sent to the viewport, whose coordinates the item's rectangle uses. The release alone is
        // enough to choose.
        QApplication::sendEvent(grid->viewport(), &release);
    });
    w_->FormShortCut(platform::VK_TAB, platform::ssCtrl);
    // Still -1 if the queued click never ran, in which case the comparison below would mean
    // nothing.
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(w_->ActiveTab(), chosen);
    EXPECT_FALSE(switcher->isVisible());
}

TEST_F(TabMenus, TheSwitcherStartsBackwardsAtTheLastRowAndWraps) {
    for (int i = 0; i < 11; ++i) Open(QString("T%1").arg(i));  // 15 tabs
    TTabSwitcherForm* switcher = w_->TabSwitcher();
    std::vector<int> seen;
    int height = 0;
    QTimer::singleShot(0, switcher, [&] {
        seen.push_back(switcher->Row());
        height = switcher->Grid()->height();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
        QApplication::sendEvent(switcher->Grid(), &tab);
        seen.push_back(switcher->Row());
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(switcher->Grid(), &back);
        QApplication::sendEvent(switcher->Grid(), &back);
        seen.push_back(switcher->Row());
        // Despite the variable's name this releases Ctrl, which ends the loop by choosing the
        // selected row.
        QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(switcher->Grid(), &escape);
    });
    w_->FormShortCut(platform::VK_TAB, platform::ssCtrl | platform::ssShift);
    // Shift starts at the last of 15 rows, 14. Tab wraps forward to 0, then two steps back go
    // through 14 to 13.
    EXPECT_EQ(seen, (std::vector<int>{14, 0, 13}));
    EXPECT_EQ(height, TTabSwitcherForm::kVisibleRows * TTabSwitcherForm::kRowHeight) << "ten rows, the rest scroll";
}

TEST_F(TabMenus, OneTabShowsNoSwitcher) {
    CloseOtherTabs(*w_, 0);
    w_->DropTab(0);
    TEditForm* only = Open("один");
    // The window is taken from the new form, not from w_, after all earlier tabs were removed.
    TMainForm* w = qobject_cast<TMainForm*>(only->parentWidget());
    ASSERT_EQ(w->Tabs()->count(), 1);
    w->FormShortCut(platform::VK_TAB, platform::ssCtrl);  // returns at once: no loop runs
    EXPECT_FALSE(w->TabSwitcher()->isVisible());
}

TEST_F(TabMenus, AModifiedTabGetsItsOverlayAndHint) {
    TEditForm* b = forms_[1];
    const int index = IndexOf("B");
    // The first tick sets the starting point: an unmodified form has overlay -1, meaning none.
    w_->Tick();
    EXPECT_EQ(w_->Tabs()->Overlay(index), -1);
    EXPECT_EQ(w_->TabHint(index), "B");
    b->modified = true;
    // The form does not announce its change; the overlay follows when the tick asks for the
    // modified state.
    w_->Tick();
    EXPECT_EQ(w_->Tabs()->Overlay(index), 120);
    EXPECT_EQ(w_->TabHint(index), "B\n<имеются несохранённые изменения>");
}

TEST_F(TabMenus, TheStripsTabsKeepTheirSizesAndShapes) {
    // The tabs get their real rectangles only after the window has been shown and the layout
    // events have run.
    w_->resize(1200, 600);
    w_->show();
    QApplication::processEvents();
    TMainTabBar* tabs = w_->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_EQ(tabs->tabRect(i).height(), TMainTabBar::kHeight);
        // The tree's tab is not held to the width limits of the others.
        if (i == 0) continue;
        EXPECT_GE(tabs->tabRect(i).width(), TMainTabBar::kMinTabWidth);
        EXPECT_LE(tabs->tabRect(i).width(), TMainTabBar::kMaxTabWidth);
    }
    // The tree tab's left edge is straight; an unpinned tab reaches under its neighbours.
    const QPolygon tree = tabs->TabShape(0);
    // The first two points form the left edge, which is upright when their x is equal.
    EXPECT_EQ(tree[0].x(), tree[1].x());
    const QPolygon a = tabs->TabShape(1);
    // The shape starts half an overlap before the tab's own rectangle, so neighbouring shapes
    // cover each other.
    EXPECT_EQ(a.boundingRect().left(), tabs->tabRect(1).left() - TMainTabBar::kOverlap / 2);
    EXPECT_GT(a.boundingRect().right(), tabs->tabRect(1).right());
    // The list button stands right of the last tab.
    EXPECT_GT(tabs->ListButton()->x(), tabs->tabRect(tabs->count() - 1).right());
    EXPECT_TRUE(tabs->ListButton()->isVisible());
}

TEST_F(TabMenus, NarrowTabsOfSimilarCaptionsShowTheirDifference) {
    forms_[0]->SetCaption("Справочник сотрудников отдела продаж");
    forms_[1]->SetCaption("Справочник сотрудников отдела кадров");
    w_->resize(700, 500);
    w_->show();
    QApplication::processEvents();
    // With these there are 14 tabs in a window 700 pixels wide.
    for (int i = 0; i < 10; ++i) Open(QString("Вкладка %1").arg(i));  // the tabs shrink to the narrowest
    QApplication::processEvents();
    // The tick fits the captions to the new widths. The two long ones share everything up to the
    // last word, so the middle is cut and the differing word is kept at the end.
    w_->Tick();
    const QString a = w_->Tabs()->tabText(IndexOf("Справочник сотрудников отдела продаж"));
    const QString b = w_->Tabs()->tabText(IndexOf("Справочник сотрудников отдела кадров"));
    EXPECT_TRUE(a.contains(".. ") && a.endsWith("продаж")) << a.toStdString();
    EXPECT_TRUE(b.contains(".. ") && b.endsWith("кадров")) << b.toStdString();
    EXPECT_EQ(w_->Tabs()->tabText(0), "Дерево");
    // A caption that shares no beginning with another has nothing to cut and stays whole.
    EXPECT_EQ(w_->Tabs()->tabText(IndexOf("C")), "C");
}

}  // namespace
}  // namespace kiv

#include "TabMenusTest.moc"
