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

#include "KvaProcess.h"
#include "RawClient.h"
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
    std::atomic<int> failures{0};
    std::mutex faultMutex;
    std::string firstFault;
    long rssHalf = 0, rssEnd = 0;
    std::barrier half(kClients + 1), done(kClients + 1);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            std::string fault;
            bool ok = false;
            bool pastHalf = false, pastDone = false;
            try {
                RawClient c(kva.Port());
                LoginOptions o;
                o.user = i % 2 ? "user" : "admin";
                o.password = i % 2 ? kUserPassword : kAdminPassword;
                ok = c.Login(o).outcome == LoginResult::Accepted;
                if (!ok) fault = "login refused";
                ok = ok && RunEchoes(c, i, 0, kRequests / 2, fault);
                half.arrive_and_wait();
                pastHalf = true;
                ok = ok && RunEchoes(c, i, kRequests / 2, kRequests, fault);
                done.arrive_and_wait();
                pastDone = true;
            } catch (const std::exception& e) {
                fault = e.what();
                ok = false;
            }
            if (!pastHalf) half.arrive_and_drop();
            if (!pastDone) done.arrive_and_drop();
            if (!ok) {
                ++failures;
                std::lock_guard lock(faultMutex);
                if (firstFault.empty()) firstFault = fault;
            }
        });
    }
    // A client that failed on the way drops out of the barriers it did not reach.
    half.arrive_and_wait();
    rssHalf = kva.StatusKib("VmRSS");
    done.arrive_and_wait();
    rssEnd = kva.StatusKib("VmRSS");
    const long peak = kva.StatusKib("VmHWM");
    for (std::thread& t : clients) t.join();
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
