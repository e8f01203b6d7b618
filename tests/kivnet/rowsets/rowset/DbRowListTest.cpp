// The row list of a rowset: ids held once in the order added, the membership test, selecting all
// and inverting against the rowset, copying only the library's own lists, reading rows through the
// owner, and the reference the list holds on it.
#include "kivnet/rowsets/rowset/DbRowList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "RowsetTestSource.h"

namespace kivtest {
namespace {

using kivnet::DbRowList;

class DbRowListTest : public RowsetFixture {
protected:
    // A list of a source showing the ids, with its one reference.
    DbRowList& ListOver(const std::vector<double>& ids) {
        // Every list gets a source of its own, so lists made in one test do not share a rowset.
        RowsetSource& source = Source(static_cast<int32_t>(5 + sources.size()));
        source.rows->AssignCursor(Cursor(ids), true);
        kiv::IRowList* made = nullptr;
        EXPECT_EQ(source.rows->CreateRowList(&made), 1);
        // The new list's single reference passes to held, which keeps the returned C++ reference
        // valid until TearDown.
        held.emplace_back(made);
        return *DbRowList::Of(made);
    }
    void TearDown() override {
        // The lists go before the base fixture is torn down, because each one holds a reference on
        // its rowset and through it on the datamodel.
        held.clear();
        RowsetFixture::TearDown();
    }

    // Lists are reference counted, so the smart pointer has to call Release instead of delete.
    struct Releaser {
        void operator()(kiv::IRowList* list) const { list->Release(); }
    };
    std::vector<std::unique_ptr<kiv::IRowList, Releaser>> held;
};

TEST_F(DbRowListTest, AnIdIsHeldOnceInTheOrderAdded) {
    DbRowList& list = ListOver({});
    EXPECT_TRUE(list.IsEmpty());
    // NaN compares false with every number, so it has no place in the sorted vector.
    for (const double id : {30.0, 10.0, 30.0, 20.0, std::numeric_limits<double>::quiet_NaN()}) list.Add(id);
    EXPECT_EQ(list.OrderedIds(), (std::vector<double>{30, 10, 20})) << "a repeated and a NaN id are not added";
    EXPECT_EQ(list.SortedIds(), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(list.GetCount(), 3);
    // The count is asked for again through the IDbRowList interface, which must agree with the
    // list's own method.
    EXPECT_EQ(static_cast<kiv::IDbRowList&>(list).GetCount(), 3);
    EXPECT_TRUE(list.Contains(20));
    EXPECT_FALSE(list.Contains(25));

    list.Remove(25);
    EXPECT_EQ(list.OrderedIds(), (std::vector<double>{30, 10, 20})) << "an absent id changes nothing";
    list.Remove(30);
    // The second removal finds nothing and must leave both vectors as they are.
    list.Remove(30);
    EXPECT_EQ(list.OrderedIds(), (std::vector<double>{10, 20}));
    EXPECT_EQ(list.SortedIds(), (std::vector<double>{10, 20}));

    double id = -1;
    // An index out of range writes 0 instead of leaving the variable alone: id still holds 20 from
    // the pass before when index 2 is read. GetRowID of the cursor handle behaves differently and
    // does not write.
    for (const auto& [index, expected] : std::vector<std::pair<int32_t, double>>{{0, 10}, {1, 20}, {2, 0}, {-1, 0}}) {
        list.GetID(index, id);
        EXPECT_EQ(id, expected) << index;
    }
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.Contains(10));
}

TEST_F(DbRowListTest, SelectAllAndInvertFollowTheRowsetOrder) {
    struct Case {
        const char* name;
        std::vector<double> rowset, selected;
        bool invert;
        // The result follows the rowset, not the order of selection. Inverting {3, 7} over {5, 3,
        // 9, 7} walks the rowset and keeps 5 and 9. Selected ids that the rowset lacks, such as
        // 100, vanish in both operations.
        std::vector<double> ordered;
    } cases[] = {
        {"select all", {5, 3, 9}, {1}, false, {5, 3, 9}},
        {"invert an empty list", {5, 3, 9}, {}, true, {5, 3, 9}},
        {"invert a full list", {5, 3, 9}, {9, 5, 3}, true, {}},
        {"invert a part", {5, 3, 9, 7}, {3, 7}, true, {5, 9}},
        {"ids outside the rowset go", {5, 3}, {100}, true, {5, 3}},
        {"a repeated rowset id keeps its first place", {5, 3, 5, 2}, {}, false, {5, 3, 2}},
        {"an empty rowset", {}, {4}, true, {}},
    };
    for (const Case& c : cases) {
        DbRowList& list = ListOver(c.rowset);
        for (const double id : c.selected) list.Add(id);
        if (c.invert)
            list.InvertSelection();
        else
            list.SelectAll();
        EXPECT_EQ(list.OrderedIds(), c.ordered) << c.name;
        // The sorted view is derived from the expected order, so the check proves that both
        // vectors hold the same ids after a bulk change.
        std::vector<double> sorted = c.ordered;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(list.SortedIds(), sorted) << c.name;
    }
}

TEST_F(DbRowListTest, OnlyAListOfTheLibrarysKindIsCopied) {
    // A foreign implementation that claims to hold one row with id 1. If Assign read it through
    // the interface, that id would turn up in the target. Its reference counts are constants
    // because the object lives on the stack.
    struct OtherList final : kiv::IRowList {
        kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
        uint32_t AddRef() noexcept override { return 1; }
        uint32_t Release() noexcept override { return 1; }
        bool IsEmpty() noexcept override { return false; }
        void Assign(kiv::IRowList*) noexcept override {}
        void Clear() noexcept override {}
        void Add(double) noexcept override {}
        void Remove(double) noexcept override {}
        void SelectAll() noexcept override {}
        void InvertSelection() noexcept override {}
        bool Contains(double) noexcept override { return true; }
        int32_t GetCount() noexcept override { return 1; }
        void GetID(int32_t, double& id) noexcept override { id = 1; }
    };
    DbRowList& from = ListOver({1, 2});
    // Added against the rowset's order 1, 2, so the copy has to take the order of adding and not
    // rebuild it from a rowset. The 7 put in the target below must disappear.
    from.Add(2);
    from.Add(1);
    DbRowList& to = ListOver({});
    to.Add(7);
    to.Assign(&from);
    EXPECT_EQ(to.OrderedIds(), (std::vector<double>{2, 1}));
    EXPECT_EQ(to.SortedIds(), (std::vector<double>{1, 2}));
    // Assigning a list to itself must keep its ids; clearing the target before reading the source
    // would lose them.
    to.Assign(&to);
    EXPECT_EQ(to.OrderedIds(), (std::vector<double>{2, 1})) << "itself";
    OtherList other;
    // The target still holds {2, 1} here, so the empty result shows that a foreign list clears it
    // rather than being ignored.
    to.Assign(&other);
    EXPECT_TRUE(to.IsEmpty()) << "another kind leaves the list empty";
    to.Assign(nullptr);
    EXPECT_TRUE(to.IsEmpty());
    EXPECT_EQ(DbRowList::Of(&other), nullptr);
    EXPECT_EQ(DbRowList::Of(nullptr), nullptr);
}

TEST_F(DbRowListTest, TheListHoldsItsRowsetAndAnswersNoInterface) {
    RowsetSource& source = Source(5);
    const uint32_t before = datamodel->RefCount();
    kiv::IRowList* list = nullptr;
    ASSERT_EQ(source.rows->CreateRowList(&list), 1);
    EXPECT_EQ(datamodel->RefCount(), before + 1) << "through the rowset and its source";
    void* out = &source;
    EXPECT_EQ(list->QueryInterface(kiv::IDbRowsetSorting::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list->Release(), 0u);
    EXPECT_EQ(datamodel->RefCount(), before);
    // With nowhere to store the list the call answers 0, against 1 for a list made.
    EXPECT_EQ(source.rows->CreateRowList(nullptr), 0);
}

TEST_F(DbRowListTest, RowsOfIdsNoLongerShownAreNotHandedOut) {
    DbRowList& list = ListOver({1, 2});
    // The list holds just id 9, which the rowset {1, 2} does not show. Index 0 therefore names a
    // held id without a shown row, while 1 and -1 lie outside the list.
    list.Add(9);
    // The non-null start value shows in the first pass that a failing GetRow clears the output.
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(0x1);
    for (const int32_t index : {0, 1, -1}) {
        EXPECT_FALSE(list.GetRow(index, &row, nullptr)) << index;
        EXPECT_EQ(row, nullptr);
    }
}

TEST_F(DbRowListTest, RemovingASetWalksBothVectorsOnce) {
    DbRowList& list = ListOver({});
    for (const double id : {4.0, 8.0, 1.0, 6.0}) list.Add(id);
    // The id 100 is in neither vector and is passed over. The remaining ids keep their places: {4,
    // 8, 1, 6} becomes {4, 8}.
    list.RemoveAll({1, 6, 100});
    EXPECT_EQ(list.OrderedIds(), (std::vector<double>{4, 8}));
    EXPECT_EQ(list.SortedIds(), (std::vector<double>{4, 8}));
}

}  // namespace
}  // namespace kivtest
