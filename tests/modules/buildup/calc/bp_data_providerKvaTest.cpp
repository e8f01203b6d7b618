// The run-time provider as the forms run time uses it, against kva's build-up demo over the real
// network library on loopback: a datamodel with the equipment, under it an external source of the
// results table whose rowset gets the provider, and the repair and stop-cause detail sources under
// that; moving to an equipment row loads the results, calculated with the input parameters of the
// external source's parameter list and written through the node's maps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaProgramSuite.h"
#include "../../../rtl/tools/TempLog.h"
#include "../DemoYearRows.h"
#include "../StoredBytes.h"
#include "modules/buildup/calc/bp_data_provider.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

using test::Bytes;
using test::Cat;
using test::Item;

constexpr double kPlain = 17021, kScratch = 17022;
constexpr double kEquipment = 17004, kRepairKinds = 17002, kStopCauses = 17003, kResults = 17011,
                 kRepairResults = 17012, kStopResults = 17013;
// The uids of the form's sources.
constexpr int32_t kEquipmentUid = 2, kResultsUid = 3, kRepairsUid = 4, kStopsUid = 5;
// The fields of the results table: 1101 + the value code the node's map gives it.
constexpr int32_t kPeriodName = 1101, kWork = 1105, kRepair = 1107, kReserve = 1108, kOutOfReserve = 1113,
                  kFaultTime = 1118, kNotInterrupting = 1122;
constexpr int32_t kRepairTime = 1201, kRepairKind = 1203, kStopTime = 1301, kStopCause = 1303;

double Day(int y, unsigned m, unsigned d) {
    return kiv::EncodeDate(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// An element of a datamodel description.
Bytes Element(uint8_t tag, const Bytes& data = {}) { return Item(tag, data); }
// A source: its kind, its master's uid, its own uid and its table.
Bytes Source(int32_t kind, int32_t masterUid, int32_t uid, double table) {
    return Cat({Element(3, test::I32(kind)), Element(2, test::I32(masterUid)), Element(1, test::I32(uid)),
                test::NodeRef(table)});
}
// The descriptor of an input parameter without a value of its own.
Bytes InputParameter(int32_t id, int32_t type) {
    return Cat({Item(1, Cat({test::I32(id), test::I32(type)})), Item(2, {'p'})});
}

// Where an item of a tagged stream lies: its tag, the bytes of its head and its whole size.
struct ItemAt {
    uint8_t tag;
    size_t header, size;
};
ItemAt ReadItem(const Bytes& bytes, size_t at) {
    if (bytes[at] != 0xFF) return {bytes[at], 2, 2u + bytes[at + 1]};
    uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 2], 4);
    return {bytes[at + 1], 6, 6u + size};
}

using test::Times;

class ProvidersAtKva : public kiv::test::KvaProgramSuite {
protected:
    static void SetUpTestSuite() { StartProgramSuite({"--demo-buildup"}); }
    // The administrator may write the scratch node's content.
    void SetUp() override {
        kiv::testing::App();
        LogIn("admin", kva::test::kAdminPassword);
    }
    kiv::TKivoraKernel* Kernel() const { return kernel.Get(); }
    void TearDown() override {
        CloseForm();
        keeper_.GiveBackAll();
        KvaProgramSuite::TearDown();
    }

    // The form's datamodel: the equipment, the results of the build-up node under it (with the
    // input parameters the parameter node declares, given their values by setParams, and the
    // silent log when asked) and its two detail sources; the results' rowset gets a new run-time
    // provider of the node before the datamodel opens.
    template <class SetParams>
    void OpenForm(double buildupNode, double parameterNode, SetParams&& setParams, bool silentLog = false) {
        const kiv::ComPtr<kiv::IKivoraSession> session = Kernel()->GetKivoraSession();
        session->CreateDatamodel(0, "Форма наработки", 0, dm_.Put());
        ASSERT_TRUE(dm_);
        const Bytes description =
            Cat({Element(3, test::I32(1)), Element(2, test::I32(0)), Source(2, -1, kEquipmentUid, kEquipment),
                 Source(5, kEquipmentUid, kResultsUid, kResults), Element(35), test::NodeRef(parameterNode),
                 silentLog ? Element(49) : Bytes(), Source(2, kResultsUid, kRepairsUid, kRepairResults),
                 Element(21, test::I32(1)), Element(32), Source(2, kResultsUid, kStopsUid, kStopResults),
                 Element(21, test::I32(1)), Element(32)});
        kiv::ComPtr<kiv::IError> error;
        dm_->Load(description.data(), static_cast<int32_t>(description.size()), error.Put());
        ASSERT_FALSE(kiv::IsError(error));
        dm_->SetFlags(1);

        void* out = nullptr;
        ASSERT_TRUE(keeper_.Create(kiv::IRuntimeDataProvider::IID, Kernel(), &out));
        runtime_ = kiv::ComPtr<kiv::IRuntimeDataProvider>::Attach(static_cast<kiv::IRuntimeDataProvider*>(out));
        kiv::ComPtr<kiv::IRowsetDataProvider> rows;
        runtime_->GetRowsetProvider(buildupNode, 0, rows.Put(), error.Put());
        ASSERT_FALSE(kiv::IsError(error));
        ASSERT_TRUE(rows);
        Rowset(kResultsUid).SetDataProvider(rows.Get());
        setParams(Params());
        dm_->SetActive(true, error.Put());
        ASSERT_FALSE(kiv::IsError(error));
    }
    void CloseForm() {
        if (dm_ && !rowsets_.empty()) Rowset(kResultsUid).SetDataProvider(nullptr);
        rowsets_.clear();
        runtime_ = nullptr;
        dm_ = nullptr;
    }
    kiv::IDbRowset& Rowset(int32_t uid) {
        for (const auto& [held, rowset] : rowsets_)
            if (held == uid) return *rowset;
        kiv::ComPtr<kiv::IDbRowset> rowset;
        dm_->GetRowset(uid, rowset.Put());
        EXPECT_TRUE(rowset) << uid;
        return *rowsets_.emplace_back(uid, rowset).second;
    }
    // The results source's parameters, held by its rowset.
    kiv::IParamList& Params() {
        void* out = nullptr;
        EXPECT_EQ(Rowset(kResultsUid).QueryInterface(kiv::IParamList::IID, &out), kiv::S_OK);
        auto* list = static_cast<kiv::IParamList*>(out);
        list->Release();
        return *list;
    }
    // The equipment row with that id becomes current, which has its results loaded.
    void MoveTo(double equipmentRow) {
        kiv::ComPtr<kiv::IError> error;
        Rowset(kEquipmentUid).SetCurrentRowByID(equipmentRow, error.Put());
        ASSERT_FALSE(kiv::IsError(error));
    }
    // A node's content through the session's node storage, as the settings are saved.
    Bytes Content(double node) {
        kiv::ComPtr<kiv::INodesStorage> storage;
        Kernel()->GetKivoraSession()->GetNodesStorage(storage.Put());
        Bytes content;
        int64_t stamp = 0;
        uint32_t checksum = 0;
        kiv::ComPtr<kiv::IError> error;
        storage->GetContent(node, stamp, content, error.Put(), checksum);
        EXPECT_FALSE(kiv::IsError(error));
        return content;
    }
    void WriteContent(double node, const Bytes& content) {
        kiv::ComPtr<kiv::INodesStorage> storage;
        Kernel()->GetKivoraSession()->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        kiv::ComPtr<kiv::IError> error;
        storage->SetContent(node, stamp, content.data(), static_cast<uint32_t>(content.size()), error.Put());
        ASSERT_FALSE(kiv::IsError(error));
        ASSERT_EQ(Content(node), content);
    }
    static std::string ClientLog() { return kiv::test::TempLog::Read(log_->Dir() + "client.log"); }

    static std::string TextAt(kiv::IDbRow& row, int32_t field) {
        std::string text;
        bool isNull = true;
        row.GetText(row.IndexOfField(field), text, isNull);
        return kiv::cp1251ToString(text);
    }
    // A duration written into an interval field (read as the number of days).
    static std::string DurationAt(kiv::IDbRow& row, int32_t field) {
        double value = 0;
        bool isNull = true;
        if (!row.GetDouble(row.IndexOfField(field), value, isNull) || isNull) return "null";
        return DurationToText(value);
    }
    std::vector<Times> ResultTimes() {
        kiv::IDbRowset& results = Rowset(kResultsUid);
        std::vector<Times> rows;
        for (int32_t i = 0; i < results.GetRowCount(); ++i) {
            kiv::ComPtr<kiv::IDbRow> row;
            if (!results.GetRow(i, row.Put(), nullptr)) continue;
            rows.push_back({TextAt(*row, kPeriodName), DurationAt(*row, kWork), DurationAt(*row, kRepair),
                            DurationAt(*row, kReserve), DurationAt(*row, kOutOfReserve), DurationAt(*row, kFaultTime),
                            DurationAt(*row, kNotInterrupting)});
        }
        return rows;
    }
    // The detail rows under the current result row: the row id of their directory and their time.
    std::vector<std::pair<double, std::string>> DetailRows(int32_t uid, int32_t kindField, int32_t timeField) {
        kiv::IDbRowset& details = Rowset(uid);
        std::vector<std::pair<double, std::string>> rows;
        for (int32_t i = 0; i < details.GetRowCount(); ++i) {
            kiv::ComPtr<kiv::IDbRow> row;
            if (!details.GetRow(i, row.Put(), nullptr)) continue;
            double kind = 0;
            bool isNull = true;
            row->GetDouble(row->IndexOfField(kindField), kind, isNull);
            rows.emplace_back(kind, DurationAt(*row, timeField));
        }
        return rows;
    }

    TBuildupProviderKeeper keeper_;
    kiv::ComPtr<kiv::IRuntimeDataProvider> runtime_;
    kiv::ComPtr<kiv::IDatamodel> dm_;
    std::vector<std::pair<int32_t, kiv::ComPtr<kiv::IDbRowset>>> rowsets_;
};

// The demo year by months, on the parameters' own defaults for the rest (the year's totals and
// the seasonal clock on).
void Year2010ByMonths(kiv::IParamList& params) {
    params.SetDouble(81, Day(2010, 1, 1), false, nullptr);
    params.SetDouble(82, Day(2010, 12, 31), false, nullptr);
    params.SetInteger(85, 1, false, nullptr);
}

TEST_F(ProvidersAtKva, TheRowsOfTheFormAreTheCalculationsWrittenThroughTheMaps) {
    ASSERT_NO_FATAL_FAILURE(OpenForm(kPlain, kPlain, Year2010ByMonths));
    ASSERT_NO_FATAL_FAILURE(MoveTo(1));
    EXPECT_EQ(ResultTimes(), test::E1MonthsOf2010Seasonal());
    EXPECT_EQ(runtime_->DataProviderErrorCount(), 0);
    kiv::ComPtr<kiv::IError> none;
    runtime_->GetDataProviderError(0, none.Put());
    EXPECT_FALSE(none);
    // Each result row has its period's figures of every repair kind and stop cause the run met
    // under it: the current repair of March, the capital one of December, the fault of May.
    using Details = std::vector<std::pair<double, std::string>>;  // kind or cause, time
    const struct {
        int32_t row;
        Details repairs, stops;
    } details[] = {
        {0, {{1, "0:00"}, {3, "0:00"}}, {{1, "0:00"}}},     {2, {{1, "28:00"}, {3, "0:00"}}, {{1, "0:00"}}},
        {4, {{1, "0:00"}, {3, "0:00"}}, {{1, "8:30"}}},     {11, {{1, "0:00"}, {3, "224:00"}}, {{1, "0:00"}}},
        {12, {{1, "28:00"}, {3, "224:00"}}, {{1, "8:30"}}},
    };
    for (const auto& d : details) {
        SCOPED_TRACE(d.row);
        kiv::ComPtr<kiv::IError> error;
        Rowset(kResultsUid).SetCurrentRow(d.row, error.Put());
        ASSERT_FALSE(kiv::IsError(error));
        EXPECT_EQ(DetailRows(kRepairsUid, kRepairKind, kRepairTime), d.repairs);
        EXPECT_EQ(DetailRows(kStopsUid, kStopCause, kStopTime), d.stops);
    }
}

TEST_F(ProvidersAtKva, TheEndDateIsTheOneOfNumber82WhicheverComesFirst) {
    // A parameter node of its own lists the "on date" before the end date.
    const Bytes reversed = Cat({Item(153), Item(202, Cat({InputParameter(96, 4), InputParameter(82, 4),
                                                          InputParameter(85, 7), InputParameter(81, 4)}))});
    ASSERT_NO_FATAL_FAILURE(WriteContent(kScratch, reversed));
    const std::vector<Times> all = test::E1MonthsOf2010Seasonal();
    std::vector<Times> firstHalf(all.begin(), all.begin() + 6);
    const struct {
        const char* what;
        double parameterNode;
        double onDate, endDate;  // 0: no value
    } cases[] = {
        {"82 then 96: 96 is ignored", kPlain, Day(2011, 1, 1), Day(2010, 6, 30)},
        {"96 then 82: 82 wins", kScratch, Day(2011, 1, 1), Day(2010, 6, 30)},
        {"96 alone: the day before it", kPlain, Day(2010, 7, 1), 0},
        {"96 alone before 82", kScratch, Day(2010, 7, 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(OpenForm(kPlain, c.parameterNode, [&](kiv::IParamList& params) {
            params.SetDouble(81, Day(2010, 1, 1), false, nullptr);
            params.SetInteger(85, 1, false, nullptr);
            params.SetDouble(96, c.onDate, false, nullptr);
            if (c.endDate != 0)
                params.SetDouble(82, c.endDate, false, nullptr);
            else
                params.SetEmptyValue(82, false, nullptr);
        }));
        ASSERT_NO_FATAL_FAILURE(MoveTo(1));
        const std::vector<Times> rows = ResultTimes();
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(std::vector<Times>(rows.begin(), rows.begin() + 6), firstHalf);
        EXPECT_EQ(rows.back().period, "Итого за период");
        EXPECT_EQ(rows.size(), 8u) << "the months, the year's total (on by default) and the whole period";
        CloseForm();
    }
}

TEST_F(ProvidersAtKva, ALogicalParameterWithoutAValueSwitchesItsTotalOff) {
    ASSERT_NO_FATAL_FAILURE(OpenForm(kPlain, kPlain, [](kiv::IParamList& params) {
        Year2010ByMonths(params);
        params.SetEmptyValue(83, false, nullptr);  // the year's total, on by default
    }));
    ASSERT_NO_FATAL_FAILURE(MoveTo(1));
    std::vector<Times> expected = test::E1MonthsOf2010Seasonal();
    expected.erase(expected.end() - 2);
    EXPECT_EQ(ResultTimes(), expected);
}

TEST_F(ProvidersAtKva, AFailedCalculationLeavesOneErrorRowOneErrorAndOneLogLine) {
    const std::string message = "За период с 01.06.2009 по 01.01.2010 - нет данных";
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "logged");
        const std::string before = ClientLog();
        ASSERT_NO_FATAL_FAILURE(OpenForm(
            kPlain, kPlain,
            [](kiv::IParamList& params) {
                params.SetDouble(82, Day(2009, 6, 1), false, nullptr);
                params.SetInteger(89, 1, false, nullptr);  // since the start of operation
            },
            silent));
        ASSERT_NO_FATAL_FAILURE(MoveTo(1));
        kiv::IDbRowset& results = Rowset(kResultsUid);
        ASSERT_EQ(results.GetRowCount(), 1);
        kiv::ComPtr<kiv::IDbRow> row;
        ASSERT_TRUE(results.GetRow(0, row.Put(), nullptr));
        EXPECT_EQ(TextAt(*row, kPeriodName), message);
        EXPECT_EQ(DurationAt(*row, kWork), "null") << "nothing else is written";
        ASSERT_EQ(runtime_->DataProviderErrorCount(), 1);
        kiv::ComPtr<kiv::IError> error;
        runtime_->GetDataProviderError(0, error.Put());
        ASSERT_TRUE(error);
        EXPECT_EQ(std::string(error->GetText()), message);
        EXPECT_EQ(std::string(error->GetMessage()), "");
        runtime_->GetDataProviderError(1, error.Put());
        EXPECT_FALSE(error);

        std::string identification;
        results.GetIdentificator(identification);
        const std::string line = "[BUILDUP] Failed buildup calculation(record ID: 1, datasource uid: 3 name: " +
                                 kiv::cp1251ToString(identification) +
                                 ", [по годам,от начала эксплуатации]) with error: " + message;
        const std::string logged = ClientLog().substr(before.size());
        EXPECT_EQ(kiv::test::Count(logged, "[BUILDUP] Failed buildup calculation"), silent ? 0u : 1u) << logged;
        if (!silent) {
            const size_t at = logged.find(line);
            ASSERT_NE(at, std::string::npos) << logged;
            EXPECT_TRUE(logged[at + line.size()] == '\n' || logged[at + line.size()] == '\r') << "the line ends there";
        }
        CloseForm();
    }
}

TEST_F(ProvidersAtKva, AMapItemWhoseFieldTheTableLacksIsPassedOver) {
    // The node's content with one more item in front of the results map: a field 1199 the results
    // table does not have, for the time in work.
    Bytes content = Content(kPlain);
    Bytes edited;
    bool inserted = false;
    for (size_t i = 0; i < content.size();) {
        const ItemAt item = ReadItem(content, i);
        edited.insert(edited.end(), content.begin() + i, content.begin() + i + item.size);
        i += item.size;
        if (item.tag == 116 && !inserted) {
            const ItemAt id = ReadItem(content, i);
            edited.insert(edited.end(), content.begin() + i, content.begin() + i + id.size);
            i += id.size;
            const ItemAt map = ReadItem(content, i);
            const Bytes items(content.begin() + i + map.header, content.begin() + i + map.size);
            edited = Cat({edited, Item(202, Cat({Item(20, Cat({test::I32(1199), test::I32(4)})), items}))});
            i += map.size;
            inserted = true;
        }
    }
    ASSERT_TRUE(inserted);
    ASSERT_NO_FATAL_FAILURE(WriteContent(kScratch, edited));
    ASSERT_NO_FATAL_FAILURE(OpenForm(kScratch, kPlain, Year2010ByMonths));
    ASSERT_NO_FATAL_FAILURE(MoveTo(1));
    EXPECT_EQ(ResultTimes(), test::E1MonthsOf2010Seasonal());
    EXPECT_EQ(runtime_->DataProviderErrorCount(), 0);
}

TEST_F(ProvidersAtKva, AContentWithoutTheResultsTableWritesNothing) {
    const Bytes content = Content(kPlain);
    Bytes edited;
    for (size_t i = 0; i < content.size();) {
        const ItemAt item = ReadItem(content, i);
        if (item.tag == 116) {
            i += item.size;
            for (int skipped = 0; skipped < 2; ++skipped) i += ReadItem(content, i).size;  // its id and map
            continue;
        }
        edited.insert(edited.end(), content.begin() + i, content.begin() + i + item.size);
        i += item.size;
    }
    ASSERT_NO_FATAL_FAILURE(WriteContent(kScratch, edited));
    ASSERT_NO_FATAL_FAILURE(OpenForm(kScratch, kPlain, Year2010ByMonths));
    ASSERT_NO_FATAL_FAILURE(MoveTo(1));
    EXPECT_EQ(Rowset(kResultsUid).GetRowCount(), 0);
    EXPECT_EQ(runtime_->DataProviderErrorCount(), 0);
    auto* provider = static_cast<TRuntimeBuildupDataProvider*>(runtime_.Get());
    EXPECT_EQ(provider->ids.buildup_data_id, 0);
    EXPECT_EQ(provider->ids.repair_detaile_id, kRepairResults) << "the other tables are still named";
}

// The data host reads the form's other records along field paths: a field of the parent's current
// record, a link followed into a directory source made for it, and a step over a field that is not
// a link.
TEST_F(ProvidersAtKva, TheDataHostReadsThePathsFromTheParentsCurrentRecord) {
    ASSERT_NO_FATAL_FAILURE(OpenForm(kPlain, kPlain, Year2010ByMonths));
    ASSERT_NO_FATAL_FAILURE(MoveTo(1));
    auto* host = static_cast<TRuntimeBuildupDataProvider*>(runtime_.Get());
    host->datamodel = dm_;
    host->buildup_data = kiv::ComPtr<kiv::IDbRowset>(&Rowset(kResultsUid));
    const struct {
        const char* what;
        kiv::TTableFieldPath path;
        bool found;
        QVariant value;
    } cases[] = {
        {"the name", {{kEquipment, 401}}, true, QVariant(QString("E1"))},
        {"the coefficient", {{kEquipment, 403}}, true, QVariant(1.0)},
        {"the last repair's kind, by its name",
         {{kEquipment, 407}, {kRepairKinds, 201}},
         true,
         QVariant(QString("Средний"))},
        {"a text is no link", {{kEquipment, 401}, {kRepairKinds, 201}}, false, QVariant()},
        {"a table the form does not show", {{kStopCauses, 301}}, false, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVariant value;
        EXPECT_EQ(host->GetSource(c.path, value), c.found);
        EXPECT_EQ(value, c.value);
    }
    kiv::ComPtr<kiv::IDbRowset> rowset;
    kiv::ComPtr<kiv::IDatamodel> datamodel;
    EXPECT_TRUE(host->GetRowSet(kEquipment, rowset.Put(), datamodel.Put()));
    EXPECT_EQ(rowset.Get(), &Rowset(kEquipmentUid));
    EXPECT_EQ(datamodel.Get(), dm_.Get());
    EXPECT_TRUE(host->GetRowSet(kResults, rowset.Put(), datamodel.Put())) << "a child of the parent";
    EXPECT_TRUE(host->GetRowSet(kRepairKinds, rowset.Put(), datamodel.Put())) << "the directory source made above";
    EXPECT_FALSE(host->GetRowSet(kStopCauses, rowset.Put(), datamodel.Put()));
    EXPECT_TRUE(datamodel) << "the datamodel comes also with false";
    EXPECT_FALSE(host->GetRowSet(0, rowset.Put(), datamodel.Put()));
    host->datamodel = nullptr;
    host->buildup_data = nullptr;
}
}  // namespace
}  // namespace buildup
