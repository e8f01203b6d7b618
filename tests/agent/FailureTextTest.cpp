// The text a client gets for a failed request: a refusal's own, never SQLite's message (which
// names tables, columns and constraints) for kva's own failures.
#include "agent/FailureText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

// Runs through both kinds of exception. A refusal's text reaches the client as thrown, while kva's
// own failures are replaced by a general text that depends on the kind of failure. Comparing whole
// texts also proves that table and column names in the thrown messages, such as nodes.id or
// rows_101, do not get out.
TEST(FailureText, ARefusalSaysItsReasonAndKvasOwnFailureNoSql) {
    struct Row {
        const char* what;
        std::function<void()> fail;
        std::string text;  // empty: kva's own failure (checked below)
        // Tells the refusals, whose reason is meant for the user, from failures of the server,
        // whose text points to its log.
        bool refusal;
    };
    // The unique key case carries an extended SQLite code and the busy case a primary one, so the
    // choice of text has to work for both forms.
    const Row rows[] = {
        {"a refusal", [] { throw TreeError("Узел 5 не найден"); }, "Узел 5 не найден", true},
        {"a malformed body", [] { throw MalformedBody(); }, "Неверный формат параметров запроса", true},
        {"a unique key", [] { throw SqlError("UNIQUE constraint failed: nodes.id", SQLITE_CONSTRAINT_PRIMARYKEY); },
         "Ошибка сервера: данные запроса нарушают ограничение базы данных (подробности в журнале сервера)", false},
        {"a busy database", [] { throw SqlError("database is locked", SQLITE_BUSY); },
         "Ошибка сервера: база данных занята, повторите операцию (подробности в журнале сервера)", false},
        {"another SQL error", [] { throw SqlError("no such column: f7 in SELECT f7 FROM rows_101", SQLITE_ERROR); },
         "Ошибка сервера: сбой базы данных (подробности в журнале сервера)", false},
        {"no SQL at all", [] { throw std::runtime_error("no node counter"); },
         "Внутренняя ошибка сервера (подробности в журнале сервера)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The failure is caught as std::exception by reference, which keeps its real type for
        // IsRefusal and FailureText to tell apart.
        try {
            row.fail();
            FAIL() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(IsRefusal(e), row.refusal);
            EXPECT_EQ(FailureText(e), row.text);
        }
    }
}

// A statement that SQLite refuses throws its failure with SQLite's own code.
TEST(FailureText, AFailedStatementCarriesSqlitesCode) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    // Takes over the connection so that it closes on each way out of the test, also after a failed
    // assertion.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(h, sqlite3_close);
    Exec(h, "CREATE TABLE t (id INTEGER PRIMARY KEY)");
    Exec(h, "INSERT INTO t VALUES (1)");
    try {
        // Lives inside the try block, so it is gone before the connection closes; sqlite3_close
        // refuses while statements are still open.
        Statement s(h, "INSERT INTO t VALUES (1)");
        s.Step();
        FAIL() << "a second row of the same key";
    } catch (const SqlError& e) {
        // The lowest byte of an extended code is its primary code: 1555, a primary key conflict,
        // gives 19, which is SQLITE_CONSTRAINT. The check thus holds whether or not extended codes
        // are on.
        EXPECT_EQ(e.code & 0xFF, SQLITE_CONSTRAINT);
        EXPECT_EQ(FailureText(e).find("UNIQUE"), std::string::npos);
    }
}

}  // namespace
}  // namespace kva
