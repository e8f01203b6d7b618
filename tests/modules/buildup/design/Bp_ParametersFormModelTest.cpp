// The designer window's decisions without its widgets: which tab a node opens, which page is
// current and running its timer, the caption, and the save questions of closing a page or the
// window, over pages and a node service of the test's own.
#include "modules/buildup/design/Bp_ParametersFormModel.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>

#include "../../../rtl/tools/TempLog.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {
namespace {

using kiv::AppUi::IDCANCEL;
using kiv::AppUi::IDNO;
using kiv::AppUi::IDYES;

// What happened to one page; it outlives the page so that a closed page can still be asked.
struct PageLog {
    double id = 0;
    std::string name;
    // Set by a test to make the page ask on closing; Save clears it.
    bool modified = false;
    // The mark a page carries between a Yes in the window's close and the actual saving, which
    // waits until all questions are answered.
    bool saved = false;
    bool shown = false;
    bool timer = false;
    int saves = 0;
    int configs = 0;
    int wizards = 0;
    bool destroyed = false;
};

class FakePage final : public TBpDesignerPage {
public:
    // Keeps a reference into the window's map. A std::map does not move its entries when others
    // are inserted, so the reference holds while more pages are opened.
    explicit FakePage(PageLog& log) : log_(log) {}
    // Writes to the log when the page goes, so the log has to outlive the page.
    ~FakePage() override { log_.destroyed = true; }
    double NodeID() const override { return log_.id; }
    std::string NodeName() const override { return log_.name; }
    bool Modified() const override { return log_.modified; }
    bool Saved() const override { return log_.saved; }
    void SetSaved(bool saved) override { log_.saved = saved; }
    // Clears the mark as well, which is why a page saved during the window's close ends up
    // unmarked.
    void Save() override {
        ++log_.saves;
        log_.modified = false;
        log_.saved = false;
    }
    void StoreConfig() override { ++log_.configs; }
    void SetShown(bool shown) override { log_.shown = shown; }
    void SetTimerActive(bool active) override { log_.timer = active; }
    void RunTablesWizard() override { ++log_.wizards; }

private:
    PageLog& log_;
};

// A window around the model: its pages, the node service, the answers to the save question and
// what the window was asked to do.
struct Window {
    std::map<double, kiv::TKivNodeInfo> nodes;
    bool nodeServiceFails = false;
    std::vector<int> answers;  // given in order; IDNO once they are used up
    std::vector<std::string> asked;
    std::map<double, PageLog> pages;
    int windowCloses = 0;
    bool closedForGood = false;
    int storedConfigs = 0;
    bool storeFails = false;
    // Declared last on purpose: its services use the members above, and its pages still write to
    // their logs while it is being destroyed.
    TBpParametersFormModel model;

    Window() : model(Services()) {}

    // The callbacks capture this, so a Window has to stay where it was constructed.
    TBpDesignerServices Services() {
        TBpDesignerServices s;
        s.NewPage = [this](const kiv::TNodeDescriptor& node) {
            PageLog& log = pages[node.NodeID];
            // Opening a node again after its page was closed starts with a fresh log, the
            // destroyed flag included.
            log = PageLog{node.NodeID, node.Name};
            return std::make_unique<FakePage>(log);
        };
        s.NodeInfo = [this](double id, kiv::TKivNodeInfo& info) {
            if (nodeServiceFails) throw std::runtime_error("узлы недоступны");
            const auto it = nodes.find(id);
            if (it == nodes.end()) return false;
            info = it->second;
            return true;
        };
        s.AskSave = [this](const std::string& name) {
            asked.push_back(name);
            // The name is already recorded, so the first question takes answer 0, the second
            // answer 1, and so on.
            const size_t i = asked.size() - 1;
            return i < answers.size() ? answers[i] : IDNO;
        };
        // The window's close runs the model's FormClose, as the widget does.
        s.CloseWindow = [this] {
            ++windowCloses;
            // Runs inside the model call that asked for the close, so FormClose has to work while
            // CloseCurrentPage has not returned yet.
            closedForGood = model.FormClose();
        };
        s.StoreWindowConfig = [this] {
            if (storeFails) throw std::runtime_error("конфигурация не записана");
            ++storedConfigs;
        };
        return s;
    }

    // The node is registered before the page is shown, because the caption is made from what the
    // node service returns.
    void Open(double id, const std::string& name) {
        nodes[id] = kiv::TKivNodeInfo{};
        nodes[id].NodeID = id;
        nodes[id].Text = name;
        nodes[id].NodePath = "Наработка/Узлы";
        model.ShowPage(kiv::TNodeDescriptor{id, 17, name, "", 0});
    }
};

// The third call finds the page of 101 and goes back to index 0; a second page would have raised
// the tab count to 3.
TEST(BpParametersFormModel, TheSameNodeTwiceGivesOneTabAndOnlySelectsIt) {
    Window w;
    w.Open(101, "Насосы");
    w.Open(102, "Котлы");
    w.Open(101, "Насосы");
    ASSERT_EQ(w.model.TabCount(), 2);
    EXPECT_EQ(w.model.CurrentIndex(), 0);
    EXPECT_EQ(w.model.TabCaption(0), "Насосы");
    EXPECT_EQ(w.model.Caption(), "Наработка/Узлы/Насосы - Настройка");
    EXPECT_TRUE(w.pages[101].shown);
    EXPECT_FALSE(w.pages[102].shown);
}

TEST(BpParametersFormModel, TheCaptionIsThePathTheNameAndTheTail) {
    struct Case {
        const char* what;
        bool known;
        bool fails;
        std::string caption;
    };
    // An unknown node and a failing service look the same: path and name are empty and only the
    // separator and the tail remain.
    const Case cases[] = {
        {"known node", true, false, "Наработка/Узлы/Насосы - Настройка"},
        {"unknown node", false, false, "/ - Настройка"},
        {"node service raising", true, true, "/ - Настройка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.Open(101, "Насосы");
        // The node goes only after its page was opened, so the page exists while its lookup fails.
        if (!c.known) w.nodes.clear();
        w.nodeServiceFails = c.fails;
        // Selecting the tab again makes the model build the caption anew under the changed
        // conditions.
        w.model.TabControlChange(0);
        EXPECT_EQ(w.model.Caption(), c.caption);
        EXPECT_EQ(w.model.TabCount(), 1);
    }
}

TEST(BpParametersFormModel, TheTimersStopAndStartWithTheTabs) {
    Window w;
    w.Open(101, "A");
    w.Open(102, "B");
    w.Open(103, "C");
    struct Step {
        int select;
        std::array<bool, 3> timers;
    };
    // -1 selects nothing and checks the state after opening, where the last opened page is
    // current. Index 7 is out of range and leaves B current with its timer running.
    const Step steps[] = {{-1, {false, false, true}}, {0, {true, false, false}}, {1, {false, true, false}},
                          {7, {false, true, false}}};
    for (const Step& s : steps) {
        if (s.select >= 0) w.model.TabControlChange(s.select);
        const std::array<bool, 3> timers{w.pages[101].timer, w.pages[102].timer, w.pages[103].timer};
        const std::array<bool, 3> shown{w.pages[101].shown, w.pages[102].shown, w.pages[103].shown};
        EXPECT_EQ(timers, s.timers) << "after selecting " << s.select;
        EXPECT_EQ(shown, s.timers) << "after selecting " << s.select;
    }
}

TEST(BpParametersFormModel, ClosingAPageMakesTheTabAtItsPlaceOrTheNewLastCurrent) {
    struct Case {
        int current;
        int expectedIndex;
        double expectedNode;
    };
    // Closing C at index 2 falls back to the new last tab, B at 1. Closing B at 1 lets C slide
    // into its place, and closing A at 0 does the same for B.
    const Case cases[] = {{2, 1, 102}, {1, 1, 103}, {0, 0, 102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        Window w;
        w.Open(101, "A");
        w.Open(102, "B");
        w.Open(103, "C");
        // The nodes were opened in the order 101, 102, 103, so index 2 is node 103.
        const double closedNode = 101 + c.current;
        w.model.TabControlChange(c.current);
        EXPECT_TRUE(w.model.CloseCurrentPage());
        ASSERT_EQ(w.model.TabCount(), 2);
        EXPECT_EQ(w.model.CurrentIndex(), c.expectedIndex);
        EXPECT_EQ(w.model.CurrentPage()->NodeID(), c.expectedNode);
        EXPECT_TRUE(w.pages[c.expectedNode].shown);
        EXPECT_TRUE(w.pages[c.expectedNode].timer);
        EXPECT_TRUE(w.pages[closedNode].destroyed);
        EXPECT_EQ(w.windowCloses, 0);
        EXPECT_TRUE(w.asked.empty()) << "an unmodified page closes without a question";
    }
}

TEST(BpParametersFormModel, ClosingAModifiedPageFollowsTheAnswer) {
    struct Case {
        int answer;
        bool closed;
        int saves;
    };
    // Yes saves and closes, No closes without saving, and Cancel keeps the page and makes the call
    // return false.
    const Case cases[] = {{IDYES, true, 1}, {IDNO, true, 0}, {IDCANCEL, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Window w;
        w.Open(101, "A");
        w.Open(102, "B");
        w.pages[102].modified = true;
        w.answers = {c.answer};
        EXPECT_EQ(w.model.CloseCurrentPage(), c.closed);
        EXPECT_EQ(w.asked, std::vector<std::string>{"B"});
        EXPECT_EQ(w.pages[102].saves, c.saves);
        EXPECT_EQ(w.model.TabCount(), c.closed ? 1 : 2);
        EXPECT_EQ(w.model.CurrentPage()->NodeID(), c.closed ? 101 : 102);
    }
}

// With one tab left the window is closed instead of the page. The question must come only once on
// the whole way through both closes, and the page is saved once.
TEST(BpParametersFormModel, ClosingTheOnlyTabAsksOnceAndClosesTheWindow) {
    Window w;
    w.Open(101, "Насосы");
    w.pages[101].modified = true;
    w.answers = {IDYES};
    // False although the window closes: no single page was taken out.
    EXPECT_FALSE(w.model.CloseCurrentPage());
    EXPECT_EQ(w.windowCloses, 1);
    EXPECT_TRUE(w.closedForGood);
    EXPECT_EQ(w.asked, std::vector<std::string>{"Насосы"});
    EXPECT_EQ(w.pages[101].saves, 1);
    EXPECT_EQ(w.pages[101].configs, 1);
    EXPECT_EQ(w.storedConfigs, 1);
}

TEST(BpParametersFormModel, ActivateTabClosesTheNodesPageAndCancelKeepsItCurrent) {
    Window w;
    w.Open(101, "A");
    w.Open(102, "B");
    w.Open(103, "C");
    w.pages[102].modified = true;
    w.answers = {IDCANCEL};
    // Despite its name the call closes the node's page. It is made current first and stays so
    // after Cancel: the index is 1 and no longer that of C.
    w.model.ActivateTab(102);
    EXPECT_EQ(w.asked, std::vector<std::string>{"B"});
    EXPECT_EQ(w.model.TabCount(), 3);
    EXPECT_EQ(w.model.CurrentIndex(), 1);
    EXPECT_TRUE(w.pages[102].shown);

    // A node without a page changes neither the tabs nor the selection.
    w.model.ActivateTab(999);
    EXPECT_EQ(w.model.TabCount(), 3);
    EXPECT_EQ(w.model.CurrentIndex(), 1);

    // The second question reads the second answer; the Cancel at index 0 is used up.
    w.answers.push_back(IDNO);
    w.model.ActivateTab(102);
    EXPECT_EQ(w.model.TabCount(), 2);
    EXPECT_TRUE(w.pages[102].destroyed);
    EXPECT_EQ(w.pages[102].saves, 0);
}

TEST(BpParametersFormModel, TheTabsInfoListsEveryPageInTabOrder) {
    Window w;
    EXPECT_TRUE(w.model.GetTabsInfo().empty());
    // Without pages the index is -1, and saving and closing are refused rather than failing.
    EXPECT_EQ(w.model.CurrentIndex(), -1);
    EXPECT_FALSE(w.model.SaveEnabled());
    EXPECT_FALSE(w.model.CloseCurrentPage());
    w.Open(102, "B");
    w.Open(101, "A");
    const kiv::designer::TTabInfoArray tabs = w.model.GetTabsInfo();
    // The order is that of opening, 102 before 101, not that of the ids.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].caption, "B");
    EXPECT_EQ(tabs[0].id, 102);
    EXPECT_EQ(tabs[1].caption, "A");
    EXPECT_EQ(tabs[1].id, 101);
}

TEST(BpParametersFormModel, SaveIsOfferedWhileTheCurrentPageIsModified) {
    Window w;
    w.Open(101, "A");
    w.Open(102, "B");
    w.pages[101].modified = true;
    // A is modified, but B was opened last and is current, so its state decides.
    EXPECT_FALSE(w.model.SaveEnabled());
    w.model.TabControlChange(0);
    EXPECT_TRUE(w.model.SaveEnabled());
    w.model.SaveCurrentPage();
    EXPECT_EQ(w.pages[101].saves, 1);
    EXPECT_FALSE(w.model.SaveEnabled());
    w.model.RunTablesWizard();
    EXPECT_EQ(w.pages[101].wizards, 1);
    EXPECT_EQ(w.pages[102].wizards, 0);
}

// The close has two passes: first each modified page is asked and a Yes only marks it, then the
// marked pages are saved. A Cancel in the first pass therefore leaves nothing saved, even for
// pages already answered with Yes.
TEST(BpParametersFormModel, TheWindowClosingAsksForEachModifiedPage) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        bool closes;
        std::vector<std::string> asked;
        std::array<int, 3> saves;
        std::array<bool, 3> marked;  // after the close
    };
    // B is unmodified and is never asked, so the second answer goes to C. In the second case A was
    // answered with Yes before C was cancelled: it has no save and keeps its mark.
    const Case cases[] = {
        {"yes and no", {IDYES, IDNO}, true, {"A", "C"}, {1, 0, 0}, {false, false, false}},
        {"cancel on the second", {IDYES, IDCANCEL}, false, {"A", "C"}, {0, 0, 0}, {true, false, false}},
        {"cancel on the first", {IDCANCEL}, false, {"A"}, {0, 0, 0}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.Open(101, "A");
        w.Open(102, "B");
        w.Open(103, "C");
        w.pages[101].modified = true;
        w.pages[103].modified = true;
        w.answers = c.answers;
        EXPECT_EQ(w.model.FormClose(), c.closes);
        EXPECT_EQ(w.asked, c.asked);
        const std::array<int, 3> saves{w.pages[101].saves, w.pages[102].saves, w.pages[103].saves};
        EXPECT_EQ(saves, c.saves);
        const std::array<bool, 3> marked{w.pages[101].saved, w.pages[102].saved, w.pages[103].saved};
        EXPECT_EQ(marked, c.marked);
        // Only a close that goes on stores the first page's layouts and the window's configuration.
        EXPECT_EQ(w.pages[101].configs, c.closes ? 1 : 0);
        EXPECT_EQ(w.pages[103].configs, 0);
        EXPECT_EQ(w.storedConfigs, c.closes ? 1 : 0);
    }
}

TEST(BpParametersFormModel, AFailureToStoreTheConfigurationIsLoggedAndTheWindowCloses) {
    // Set up before the window, so that the failure is logged while it is in place.
    kiv::test::TempLog log;
    Window w;
    w.Open(101, "A");
    w.storeFails = true;
    EXPECT_TRUE(w.model.FormClose());
    // The page's layouts are stored even though storing the window's configuration fails.
    EXPECT_EQ(w.pages[101].configs, 1);
    EXPECT_NE(kiv::test::TempLog::Read(kiv::GetRealLogFileName()).find("конфигурация не записана"),
              std::string::npos);
}

}  // namespace
}  // namespace buildup
