// The notify window's waits on a virtual clock with a scripted wait state, and the task window,
// with a task listener that stands for the wait window and acts as the user would.
#include "kiv/kernel/WaitForm.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>
#include <thread>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/WaitDoubles.h"
#include "ListeningKernel.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using kivtest::RecordingTaskListener;
using kivtest::ScriptedWaitState;
using kivtest::VirtualClock;
using test::TempLog;

// A connection that stays in state 3 and has a fixed error text. That text is what the window puts
// into the task for a lost connection; the other calls do nothing.
class ConnectionDouble : public TImplements<TInterfacedObject, IConnection> {
public:
    void EnumerateAgents(const char*, IAgentEnumerator*, const char*, IError**) noexcept override {}
    void Open(const TConnectionParams&) noexcept override {}
    int32_t GetConnectionState() noexcept override { return 3; }
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override {
        state = 3;
        // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
        // hand. This needs a size of at least 1.
        std::strncpy(buffer, errorText.c_str(), static_cast<size_t>(size));
        buffer[size - 1] = '\0';
    }
    void GetClientVersionInfo(std::vector<uint8_t>&) noexcept override {}
    void GetServerVersionInfo(TVersionInfo&) noexcept override {}
    bool GetPasswordRequestFlag() noexcept override { return false; }
    void SetPassword(const char*) noexcept override {}
    int32_t GetLoginValue80() noexcept override { return 0; }
    void GetConnectionInfo(TConnectionInfo&) noexcept override {}
    void ValidateNeed() noexcept override {}
    void GetClientDataFolder(std::u16string&) noexcept override {}

    std::string errorText = "подключение к 127.0.0.1:5001";
};

// The window takes its clock, its sleep and its batch and watchdog answers from the environment
// built here. Sleeping only moves the virtual clock on, so waits of minutes or hours finish
// quickly.
class NotifyWindowTest : public ::testing::Test {
protected:
    NotifyWindowTest() { testing::App(); }
    ComPtr<TNotifyWindow> Window(bool interactive = true, bool watchdog = false) {
        TNotifyWindowEnvironment env;
        // The two clock functions capture the fixture, so a window must not be used after the
        // fixture is gone.
        env.tickCount = [this] { return clock_.Tick(); };
        env.sleep = [this](uint32_t ms) { clock_.Sleep(ms); };
        env.nonInteractive = [interactive] { return !interactive; };
        env.killTimeoutSet = [watchdog] { return watchdog; };
        return ComPtr<TNotifyWindow>(
            new TNotifyWindow(ComPtr<IConnection>(connection_.Get()), kernel_.Get(), std::move(env)));
    }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }
    RecordingTaskListener& Listener() { return *kernel_->listener; }

    TempLog log_;
    VirtualClock clock_;
    ComPtr<test::ListeningKernel> kernel_{new test::ListeningKernel};
    ComPtr<ConnectionDouble> connection_{new ConnectionDouble};
};

// States for n polls, then the last one.
std::vector<int32_t> Repeat(int32_t state, size_t n, int32_t last) {
    // Repeat(1, 3, 0) gives 1, 1, 1, 0: a request in progress for three polls and done on the
    // fourth.
    std::vector<int32_t> states(n, state);
    states.push_back(last);
    return states;
}

TEST(RequestCaption, EveryCodeOfTheTableAndTheRestHaveTheirCaption) {
    const std::pair<int32_t, const char*> rows[] = {
        {1, "Получение информации об узле"},
        {2, "Добавление узла"},
        {3, "Удаление узла"},
        {4, "Изменение свойств узла"},
        {5, "Получение информации о дочерних узлах"},
        {7, "Очистка корзины"},
        {8, "Восстановление узла"},
        {10, "Получение контента узла"},
        {11, "Сохранение контента узла"},
        {16, "Поиск взаимосвязей"},
        {23, "Проверка системных таблиц"},
        {26, "Удаление физической таблицы"},
        {27, "Получение описания физической таблицы"},
        {28, "Запуск хранимой процедуры"},
        {30, "Получение значений полей записи источника данных"},
        {31, "Получение записей источника данных"},
        {32, "Сохранение записей источника данных"},
        {33, "Получение данных BLOB-полей"},
        {37, "Поиск узла дерева метаданных"},
        {63, "Выгрузка данных таблицы"},
        {64, "Загрузка данных таблицы"},
        {66, "Выгрузка узла"},
        {67, "Загрузка узла"},
        {76, "Поиск узлов"},
        {77, "Поиск глобальных взаимосвязей"},
        {79, "Перенос данных таблицы"},
        {80, "Запуск SQL"},
        {83, "Запуск поиска"},
        {86, "Получение информации о физических таблицах в БД"},
        {87, "Проверка структуры таблиц"},
        {91, "Реструктуризация индексов"},
        {93, "Получение истории изменения узла"},
        {94, "Восстановление удалённого узла"},
        {97, "Получение зависимых узлов"},
        {99, "Запуск SQL-скрипт"},
        {100, "Получение данных BLOB-поля"},
        {107, "Получение контента узла"},
        {110, "Получение контента"},
        {114, "Проверка подключения к БД"},
        {120, "Получение истории изменения записи таблицы"},
        {506, "Запуск узла типа \"Запрос\""},
        {509, "Открытие схемы"},
    };
    for (const auto& [code, caption] : rows) {
        SCOPED_TRACE(code);
        // The caption can be written into a given string or returned; the rows use the first form
        // and the unlisted codes below the second.
        std::string text;
        RequestCaption(code, text);
        EXPECT_EQ(text, std::string("Выполнение запроса: ") + caption);
    }
    // Besides 0 and -1 these are gaps between listed codes, such as 6 between 5 and 7, so a lookup
    // that settles for a neighbouring row would fail.
    for (int32_t code : {0, 6, 18, 501, 508, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(RequestCaption(code), "Выполнение запроса на сервере");
    }
}

TEST_F(NotifyWindowTest, ARequestDoneAtOnceShowsItsCaptionedTaskAndSetsNoReason) {
    // In these scripts 0 means done, 1 in progress, 2 connection lost and 3 connecting. When the
    // script runs out, its last state repeats.
    ScriptedWaitState state(clock_, {0});
    std::string caption;
    int32_t icon = -1;
    bool hideCancel = false;
    // The task is read during the poll, while the window is still using it.
    state.onPoll = [&](size_t) {
        if (Listener().descriptors.empty()) return;
        ITask* task = Listener().descriptors[0]->task;
        caption = task->GetCaption();
        icon = task->GetIcon();
        hideCancel = task->HideCancelButton();
    };
    Window()->Show(&state, "подсказка");
    ASSERT_EQ(Listener().descriptors.size(), 1u);
    EXPECT_EQ(Listener().types[0], TTaskType::ttServer);
    // A server task is announced with no delay of its own, whereas the client task further down
    // gives 500.
    EXPECT_EQ(Listener().delays[0], 0);
    EXPECT_EQ(caption, "Выполнение запроса: Получение контента узла");
    EXPECT_EQ(icon, 9058);
    EXPECT_TRUE(hideCancel);
    EXPECT_EQ(state.reasons, 0);
    EXPECT_EQ(Log().find("!long time request"), std::string::npos);
}

TEST_F(NotifyWindowTest, ALongRequestIsLoggedOnceAfterThirtySeconds) {
    // 50 ms a pass: 30 s are 600 passes.
    struct Case {
        size_t passes;
        int lines;
    };
    // 590 passes are 29.5 s and stay below the limit, 620 are 31 s and give the line, and 2000 are
    // 100 s and must not repeat it.
    for (const Case c : {Case{590, 0}, Case{620, 1}, Case{2000, 1}}) {
        SCOPED_TRACE(c.passes);
        // Every round writes to a log of its own, so the count does not include lines from earlier
        // rounds.
        TempLog log;
        ScriptedWaitState state(clock_, Repeat(1, c.passes, 0));
        Window()->Show(&state, "");
        EXPECT_EQ(test::Count(TempLog::Read(log.LogFolder() + "Kiv.log"), "!long time request: no=7 request=content"),
                  static_cast<size_t>(c.lines));
        EXPECT_EQ(state.reasons, 0);
    }
}

TEST_F(NotifyWindowTest, TheStateTextFillsTheMainTaskUnlessAnotherPartyWroteIt) {
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        // The listener outlives the round; without clearing, index 0 would still be the previous
        // round's task.
        Listener().descriptors.clear();
        ScriptedWaitState state(clock_, Repeat(1, 6, 0));
        std::vector<std::string> texts;
        state.onPoll = [&](size_t poll) {
            if (Listener().descriptors.empty()) return;
            auto* main = static_cast<TTask*>(Listener().descriptors[0]->task);
            // Polls count from 1, and the text is read before the state's next text is set. Each
            // poll therefore sees the text of the one before: the second reads "шаг 1" and the
            // seventh "шаг 6".
            texts.push_back(main->GetText());
            state.stateText = "шаг " + std::to_string(poll);
            // From here on the main task holds a text the window did not write, and the window
            // must leave it alone up to the last poll.
            if (other && poll == 3) main->SetText("свой текст");
        };
        Window()->Show(&state, "");
        ASSERT_EQ(texts.size(), 7u);
        EXPECT_EQ(texts[1], "шаг 1");
        EXPECT_EQ(texts.back(), other ? "свой текст" : "шаг 6");
    }
}

TEST_F(NotifyWindowTest, ALostConnectionShowsItsOwnTaskUntilTheConnectionIsBack) {
    // Poll 2 reports the loss, polls 3 and 4 find the connection task open, and at poll 5 the
    // window has already left it.
    ScriptedWaitState state(clock_, {1, 2, 2, 3, 1, 0});
    std::vector<std::string> seen;
    int connectionRefs = 0;
    state.onPoll = [&](size_t poll) {
        if (poll == 3 || poll == 4) {
            ASSERT_EQ(Listener().descriptors.size(), 2u);
            ITask* task = Listener().descriptors[1]->task;
            seen.push_back(task->GetInstruction() + "|" + task->GetText() + "|" + std::to_string(task->GetIcon()));
        }
        if (poll == 5) connectionRefs = Listener().descriptors[1]->RefCount();
        if (poll == 6) seen.push_back(Listener().descriptors[0]->task->GetCaption());
    };
    Window()->Show(&state, "");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "разрыв связи >>|подключение к 127.0.0.1:5001|0");
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(connectionRefs, 1) << "the connection task was left: only the listener holds its descriptor";
    EXPECT_EQ(seen[2], "Выполнение запроса: Получение контента узла");
    // The main task is taken up again when the connection returns; a new one would make three
    // descriptors.
    EXPECT_EQ(Listener().descriptors.size(), 2u);
    EXPECT_EQ(state.reasons, 0);
}

TEST_F(NotifyWindowTest, ProgressReportsGoToTheTasksInsteadOfTheStateText) {
    ScriptedWaitState state(clock_, Repeat(1, 3, 0));
    // Item 2 is the text and item 5 the upper end of the progress range, as the last two checks
    // show.
    TMemoryTaggedWriter progress;
    progress.PutString(2, "шаг сервера");
    progress.PutInt(5, 40);
    state.progress = progress.ToByteArray();
    std::string text;
    int32_t max = 0;
    state.onPoll = [&](size_t poll) {
        // Index 0 is used without an emptiness check, which relies on the window opening its task
        // before the first poll.
        auto* main = static_cast<TTask*>(Listener().descriptors[0]->task);
        if (poll == 3) text = main->GetText(), max = main->GetProgressMax();
    };
    Window()->Show(&state, "");
    EXPECT_EQ(state.progressDepth, 1);
    EXPECT_EQ(text, "шаг сервера") << "the server's progress, not the state text";
    EXPECT_EQ(max, 40);
}

TEST_F(NotifyWindowTest, CancellingTheTaskSetsTheReasonAndLogsTheCancel) {
    // This script never reaches done, so only the cancel on the third idle can end the wait.
    ScriptedWaitState state(clock_, {1});
    int idles = 0;
    Listener().onIdle = [&](ITask* task) {
        if (++idles == 3) task->Cancel();
    };
    Window()->Show(&state, "");
    EXPECT_EQ(state.reason, "прервано пользователем");
    // The reason must be set once, not again on each further pass.
    EXPECT_EQ(state.reasons, 1);
    EXPECT_NE(Log().find("NotifyWindow cycle: cancelling"), std::string::npos);
}

TEST_F(NotifyWindowTest, TheStrictCancelBelongsToRequest501) {
    // Request 10 is the counterpart: the same script with another command must leave the cancel an
    // ordinary one.
    for (int32_t command : {501, 10}) {
        SCOPED_TRACE(command);
        Listener().descriptors.clear();
        ScriptedWaitState state(clock_, {1, 0});
        state.command = command;
        bool strict = false;
        state.onPoll = [&](size_t) { strict = Listener().descriptors[0]->task->StrictCancel(); };
        Window()->Show(&state, "");
        EXPECT_EQ(strict, command == 501);
    }
}

TEST_F(NotifyWindowTest, AWaitArrivingDuringTheWindowIsSilentAndLogsTheCallStack) {
    // The inner script is shorter, but its length does not matter: the inner wait runs inside an
    // idle of the outer one and finishes before the outer goes on.
    ScriptedWaitState outer(clock_, Repeat(1, 5, 0));
    ScriptedWaitState inner(clock_, Repeat(1, 3, 0));
    ComPtr<TNotifyWindow> window = Window();
    bool nested = false;
    Listener().onIdle = [&](ITask*) {
        // The flag is set in the same step that tests it, so the nested wait starts only once,
        // even though the outer wait goes on idling afterwards.
        if (std::exchange(nested, true)) return;
        window->Show(&inner, "");
    };
    window->Show(&outer, "");
    // Three polls in progress and one done: the inner wait ran to its end and was neither refused
    // nor cut short.
    EXPECT_EQ(inner.polls, 4u);
    EXPECT_EQ(Listener().descriptors.size(), 1u) << "no second window";
    EXPECT_NE(Log().find("TNotifyWindow.SilentWait"), std::string::npos);
    EXPECT_EQ(outer.reasons + inner.reasons, 0);
}

TEST_F(NotifyWindowTest, TheSilentWaitAbandonsLongRequestsAndLongConnects) {
    struct Case {
        const char* name;
        std::vector<int32_t> states;
        const char* reason;
        const char* line;
        uint32_t minMs, maxMs;
    };
    // The silent wait polls every 100 ms, so ten passes before the loss take the 1000 ms of the
    // last row. In the third row 7000 connecting passes take 700 s, just under the 720 s limit,
    // and the request's own 120 s bring the total to 820 s. The slack in the upper bounds covers
    // the last passes.
    const Case cases[] = {
        {"in progress", {1}, "долгое время выполнения запроса", "!long time request(SilentWait): no=7", 120000, 120200},
        {"connecting", {3}, "длительное подключение к серверу", "!long rebalance(SilentWait): no=7", 720000, 720200},
        // The connecting phase counts from the first call; after it the request gets its 120 s.
        {"connecting, then in progress", Repeat(3, 7000, 1), "долгое время выполнения запроса",
         "!long time request(SilentWait)", 820000, 820300},
        {"connection lost", Repeat(1, 10, 2), "разрыв связи с сервером", "!разрыв связи с сервером", 1000, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempLog log;
        ScriptedWaitState state(clock_, c.states);
        // The clock runs on from case to case and is not set back, so only the difference counts.
        const uint32_t start = clock_.Tick();
        Window()->SilentWait(&state, "текст ожидания");
        const uint32_t took = clock_.Tick() - start;
        EXPECT_EQ(state.reason, c.reason);
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        const std::string text = TempLog::Read(log.LogFolder() + "Kiv.log");
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    TempLog log;
    // A connection lost on the first poll still leaves the caller's hint text in the log.
    ScriptedWaitState lost(clock_, {2});
    Window()->SilentWait(&lost, "текст ожидания");
    EXPECT_NE(TempLog::Read(log.LogFolder() + "Kiv.log").find("текст ожидания"), std::string::npos);
}

TEST_F(NotifyWindowTest, EscapeEndsTheSilentWaitAndOtherInputIsHeldBack) {
    QWidget widget;
    widget.show();
    int keysSeen = 0;
    // An event filter on the widget sees an event just before the widget does, so the counter
    // shows which keys were delivered. Returning false lets the event continue, so the filter
    // itself holds nothing back.
    struct Counter : QObject {
        int& n;
        explicit Counter(int& n) : n(n) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++n;
            return false;
        }
    } counter(keysSeen);
    widget.installEventFilter(&counter);
    ScriptedWaitState state(clock_, {1});
    state.onPoll = [&](size_t poll) {
        // The keys are posted and not sent, so they wait in the queue until the silent wait
        // handles events itself. Qt takes ownership of a posted event, hence the plain new.
        if (poll == 3) QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        if (poll == 5)
            QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    Window()->SilentWait(&state, "");
    EXPECT_EQ(state.reason, "прервано пользователем");
    // Escape is posted during poll 5 and ends the wait in that same pass.
    EXPECT_EQ(state.polls, 5u);
    // Neither the held-back A nor the Escape that ended the wait reached the widget.
    EXPECT_EQ(keysSeen, 0);
}

TEST_F(NotifyWindowTest, TheBatchWaitGivesUpAfterTwoHoursUnlessTheWatchdogRuns) {
    // At 100 ms a pass, 72000 passes are 7,200,000 ms.
    constexpr size_t kTwoHoursOfPasses = 72000;
    struct Case {
        bool watchdog;
        size_t passes;
        const char* reason;
        size_t overLines;
    };
    // With the watchdog the line comes again every ten minutes: 7.2 M, 7.8 M and 8.4 M ms.
    for (const Case c : {Case{false, 100000, "превышено время ожидания запроса в пакетном режиме", 1},
                         Case{true, kTwoHoursOfPasses + 13000, "", 3}}) {
        SCOPED_TRACE(c.watchdog);
        TempLog log;
        // Without the watchdog the wait gives up near pass 72000, well before the 100000 are used.
        // With it, 85000 passes reach 8.5 M ms, past the third line at 8.4 M and short of a fourth
        // at 9.0 M.
        ScriptedWaitState state(clock_, Repeat(1, c.passes, 0));
        Window(false, c.watchdog)->Show(&state, "пакет");
        // With the watchdog the reason stays empty, because the wait lasts until the script
        // reports the request done.
        EXPECT_EQ(state.reason, c.reason);
        const std::string text = TempLog::Read(log.LogFolder() + "Kiv.log");
        EXPECT_EQ(test::Count(text, "!long time request(BatchWait): no=7"), 1u);
        EXPECT_EQ(test::Count(text, "!Превышено время ожидания запроса в пакетном режиме: no=7"), c.overLines);
        EXPECT_TRUE(Listener().descriptors.empty()) << "no window in a batch run";
    }
    TempLog log;
    // Batch mode has its own check for a lost connection, which ends the wait at once and logs the
    // hint text as the silent wait does.
    ScriptedWaitState lost(clock_, {1, 1, 2});
    Window(false)->Show(&lost, "пакет");
    EXPECT_EQ(lost.reason, "разрыв связи с сервером");
    EXPECT_NE(TempLog::Read(log.LogFolder() + "Kiv.log").find("пакет"), std::string::npos);
}

TEST_F(NotifyWindowTest, TheServerWaitCallbackTakesTheWaitWithTheHintText) {
    struct Recorder {
        std::string text;
        IWaitState* state = nullptr;
        void Wait(IWaitState* s, const std::string& t) {
            state = s;
            text = t;
        }
    } recorder;
    ComPtr<TNotifyWindow> window = Window();
    // The event is bound to a method and the address of the recorder, so the recorder has to exist
    // for as long as the callback is set.
    window->SetServerWaitCallback(TServerWaitEvent::Of<&Recorder::Wait>(&recorder));
    // This state is never done, so Show can return only because the callback replaces the built-in
    // wait altogether.
    ScriptedWaitState state(clock_, {1});
    window->Show(&state, "подсказка");
    EXPECT_EQ(recorder.state, &state);
    EXPECT_EQ(recorder.text, "подсказка");
    EXPECT_TRUE(Listener().descriptors.empty());
    // An empty event brings the built-in wait back, which the new descriptor below confirms.
    window->SetServerWaitCallback({});
    ScriptedWaitState done(clock_, {0});
    window->Show(&done, "");
    EXPECT_EQ(Listener().descriptors.size(), 1u) << "the built-in wait again";
}

TEST_F(NotifyWindowTest, AViolatedPreconditionIsLoggedAndNoWindowIsShown) {
    ComPtr<TNotifyWindow> window = Window();
    // Another thread's wait is not failed: it goes on unseen until the request is done.
    ScriptedWaitState state(clock_, {1, 1, 0});
    // The window belongs to the thread that created it, so a call from another thread gets no task
    // but is still waited for to the end: two polls in progress and one done.
    std::thread other([&] { window->Show(&state, ""); });
    other.join();
    EXPECT_EQ(state.polls, 3u);
    EXPECT_EQ(state.reasons, 0);
    // With no state there is nothing to wait for, so the call returns and leaves only a log line.
    window->Show(nullptr, "");
    EXPECT_TRUE(Listener().descriptors.empty());
    EXPECT_NE(Log().find("not the thread that created it"), std::string::npos);
    EXPECT_NE(Log().find("no wait state or no connection"), std::string::npos);
}

TEST_F(NotifyWindowTest, WithoutATaskListenerTheWaitIsSilent) {
    // The listener is removed before the window is created. Show then falls back to the silent
    // wait, which gives up on this endless request with its usual reason.
    kernel_->listener.Reset();
    ScriptedWaitState state(clock_, {1});
    Window()->Show(&state, "");
    EXPECT_EQ(state.reason, "долгое время выполнения запроса");
}

class TaskWindowTest : public NotifyWindowTest {
protected:
    ComPtr<ITaskWindow> Task() {
        ComPtr<ITaskWindow> task;
        // The notify window is a temporary that is released at the end of this statement, so the
        // task window must be able to live without it.
        Window()->CreateTask(task.Put());
        return task;
    }
};

TEST_F(TaskWindowTest, ItsOperationsReachTheTaskAndEndWithIdle) {
    ComPtr<ITaskWindow> window = Task();
    ASSERT_TRUE(window);
    // The first argument allows cancelling and the second automatic continuation. The task is
    // announced to the listener here, not when the task window is created.
    window->Activate(true, true);
    ASSERT_EQ(Listener().descriptors.size(), 1u);
    EXPECT_EQ(Listener().types[0], TTaskType::ttClient);
    EXPECT_EQ(Listener().delays[0], 500);
    RecordingTaskListener::Descriptor& d = *Listener().descriptors[0];
    auto* task = static_cast<TTask*>(d.task);
    EXPECT_FALSE(task->HideCancelButton());
    EXPECT_TRUE(task->CanAutoContinue());
    window->SetCaption("Сортировка");
    window->SetInstruction("записи");
    window->SetText("локальная сортировка");
    window->SetProgressRange(3, 40);
    window->SetProgressPos(7);
    EXPECT_EQ(task->GetCaption(), "Сортировка");
    EXPECT_EQ(task->GetInstruction(), "записи");
    EXPECT_EQ(task->GetText(), "локальная сортировка");
    EXPECT_EQ(task->GetProgressMin(), 3);
    EXPECT_EQ(task->GetProgressMax(), 40);
    EXPECT_EQ(task->GetProgressPos(), 7);
    // One Activate and five setters make 6. The calls that only read the task add nothing.
    EXPECT_EQ(d.idles, 6) << "Activate and every setter let the task process messages";
    EXPECT_EQ(window->IsCancelled(), 0);
    // A second Activate changes the task already shown, here taking its cancel button away.
    window->Activate(false, false);
    EXPECT_TRUE(task->HideCancelButton());
}

TEST_F(TaskWindowTest, FinishReportsRaisesOrDeactivatesByTheTasksState) {
    struct Case {
        const char* name;
        bool cancel;
        bool error;
        HRESULT result;
        const char* reported;
        int32_t cancelled;
    };
    // An active task hands an error to the listener and returns S_OK. A cancelled one reports
    // nothing and turns the error into E_ABORT. Without an error both simply end.
    const Case cases[] = {
        {"active, error", false, true, S_OK, "сбой сортировки", 0},
        {"active, no error", false, false, S_OK, "", 0},
        {"cancelled, error", true, true, E_ABORT, "", -1},
        {"cancelled, no error", true, false, S_OK, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener().descriptors.clear();
        ComPtr<ITaskWindow> window = Task();
        window->Activate(true, false);
        RecordingTaskListener::Descriptor& d = *Listener().descriptors[0];
        auto* task = static_cast<TTask*>(d.task);
        if (c.cancel) task->Cancel();
        // The cancelled state comes back as -1 for true and 0 for false.
        EXPECT_EQ(window->IsCancelled(), c.cancelled);
        ComPtr<IError> error;
        if (c.error) error = ComPtr<IError>(new TTextError("сбой сортировки"));
        EXPECT_EQ(window->Finish(error.Get()), c.result);
        EXPECT_EQ(d.reportedError, c.reported);
        // Only the reported error leaves the task active, so the user can still read it; the other
        // three cases end it.
        EXPECT_EQ(task->IsActive(), c.error && !c.cancel) << "an error reported keeps the task shown";
    }
}

// Uses the concrete class, because FinishTask throws the error that Finish would give back as
// E_ABORT.
TEST_F(TaskWindowTest, FinishOnACancelledTaskRaisesTheGivenError) {
    ComPtr<TTaskWindow> window(new TTaskWindow(kernel_.Get()));
    window->Activate(true, false);
    window->Task().Cancel();
    // Cancelling goes to the task, and the window's own field must follow it.
    EXPECT_TRUE(window->canceled);
    ComPtr<IError> error(new TTextError("сбой сортировки"));
    try {
        window->FinishTask(error.Get());
        ADD_FAILURE() << "no error raised";
    } catch (const EInterfaceError& e) {
        // Only containment is checked, so the exception may add words of its own around the given
        // text.
        EXPECT_NE(std::string(e.what()).find("сбой сортировки"), std::string::npos);
    }
}

}  // namespace
}  // namespace kiv
