/*
 * Keeps table descriptions in SQLite registry tables and the rows of each described table in a
 * rows table of its own, whose name and columns are built from node and field ids. Define and
 * AddField change the registry, the rows table and the published metadata inside one transaction;
 * Load rebuilds a description, which the writing methods check their fields against. Reading rests
 * on a pairing: SelectList fixes the order of the selected columns, and Pack walks the same order
 * to build a packed record for Records and the cursors. A Cursor keeps its prepared statement from
 * one batch to the next, and statements run under db_.Locked, since they share one connection.
 */
#include "agent/DataTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "agent/AgentLog.h"
#include "agent/AuditLog.h"
#include "agent/Database.h"
#include "agent/PackedRecordWriter.h"
#include "agent/RowChanges.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

// The most ids one IN list binds: far below SQLite's limit of bound values.
constexpr size_t kIdsPerSelect = 500;

// Copies the bytes of the value as they lie in memory, so T must be a plain number. The width
// written is that of the argument's type, and Take has to ask for the same types in the same
// order.
template <class T>
void Append(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Reads one value at the position and moves the position past it, so consecutive calls walk
// through the string.
template <class T>
T Take(const std::string& in, size_t& at) {
    T v{};
    // Tested before the copy, so a row that was cut short throws instead of reading past the end:
    // with 4 bytes left, asking for a double needs 8 and fails.
    if (at + sizeof v > in.size()) throw std::runtime_error("a damaged registry row");
    // Copied rather than cast, because the position need not be aligned: in a path with one step
    // the key, a double, starts at byte 20.
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

// Value paths and relation items are kept in the registry as packed little-endian numbers.
std::string EncodePaths(const std::vector<ValuePath>& paths) {
    std::string out;
    for (const ValuePath& p : paths) {
        Append(out, p.field);
        // The count goes before the steps because nothing separates them from the key: the reader
        // finds the key only by knowing how many steps come first. A path without steps takes 16
        // bytes, one with a single step 28.
        Append(out, static_cast<int32_t>(p.steps.size()));
        for (const PathStep& s : p.steps) {
            Append(out, s.table);
            Append(out, s.field);
        }
        Append(out, p.key);
    }
    return out;
}
std::vector<ValuePath> DecodePaths(const std::string& in) {
    std::vector<ValuePath> out;
    // Paths follow each other up to the end of the string, so an empty blob gives no paths. The
    // position moves only inside Take.
    for (size_t at = 0; at < in.size();) {
        ValuePath p;
        p.field = Take<int32_t>(in, at);
        const auto steps = Take<int32_t>(in, at);
        for (int32_t i = 0; i < steps; ++i) {
            PathStep s;
            s.table = Take<double>(in, at);
            s.field = Take<int32_t>(in, at);
            p.steps.push_back(s);
        }
        p.key = Take<double>(in, at);
        out.push_back(std::move(p));
    }
    return out;
}
// No item count is stored; the length of the blob gives it. DecodeItems must read the three
// numbers in this order.
std::string EncodeItems(const std::vector<RelationItem>& items) {
    std::string out;
    for (const RelationItem& i : items) {
        Append(out, i.kind);
        Append(out, i.detailField);
        Append(out, i.masterField);
    }
    return out;
}
// Each item is three 32-bit numbers, 12 bytes. A blob of 24 bytes gives two items; one of 20 bytes
// throws while the second is read.
std::vector<RelationItem> DecodeItems(const std::string& in) {
    std::vector<RelationItem> out;
    for (size_t at = 0; at < in.size();) {
        RelationItem i;
        i.kind = Take<int32_t>(in, at);
        i.detailField = Take<int32_t>(in, at);
        i.masterField = Take<int32_t>(in, at);
        out.push_back(i);
    }
    return out;
}

// Wraps the name and does not double a quote inside it, so it is meant for names built from ids,
// such as rows_101 or f6, not for text from outside.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

const char* ColumnAffinity(int32_t type) {
    switch (type) {
        case fieldtype::kInteger:
        case fieldtype::kBoolean: return "INTEGER";
        case fieldtype::kText:
        // Big numbers are kept as text because a double or a 64-bit integer would lose digits of a
        // value such as 12345678901234567890.1.
        case fieldtype::kBigNumber:
        case fieldtype::kWideText: return "TEXT";
        case fieldtype::kBlob:
        case fieldtype::kBlobFile:
        case fieldtype::kGeometry: return "BLOB";
        // The types not listed, such as numbers, dates, references and node ids, are held as
        // doubles, and Pack's default case reads them back as doubles.
        default: return "REAL";
    }
}

// The stored columns of a table, in field order: each field's column, and a blob file's length.
std::string SelectList(const TableDescription& t, const std::string& alias = {}) {
    const std::string from = alias.empty() ? alias : alias + ".";
    // The id must come first: Records and Cursor::Next read it from column 0 and tell Pack that
    // the fields start at column 1.
    std::string list = from + "\"ID\"";
    for (const FieldDescription& f : t.fields) {
        // A field without a column is left out here, and Pack writes a null in its place without
        // taking a column. Both have to use the same test, or the later fields shift.
        if (!f.Stored()) continue;
        list += ", " + from + Quoted(FieldColumnName(f.id));
        // A blob file takes two columns, the content and then the length, and Pack takes them in
        // that order. A blob 8, a blob file 9 and a node 10 are listed as f8, f9, l9, f10.
        if (f.type == fieldtype::kBlobFile) list += ", " + from + Quoted(LengthColumnName(f.id));
    }
    return list;
}

// Throws before the caller has written anything. The description passed in holds the fields
// accepted so far, so a taken id is found both among stored fields and within a new definition.
void CheckField(const TableDescription& t, const FieldDescription& f) {
    // Search terms use -1 for the row's own id (kSearchKeyField), so a field may not carry such an
    // id.
    if (f.id <= 0) throw std::invalid_argument("a field id must be positive");
    // A range test: it works only while kInteger is the lowest type code and kGeometry the
    // highest.
    if (f.type < fieldtype::kInteger || f.type > fieldtype::kGeometry) throw std::invalid_argument("a bad field type");
    if (t.Field(f.id)) throw std::invalid_argument("the field id " + std::to_string(f.id) + " is taken");
}

// Names and definitions are kva's own constants, never outside text.
void AddColumnWhenMissing(sqlite3* h, const char* table, const char* column, const char* definition) {
    // Preparing is the whole test, since an unknown column already fails there; the statement is
    // never stepped. The column stays unquoted on purpose of the test: SQLite may take an unknown
    // name in double quotes for a string literal, and the probe would then succeed.
    const std::string probe = std::string("SELECT ") + column + " FROM " + table + " LIMIT 0";
    sqlite3_stmt* statement = nullptr;
    const bool present = sqlite3_prepare_v2(h, probe.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    // Also reached when the prepare failed; the pointer is null then, and finalizing null does
    // nothing.
    sqlite3_finalize(statement);
    // The table itself must exist by now, because a missing table fails the probe too and the
    // ALTER TABLE then has nothing to change. SQLite also wants a default other than NULL for a
    // NOT NULL column added this way.
    if (!present) Exec(h, (std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition).c_str());
}

// Gives the text for CREATE TABLE, where a blob file's two columns fit in one list: "f9" BLOB,
// "l9" INTEGER. ALTER TABLE adds one column at a time, so AddField builds its own text.
std::string ColumnDefinitions(const FieldDescription& f) {
    std::string d = Quoted(FieldColumnName(f.id)) + " " + ColumnAffinity(f.type);
    if (f.type == fieldtype::kBlobFile) d += ", " + Quoted(LengthColumnName(f.id)) + " INTEGER";
    return d;
}

// Writes one field's registry row. The ord value, not the id, decides the field's place, because
// Load sorts by it, and that place fixes the order in select lists and packed records.
void PutField(sqlite3* h, int64_t table, int ord, const FieldDescription& f) {
    Statement s(h,
                "INSERT INTO data_fields (table_node, ord, id, code, name, caption, type, size, max_length, "
                "ref_table, display_field, calculation, required, key, unique_key, auto_kind, auto_flags, "
                "link_field, stamp_kind, stamp_field, scale, format, minimum, maximum, not_zero, option, "
                "client_calc, text, paths, extra, field_data, extra_number, extra_text) VALUES (?1, ?2, ?3, ?4, ?5, "
                "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, "
                "?27, ?28, ?29, ?30, ?31, ?32, ?33)");
    s.Int(1, table);
    s.Int(2, ord);
    s.Int(3, f.id);
    s.Text(4, f.code);
    s.Text(5, f.name);
    s.Text(6, f.caption);
    s.Int(7, f.type);
    s.Int(8, f.size);
    s.Int(9, f.maxLength);
    s.Real(10, f.referenceTable);
    s.Int(11, f.displayField);
    s.Int(12, f.calculation);
    s.Int(13, f.required);
    s.Int(14, f.key);
    s.Int(15, f.uniqueKey);
    s.Int(16, f.autoKind);
    s.Int(17, f.autoFlags);
    s.Int(18, f.linkField);
    s.Int(19, f.stampKind);
    s.Int(20, f.stampField);
    s.Int(21, f.scale);
    s.Int(22, f.format);
    // Left unbound when absent, and SQLite treats an unbound parameter as NULL. That keeps "no
    // minimum" apart from a minimum of 0 when Load reads the row.
    if (f.minimum) s.Real(23, *f.minimum);
    if (f.maximum) s.Real(24, *f.maximum);
    s.Int(25, f.notZero);
    s.Int(26, f.option);
    s.Int(27, f.clientCalculated);
    s.Text(28, f.text);
    // Bound as a blob because the packed numbers contain zero bytes and are not text.
    s.Blob(29, EncodePaths(f.paths));
    s.Blob(30, f.extraData);
    s.Blob(31, f.fieldData);
    if (f.extraNumber) s.Real(32, *f.extraNumber);
    s.Text(33, f.extraText);
    s.Step();
}

// Returns nothing for a node without a row in data_tables. It takes no lock itself, so the caller
// must already hold the connection.
std::optional<TableDescription> Load(sqlite3* h, int64_t node) {
    Statement t(h,
                "SELECT database, revision, kind, key_code, tag59, name, title, extra FROM data_tables WHERE node = "
                "?1");
    t.Int(1, node);
    if (!t.Step()) return std::nullopt;
    TableDescription d;
    d.node = node;
    d.database = t.IntColumn(0);
    d.revision = static_cast<int32_t>(t.IntColumn(1));
    d.kind = static_cast<int32_t>(t.IntColumn(2));
    d.keyCode = t.Column(3);
    d.tag59 = static_cast<int32_t>(t.IntColumn(4));
    d.tableName = t.Column(5);
    d.title = t.Column(6);
    d.extraData = t.Column(7);
    Statement f(h,
                "SELECT id, code, name, caption, type, size, max_length, ref_table, display_field, calculation, "
                "required, key, unique_key, auto_kind, auto_flags, link_field, stamp_kind, stamp_field, scale, "
                "format, minimum, maximum, not_zero, option, client_calc, text, paths, extra, field_data, "
                "extra_number, extra_text FROM data_fields WHERE table_node = ?1 ORDER BY ord");
    f.Int(1, node);
    while (f.Step()) {
        FieldDescription x;
        auto i32 = [&](int c) { return static_cast<int32_t>(f.IntColumn(c)); };
        // The numbers are places in the select list above, counted from 0. A column put in the
        // middle of that list moves every number after it.
        x.id = i32(0);
        x.code = f.Column(1);
        x.name = f.Column(2);
        x.caption = f.Column(3);
        x.type = i32(4);
        x.size = i32(5);
        x.maxLength = i32(6);
        x.referenceTable = f.RealColumn(7);
        x.displayField = i32(8);
        x.calculation = i32(9);
        x.required = f.IntColumn(10) != 0;
        x.key = f.IntColumn(11) != 0;
        x.uniqueKey = f.IntColumn(12) != 0;
        x.autoKind = i32(13);
        x.autoFlags = i32(14);
        x.linkField = i32(15);
        x.stampKind = i32(16);
        x.stampField = i32(17);
        x.scale = i32(18);
        x.format = i32(19);
        // NULL is tested first because SQLite reads a NULL column as 0.0, which would turn a field
        // without limits into one limited to 0.
        if (!f.IsNull(20)) x.minimum = f.RealColumn(20);
        if (!f.IsNull(21)) x.maximum = f.RealColumn(21);
        x.notZero = f.IntColumn(22) != 0;
        x.option = i32(23);
        x.clientCalculated = f.IntColumn(24) != 0;
        x.text = f.Column(25);
        x.paths = DecodePaths(f.Column(26));
        x.extraData = f.Column(27);
        x.fieldData = f.Column(28);
        if (!f.IsNull(29)) x.extraNumber = f.RealColumn(29);
        x.extraText = f.Column(30);
        d.fields.push_back(std::move(x));
    }
    // Relations come back by id, whatever order they had in the description given to Define;
    // fields keep their given order.
    Statement r(h, "SELECT id, name, related, flags, items FROM data_relations WHERE table_node = ?1 ORDER BY id");
    r.Int(1, node);
    while (r.Step()) {
        RelationDescription x;
        x.id = static_cast<int32_t>(r.IntColumn(0));
        x.name = r.Column(1);
        x.relatedTable = r.RealColumn(2);
        x.flags = static_cast<uint32_t>(r.IntColumn(3));
        x.items = DecodeItems(r.Column(4));
        d.relations.push_back(std::move(x));
    }
    return d;
}

}  // namespace

namespace {

// Sets only what the demo fields have in common, with the code used as the name too. Callers
// adjust the rest by index, which works because the demo ids run from 1: field 6 is fields[5].
FieldDescription Field(int32_t id, const char* code, const char* caption, int32_t type) {
    FieldDescription f;
    f.id = id;
    f.code = code;
    f.name = code;
    f.caption = caption;
    f.type = type;
    return f;
}

}  // namespace

// Can fill a database only once, since the node is the primary key of data_tables and a second
// Define of the same node conflicts. Each table is defined before its rows go in, because Insert
// refuses a node without a table.
void DataTables::AddDemo() {
    using namespace fieldtype;
    enum : int64_t { kDatabase = 400, kOrders = 101, kLines = 107, kSecret = 201, kCurrencies = 301, kCountries = 302 };

    TableDescription currencies;
    currencies.node = kCurrencies;
    currencies.database = kDatabase;
    currencies.tableName = "CURRENCIES";
    currencies.title = "Валюты";
    currencies.tag59 = 1;
    currencies.fields = {Field(1, "CODE", "Код", kText), Field(2, "NAME", "Наименование", kText),
                         Field(3, "RATE", "Курс", kNumber)};
    currencies.fields[0].maxLength = 3;
    currencies.fields[2].scale = 4;
    Define(currencies);
    static const char* const kCodes[20][2] = {{"RUB", "Российский рубль"},
                                              {"USD", "Доллар США"},
                                              {"EUR", "Евро"},
                                              {"GBP", "Фунт стерлингов"},
                                              {"CNY", "Юань"},
                                              {"JPY", "Иена"},
                                              {"CHF", "Швейцарский франк"},
                                              {"KZT", "Тенге"},
                                              {"BYN", "Белорусский рубль"},
                                              {"UAH", "Гривна"},
                                              {"TRY", "Турецкая лира"},
                                              {"INR", "Индийская рупия"},
                                              {"AED", "Дирхам ОАЭ"},
                                              {"SEK", "Шведская крона"},
                                              {"NOK", "Норвежская крона"},
                                              {"PLN", "Злотый"},
                                              {"CZK", "Чешская крона"},
                                              {"HUF", "Форинт"},
                                              {"CAD", "Канадский доллар"},
                                              {"AUD", "Австралийский доллар"}};
    std::vector<RowValues> rows;
    // Row ids run from 1 to 20, the range the orders' currency references rely on. The rate grows
    // by 2.5 a row: 1 for RUB, 3.5 for USD, 48.5 for AUD.
    for (int i = 0; i < 20; ++i) {
        rows.push_back(
            {static_cast<double>(i + 1),
             {{1, Cell::Utf8(kCodes[i][0])}, {2, Cell::Utf8(kCodes[i][1])}, {3, Cell::Number(1.0 + i * 2.5)}}});
    }
    Insert(kCurrencies, rows);

    // One field of each type, the variant through the currency, blobs, a field and a row stamp, a
    // user set on insert, a scale, a required field and the relation to the order lines.
    TableDescription orders;
    orders.node = kOrders;
    orders.database = kDatabase;
    orders.tableName = "ORDERS";
    orders.title = "Заказы";
    orders.tag59 = 1;
    orders.fields = {
        Field(1, "NUM", "Номер", kInteger),
        Field(2, "AMOUNT", "Сумма", kNumber),
        Field(3, "NOTE", "Примечание", kText),
        Field(4, "CREATED", "Создан", kDateTime),
        Field(5, "DURATION", "Длительность", kInterval),
        Field(6, "CURRENCY", "Валюта", kReference),
        Field(7, "PAID", "Оплачен", kBoolean),
        Field(8, "SCAN", "Скан", kBlob),
        Field(9, "FILE", "Файл", kBlobFile),
        Field(10, "FOLDER", "Папка", kNode),
        Field(11, "VALUE", "Значение", kVariant),
        Field(12, "BIG", "Большое число", kBigNumber),
        Field(13, "WIDE", "Текст", kWideText),
        Field(14, "SHAPE", "Контур", kGeometry),
        Field(15, "AMOUNT_CHANGED", "Сумма изменена", kDateTime),
        Field(16, "ROW_STAMP", "Изменён", kDateTime),
        Field(17, "AUTHOR", "Автор", kNode),
    };
    orders.fields[0].required = true;
    orders.fields[0].uniqueKey = true;
    orders.fields[0].autoKind = 1;  // numbered by kva's sequence
    orders.fields[1].scale = 2;
    // Connects the amount to field 15, AMOUNT_CHANGED, by its id; that field carries stamp kind 1,
    // while ROW_STAMP has kind 2 and no field pointing at it.
    orders.fields[1].stampField = 15;
    orders.fields[1].minimum = 0;
    orders.fields[1].maximum = 1e9;
    orders.fields[2].maxLength = 200;
    orders.fields[2].size = 200;
    orders.fields[5].referenceTable = kCurrencies;
    orders.fields[5].displayField = 2;
    // The variant has two paths: field 3 of the order itself, with no steps, and field 6, followed
    // by one step into the currencies table to its field 2, NAME.
    orders.fields[10].paths = {{3, {}, 0}, {6, {{static_cast<double>(kCurrencies), 2}}, 0}};
    orders.fields[14].stampKind = 1;
    orders.fields[15].stampKind = 2;
    orders.fields[16].autoKind = 4;
    orders.fields[16].autoFlags = 1;
    // The order lines are not defined yet at this point. That works because Define stores the
    // related table's number without looking it up.
    orders.relations = {{1, "Позиции заказа", static_cast<double>(kLines), 2, {{1, 1, 0}}}};
    Define(orders);
    rows.clear();
    for (int r = 1; r <= 200; ++r) {
        RowValues v{static_cast<double>(r), {}};
        auto add = [&](int32_t field, Cell c) { v.cells.emplace_back(field, std::move(c)); };
        add(1, Cell::Int(r));
        add(2, Cell::Number(r * 10.25));
        // One text that Windows-1251 cannot hold.
        add(3, Cell::Utf8(r == 5 ? "Заказ ✓ 5" : "Заказ №" + std::to_string(r)));
        add(4, Cell::Number(46000 + r));
        add(5, Cell::Number(r / 24.0));
        // The remainder plus one stays within the currency rows 1 to 20: order 19 refers to row
        // 20, and order 20 to row 1.
        add(6, Cell::Number((r % 20) + 1));
        add(7, Cell::Int(r % 2));
        // Every fiftieth scan is above 16,383 bytes.
        add(8, Cell::Bytes(std::string(r % 50 == 0 ? 20000 : 16, static_cast<char>('a' + r % 26))));
        // Rows 3, 10, 17 and so on get neither FILE nor BIG, so both columns hold NULLs among
        // their values.
        if (r % 7 != 3) {
            // Even rows keep a blob file's content, odd ones only its length.
            add(9, r % 2 == 0 ? Cell::Bytes("файл " + std::to_string(r)) : Cell::KnownLength(1000 + r));
            add(12, Cell::Utf8("12345678901234567890." + std::to_string(r)));
        }
        add(10, Cell::Number(100));
        add(13, Cell::Utf8("Юникод ✓ " + std::to_string(r)));
        add(14, Cell::Bytes(std::string("\x01\x02\x03\x04", 4)));
        add(15, Cell::Number(46000.5));
        add(16, Cell::Number(46001.5));
        add(17, Cell::Number(30));
        rows.push_back(std::move(v));
    }
    Insert(kOrders, rows);

    TableDescription lines;
    lines.node = kLines;
    lines.database = kDatabase;
    lines.tableName = "ORDER_LINES";
    lines.title = "Позиции";
    lines.fields = {Field(1, "ORDER_REF", "Заказ", kReference), Field(2, "ITEM", "Товар", kText),
                    Field(3, "QTY", "Количество", kInteger)};
    lines.fields[0].referenceTable = kOrders;
    lines.fields[0].displayField = 1;
    Define(lines);
    rows.clear();
    for (int r = 1; r <= 100; ++r) {
        rows.push_back({static_cast<double>(r),
                        {{1, Cell::Number((r + 1) / 2)},
                         {2, Cell::Utf8("Товар " + std::to_string(r))},
                         {3, Cell::Int(r % 5 + 1)}}});
    }
    Insert(kLines, rows);

    // A table without a standard primary key: its rows are known by a text key.
    TableDescription countries;
    countries.node = kCountries;
    countries.database = kDatabase;
    countries.kind = 1;
    countries.keyCode = "CODE";
    countries.tableName = "COUNTRIES";
    countries.title = "Страны";
    countries.fields = {Field(1, "CODE", "Код", kText), Field(2, "NAME", "Наименование", kText)};
    countries.fields[0].uniqueKey = true;
    countries.fields[0].key = true;
    Define(countries);
    static const char* const kCountriesRows[5][2] = {
        {"RU", "Россия"}, {"BY", "Беларусь"}, {"KZ", "Казахстан"}, {"AM", "Армения"}, {"UZ", "Узбекистан"}};
    rows.clear();
    // The rows table has its numeric ID column here too, so these rows are numbered 1 to 5 beside
    // their text key.
    for (int i = 0; i < 5; ++i)
        rows.push_back({static_cast<double>(i + 1),
                        {{1, Cell::Utf8(kCountriesRows[i][0])}, {2, Cell::Utf8(kCountriesRows[i][1])}}});
    Insert(kCountries, rows);

    TableDescription secret;
    secret.node = kSecret;
    secret.database = kDatabase;
    secret.tableName = "SECRET";
    secret.title = "Секретная таблица";
    secret.fields = {Field(1, "TEXT", "Текст", kText)};
    Define(secret);
    Insert(kSecret, {{1, {{1, Cell::Utf8("тайна")}}}});
}

// These three functions are the one place where ids become SQL names: node 101 is rows_101, field
// 9 is f9 with its length in l9. Existing databases hold these names, so another prefix would no
// longer find their tables and columns.
std::string RowsTableName(int64_t node) { return "rows_" + std::to_string(node); }
std::string FieldColumnName(int32_t field) { return "f" + std::to_string(field); }
std::string LengthColumnName(int32_t field) { return "l" + std::to_string(field); }

DataTables::DataTables(Database& db, TreeStore& tree) : db_(db), tree_(tree) {
    db_.Locked([](sqlite3* h) {
        PrepareAuditTables(h);
        // IF NOT EXISTS leaves an older table exactly as it is, even with fewer columns, which is
        // why the column probes follow. They must come after this step, since they need the tables
        // to exist.
        Exec(h,
             "CREATE TABLE IF NOT EXISTS data_tables (node INTEGER PRIMARY KEY, database INTEGER NOT NULL, "
             "rows_table TEXT NOT NULL UNIQUE, revision INTEGER NOT NULL, kind INTEGER NOT NULL, key_code TEXT NOT "
             "NULL, tag59 INTEGER NOT NULL, name TEXT NOT NULL, title TEXT NOT NULL, extra BLOB NOT NULL DEFAULT "
             "x'');"
             "CREATE TABLE IF NOT EXISTS data_fields (table_node INTEGER NOT NULL, ord INTEGER NOT NULL, id INTEGER "
             "NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL, caption TEXT NOT NULL, type INTEGER NOT NULL, size "
             "INTEGER NOT NULL, max_length INTEGER NOT NULL, ref_table REAL NOT NULL, display_field INTEGER NOT "
             "NULL, calculation INTEGER NOT NULL, required INTEGER NOT NULL, key INTEGER NOT NULL, unique_key "
             "INTEGER NOT NULL, auto_kind INTEGER NOT NULL, auto_flags INTEGER NOT NULL, link_field INTEGER NOT "
             "NULL, stamp_kind INTEGER NOT NULL, stamp_field INTEGER NOT NULL, scale INTEGER NOT NULL, format "
             "INTEGER NOT NULL, minimum REAL, maximum REAL, not_zero INTEGER NOT NULL, option INTEGER NOT NULL, "
             "client_calc INTEGER NOT NULL, text TEXT NOT NULL, paths BLOB NOT NULL, extra BLOB NOT NULL DEFAULT "
             "x'', field_data BLOB NOT NULL DEFAULT x'', extra_number REAL, extra_text TEXT NOT NULL DEFAULT '', "
             "PRIMARY KEY (table_node, id));"
             "CREATE TABLE IF NOT EXISTS data_relations (table_node INTEGER NOT NULL, id INTEGER NOT NULL, name "
             "TEXT NOT NULL, related REAL NOT NULL, flags INTEGER NOT NULL, items BLOB NOT NULL, PRIMARY KEY "
             "(table_node, id));"
             "CREATE TABLE IF NOT EXISTS data_sequences (table_node INTEGER NOT NULL, field INTEGER NOT NULL, value "
             "INTEGER NOT NULL, PRIMARY KEY (table_node, field));"
             // The texts of the rows that commits deleted.
             "CREATE TABLE IF NOT EXISTS data_deletions (table_node INTEGER NOT NULL, row_id REAL NOT NULL, text "
             "TEXT NOT NULL, audit_event REAL NOT NULL, user REAL NOT NULL, time REAL NOT NULL)");
        // A database made before the extra items were kept gets their columns.
        AddColumnWhenMissing(h, "data_tables", "extra", "BLOB NOT NULL DEFAULT x''");
        AddColumnWhenMissing(h, "data_fields", "extra", "BLOB NOT NULL DEFAULT x''");
        AddColumnWhenMissing(h, "data_fields", "field_data", "BLOB NOT NULL DEFAULT x''");
        AddColumnWhenMissing(h, "data_fields", "extra_number", "REAL");
        AddColumnWhenMissing(h, "data_fields", "extra_text", "TEXT NOT NULL DEFAULT ''");
        PrepareDataRowLinks(h);
    });
}

// The key includes the kind but not the link value, so two rows can be linked once per kind; a
// second insert of the same pair and kind conflicts even when its link differs.
void PrepareDataRowLinks(sqlite3* h) {
    Exec(h,
         "CREATE TABLE IF NOT EXISTS data_row_links (table_id REAL NOT NULL, row_id REAL NOT NULL, linked_table "
         "REAL NOT NULL, linked_row REAL NOT NULL, kind INTEGER NOT NULL, link INTEGER NOT NULL, PRIMARY KEY "
         "(table_id, row_id, linked_table, linked_row, kind))");
}

// Takes the larger of the last number handed out and the highest one in the column, then adds one.
// With 200 kept and 250 in the column the result is 251; with 180 in the column it is 201, so the
// number of a deleted row does not come back.
int64_t DataTables::NextSequenceValue(int64_t table, int32_t field) {
    return db_.Locked([&](sqlite3* h) -> int64_t {
        int64_t last = 0;
        {
            // No row means that no number was handed out yet; last stays 0 and the first number is
            // 1, unless the column already holds higher ones.
            Statement s(h, "SELECT value FROM data_sequences WHERE table_node = ?1 AND field = ?2");
            s.Int(1, table);
            s.Int(2, field);
            if (s.Step()) last = s.IntColumn(0);
        }
        const std::optional<TableDescription> t = Load(h, table);
        // Dereferences t, so the condition below has to test t first. A field without a column, or
        // an unknown one, leaves only the kept value to count from.
        const auto stored = [&] {
            for (const FieldDescription& f : t->fields)
                if (f.id == field) return f.Stored();
            return false;
        };
        if (t && stored()) {
            // The cast makes the comparison numeric even for a text column, where '9' would
            // otherwise rank above '10'.
            Statement s(h, ("SELECT max(CAST(\"" + FieldColumnName(field) + "\" AS INTEGER)) FROM \"" +
                            RowsTableName(table) + "\"")
                               .c_str());
            // max over no rows, or over NULLs alone, still returns one row, and its value is NULL;
            // hence the second test.
            if (s.Step() && !s.IsNull(0)) last = std::max(last, s.IntColumn(0));
        }
        const int64_t next = last + 1;
        // The number is recorded when it is handed out, not when a row uses it, so a row that is
        // never saved leaves a gap.
        Statement s(h,
                    "INSERT INTO data_sequences (table_node, field, value) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (table_node, field) DO UPDATE SET value = excluded.value");
        s.Int(1, table);
        s.Int(2, field);
        s.Int(3, next);
        s.Step();
        return next;
    });
}

DataTables::~DataTables() = default;

// Reads the registry anew on each call. The result is a copy and does not follow a later AddField.
std::optional<TableDescription> DataTables::Find(int64_t node) {
    return db_.Locked([&](sqlite3* h) { return Load(h, node); });
}

int64_t DataTables::RowCount(int64_t node) {
    return db_.Locked([&](sqlite3* h) -> int64_t {
        // An unknown node has no rows table, and a count on it would fail to prepare, so the
        // registry is asked first and the answer is 0.
        if (!Load(h, node)) return 0;
        Statement s(h, ("SELECT count(*) FROM \"" + RowsTableName(node) + "\"").c_str());
        return s.Step() ? s.IntColumn(0) : 0;
    });
}

// Writes the whole metadata again as the node's content. It has to follow each change of fields or
// revision, or readers of the tree keep seeing the old description.
void DataTables::Publish(const TableDescription& t) { tree_.SetServerContent(t.node, WriteTableMetadata(t)); }

void DataTables::Define(const TableDescription& table) {
    TableDescription checked = table;
    // The copy starts without fields and grows one by one, so CheckField also sees repeats within
    // the definition: with two fields of id 3, the second one throws, before the transaction
    // begins.
    checked.fields.clear();
    for (const FieldDescription& f : table.fields) {
        CheckField(checked, f);
        checked.fields.push_back(f);
    }
    // CREATE TABLE takes part in SQLite transactions like any other statement, so the registry
    // rows, the rows table and the published metadata belong to one unit.
    db_.Transacted([&] {
        db_.Locked([&](sqlite3* h) {
            Statement s(h,
                        "INSERT INTO data_tables (node, database, rows_table, revision, kind, key_code, tag59, name, "
                        "title, extra) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            s.Int(1, table.node);
            s.Int(2, table.database);
            s.Text(3, RowsTableName(table.node));
            s.Int(4, table.revision);
            s.Int(5, table.kind);
            s.Text(6, table.keyCode);
            s.Int(7, table.tag59);
            s.Text(8, table.tableName);
            s.Text(9, table.title);
            s.Blob(10, table.extraData);
            s.Step();
            int ord = 0;
            // A REAL primary key is not an alias of SQLite's rowid, so SQLite assigns no id by
            // itself; Insert has to bind one for each row.
            std::string columns = "\"ID\" REAL PRIMARY KEY";
            for (const FieldDescription& f : table.fields) {
                PutField(h, table.node, ord++, f);
                // A field that is not stored still gets its registry row, and with it a place in
                // the metadata and in packed records, but no column.
                if (f.Stored()) columns += ", " + ColumnDefinitions(f);
            }
            for (const RelationDescription& r : table.relations) {
                Statement rs(h,
                             "INSERT INTO data_relations (table_node, id, name, related, flags, items) VALUES (?1, "
                             "?2, ?3, ?4, ?5, ?6)");
                rs.Int(1, table.node);
                rs.Int(2, r.id);
                rs.Text(3, r.name);
                rs.Real(4, r.relatedTable);
                rs.Int(5, r.flags);
                rs.Blob(6, EncodeItems(r.items));
                rs.Step();
            }
            Exec(h, ("CREATE TABLE " + Quoted(RowsTableName(table.node)) + " (" + columns + ")").c_str());
        });
        Publish(table);
    });
}

// Returns the description as it stands after the change, with the new revision. An unknown node or
// a refused field throws before the first write.
TableDescription DataTables::AddField(int64_t table, const FieldDescription& field) {
    TableDescription t;
    db_.Transacted([&] {
        db_.Locked([&](sqlite3* h) {
            // Loaded inside the transaction and under the lock, so the check, the place and the
            // revision all build on the current state and not on a copy the caller may hold.
            std::optional<TableDescription> found = Load(h, table);
            if (!found) throw std::invalid_argument("node " + std::to_string(table) + " holds no table");
            t = std::move(*found);
            CheckField(t, field);
            // Places count from 0, so the number of present fields is the next free one: with 17
            // fields the new one gets ord 17 and comes last in the select list.
            PutField(h, table, static_cast<int>(t.fields.size()), field);
            t.fields.push_back(field);
            // Raised in the copy as well as in the registry, because that copy is what gets
            // published and returned.
            ++t.revision;
            Statement s(h, "UPDATE data_tables SET revision = ?2 WHERE node = ?1");
            s.Int(1, table);
            s.Int(2, t.revision);
            s.Step();
            // Rows that already exist read NULL in the added column, which Pack writes as a null.
            if (field.Stored()) {
                const std::string alter = "ALTER TABLE " + Quoted(RowsTableName(table)) + " ADD COLUMN ";
                Exec(h, (alter + Quoted(FieldColumnName(field.id)) + " " + ColumnAffinity(field.type)).c_str());
                // ALTER TABLE adds one column per statement, so the length of a blob file needs a
                // second one.
                if (field.type == fieldtype::kBlobFile)
                    Exec(h, (alter + Quoted(LengthColumnName(field.id)) + " INTEGER").c_str());
            }
        });
        Publish(t);
    });
    return t;
}

// Changes a single cell and goes through RowChanges instead of an UPDATE of its own. An unknown
// table, an unknown or unstored field, or a field of another type throws first.
bool DataTables::UpdateNumber(int64_t table, double row, int32_t field, double value) {
    return db_.Locked([&](sqlite3* h) {
        const std::optional<TableDescription> t = Load(h, table);
        if (!t) throw std::invalid_argument("node " + std::to_string(table) + " holds no table");
        const FieldDescription* f = t->Field(field);
        if (!f || !f->Stored() ||
            (f->type != fieldtype::kInteger && f->type != fieldtype::kNumber && f->type != fieldtype::kDateTime))
            throw std::invalid_argument("no numeric field " + std::to_string(field));
        // The conversion cuts toward zero, so 7.9 is stored as 7 in an integer field; the other
        // two types keep the double as given.
        const Cell cell = f->type == fieldtype::kInteger ? Cell::Int(static_cast<int64_t>(value)) : Cell::Number(value);
        return RowChanges(h).Update(*t, row, {{field, cell}});
    });
}

// Parameter numbers start at 1, as in SQLite.
void BindCell(Statement& s, int i, const Cell& c) {
    switch (c.kind) {
        case Cell::Null: s.Null(i); break;
        case Cell::Integer:
        // A length binds like an integer. What sets it apart is the column, which Insert has
        // already chosen from the cell's kind.
        case Cell::Length: s.Int(i, c.integer); break;
        case Cell::Real: s.Real(i, c.real); break;
        case Cell::Text: s.Text(i, c.bytes); break;
        case Cell::Blob: s.Blob(i, c.bytes); break;
    }
}

// For an empty table max is NULL, which coalesce turns into 0, so the first id is 1. Nothing is
// reserved: two calls with no insert between them return the same id.
double DataTables::NextRowId(int64_t table) {
    return db_.Locked([&](sqlite3* h) {
        const std::string sql = "SELECT coalesce(max(\"ID\"), 0) + 1 FROM \"" + RowsTableName(table) + "\"";
        Statement s(h, sql.c_str());
        s.Step();
        return s.RealColumn(0);
    });
}

void DataTables::Insert(int64_t table, const std::vector<RowValues>& rows) {
    // One transaction for the whole list, so an unknown field in a late row does not leave the
    // earlier rows behind, and many rows do not cost a commit each.
    db_.Transacted([&] {
        db_.Locked([&](sqlite3* h) {
            const std::optional<TableDescription> t = Load(h, table);
            if (!t) throw std::invalid_argument("node " + std::to_string(table) + " holds no table");
            // Rows of one shape share one prepared statement.
            std::map<std::string, std::unique_ptr<Statement>> prepared;
            for (const RowValues& row : rows) {
                // The id takes ?1, so the cells start at ?2. The binding loop below counts the
                // same way over the same list, which keeps names, marks and values in step.
                std::string names = "\"ID\"", marks = "?1";
                int n = 1;
                for (const auto& [id, cell] : row.cells) {
                    const FieldDescription* f = t->Field(id);
                    if (!f || !f->Stored()) throw std::invalid_argument("no stored field " + std::to_string(id));
                    // A known length goes to the length column and leaves the content column NULL;
                    // that is how Pack later tells a blob file known only by its length from one
                    // with content.
                    const std::string column = cell.kind == Cell::Length ? LengthColumnName(id) : FieldColumnName(id);
                    names += ", " + Quoted(column);
                    marks += ", ?" + std::to_string(++n);
                }
                const std::string sql =
                    "INSERT INTO " + Quoted(RowsTableName(table)) + " (" + names + ") VALUES (" + marks + ")";
                // Keyed by the SQL text, so rows with the same columns in the same order share a
                // statement. The 200 demo orders need three: with f9, with l9, and with neither.
                std::unique_ptr<Statement>& kept = prepared[sql];
                if (!kept) kept = std::make_unique<Statement>(h, sql.c_str());
                Statement& s = *kept;
                // SQLite refuses new bindings on a statement that was stepped and not reset, so
                // this must come before the first bind.
                s.Reset();
                s.Real(1, row.id);
                int i = 1;
                for (const auto& [id, cell] : row.cells) BindCell(s, ++i, cell);
                s.Step();
            }
        });
    });
}

// Packs the id and type of each field in order, unstored fields included. Adding, moving or
// retyping a field changes the result; a new caption or length limit does not.
std::string DataTables::ColumnLayout(const TableDescription& t) {
    std::string out;
    for (const FieldDescription& f : t.fields) {
        Append(out, f.id);
        Append(out, f.type);
    }
    return out;
}

// Tries an exact conversion first and falls back to a lossy one only when that fails, so the
// warning below is written only for texts that do not fit.
std::string DataTables::Ansi(const TableDescription& t, const std::string& utf8) {
    // Windows-1251 takes one byte a character and UTF-8 at least one, so the UTF-8 length is
    // always room enough.
    std::string out(utf8.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, out.data(), static_cast<int>(out.size()));
    if (n >= 0) {
        out.resize(static_cast<size_t>(n));
        return out;
    }
    const std::u16string wide = kiv::platform::Utf8ToUtf16(utf8);
    // One byte for each UTF-16 unit is enough, as each unit becomes at most one character of a
    // single-byte code page.
    out.assign(wide.size(), '?');
    const int lossy = kiv::platform::WideToMultiByte(1251, wide, out.data(), static_cast<int>(out.size()));
    // A result of 0 or less gives an empty text, not the row of '?' that the buffer was filled
    // with.
    out.resize(lossy > 0 ? static_cast<size_t>(lossy) : 0);
    bool first;
    {
        std::lock_guard lock(warnedMutex_);
        // insert reports whether the node was new, so a table is warned about once and not for
        // each text. The lock covers only the set; the log is written after it is released.
        first = warned_.insert(t.node).second;
    }
    if (first && log_) {
        log_->Write(AgentLog::kWarn, "table " + std::to_string(t.node) +
                                         ": a text with characters Windows-1251 lacks is sent with '?' in their place");
    }
    return out;
}

// The packed record of the current row of a statement whose columns from firstColumn on are the
// select list's stored columns.
std::string DataTables::Pack(const TableDescription& t, sqlite3_stmt* row, int firstColumn) {
    PackedRecordWriter w(t.fields.size());
    // The id is expected in the column just before the first field, so firstColumn must be at
    // least 1.
    const double id = sqlite3_column_double(row, firstColumn - 1);
    int c = firstColumn;
    for (const FieldDescription& f : t.fields) {
        // The record has a place for every field of the description, so an unstored one is written
        // as null, while the column counter stays where it is.
        if (!f.Stored()) {
            w.Null();
            continue;
        }
        const int column = c++;
        const bool null = sqlite3_column_type(row, column) == SQLITE_NULL;
        // Table, row and field together tell where the value lives; BlobValue finds a blob by the
        // same three.
        const BlobHeader origin{static_cast<double>(t.node), id, f.id};
        auto bytes = [&] {
            // Reading as a blob gives the stored bytes without conversion. The size is asked for
            // after the pointer, so that it describes the same form of the value.
            const void* data = sqlite3_column_blob(row, column);
            return std::string(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(row, column)));
        };
        switch (f.type) {
            case fieldtype::kInteger:
            case fieldtype::kBoolean:
                if (null)
                    w.Null();
                else
                    w.Int32(static_cast<int32_t>(sqlite3_column_int64(row, column)));
                break;
            // Both kinds leave in Windows-1251; for a big number this sends the stored digits as
            // text and never passes through a double.
            case fieldtype::kText:
            case fieldtype::kBigNumber:
                if (null)
                    w.Null();
                else
                    w.Text(Ansi(t, bytes()));
                break;
            // Sent as UTF-16, so characters outside Windows-1251, like the check mark in the demo
            // texts, survive here, while a plain text field would get '?'.
            case fieldtype::kWideText:
                if (null)
                    w.Null();
                else
                    w.WideText(kiv::platform::Utf8ToUtf16(bytes()));
                break;
            case fieldtype::kBlob:
            case fieldtype::kBlobFile:
            case fieldtype::kGeometry: {
                std::optional<int64_t> length;
                if (f.type == fieldtype::kBlobFile) {
                    // The counter has to move past the length column even when the content is
                    // present. In the demo orders f9 is column 9 and l9 column 10, so f10 is read
                    // from 11.
                    const int lengthColumn = c++;
                    if (sqlite3_column_type(row, lengthColumn) != SQLITE_NULL)
                        length = sqlite3_column_int64(row, lengthColumn);
                }
                // Content takes precedence over a stored length. It travels inside the record when
                // it has 1 to inlineBlobs_ bytes; empty or larger content is written by its origin
                // alone, without the bytes.
                if (!null) {
                    const auto size = static_cast<uint64_t>(sqlite3_column_bytes(row, column));
                    if (size > 0 && size <= inlineBlobs_)
                        w.BlobInline(origin, bytes());
                    else
                        w.Blob(origin);
                } else if (length) {
                    // No content but a known length: the record carries the length with the
                    // origin. Without either, the field is a plain null.
                    w.BlobLength(origin, *length);
                } else {
                    w.Null();
                }
                break;
            }
            default:
                if (null)
                    w.Null();
                else
                    w.Double(sqlite3_column_double(row, column));
        }
    }
    return w.Take();
}

// Reads one field of one row in full, whatever its size, so the limit on inline blobs does not
// apply. An unknown or unstored field throws.
std::optional<DataTables::StoredBlob> DataTables::BlobValue(const TableDescription& t, double row, int32_t field) {
    const FieldDescription* f = t.Field(field);
    if (!f || !f->Stored()) throw std::invalid_argument("not a stored field");
    std::string sql = "SELECT " + Quoted(FieldColumnName(f->id));
    // Other types get a constant NULL as second column, so the reading below works the same for
    // all of them and leaves the length unset.
    sql += f->type == fieldtype::kBlobFile ? ", " + Quoted(LengthColumnName(f->id)) : std::string(", NULL");
    sql += " FROM " + Quoted(RowsTableName(t.node)) + " WHERE \"ID\" = ?";
    return db_.Locked([&](sqlite3* h) -> std::optional<StoredBlob> {
        Statement s(h, sql.c_str());
        s.Real(1, row);
        // No row gives nothing at all, whereas a row whose value is NULL gives a StoredBlob with
        // neither bytes nor length; callers can tell the two apart.
        if (!s.Step()) return std::nullopt;
        StoredBlob blob;
        if (!s.IsNull(0)) blob.bytes = s.Column(0);
        if (!s.IsNull(1)) blob.length = s.IntColumn(1);
        return blob;
    });
}

void DataTables::Records(const TableDescription& t, const std::vector<double>& ids, const RowVisitor& visit) {
    std::vector<double> unique;
    {
        // Repeats are removed over the whole list and not per statement: an id that came again in
        // a later group of 500 would be visited twice otherwise.
        std::set<double> seen;
        for (const double id : ids) {
            if (seen.insert(id).second) unique.push_back(id);
        }
    }
    const std::string select =
        "SELECT " + SelectList(t) + " FROM " + Quoted(RowsTableName(t.node)) + " WHERE \"ID\" IN (";
    // 1,200 different ids make three statements, of 500, 500 and 200. An empty list makes none,
    // and an id without a row is passed over with no visit.
    for (size_t at = 0; at < unique.size(); at += kIdsPerSelect) {
        const size_t n = std::min(kIdsPerSelect, unique.size() - at);
        std::string sql = select;
        for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
        // Sorts within one group only. Across groups the order follows the list, so the visitor
        // cannot count on rising ids past 500.
        sql += ") ORDER BY \"ID\"";
        // The lock is taken anew for each group, so another thread's writes can fall between two
        // groups of one call.
        db_.Locked([&](sqlite3* h) {
            Statement s(h, sql.c_str());
            for (size_t i = 0; i < n; ++i) s.Real(static_cast<int>(i + 1), unique[at + i]);
            while (s.Step()) {
                const std::string record = Pack(t, s.stmt, 1);
                // The record lasts only for this call, so the visitor has to copy what it wants to
                // keep. It also runs while the connection is locked.
                visit(s.RealColumn(0), &record);
            }
        });
    }
}

std::unique_ptr<DataTables::Cursor> DataTables::Open(const TableDescription& t, const std::vector<SortField>& order,
                                                     bool records, uint32_t limit) {
    // The order by the caller's fields: names come from the registry only. NULLs count as the
    // largest values, as the database properties (item 3 = 0) tell the client.
    std::string by;
    for (const SortField& s : order) {
        // A sort field must have a column; an unknown or unstored one throws before anything is
        // prepared.
        const FieldDescription* f = t.Field(s.field);
        if (!f || !f->Stored()) throw std::invalid_argument("an unsortable field");
        by += Quoted(FieldColumnName(f->id)) + (s.ascending ? " ASC NULLS LAST, " : " DESC NULLS FIRST, ");
    }
    by += "\"ID\"";
    // The id ends the sort list, so rows that are equal in the chosen fields still have a fixed
    // order, and with no sort fields the rows come by id.
    std::string sql = "SELECT " + SelectList(t) + " FROM " + Quoted(RowsTableName(t.node)) + " ORDER BY " + by;
    // A limit of 0 means no limit here, unlike the row count of OpenStatement, where 0 yields no
    // rows.
    if (limit > 0) sql += " LIMIT " + std::to_string(limit);
    // The cursor exists before the statement is prepared, so whatever happens afterwards, its
    // destructor finalizes the statement.
    std::unique_ptr<Cursor> cursor(new Cursor(*this, t, records));
    db_.Locked([&](sqlite3* h) {
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &cursor->stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(h));
    });
    return cursor;
}

// SQL written for OpenStatement takes its columns from here, so that they stand in the order Pack
// expects.
std::string DataTables::SelectColumns(const TableDescription& t, const std::string& alias) {
    return SelectList(t, alias);
}

// The statement must select the id and then the stored columns of t, as SelectColumns lists them;
// otherwise Pack reads values into the wrong fields.
std::unique_ptr<DataTables::Cursor> DataTables::OpenStatement(const TableDescription& t, const std::string& sql,
                                                              bool records, uint32_t rows,
                                                              const std::function<void(sqlite3_stmt*)>& bind) {
    std::unique_ptr<Cursor> cursor(new Cursor(*this, t, records));
    // Next counts this down row by row, so the cap holds whatever the SQL says; 0 makes the first
    // call end at once.
    cursor->left_ = rows;
    db_.Locked([&](sqlite3* h) {
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &cursor->stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(h));
        // Called once, under the lock and before the first step. If it throws, the cursor's
        // destructor still finalizes the statement.
        bind(cursor->stmt_);
    });
    return cursor;
}

DataTables::Cursor::Cursor(DataTables& owner, const TableDescription& table, bool records)
    : owner_(owner), table_(table), records_(records) {}

// Takes the owner's lock because the connection is shared, so a cursor must be destroyed before
// its DataTables. A statement that was never prepared is null, which finalize accepts.
DataTables::Cursor::~Cursor() {
    owner_.db_.Locked([&](sqlite3*) { sqlite3_finalize(stmt_); });
}

// With a positive batch size, true means that at least one row was visited, and the last batch
// returns true as well; the end shows as false on the following call. Rows reach the visitor in
// the statement's order, with a null record when only ids were asked for.
bool DataTables::Cursor::Next(size_t batchBytes, const RowVisitor& visit) {
    if (done_) return false;
    return owner_.db_.Locked([&](sqlite3* h) {
        // The stop test runs every 100,000 steps of the machine (about a millisecond) while this batch
        // is made.
        struct Handler {
            sqlite3* h;
            explicit Handler(sqlite3* db, std::function<bool()>* stop) : h(db) {
                // An empty stop function installs no handler, and the batch then runs without
                // interruption.
                if (*stop)
                    sqlite3_progress_handler(
                        h, 100000, [](void* s) { return (*static_cast<std::function<bool()>*>(s))() ? 1 : 0; }, stop);
            }
            // A progress handler belongs to the connection, not to one statement. Left in place,
            // it would let this cursor's stop test interrupt other queries, so it is removed at
            // the end of each batch, also when an exception ends it.
            ~Handler() { sqlite3_progress_handler(h, 0, nullptr, nullptr); }
        } handler(h, &stop_);
        size_t bytes = 0;
        // Tested before each row, so a batch can pass the limit by its last row, and a single
        // record larger than the limit still gets through.
        while (bytes < batchBytes) {
            // Comes before the step, so SQLite does no work for a row beyond the cap.
            if (left_ == 0) {
                done_ = true;
                return bytes > 0;
            }
            const int rc = sqlite3_step(stmt_);
            // The step ends this way when the stop test returned true. It gets an exception type
            // of its own, so callers can tell a stop from a database error.
            if (rc == SQLITE_INTERRUPT) throw Interrupted();
            if (rc == SQLITE_DONE) {
                // Remembered because stepping a finished statement again makes SQLite start it
                // over, and the rows would come a second time.
                done_ = true;
                return bytes > 0;
            }
            if (rc != SQLITE_ROW) throw SqlError(h);
            --left_;
            const double id = sqlite3_column_double(stmt_, 0);
            if (records_) {
                const std::string record = owner_.Pack(table_, stmt_, 1);
                // The fixed addition makes each row count even when its record is small, so bytes
                // above 0 is the same as "a row was visited" in the returns above.
                bytes += record.size() + 20;
                visit(id, &record);
            } else {
                // Without records a row counts as 10 bytes, so a batch size of 1,000 gives 100
                // ids.
                bytes += 10;
                visit(id, nullptr);
            }
        }
        return true;
    });
}

}  // namespace kva
