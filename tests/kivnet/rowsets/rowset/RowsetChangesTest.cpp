// Appending and deleting rows through the rowset over a rows cache and a scripted server: the
// refusals of an append with their texts, new ids, the server's check of deletions (35) with the
// rows it allows and the one it blocks, the current row after deletions, the manual order's
// placement of new rows and the manual move of a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RowsetCacheFixture.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::DbRowList;

// Local ids far above the table's rows.
double g_localIds = 1000000;

// A text as the server sends it: the compact form of UTF-8.
std::string Compact(const std::string& utf8) { return "\x07\x0B" + utf8; }

// The ids one check asked about.
std::vector<double> CheckedIds(const std::string& body) { return IdsOf(body, 2); }

// The ids are packed back to back with no count or separator, so an empty list gives an empty
// text.
std::string IdBytes(const std::vector<double>& ids) {
    std::string out;
    for (const double id : ids) out += LeBytes(id);
    return out;
}

// Each test takes its source from Editing, which opens a transaction, and ends it with a rollback.
// The deletions go through the scripted answer to request 35, which reads refused, so a test
// steers the server by filling that list. The rowset's effect is then read in three places: the
// ids it shows, the ids of the cursor and the kinds in notified.
class RowsetChangesTest : public RowsetCacheFixture {
protected:
    // The base SetUp calls this while it fills the table, before the server starts and before the
    // rest of this class's SetUp has run. The override must therefore not rely on anything set up
    // there.
    std::string TableContent() const override { return MetadataContent() + TagBytes(31, ""); }
    void SetUp() override {
        // The base comes first, because it builds the table, the server and the cache that the
        // rest works with.
        RowsetCacheFixture::SetUp();
        // The counter lives outside the fixture and is not reset between tests, so an id is not
        // handed out twice in one run. The first one is 1000001, well above the table's 200 rows.
        kivnet::SetUniqueIdSource([] { return static_cast<double>(++g_localIds); });
        // The server allows every id but those in refused; the first refused one blocks.
        tables.server.Run(35, [this](const SentRequest& s) -> ScriptedServer::Parts {
            // Splits the asked ids in the order of the request. With refused = {4} and a request
            // for 5, 4, 2 the allowed ids are 5 and 2 and the blocking one is 4. Zero stands for
            // no blocking row, so refusing id 0 would not be reported.
            std::vector<double> allowed;
            double blocking = 0;
            for (const double id : CheckedIds(s.body)) {
                if (std::find(refused.begin(), refused.end(), id) == refused.end())
                    allowed.push_back(id);
                else if (blocking == 0)
                    blocking = id;
            }
            // The allowed ids are sent in every reply, even when there are none. The parts about a
            // blocking row follow only when there is one: its id, then the text that becomes the
            // error's message, then the text that becomes its detailing.
            std::string reply = TagBytes(3, IdBytes(allowed));
            if (blocking != 0)
                reply += TagBytes(4, LeBytes(blocking)) + TagBytes(5, Compact("Запись используется")) +
                         TagBytes(7, Compact("Ссылка из таблицы 7"));
            return {reply};
        });
    }
    // A source in a transaction showing the ids, its cursor the one of its key.
    RowsetSource& Editing(const std::vector<double>& ids, int32_t current = 0) {
        // The transaction stays open on return and the caller has to end it. Tests that loop over
        // cases call this once per case, so the rollback belongs inside the loop.
        datamodel->StartTransaction(nullptr);
        RowsetSource& source = Source(5, cache);
        source.UseMetadata(cache->GetTableMetadata());
        // The source keeps a pointer to the cursor it is bound to, which lets a test compare the
        // cursor's ids with those of the rowset after a change.
        source.cursor = &Cursor(ids);
        source.keyedCursor = true;
        source.rows->AssignCursor(*source.cursor, true);
        source.rows->SetCurrentIndex(current);
        // Cleared last, so that whatever binding and choosing the current row reported does not
        // count as an effect of the step under test.
        source.notified.clear();
        return source;
    }
    void TearDown() override {
        // The id source is shared by the whole process, so it is taken out before the base class
        // dismantles the world and other suites run.
        kivnet::SetUniqueIdSource(nullptr);
        RowsetCacheFixture::TearDown();
    }
    // A missing error gives an empty text, so the helper can stand in a failure message without a
    // check for null first.
    static std::string DetailOf(kiv::IError* error) { return error ? error->GetDetailing() : ""; }
    static std::string MessageOf(kiv::IError* error) { return error ? error->GetMessage() : ""; }
    // The order value of the row at the index.
    static double ValueAt(RowsetSource& source, int32_t index) {
        kiv::IDbRow* row = nullptr;
        // Both a missing row and a null value come back as NaN. NaN equals nothing, itself
        // included, so a comparison with an expected number fails in either case instead of
        // passing by chance.
        if (!source.rows->GetRow(index, &row, nullptr)) return NAN;
        double value = 0;
        bool isNull = false;
        row->GetDouble(0, value, isNull);
        row->Release();
        return isNull ? NAN : value;
    }
    // Writes values[i] into column 0 of the row at index i, the column ValueAt reads. The write
    // goes through the row object behind the interface, reached by QueryInterface, so both the row
    // and the inner interface hold a reference that must be released. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    static void SetValues(RowsetSource& source, const std::vector<double>& values) {
        for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i) {
            kiv::IDbRow* row = nullptr;
            ASSERT_TRUE(source.rows->GetRow(i, &row, nullptr));
            kivnet::IGetRowObject* inner = nullptr;
            ASSERT_EQ(row->QueryInterface(kivnet::IGetRowObject::IID, reinterpret_cast<void**>(&inner)), kiv::S_OK);
            inner->GetRowObject()->SilentSetDouble(0, values[static_cast<size_t>(i)]);
            inner->Release();
            row->Release();
        }
    }

    // The server's handler looks at this list on each request, so a test can change it between two
    // calls on the same source, and the next check sees the new content.
    std::vector<double> refused;
};

TEST_F(RowsetChangesTest, AnAppendIsRefusedWithItsReason) {
    // Each case breaks one condition and keeps the other two: the transaction, the master's
    // current row, or an id that is still free. A masterRow of 0 means that the master has no
    // current row.
    struct Case {
        const char* name;
        bool transaction;
        double masterRow, id;
        std::string detailStart;
    } cases[] = {
        {"outside a transaction", false, 1, 0, "Модель данных не в режиме редактирования"},
        {"a master without a current row", true, 0, 12, "Пустой вышестоящий источник12"},
        {"an id the cache holds", true, 1, 3, "Запись с таким идентификатором уже существует record ID:3"},
    };
    for (const Case& c : cases) {
        RowsetSource& source = Editing({1, 2, 3});
        // Brings the rows into the cache, which the last case needs: its id 3 is refused because
        // the cache already holds that row.
        source.rows->LoadAllRowContents();
        // Editing opens a transaction every time, so the case that must run without one ends it
        // here.
        if (!c.transaction) datamodel->Rollback(nullptr);
        source.masterRowId = c.masterRow;
        kiv::IError* error = nullptr;
        // A pointer that is not null and must not be used, and an index of 7 below. Both show that
        // a refusal overwrites the output with null and -1 rather than leaving what the caller had
        // there.
        kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(0x1);
        kiv::TRowInfo info;
        info.index = 7;
        source.rows->AppendRow(&row, &info, &error, c.id, 0);
        EXPECT_EQ(row, nullptr) << c.name;
        EXPECT_EQ(info.index, -1) << c.name;
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(MessageOf(error), "Ошибка добавления записи в источник данных") << c.name;
        // The detailing is the reason, a line break and the uid of the source, which is 5 because
        // Editing asks for source 5.
        EXPECT_EQ(DetailOf(error), c.detailStart + "\r\nuid: 5") << c.name;
        error->Release();
        EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3})) << c.name;
        // A refusal must be silent: no row is added and no listener hears of it.
        EXPECT_TRUE(source.notified.empty()) << c.name;
        datamodel->Rollback(nullptr);
    }
}

TEST_F(RowsetChangesTest, AnAppendedRowGoesToTheEndWithANewId) {
    RowsetSource& source = Editing({1, 2});
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    kiv::IError* error = nullptr;
    source.rows->AppendRow(&row, &info, &error, 0, 0);
    ASSERT_EQ(error, nullptr) << DetailOf(error);
    ASSERT_NE(row, nullptr);
    double id = 0;
    row->GetID(id);
    row->Release();
    EXPECT_NE(id, 0) << "id 0 asks for a new one";
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, id}));
    EXPECT_EQ(CursorIds(*source.cursor), (std::vector<double>{1, 2, id}));
    // Indexes start at zero, so the row appended after two others has index 2.
    EXPECT_EQ(info.index, 2);
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(source.notified, std::vector<int32_t>{7});

    // The row information is optional and null is passed for it here. The row variable can be
    // reused because its reference was released above.
    source.rows->AppendRow(&row, nullptr, &error, 500, 0);
    ASSERT_NE(row, nullptr);
    row->Release();
    EXPECT_EQ(Ids(*source.rows).back(), 500) << "an id the cache does not hold is taken";
    EXPECT_TRUE(tables.Sent(35).empty()) << "appending asks nothing";
    double next = 0;
    // The id 500 chosen by the caller is far below the local ids. Comparing with the first
    // generated id shows that the local sequence went on and did not restart from 500.
    source.rows->NewRowID(next, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_GT(next, id) << "the cache's next local id";
    datamodel->Rollback(nullptr);
}

TEST_F(RowsetChangesTest, DeletingKeepsTheCurrentRowInRange) {
    // The current index stays where it is unless it falls off the end. Deleting index 2 of three
    // rows leaves two, so 2 becomes 1; deleting the only row leaves -1; deleting index 0 of three
    // leaves 0, which now shows id 2.
    struct Case {
        const char* name;
        std::vector<double> ids;
        int32_t current, deleted;
        std::vector<double> left;
        int32_t currentAfter;
    } cases[] = {
        {"the last of three", {1, 2, 3}, 2, 2, {1, 2}, 1},
        {"the only row", {4}, 0, 0, {}, -1},
        {"the first of three", {1, 2, 3}, 0, 0, {2, 3}, 0},
    };
    for (const Case& c : cases) {
        RowsetSource& source = Editing(c.ids, c.current);
        kiv::IError* error = nullptr;
        source.rows->DeleteRow(c.deleted, &error);
        EXPECT_EQ(error, nullptr) << c.name << ": " << DetailOf(error);
        EXPECT_EQ(Ids(*source.rows), c.left) << c.name;
        EXPECT_EQ(CursorIds(*source.cursor), c.left) << c.name;
        EXPECT_EQ(source.rows->CurrentIndex(), c.currentAfter) << c.name;
        // Only the presence of kind 8 is required, so other notifications may come with it.
        EXPECT_NE(std::find(source.notified.begin(), source.notified.end(), 8), source.notified.end()) << c.name;
        ASSERT_FALSE(tables.Sent(35).empty()) << c.name;
        // The rowset takes an index but asks the server about the id found there: index 2 of {1,
        // 2, 3} asks about id 3. The last request is read because those of earlier cases are still
        // in the list.
        EXPECT_EQ(CheckedIds(tables.Sent(35).back().body), std::vector<double>{c.ids[size_t(c.deleted)]}) << c.name;
        datamodel->Rollback(nullptr);
    }
}

TEST_F(RowsetChangesTest, ARowTheServerRefusesStays) {
    refused = {2};
    RowsetSource& source = Editing({1, 2, 3}, 1);
    // Taken after the binding, so that the comparison below covers the refused deletion alone.
    const int32_t removals = source.rows->RemovalCount();
    kiv::IError* error = nullptr;
    source.rows->DeleteRow(1, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(MessageOf(error), "Запись используется");
    EXPECT_EQ(DetailOf(error), "Ссылка из таблицы 7");
    error->Release();
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(source.notified.empty());
    EXPECT_EQ(source.rows->RemovalCount(), removals);

    EXPECT_FALSE(source.rows->CanDeleteRow(1, nullptr));
    EXPECT_TRUE(source.rows->CanDeleteRow(0, nullptr));
    EXPECT_TRUE(source.rows->CanDeleteRow(3, nullptr)) << "past the end";

    // The server allows 1 and 3 and blocks 2, yet all three rows stay. Deleting everything is all
    // or nothing, unlike deleting a list, which removes the allowed rows.
    source.rows->DeleteAllRows(nullptr);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3})) << "a partial allowance deletes nothing";
    EXPECT_EQ(CheckedIds(tables.Sent(35).back().body), (std::vector<double>{1, 2, 3}));
    // With nothing refused, the same call on the same source now goes through.
    refused.clear();
    source.notified.clear();
    source.rows->DeleteAllRows(nullptr);
    EXPECT_TRUE(Ids(*source.rows).empty());
    EXPECT_EQ(source.rows->CurrentIndex(), -1);
    EXPECT_EQ(source.notified.back(), 8);
    datamodel->Rollback(nullptr);
}

TEST_F(RowsetChangesTest, DeletingAListMakesTheBlockingRowCurrent) {
    refused = {4};
    RowsetSource& source = Editing({1, 2, 3, 4, 5}, 0);
    kiv::IRowList* made = nullptr;
    source.rows->CreateRowList(&made);
    // The list object belongs to the interface in made and takes no reference of its own here, so
    // made is released only after the last look at the list.
    DbRowList& list = *DbRowList::Of(made);
    for (const double id : {5.0, 4.0, 2.0}) list.Add(id);
    kiv::IError* error = nullptr;
    source.rows->DeleteRows(made, &error);
    ASSERT_NE(error, nullptr);
    error->Release();
    // Rows 5 and 2 are deleted although an error is reported for 4. Id 4 then stands at index 2 of
    // {1, 3, 4}, which is why the current index moves from 0 to 2.
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(list.OrderedIds(), std::vector<double>{4}) << "the list keeps the row that stayed";
    EXPECT_EQ(source.rows->CurrentIndex(), 2) << "the blocking row";
    EXPECT_EQ(source.notified.back(), 8);
    made->Release();
    datamodel->Rollback(nullptr);
}

// The placement of a new row in an ascending (or descending) manual order.
TEST_F(RowsetChangesTest, ANewRowIsPlacedNextToTheCurrentOneInTheManualOrder) {
    // After the last row the value is 30 + 10 = 40. Between 10 and 20 it is the midpoint 15.
    // Between 10 and 11 there is too little room, so the rows are first renumbered to 10, 20, 30
    // and the midpoint is again 15. In an empty rowset the first row gets 0.
    struct Case {
        const char* name;
        std::vector<double> values;
        int32_t current;
        bool ascending;
        int32_t index;
        double value;
        std::vector<double> after;  // the values of the rows before the new one after placing
    } cases[] = {
        {"after the last row", {10, 20, 30}, 2, true, 3, 40, {10, 20, 30}},
        {"between the current and the next", {10, 20, 30}, 0, true, 1, 15, {10, 20, 30}},
        {"too close: renumbered first", {10, 11, 30}, 0, true, 1, 15, {10, 20, 30}},
        {"descending without a current row", {30, 20, 10}, -1, false, 1, 20, {30, 20, 10}},
        {"an empty rowset", {}, -1, true, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> ids;
        for (size_t i = 0; i < c.values.size(); ++i) ids.push_back(static_cast<double>(i + 1));
        RowsetSource& source = Editing(ids, c.current);
        source.SetSortFields({{5, 1, c.ascending}});
        source.SetManualOrder(true);
        // Both the sort field and the manual order are set by now. Without this check a case could
        // fail later for a reason that has nothing to do with the placement.
        ASSERT_TRUE(source.CanCustomSort()) << c.name;
        SetValues(source, c.values);
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        source.rows->AppendRow(&row, &info, nullptr, 0, 0);
        ASSERT_NE(row, nullptr) << c.name;
        row->Release();
        EXPECT_EQ(info.index, c.index) << c.name;
        EXPECT_EQ(ValueAt(source, c.index), c.value) << c.name;
        for (size_t i = 0; i < c.after.size(); ++i) {
            // Steps over the new row when comparing the old ones. With the new row at index 1, old
            // row 0 is read at 0, old row 1 at 2 and old row 2 at 3.
            const int32_t at =
                static_cast<int32_t>(i) < c.index ? static_cast<int32_t>(i) : static_cast<int32_t>(i) + 1;
            EXPECT_EQ(ValueAt(source, at), c.after[i]) << c.name << " row " << i;
        }
        datamodel->Rollback(nullptr);
    }
}

TEST_F(RowsetChangesTest, AMovedRowTakesTheMidpointOfItsNewNeighbours) {
    RowsetSource& source = Editing({1, 2, 3, 4}, 0);
    source.SetSortFields({{5, 1, true}});
    source.SetManualOrder(true);
    SetValues(source, {10, 20, 30, 40});
    kiv::IError* error = nullptr;
    // Through the source's sorting part, which checks the order and hands the move on.
    static_cast<kiv::IDbRowsetSorting&>(source).CustomMoveRow(3, 1, &error);
    EXPECT_EQ(error, nullptr);
    // The row at index 3, id 4, lands between ids 1 and 2, whose values are 10 and 20, so it takes
    // 15. The other rows keep their values, and the current index follows the moved row to 1.
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 4, 2, 3}));
    for (const auto& [index, value] : std::vector<std::pair<int32_t, double>>{{0, 10}, {1, 15}, {2, 20}, {3, 30}})
        EXPECT_EQ(ValueAt(source, index), value) << index;
    EXPECT_EQ(source.rows->CurrentIndex(), 1);
    EXPECT_TRUE(source.cursor->modified);

    // A field id of -1 names the primary key, whose values cannot be rewritten to change the
    // order. From here on the rowset is called directly, so the refusals are its own.
    source.SetSortFields({{5, -1, true}});
    source.rows->CustomMoveRow(0, 2, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(MessageOf(error), "Невозможно изменить порядок записей: поле сортировки не может быть первичным ключём.");
    error->Release();
    EXPECT_NE(log->All().find("Rowset::CustomMoveRow: sortField.field_id == PRIMARY_KEY_FIELD_ID(uid: 5)"),
              std::string::npos);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 4, 2, 3})) << "nothing moved";

    source.SetSortFields({});
    source.rows->CustomMoveRow(0, 2, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(MessageOf(error), "Невозможно изменить порядок записей: не определено поле сортировки.");
    error->Release();
    datamodel->Rollback(nullptr);
}

}  // namespace
}  // namespace kivtest
