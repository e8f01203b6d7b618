// The host's wait window as the request waits' handler: which window is set after windows are set
// and cleared in turn, and that a wait reaches the window set with its state and text.
#include "kivnet/session/HostWaitWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "../../support/WaitingNotifyWindow.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

class RecordingWindow : public kivtest::WaitingNotifyWindow {
public:
    void Show(kiv::IWaitState* state, const char* text) noexcept override {
        seen = state;
        this->text = text ? text : "";
        shown.fetch_add(1);
    }
    kiv::IWaitState* seen = nullptr;
    std::string text;
};

// Never polled here: the window only records it.
class DoneState final : public adt::GenericWaitObject {
public:
    bool IsDone() const noexcept override { return true; }
};

class HostWaitWindowTest : public ::testing::Test {
protected:
    ~HostWaitWindowTest() override { kivnet::SetHostWaitWindow(nullptr); }
    RecordingWindow a_, b_;
};

TEST_F(HostWaitWindowTest, TheWindowSetLastIsTheHandlerUntilItIsCleared) {
    struct Step {
        const char* what;
        bool set;
        RecordingWindow* window;
        RecordingWindow* expected;
    };
    const Step steps[] = {
        {"set a", true, &a_, &a_},           {"clear b, never set", false, &b_, &a_},
        {"set b", true, &b_, &b_},           {"clear a, replaced already", false, &a_, &b_},
        {"clear b", false, &b_, nullptr},    {"set a again", true, &a_, &a_},
        {"set nil", true, nullptr, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.set)
            kivnet::SetHostWaitWindow(s.window);
        else
            kivnet::ClearHostWaitWindow(s.window);
        EXPECT_EQ(kivnet::HostWaitWindow().Get(), static_cast<kiv::INotifyWindow*>(s.expected));
        EXPECT_EQ(kivnet::RequestWaitHandler() != nullptr, s.expected != nullptr);
    }
}

TEST_F(HostWaitWindowTest, AWaitReachesTheWindowWithItsStateAndText) {
    kivnet::SetHostWaitWindow(&b_);
    DoneState state;
    kivnet::RequestWaitHandler()->Show(state, "no=3 request=content");
    EXPECT_EQ(b_.seen, &state);
    EXPECT_EQ(b_.text, "no=3 request=content");
    EXPECT_EQ(b_.shown.load(), 1);
    EXPECT_EQ(a_.shown.load(), 0);
}

}  // namespace
