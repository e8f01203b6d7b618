#include "rtl/script/ServerSideJSReflectors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingConsumer.h"

namespace kiv {
namespace {

using testing::GoldenListing;
using testing::NewRecorder;
using testing::OtherReferences;
using testing::ProviderName;
using testing::TConsumerFailure;
using testing::TRecordingConsumer;

using TReflection = void (*)(IReflectionConsumer*);
using TReflectorFn = ComPtr<IReflectionProvider> (*)();

void DefaultColors(IReflectionConsumer* consumer) { ColorsLibraryReflection(consumer); }

struct TCatalogueRow {
    const char* golden;
    TReflectorFn reflector;
    TReflection reflection;
    const char* providerName;
};

const TCatalogueRow kCatalogue[] = {
    {"decimal", DecimalReflector, DecimalReflection, "Decimal"},
    {"formats", FormatsReflector, FormatsReflection, "Formats"},
    {"fonts", FontsReflector, FontsReflection, "Fonts"},
    {"borders", BordersReflector, BordersReflection, "Borders"},
    {"aligns", AlignsReflector, AlignsReflection, "Aligns"},
    {"colors", ColorsLibraryReflector, DefaultColors, "SctiptLibrary"},
    {"strings", StringsReflector, StringsReflection, "Library"},
    {"text", TextLibraryReflector, TextLibraryReflection, "Text"},
    {"dates", DatesReflector, DatesReflection, "Library"},
    {"taggedio", TaggedIOReflector, TaggedIOReflection, "TaggedIO"},
    {"datasource", DataSourceReflector, DataSourceReflection, "Datasource"},
    {"database", DataBaseReflector, DataBaseReflection, "DataBase"},
    {"sqlstatement", SqlStatementReflector, SqlStatementReflection, "SqlStatement"},
    {"callablestatement", CallableStatementReflector, CallableStatementReflection, "CallableStatement"},
    {"datasourcefield", FieldReflector, FieldReflection, "DataSourceField"},
    {"statistics", StatisticsReflector, StatisticsReflection, "Statistics"},
    {"datatypes", DataTypesReflector, DataTypesReflection, "DataTypes"},
    {"databasetypes", DatabaseTypesLibraryReflector, DatabaseTypesLibraryReflection, "SctiptLibrary"},
};

// The objects reached as results, by the name of their provider.
const std::map<std::string, std::string> kNestedGolden = {
    {"Font", "font"},         {"Statistics", "statistics"},     {"Profiler", "profiler"},
    {"DataBase", "database"}, {"SqlStatement", "sqlstatement"}, {"CallableStatement", "callablestatement"},
};

ComPtr<TRecordingConsumer> Listed(IReflectionProvider* provider) {
    auto consumer = NewRecorder();
    provider->GetFields(consumer.Get());
    return consumer;
}

ComPtr<TRecordingConsumer> Listed(TReflection reflection) {
    auto consumer = NewRecorder();
    reflection(consumer.Get());
    return consumer;
}

// The provider and its reflection report the object's golden listing call by call, and every
// provider a member carries lists its own object's golden listing in turn.
TEST(ServerSideCatalogue, EveryObjectListsItsGoldenListing) {
    for (const TCatalogueRow& row : kCatalogue) {
        SCOPED_TRACE(row.golden);
        const std::vector<std::string> golden = GoldenListing(row.golden);
        const ComPtr<IReflectionProvider> provider = row.reflector();
        EXPECT_EQ(ProviderName(provider.Get()), row.providerName);
        const auto listed = Listed(provider.Get());
        EXPECT_EQ(listed->Lines(), golden);
        EXPECT_EQ(Listed(row.reflection)->Lines(), golden);
        EXPECT_EQ(listed->scriptTypeAsked, 0);
        for (const auto& nested : listed->providers) {
            const auto known = kNestedGolden.find(ProviderName(nested.Get()));
            ASSERT_NE(known, kNestedGolden.end()) << ProviderName(nested.Get());
            EXPECT_EQ(Listed(nested.Get())->Lines(), GoldenListing(known->second)) << known->first;
        }
    }
}

TEST(ServerSideCatalogue, DocumentsListsItsOneMember) {
    EXPECT_EQ(Listed(DocumentsReflection)->Lines(), GoldenListing("documents"));
}

// A second listing of one provider reports the same members with providers of its own.
TEST(ServerSideCatalogue, ListingTwiceMakesNewNestedProviders) {
    for (TReflectorFn reflector :
         {FontsReflector, DataSourceReflector, DataBaseReflector, SqlStatementReflector, DataTypesReflector}) {
        const ComPtr<IReflectionProvider> provider = reflector();
        SCOPED_TRACE(ProviderName(provider.Get()));
        const auto first = Listed(provider.Get());
        const auto second = Listed(provider.Get());
        EXPECT_EQ(first->calls, second->calls);
        ASSERT_FALSE(first->providers.empty());
        ASSERT_EQ(first->providers.size(), second->providers.size());
        std::set<IReflectionProvider*> distinct;
        for (size_t i = 0; i < first->providers.size(); ++i) {
            distinct.insert(first->providers[i].Get());
            distinct.insert(second->providers[i].Get());
            EXPECT_EQ(OtherReferences(first->providers[i].Get()), 0u);
            EXPECT_EQ(OtherReferences(second->providers[i].Get()), 0u);
        }
        EXPECT_EQ(distinct.size(), 2 * first->providers.size());
    }
}

// Single rows whose meaning the listings must keep, wherever they stand.
TEST(ServerSideCatalogue, RowsThatDifferFromTheirNeighbours) {
    struct TRow {
        TReflection reflection;
        size_t index;
        const char* line;
    };
    const TRow rows[] = {
        {DataSourceReflection, 0, R"(AddMethod "toString" "" "String")"},
        {DataSourceReflection, 4, R"(AddMethod "createCursor" "[Datasource parent,...]" "Cursor")"},
        {DataSourceReflection, 20, R"(AddMethod "fieldByName" "fieldName: String" "DataSourceField")"},
        {FontsReflection, 10, R"(AddMethod "createFont" "" provider "Font")"},
        {DecimalReflection, 9, R"(AddMethod "assign" "number" "Decimal")"},
        {DecimalReflection, 10, R"(AddMethod "equals" "number" "Boolean")"},
        {FormatsReflection, 7, R"(AddProperty "DATETIME_DD_MM_YYYY_HH_MM" "Number")"},
        {FormatsReflection, 11, R"(AddProperty "DATETIME_DD_MM_YYYY_HH_MM_SS" "Number")"},
        {TaggedIOReflection, 0, R"(AddMethod "createReader" "binaryObject: Object" "TaggedReader")"},
        {TaggedIOReflection, 2, R"(AddMethod "deserialize" "binaryObject: BinaryObject" "jsObject")"},
        {TextLibraryReflection, 8, R"(  property "DOCUMENT_BINARY" "" "number")"},
        {DatesReflection, 26, R"(AddMethod "time" "hour, min, sec, msec: Number|no parameters" "Date")"},
        {DatesReflection, 27, R"(AddMethod "date" "year, month, day: Number|no parameters" "Date")"},
        {StringsReflection, 6, R"(AddMethod "format" "format: String, ..." "String")"},
        {DatesReflection, 37, R"(AddMethod "format" "pattern: String; date: Date" "String")"},
        {SqlStatementReflection, 1, R"(AddMethod "setDateValue" "index: Number, value: Number" "void")"},
        {CallableStatementReflection, 1, R"(AddMethod "setDate" "index: Number, value: DateTime" "void")"},
    };
    for (const TRow& row : rows) {
        const auto lines = Listed(row.reflection)->Lines();
        ASSERT_LT(row.index, lines.size()) << row.line;
        EXPECT_EQ(lines[row.index], row.line);
    }
}

// The call of the profiler object itself is its first member, reported with an empty name.
TEST(ServerSideCatalogue, ProfilerReportsItsUnnamedCallFirst) {
    const auto dataTypes = Listed(DataTypesReflection);
    ASSERT_EQ(dataTypes->providers.size(), 1u);
    const auto profiler = Listed(dataTypes->providers[0].Get());
    ASSERT_FALSE(profiler->calls.empty());
    EXPECT_EQ(profiler->calls.front(), R"(AddMethod "" "object: Object" "Object")");
    EXPECT_EQ(profiler->calls.back(), R"(AddProperty "profile" "Map")");
}

// The constant tables go out whole in one call each: a consumer that reads up to the last index
// reads every entry and no more.
TEST(ServerSideCatalogue, ConstantTablesGoOutInOneCallWithTheirLastIndex) {
    struct TBulkCount : TRecordingConsumer {
        std::vector<std::pair<int32_t, std::string>> bulks;  // last index, name of the last entry
        void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override {
            bulks.emplace_back(lastIndex, Fields[lastIndex].Name);
        }
    };
    const struct {
        TReflection reflection;
        int32_t lastIndex;
        const char* lastName;
    } rows[] = {{TaggedIOReflection, 15, "TAG_DATAMODEL_REF"}, {TextLibraryReflection, 10, "DOCUMENT_ODP"}};
    for (const auto& row : rows) {
        ComPtr<TBulkCount> consumer(new TBulkCount);
        row.reflection(consumer.Get());
        ASSERT_EQ(consumer->bulks.size(), 1u);
        EXPECT_EQ(consumer->bulks[0].first, row.lastIndex);
        EXPECT_EQ(consumer->bulks[0].second, row.lastName);
    }
    // Nothing else of this half of the catalogue is a constant table.
    for (TReflection reflection : {FormatsReflection, DataTypesReflection, DatabaseTypesLibraryReflection,
                                   AlignsReflection, BordersReflection, FontsReflection, DefaultColors}) {
        ComPtr<TBulkCount> consumer(new TBulkCount);
        reflection(consumer.Get());
        EXPECT_TRUE(consumer->bulks.empty());
    }
}

// A walk from "Strings" never reaches the members of "Dates", though both are named "Library".
TEST(ServerSideCatalogue, StringsAndDatesShareANameOnly) {
    const ComPtr<IReflectionProvider> strings = StringsReflector();
    const ComPtr<IReflectionProvider> dates = DatesReflector();
    EXPECT_EQ(ProviderName(strings.Get()), ProviderName(dates.Get()));
    EXPECT_NE(Listed(strings.Get())->calls, Listed(dates.Get())->calls);
}

// A colour table that tests lay out.
class TFixedColors final : public TColorTableView {
public:
    explicit TFixedColors(std::vector<TColorEntry> entries) : FEntries(std::move(entries)) {}
    int Count() const override { return static_cast<int>(FEntries.size()); }
    TColorEntry Entry(int index) const override { return FEntries.at(static_cast<size_t>(index)); }

private:
    std::vector<TColorEntry> FEntries;
};

TEST(ServerSideCatalogue, ColourPropertiesAreTheServerFlaggedEntriesBeforeTheMethods) {
    const std::vector<std::string> colors = GoldenListing("colors");
    const std::vector<std::string> methods(colors.end() - 4, colors.end());
    const struct {
        const char* what;
        std::vector<TColorEntry> table;
        std::vector<std::string> properties;
    } rows[] = {
        {"empty table", {}, {}},
        {"nothing for the server", {{0x000000, "Black", true, false}, {clWhite, "White", true, false}}, {}},
        {"an unflagged entry among flagged ones",
         {{0x0000FF, "Red", true, true}, {0x000000, "Black", true, false}, {clWhite, "White", false, true}},
         {R"(AddProperty "Red" "Color")", R"(AddProperty "White" "Color")"}},
        {"table order, not name order",
         {{clWhite, "White", true, true}, {0x000000, "Black", true, true}},
         {R"(AddProperty "White" "Color")", R"(AddProperty "Black" "Color")"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const TFixedColors table(row.table);
        auto consumer = NewRecorder();
        ColorsLibraryReflection(consumer.Get(), table);
        std::vector<std::string> expected = row.properties;
        expected.insert(expected.end(), methods.begin(), methods.end());
        EXPECT_EQ(consumer->calls, expected);
    }
}

// "Parameters": "count", then one property per name in the order given, each with a provider of
// its own named as the parameter and listing the parameter object.
TEST(ServerSideCatalogue, ParametersListCountThenEveryNameGiven) {
    const struct {
        const char* what;
        std::vector<std::string> names;
    } rows[] = {
        {"no names", {}},
        {"order kept", {"zeta", "alpha", "Параметр"}},
        {"repeats kept", {"a", "a"}},
        {"a parameter named count", {"count"}},
        {"an empty name", {""}},
    };
    const std::vector<std::string> parameter = GoldenListing("parameter");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ComPtr<IReflectionProvider> provider =
            ParametersReflector([&row](std::vector<std::string>& names) { names = row.names; });
        EXPECT_EQ(ProviderName(provider.Get()), "Parameters");
        const auto consumer = Listed(provider.Get());
        std::vector<std::string> expected = {R"(AddProperty "count" "Number")"};
        for (const std::string& name : row.names)
            expected.push_back("AddProperty " + testing::Quoted(name) + " provider " + testing::Quoted(name));
        EXPECT_EQ(consumer->calls, expected);
        ASSERT_EQ(consumer->providers.size(), row.names.size());
        std::set<IReflectionProvider*> distinct;
        for (const auto& each : consumer->providers) {
            distinct.insert(each.Get());
            EXPECT_EQ(OtherReferences(each.Get()), 0u);
            EXPECT_EQ(Listed(each.Get())->Lines(), parameter);
        }
        EXPECT_EQ(distinct.size(), row.names.size());
    }
}

TEST(ServerSideCatalogue, ParametersAskForTheNamesOnEveryListing) {
    std::vector<std::string> current = {"first"};
    int asked = 0;
    const ComPtr<IReflectionProvider> provider = ParametersReflector([&](std::vector<std::string>& names) {
        ++asked;
        names = current;
    });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Listed(provider.Get())->calls.size(), 2u);
    current = {"first", "second", "third"};
    EXPECT_EQ(Listed(provider.Get())->calls.size(), 4u);
    EXPECT_EQ(asked, 2);
}

TEST(ServerSideCatalogue, ParametersWithoutANamesProcedureListCountOnly) {
    const ComPtr<IReflectionProvider> provider = ParametersReflector(nullptr);
    EXPECT_EQ(Listed(provider.Get())->calls, std::vector<std::string>{R"(AddProperty "count" "Number")"});
}

// The names procedure, and what it holds, lives as long as the provider.
TEST(ServerSideCatalogue, ParametersKeepTheNamesProcedureWhileTheProviderLives) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    ComPtr<IReflectionProvider> provider =
        ParametersReflector([held](std::vector<std::string>& names) { names.push_back(std::to_string(*held)); });
    held.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(Listed(provider.Get())->calls.back(), R"(AddProperty "0" provider "0")");
    provider = nullptr;
    EXPECT_TRUE(watch.expired());
}

// A consumer that raises ends the listing at that member: nothing after it is reported, every
// provider the listing made is released, and the failure reaches the caller of GetFields.
TEST(ServerSideCatalogue, ConsumerFailureEndsTheListingAtThatMember) {
    const auto parameters = [] {
        return ParametersReflector([](std::vector<std::string>& names) { names = {"a", "b", "c"}; });
    };
    const struct {
        const char* what;
        ComPtr<IReflectionProvider> provider;
        int raiseAt;
    } rows[] = {
        {"Datasource, 5th member", DataSourceReflector(), 5},
        {"Datasource, the database property", DataSourceReflector(), 33},
        {"Fonts, createFont", FontsReflector(), 11},
        {"Fonts, the second statistics", FontsReflector(), 13},
        {"DataTypes, the profiler", DataTypesReflector(), 18},
        {"TaggedIO, the tag table", TaggedIOReflector(), 4},
        {"Parameters, count", parameters(), 1},
        {"Parameters, second name", parameters(), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> whole = Listed(row.provider.Get())->calls;
        ASSERT_GE(whole.size(), static_cast<size_t>(row.raiseAt));
        auto consumer = NewRecorder(row.raiseAt);
        try {
            row.provider->GetFields(consumer.Get());
            ADD_FAILURE() << "no failure";
        } catch (const TConsumerFailure& failure) {
            EXPECT_EQ(failure.call, row.raiseAt);
        }
        EXPECT_EQ(consumer->calls, std::vector<std::string>(whole.begin(), whole.begin() + row.raiseAt - 1));
        for (const auto& provider : consumer->providers) EXPECT_EQ(OtherReferences(provider.Get()), 0u);
    }
}

// A names procedure that raises, having added names or not, reports nothing.
TEST(ServerSideCatalogue, FailingNamesProcedureReportsNothing) {
    for (bool addsFirst : {false, true}) {
        SCOPED_TRACE(addsFirst);
        const ComPtr<IReflectionProvider> provider = ParametersReflector([addsFirst](std::vector<std::string>& names) {
            if (addsFirst) names.push_back("early");
            throw std::invalid_argument("names unavailable");
        });
        auto consumer = NewRecorder();
        EXPECT_THROW(provider->GetFields(consumer.Get()), std::invalid_argument);
        EXPECT_TRUE(consumer->calls.empty());
        EXPECT_TRUE(consumer->providers.empty());
    }
}

// Providers listed from several threads at once report what one thread alone reports.
TEST(ServerSideCatalogue, ListingsFromSeveralThreadsAgree) {
    const std::vector<TCatalogueRow> rows(std::begin(kCatalogue), std::end(kCatalogue));
    std::vector<std::vector<std::string>> golden;
    for (const TCatalogueRow& row : rows) golden.push_back(GoldenListing(row.golden));
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    const ComPtr<IReflectionProvider> provider = rows[i].reflector();
                    if (Listed(provider.Get())->Lines() != golden[i]) ++mismatches[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace kiv
