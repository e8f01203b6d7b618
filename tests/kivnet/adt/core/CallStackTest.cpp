/*
 * Checks call stacks, both of the calling thread and of another one, which is asked by a signal
 * and answers with its own frames. A helper thread parks in a known function and publishes a
 * return address that must be found in its captured stack. Its modes also let an ask go
 * unanswered, once or for good, to test the repeat and the timeout. The remaining tests fix the
 * printed layout: skipped frames, line prefixes, the fault address and the error text.
 */
#include "kivnet/adt/core/CallStack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

std::string Text(const adt::StringBuilder& b) { return std::string(b.c_str(), b.Length()); }

// A thread parked inside a known function until released.
class ParkedThread {
public:
    enum class Mode {
        answers,
        blocksSignals,  // never answers
        losesFirstAsk,  // takes the first ask off its pending signals unhandled, then answers
    };
    // Returns only after the thread has published its id, so Id() is never 0 for the caller.
    explicit ParkedThread(Mode mode = Mode::answers) : thread_([this, mode] { Body(mode); }) {
        while (id_.load() == 0) std::this_thread::yield();
    }
    ~ParkedThread() {
        release_.store(true);
        thread_.join();
    }
    uint32_t Id() const { return id_.load(); }
    uint64_t ReturnAddress() const { return returnAddress_.load(); }

private:
    // The mask is set before the id is published, so no ask can arrive ahead of it. In
    // losesFirstAsk the id goes out early, letting the test ask while sigtimedwait is waiting;
    // that call takes the signal without running its handler. The set is a local, but Park returns
    // before it goes out of scope.
    void Body(Mode mode) {
        sigset_t blocked;
        if (mode == Mode::blocksSignals) {
            sigfillset(&blocked);
        } else {
            sigemptyset(&blocked);
            sigaddset(&blocked, adt::StackCaptureSignal());
        }
        if (mode != Mode::answers) pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        if (mode == Mode::losesFirstAsk) {
            id_.store(adt::CurrentThreadId());
            // Bounds the wait, so that the thread still goes on to park if no ask comes.
            const timespec limit{30, 0};
            sigtimedwait(&blocked, nullptr, &limit);
            unblockInWait_ = &blocked;
        }
        Park();
    }
    // Out of line, like Wait, so that the address Wait publishes lies in a real frame of this
    // function.
    __attribute__((noinline)) void Park() {
        Wait();
        asm volatile("");  // keeps the call above a real call with a return address here
    }
    __attribute__((noinline)) void Wait() {
        returnAddress_.store(reinterpret_cast<uint64_t>(__builtin_return_address(0)));
        // Unblocked only here, with Park and Wait already on the stack, so that a repeated ask
        // finds the frames the test looks for.
        if (unblockInWait_) pthread_sigmask(SIG_UNBLOCK, unblockInWait_, nullptr);
        id_.store(adt::CurrentThreadId());
        while (!release_.load()) {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }

    std::atomic<uint32_t> id_{0};
    std::atomic<uint64_t> returnAddress_{0};
    std::atomic<bool> release_{false};
    const sigset_t* unblockInWait_ = nullptr;
    // Declared last: members are initialised in this order, and the thread uses the others as soon
    // as it starts.
    std::thread thread_;
};

// A thread that answers gets a long time to do it (a loaded machine under a sanitizer can take
// more than a tenth of a second to deliver the signal and walk the stack); the test of a thread
// that cannot answer shortens the wait itself.
class StackCaptureLimit : public ::testing::Test {
protected:
    // The limit is shared by the whole process, so TearDown sets it again after each test.
    void SetUp() override { adt::Limits().stackCaptureMs = 10000; }
    void TearDown() override { adt::Limits().stackCaptureMs = 1000; }
};

using CallStackTest = StackCaptureLimit;

TEST_F(CallStackTest, AnotherThreadHandsOverItsFrames) {
    ParkedThread parked;
    for (int round = 0; round < 3; ++round) {  // the answer slot is reusable
        adt::CallStack stack(adt::CallStack::Empty{});
        stack.Capture(parked.Id());
        EXPECT_TRUE(stack.ErrorText().IsEmpty()) << stack.ErrorText().c_str();
        EXPECT_GE(stack.FindFrame(parked.ReturnAddress()), 0) << "the parked thread's own caller";
    }
}

TEST_F(CallStackTest, AnAskThatWentUnansweredIsRepeated) {
    ParkedThread parked(ParkedThread::Mode::losesFirstAsk);
    adt::CallStack stack(adt::CallStack::Empty{});
    stack.Capture(parked.Id());
    EXPECT_TRUE(stack.ErrorText().IsEmpty()) << stack.ErrorText().c_str();
    EXPECT_GE(stack.FindFrame(parked.ReturnAddress()), 0) << "the parked thread's own caller";
}

TEST_F(CallStackTest, AThreadThatCannotAnswerLeavesAnErrorText) {
    struct Case {
        bool exists;
        int code;
        const char* text;
    } cases[] = {
        {false, ESRCH, "Cannot get thread context: Указанный процесс или поток не существует. (3)"},
        {true, ETIMEDOUT, "Cannot get thread context: Превышено время ожидания. (110)"},
    };
    // One case has to run into the limit, so it is kept short; TearDown sets it again.
    adt::Limits().stackCaptureMs = 100;
    for (const Case& c : cases) {
        ParkedThread blocked(ParkedThread::Mode::blocksSignals);
        // The first case asks for an id that no thread is expected to have and gets ESRCH, 3. The
        // second asks a live thread that blocks its signals and gets ETIMEDOUT, 110.
        const uint32_t id = c.exists ? blocked.Id() : 0x3FFFFFF0u;
        adt::CallStack stack(adt::CallStack::Empty{});
        stack.Capture(id);
        EXPECT_TRUE(stack.GetFrames().empty());
        EXPECT_STREQ(stack.ErrorText().c_str(), c.text);
        adt::StringBuilder out;
        stack.Print(0, out, nullptr);
        EXPECT_EQ(Text(out), std::string("CallStackError: ") + c.text);

        uint64_t frames[4];
        int error = 0;
        // The function beneath reports the same failure as -1 with the bare code, without text.
        EXPECT_EQ(adt::CaptureThreadFrames(id, frames, 4, &error), -1);
        EXPECT_EQ(error, c.code);
    }
}

TEST_F(CallStackTest, AnEmptyStackPrintsNothing) {
    adt::CallStack stack(adt::CallStack::Empty{});
    adt::StringBuilder out;
    stack.Print(0, out, "\tat ");
    EXPECT_EQ(out.Length(), 0u);
}

TEST_F(CallStackTest, PrintSkipsFramesAndPrefixesLines) {
    // The default constructor captures the calling thread, whereas Empty leaves the stack without
    // frames.
    adt::CallStack stack;
    const size_t n = stack.GetFrames().size();
    // Two frames are skipped below, so at least three are needed for a line to remain.
    ASSERT_GE(n, 3u);

    adt::StringBuilder all;
    stack.Print(0, all, "\tat ");
    adt::StringBuilder skipped;
    stack.Print(2, skipped, "\tat ");
    const std::string a = Text(all), s = Text(skipped);
    size_t lines = 0;
    for (size_t p = a.find("\n\tat ["); p != std::string::npos; p = a.find("\n\tat [", p + 1)) ++lines;
    EXPECT_EQ(lines, n);
    // Skipping drops the first lines only.
    EXPECT_EQ(a.substr(a.size() - s.size()), s);

    adt::StringBuilder none;
    // Skipping more frames than there are prints nothing, but a fault address is printed however
    // many are skipped.
    stack.Print(int(n) + 5, none, "\tat ");
    EXPECT_EQ(none.Length(), 0u);
    stack.SetExceptionAddress(0x40100C);
    adt::StringBuilder onlyFault;
    stack.Print(int(n) + 5, onlyFault, "\tat ");
    EXPECT_EQ(Text(onlyFault).rfind("\n exception in: [0040100C] ", 0), 0u);
    EXPECT_EQ(Text(onlyFault).find("\n\tat "), std::string::npos);
}

TEST_F(CallStackTest, DumpLinesNameTheModule) {
    ParkedThread parked;
    adt::StringBuilder dump;
    adt::DumpThreadStack(dump, nullptr, parked.Id());
    const std::string text = Text(dump);
    ASSERT_EQ(text.rfind("Stack [", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The module is the test program itself, so this name must match the name it is built under.
    EXPECT_NE(text.find(" module: kivnet_adt_core_CallStackTest+0x"), std::string::npos) << text;

    char buffer[256];
    adt::FixedText line(buffer, sizeof buffer);
    const uint64_t nowhere = 0x10;  // no module there
    // An address outside any module is printed as bare hex with no name after it.
    adt::AppendStackLines(line, &nowhere, 1, 0, false);
    EXPECT_STREQ(line.c_str(), "Stack [10] \r\n");

    adt::StringBuilder failed;
    adt::DumpThreadStack(failed, nullptr, 0x3FFFFFF0u);
    // A failed dump consists of the error text and a line end, without the "CallStackError: " that
    // Print puts in front.
    EXPECT_EQ(Text(failed), "Cannot get thread context: Указанный процесс или поток не существует. (3)\r\n");
}

}  // namespace
