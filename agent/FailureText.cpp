/*
 * Sorts a failure into a refusal, whose own text is passed on, or one of a few fixed texts chosen
 * by SQLite's result code.
 */
#include "agent/FailureText.h"

#include <sqlite3.h>

#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"

namespace kva {

bool IsRefusal(const std::exception& e) { return dynamic_cast<const TreeError*>(&e) != nullptr; }

std::string FailureText(const std::exception& e) {
    if (IsRefusal(e)) return e.what();
    constexpr char kSeeLog[] = " (подробности в журнале сервера)";
    const auto* sql = dynamic_cast<const SqlError*>(&e);
    // The low byte of an extended SQLite code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067,
    // gives 19, SQLITE_CONSTRAINT. An exception that is no SqlError gets -1, which a masked code,
    // 0 to 255, can't equal.
    switch (sql ? sql->code & 0xFF : -1) {
        case SQLITE_CONSTRAINT:
            return std::string("Ошибка сервера: данные запроса нарушают ограничение базы данных") + kSeeLog;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return std::string("Ошибка сервера: база данных занята, повторите операцию") + kSeeLog;
        case SQLITE_FULL: return std::string("Ошибка сервера: на диске сервера нет места") + kSeeLog;
        case SQLITE_READONLY: return std::string("Ошибка сервера: база данных открыта только для чтения") + kSeeLog;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return std::string("Ошибка сервера: файл базы данных повреждён") + kSeeLog;
        case -1: return std::string("Внутренняя ошибка сервера") + kSeeLog;
        default: return std::string("Ошибка сервера: сбой базы данных") + kSeeLog;
    }
}

}  // namespace kva
