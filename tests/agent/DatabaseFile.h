// A database file of kva read beside it by a test, read-only: the rows of a SELECT as texts.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace kva::test {

// A read-only connection to a database file of its own, or the one a suite holds.
class DatabaseFile {
public:
    explicit DatabaseFile(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    explicit DatabaseFile(sqlite3* shared) : db_(shared), owned_(false) {}
    ~DatabaseFile() {
        if (owned_) sqlite3_close(db_);
    }
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;
    // The rows of sql as texts ("NULL" for null), its ?1 bound to blob when given.
    std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::optional<std::string>& blob = {}) const {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        if (s && blob) sqlite3_bind_blob(s, 1, blob->data(), static_cast<int>(blob->size()), SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> out;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }
    // The one number sql gives, exactly as stored (a text of it may round it).
    double Number(const std::string& sql) const {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        const bool found = s && sqlite3_step(s) == SQLITE_ROW;
        EXPECT_TRUE(found) << sql;
        const double v = found ? sqlite3_column_double(s, 0) : 0;
        sqlite3_finalize(s);
        return v;
    }
    std::string One(const std::string& sql, const std::optional<std::string>& blob = {}) const {
        const auto rows = Rows(sql, blob);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }

private:
    sqlite3* db_ = nullptr;
    bool owned_ = true;
};

}  // namespace kva::test
