// The browser's pages: the same-page test, the kept lists, the moves back and forward, the pages
// shown through IDocumentView over a recording tree, the links, Backspace and the frame's life by
// its references.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "../editor/LinkDoubles.h"
#include "ViewerFixture.h"
#include "modules/pagora/windows/DocumentBrowserFrm.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// Builds an address whose saved scroll position is 0. Node 0 stands for a page of bytes, and
// anchor -1 is what the tests pass when they jump to no anchor.
TAddress Page(const std::string& title, double node, std::vector<uint8_t> content = {}, int32_t anchor = -1) {
    return TAddress{title, node, std::move(content), anchor, 0};
}

// Titles come out in list order, the farthest page first and the nearest last, so one comparison
// checks both which pages are kept and their order.
std::vector<std::string> Titles(const TAddresses& list) {
    std::vector<std::string> titles;
    for (const TAddress& a : list) titles.push_back(a.title);
    return titles;
}

// With a node, only the node and the anchor count: differing titles or bytes still give the same
// page. Without a node, the title, the bytes and the anchor must all match.
TEST(BrowserPages, TheSamePage) {
    const struct {
        TAddress a, b;
        bool same;
    } cases[] = {
        {Page("А", 7), Page("Б", 7), true},  // a node's title is read from the tree
        {Page("А", 7), Page("А", 8), false},
        {Page("А", 7, {}, 2), Page("А", 7, {}, 3), false},
        {Page("А", 7, {1}), Page("А", 7, {2}), true},
        {Page("А", 0, {1, 2}), Page("А", 0, {1, 2}), true},
        {Page("А", 0, {1, 2}), Page("Б", 0, {1, 2}), false},
        {Page("А", 0, {1, 2}), Page("А", 0, {1, 3}), false},
        {Page("А", 0, {1, 2}), Page("А", 0, {1, 2, 3}), false},
        {Page("А", 0, {1}, 4), Page("А", 0, {1}, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.title + c.b.title);
        EXPECT_EQ(SamePage(c.a, c.b), c.same);
        // The swapped call checks symmetry, which matters for bytes of unequal length: {1, 2}
        // against {1, 2, 3} must differ whichever comes first.
        EXPECT_EQ(SamePage(c.b, c.a), c.same);
    }
}

// KeepPage appends at the back and trims at the front. A page is empty when it has neither a node
// nor bytes; either one is enough for it to be kept.
TEST(BrowserPages, EmptyPagesAreNeverKeptAndTheFarthestGoesFirst) {
    TAddresses list;
    KeepPage(list, Page("пусто", 0));
    EXPECT_TRUE(list.empty());
    KeepPage(list, Page("узел", 5));
    KeepPage(list, Page("байты", 0, {1}));
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"узел", "байты"}));
    // Two pages are already in the list, so this makes kMaxKeptPages + 2 in all. "узел" and
    // "байты" fall off the front, leaving "0" as the farthest. Every page has its own node, so no
    // two are the same page.
    for (size_t i = 0; i < kMaxKeptPages; ++i) KeepPage(list, Page(std::to_string(i), 10.0 + static_cast<double>(i)));
    ASSERT_EQ(list.size(), kMaxKeptPages);
    EXPECT_EQ(list.front().title, "0");
    EXPECT_EQ(list.back().title, std::to_string(kMaxKeptPages - 1));
}

// TakePage counts its index from the back of the source list, where 0 is the nearest page. The
// shown page and the pages skipped on the way move to the other list, so the same index leads
// back.
TEST(BrowserPages, BackThreeAndForwardThreeReturnToTheSamePage) {
    TAddresses history{Page("A", 1), Page("B", 2), Page("C", 3)}, future;
    // Index 2 in {A, B, C} is A. D goes over first, then C and B, which leaves B at the back as
    // the nearest step forward.
    TAddress shown = TakePage(history, future, Page("D", 4), 2);
    EXPECT_EQ(shown.title, "A");
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(Titles(future), (std::vector<std::string>{"D", "C", "B"}));
    // The reverse move: index 2 in {D, C, B} is D, and A, B, C return to the history in their
    // first order.
    shown = TakePage(future, history, shown, 2);
    EXPECT_EQ(shown.title, "D");
    EXPECT_TRUE(future.empty());
    EXPECT_EQ(Titles(history), (std::vector<std::string>{"A", "B", "C"}));
    // The nearest entry moves alone.
    shown = TakePage(history, future, shown, 0);
    EXPECT_EQ(shown.title, "C");
    EXPECT_EQ(Titles(history), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Titles(future), (std::vector<std::string>{"D"}));
    // The history now holds only A and B, so index 2 is past its end. TakePage throws here, while
    // the frame's own GotoPrev and GotoNext ignore a move with nothing to go to.
    EXPECT_ANY_THROW(TakePage(history, future, shown, 2));
}

// The frame's link targets, as its jump event takes them.
class TProbeFrame : public TBrowserFrame {
public:
    using TBrowserFrame::TBrowserFrame;
    using TBrowserFrame::JumpTargets;
};

// Puts a live frame in a shown window and counts its callbacks. The base SetUp has to run first
// because Init takes the kernel. As a member of the derived class, the window is destroyed before
// the base's members, and the frame goes with it.
class BrowserFrame : public test::ViewerPages {
protected:
    void SetUp() override {
        ViewerPages::SetUp();
        window.resize(630, 570);
        // The window owns the frame through Qt's parent link; the fixture's pointer only borrows
        // it and must not be deleted.
        frame = new TProbeFrame(&window);
        frame->resize(630, 570);
        frame->Init(kernel.Get());
        frame->OnReload = [this] { ++reloads; };
        frame->OnActivate = [this] { ++activations; };
        window.show();
    }

    QWidget window;
    TProbeFrame* frame = nullptr;
    int reloads = 0, activations = 0;
};

// GotoPosition takes the anchor first and the node second. Asking again for the page on show still
// activates the frame, but neither reads the tree nor reloads: two calls give two activations, one
// reload and one opened node.
TEST_F(BrowserFrame, ANodeIsReadFromTheTreeAndShownOnce) {
    EXPECT_GT(frame->Id(), -1);
    EXPECT_LT(frame->Id(), 2147483647.0);
    EXPECT_TRUE(frame->ReadOnly());
    frame->GotoPosition(-1, 1);
    EXPECT_EQ(frame->Address().title, "Узел 1");
    EXPECT_EQ(frame->Title(), "Узел 1");
    EXPECT_EQ(frame->Address().content, kernel->session->storage->nodes[1].bytes);
    EXPECT_EQ(test::TextsOf(kernel.Get(), frame->Address().content), (std::vector<std::string>{"Страница 1"}));
    EXPECT_EQ(reloads, 1);
    // The first page had nothing to keep; the same page again changes nothing.
    frame->GotoPosition(-1, 1);
    EXPECT_TRUE(frame->History().empty());
    EXPECT_EQ(tree->opened, (std::vector<double>{1}));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(activations, 2);
    const std::vector<uint8_t> bytes = test::DocumentOf(kernel.Get(), {"Байты"});
    frame->ShowDocument(bytes, "Байты", -1);
    // The second call has the same title, bytes and anchor, so it counts as the page already
    // shown. Otherwise "Байты" would also appear in the history.
    frame->ShowDocument(bytes, "Байты", -1);
    EXPECT_EQ(Titles(frame->History()), (std::vector<std::string>{"Узел 1"}));
    EXPECT_EQ(frame->Title(), "Байты");
}

// The empty page can be shown, but leaving it for node 1 adds nothing to the history. The later
// step back from node 2 therefore ends at node 1, not at the empty page.
TEST_F(BrowserFrame, EmptyBytesWithoutANodeAreNeverKept) {
    frame->ShowDocument({}, "Пусто", -1);
    frame->GotoPosition(-1, 1);
    EXPECT_TRUE(frame->History().empty());
    frame->GotoPosition(-1, 2);
    frame->GotoPrev(0);
    EXPECT_EQ(frame->Address().nodeId, 1);
    // With an empty history the call does nothing: node 1 stays on show and is not pushed to the
    // future list, which still holds only "Узел 2".
    frame->GotoPrev(0);  // nothing left behind
    EXPECT_EQ(frame->Address().nodeId, 1);
    EXPECT_EQ(Titles(frame->Future()), (std::vector<std::string>{"Узел 2"}));
}

// The two ways to open a page treat the forward list differently: ShowDocument leaves it as it is,
// while GotoPosition to a new node clears it. Both put the page being left into the history.
TEST_F(BrowserFrame, BytesKeepTheFutureANodeEmptiesIt) {
    frame->GotoPosition(-1, 1);
    frame->GotoPosition(-1, 2);
    frame->GotoPosition(-1, 3);
    // Index 1 skips node 2 and lands on node 1. Node 3, which was on show, goes to the future
    // first, so node 2 ends up nearest.
    frame->GotoPrev(1);
    EXPECT_EQ(frame->Address().nodeId, 1);
    EXPECT_EQ(Titles(frame->Future()), (std::vector<std::string>{"Узел 3", "Узел 2"}));
    frame->ShowDocument(test::DocumentOf(kernel.Get(), {"Байты"}), "Байты", -1);
    EXPECT_EQ(frame->Future().size(), 2u);
    EXPECT_EQ(Titles(frame->History()), (std::vector<std::string>{"Узел 1"}));
    frame->GotoPosition(-1, 2);
    EXPECT_TRUE(frame->Future().empty());
    EXPECT_EQ(Titles(frame->History()), (std::vector<std::string>{"Узел 1", "Байты"}));
    frame->GotoNext(0);  // nothing ahead
    EXPECT_EQ(frame->Address().nodeId, 2);
}

TEST_F(BrowserFrame, ComingBackRestoresTheScrollPosition) {
    frame->GotoPosition(-1, 4);
    QScrollBar* bar = frame->verticalScrollBar();
    // QScrollBar clamps a value to its range, so on a shorter page setting 300 would silently give
    // less and the checks below would mean nothing.
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    frame->GotoPosition(-1, 1);
    // The position is saved when the page is left, as one more than the bar's value: 300 is kept
    // as 301 and comes back as 300.
    EXPECT_EQ(frame->History().back().position, 301);
    frame->GotoPrev(0);
    EXPECT_EQ(frame->Address().nodeId, 4);
    EXPECT_EQ(bar->value(), 300);
}

TEST_F(BrowserFrame, BackspaceGoesBackOnePage) {
    frame->GotoPosition(-1, 1);
    frame->GotoPosition(-1, 2);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and the result can be checked on the next line.
    QApplication::sendEvent(frame, &press);
    EXPECT_EQ(frame->Address().nodeId, 1);
    EXPECT_EQ(Titles(frame->Future()), (std::vector<std::string>{"Узел 2"}));
    EXPECT_TRUE(frame->Document().Style().LibraryID() == 0);
    EXPECT_EQ(test::TextsOf(kernel.Get(), frame->Address().content), (std::vector<std::string>{"Страница 1"}));
}

// Each row gives a link's node, command and module, then what must follow: the page shown, the
// addresses opened, the nodes run by the tree and the calls to the module. Every link carries
// anchor 5, so an expected anchor of -1 means the link left node 1's page alone.
TEST_F(BrowserFrame, LinksByNodeCommandAndModule) {
    ComPtr<test::TCommandsDouble> commands(new test::TCommandsDouble);
    kernel->modules["reports"] = ComPtr<kiv::IUnknown>(static_cast<kiv::INodeAction*>(commands.Get()));
    const struct {
        double node;
        int32_t command;
        const char* module;
        double shown;                        // the node shown after the link, 0 a page of bytes
        int32_t anchor;                      // of the page shown
        std::vector<std::string> addresses;  // handed to the desktop
        std::vector<double> ran;
        size_t invoked;
    } cases[] = {
        {0, 1, "", 0, 5, {}, {}, 0},                                  // in the page
        {0, 3, "", 0, 5, {}, {}, 0},                                  // in the page all the same
        {2, 1, "", 2, 5, {}, {}, 0},                                  // a document node
        {2, 1, "pagora", 2, 5, {}, {}, 0},                            // shown here all the same
        {2, -1, "reports", 1, -1, {}, {}, 0},                         // a negative command
        {9, 1, "", 1, -1, {}, {9}, 0},                                // no module: the tree runs it
        {9, 3, "reports", 1, -1, {}, {}, 1},                          // the module runs it
        {-1, 1, "https://example.org/", 1, -1, {"https://example.org/"}, {}, 0},
        {-1, 7, "libevil", 1, -1, {}, {}, 0},                         // no module by an address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " " << c.command << " " << c.module);
        // Each case starts on node 1 at no anchor. The records are cleared after this move so that
        // they hold only what the link itself causes.
        frame->GotoPosition(-1, 1);
        tree->ran.clear();
        commands->invoked.clear();
        std::vector<std::string> addresses;
        TJumpTargets targets = frame->JumpTargets();
        // Replacing the opener keeps the test from starting a real browser and records the address
        // instead. It captures a local list by reference, so these targets must not outlive the
        // iteration.
        targets.openAddress = [&](const std::string& a) { addresses.push_back(a); return true; };
        ComPtr<test::TLinkDouble> link(new test::TLinkDouble(c.node, c.command, c.module, 5));
        FollowHyperLink(*link, targets);
        // A jump inside the page turns it into a page of bytes: the title and content stay those
        // of node 1, but the node becomes 0 and the anchor 5.
        if (c.shown == 0) {
            EXPECT_EQ(frame->Address().nodeId, 0);
            EXPECT_EQ(frame->Address().title, "Узел 1");
            EXPECT_EQ(frame->Address().content, kernel->session->storage->nodes[1].bytes);
        } else {
            EXPECT_EQ(frame->Address().nodeId, c.shown);
        }
        EXPECT_EQ(frame->Address().anchor, c.anchor);
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(tree->ran, c.ran);
        ASSERT_EQ(commands->invoked.size(), c.invoked);
        if (c.invoked) {
            EXPECT_EQ(commands->invoked[0].second.NodeType, 30);
        }
        // Back to the start for the next case.
        frame->GotoPosition(-1, 3);
    }
}

// A browser that records the viewers asked of it and the pages they were given.
class TRecordingBrowser : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentBrowser, kiv::IDocumentView> {
public:
    struct TAsked {
        double id;
        bool help;
        std::string caption;
    };
    struct TShown {
        std::vector<uint8_t> data;
        std::string title;
        int32_t anchor;
    };
    std::vector<TAsked> asked;
    std::vector<TShown> shown;
    // The browser hands itself out as the view, so the request and the page that follows land in
    // one object, and asked and shown can be compared by index.
    ComPtr<kiv::IDocumentView> ViewDocument(double id, bool help, const std::string& title) override {
        asked.push_back({id, help, title});
        return ComPtr<kiv::IDocumentView>(static_cast<kiv::IDocumentView*>(this));
    }
    void ShowDocument(const std::vector<uint8_t>& data, const std::string& title, int32_t anchor) override {
        shown.push_back({data, title, anchor});
    }
    void GotoPosition(int32_t, double) override { ADD_FAILURE() << "a preview opens no node"; }
    void SetHome(double) override { ADD_FAILURE() << "a preview sets no home"; }
};

// An id of -1 or 0 is replaced by a substitute below -1, while a real one such as 501 passes
// through. The caption depends on the editor alone: a preview caption when it can be edited, an
// empty one when read-only.
TEST(Previews, SubstituteIdsNameNoNodeAndNeverRepeat) {
    QApplication& app = kiv::testing::App();
    (void)app;
    ComPtr<test::TWindowKernel> kernel{new test::TWindowKernel};
    ComPtr<TRecordingBrowser> browser{new TRecordingBrowser};
    TDocumentCoreActioned editor;
    editor.Init(kernel.Get());
    editor.LoadRawData(test::DocumentOf(kernel.Get(), {"Черновик"}), TDocumentCodePage::CP1251, true);
    const struct {
        double id;
        bool readOnly;
        const char* caption;
    } cases[] = {{-1, false, "предв. просмотр"}, {0, false, "предв. просмотр"}, {-1, true, ""}, {501, true, ""}};
    for (const auto& c : cases) {
        editor.SetReadOnly(c.readOnly);
        ShowInBrowser(*browser, editor, "Заметки", c.id);
    }
    ASSERT_EQ(browser->asked.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(browser->asked[i].help);
        EXPECT_EQ(browser->asked[i].caption, cases[i].caption);
        EXPECT_EQ(browser->shown[i].title, "Заметки");
        EXPECT_EQ(browser->shown[i].anchor, -1);
        EXPECT_EQ(test::TextsOf(kernel.Get(), browser->shown[i].data), (std::vector<std::string>{"Черновик"}));
    }
    // Later ids are compared with the first rather than with fixed numbers, so the test does not
    // depend on where the count stands. Each substitute is one lower than the last, also across
    // the change to read-only.
    EXPECT_LT(browser->asked[0].id, -1);
    EXPECT_EQ(browser->asked[1].id, browser->asked[0].id - 1);
    EXPECT_EQ(browser->asked[2].id, browser->asked[1].id - 1);
    EXPECT_EQ(browser->asked[3].id, 501);
}

// Adds nothing to the designer fixture; it only gives these tests a suite name of their own.
class DesignerPreview : public test::DesignerWindow {};

// The first window is opened and checked while no browser is registered, the second only after one
// is, so the order of these steps is what separates the two outcomes. UpdateActions comes before
// each look at Enabled.
TEST_F(DesignerPreview, TheShowCommandNeedsTheBrowserAndShowsTheBytesUnderASubstituteId) {
    TDocumentDesignerForm& without = Open(true);
    TDocumentCoreActioned& plain = without.Workspace()->Editor();
    plain.UpdateActions();
    EXPECT_FALSE(plain.ActionShowDocument->Enabled());
    ComPtr<TRecordingBrowser> browser{new TRecordingBrowser};
    kernel->components["documentbrowser"] = ComPtr<kiv::IUnknown>(static_cast<kiv::IDocumentBrowser*>(browser.Get()));
    TDocumentDesignerForm& with = OpenRaw();
    with.PrepareEditRawData(test::DocumentOf(kernel.Get(), {"Байты"}), "Черновик");
    TDocumentCoreActioned& editor = with.Workspace()->Editor();
    editor.UpdateActions();
    ASSERT_TRUE(editor.ActionShowDocument->Enabled());
    EXPECT_TRUE(editor.ActionShowDocument->Execute());
    ASSERT_EQ(browser->asked.size(), 1u);
    EXPECT_LT(browser->asked[0].id, -1) << "bytes without a node get a substitute id";
    ASSERT_EQ(browser->shown.size(), 1u);
    EXPECT_EQ(browser->shown[0].title, "Черновик");
    EXPECT_EQ(test::TextsOf(kernel.Get(), browser->shown[0].data), (std::vector<std::string>{"Байты"}));
    // Drops the kernel's reference, so the windows closed in TearDown no longer find a browser
    // registered there.
    kernel->components.erase("documentbrowser");
}

// The frame has two possible owners, its parent widget and its interface references. FreeAsControl
// ends the first kind of ownership, and the frame is deleted only when no reference is left.
TEST(BrowserFrameLife, FreedAsAControlItWaitsForTheLastReference) {
    QApplication& app = kiv::testing::App();
    (void)app;
    auto window = std::make_unique<QWidget>();
    auto* frame = new TBrowserFrame(window.get());
    // QPointer turns null when the object is destroyed, so the test can ask whether the frame
    // still exists without touching freed memory.
    QPointer<TBrowserFrame> alive(frame);
    ComPtr<kiv::IDocumentView> view;
    ASSERT_EQ(frame->QueryInterface(kiv::IDocumentView::IID, reinterpret_cast<void**>(view.Put())), kiv::S_OK);
    // With the view's reference outstanding, this only detaches the frame from its parent. Without
    // that, deleting the window on the next line would delete the frame as its child and leave the
    // view dangling.
    frame->FreeAsControl();
    window.reset();
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->parentWidget(), nullptr);
    EXPECT_ANY_THROW(view->ShowDocument({1}, "т", -1));  // no parent window any more
    // Releasing the last reference deletes the frame immediately, with no event loop needed, as
    // the next check shows.
    view.Reset();
    EXPECT_FALSE(alive);
    // Without references the frame goes at once.
    auto* lone = new TBrowserFrame;
    QPointer<TBrowserFrame> loneAlive(lone);
    lone->FreeAsControl();
    EXPECT_FALSE(loneAlive);
}

}  // namespace
}  // namespace pagora
