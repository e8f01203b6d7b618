// The dump thread: what a pass writes for the keys held, nothing without a session, the session
// handed over while the thread runs, and the memory watch that logs once per scarce spell.
#include "kiv/kernel/GuiStackLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../../rtl/tools/TempLog.h"
#include "../../support/NullSessionOperations.h"
#include "rtl/tools/ExpMM.h"
#include "rtl/tools/SysLog.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;

class TDiagnosedSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    void GetConnectionDebugInfo(std::string& text) noexcept override { text = "main op 12"; }
    void GetRequestsDebugInfo(std::string& text) noexcept override { text = "3 requests"; }
    void GetDatamodelsDebugInfo(std::string& text) noexcept override { text = "2 datamodels"; }
};

std::atomic<int64_t> gReserved{0};
TProcessHeapState Heap() {
    TProcessHeapState s;
    s.reserved = gReserved.load();
    return s;
}

class GuiStackLog : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFileName(log_.Dir() + "client.log");
        SetProcessHeapStateSource(&Heap);
        thread_ = std::make_unique<TGuiStackLogThread>(
            [this] {
                TDumpKeys k;
                k.ctrlAltShift = held_.load();
                k.m = m_.load();
                k.d = d_.load();
                return k;
            },
            1ms);
    }
    void TearDown() override {
        thread_.reset();
        SetProcessHeapStateSource(nullptr);
        gReserved = 0;
        SetLogFileName({});
    }
    // The log after two whole passes more: one of them began after the last change.
    std::string LogAfterPasses() {
        const uint64_t now = thread_->Passes();
        EXPECT_TRUE(thread_->WaitForPass(now + 1, 10s));
        return test::TempLog::Read(log_.Dir() + "client.log");
    }

    test::TempLog log_;
    std::atomic<bool> held_{false}, m_{false}, d_{false};
    std::unique_ptr<TGuiStackLogThread> thread_;
};

TEST_F(GuiStackLog, TheKeysHeldChooseTheDumpsAndNoSessionWritesNothing) {
    held_ = true;
    std::string log = LogAfterPasses();
    EXPECT_EQ(log.find("gui call stack"), std::string::npos) << "no session yet";

    thread_->SetSession(ComPtr<IKivoraSession>(new TDiagnosedSession));
    log = LogAfterPasses();
    EXPECT_NE(log.find("+++++++ gui call stack +++++++\r\nmain op 12"), std::string::npos);
    EXPECT_NE(log.find("+++++++ requests +++++++\r\n3 requests"), std::string::npos);
    EXPECT_NE(log.find("the request file (.rql) is not built yet"), std::string::npos);
    EXPECT_EQ(log.find("mtd dump"), std::string::npos) << "M not held";
    EXPECT_EQ(log.find("datamodels +++"), std::string::npos) << "D not held";

    m_ = true;
    d_ = true;
    log = LogAfterPasses();
    EXPECT_NE(log.find("++++++++++ mtd dump ++++++++++\r\n"), std::string::npos);
    EXPECT_NE(log.find("+++++++ datamodels +++++++\r\n2 datamodels"), std::string::npos);

    thread_->SetSession(nullptr);
    held_ = false;
    EXPECT_FALSE(thread_->Session());
}

TEST_F(GuiStackLog, ScarceMemoryIsLoggedOncePerSpell) {
    auto count = [](const std::string& log) { return test::Count(log, "memory usage: "); };
    gReserved = int64_t{700} << 20;
    LogAfterPasses();
    std::string log = LogAfterPasses();
    EXPECT_EQ(count(log), 1u) << "several scarce passes log once";
    gReserved = 0;
    LogAfterPasses();
    gReserved = int64_t{700} << 20;
    LogAfterPasses();
    log = LogAfterPasses();
    EXPECT_EQ(count(log), 2u) << "again after it went away and came back";
}

}  // namespace
}  // namespace kiv
