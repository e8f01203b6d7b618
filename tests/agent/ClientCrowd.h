// A crowd of raw clients against one kva for the load tests: each on a thread of its own logs in
// and works through two halves; kva's memory is measured when every client has ended its first
// half and again at the end. A client that fails on the way drops out of the halves it did not
// reach, and the first fault is kept.
#pragma once

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KvaProcess.h"
#include "RawClient.h"

namespace kva::test {

struct CrowdResult {
    int failures = 0;
    std::string firstFault;
    long rssHalf = 0, rssEnd = 0, peak = 0;
};

// work(client, its connection, half 0 or 1, fault) answers false with a fault.
inline CrowdResult RunCrowd(KvaProcess& kva, int clients,
                            const std::function<bool(int, RawClient&, int, std::string&)>& work) {
    CrowdResult result;
    std::atomic<int> failures{0};
    std::mutex faultMutex;
    std::barrier half(clients + 1), done(clients + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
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
                ok = ok && work(i, c, 0, fault);
                half.arrive_and_wait();
                pastHalf = true;
                ok = ok && work(i, c, 1, fault);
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
                if (result.firstFault.empty()) result.firstFault = fault;
            }
        });
    }
    half.arrive_and_wait();
    result.rssHalf = kva.StatusKib("VmRSS");
    done.arrive_and_wait();
    result.rssEnd = kva.StatusKib("VmRSS");
    result.peak = kva.StatusKib("VmHWM");
    for (std::thread& t : threads) t.join();
    result.failures = failures;
    return result;
}

}  // namespace kva::test
