/*
 * Tests what the setters of TDataSourceBind change, when a bind is worth storing, which bytes it
 * writes and how it reads them back. A setter picks the kind of binding and tells the host;
 * Store() then writes the items that kind needs and closes with item 8, where Load() stops. After
 * loading, MapLoaded() is called twice, first to announce the stored ids and then to replace them.
 * The expected streams are put together from small item helpers, so a change in an item's order or
 * type shows as a difference in bytes.
 */
#include "rtl/core/params/DataSourceBind.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "ParamsDoubles.h"

namespace kiv {
namespace {

// The payload is the value's raw bytes, so the C++ type decides the size: 4 for an int32_t, 8 for
// a double.
TBytes Int(TBinTag tag, int32_t v) { return MakeTag(tag, &v, 4); }
TBytes Dbl(TBinTag tag, double v) { return MakeTag(tag, &v, 8); }
TBytes Empty(TBinTag tag) { return MakeTag(tag, nullptr, 0); }
TBytes Cat(std::initializer_list<TBytes> items) {
    TBytes out;
    for (const TBytes& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}

TBytes Stored(const TDataSourceBind& b) {
    return WithTaggedWriter([&](TTaggedWriter& w) { b.Store(w); });
}

void LoadInto(TDataSourceBind& b, const TBytes& bytes) {
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    b.Load(r);
}

using test::UnitorDouble;

class DataSourceBindTest : public ::testing::Test {
protected:
    void SetUp() override { host = new test::HostOwner; }
    // Runs after the test body, so binds on the test's stack are gone before the host they report
    // to.
    void TearDown() override { delete host; }
    test::HostOwner* host = nullptr;
};

TEST_F(DataSourceBindTest, SettersReportAndEmptyTheMapButTheControlParameter) {
    TDataSourceBind b(host);
    b.ParamsMap().Add(1, 1);
    b.SetSelectedControlParam(5);
    EXPECT_EQ(b.bind_kind, dsbControl);
    EXPECT_EQ(b.ParamsMap().Count(), 1);
    b.SetTable(40);
    EXPECT_EQ(b.bind_kind, dsbTable);
    EXPECT_EQ(b.search_id, 40);
    EXPECT_EQ(b.ParamsMap().Count(), 0);
    b.ParamsMap().Add(1, 1);
    b.SetSelectedRows(3, 4);
    EXPECT_EQ(b.ParamsMap().Count(), 0);
    EXPECT_EQ(b.sou_control_id, 4);
    b.SetDataSource(6);
    b.SetSearch(7);
    b.Clear();
    EXPECT_EQ(b.bind_kind, dsbNone);
    // Matches the five setters and Clear(), one report each; the direct ParamsMap().Add() calls
    // add nothing to the count.
    EXPECT_EQ(host->modified, 6);
}

struct StorableCase {
    const char* what;
    void (*set)(TDataSourceBind&);
    bool storable;
};

TEST_F(DataSourceBindTest, StorableByKind) {
    // The ids of 0 or below tried here make a bind not storable, except the control id of selected
    // rows, where 0 is fine beside source 2. A map item is enough even when no kind is set.
    const std::vector<StorableCase> cases = {
        {"empty", [](TDataSourceBind&) {}, false},
        {"none with a map item", [](TDataSourceBind& b) { b.ParamsMap().Add(1, 1); }, true},
        {"data source 0", [](TDataSourceBind& b) { b.SetDataSource(0); }, false},
        {"data source", [](TDataSourceBind& b) { b.SetDataSource(2); }, true},
        {"selected rows", [](TDataSourceBind& b) { b.SetSelectedRows(2, 0); }, true},
        {"search 0", [](TDataSourceBind& b) { b.SetSearch(0); }, false},
        {"search", [](TDataSourceBind& b) { b.SetSearch(9); }, true},
        {"table negative", [](TDataSourceBind& b) { b.SetTable(-1); }, false},
        {"control 0", [](TDataSourceBind& b) { b.SetSelectedControlParam(0); }, false},
        {"control", [](TDataSourceBind& b) { b.SetSelectedControlParam(3); }, true},
        {"unknown kind", [](TDataSourceBind& b) { b.bind_kind = static_cast<TDataSourceBindKind>(9); }, false},
    };
    for (const StorableCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDataSourceBind b;
        c.set(b);
        EXPECT_EQ(b.IsStorable(), c.storable);
    }
}

TEST_F(DataSourceBindTest, GoldenBytes) {
    TDataSourceBind search;
    search.datasource_uid = 11;
    search.SetSearch(900);
    // Item 6 is written empty and the id goes as a double into 151. Load() also accepts the id
    // inside item 6, as the load test shows with 33.
    EXPECT_EQ(Stored(search), Cat({Int(1, 11), Int(2, dsbSearch), Empty(6), Dbl(151, 900), Empty(8)}));

    TDataSourceBind control;
    control.SetSelectedControlParam(0);
    EXPECT_EQ(Stored(control), Cat({Int(1, 0), Int(2, dsbControl), Empty(8)}));
    control.param_control_id = 4;
    control.SetSelectedControlParam(5);
    // Once both control ids are set, items 1 and 2 are left out. The kind is not lost, since
    // Load() takes dsbControl from the presence of item 10.
    EXPECT_EQ(Stored(control), Cat({Int(9, 4), Int(10, 5), Empty(8)}));

    TDataSourceBind none;
    none.ParamsMap().Add(3, 1)->MapOnParameters().sou_param_id = 2;
    const TBytes map = none.ParamsMap().GetContent();
    EXPECT_EQ(Stored(none),
              Cat({Int(1, 0), Int(2, dsbNone), Empty(7), MakeTag(202, map.data(), map.size()), Empty(8)}));

    TDataSourceBind rows;
    rows.SetSelectedRows(7, 8);
    rows.data_link = SL_PARENT_LINKED;
    EXPECT_EQ(Stored(rows), Cat({Int(1, 0), Int(2, dsbSelectedRows), Int(3, 7), Int(4, 4), Int(5, 8), Empty(8)}));
}

TEST_F(DataSourceBindTest, LoadReadsUpToItsEndAndLeavesTheOwnersItems) {
    TDataSourceBind source(host);
    source.datasource_uid = 11;
    source.SetSelectedRows(7, 8);
    source.data_link = SL_LINKED;
    source.ParamsMap().Add(3, 1)->MapOnSouField() = {7, 2};
    source.search_id = 5;
    // The item after the bind's end would turn the kind into dsbTable if Load() read past item 8.
    const TBytes bytes = Cat({Stored(source), Int(2, dsbTable)});

    TDataSourceBind b(host);
    LoadInto(b, bytes);
    EXPECT_EQ(b.datasource_uid, 0);  // the owner's
    EXPECT_EQ(b.bind_kind, dsbSelectedRows);
    EXPECT_EQ(b.sou_uid, 7);
    EXPECT_EQ(b.data_link, SL_LINKED);
    EXPECT_EQ(b.sou_control_id, 8);
    // Stored although the kind is selected rows, so a nonzero search id survives alongside another
    // kind.
    EXPECT_EQ(b.search_id, 5);
    ASSERT_TRUE(b.HasMap());
    EXPECT_EQ(b.ParamsMap().GetItem(0)->map_on_field.sou_uid, 7);

    TDataSourceBind older, control;
    LoadInto(older, Cat({Dbl(6, 33), Int(9, 1)}));
    EXPECT_EQ(older.search_id, 33);
    LoadInto(control, Int(10, 12));
    EXPECT_EQ(control.bind_kind, dsbControl);
    EXPECT_EQ(control.param_binding_id, 12);

    ComPtr<UnitorDouble> unitor(new UnitorDouble);
    // With true the ids are just announced: 7 for the bind and 7 again for its map item. With
    // false both are replaced by what the unitor gives, 107.
    b.MapLoaded(unitor.Get(), true);
    EXPECT_EQ(unitor->announced, (std::vector<int32_t>{7, 7}));
    b.MapLoaded(unitor.Get(), false);
    EXPECT_EQ(b.sou_uid, 107);
    EXPECT_EQ(b.ParamsMap().GetItem(0)->map_on_field.sou_uid, 107);

    TBytes truncated = Cat({Empty(7), MakeTag(202, "abcd", 4)});
    // Leaves item 202 one byte short of its payload. The load must throw, and the map from the
    // earlier load must still hold its one item.
    truncated.pop_back();
    EXPECT_THROW(LoadInto(b, truncated), TaggedReaderException);
    EXPECT_EQ(b.ParamsMap().Count(), 1);
}

}  // namespace
}  // namespace kiv
