// Cursor loads under load: 20 raw clients load the demo journal's 10,000 rows with their records,
// sorted through the departments, and cancel every other load after its first part. Every reply
// must be complete or cancelled, kva must answer the request that follows each cancel, and its
// memory must stay flat between the first and the second half of the run. The run takes
// KIV_CURSOR_LOAD_SECONDS (default 6) seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "ClientCrowd.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

constexpr int kClients = 20;

std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

// One load; with cancel, the cancel goes after the first part, followed by an id-base request
// that must be answered. false with a reason on a fault.
bool LoadOnce(RawClient& c, uint32_t& number, double journal, double departments, bool cancel, std::string& fault) {
    const uint32_t load = ++number, after = ++number;
    const std::string body = kivnet::EncodeItems(
        {{10, ""}, {12, Words({1, 1, 1})}, {19, D(departments) + Words({4})}, {41, D(0)}, {42, U(0)}});
    kivnet::WriteRequest(c.Writer(), {load, 31, journal, 0}, body, false);
    c.Writer().Flush();
    size_t rows = 0;
    bool cancelled = false, finished = false;
    for (;;) {
        const kivnet::ServerUnit u = c.Next();
        if (u.kind == kivnet::ServerUnit::End) {
            fault = "the connection ended";
            return false;
        }
        if (u.block.number == load && u.kind == kivnet::ServerUnit::Part) {
            rows += RecordIds(u.data).size();
            if (cancel && !cancelled) {
                cancelled = true;
                kivnet::WriteCancel(c.Writer(), load);
                kivnet::WriteRequest(c.Writer(), {after, 118, 0, 0}, "", false);
                c.Writer().Flush();
            }
            continue;
        }
        if (u.block.number == load && u.kind == kivnet::ServerUnit::Error) {
            fault = "the load failed";
            return false;
        }
        if (u.block.number == load && u.kind == kivnet::ServerUnit::Finished) {
            finished = true;
            if (!cancel) break;
        }
        if (cancel && u.block.number == after && u.kind == kivnet::ServerUnit::Finished) break;
    }
    // A cancel may come after the last part: then the reply is complete all the same.
    if ((!cancel || finished) && rows != 10000) {
        fault = "a complete reply of " + std::to_string(rows) + " rows";
        return false;
    }
    return true;
}

TEST(KvaCursorLoad, LoadsAndCancelsCompleteAndMemoryStaysFlat) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    KvaProcess kva(KvaProcess::Settings{
        false, {std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=4"}, {}});
    const double journal = kva.DemoValue("cursor-journal"), departments = kva.DemoValue("cursor-departments");
    ASSERT_GT(journal, 0);
    const char* seconds = std::getenv("KIV_CURSOR_LOAD_SECONDS");
    const auto length = std::chrono::seconds(seconds ? std::atoi(seconds) : 6);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> loads{0};
    const CrowdResult crowd = RunCrowd(kva, kClients, [&](int i, RawClient& c, int half, std::string& fault) {
        uint32_t number = static_cast<uint32_t>(half) * 1000000;
        const auto until = start + length * (half + 1) / 2;
        bool ok = true;
        for (int round = 0; ok && std::chrono::steady_clock::now() < until; ++round) {
            ok = LoadOnce(c, number, journal, departments, (round + i) % 2 == 0, fault);
            ++loads;
        }
        return ok;
    });
    const long rssHalf = crowd.rssHalf, rssEnd = crowd.rssEnd;
    EXPECT_EQ(crowd.failures, 0) << crowd.firstFault;
    std::cout << loads << " loads; kva RSS at half time " << rssHalf << " KiB, at the end " << rssEnd << " KiB\n";
    ASSERT_GT(rssHalf, 0);
#ifndef __SANITIZE_THREAD__
    EXPECT_LE(rssEnd, rssHalf + rssHalf / 4 + 16 * 1024) << "kva's memory grows with the loads it served";
#endif
    // Nothing is left running: a new load is served whole at once.
    RawClient c(kva.Port());
    LoginOptions o;
    o.user = "user";
    o.password = kUserPassword;
    ASSERT_EQ(c.Login(o).outcome, LoginResult::Accepted);
    uint32_t number = 1000;
    std::string fault;
    EXPECT_TRUE(LoadOnce(c, number, journal, departments, false, fault)) << fault;
    EXPECT_EQ(kva.Stop(), 0);
}

}  // namespace
}  // namespace kva::test
