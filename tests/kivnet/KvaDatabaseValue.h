// The first column of the first row of a statement over a kva's database file, read beside it
// (read-only): what a commit left there, as any other reader of the database sees it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kivtest {

// Nothing: no row, or NULL.
inline std::optional<std::string> KvaDatabaseValue(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // A server transaction holds a write lock while it runs; reads wait for its commit.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << sql;
    std::optional<std::string> out;
    if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// A number as kva's database writes it in SQL: row and table ids whole, other values exactly.
inline std::string KvaNumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The stored value of a row's field in kva's table.
inline std::optional<std::string> KvaStoredField(const std::string& database, double table, int32_t field,
                                                 double rowId) {
    return KvaDatabaseValue(database, "SELECT f" + std::to_string(field) + " FROM rows_" + KvaNumberText(table) +
                                          " WHERE ID = " + KvaNumberText(rowId));
}

}  // namespace kivtest
