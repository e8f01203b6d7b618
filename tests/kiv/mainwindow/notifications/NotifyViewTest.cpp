/*
 * Drives the notification window without a server: tagged payload bytes go in through
 * ShowNotifyTrayIcon, commands are triggered on the window's actions, and the results are read
 * from the model, the tree, the recorded tray and the alerts. Doubles replace the kernel, the node
 * tree, the activated module and the configuration. The clock is the fixture's variable now, so a
 * test moves time by adding to it. The configuration belongs to the kernel double and outlives the
 * window, so making a new window over the same kernel acts as a restart of the client.
 */
#include "kiv/mainwindow/notifications/NotifyView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/RecordingTraySurface.h"
#include "../../../support/TopicsConfiguration.h"
#include "../../StartDoubles.h"
#include "kiv/mainwindow/notifications/NotifyHistoryForm.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using namespace notify;
using Bytes = std::vector<uint8_t>;

// Moments are doubles that count days, so a minute is 1/1440 and a fraction of .5 is noon.
constexpr double kMinute = 1.0 / 1440;
constexpr double kNode = 501;
// Has to equal the id under [node_type] in the ini text of SetUp, which ties nodes of this type to
// testmod.
constexpr int32_t kNodeType = 11;

// Returns the bytes of one tagged record. Calls can be nested: Payload puts the bytes of a
// notification into its topic as a field.
Bytes Tagged(const std::function<void(TTaggedWriter&)>& fill) {
    TMemoryTaggedWriter w;
    fill(w);
    return w.ToByteArray();
}

// A topic with notifications of those keys and texts; the topic's activation is node kNode with
// the function "openOrder" and the parameter bytes {7}.
Bytes Payload(double key, const std::string& caption, const std::vector<std::pair<std::string, std::string>>& notes) {
    return Tagged([&](TTaggedWriter& w) {
        w.PutDouble(1, key);
        w.PutString(2, caption);
        w.PutDouble(4, kNode);
        w.PutString(6, "openOrder");
        w.PutBytes(3, Bytes{7});
        w.PutDouble(8, 0);
        for (const auto& [k, text] : notes) {
            // Tag 5 is written once for each notification, so repeated fields with one tag form
            // the list; with no notes the topic has none.
            w.PutBytes(5, Tagged([&](TTaggedWriter& n) {
                           n.PutEmpty(1);
                           n.PutString(2, k);
                           n.PutString(3, text);
                           n.PutDouble(5, 0);
                       }));
        }
    });
}

// Stands in for the module that opens a node. A test sets during to act while an activation is
// still running, either to trigger a second one or to throw.
class TActivator final : public TImplements<TInterfacedObject, IObjectActivator> {
public:
    std::vector<TActivationDesc> calls;
    std::function<void()> during;
    void Activate(TActivationDesc& desc) override {
        // Recorded before during runs, so a call that throws is counted too.
        calls.push_back(desc);
        if (during) during();
    }
};

class TViewKernel final : public test::TKernelDouble {
public:
    // Each CreateConfiguration() hands out this same object, so what one window stores the next
    // one finds.
    ComPtr<test::TTopicsConfiguration> config{new test::TTopicsConfiguration};
    ComPtr<IConfiguration> CreateConfiguration() override { return ComPtr<IConfiguration>(config.Get()); }
    std::string GetDatabaseName() override { return "demo"; }
    // As the real kernel does for a module that lacks the interface asked for.
    bool refuseModules = false;
    void GetModule(const std::string& name, const GUID& iid, void** module) override {
        if (refuseModules) throw EKernelError("Модуль " + name + " не поддерживает указанный интерфейс");
        TKernelDouble::GetModule(name, iid, module);
    }
};

class NotifyView : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first widget is made.
        testing::App();
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        // An activation is resolved in steps that SetUp prepares: the tree gives node 501 the type
        // 11, the ini environment maps type 11 to testmod, and the kernel returns this activator
        // under that name.
        kernel->modules["testmod"] = ComPtr<IUnknown>(static_cast<IObjectActivator*>(activator.Get()));
        ComPtr<TIniLoader> loader(new TIniLoader());
        loader->LoadIniBuffer("[module]\nname = testmod\n[node_type]\nid = 11\n");
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(loader.Get());
        tree->types[kNode] = kNodeType;
        // Alerts are collected instead of shown. The hook captures the fixture, so TearDown has to
        // remove it before the fixture goes.
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
        Make();
    }
    void TearDown() override {
        view.reset();
        AppUi::SetAlertHook({});
    }
    // A view as the kernel makes it on a new start: its configuration is the one kept.
    void Make() {
        // The old window goes first, since its surface writes into tray and would otherwise still
        // refer to the record cleared next.
        view.reset();
        tray = {};
        // The clock lambda reads now at each call, so a later change of now reaches a window that
        // already exists.
        view = std::make_unique<TNotifyView>(
            kernel.Get(), "5.2.156", std::make_unique<test::TRecordingTraySurface>(tray), [this] { return now; });
    }
    // With notify left at -1 this is the topic's own row. A missing topic gives null, as does a
    // missing child.
    QTreeWidgetItem* Node(int topic, int notify = -1) const {
        QTreeWidgetItem* t = view->Tree()->topLevelItem(topic);
        return notify < 0 || !t ? t : t->child(notify);
    }
    void Select(int topic, int notify = -1) const { view->Tree()->setCurrentItem(Node(topic, notify)); }
    // Indexes the model, not the tree. The two differ while postponed notifications are hidden:
    // Note(0, 1) can exist when Node(0, 1) is null.
    TNotify& Note(size_t topic, size_t i) const { return view->Model().Topics().Get(topic).NOTIFICATIONS.Get(i); }
    Bytes Stored() { return kernel->config->topics[kPostponedTopic]; }

    double now = 45000.5;  // 15.03.2023 12:00
    ComPtr<TViewKernel> kernel{new TViewKernel};
    ComPtr<test::TKnownNodes> tree{new test::TKnownNodes};
    ComPtr<TActivator> activator{new TActivator};
    test::TRecordingTraySurface::Record tray;
    std::unique_ptr<TNotifyView> view;
    std::vector<std::string> alerts;
};

TEST_F(NotifyView, APayloadIsListedCountedAndAnnouncedByTheTray) {
    EXPECT_EQ(view->windowTitle(), "Оповещения пользователя");
    // The user part is blank because this kernel double has no logged-in session.
    EXPECT_EQ(view->Title(), "Оповещения ( demo -  )");
    EXPECT_EQ(tray.toolTip, "KIV 5.2.156 ( demo -  )");
    EXPECT_EQ(tray.menu, view->TrayMenu());
    EXPECT_FALSE(tray.visible) << "the icon waits for the first notification";

    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}, {"b", "Вторая"}}));
    EXPECT_TRUE(tray.visible);
    EXPECT_TRUE(view->Tray().Blinking());
    ASSERT_EQ(tray.balloons.size(), 1u);
    // The title counts topics and the text counts notifications, hence 1 here and 2 below.
    EXPECT_EQ(tray.balloons[0].title, "Оповещения : 1");
    EXPECT_EQ(tray.balloons[0].text, "Заявки\n\r   Всего: 2 Новых: 2");
    ASSERT_EQ(view->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Node(0)->text(0), "Заявки");
    EXPECT_TRUE(Node(0)->font(0).bold());
    ASSERT_EQ(Node(0)->childCount(), 2);
    EXPECT_EQ(Node(0, 1)->text(0), "Вторая");
    EXPECT_TRUE(Node(0, 1)->font(0).bold()) << "a new notification is bold";
    // The pair is unread/total: once one of three is read, the counter shows 2/3.
    EXPECT_EQ(view->CountersText(), "Тем: 1 Оповещений: 2/2");
    EXPECT_FALSE(view->InfoVisible());

    // A damaged payload changes nothing and announces nothing.
    Bytes damaged = Payload(2, "Другая", {{"x", "Новая"}});
    // Cutting the last two bytes breaks the record near its end, after the key and caption of
    // topic 2. That topic must still not appear, so a payload is taken whole or not at all.
    damaged.resize(damaged.size() - 2);
    view->ShowNotifyTrayIcon(damaged);
    EXPECT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(view->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(view->CountersText(), "Тем: 1 Оповещений: 2/2");
}

TEST_F(NotifyView, TheCommandsFollowTheSelectionAndMarkAndDelete) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}, {"b", "Вторая"}}));
    view->ShowNotifyTrayIcon(Payload(2, "Письма", {{"m", "Письмо"}}));
    // Nothing is selected yet, and these four commands need a notification to work on.
    for (QAction* a : {view->actExec, view->actPostponeNotification, view->actShowNotifyHistory, view->actReaded})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(view->actConf->isVisible()) << "the settings command has no window";
    Select(0);
    EXPECT_FALSE(view->actExec->isEnabled()) << "a topic is no notification";
    EXPECT_TRUE(view->actDelete->isEnabled());
    view->TreePopupMenu()->popup({0, 0});
    EXPECT_FALSE(view->actReaded->isVisible()) << "the tree menu offers marking only on a notification";
    view->TreePopupMenu()->hide();

    Select(0, 0);
    for (QAction* a : {view->actExec, view->actPostponeNotification, view->actShowNotifyHistory, view->actReaded})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(view->InfoVisible());
    EXPECT_EQ(view->InfoText(), "Получено: сегодня в 12:00");
    view->actReaded->trigger();
    EXPECT_EQ(Note(0, 0).STATE, tnsReaded);
    EXPECT_TRUE(view->actReaded->isChecked());
    EXPECT_FALSE(Node(0, 0)->font(0).bold()) << "a read notification is drawn regular";
    EXPECT_EQ(view->CountersText(), "Тем: 2 Оповещений: 2/3");

    // Del removes the notification; the topic goes with its last one.
    Select(1, 0);
    view->actDelete->trigger();
    EXPECT_EQ(view->Model().Topics().Count(), 1u);
    // Three notifications less the deleted unread one leave two, and one of those was read above:
    // 1/2.
    EXPECT_EQ(view->CountersText(), "Тем: 1 Оповещений: 1/2");
    // With the topic row selected, the same command removes the topic together with both its
    // notifications.
    Select(0);
    view->actDelete->trigger();
    EXPECT_TRUE(view->Model().Topics().Empty());
    EXPECT_EQ(view->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(view->CountersText(), "Тем: 0 Оповещений: 0/0");
    EXPECT_EQ(view->actDelete->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(view->actExec->shortcut(), QKeySequence(Qt::Key_F9));
}

TEST_F(NotifyView, APostponedNotificationIsStoredComesBackAfterARestartAndFallsDueOnce) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}, {"b", "Вторая"}}));
    EXPECT_TRUE(Stored().empty()) << "nothing postponed is stored";
    Select(0, 1);
    // An assertion rather than an expectation, because the items are indexed next. Items 0 to 3
    // belong to the first submenu.
    ASSERT_EQ(view->timedItems.size(), 8u) << "four quick items in each postpone submenu";
    EXPECT_EQ(view->timedItems[0]->text(), "1 мин");
    EXPECT_EQ(view->timedItems[3]->text(), "1 час");
    view->timedItems[0]->trigger();
    EXPECT_EQ(Note(0, 1).STATE, tnsPostponed);
    EXPECT_DOUBLE_EQ(Note(0, 1).POSTPONE_TIME, now + kMinute);
    ASSERT_EQ(Node(0)->childCount(), 1) << "postponed ones are hidden";
    // Shows the postponed rows as well; without it the checks on Node(0, 1) below would get a null
    // row.
    view->actShowPostponedNotifications->trigger();
    ASSERT_EQ(Node(0)->childCount(), 2);
    EXPECT_TRUE(Node(0, 1)->font(0).italic());
    EXPECT_EQ(Node(0, 1)->text(1), "сегодня в 12:01");
    // Kept for the end of the test, where a higher count proves that falling due wrote the
    // configuration again.
    const int stores = kernel->config->stores;
    ASSERT_FALSE(Stored().empty());
    {
        // The stored bytes are read with the parser used for payloads. Only "b" was postponed, so
        // "a" must not be in them.
        const TTopicsList stored = ParseTopics(Stored(), now);
        ASSERT_EQ(stored.Count(), 1u);
        ASSERT_EQ(stored.Get(0).NOTIFICATIONS.Count(), 1u);
        EXPECT_EQ(stored.Get(0).NOTIFICATIONS.Get(0).KEY, "b");
    }
    Select(0, 1);
    EXPECT_FALSE(view->actReaded->isEnabled()) << "a postponed notification is not marked read";

    // A new start: the stored list comes back postponed.
    Make();
    // Make() does not load the list; this separate call does. The topic returns with its postponed
    // notification alone, so "b" is now at index 0.
    view->LoadPostponedNotifyList();
    ASSERT_EQ(view->Model().Topics().Count(), 1u);
    ASSERT_EQ(view->Model().Topics().Get(0).NOTIFICATIONS.Count(), 1u);
    EXPECT_EQ(Note(0, 0).STATE, tnsPostponed);
    view->ShowPostponedNotify();
    EXPECT_EQ(Note(0, 0).STATE, tnsPostponed) << "not due yet";
    EXPECT_TRUE(tray.balloons.empty());
    // The clock now stands at the postponed moment, not past it: a moment is due as soon as it is
    // reached.
    now += kMinute;
    view->ShowPostponedNotify();
    EXPECT_EQ(Note(0, 0).STATE, tnsAcsepted);
    ASSERT_EQ(tray.balloons.size(), 1u) << "a notification that fell due is announced";
    EXPECT_TRUE(Stored().empty()) << "and stored no more";
    EXPECT_GT(kernel->config->stores, stores);
    // The state is no longer tnsPostponed, so a further check finds nothing to announce.
    view->ShowPostponedNotify();
    EXPECT_EQ(tray.balloons.size(), 1u) << "once";
}

TEST_F(NotifyView, TheCustomMomentAndADeletedPostponedNotificationRewriteTheStoredList) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}}));
    view->actShowPostponedNotifications->trigger();
    // The hook takes the place of the dialog: false means cancelled, true means that the moment
    // was written to its argument.
    view->askPostponeMoment = [](double&) { return false; };
    Select(0, 0);
    view->actPostponeNotification->trigger();
    EXPECT_EQ(Note(0, 0).STATE, tnsAcsepted) << "a cancelled dialog postpones nothing";
    view->askPostponeMoment = [](double& until) {
        // Ten days after 15.03.2023, and .25 of a day is 06:00, which gives the text expected
        // below.
        until = 45010.25;
        return true;
    };
    // This command and actPostponeNotification above both ask for the moment through the hook.
    view->actSetCustomInterval->trigger();
    EXPECT_EQ(Note(0, 0).STATE, tnsPostponed);
    EXPECT_EQ(Note(0, 0).POSTPONE_TIME, 45010.25);
    EXPECT_EQ(Node(0, 0)->text(1), "25.03.2023 06:00");
    ASSERT_FALSE(Stored().empty());
    Select(0, 0);
    view->actDelete->trigger();
    EXPECT_TRUE(Stored().empty()) << "a deleted postponed notification does not come back";
    Make();
    view->LoadPostponedNotifyList();
    EXPECT_TRUE(view->Model().Topics().Empty());
}

TEST_F(NotifyView, ActivationCallsTheNodesModuleWithTheFunctionAndParameterOnce) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}}));
    Select(0, 0);
    // Triggers the command again from inside the running activation. Without the refusal this
    // would call Activate recursively without end.
    activator->during = [this] { view->actExec->trigger(); };
    view->actExec->trigger();
    ASSERT_EQ(activator->calls.size(), 1u) << "the second activation was refused";
    EXPECT_EQ(alerts, std::vector<std::string>{"Уже имеется запущенная активация!"});
    // A reference into the vector, to be used only before the next activation, whose push_back may
    // move the elements.
    const TActivationDesc& d = activator->calls[0];
    EXPECT_EQ(d.nodeId, kNode);
    EXPECT_EQ(d.jsFunction, "openOrder");
    ASSERT_EQ(d.args.size(), 1u);
    EXPECT_EQ(d.args[0].var_type, jvkTaggedObject);
    EXPECT_EQ(d.args[0].tagged_jso, Bytes{7});
    // The tree was asked once, so the refused activation was stopped before the node's type was
    // looked up.
    EXPECT_EQ(tree->asked, std::vector<double>{kNode});
    EXPECT_EQ(Note(0, 0).STATE, tnsReaded) << "an activated notification is read";
    EXPECT_EQ(view->CountersText(), "Тем: 1 Оповещений: 0/1");

    // Once it ended, the next activation runs; the error of one whose module raises is shown,
    // and the one after runs again.
    activator->during = [] { throw Exception("Форма не открылась"); };
    view->actExec->trigger();
    EXPECT_EQ(alerts.back(), "Форма не открылась");
    activator->during = {};
    view->actExec->trigger();
    // The first call, the one that threw and the one after it make three. The alerts are the
    // refusal and the exception's text, as the last run adds none.
    EXPECT_EQ(activator->calls.size(), 3u);
    EXPECT_EQ(alerts.size(), 2u);

    // A node of no known type activates nothing, and says so.
    tree->types.clear();
    view->actExec->trigger();
    EXPECT_EQ(activator->calls.size(), 3u);
    EXPECT_EQ(alerts.back(), "Действие оповещения не выполнено: узел " + std::to_string(static_cast<int>(kNode)) +
                                 " не найден или его тип неизвестен");
}

TEST_F(NotifyView, AnActionThatNoModuleRunsIsExplainedAndOneWithoutANodeCannotRun) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}}));
    Select(0, 0);
    ASSERT_TRUE(view->actExec->isEnabled());
    // The kernel now throws EKernelError from GetModule. The user gets a text about the action
    // instead of the kernel's own message.
    kernel->refuseModules = true;
    view->actExec->trigger();
    EXPECT_TRUE(activator->calls.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{"Действие оповещения не выполнено: в этой установке нет модуля, "
                                               "который открывает узлы этого типа"});
    EXPECT_EQ(Note(0, 0).STATE, tnsAcsepted) << "not read: nothing ran";
    kernel->refuseModules = false;
    // Changed directly in the model, which the window does not notice by itself.
    Note(0, 0).ACTIVATION_NODE = 0;
    // Selecting the row that is already current emits no signal, so the selection goes to the
    // topic and back to make the commands update.
    Select(0);
    Select(0, 0);
    EXPECT_FALSE(view->actExec->isEnabled()) << "nothing to run";
}

TEST_F(NotifyView, TheHistoryWindowListsTheEarlierVersionsFirst) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "v1"}}));
    Select(0, 0);
    view->actShowNotifyHistory->trigger();
    EXPECT_EQ(alerts, std::vector<std::string>{"История пуста"});
    // A quarter of a day, so the two later versions arrive at 18:00.
    now += 0.25;
    // The key "a" is the same each time, so the text is replaced and the earlier version moves to
    // the history. Two payloads after the first give three rows, with the current version last.
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "v2"}}));
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "v3"}}));
    Select(0, 0);
    view->actShowNotifyHistory->trigger();
    TNotifyHistoryForm* form = view->GetHistoryForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "История оповещения");
    QTreeWidget* grid = form->Grid();
    ASSERT_EQ(grid->topLevelItemCount(), 3);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), "v1");
    EXPECT_EQ(grid->topLevelItem(0)->text(1), "15.03.2023 12:00:00");
    EXPECT_EQ(grid->topLevelItem(2)->text(0), "v3");
    EXPECT_EQ(grid->topLevelItem(2)->text(1), "15.03.2023 18:00:00");
    const QColor selected = grid->palette().color(QPalette::Highlight);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    // Each mix is (c + 255) >> 1, rounded down: a red of 48 becomes 151 and then 203.
    EXPECT_EQ(selected.red(), (((highlight.red() + 255) >> 1) + 255) >> 1) << "the highlight mixed twice with white";
    EXPECT_EQ(grid->palette().color(QPalette::HighlightedText), QColor(Qt::blue));
    form->close();
    // Closing only hides the form. The window keeps the one instance and returns it again.
    EXPECT_EQ(view->GetHistoryForm(), form) << "made once";
}

TEST_F(NotifyView, TheWindowFromTheTrayStopsBalloonsUntilItClosesAndTheSettingIsKept) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}}));
    ASSERT_TRUE(view->Tray().Blinking());
    // Calls the surface's click callback, as a click on the real icon would.
    view->Tray().Surface().clicked();
    EXPECT_FALSE(view->Tray().Blinking());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->CanShowHint());
    view->ShowNotifyTrayIcon(Payload(2, "Письма", {{"m", "Письмо"}}));
    EXPECT_EQ(tray.balloons.size(), 1u) << "no balloon while the user has the window";
    EXPECT_FALSE(view->Tray().Blinking());
    EXPECT_EQ(view->Tree()->topLevelItemCount(), 2) << "the open window lists the new one";

    // The balloons are switched off in the tray menu; closing the window keeps the setting.
    view->actShowHintProp->trigger();
    // Closing the window is what writes the setting to the configuration, so it has to come before
    // the restart.
    view->close();
    EXPECT_TRUE(view->TrayMenu()->actions().contains(view->actShowHintProp));
    EXPECT_EQ(kernel->config->topics[kViewConfigTopic], (Bytes{1, 0}));
    EXPECT_FALSE(view->CanShowHint());
    Make();
    EXPECT_FALSE(view->actShowHintProp->isChecked()) << "the setting survives a restart";
    view->ShowNotifyTrayIcon(Payload(3, "Тема", {{"n", "Новая"}}));
    // The setting stops the balloon and the blinking but not the icon itself.
    EXPECT_TRUE(tray.visible);
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_FALSE(view->Tray().Blinking());
    view->actShowHintProp->trigger();
    view->close();
    EXPECT_TRUE(kernel->config->topics[kViewConfigTopic].empty()) << "balloons on: nothing stored";
}

TEST_F(NotifyView, HiddenTheIconWaitsForTheNextPayloadAndWithoutATrayTheWindowShows) {
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"a", "Первая"}}));
    // Hiding removes the icon and stops the blinking but keeps the model, so the next payload
    // joins the existing topic.
    view->actHide->trigger();
    EXPECT_FALSE(tray.visible);
    EXPECT_FALSE(view->Tray().Blinking());
    EXPECT_FALSE(view->isVisible());
    // The same topic with a new key. It is announced with the second balloon, the last one counted
    // at the end of the test.
    view->ShowNotifyTrayIcon(Payload(1, "Заявки", {{"b", "Вторая"}}));
    EXPECT_TRUE(tray.visible) << "the next payload shows the icon again";

    // From here on the surface reports no tray. The kernel double starts in batch mode, so the
    // first payload shows nothing and the window opens only after batchMode is cleared.
    tray.available = false;
    view->ShowNotifyTrayIcon(Payload(2, "Письма", {{"m", "Письмо"}}));
    EXPECT_FALSE(view->isVisible()) << "a batch run has no user to show the window to";
    kernel->batchMode = false;
    view->ShowNotifyTrayIcon(Payload(3, "Письма", {{"m", "Письмо"}}));
    EXPECT_TRUE(view->isVisible()) << "no tray: the window shows the notifications";
    EXPECT_EQ(tray.balloons.size(), 2u) << "no balloon without a tray";
}

}  // namespace
}  // namespace kiv
