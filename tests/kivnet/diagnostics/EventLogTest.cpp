/*
 * Checks an in-memory log of fixed capacity that takes one line per call, copies its text into a
 * caller's buffer and counts the calls apart from the text it holds.
 */
#include "kivnet/diagnostics/EventLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kivnet/adt/memory/StaticObjects.h"

namespace {

using kivnet::EventLog;

TEST(EventLogTest, LinesAreAppendedAndCopiedOut) {
    auto log = std::make_unique<EventLog>();
    log->Add("pong");
    // A null text still adds an empty line and counts.
    log->Add(nullptr);
    log->Add("reconnect");
    EXPECT_EQ(log->Count(), 3);
    char buffer[64];
    log->GetLog(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "pong\n\nreconnect\n");
    // Room for five bytes means four characters and the terminator.
    log->GetLog(buffer, 5);
    EXPECT_STREQ(buffer, "pong");
    log->Clear();
    log->GetLog(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(log->Count(), 3);
}

TEST(EventLogTest, AFullLogKeepsItsContentWhileTheCounterGrows) {
    auto log = std::make_unique<EventLog>();
    // This text and its line feed leave two free bytes, so "bcdef" is cut to "bc".
    const std::string big(EventLog::kCapacity - 3, 'a');
    log->Add(big.c_str());
    log->Add("bcdef");
    EXPECT_EQ(log->Length(), EventLog::kCapacity);
    auto copy = std::make_unique<char[]>(EventLog::kCapacity + 1);
    log->GetLog(copy.get(), EventLog::kCapacity + 1);
    EXPECT_EQ(std::string(copy.get()), big + "\nbc");
    log->Add("more");
    log->GetLog(copy.get(), EventLog::kCapacity + 1);
    EXPECT_EQ(std::string(copy.get()), big + "\nbc");
    EXPECT_EQ(log->Count(), 3);
}

TEST(EventLogTest, TheProcessWideLogIsBuiltAtStartUp) {
    // The shared log has to be built before its first use. Its count may not start at zero, hence
    // the comparison with the earlier value.
    adt::StartStaticObjects();
    const int32_t before = kivnet::ConnectionEvents().Count();
    kivnet::ConnectionEvents().Add("pong");
    EXPECT_EQ(kivnet::ConnectionEvents().Count(), before + 1);
}

}  // namespace
