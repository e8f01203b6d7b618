// The request log, the performance log and the request trace of a scripted run through the real
// session, its I/O threads and kva: the exact lines, with the millisecond clock held still so
// that every client time is the same, kva reporting no server times, and the files read back.
// The session's log upload is run against the same kva.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../DiagnosticTestSupport.h"
#include "../SessionTestSupport.h"
#include "agent/SessionCommands.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

// The times kva measures itself (its processing of a request, a millisecond or two on a slow
// machine) are written as they come; the client's own clock is held, so only these vary.
std::string WithServerTimesZero(std::string text) {
    for (const char* name : {"att", "apt", "art", "ast", "attm", "aptm", "artm", "astm", "serverTotalTime",
                             "serverPrepareTime", "serverProcessTime", "serverSendTime"}) {
        // The leading space and the closing =" make the key match a whole attribute name: the key
        // for att does not match attm, nor a name that merely ends in att.
        const std::string key = std::string(" ") + name + "=\"";
        // The search goes on from at + 1 because the key is still there after its value was
        // replaced; starting at the same place would find it forever. The replacement lies behind
        // at, so at stays valid.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const size_t from = at + key.size(), to = text.find('"', from);
            // A value without a closing quote is left as it is.
            if (to != std::string::npos) text.replace(from, to - from, "0");
        }
    }
    return text;
}

using kivtest::FakeClock;

// Replaces each occurrence, searching from the start every time, so the value must not contain the
// key or the loop would not end. The numbers put in for names in braces meet this.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// Joins a session that talks to kva with the observers and the folder their files are written to.
// Each test logs in first and then works on what that folder holds.
class SessionGoldenTest : public kivtest::SessionTest, protected kivtest::ObservedRun {
protected:
    // Also runs when a test stops halfway, so the monitor does not stay set to observers that are
    // about to be destroyed. It is cleared before the session is torn down.
    void TearDown() override {
        kivnet::SetRequestMonitor(nullptr);
        performance.CloseBinaryTrace();
        SessionTest::TearDown();
    }
    kivnet::Session& LoggedIn(uint16_t port) {
        kivnet::Session& session = Make(kiv::SessionType_Net);
        kivtest::OpenParams open;
        open.server = kivtest::Loopback(port);
        session.Open(open.Get());
        // An EXPECT, since an ASSERT returns without a value and cannot stand in a function that
        // returns a reference.
        EXPECT_TRUE(Reaches(session, 1)) << log->All();
        return session;
    }
    // One synchronous request through an executor with the context; its request serial.
    int32_t Run(kiv::ISyncExecutor& executor, uint32_t command, const std::string& body,
                const kiv::TExecutorContext& context) {
        executor.SetContext(&context);
        kiv::TRequestHeader header;
        header.RequestID = command;
        std::vector<uint8_t> reply;
        kiv::IError* error = nullptr;
        // Read before the call, as the number this request is about to get. Another request made
        // in between would take it, so the script runs its requests one after another.
        const int32_t serial = NextSerial();
        executor.ExecuteBytes(header, std::vector<uint8_t>(body.begin(), body.end()), reply, &error);
        // The error is released without a check because one of the scripted requests is meant to
        // be refused; the outcome is tested through the log files.
        if (error) error->Release();
        return serial;
    }
};

TEST_F(SessionGoldenTest, ScriptedRunAgainstKvaWritesTheGoldenLines) {
    kva::test::KvaProcess kva;
    kivnet::Session& session = LoggedIn(kva.Port());
    // The clock is held and the monitor set only after the login, so the login's own requests are
    // in none of the expected lines and the total is 3.
    FakeClock::Install();
    FakeClock::Now() = 50000;
    kivnet::SetRequestMonitor(&observers);
    observers.ApplyConnectionOptions(kivnet::kOptionPerformanceLog | kivnet::kOptionRequestTrace);
    requestLog.Activate(true);
    // Added before the requests, so that the logs can name datamodel 7 with its description and
    // its data source 11.
    AddOrdersDatamodel();

    kiv::ISyncExecutor* raw = nullptr;
    session.CreateSyncExecutor(&raw);
    auto executor = kiv::ComPtr<kiv::ISyncExecutor>::Attach(raw);
    // As the expected lines show, this context stands for table 100 in data source 11, and the
    // other for table 200 with no data source, both in datamodel 7.
    const kiv::TExecutorContext source = OrdersSource();
    const kiv::TExecutorContext other = OtherTable();
    // The server properties, a refused revoke (the header names no user), and an echo whose code
    // is above the performance log's table.
    const int32_t properties = Run(*executor, 519, "", source);
    const double role = 1;
    // The item holds the raw bytes of the double. Encoding adds to them, so the expected sent size
    // is taken from revoke.size() and not from the size of the double.
    const std::string revoke =
        kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&role), sizeof role)}});
    const int32_t failure = Run(*executor, 130, revoke, other);
    const int32_t echo = Run(*executor, 60001, "abc", source);

    // The totals are written when the log is closed, so everything is stopped before the files are
    // read. The clock is released last, which keeps closing lines at the held time too.
    requestLog.Deactivate();
    performance.EnableStatistics(false);
    performance.DisableTrace();
    kivnet::SetRequestMonitor(nullptr);
    FakeClock::Uninstall();

    // Fills in what is known only at run time: serials, sizes and kva's port. The braces keep the
    // names apart: {S1} does not occur inside {RS1}, nor {S2} inside {SS2}.
    const auto fill = [&](std::string text) {
        text = Replace(text, "{S1}", std::to_string(properties));
        text = Replace(text, "{S2}", std::to_string(failure));
        text = Replace(text, "{S3}", std::to_string(echo));
        text = Replace(text, "{RS1}", std::to_string(kva::ServerPropertiesBytes().size()));
        text = Replace(text, "{SS2}", std::to_string(revoke.size()));
        return Replace(text, "{PORT}", std::to_string(kva.Port()));
    };
    // Requests 519 and 60001 ran for table 100 and 130 for table 200, hence counts of 2 and 1 and
    // a total of 3. Data source 11 also shows 2, as the refused request named no data source.
    EXPECT_EQ(folder.ReadSuffix(".request.log"),
              fill("\r\n ********** Log Started **************\r\n17.12.2026 10:20:30:0045 "
                   "\r\n519(no: {S1})\t\ttime: 00:00:00.0"
                   "\r\n130(no: {S2})\t\ttime: 00:00:00.0"
                   "\r\n60001(no: {S3})\t\ttime: 00:00:00.0"
                   "\r\n\r\n**************\r\nDatamodel id: 7 node_id: 1.5 description: Заказы"
                   "\r\n\t Request count: 3\r\n\t Request time: 00:00:00.0\r\n\t Loaded records: 0"
                   "\r\n Datasource id: 11(3) table_id: 100\t00:00:00.0 2 0"
                   "\r\n\t Request count: 2\r\n\t Request time: 00:00:00.0\r\n\t Access count: 0\r\n\t Loaded "
                   "records: 0"
                   "\r\n\r\n\r\n**********************************"
                   "\r\nTable id: 100\r\n\t Request count: 2\r\n\t Request time: 00:00:00.0\r\n\t Access count: "
                   "0\r\n\t Loaded records: 0"
                   "\r\nTable id: 200\r\n\t Request count: 1\r\n\t Request time: 00:00:00.0\r\n\t Access count: "
                   "0\r\n\t Loaded records: 0"
                   "\r\n\r\n*** Total ***\r\n\t Request count: 3\r\n\t Request time: 00:00:00.0"));

    const std::string date = "2026/12/17 10:20:30:045 ";
    // Still holds {PORT}; each expected text that includes it goes through fill.
    const std::string version =
        " client_version=\"5.2.156\" server_version=\"5.2.2100\" server_host=\"127.0.0.1:{PORT}\" "
        "agent_name=\"demo\"";
    // The same eight values are set to 0 in the text read back, so the comparison covers their
    // presence and order but not their size.
    const std::string zero = " att=\"0\" apt=\"0\" art=\"0\" ast=\"0\" attm=\"0\" aptm=\"0\" artm=\"0\" astm=\"0\"";
    // Codes are listed in order; 60001 is beyond the table of codes and is not counted.
    EXPECT_EQ(WithServerTimesZero(folder.ReadSuffix(".performance.log")),
              fill("\r\n<STARTED date=\"" + date + "\"" + version + "/>" + "\r\n<begin date=\"" + date + "\"" +
                   version + " reconnected=\"0\" sended=\"0\" totalSended=\"0\" received=\"0\" totalReceived=\"0\"/>" +
                   "\r\n<nodeCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                   "\r\n<blobCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                   "\r\n<allCache count=\"0\" hitCount=\"0\" time=\"0\"/>"
                   "\r\n<rq id=\"130\" c=\"1\" tt=\"0\" pt=\"0\" st=\"0\" wt=\"0\" rt=\"0\" ss=\"{SS2}\" rs=\"0\" "
                   "rc=\"0\" tm=\"0\" pm=\"0\" sm=\"0\" wm=\"0\" rm=\"0\" ssm=\"{SS2}\" rsm=\"0\" rcm=\"0\"" +
                   zero +
                   " error=\"1\"/>"
                   "\r\n<rq id=\"519\" c=\"1\" tt=\"0\" pt=\"0\" st=\"0\" wt=\"0\" rt=\"0\" ss=\"0\" rs=\"{RS1}\" "
                   "rc=\"0\" tm=\"0\" pm=\"0\" sm=\"0\" wm=\"0\" rm=\"0\" ssm=\"0\" rsm=\"{RS1}\" rcm=\"0\"" +
                   zero + " error=\"0\"/>"));
    // The code left out of the performance log has to be reported here instead.
    EXPECT_NE(log->All().find("Too big request id: 60001"), std::string::npos);

    // Ends with the closing of the element, so it must come last in every trace line.
    const std::string serverTimes =
        " serverTotalTime=\"0\" serverPrepareTime=\"0\" serverProcessTime=\"0\" serverSendTime=\"0\"/>";
    const std::string times =
        " createTime=\"50000\" startTime=\"50000\" startSend=\"50000\" endSend=\"50000\" "
        "startReceive=\"50000\" endReceive=\"50000\"";
    // Shared by the first and third lines. The refused request has its own text with table 200, an
    // error mark and no data source. A size of zero is left out: 519 shows no sended and 130 no
    // received, while the echo of "abc" shows 3 for both.
    const std::string inSource = " node=\"0\" table=\"100\" datamodel=\"7\" datasource=\"11\"";
    EXPECT_EQ(WithServerTimesZero(folder.ReadSuffix(".rq.trace.log")),
              fill("\r\n<begin date=\"" + date + "\" tick=\"50000\"" + version + "/>" +
                   "\r\n<trace id=\"519\" no=\"{S1}\"" + inSource + times + " received=\"{RS1}\"" + serverTimes +
                   "\r\n<trace id=\"130\" no=\"{S2}\" node=\"0\" error=\"yes\" table=\"200\" datamodel=\"7\"" + times +
                   " sended=\"{SS2}\"" + serverTimes + "\r\n<trace id=\"60001\" no=\"{S3}\"" + inSource + times +
                   " sended=\"3\" received=\"3\"" + serverTimes));
    // The login's secret reaches none of the files.
    for (const std::string& file : folder.Files())
        EXPECT_EQ(kivtest::DiagnosticFolder::Read(file).find(kva::test::kUserPassword), std::string::npos) << file;
}

// Uploads the same logs twice, strict and then not, and checks after each call whether the error
// file still has its text.
TEST_F(SessionGoldenTest, LogsReachKvaAndAreCutOnlyAfterwards) {
    kva::test::KvaProcess kva;
    kivnet::Session& session = LoggedIn(kva.Port());
    const std::string err = folder.Path(".err");
    {
        // Appends, so lines already in the file stay, and writes in binary to keep the line ends
        // as given. The block closes the stream, so the text is on disk before the upload reads
        // it.
        std::ofstream out(err, std::ios::binary | std::ios::app);
        out << "ошибка для сервера\r\n";
    }
    // kva allows the upload but not the strict one: a strict upload leaves the file alone.
    kiv::IError* error = nullptr;
    // The refused strict upload gives no error to the caller; the file that still has its text is
    // the sign that nothing was cut.
    session.SendLogsToServer(true, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(folder.ReadSuffix(".err").find("ошибка для сервера"), std::string::npos);
    // Taken before the second upload, which cuts the files; afterwards neither the size nor the
    // number of files could be worked out.
    const std::string sent = folder.ReadSuffix(".err") + folder.ReadSuffix(".warn");
    // Each comparison adds 1 for a file with content: with text in .err and an empty .warn the
    // count is 1.
    const int files = !folder.ReadSuffix(".err").empty() + !folder.ReadSuffix(".warn").empty();
    // Hides the fixture's log and starts only here, so a line from the strict attempt cannot
    // disturb the count of one below.
    kivtest::CapturedLog log;
    session.SendLogsToServer(false, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(folder.ReadSuffix(".err").find("ошибка для сервера"), std::string::npos);
    // The transfer is logged by its size alone.
    EXPECT_EQ(log.Find(adt::kLogInfo, "SendLogsToServer: ").size(), 1u);
    // The search above proves there is a single transfer line; this one proves that it carries the
    // right number of files and bytes.
    EXPECT_EQ(log.Find(adt::kLogInfo, "SendLogsToServer: " + std::to_string(files) + " file(s), " +
                                          std::to_string(sent.size()) + " bytes sent")
                  .size(),
              1u);
    EXPECT_FALSE(log.Contains("ошибка для сервера"));
}

}  // namespace
