/*
 * Checks the text dumps that describe a session: the request queues, the cancelled numbers, the
 * inspector's items and the connection threads. Requests() builds the request dump from the global
 * queues and the fixture's own inspector, so a test fills those and compares the text. Items with
 * relative times need the fake clock, since their age is printed in milliseconds. The queues
 * outlive a test, so whatever it adds must be taken out again.
 */
#include "kivnet/diagnostics/SessionDumps.h"

#include <gtest/gtest.h>

#include <string>

#include "../RequestTestSupport.h"
#include "kivnet/diagnostics/RequestInspector.h"

namespace {

class SessionDumpsTest : public kivtest::RequestTest {
protected:
    std::string Requests() {
        adt::StringBuilder text;
        kivnet::AppendRequestsDebugInfo(text, inspector);
        return text.c_str();
    }
    kivnet::RequestInspector inspector;
};

TEST_F(SessionDumpsTest, NothingAnywhereGivesTheBareSections) {
    // The headings are printed even when nothing is listed below them.
    EXPECT_EQ(Requests(),
              "requests_to_recive:\n\nrequests_to_send:\n\ncanceled_requests:\n\nprocessed_requests:\n\nrequest_"
              "inspector:\n");
}

TEST_F(SessionDumpsTest, QueuesAndCancelledNumbersAreListed) {
    kivtest::PlainRequest* request = new kivtest::PlainRequest(42);
    request->ChangeState(kivnet::Request::kPosted);
    kivnet::CanceledRequests().Add(7, 1);
    // This number is above the largest signed 32-bit value, 2147483647, so it would print as
    // negative if it were handled as signed.
    kivnet::CanceledRequests().Add(4000000000u, 2);
    adt::StringBuilder line;
    // The request's own description serves as the expected line, so the test does not depend on
    // its format.
    request->AppendDebugInfo(line);
    const std::string text = Requests();
    EXPECT_EQ(text, std::string("requests_to_recive:\n\nrequests_to_send:\n") + line.c_str() +
                        "\ncanceled_requests:\n7,4000000000\nprocessed_requests:\n\nrequest_inspector:\n");
    while (kivnet::CanceledRequests()) kivnet::CanceledRequests().Get();
    // Ends the posted request before it is destroyed, so that it does not stay behind for later
    // tests.
    kivtest::FakeDriver::FailResult(*request, "dropped");
    request->Destroy();
}

TEST_F(SessionDumpsTest, InspectorLinesAreTheFiftyNewest) {
    kivtest::FakeClock::Install();
    const uint32_t now = kivnet::RequestClock();
    for (int32_t n = 1; n <= 60; ++n) {
        kiv::TRequestInspecting r;
        r.requestNo = n;
        r.id = 5;
        // Two requests per millisecond: the higher number comes first among equals.
        r.createTime = now - 100 + uint32_t(n / 2);
        inspector.RequestCreated(r);
    }
    const std::string text = Requests();
    // 19 is the length of the heading with its line break.
    const std::string lines = text.substr(text.find("request_inspector:\n") + 19);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 50);
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), "id:60, rq:5, s:0, ct:-70ms\n");
    EXPECT_NE(lines.find("id:59, rq:5, s:0, ct:-71ms\nid:58, rq:5, s:0, ct:-71ms\n"), std::string::npos);
    // The limit of 50 falls inside a pair: 10 and 11 have the same time, and the higher number
    // stays.
    EXPECT_NE(lines.find("id:11,"), std::string::npos);
    EXPECT_EQ(lines.find("id:10,"), std::string::npos);
}

TEST_F(SessionDumpsTest, NodeOwnerAndDatasourceOnlyWhereTheyMean) {
    kivtest::FakeClock::Install();
    struct Case {
        double node, owner;
        int32_t datasource;
        const char* tail;
    };
    // Zero means absent. Datasource 9 is left out when node and owner are both 0, but follows them
    // when they are 1 and 3.
    const Case cases[] = {
        {0, 0, 0, ""}, {2.5, 0, 0, ", n:2.5"}, {0, 0, 9, ""}, {0, 3, 0, ", o:3"}, {1, 3, 9, ", n:1, o:3, ds:9"}};
    for (const Case& c : cases) {
        kivnet::RequestInspector fresh;
        kiv::TRequestInspecting r;
        r.requestNo = 1;
        r.id = 8;
        r.createTime = kivnet::RequestClock();
        r.owner = c.owner;
        r.datasource = c.datasource;
        fresh.RequestReady(r, {}, {}, {}, {}, c.node);
        adt::StringBuilder text;
        // Passing a time 3 ms after creation gives the ct:-3ms of the expected line.
        fresh.AppendDebugLines(text, kivnet::RequestClock() + 3);
        EXPECT_EQ(std::string(text.c_str()), std::string("id:1, rq:8, s:2, ct:-3ms") + c.tail + "\n") << c.tail;
    }
}

TEST_F(SessionDumpsTest, WithoutLibraryThreadsOnlyTheMainSection) {
    adt::StringBuilder text;
    kivnet::AppendConnectionDebugInfo(text, 0);
    const std::string dump = text.c_str();
    // Searching backwards from position 0 can match just at the start, so this tests the prefix.
    // The stack frames vary from build to build and are not compared as text.
    EXPECT_EQ(dump.rfind("Main(op:0):", 0), 0u) << dump;
    EXPECT_EQ(dump.find("\nSender("), std::string::npos);
    EXPECT_EQ(dump.find("\nReceiver("), std::string::npos);
    EXPECT_EQ(dump.find("\nThread("), std::string::npos);
    // The stack of the calling thread follows, each frame on its own line with a tab.
    EXPECT_NE(dump.find("\n\t"), std::string::npos);
}

}  // namespace
