#include "kiv/mainwindow/window/MainMdiForm.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QWheelEvent>
#include <filesystem>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/startup/KivStandalone.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {
namespace {

// A form with a key of the test module; it may refuse to close.
class TKeyForm : public TTopLevelForm {
public:
    TKeyForm(QWidget* owner, std::vector<uint8_t> key, QString caption)
        : TTopLevelForm(owner, nullptr, true), key_(std::move(key)) {
        SetCaption(caption);
    }
    bool TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata) override {
        if (key_.empty()) return false;
        module = "test";
        keydata = key_;
        return true;
    }
    bool CloseQuery() override { return mayClose; }
    bool mayClose = true;

private:
    std::vector<uint8_t> key_;
};

}  // namespace

// Stands for the metadata tree's window.
class TTestTreeForm : public TTopLevelForm {
    Q_OBJECT
public:
    explicit TTestTreeForm(QWidget* owner) : TTopLevelForm(owner, nullptr, true) { SetCaption("Дерево"); }
};

namespace {

// The test module: reopens a key form for the key it is given.
class TRestorer final : public TImplements<TInterfacedObject, ITopLevelFormRestorer> {
public:
    void RestoreForm(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>&) noexcept override {
        ++restored;
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TKeyForm>(keydata, QString("восстановлена"));
        form->Show();
    }
    int restored = 0;
};

// A module without the restorer.
class TPlainModule final : public TInterfacedObject {};

// A designer that asks its own question on close and says whether it did.
class TAskingForm final : public TKeyForm, public IConfirmDialogShower {
public:
    TAskingForm(QWidget* owner, std::vector<uint8_t> key, QString caption) : TKeyForm(owner, std::move(key), caption) {}
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (out && iid == IConfirmDialogShower::IID) {
            *out = static_cast<IConfirmDialogShower*>(this);
            return S_OK;
        }
        return TKeyForm::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TKeyForm::AddRef(); }
    uint32_t Release() noexcept override { return TKeyForm::Release(); }
    bool ConfirmDialogShown() noexcept override { return shown; }
    bool shown = false;
};

// The metabase module's tree browser, of which the main window asks only whether it is active.
class TBrowserDouble final : public TImplements<TInterfacedObject, ITreeBrowser> {
public:
    void ShowTree() override {}
    uintptr_t ActivateHandle() override { return 0; }
    ComPtr<INodeSelector> GetNodeSelector() override { return nullptr; }
    bool ShowNode(double, bool) override { return false; }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return true; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return active; }
    void SetTreeBrowserActive(bool value) override { active = value; }
    void ShowIfNotShown() override {}
    bool active = false;
};

class MainMdiForm : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        TreeWindowClassName = TTestTreeForm::staticMetaObject.className();
        kernel_ = test::MakeKernelDouble();
        restorer_ = ComPtr<TRestorer>(new TRestorer);
        kernel_->modules["test"] = ComPtr<IUnknown>(static_cast<ITopLevelFormRestorer*>(restorer_.Get()));
        kernel_->modules["plain"] = ComPtr<IUnknown>(new TPlainModule);
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
        SetTerminateHook([this](const char* reason) { terminated_ = reason; });
        SetConfirmCloseHook([this](const QString& title, const QString&) {
            questions_.push_back(title);
            return answer_;
        });
    }
    void TearDown() override {
        for (TMainForm* w : MainWindows()) delete w;
        FormsConfigs().clear();
        SetTerminateHook({});
        SetConfirmCloseHook({});
        QuorvelKernel = nullptr;
    }

    TKeyForm* Open(std::vector<uint8_t> key, const QString& caption = "форма") {
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TKeyForm>(std::move(key), caption);
        form->Show();
        return form;
    }
    static TMainForm* WindowOf(QWidget* form) { return qobject_cast<TMainForm*>(form->parentWidget()); }
    static QStringList Captions(TMainForm* w) {
        QStringList list;
        for (int i = 0; i < w->Tabs()->count(); ++i) list << w->Tabs()->tabText(i);
        return list;
    }
    static TFormConfig Saved(std::vector<std::vector<uint8_t>> keys) {
        TFormConfig c;
        for (auto& k : keys) c.TabInfos.push_back({{"test", k}, {}, "сохранена", -1, 0});
        return c;
    }

    ComPtr<test::TKernelDouble> kernel_;
    ComPtr<TRestorer> restorer_;
    std::string terminated_;
    QStringList questions_;
    bool answer_ = false;
};

TEST_F(MainMdiForm, TheFirstFormMakesAWindowAndTabsFollowTheRecentOne) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(w->minimumWidth(), 700);
    EXPECT_GE(w->minimumHeight(), 500);
    // Nothing saved: most of the screen, centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->geometry().center(), screen.center());
    EXPECT_GE(w->width(), std::min(screen.width(), std::max(700, screen.width() * 4 / 5)));
    EXPECT_GE(w->height(), std::min(screen.height(), std::max(500, screen.height() * 4 / 5)));
    Open({2}, "B");
    w->ActivateTab(0);
    Open({3}, "C");  // right after A, the tab active last
    EXPECT_EQ(Captions(w), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(w->GetActiveTopLevelForm()->Caption(), "C");
    std::vector<TTopLevelForm*> forms;
    w->GetTopLevelForms(forms);
    EXPECT_EQ(forms.size(), 3u);
}

// A window's user-interface manager lists the main window's documents, not the main window, and
// brings one forward with its tab.
TEST_F(MainMdiForm, TheWindowListNamesTheTabsAndBringsOneForward) {
    TKeyForm* a = Open({1}, "A");
    TKeyForm* b = Open({2}, "B");
    TMainForm* w = WindowOf(a);
    auto manager = TUIManager::NewManager(nullptr, kernel_.Get(), a);
    QMenu list;
    manager->RegisterSubMenu(0, &list);
    emit list.aboutToShow();
    QStringList captions;
    TUIItem* itemA = nullptr;
    for (QAction* action : list.actions()) {
        auto* item = dynamic_cast<TUIItem*>(action);
        if (!item) continue;
        captions << item->text();
        EXPECT_EQ(item->isChecked(), item->LinkedForm == b) << "the active tab";
        if (item->LinkedForm == a) itemA = item;
    }
    EXPECT_EQ(captions, (QStringList{"A", "B"}));
    ASSERT_TRUE(itemA);
    itemA->trigger();
    EXPECT_EQ(w->GetActiveTopLevelForm(), a);
}

TEST_F(MainMdiForm, TheStripTakesItsTabsHeightWithoutAResize) {
    auto c = CreateMainWindowContainer();
    auto* w = static_cast<TMainForm*>(c.Get());
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->Tabs()->height(), 0);  // no tab yet
    TKeyForm* a = Open({1}, "A");
    ASSERT_EQ(WindowOf(a), w);
    EXPECT_GT(w->Tabs()->height(), 0);
    EXPECT_EQ(w->Tabs()->height(), w->Tabs()->sizeHint().height());
    EXPECT_EQ(a->geometry(), w->FormArea());
    EXPECT_EQ(a->y(), w->Tabs()->geometry().bottom() + 1);
    w->CloseTab(0);
    EXPECT_EQ(w->Tabs()->height(), 0);
}

TEST_F(MainMdiForm, TheTreeTabIsPinnedFirstAndSkippedForInsertion) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    auto* tree = TTopLevelForm::CreateAsTopLevelForm<TTestTreeForm>();
    tree->Show();
    EXPECT_EQ(Captions(w), (QStringList{"Дерево", "A"}));
    EXPECT_TRUE(w->Tabs()->Pinned(0));
    EXPECT_FALSE(w->Tabs()->Pinned(1));
    Open({2}, "B");
    w->ActivateTab(1);
    w->ActivateTab(0);  // the tree is the most recent: C goes after A, the one active before it
    Open({3}, "C");
    EXPECT_EQ(Captions(w), (QStringList{"Дерево", "A", "C", "B"}));
}

TEST_F(MainMdiForm, AFormFindsItsUnloadedTabHereInAnotherWindowOrInASavedOne) {
    // Here: the window restored an unloaded tab of key 5.
    auto here = CreateMainWindowContainer();
    auto* w1 = static_cast<TMainForm*>(here.Get());
    w1->RestoreFormConfig(Saved({{5}, {6}}));
    w1->show();
    TKeyForm* f5 = Open({5});
    EXPECT_EQ(WindowOf(f5), w1);
    EXPECT_EQ(w1->Tabs()->count(), 2);
    EXPECT_EQ(w1->Tabs()->Data(0)->_form, f5);

    // In another window: the container target is w1, the tab of key 7 is unloaded in w2.
    auto* w2 = new TMainForm;
    w2->RestoreFormConfig(Saved({{7}}));
    w2->show();
    TKeyForm* f7 = Open({7});
    EXPECT_EQ(WindowOf(f7), w2);
    EXPECT_EQ(w2->Tabs()->count(), 1);

    // In a saved configuration: its window opens whole, the form in its tab.
    FormsConfigs().push_back(Saved({{8}, {9}}));
    TKeyForm* f9 = Open({9});
    TMainForm* w3 = WindowOf(f9);
    ASSERT_NE(w3, nullptr);
    EXPECT_NE(w3, w1);
    EXPECT_NE(w3, w2);
    EXPECT_EQ(w3->Tabs()->count(), 2);
    EXPECT_EQ(w3->Tabs()->Data(1)->_form, f9);
    EXPECT_TRUE(FormsConfigs().empty());
}

TEST_F(MainMdiForm, ASavedTabIsRestoredOnceAndOnlyWithSomethingToShow) {
    auto c = CreateMainWindowContainer();
    auto* w = static_cast<TMainForm*>(c.Get());
    TFormConfig config = Saved({{1}, {1}, {2}});
    config.TabInfos.push_back({{"test", {3}}, {}, "", -1, 0});  // nothing to show: skipped
    w->RestoreFormConfig(config);
    EXPECT_EQ(w->Tabs()->count(), 2);
}

TEST_F(MainMdiForm, ActivatingUnloadedTabsRestoresOrShowsTheError) {
    auto c = CreateMainWindowContainer();
    auto* w = static_cast<TMainForm*>(c.Get());
    TFormConfig config = Saved({{1}});
    config.TabInfos.push_back({{"plain", {2}}, {}, "простой", -1, 0});
    config.TabInfos.push_back({{"absent", {3}}, {}, "нет", -1, 0});
    w->RestoreFormConfig(config);
    w->show();
    w->ActivateTab(0);
    EXPECT_EQ(restorer_->restored, 1);
    ASSERT_NE(w->Tabs()->Data(0)->_form, nullptr);
    EXPECT_EQ(w->GetActiveTopLevelForm(), w->Tabs()->Data(0)->_form);
    EXPECT_EQ(w->Tabs()->count(), 3);
    struct Case {
        int tab;
        const char* text;
    };
    for (const Case& k : {Case{1, "Модуль plain не поддерживает требуемый интерфейс"},
                          Case{2, "Модуль absent не поддерживает требуемый интерфейс"}}) {
        w->ActivateTab(k.tab);
        auto* error = qobject_cast<TErrorForm*>(w->Tabs()->Data(k.tab)->_form.data());
        ASSERT_NE(error, nullptr) << k.tab;
        EXPECT_EQ(error->findChild<QLabel*>()->text().toStdString(), k.text);
        EXPECT_TRUE(w->Tabs()->Data(k.tab)->CanEasilyRestore());
    }
    EXPECT_EQ(w->Tabs()->count(), 3);
}

TEST_F(MainMdiForm, CloseTabAsksTheFormAndTheLastTabEndsTheApplication) {
    TKeyForm* a = Open({1}, "A");
    TKeyForm* b = Open({2}, "B");
    TMainForm* w = WindowOf(a);
    QPointer<TMainForm> guard(w);
    b->mayClose = false;
    EXPECT_FALSE(w->CloseTab(1));
    EXPECT_EQ(w->Tabs()->count(), 2);
    b->mayClose = true;
    QPointer<TKeyForm> gone(b);
    EXPECT_TRUE(w->CloseTab(1));
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(terminated_.empty());
    // The form's own Close goes through the queued call.
    a->Close();
    EXPECT_EQ(w->Tabs()->count(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(terminated_, "no TopLevel forms left");
}

TEST_F(MainMdiForm, AQueuedCloseOfAGoneTabOrWindowIsSkipped) {
    TKeyForm* a = Open({1}, "A");
    Open({2}, "B");
    TMainForm* w = WindowOf(a);
    a->Close();
    w->CloseTab(0);  // gone before the queued call runs
    TKeyForm* c = Open({3}, "C");
    c->Close();
    delete w;  // the window too
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainWindows().empty());
}

TEST_F(MainMdiForm, DragsMoveWindowsAndTabs) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w1 = WindowOf(a);
    w1->setGeometry(100, 100, 800, 600);
    // The only tab into empty space moves its window.
    w1->TabDragDrop(0, QPoint(300, 200), nullptr, -1);
    EXPECT_EQ(w1->pos(), QPoint(300, 200));
    EXPECT_EQ(MainWindows().size(), 1u);
    // One of several: a new window of the source's size at the drop point.
    TKeyForm* b = Open({2}, "B");
    w1->TabDragDrop(1, QPoint(50, 60), nullptr, -1);
    TMainForm* w2 = WindowOf(b);
    ASSERT_NE(w2, w1);
    EXPECT_EQ(w2->geometry().topLeft(), QPoint(50, 60));
    EXPECT_EQ(w2->size(), w1->size());
    EXPECT_EQ(w2->Tabs()->count(), 1);
    EXPECT_EQ(w1->Tabs()->count(), 1);
    // The window that got the drop is where new forms go.
    TKeyForm* c = Open({3}, "C");
    EXPECT_EQ(WindowOf(c), w2);
    // Before the tree tab: at 1; the tree tab itself: at 0.
    auto* tree = TTopLevelForm::CreateAsTopLevelForm<TTestTreeForm>();
    tree->Show();
    ASSERT_EQ(WindowOf(tree), w2);
    EXPECT_EQ(Captions(w2), (QStringList{"Дерево", "B", "C"}));
    w1->TabDragDrop(0, QPoint(), w2->Tabs(), 0);
    EXPECT_EQ(Captions(w2), (QStringList{"Дерево", "A", "B", "C"}));
    EXPECT_EQ(WindowOf(a), w2);
    auto* w3 = new TMainForm;
    w3->show();
    {
        auto* d = new TKeyForm(nullptr, {4}, "D");
        w3->PlaceTopLevelForm(d);
        d->Show();
    }
    w2->TabDragDrop(0, QPoint(), w3->Tabs(), 1);
    EXPECT_EQ(Captions(w3), (QStringList{"Дерево", "D"}));
    EXPECT_TRUE(w3->Tabs()->Pinned(0));
}

// The mouse on the strip, left button held from press to release.
void Mouse(QWidget* bar, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
}

// Presses on one tab, drags it one tab width to the right (the bar moves the tabs on the way),
// then to `end`, and releases there.
void DragTab(TMainTabBar* bar, int index, QPoint end) {
    const QRect r = bar->tabRect(index);
    Mouse(bar, QEvent::MouseButtonPress, r.center());
    for (int dx = 4; dx <= r.width() + 4; dx += 4) Mouse(bar, QEvent::MouseMove, r.center() + QPoint(dx, 0));
    Mouse(bar, QEvent::MouseMove, end);
    Mouse(bar, QEvent::MouseButtonRelease, end);
}

TEST_F(MainMdiForm, ADraggedTabIsTheOneUnderTheMouseAndTheTreeTabStaysFirst) {
    auto* tree = TTopLevelForm::CreateAsTopLevelForm<TTestTreeForm>();
    tree->Show();
    TMainForm* w = WindowOf(tree);
    TKeyForm* a = Open({1}, "A");
    TKeyForm* b = Open({2}, "B");
    ASSERT_EQ(Captions(w), (QStringList{"Дерево", "A", "B"}));
    w->setGeometry(0, 0, 900, 600);
    // Dragged along the strip and released on it: the tree tab returns to the front.
    DragTab(w->Tabs(), 0, w->Tabs()->tabRect(2).center());
    EXPECT_EQ(Captions(w).front(), "Дерево");
    EXPECT_EQ(MainWindows().size(), 1u);
    // A passes B on its way out of the strip; A is the tab that leaves.
    const int at = static_cast<int>(Captions(w).indexOf("A"));
    DragTab(w->Tabs(), at, QPoint(w->Tabs()->tabRect(at + 1).center().x(), 400));
    EXPECT_NE(WindowOf(a), w);
    EXPECT_EQ(WindowOf(b), w);
}

TEST_F(MainMdiForm, ATabDraggedOffTheStripShowsItsFormUntilReleased) {
    TKeyForm* a = Open({1}, "A");
    Open({2}, "B");
    TMainForm* w = WindowOf(a);
    w->setGeometry(0, 0, 900, 600);
    QApplication::processEvents();
    TMainTabBar* bar = w->Tabs();
    const QRect r = bar->tabRect(0);
    Mouse(bar, QEvent::MouseButtonPress, r.center());
    Mouse(bar, QEvent::MouseMove, r.center() + QPoint(0, 8));
    EXPECT_EQ(bar->DragImage(), nullptr) << "still on the strip";
    Mouse(bar, QEvent::MouseMove, QPoint(r.center().x(), 300));
    ASSERT_NE(bar->DragImage(), nullptr);
    EXPECT_TRUE(bar->DragImage()->isVisible());
    EXPECT_EQ(bar->DragImage()->pos(), bar->mapToGlobal(QPoint(r.center().x(), 300)) + QPoint(12, 12));
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(r.center().x(), 300));
    EXPECT_EQ(bar->DragImage(), nullptr);
}

TEST_F(MainMdiForm, TheCloseQuestionOnlyForAnInactiveLiveDesignerTab) {
    auto c = CreateMainWindowContainer();
    auto* w = static_cast<TMainForm*>(c.Get());
    w->RestoreFormConfig(Saved({{1}, {2}}));
    w->show();
    Open({1}, "A");  // the active tab; the other is unloaded
    EXPECT_TRUE(w->QueryCloseWindow());
    EXPECT_TRUE(questions_.empty());
    Open({3}, "B");  // now A is inactive and live
    answer_ = false;
    EXPECT_FALSE(w->QueryCloseWindow());
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0], "Подтвердите выход из программы.");
    auto* other = new TMainForm;
    other->show();
    answer_ = true;
    EXPECT_TRUE(w->QueryCloseWindow());
    EXPECT_EQ(questions_.back(), "Подтвердите закрытие окна программы.");
}

TEST_F(MainMdiForm, AFormThatAskedItselfEndsTheCloseQueryWithConsent) {
    struct Case {
        bool shown, ignored;
        bool asked;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "shown " << c.shown << " ignored " << c.ignored);
        questions_.clear();
        auto* asking = TTopLevelForm::CreateAsTopLevelForm<TAskingForm>(std::vector<uint8_t>{1}, QString("A"));
        asking->Show();
        Open({2}, "B");  // the asking form is now an inactive live tab
        asking->shown = c.shown;
        asking->SetCloseQueryIgnored(c.ignored);
        answer_ = false;
        EXPECT_EQ(WindowOf(asking)->QueryCloseWindow(), !c.asked);
        EXPECT_EQ(questions_.size(), c.asked ? 1 : 0);
        for (TMainForm* w : MainWindows()) delete w;
    }
}

TEST_F(MainMdiForm, TabImagesGoIntoTheSavedTabsAndComeBack) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    TFormConfig saved = Saved({{2}, {3}});
    saved.TabInfos[0].image = 5;
    w->RestoreFormConfig(saved);
    delete w;
    ASSERT_EQ(FormsConfigs().size(), 1u);
    ASSERT_EQ(FormsConfigs()[0].TabInfos.size(), 2u);
    EXPECT_EQ(FormsConfigs()[0].TabInfos[0].image, 5);
    EXPECT_EQ(FormsConfigs()[0].TabInfos[1].image, -1);
    // And into the stream as tag 5, which a tab without an image lacks.
    std::vector<TFormConfig> read;
    ReadFormsConfigs(WriteFormsConfigs(FormsConfigs()), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].TabInfos[0].image, 5);
    // A live form's image is its tab's.
    auto* b = TTopLevelForm::CreateAsTopLevelForm<TKeyForm>(std::vector<uint8_t>{4}, QString("B"));
    b->SetImageIndex(12);
    b->Show();
    EXPECT_EQ(WindowOf(b)->Tabs()->Image(static_cast<int>(Captions(WindowOf(b)).indexOf("B"))), 12);
}

TEST_F(MainMdiForm, TheTreeShownFirstActivatesTheLastTabUnlessTheBrowserIsActive) {
    auto browser = ComPtr<TBrowserDouble>(new TBrowserDouble);
    kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(browser.Get()));
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active);
        browser->active = active;
        auto c = CreateMainWindowContainer();
        auto* w = static_cast<TMainForm*>(c.Get());
        c = nullptr;
        w->RestoreFormConfig(Saved({{1}, {2}}));
        w->show();  // shown with its saved tabs before any form
        auto* tree = TTopLevelForm::CreateAsTopLevelForm<TTestTreeForm>();
        tree->Show();
        ASSERT_EQ(WindowOf(tree), w);
        EXPECT_EQ(w->WillActivateLastTab(), !active);
        for (TMainForm* window : MainWindows()) delete window;
    }
}

TEST_F(MainMdiForm, AClosedWindowKeepsItsTabsAtTheCloseNotWhenItIsFreedLater) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    w->RestoreFormConfig(Saved({{2}}));
    QPointer<TMainForm> alive(w);
    ASSERT_TRUE(w->close());
    // Freed by a deferred delete, which a loop that has ended never runs.
    ASSERT_TRUE(alive);
    ASSERT_EQ(FormsConfigs().size(), 1u);
    EXPECT_EQ(FormsConfigs()[0].TabInfos.size(), 1u);
    delete w;
    EXPECT_EQ(FormsConfigs().size(), 1u) << "kept once";
}

TEST_F(MainMdiForm, ASecondStartRaisesTheMainWindow) {
    EXPECT_FALSE(RaiseProgramWindow()) << "no window to raise";
    TMainForm* w = WindowOf(Open({1}, "A"));
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    EXPECT_TRUE(RaiseProgramWindow());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
}

// A second client started beside this one, in a child process: the handler records which window
// the request brings to the front.
class MainMdiFormRaise : public MainMdiForm {
protected:
    void SetUp() override {
        MainMdiForm::SetUp();
        char pattern[] = "/tmp/kiv-raise-XXXXXX";
        run_ = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
        WatchActiveWindow();
        SetRaiseWindowHandler([this] {
            raised_.push_back(WindowToRaise());
            return RaiseWindow(raised_.back());
        });
        ASSERT_FALSE(CheckSingleInstance(run_ + "/data/")) << "this process is the first client";
    }
    void TearDown() override {
        ReleaseSingleInstance();
        SetRaiseWindowHandler({});
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(run_);
        MainMdiForm::TearDown();
    }
    // The window the second start raised; nil when none was in time.
    QWidget* SecondStart() {
        raised_.clear();
        const pid_t pid = fork();
        if (pid == 0) _exit(CheckSingleInstance(run_ + "/data/") ? 0 : 1);
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second client found the first";
        QElapsedTimer timer;
        timer.start();
        while (raised_.empty() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return raised_.empty() ? nullptr : raised_.front();
    }
    // Makes window the active one, as the window system would.
    static void Activate(QWidget* window) {
        window->activateWindow();
        QElapsedTimer timer;
        timer.start();
        while (!window->isActiveWindow() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    std::string run_;
    std::vector<QWidget*> raised_;
};

TEST_F(MainMdiFormRaise, TheActiveFormRestoredElseTheMainWindow) {
    TMainForm* w = WindowOf(Open({1}, "A"));
    QWidget other;
    other.setWindowTitle("другая форма");
    other.show();
    Activate(&other);
    ASSERT_TRUE(other.isActiveWindow());
    EXPECT_EQ(SecondStart(), &other) << "the active top-level form";

    other.showMinimized();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::setActiveWindow(nullptr);  // the program went to the background
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(SecondStart(), &other) << "the form that had the focus last, while none has it";
    EXPECT_FALSE(other.isMinimized()) << "restored first";

    other.hide();
    w->showMinimized();
    QApplication::setActiveWindow(nullptr);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(SecondStart(), w) << "no active form: the main window";
    EXPECT_FALSE(w->isMinimized());
}

TEST_F(MainMdiForm, ClosingTheLastWindowStoresItsTabs) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    w->RestoreFormConfig(Saved({{2}}));
    delete w;
    ASSERT_EQ(FormsConfigs().size(), 1u);
    // The live form does not say how to reopen it; the unloaded tab keeps its key.
    ASSERT_EQ(FormsConfigs()[0].TabInfos.size(), 1u);
    EXPECT_EQ(FormsConfigs()[0].TabInfos[0].key, (TTabKey{"test", {2}}));
    EXPECT_GT(FormsConfigs()[0].LastUpdTime, 40000.0);
}

// A control that scrolls by the wheel under the pointer.
class TWheelTaker final : public QWidget {
public:
    using QWidget::QWidget;
    bool event(QEvent* e) override {
        if (e->type() != WheelUnderMouseEvent) return QWidget::event(e);
        auto* wheel = static_cast<TWheelUnderMouseEvent*>(e);
        deltas.push_back(wheel->WheelDelta());
        wheel->Result = true;
        return true;
    }
    std::vector<int> deltas;
};

TEST_F(MainMdiForm, ToolbarsInTheDocksFrameTheFormsAndTheWheelGoesUnderThePointer) {
    TKeyForm* a = Open({1}, "A");
    TMainForm* w = WindowOf(a);
    w->resize(900, 600);
    QApplication::processEvents();
    const QRect before = w->FormArea();
    auto* bar = new QToolBar("Панель");
    bar->addAction("Действие");
    w->Dock(tdsTop)->Insert(bar, 0, 0);
    auto* side = new QToolBar("Слева");
    side->addAction("Л");
    w->Dock(tdsLeft)->Insert(side, 0, 0);
    QApplication::processEvents();
    const QRect after = w->FormArea();
    EXPECT_GT(after.top(), before.top());
    EXPECT_GT(after.left(), 0);
    EXPECT_EQ(a->geometry(), after);
    EXPECT_EQ(w->Dock(tdsTop)->geometry().bottom() + 1, after.top());
    // The wheel over a control inside the form is offered to it, whatever has the focus.
    auto* taker = new TWheelTaker(a);
    taker->setGeometry(10, 10, 100, 100);
    taker->show();
    const QPoint at = taker->mapToGlobal(QPoint(50, 50));
    QWheelEvent wheel(QPointF(50, 50), QPointF(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(taker, &wheel);
    EXPECT_EQ(taker->deltas, (std::vector<int>{120})) << "offered once";
    // A combo box that takes no offer gets the wheel itself while another control has the focus:
    // the selection moves without the list opening, and stays at the first item.
    auto* combo = new QComboBox(a);
    combo->addItems({"один", "два", "три"});
    combo->setCurrentIndex(1);
    combo->setGeometry(200, 10, 120, 24);
    combo->show();
    taker->setFocusPolicy(Qt::StrongFocus);
    taker->setFocus();
    const QPoint over = combo->mapToGlobal(QPoint(20, 10));
    for (int turn = 0; turn < 2; ++turn) {
        QWheelEvent away(QPointF(20, 10), QPointF(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &away);
    }
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(taker->deltas.size(), 1u);
}

}  // namespace
}  // namespace kiv

#include "MainMdiFormTest.moc"
