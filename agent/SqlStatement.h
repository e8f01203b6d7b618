// One prepared SQLite statement with bound values only: outside text never becomes SQL; and the
// write transaction that statements of several calls share.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "agent/StatementLog.h"

namespace kva {

// A failure of SQLite itself, with its result code: kva's own fault, never the client's, so its
// message (which may quote SQL) goes to kva's log and not to the client.
class SqlError : public std::runtime_error {
public:
    // A failed step: the statement log keeps the error with the statement that has just ended.
    explicit SqlError(sqlite3* h) : std::runtime_error(sqlite3_errmsg(h)), code(sqlite3_extended_errcode(h)) {
        StatementLog::NoteFailure(h, what());
    }
    SqlError(const std::string& message, int result) : std::runtime_error(message), code(result) {}
    // A statement that could not be prepared: it never ran, so no logged statement failed.
    static SqlError OfPrepare(sqlite3* h) { return SqlError(sqlite3_errmsg(h), sqlite3_extended_errcode(h)); }
    int code;
};

struct Statement {
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw SqlError::OfPrepare(db);
    }
    // A statement prepared once and kept by its owner: reset, not finalized, when done.
    Statement(sqlite3* db, sqlite3_stmt* kept) : stmt(kept), db_(db), kept_(true) {}
    ~Statement() {
        if (kept_)
            Reset();
        else
            sqlite3_finalize(stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Text(int i, const std::string& v) {
        sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Blob(int i, const std::string& v) {
        sqlite3_bind_blob(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, int64_t v) { sqlite3_bind_int64(stmt, i, v); }
    void Real(int i, double v) { sqlite3_bind_double(stmt, i, v); }
    void Null(int i) { sqlite3_bind_null(stmt, i); }
    // true while rows come; throws on an error.
    bool Step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqlError(db_);
    }
    void Reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    std::string Column(int i) {
        const void* data = sqlite3_column_blob(stmt, i);
        return std::string(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
    int64_t IntColumn(int i) { return sqlite3_column_int64(stmt, i); }
    double RealColumn(int i) { return sqlite3_column_double(stmt, i); }
    bool IsNull(int i) { return sqlite3_column_type(stmt, i) == SQLITE_NULL; }

    sqlite3_stmt* stmt = nullptr;

private:
    sqlite3* db_;
    bool kept_ = false;
};

// Runs a statement without values; throws the error.
inline void Exec(sqlite3* h, const char* sql) {
    char* message = nullptr;
    if (const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(h);
        sqlite3_free(message);
        StatementLog::NoteFailure(h, text.c_str());
        throw SqlError(text, rc);
    }
}

// One write transaction; rolled back unless committed. Inside a transaction that is open already
// it is a part of that one (a savepoint): its rollback undoes its own work only, and its commit
// leaves the outer transaction to commit everything.
class Transaction {
public:
    explicit Transaction(sqlite3* h) : h_(h), nested_(sqlite3_get_autocommit(h) == 0) {
        Exec(h_, nested_ ? "SAVEPOINT part" : "BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (done_) return;
        if (nested_) {
            sqlite3_exec(h_, "ROLLBACK TO part", nullptr, nullptr, nullptr);
            sqlite3_exec(h_, "RELEASE part", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        Exec(h_, nested_ ? "RELEASE part" : "COMMIT");
        done_ = true;
    }

private:
    sqlite3* h_;
    bool nested_;
    bool done_ = false;
};

}  // namespace kva
