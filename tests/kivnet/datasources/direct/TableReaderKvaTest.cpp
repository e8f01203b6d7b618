// The table reader against kva's demo: a whole table read record by record, sort fields that go
// with every later open, a script's result with its parameters, the node kinds that open
// nothing, the cancel of a reader let go mid-reply.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../ParamTestStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/direct/TableReader.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::TableReader;

class TableReaderAtKva : public LiveKvaSuiteTest {
protected:
    static void SetUpTestSuite() {
        LiveKvaSuiteTest::SetUpTestSuite();
        kivtest::InstallHostManagers();
    }
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        reader_ = new TableReader(connection_->Route(), 0);
    }
    void TearDown() override {
        if (reader_) reader_->Release();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // Every record's row id and the text of one column.
    std::vector<std::pair<double, std::string>> ReadAll(int32_t textColumn) {
        std::vector<std::pair<double, std::string>> rows;
        kiv::IError* error = nullptr;
        const int32_t key = reader_->IndexOfField(-1);
        while (reader_->Next(&error)) {
            double id = 0;
            bool isNull = true;
            EXPECT_TRUE(reader_->GetDouble(key, id, isNull));
            EXPECT_FALSE(isNull);
            std::string text;
            reader_->GetString(textColumn, text, isNull);
            rows.emplace_back(id, text);
        }
        EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "") << log->All();
        if (error) error->Release();
        return rows;
    }
    static std::string StaffName(int i) { return (i % 3 == 0 ? "Иванов " : "Петров ") + std::to_string(i); }

    kiv::test::ScratchFolder cache_;
    TableReader* reader_ = nullptr;
};

TEST_F(TableReaderAtKva, NextOnAReaderNeverOpenedIsFalseWithoutError) {
    kiv::IError* error = nullptr;
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(reader_->IndexOfField(1), -2);
    kiv::IDbRowsetMetadata* metadata = reinterpret_cast<kiv::IDbRowsetMetadata*>(1);
    reader_->GetMetadata(&metadata);
    EXPECT_EQ(metadata, nullptr);
    EXPECT_TRUE(reader_->IsNull(0));
}

TEST_F(TableReaderAtKva, AWholeTableRecordByRecord) {
    const double staff = kva_->DemoValue("cursor-staff");
    reader_->OpenTable(staff);
    const int32_t name = reader_->IndexOfField(1), dept = reader_->IndexOfField(2);
    ASSERT_GE(name, 0);
    std::vector<std::pair<double, std::string>> expected;
    for (int i = 1; i <= 60; ++i) expected.emplace_back(i, StaffName(i));
    kiv::IError* error = nullptr;
    std::vector<std::pair<double, std::string>> rows;
    while (reader_->Next(&error)) {
        double id = 0, department = 0;
        bool isNull = true;
        ASSERT_TRUE(reader_->GetDouble(reader_->IndexOfField(-1), id, isNull));
        std::string text;
        ASSERT_TRUE(reader_->GetString(name, text, isNull));
        rows.emplace_back(id, text);
        // The department, absent on every fifteenth row.
        ASSERT_TRUE(reader_->GetDouble(dept, department, isNull));
        const int i = static_cast<int>(id);
        EXPECT_EQ(isNull, i % 15 == 0) << i;
        EXPECT_EQ(reader_->IsNull(dept), i % 15 == 0);
        if (!isNull) {
            EXPECT_EQ(department, i % 10 + 1);
        }
        // A text is no date.
        double when = 1;
        EXPECT_FALSE(reader_->GetDateTime(name, when, isNull));
        EXPECT_EQ(when, 0);
    }
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    EXPECT_EQ(rows, expected);
    EXPECT_FALSE(reader_->Next(&error));
}

TEST_F(TableReaderAtKva, SortFieldsGoWithEveryLaterOpen) {
    const double staff = kva_->DemoValue("cursor-staff");
    reader_->AddSortField(5, true);   // GRADE
    reader_->AddSortField(1, false);  // NAME, descending
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        reader_->OpenTable(staff);
        const auto rows = ReadAll(reader_->IndexOfField(1));
        ASSERT_EQ(rows.size(), 60u);
        for (size_t k = 1; k < rows.size(); ++k) {
            const int a = static_cast<int>(rows[k - 1].first), b = static_cast<int>(rows[k].first);
            const int gradeA = a % 5 + 1, gradeB = b % 5 + 1;
            ASSERT_LE(gradeA, gradeB);
            if (gradeA == gradeB) {
                EXPECT_GE(rows[k - 1].second, rows[k].second);
            }
        }
    }
}

TEST_F(TableReaderAtKva, AScriptsResultWithItsParameters) {
    // Parameter 1 (the first department) = 8: departments 8, 9 and 10.
    std::vector<uint8_t> params = {1, 4, 1, 0, 0, 0, 3, 4, 8, 0, 0, 0};
    reader_->OpenFilterNode(kva_->DemoValue("cursor-script"), 0, 10, params, nullptr);
    kiv::IError* error = nullptr;
    reader_->WaitData(&error);
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    std::vector<std::string> names;
    while (reader_->Next(&error)) {
        std::string text;
        bool isNull = true;
        EXPECT_TRUE(reader_->GetString(0, text, isNull));
        names.push_back(text);
        int32_t count = -1;
        EXPECT_TRUE(reader_->GetInt(1, count, isNull));
        EXPECT_GE(count, 0);
    }
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "Склад");
    kiv::IDbRowsetMetadata* metadata = nullptr;
    reader_->GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->GetFieldCount(), 3);
    metadata->Release();
}

TEST_F(TableReaderAtKva, KindsThatOpenNothing) {
    kiv::IError* error = nullptr;
    // Kind 13 only resets; a calculated-table node whose content names no table (a folder has
    // none) opens nothing.
    reader_->OpenTable(kva_->DemoValue("cursor-staff"));
    reader_->OpenFilterNode(kva_->DemoValue("cursor-staff"), 0, 13, {}, nullptr);
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
    reader_->OpenFilterNode(kva_->DemoValue("cursor-folder"), 0, 48, {}, nullptr);
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
}

TEST_F(TableReaderAtKva, ParameterBytesGoWithEveryOpenAndAnEmptyArrayKeepsThem) {
    // kva cannot read these bytes as a data filter (46) and refuses them, which shows that they went.
    reader_->SetParamsData({1, 2, 3});
    for (const std::vector<uint8_t>& next : {std::vector<uint8_t>{}, std::vector<uint8_t>{}}) {
        reader_->OpenTable(kva_->DemoValue("cursor-staff"));
        kiv::IError* error = nullptr;
        EXPECT_FALSE(reader_->Next(&error));
        EXPECT_EQ(TakeError(error), "Фильтр данных не разбирается: поток оборван или повреждён");
        reader_->SetParamsData(next);
    }
    // A search that is not this library's opens nothing, and the read before is let go.
    reader_->OpenSearch(nullptr, nullptr);
    kiv::IError* error = nullptr;
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
}

TEST_F(TableReaderAtKva, AReaderLetGoMidReplyCancelsItsRequest) {
    constexpr uint32_t kRows = 100000;
    PlainRequest make(60012);
    make.SetNodeId(400);  // the demo database
    Stream body;
    body.Double(1, 100).Text(2, "cancel").Int(3, kRows);
    const std::vector<uint8_t> bodyBytes = body.Bytes();
    make.SetBody(bodyBytes.data(), static_cast<uint32_t>(bodyBytes.size()));
    kiv::IError* error = nullptr;
    ASSERT_TRUE(make.Execute(&error, true)) << TakeError(error);
    std::vector<uint8_t> made;
    make.CopyResultBytes(made);
    double table = 0;
    ASSERT_EQ(made.size(), 10u);
    std::memcpy(&table, made.data() + 2, 8);
    auto received = [] { return kivnet::ThePerformanceLog().GetReceivedTrafficSync(); };
    // The whole table read through by a reader of its own: what the reply weighs.
    auto readWhole = [&] {
        auto* whole = new TableReader(connection_->Route(), 0);
        whole->OpenTable(table);
        uint32_t rows = 0;
        while (whole->Next(&error)) ++rows;
        EXPECT_EQ(error, nullptr) << TakeError(error);
        EXPECT_EQ(rows, kRows);
        whole->Release();
    };
    const uint64_t start = received();
    readWhole();
    const uint64_t reply = received() - start;

    const uint64_t before = received();
    reader_->OpenTable(table);
    ASSERT_TRUE(reader_->Next(&error)) << TakeError(error);
    reader_->Release();
    reader_ = nullptr;
    char expected[64];
    std::snprintf(expected, sizeof expected, "TableReader request canceled table:%.15g", table);
    EXPECT_NE(log->All().find(expected), std::string::npos) << log->All();
    // Another whole read takes as long as the cancelled one would have gone on: had kva not
    // stopped, nearly two replies would have come in meanwhile.
    readWhole();
    EXPECT_LT(received() - before, reply + reply / 2) << "kva went on sending after the cancel";
}

// The getters over every column kind of the demo orders, against the values kva stores.
TEST_F(TableReaderAtKva, TheGettersByColumnKind) {
    reader_->OpenTable(101);
    auto col = [&](int32_t field) { return reader_->IndexOfField(field); };
    ASSERT_GE(col(17), 0);
    kiv::IError* error = nullptr;
    int rows = 0;
    while (reader_->Next(&error)) {
        const int r = ++rows;
        SCOPED_TRACE(r);
        int32_t i = 0;
        double d = 0;
        bool isNull = true;
        std::string text;
        std::u16string wide;
        std::vector<uint8_t> bytes;
        // 1 integer, 7 boolean: the value, its text, widened.
        ASSERT_TRUE(reader_->GetInt(col(1), i, isNull));
        EXPECT_EQ(i, r);
        EXPECT_TRUE(reader_->GetString(col(7), text, isNull));
        EXPECT_EQ(text, std::to_string(r % 2));
        EXPECT_TRUE(reader_->GetDouble(col(1), d, isNull));
        EXPECT_EQ(d, r);
        // 2 number: truncated for GetInt, its shortest text.
        EXPECT_TRUE(reader_->GetInt(col(2), i, isNull));
        EXPECT_EQ(i, static_cast<int32_t>(r * 10.25));
        EXPECT_TRUE(reader_->GetString(col(2), text, isNull));
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), r * 10.25) << text;
        // 4 date-time: GetDateTime answers it; no text of it.
        EXPECT_TRUE(reader_->GetDateTime(col(4), d, isNull));
        EXPECT_EQ(d, 46000 + r);
        text = "stale";
        EXPECT_FALSE(reader_->GetString(col(4), text, isNull));
        EXPECT_EQ(text, "") << "a failed getter clears the host's string";
        EXPECT_FALSE(reader_->GetDateTime(col(2), d, isNull));
        EXPECT_EQ(d, 0);
        EXPECT_TRUE(isNull);
        // 6 reference: a number, no integer.
        EXPECT_TRUE(reader_->GetDouble(col(6), d, isNull));
        EXPECT_EQ(d, r % 20 + 1);
        EXPECT_FALSE(reader_->GetInt(col(6), i, isNull));
        // 3 text and 12 big number: the text, its number by the C rules.
        if (r != 5) {
            EXPECT_TRUE(reader_->GetString(col(3), text, isNull));
            EXPECT_EQ(text, "Заказ №" + std::to_string(r));
            EXPECT_TRUE(reader_->GetWideString(col(3), wide, isNull));
            EXPECT_EQ(wide, kiv::platform::Utf8ToUtf16(text));
        }
        const bool noFile = r % 7 == 3;
        EXPECT_EQ(reader_->IsNull(col(12)), noFile);
        if (!noFile) {
            EXPECT_TRUE(reader_->GetString(col(12), text, isNull));
            EXPECT_EQ(text, "12345678901234567890." + std::to_string(r));
            EXPECT_TRUE(reader_->GetDouble(col(12), d, isNull));
            EXPECT_DOUBLE_EQ(d, 12345678901234567890.0);
        }
        // 13 wide text.
        EXPECT_TRUE(reader_->GetWideString(col(13), wide, isNull));
        EXPECT_EQ(wide, kiv::platform::Utf8ToUtf16("Юникод ✓ " + std::to_string(r)));
        EXPECT_TRUE(reader_->GetString(col(13), text, isNull));
        EXPECT_EQ(text, "Юникод ✓ " + std::to_string(r));
        // 10 node: a number and its text.
        EXPECT_TRUE(reader_->GetString(col(10), text, isNull));
        EXPECT_EQ(text, "100");
        // 8 blob: its bytes and its text; no wide text, no number.
        const std::string scan(r % 50 == 0 ? 20000 : 16, static_cast<char>('a' + r % 26));
        ASSERT_TRUE(reader_->GetBlobBytes(col(8), bytes, isNull));
        EXPECT_FALSE(isNull);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), scan);
        EXPECT_TRUE(reader_->GetString(col(8), text, isNull));
        EXPECT_EQ(text, scan);
        wide = u"stale";
        EXPECT_FALSE(reader_->GetWideString(col(8), wide, isNull));
        EXPECT_EQ(wide, u"");
        EXPECT_FALSE(reader_->GetDouble(col(8), d, isNull));
        // 9 blob file: the content of even rows.
        if (!noFile && r % 2 == 0) {
            EXPECT_TRUE(reader_->GetBlobBytes(col(9), bytes, isNull));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "файл " + std::to_string(r));
        }
        // Not a blob: no bytes, the array cleared.
        bytes = {1, 2};
        EXPECT_FALSE(reader_->GetBlobBytes(col(3), bytes, isNull));
        EXPECT_TRUE(bytes.empty());
        // 11 variant: no reply carries its value; it takes its first source column's, the note's
        // text here, and its number is that column's. 14 geometry: no getter reads it.
        std::string note;
        EXPECT_TRUE(reader_->GetString(col(3), note, isNull));
        EXPECT_FALSE(reader_->IsNull(col(11)));
        EXPECT_TRUE(reader_->GetString(col(11), text, isNull));
        EXPECT_FALSE(isNull);
        EXPECT_EQ(text, note);
        d = -1;
        EXPECT_TRUE(reader_->GetDouble(col(11), d, isNull));
        EXPECT_EQ(d, 0) << "a text's number by the C rules";
        EXPECT_FALSE(reader_->GetInt(col(11), i, isNull));
        EXPECT_FALSE(reader_->GetString(col(14), text, isNull));
        // The key column answers the row id; a column beyond the record none.
        EXPECT_FALSE(reader_->IsNull(col(-1)));
        EXPECT_TRUE(reader_->GetDouble(col(-1), d, isNull));
        EXPECT_EQ(d, r);
        EXPECT_FALSE(reader_->GetInt(1000, i, isNull));
        EXPECT_TRUE(reader_->IsNull(1000));
    }
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    EXPECT_EQ(rows, 200);
}

// The rows of a read, by their key column, beside the ids of a SELECT on kva's database.
class TableReaderQueriesAtKva : public TableReaderAtKva {
protected:
    std::vector<double> ReadIds() {
        std::vector<double> ids;
        for (const auto& row : ReadAll(0)) ids.push_back(row.first);
        return ids;
    }
    std::vector<double> Select(std::string sql) const {
        const double staff = kva_->DemoValue("cursor-staff");
        for (size_t at; (at = sql.find("{S}")) != std::string::npos;)
            sql.replace(at, 3, "\"rows_" + std::to_string(static_cast<int64_t>(staff)) + "\"");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(kva_->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << sql;
        std::vector<double> ids;
        while (s && sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_double(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        EXPECT_FALSE(ids.empty()) << "a case that selects nothing proves little: " << sql;
        return ids;
    }
    // A parameter map of stored values: {1: kind 0, 2: the id} and the value's elements.
    static std::vector<uint8_t> StoredValue(int32_t id, const std::vector<uint8_t>& value) {
        Stream map;
        map.Int(1, 0).Int(2, id);
        std::vector<uint8_t> bytes = map.Bytes();
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    }
};

TEST_F(TableReaderQueriesAtKva, AWholeTableAsItsSelectGivesIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, bool>> sorts;
        std::string select;
    };
    const Case cases[] = {
        {"in id order", {}, "SELECT ID FROM {S} ORDER BY ID"},
        {"by grade, then name descending", {{5, true}, {1, false}}, "SELECT ID FROM {S} ORDER BY f5, f1 DESC, ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sort fields are never removed: a fresh reader for each case.
        reader_->Release();
        reader_ = new TableReader(connection_->Route(), 0);
        for (const auto& [field, ascending] : c.sorts) reader_->AddSortField(field, ascending);
        reader_->OpenTable(kva_->DemoValue("cursor-staff"));
        EXPECT_EQ(ReadIds(), Select(c.select));
    }
}

// The host sets the search's parameters through its parameter list in UTF-8; kva compares the
// texts the wire carries.
TEST_F(TableReaderQueriesAtKva, ASearchWithItsParameters) {
    const double node = kva_->DemoValue("cursor-search");
    const struct {
        const char* pattern;
        std::string like;
    } cases[] = {
        {"%4_", "%4_"},
        {"Иванов%", "Иванов%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        kivnet::SearchConditions* search = nullptr;
        {
            kivnet::RequestRouteScope onRoute(connection_->Route());
            search = new kivnet::SearchConditions(&kivnet::ContentCacheOf(connection_->Route()));
            ASSERT_TRUE(search->LoadFromNode(node));
        }
        kiv::IParamList* params = search;
        kiv::IError* error = nullptr;
        ASSERT_TRUE(params->SetString(1, c.pattern, false, &error)) << TakeError(error);
        // A day of March 2024 stands for the month (the parameter's format).
        ASSERT_TRUE(params->SetDouble(2, 45360, false, &error)) << TakeError(error);
        reader_->Release();
        reader_ = new TableReader(connection_->Route(), 0);
        reader_->OpenSearch(search, nullptr);
        const std::vector<double> expected =
            Select("SELECT ID FROM {S} WHERE f1 LIKE '" + c.like + "' AND f3 >= 45352 AND f3 < 45383 ORDER BY ID");
        EXPECT_FALSE(expected.empty()) << "the demo holds matching rows";
        EXPECT_EQ(ReadIds(), expected);
        search->Release();
    }
}

TEST_F(TableReaderQueriesAtKva, ATemporarySearchOfTheNodeTakesTheParameterMap) {
    const double node = kva_->DemoValue("cursor-search");
    // The map's texts are the wire's (Windows-1251).
    std::vector<uint8_t> map =
        StoredValue(1, Stream().Text(12, kivnet::CompactTextFromUtf8("Иванов%").c_str()).Bytes());
    const std::vector<uint8_t> month = StoredValue(2, Stream().Double(13, 45330).Bytes());
    map.insert(map.end(), month.begin(), month.end());
    reader_->OpenFilterNode(node, 0, 19, map, nullptr);
    EXPECT_EQ(ReadIds(),
              Select("SELECT ID FROM {S} WHERE f1 LIKE 'Иванов%' AND f3 >= 45323 AND f3 < 45352 ORDER BY ID"));
}

TEST_F(TableReaderQueriesAtKva, ACalculatedTableAndAQueryWithParameters) {
    struct Case {
        const char* what;
        const char* node;
        int32_t kind;
        std::vector<uint8_t> value;
        std::string select;
    };
    const Case cases[] = {
        {"a query: grade 4", "cursor-query", 49, Stream().Int(10, 4).Bytes(),
         "SELECT ID FROM {S} WHERE f5 = 4 ORDER BY ID"},
        {"a calculated table: a least salary", "cursor-calculated", 48, Stream().Double(11, 1200).Bytes(),
         "SELECT f2 FROM {S} WHERE f2 IS NOT NULL AND f4 >= 1200 GROUP BY f2 ORDER BY f2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_->OpenFilterNode(kva_->DemoValue(c.node), 0, c.kind, StoredValue(1, c.value), nullptr);
        EXPECT_EQ(ReadIds(), Select(c.select));
    }
}

}  // namespace
}  // namespace kivtest
