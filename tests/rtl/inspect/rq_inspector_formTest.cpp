// The request inspector's windows over a scripted session: one live window however often it is
// asked for, its place kept in configuration kind 82 and file windows keeping nothing, a file
// reopened in its own window with the rows it was saved with, a broken file leaving no window, and
// the debug menu's item opening the live window.
#include "rtl/inspect/rq_inspector_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "../../QtTestApp.h"
#include "../../support/ScratchFolders.h"
#include "../../support/TopicsConfiguration.h"
#include "InspectorDoubles.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/inspect/rq_inspector.h"

namespace kiv {
namespace {

using test::Rq;

// The user's configuration: one for the process, as the server keeps it for the user.
class WindowKernel : public test::InspectedKernel {
public:
    // CreateConfiguration wraps this same object on each call, so its counts and its stored place
    // carry over from one window to the next within a test.
    ComPtr<test::TTopicsConfiguration> config{new test::TTopicsConfiguration};
    ComPtr<IConfiguration> CreateConfiguration() override { return ComPtr<IConfiguration>(config.Get()); }
};

class InspectorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first widget, and the global kernel has
        // to be set before the inspector's functions run, because they do nothing without it.
        testing::App();
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
        kernel_->session->inspector->lists[2] = {Rq(1, 31, 10, 20), Rq(2, 28, 10, 40), Rq(3, 10, 10, 15)};
    }
    void TearDown() override {
        // Windows() returns a snapshot, so deleting a window does not disturb the loop. The
        // windows go first, while the kernel they were opened with is still set.
        for (TRequestInspectorForm* w : Windows()) delete w;
        QuorvelKernel = nullptr;
    }
    static std::vector<TRequestInspectorForm*> Windows() {
        std::vector<TRequestInspectorForm*> out;
        // The cast is unchecked and relies on the object name alone, so no other top-level widget
        // may carry that name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TRequestInspectorForm") out.push_back(static_cast<TRequestInspectorForm*>(w));
        return out;
    }
    static std::vector<int32_t> Rows(const TRequestInspectorForm& form) {
        std::vector<int32_t> out;
        const TInpectingList& shown = form.frame->model.Shown();
        for (size_t i = 0; i < shown.Count(); ++i) out.push_back(shown.GetInspecting(i)->data.requestNo);
        return out;
    }

    ComPtr<WindowKernel> kernel_{new WindowKernel};
    test::ScratchFolder scratch_;
};

TEST_F(InspectorWindows, TheLiveWindowIsOneAndEachCallRefreshesIt) {
    ExecuteRequestInspector();
    TRequestInspectorForm* live = LiveRequestInspector();
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->windowTitle(), "Инспектор запросов");
    // The kernel lists the requests as 1, 2, 3; the window shows the highest number first.
    EXPECT_EQ(Rows(*live), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_FALSE(live->windowIcon().isNull()) << "the inspector's icon";
    const QList<QSize> sizes = live->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32))) << "both sizes";

    // The new row goes into the kernel's list only. The open window can learn of it just by asking
    // again, which the second call must make it do.
    kernel_->session->inspector->lists[2].push_back(Rq(4, 31, 10, 11));
    ExecuteRequestInspector();
    EXPECT_EQ(LiveRequestInspector(), live);
    EXPECT_EQ(Windows().size(), 1u);
    EXPECT_EQ(Rows(*live), (std::vector<int32_t>{4, 3, 2, 1})) << "refreshed";
}

TEST_F(InspectorWindows, TheLiveWindowReopensWhereItWasAndFileWindowsKeepNothing) {
    ExecuteRequestInspector();
    TRequestInspectorForm* live = LiveRequestInspector();
    ASSERT_TRUE(live);
    const QRect moved(40, 50, 700, 420);
    live->setGeometry(moved);
    live->close();
    EXPECT_EQ(LiveRequestInspector(), nullptr) << "cleared on closing, before the window is freed";
    QApplication::processEvents();
    test::TTopicsConfiguration& config = *kernel_->config;
    // One opening and one closing load the kind twice, while the place is applied, taken and
    // stored once each.
    EXPECT_EQ(config.loaded, (std::vector<int32_t>{configRequestInspector, configRequestInspector}));
    EXPECT_EQ(std::make_tuple(config.placesApplied, config.placesTaken, config.stores), std::make_tuple(1, 1, 1));
    EXPECT_EQ(config.place, moved);

    ExecuteRequestInspector();
    ASSERT_TRUE(LiveRequestInspector());
    EXPECT_NE(LiveRequestInspector(), live);
    EXPECT_EQ(LiveRequestInspector()->geometry(), moved);

    // A file window: no metrics read or stored, the live window's place stays.
    const std::string file = scratch_.Path("three.rql");
    LiveRequestInspector()->frame->model.SaveToFile({scratch_.Dir(), file});
    // The reopened live window has already added to these counts, so they are compared with a
    // snapshot and not with fixed numbers.
    const auto before = std::make_tuple(config.loaded.size(), config.placesApplied, config.placesTaken, config.stores);
    ExecuteRequestInspectorWithFile(file);
    ASSERT_EQ(Windows().size(), 2u);
    for (TRequestInspectorForm* w : Windows())
        if (w != LiveRequestInspector()) {
            // The file window is moved away from the remembered place first. If its closing stored
            // a place, config.place would become one at 300, 300 and no longer equal the live
            // window's.
            w->move(300, 300);
            w->close();
        }
    QApplication::processEvents();
    EXPECT_EQ(std::make_tuple(config.loaded.size(), config.placesApplied, config.placesTaken, config.stores), before);
    EXPECT_EQ(config.place, moved);
    EXPECT_TRUE(LiveRequestInspector()) << "a file window's closing leaves the live one";
}

TEST_F(InspectorWindows, AFileOpensInANewWindowWithItsRowsAndABrokenOneLeavesNone) {
    ExecuteRequestInspector();
    const std::string file = scratch_.Path("saved.rql");
    LiveRequestInspector()->frame->model.SaveToFile({scratch_.Dir(), file});
    // The rows are taken from the live window before the file is opened, so the file window is
    // checked for their order as well as their numbers.
    const std::vector<int32_t> saved = Rows(*LiveRequestInspector());

    ExecuteRequestInspectorWithFile(file);
    ASSERT_EQ(Windows().size(), 2u);
    TRequestInspectorForm* opened = nullptr;
    for (TRequestInspectorForm* w : Windows())
        if (w != LiveRequestInspector()) opened = w;
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(Rows(*opened), saved);
    EXPECT_TRUE(opened->frame->model._fileMode);
    EXPECT_EQ(opened->windowTitle().toStdString(), "Файл инспектора запросов - " + file);
    EXPECT_FALSE(opened->frame->RefreshButton->isVisible()) << "a file frame shows the file";

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case broken[] = {{"not an archive", "PK? nothing"}, {"empty", ""}};
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        const std::string bad = scratch_.Path("bad.rql");
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the inspector opens the file. Truncation lets both cases share one path.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_ANY_THROW(ExecuteRequestInspectorWithFile(bad));
        // The two left are the live window and the one opened from the good file.
        EXPECT_EQ(Windows().size(), 2u) << "the failed window was freed";
    }
}

TEST_F(InspectorWindows, WithoutAKernelNothingOpens) {
    QuorvelKernel = nullptr;
    ExecuteRequestInspector();
    EXPECT_EQ(LiveRequestInspector(), nullptr);
    // The named file was never made, yet nothing is thrown: the missing kernel ends the call
    // before the file is looked at.
    EXPECT_NO_THROW(ExecuteRequestInspectorWithFile(scratch_.Path("none.rql")));
    EXPECT_TRUE(Windows().empty());
}

TEST_F(InspectorWindows, TheInspectorsMenuItemOpensTheLiveWindow) {
    TInspectorsDebugMenu menu(nullptr, kernel_.Get());
    ASSERT_TRUE(menu.miRequestInspector->isVisible());
    // The menu is given the kernel directly, but the window it opens is found through the same
    // LiveRequestInspector as in the other tests, and TearDown frees it.
    menu.miRequestInspector->trigger();
    ASSERT_TRUE(LiveRequestInspector());
    EXPECT_TRUE(LiveRequestInspector()->isVisible());
}

TEST(FindCustomForm, TheWindowAroundAControlOrNone) {
    testing::App();
    // A widget without a parent is itself a window, so it is the answer for both nested widgets
    // and for itself. A plain QObject is no widget and has no window around it.
    QWidget window;
    auto* inner = new QWidget(&window);
    auto* deeper = new QWidget(inner);
    QObject plain;
    EXPECT_EQ(FindCustomForm(deeper), &window);
    EXPECT_EQ(FindCustomForm(inner), &window);
    EXPECT_EQ(FindCustomForm(&window), &window);
    EXPECT_EQ(FindCustomForm(&plain), nullptr);
    EXPECT_EQ(FindCustomForm(nullptr), nullptr);
}

}  // namespace
}  // namespace kiv
