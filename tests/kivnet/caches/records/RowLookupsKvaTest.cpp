// Row lookups over kva's demo staff ("Сотрудники"): the one a datamodel makes over its rows cache
// and the one the session makes over a cache of its own; a known row comes back loaded, an unknown
// one as "Запись не найдена" or, asked tentatively, as nil without an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../datasources/ParamTestStreams.h"
#include "../../datasources/table/DatamodelKvaSuite.h"
#include "kivnet/caches/records/RowLookups.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"

namespace kivtest {
namespace {

constexpr uint32_t kRecordContents = 30;
constexpr int32_t kStaffUid = 3;
constexpr int32_t kNameField = 1;
constexpr double kUnknownId = 987654;

class RowLookupsKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start();
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        kivnet::RegisterRowLookups();
        staff = kva_->DemoValue("cursor-staff");
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        Activate(bytes);
    }
    kiv::ITableRowLookup* DatamodelLookup() {
        kiv::ITableRowLookup* lookup = nullptr;
        dm->CreateRowLookup(staff, kStaffUid, nullptr, &lookup);
        return lookup;
    }
    // The name the staff source's rowset shows for the row.
    std::string RowsetName(double id) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(kStaffUid, &rowset);
        std::string name;
        for (int32_t i = 0; rowset && i < rowset->GetRowCount(); ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            if (rowset->GetRow(i, &row, &info) && info.id == id) {
                bool isNull = true;
                row->GetText(row->IndexOfField(kNameField), name, isNull);
            }
            if (row) row->Release();
        }
        if (rowset) rowset->Release();
        return name;
    }
    static std::string Name(kiv::IDbRow& row) {
        std::string name;
        bool isNull = true;
        row.GetText(row.IndexOfField(kNameField), name, isNull);
        return name;
    }

    double staff = 0;
};

// Both lookups answer a known row loaded, refuse an unknown one in GetRow only, never hand out an
// interface and keep answering after Close.
TEST_F(RowLookupsKvaTest, KnownRowsLoadedAndUnknownRowsRefused) {
    struct Made {
        const char* what;
        kiv::ITableRowLookup* lookup;
    };
    const std::vector<Made> lookups = {
        {"datamodel", DatamodelLookup()},
        {"session", new kivnet::AgentRowLookup(connection_->Route(), staff, 0)},
    };
    const std::string expected = RowsetName(5);
    ASSERT_FALSE(expected.empty());
    for (const Made& made : lookups) {
        SCOPED_TRACE(made.what);
        ASSERT_NE(made.lookup, nullptr);
        kiv::ITableRowLookup& lookup = *made.lookup;
        void* other = &lookup;
        EXPECT_EQ(lookup.QueryInterface(kiv::IParamList::IID, &other), kiv::E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        kiv::IDbRowsetMetadata* metadata = nullptr;
        lookup.GetMetadata(&metadata);
        ASSERT_NE(metadata, nullptr);
        int32_t nameColumn = -1;
        metadata->IndexOfFieldID(kNameField, nameColumn);
        EXPECT_GE(nameColumn, 0);
        metadata->Release();
        for (bool strict : {true, false}) {
            LookupAnswer known = Ask(lookup, 5, strict);
            ASSERT_NE(known.row, nullptr);
            EXPECT_EQ(known.error, "");
            EXPECT_EQ(known.Id(), 5);
            EXPECT_EQ(known.row->GetState(), 2);
            EXPECT_EQ(Name(*known.row), expected);
        }
        LookupAnswer unknown = Ask(lookup, kUnknownId);
        EXPECT_EQ(unknown.row, nullptr);
        EXPECT_EQ(unknown.error, "Запись не найдена");
        LookupAnswer tried = Ask(lookup, kUnknownId, false);
        EXPECT_EQ(tried.row, nullptr);
        EXPECT_EQ(tried.error, "");
        lookup.Close();
        LookupAnswer after = Ask(lookup, 6);
        EXPECT_EQ(after.Id(), 6);
        lookup.Release();
    }
}

// A row already loaded is answered from the cache, without a request.
TEST_F(RowLookupsKvaTest, ALoadedRowIsNotAskedAgain) {
    auto* lookup = new kivnet::AgentRowLookup(connection_->Route(), staff, 0);
    CommandCount loads(kRecordContents);
    {
        LookupAnswer first = Ask(*lookup, 7);
        ASSERT_EQ(first.Id(), 7);
    }
    EXPECT_EQ(loads.Count(), 1);
    {
        LookupAnswer again = Ask(*lookup, 7);
        EXPECT_EQ(again.Id(), 7);
    }
    EXPECT_EQ(loads.Count(), 1);
    lookup->Release();
}

// The datamodel's lookup keeps its datamodel: the host's release of the datamodel leaves it usable.
TEST_F(RowLookupsKvaTest, TheDatamodelLookupKeepsItsDatamodel) {
    kiv::ITableRowLookup* lookup = DatamodelLookup();
    ASSERT_NE(lookup, nullptr);
    dm->Release();
    dm = nullptr;
    {
        LookupAnswer row = Ask(*lookup, 8);
        EXPECT_EQ(row.Id(), 8);
        EXPECT_EQ(row.error, "");
    }
    lookup->Release();
}

}  // namespace
}  // namespace kivtest
