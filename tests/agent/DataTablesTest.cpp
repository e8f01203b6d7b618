/*
 * Checks what DataTables stores and sends against bytes spelled out by hand: metadata streams,
 * packed row records and the order in which a cursor gives ids. The fixture builds a new database
 * file, then the tree on it, then the tables on both, and the demo content goes in at the same
 * time. Metadata is read back through the tree's ServerContent, split into tagged elements and
 * compared one by one with a list made by the small builder functions. Records are compared as raw
 * strings, so the number widths and the byte order of the host are part of what is expected.
 */
#include "agent/DataTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "../kivnet/adt/TempFolder.h"
#include "agent/Database.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

using kivtest::TempFolder;

// The demo database's tree and tables, made as --init-demo makes them.
class DemoTables : public ::testing::Test {
protected:
    // The order matters: the tree is built on the open database and the tables on both. The
    // assertion on the database leaves before a null pointer could be dereferenced below it.
    void SetUp() override {
        std::string error;
        db_ = Database::Open(folder_ / "demo.db", Database::Mode::CreateNew, error);
        ASSERT_TRUE(db_) << error;
        tree_ = std::make_unique<TreeStore>(*db_);
        tree_->AddDemo(1, 2);
        tables_ = std::make_unique<DataTables>(*db_, *tree_);
        tables_->AddDemo();
    }
    // Releases in the reverse order of SetUp, so that the tables and the tree go before the
    // database they were built on.
    void TearDown() override {
        tables_.reset();
        tree_.reset();
        db_.reset();
    }
    // Gives the packed bytes of one row. An id without a row brings no callback, so the result is
    // then an empty string; the table itself has to exist, since the result of Find is
    // dereferenced unchecked.
    std::string Record(int64_t table, double id) {
        std::string out;
        tables_->Records(*tables_->Find(table), {id}, [&](double, const std::string* r) { out = *r; });
        return out;
    }

    // Declared first and so destroyed last, after the database whose file lies in it.
    TempFolder folder_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TreeStore> tree_;
    std::unique_ptr<DataTables> tables_;
};

// One element of a tag stream as it must be: its tag, its size and its bytes; a tag-202 element
// lists the elements it holds.
struct Element {
    uint8_t tag;
    std::string bytes;
    // Looked at for tag 202 alone; the default lets the other builders leave it out.
    std::vector<Element> nested = {};
};
// Copies the four bytes of the integer as they lie in memory: on a little-endian host 1 becomes 01
// 00 00 00.
Element I(uint8_t tag, int32_t v) { return {tag, std::string(reinterpret_cast<const char*>(&v), 4)}; }
Element D(uint8_t tag, double v) { return {tag, std::string(reinterpret_cast<const char*>(&v), 8)}; }
// Goes through the library's own conversion to compact text, so the expected size is that of the
// converted bytes and not of the UTF-8 literal.
Element T(uint8_t tag, const char* utf8) { return {tag, kivnet::CompactTextFromUtf8(utf8)}; }
// An element that carries no data: its presence is its whole meaning, and its size must be 0.
Element E(uint8_t tag) { return {tag, ""}; }
Element B(uint8_t tag, uint8_t v) { return {tag, std::string(1, static_cast<char>(v))}; }
// The bytes stay empty here, because ExpectStream compares the inner elements instead of them.
Element N(std::vector<Element> inner) { return {202, "", std::move(inner)}; }

// Cuts a stream into pairs of tag and data without looking into nested elements: the data of a 202
// comes out whole and can be split again.
std::vector<std::pair<uint8_t, std::string>> Split(const std::string& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, std::string>> out;
    // Ready is asked after NextTag, so the read that finds no further element ends the loop and
    // its tag is not stored. The data has to be taken before the next tag is read.
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag())
        out.emplace_back(t, kivnet::ReadItemData(reader, reader.Size()));
    return out;
}

// Compares position by position, so a changed order of elements fails as well as a changed value.
// An ASSERT inside a nested call leaves that call alone, and the outer level goes on with its next
// element.
void ExpectStream(const std::string& bytes, const std::vector<Element>& expected, const std::string& where) {
    const auto got = Split(bytes);
    // Must stop here on a difference, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), expected.size()) << where << ": element count";
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string at =
            where + " element " + std::to_string(i) + " (tag " + std::to_string(expected[i].tag) + ")";
        // The tag decides how the data is compared, so a wrong one ends the comparison at this
        // level.
        ASSERT_EQ(got[i].first, expected[i].tag) << at;
        if (expected[i].tag == 202) {
            // The nested list is itself a tag stream. Passing the position on as the new name
            // makes a failure read like a path, from the outer element to the inner one.
            ExpectStream(got[i].second, expected[i].nested, at);
        } else {
            EXPECT_EQ(got[i].second.size(), expected[i].bytes.size()) << at << ": size";
            EXPECT_EQ(got[i].second, expected[i].bytes) << at;
        }
    }
}

// A field's opening elements: 10 id, 11 code, 12 type, 13 caption (the demo's names equal codes).
std::vector<Element> Opening(int32_t id, const char* code, int32_t type, const char* caption) {
    return {I(10, id), T(11, code), I(12, type), T(13, caption)};
}
// Appends to the list, so the calls of a test have to stand in the order in which the stream holds
// the elements.
void Add(std::vector<Element>& to, std::vector<Element> more) { to.insert(to.end(), more.begin(), more.end()); }

// Expects the fields in the order of their ids, with the elements of the table itself after the
// last field. Within a field the opening four come first and the others follow by rising tag,
// except that 151 stands right behind the element it belongs to.
TEST_F(DemoTables, OrdersMetadataIsTheRowsetMetadataStream) {
    std::vector<Element> e = {I(1, 1)};
    Add(e, Opening(1, "NUM", 1, "Номер"));
    Add(e, {T(19, "NUM"), E(24), E(55), I(58, 1)});
    Add(e, Opening(2, "AMOUNT", 2, "Сумма"));
    Add(e, {T(19, "AMOUNT"), D(35, 1e9), D(36, 0), I(68, 15), I(69, 2)});
    Add(e, Opening(3, "NOTE", 3, "Примечание"));
    Add(e, {I(14, 200), T(19, "NOTE"), I(32, 200)});
    Add(e, Opening(4, "CREATED", 4, "Создан"));
    Add(e, {T(19, "CREATED")});
    Add(e, Opening(5, "DURATION", 5, "Длительность"));
    Add(e, {T(19, "DURATION")});
    // The referenced table is written as an eight-byte number, 301, right after the empty element
    // 16.
    Add(e, Opening(6, "CURRENCY", 6, "Валюта"));
    Add(e, {E(16), D(151, 301), I(17, 2), T(19, "CURRENCY")});
    Add(e, Opening(7, "PAID", 7, "Оплачен"));
    Add(e, {T(19, "PAID")});
    Add(e, Opening(8, "SCAN", 8, "Скан"));
    Add(e, {T(19, "SCAN")});
    Add(e, Opening(9, "FILE", 9, "Файл"));
    Add(e, {T(19, "FILE")});
    Add(e, Opening(10, "FOLDER", 10, "Папка"));
    Add(e, {T(19, "FOLDER")});
    // The list behind 41 holds two paths. The first is field 3 with key 0; the second starts at
    // field 6, CURRENCY, steps into field 2 of table 301 and ends with key 0.
    Add(e, Opening(11, "VALUE", 11, "Значение"));
    // Value paths: 1 field, 2 step (+ 151 table, 3 field), 4 key.
    Add(e, {T(19, "VALUE"), E(41), N({I(1, 3), D(4, 0), I(1, 6), E(2), D(151, 301), I(3, 2), D(4, 0)})});
    Add(e, Opening(12, "BIG", 12, "Большое число"));
    Add(e, {T(19, "BIG")});
    Add(e, Opening(13, "WIDE", 13, "Текст"));
    Add(e, {T(19, "WIDE")});
    Add(e, Opening(14, "SHAPE", 14, "Контур"));
    Add(e, {T(19, "SHAPE")});
    // Fields 15 and 16 have the same type 4 as CREATED; what tells them apart in the stream is
    // element 67, with 1 for the one and 2 for the other.
    Add(e, Opening(15, "AMOUNT_CHANGED", 4, "Сумма изменена"));
    Add(e, {T(19, "AMOUNT_CHANGED"), I(67, 1)});
    Add(e, Opening(16, "ROW_STAMP", 4, "Изменён"));
    Add(e, {T(19, "ROW_STAMP"), I(67, 2)});
    Add(e, Opening(17, "AUTHOR", 10, "Автор"));
    Add(e, {T(19, "AUTHOR"), I(58, 4), I(75, 1)});
    // The table: 20 database, 22 kind, 23 name, 31 (kva checks deletions), 45 relations (1 id,
    // 3 + 151, 4 name, 6 second flag, 10 detail field, 12 the master's id), 54 title, 59.
    Add(e, {E(20), D(151, 400), B(22, 0), T(23, "ORDERS"), E(31), E(45),
            N({I(1, 1), E(3), D(151, 107), T(4, "Позиции заказа"), E(6), I(10, 1), E(12)}), T(54, "Заказы"), I(59, 1)});
    ExpectStream(tree_->ServerContent(101), e, "Заказы");
}

// What a table and its fields keep for the client (70; 33, 39, 79, 82, 83) is stored with the
// description and written into its metadata stream.
TEST_F(DemoTables, TheExtraItemsOfATableAndItsFieldsAreKeptAndWritten) {
    TableDescription t;
    t.node = 9001;
    t.database = 400;
    t.tableName = "EXTRA";
    t.extraData = TagStream().Int(1, 5).Take();
    FieldDescription f;
    f.id = 1;
    f.code = "A";
    f.type = fieldtype::kInteger;
    f.caption = "Поле";
    f.option = 3;
    f.extraData = TagStream().Int(2, 6).Take();
    // The length is given because the data has a zero byte in the middle; without it the string
    // would end after the first byte.
    f.fieldData = std::string("\x01\x00\x02", 3);
    f.extraNumber = 2.5;
    f.extraText = "Дополнение";
    // A second field without extra items, to show that absent ones add nothing to the stream: its
    // part below is the four opening elements alone.
    FieldDescription plain;
    plain.id = 2;
    plain.code = "B";
    plain.type = fieldtype::kInteger;
    plain.caption = "B";
    t.fields = {f, plain};
    tables_->Define(t);

    const std::optional<TableDescription> found = tables_->Find(9001);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->extraData, t.extraData);
    ASSERT_EQ(found->fields.size(), 2u);
    const FieldDescription& kept = found->fields[0];
    EXPECT_EQ(kept.option, 3);
    EXPECT_EQ(kept.extraData, f.extraData);
    EXPECT_EQ(kept.fieldData, f.fieldData);
    EXPECT_EQ(kept.extraNumber, 2.5);
    EXPECT_EQ(kept.extraText, "Дополнение");
    EXPECT_EQ(found->fields[1].extraNumber, std::nullopt) << "none given, none kept";

    // No title was set, so 54 is missing between 31 and 59, while 59 is written even as 0. The
    // extra data of the table comes last, as 70 and a nested list.
    std::vector<Element> e = {I(1, 1)};
    Add(e, Opening(1, "A", 1, "Поле"));
    // The extra data of the field follows 33 as a nested list, and 39 carries the option. Element
    // 79 is built directly, because its data is raw bytes for which there is no builder.
    Add(e, {E(33), N({I(2, 6)}), I(39, 3), Element{79, f.fieldData}, D(82, 2.5), T(83, "Дополнение")});
    Add(e, Opening(2, "B", 1, "B"));
    Add(e, {E(20), D(151, 400), B(22, 0), T(23, "EXTRA"), E(31), I(59, 0), E(70), N({I(1, 5)})});
    ExpectStream(tree_->ServerContent(9001), e, "EXTRA");
}

// A registry written before the extra items were kept gains their columns when kva opens it.
TEST(DataTablesRegistry, ADatabaseMadeBeforeTheExtraItemsGetsTheirColumns) {
    kivtest::TempFolder folder;
    std::string error;
    std::unique_ptr<Database> db = Database::Open(folder / "old.db", Database::Mode::CreateNew, error);
    ASSERT_TRUE(db) << error;
    // The two registry tables are made by hand in their older shape. This has to happen before
    // DataTables is built, so that it meets tables that already exist and lack the columns for the
    // extra items.
    db->Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE data_tables (node INTEGER PRIMARY KEY, database INTEGER NOT NULL, rows_table TEXT NOT "
             "NULL UNIQUE, revision INTEGER NOT NULL, kind INTEGER NOT NULL, key_code TEXT NOT NULL, tag59 INTEGER "
             "NOT NULL, name TEXT NOT NULL, title TEXT NOT NULL);"
             "CREATE TABLE data_fields (table_node INTEGER NOT NULL, ord INTEGER NOT NULL, id INTEGER NOT NULL, code "
             "TEXT NOT NULL, name TEXT NOT NULL, caption TEXT NOT NULL, type INTEGER NOT NULL, size INTEGER NOT "
             "NULL, max_length INTEGER NOT NULL, ref_table REAL NOT NULL, display_field INTEGER NOT NULL, "
             "calculation INTEGER NOT NULL, required INTEGER NOT NULL, key INTEGER NOT NULL, unique_key INTEGER "
             "NOT NULL, auto_kind INTEGER NOT NULL, auto_flags INTEGER NOT NULL, link_field INTEGER NOT NULL, "
             "stamp_kind INTEGER NOT NULL, stamp_field INTEGER NOT NULL, scale INTEGER NOT NULL, format INTEGER "
             "NOT NULL, minimum REAL, maximum REAL, not_zero INTEGER NOT NULL, option INTEGER NOT NULL, client_calc "
             "INTEGER NOT NULL, text TEXT NOT NULL, paths BLOB NOT NULL, PRIMARY KEY (table_node, id))");
    });
    TreeStore tree(*db);
    DataTables tables(*db, tree);
    TableDescription t;
    t.node = 9002;
    t.database = 400;
    // Not a tag stream, which is enough here: the value is read back through Find and the metadata
    // stream is not asked for.
    t.extraData = "x";
    FieldDescription f;
    f.id = 1;
    f.code = "A";
    f.type = fieldtype::kInteger;
    f.extraText = "есть";
    t.fields = {f};
    // Define writes the extra items, so it would fail on a registry whose tables still lacked
    // their columns.
    ASSERT_NO_THROW(tables.Define(t));
    const std::optional<TableDescription> found = tables.Find(9002);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->extraData, "x");
    ASSERT_EQ(found->fields.size(), 1u);
    EXPECT_EQ(found->fields[0].extraText, "есть");
}

// Differs from ORDERS in its table elements: 22 holds 1 instead of 0, and 42 and 43 follow the
// table name with the code of the key field and 1. There are no relations, so 45 is absent.
TEST_F(DemoTables, KindOneTableNamesItsTextKey) {
    std::vector<Element> e = {I(1, 1)};
    Add(e, Opening(1, "CODE", 3, "Код"));
    Add(e, {T(19, "CODE"), E(26), E(55)});
    Add(e, Opening(2, "NAME", 3, "Наименование"));
    Add(e, {T(19, "NAME")});
    Add(e,
        {E(20), D(151, 400), B(22, 1), T(23, "COUNTRIES"), T(42, "CODE"), I(43, 1), E(31), T(54, "Страны"), I(59, 0)});
    ExpectStream(tree_->ServerContent(302), e, "Страны");
}

template <class T>
std::string Bytes(const T& v) {
    // Takes the object as it lies in memory, so the argument's type sets the width. That is why
    // callers write int32_t{3} or 4.0 and not a bare 3 or 4 where it matters.
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// Makes 24 bytes: mode in 4, table in 8, row in 8 and field in 4. Table and row are doubles, and
// whole numbers given by a caller are converted.
std::string Header(int32_t mode, double table, double row, int32_t field) {
    return Bytes(mode) + Bytes(table) + Bytes(row) + Bytes(field);
}

// The record opens with a bitmap of three bytes, lowest bit first, with columns counted from 0. F2
// is 1111 0010: its clear bits 0, 2 and 3 are columns 8, 10 and 11, and 01 is column 16, AUTHOR.
// The values follow in column order, and a column with a clear bit leaves no gap.
TEST_F(DemoTables, OrderRecordIsPackedByteByByte) {
    // Row 3 has no blob file and no big number: columns 8 and 11, in the second bitmap byte; the
    // variant (10) never has bytes.
    std::string expected("\xFF\xF2\x01", 3);
    expected += Bytes(int32_t{3});
    expected += Bytes(30.75);
    // The literal is split because a hex escape takes every hex digit after it: written together,
    // the 3 would become part of B9. The length of 9 keeps the closing zero byte in the string.
    expected += std::string(
        "\xC7\xE0\xEA\xE0\xE7 \xB9"
        "3\0",
        9);  // "Заказ №3" in 1251
    expected += Bytes(46003.0);
    expected += Bytes(0.125);
    expected += Bytes(4.0);
    // The boolean PAID takes four bytes in the record.
    expected += Bytes(int32_t{1});
    expected += Header(1, 101, 3, 8);
    // This is FOLDER, directly behind the header of SCAN, since FILE between them has no value in
    // this row.
    expected += Bytes(100.0);
    const std::u16string wide = u"Юникод ✓ 3";
    // Wide text is stored as UTF-16 and closed by a zero unit of two bytes; size counts units,
    // hence the doubling.
    expected += std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2) + std::string(2, '\0');
    expected += Header(1, 101, 3, 14);
    expected += Bytes(46000.5);
    expected += Bytes(46001.5);
    expected += Bytes(30.0);
    const std::string got = Record(101, 3);
    // Has to hold before the loop below, which indexes both strings by the size of one.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "byte " << i;
}

TEST_F(DemoTables, BlobsTravelByHeaderLengthOrInline) {
    // Row 1 keeps only its blob file's length (mode 3); row 2 keeps the content (mode 1).
    const std::string odd = Record(101, 1), even = Record(101, 2);
    // In mode 3 the header is followed by the length as eight bytes, here 1001.
    EXPECT_NE(odd.find(Header(3, 101, 1, 9) + Bytes(int64_t{1001})), std::string::npos);
    EXPECT_NE(even.find(Header(1, 101, 2, 9)), std::string::npos);
    // Row 2 has a scan of exactly 16 bytes, so the limit is inclusive: the record then carries
    // mode 4, the length and the content. The record is asked for again, because the limit acts
    // when a record is packed.
    tables_->SetInlineBlobLimit(16);
    const std::string inlined = Record(101, 2);
    EXPECT_NE(inlined.find(Header(4, 101, 2, 8) + Bytes(int64_t{16}) + std::string(16, 'c')), std::string::npos);
    // A scan above the limit stays on the server.
    EXPECT_NE(Record(101, 50).find(Header(1, 101, 50, 8)), std::string::npos);
}

TEST_F(DemoTables, TextsWindows1251CannotHoldBecomeQuestionMarks) {
    // The sign that 1251 lacks turns into one question mark and the text around it stays. The
    // length of 10 takes in the closing zero byte, so the search also proves that the text ends
    // there.
    EXPECT_NE(Record(101, 5).find(std::string("\xC7\xE0\xEA\xE0\xE7 ? 5\0", 10)), std::string::npos);
}

TEST_F(DemoTables, RecordsLeaveOutRowsThatAreNot) {
    std::vector<double> seen;
    // Asks for 3 twice, for two ids without a row, and out of order. The callback comes once per
    // existing row and in rising order of id, not in the order asked.
    tables_->Records(*tables_->Find(301), {3, 999, 3, 1, -1},
                     [&](double id, const std::string*) { seen.push_back(id); });
    EXPECT_EQ(seen, (std::vector<double>{1, 3}));
}

TEST_F(DemoTables, CursorOrdersWithNullsAsTheLargestValues) {
    // Currencies' rates grow with the id; a field more without values is NULL everywhere but row 2.
    FieldDescription f;
    // The new field has no value in the rows that are already there, which gives the sort a column
    // full of NULLs.
    f.id = 9;
    f.code = "EXTRA";
    f.type = fieldtype::kInteger;
    const TableDescription t = tables_->AddField(301, f);
    EXPECT_EQ(t.revision, 2);
    // Row 21 is the one row with a value in the new field; it gets no rate.
    tables_->Insert(301, {{21, {{1, Cell::Utf8("XXX")}, {9, Cell::Int(5)}}}});
    auto order = [&](std::vector<SortField> by, uint32_t limit) {
        std::vector<double> ids;
        // The description is fetched anew for each cursor, so it includes the field added above.
        auto cursor = tables_->Open(*tables_->Find(301), by, false, limit);
        // Next hands out rows in portions and is called until it returns false; the ids of all
        // portions gather in one list.
        while (cursor->Next(1 << 20, [&](double id, const std::string*) { ids.push_back(id); })) {
        }
        return ids;
    };
    const std::vector<double> ascending = order({{9, true}}, 3);
    EXPECT_EQ(ascending, (std::vector<double>{21, 1, 2})) << "the value first, then NULLs by id";
    // Going down, the NULLs come first, so row 21 with its 5 moves to the end. Among the others
    // the rate decides, and as it grows with the id, 20 and 19 are the first two.
    const std::vector<double> descending = order({{9, false}, {3, false}}, 2);
    EXPECT_EQ(descending, (std::vector<double>{20, 19})) << "NULLs first, then by rate descending";
}

}  // namespace
}  // namespace kva
