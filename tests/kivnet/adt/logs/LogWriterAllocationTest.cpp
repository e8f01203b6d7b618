// The log writer with the host refusing each of its allocations in turn.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../FailingAllocations.h"
#include "../TempFolder.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/logs/LogWriter.h"

namespace {

using kivtest::ReadFile;
using kivtest::Refusal;
using kivtest::RunFailingEachAllocation;

double FixedClock() noexcept {
    adt::DateTimeParts p;
    p.year = 2026;
    p.month = 12;
    p.day = 16;
    return p.GetDayNumber() + 0.5;
}

// The lines of a log file; false when the text does not end with a whole line.
bool WholeLines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class LogWriterAllocationTest : public kivtest::HostHeapTest {
protected:
    kivtest::TempFolder dir;
};

// A run writes an info line and an error line into files of its own, the error file already
// over its limit so that it is cut first. Whatever is refused, the writer may lose a line (logging
// never throws) but never writes a part of one; with nothing refused every line is there.
TEST_F(LogWriterAllocationTest, ARefusedAllocationLosesAtMostWholeLines) {
    const std::string oldErr(100, 'o');
    for (Refusal mode : {Refusal::kOnce, Refusal::kFromThenOn}) {
        int runs = 0;
        const kivtest::FaultRun result = RunFailingEachAllocation(host, mode, [&] {
            const std::string base = dir / ("run" + std::to_string(int(mode)) + "-" + std::to_string(++runs));
            kivtest::WriteFile(base + ".err", oldErr);
            {
                adt::LogWriterSettings settings;
                settings.clock = &FixedClock;
                settings.sideFileLimit = 64;
                settings.sideFileKeep = 32;
                adt::LogWriter w(settings);
                w.SetBase(base.c_str());
                w.SetTail(0);
                w.SystemWriteLog(1, "info line");
                w.SystemWriteLog(3, "error line");
            }
            const bool refused = host.refused > 0;
            std::vector<std::string> lines;
            EXPECT_TRUE(WholeLines(ReadFile(base + ".log"), lines)) << "a part of a line in the daily file";
            for (const std::string& line : lines) {
                EXPECT_TRUE(line.find("Program start: ") != std::string::npos || EndsWith(line, "] INFO  info line") ||
                            EndsWith(line, "] ERR error line"))
                    << line;
            }
            if (!refused) {
                EXPECT_EQ(lines.size(), 3u);
                EXPECT_TRUE(lines.size() == 3 && EndsWith(lines[1], "] INFO  info line") &&
                            EndsWith(lines[2], "] ERR error line"));
            }
            // The error file is as it was, or cut to its last 32 bytes and then given the line.
            const std::string err = ReadFile(base + ".err");
            if (err == oldErr) {
                EXPECT_TRUE(refused) << "the error line is missing from the error file";
            } else {
                EXPECT_TRUE(EndsWith(err, "] ERR error line\r\n")) << err;
                EXPECT_NE(err.find(std::string(32, 'o')), std::string::npos) << err;
                EXPECT_EQ(err.find(std::string(33, 'o')), std::string::npos) << err;
            }
            return true;
        });
        EXPECT_GT(result.allocations, 0) << "the run refused nothing";
    }
}

}  // namespace
