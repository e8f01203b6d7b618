// The session's memory over many requests: every block of the library comes from a counting host
// manager, installed before anything of the library runs; after a long run of echo requests the
// blocks in use return to their level after the first thousand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "../../support/HostManagers.h"
#include "../ConnectionTestSupport.h"
#include "../CountingMemoryManager.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/session/Session.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kLongRun = 20000;
#else
constexpr int kLongRun = 100000;
#endif
constexpr int kWarmUp = 1000;

int Echo(kiv::ISyncExecutor& executor, int count) {
    kiv::TRequestHeader header;
    header.RequestID = 60001;
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = "echo " + std::to_string(i);
        const std::vector<uint8_t> body(text.begin(), text.end());
        std::vector<uint8_t> reply;
        kiv::IError* error = nullptr;
        if (executor.ExecuteBytes(header, body, reply, &error) && !error && reply == body) ++ok;
        if (error) error->Release();
    }
    return ok;
}

TEST(SessionMemoryTest, HeapReturnsToItsLevelAfterAHundredThousandRequests) {
    static kivtest::CountingMemoryManager host;
    adt::SetHeapMemoryManager(&host);
    adt::StartStaticObjects();
    static kivtest::HostStrings strings;
    static kivtest::HostArrays arrays;
    adt::SetSessionManagers(&strings, nullptr, &arrays);

    // As the host's session has it: the inspector and the logs observe every request.
    kivnet::SetRequestMonitor(&kivnet::TheRequestObservers());
    kva::test::KvaProcess kva;
    kiv::TSessionParams params;
    auto* session = new kivnet::Session(params, kivtest::RoadTimings());
    kivtest::OpenParams open;
    open.server = kivtest::Loopback(kva.Port());
    session->Open(open.Get());
    for (int i = 0; i < 4000 && session->GetConnectionState() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(session->GetConnectionState(), 1);
    kiv::ISyncExecutor* executor = nullptr;
    session->CreateSyncExecutor(&executor);
    ASSERT_NE(executor, nullptr);

    ASSERT_EQ(Echo(*executor, kWarmUp), kWarmUp);
    const size_t warm = host.LiveCount();
    const size_t frees = static_cast<size_t>(host.FreeCount());
    ASSERT_EQ(Echo(*executor, kLongRun - kWarmUp), kLongRun - kWarmUp);
    const size_t after = host.LiveCount();
    std::printf("blocks in use: %zu after %d requests, %zu after %d\n", warm, kWarmUp, after, kLongRun);
    EXPECT_LE(after, warm) << "the session keeps memory per request";
    EXPECT_GE(static_cast<size_t>(host.FreeCount()) - frees, static_cast<size_t>(kLongRun - kWarmUp))
        << "every request takes its blocks from the host";

    executor->Release();
    session->Close();
    session->Release();
}

}  // namespace
