// The server-module request inspector's frame over a session double whose 542 answers with
// crafted record bytes: cell texts, sort keys and filter values of every column, the column sets,
// sorting and its header clicks, filtering, the footer, copies, details and the node commands.
#include "rtl/inspect/ssrq_inspector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <set>

#include "../../QtTestApp.h"
#include "GridEvents.h"
#include "InspectorDoubles.h"
#include "SSRecordBytes.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/standins/ScriptManager.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::Ctx;
using test::Rec;
// Row 0 is the header, so the record at list index i sits in row i + 1.
constexpr int32_t kFirstRow = 1;

// A record as the loader reads it.
TSSInspecting Loaded(const Rec& r) {
    // Goes through the same reading as a server reply. The record is copied out because the list
    // that holds it ends with this function.
    TSSInpectingList list = ReadSSInspectings(test::Reply({r}));
    TSSInspecting copy = *list.GetInspecting(0);
    return copy;
}

// The tree's cache and what the server would answer for the ids it lacks.
class CachingTree final : public test::TTreeDouble {
public:
    // GetNodeInfo copies an entry from server to cached on its first full lookup, and fetched
    // counts those copies only. An id in neither map is a failed lookup and is not counted.
    std::map<double, TKivNodeInfo> cached, server;
    int fetched = 0;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        if (auto it = cached.find(id); it != cached.end()) {
            info = it->second;
            return true;
        }
        // The options are a set of bits indexed by the enumerators. With tmOnlyCached in it a miss
        // ends here, before the server map is looked at, which is how a test can tell painting
        // from loading.
        if (options & (1u << tmOnlyCached)) return false;
        auto it = server.find(id);
        if (it == server.end()) return false;
        ++fetched;
        cached[id] = it->second;
        info = it->second;
        return true;
    }
};

TKivNodeInfo Node(const char* text, int32_t type = 0) {
    TKivNodeInfo info;
    info.Text = text;
    info.NodeTypeID = type;
    return info;
}

// An administrator's kernel over the inspected session.
class AdminKernel : public test::RoleKernel<test::InspectedKernel> {
public:
    AdminKernel() { admin = true; }
};

class RecordingConsole final : public TImplements<TInterfacedObject, ISqlConsoleFactory> {
public:
    struct Call {
        std::string sql;
        double node, database;
    };
    std::vector<Call> calls;
    void OpenSqlConsole(const std::string& sql, double node, double database) override {
        calls.push_back({sql, node, database});
    }
};

class DatabaseTable final : public TImplements<TInterfacedObject, ITableMetadata> {
public:
    explicit DatabaseTable(double db) : db_(db) {}
    double GetTableID() noexcept override { return 0; }
    void GetTableName(std::string& name) noexcept override { name.clear(); }
    TTableType GetTableType() noexcept override { return {}; }
    int32_t GetFieldCount() noexcept override { return 0; }
    void GetFieldByIndex(int32_t, TFieldDescriptor&) noexcept override {}
    bool GetFieldByID(int32_t, TFieldDescriptor&) noexcept override { return false; }
    double GetDatabaseID() noexcept override { return db_; }

private:
    double db_;
};

// "table_metadata": the database of each table id it knows.
class TablesDouble final : public TImplements<TInterfacedObject, ITableFactory> {
public:
    std::map<double, double> databases;
    void GetTableMetadata(ITableMetadata** metadata, double tableId) noexcept override {
        *metadata = nullptr;
        // An unknown table id leaves the null set above. A known one gets a new object with a
        // reference added for the caller, who has to release it.
        if (auto it = databases.find(tableId); it != databases.end()) *metadata = new DatabaseTable(it->second);
        if (*metadata) (*metadata)->AddRef();
    }
};

// Holds a frame over doubles: Make puts the records into the session's reply, builds the frame and
// lets it query, after which the helpers work in column enumerators and item numbers, so that
// tests depend little on grid positions.
class SSFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        kernel_->components["script_manager"] = ComPtr<IUnknown>(CreateStandInScriptManager().Get());
    }
    // A frame that has queried the records for a scope of that kind.
    void Make(const std::vector<Rec>& records, TSSInspectingKind kind = TSSInspectingKind::ssikAll) {
        // The reply has to be in place before UpdateData, which sends the query. A second Make in
        // the same test builds a new frame and then drops the old one, while changes made to the
        // kernel and the tree stay in force.
        kernel_->session->executor->reply = test::Reply(records);
        frame_ = std::make_unique<TSSRequestInspectorFrame>(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
        frame_->resize(1400, 500);
        frame_->show();
        TSSRqArgs scope;
        frame_->UpdateData(&scope, kind);
        // The tick is run by hand, so the deferred work, such as the footer's totals, is done
        // before the test looks.
        frame_->TimerTimer();
    }
    TssRqGrid& Grid() { return *frame_->grid; }
    int32_t ColOf(SSC c) { return frame_->InspectingToGridCol(c); }
    std::vector<int64_t> Order() {
        std::vector<int64_t> out;
        for (size_t i = 0; i < frame_->list->Count(); ++i) out.push_back(frame_->list->GetInspecting(i)->itemNo);
        return out;
    }
    QString Footer(SSC c) { return frame_->footer[static_cast<size_t>(c)]; }
    std::set<int64_t> Selected() { return {frame_->selectedRq.begin(), frame_->selectedRq.end()}; }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { test::SendKey(Grid(), key, mods); }
    void Click(int32_t col, int32_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        test::ClickCell(Grid(), col, row, mods);
    }
    int64_t CurrentItem() { return frame_->RememberItemNo(); }
    void MoveTo(SSC c, int64_t itemNo) {
        for (size_t i = 0; i < frame_->list->Count(); ++i)
            if (frame_->list->GetInspecting(i)->itemNo == itemNo)
                Grid().MoveCurrent(ColOf(c), kFirstRow + static_cast<int32_t>(i), false, true);
    }
    // Records 1..n of requests n..1 (item n belongs to request 1), each with a component id 10 * item.
    static std::vector<Rec> Numbered(int n) {
        std::vector<Rec> out;
        for (int i = 1; i <= n; ++i) {
            // Item and request numbers run against each other, so an order by one cannot be
            // mistaken for an order by the other: with n = 4, item 4 belongs to request 1.
            Rec r(i, n + 1 - i);
            // The last context gives the record its component type, id and node; the first stands
            // for the root, whose node 500 the module column shows.
            r.contexts = {{7, 0, 500}, {3, 10 * i, 400, 101}};
            out.push_back(r);
        }
        return out;
    }

    // The frame is declared last and so destroyed first, while the kernel and the tree it uses
    // still exist.
    ComPtr<AdminKernel> kernel_{new AdminKernel};
    ComPtr<CachingTree> tree_{new CachingTree};
    std::unique_ptr<TSSRequestInspectorFrame> frame_;
};

TEST(SSColumns, EveryColumnHasItsTextSortKeyAndFilterValue) {
    // The item number is 8589934599, beyond 32 bits. Its cell shows all digits while the sort key
    // is 7, the low 32 bits.
    TSSInspecting item = Loaded(Rec(1LL << 33 | 7, 17).Contexts({{7, 31, 500}, {6, 4, 400, 101, 88, "full"}}));
    item.root.requestType = 112;
    item.root.createTime = 45000 + (3600 + 2 * 60 + 3.25) / 86400.0;
    // The quarter day adds six hours to 13:14:15.5, so the time part is 19:14:15.5.
    item.startTime = 45000.25 + (13 * 3600 + 14 * 60 + 15.5) / 86400.0;
    item.closeTime = 1234567;
    // Also beyond 32 bits: the text keeps 5000000001, the sort key becomes 705032705, the value
    // reduced by 2 to the 32nd.
    item.recordCount = 5000000001LL;
    item.executeTime = 9876;
    struct Case {
        SSC column;
        std::string text;
        double key;
        const char* caption;
    };
    // Taken from the same formatter because a fraction of a day is not exact in a double and the
    // last millisecond digit may differ; the head of the first one is checked against fixed text
    // below.
    const std::string created = FormatDateTime("hh:nn:ss.zzz", item.root.createTime);
    const std::string started = FormatDateTime("hh:nn:ss.zzz", item.startTime);
    // The comment, context and status columns have key 0, while the component type sorts by its
    // number 6 although it shows a word.
    const Case cases[] = {
        {SSC::sicItemNo, std::to_string(1LL << 33 | 7), 7, "Номер"},
        {SSC::sicRqType, "112", 112, "Запрос"},
        {SSC::sicModule, "500", 500, "Модуль"},
        {SSC::sicRqNo, "17", 17, "Номер запроса"},
        {SSC::sicRqCreated, created, item.root.createTime, "Создание запроса"},
        {SSC::sicRqNode, "101", 101, "Узел запроса"},
        {SSC::sicUser, "40", 40, "Пользователь"},
        {SSC::sicSession, "77", 77, "Сессия"},
        {SSC::sicRqOwner, "5", 5, "Форма запроса"},
        {SSC::sicRqUID, "9", 9, "Источник запроса"},
        {SSC::sicComponentType, "Репликация", 6, "Компонент"},
        {SSC::sicCreated, started, item.startTime, "  Создан"},
        {SSC::sicTime, GroupedNumber(1234567), 1234567, "Время, мсек"},
        {SSC::sicRecordCount, "5000000001", static_cast<int32_t>(5000000001LL), "Записи, шт"},
        {SSC::sicNode, "400", 400, "Узел"},
        {SSC::sicID, "4", 4, "ID компонента"},
        {SSC::sicComment, "full [88] ", 0, "Дополнительно"},
        {SSC::sicCtxType, "Request", 0, "Контекст"},
        {SSC::sicStatus, "Завершен", 0, "*"},
        {SSC::sicExecuteTime, GroupedNumber(9876), 9876, "Время запуска"},
    };
    ASSERT_EQ(std::size(cases), kSSInspectingColumnCount);
    EXPECT_EQ(created.substr(0, 9), "01:02:03.");
    for (const Case& c : cases) {
        const auto i = static_cast<size_t>(c.column);
        EXPECT_EQ(SSInspectingToText(c.column, item), c.text) << i;
        EXPECT_EQ(SSSortKey(c.column, item), c.key) << i;
        EXPECT_STREQ(SSRQ_COL_CAPTIONS[i], c.caption) << i;
        // The filter value is the cell text for the text columns, else the key.
        TInspectingFilterValue entry;
        // An equality entry made from the record's own value has to accept the record. For the
        // item number that means the number 7, so number filters compare the shortened key and not
        // the full value shown.
        entry.cnd = TInspectingFilterOp::ifoEqual;
        entry.dataType = SSColumnInfo(c.column).text ? 3 : 0;
        entry.text = c.text;
        entry.number = {c.key};
        EXPECT_TRUE(SSFilterAccepts(entry, c.column, item)) << i;
    }
    // The widths and alignments of the table.
    const int32_t widths[] = {60, 40, 100, 60, 80, 150, 100, 100, 150, 60, 80, 80, 80, 80, 150, 80, 200, 65, 19, 80};
    for (size_t i = 0; i < kSSInspectingColumnCount; ++i) EXPECT_EQ(SSColumnInfo(static_cast<SSC>(i)).width, widths[i]);
    EXPECT_EQ(SSColumnInfo(SSC::sicItemNo).align, Qt::AlignHCenter);
    EXPECT_EQ(SSColumnInfo(SSC::sicTime).align, Qt::AlignRight);
    EXPECT_EQ(SSColumnInfo(SSC::sicComment).align, Qt::AlignLeft);
}

TEST(SSColumns, ZeroValuesShowNothingAndTheRootAndTheMarkShowTheirWords) {
    TSSInspecting item = Loaded(Rec(0, 0).Contexts({}));
    item.root = {};
    item.closeTime = item.executeTime = 0;
    item.recordCount = 0;
    item.startTime = 0;
    for (SSC c : {SSC::sicItemNo, SSC::sicRqType, SSC::sicModule, SSC::sicRqNo, SSC::sicRqCreated, SSC::sicRqNode,
                  SSC::sicUser, SSC::sicSession, SSC::sicRqOwner, SSC::sicRqUID, SSC::sicCreated, SSC::sicTime,
                  SSC::sicRecordCount, SSC::sicNode, SSC::sicID, SSC::sicExecuteTime})
        EXPECT_EQ(SSInspectingToText(c, item), "") << static_cast<int>(c);
    struct Case {
        int32_t requestType;
        const char* type;
        const char* node;
    };
    // With no node id, types 1 and 5 are shown as the root while 2 and 9001 stay empty; 9001 shows
    // a word in the type column in place of its number.
    for (const Case& c : {Case{1, "1", "<root>"}, Case{5, "5", "<root>"}, Case{2, "2", ""}, Case{9001, "Метка", ""}}) {
        item.root.requestType = c.requestType;
        EXPECT_EQ(SSInspectingToText(SSC::sicRqType, item), c.type);
        EXPECT_EQ(SSInspectingToText(SSC::sicRqNode, item), c.node);
    }
}

TEST(SSColumns, EachKindShowsItsSetInItsOrder) {
    struct Case {
        TSSInspectingKind kind;
        std::vector<int> set;
    };
    // The numbers are the enumerators' values, in display order. The request set leaves out 1 and
    // 3 to 9, the session set leaves out 6 and 7, and the default kind gets the same set as all
    // records.
    const Case cases[] = {
        {TSSInspectingKind::ssikRequest, {0, 18, 17, 2, 10, 15, 11, 12, 13, 14, 16, 19}},
        {TSSInspectingKind::ssikSession, {0, 18, 17, 1, 3, 4, 8, 5, 9, 11, 12, 13, 2, 10, 15, 14, 16, 19}},
        {TSSInspectingKind::ssikAll, {0, 18, 17, 1, 3, 4, 6, 7, 8, 5, 9, 11, 12, 13, 2, 10, 15, 14, 16, 19}},
        {TSSInspectingKind::ssikDefault, {0, 18, 17, 1, 3, 4, 6, 7, 8, 5, 9, 11, 12, 13, 2, 10, 15, 14, 16, 19}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (SSC col : SSColumnSet(c.kind)) got.push_back(static_cast<int>(col));
        EXPECT_EQ(got, c.set) << static_cast<int>(c.kind);
    }
}

TEST(SSColumns, FilterConditionsOnTextsAndNumbers) {
    TSSInspecting item = Loaded(Rec(7, 1));
    using Op = TInspectingFilterOp;
    struct Case {
        Op op;
        int32_t dataType;
        std::vector<double> numbers;
        std::string text;
        SSC column;
        bool passes;
    };
    // The item number is 7 and a list passes if one of its numbers does: greater than {5, 10}
    // holds because of 5, less than {5, 10} because of 10. Not-equal is the opposite and fails as
    // soon as one number matches, as 7 does in {3, 7}. An entry without an operation does not
    // accept the record, even with the number 7.
    const Case cases[] = {
        {Op::ifoEqual, 3, {}, "sql STATAMENT", SSC::sicComponentType, true},
        {Op::ifoNotEqual, 3, {}, "sql STATAMENT", SSC::sicComponentType, false},
        {Op::ifoEqual, 3, {}, "", SSC::sicComponentType, false},
        {Op::ifoLike, 3, {}, "STAT", SSC::sicComponentType, true},
        {Op::ifoNotLike, 3, {}, "STAT", SSC::sicComponentType, false},
        {Op::ifoGrater, 0, {5, 10}, "", SSC::sicItemNo, true},
        {Op::ifoGrater, 0, {10, 8}, "", SSC::sicItemNo, false},
        {Op::ifoLess, 0, {5, 10}, "", SSC::sicItemNo, true},
        {Op::ifoLess, 0, {5, 6}, "", SSC::sicItemNo, false},
        {Op::ifoEqual, 0, {3, 7}, "", SSC::sicItemNo, true},
        {Op::ifoNotEqual, 0, {3, 7}, "", SSC::sicItemNo, false},
        {Op::ifoNone, 0, {7}, "", SSC::sicItemNo, false},
    };
    for (const Case& c : cases) {
        const TInspectingFilterValue entry{c.op, c.dataType, c.numbers, c.text};
        EXPECT_EQ(SSFilterAccepts(entry, c.column, item), c.passes) << static_cast<int>(c.op) << " " << c.text;
    }
    // Two empty texts are equal.
    item.child.childType = 0;
    EXPECT_TRUE(SSFilterAccepts({Op::ifoEqual, 3, {}, ""}, SSC::sicComponentType, item));
}

TEST_F(SSFrame, AnEmptyResultShowsOneEmptyRowAndZeroTotals) {
    Make({});
    // The header and one blank row, for which RowItem has no record; code that goes by rows has to
    // expect that null.
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_EQ(frame_->RowItem(kFirstRow), nullptr);
    EXPECT_EQ(Footer(SSC::sicItemNo), "0");
    EXPECT_EQ(Footer(SSC::sicTime), QString::fromStdString(GroupedNumber(0)));
    EXPECT_EQ(kernel_->session->executor->codes, std::vector<uint32_t>{542});
}

TEST_F(SSFrame, TheKindFixesTheGridsColumns) {
    struct Case {
        TSSInspectingKind kind;
        int32_t columns;
    };
    // Each count is one more than the column set's size, because grid column 0 is the mark column
    // and the set starts at 1.
    for (const Case& c : {Case{TSSInspectingKind::ssikRequest, 13}, Case{TSSInspectingKind::ssikSession, 19},
                          Case{TSSInspectingKind::ssikAll, 21}}) {
        Make(Numbered(2), c.kind);
        EXPECT_EQ(Grid().ColCount(), c.columns);
        EXPECT_EQ(Grid().FixedCols(), 5);
        EXPECT_EQ(frame_->GridColToInspecting(1), SSC::sicItemNo);
        EXPECT_EQ(frame_->ssicSet.size(), static_cast<size_t>(c.columns - 1));
    }
}

TEST_F(SSFrame, HeaderClicksReverseOrAddKeysAndTiesGoByRequestNumber) {
    Make(Numbered(4));
    // The default order: item numbers descending.
    EXPECT_EQ(Order(), (std::vector<int64_t>{4, 3, 2, 1}));
    struct Case {
        SSC column;
        bool shift;
        std::vector<int64_t> order;
        size_t keys;
    };
    // Each case works on the sort list the previous one left, so their order matters. The
    // component ids are 10 to 40 by item, which makes ascending ids give items 1, 2, 3, 4.
    const Case cases[] = {
        {SSC::sicID, false, {1, 2, 3, 4}, 1},      // absent: replaces every key, ascending
        {SSC::sicID, false, {4, 3, 2, 1}, 1},      // present: reversed
        {SSC::sicTime, true, {4, 3, 2, 1}, 2},     // appended, all tie on it
        {SSC::sicID, true, {1, 2, 3, 4}, 2},       // with Shift only that key reverses
        {SSC::sicTime, false, {4, 3, 2, 1}, 1},    // every key ties: ascending request numbers
        {SSC::sicTime, false, {4, 3, 2, 1}, 1},    // reversed, still the request numbers' order
    };
    for (const Case& c : cases) {
        // A tie on every key ends in ascending request numbers whatever the key's direction.
        // Request 1 is item 4, so both plain clicks on the time column give 4, 3, 2, 1.
        frame_->HeaderClick(ColOf(c.column), c.shift);
        EXPECT_EQ(Order(), c.order) << static_cast<int>(c.column) << c.shift;
        EXPECT_EQ(frame_->sortList.size(), c.keys);
    }
    frame_->CancelSortTBXClick();
    EXPECT_TRUE(frame_->sortList.empty());
    EXPECT_EQ(Order(), (std::vector<int64_t>{4, 3, 2, 1}));
}

TEST_F(SSFrame, ClicksAndKeysSelectRows) {
    Make(Numbered(5));  // rows 1..5 hold items 5..1
    struct Step {
        const char* what;
        std::function<void()> act;
        std::set<int64_t> selected;
    };
    // The steps build on one another. Row r holds item 6 - r, so Ctrl-click on row 2 gives item 4.
    // A range flips each of its rows: Shift-click covers rows 1 to 5, and item 4, selected before,
    // drops out, leaving 5, 3, 2, 1.
    const Step steps[] = {
        {"plain click", [&] { Click(ColOf(SSC::sicID), 1); }, {}},
        {"ctrl-click", [&] { Click(ColOf(SSC::sicID), 2, Qt::ControlModifier); }, {4}},
        {"mark column", [&] { Click(0, 3); }, {4, 3}},
        {"mark column again", [&] { Click(0, 3); }, {4}},
        // Neither Ctrl nor the mark column moved the current row from row 1.
        {"shift-click from the current row", [&] { Click(ColOf(SSC::sicID), 5, Qt::ShiftModifier); }, {5, 3, 2, 1}},
        {"escape", [&] { Key(Qt::Key_Escape); }, {}},
        {"ctrl+a", [&] { Key(Qt::Key_A, Qt::ControlModifier); }, {5, 4, 3, 2, 1}},
        {"deselect", [&] { frame_->miDeselectClick(); }, {}},
        {"shift+down leaves a row selected", [&] {
             // Moving the current cell changes no selection; it gives Shift+Down a known start at
             // item 5. The key selects the row it leaves and goes on to row 2, from where the next
             // step takes items 4 to 1.
             Grid().MoveCurrent(ColOf(SSC::sicID), 1, false, true);
             Key(Qt::Key_Down, Qt::ShiftModifier);
         }, {5}},
        {"ctrl+shift+end takes the rows to the last", [&] { Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier); },
         {5, 4, 3, 2, 1}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Selected(), step.selected) << step.what;
    }
}

TEST_F(SSFrame, TheSearchLooksInTheColumnOrWithTheBoxInTheStatement) {
    std::vector<Rec> records = Numbered(4);
    records[1].sql = "SELECT needle FROM t";  // item 2, row 3
    Make(records);
    frame_->_findPanel->SetFindText("needle");
    Grid().MoveCurrent(ColOf(SSC::sicID), 1, false, true);
    // The search stays in the current column unless the box is ticked, so the column chosen by the
    // move above is part of the test.
    frame_->FindDialogFind();
    EXPECT_EQ(Grid().Row(), 1) << "no cell holds it: nothing moves";
    frame_->_cbFindInSql->setChecked(true);
    frame_->FindDialogFind();
    EXPECT_EQ(Grid().Row(), 3);
    EXPECT_EQ(CurrentItem(), 2);
    // Again: from the row after the found one, and nothing more is found.
    frame_->FindDialogFind();
    EXPECT_EQ(Grid().Row(), 3);
    frame_->_cbFindInSql->setChecked(false);
    frame_->_findPanel->SetFindText("20");
    Grid().MoveCurrent(ColOf(SSC::sicID), 1, false, true);
    frame_->FindDialogFind();
    EXPECT_EQ(CurrentItem(), 2) << "the component id 20 in the current column";
}

TEST_F(SSFrame, TheFooterCountsAndSumsTheSelectionOrEveryRow) {
    Make(Numbered(5));
    // Each record: 12 ms to close, 5 records, 3 ms to run.
    EXPECT_EQ(Footer(SSC::sicItemNo), "5");
    // Five records give 5 * 12 = 60, 5 * 5 = 25 and 5 * 3 = 15, since an empty selection stands
    // for all rows.
    EXPECT_EQ(Footer(SSC::sicTime), QString::fromStdString(GroupedNumber(60)));
    EXPECT_EQ(Footer(SSC::sicRecordCount), QString::fromStdString(GroupedNumber(25)));
    EXPECT_EQ(Footer(SSC::sicExecuteTime), QString::fromStdString(GroupedNumber(15)));
    frame_->ToggleSelect(kFirstRow);
    frame_->ToggleSelect(kFirstRow + 2);
    // Recomputed on the next tick only.
    EXPECT_EQ(Footer(SSC::sicItemNo), "5");
    frame_->TimerTimer();
    EXPECT_EQ(Footer(SSC::sicItemNo), "2");
    EXPECT_EQ(Footer(SSC::sicTime), QString::fromStdString(GroupedNumber(24)));
    EXPECT_EQ(Footer(SSC::sicExecuteTime), QString::fromStdString(GroupedNumber(6)));
    EXPECT_EQ(Footer(SSC::sicRqNo), "");
}

TEST_F(SSFrame, ARefreshKeepsTheFilterAndCancellingKeepsTheCurrentItem) {
    Make(Numbered(6));
    // The filter array is indexed by the column enumerator, not by the grid's column number, so an
    // entry stays with its column whatever the kind shows.
    TInspectingFilterValue& entry = frame_->filter[static_cast<size_t>(SSC::sicItemNo)];
    entry = {TInspectingFilterOp::ifoGrater, 0, {3}, ""};
    frame_->ApplyFilter();
    EXPECT_EQ(Order(), (std::vector<int64_t>{6, 5, 4}));
    EXPECT_TRUE(frame_->CancelFilterButton->isEnabled());
    // The session's reply still holds all six records, so the same three items afterwards show
    // that the filter is in force on the refreshed list too.
    frame_->RefreshButtonClick();
    EXPECT_EQ(Order(), (std::vector<int64_t>{6, 5, 4}));
    EXPECT_TRUE(frame_->CancelFilterButton->isEnabled());
    MoveTo(SSC::sicItemNo, 5);
    frame_->CancelFilterButtonClick();
    EXPECT_EQ(Order(), (std::vector<int64_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(frame_->CancelFilterButton->isEnabled());
    EXPECT_EQ(CurrentItem(), 5);
}

TEST_F(SSFrame, FilteringByTheCurrentValueTakesTheRecordsValue) {
    Make(Numbered(3));
    MoveTo(SSC::sicID, 2);
    // Turns the current cell into an equality entry for its column, holding the record's sort key
    // 20 as a number, not the cell's text.
    frame_->FilterButtonClick();
    frame_->ApplyFilter();
    EXPECT_EQ(Order(), (std::vector<int64_t>{2}));
    const TInspectingFilterValue& entry = frame_->filter[static_cast<size_t>(SSC::sicID)];
    EXPECT_EQ(entry.cnd, TInspectingFilterOp::ifoEqual);
    EXPECT_EQ(entry.number, std::vector<double>{20});
    // The values offered come from every record, in their order.
    EXPECT_EQ(frame_->GetAvailableValues(static_cast<int>(SSC::sicID)), (QVariantList{30.0, 20.0, 10.0}));
    // The number offered is the raw key. For a time column it is turned into a time of day, so
    // 45000.5 becomes noon without its date; an id is printed as it is.
    EXPECT_EQ(frame_->PrepareFilterNumberValue(static_cast<int>(SSC::sicCreated), 45000.5), "12:00:00.000");
    EXPECT_EQ(frame_->PrepareFilterNumberValue(static_cast<int>(SSC::sicID), 20), "20");
}

TEST_F(SSFrame, NodeColumnsShowTheBareIdUntilTheNodesAreLoaded) {
    tree_->server[101] = Node("Склад");
    tree_->server[40] = Node("Иванов");
    Make(Numbered(1));
    QString text;
    int32_t image = 0;
    EXPECT_FALSE(CachedNode(tree_.Get(), 101, text, image));
    Grid().viewport()->grab();
    EXPECT_EQ(tree_->fetched, 0);  // painting reads the cache only
    // Loads the names for the node columns. Two are counted, 101 and 40; the record's other ids
    // have no entry on the server side and so leave the count alone.
    frame_->ShowMetadataButtonClick();
    EXPECT_EQ(tree_->fetched, 2);
    ASSERT_TRUE(CachedNode(tree_.Get(), 101, text, image));
    EXPECT_EQ(text, "Склад [101]");
    // Without full access nothing is loaded.
    tree_->cached.clear();
    kernel_->admin = false;
    frame_->ShowMetadataButtonClick();
    EXPECT_TRUE(tree_->cached.empty());
}

TEST_F(SSFrame, CopyTakesTheCurrentCellWithoutASelection) {
    Make(Numbered(2));
    MoveTo(SSC::sicID, 1);
    std::string html, text;
    frame_->GetRangeText(html, text);
    EXPECT_EQ(text, "10");
    EXPECT_EQ(html, "");
}

TEST_F(SSFrame, CopyEscapesMarkupAndWritesTheStatementAndErrorLines) {
    Rec r(1, 1);
    r.sql = "SELECT '<b>' & x";
    r.error = "\"bad\" <i>";
    Make({r}, TSSInspectingKind::ssikRequest);
    frame_->SelectAll();
    std::string html, text;
    frame_->GetRangeText(html, text);
    // Angle brackets, the ampersand and double quotes are escaped, apostrophes are not; the
    // statement and the error are joined by a break.
    EXPECT_NE(html.find("SELECT '&lt;b&gt;' &amp; x<br>&quot;bad&quot; &lt;i&gt;"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(text.find("\r\nSELECT '<b>' & x\r\n\"bad\" <i>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Номер]"), std::string::npos);
    // Without the comment column no comment line is written; the other two still are.
    frame_->columnsOrder.erase(std::find(frame_->columnsOrder.begin(), frame_->columnsOrder.end(), SSC::sicComment));
    frame_->GetRangeText(html, text);
    EXPECT_EQ(text.find("Дополнительно: "), std::string::npos);
    EXPECT_NE(text.find("\r\nSELECT '<b>' & x\r\n\"bad\" <i>\r\n"), std::string::npos);
}

TEST_F(SSFrame, FindingANodeTakesTheFormColumnFirst) {
    Rec a(1, 1), b(2, 2);
    // The third value, 5, is the node id, and 5 is also the form id that Rec gives to a record by
    // default.
    b.contexts = {{7, 0, 500}, {3, 1, 5, 101}};  // its node id is the form's id of a
    Make({a, b});
    // Record 2 is first in the default order; both its form and its node are 5: the form column
    // comes first.
    ASSERT_TRUE(frame_->FindNodeRow(5));
    EXPECT_EQ(frame_->GridColToInspecting(Grid().Col()), SSC::sicRqOwner);
    EXPECT_EQ(CurrentItem(), 2);
    ASSERT_TRUE(frame_->FindNodeRow(400));
    EXPECT_EQ(frame_->GridColToInspecting(Grid().Col()), SSC::sicNode);
    EXPECT_FALSE(frame_->FindNodeRow(123456));
}

TEST_F(SSFrame, DetailsListEachContextIndented) {
    // Only the cached nodes get a name. For others, such as 101 or 700, the details show the bare
    // id in brackets.
    tree_->cached[40] = Node("Иванов");
    tree_->cached[600] = Node("Модуль");
    Rec r(1, 17);
    // The context values decide which lines appear: the second context has node 0 and shows 700 as
    // its node, the third shows 400 and not the 101 after it, and its 88 and "full" get lines of
    // their own.
    r.contexts = {{7, 31, 600}, {8, 2, 0, 700, 0, "", "script"}, {6, 4, 400, 101, 88, "full"}};
    r.error = "ошибка";
    Make({r});
    const TSSInspecting& item = *frame_->list->GetInspecting(0);
    // Fields are parted by a carriage return and line feed, while the laid-out statement uses a
    // bare line feed inside its own field. The first context also names the request, by the
    // description for its id 31.
    const std::string expected =
        "Номер запроса: 17\r\nЗапрос: " + GetRequestDesc(31) + "\r\nЗапрос создан: " +
        FormatDateTime("dd.mm.yyyy hh:nn:ss", 45000.5) +
        "\r\nСессия: 77\r\nПользователь: Иванов [40]\r\nУзел запроса: [101]\r\nФорма запроса: [5]"
        "\r\nИсточник запроса: 9"
        "\r\n    Компонент: Модуль\r\n    ID: 31\r\n    Узел: Модуль [600]"
        "\r\n    Компонент: Справочник\r\n    ID: 2\r\n    Узел: [700]\r\n    Дополнительно: \r\nscript"
        "\r\n    Компонент: Репликация\r\n    ID: 4\r\n    Узел: [400]\r\n    Канал: [88]\r\n    Репликация: full"
        "\r\nОшибка: ошибка\r\nДополнительно: comments\r\nSQL: SELECT 1\nFROM t\nWHERE a = ?";
    EXPECT_EQ(frame_->DetailsText(item), expected);
}

TEST_F(SSFrame, TheDetailsBoxShowsMarkupAsTextAndKeepsItsPlaceForTheProcess) {
    Rec r(1, 1);
    r.sql = "select '<b>x</b>' from t";
    Make({r});
    struct Seen {
        QString text, family;
        QRect bounds;
        QWidget* box = nullptr;
    };
    std::vector<Seen> seen;
    // The box is modal: what it shows is read and it is closed from inside its loop.
    auto closeWhenShown = [&](QRect moveTo) {
        // ParamsButtonClick blocks in the box's loop, so the timer is set before it and fires
        // inside. moveTo is copied because closeWhenShown has returned by then.
        QTimer::singleShot(0, [&, moveTo] {
            TErrorMessageBox* box = frame_->alertBox.data();
            ASSERT_TRUE(box);
            auto* memo = box->findChild<QTextEdit*>("ExpandedTextMemo");
            ASSERT_TRUE(memo);
            seen.push_back({memo->toPlainText(), memo->font().family(), box->geometry(), box});
            // A null rectangle leaves the box where it opened, so the second opening shows the
            // place kept from the first.
            if (!moveTo.isNull()) box->setGeometry(moveTo);
            box->reject();
        });
    };
    const QRect placed(120, 90, 900, 600);
    closeWhenShown(placed);
    frame_->ParamsButtonClick();
    closeWhenShown({});
    frame_->ParamsButtonClick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].text.contains("SQL: select '<b>x</b>'\nfrom t")) << seen[0].text.toStdString();
    EXPECT_EQ(seen[0].family, "Courier New");
    EXPECT_EQ(seen[1].box, seen[0].box) << "made once per frame";
    EXPECT_EQ(seen[1].bounds.topLeft(), placed.topLeft());
    EXPECT_GE(seen[1].bounds.width(), placed.width());
}

TEST_F(SSFrame, TheConsoleOpensForStatementsAndSourcesWithADatabase) {
    ComPtr<RecordingConsole> console(new RecordingConsole);
    ComPtr<TablesDouble> tables(new TablesDouble);
    // Table 101 leads to database 9; table 102 leads to 2, for which no console opens. Table 999
    // has no entry and so gives no metadata.
    tables->databases = {{101, 9}, {102, 2}};
    kernel_->components["database"] = ComPtr<IUnknown>(static_cast<ISqlConsoleFactory*>(console.Get()));
    kernel_->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(tables.Get()));
    struct Case {
        Ctx last;
        bool enabled;
        double node, database;  // database 0: no console
    };
    const Case cases[] = {
        {{3, 1, 55, 101}, true, 0, 55},   // a statement: its node is the database
        {{2, 1, 56, 0}, true, 0, 56},
        {{3, 1, 2, 0}, false, 0, 0},      // database 2
        {{4, 1, 400, 101}, true, 400, 9}, // a source: the database of its table
        {{5, 1, 400, 102}, true, 0, 0},   // its table's database is 2
        {{8, 1, 400, 999}, true, 0, 0},   // an unknown table
        {{6, 1, 400, 101}, false, 0, 0},  // other kinds do nothing
        {{3, 1, 0, 0}, true, 0, 0},       // database 0
    };
    for (const Case& c : cases) {
        Rec r(1, 1);
        // The last context decides. For types 3 and 2 its node id is the database and the console
        // gets node 0; for type 4 the database comes from the table in its fourth value, so 101
        // leads to 9, and node 400 is passed on.
        r.contexts = {{7, 0, 500}, c.last};
        Make({r});
        EXPECT_EQ(frame_->SqlConsoleButton->isEnabled(), c.enabled) << c.last.type << " " << c.last.node;
        console->calls.clear();
        // The handler is called for the disabled cases as well, so it has to refuse by itself. An
        // enabled button is no promise that a console opens, as the case with table 102 shows.
        frame_->SqlConsoleButtonClick();
        if (c.database == 0) {
            EXPECT_TRUE(console->calls.empty()) << c.last.type;
            continue;
        }
        ASSERT_EQ(console->calls.size(), 1u) << c.last.type;
        EXPECT_EQ(console->calls[0].sql, r.sql);
        EXPECT_EQ(console->calls[0].node, c.node);
        EXPECT_EQ(console->calls[0].database, c.database);
    }
}

TEST_F(SSFrame, GoingToTheSourceAsksTheModuleOfTheNodeType) {
    ComPtr<test::RecordingLocator> locator(new test::RecordingLocator);
    struct Case {
        int32_t moduleType;
        const char* module;  // nil: none present
        size_t located;
    };
    // Types 11 and 24 go to forms, 15 to reports, 47 and 48 to the script library. Type 3 has no
    // module, so nothing is located although forms is present.
    const Case cases[] = {{11, "forms", 1}, {24, "forms", 1}, {15, "reports", 1}, {47, "script_library", 1},
                          {48, "script_library", 1}, {11, nullptr, 0}, {3, "forms", 0}};
    for (const Case& c : cases) {
        tree_->cached[500] = Node("Форма", c.moduleType);
        kernel_->modules.clear();
        if (c.module) kernel_->modules[c.module] = ComPtr<IUnknown>(static_cast<IDesignDatasourceLocator*>(locator.Get()));
        locator->located.clear();
        Make(Numbered(1));
        frame_->miGotoDatasourceClick();
        ASSERT_EQ(locator->located.size(), c.located) << c.moduleType;
        if (c.located) {
            // The node's text and the component id are passed on; for item 1 the id is 10.
            EXPECT_EQ(locator->located[0], (std::pair<std::string, int32_t>{"Форма", 10}));
        }
    }
    // A module that does not locate (the agreement viewer "forms") does nothing.
    tree_->cached[500] = Node("Форма", 11);
    // This object has no locator interface, so asking for it fails and the command ends quietly.
    kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(new CachingTree));
    Make(Numbered(1));
    EXPECT_NO_THROW(frame_->miGotoDatasourceClick());
}

TEST_F(SSFrame, ThePopupFollowsTheCurrentRecordAndAccess) {
    Make(Numbered(2));
    MoveTo(SSC::sicRqOwner, 1);
    frame_->PopupMenuPopup();
    EXPECT_TRUE(frame_->miGoto->isEnabled());
    EXPECT_TRUE(frame_->miGotoDatasource->isEnabled());
    EXPECT_TRUE(frame_->miParams->isEnabled());
    EXPECT_FALSE(frame_->CancelSortTBX->isEnabled());
    EXPECT_FALSE(frame_->CancelFilterTBX->isEnabled());
    // The menu reads the access right each time it opens, so a right lost while the frame lives is
    // noticed at the next popup.
    kernel_->admin = false;
    frame_->PopupMenuPopup();
    EXPECT_FALSE(frame_->miGoto->isEnabled());
    Make({});
    frame_->PopupMenuPopup();
    EXPECT_FALSE(frame_->miGoto->isEnabled());
    EXPECT_FALSE(frame_->miParams->isEnabled());
}

TEST_F(SSFrame, TheToolbarHidesItsHiddenItemsAndTheSqlViewShowsTheStatementAsText) {
    Make(Numbered(1));
    // The actions still exist in the frame and are only hidden, so code may go on using them.
    for (QAction* a : {frame_->ClearButton, frame_->DataFilterButton, frame_->EmptyTimeFilter,
                       frame_->RunFilterNodeButton, frame_->InspectingCountButton, frame_->HelpButton})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_TRUE(frame_->SaveButton->isEnabled());
    EXPECT_EQ(frame_->windowTitle(), "Инспектор запросов серверных модулей к СУБД");
    EXPECT_EQ(frame_->nameTempl, "Учёт_склада_2");
    // The view shows the current statement laid out, as plain text, read-only.
    Rec r(2, 2);
    r.sql = "select '<b>x</b>' from t";
    Make({r});
    ASSERT_TRUE(frame_->scriptEditor);
    // A line break is put before the from clause, and the markup inside the literal arrives
    // unchanged.
    EXPECT_EQ(frame_->scriptEditor->GetText(), "select '<b>x</b>'\nfrom t");
    EXPECT_EQ(frame_->scriptEditor->GetControl()->parentWidget(), frame_->SqlPanel);
}

}  // namespace
}  // namespace kiv
