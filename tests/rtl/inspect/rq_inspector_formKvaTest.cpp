// The live request inspector over the real session against kva on loopback: it lists the
// requests the session made, one window however often it is asked for, the settings panel's "ОК"
// with the keep-all box makes the session keep every request, and a save reopens in a file window
// with the same rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include "../../support/ScratchFolders.h"
#include "InspectorKvaSuite.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

constexpr double kOrders = 101;

class InspectorWindowKva : public test::InspectorKvaSuite {
protected:
    void SetUp() override {
        InspectorKvaSuite::SetUp();
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TRequestInspectorForm") w->deleteLater();
        QApplication::processEvents();
        QuorvelKernel = nullptr;
        InspectorKvaSuite::TearDown();
    }
    static std::vector<int32_t> Codes(const TRequestInspectorFrame& frame) {
        std::vector<int32_t> out;
        const TInpectingList& shown = frame.model.Shown();
        for (size_t i = 0; i < shown.Count(); ++i) out.push_back(shown.GetInspecting(i)->data.id);
        return out;
    }
};

TEST_F(InspectorWindowKva, TheLiveWindowListsTheSessionsRequestsAndKeepsAllOnRequest) {
    ExecuteSyncRequest(session_.Get(), 1, kOrders);
    ExecuteRequestInspector();
    TRequestInspectorForm* live = LiveRequestInspector();
    ASSERT_TRUE(live);
    const std::vector<int32_t> first = Codes(*live->frame);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 1) << "the newest request first";

    ExecuteSyncRequest(session_.Get(), 10, kOrders);
    ExecuteRequestInspector();
    EXPECT_EQ(LiveRequestInspector(), live) << "one live window";
    EXPECT_EQ(Codes(*live->frame).front(), 10) << "refreshed with the new request";
    live->frame->TimerTimer();
    EXPECT_EQ(live->frame->grid->GRID_FOOTER[0].toStdString(), std::to_string(live->frame->model.Shown().Count()));

    // The settings panel's keep-all box: the session keeps every request with its parameters.
    TRequestInspectorFrame& frame = *live->frame;
    frame.InspectingCountButton->trigger();
    frame.cbAllRqAllParams->click();
    frame.OkInspectingCountButton->click();
    TRqInspectorSettings kept;
    session_->GetRequestInspectorSettings(kept);
    EXPECT_EQ(kept.rqLimit, -1);
    EXPECT_TRUE(kept.allRq);
    EXPECT_TRUE(kept.allRqParams);

    // A save of the live window reopens in a file window with the same rows.
    test::ScratchFolder scratch;
    const std::string file = scratch.Path("live.rql");
    ExecuteSyncRequest(session_.Get(), 5, 0);
    frame.UpdateData();
    frame.model.SaveToFile({scratch.Dir(), file});
    ExecuteRequestInspectorWithFile(file);
    TRequestInspectorForm* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != live && w->objectName() == "TRequestInspectorForm") opened = static_cast<TRequestInspectorForm*>(w);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Codes(*opened->frame), Codes(frame));
}

}  // namespace
}  // namespace kiv
