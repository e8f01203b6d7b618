// Variant and multi-lookup columns computed on first read, over directory rows that a resolver
// double hands out: the path order, the reported source field, the missing-metadata report and the
// bounded wait for a directory row.
#include "kivnet/rowsets/rows/RowColumnCalculators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../adt/LogCapture.h"
#include "../RowTestSupport.h"
#include "kivnet/adt/hooks/LogHook.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::TableSpec;

// Directory rows by the link value of the row asked about; a row may come loaded only after a
// number of asks, or never (its load ended without it).
class ResolverDouble final : public LinkPathResolver {
public:
    // With the defaults the first ask already returns a loaded row, since 1 >= 0. A large
    // loadedAfterAsks with loadEnds set plays a row that the server does not have.
    struct Entry {
        RowRef row;
        int loadedAfterAsks = 0;  // the row's state turns 2 at that ask
        bool loadEnds = false;    // its load is over without content
    };
    // The map is held by reference, so directory rows added after the resolver was made are still
    // found, while missingTable is copied and has to be set before that.
    ResolverDouble(std::map<double, Entry>& rows, int32_t linkColumn, double missingTable)
        : rows_(rows), linkColumn_(linkColumn), missingTable_(missingTable) {}
    Row* ResolveRow(Row& row) override {
        double link = 0;
        bool isNull = true;
        if (!row.GetDouble(linkColumn_, link, isNull) || isNull) return nullptr;
        auto it = rows_.find(link);
        if (it == rows_.end()) return nullptr;
        // Counts asks for all links of this resolver together; a NULL link or one without an entry
        // returns earlier and is not counted.
        ++asks;
        if (asks >= it->second.loadedAfterAsks) it->second.row->Store().state = 2;
        // The caller gets a reference of its own to give back; the map keeps the one it has.
        it->second.row->AddRef();
        return it->second.row.Get();
    }
    // Asked by the directory row's id, not by the link, hence the search through the values. An id
    // without an entry counts as ended, so that nobody waits for it.
    bool LoadEnded(double rowId) override {
        for (auto& [link, entry] : rows_)
            if (entry.row->Id() == rowId) return entry.loadEnds;
        return true;
    }
    // Returning 0 with the text untouched means that no metadata is missing; otherwise the result
    // is the id of the missing table.
    double AppendMissingMetadataText(adt::StringBuilder& text) override {
        if (missingTable_ == 0) return 0;
        text.Append("Не найдены метаданные таблицы [").AppendDouble(missingTable_).Append("]");
        return missingTable_;
    }
    int asks = 0;

private:
    std::map<double, Entry>& rows_;
    int32_t linkColumn_;
    double missingTable_;
};

class CalculatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = kivtest::MakeMetadata(
            TableSpec{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 3}}, .tableId = 301});
        source.makeResolver = [this](const ValuePath& path) {
            // Reads the fixture's row at the time of the call, so Use() must have set it by then.
            // For a path that starts at field 6 this gives column 2 in VariantTable and column 0
            // in LookupTable.
            const int32_t link = row->IndexOfField(path.field_id != 0 ? path.field_id : path.path[0].field_id);
            auto made = std::make_unique<ResolverDouble>(entries, link, missingTable);
            // A plain pointer for looking at the ask count; ownership leaves with the returned
            // unique_ptr.
            resolvers.push_back(made.get());
            return made;
        };
    }
    void TearDown() override {
        // Rows are dropped before the metadata they were made from: first the tested row, then the
        // directory rows in entries.
        row = RowRef();
        entries.clear();
        if (metadata) metadata->Release();
        directory->Release();
    }
    // Meant to be called once in a test, since TearDown releases only the metadata that the
    // pointer holds last. The row gets id 10 and, unless told otherwise, the loaded state 2.
    void Use(const TableSpec& table, int32_t loadState = 2) {
        metadata = kivtest::MakeMetadata(table);
        row = RowRef::Adopt(kivtest::MakeRow(*metadata, 10, loadState));
        row->SetDataSource(&source);
    }
    // A directory row 301/id whose text column holds the text; not loaded yet.
    void Directory(double id, const char* text, int loadedAfterAsks = 0, bool loadEnds = false) {
        RowRef d = RowRef::Adopt(kivtest::MakeRow(*directory, id));
        d->SetString(1, text);
        // State 1 leaves it to ResolverDouble::ResolveRow to turn the row to 2, so the number of
        // asks decides when its text may be read.
        d->Store().state = 1;
        // The link value and the row's id are the same number here, so ResolveRow, which looks by
        // link, and LoadEnded, which looks by row id, reach the same entry.
        entries[id] = {d, loadedAfterAsks, loadEnds};
    }
    // NULL comes back as a marker text, so that a test can tell it from an empty string.
    std::string Text(int32_t column) {
        std::string s;
        bool isNull = true;
        EXPECT_TRUE(row->GetText(column, s, isNull));
        return isNull ? "<null>" : s;
    }

    kivtest::SourceDouble source;
    RowsetMetadata* metadata = nullptr;
    RowsetMetadata* directory = nullptr;
    RowRef row;
    std::map<double, ResolverDouble::Entry> entries;
    std::vector<ResolverDouble*> resolvers;
    double missingTable = 0;
};

// The variant is column 3 and tries its paths in order: the text in column 0, the integer in
// column 1, then field 2 of the directory row 301 that column 2 links to.
TableSpec VariantTable() {
    return TableSpec{.fields = {FieldSpec{.id = 1, .type = 3}, FieldSpec{.id = 2, .type = 1},
                                FieldSpec{.id = 6, .type = 6, .referenceTable = 301},
                                FieldSpec{.id = 11,
                                          .type = 11,
                                          .caption = "Значение",
                                          .name = "VALUE",
                                          .paths = {{.field_id = 1},
                                                    {.field_id = 2},
                                                    {.field_id = 6, .path = {{301, 6}, {301, 2}}, .key = 7}}}},
                     .tableId = 101};
}

// Column 0 is still NULL at first, so the second path wins with 12 and field 2 is named. Once
// column 0 has a text, the first path wins although column 1 still holds 12.
TEST_F(CalculatorsTest, AVariantTakesTheFirstPathWithAValueAndNamesItsField) {
    Use(VariantTable());
    ASSERT_TRUE(row->SetInt(1, 12));
    EXPECT_EQ(Text(3), "12");
    kiv::TVariantFieldValue v;
    ASSERT_TRUE(row->GetVariant(3, v));
    EXPECT_EQ(v.data_type, 1);
    EXPECT_EQ(v.integer_value, 12);
    EXPECT_EQ(v.value_field_id, 2);
    EXPECT_EQ(v.value_field_index, 1);
    // A change of a path column makes the variant compute again; the first path wins now.
    ASSERT_TRUE(row->SetString(0, "first"));
    EXPECT_EQ(Text(3), "first");
    ASSERT_TRUE(row->GetVariant(3, v));
    EXPECT_EQ(v.value_field_id, 1);
    EXPECT_EQ(v.string_value, "first");
}

TEST_F(CalculatorsTest, AVariantPathThroughADirectoryReadsTheDirectoryRow) {
    Use(VariantTable());
    Directory(55, "из справочника", 0);
    ASSERT_TRUE(row->SetDouble(2, 55));
    EXPECT_EQ(Text(3), "из справочника");
    kiv::TVariantFieldValue v;
    ASSERT_TRUE(row->GetVariant(3, v));
    // The field named is the link column of the row itself, 6, and not field 2 of the directory
    // that the text was read from.
    EXPECT_EQ(v.value_field_id, 6);
    // No path with a value: NULL, and the row stays loaded.
    ASSERT_TRUE(row->SetNull(2));
    EXPECT_EQ(Text(3), "<null>");
    EXPECT_EQ(row->LoadState(), 2);
}

TEST_F(CalculatorsTest, AMissingDirectoryMetadataIsReportedOnceAsAWarning) {
    // Set before the first read, because the resolver takes its copy when it is made.
    missingTable = 301;
    Use(VariantTable());
    kivtest::LogCapture log;
    ASSERT_TRUE(row->SetInt(1, 1));
    // The second path gives the value, yet the broken third path is reported all the same: a bad
    // setting shows up even when its path is not the one that wins.
    EXPECT_EQ(Text(3), "1");
    ASSERT_TRUE(row->SetInt(1, 2));
    EXPECT_EQ(Text(3), "2");
    const auto lines = log.Lines();
    // Two computations, for 1 and for 2, leave one line. In its text the index 2 is the third path
    // counted from zero, and the key 7 is that path's key.
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_EQ(lines[0].level, adt::kLogWarn);
    EXPECT_EQ(lines[0].text,
              "Не найдены метаданные таблицы [301] в настройке вариантного поля \"Значение\" \n(id поля: 11, имя "
              "поля: VALUE, индекс исходного значения: 2, ключ исходного значения: 7, uid: 5, tableID: 0)");
    ASSERT_EQ(source.inspected.size(), 1u);
    EXPECT_EQ(source.inspected[0].first, 301);
    EXPECT_EQ(source.inspected[0].second, lines[0].text);
}

// Column 1 has no value of its own: it is computed as field 2 of the row in table 301 that column
// 0 links to.
TableSpec LookupTable() {
    return TableSpec{
        .fields = {FieldSpec{.id = 6, .type = 6, .referenceTable = 301},
                   FieldSpec{.id = 7, .type = 3, .calcKind = 1, .paths = {{.field_id = 6, .path = {{301, 2}}}}}}};
}

TEST_F(CalculatorsTest, AMultiLookupCopiesTheDirectoryValueOnceTheRowIsLoaded) {
    Use(LookupTable());
    // Asks 1 and 2 return the row in state 1 and LoadEnded answers false, so a single read of the
    // column has to keep asking; the third ask turns the state to 2 and the text is copied.
    Directory(55, "loaded at the third ask", 3);
    ASSERT_TRUE(row->SetDouble(0, 55));
    EXPECT_EQ(Text(1), "loaded at the third ask");
    EXPECT_EQ(resolvers.at(0)->asks, 3);
}

TEST_F(CalculatorsTest, AMultiLookupOverARowTheServerDoesNotHaveEndsWithNull) {
    Use(LookupTable());
    // The state never gets to 2, so only LoadEnded can end the wait. It answers true after the
    // first ask, and the column becomes NULL while the row itself stays loaded.
    Directory(56, "never", 1000000, true);
    ASSERT_TRUE(row->SetDouble(0, 56));
    EXPECT_EQ(Text(1), "<null>");
    EXPECT_EQ(row->LoadState(), 2);
    EXPECT_EQ(resolvers.at(0)->asks, 1);
    // An empty link resolves nothing.
    ASSERT_TRUE(row->SetNull(0));
    EXPECT_EQ(Text(1), "<null>");
}

// The calculators are called directly here, without a read of the column. For a row in state 1 the
// result is that state and nothing is computed.
TEST_F(CalculatorsTest, ARowNotLoadedAnswersItsStateAndTheBaseLeavesNull) {
    Use(LookupTable(), 1);
    MultiLookupCalculator lookup(source, 1, *metadata);
    EXPECT_EQ(lookup.Calculate(1, *row.Get()), 1);
    VariantCalculator variant(source, 1, *metadata);
    EXPECT_EQ(variant.Calculate(1, *row.Get()), 1);
    row->Store().state = 2;
    RowColumnValueCalculator base(1);
    EXPECT_EQ(base.Calculate(1, *row.Get()), 0);
    EXPECT_FALSE(row->Store().HasValue(1));
    // Column 0 is a plain link without a calculation, so it gets no calculator.
    EXPECT_EQ(MakeColumnCalculator(source, 0, *metadata), nullptr);
}

}  // namespace
}  // namespace kivnet
