// Tables created by a client that writes their metadata into a table node (11 with a content that
// opens with the metadata signature), against kva on loopback: the events table as the build-up's
// wizard writes it, written again, extended by a field, and the definitions kva refuses whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Builds table descriptions as flat streams of tagged items, sends them to kva with request 11 and
// checks the outcome through the record layout, the content kva serves back and the database file
// itself. Metadata turns a list of FieldText rows into such a stream, so a test edits a copy of
// the rows to get a stream that differs in one point. The fixture starts kva once for the suite,
// so the tests share one database. A field id claimed by one test's table stays claimed, and the
// tests therefore shift their ids by 0, 100 and 200.
constexpr double kDatabase = 400, kFolder = 17000, kEquipment = 17004, kEventsDirectory = 17001,
                 kRepairKinds = 17002, kStopCauses = 17003;

// Encodes one item, so streams are joined with + and nested by passing one stream as the data of
// another.
std::string It(uint8_t tag, std::string_view data) { return Body({{tag, data}}); }
// Copies the four bytes as they lie in memory, so on a little-endian machine 6 becomes 06 00 00
// 00. The width matters: a two-byte item 10 is refused below.
std::string I(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// One field of a description. The texts are borrowed pointers, so a caption built at run time must
// outlive the row.
struct FieldText {
    int32_t id;
    const char* caption;
    const char* identifier;
    int32_t type, size, format;
    // Node id of the table a reference points to. Metadata writes it and shown only when type is
    // 6.
    double directory;
    int32_t shown;
};

// The events table's fields, as the wizard's description table gives them; fresh field ids.
std::vector<FieldText> EventFields() {
    // Positions matter as well as ids: the index becomes the name F0 to F5, and the refusal cases
    // edit fields by index, such as 2 for the first reference and 5 for the last field.
    return {{900001, "Дата", "EventDate", 4, 0, 401, 0, 0},
            {900002, "Время", "EventTime", 4, 0, 404, 0, 0},
            {900003, "Событие", "Event", 6, 0, 0, kEventsDirectory, 101},
            {900004, "Вид ремонта", "Repair", 6, 0, 0, kRepairKinds, 201},
            {900005, "Причина останова", "StopCause", 6, 0, 0, kStopCauses, 301},
            {900006, "Продолжительность события", "EventDuration", 5, 0, 0, 0, 0}};
}

// The table metadata content of the wizard: signature, database, kind, physical name, then per
// field 10, 19, 11, 12, 13, 14, 21 and for references 16 + 151 + 17.
std::string Metadata(double node, const std::vector<FieldText>& fields, double database = kDatabase) {
    // Items 150 and 20 carry no data and act as markers; the 151 after 20 names the database. The
    // cast to a whole number keeps the physical name clean: node 17010 gives T17010, where the
    // double itself would print with decimals.
    std::string s = It(150, "") + It(20, "") + It(151, D(database)) + It(27, I(0)) +
                    It(23, Ansi("T" + std::to_string(static_cast<int64_t>(node))));
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldText& f = fields[i];
        // Item 10 comes first in each field's group. For index 2 the group starts with id 900003,
        // the identifier Event and the name F2.
        s += It(10, I(f.id)) + It(19, Ansi(f.identifier)) + It(11, "F" + std::to_string(i)) + It(12, I(f.type)) +
             It(13, Ansi(f.caption)) + It(14, I(f.size)) + It(21, I(f.format));
        // The same tag 151 that named the database names the referred table here. The marker
        // before it tells them apart: 20 for the database, 16 for a reference.
        if (f.type == 6) s += It(16, "") + It(151, D(f.directory)) + It(17, I(f.shown));
    }
    return s;
}

// Adds to the shared suite what these tests need: new nodes, the layout of a table's records,
// content stamps and counts read straight from the database file.
class KvaTableMetadata : public KvaDatabaseSuite {
protected:
    // Runs once before the first test, not before each, so whatever a test leaves in the tree is
    // still there for the next. The node ids in the constants above must exist after this start.
    static void SetUpTestSuite() {
        Start({"--demo-buildup"});
        OpenDatabase();
    }
    double NewNode(int32_t type, const char* name) {
        const Outcome o = admin_->Call(2, 0, It(2, I(type)) + It(3, D(kFolder)) + It(4, Ansi(name)));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        // A refused add has no id to read, so the failure is recorded and 0 is returned instead of
        // taking an item from an empty reply.
        return o.kind == Kind::Data ? As<double>(*Item(o.data, 1)) : 0;
    }
    // The column layout kva gives the table's records: pairs {field id, type}.
    std::vector<std::pair<int32_t, int32_t>> Layout(double table) {
        const Outcome o = admin_->Call(30, kDatabase, It(5, D(table)) + It(8, I(1)) + It(6, I(0)) + It(7, ""));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        std::vector<std::pair<int32_t, int32_t>> out;
        const std::optional<std::string> layout = Item(o.data, 27);
        // Each pair takes eight bytes, four for the id and four for the type, so six fields make
        // 48 bytes. A reply without item 27 yields an empty list, which then fails the caller's
        // comparison.
        for (size_t at = 0; layout && at + 8 <= layout->size(); at += 8)
            out.emplace_back(As<int32_t>(layout->substr(at, 4)), As<int32_t>(layout->substr(at + 4, 4)));
        return out;
    }
    // Reads item 3 of the reply's info part. It must be present, since the result is dereferenced
    // unchecked; call it only on replies that carry a stamp.
    int64_t Stamp(const Outcome& o) { return As<int64_t>(*Item(o.info, 3)); }
    int Count(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // Gives -1 when the statement failed or returned no row, so an error cannot pass for a
        // count of 0.
        const int n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
};

// Takes one table through four writes: the first definition, the same bytes again, one field more,
// and the first bytes once more. Each step compares with the one before, so the order is fixed.
TEST_F(KvaTableMetadata, TheWizardsContentMakesAndExtendsATable) {
    const double table = NewNode(12, "Включения-отключения");
    const std::string content = Metadata(table, EventFields());
    const Outcome made = admin_->Call(11, table, content);
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    using L = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(Layout(table), (L{{900001, 4}, {900002, 4}, {900003, 6}, {900004, 6}, {900005, 6}, {900006, 5}}));
    const Outcome rows = admin_->Call(31, table, It(5, D(table)) + It(10, ""));
    // A new table has no rows, so both an empty reply and one with data are accepted; only a
    // refusal fails.
    EXPECT_NE(rows.kind, Kind::Refused) << rows.error;
    EXPECT_TRUE(RecordIds(rows.data).empty());
    // The node serves kva's metadata of the table: captions, identifiers, the references.
    const Outcome first = user_->Call(10, table);
    ASSERT_EQ(first.kind, Kind::Data) << first.error;
    // The bytes differ from those sent because kva composes the content itself. Compare with the
    // form test at the end, where they come back unchanged.
    EXPECT_NE(first.data, content);
    EXPECT_EQ(Stamp(first), Stamp(made));
    // Item 1 is the revision: 1 after the first definition, 2 once a field has been added.
    EXPECT_EQ(As<int32_t>(*Item(first.data, 1)), 1);
    const auto items = ItemsOf(first.data);
    std::vector<std::string> captions, references;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].first == 13) captions.push_back(items[i].second);
        // The item right after marker 16 is the reference's 151, hence i + 1. It relies on a 16
        // never ending the stream.
        if (items[i].first == 16) references.push_back(items[i + 1].second);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{Ansi("Дата"), Ansi("Время"), Ansi("Событие"), Ansi("Вид ремонта"),
                                                  Ansi("Причина останова"), Ansi("Продолжительность события")}));
    EXPECT_EQ(references, (std::vector<std::string>{D(kEventsDirectory), D(kRepairKinds), D(kStopCauses)}));
    EXPECT_EQ(*Item(first.data, 23), Ansi("T" + std::to_string(static_cast<int64_t>(table))));

    // The same bytes again: a new stamp, nothing else.
    user_->notifications.clear();
    const Outcome again = admin_->Call(11, table, content);
    ASSERT_EQ(again.kind, Kind::Data) << again.error;
    const Outcome second = user_->Call(10, table);
    // Equal data includes the revision item, so an identical definition moves the stamp but not
    // the revision.
    EXPECT_EQ(second.data, first.data);
    EXPECT_GT(Stamp(second), Stamp(first));

    // One field more: it is added, the revision grows, the others learn of it.
    std::vector<FieldText> more = EventFields();
    // Appended last, so it becomes F6 while the six earlier fields keep their ids, names and
    // types.
    more.push_back({900007, "Оборудование", "Item", 6, 0, 0, kEquipment, 401});
    const Outcome extended = admin_->Call(11, table, Metadata(table, more));
    ASSERT_EQ(extended.kind, Kind::Data) << extended.error;
    EXPECT_EQ(Layout(table).size(), 7u);
    EXPECT_EQ(Layout(table).back(), (std::pair<int32_t, int32_t>{900007, 6}));
    const Outcome third = user_->Call(10, table);
    EXPECT_EQ(As<int32_t>(*Item(third.data, 1)), 2);
    // Notifications arrive on the user's own connection, so it has to read that connection before
    // the list is searched.
    user_->Sync();
    bool metadataNotice = false;
    // Other notifications may be in the list too; one that equals these bytes exactly is enough.
    for (const std::string& n : user_->notifications)
        metadataNotice = metadataNotice || n == It(6, "") + It(3, D(table));
    EXPECT_TRUE(metadataNotice);

    // A content without the new field keeps its column.
    ASSERT_EQ(admin_->Call(11, table, content).kind, Kind::Data);
    EXPECT_EQ(Layout(table).size(), 7u);
    const std::string rowsTable = "rows_" + std::to_string(static_cast<int64_t>(table));
    EXPECT_EQ(Count("SELECT count(*) FROM pragma_table_info('" + rowsTable + "')"), 8);  // ID and seven
}

// Sends each broken definition to a table that already exists, whose content and stamp must stay
// as they were, and those of the administrator also to a node that has no table yet.
TEST_F(KvaTableMetadata, BrokenDefinitionsAreRefusedWhole) {
    const double table = NewNode(12, "Таблица с описанием");
    const std::vector<FieldText> fields = EventFields();
    std::vector<FieldText> mine = fields;
    // Moves the ids to 900101 and on, since 900001 and on belong to the first test's table. The
    // error texts below quote the shifted ids: index 2 is 900103.
    for (FieldText& f : mine) f.id += 100;
    ASSERT_EQ(admin_->Call(11, table, Metadata(table, mine)).kind, Kind::Data);
    const Outcome before = admin_->Call(10, table);
    const double fresh = NewNode(12, "Пустая таблица");

    // Takes the rows by value, so each case edits its own copy and mine stays intact for the next.
    auto changed = [](std::vector<FieldText> f, auto change) {
        change(f);
        return f;
    };
    std::vector<FieldText> wide = mine;
    // With the six fields of mine this makes 1006, over the bound of 1000. The ids 910000 to
    // 910999 are otherwise unused here.
    for (int32_t i = 0; i < 1000; ++i) wide.push_back({910000 + i, "Поле", "", 1, 0, 0, 0, 0});
    const std::string truncated = Metadata(table, mine);
    const std::string longCaption(256, 'x');
    const std::string prefix = "Неверное описание таблицы: ";
    struct Case {
        const char* name;
        TreeClient* client;
        std::string content;
        std::string error;
    };
    // Each case breaks one rule and expects the whole error text. The truncated stream loses the
    // last byte of the final field's item 21, leaving three of its four bytes.
    const Case cases[] = {
        {"a field id of another table", admin_.get(),
         Metadata(table, changed(mine, [](auto& f) { f.push_back({601, "Дата", "", 4, 0, 0, 0, 0}); })),
         prefix + "идентификатор поля 601 уже занят другой таблицей"},
        {"an unknown database", admin_.get(), Metadata(table, mine, 999999),
         prefix + "база данных 999999 не найдена"},
        {"a table that is no database", admin_.get(), Metadata(table, mine, kEquipment),
         prefix + "база данных 17004 не найдена"},
        {"a reference to a missing table", admin_.get(),
         Metadata(table, changed(mine, [](auto& f) { f[2].directory = 888888; })),
         prefix + "поле 900103 ссылается на таблицу 888888, которой нет"},
        {"a truncated stream", admin_.get(), truncated.substr(0, truncated.size() - 1),
         prefix + "поток описания обрезан"},
        {"a field id of the wrong size", admin_.get(), It(150, "") + It(20, "") + It(151, D(kDatabase)) + It(10, "ab"),
         prefix + "элемент 10 размером 2 байт вместо 4"},
        {"a field without a type", admin_.get(), It(150, "") + It(20, "") + It(151, D(kDatabase)) + It(10, I(920000)) +
                                                     It(11, "F0"),
         prefix + "у поля 920000 нет типа"},
        {"an unknown type", admin_.get(), Metadata(table, changed(mine, [](auto& f) { f[0].type = 15; })),
         prefix + "тип 15 поля 900101 неизвестен"},
        {"a changed type", admin_.get(), Metadata(table, changed(mine, [](auto& f) { f[5].type = 1; })),
         prefix + "тип поля 900106 не меняется"},
        {"a field described twice", admin_.get(), Metadata(table, changed(mine, [](auto& f) { f.push_back(f[0]); })),
         prefix + "поле 900101 описано дважды"},
        {"too many fields", admin_.get(), Metadata(table, wide), prefix + "больше 1000 полей"},
        {"a caption too long", admin_.get(),
         Metadata(table, changed(mine, [&](auto& f) { f[0].caption = longCaption.c_str(); })),
         prefix + "текст элемента 13 длиннее 255 знаков"},
        {"no database", admin_.get(), It(150, "") + It(10, I(920001)) + It(11, "F0") + It(12, I(1)),
         prefix + "не указана база данных (элементы 20 и 151)"},
        {"a user without the content right", user_.get(), Metadata(table, mine),
         "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(table))},
        {"a content without the signature", admin_.get(), It(1, I(1)) + It(10, I(920002)),
         "Содержимое узла " + std::to_string(static_cast<int64_t>(table)) + " создаёт сервер"},
    };
    for (const Case& c : cases) {
        const Outcome o = c.client->Call(11, table, c.content);
        EXPECT_EQ(o.error, c.error) << c.name;
        const Outcome after = admin_->Call(10, table);
        EXPECT_EQ(after.data, before.data) << c.name;
        // An unchanged stamp shows that the refused write did not even count as a rewrite of the
        // same content.
        EXPECT_EQ(Stamp(after), Stamp(before)) << c.name;
        // A refused first definition makes no table at all.
        if (c.client == admin_.get()) {
            // Only the kind is checked: the contents name ids that the first table owns, so the
            // reason for the refusal can differ from the one listed.
            const Outcome none = admin_->Call(11, fresh, c.content);
            EXPECT_EQ(none.kind, Kind::Refused) << c.name;
        }
    }
    EXPECT_EQ(admin_->Call(31, fresh, It(5, D(fresh))).error,
              "Узел " + std::to_string(static_cast<int64_t>(fresh)) + " не является таблицей");
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'rows_" +
                    std::to_string(static_cast<int64_t>(fresh)) + "'"),
              0);
    // Field rows are kept apart from the rows table, so both are counted to show that nothing was
    // left behind.
    EXPECT_EQ(Count("SELECT count(*) FROM data_fields WHERE table_node = " +
                    std::to_string(static_cast<int64_t>(fresh))),
              0);
}

// Request 67 carries the node's items in item 2 and its content in item 3. Either both take effect
// or neither does.
TEST_F(KvaTableMetadata, AWholeNodeWriteMakesTheTableWithTheNodesItems) {
    const double table = NewNode(12, "Таблица целиком");
    std::vector<FieldText> fields = EventFields();
    for (FieldText& f : fields) f.id += 200;
    // The inner item 3 is the new name; the item 3 added beside it later is the content. The
    // nesting level tells them apart.
    const std::string renamed = It(2, It(3, Ansi("Таблица переименована")));
    // A broken definition keeps none of the node's other items.
    std::vector<FieldText> broken = fields;
    broken[2].directory = 888888;
    const Outcome refused = admin_->Call(67, table, renamed + It(3, Metadata(table, broken)));
    EXPECT_EQ(refused.error, "Неверное описание таблицы: поле 900203 ссылается на таблицу 888888, которой нет");
    // The old name shows that the rename sent along with the broken definition was dropped too.
    EXPECT_EQ(*Item(admin_->Call(1, table).data, 4), Ansi("Таблица целиком"));
    EXPECT_EQ(admin_->Call(31, table, It(5, D(table))).error,
              "Узел " + std::to_string(static_cast<int64_t>(table)) + " не является таблицей");
    const Outcome made = admin_->Call(67, table, renamed + It(3, Metadata(table, fields)));
    ASSERT_NE(made.kind, Kind::Refused) << made.error;
    EXPECT_EQ(*Item(admin_->Call(1, table).data, 4), Ansi("Таблица переименована"));
    EXPECT_EQ(Layout(table).size(), 6u);
}

// The signature alone does not make a table: on a node of type 11 the same opening item is plain
// content and must come back byte for byte.
TEST_F(KvaTableMetadata, AFormsSignedContentIsStoredAsItCame) {
    const double form = NewNode(11, "Исходные данные по наработке (форма)");
    // The zero byte is built with an explicit length, because a literal holding only a zero would
    // be taken as an empty text.
    const std::string content = It(150, "") + It(42, std::string(1, '\0')) + It(4, "") + It(202, It(47, "\x01"));
    const Outcome stored = admin_->Call(11, form, content);
    ASSERT_EQ(stored.kind, Kind::Data) << stored.error;
    EXPECT_EQ(admin_->Call(10, form).data, content);
}

}  // namespace
}  // namespace kva::test
