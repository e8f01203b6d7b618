// The data providers over stand-ins: the table ids a node's content names, what the design-time
// provider answers, the run-time provider's own rowset provider and its errors, the input
// parameters of a list, the rowsets a load takes, the data-source path, the failure's texts and
// the references the keeper holds for the module.
#include "modules/buildup/calc/bp_data_provider.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../rtl/tools/CountedDouble.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/NullDatamodelOperations.h"
#include "../../../support/NullRowsetOperations.h"
#include "../SettingsDoubles.h"
#include "../StoredBytes.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in buildup next to
// TBuildupTableIds. Moved into the unnamed namespace below, it would no longer be found when a
// comparison of ids fails.
void PrintTo(const TBuildupTableIds& i, std::ostream* out) {
    *out << i.buildup_data_id << " " << i.repair_detaile_id << " " << i.stop_detaile_id << " " << i.ni_detail_id << " "
         << i.ni_repair_id << " " << i.ni_reserv_id;
}

namespace {

using test::Bytes;
using test::Cat;
using test::Item;
using test::NodeRef;

constexpr double kNode = 950;

// A marked table id as the node's content holds it.
Bytes Marked(uint8_t marker, double table) { return Cat({Item(marker), NodeRef(table)}); }

// Positional shorthand: the six places match the markers 116, 117, 118, 122, 123 and 124 in that
// order. Ids(11, 0, 0, 0, 15, 0) therefore reads as "116 gave 11, 123 gave 15, the rest are zero".
TBuildupTableIds Ids(double a, double b, double c, double d, double e, double f) { return {a, b, c, d, e, f}; }

// The design-time provider made as the module makes it, over a world whose storage holds the node.
struct DesignWorld {
    // The declaration order matters: members are destroyed in reverse, so the provider's reference
    // goes first, then the keeper, and last the world whose kernel the provider was made with.
    test::SettingsWorld world;
    TBuildupProviderKeeper keeper;
    kiv::ComPtr<kiv::IDesignDataProvider> provider;
    DesignWorld() {
        void* out = nullptr;
        EXPECT_TRUE(keeper.Create(kiv::IDesignDataProvider::IID, world.kernel.Get(), &out));
        // Attach takes over the reference that Create hands out. The plain ComPtr constructor
        // would add one more, and the object would then outlive the test. The cast from void* must
        // name the interface that was asked for by IID.
        provider = kiv::ComPtr<kiv::IDesignDataProvider>::Attach(static_cast<kiv::IDesignDataProvider*>(out));
    }
    // Reaches the concrete class behind the interface so that tests can preset and read its
    // fields. The downcast is unchecked and rests on Create making a TBuildupDataProvider for
    // IDesignDataProvider.
    TBuildupDataProvider& Object() { return *static_cast<TBuildupDataProvider*>(provider->GetObject()); }
};

// A table id counts only when it directly follows a known marker. In the first case NodeRef(77)
// comes after item 16, so 77 lands nowhere, while NodeRef(11) after marker 116 becomes the first
// id.
TEST(BuildupDataProvider, ReadsTheSixTablesAfterTheirMarkersAndKeepsTheOthers) {
    const TBuildupTableIds before = Ids(1, 2, 3, 4, 5, 6);
    const struct {
        const char* what;
        Bytes content;
        TBuildupTableIds ids;
    } cases[] = {
        {"all six, other items between",
         Cat({Item(16), NodeRef(77), Marked(116, 11), Item(202, {1, 2}), Marked(117, 12), Marked(118, 13),
              Marked(122, 14), Marked(123, 15), Marked(124, 16), Item(153)}),
         Ids(11, 12, 13, 14, 15, 16)},
        {"some: the others keep theirs", Cat({Marked(118, 23), Marked(124, 0)}), Ids(1, 2, 23, 4, 5, 0)},
        {"none", Cat({Item(151, test::F64(99)), Item(119)}), before},
        {"the last of a repeated marker", Cat({Marked(116, 31), Marked(116, 32)}), Ids(32, 2, 3, 4, 5, 6)},
    };
    // Each case gets its own world and provider, so ids read in one case cannot leak into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesignWorld w;
        w.world.storage->contents[kNode] = c.content;
        // The preset 1 to 6 makes untouched fields visible. With markers 118 and 124 stored as 23
        // and 0 the result is 1, 2, 23, 4, 5, 0: a stored zero replaces the 6, it does not mean
        // "absent".
        w.Object().ids = before;
        kiv::ComPtr<kiv::IError> error;
        // Setting the node id is also what loads the ids: the call reads the node's content
        // through the kernel's storage and returns true even when the content names no table at
        // all.
        EXPECT_TRUE(w.provider->SetMetatreeNodeID({kNode}, error.Put()));
        EXPECT_FALSE(error);
        EXPECT_EQ(w.Object().ids, c.ids);
        EXPECT_EQ(w.provider->GetMetatreeNodeID().value, kNode);
        EXPECT_EQ(w.provider->GetDatasourceMetatreeID(), c.ids.buildup_data_id);
        // The main table is answered as the data source and is therefore not among the depended
        // ids. The other five come back in a fixed order, and callers must expect zeros for tables
        // that were not chosen.
        const kiv::TDesignMetatreeNodeIDDynArray depended = w.provider->GetDependedMetatreeIDs();
        std::vector<double> values;
        // Unwrapped into plain doubles so that the whole list, its length and order included, is
        // compared at once.
        for (const kiv::TDesignMetatreeNodeID& id : depended) values.push_back(id.value);
        EXPECT_EQ(values, (std::vector<double>{c.ids.repair_detaile_id, c.ids.stop_detaile_id, c.ids.ni_detail_id,
                                               c.ids.ni_repair_id, c.ids.ni_reserv_id}))
            << "always five, zeros included";
    }
}

// Loading is all or nothing: whichever step fails, the provider keeps both its old ids and its old
// node id. A missing storage is the one failure here that returns false without an error object.
TEST(BuildupDataProvider, ANodeThatCannotBeReadChangesNothing) {
    const struct {
        const char* what;
        // Each flag takes one piece away: the session's storage, the provider's kernel, or the
        // node's entry in the storage. With known false, the storage itself answers with an error,
        // which has to reach the caller.
        bool storage, kernel, known;
        Bytes content;
        // A fragment to look for, not the full text, because the messages about the tag and the
        // kernel are longer than the word checked.
        std::string error;  // empty: none
    } cases[] = {
        {"no node storage", false, true, true, Marked(116, 11), ""},
        {"the storage's error", true, true, false, {}, "Узел не найден"},
        {"a marker without its id", true, true, true, Cat({Item(116), Item(20, test::I32(1))}), "tag"},
        {"no kernel", true, false, true, Marked(116, 11), "kernel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesignWorld w;
        if (!c.storage) w.world.session->storage = nullptr;
        // The kernel is taken from the provider, not from the world, since the provider was made
        // with it and would otherwise keep its own reference.
        if (!c.kernel) w.Object().kernel = nullptr;
        if (c.known) w.world.storage->contents[kNode] = c.content;
        w.Object().ids = Ids(1, 2, 3, 4, 5, 6);
        // A value different from kNode, so the check below can tell a kept node id from one that
        // was set before the failure.
        w.Object().meta_node_id = 7;
        kiv::ComPtr<kiv::IError> error;
        EXPECT_FALSE(w.provider->SetMetatreeNodeID({kNode}, error.Put()));
        EXPECT_EQ(w.Object().ids, Ids(1, 2, 3, 4, 5, 6));
        EXPECT_EQ(w.provider->GetMetatreeNodeID().value, 7);
        // Fatal on purpose: a case that expects a text must not go on without an error object, and
        // one that expects none must not have one.
        ASSERT_EQ(static_cast<bool>(error), !c.error.empty());
        if (error) {
            EXPECT_NE(std::string(error->GetText()).find(c.error), std::string::npos) << error->GetText();
        }
    }
}

// The run-time provider is its own rowset provider: GetRowsetProvider loads the node into the
// object and then hands out another interface of the same object.
TEST(BuildupDataProvider, TheRuntimeProviderGivesItselfForANodeItCanRead) {
    test::SettingsWorld world;
    world.storage->contents[kNode] = Cat({Marked(116, 11), Marked(123, 15)});
    TBuildupProviderKeeper keeper;
    void* out = nullptr;
    ASSERT_TRUE(keeper.Create(kiv::IRuntimeDataProvider::IID, world.kernel.Get(), &out));
    const auto runtime = kiv::ComPtr<kiv::IRuntimeDataProvider>::Attach(static_cast<kiv::IRuntimeDataProvider*>(out));
    auto& object = *static_cast<TRuntimeBuildupDataProvider*>(runtime.Get());

    kiv::ComPtr<kiv::IRowsetDataProvider> rows;
    kiv::ComPtr<kiv::IError> error;
    // The second argument, 42, is kept as auditEventId; the node id and the raw content are kept
    // beside the ids that were parsed from it.
    runtime->GetRowsetProvider(kNode, 42, rows.Put(), error.Put());
    EXPECT_FALSE(error);
    // The cast is needed for a fair comparison: with several base interfaces, the address of the
    // IRowsetDataProvider part may differ from the address of the object.
    EXPECT_EQ(rows.Get(), static_cast<kiv::IRowsetDataProvider*>(&object));
    EXPECT_EQ(object.node_id, kNode);
    EXPECT_EQ(object.auditEventId, 42);
    EXPECT_EQ(object.node_content, world.storage->contents[kNode]);
    // A new provider starts with zeros, so markers missing from the content leave 0 in their
    // fields.
    EXPECT_EQ(object.ids, Ids(11, 0, 0, 0, 15, 0));

    // The holders are reused from the successful call, so an empty rows shows that a failed
    // request leaves no provider behind.
    runtime->GetRowsetProvider(kNode + 1, 0, rows.Put(), error.Put());
    EXPECT_FALSE(rows) << "an unknown node";
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetText(), "Узел не найден");
    // Without a storage there is neither a provider nor an error, so a caller has to test the
    // provider it receives; an empty error does not mean success.
    world.session->storage = nullptr;
    runtime->GetRowsetProvider(kNode, 0, rows.Put(), error.Put());
    EXPECT_FALSE(rows) << "no node storage";
    EXPECT_FALSE(error);
}

// With two errors the accepted indexes are 0 and 1. The neighbours -1 and 2 must give a null error
// and must not read past the list.
TEST(BuildupDataProvider, AnErrorOutsideTheListIsNone) {
    kiv::ComPtr<TRuntimeBuildupDataProvider> held(new TRuntimeBuildupDataProvider);
    TRuntimeBuildupDataProvider& provider = *held;
    // The list is filled directly, since a failing calculation is not needed to test the lookup.
    provider.errors.emplace_back(new TBuildupDataProviderError("Первая"));
    provider.errors.emplace_back(new TBuildupDataProviderError("Вторая"));
    EXPECT_EQ(provider.DataProviderErrorCount(), 2);
    for (const auto& [index, text] :
         std::vector<std::pair<int32_t, const char*>>{{-1, nullptr}, {0, "Первая"}, {1, "Вторая"}, {2, nullptr}}) {
        SCOPED_TRACE(index);
        kiv::ComPtr<kiv::IError> error;
        provider.GetDataProviderError(index, error.Put());
        ASSERT_EQ(static_cast<bool>(error), text != nullptr);
        if (!error) continue;
        EXPECT_STREQ(error->GetText(), text);
        // The remaining texts are empty strings, not null pointers; EXPECT_STREQ tells the two
        // apart.
        EXPECT_STREQ(error->GetMessage(), "");
        EXPECT_STREQ(error->GetExtraText(), "");
        EXPECT_STREQ(error->GetDetailing(), "");
    }
}

// A parameter list of the entries given; a reading error where told.
class ParamListDouble : public kiv::test::CountedDouble<kiv::IParamListReader> {
public:
    // The defaults let an entry stop after its values. The trailing flags are positional: in {83,
    // 7, {Flag(0)}, false, false, true} the last one is valueFails, and with one flag fewer it
    // would be infoFails.
    struct Entry {
        int32_t id, type;
        std::vector<kiv::TParamValue> values;
        bool ignored = false;
        bool infoFails = false, valueFails = false;
    };
    std::vector<Entry> entries;

    int32_t GetCount() noexcept override { return static_cast<int32_t>(entries.size()); }
    // The parameter's type and value count come from here, before any value is read. The index
    // must be in range: at() throws otherwise, and an exception leaving a noexcept method ends the
    // program.
    void GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept override {
        const Entry& e = entries.at(static_cast<size_t>(index));
        *error = nullptr;
        // Leaves info as the caller passed it, so a reader that ignored the error would work with
        // stale data.
        if (e.infoFails) return test::SetError(error, "нет описания");
        info.param_id = e.id;
        info.data_type = e.type;
        info.ignored = e.ignored;
        info.value_count = static_cast<int32_t>(e.values.size());
    }
    void GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                       kiv::IError** error) noexcept override {
        const Entry& e = entries.at(static_cast<size_t>(index));
        *error = nullptr;
        value = {};
        if (e.valueFails) return test::SetError(error, "нет значения");
        // A value index past the stored ones answers with a null value and no error.
        if (valueIndex < static_cast<int32_t>(e.values.size()))
            value = e.values[static_cast<size_t>(valueIndex)];
        else
            value.is_null = true;
    }
    // The lookups by id fill in nothing; the tests depend on the list being walked by index, which
    // is also what makes its order matter.
    void GetParamInfoById(int32_t, kiv::TParamInfo&, kiv::IError** error) noexcept override { *error = nullptr; }
    void GetParamValueById(int32_t, int32_t, kiv::TParamValue&, kiv::IError** error) noexcept override {
        *error = nullptr;
    }
    int32_t FindParam(const std::string&) noexcept override { return 0; }
};

// Type 4 carries its value in as_double, type 7 below in as_integer. The entry's own type is
// stated separately, so a test can declare a type that does not fit the parameter.
kiv::TParamValue Date(double d) {
    kiv::TParamValue v;
    v.data_type = 4;
    v.as_double = d;
    return v;
}
kiv::TParamValue Flag(int32_t i) {
    kiv::TParamValue v;
    v.data_type = 7;
    v.as_integer = i;
    return v;
}
// Only is_null is set; the type is told by the entry that holds this value.
kiv::TParamValue Null() {
    kiv::TParamValue v;
    v.is_null = true;
    return v;
}

// Numbers 82 and 96 both set the end date: 82 as given, 96 as the day after the end. A non-null 82
// wins whichever comes first, so 96 is applied only while no end from 82 has been seen.
TEST(BuildupDataProvider, InputParametersApplyByNumberInListOrder) {
    using Entry = ParamListDouble::Entry;
    // Non-default dates and two totals already on, so that both an unwanted change and a switch to
    // "off" show up.
    TBldupPropertyRec start;
    start.StartDate = 100;
    start.EndDate = 200;
    start.bYears = true;
    start.bMonths = true;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        TBldupPropertyRec expected;
    };
    // Builds an expected result from start plus one change. IsDaylightSavingTime is on in these
    // results because reading any list turns it on, unless parameter 101 says otherwise.
    const auto with = [&](auto change) {
        TBldupPropertyRec p = start;
        p.IsDaylightSavingTime = true;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"96 then 82: the end of 82", {{96, 4, {Date(300)}}, {82, 4, {Date(250)}}}, with([](TBldupPropertyRec& p) {
             p.EndDate = 250;
         })},
        {"82 then 96: 96 is ignored", {{82, 4, {Date(250)}}, {96, 4, {Date(300)}}}, with([](TBldupPropertyRec& p) {
             p.EndDate = 250;
         })},
        {"96 alone: the day before", {{96, 4, {Date(300)}}}, with([](TBldupPropertyRec& p) { p.EndDate = 299; })},
        {"82 null: 96 still counts", {{82, 4, {Null()}}, {96, 4, {Date(300)}}}, with([](TBldupPropertyRec& p) {
             // The null 82 does not count as an end date, so 96 still applies: 300 - 1 = 299.
             p.EndDate = 299;
         })},
        {"the start", {{81, 4, {Date(120)}}}, with([](TBldupPropertyRec& p) { p.StartDate = 120; })},
        {"a null start changes nothing", {{81, 4, {Null()}}}, with([](TBldupPropertyRec&) {})},
        {"flags on and off, a null one off",
         {{83, 7, {Null()}},
          {84, 7, {Flag(1)}},
          {85, 7, {Flag(0)}},
          {86, 7, {Flag(2)}},
          {87, 7, {Flag(1)}},
          {88, 7, {Flag(1)}},
          {89, 7, {Flag(1)}},
          {97, 7, {Flag(1)}},
          {98, 7, {Flag(1)}},
          {99, 7, {Flag(1)}},
          {100, 7, {Flag(1)}},
          {101, 7, {Flag(0)}}},
         [&] {
             // Built without the helper above, because here 101 is stored as 0 and daylight saving
             // must stay off.
             TBldupPropertyRec p = start;
             // The entries that are null or 0 (83, 85 and 101) leave their flags off, including
             // the two that start had on. The value 2 of entry 86 shows that a non-zero number
             // counts as on.
             p.bYears = p.bMonths = false;
             p.bQuarters = p.bDecades = p.bDays = p.bLastRepairs = p.bOperationStart = true;
             p.DontShowWhole = p.DayBeginning = p.IsTimeEndDate = p.IsIncludeTimeEndDate = true;
             return p;
         }()},
        {"skipped: ignored, several values, no value, failing reads, other types and numbers",
         {{81, 4, {Date(1)}, true},
          {82, 4, {Date(2), Date(3)}},
          {84, 7, {}},
          {85, 7, {Flag(0)}, false, true},
          {83, 7, {Flag(0)}, false, false, true},
          {86, 4, {Date(1)}},
          {82, 7, {Flag(1)}},
          {90, 7, {Flag(1)}}},
         with([](TBldupPropertyRec&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::ComPtr<TRuntimeBuildupDataProvider> held(new TRuntimeBuildupDataProvider);
        TRuntimeBuildupDataProvider& provider = *held;
        provider.parameters = start;
        kiv::ComPtr<ParamListDouble> list(new ParamListDouble);
        list->entries = c.entries;
        provider.ReadInputParameters(list.Get());
        const TBldupPropertyRec& got = provider.parameters;
        const TBldupPropertyRec& e = c.expected;
        EXPECT_EQ(got.StartDate, e.StartDate);
        EXPECT_EQ(got.EndDate, e.EndDate);
        // The twelve flags are compared as one vector. Both sides must list them in the same
        // order, and the index in a failure message leads back to the field.
        EXPECT_EQ((std::vector<bool>{got.bYears, got.bQuarters, got.bMonths, got.bDecades, got.bDays, got.bLastRepairs,
                                     got.bOperationStart, got.DontShowWhole, got.DayBeginning, got.IsTimeEndDate,
                                     got.IsIncludeTimeEndDate, got.IsDaylightSavingTime}),
                  (std::vector<bool>{e.bYears, e.bQuarters, e.bMonths, e.bDecades, e.bDays, e.bLastRepairs,
                                     e.bOperationStart, e.DontShowWhole, e.DayBeginning, e.IsTimeEndDate,
                                     e.IsIncludeTimeEndDate, e.IsDaylightSavingTime}));
    }
    // A null list returns before anything is touched, so unlike an empty or skipped one it does
    // not even turn daylight saving on.
    kiv::ComPtr<TRuntimeBuildupDataProvider> provider(new TRuntimeBuildupDataProvider);
    provider->parameters = start;
    provider->ReadInputParameters(nullptr);
    EXPECT_FALSE(provider->parameters.IsDaylightSavingTime) << "without a list nothing changes";
}

// A rowset of a table under a parent source, on a current row.
class RowsetDouble : public kivtest::NullRowsetOperations<kiv::test::CountedDouble<kiv::IDbRowset>> {
public:
    // The order is uid, parent uid, table id, current row id. RowsetDouble(2, 1, 800, 5) is rowset
    // 2 under rowset 1, showing table 800 with row 5 current.
    RowsetDouble(int32_t u, int32_t p, double t, double row = 0) : uid(u), parent(p), table(t), currentRow(row) {}
    int32_t uid, parent;
    double table, currentRow;
    std::vector<kiv::ComPtr<kiv::IDbRowset>> children;
    int32_t GetUID() noexcept override { return uid; }
    int32_t GetParentUID() noexcept override { return parent; }
    void GetTableID(double& id) noexcept override { id = table; }
    void GetCurrentRowInfo(TRowInfo& info) noexcept override {
        info = {};
        info.id = currentRow;
    }
    int32_t GetChildCount() noexcept override { return static_cast<int32_t>(children.size()); }
    // The reference added here belongs to the caller, which has to release it.
    void GetChild(int32_t index, kiv::IDbRowset** out) noexcept override {
        *out = children.at(static_cast<size_t>(index)).Get();
        (*out)->AddRef();
    }
};

class DatamodelDouble : public kivtest::NullDatamodelOperations<kiv::test::CountedDouble<kiv::IDatamodel>> {
public:
    std::map<int32_t, kiv::ComPtr<kiv::IDbRowset>> rowsets;
    // An unknown uid gives null and no error; a path walk has to treat that as its end.
    void GetRowset(int32_t uid, kiv::IDbRowset** out) noexcept override {
        *out = nullptr;
        if (auto it = rowsets.find(uid); it != rowsets.end()) {
            *out = it->second.Get();
            (*out)->AddRef();
        }
    }
};

// The walk begins at the parent of the given rowset, so its own table 11 is not listed. From 3 it
// goes to 2 (table 800, row 5), then to 1 (table 900, row 7), and stops at -1, the parameter
// source.
TEST(BuildupDataProvider, ThePathListsTheAncestorsNearestFirstUpToTheParameterSource) {
    kiv::ComPtr<DatamodelDouble> dm(new DatamodelDouble);
    dm->rowsets[-1] = kiv::ComPtr<kiv::IDbRowset>(new RowsetDouble(-1, 0, 0));
    dm->rowsets[1] = kiv::ComPtr<kiv::IDbRowset>(new RowsetDouble(1, -1, 900, 7));
    dm->rowsets[2] = kiv::ComPtr<kiv::IDbRowset>(new RowsetDouble(2, 1, 800, 5));
    kiv::ComPtr<RowsetDouble> results(new RowsetDouble(3, 2, 11));
    const TDataSourcePath path = DataSourcePathOf(*dm, *results);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].table_id, 800);
    EXPECT_EQ(path[0].row_id, 5);
    EXPECT_EQ(path[1].table_id, 900);
    EXPECT_EQ(path[1].row_id, 7);
    // Parent 9 is not in the datamodel, so the path is empty and the missing rowset is never used.
    kiv::ComPtr<RowsetDouble> top(new RowsetDouble(4, 9, 11));
    EXPECT_TRUE(DataSourcePathOf(*dm, *top).empty()) << "a parent the datamodel does not know";
}

TEST(BuildupDataProvider, ALoadTakesTheRowsetsOfItsTablesAndLetsThemGoAfterwards) {
    kiv::test::TempLog log;
    test::SettingsWorld world;
    world.storage->contents[kNode] = {};
    kiv::ComPtr<TRuntimeBuildupDataProvider> held(new TRuntimeBuildupDataProvider);
    TRuntimeBuildupDataProvider& provider = *held;
    // Set by hand because this provider is made with new and did not pass through the keeper.
    provider.kernel = kiv::ComPtr<kiv::IKivoraKernel>(world.kernel.Get());
    provider.node_id = kNode;
    // The stop details' table is also the reserve's: the first equal id decides.
    provider.ids = Ids(11, 12, 13, 0, 15, 13);
    // Table 11 equals the first id, so this rowset becomes the main one. Of its children, table 13
    // matches the stop details and table 99 matches nothing and is dropped.
    kiv::ComPtr<RowsetDouble> results(new RowsetDouble(3, 2, 11));
    kiv::ComPtr<RowsetDouble> stops(new RowsetDouble(5, 3, 13));
    kiv::ComPtr<RowsetDouble> other(new RowsetDouble(6, 3, 99));
    results->children = {kiv::ComPtr<kiv::IDbRowset>(stops.Get()), kiv::ComPtr<kiv::IDbRowset>(other.Get())};

    provider.AddRowset(results.Get());
    // Children are passed one by one, since AddRowset is tested here with single rowsets.
    for (const kiv::ComPtr<kiv::IDbRowset>& child : results->children) provider.AddRowset(child.Get());
    EXPECT_EQ(provider.buildup_data.Get(), results.Get());
    EXPECT_EQ(provider.stop_detaile.Get(), stops.Get());
    // Id 13 stands in two places, yet the rowset is held once, in the place compared first.
    EXPECT_FALSE(provider.ni_reserv);
    EXPECT_FALSE(provider.repair_detaile);
    EXPECT_FALSE(provider.ni_detaile) << "a table id 0 takes no rowset";

    // A load for no record: the calculation refuses, its error is listed, and the rowsets and the
    // datamodel are let go.
    kiv::ComPtr<DatamodelDouble> dm(new DatamodelDouble);
    kiv::TRowsetDataProviderParams params;
    params.datamodel = kiv::ComPtr<kiv::IDatamodel>(dm.Get());
    // This number comes back in the log line below as the record ID.
    params.parent_row_id = 1;
    // The call returns nothing, so a failed calculation shows itself only through the provider's
    // error list and the log. The rowsets must be released on this path too, or the provider would
    // keep the form's data alive.
    provider.LoadRowsetData(results.Get(), params);
    ASSERT_EQ(provider.DataProviderErrorCount(), 1);
    kiv::ComPtr<kiv::IError> error;
    provider.GetDataProviderError(0, error.Put());
    EXPECT_STREQ(error->GetText(), "Не задана группа для расчета наработки");
    EXPECT_FALSE(provider.buildup_data);
    EXPECT_FALSE(provider.stop_detaile);
    EXPECT_FALSE(provider.datamodel);
    // The test chose no totals, yet the line says [по годам], while a plain TBldupPropertyRec
    // reads [за период]: the provider turns the yearly totals on itself. The name is empty because
    // the rowset double has none.
    EXPECT_NE(kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log")
                  .find("[BUILDUP] Failed buildup calculation(record ID: 1, datasource uid: 3 name: , [по годам]) "
                        "with error: Не задана группа для расчета наработки"),
              std::string::npos);
}

// Totals are joined by commas without spaces, in a fixed order. With none chosen the text falls
// back to the whole period, and DontShowWhole adds no word of its own.
TEST(BuildupDataProvider, TheFailureLineNamesTheTotalsAndStaysOneLine) {
    const struct {
        TBldupPropertyRec params;
        const char* text;
    } totals[] = {
        {{}, "[за период]"},
        {{.bYears = true}, "[по годам]"},
        {{.bYears = true,
          .bQuarters = true,
          .bMonths = true,
          .bDecades = true,
          .bDays = true,
          .bLastRepairs = true,
          .bOperationStart = true},
         "[по годам,по кварталам,по месяцам,по декадам,по дням,от последних ремонтов,от начала эксплуатации]"},
        {{.bMonths = true, .bOperationStart = true, .DontShowWhole = true}, "[по месяцам,от начала эксплуатации]"},
    };
    for (const auto& t : totals) EXPECT_EQ(ChosenTotalsText(t.params), t.text);
    // Every line-break character becomes one space, so "\r\n" turns into two and the length stays
    // the same.
    EXPECT_EQ(LogLineText("a\r\nb\nc\rd"), "a  b c d");

    kiv::test::TempLog log;
    // The name is handed over in CP1251 with a line break inside. The expected line holds it as
    // readable text with two spaces, so both the conversion and the flattening are checked.
    const std::string identification = kiv::stringToCP1251("Расчет\r\nнаработки");
    LogFailedCalculation(12.5, 3, identification, {.bYears = true}, BuildupError("Нет\nданных"));
    const std::string text = kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log");
    const std::string line =
        "INFO  [BUILDUP] Failed buildup calculation(record ID: 12.5, datasource uid: 3 name: Расчет  наработки, "
        "[по годам]) with error: Нет данных";
    // The position is kept because the character right after the match is checked next: an error
    // text with a line break left in it would not match at all.
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_TRUE(text[at + line.size()] == '\r' || text[at + line.size()] == '\n') << "the line ends there";
    EXPECT_NE(text.find("ERROR"), std::string::npos) << "the exception follows";
}

// The keeper has one reference of its own to each provider, apart from the one given to the
// caller. A provider therefore lives until both sides have let go, in either order.
TEST(BuildupDataProvider, TheKeeperHoldsEachProviderUntilItGivesThemBack) {
    test::SettingsWorld world;
    TBuildupProviderKeeper keeper;
    void* out = nullptr;
    // A refused interface must also clear the out pointer and must not be counted: the count below
    // is 3 after three successful requests.
    EXPECT_FALSE(keeper.Create(kiv::IModule::IID, world.kernel.Get(), &out));
    EXPECT_EQ(out, nullptr);

    ASSERT_TRUE(keeper.Create(kiv::IDesignDataProvider::IID, world.kernel.Get(), &out));
    auto* design = static_cast<kiv::IDesignDataProvider*>(out);
    // A bare pointer that adds no reference; the count of 1 further down is the keeper's alone.
    kiv::TInterfacedObject* object = design->GetObject();
    ASSERT_TRUE(keeper.Create(kiv::IRuntimeDataProvider::IID, world.kernel.Get(), &out));
    auto* runtime = static_cast<kiv::IRuntimeDataProvider*>(out);
    void* second = nullptr;
    ASSERT_TRUE(keeper.Create(kiv::IRuntimeDataProvider::IID, world.kernel.Get(), &second));
    EXPECT_NE(second, out) << "each request a new provider";
    EXPECT_EQ(keeper.Count(), 3u);

    // Returns the callers' references for two of the three providers. The third, runtime, is held
    // on purpose until after the keeper has let go.
    design->Release();
    static_cast<kiv::IRuntimeDataProvider*>(second)->Release();
    EXPECT_TRUE(kiv::IsLiveObject(object)) << "the object GetObject named outlives its interface";
    EXPECT_EQ(object->RefCount(), 1);
    // Ends the design provider, whose last reference this was. The keeper is empty afterwards and
    // can no longer be what keeps runtime alive.
    keeper.GiveBackAll();
    EXPECT_FALSE(kiv::IsLiveObject(object));
    EXPECT_EQ(keeper.Count(), 0u);
    EXPECT_EQ(runtime->DataProviderErrorCount(), 0) << "a holder's reference keeps its provider";
    // The zero proves that the holder's reference was the last one: the keeper had neither kept
    // its own nor released it twice.
    EXPECT_EQ(runtime->Release(), 0u);
}

}  // namespace
}  // namespace buildup
