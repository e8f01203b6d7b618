// The notification window against kva through the real network library: a notification that an
// administrator posts reaches the user's session as a pushed message, goes through the kernel's
// dispatch to the window, blinks the tray and is listed; postponed, it is kept in the user's
// configuration on kva, comes back after a new login and falls due once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QTreeWidget>
#include <chrono>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/RecordingTraySurface.h"
#include "../../KvaSession.h"
#include "../../StartDoubles.h"
#include "kiv/kernel/KernelMessages.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/notifications/NotifyView.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using namespace notify;
using Bytes = std::vector<uint8_t>;

constexpr double kNode = 501;
constexpr double kMinute = 1.0 / 1440;

Bytes Tagged(const std::function<void(TTaggedWriter&)>& fill) {
    TMemoryTaggedWriter w;
    fill(w);
    return w.ToByteArray();
}

// In the layout kva checks: one topic, one notification that inherits the topic's activation.
Bytes Payload(const std::string& text) {
    return Tagged([&](TTaggedWriter& w) {
        w.PutDouble(1, 12);
        w.PutString(2, "Заявки на согласование");
        w.PutBytes(3, Bytes{7, 7});
        w.PutDouble(4, kNode);
        w.PutString(6, "openOrder");
        w.PutDouble(8, 0);
        w.PutBytes(5, Tagged([&](TTaggedWriter& n) {
                       n.PutEmpty(1);
                       n.PutString(2, "order-1");
                       n.PutString(3, text);
                       n.PutDouble(5, 0);
                   }));
    });
}

class TActivator final : public TImplements<TInterfacedObject, IObjectActivator> {
public:
    std::vector<TActivationDesc> calls;
    std::function<void()> during;
    void Activate(TActivationDesc& desc) override {
        calls.push_back(desc);
        if (during) during();
    }
};

class TSessionKernel final : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TConfiguration(session, this));
    }
    std::string GetDatabaseName() override { return "demo"; }
    // The program's icon, one of the tray's frames.
    void GetMainIcon(int32_t size, QIcon& icon) override {
        QPixmap p(size, size);
        p.fill(Qt::green);
        icon = QIcon(p);
    }
};

class NotifyViewKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        kernel->modules["testmod"] = ComPtr<IUnknown>(static_cast<IObjectActivator*>(activator.Get()));
        ComPtr<TIniLoader> loader(new TIniLoader());
        loader->LoadIniBuffer("[module]\nname = testmod\n[node_type]\nid = 11\n");
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(loader.Get());
        tree->types[kNode] = 11;
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override {
        view.reset();
        AppUi::SetAlertHook({});
    }
    // A new start of the user's client: a new login and a new window over it.
    void Start() {
        view.reset();
        kernel->session.Reset();
        kernel->session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(kernel->session);
        tray = {};
        view = std::make_unique<TNotifyView>(
            kernel.Get(), "5.2.156", std::make_unique<test::TRecordingTraySurface>(tray), [this] { return now; });
        view->LoadPostponedNotifyList();
    }
    void Post(const Bytes& payload) {
        ComPtr<IKivoraSession> admin = Login("admin", kva::test::kAdminPassword);
        ComPtr<ISyncExecutor> executor;
        admin->CreateSyncExecutor(executor.Put());
        TRequestHeader header;
        header.RequestID = 61001;
        header.NodeID = test::kUserNode;
        Bytes reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, payload, reply, error.Put());
        ASSERT_FALSE(error) << "kva takes the notification";
    }
    // One poll tick once the session holds a pushed message: the message goes through the
    // kernel's dispatch to the window. False when none came in time.
    bool Tick() {
        Bytes pushed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pushed.empty() && std::chrono::steady_clock::now() < deadline) {
            kernel->session->PopImMessage(pushed);
            if (pushed.empty()) usleep(5000);
        }
        if (pushed.empty()) return false;
        messages.DispatchPushedMessage(pushed, false, [this](const Bytes& p) { view->ShowNotifyTrayIcon(p); });
        return true;
    }
    TNotify& Note() const { return view->Model().Topics().Get(0).NOTIFICATIONS.Get(0); }
    void SelectNote() const { view->Tree()->setCurrentItem(view->Tree()->topLevelItem(0)->child(0)); }

    double now = 45000.5;
    ComPtr<TSessionKernel> kernel{new TSessionKernel};
    ComPtr<test::TKnownNodes> tree{new test::TKnownNodes};
    ComPtr<TActivator> activator{new TActivator};
    test::TRecordingTraySurface::Record tray;
    std::unique_ptr<TNotifyView> view;
    TKernelMessages messages;
    std::vector<std::string> alerts;
};

TEST_F(NotifyViewKva, APostedNotificationBlinksIsActivatedAndPostponedAcrossANewLogin) {
    Start();
    Post(Payload("Согласуйте заказ 1"));
    ASSERT_TRUE(Tick()) << "kva pushed the notification";
    ASSERT_EQ(view->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(view->Tree()->topLevelItem(0)->text(0), "Заявки на согласование");
    EXPECT_EQ(view->Tree()->topLevelItem(0)->child(0)->text(0), "Согласуйте заказ 1");
    EXPECT_EQ(view->CountersText(), "Тем: 1 Оповещений: 1/1");
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, "Оповещения : 1");
    EXPECT_EQ(tray.toolTip, "KIV 5.2.156 ( demo - user )");
    ASSERT_TRUE(view->Tray().Blinking());
    const size_t before = tray.icons.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tray.icons.size() < before + 2 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    ASSERT_GE(tray.icons.size(), before + 2) << "the tray's frames swap";
    EXPECT_NE(tray.icons[before], tray.icons[before + 1]);

    // The activation reaches the node's module with the function and parameter; a second one
    // while it runs is refused.
    SelectNote();
    activator->during = [this] { view->actExec->trigger(); };
    view->actExec->trigger();
    ASSERT_EQ(activator->calls.size(), 1u);
    EXPECT_EQ(activator->calls[0].nodeId, kNode);
    EXPECT_EQ(activator->calls[0].jsFunction, "openOrder");
    ASSERT_EQ(activator->calls[0].args.size(), 1u);
    EXPECT_EQ(activator->calls[0].args[0].tagged_jso, (Bytes{7, 7}));
    EXPECT_EQ(alerts, std::vector<std::string>{"Уже имеется запущенная активация!"});
    EXPECT_EQ(Note().STATE, tnsReaded);

    SelectNote();
    view->timedItems[0]->trigger();  // 1 min
    EXPECT_EQ(Note().STATE, tnsPostponed);

    // A new login: the postponed notification comes back from the configuration on kva, and
    // kva's push of the same notification to the new session changes nothing.
    Start();
    ASSERT_EQ(view->Model().Topics().Count(), 1u);
    EXPECT_EQ(Note().STATE, tnsPostponed);
    EXPECT_DOUBLE_EQ(Note().POSTPONE_TIME, 45000.5 + kMinute);
    ASSERT_TRUE(Tick()) << "kva pushes the notification to the new session";
    EXPECT_EQ(Note().STATE, tnsPostponed);
    EXPECT_FALSE(Note().HasHistory());
    view->ShowPostponedNotify();
    EXPECT_EQ(Note().STATE, tnsPostponed);
    now += kMinute;
    view->ShowPostponedNotify();
    EXPECT_EQ(Note().STATE, tnsAcsepted) << "the fake clock reached the moment";
    EXPECT_FALSE(tray.balloons.empty());

    // Fired once: the next start has nothing postponed to bring back.
    Start();
    EXPECT_TRUE(view->Model().Topics().Empty());
}

}  // namespace
}  // namespace kiv
