// The rowset's filters: the stored filter bytes and their clearing (the source opened again when
// bytes were set), the client-side filter with the ids that passed it, switching it off and on,
// reading it back, letting its host go, and whether the cursor was sorted under other settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RowsetTestSource.h"
#include "kivnet/rowsets/ids/RowIDArray.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

// A filter host that counts its references.
struct CountedHost final : kiv::ILocalDataFilterHost {
    // Refuses every interface and leaves the output pointer untouched.
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++refs); }
    // Reaching zero destroys nothing, so a host can live on the stack and its count can still be
    // read afterwards. The count starts at 0 because the test holds no reference of its own: what
    // refs shows is what others hold.
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--refs); }
    void FilterChanged() noexcept override { ++changes; }
    int refs = 0;
    int changes = 0;
};

// The tests look at the effects of a filter on four things: the ids shown, the kinds in notified,
// the bytes and host kept by the source, and the host's reference count. No rows cache or server
// is needed, since the cursors are made from plain ids.
class RowsetFiltersTest : public RowsetFixture {
protected:
    // A source bound to a cursor of the ids; its waits bind it again after an open.
    RowsetSource& Bound(const std::vector<double>& ids) {
        RowsetSource& source = Source(5);
        source.cursor = &Cursor(ids);
        source.rows->AssignCursor(*source.cursor, true);
        source.bindOnWait = true;
        source.notified.clear();
        return source;
    }
    // Copies the buffer into a vector, which can be compared with a list of bytes and printed when
    // a check fails.
    static std::vector<uint8_t> BytesOf(const adt::MemoryBuffer& buffer) {
        return {buffer.Data(), buffer.Data() + buffer.Size()};
    }
};

TEST_F(RowsetFiltersTest, ClearingWithoutAFilterChangesNothing) {
    RowsetSource& source = Bound({1, 2});
    const int32_t removals = source.rows->RemovalCount();
    // Binding may have left waits behind, and the check below is about the clearing alone.
    source.waits.clear();
    source.rows->ClearFilter();
    EXPECT_TRUE(source.notified.empty());
    EXPECT_TRUE(source.waits.empty());
    EXPECT_EQ(source.rows->RemovalCount(), removals);
    EXPECT_EQ(source.opens, 0);
}

TEST_F(RowsetFiltersTest, FilterBytesAreKeptUntilClearedAndTheSourceOpensAgain) {
    RowsetSource& source = Bound({1, 2, 3});
    CountedHost host;
    source.SetLocalFilter(&host, {});
    // Plain filter bytes are stored without becoming an active client-side filter, and the host
    // set before them stays in place.
    source.rows->SetFilter({7, 8, 9});
    EXPECT_FALSE(source.LocalFilterActive());
    EXPECT_EQ(BytesOf(source.LocalFilterBytes()), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(source.FilterHost(), &host) << "the host is kept";
    EXPECT_TRUE(source.notified.empty()) << "nothing is reloaded";
    // Chooses index 1, id 2, so that the clearing has a position to save. It is checked below as
    // index 1 with row id 2.
    source.rows->SetCurrentRow(1, nullptr);
    source.notified.clear();

    const int32_t removals = source.rows->RemovalCount();
    source.rows->ClearFilter();
    EXPECT_EQ(source.LocalFilterBytes().Size(), 0u);
    EXPECT_EQ(source.FilterHost(), nullptr);
    EXPECT_EQ(host.refs, 0) << "released";
    // Clearing reports kind 3 once, even though the source is also opened again and bound anew.
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});
    EXPECT_EQ(source.rows->RemovalCount(), removals + 1);
    EXPECT_EQ(source.rows->SavedPosition().index, 1);
    EXPECT_EQ(source.rows->SavedPosition().row_id, 2);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3})) << "bound again after the open";

    // A host without bytes: cleared without an open and without kind 3.
    source.SetLocalFilter(&host, {});
    source.notified.clear();
    source.rows->ClearFilter();
    EXPECT_TRUE(source.notified.empty());
    // The removal is counted here too, the second since the count was taken, although no bytes
    // were set and nothing was reported.
    EXPECT_EQ(source.rows->RemovalCount(), removals + 2);
}

TEST_F(RowsetFiltersTest, TheLocalFilterShowsThePassingIdsAndCanBeSwitchedOff) {
    RowsetSource& source = Bound({1, 2, 3});
    CountedHost host;
    kiv::IRowIDArray* passing = nullptr;
    // The array starts empty. A filter with an empty array is still a filter and hides all rows,
    // which differs from having no filter.
    source.rows->CreateRowIDArray(&passing);
    ASSERT_NE(passing, nullptr);
    source.rows->SetLocalFilter(passing, {4}, &host);
    EXPECT_TRUE(Ids(*source.rows).empty()) << "an empty id array shows nothing";
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});
    EXPECT_EQ(host.refs, 1);
    EXPECT_EQ(BytesOf(source.LocalFilterBytes()), std::vector<uint8_t>{4});

    // Switching off brings back all three ids and keeps the filter, so switching on again needs
    // neither the array nor the bytes a second time.
    source.rows->EnableFilter(false);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3}));
    source.rows->EnableFilter(true);
    EXPECT_TRUE(Ids(*source.rows).empty());
    EXPECT_FALSE(source.FilterDisabled()) << "a client-side filter leaves the source's switch alone";

    // The array now lets id 2 pass, but a filter counts as new by its host and bytes. The call
    // with bytes {4} is taken for the filter already set; only the one with {5} shows the row.
    passing->Add(2);
    source.notified.clear();
    source.rows->SetLocalFilter(passing, {4}, &host);
    EXPECT_TRUE(source.notified.empty()) << "the same host and bytes change nothing";
    source.rows->SetLocalFilter(passing, {5}, &host);
    EXPECT_EQ(Ids(*source.rows), std::vector<double>{2});
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});
    EXPECT_EQ(host.refs, 1) << "the old reference released, the new one held";
    // The test's reference turns out to be the last one, so the rowset holds none on the array
    // after the filter is set.
    EXPECT_EQ(passing->Release(), 0u);
    source.rows->DetachFilterHost(&host);
    EXPECT_EQ(host.refs, 0);
}

TEST_F(RowsetFiltersTest, TheSwitchOfAServerFilterIsTheSources) {
    // No client-side filter is set, so the switch goes to the source and is passed on to its
    // cursor, the opposite of the test above.
    RowsetSource& source = Bound({1, 2});
    source.rows->EnableFilter(false);
    EXPECT_TRUE(source.FilterDisabled());
    EXPECT_TRUE(source.cursor->filter_disabled);
    source.rows->EnableFilter(true);
    EXPECT_FALSE(source.FilterDisabled());
    EXPECT_FALSE(source.cursor->filter_disabled);
}

TEST_F(RowsetFiltersTest, TheLocalFilterIsReadBackWithItsHost) {
    RowsetSource& source = Bound({1});
    std::vector<uint8_t> bytes{9};
    CountedHost previous;
    // The variable counts as one holder of the object it points to. Reading a filter back into it
    // must give up that reference, which takes the count to 0.
    previous.refs = 1;
    kiv::ILocalDataFilterHost* variable = &previous;
    // Without a filter the answer is false and both outputs keep what the caller had in them.
    EXPECT_FALSE(source.rows->GetLocalFilter(bytes, variable));
    EXPECT_EQ(bytes, std::vector<uint8_t>{9}) << "not written";
    EXPECT_EQ(variable, &previous);

    CountedHost host;
    kiv::IRowIDArray* passing = nullptr;
    source.rows->CreateRowIDArray(&passing);
    source.rows->SetLocalFilter(passing, {1, 2}, &host);
    passing->Release();
    EXPECT_TRUE(source.rows->GetLocalFilter(bytes, variable));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(variable, &host);
    EXPECT_EQ(previous.refs, 0) << "the variable's object released";
    // One reference is held by the filter and one by the caller's variable. Reading again releases
    // and counts the same object, so the total stays 2.
    EXPECT_EQ(host.refs, 2);
    EXPECT_TRUE(source.rows->GetLocalFilter(bytes, variable));
    EXPECT_EQ(host.refs, 2) << "the same object is not counted twice";
    variable->Release();
    source.rows->ClearFilter();
}

TEST_F(RowsetFiltersTest, AnotherHostIsNotDetached) {
    RowsetSource& source = Bound({1});
    CountedHost host;
    CountedHost other;
    source.SetLocalFilter(&host, {3});
    // Detaching compares the host with the one that is set, so a host that was replaced or never
    // set cannot end another one's filter.
    source.rows->DetachFilterHost(&other);
    EXPECT_TRUE(source.LocalFilterActive());
    EXPECT_EQ(source.FilterHost(), &host);
    source.rows->DetachFilterHost(&host);
    EXPECT_FALSE(source.LocalFilterActive());
    EXPECT_EQ(source.FilterHost(), nullptr);
    EXPECT_EQ(BytesOf(source.LocalFilterBytes()), std::vector<uint8_t>{3}) << "the bytes stay";
    source.rows->ClearFilterAndReset();
    EXPECT_EQ(source.LocalFilterBytes().Size(), 0u);
}

// Stale means sorted under settings other than the source's, by fields and by the value getter.
TEST_F(RowsetFiltersTest, ACursorIsStaleWhenSortedUnderOtherSettings) {
    using GetterSort = CachedCursor::GetterSort;
    const GetterSort byKind2{{{2, true}}, 1};
    // The cursor is compared with the source only when the source has an order of its own: in the
    // first case the cursor is sorted and the source is not, and that is not stale. A different
    // filter is enough even when the fields agree, {1} against {2}. A disabled source is not stale
    // whatever the fields say.
    struct Case {
        const char* name;
        std::vector<kiv::TSortFieldInfo> sourceFields, cursorFields;
        GetterSort sourceGetter, cursorGetter;
        std::vector<uint8_t> sortedFilter, filter;
        bool disabled;
        bool stale;
    } cases[] = {
        {"no order at all", {}, {{5, 1, true}}, {}, {}, {}, {}, false, false},
        {"the same fields", {{5, 1, true}}, {{5, 1, true}}, {}, {}, {}, {}, false, false},
        {"other fields", {{5, 1, true}}, {{5, 1, false}}, {}, {}, {}, {}, false, true},
        {"the same getter order", {}, {}, byKind2, byKind2, {}, {}, false, false},
        {"another getter order", {}, {}, byKind2, GetterSort{{{3, true}}, 1}, {}, {}, false, true},
        {"sorted under another filter", {{5, 1, true}}, {{5, 1, true}}, {}, {}, {1}, {2}, false, true},
        {"sorted under the same filter", {{5, 1, true}}, {{5, 1, true}}, {}, {}, {1}, {1}, false, false},
        {"a disabled source", {{5, 1, true}}, {{5, 1, false}}, {}, {}, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        RowsetSource& source = Bound({1, 2});
        source.SetSortFields(c.sourceFields);
        source.SetGetterSort(c.sourceGetter);
        // The cursor's settings are written directly, as if it had been sorted under them; no
        // sorting takes place here.
        source.cursor->sort_fields.entries = c.cursorFields;
        source.cursor->getter_sort = c.cursorGetter;
        source.cursor->sorted_filter = c.sortedFilter;
        source.rows->SetFilter(c.filter);
        source.SetDisabled(c.disabled);
        EXPECT_EQ(source.rows->IsCursorStale(), c.stale) << c.name;
        // Switched back so that the disabled state does not outlast its case.
        source.SetDisabled(false);
    }
    RowsetSource& unbound = Source(9);
    unbound.SetSortFields({{9, 1, true}});
    EXPECT_FALSE(unbound.rows->IsCursorStale()) << "no cursor";
}

}  // namespace
}  // namespace kivtest
