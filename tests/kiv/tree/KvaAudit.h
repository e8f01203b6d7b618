// kva's audit events read back from its database file (read-only, beside the running kva).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace kiv::test {

struct TStoredAudit {
    bool found = false;
    double user = 0;  // the user node kva stored
    int code = 0;
};

inline TStoredAudit StoredAudit(const std::string& database, double eventId) {
    TStoredAudit a;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database;
        sqlite3_close(db);
        return a;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT user, code FROM audit WHERE id = ?1", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_double(s, 1, eventId);
        if (sqlite3_step(s) == SQLITE_ROW) {
            a.found = true;
            a.user = sqlite3_column_double(s, 0);
            a.code = sqlite3_column_int(s, 1);
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return a;
}

}  // namespace kiv::test
