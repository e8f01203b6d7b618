/*
 * Runs scripted requests under a fake clock and checks what the observers record in the request
 * log, the performance and warning logs, the two traces and the inspector. ScriptedServer takes a
 * request from posted to sent to answered and advances the clock between the steps, so the
 * recorded times follow from the script. The fixture registers the observers as the request
 * monitor. The tests that compare logs switch the features on before the first request and off
 * before reading the files. Other tests cover server progress text and requests that end early.
 */
#include "kivnet/diagnostics/RequestObservers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DiagnosticTestSupport.h"
#include "../RequestTestSupport.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"

namespace {

using kivtest::FakeClock;

// Placed in request bodies and later searched for in the written files, so it must be text that no
// log would contain by itself.
const char kPassword[] = "S3cr3t-Pa55";

// Plays the server for a scripted run: every step of a request at a time the script sets. The
// real connection replaces it by posting the same requests to a running kva.
class ScriptedServer {
public:
    // One request of the script. The command and context decide which totals it counts towards;
    // the times drive the fake clock, so 10 queued, 30 waited and 60 received give a request of
    // 100 ms.
    struct Step {
        uint32_t command;
        std::string body;
        kiv::TExecutorContext context;
        uint32_t queued, waited, received;  // milliseconds before sending, before and while receiving
        const char* failure;                // nil: a result
        std::string result;
    };
    // Runs a request up to the wire; the caller decides what comes back.
    kivtest::PlainRequest* Send(const Step& step) {
        auto* request = new kivtest::PlainRequest(step.command);
        request->SetBody(step.body.data(), static_cast<uint32_t>(step.body.size()));
        request->SetContext(step.context);
        // Posting puts the request in the send queue, from which SendNext takes it below.
        request->ChangeState(kivnet::Request::kPosted);
        // The clock moves between posting and sending, so this span is reported as preparation
        // time (pt). It stands still during the send itself, which is why st is 0 in the expected
        // logs.
        FakeClock::Advance(step.queued);
        // The request just posted must be the next one sent; a request left over in the queue from
        // an earlier step would show up here.
        EXPECT_EQ(kivtest::FakeDriver::SendNext(), request);
        return request;
    }
    void Answer(kivtest::PlainRequest* request, const Step& step) {
        FakeClock::Advance(step.waited);
        // A failure has no receiving state or chunk, so its receive time is added before the
        // failure is delivered. The last script step, with 0 waited and 30 received, is thus
        // logged with wt 0 and rt 30.
        if (step.failure) {
            FakeClock::Advance(step.received);
            kivtest::FakeDriver::FailResult(*request, step.failure);
        } else {
            // The lock covers the whole receiving sequence, from the state change through the
            // chunk to done, and is released before the request is destroyed.
            adt::MutexLock lock(kivnet::ReceiveLock(), "ScriptedServer::Answer");
            request->ChangeState(kivnet::Request::kReceiving);
            request->ProcessChunck(step.result.data(), static_cast<uint32_t>(step.result.size()));
            // Advancing after the chunk but before the done state makes this the receive time; the
            // wait ended when the state became receiving.
            FakeClock::Advance(step.received);
            request->ChangeState(kivnet::Request::kDone);
        }
        // The serial must be read before Destroy, as the request may not be touched afterwards.
        serials.push_back(request->Serial());
        request->Destroy();
    }
    void Run(const Step& step) { Answer(Send(step), step); }
    // Serials in the order the requests were answered; the tests use the index to pair a script
    // step with its entry.
    std::vector<int32_t> serials;
};

class RequestObserversTest : public kivtest::RequestTest, protected kivtest::ObservedRun {
protected:
    // The base set-up runs first, then the clock starts at 50000, the createTime of the first
    // traced request. The observers, logs, inspector and folder used here are inherited, not
    // declared in this class.
    void SetUp() override {
        RequestTest::SetUp();
        FakeClock::Install();
        FakeClock::Now() = 50000;
        kivnet::SetVersionFacts("1.2.3", "4.5.6", "srv:7000", "agent1");
        kivnet::SetRequestMonitor(&observers);
        kiv::TRqInspectorSettings all;
        // The limits lie far above the handful of requests a test runs, and parameters are wanted
        // for all of them. A body missing from a snapshot is then due to its command, not to a
        // lack of room.
        all.rqLimit = 100;
        all.allRqParams = true;
        all.memLimitInMegabytes = 64;
        inspector.SetSettings(all);
    }
    void TearDown() override {
        // The binary trace is closed before the base class takes its part of the set-up down, also
        // when a test stopped early on a failed assertion.
        performance.CloseBinaryTrace();
        RequestTest::TearDown();
    }
    // Serials are known only at run time, so the expected texts hold placeholders: {S1} becomes
    // serials[0], {S2} becomes serials[1]. The inner loop searches again from the start until the
    // key is gone; it ends because a number cannot contain the key.
    static std::string Replace(std::string text, const std::vector<int32_t>& serials) {
        for (size_t i = 0; i < serials.size(); ++i) {
            const std::string key = "{S" + std::to_string(i + 1) + "}";
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), std::to_string(serials[i]));
        }
        return text;
    }
    ScriptedServer server;
};

TEST_F(RequestObserversTest, ScriptedRunWritesTheGoldenLogsAndKeepsNoSecret) {
    observers.ApplyConnectionOptions(kivnet::kOptionPerformanceLog | kivnet::kOptionRequestTrace |
                                     kivnet::kOptionBinaryTrace);
    // Asserted before the first request, because the end of the test looks for a request body in
    // the binary trace file.
    ASSERT_TRUE(performance.IsBinaryTraceEnabledSync());
    requestLog.Activate(true);
    AddOrdersDatamodel();
    // Produces the start element with node 1.5 and datamodel 7 that both the performance log and
    // the trace expect.
    performance.AddDatamodel(7, 1.5);

    const kiv::TExecutorContext source = OrdersSource();
    const kiv::TExecutorContext other = OtherTable();
    // Four cases in one run: a plain result, an authentication without context whose body holds
    // the password, a slow request, and a failure on a table without a datasource. The explicit
    // length 5 keeps the zero byte after the user name, so that body has 5 + 11 = 16 bytes, the ss
    // value in the logs.
    const std::vector<ScriptedServer::Step> script = {
        {5, "abc", source, 10, 30, 60, nullptr, "xyz1"},
        {139, std::string("user\0", 5) + kPassword, {}, 10, 30, 60, nullptr, "ok"},
        {27, "q", source, 10, 6000, 1, nullptr, "r"},
        {10, "p", other, 10, 0, 30, "Нет доступа", ""},
    };
    server.Run(script[0]);
    server.Run(script[1]);

    // The slow request is listed as executed while it runs.
    kivtest::PlainRequest* slow = server.Send(script[2]);
    {
        auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
        ASSERT_EQ(snapshot->GetExecutedCount(), 1);
        kiv::TRequestInspecting r;
        snapshot->GetExecuted(0, r);
        EXPECT_EQ(r.id, 27);
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.no, slow->Serial());
        // The two finished requests are ready and the slow one has moved from created to executed,
        // so no created item is left.
        EXPECT_EQ(snapshot->GetReadyCount(), 2);
        EXPECT_EQ(snapshot->GetCreatedCount(), 0);
    }
    server.Answer(slow, script[2]);
    server.Run(script[3]);

    // The features are switched off before the files are compared; the request log, for one,
    // writes its summary on Deactivate.
    requestLog.Deactivate();
    performance.EnableStatistics(false);
    performance.DisableTrace();
    performance.CloseBinaryTrace();

    // The space at the end belongs to the format and lands inside the quotes of the date
    // attributes. Milliseconds have three digits here but four in the request log.
    const std::string date = "2026/12/17 10:20:30:045 ";
    const std::string version =
        " client_version=\"1.2.3\" server_version=\"4.5.6\" server_host=\"srv:7000\" agent_name=\"agent1\"";
    // Datamodel 7 gets 100 + 6011 + 40 = 6151 ms from three requests. The authentication has no
    // context, so its 100 ms show up just in the grand total of 6251. Its line also has the bare
    // number 139 and no id.
    EXPECT_EQ(
        folder.ReadSuffix(".request.log"),
        Replace("\r\n ********** Log Started **************\r\n17.12.2026 10:20:30:0045 "
                "\r\nrqGetNodeChildrenInfo(id: 5, no: {S1})\t\ttime: 00:00:00.100"
                "\r\n139(no: {S2})\t\ttime: 00:00:00.100"
                "\r\nrqDescribePhysicalTable(id: 27, no: {S3})\t\ttime: 00:00:06.11"
                "\r\nrqGetNodeContent(id: 10, no: {S4})\t\ttime: 00:00:00.40"
                "\r\n\r\n**************\r\nDatamodel id: 7 node_id: 1.5 description: Заказы"
                "\r\n\t Request count: 3\r\n\t Request time: 00:00:06.151\r\n\t Loaded records: 0"
                "\r\n Datasource id: 11(3) table_id: 100\t00:00:06.111 2 0"
                "\r\n\t Request count: 2\r\n\t Request time: 00:00:06.111\r\n\t Access count: 0\r\n\t Loaded records: 0"
                "\r\n\r\n\r\n**********************************"
                "\r\nTable id: 100\r\n\t Request count: 2\r\n\t Request time: 00:00:06.111\r\n\t Access count: 0\r\n\t "
                "Loaded records: 0"
                "\r\nTable id: 200\r\n\t Request count: 1\r\n\t Request time: 00:00:00.40\r\n\t Access count: 0\r\n\t "
                "Loaded records: 0"
                "\r\n\r\n*** Total ***\r\n\t Request count: 4\r\n\t Request time: 00:00:06.251",
                server.serials));

    const std::string started = "\r\n<STARTED date=\"" + date + "\"" + version + "/>";
    const std::string zeroServer = " att=\"0\" apt=\"0\" art=\"0\" ast=\"0\"";
    const std::string zeroServerMax = " attm=\"0\" aptm=\"0\" artm=\"0\" astm=\"0\"";
    // The rq elements are ordered by command, 5, 10, 27, 139, not by time of execution. Each
    // command ran once, so its sums equal its maxima. The failed request has rs 0 and error 1, and
    // the slow one alone gets a long element.
    EXPECT_EQ(
        folder.ReadSuffix(".performance.log"),
        Replace(started + "\r\n<begin date=\"" + date + "\"" + version +
                    " reconnected=\"0\" sended=\"0\" totalSended=\"0\" received=\"0\" totalReceived=\"0\"/>"
                    "\r\n<nodeCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                    "\r\n<blobCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                    "\r\n<allCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                    "\r\n<rq id=\"5\" c=\"1\" tt=\"100\" pt=\"10\" st=\"0\" wt=\"30\" rt=\"60\" ss=\"3\" rs=\"4\" "
                    "rc=\"0\" tm=\"100\" pm=\"10\" sm=\"0\" wm=\"30\" rm=\"60\" ssm=\"3\" rsm=\"4\" rcm=\"0\"" +
                    zeroServer + zeroServerMax +
                    " error=\"0\"/>"
                    "\r\n<rq id=\"10\" c=\"1\" tt=\"40\" pt=\"10\" st=\"0\" wt=\"0\" rt=\"30\" ss=\"1\" rs=\"0\" "
                    "rc=\"0\" tm=\"40\" pm=\"10\" sm=\"0\" wm=\"0\" rm=\"30\" ssm=\"1\" rsm=\"0\" rcm=\"0\"" +
                    zeroServer + zeroServerMax +
                    " error=\"1\"/>"
                    "\r\n<rq id=\"27\" c=\"1\" tt=\"6011\" pt=\"10\" st=\"0\" wt=\"6000\" rt=\"1\" ss=\"1\" rs=\"1\" "
                    "rc=\"0\" tm=\"6011\" pm=\"10\" sm=\"0\" wm=\"6000\" rm=\"1\" ssm=\"1\" rsm=\"1\" rcm=\"0\"" +
                    zeroServer + zeroServerMax +
                    " error=\"0\"/>"
                    "\r\n<rq id=\"139\" c=\"1\" tt=\"100\" pt=\"10\" st=\"0\" wt=\"30\" rt=\"60\" ss=\"16\" rs=\"2\" "
                    "rc=\"0\" tm=\"100\" pm=\"10\" sm=\"0\" wm=\"30\" rm=\"60\" ssm=\"16\" rsm=\"2\" rcm=\"0\"" +
                    zeroServer + zeroServerMax +
                    " error=\"0\"/>"
                    "\r\n<start node=\"1.5\" datamodel=\"7\"/>"
                    "\r\n<long id=\"27\" no=\"{S3}\" datamodel=\"7\" t=\"100\" f=\"0\" pcrc=\"0\" crc=\"0\" o=\"0\" "
                    "tt=\"6011\" pt=\"10\" st=\"0\" wt=\"6000\" rt=\"1\" ss=\"1\" rs=\"1\" rc=\"0\"" +
                    zeroServer + "/>",
                server.serials));
    // Just the 6011 ms request is reported as a warning; the other three took 100 ms or less.
    EXPECT_EQ(folder.ReadSuffix(".perfwarn.log"),
              started +
                  "\r\n<rq  id=\"27\" c=\"1\" tt=\"6011\" pt=\"10\" st=\"0\" wt=\"6000\" rt=\"1\" ss=\"1\" rs=\"1\" "
                  "rc=\"0\" tm=\"6011\" pm=\"10\" sm=\"0\" wm=\"6000\" rm=\"1\" ssm=\"1\" rsm=\"1\" rcm=\"0\"" +
                  zeroServer + zeroServerMax + date +
                  " datamodel=\"7\" t=\"100\" f=\"0\" pcrc=\"0\" crc=\"0\" o=\"0\" ss=\"1\" rs=\"1\" rc=\"0\"/>");

    const std::string serverTimes =
        " serverTotalTime=\"0\" serverPrepareTime=\"0\" serverProcessTime=\"0\" serverSendTime=\"0\"/>";
    // Trace elements follow the order of execution, and a request starts at the tick where the
    // previous one ended: 50000 + 10 + 30 + 60 = 50100. The last ends at 56251, which is the start
    // plus the total of 6251 ms. Without a context the table, datamodel and datasource are left
    // out; the failed request has an error mark and no received size.
    EXPECT_EQ(folder.ReadSuffix(".rq.trace.log"),
              Replace("\r\n<begin date=\"" + date + "\" tick=\"50000\"" + version +
                          "/>"
                          "\r\n<start node=\"1.5\" datamodel=\"7\"/>"
                          "\r\n<trace id=\"5\" no=\"{S1}\" node=\"0\" table=\"100\" datamodel=\"7\" datasource=\"11\" "
                          "createTime=\"50000\" startTime=\"50000\" startSend=\"50010\" endSend=\"50010\" "
                          "startReceive=\"50040\" endReceive=\"50100\" sended=\"3\" received=\"4\"" +
                          serverTimes +
                          "\r\n<trace id=\"139\" no=\"{S2}\" node=\"0\" createTime=\"50100\" startTime=\"50100\" "
                          "startSend=\"50110\" endSend=\"50110\" startReceive=\"50140\" endReceive=\"50200\" "
                          "sended=\"16\" received=\"2\"" +
                          serverTimes +
                          "\r\n<trace id=\"27\" no=\"{S3}\" node=\"0\" table=\"100\" datamodel=\"7\" datasource=\"11\" "
                          "createTime=\"50200\" startTime=\"50200\" startSend=\"50210\" endSend=\"50210\" "
                          "startReceive=\"56210\" endReceive=\"56211\" sended=\"1\" received=\"1\"" +
                          serverTimes +
                          "\r\n<trace id=\"10\" no=\"{S4}\" node=\"0\" error=\"yes\" table=\"200\" datamodel=\"7\" "
                          "createTime=\"56211\" startTime=\"56211\" startSend=\"56221\" endSend=\"56221\" "
                          "startReceive=\"56221\" endReceive=\"56251\" sended=\"1\"" +
                          serverTimes,
                      server.serials));

    // Every body was asked for, the secret one is not kept.
    auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(snapshot->GetParams(server.serials[0], bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    // GetParams returns false for the authentication although parameters of all requests were
    // asked for.
    EXPECT_FALSE(snapshot->GetParams(server.serials[1], bytes));
    std::string message;
    EXPECT_TRUE(snapshot->GetMessage(server.serials[3], message));
    // The inspector hands the message out with one byte per character, 11 in all.
    EXPECT_EQ(message, "\xcd\xe5\xf2 \xe4\xee\xf1\xf2\xf3\xef\xe0") << "\"Нет доступа\" in code page 1251";

    // Nothing any of these features wrote holds the password.
    const std::vector<std::string> files = folder.Files();
    EXPECT_EQ(files.size(), 5u);  // request, performance, warnings, trace, binary trace
    for (const std::string& file : files) {
        EXPECT_EQ(kivtest::DiagnosticFolder::Read(file).find(kPassword), std::string::npos) << file;
        EXPECT_EQ(kivtest::DiagnosticFolder::Mode(file), 0600u) << file;
    }
    // The other bodies are in the binary trace.
    bool found = false;
    // The counterpart to the password search: finding the first request's body shows that the
    // trace does record bodies, so the missing password is not the result of an empty trace.
    for (const std::string& file : files)
        if (file.find(".ctr") != std::string::npos)
            found = kivtest::DiagnosticFolder::Read(file).find("abc") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(RequestObserversTest, NoBodyThatCarriesAPasswordIsKeptAnywhere) {
    observers.ApplyConnectionOptions(kivnet::kOptionPerformanceLog | kivnet::kOptionRequestTrace |
                                     kivnet::kOptionBinaryTrace);
    ASSERT_TRUE(performance.IsBinaryTraceEnabledSync());
    requestLog.Activate(true);
    struct Case {
        const char* name;
        uint32_t command;
        bool secret;
    } cases[] = {
        {"the password change", 106, true}, {"the authentication", 139, true}, {"an ordinary request", 5, false}};
    for (const Case& k : cases) {
        // The case name follows the password, so a match in a file can be tied to one case.
        const std::string body = std::string("user\0", 5) + kPassword + k.name;
        server.Run({k.command, body, {}, 10, 30, 60, nullptr, "ok"});
    }
    requestLog.Deactivate();
    performance.EnableStatistics(false);
    performance.DisableTrace();
    performance.CloseBinaryTrace();
    auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    const std::vector<std::string> files = folder.Files();
    // Without files the loop below would find nothing written, and the secret cases would pass
    // without having checked anything.
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bytes;
        // Entry i of the serials belongs to case i, because Run adds one serial per case in the
        // same order.
        EXPECT_EQ(snapshot->GetParams(server.serials[i], bytes), !k.secret) << "the inspector's copy";
        bool written = false;
        // One hit in one file is enough: the ordinary body has to turn up somewhere, the secret
        // ones nowhere.
        for (const std::string& file : files)
            written |= kivtest::DiagnosticFolder::Read(file).find(std::string(kPassword) + k.name) != std::string::npos;
        EXPECT_EQ(written, !k.secret) << "the logs and traces";
    }
}

TEST_F(RequestObserversTest, ServerProfileTextCannotForgeLines) {
    const std::string text = "step 1\r\n<rq  id=\"5\"/>";
    observers.ServerProgressItem(13, text.data(), static_cast<uint32_t>(text.size()));
    // The line break inside the text is written as the visible characters \x0D\x0A, and the writer
    // adds its own at the end, so one progress item stays one line. The angle brackets and quotes
    // are kept as they are.
    EXPECT_EQ(folder.ReadSuffix(".ss_profile.log"), "step 1\\x0D\\x0A<rq  id=\"5\"/>\r\n");
    const std::string data = "inspector data";
    observers.ServerProgressItem(15, data.data(), static_cast<uint32_t>(data.size()));
    auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    ASSERT_EQ(snapshot->GetReadyCount(), 1);
    kiv::TRequestInspecting r;
    snapshot->GetReady(0, r);
    // Kind 13 went to the profile file; kind 15 becomes a ready inspector item with the id 9002
    // instead.
    EXPECT_EQ(r.id, 9002);
}

TEST_F(RequestObserversTest, RequestsEndedEarlyLeaveTheInspectorRight) {
    // Destroyed while still posted: listed as ready with its last state.
    auto* posted = new kivtest::PlainRequest(44);
    posted->ChangeState(kivnet::Request::kPosted);
    const int32_t postedSerial = posted->Serial();
    {
        // Posting queued the request, so it has to leave the queue, under the queue lock, before
        // it is destroyed; otherwise the queue would keep a destroyed request.
        adt::MutexLock lock(kivnet::QueueLock(), "RequestObserversTest");
        kivnet::SendQueue().Remove(*posted);
    }
    posted->Destroy();
    // Completed locally: its created item is dropped.
    auto* local = new kivtest::PlainRequest(45);
    // This request was not posted, so there is no queue to take it from.
    local->ReceivedSend("x", 1);
    local->Destroy();
    auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    EXPECT_EQ(snapshot->GetCreatedCount(), 0);
    ASSERT_EQ(snapshot->GetReadyCount(), 1);
    kiv::TRequestInspecting r;
    snapshot->GetReady(0, r);
    EXPECT_EQ(r.no, postedSerial);
    EXPECT_EQ(r.id, 44);
}

}  // namespace
