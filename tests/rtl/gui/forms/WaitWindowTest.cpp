// The runtime library's wait window: shown and hidden as a modal window would be without a loop of
// its own, and its server-wait callback on a virtual clock with a scripted wait state.
#include "rtl/gui/forms/WaitWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "../../../QtTestApp.h"
#include "../../../support/WaitDoubles.h"
#include "../../KernelDouble.h"

namespace kiv {
namespace {

using kivtest::ScriptedWaitState;
using kivtest::VirtualClock;

// Builds a script for the wait state: the same state n times, then the last one. Repeat(1, 200, 0)
// gives 201 entries, and the closing 0 is what lets the wait loop return.
std::vector<int32_t> Repeat(int32_t state, size_t n, int32_t last) {
    std::vector<int32_t> states(n, state);
    states.push_back(last);
    return states;
}

// Keeps whatever callback the form hands over, so a test can read registration from it as a bool:
// true while a function is set, false once an empty one has replaced it.
class CallbackKernel : public test::TKernelDouble {
public:
    void SetServerWaitCallback(TServerWaitEvent callback) override {
        this->callback = callback;
        ++calls;
    }
    TServerWaitEvent callback;
    int calls = 0;
};

class WaitWindowTest : public ::testing::Test {
protected:
    WaitWindowTest() {
        testing::App();
        TWaitFormEnvironment env;
        env.tickCount = [this] { return clock_.Tick(); };
        // The pause is recorded as it was asked for, but the clock moves 10 ms further, so time
        // passes even on a pass that asks for 0 ms.
        env.sleep = [this](uint32_t ms) {
            pauses_.push_back(ms);
            clock_.Sleep(ms + 10);
        };
        form_ = std::make_unique<TWaitForm>(kernel_.Get(), nullptr, env);
    }

    VirtualClock clock_;
    std::vector<uint32_t> pauses_;
    ComPtr<CallbackKernel> kernel_{new CallbackKernel};
    // Declared last and so destroyed first: the form's environment holds lambdas that reach clock_
    // and pauses_ through this, and those members must outlive it.
    std::unique_ptr<TWaitForm> form_;
};

TEST_F(WaitWindowTest, ShowingRegistersAndDisablesTheOtherWindowsHidingUndoesBoth) {
    QWidget other, disabledAlready;
    other.show();
    disabledAlready.show();
    disabledAlready.setEnabled(false);
    form_->SetVisible(true);
    EXPECT_TRUE(form_->GetVisible());
    EXPECT_TRUE(kernel_->callback);
    EXPECT_FALSE(other.isEnabled());
    EXPECT_FALSE(form_->ButtonClicked());
    form_->SetVisible(false);
    EXPECT_FALSE(form_->GetVisible());
    EXPECT_FALSE(kernel_->callback) << "unregistered";
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(disabledAlready.isEnabled()) << "only the windows it disabled come back";
}

TEST_F(WaitWindowTest, ClosingHidesCountsAsCancelAndUnregisters) {
    QWidget other;
    other.show();
    form_->ShowWindow();
    // Goes through the widget's own close instead of HideWindow, and must still undo all that
    // showing did: the callback is dropped and the other window enabled again.
    form_->close();
    EXPECT_TRUE(form_->ButtonClicked());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(kernel_->callback);
    EXPECT_TRUE(other.isEnabled());
    form_->ShowWindow();
    EXPECT_FALSE(form_->ButtonClicked()) << "cleared by the next show";
    form_->HideWindow();
}

TEST_F(WaitWindowTest, TheCallbackOfAHiddenWindowIsAProgrammingError) {
    ScriptedWaitState state(clock_, {1});
    // The throw has to come before the state is touched, which the poll count of 0 below confirms.
    EXPECT_ANY_THROW(form_->WaitRequestCallback(&state, ""));
    EXPECT_EQ(state.polls, 0u);
}

TEST_F(WaitWindowTest, TheRequestLabelShowsTheStateTheTimeAndTheLostConnection) {
    form_->ShowWindow();
    struct Case {
        std::vector<int32_t> states;
        size_t poll;  // the label is read when the next poll comes
        const char* label;
    };
    // The label read at poll n reflects the states returned before it. States 1 and 3 both give
    // the waiting text with the time, while a 2 after a 1 replaces it with the lost connection.
    const Case cases[] = {
        {{1, 1, 1, 0}, 4, "ожидание результата  00:00"},
        {{3, 3, 0}, 3, "ожидание результата  00:00"},
        {{1, 2, 2, 0}, 4, "Разрыв связи с сервером"},
    };
    for (const Case& c : cases) {
        ScriptedWaitState state(clock_, c.states);
        QString label, hint;
        bool shown = false;
        // The texts are captured from inside the wait, because the label is hidden again by the
        // time WaitRequestCallback returns.
        state.onPoll = [&](size_t poll) {
            if (poll != c.poll) return;
            label = form_->RequestLabel()->text();
            hint = form_->RequestLabel()->toolTip();
            shown = form_->RequestLabel()->isVisibleTo(form_.get());
        };
        form_->WaitRequestCallback(&state, "подсказка");
        EXPECT_EQ(label.toStdString(), c.label);
        EXPECT_EQ(hint.toStdString(), c.states[0] == 1 || c.states[0] == 3 ? "подсказка" : "");
        EXPECT_TRUE(shown);
        EXPECT_FALSE(form_->RequestLabel()->isVisibleTo(form_.get())) << "hidden once the request is done";
        EXPECT_EQ(state.reasons, 0);
    }
    // The elapsed time as minutes and seconds.
    ScriptedWaitState slow(clock_, Repeat(1, 200, 0));
    QString label;
    slow.onPoll = [&](size_t poll) {
        if (poll == 200) label = form_->RequestLabel()->text();
    };
    // By poll 200 there have been 199 pauses of 0 to 198 ms, each lasting 10 ms more on the clock:
    // 19,701 + 1,990 = 21,691 ms, which the label shows as 00:21.
    form_->WaitRequestCallback(&slow, "");
    EXPECT_TRUE(label.endsWith("  00:21")) << label.toStdString();
    form_->HideWindow();
}

TEST_F(WaitWindowTest, ARequestDoneAtOncePausesNever) {
    form_->ShowWindow();
    ScriptedWaitState state(clock_, {0});
    form_->WaitRequestCallback(&state, "");
    EXPECT_TRUE(pauses_.empty());
    EXPECT_FALSE(form_->RequestLabel()->isVisibleTo(form_.get()));
    form_->HideWindow();
}

TEST_F(WaitWindowTest, ThePauseGrowsByOneAndStartsAgainAfter256Passes) {
    form_->ShowWindow();
    std::vector<int32_t> states(300, 1);
    states.push_back(0);
    ScriptedWaitState state(clock_, states);
    form_->WaitRequestCallback(&state, "");
    // One pause follows each of the 300 polls that return 1, and none follows the final 0. Passes
    // 0 to 255 pause for their own index; pass 256 starts again at 0, so pass 299 pauses 299 - 256
    // = 43 ms.
    ASSERT_EQ(pauses_.size(), 300u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(pauses_[i], i);
    EXPECT_EQ(pauses_[256], 0u);
    EXPECT_EQ(pauses_[299], 43u);
    form_->HideWindow();
}

TEST_F(WaitWindowTest, CancelDuringAWaitEndsTheLoopAtTheNextPassAndTellsTheState) {
    form_->ShowWindow();
    ScriptedWaitState state(clock_, {1});
    state.onPoll = [&](size_t poll) {
        // A click that waits in the event queue: only the loop's idle processing delivers it.
        if (poll == 3) QMetaObject::invokeMethod(form_->CancelButton(), "click", Qt::QueuedConnection);
    };
    // The script holds no 0, so the cancel is what ends this call. The click queued during poll 3
    // is delivered before a fourth poll can happen, hence exactly three polls.
    form_->WaitRequestCallback(&state, "");
    EXPECT_EQ(state.polls, 3u);
    EXPECT_TRUE(form_->ButtonClicked());
    EXPECT_EQ(state.reason, "прервано пользователем");
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(WaitWindowTest, AdjustFitsTheHeightToTheMessageAndSetsTheMinimumSize) {
    form_->ShowWindow();
    form_->SetMessage("Короткое сообщение");
    const int shortHeight = form_->height();
    form_->SetMessage(
        QString("Очень длинное сообщение, которое не помещается в одну строку окна ожидания. ").repeated(6));
    EXPECT_GT(form_->height(), shortHeight);
    // The minimum height follows the fitted height, so the window can't be made too low for its
    // message; the minimum width comes from the button's width plus the progress bar's height.
    EXPECT_EQ(form_->minimumHeight(), form_->height());
    EXPECT_EQ(form_->minimumWidth(), form_->CancelButton()->width() + form_->Progress()->height());
    EXPECT_EQ(form_->CancelButton()->text().toStdString(), "Отмена");
    form_->HideWindow();
}

}  // namespace
}  // namespace kiv
