// Arbitrary data filters fed to kva's filter reader and its SQL over a table of every comparable
// field type with a directory link. The reader must refuse a filter with its own error, or the
// expression must prepare in SQLite with exactly one value per placeholder and run over a few rows
// (through kva_fold and kva_text); nothing may crash.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/FilterReader.h"
#include "agent/FilterSql.h"
#include "agent/TableMetadataWriter.h"

namespace {

using namespace kva;

// Field f<id> of the table t, or through field 6 the directory's f<id> of d.
class Columns : public FilterColumns {
public:
    FilterColumn Column(const FilterField& field) override {
        static const int32_t kTypes[] = {0,
                                         fieldtype::kText,
                                         fieldtype::kNumber,
                                         fieldtype::kInteger,
                                         fieldtype::kDateTime,
                                         fieldtype::kBoolean,
                                         fieldtype::kReference,
                                         fieldtype::kBlob};
        const int32_t last = field.path.back();
        if (field.path.size() == 2 && field.path[0] == 6 && last == 1) return {"d.\"f1\"", fieldtype::kText};
        if (field.path.size() != 1 || last < 1 || last > 7) throw TreeError("Поле не найдено");
        return {"t.\"f" + std::to_string(last) + "\"", kTypes[last]};
    }
};

sqlite3* OpenDatabase() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    RegisterFilterFunctions(db);
    sqlite3_exec(db,
                 "CREATE TABLE t (ID REAL PRIMARY KEY, f1 TEXT, f2 REAL, f3 REAL, f4 REAL, f5 INTEGER, f6 REAL, "
                 "f7 BLOB);"
                 "CREATE TABLE d (ID REAL PRIMARY KEY, f1 TEXT);"
                 "INSERT INTO d VALUES (1, 'Ёлка'), (2, NULL);"
                 "INSERT INTO t VALUES (1, 'Alpha', 2.5, 3, 45366.5, 1, 1, NULL), (2, '', NULL, -1, NULL, 0, 2, x'00'),"
                 "(3, NULL, 1e20, NULL, 45292, NULL, NULL, NULL), (4, 'Straße %_\\', -0.5, 7, 1, 1, 1, NULL);",
                 nullptr, nullptr, nullptr);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sqlite3* db = OpenDatabase();
    try {
        const Filter f = ReadFilter(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!f.root) return 0;
        Columns columns;
        std::vector<Cell> values;
        const std::string sql =
            "SELECT t.ID FROM t LEFT JOIN d ON d.ID = t.f6 WHERE " + FilterSql(*f.root, columns, values);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) != values.size()) std::abort();
        for (size_t i = 0; i < values.size(); ++i) {
            const Cell& v = values[i];
            const int at = static_cast<int>(i + 1);
            if (v.kind == Cell::Text)
                sqlite3_bind_text(stmt, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
            else if (v.kind == Cell::Integer)
                sqlite3_bind_int64(stmt, at, v.integer);
            else
                sqlite3_bind_double(stmt, at, v.real);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) std::abort();
        sqlite3_finalize(stmt);
    } catch (const TreeError&) {
        // refused with the reader's or the builder's own error
    }
    return 0;
}
