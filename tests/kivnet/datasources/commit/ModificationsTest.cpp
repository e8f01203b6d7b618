/*
 * Checks a list of change records: how a record is made, merged, found again and removed, and what
 * the list then says about a row. AddModification hands back either a new record or one already
 * listed, so the tests compare pointers and Count to tell which happened. SetNumber sets the
 * transaction number that later records carry, so it has to come before the adds that depend on
 * it. The tests keep bare pointers into the list, to be used only while the record is still in it.
 * The change number counter is shared by the whole process, not kept per list.
 */
#include "kivnet/datasources/commit/Modifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "../../rowsets/RowTestSupport.h"

using namespace kivnet;

namespace {

// Stands for two rows caches: the records only compare the pointers.
RowsCache* const kCache = reinterpret_cast<RowsCache*>(0x1000);
RowsCache* const kOtherCache = reinterpret_cast<RowsCache*>(0x2000);

// Adds an edit in table 100 under kCache. The default hint of -1 points at no record, so the list
// searches back for an edit of the same row, and the result may be an older record with the new
// owner and source merged in.
Modification* Edit(ModificationList& list, double rowId, double ownerId = 7, int32_t uid = 3, int32_t hint = -1) {
    return list.AddModification(kEditModification, kCache, uid, hint, 100, rowId, ownerId);
}

}  // namespace

TEST(ModificationsTest, ChangeNumbersOfAFreshProcessStartAtTwoInStepsOfTwo) {
    // A threadsafe death test runs the statement in a new run of this program: the counter is fresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 if the two records got 2 and 4, otherwise
    // 1.
    EXPECT_EXIT(
        {
            EditModification first;
            DirectDeleteModification second;
            std::exit(first.change_no == 2 && second.change_no == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // In this process other tests may already have used up numbers, so only the distance is
    // checked. A record built on its own and one made by a list draw from the same counter.
    EditModification a;
    ModificationList list;
    Modification* b = list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 1, 2, 0);
    EXPECT_EQ(b->change_no, a.change_no + 2);
}

TEST(ModificationsTest, EveryKindMakesItsClassWithTheArgumentsAndIndexOnlyForEditsAndAppends) {
    struct Case {
        int32_t kind;
        bool direct;
        int32_t index;  // for the record made on a list of two
    };
    // Kinds 0 to 10 are all the list can make. The last three are direct: they are made without a
    // cache.
    for (const Case c : {Case{0, false, 2}, Case{1, false, 2}, Case{2, false, -1}, Case{3, false, -1},
                         Case{4, false, -1}, Case{5, false, -1}, Case{6, false, -1}, Case{7, false, -1},
                         Case{8, true, -1}, Case{9, true, -1}, Case{10, true, -1}}) {
        SCOPED_TRACE(c.kind);
        ModificationList list;
        list.SetNumber(12);
        // Two direct deletes take positions 0 and 1, so the record under test lands at 2, and a
        // wrong index of 0 could not pass unnoticed.
        list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 1, 1, 0);
        list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 1, 2, 0);
        Modification* m = list.AddModification(c.kind, c.direct ? nullptr : kCache, 4, -1, 100, 55, 9);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->index, c.index);
        EXPECT_EQ(m->number, 12);
        EXPECT_EQ(m->table_id, 100);
        EXPECT_EQ(m->row_id, 55);
        EXPECT_EQ(m->IsDirect(), c.direct);
        // Owner 9 and source 4 are passed for every kind, but a direct record drops them and keeps
        // 0.
        EXPECT_EQ(m->owner_id, c.direct ? 0 : 9);
        EXPECT_EQ(m->source_uid, c.direct ? 0 : 4);
        EXPECT_EQ(m->HasFieldList(), c.kind == 0 || c.kind == 1 || c.kind == 3);
        if (c.kind == 1) {
            EXPECT_EQ(static_cast<EditModification*>(m)->field_state, 2);
        }
        EXPECT_EQ(dynamic_cast<LinkRowModification*>(m) != nullptr, c.kind == 5 || c.kind == 6);
        EXPECT_EQ(dynamic_cast<CloneElemetsModification*>(m) != nullptr, c.kind == 4);
        EXPECT_EQ(dynamic_cast<DirectModification*>(m) != nullptr, c.direct);
    }
    // Kinds just outside the range, 11 and -1, give null and add nothing to the list.
    ModificationList list;
    EXPECT_EQ(list.AddModification(11, kCache, 0, -1, 1, 1, 0), nullptr);
    EXPECT_EQ(list.AddModification(-1, kCache, 0, -1, 1, 1, 0), nullptr);
    EXPECT_TRUE(list.Empty());
}

TEST(ModificationsTest, AnEditMergesWithTheRowsEditAndClearsAMixedOwnerOrSource) {
    struct Case {
        double owner;
        int32_t uid;
        double wantOwner;
        int32_t wantUid;
    };
    // The first edit has owner 7 and source 3. A second with source 4 clears just the source. A
    // second with owner 8 clears both, even when its source is 3 again.
    for (const Case c : {Case{7, 3, 7, 3}, Case{7, 4, 7, 0}, Case{8, 3, 0, 0}, Case{8, 4, 0, 0}}) {
        ModificationList list;
        Modification* first = Edit(list, 5);
        Modification* again = Edit(list, 5, c.owner, c.uid);
        EXPECT_EQ(again, first);
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(first->owner_id, c.wantOwner);
        EXPECT_EQ(first->source_uid, c.wantUid);
    }
    ModificationList list;
    Modification* append = list.AddModification(kAppendModification, kCache, 3, -1, 100, 5, 7);
    EXPECT_EQ(Edit(list, 5), append) << "an edit of an appended row goes into its append";
    // Table, row and transaction match the append, but the cache differs, so a second record is
    // made.
    EXPECT_NE(list.AddModification(kEditModification, kOtherCache, 3, -1, 100, 5, 7), append);
    EXPECT_EQ(list.Count(), 2u);
}

TEST(ModificationsTest, FindEditUsesTheHintAloneAndSearchesBackOnlyInItsTransactionAndDepth) {
    ModificationList list;
    list.SetNumber(1);
    Edit(list, 1);
    list.SetNumber(2);
    Modification* second = Edit(list, 2);
    // Filler to reach the search limit: with the edits at 0 and 1, these take 2 to 1024. They
    // can't be merged, as a direct delete makes a new record each time.
    for (int i = 0; i < 1023; ++i) list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 100, 1000 + i, 0);
    // The edit of row 2 is the 1,024th record from the end.
    EXPECT_EQ(list.FindEdit(100, 2, kCache, -1), second);
    EXPECT_EQ(list.FindEdit(100, 1, kCache, -1), nullptr) << "row 1 is of the older transaction";
    EXPECT_EQ(list.FindEdit(100, 1, kCache, 0), nullptr) << "the hint's record is of another transaction";
    EXPECT_EQ(list.FindEdit(100, 2, kCache, 1), second);
    // Record 2 is one of the fillers. It doesn't match, and the search that would have found the
    // edit at 1 is not started.
    EXPECT_EQ(list.FindEdit(100, 2, kCache, 2), nullptr) << "a valid hint is the only place looked at";
    EXPECT_EQ(list.FindEdit(101, 2, kCache, 1), nullptr);
    EXPECT_EQ(list.FindEdit(100, 2, kOtherCache, 1), nullptr);
    EXPECT_EQ(list.FindEdit(100, 2, kCache, 5000), second) << "a hint outside the list searches";
    list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 100, 5000, 0);
    EXPECT_EQ(list.FindEdit(100, 2, kCache, -1), nullptr) << "1,025 records back";
    // The search no longer reaches the old edit, so the list now holds two edits of row 2 in one
    // transaction. The new one is at 1026.
    Modification* beyond = Edit(list, 2);
    EXPECT_NE(beyond, second) << "a new edit beyond the depth";
    EXPECT_EQ(beyond->index, int32_t(list.Count() - 1));
}

TEST(ModificationsTest, DirectAppendsAndEditsReuseTheLastRecordOfTheSameRowAndKind) {
    ModificationList list;
    list.SetNumber(3);
    Modification* append = list.AddModification(kDirectAppendModification, nullptr, 5, -1, 100, 1, 8);
    EXPECT_EQ(list.AddModification(kDirectAppendModification, nullptr, 5, -1, 100, 1, 8), append);
    EXPECT_EQ(list.Count(), 1u);
    // Same row as the append before it but another kind, so it gets its own record.
    Modification* edit = list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 1, 0);
    EXPECT_NE(edit, append);
    EXPECT_EQ(list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 1, 0), edit);
    EXPECT_NE(list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 2, 0), edit);
    // Two equal deletes in a row make two records. With one append and the edits of rows 1 and 2
    // that adds up to 5.
    EXPECT_NE(list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 100, 2, 0),
              list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 100, 2, 0));
    EXPECT_EQ(list.Count(), 5u);
    // The last record of another transaction is not handed out.
    list.SetNumber(4);
    EXPECT_EQ(list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 100, 2, 0)->number, 4);
    list.SetNumber(5);
    EXPECT_EQ(Edit(list, 9)->number, 5);
    Modification* last = list.Last();
    list.SetNumber(6);
    // The hint points straight at the edit of row 9, but that record carries number 5 and the list
    // is now at 6, so a new record is made.
    EXPECT_EQ(list.AddModification(kEditModification, kCache, 3, int32_t(list.Count() - 1), 100, 9, 7)->number, 6);
    EXPECT_NE(list.Last(), last);
}

TEST(ModificationsTest, RealChangesComeFromCachesAndResetOnAnEmptyList) {
    ModificationList list;
    list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 1, 0);
    EXPECT_FALSE(list.HasRealChanges());
    Edit(list, 2);
    EXPECT_TRUE(list.HasRealChanges());
    list.Clear();
    EXPECT_FALSE(list.HasRealChanges()) << "an empty list has none";
    // Set on an empty list, the flag doesn't survive: the direct edit that follows is the first
    // record and clears it.
    list.SetHasRealChanges(true);
    list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 1, 0);
    EXPECT_FALSE(list.HasRealChanges()) << "the first record resets the flag";
    // The list already has a record here, so there is no reset and the flag stays on after this
    // append.
    list.Append(std::make_unique<DeleteModification>(), true);
    EXPECT_TRUE(list.HasRealChanges());
    list.DeleteAll();
    EXPECT_TRUE(list.Empty());
    // DeleteAll gives back the storage of the records too, not just the records.
    EXPECT_EQ(list.Records().capacity(), 0u);
}

TEST(ModificationsTest, RemoveRowCascadeTakesTheRowsRecordsAndThoseOfItsChildren) {
    ModificationList list;
    // A parentRowId of 0 means no parent. Otherwise the parent is a row of the same table 100.
    auto append = [&](double rowId, double parentRowId) {
        Modification* m = list.AddModification(kAppendModification, kCache, 1, -1, 100, rowId, 0);
        if (parentRowId != 0) {
            m->parent_table_id = 100;
            m->parent_row_id = parentRowId;
        }
        return m;
    };
    append(1, 0)->has_dependants = true;
    append(2, 1)->has_dependants = true;
    append(3, 2);
    append(4, 0);
    // Merges into the append of row 1, so it adds no record of its own.
    Edit(list, 1);
    list.AddModification(kDeleteModification, kCache, 1, -1, 200, 1, 0);  // another table, the same id
    Modification* noTable = list.AddModification(kEditModification, kCache, 1, -1, 0, 1, 0);
    // Six records go in and two stay. Row 1 leads to its child 2, and 2 to its child 3. The delete
    // in table 200 goes as well, since it has row id 1 and a table.
    list.RemoveRowCascade(100, 1);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0)->row_id, 4);
    EXPECT_EQ(list.At(1), noTable) << "a record without a table is kept";

    ModificationList flat;
    flat.AddModification(kAppendModification, kCache, 1, -1, 100, 1, 0);
    // The parent is named here, but has_dependants is not set on the append of row 1, so the
    // cascade doesn't look for children.
    Modification* child = flat.AddModification(kAppendModification, kCache, 1, -1, 100, 2, 0);
    child->parent_table_id = 100;
    child->parent_row_id = 1;
    flat.RemoveRowCascade(100, 1);
    EXPECT_EQ(flat.Count(), 1u) << "without dependants the children stay";
}

TEST(ModificationsTest, RemoveByChangeNumbersDropsExactlyTheListedRecords) {
    ModificationList list;
    std::vector<Modification*> made;
    for (int i = 0; i < 5; ++i) made.push_back(Edit(list, i + 1));
    // Takes out rows 2 and 4. No record has the number -7, and it is passed over. The others keep
    // their order and their addresses.
    list.RemoveByChangeNumbers({made[1]->change_no, made[3]->change_no, -7});
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(0), made[0]);
    EXPECT_EQ(list.At(1), made[2]);
    EXPECT_EQ(list.At(2), made[4]);
    auto taken = list.TakeAll();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_TRUE(list.Empty());
}

TEST(ModificationsTest, AttachFieldMovesTheFieldStateAndListsAFieldOnce) {
    kivtest::TableSpec table{{{1, 1}, {2, 3}}};
    kivnet::RowsetMetadata* metadata = kivtest::MakeMetadata(table);
    RowRef row = RowRef::Adopt(kivtest::MakeRow(*metadata, 5));
    struct Case {
        int32_t kind;
        int32_t firstMode;
        int32_t afterFirst;
    };
    // An edit of kind 0 takes its state from the first field's mode, 1 or 2. Kinds 1 and 3 are at
    // 2 even after a field with mode 1.
    for (const Case c : {Case{0, 1, 1}, Case{0, 2, 2}, Case{1, 1, 2}, Case{3, 1, 2}}) {
        // Puts kind and mode in one number: 31 is kind 3 with first mode 1.
        SCOPED_TRACE(c.kind * 10 + c.firstMode);
        ModificationList list;
        list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 1, 1, 0);
        auto* m = static_cast<EditModification*>(list.AddModification(c.kind, kCache, 0, -1, 100, 5, 0));
        m->AttachField(*row.Get(), metadata, 1, c.firstMode);
        EXPECT_EQ(m->field_state, c.afterFirst);
        m->AttachField(*row.Get(), metadata, 1, 2);
        EXPECT_EQ(m->field_state, c.afterFirst) << "a listed field changes nothing";
        // A second field brings the state to 2 even with mode 1. For the first case the states run
        // 1, 1, 2.
        m->AttachField(*row.Get(), metadata, 2, 1);
        EXPECT_EQ(m->field_state, 2);
        EXPECT_EQ(m->fields, (std::vector<int32_t>{1, 2}));
    }
    metadata->Release();
}

TEST(ModificationsTest, AttachFieldStampsTheRowAndEditsLeaveTheirIndexInTheRow) {
    kivtest::FieldSpec value{1, 1};
    // A change of field 1 stamps field 2, which is set up below as the stamp field.
    value.stampField = 2;
    kivtest::FieldSpec stamp{2, 4};
    stamp.stampKind = 1;
    kivtest::TableSpec table{{value, stamp}};
    kivnet::RowsetMetadata* metadata = kivtest::MakeMetadata(table);
    ASSERT_TRUE(metadata->HasStampFields());
    RowRef row = RowRef::Adopt(kivtest::MakeRow(*metadata, 5));
    ModificationList list;
    // Puts the edit at index 1, so that the index left in the row can't be mistaken for a plain 0.
    list.AddModification(kDirectDeleteModification, nullptr, 0, -1, 1, 1, 0);
    auto* edit = static_cast<EditModification*>(Edit(list, 5));
    edit->AttachField(*row.Get(), metadata, 99, 2);
    EXPECT_TRUE(edit->fields.empty()) << "a field the table lacks is not listed";
    EXPECT_EQ(row->RowIndex(), -1);
    // The stamped field 2 gets a value but is not listed: the record names just the field that was
    // attached.
    edit->AttachField(*row.Get(), metadata, 1, 2);
    EXPECT_EQ(edit->fields, std::vector<int32_t>{1});
    EXPECT_FALSE(std::isnan(kivtest::StoredNumber(*row.Get(), 2))) << "the stamp field got the time";
    EXPECT_EQ(row->RowIndex(), 1);
    // The index left in the row serves as the hint, which leads straight to the edit without a
    // search.
    EXPECT_EQ(list.FindEdit(100, 5, kCache, row->RowIndex()), edit);

    RowRef appended = RowRef::Adopt(kivtest::MakeRow(*metadata, 6));
    Modification* append = list.AddModification(kAppendModification, kCache, 0, -1, 100, 6, 0);
    append->AttachField(*appended.Get(), metadata, 1, 2);
    EXPECT_EQ(appended->RowIndex(), -1) << "only edits leave their index";
    RowRef direct = RowRef::Adopt(kivtest::MakeRow(*metadata, 7));
    Modification* directEdit = list.AddModification(kDirectEditModification, nullptr, 0, -1, 100, 7, 0);
    // A direct record takes null metadata here.
    directEdit->AttachField(*direct.Get(), nullptr, 1, 2);
    EXPECT_EQ(direct->RowIndex(), -1) << "a direct record's index is -1";
    metadata->Release();
}

// The row states the index answers, after each change of the list, beside the walk of the list
// from its newest record.
TEST(ModificationsTest, RowStatesFollowAddsRemovalsKeyChangesAndClears) {
    ModificationList list;
    // The expected answer, worked out the slow way: 0 for no record, 1 appended, 2 deleted, 3
    // changed. Kinds above kDirectDeleteModification don't count.
    auto walk = [&](double tableId, double rowId) {
        int32_t state = 0;
        for (size_t i = list.Count(); i-- > 0;) {
            const Modification& m = *list.At(i);
            if (m.table_id != tableId || m.row_id != rowId || m.kind > kDirectDeleteModification) continue;
            if (m.kind == kAppendModification || m.kind == kDirectAppendModification) return 1;
            if (m.kind == kDeleteModification || m.kind == kDirectDeleteModification) return 2;
            // No return here: an older append or delete of the row still outranks the edit.
            state = 3;
        }
        return state;
    };
    auto add = [&](int32_t kind, double rowId, double tableId = 100) {
        return list.AddModification(kind, kCache, 1, -1, tableId, rowId, 0);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<double, int32_t>> states;  // row of table 100, its state
    };
    // Filled by the first step and used by the fourth. It is not touched after the list is
    // cleared.
    Modification* appended = nullptr;
    // The steps build on one list, so their order matters. Each change runs in the loop below, not
    // here, so At(2) is looked up when its step comes: the append of 1 is at 0, the edit of 2 at 1
    // and its delete at 2. With the delete gone, the edit is left and row 2 goes back from 2 to 3.
    const Step steps[] = {
        {"appended then changed",
         [&] {
             appended = add(kAppendModification, 1);
             add(kEditModification, 1);
         },
         {{1, 1}}},
        {"changed then deleted",
         [&] {
             add(kEditModification, 2);
             add(kDeleteModification, 2);
         },
         {{1, 1}, {2, 2}}},
        {"changed, and an append of another table under the same id",
         [&] {
             add(kEditModification, 3);
             add(kAppendModification, 3, 200);
         },
         {{3, 3}, {4, 0}}},
        {"the append's key changed (its edit merged into it)",
         [&] { list.ChangeRowId(*appended, 4); },
         {{1, 0}, {4, 1}}},
        {"the delete of 2 committed", [&] { list.RemoveByChangeNumbers({list.At(2)->change_no}); }, {{2, 3}}},
        {"row 2 cascaded away", [&] { list.RemoveRowCascade(100, 2); }, {{2, 0}, {3, 3}}},
        {"cleared", [&] { list.Clear(); }, {{1, 0}, {3, 0}, {4, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const auto& [row, state] : step.states) {
            EXPECT_EQ(list.RowState(100, row), state) << row;
            // Checks the walk as well, so a wrong number in the table of steps shows up too.
            EXPECT_EQ(list.RowState(100, row), walk(100, row)) << row;
        }
        // Row 3 of table 200 is appended in the third step and must stay at 1 until the clear,
        // whatever happens to table 100.
        EXPECT_EQ(list.RowState(200, 3), walk(200, 3)) << "another table";
    }
}
