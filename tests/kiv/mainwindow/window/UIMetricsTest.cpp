// A window's placement and toolbars kept in a loaded configuration, offscreen: the stored
// placement by its length and the option flags, the maximize bit, the toolbar metrics of toolbars
// not registered stored again as they were read, and what saving writes.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../TreeConfigSession.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/mainwindow/window/WindowMetrics.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Bytes in the form the configuration stores for a window's placement. TRect holds edges, not
// sizes: {100, 80, 500, 380} is a window at 100, 80 that is 400 wide and 300 high.
std::vector<uint8_t> Stored(const TRect& r, uint32_t options) {
    const auto raw = WindowMetricsBytes({r, options});
    return {raw.begin(), raw.end()};
}

class UIMetrics : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a test makes its first QWidget.
        testing::App();
        config->Load(configMetatree);
    }
    void TearDown() override { config = nullptr; }

    ComPtr<test::TConfigurationSession> session{new test::TConfigurationSession};
    // Built from session.Get(), so it must stay declared after session.
    ComPtr<TConfiguration> config{new TConfiguration(ComPtr<IKivoraSession>(session.Get()))};
};

TEST_F(UIMetrics, ThePlacementByItsLengthAndTheOptions) {
    const TRect stored{100, 80, 500, 380};
    struct Case {
        const char* name;
        std::vector<uint8_t> topic;
        uint32_t options;
        QRect geometry;
        bool maximized;
    };
    // The window starts here in each case, so a call that places nothing can be told from one that
    // does.
    const QRect before(10, 20, 200, 100);
    const QRect placed(100, 80, 400, 300);
    // The maximize bit is set and the last four bytes are then cut off: the window is neither
    // moved nor maximized, so a 16-byte placement is not used even in part.
    std::vector<uint8_t> sixteen = Stored(stored, 1);
    sixteen.resize(16);
    const Case cases[] = {
        {"20 bytes", Stored(stored, 0), 0, placed, false},
        {"the maximize bit", Stored(stored, 1), 0, placed, true},
        {"never maximized (4)", Stored(stored, 1), 4, placed, false},
        {"16 bytes", sixteen, 0, before, false},
        {"placement left alone (1)", Stored(stored, 1), 1, before, false},
        {"nothing stored", {}, 0, before, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one configuration, so each overwrites the topic of the case before. The
        // window is new each time and carries no state over.
        config->SetTopic("QWidget_window_positon", c.topic);
        QWidget window;
        window.setGeometry(before);
        config->GetUIMetrics("tree", &window, nullptr, c.options, 0);
        EXPECT_EQ(window.geometry(), c.geometry);
        EXPECT_EQ((window.windowState() & Qt::WindowMaximized) != 0, c.maximized);
    }
}

TEST_F(UIMetrics, ThePlacementFollowsTheNodeItIsBoundTo) {
    // Stored under node 101 only; the last argument of GetUIMetrics names the node to read. Asking
    // for 101 gives a width of 330 - 30 = 300 and a height of 240 - 40 = 200.
    config->SetNodeTopic("QWidget_window_positon", Stored({30, 40, 330, 240}, 0), 101);
    QWidget window;
    window.setGeometry(10, 20, 200, 100);
    config->GetUIMetrics("tree", &window, nullptr, 0, 102);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 200, 100)) << "another node's placement";
    config->GetUIMetrics("tree", &window, nullptr, 0, 101);
    EXPECT_EQ(window.geometry(), QRect(30, 40, 300, 200));
}

TEST_F(UIMetrics, ToolbarMetricsOfToolbarsNotRegisteredAreStoredAsRead) {
    // Captions beside the images, glyph size 24; a toolbar "abc" not registered this time, and
    // the bytes kept for the window.
    TMemoryTaggedWriter writer;
    const uint32_t options[2] = {2, 24};
    // The order of the records matters, since the test ends by comparing the whole byte array with
    // what saving wrote.
    writer.PutRaw(5, options, sizeof options);
    writer.PutAnsi(1, std::string_view("abc"));
    const TMetrixData placement{2, 1, 300, 40, 0, 120, 90, 1, 0};
    writer.PutRaw(4, &placement, sizeof placement);
    writer.PutBytes(6, std::vector<uint8_t>{'x', 'y', 'z'});
    const std::vector<uint8_t> toolbars = writer.ToByteArray();
    config->SetTopic("QWidget_toolbars_metrics", toolbars);
    QWidget window, other;
    window.setGeometry(50, 60, 320, 240);
    EXPECT_FALSE(config->GetToolbarManager(&window)) << "before its metrics were restored";

    // Without a window name the toolbars are read only with option 8.
    config->GetUIMetrics({}, &window, nullptr, 0, 0);
    EXPECT_TRUE(config->IsToolbarMetrixEmpty());
    config->GetUIMetrics({}, &window, nullptr, 8, 0);
    EXPECT_FALSE(config->IsToolbarMetrixEmpty());
    // The metrics read by the call before are dropped, not kept: the check goes from filled to
    // empty.
    config->GetUIMetrics("tree", &window, nullptr, 2, 0);
    EXPECT_TRUE(config->IsToolbarMetrixEmpty()) << "option 2 leaves the toolbars alone";
    config->GetUIMetrics("tree", &window, nullptr, 0, 0);
    EXPECT_FALSE(config->IsToolbarMetrixEmpty());
    ASSERT_TRUE(config->GetToolbarManager(&window));
    EXPECT_FALSE(config->GetToolbarManager(&other));
    EXPECT_TRUE(config->FindManager(&window)->ShowText());
    const int refs = config->RefCount();
    {
        ComPtr<IToolbarManager> manager = config->GetToolbarManager(&window);
        EXPECT_EQ(config->RefCount(), refs + 1) << "a manager in use keeps its configuration";
    }

    // Emptied first, so that the bytes compared below can only come from the save and not from the
    // topic set earlier.
    config->SetTopic("QWidget_toolbars_metrics", {});
    config->SetUIMetrics(&window, 0, 0);
    EXPECT_EQ(config->GetTopic("QWidget_toolbars_metrics"), toolbars);
    // The window at 50, 60, 320 wide and 240 high, is stored as edges: 50 + 320 = 370 and 60 + 240
    // = 300.
    EXPECT_EQ(config->GetTopic("QWidget_window_positon"), Stored({50, 60, 370, 300}, 0));
}

TEST_F(UIMetrics, SavingLeavesOutWhatTheOptionsSay) {
    QWidget window;
    window.setGeometry(1, 2, 300, 200);
    config->GetUIMetrics("tree", &window, nullptr, 0, 0);
    // The bits mean the same as when reading: 1 leaves out the placement, 2 the toolbars. With
    // both set nothing reaches the configuration.
    config->SetUIMetrics(&window, 1 | 2, 0);
    EXPECT_TRUE(config->IsEmpty()) << "neither placement nor toolbars";
    config->SetUIMetrics(&window, 2, 7);
    EXPECT_EQ(config->GetNodeTopic("QWidget_window_positon", 7), Stored({1, 2, 301, 202}, 0));
    EXPECT_TRUE(config->GetNodeTopic("QWidget_toolbars_metrics", 7).empty());
}

}  // namespace
}  // namespace kiv
