// Pastes of the staff copied from kva's demo: by id through kva's copies on the same server, as
// records from another server, through a field map onto listed rows, with references found or
// appended, a manual order numbered on and default values; refusals leave the rows as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../KvaDatabaseValue.h"
#include "../../connection/SquidProcess.h"
#include "ClipboardKvaSuite.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/clipboard/ClipboardValues.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/table/ExternalDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;
using kivnet::Datamodel;

// The staff's columns in their metadata order.
constexpr int32_t kName = 0, kDept = 1, kHired = 2, kSalary = 3, kGrade = 4;
// Must differ from the suite's uids 2 and 3, because OrderedStaff adds this source to a datamodel
// that already holds those two.
constexpr int32_t kOrderedUid = 5;
// Compared as a whole with the text the paste reports, so a change of wording in the library fails
// the test that uses it.
constexpr char kCannotAccept[] = "Источник данных данных не может принять данные";

// A staff source whose host provider, once attached, follows up every new row: it notes the row's
// NAME, gives the row its GRADE from the count of calls, and reports an error the paste must drop.
class FollowUpTarget final : public kivnet::TableDataSource {
public:
    explicit FollowUpTarget(kivnet::Datamodel& datamodel) : TableDataSource(datamodel, false) {}
    // Both ways of reporting failure are used at once, a false result and an error, so a paste
    // that honoured either would fail the test. The base class still runs in between, after the
    // row's name has been read and its grade set.
    bool InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error) override {
        // Only a call with flag 1 and a row is recorded; other calls pass on to the base, so the
        // length of names is the count of rows followed up.
        if (flag == 1 && row) {
            std::string name;
            bool isNull = true;
            row->GetText(kName, name, isNull);
            names.push_back(isNull ? "null" : name);
            // The name is pushed first, so the count already includes this row: the first row gets
            // 101, the second 102, the third 103. The grades thus show both that the row was
            // followed up and in which order.
            row->SetDouble(kGrade, 100 + static_cast<double>(names.size()));
        }
        TableDataSource::InitNewRow(row, flag, error);
        // Set after the base call, so that what the base reports cannot replace this error.
        kivnet::SetErrorOut(error, "Поставщик данных не принял строку", nullptr, nullptr);
        return false;
    }

    // Static because the datamodel creates the source through a factory and the test reads the
    // list without holding the object. It is shared by all instances, so each case must clear it
    // first.
    static std::vector<std::string> names;
};
std::vector<std::string> FollowUpTarget::names;

// Being attached is all that matters here: it makes a rowset count as having a host provider while
// it supplies no data itself.
class NoRows final : public Uncounted<kiv::IRowsetDataProvider> {
public:
    void LoadRowsetData(kiv::IDbRowset*, kiv::TRowsetDataProviderParams&) override {}
};

class ClipboardPasteKvaTest : public ClipboardKvaSuite {
protected:
    // The paste holds the clipboard: it goes before the clipboard does.
    static kiv::ComPtr<kiv::IClipboardPasting> Pasting(Datamodel& d, int32_t uid, FakeClipboard& clipboard) {
        // The creation hands out a reference that belongs to the caller. Attach below takes it
        // over without adding another, so the ComPtr's release is the matching one.
        kiv::IClipboardPasting* pasting = nullptr;
        EXPECT_EQ(Source(d, uid).CreateClipboardPasting(&clipboard, &pasting), kiv::S_OK);
        EXPECT_NE(pasting, nullptr);
        return kiv::ComPtr<kiv::IClipboardPasting>::Attach(pasting);
    }
    // Gives the text of the reported error, which is empty when the paste succeeded. One pasting
    // object may be used for several calls, and some tests depend on what it carries from one to
    // the next.
    static std::string Paste(kiv::IClipboardPasting& pasting, const kiv::TClipboardPasteParams& params) {
        kiv::IError* error = nullptr;
        pasting.Paste(&params, &error);
        return MessageOf(error);
    }
    // Looks in the source's cache first and loads the row by its id only when it is not there, so
    // an uncommitted edit or a freshly pasted row is read as the datamodel holds it. A row still
    // missing after the load gives a default PasteValue.
    static kivnet::PasteValue Value(Datamodel& d, int32_t uid, double rowId, int32_t column) {
        kivnet::RowsCache& cache = *Source(d, uid).GetRowsCache();
        kivnet::RowRef row = cache.GetRow(rowId);
        if (!row) {
            cache.LoadRecords({rowId}, 0, {});
            row = cache.GetRow(rowId);
        }
        return row ? kivnet::ColumnPasteValue(row->Store(), column) : kivnet::PasteValue{};
    }
    // The text comes back in the single-byte code page the cache holds, so Cyrillic expectations
    // must go through Ansi. A null becomes the word "null", which a cell holding that word could
    // not be told from.
    static std::string Text(Datamodel& d, int32_t uid, double rowId, int32_t column) {
        const kivnet::PasteValue v = Value(d, uid, rowId, column);
        return v.null ? "null" : std::string(v.value.text.View());
    }
    // A null becomes -12345, a number none of the tests expect, so an unexpected null shows up as
    // a failed comparison and not as a plausible zero.
    static double Number(Datamodel& d, int32_t uid, double rowId, int32_t column) {
        const kivnet::PasteValue v = Value(d, uid, rowId, column);
        return v.null ? -12345 : v.value.ToDouble();
    }
    // The rows the source's cursor gained since the ids were taken.
    static std::vector<double> Added(kivnet::DataSource& source, const std::vector<double>& before) {
        // The result keeps the cursor's order. Tests rely on that when they match added[i] with
        // the i-th copied row, so sorting here would break them.
        std::vector<double> now;
        source.GetCurrentCachedCursor()->GetCursorRows(now);
        std::vector<double> added;
        for (const double id : now)
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        return added;
    }
    // The rows a paste through the map added to the staff's cursor; its error fails the test.
    std::vector<double> PasteMapped(kiv::IClipboardPasting& pasting, TestFieldMap& map) {
        // The map lives on the caller's stack and the params only refer to it, so it has to stay
        // alive until this call returns.
        kiv::TClipboardPasteParams params;
        params.fieldMap = kiv::ComPtr<kiv::IFieldMaps>(&map);
        const std::vector<double> rows = CursorRows(Source(kStaffUid));
        // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and cannot
        // stand in a function that returns a vector.
        EXPECT_EQ(Paste(pasting, params), "");
        return Added(Source(kStaffUid), rows);
    }
    // The ids are returned as a copy, so a list taken before a paste stays as it was and can be
    // compared with the cursor afterwards.
    static std::vector<double> CursorRows(kivnet::DataSource& source) {
        std::vector<double> ids;
        source.GetCurrentCachedCursor()->GetCursorRows(ids);
        return ids;
    }
    // The row's NAME set in the transaction, as the host's edit of a cell records it.
    void EditText(Datamodel& d, double rowId, int32_t column, const std::string& utf8) {
        // The row has to be in the cache before it can be edited, so it is loaded first. A failed
        // ASSERT leaves only this helper, not the calling test.
        kivnet::RowsCache& cache = *Source(d, kStaffUid).GetRowsCache();
        ASSERT_TRUE(cache.LoadRecords({rowId}, 0, {}));
        kivnet::RowRef row = cache.GetRow(rowId);
        ASSERT_TRUE(row);
        int32_t field = 0;
        // Columns and field ids are different numbers: NAME is column 0 but field 1, SALARY is
        // column 3 but field 4. The change is recorded by field id, while the value is set by
        // column.
        cache.GetTableMetadata()->GetFieldID(column, field);
        // The row is recorded as modified in the datamodel's transaction before its value changes.
        // The salary edits in the tests below keep the same order.
        cache.AddModifiedRow(d, *row.Get(), field, Source(d, kStaffUid), 2);
        ASSERT_TRUE(row->SetString(column, Ansi(utf8).c_str()));
    }
    // Asks kva's own database and not a datamodel's cache, so it shows what a commit has stored.
    // The text is UTF-8 and is compared without Ansi; a query that yields no value gives "none".
    std::string Stored(const std::string& sql) { return KvaDatabaseValue(kva_->Database(), sql).value_or("none"); }
    std::string StaffNamed(const std::string& utf8) {
        // The table id is a double. Without the cast to an integer std::to_string would add
        // decimals, and the name of the table would not match.
        return Stored("SELECT count(*) FROM \"rows_" + std::to_string(static_cast<int64_t>(staff)) + "\" WHERE f1 = '" +
                      utf8 + "'");
    }
    // Map 0 with one entry per target column from the link of the same number.
    static TestFieldMap NameMap(std::vector<std::vector<kiv::TSrcFieldRef>> links, std::vector<int32_t> targets) {
        // Entry i takes link i and writes the column targets[i]; the -1 says that no referenced
        // table's map is involved. For two links and the targets {kName, kGrade} the entries are
        // {0, -1, 0} and {4, -1, 1}.
        TestFieldMap map;
        map.links = std::move(links);
        for (size_t i = 0; i < targets.size(); ++i)
            map.maps[0].entries.push_back({targets[i], -1, static_cast<int32_t>(i)});
        return map;
    }
    // A staff source of its own under the root: five rows by salary in a manual order.
    std::vector<uint8_t> OrderedStaff() {
        // Meant as the extra bytes of MakeDatamodel. That function puts only sources 2 and 3 on
        // their first row, so the test has to position this source itself.
        std::vector<uint8_t> bytes;
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kOrderedUid));
        Element(bytes, 151, Double(staff));
        Element(bytes, 31, Int32(5));
        Element(bytes, 22, Int32(4));
        Element(bytes, 23, Int32(kOrderedUid));
        Element(bytes, 28, {1});
        return bytes;
    }
};

// The rows are copied through the session's datamodel and pasted through one on a second
// connection to the same kva. New row ids come from that second connection's blocks.
TEST_F(ClipboardPasteKvaTest, ASecondClientOnTheSameServerHasKvaCopyTheRowsById) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1, 2}, clipboard);
    kivnet::ServerConnection& other = OtherConnection(kva_->Port(), true);
    // Stays in force to the end of the test, so that the paste and the commit run under the second
    // connection's route as well.
    const kivnet::RequestRouteScope onOther(other.Route());
    Datamodel& b = *MakeDatamodel({}, other.Route());
    // A paste needs a started transaction; without one it is refused, as
    // RefusalsNameTheirReasonAndPasteNothing checks.
    Begin(b);
    const auto pasting = Pasting(b, kStaffUid, clipboard);
    EXPECT_TRUE(pasting->IsSameAgent());
    // The demo already has staff of this name, so the count is taken beforehand and expected to
    // grow by one.
    const std::string before = StaffNamed("Петров 1");
    const std::vector<double> rows = CursorRows(Source(b, kStaffUid));
    // Format 2 only: a paste that read format 3 would fail on its missing bytes.
    clipboard.formats.erase(kivnet::kClipboardRecords);
    kiv::TClipboardPasteParams params;
    ASSERT_EQ(Paste(*pasting, params), "");
    const std::vector<double> added = Added(Source(b, kStaffUid), rows);
    ASSERT_EQ(added.size(), 2u);
    kiv::IError* error = nullptr;
    // The two new ids are in the cursor right after the paste, but the names are looked up in the
    // database, where the copies appear with the commit.
    b.Commit(&error);
    ASSERT_EQ(MessageOf(error), "");
    EXPECT_EQ(std::stoi(StaffNamed("Петров 1")), std::stoi(before) + 1) << "kva copied the row";
    EXPECT_EQ(StaffNamed("Петров 2"), "2");
}

TEST_F(ClipboardPasteKvaTest, ACopyFromAnotherServerIsPastedAsRecordsAndRefusesElementCopies) {
    kva::test::KvaProcess otherKva;
    // No id blocks are taken from this connection: the paste goes into the session's datamodel, so
    // the new ids must come from the session's own server.
    kivnet::ServerConnection& other = OtherConnection(otherKva.Port(), false);
    FakeClipboard clipboard;
    {
        // Lives only in this block, so that the copy is made on the other server's route and the
        // paste after it runs on the session's again.
        const kivnet::RequestRouteScope onOther(other.Route());
        Datamodel& c = *MakeDatamodel({}, other.Route());
        Begin(c);
        // The edit is not committed. The new name exists only in this datamodel and in the
        // clipboard, so finding it in the pasted row proves that the record itself was carried
        // over, not row 4 looked up by its id.
        EditText(c, 4, kName, "С другого сервера");
        CopyAll(c, kStaffUid, {4}, clipboard);
    }
    Begin(*dm);
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    EXPECT_FALSE(pasting->IsSameAgent());
    kiv::TClipboardPasteParams params;
    // Copying dependent elements needs both ends on one server, so the paste is refused with a
    // reason and the cursor must stay as it was.
    params.cloneDepended = true;
    const std::vector<double> rows = CursorRows(Source(kStaffUid));
    EXPECT_EQ(Paste(*pasting, params),
              "Операция копировния с элементами возможна только при подключении к одному агенту");
    EXPECT_TRUE(Added(Source(kStaffUid), rows).empty());
    // Without element copies the record (format 3) is pasted: the edit made on the other server.
    params.cloneDepended = false;
    // With the row ids gone only the records can supply the row. The same pasting object is used
    // again, which shows that a refusal does not spoil it.
    clipboard.formats.erase(kivnet::kClipboardRowIds);
    ASSERT_EQ(Paste(*pasting, params), "");
    const std::vector<double> added = Added(Source(kStaffUid), rows);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Text(*dm, kStaffUid, added[0], kName), Ansi("С другого сервера"));
}

// Behind one proxy two servers have one address and port: their ids keep them apart.
TEST_F(ClipboardPasteKvaTest, BehindOneProxyTheServerIdTellsTwoServersApart) {
    if (!SquidInstalled()) GTEST_SKIP() << "squid is not installed";
    kva::test::KvaProcess otherKva;
    SquidProcess squid(SquidProcess::Scheme::kBasic, "puser", "p-secret");
    OpenParams proxy;
    proxy.proxy = Loopback(squid.Port());
    proxy.proxyLogin = "puser";
    proxy.proxyPassword = "p-secret";
    // Both connections go through the same proxy and differ only in the server they ask it for.
    kivnet::ServerConnection& here = OtherConnection(kva_->Port(), false, proxy);
    kivnet::ServerConnection& there = OtherConnection(otherKva.Port(), false, proxy);
    const struct {
        const char* name;
        kivnet::ServerConnection* copiedOn;
        bool same;
    } cases[] = {{"the same server", &here, true}, {"the other server", &there, false}};
    Datamodel& target = *MakeDatamodel({}, here.Route());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        const kivnet::RequestRouteScope onCopy(c.copiedOn->Route());
        // For the same server the target itself is the source of the copy; the other case needs a
        // datamodel on the second server.
        Datamodel& source = c.copiedOn == &here ? target : *MakeDatamodel({}, c.copiedOn->Route());
        // The tables' description alone is copied, as it is enough to decide whether the servers
        // are the same. No paste runs here, so no transaction is started.
        clipboard.formats[kivnet::kClipboardTables] = Copy(source, kStaffUid, {1}, kivnet::kClipboardTables);
        // Both name the proxy's address and port.
        const Bytes& tables = clipboard.formats[kivnet::kClipboardTables];
        // Guarantees that the range of bytes 2 to 7 compared below lies inside the block.
        ASSERT_GE(tables.size(), 10u);
        const uint16_t port = squid.Port();
        // The first two bytes are the item's tag and length. Then come four address bytes and the
        // port with its low byte first: port 3128 would be 56, 12. As this part is equal for both
        // servers, the different answers must come from what follows it.
        EXPECT_EQ(Bytes(tables.begin() + 2, tables.begin() + 8),
                  (Bytes{127, 0, 0, 1, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)}));
        // Takes over from the copying route for the check, since the target belongs to the first
        // connection. Both scopes end with the iteration, the inner one first.
        const kivnet::RequestRouteScope onTarget(here.Route());
        EXPECT_EQ(Pasting(target, kStaffUid, clipboard)->IsSameAgent(), c.same);
    }
}

// The two copied rows are used in turn until the list is filled: 21, 23 and 25 receive row 1's
// name, 22 and 24 receive row 2's.
TEST_F(ClipboardPasteKvaTest, TwoRowsRepeatOverFiveListedRows) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1, 2}, clipboard);
    Begin(*dm);
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    // One link and one target column, so NAME is the only field the paste is asked to write into
    // the listed rows.
    TestFieldMap map = NameMap({{{staff, kName}}}, {kName});
    kiv::TClipboardPasteParams params;
    params.fieldMap = kiv::ComPtr<kiv::IFieldMaps>(&map);
    // The list is held by the suite until TearDown, so it outlives the params that refer to it.
    params.replace = kiv::ComPtr<kiv::IRowList>(&List(*dm, kStaffUid, {21, 22, 23, 24, 25}));
    const std::vector<double> rows = CursorRows(Source(kStaffUid));
    ASSERT_EQ(Paste(*pasting, params), "");
    EXPECT_TRUE(Added(Source(kStaffUid), rows).empty()) << "replaced rows are not added again";
    const char* const names[] = {"Петров 1", "Петров 2", "Петров 1", "Петров 2", "Петров 1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(*dm, kStaffUid, 21 + i, kName), Ansi(names[i])) << 21 + i;
    kiv::IError* error = nullptr;
    dm->Commit(&error);
    ASSERT_EQ(MessageOf(error), "");
    // Row 25 is the last of the five, reached only in the third round over the copied rows, so its
    // stored name shows that the repeated part was committed too.
    EXPECT_EQ(Stored("SELECT f1 FROM \"rows_" + std::to_string(static_cast<int64_t>(staff)) + "\" WHERE ID = 25"),
              "Петров 1");
}

TEST_F(ClipboardPasteKvaTest, AManualOrderGoesOnFromTheLastRowOrStartsAtNine) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1, 2, 3}, clipboard);
    const struct {
        const char* name;
        bool empty;
        double first;
    } cases[] = {{"after 40 in five rows", false, 60}, {"into an empty rowset", true, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a datamodel of its own, so the edit and the transaction of the first do
        // not reach the second.
        Datamodel& d = *MakeDatamodel(OrderedStaff());
        kiv::IError* error = nullptr;
        Rowset(d, kOrderedUid).SetCurrentRow(0, &error);
        ASSERT_EQ(MessageOf(error), "");
        kivnet::DataSource& ordered = Source(d, kOrderedUid);
        // The numbering applies to a source in a manual order; without this check a wrong
        // description would show up only as odd salaries further down.
        ASSERT_TRUE(ordered.CanCustomSort());
        // These are the rows the rowset shows, not the cursor's. The order continues from the last
        // of them, so shown.back() is the row that matters.
        std::vector<double> shown;
        ordered.Rowset()->GetRowIds(shown);
        ASSERT_EQ(shown.size(), 5u);
        Begin(d);
        if (c.empty) {
            // Emptied inside the transaction and not by a filter, so the source has the same
            // description in both cases and only the missing last row differs.
            ordered.DeleteRows(&List(d, kOrderedUid, shown), &error);
            ASSERT_EQ(MessageOf(error), "");
            std::vector<double> left;
            ordered.Rowset()->GetRowIds(left);
            ASSERT_TRUE(left.empty());
        } else {
            kivnet::RowsCache& cache = *ordered.GetRowsCache();
            kivnet::RowRef last = cache.GetRow(shown.back());
            ASSERT_TRUE(last);
            // Field 4 is the salary, which the next line sets by its column 3. Giving the last
            // shown row a known 40 makes the expected numbers independent of the demo's salaries.
            cache.AddModifiedRow(d, *last.Get(), 4, ordered, 2);
            ASSERT_TRUE(last->SetDouble(kSalary, 40));
        }
        // One pasting object serves both pastes below, because the numbering has to carry on from
        // the first to the second.
        const auto pasting = Pasting(d, kOrderedUid, clipboard);
        const std::vector<double> rows = CursorRows(ordered);
        ASSERT_EQ(Paste(*pasting, {}), "");
        const std::vector<double> added = Added(ordered, rows);
        ASSERT_EQ(added.size(), 3u);
        // Steps of ten from the case's first number: 60, 70, 80 after the row with 40, and 9, 19,
        // 29 in the empty rowset.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Number(d, kOrderedUid, added[i], kSalary), c.first + 10 * i) << i;
        EXPECT_EQ(Text(d, kOrderedUid, added[1], kName), Ansi("Петров 2")) << "the rest of the record stays";
        // The numbering goes on in a later paste of the same operation.
        const std::vector<double> before = CursorRows(ordered);
        ASSERT_EQ(Paste(*pasting, {}), "");
        const std::vector<double> more = Added(ordered, before);
        ASSERT_EQ(more.size(), 3u);
        // Three rows were numbered before, so the next number is 60 + 30 = 90 or 9 + 30 = 39.
        EXPECT_EQ(Number(d, kOrderedUid, more[0], kSalary), c.first + 30);
    }
}

TEST_F(ClipboardPasteKvaTest, AReferenceIsFoundByItsValuesOrAppendedOnce) {
    FakeClipboard clipboard;
    // Grades 1 of rows 5 and 10; row 1 is in department 2, "Отдел кадров".
    CopyAll(*dm, kStaffUid, {1, 5, 10}, clipboard);
    Begin(*dm);
    // Shared by both cases, which therefore run in one transaction; the new rows are told apart by
    // taking the cursor's ids anew before each paste.
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    const struct {
        const char* name;
        std::vector<kiv::TSrcFieldRef> chain;
    } cases[] = {
        // The department's name through the staff row's department (format 4).
        {"a matching department", {{staff, kDept}, {departments, 0}}},
        // The grade as a department name: none matches.
        {"no matching department", {{staff, kGrade}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFieldMap map;
        map.links = {{{staff, kName}}, c.chain};
        // NAME is filled straight from link 0. DEPT names map 1, so its value is the id of a row
        // of that map's table, and map 1 fills or matches column 0 of the departments through link
        // 1, the chain of the case.
        map.maps[0].entries = {{kName, -1, 0}, {kDept, 1, 0}};
        map.maps[1].tableId = departments;
        map.maps[1].entries = {{0, -1, 1}};
        // Taken before the paste, since in the second case it adds rows to the departments as well
        // as to the staff.
        const std::vector<double> departmentRows = CursorRows(Source(kDepartmentsUid));
        const std::vector<double> added = PasteMapped(*pasting, map);
        ASSERT_EQ(added.size(), 3u);
        std::vector<double> depts;
        for (const double id : added) depts.push_back(Number(*dm, kStaffUid, id, kDept));
        const std::vector<double> newDepartments = Added(Source(kDepartmentsUid), departmentRows);
        // The chain of two elements is the case that finds its departments; the chain of one is
        // the case that has to append them.
        if (c.chain.size() == 2) {
            // Rows 5 and 10: departments 6 and 1.
            EXPECT_EQ(depts, (std::vector<double>{2, 6, 1}));
            EXPECT_TRUE(newDepartments.empty());
        } else {
            // Grades 2, 1, 1: "2" and "1" appended once each; row 10 finds the row row 5 appended.
            ASSERT_EQ(newDepartments.size(), 2u);
            EXPECT_EQ(depts, (std::vector<double>{newDepartments[0], newDepartments[1], newDepartments[1]}));
            // The grade is a number and the department's name a text, so the value is converted on
            // its way: grade 2 gives the name "2".
            EXPECT_EQ(Text(*dm, kDepartmentsUid, newDepartments[0], 0), "2");
            EXPECT_EQ(Text(*dm, kDepartmentsUid, newDepartments[1], 0), "1");
        }
    }
}

TEST_F(ClipboardPasteKvaTest, AChainWithoutItsIntermediateRowGivesNull) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1}, clipboard);
    // Format 4 names the departments' table but holds none of its rows.
    clipboard.formats[kivnet::kClipboardDependentRows].clear();
    // The block is rebuilt with nothing but a table id of 8 bytes, so the chain can tell which
    // table it should go through but finds no row there.
    Element(clipboard.formats[kivnet::kClipboardDependentRows], 21, Double(departments));
    Begin(*dm);
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    // Link 0 needs the department's row and goes to NAME; link 1 reads the staff row directly and
    // goes to GRADE. A missing row must therefore spoil only the first.
    TestFieldMap map = NameMap({{{staff, kDept}, {departments, 0}}, {{staff, kGrade}}}, {kName, kGrade});
    const std::vector<double> added = PasteMapped(*pasting, map);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Text(*dm, kStaffUid, added[0], kName), "null");
    EXPECT_EQ(Number(*dm, kStaffUid, added[0], kGrade), 2) << "the one-element link still maps";
}

TEST_F(ClipboardPasteKvaTest, TextsAndNumbersBecomeIntegersByTheirLeadingPart) {
    Begin(*dm);
    // This also loads row 6 into the cache, which the GetRow below depends on.
    EditText(*dm, 6, kName, "12abc");
    kivnet::RowsCache& cache = *Source(kStaffUid).GetRowsCache();
    kivnet::RowRef row = cache.GetRow(6);
    ASSERT_TRUE(row);
    cache.AddModifiedRow(*dm, *row.Get(), 4, Source(kStaffUid), 2);
    // 3.9 tells cutting from rounding: the expected grade is 3, where rounding would give 4.
    ASSERT_TRUE(row->SetDouble(kSalary, 3.9));
    FakeClipboard clipboard;
    // Copied after both edits, so the clipboard carries the uncommitted values.
    CopyAll(*dm, kStaffUid, {6}, clipboard);
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    const struct {
        int32_t from;
        double grade;
    } cases[] = {{kName, 12}, {kSalary, 3}};
    for (const auto& c : cases) {
        // The same column GRADE is the target both times; only the source changes, from the text
        // "12abc" that gives 12 to the number 3.9 that gives 3.
        TestFieldMap map = NameMap({{{staff, c.from}}}, {kGrade});
        const std::vector<double> added = PasteMapped(*pasting, map);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(Number(*dm, kStaffUid, added[0], kGrade), c.grade) << c.from;
    }
}

TEST_F(ClipboardPasteKvaTest, DefaultValuesAreSetByTheirType) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1}, clipboard);
    Begin(*dm);
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    // The entries name their targets by field id, one more than the column constants used to check
    // them: field 5 is kGrade, column 4. They are not in field order, so the paste must go by the
    // id and not by the position.
    std::vector<kiv::TDefaultFieldValue> defaults(5);
    defaults[0].fieldID = 1, defaults[0].dataType = 3, defaults[0].stringValue = Ansi("По умолчанию");
    // The data type decides which member is read: 3 the string, 1 the integer, 2 and 4 the double.
    defaults[1].fieldID = 5, defaults[1].dataType = 1, defaults[1].integerValue = 4;
    defaults[2].fieldID = 4, defaults[2].dataType = 2, defaults[2].doubleValue = 2500.5;
    defaults[3].fieldID = 3, defaults[3].dataType = 4, defaults[3].doubleValue = 45000.25;
    // With null set the entry carries no value and clears the department that came with the copied
    // row.
    defaults[4].fieldID = 2, defaults[4].dataType = 6, defaults[4].null = true;
    kiv::TClipboardPasteParams params;
    // The params hold a plain pointer into the vector, which must neither be resized nor go away
    // before the paste is done.
    params.defaultValues = defaults.data();
    params.defaultValueCount = static_cast<int32_t>(defaults.size());
    const std::vector<double> rows = CursorRows(Source(kStaffUid));
    ASSERT_EQ(Paste(*pasting, params), "");
    const std::vector<double> added = Added(Source(kStaffUid), rows);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Text(*dm, kStaffUid, added[0], kName), Ansi("По умолчанию"));
    EXPECT_EQ(Number(*dm, kStaffUid, added[0], kGrade), 4);
    EXPECT_EQ(Number(*dm, kStaffUid, added[0], kSalary), 2500.5);
    EXPECT_EQ(Number(*dm, kStaffUid, added[0], kHired), 45000.25);
    EXPECT_TRUE(Value(*dm, kStaffUid, added[0], kDept).null) << "row 1's department is cleared";
}

TEST_F(ClipboardPasteKvaTest, RefusalsNameTheirReasonAndPasteNothing) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1, 2}, clipboard);
    FakeClipboard empty;
    // Only the table description is kept, so the pasting can be made and it is the paste that
    // finds no rows.
    empty.formats[kivnet::kClipboardTables] = clipboard.formats[kivnet::kClipboardTables];
    // A rows block whose second record is cut short, and one whose table id has 4 bytes.
    FakeClipboard cut = clipboard;
    Bytes& rowsBlock = cut.formats[kivnet::kClipboardRowIds];
    // Byte 1 is the length of the first item. It grows by 40 with no bytes added, so a reader that
    // follows it runs past the end of the block.
    rowsBlock[1] = static_cast<uint8_t>(rowsBlock[1] + 40);
    // The same block stands in both rows formats, so the paste meets it whichever of the two it
    // reads.
    cut.formats[kivnet::kClipboardRecords] = rowsBlock;
    FakeClipboard shortId = clipboard;
    Bytes inner;
    // Tag 21 holds a table id, a double of 8 bytes; an Int32 gives it 4, which is what the
    // expected message complains about.
    Element(inner, 21, Int32(1));
    Element(inner, 22, Double(1));
    shortId.formats[kivnet::kClipboardRowIds].clear();
    Element(shortId.formats[kivnet::kClipboardRowIds], 2, inner);
    const struct {
        const char* name;
        FakeClipboard* clipboard;
        bool transaction;
        std::string text;
    } cases[] = {
        {"outside a transaction", &clipboard, false, "Транзакция не начата, изменения модели данных невозможно"},
        {"no rows", &empty, true, "В буфере обмена нет данных для вставки"},
        {"a block past its bytes", &cut, true, "Tag stream unexpected eof"},
        {"a table id of 4 bytes", &shortId, true, "Invalid tag size(21) [need:8, but:4]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Started once and left open for the remaining cases, which is why the case outside a
        // transaction must come first in the table.
        if (c.transaction && !dm->InTransaction()) Begin(*dm);
        const auto pasting = Pasting(*dm, kStaffUid, *c.clipboard);
        const std::vector<double> rows = CursorRows(Source(kStaffUid));
        // The cache's change number is compared as well as the row ids, so a refused paste that
        // altered a row already there would be noticed too.
        const uint32_t changes = Source(kStaffUid).GetRowsCache()->ChangeNo();
        EXPECT_EQ(Paste(*pasting, {}), c.text);
        EXPECT_EQ(CursorRows(Source(kStaffUid)), rows);
        EXPECT_EQ(Source(kStaffUid).GetRowsCache()->ChangeNo(), changes);
    }
}

TEST_F(ClipboardPasteKvaTest, ATargetWithoutItsMasterRowCannotTakeRows) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1}, clipboard);
    Begin(*dm);
    // The cast is needed because SetFixedMaster is not reached through DataSource; a source of
    // another kind would throw here.
    auto& target = dynamic_cast<kivnet::TableDataSource&>(Source(kStaffUid));
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    // Set after the pasting was made, so the target's state has to be checked when the paste runs
    // and not only at creation.
    target.SetFixedMaster(departments, 0);
    const std::vector<double> rows = CursorRows(target);
    EXPECT_EQ(Paste(*pasting, {}), kCannotAccept);
    EXPECT_EQ(CursorRows(target), rows);
}

TEST_F(ClipboardPasteKvaTest, TheTableDescriptionsAreHandedToTheHost) {
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1}, clipboard);
    // No transaction is started: reading the descriptions changes nothing in the datamodel.
    const auto pasting = Pasting(*dm, kStaffUid, clipboard);
    double table = 0;
    pasting->GetSourceTableId(table);
    EXPECT_EQ(table, staff);
    const uint8_t* info = pasting->GetSourceNodeInfo();
    uint32_t length = 0;
    // The text is preceded by its length in 4 bytes. It is copied out with memcpy, which needs no
    // alignment, and the string is built from that length and not from a terminating zero.
    std::memcpy(&length, info - 4, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info), length), Ansi("Сотрудники"));
    kiv::IDbRowsetMetadata* first = nullptr;
    // Without metadata to start from, the call gives the description of the copied table itself;
    // with it, the table that the field refers to.
    pasting->FindSourceField(nullptr, 0, table, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFieldCount(), 7);
    std::string name;
    first->GetFieldName(kDept, name);
    EXPECT_EQ(name, "DEPT");
    kiv::IDbRowsetMetadata* referenced = nullptr;
    // Reset first, so that the departments' id found below must have been written by the call.
    table = 0;
    pasting->FindSourceField(first, kDept, table, &referenced);
    ASSERT_NE(referenced, nullptr);
    EXPECT_EQ(table, departments);
    EXPECT_EQ(referenced->GetFieldCount(), 2);
    kiv::IDbRowsetMetadata* none = nullptr;
    // A marker value: a field without a reference must leave the table id alone as well as return
    // no metadata.
    table = 7;
    pasting->FindSourceField(first, kName, table, &none);
    EXPECT_EQ(none, nullptr) << "a text field refers to no table";
    EXPECT_EQ(table, 7);
    // Each description found was handed out with a reference that the caller has to give back.
    referenced->Release();
    first->Release();

    // A clipboard without table blocks.
    FakeClipboard bare;
    // An empty clipboard still makes a pasting, one that answers with zero, null or false; only a
    // malformed description prevents its creation.
    const auto nothing = Pasting(*dm, kStaffUid, bare);
    nothing->GetSourceTableId(table);
    EXPECT_EQ(table, 0);
    nothing->FindSourceField(nullptr, 0, table, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(nothing->IsSameAgent());
    // Even with nothing to describe the pointer can be read: the 4 bytes before it hold a length
    // of zero.
    EXPECT_EQ(std::memcmp(nothing->GetSourceNodeInfo() - 4, "\0\0\0\0", 4), 0);
}

TEST_F(ClipboardPasteKvaTest, AMalformedDescriptionMakesNoPaste) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a server of 6 bytes", {11, 6, 1, 2, 3, 4, 5, 6}},
        {"a table id of 4 bytes", {21, 4, 1, 2, 3, 4}},
        {"a field id of 2 bytes", {21, 8, 0, 0, 0, 0, 0, 0, 0, 0, 31, 2, 1, 0}},
        {"cut inside an item", {21, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        // Each item is a tag, a length and that many bytes. The last case announces 8 bytes and
        // has 3; the third has a complete table id and fails on the item after it.
        clipboard.formats[kivnet::kClipboardTables] = c.bytes;
        // The pointer starts out as something other than null, so the null expected below proves
        // that the failed call cleared it. It is not used as a pasting.
        kiv::IClipboardPasting* pasting = reinterpret_cast<kiv::IClipboardPasting*>(&clipboard);
        EXPECT_EQ(Source(kStaffUid).CreateClipboardPasting(&clipboard, &pasting), kiv::E_FAIL);
        EXPECT_EQ(pasting, nullptr);
    }
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

TEST_F(ClipboardPasteKvaTest, AProvidersTargetFollowsUpEachPastedRowInOrderAndDropsItsError) {
    constexpr int32_t kTargetUid = 6;
    // Kind 5 makes the recording target for this test only.
    struct KindsBack {
        // The kinds are shared by the whole test process, so the usual one is registered again in
        // a destructor, which also runs when an ASSERT leaves the test early.
        ~KindsBack() { kivnet::RegisterExternalDataSource(); }
    } back;
    kivnet::TheDataSourceKinds().external = [](Datamodel& d) -> std::unique_ptr<kivnet::DataSource> {
        return std::make_unique<FollowUpTarget>(d);
    };
    FakeClipboard clipboard;
    CopyAll(*dm, kStaffUid, {1, 2, 3}, clipboard);
    std::vector<std::string> copied;
    // Read through the datamodel the rows were copied from, to have the expected names in the
    // order of the copy.
    for (const double id : {1, 2, 3}) copied.push_back(Text(*dm, kStaffUid, id, kName));
    static NoRows provider;  // outlives the datamodels, which the suite releases
    const struct {
        const char* name;
        bool provider;
    } cases[] = {{"with a provider", true}, {"without one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is static and still holds the names of the case before.
        FollowUpTarget::names.clear();
        std::vector<uint8_t> target;
        Kind(target, 5, -1);
        Element(target, 1, Int32(kTargetUid));
        Element(target, 151, Double(staff));
        Datamodel& d = *MakeDatamodel(target);
        kiv::IDbRowset& rows = Rowset(d, kTargetUid);
        kiv::IError* error = nullptr;
        rows.SetCurrentRow(0, &error);
        ASSERT_EQ(MessageOf(error), "");
        // Attached after the first row was made current and before the transaction, so the
        // provider is in place for the whole paste.
        if (c.provider) rows.SetDataProvider(&provider);
        kivnet::DataSource& source = Source(d, kTargetUid);
        ASSERT_EQ(source.HasDataProvider(), c.provider);
        Begin(d);
        const auto pasting = Pasting(d, kTargetUid, clipboard);
        const std::vector<double> before = CursorRows(source);
        ASSERT_EQ(Paste(*pasting, {}), "") << "the follow-up's error is dropped";
        const std::vector<double> added = Added(source, before);
        ASSERT_EQ(added.size(), 3u);
        std::vector<std::string> followed;
        // Without a provider the list stays empty, which requires that InitNewRow was not called
        // with flag 1 for the pasted rows.
        if (c.provider) followed = copied;
        EXPECT_EQ(FollowUpTarget::names, followed) << "one follow-up per pasted row, in their order";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Text(d, kTargetUid, added[i], kName), copied[size_t(i)]) << i;
            // Taken from the cache without a load: the pasted rows are not committed yet, so the
            // cache must already hold them.
            kivnet::RowRef row = source.GetRowsCache()->GetRow(added[i]);
            ASSERT_TRUE(row);
            double id = 0;
            bool isNull = true;
            EXPECT_TRUE(row->GetDouble(row->IndexOfField(-1), id, isNull));
            EXPECT_EQ(id, added[i]) << "the row-id column holds the new id";
            const double grade = Number(d, kTargetUid, added[i], kGrade);
            if (c.provider)
                EXPECT_EQ(grade, 101 + i) << "the follow-up's value is the pasted row's";
            else
                EXPECT_EQ(grade, Number(d, kStaffUid, i + 1, kGrade)) << "the copied grade";
        }
    }
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// A plain table source (the description's kind 2) whose host attached a provider to its rowset
// answers that it has one; a same-server paste into it then reads the records (format 3), so that
// each new row can be followed up, and without one the rows by id (format 2).
TEST_F(ClipboardPasteKvaTest, APlainTableSourceWithAHostProviderReadsTheCopiedRecords) {
    // Copied in full once; each case then builds its own clipboard from it with the table
    // description and just one rows format.
    FakeClipboard copied;
    CopyAll(*dm, kStaffUid, {1, 2}, copied);
    static NoRows provider;  // outlives the datamodels, which the suite releases
    const struct {
        const char* name;
        bool provider;
        int32_t kept;  // the one rows format left in the clipboard
        const char* message;
    } cases[] = {
        {"a provider, records", true, kivnet::kClipboardRecords, ""},
        {"a provider, rows by id", true, kivnet::kClipboardRowIds, "В буфере обмена нет данных для вставки"},
        {"none, rows by id", false, kivnet::kClipboardRowIds, ""},
        {"none, records", false, kivnet::kClipboardRecords, "В буфере обмена нет данных для вставки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        // The paste needs the description to recognise the server it was copied on; without it
        // IsSameAgent would be false.
        clipboard.formats[kivnet::kClipboardTables] = copied.formats[kivnet::kClipboardTables];
        clipboard.formats[c.kept] = copied.formats[c.kept];
        Datamodel& d = *MakeDatamodel();
        kivnet::DataSource& source = Source(d, kStaffUid);
        ASSERT_EQ(source.GetSourceType(), 2) << "the plain table kind";
        EXPECT_FALSE(source.HasDataProvider());
        // Attached to the rowset of this case's own datamodel, so the cases without a provider are
        // not affected.
        if (c.provider) Rowset(d, kStaffUid).SetDataProvider(&provider);
        EXPECT_EQ(source.HasDataProvider(), c.provider);
        Begin(d);
        const auto pasting = Pasting(d, kStaffUid, clipboard);
        // The choice between the two formats matters only on the same server; a copy from another
        // one is pasted as records anyway.
        ASSERT_TRUE(pasting->IsSameAgent());
        const std::vector<double> before = CursorRows(source);
        EXPECT_EQ(Paste(*pasting, {}), c.message);
        const std::vector<double> added = Added(source, before);
        // An expected message that is not empty means a refusal and no new rows; an empty one
        // means both copied rows.
        ASSERT_EQ(added.size(), *c.message ? 0u : 2u);
        // A server copy has its values only once committed; a pasted record has them now.
        for (size_t i = 0; c.kept == kivnet::kClipboardRecords && i < added.size(); ++i)
            EXPECT_EQ(Text(d, kStaffUid, added[i], kName), Text(*dm, kStaffUid, double(i + 1), kName)) << i;
        // The static provider is shared by the cases, so it is detached before the next one
        // attaches it to another rowset.
        Rowset(d, kStaffUid).SetDataProvider(nullptr);
        EXPECT_FALSE(source.HasDataProvider()) << "the host took its provider back";
    }
}

}  // namespace
}  // namespace kivtest
