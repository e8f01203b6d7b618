#include "rtl/tools/debug/ExpMM.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "../TempLog.h"
#include "rtl/intf/net/ExpMM_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace {

using kiv::IMemoryManager;

kiv::TMemoryUsage UsageOf(const std::string& name) {
    for (const kiv::TMemoryUsage& u : kiv::GetMemoryUsages())
        if (u.name == name) return u;
    ADD_FAILURE() << "no manager " << name;
    return {};
}

kiv::TProcessHeapState state;
kiv::TProcessHeapState FixedState() { return state; }
kiv::TSystemMemoryState systemState;
kiv::TSystemMemoryState FixedSystem() { return systemState; }
// Memory scarce for the system: 4 % of 1 GiB available.
kiv::TSystemMemoryState Scarce() {
    kiv::TSystemMemoryState s;
    s.total = int64_t{1} << 30;
    s.available = s.total / 25;
    s.resident = 300 << 20;
    s.swapped = 1 << 20;
    return s;
}
uint32_t scriptsBytes = 0;
uint32_t ScriptsBytes() { return scriptsBytes; }

class ExpMMTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = {};
        systemState = {};
        kiv::SetProcessHeapStateSource(&FixedState);
        kiv::SetSystemMemoryStateSource(&FixedSystem);
    }
    void TearDown() override {
        kiv::SetProcessHeapStateSource(nullptr);
        kiv::SetSystemMemoryStateSource(nullptr);
        kiv::GetAllScriptsMemoryUsage = nullptr;
    }
};

TEST_F(ExpMMTest, ABlockCountsWithTheSizeTheProcessHeapGivesIt) {
    IMemoryManager* m = kiv::CreateMemoryManager("count-get");
    void* p = m->GetMem(10);
    ASSERT_NE(p, nullptr);
    const int32_t size = m->GetMemSize(p);
    EXPECT_GE(size, 10);
    EXPECT_EQ(UsageOf("count-get").used, uint32_t(size));
    EXPECT_EQ(UsageOf("count-get").count, 1u);
    m->FreeMem(p);
    m->FreeMem(nullptr);
    EXPECT_EQ(UsageOf("count-get").used, 0u);
    EXPECT_EQ(UsageOf("count-get").count, 0u);
    EXPECT_EQ(m->GetMemSize(nullptr), -1);
    EXPECT_EQ(m->AddRef(), 1u);
    EXPECT_EQ(m->Release(), 1u);
}

TEST_F(ExpMMTest, AllocMemIsZeroedAndReallocCountsNewAndReleasedBlocks) {
    IMemoryManager* m = kiv::CreateMemoryManager("count-realloc");
    auto* zeroed = static_cast<unsigned char*>(m->AllocMem(64));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(zeroed[i], 0);
    m->FreeMem(zeroed);

    void* p = m->ReallocMem(nullptr, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(UsageOf("count-realloc").count, 1u);
    EXPECT_EQ(UsageOf("count-realloc").used, uint32_t(m->GetMemSize(p)));
    p = m->ReallocMem(p, 5000);
    EXPECT_EQ(UsageOf("count-realloc").count, 1u);
    EXPECT_EQ(UsageOf("count-realloc").used, uint32_t(m->GetMemSize(p)));
    EXPECT_EQ(m->ReallocMem(p, 0), nullptr);
    EXPECT_EQ(UsageOf("count-realloc").count, 0u);
    EXPECT_EQ(UsageOf("count-realloc").used, 0u);
}

TEST_F(ExpMMTest, ThePressureReportOnlyWhenMemoryIsScarce) {
    state.allocated = 2048 * 1024;
    state.blocks = 1234567;
    state.reserved = int64_t{4} << 30;  // the address space taken alone is no pressure
    struct Case {
        const char* title;
        int64_t total, available, high, current;
        const char* reason;  // the report's end; nil when memory is not scarce
    };
    const std::vector<Case> cases = {
        {"5 % available", 1000 << 20, 50 << 20, -1, 0, nullptr},
        {"under 5 % available", 1000 << 20, (50 << 20) - 1, -1, 0, "available: 5% of 1024000k"},
        {"1 % available", 1000 << 20, 10 << 20, -1, 0, "available: 1% of 1024000k"},
        {"the system's figures unknown", 0, 0, -1, 0, nullptr},
        {"the cgroup at its memory.high", 1000 << 20, 500 << 20, 100 << 20, 100 << 20, nullptr},
        {"the cgroup over its memory.high", 1000 << 20, 500 << 20, 100 << 20, (100 << 20) + 4096,
         "cgroup: 102404k over memory.high 102400k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        systemState = {c.total, c.available, c.high, c.current, 300 << 20, 1 << 20};
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        const int n = kiv::IsMemoryPressuredReport(buffer, sizeof buffer);
        if (!c.reason) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(buffer[0], 'x');
            continue;
        }
        ASSERT_GT(n, 0);
        const std::string report(buffer, size_t(n));
        EXPECT_EQ(report.rfind("total: 2048k/1234567 ", 0), 0u) << report;
        EXPECT_NE(report.find(" os: 4194304k rss: 307200k swap: 1024k "), std::string::npos) << report;
        EXPECT_TRUE(report.ends_with(c.reason)) << report;
    }
}

TEST_F(ExpMMTest, TheSystemsOwnFiguresAreRead) {
    std::vector<char> block(8 << 20, 'x');  // touched: resident
    const kiv::TSystemMemoryState s = kiv::ReadSystemMemoryState();
    EXPECT_GT(s.total, int64_t{64} << 20);
    EXPECT_GT(s.available, 0);
    EXPECT_LE(s.available, s.total);
    EXPECT_GE(s.resident, static_cast<int64_t>(block.size()));
    EXPECT_GE(s.swapped, 0);
    EXPECT_TRUE(s.cgroupHigh == -1 || s.cgroupHigh > 0) << s.cgroupHigh;
}

TEST_F(ExpMMTest, TheOneLineReportIsCutAtTheRoomLeft) {
    state.allocated = 10 * 1024;
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    systemState = Scarce();
    EXPECT_EQ(kiv::IsMemoryPressuredReport(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 6), "totalx");
    char longer[40];
    std::memset(longer, 'x', sizeof longer);
    EXPECT_EQ(kiv::IsMemoryPressuredReport(longer, 30), 30) << "the process's sizes are cut as well";
    EXPECT_EQ(std::string(longer, 5), "total");
    EXPECT_EQ(longer[30], 'x');
}

TEST_F(ExpMMTest, TheStringFormListsEveryManagerThenTheOs) {
    kiv::CreateMemoryManager("idle");
    IMemoryManager* js = kiv::CreateMemoryManager("js");
    void* block = js->GetMem(100000);
    const uint32_t used = UsageOf("js").used;
    scriptsBytes = 4096;
    kiv::GetAllScriptsMemoryUsage = &ScriptsBytes;
    state.allocated = 5000 * 1024;
    state.blocks = 12;
    state.reserved = 3 * 1024 * 1024;

    const std::string text = kiv::GetMemoryUsageString('\n');
    EXPECT_EQ(text.rfind("total: 5 000k/12\n", 0), 0u) << text;
    const std::string jsItem = "js: 4 + " + std::to_string(std::llround((used - 4096) / 1024.0)) + "k/1\n";
    EXPECT_NE(text.find(jsItem), std::string::npos) << text;
    EXPECT_NE(text.find("\nidle: 0k/0\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "\nos: 3 072k") << text;

    state.reserved = 1 << 30;
    systemState = Scarce();
    char buffer[1025];
    const int n = kiv::IsMemoryPressuredReport(buffer, sizeof buffer);
    const std::string plain(buffer, size_t(n));
    EXPECT_NE(plain.find(" js: 4+"), std::string::npos) << plain;
    EXPECT_NE(plain.find(" os: 1048576k rss: "), std::string::npos) << plain;

    // The client log gets the same report through its memory-pressure hook.
    ASSERT_NE(kiv::GetMemoryPressureReport(), nullptr);
    EXPECT_EQ(kiv::GetMemoryPressureReport()(), plain);
    js->FreeMem(block);
}

TEST_F(ExpMMTest, TheDetailedReportLeavesTheHostsOwnShareForPas) {
    IMemoryManager* m = kiv::CreateMemoryManager("detail");
    void* block = m->GetMem(200000);
    const kiv::TMemoryUsage usage = UsageOf("detail");
    state.allocated = 10 * 1024 * 1024;
    state.blocks = 100;
    state.reserved = 20 * 1024 * 1024;
    const std::string text = kiv::GetMemoryUsageDetailedString();
    EXPECT_EQ(
        text.rfind("Зарезервировано у ОС:\t20 480k\nИспользуется приложением:\t10 240k / 100 блоков, из них:\n", 0), 0u)
        << text;
    EXPECT_NE(text.find(" detail:\t" + std::to_string(std::llround(usage.used / 1024.0)) + "k\t/ 1 блоков\n"),
              std::string::npos)
        << text;
    int64_t bytes = state.allocated, blocks = state.blocks;
    for (const kiv::TMemoryUsage& u : kiv::GetMemoryUsages()) {
        bytes -= u.used;
        blocks -= u.count;
    }
    const std::string pas = std::to_string(std::llround(bytes / 1024.0));
    std::string grouped;
    for (size_t i = 0; i < pas.size(); ++i) {
        if (i > 0 && (pas.size() - i) % 3 == 0) grouped += ' ';
        grouped += pas[i];
    }
    EXPECT_EQ(text.substr(text.rfind(" pas:")), " pas:\t" + grouped + "k\t/ " + std::to_string(blocks) + " блоков\n");
    m->FreeMem(block);
}

TEST_F(ExpMMTest, FiguresOfTheProcessHeap) {
    state.allocated = 3 * 1048576;
    state.overhead = 1048576 / 2;
    EXPECT_EQ(kiv::GetMemoryUsageForStatusbar(), "3.500");
    EXPECT_EQ(kiv::MemoryManager_Usage(), 3 * 1048576);
    EXPECT_EQ(kiv::GetMemoryUsageNumber(), 3 * 1048576);
    EXPECT_EQ(kiv::CreateMemoryManager("total")->GetAllocatedTotal(), 3 * 1048576);
}

// The running process's own figures: in a sanitized build the sanitizer's allocator stands in for
// the C library's, whose statistics would read an arena that was never set up.
TEST_F(ExpMMTest, TheRunningProcessesHeapFiguresAreRead) {
    kiv::SetProcessHeapStateSource(nullptr);
    std::vector<char> block(4 << 20, 'x');
    EXPECT_GE(kiv::GetMemoryUsageNumber(), static_cast<int64_t>(block.size()));
}

// Gathering the process figures may run out of memory; the client calling the manager gets 0,
// not an exception through its noexcept call.
TEST_F(ExpMMTest, TheAllocatedTotalLetsNoFailureReachTheClient) {
    kiv::test::TempLog log;
    kiv::SetProcessHeapStateSource([]() -> kiv::TProcessHeapState { throw std::bad_alloc(); });
    IMemoryManager* m = kiv::CreateMemoryManager("total-failing");
    EXPECT_EQ(m->GetAllocatedTotal(), 0);
}

// The GUI's start-up takes the user's locale; the figure keeps its "." all the same.
TEST_F(ExpMMTest, TheStatusbarFigureIgnoresTheProcessLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            comma = name;
            break;
        }
    if (!comma) {
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    state.allocated = 3 * 1048576;
    state.overhead = 1048576 / 4;
    const std::string figure = kiv::GetMemoryUsageForStatusbar();
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(figure, "3.250") << comma;
}

std::vector<unsigned char> ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ExpMMTest, TheTracerNumbersEveryBlockAndRecordsEachOperation) {
    const std::string base = ::testing::TempDir() + "expmm-" + std::to_string(getpid());
    IMemoryManager* wrapped = kiv::CreateMemoryManager("traced");
    IMemoryManager* traced = kiv::TracedMemoryManager(wrapped, base);
    EXPECT_EQ(traced->GetMemSize(nullptr), -1);

    auto* p = static_cast<char*>(traced->GetMem(10));
    ASSERT_NE(p, nullptr);
    uint32_t number;
    std::memcpy(&number, p - 16, 4);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(traced->GetMemSize(p), wrapped->GetMemSize(p - 16) - 16);
    void* q = traced->ReallocMem(nullptr, 3);
    q = traced->ReallocMem(q, 300);
    traced->FreeMem(p);
    traced->FreeMem(nullptr);
    kiv::CloseTracedMemoryManagers();
    traced->FreeMem(q);  // after closing: straight into the file

    const std::vector<unsigned char> expected = {
        2, 0, 0, 0,                  // blocks numbered
        1, 0, 0, 0, 0, 10, 0, 0, 0,  // GetMem(10) -> block 0
        7, 0, 0, 0, 0,               // GetMemSize of block 0
        3, 1, 0, 0, 0, 3,  0, 0, 0,  // ReallocMem(nil, 3) -> block 1
        3, 1, 0, 0, 0, 44, 1, 0, 0,  // ReallocMem(block 1, 300)
        5, 0, 0, 0, 0,               // FreeMem(block 0)
        5, 1, 0, 0, 0,               // FreeMem(block 1), after closing
    };
    EXPECT_EQ(ReadFile(base + ".heaptrace"), expected);
    EXPECT_EQ(UsageOf("traced").count, 0u);
    std::remove((base + ".heaptrace").c_str());
}

}  // namespace
