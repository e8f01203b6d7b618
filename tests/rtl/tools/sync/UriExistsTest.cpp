/*
 * Checks that a path counts as existing only if it is a folder, and that the lookup gives up after
 * its time limit. A replaced attributes provider blocks on a gate to play a folder that is slow to
 * answer, and the probe beneath is tested on its own.
 */
#include "rtl/tools/sync/UriExists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "rtl/tools/system/WineUtils.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

TEST(UriExistsTest, FoldersFilesAndNothing) {
    const struct {
        std::string path;
        bool folder;
    } cases[] = {
        {"/tmp", true},
        {fs::canonical("/proc/self/exe").string(), false},
        {"/nonexistent/folder", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isUriExists(c.path, 5000), c.folder) << c.path;
}

TEST(UriExistsTest, AFolderThatDoesNotAnswerInTimeIsTakenAsMissing) {
    // The worker is detached and may still be unlocking the gate after the test has returned, so
    // the gate is shared with it rather than kept on this stack.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        // Atomic because the test reads them without taking the mutex.
        std::atomic<bool> asked{false}, answered{false};
    };
    auto gate = std::make_shared<Gate>();
    SetPathAttributesProvider([gate](const std::string&) -> std::optional<mode_t> {
        gate->asked = true;
        std::unique_lock<std::mutex> lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->release; });
        gate->answered = true;
        // The late answer is a folder, so the false result can come only from the time limit.
        return S_IFDIR | 0755;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(isUriExists("/net/host/share", 20));
    // Far above the 20 ms limit, to allow for a busy machine, yet it still shows that the caller
    // did not wait for the gate.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Shows that the worker really was inside the provider when the caller gave up.
    EXPECT_TRUE(gate->asked);
    EXPECT_FALSE(gate->answered);
    {
        // Set under the mutex, so the change cannot fall between the worker's check of release and
        // its wait and leave it asleep.
        std::lock_guard<std::mutex> lock(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
    // The worker ends on its own after the caller has gone.
    for (int i = 0; i < 1000 && !gate->answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(gate->answered);
    SetPathAttributesProvider({});
}

TEST(UriExistsTest, AProbeKeepsItsAnswer) {
    auto yes = TTimedProbe::Start([] { return true; });
    // Starts as true so that the check below proves Wait cleared it.
    bool timedOut = true;
    EXPECT_TRUE(yes->Wait(5000, timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(yes->Finished());
    // A second Wait with no time at all still returns the stored result.
    EXPECT_TRUE(yes->Wait(0, timedOut));
}

TEST(UriExistsTest, NeverUnderWine) { EXPECT_FALSE(GetWineAvailable()); }

}  // namespace
