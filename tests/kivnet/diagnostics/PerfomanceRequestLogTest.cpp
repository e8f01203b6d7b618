/*
 * Feeds finished requests with fixed stamps into the request log and compares what it writes: a
 * statistics summary, warnings about slow requests, a text trace and a binary trace. A request
 * enters through AddStatSync, and the outputs switched on at that time take it up; text comes out
 * on a flush, a tick or a switch-off. The fixture fixes the clock and version facts, so whole
 * files can be compared byte for byte. The binary trace is decoded by a small reader written here,
 * and its checksums are computed again with zlib.
 */
#include "kivnet/diagnostics/PerfomanceRequestLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../DiagnosticTestSupport.h"
#include "../RequestTestSupport.h"
#include "../adt/LogCapture.h"

namespace {

using kivnet::FinishedRequestFacts;
using kivnet::PerfomanceRequestLog;

// The stamp ends with a space, so inside a date attribute that space stands before the closing
// quote.
const char kDate[] = "2026/12/17 10:20:30:045 ";
// Starts with a space so that it can follow another attribute directly. The values must match
// those SetUp passes to SetVersionFacts.
const char kVersion[] =
    " client_version=\"1.2.3\" server_version=\"4.5.6\" server_host=\"srv:7000\" agent_name=\"agent1\"";

// Times in milliseconds; zero means the stamp was not taken.
struct Stamps {
    uint32_t start, startSend, endSend, startReceive, endReceive;
};

// createTime lies ten before the start, yet a Lasting request reports pt="0": the pt interval runs
// from startTime to startSend, not from the creation. A start of zero leaves createTime zero too,
// instead of wrapping below it.
FinishedRequestFacts Facts(int32_t code, Stamps s, int64_t sent = 0, int64_t received = 0, uint32_t records = 0,
                           bool failed = false) {
    FinishedRequestFacts f;
    f.info.requestNo = 1;
    f.info.no = 1;
    f.info.id = code;
    f.info.createTime = s.start ? s.start - 10 : 0;
    f.info.startTime = s.start;
    f.info.startSend = s.startSend;
    f.info.endSend = s.endSend;
    f.info.startReceive = s.startReceive;
    f.info.endReceive = s.endReceive;
    f.info.sended = sent;
    f.info.received = received;
    f.info.recordCount = records;
    f.info.flags = failed ? 1 : 0;
    return f;
}

// A request of tt ms.
FinishedRequestFacts Lasting(int32_t code, uint32_t tt) { return Facts(code, {1000, 0, 0, 0, 1000 + tt}); }

// The request of the golden texts: waits 10, sends 5, waits 85, receives 200; the server's
// marks 1, 2, 3, 4 at 500, 520, 580, 600.
FinishedRequestFacts Sample() {
    // The marks are not stored in time order: the third is in word 4 and the last in word 3. That
    // gives 600 - 500 = 100 in total, split into 520 - 500 = 20, 580 - 520 = 60 and 600 - 580 =
    // 20.
    FinishedRequestFacts f = Facts(5, {1000, 1010, 1015, 1100, 1300}, 40, 300, 3);
    f.server.words[0] = 500;
    f.server.words[2] = 520;
    f.server.words[3] = 600;
    f.server.words[4] = 580;
    // Cache type 1 is counted under nodeCache, and state 1 makes it a hit.
    f.info.cacheType = 1;
    f.info.state = 1;  // answered by the cache
    return f;
}

// The names with a trailing m are maxima, the others sums. Both agree here because a single
// request was counted. The group from att on comes from the server's marks.
const char kSampleStats[] =
    " id=\"5\" c=\"1\" tt=\"300\" pt=\"10\" st=\"5\" wt=\"85\" rt=\"200\" ss=\"40\" rs=\"300\" rc=\"3\""
    " tm=\"300\" pm=\"10\" sm=\"5\" wm=\"85\" rm=\"200\" ssm=\"40\" rsm=\"300\" rcm=\"3\""
    " att=\"100\" apt=\"20\" art=\"60\" ast=\"20\" attm=\"100\" aptm=\"20\" artm=\"60\" astm=\"20\"";

class PerformanceLogTest : public ::testing::Test {
protected:
    // The version facts must be in place before a test switches anything on, since the opening
    // elements already carry them.
    void SetUp() override {
        kivtest::FakeClock::Install();
        kivnet::SetVersionFacts("1.2.3", "4.5.6", "srv:7000", "agent1");
    }
    // The trace is closed while the fixed clock is still installed; after that the real clock may
    // come back.
    void TearDown() override {
        log.CloseBinaryTrace();
        kivtest::FakeClock::Uninstall();
    }
    // The element written to both the performance and the warning file each time statistics are
    // switched on.
    std::string Started() { return std::string("\r\n<STARTED date=\"") + kDate + "\"" + kVersion + "/>"; }
    std::string Performance() { return folder.ReadSuffix(".performance.log"); }
    std::string Warnings() { return folder.ReadSuffix(".perfwarn.log"); }
    // Declared before the log, so it is built first and destroyed last: the folder outlives the
    // object that writes into it.
    kivtest::DiagnosticFolder folder;
    PerfomanceRequestLog log;
};

// A pair with a missing stamp gives 0. When the second stamp is the earlier one, the result is a -
// b - 1: 10 and 5 give 4, and 0xFFFFFFF0 and 0x10 give 0xFFFFFFDF.
TEST(PerformanceInterval, MissingStampsAndBackwardStamps) {
    struct Case {
        uint32_t a, b, interval;
    };
    for (const Case& c : {Case{10, 5, 4}, Case{5, 10, 5}, Case{0, 10, 0}, Case{10, 0, 0}, Case{7, 7, 0},
                          Case{0xFFFFFFF0u, 0x10, 0xFFFFFFDFu}})
        EXPECT_EQ(kivnet::PerformanceInterval(c.a, c.b), c.interval) << c.a << " " << c.b;
}

TEST_F(PerformanceLogTest, SummaryHoldsTrafficCachesCodesAndDatamodels) {
    log.EnableStatistics(true);
    log.ConnectedSync();
    log.SendedTraficSync(500);
    log.ReceivedTraficSync(700);
    log.AddStatSync(Sample());
    log.AddDatamodel(3, 9.5);
    log.RemoveDatamodel(3, 9.5);
    log.Flush();
    // The order of the elements is part of the format: traffic, the three cache lines, the codes,
    // then datamodel starts and finishes. The sample's 300 ms shows up in nodeCache and again in
    // allCache.
    EXPECT_EQ(Performance(), Started() + "\r\n<begin date=\"" + kDate + "\"" + kVersion +
                                 " reconnected=\"1\" sended=\"500\" totalSended=\"500\" received=\"700\" "
                                 "totalReceived=\"700\"/>"
                                 "\r\n<nodeCache count=\"1\" hitCount=\"1\" time=\"300\"/>"
                                 "\r\n<blobCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                                 "\r\n<allCache count=\"1\" hitCount=\"1\" time=\"300\"/>"
                                 "\r\n<rq" +
                                 kSampleStats +
                                 " error=\"0\"/>"
                                 "\r\n<start node=\"9.5\" datamodel=\"3\"/>"
                                 "\r\n<finish node=\"9.5\" datamodel=\"3\"/>");
    // 300 ms is below the warning limit of this code, so the file holds its opening element alone.
    EXPECT_EQ(Warnings(), Started());
    EXPECT_EQ(log.GetSendedTrafficSync(), 500u);
    EXPECT_EQ(log.GetReceivedTrafficSync(), 700u);
}

TEST_F(PerformanceLogTest, SecondSummaryKeepsSumsAndRestartsMaxima) {
    log.EnableStatistics(true);
    log.AddStatSync(Lasting(5, 300));
    log.AddStatSync(Lasting(5, 100));
    log.Flush();
    const size_t first = Performance().size();
    log.Flush();  // nothing new: nothing written
    EXPECT_EQ(Performance().size(), first);
    log.SendedTraficSync(8);
    log.AddStatSync(Lasting(5, 50));
    log.Flush();
    // Cuts off the first summary, so the searches below can't match its text.
    const std::string second = Performance().substr(first);
    EXPECT_NE(second.find(" sended=\"8\" totalSended=\"8\""), std::string::npos) << second;
    // The sum runs on over summaries: 300 + 100 + 50 = 450 for three requests. The maximum starts
    // afresh, so it is 50 and not 300.
    EXPECT_NE(second.find("<rq id=\"5\" c=\"3\" tt=\"450\" pt=\"0\""), std::string::npos) << second;
    EXPECT_NE(second.find(" tm=\"50\" "), std::string::npos) << second;
}

// Being warned and being listed as long are separate decisions. Code 27 at 5000 ms is listed
// without a warning, as its limit must be exceeded; code 10 at 3500 ms is warned about but not
// listed.
TEST_F(PerformanceLogTest, SlowRequestsAreWarnedAndTheSlowKindsKept) {
    struct Case {
        int32_t code;
        uint32_t tt;
        bool warned, kept;
    };
    const Case cases[] = {{27, 5000, false, true}, {27, 5001, true, true},  {10, 3500, true, false},
                          {1, 2001, true, false},  {1, 2000, false, false}, {32, 8000, false, true}};
    for (const Case& c : cases) {
        log.EnableStatistics(true);
        // Measured after switching on, which itself writes an opening element, so the added text
        // holds just what this request caused.
        const size_t warnings = Warnings().size();
        log.AddStatSync(Lasting(c.code, c.tt));
        const std::string added = Warnings().substr(warnings);
        // The closing quote is part of the search text; without it id 1 would also match id 10.
        EXPECT_EQ(added.find("<rq  id=\"" + std::to_string(c.code) + "\"") != std::string::npos, c.warned)
            << c.code << " " << c.tt << added;
        const size_t before = Performance().size();
        log.Flush();
        const std::string summary = Performance().substr(before);
        EXPECT_EQ(summary.find("<long id=\"" + std::to_string(c.code) + "\"") != std::string::npos, c.kept)
            << c.code << " " << c.tt;
    }
}

TEST_F(PerformanceLogTest, WarningElementCarriesTheStampBareAndTheContext) {
    log.EnableStatistics(true);
    FinishedRequestFacts f = Sample();
    // Moves the end to 3500, giving 2500 ms in total, which is enough for a warning on code 5.
    // With the reply starting at 1300, the wait is 1300 - 1015 = 285 and the receiving 3500 - 1300
    // = 2200.
    f.info.endReceive = 1000 + 2500;
    f.info.startReceive = 1300;
    f.info.datamodel = 4;
    f.info.table = 2.5;
    f.info.flags = 1;
    log.AddStatSync(f);
    // The stamp follows the statistics without an attribute name or quotes. Flag 1 turns into
    // error="yes" at the end.
    EXPECT_EQ(Warnings(),
              Started() +
                  "\r\n<rq  id=\"5\" c=\"1\" tt=\"2500\" pt=\"10\" st=\"5\" wt=\"285\" rt=\"2200\" ss=\"40\" "
                  "rs=\"300\" rc=\"3\" tm=\"2500\" pm=\"10\" sm=\"5\" wm=\"285\" rm=\"2200\" ssm=\"40\" "
                  "rsm=\"300\" rcm=\"3\" att=\"100\" apt=\"20\" art=\"60\" ast=\"20\" attm=\"100\" "
                  "aptm=\"20\" artm=\"60\" astm=\"20\"" +
                  kDate +
                  " datamodel=\"4\" t=\"2.5\" f=\"0\" pcrc=\"0\" crc=\"0\" o=\"0\" ss=\"40\" rs=\"300\" "
                  "rc=\"3\" error=\"yes\"/>");
}

TEST_F(PerformanceLogTest, LongRequestsAreListedSlowestFirst) {
    log.EnableStatistics(true);
    // Neither the order of arrival nor its reverse is the expected one, so the check needs a real
    // sort.
    for (uint32_t tt : {100, 900, 300}) log.AddStatSync(Lasting(27, tt));
    log.Flush();
    const std::string text = Performance();
    const size_t a =
        text.find("<long id=\"27\" no=\"1\" datamodel=\"0\" t=\"0\" f=\"0\" pcrc=\"0\" crc=\"0\" o=\"0\" tt=\"900\"");
    // The search starts where the previous one matched, which proves the order. Had that one
    // failed, npos as the start makes this one fail as well.
    const size_t b = text.find("tt=\"300\" pt", a);
    const size_t c = text.find("tt=\"100\" pt", b);
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_NE(c, std::string::npos);
}

TEST_F(PerformanceLogTest, TooBigCodesAreLoggedAndNotCounted) {
    kivtest::LogCapture capture;
    log.EnableStatistics(true);
    log.AddStatSync(Lasting(1500, 10));
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, "Too big request id: 1500");
    // The refused request leaves nothing new to report, so the flush adds no byte.
    const size_t before = Performance().size();
    log.Flush();
    EXPECT_EQ(Performance().size(), before);
}

TEST_F(PerformanceLogTest, ATooBigCodeIsNamedOncePerConnection) {
    kivtest::LogCapture capture;
    log.EnableStatistics(true);
    // Repeats of a code already named stay silent, even with another code in between.
    // ConnectedSync makes the log forget the named codes, so the six requests give three lines:
    // two before it and one after.
    for (int i = 0; i < 3; ++i) log.AddStatSync(Lasting(1500, 10));
    log.AddStatSync(Lasting(60001, 10));
    log.AddStatSync(Lasting(1500, 10));
    log.ConnectedSync();
    log.AddStatSync(Lasting(1500, 10));
    std::vector<std::string> texts;
    for (const auto& line : capture.Lines()) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Too big request id: 1500", "Too big request id: 60001",
                                               "Too big request id: 1500"}));
}

TEST_F(PerformanceLogTest, SwitchingOnTwiceStartsTwiceAndOffWritesTheSummary) {
    log.EnableStatistics(true);
    log.EnableStatistics(true);
    EXPECT_EQ(Performance(), Started() + Started());
    EXPECT_EQ(Warnings(), Started() + Started());
    log.AddStatSync(Lasting(5, 10));
    // Switching off writes the pending summary by itself, with no Flush call here.
    log.EnableStatistics(false);
    EXPECT_NE(Performance().find("<rq id=\"5\" c=\"1\""), std::string::npos);
    EXPECT_FALSE(log.isEnabledSync());
    // With statistics off and no trace running, the log has no use for finished requests and says
    // so to its caller.
    EXPECT_FALSE(log.AcceptStatSync());
}

TEST_F(PerformanceLogTest, TickWritesTheSummaryAfterEightySeconds) {
    log.EnableStatistics(true);
    log.AddStatSync(Lasting(5, 10));
    // Exactly 80,000 ms is not yet enough; the single millisecond added below makes the tick
    // write.
    kivtest::FakeClock::Advance(80000);
    log.Tick();
    EXPECT_EQ(Performance(), Started());
    kivtest::FakeClock::Advance(1);
    log.Tick();
    EXPECT_NE(Performance().find("<rq id=\"5\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The request trace

TEST_F(PerformanceLogTest, TraceElementsFollowABeginElement) {
    // The fixed clock doesn't move in this test, so one reading serves for the elements written
    // early and late.
    const std::string tick = std::to_string(kivnet::RequestClock());
    // A label is buffered even though the trace is not switched on yet.
    log.AppendRequestTraceLabel("host label");
    log.EnableTrace();
    // The text trace alone is enough for requests to be accepted; statistics are off here.
    EXPECT_TRUE(log.AcceptStatSync());
    log.AddStatSync(Sample());
    FinishedRequestFacts full = Sample();
    // Checksum, error, table and uid are written when they are set, as the first trace element,
    // made from the plain sample, shows none of them.
    full.info.crc = 9;
    full.info.table = 1.25;
    full.info.uid = 3;
    full.info.flags = 1;
    log.AddStatSync(full);
    log.TraceStartNode(77);
    log.FlushTrace(false);  // not due yet
    EXPECT_EQ(folder.ReadSuffix(".rq.trace.log"), "");
    // Switching off writes whatever is buffered, due or not.
    log.DisableTrace();
    // The stamps go out raw, while the server's marks are already turned into durations.
    const std::string times =
        " createTime=\"990\" startTime=\"1000\" startSend=\"1010\" endSend=\"1015\" startReceive=\"1100\" "
        "endReceive=\"1300\" sended=\"40\" received=\"300\" recordCount=\"3\" serverTotalTime=\"100\" "
        "serverPrepareTime=\"20\" serverProcessTime=\"60\" serverSendTime=\"20\"/>";
    EXPECT_EQ(folder.ReadSuffix(".rq.trace.log"),
              // A label into an empty buffer comes without a begin element.
              std::string("\r\n<label label=\"host label\" date=\"") + kDate + "\" tick=\"" + tick + "\"" + kVersion +
                  "/>" + "\r\n<trace id=\"5\" no=\"1\" node=\"0\"" + times +
                  "\r\n<trace id=\"5\" no=\"1\" crc=\"9\" node=\"0\" error=\"yes\" table=\"1.25\" uid=\"3\"" + times +
                  "\r\n<start node=\"77\"/>");
    // After a write the next trace element starts with a begin element.
    log.EnableTrace();
    log.AddStatSync(Sample());
    log.FlushTrace(true);
    const std::string all = folder.ReadSuffix(".rq.trace.log");
    // The search text starts with the end of the previous element, so it also proves that the
    // begin element follows directly on the earlier content.
    EXPECT_NE(all.find(std::string("\"/>\r\n<begin date=\"") + kDate + "\" tick=\"" + tick + "\"" + kVersion +
                       "/>\r\n<trace id=\"5\""),
              std::string::npos);
}

TEST_F(PerformanceLogTest, TraceIsWrittenInBatchesAboveSixtyFourKilobytes) {
    log.EnableTrace();
    // The clock stands still, so the growing buffer and not the time makes Tick write. An element
    // takes a few hundred bytes; the upper bound of 1000 more therefore shows that the write comes
    // soon after the threshold is passed.
    while (true) {
        log.AddStatSync(Sample());
        log.Tick();
        if (!folder.ReadSuffix(".rq.trace.log").empty()) break;
    }
    EXPECT_GT(folder.ReadSuffix(".rq.trace.log").size(), 65535u);
    EXPECT_LT(folder.ReadSuffix(".rq.trace.log").size(), 65535u + 1000);
}

// ---------------------------------------------------------------------------------------------
// The binary trace, read back by a reader of its own

struct RawItem {
    uint8_t tag;
    std::string data;
};

// An item is a tag, one length byte and the data. A first byte of 0xFF announces the long form:
// the tag, then four length bytes, so a header of six bytes instead of two. The body of 300 bytes
// needs it, as one byte ends at 255. Reading header bytes with at() throws if the tag or the short
// length is cut off.
std::vector<RawItem> ReadItems(const std::string& bytes) {
    std::vector<RawItem> items;
    size_t at = 0;
    while (at < bytes.size()) {
        RawItem item;
        uint32_t length;
        if (static_cast<uint8_t>(bytes[at]) == 0xFF) {
            item.tag = static_cast<uint8_t>(bytes.at(at + 1));
            std::memcpy(&length, bytes.data() + at + 2, 4);
            at += 6;
        } else {
            item.tag = static_cast<uint8_t>(bytes[at]);
            length = static_cast<uint8_t>(bytes.at(at + 1));
            at += 2;
        }
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_LE(at + length, bytes.size());
        item.data = bytes.substr(at, length);
        at += length;
        items.push_back(item);
    }
    return items;
}

// Copies the bytes because the offset need not be aligned for a uint32_t. The value is read in the
// machine's own byte order.
uint32_t U32(const std::string& data, size_t at = 0) {
    uint32_t v;
    std::memcpy(&v, data.data() + at, 4);
    return v;
}

class BinaryTraceTest : public PerformanceLogTest {
protected:
    std::vector<std::string> Traces() {
        std::vector<std::string> names;
        for (const std::string& f : folder.Files())
            if (f.size() > 4 && f.substr(f.size() - 4) == ".ctr") names.push_back(f);
        // Sorted so that the result doesn't depend on the order in which the folder lists its
        // files.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BinaryTraceTest, RecordsChainAndSummary) {
    log.EnableBinaryTrace();
    ASSERT_TRUE(log.IsBinaryTraceEnabledSync());
    const std::string name = log.BinaryTraceName();
    // In the file name the date is joined with dashes and so are the parts of the time; the space
    // between them stays.
    EXPECT_EQ(name, folder.Base() + ".rq.trace.2026-12-17 10-20-30-045.ctr");
    struct Sent {
        int32_t code;
        double node;
        std::string body;
        uint32_t tt;
        bool failed;
    };
    // The set covers an empty body, one too long for the short item form, a failed request and a
    // code too big for the per-code summary.
    const std::vector<Sent> sent = {{27, 1.5, "body one", 1000, false}, {27, 2.0, std::string(300, 'x'), 2000, true},
                                    {27, 0, "", 3000, false},           {27, 0, "z", 4000, false},
                                    {1500, 3.0, "big", 10, false},      {5, 0, "", 500, false}};
    // Adler-32 starts from 1. The chain runs through all requests in the order they were added, so
    // a lost or swapped record changes it.
    uint32_t chain = 1;
    std::map<int32_t, uint32_t> codeCrc;
    for (const Sent& s : sent) {
        FinishedRequestFacts f = Facts(s.code, {1000, 1001, 1002, 1003, 1000 + s.tt}, int64_t(s.body.size()), 7);
        f.info.nodeId = s.node;
        f.info.flags = s.failed ? 1 : 0;
        f.sessionId = 66;
        f.body = s.body;
        f.server.words[0] = 11;
        f.server.words[2] = 22;
        f.server.words[3] = 44;
        f.server.words[4] = 33;
        log.AddStatSync(f);
        // Continues a checksum over the code, the node and the body, in this order. The same step
        // serves the chain and the checksum kept per code.
        auto feed = [&](uint32_t crc) {
            const uint32_t code = static_cast<uint32_t>(s.code);
            crc = adler32(crc, reinterpret_cast<const Bytef*>(&code), 4);
            crc = adler32(crc, reinterpret_cast<const Bytef*>(&s.node), 8);
            // An empty std::string still gives a non-null pointer, so the checksum passes through
            // unchanged. For a null pointer zlib would return 1 and the chain would start over.
            return static_cast<uint32_t>(
                adler32(crc, reinterpret_cast<const Bytef*>(s.body.data()), uInt(s.body.size())));
        };
        chain = feed(chain);
        if (s.code < 1024) codeCrc[s.code] = feed(codeCrc.count(s.code) ? codeCrc[s.code] : 1);
    }
    log.CloseBinaryTrace();
    EXPECT_FALSE(log.IsBinaryTraceEnabledSync());
    EXPECT_EQ(kivtest::DiagnosticFolder::Mode(name), 0600u);

    const std::vector<RawItem> items = ReadItems(kivtest::DiagnosticFolder::Read(name));
    // One item per request, the one with code 1500 included, and the summary as the last.
    ASSERT_EQ(items.size(), sent.size() + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(items[i].tag, 1);
        std::map<uint8_t, std::string> inner;
        // The map would hide a repeated tag, so the sequence is kept as well and compared as a
        // whole.
        std::vector<uint8_t> order;
        for (const RawItem& it : ReadItems(items[i].data)) {
            inner[it.tag] = it.data;
            order.push_back(it.tag);
        }
        // The body item is left out when the body is empty, and tag 8 is a mere mark with no data,
        // present for failed requests.
        std::vector<uint8_t> expected = {2, 3, 4, 5};
        if (!sent[i].body.empty()) expected.push_back(6);
        if (sent[i].failed) expected.push_back(8);
        expected.push_back(9);
        expected.push_back(10);
        EXPECT_EQ(order, expected) << i;
        EXPECT_EQ(U32(inner[3]), uint32_t(sent[i].code));
        double node;
        std::memcpy(&node, inner[4].data(), 8);
        EXPECT_EQ(node, sent[i].node);
        EXPECT_EQ(U32(inner[5]), 66u);
        if (!sent[i].body.empty()) {
            EXPECT_EQ(inner[6], sent[i].body);
        }
        if (sent[i].failed) {
            EXPECT_EQ(inner[8], "");
        }
        // Six 32-bit values: start, start of sending, start and end of receiving, then bytes sent
        // and received. The end of sending, 1002, is not among them.
        ASSERT_EQ(inner[9].size(), 24u);
        EXPECT_EQ(U32(inner[9], 0), 1000u);
        EXPECT_EQ(U32(inner[9], 4), 1001u);
        EXPECT_EQ(U32(inner[9], 8), 1003u);
        EXPECT_EQ(U32(inner[9], 12), 1000u + sent[i].tt);
        EXPECT_EQ(U32(inner[9], 16), sent[i].body.size());
        EXPECT_EQ(U32(inner[9], 20), 7u);
        // Server words 0, 2, 3 and 4 in the order of the array, not of time, hence 44 before 33.
        ASSERT_EQ(inner[10].size(), 16u);
        EXPECT_EQ(U32(inner[10], 0), 11u);
        EXPECT_EQ(U32(inner[10], 4), 22u);
        EXPECT_EQ(U32(inner[10], 8), 44u);
        EXPECT_EQ(U32(inner[10], 12), 33u);
    }
    ASSERT_EQ(items.back().tag, 7);
    // Code 1500 is in the chain, not in the summary; 27 had 4 requests summing 10,000 ms.
    EXPECT_EQ(items.back().data,
              "\r\n<bintrace crc=\"" + std::to_string(chain) +
                  "\" count=\"5\" time=\"10500\" sended=\"309\" received=\"35\" speed=\"2.100\" error=\"1\"/>"
                  "\r\n<nodeCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                  "\r\n<blobCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                  "\r\n<allCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                  "\r\n<request crc=\"" +
                  std::to_string(codeCrc[5]) +
                  "\" type=\"5\" count=\"1\" time=\"500\" sended=\"0\" received=\"7\" speed=\"0.500\" error=\"0\"/>"
                  "\r\n<request crc=\"" +
                  std::to_string(codeCrc[27]) +
                  "\" type=\"27\" count=\"4\" time=\"10000\" sended=\"309\" received=\"28\" speed=\"2.500\" "
                  "error=\"1\"/>");
}

TEST_F(BinaryTraceTest, EveryOpeningMakesItsOwnFile) {
    log.EnableBinaryTrace();
    const std::string first = log.BinaryTraceName();
    log.EnableBinaryTrace();  // kept
    EXPECT_EQ(log.BinaryTraceName(), first);
    // Gives the first file some content, so that the later comparison would notice if it were
    // overwritten.
    log.AddStatSync(Lasting(5, 10));
    log.CloseBinaryTrace();
    const std::string firstBytes = kivtest::DiagnosticFolder::Read(first);
    EXPECT_FALSE(firstBytes.empty());
    // Within the same millisecond: a counter keeps the earlier file.
    log.EnableBinaryTrace();
    const std::string second = log.BinaryTraceName();
    log.CloseBinaryTrace();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, folder.Base() + ".rq.trace.2026-12-17 10-20-30-045-1.ctr");
    EXPECT_EQ(kivtest::DiagnosticFolder::Read(first), firstBytes);
    // Closed without requests: no item at all.
    EXPECT_EQ(kivtest::DiagnosticFolder::Read(second), "");
    EXPECT_EQ(Traces().size(), 2u);
}

TEST_F(BinaryTraceTest, FolderThatCannotHoldTheFileLeavesTheTraceOff) {
    // The base points into a folder that doesn't exist, so the file can't be created. The failure
    // shows in the state and not as an error to the caller.
    adt::LibraryLogWriter().SetBase((folder.Folder() + "/missing/kiv").c_str());
    log.EnableBinaryTrace();
    EXPECT_FALSE(log.IsBinaryTraceEnabledSync());
    EXPECT_FALSE(log.AcceptStatSync());
}

}  // namespace
