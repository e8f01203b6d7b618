// kva under load: 200 raw clients at once, each logging in and running 500 echo requests in a
// window of 16; every reply must arrive, in order, with its own data, and kva's memory must stay
// flat between the first and the second half of the run. Bounded: every read has a time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "ClientCrowd.h"
#include "agent/Commands.h"

namespace kva::test {
namespace {

constexpr int kClients = 200;
constexpr int kRequests = 500;
constexpr int kWindow = 16;

std::string EchoBody(int client, int request) {
    return "client " + std::to_string(client) + " request " + std::to_string(request) + std::string(40, '.');
}

// Sends requests first..last-1 in a window, checking each reply; false with a reason on a fault.
bool RunEchoes(RawClient& c, int client, int first, int last, std::string& fault) {
    int sent = first;
    for (int expected = first; expected < last; ++expected) {
        while (sent < last && sent - expected < kWindow) {
            c.Request(static_cast<uint32_t>(sent + 1), command::kEcho, EchoBody(client, sent));
            ++sent;
        }
        const kivnet::ServerUnit part = c.Next();
        const kivnet::ServerUnit end = c.Next();
        if (part.kind != kivnet::ServerUnit::Part || part.block.number != static_cast<uint32_t>(expected + 1) ||
            part.data != EchoBody(client, expected) || end.kind != kivnet::ServerUnit::Finished ||
            end.block.number != part.block.number) {
            fault = "client " + std::to_string(client) + ": reply " + std::to_string(part.block.number) +
                    " instead of " + std::to_string(expected + 1);
            return false;
        }
    }
    return true;
}

std::string WithSmallQuarantine() {
    // Freed memory that the sanitizer keeps back would hide whether kva's own memory stays flat.
    const char* now = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (now ? std::string(now) + ":" : "") + "quarantine_size_mb=4";
}

TEST(KvaLoad, TwoHundredClientsGetEveryReplyInOrderAndMemoryStaysFlat) {
    KvaProcess kva(KvaProcess::Settings{true, {WithSmallQuarantine()}, {}});
    const CrowdResult crowd = RunCrowd(kva, kClients, [](int i, RawClient& c, int half, std::string& fault) {
        return RunEchoes(c, i, half * kRequests / 2, (half + 1) * kRequests / 2, fault);
    });
    const long rssHalf = crowd.rssHalf, rssEnd = crowd.rssEnd, peak = crowd.peak;
    const int failures = crowd.failures;
    const std::string& firstFault = crowd.firstFault;
    EXPECT_EQ(failures, 0) << firstFault;
    std::cout << "kva RSS after half the requests " << rssHalf << " KiB, at the end " << rssEnd << " KiB, peak " << peak
              << " KiB\n";
    RecordProperty("kva_peak_rss_kib", std::to_string(peak));
    ASSERT_GT(rssHalf, 0);
#ifndef __SANITIZE_THREAD__
    // (The thread sanitizer's own bookkeeping grows with the run, so its figures say nothing here.)
    EXPECT_LE(rssEnd, rssHalf + rssHalf / 4 + 16 * 1024) << "kva's memory grows with the requests it served";
#endif
    EXPECT_EQ(kva.Stop(), 0);
}

}  // namespace
}  // namespace kva::test
