// The row changes a commit applies, on an in-memory database with the tables they touch: a new
// row's required fields judged from its values alone, the id blocks of a session read once and
// searched, and an insert that the table's key refuses for a taken id.
#include "agent/RowChanges.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "agent/SqlStatement.h"

namespace kva {
namespace {

FieldDescription Field(int32_t id, int32_t type, const char* code, const char* caption, bool required) {
    FieldDescription f;
    f.id = id;
    f.type = type;
    f.code = code;
    f.caption = caption;
    f.required = required;
    return f;
}

TableDescription Table() {
    TableDescription t;
    t.node = 77;
    t.database = 400;
    t.fields = {Field(1, fieldtype::kInteger, "N", "", false), Field(2, fieldtype::kText, "NAME", "Имя", true),
                Field(3, fieldtype::kBlobFile, "FILE", "Файл", true), Field(4, fieldtype::kNumber, "CODE", "", true),
                Field(5, fieldtype::kVariant, "V", "Вариант", true)};
    return t;
}

TEST(RowChanges, ANewRowsRequiredFieldsAreJudgedByItsValues) {
    const TableDescription t = Table();
    const Cell text = Cell::Utf8("x"), file = Cell::Bytes("sha1:00"), number = Cell::Number(1);
    struct Case {
        const char* what;
        FieldCells values;
        std::optional<std::string> missing;
    };
    const Case cases[] = {
        {"every required field given", {{2, text}, {3, file}, {4, number}}, std::nullopt},
        {"an empty text is a value", {{2, Cell::Utf8("")}, {3, file}, {4, number}}, std::nullopt},
        {"the first missing by the table's order, with its caption", {{4, number}}, "Имя"},
        {"a value given as null", {{2, text}, {3, Cell{}}, {4, number}}, "Файл"},
        {"no caption: the code", {{2, text}, {3, file}}, "CODE"},
        {"a field given twice counts as given", {{4, number}, {2, text}, {3, file}, {2, text}}, std::nullopt},
        {"another field's value does not fill it", {{1, Cell::Int(5)}, {2, text}, {3, file}}, "CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowChanges::MissingRequired(t, c.values), c.missing);
    }
}

class RowChangesDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &h_), SQLITE_OK);
        Exec(h_, "CREATE TABLE id_blocks (base REAL NOT NULL, size INTEGER NOT NULL, session REAL NOT NULL)");
        Exec(h_, ("CREATE TABLE \"" + RowsTableName(77) + "\" (\"ID\" REAL PRIMARY KEY, \"" + FieldColumnName(1) +
                  "\" INTEGER, \"" + FieldColumnName(2) + "\" TEXT)")
                     .c_str());
    }
    void TearDown() override { sqlite3_close(h_); }
    void Block(double base, int64_t size, double session) {
        Statement s(h_, "INSERT INTO id_blocks (base, size, session) VALUES (?1, ?2, ?3)");
        s.Real(1, base);
        s.Int(2, size);
        s.Real(3, session);
        s.Step();
    }
    int64_t Count(const std::string& sql) {
        Statement s(h_, sql.c_str());
        return s.Step() ? s.IntColumn(0) : -1;
    }
    sqlite3* h_ = nullptr;
};

TEST_F(RowChangesDb, AnIdIsTheSessionsWhenOneOfItsBlocksHoldsIt) {
    // Given out of order; a block of one id (96), and another session's block between them.
    Block(5000, 1000, 1);
    Block(1000, 1000, 1);
    Block(3000, 1, 1);
    Block(2000, 1000, 2);
    RowChanges rows(h_);
    struct Case {
        double id;
        bool own;
    };
    const Case cases[] = {{999, false},  {1000, false}, {1001, true},  {2000, true},  {2001, false},
                          {2500, false}, {3000, false}, {3001, true},  {3002, false}, {5001, true},
                          {6000, true},  {6001, false}, {1e9, false},  {1500.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(rows.InSessionBlock(1, c.id), c.own);
    }
    EXPECT_TRUE(rows.InSessionBlock(2, 2500)) << "another session's blocks are its own";
    EXPECT_FALSE(rows.InSessionBlock(2, 1001));
    EXPECT_TRUE(rows.InSessionBlock(1, 1001)) << "and the first session's again after the second's";
}

TEST_F(RowChangesDb, AnInsertOfATakenIdIsRefusedByTheKeyAndTheStatementServesTheNextRow) {
    const TableDescription t = Table();
    RowChanges rows(h_);
    EXPECT_TRUE(rows.Insert(t, 10, {{1, Cell::Int(1)}, {2, Cell::Utf8("a")}}));
    EXPECT_FALSE(rows.Insert(t, 10, {{1, Cell::Int(2)}, {2, Cell::Utf8("b")}}));
    EXPECT_TRUE(rows.Insert(t, 11, {{1, Cell::Int(3)}, {2, Cell::Utf8("c")}}));
    // Another shape of row, then the first again.
    EXPECT_TRUE(rows.Insert(t, 12, {{2, Cell::Utf8("d")}}));
    EXPECT_FALSE(rows.Insert(t, 11, {{2, Cell::Utf8("e")}}));
    EXPECT_TRUE(rows.Insert(t, 13, {{1, Cell::Int(4)}, {2, Cell::Utf8("f")}}));
    const std::string rowsTable = "\"" + RowsTableName(77) + "\"";
    EXPECT_EQ(Count("SELECT count(*) FROM " + rowsTable), 4);
    EXPECT_EQ(Count("SELECT " + FieldColumnName(1) + " FROM " + rowsTable + " WHERE ID = 10"), 1)
        << "the refused row changed nothing";
    EXPECT_EQ(Count("SELECT " + FieldColumnName(1) + " FROM " + rowsTable + " WHERE ID = 13"), 4);
    EXPECT_EQ(Count("SELECT count(*) FROM " + rowsTable + " WHERE ID = 12 AND " + FieldColumnName(1) + " IS NULL"), 1);
}

}  // namespace
}  // namespace kva
