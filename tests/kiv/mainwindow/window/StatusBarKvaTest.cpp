// The status bar's counters against kva through the real network library.
#include <gtest/gtest.h>

#include <QToolButton>

#include "../../../QtTestApp.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/help/AboutForm.h"
#include "kiv/mainwindow/window/StatusBar.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
namespace {

class StatusBarKva : public test::KvaSuite {};

// The processed part of "processed/in transit".
int Processed(const QToolButton* requests) { return requests->text().section('/', 0, 0).toInt(); }

TEST_F(StatusBarKva, CountersMoveAfterARequestAndClicksReset) {
    testing::App();
    ComPtr<IKivoraSession> session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(session);
    // The counters are read through a second interface of the same session that sends the
    // requests, so both sides see one connection.
    ComPtr<ISessionMonitor> monitor = session.As<ISessionMonitor>();
    ASSERT_TRUE(monitor);
    TMainStatusBar bar(nullptr);
    bar.monitor = [&] { return monitor; };
    // The argument forces a refresh. Without it the limit of one refresh a second could leave old
    // numbers on the buttons, since the steps here follow each other quickly.
    bar.UpdateCounters(true);
    const int before = Processed(bar.Requests());
    int64_t sentBefore = 0;
    monitor->GetTraffic(&sentBefore, nullptr);
    for (int i = 0; i < 3; ++i) GetServerInfo(session.Get());
    bar.UpdateCounters(true);
    // A lower bound: more than the three requests made here may be counted.
    EXPECT_GE(Processed(bar.Requests()), before + 3) << bar.Requests()->text().toStdString();
    int64_t sentAfter = 0;
    monitor->GetTraffic(&sentAfter, nullptr);
    EXPECT_GT(sentAfter, sentBefore);
    EXPECT_TRUE(bar.Traffic()->toolTip().startsWith("Сетевой трафик:\n ")) << bar.Traffic()->toolTip().toStdString();
    // The traffic starts again from 0; Shift+click puts the processed ones aside.
    bar.TrafficClick();
    EXPECT_EQ(bar.Traffic()->text(), "0");
    bar.RequestsClick(true);
    EXPECT_EQ(Processed(bar.Requests()), 0);
    GetServerInfo(session.Get());
    bar.UpdateCounters(true);
    // Counted from the baseline set by the click, so one new request is enough.
    EXPECT_GE(Processed(bar.Requests()), 1);
}

}  // namespace
}  // namespace kiv
