// The table reader against kva's demo: a whole table read record by record, sort fields that go
// with every later open, a script's result with its parameters, the node kinds that open
// nothing, the cancel of a reader let go mid-reply, and the size limit's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/ScratchFolders.h"
#include "../LiveConnection.h"
#include "kivnet/datasources/TableReader.h"
#include "rtl/intf/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::TableReader;

// Each test gets its own reader on a fresh connection, opened with 0 as its second argument. The
// reader is counted by reference, so the fixture owns one reference and gives it back with
// Release, not delete.
class TableReaderAtKva : public LiveKvaSuiteTest {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        // Set before Connect, so that anything that looks up the cache folder while connecting or
        // reading finds the scratch one and not the user's own.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        reader_ = new TableReader(connection_->Route(), 0);
    }
    void TearDown() override {
        // The reader goes before the base class takes down what it was built on. The pointer is
        // null when a test has already released the reader itself.
        if (reader_) reader_->Release();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // Every record's row id and the text of one column.
    std::vector<std::pair<double, std::string>> ReadAll(int32_t textColumn) {
        std::vector<std::pair<double, std::string>> rows;
        kiv::IError* error = nullptr;
        // Field -1 stands for the row id. Its column index is looked up once, so the table must be
        // open before this helper is called.
        const int32_t key = reader_->IndexOfField(-1);
        while (reader_->Next(&error)) {
            double id = 0;
            bool isNull = true;
            EXPECT_TRUE(reader_->GetDouble(key, id, isNull));
            EXPECT_FALSE(isNull);
            // A new string for every record, so a text left from the record before cannot pass for
            // this one's.
            std::string text;
            reader_->GetString(textColumn, text, isNull);
            rows.emplace_back(id, text);
        }
        // Next gives false both at the end and on an error; only the error pointer tells the two
        // apart. The caller owns the error and must release it.
        EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "") << log->All();
        if (error) error->Release();
        return rows;
    }
    // Gives the name the demo holds for row i: 3 gives "Иванов 3", 4 gives "Петров 4".
    static std::string StaffName(int i) { return (i % 3 == 0 ? "Иванов " : "Петров ") + std::to_string(i); }

    kiv::test::ScratchFolder cache_;
    TableReader* reader_ = nullptr;
};

TEST_F(TableReaderAtKva, NextOnAReaderNeverOpenedIsFalseWithoutError) {
    kiv::IError* error = nullptr;
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(reader_->IndexOfField(1), -2);
    // A pointer that is not null, so the check below proves that GetMetadata writes null and does
    // not just leave its argument alone.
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
    // The demo table holds ids 1 to 60, and the comparison at the end demands this order as well
    // as these values.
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
        // The id gives the whole expected row: 23 must have department 23 % 10 + 1 = 4, while 15,
        // 30, 45 and 60 must have none.
        const int i = static_cast<int>(id);
        EXPECT_EQ(isNull, i % 15 == 0) << i;
        EXPECT_EQ(reader_->IsNull(dept), i % 15 == 0);
        if (!isNull) {
            EXPECT_EQ(department, i % 10 + 1);
        }
        // A text is no date.
        double when = 1;
        // The 1 set above must come back as 0: a refused conversion still clears its output.
        EXPECT_FALSE(reader_->GetDateTime(name, when, isNull));
        EXPECT_EQ(when, 0);
    }
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    EXPECT_EQ(rows, expected);
    // Asking again after the last record stays false and does not start the table over.
    EXPECT_FALSE(reader_->Next(&error));
}

TEST_F(TableReaderAtKva, SortFieldsGoWithEveryLaterOpen) {
    const double staff = kva_->DemoValue("cursor-staff");
    // Added once, ahead of both opens. The second pass of the loop therefore shows that an open
    // does not use the sort fields up.
    reader_->AddSortField(5, true);   // GRADE
    reader_->AddSortField(1, false);  // NAME, descending
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        reader_->OpenTable(staff);
        const auto rows = ReadAll(reader_->IndexOfField(1));
        ASSERT_EQ(rows.size(), 60u);
        for (size_t k = 1; k < rows.size(); ++k) {
            // The grade is worked out from the id, so it needs no column of its own: 7 gives 7 % 5
            // + 1 = 3.
            const int a = static_cast<int>(rows[k - 1].first), b = static_cast<int>(rows[k].first);
            const int gradeA = a % 5 + 1, gradeB = b % 5 + 1;
            ASSERT_LE(gradeA, gradeB);
            // Names are compared only inside one grade, as bytes in descending order, so the
            // "Петров" rows of a grade come ahead of its "Иванов" rows.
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
    // Waits for the reply before the first Next, so an error of the script shows up here and not
    // in the middle of the loop.
    reader_->WaitData(&error);
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    std::vector<std::string> names;
    while (reader_->Next(&error)) {
        std::string text;
        bool isNull = true;
        EXPECT_TRUE(reader_->GetString(0, text, isNull));
        names.push_back(text);
        // Starts at -1, so a call that left the count unwritten would fail the check for 0 or
        // more.
        int32_t count = -1;
        EXPECT_TRUE(reader_->GetInt(1, count, isNull));
        EXPECT_GE(count, 0);
    }
    EXPECT_EQ(error, nullptr) << (error ? error->GetText() : "");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "Склад");
    kiv::IDbRowsetMetadata* metadata = nullptr;
    // The metadata comes with a reference for the caller, which the Release at the end gives back.
    // It is still available after the last record.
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
    // The staff table opened just above has rows to give, so a false from Next proves that this
    // call dropped that result.
    reader_->OpenFilterNode(kva_->DemoValue("cursor-staff"), 0, 13, {}, nullptr);
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
    reader_->OpenFilterNode(kva_->DemoValue("cursor-folder"), 0, 48, {}, nullptr);
    EXPECT_FALSE(reader_->Next(&error));
    EXPECT_EQ(error, nullptr);
}

TEST_F(TableReaderAtKva, AReaderLetGoMidReplyCancelsItsRequest) {
    const double journal = kva_->DemoValue("cursor-journal");
    reader_->OpenTable(journal);
    reader_->Release();
    // Without this TearDown would release the same reader a second time.
    reader_ = nullptr;
    // The cast to a whole number matters: to_string of a double would add ".000000" to the id and
    // the text would not be found.
    EXPECT_NE(log->All().find("TableReader request canceled table:" + std::to_string(static_cast<int64_t>(journal))),
              std::string::npos)
        << log->All();
}

// A plain test without the fixture, since OverLimit is static and needs no connection.
TEST(TableReaderLimit, BothTotalsMustBePassedStrictly) {
    struct Case {
        int64_t received;
        uint32_t allocated;
        bool refused;
    };
    // The bounds are 250 MiB received (250 * 1048576 = 262144000) and 700 MiB allocated
    // (734003200). Standing exactly on either one is accepted, even with the other total far past
    // its own; one byte over both is refused.
    for (const Case& c : {Case{262144000, 800u << 20, false}, Case{262144001, 734003200, false},
                          Case{262144001, 734003201, true}, Case{262144000, 734003201, false}}) {
        EXPECT_EQ(TableReader::OverLimit(c.received, c.allocated), c.refused) << c.received << " " << c.allocated;
    }
}

}  // namespace
}  // namespace kivtest
