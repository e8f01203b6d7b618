/*
 * Drives the main window's status bar with its outside inputs replaced: the clock, the session
 * monitor, the memory reading and the display of the debug menu are callbacks set in the fixture.
 * A test changes the doubles' numbers, calls an update or click method and reads the buttons'
 * texts. The counters are shown relative to baselines that clicks move, and are refreshed at most
 * once a second unless forced. Two tests use a bar without the menu callback, to go through the
 * real popup and its nested event loop.
 */
#include "kiv/mainwindow/window/StatusBar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cstdio>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/NullSessionOperations.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
namespace {

// The session's counters as the test sets them.
class TMonitorDouble final : public TImplements<TInterfacedObject, ISessionMonitor> {
public:
    void GetQueueCounts(int32_t& toSend, int32_t& toReceive, int32_t& finished) noexcept override {
        toSend = sending;
        toReceive = receiving;
        finished = processed;
        // Counts the refreshes, which lets a test prove that an update was skipped.
        ++asked;
    }
    int32_t GetEventCount() noexcept override { return 0; }
    void GetEventLog(char*, int32_t) noexcept override {}
    void ClearEventLog() noexcept override {}
    // Either pointer may be null when the caller wants only one direction.
    void GetTraffic(int64_t* s, int64_t* r) noexcept override {
        if (s) *s = sent;
        if (r) *r = received;
    }
    int64_t sent = 0, received = 0;
    int32_t sending = 0, receiving = 0, processed = 0;
    int asked = 0;
};

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        monitor_ = ComPtr<TMonitorDouble>(new TMonitorDouble);
        bar_ = std::make_unique<TMainStatusBar>(nullptr);
        // The callbacks are in place before the first update, so the tests using this bar depend
        // on neither real time nor a network session.
        bar_->tickCount = [this] { return now_; };
        bar_->monitor = [this] { return ComPtr<ISessionMonitor>(monitor_.Get()); };
        // The five odd bytes must not change the 300 megabytes shown.
        bar_->memoryInUse = [] { return uint64_t(300) * 1024 * 1024 + 5; };
        bar_->showDebugMenu = [this](const QList<QAction*>& items) {
            shownMenu_.clear();
            for (QAction* a : items) shownMenu_ << a->text();
        };
    }
    // 256 ms before the wrap: the first step of 250 stays below it, the second lands on 244.
    uint32_t now_ = 0xFFFFFF00u;  // the clock wraps on the way
    ComPtr<TMonitorDouble> monitor_;
    // Declared after the clock and the monitor, hence destroyed before them: its callbacks read
    // both.
    std::unique_ptr<TMainStatusBar> bar_;
    QStringList shownMenu_;
};

TEST_F(StatusBar, TheCountersShowKilobytesAndRequestsSinceTheirBaselines) {
    monitor_->sent = 1536;
    monitor_->received = 512;
    monitor_->processed = 7;
    monitor_->sending = 2;
    monitor_->receiving = 1;
    bar_->UpdateCounters();
    // The sum is taken before the division: 1536 + 512 = 2048 bytes make 2 KB. The hint divides
    // each direction by itself and so shows 1 and 0.
    EXPECT_EQ(bar_->Traffic()->text(), "2");
    EXPECT_EQ(bar_->Traffic()->toolTip(), "Сетевой трафик:\n 1 кб отправлено + 0 кб принято");
    // Processed, then everything in transit: 2 being sent + 1 being received = 3.
    EXPECT_EQ(bar_->Requests()->text(), "7/3");
    EXPECT_EQ(bar_->Requests()->toolTip(), "Запросы к агенту:\n 7 обработано\n 2 отправляется + 1 принимается");
    EXPECT_EQ(bar_->Memory()->text(), "300");
}

TEST_F(StatusBar, TheCountersAskAtMostOnceASecondAcrossTheClocksWrap) {
    bar_->UpdateCounters();
    EXPECT_EQ(monitor_->asked, 1);
    monitor_->sent = 4096;
    for (uint32_t step : {250u, 250u, 250u}) {
        now_ += step;
        bar_->UpdateCounters();
    }
    // 750 ms have passed, so the 4096 bytes already sent are not noticed yet.
    EXPECT_EQ(monitor_->asked, 1);
    EXPECT_EQ(bar_->Traffic()->text(), "0");
    // The clock now reads 744. Only an unsigned difference gives 744 - 0xFFFFFF00 = 1000; a plain
    // comparison of the two readings would take the new one for the earlier.
    now_ += 250;  // 1000 ms since the refresh, past the wrap
    bar_->UpdateCounters();
    EXPECT_EQ(monitor_->asked, 2);
    EXPECT_EQ(bar_->Traffic()->text(), "4");
}

TEST_F(StatusBar, ClicksResetTheirOwnBaselinesOnly) {
    monitor_->sent = 3000;
    monitor_->received = 2000;
    monitor_->processed = 10;
    monitor_->sending = 1;
    bar_->UpdateCounters();
    // The baseline becomes 3000 + 2000 bytes. The later 1536 + 512 bytes are counted from there
    // and show as 2.
    bar_->TrafficClick();
    EXPECT_EQ(bar_->Traffic()->text(), "0");
    EXPECT_EQ(bar_->Requests()->text(), "10/1");
    monitor_->sent += 1536;
    monitor_->received += 512;
    // Forced, because the test's clock stands still and a plain update would be skipped.
    bar_->UpdateCounters(true);
    EXPECT_EQ(bar_->Traffic()->text(), "2");
    // Shift: the processed part only.
    bar_->RequestsClick(true);
    EXPECT_EQ(bar_->Requests()->text(), "0/1");
    EXPECT_EQ(bar_->Traffic()->text(), "2");
    EXPECT_TRUE(shownMenu_.isEmpty());
    // Without Shift: the debug menu, no baseline moves.
    monitor_->processed = 12;
    // The click refreshes the numbers itself: 12 - 10 = 2 appears with no update call and no step
    // of the clock.
    bar_->RequestsClick(false);
    EXPECT_EQ(bar_->Requests()->text(), "2/1");
    EXPECT_EQ(shownMenu_, (QStringList{"Сбор статистики использования рисунков"}));
}

TEST_F(StatusBar, TheDebugMenuOffersTheFormsItemsAndTheImageStatistics) {
    auto kernel = test::MakeKernelDouble();
    QAction own("Своё");
    bar_->formDebugItems = [&] { return QList<QAction*>{&own}; };
    bar_->RequestsClick(false);
    EXPECT_EQ(shownMenu_, (QStringList{"Своё", "Сбор статистики использования рисунков"}));
    // The check mark is set before the handler is called, so the mark and the requested state
    // agree when it runs. The first call starts the collection, the second ends it.
    bar_->CollectIconStat()->setChecked(true);
    bar_->ToggleImageStatistics(kernel.Get());
    bar_->RequestsClick(false);
    EXPECT_EQ(shownMenu_, (QStringList{"Своё", "Завершить сбор статистики использования рисунков"}));
    // No item for showing the statistics exists while they are being collected; it joins the menu
    // after the collection has ended.
    EXPECT_EQ(bar_->ShowIconStat(), nullptr);
    bar_->CollectIconStat()->setChecked(false);
    bar_->ToggleImageStatistics(kernel.Get());
    bar_->RequestsClick(false);
    EXPECT_EQ(shownMenu_, (QStringList{"Своё", "Сбор статистики использования рисунков",
                                       "Показать статистику использования рисунков"}));
}

// Without a test's seam the click pops up the request inspectors' menu, which carries the bar's
// items for that showing only.
TEST_F(StatusBar, TheClickShowsTheInspectorsMenuWithTheBarsItems) {
    // A bar of its own, as the fixture's bar has the menu display replaced.
    TMainStatusBar bar(nullptr);
    QStringList seen;
    // The click returns only after the popup has closed, so the inspection is queued beforehand
    // and runs inside the menu's own event loop. It must close the popup, or the click would not
    // return.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : popup->actions())
                if (a->isVisible()) seen << a->text();
            popup->close();
        }
    });
    bar.RequestsClick(false);
    EXPECT_EQ(seen, (QStringList{"Инспектор запросов", "Сбор статистики использования рисунков"}));
    // An action left in the menu would still list it as an associated object.
    EXPECT_TRUE(bar.CollectIconStat()->associatedObjects().isEmpty()) << "taken out again";
}

TEST_F(StatusBar, TheInspectorsMenuOpensTheLiveRequestInspector) {
    const ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    // The kernel pointer is global: it is set before the inspector opens and cleared at the end,
    // so that later tests do not meet this test's kernel.
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    TMainStatusBar bar(nullptr);
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : popup->actions())
                if (a->text() == "Инспектор запросов") a->trigger();
            popup->close();
        }
    });
    bar.RequestsClick(false);
    TRequestInspectorForm* live = LiveRequestInspector();
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->windowTitle(), "Инспектор запросов");
    // The inspector outlives the menu that opened it. The test deletes it while the kernel pointer
    // is still set.
    delete live;
    QuorvelKernel = nullptr;
}

TEST_F(StatusBar, ActionButtonsAreReusedAndHidden) {
    TTopLevelForm three(nullptr, nullptr, true), one(nullptr, nullptr, true);
    QAction a("a"), b("b"), c("c"), d("d");
    // The property marks an action as mere text, which frees its button from the minimum width of
    // 70.
    c.setProperty(kStatusTextProperty, true);
    three.SetStatusBarActions({&a, &b, &c});
    one.SetStatusBarActions({&d});
    bar_->UpdateActions(&three);
    QList<TSBActionButton*> buttons = bar_->ActionButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->defaultAction(), &a);
    EXPECT_EQ(buttons[0]->minimumWidth(), 70);
    EXPECT_EQ(buttons[2]->minimumWidth(), 0) << "a text without a handler";
    bar_->UpdateActions(&one);
    QList<TSBActionButton*> again = bar_->ActionButtons();
    // Compares pointers: the second form needs one button, yet all three remain. The surplus ones
    // are hidden and lose their action, so they hold nothing of the form left behind.
    ASSERT_EQ(again, buttons) << "the buttons are reused";
    EXPECT_EQ(again[0]->defaultAction(), &d);
    // Asked relative to the bar, because the bar itself is not shown and isVisible() would be
    // false for every button.
    EXPECT_FALSE(again[1]->isVisibleTo(bar_.get()));
    EXPECT_FALSE(again[2]->isVisibleTo(bar_.get()));
    EXPECT_EQ(again[1]->defaultAction(), nullptr);
    bar_->UpdateActions(nullptr);
    EXPECT_FALSE(again[0]->isVisibleTo(bar_.get()));
}

// The focused control's status text.
class TTextControl final : public QWidget, public IStatusBarTextProvider {
public:
    // Only the text interface and IUnknown are answered. The widget lives on the stack, so the
    // reference counts below are constant and releasing it deletes nothing.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid != IStatusBarTextProvider::IID && iid != IUnknown::IID) return E_NOINTERFACE;
        *out = static_cast<IStatusBarTextProvider*>(this);
        return S_OK;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetStatusBarText(std::string& text, std::string& hint) noexcept override {
        text = "Строка 3";
        hint = "позиция";
    }
};

TEST_F(StatusBar, TheCustomTextComesFromTheFocusedControl) {
    TTextControl control;
    bar_->UpdateCustomText(&control);
    EXPECT_EQ(bar_->CustomText()->text(), "Строка 3");
    EXPECT_EQ(bar_->CustomText()->toolTip(), "позиция");
    QWidget plain;
    // A control without the interface clears both the text and the hint, so nothing remains from
    // the control focused before.
    bar_->UpdateCustomText(&plain);
    EXPECT_TRUE(bar_->CustomText()->text().isEmpty());
    EXPECT_TRUE(bar_->CustomText()->toolTip().isEmpty());
}

// A session whose connect count the test moves.
class TCountingSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    int32_t GetConnectCount() noexcept override { return connects; }
    void GetLoginInfo(double*, char* name, int32_t size, int32_t*) noexcept override {
        // "admin" needs six bytes with its terminator; a smaller buffer is left untouched.
        if (name && size > 5) std::snprintf(name, static_cast<size_t>(size), "%s", login.c_str());
        // Counts how often the bar asks for the login, which tells a rebuilt text from a kept one.
        ++logins;
    }
    int32_t connects = 1;
    std::string login = "admin";
    int logins = 0;
};

class TSessionKernel final : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

TEST_F(StatusBar, TheConnectionTextIsMadeAgainOnlyWhenTheSessionConnectedAnew) {
    auto session = ComPtr<TCountingSession>(new TCountingSession);
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    kernel->session = ComPtr<IKivoraSession>(session.Get());
    bar_->UpdateSession(kernel.Get());  // a new window fills it at once
    EXPECT_TRUE(bar_->Session()->text().startsWith(" admin  v ")) << bar_->Session()->text().toStdString();
    EXPECT_EQ(session->logins, 1);
    // The name changes without a new connection. The bar goes by the connect count alone, so it
    // does not ask until the count moves from 1 to 2.
    session->login = "user";
    bar_->UpdateSession(kernel.Get());
    EXPECT_EQ(session->logins, 1) << "the same connection: nothing asked";
    session->connects = 2;
    bar_->UpdateSession(kernel.Get());
    EXPECT_EQ(session->logins, 2);
    EXPECT_TRUE(bar_->Session()->text().startsWith(" user  v "));
}

TEST(ResidentMemory, ReadsTheProcesssResidentSet) {
    const uint64_t bytes = ResidentMemory();
    EXPECT_GT(bytes, uint64_t(1) << 20);  // a sanitized test process holds more than a megabyte
    // Resident memory is counted in whole pages, so the byte count has no remainder.
    EXPECT_EQ(bytes % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)), 0u);
}

}  // namespace
}  // namespace kiv
