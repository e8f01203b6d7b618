/*
 * Drives the request log with hand-made datamodels and timed requests, then compares the text file
 * it leaves behind. Requests are added up per datamodel, per datasource, per table and in a grand
 * total, and the blocks reach the file on Flush, RemoveDatamodel or Deactivate. Nothing is
 * collected before Activate, so the tests of the summaries activate the log first. The last test
 * covers a free function that appends to the parameters file without an activated log.
 */
#include "kivnet/diagnostics/RequestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DiagnosticTestSupport.h"

namespace {

using kivnet::DatamodelFacts;
using kivnet::DatasourceFacts;
using kivnet::RequestLogContext;

// Activation writes this banner with the current time, its milliseconds padded to four digits, so
// exact comparisons hold only while the wall clock is pinned to this moment.
const char kStart[] = "\r\n ********** Log Started **************\r\n17.12.2026 10:20:30:0045 ";

class RequestLogTest : public ::testing::Test {
protected:
    static DatamodelFacts Model(int32_t id, double node, const char* description,
                                std::vector<DatasourceFacts> sources = {}) {
        DatamodelFacts m;
        m.id = id;
        m.ownerNodeId = node;
        m.description = description;
        m.sources = std::move(sources);
        return m;
    }
    std::string File() { return folder.ReadSuffix(".request.log"); }
    // Declared before the log, so C++ destroys the log first and the folder object still exists at
    // that point.
    kivtest::DiagnosticFolder folder;
    kivnet::RequestLog log;
};

TEST_F(RequestLogTest, SummaryOfDatamodelsSourcesTablesAndTotals) {
    log.Activate(false);
    ASSERT_TRUE(log.AddDatamodel(Model(7, 1.5, "Заказы", {{11, 3, 100.0}, {12, 4, 200.0}, {13, 5, 0}})));
    const RequestLogContext bySource{7, 11, 0, 100.0};
    // The second field, 99, matches no source of the datamodel; the requests still land on source
    // 12, whose id is in the third field.
    const RequestLogContext byUid{7, 99, 12, 200.0};
    log.AddLog(bySource, 1500, "line");
    log.AddLog(byUid, 3723004, "line");
    log.AddLog(byUid, 10, "line");
    // Loading records also counts as one access: source 11 and table 100 end with an access count
    // of 1 without an AddAccessLog call for them.
    log.AddLoadedRecords(bySource, 25);
    log.AddAccessLog({7, 13, 0, 0});
    log.AddLog({0, 0, 0, 0}, 5, "line");  // totals only
    log.Deactivate();
    // The datamodel's time is 1500 + 3723004 + 10 = 3724514 ms, or 01:02:04.514, and the 5 ms
    // request without a datamodel lifts the grand total to 3724519. Milliseconds are not padded,
    // so 3723014 ms on source 12 prints as 01:02:03.14. Source 13 has table 0 and gets no line in
    // the table section.
    EXPECT_EQ(
        File(),
        std::string(kStart) +
            "\r\n\r\n**************"
            "\r\nDatamodel id: 7 node_id: 1.5 description: Заказы"
            "\r\n\t Request count: 3\r\n\t Request time: 01:02:04.514\r\n\t Loaded records: 25"
            // Largest time first; a source with only a row read is listed too.
            "\r\n Datasource id: 12(4) table_id: 200\t01:02:03.14 2 0"
            "\r\n\t Request count: 2\r\n\t Request time: 01:02:03.14\r\n\t Access count: 0\r\n\t Loaded records: 0"
            "\r\n Datasource id: 11(3) table_id: 100\t00:00:01.500 1 1"
            "\r\n\t Request count: 1\r\n\t Request time: 00:00:01.500\r\n\t Access count: 1\r\n\t Loaded records: 25"
            "\r\n Datasource id: 13(5) table_id: 0\t00:00:00.0 0 1"
            "\r\n\t Request count: 0\r\n\t Request time: 00:00:00.0\r\n\t Access count: 1\r\n\t Loaded records: 0"
            "\r\n"
            "\r\n\r\n**********************************"
            "\r\nTable id: 100\r\n\t Request count: 1\r\n\t Request time: 00:00:01.500\r\n\t Access count: 1\r\n\t "
            "Loaded records: 25"
            "\r\nTable id: 200\r\n\t Request count: 2\r\n\t Request time: 01:02:03.14\r\n\t Access count: 0\r\n\t "
            "Loaded records: 0"
            "\r\n\r\n*** Total ***\r\n\t Request count: 4\r\n\t Request time: 01:02:04.519");
}

TEST_F(RequestLogTest, FlushRestartsCountsButKeepsLoadedRecordsAndTotals) {
    log.Activate(false);
    log.AddDatamodel(Model(1, 0, "d", {{5, 5, 0}}));
    log.AddLoadedRecords({1, 5, 0, 0}, 10);
    log.AddLog({1, 5, 0, 0}, 100, nullptr);
    log.Flush();
    const size_t first = File().size();
    log.AddLog({1, 5, 0, 0}, 200, nullptr);
    log.Flush();
    const std::string second = File().substr(first);
    // The second block counts just the 200 ms request and no access, while the 10 loaded records
    // stay and the grand total covers both flushes, 100 + 200 = 300 ms.
    EXPECT_EQ(
        second,
        "\r\n\r\n**************\r\nDatamodel id: 1 node_id: 0 description: d"
        "\r\n\t Request count: 1\r\n\t Request time: 00:00:00.200\r\n\t Loaded records: 10"
        "\r\n Datasource id: 5(5) table_id: 0\t00:00:00.200 1 0"
        "\r\n\t Request count: 1\r\n\t Request time: 00:00:00.200\r\n\t Access count: 0\r\n\t Loaded records: 10\r\n"
        "\r\n\r\n**********************************"
        "\r\n\r\n*** Total ***\r\n\t Request count: 2\r\n\t Request time: 00:00:00.300");
    EXPECT_EQ(log.TotalCount(), 2);
}

TEST_F(RequestLogTest, ClosedDatamodelWritesItsBlockWithTheDetailedLines) {
    log.Activate(true);
    log.AddDatamodel(Model(3, 2, "x"));
    log.AddDatamodel(Model(4, 0, "quiet"));
    log.AddLoadedRecords({4, 0, 0, 0}, 8);  // no request: no block
    log.AddLog({3, 0, 0, 0}, 59999, "Echo(id: 5, no: 9)");
    log.RemoveDatamodel(4);
    log.RemoveDatamodel(3);
    // Removing the same id again writes nothing, so the block appears once.
    log.RemoveDatamodel(3);
    EXPECT_EQ(File(), std::string(kStart) +
                          "\r\nEcho(id: 5, no: 9)"
                          "\r\n\r\n**************\r\nDatamodel id: 3 node_id: 2 description: x"
                          "\r\n\t Request count: 1\r\n\t Request time: 00:00:59.999\r\n\t Loaded records: 0\r\n");
}

TEST_F(RequestLogTest, ActivatingAnActiveLogOnlyChangesTheDetail) {
    log.Activate(false);
    log.AddDatamodel(Model(1, 0, "d"));
    log.AddLog({1, 0, 0, 0}, 10, "not kept");
    const std::string before = File();
    log.Activate(true);
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(log.DetailedActive());
    log.AddLog({1, 0, 0, 0}, 20, "kept");
    log.RemoveDatamodel(1);
    EXPECT_EQ(File().substr(before.size(), std::string("\r\nkept\r\n\r\n**************").size()),
              "\r\nkept\r\n\r\n**************");
    // The first request came while detail was off: its text is missing from the file, yet it is
    // counted.
    EXPECT_NE(File().find("Request count: 2"), std::string::npos);
}

TEST_F(RequestLogTest, InactiveLogCollectsAndWritesNothing) {
    // An inactive log refuses the datamodel with false, and not even the start banner reaches the
    // file.
    EXPECT_FALSE(log.AddDatamodel(Model(1, 0, "d")));
    log.AddLog({1, 0, 0, 0}, 10, "x");
    log.Flush();
    log.RemoveDatamodel(1);
    EXPECT_FALSE(log.Active());
    EXPECT_EQ(log.TotalCount(), 0);
    EXPECT_EQ(File(), "");
}

TEST_F(RequestLogTest, ActivationRegistersTheLiveDatamodels) {
    kivnet::SetLiveDatamodelLister([](std::vector<DatamodelFacts>& out) {
        DatamodelFacts m;
        m.id = 42;
        m.description = "live";
        m.sources = {{1, 1, 0}};
        out.push_back(m);
    });
    log.Activate(false);
    // Activate has already registered datamodel 42 by now, so clearing the lister does not lose
    // it. Clearing also keeps this global hook from feeding later tests.
    kivnet::SetLiveDatamodelLister(nullptr);
    log.AddLog({42, 1, 0, 0}, 1, nullptr);
    log.Deactivate();
    EXPECT_NE(File().find("Datamodel id: 42 node_id: 0 description: live"), std::string::npos);
    EXPECT_NE(File().find("Datasource id: 1(1) table_id: 0\t00:00:00.1 1 0"), std::string::npos);
}

TEST_F(RequestLogTest, ParametersLogAppends) {
    kivnet::WriteParametersLog("a");
    kivnet::WriteParametersLog("b");
    EXPECT_EQ(folder.ReadSuffix(".parameters.log"), "ab");
    EXPECT_EQ(kivtest::DiagnosticFolder::Mode(folder.Path(".parameters.log")), 0600u);
}

}  // namespace
