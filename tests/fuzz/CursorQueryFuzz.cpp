// Arbitrary cursor-load bodies fed to kva's query builder over three tables (a directory with a
// parent field and a relation, a table referring to it with a calculated field and a content
// stamp, and a journal) beside the row links and the element links, with a search or a
// parameterized table as byte 0 chooses. The builder must refuse a body with its own errors or
// build a statement that SQLite prepares, whose every placeholder gets exactly one value; nothing
// may crash.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/RequestBody.h"

namespace {

using namespace kva;

FieldDescription Field(int32_t id, int32_t type, double reference = 0) {
    FieldDescription f;
    f.id = id;
    f.code = f.name = f.caption = "F" + std::to_string(id);
    f.type = type;
    f.referenceTable = reference;
    return f;
}

class Catalog : public QueryCatalog {
public:
    Catalog() {
        departments.node = 2;
        departments.fields = {Field(1, fieldtype::kText), Field(2, fieldtype::kReference, 2)};
        departments.relations = {{5, "r", 3, 0, {{1, 2, 0}}}};
        staff.node = 3;
        staff.fields = {Field(1, fieldtype::kText),     Field(2, fieldtype::kReference, 2),
                        Field(3, fieldtype::kDateTime), Field(4, fieldtype::kNumber),
                        Field(5, fieldtype::kInteger),  Field(6, fieldtype::kNumber),
                        Field(7, fieldtype::kNumber),   Field(8, fieldtype::kBlob)};
        staff.fields[5].calculation = 1;
        staff.fields[6].stampKind = 3;
        journal.node = 4;
        journal.fields = {Field(1, fieldtype::kInteger), Field(4, fieldtype::kReference, 2)};
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE rows_2 (ID REAL PRIMARY KEY, f1 TEXT, f2 REAL);"
                     "CREATE TABLE rows_3 (ID REAL PRIMARY KEY, f1 TEXT, f2 REAL, f3 REAL, f4 REAL, f5 INTEGER, "
                     "f7 REAL, f8 BLOB);"
                     "CREATE TABLE rows_4 (ID REAL PRIMARY KEY, f1 INTEGER, f4 REAL);",
                     nullptr, nullptr, nullptr);
        PrepareRowLinks(db);
        PrepareDataRowLinks(db);
    }
    std::optional<TableDescription> Table(int64_t node) override {
        if (node == 2) return departments;
        if (node == 3) return staff;
        if (node == 4) return journal;
        return std::nullopt;
    }
    SqlValue Constant(int32_t id) override { return SqlValue::Int(id); }
    double Now() override { return 45400.25; }

    TableDescription departments, staff, journal;
    sqlite3* db = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Catalog catalog;
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TableDescription* tables[] = {&catalog.departments, &catalog.staff, &catalog.journal};
    try {
        const CursorBody b = ReadCursorBody(body);
        QueryInput in;
        in.table = tables[data[0] % 3];
        std::optional<SearchContent> search;
        if (data[0] & 4) {
            if (b.search) search = ReadSearchContent(*b.search);
            if (search) in.search = &*search;
            if (b.values) in.params = ReadRequestParams(*b.values);
        }
        if (data[0] & 8) {
            in.parameterizedTable = true;
            if (b.params) in.params = ReadRequestParams(*b.params);
        }
        const BuiltQuery q = BuildCursorQuery(b, in, catalog);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(catalog.db, q.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) abort();
        BindQuery(stmt, q, in.params, catalog);  // throws logic_error when the counts differ
        sqlite3_finalize(stmt);
    } catch (const TreeError&) {
        // a refusal (MalformedBody among them)
    }
    return 0;
}
