/*
 * Turns a client's tagged body into one SELECT and streams the rows back as tagged values.
 * ReadDirectBody parses the paths, the option and the filter; PathJoins checks each path against
 * the table descriptions, collects the LEFT JOINs it needs and hands back the column it ends at;
 * ConditionSql words the filter and collects its values. DirectValues puts these pieces together,
 * binds the values by position and writes the rows through WriteValue. All paths must be resolved
 * before the join text is read, and the values must stand in the order of their marks.
 */
#include "agent/DistinctValuesCommand.h"

#include <sqlite3.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

inline constexpr size_t kMaxFields = 64;
inline constexpr size_t kMaxConditions = 64;

// The numbers are also the tags of the filter block, so ReadConditions stores the tag of a
// condition's value as its kind.
enum ValueKind : uint8_t { kNone = 2, kInt = 3, kFloat = 4, kId = 5, kText = 6, kIdPair = 13 };
// Names one key row of a distinct read: an id on the row itself (field -1) of the request's table.
inline constexpr int32_t kKeyRowOperation = 0;
inline constexpr int32_t kRowItself = -1;

struct Condition {
    std::vector<PathStep> path;
    int32_t op = 0;
    uint8_t kind = kNone;
    SqlValue value;
    SqlValue second;  // the pair's second id
};

// In the distinct form paths holds one path of at least one step. In the fields form it holds one
// to kMaxFields paths, in the order of the reply's columns.
struct DirectBody {
    bool fieldsForm = false;
    std::vector<std::vector<PathStep>> paths;  // one for the distinct form
    int32_t option = 0;
    std::vector<Condition> conditions;
};

// Steps come as pairs, tag 1 for the table and tag 2 for the field. The open flag refuses a 1
// after an unfinished 1, a 2 without its 1, and a 1 left over at the end. Other tags are skipped,
// which lets the same reader run over a field's nested block and over the whole body. No steps
// gives an empty list, and the callers decide what that means.
std::vector<PathStep> ReadSteps(const RequestBody& body) {
    std::vector<PathStep> steps;
    bool open = false;
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 1) {
            if (open || steps.size() == kMaxPathSteps) throw MalformedBody();
            steps.push_back({RequestBody::Fixed<double>(data), 0});
            open = true;
        } else if (tag == 2) {
            if (!open) throw MalformedBody();
            steps.back().field = RequestBody::Fixed<int32_t>(data);
            open = false;
        }
    }
    if (open) throw MalformedBody();
    return steps;
}

// A client text is Windows-1251; kva keeps UTF-8.
std::string Utf8FromAnsi(std::string_view text) {
    // Windows-1251 has one byte per character and each fits one UTF-16 unit, so the byte count is
    // room enough.
    std::u16string wide(text.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(1251, text, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

// Tries the exact conversion first; a negative result sends the text through UTF-16 and the second
// conversion. The UTF-8 length is a sufficient size for the first buffer, since a 1251 character
// takes one byte and its UTF-8 form at least one: "Жук" is 6 bytes in UTF-8 and 3 in 1251.
std::string AnsiFromUtf8(const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, out.data(), static_cast<int>(out.size()));
    if (n >= 0) {
        out.resize(static_cast<size_t>(n));
        return out;
    }
    const std::u16string wide = kiv::platform::Utf8ToUtf16(utf8);
    out.assign(wide.size(), '?');
    const int lossy = kiv::platform::WideToMultiByte(1251, wide, out.data(), static_cast<int>(out.size()));
    out.resize(lossy > 0 ? static_cast<size_t>(lossy) : 0);
    return out;
}

// The filter block: per condition 10 (step count), 11 and 1 per step, 12 (operation), the value.
std::vector<Condition> ReadConditions(const std::string& block) {
    std::vector<Condition> conditions;
    const RequestBody parsed(block);
    const auto& items = parsed.Items();
    size_t i = 0;
    // Takes the next item only if it bears the expected tag, so a missing, extra or reordered item
    // makes the whole block malformed.
    auto next = [&](uint8_t tag) -> const std::string& {
        if (i == items.size() || items[i].first != tag) throw MalformedBody();
        return items[i++].second;
    };
    while (i < items.size()) {
        if (conditions.size() == kMaxConditions) throw MalformedBody();
        Condition c;
        const int32_t steps = RequestBody::Fixed<int32_t>(next(10));
        if (steps < 1 || static_cast<size_t>(steps) > kMaxPathSteps) throw MalformedBody();
        for (int32_t s = 0; s < steps; ++s) {
            const double table = RequestBody::Fixed<double>(next(11));
            c.path.push_back({table, RequestBody::Fixed<int32_t>(next(1))});
        }
        c.op = RequestBody::Fixed<int32_t>(next(12));
        if (i == items.size()) throw MalformedBody();
        const auto& [tag, data] = items[i++];
        c.kind = tag;
        switch (tag) {
            case kNone:
                if (!data.empty()) throw MalformedBody();
                break;
            case kInt: c.value = SqlValue::Int(RequestBody::Fixed<int32_t>(data)); break;
            case kFloat:
            case kId: c.value = SqlValue::Number(RequestBody::Fixed<double>(data)); break;
            case kText: c.value = SqlValue::Utf8(Utf8FromAnsi(data)); break;
            case kIdPair:
                // The pair arrives second id first: 13 with 20 and then 5 with 10 gives value 10
                // and second 20, which operation 9 binds as BETWEEN 10 AND 20.
                c.second = SqlValue::Number(RequestBody::Fixed<double>(data));
                c.value = SqlValue::Number(RequestBody::Fixed<double>(next(kId)));
                break;
            default: throw MalformedBody();
        }
        conditions.push_back(std::move(c));
    }
    return conditions;
}

DirectBody ReadDirectBody(const std::string& text) {
    DirectBody b;
    const RequestBody body(text);
    const auto& items = body.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        // An empty 11 announces a field and the 202 right after it holds the steps. The 202 is
        // consumed here by the extra step of i.
        if (tag == 11) {
            if (!data.empty() || i + 1 == items.size() || items[i + 1].first != 202 || b.paths.size() == kMaxFields)
                throw MalformedBody();
            b.paths.push_back(ReadSteps(RequestBody(items[++i].second)));
            if (b.paths.back().empty()) throw MalformedBody();
            b.fieldsForm = true;
        } else if (tag == 9) {
            b.option = RequestBody::Fixed<int32_t>(data);
        } else if (tag == 8) {
            b.conditions = ReadConditions(data);
        } else if (tag == 15) {
            RequestBody::Fixed<double>(data);  // the client's own value: passed, not read
        }
    }
    // Reads the distinct form's steps, which lie directly in the body. Steps inside a 202 are not
    // seen here, because that tag is skipped at this level.
    std::vector<PathStep> steps = ReadSteps(body);
    // The comparison holds when both forms are present (true == true) and when neither is (false
    // == false); both are malformed.
    if (b.fieldsForm == !steps.empty()) throw MalformedBody();  // one form, and one only
    if (!b.fieldsForm) b.paths.push_back(std::move(steps));
    if (b.option != 0 && b.option != 3) throw MalformedBody();
    return b;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Joins the tables of the paths to the request's table and names the columns they end at.
class PathJoins {
public:
    PathJoins(RequestContext& r, const TableDescription& base) : r_(r), base_(base) {}

    // The column the path ends at, its field's description in field.
    std::string Column(const std::vector<PathStep>& path, const FieldDescription*& field) {
        if (path.front().table != static_cast<double>(base_.node))
            throw TreeError("Путь начинается не с таблицы " + IdText(static_cast<double>(base_.node)));
        // The alias "t" must match the one DirectValues gives the base table in its FROM clause.
        std::string alias = "t";
        const TableDescription* owner = &base_;
        for (size_t i = 0;; ++i) {
            // The row itself may only end a path. Earlier in a path, -1 goes on to the ordinary
            // field lookup.
            if (path[i].field == kRowItself && i + 1 == path.size()) {
                // The row itself: its id, a reference to its own table.
                FieldDescription& row = rowFields_.emplace_back();
                row.id = kRowItself;
                row.type = fieldtype::kReference;
                row.referenceTable = static_cast<double>(owner->node);
                field = &row;
                return alias + ".\"ID\"";
            }
            const FieldDescription* f = owner->Field(path[i].field);
            if (!f || !f->Stored())
                throw TreeError("Поле " + std::to_string(path[i].field) + " не найдено в таблице " +
                                IdText(static_cast<double>(owner->node)));
            if (i + 1 == path.size()) {
                if (f->type == fieldtype::kBlob || f->type == fieldtype::kBlobFile || f->type == fieldtype::kGeometry)
                    throw TreeError("Значения поля " + std::to_string(f->id) + " не выбираются");
                field = f;
                return alias + "." + Quoted(FieldColumnName(f->id));
            }
            // Each step's table must be the one the previous field refers to, so a client can't
            // join tables along a relation the metadata doesn't have.
            if (f->type != fieldtype::kReference || f->referenceTable != path[i + 1].table)
                throw TreeError("Поле " + std::to_string(f->id) + " таблицы " +
                                IdText(static_cast<double>(owner->node)) + " не ведёт к таблице " +
                                IdText(path[i + 1].table));
            tables_.push_back(ReadableTable(r_, path[i + 1].table));
            // Aliases are numbered across all the paths of the request, so two paths through the
            // same table get joins of their own. A path of two references from t yields j1 on t's
            // column and j2 on j1's. LEFT JOIN keeps rows whose reference is empty; their end
            // column reads as NULL.
            const std::string next = "j" + std::to_string(tables_.size());
            joins_ += " LEFT JOIN " + Quoted(RowsTableName(tables_.back().node)) + " AS " + next + " ON " + next +
                      ".\"ID\" = " + alias + "." + Quoted(FieldColumnName(f->id));
            alias = next;
            // The owner is set again after each push_back, since growing the vector may move the
            // descriptions.
            owner = &tables_.back();
        }
    }
    const std::string& Joins() const { return joins_; }

private:
    RequestContext& r_;
    const TableDescription& base_;
    std::vector<TableDescription> tables_;    // kept: the owners of the fields named
    // A deque, because Column hands out pointers to these entries and emplace_back leaves the
    // existing ones in place; a vector could move them.
    std::deque<FieldDescription> rowFields_;  // the rows named themselves
    std::string joins_;
};

// One condition as SQL; its values go to values, in the order of their marks.
std::string ConditionSql(const Condition& c, const std::string& column, std::vector<SqlValue>& values) {
    static const char* const kCompare[] = {"=", "<>", "<", "<=", ">", ">="};
    if (c.kind == kNone) {
        if (c.op == 1) return column + " IS NULL";
        if (c.op == 2) return column + " IS NOT NULL";
    } else if (c.kind == kIdPair) {
        if (c.op == 8 || c.op == 9) {
            values.push_back(c.value);
            values.push_back(c.second);
            return column + (c.op == 8 ? " IN (?, ?)" : " BETWEEN ? AND ?");
        }
    } else if ((c.op >= 1 && c.op <= 6) || c.op == 8 || (c.op == 7 && c.kind == kText)) {
        values.push_back(c.value);
        // Operations 1 to 6 index the table from zero, so 3 gives "<".
        const char* compare = c.op == 7 ? "LIKE" : c.op == 8 ? "=" : kCompare[c.op - 1];
        return column + " " + compare + " ?";
    }
    throw TreeError("Неизвестная операция условия " + std::to_string(c.op));
}

// The tag follows the storage class SQLite reports for the cell, not the declared field type; the
// field only decides how text is encoded.
void WriteValue(TagStream& out, sqlite3_stmt* stmt, int column, const FieldDescription& field) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL: out.Empty(4); return;
        case SQLITE_INTEGER: {
            const int64_t v = sqlite3_column_int64(stmt, column);
            // An integer beyond 32 bits goes out as a double: 3000000000 is written under tag 6,
            // not 5.
            if (v >= INT32_MIN && v <= INT32_MAX)
                out.Int(5, static_cast<int32_t>(v));
            else
                out.Double(6, static_cast<double>(v));
            return;
        }
        case SQLITE_FLOAT: out.Double(6, sqlite3_column_double(stmt, column)); return;
        default: {
            // The blob is fetched before its length, the order SQLite advises, and its pointer is
            // null for an empty value, hence the "" in its place.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            const std::string bytes(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
            if (field.type == fieldtype::kWideText) {
                std::string wide;
                // Wide text goes out as UTF-16 with the low byte first: "Ж" (U+0416) becomes the
                // bytes 16 04.
                for (char16_t ch : kiv::platform::Utf8ToUtf16(bytes)) {
                    wide += static_cast<char>(ch & 0xFF);
                    wide += static_cast<char>(ch >> 8);
                }
                out.Bytes(51, wide);
            } else {
                out.Bytes(7, AnsiFromUtf8(bytes));
            }
        }
    }
}

// 34: the header names the table the paths start at.
void DirectValues(RequestContext& r) {
    if (!r.Server().tables) throw TreeError("Данные таблиц недоступны");
    const TableDescription base = ReadableTable(r, r.Header().nodeId);
    const DirectBody body = ReadDirectBody(r.Body());
    PathJoins joins(r, base);
    // The pointers lead into base and into what joins owns, so both must live until the last row
    // is written.
    std::vector<const FieldDescription*> fields;
    std::string select;
    for (const std::vector<PathStep>& path : body.paths) {
        const FieldDescription* field = nullptr;
        select += (select.empty() ? "" : ", ") + joins.Column(path, field);
        fields.push_back(field);
    }
    std::vector<SqlValue> values;
    std::string where, keyRows;
    for (const Condition& c : body.conditions) {
        // Key rows build no condition of their own: each adds a mark to one IN list, so several
        // ids widen the choice instead of excluding one another.
        if (c.op == kKeyRowOperation) {
            if (c.kind != kId || c.path.size() != 1 || c.path.front().field != kRowItself ||
                c.path.front().table != static_cast<double>(base.node))
                throw TreeError("Неизвестная операция условия " + std::to_string(c.op));
            keyRows += keyRows.empty() ? "?" : ", ?";
            continue;
        }
        const FieldDescription* field = nullptr;
        const std::string column = joins.Column(c.path, field);
        where += (where.empty() ? " WHERE " : " AND ") + ConditionSql(c, column, values);
    }
    // The key rows' ids are bound after the other conditions' values.
    for (const Condition& c : body.conditions)
        if (c.op == kKeyRowOperation) values.push_back(c.value);
    // The list closes the WHERE clause, and neither the selected columns nor the joins hold marks,
    // so position i + 1 in the SQL matches values[i].
    if (!keyRows.empty()) where += (where.empty() ? " WHERE " : " AND ") + std::string("t.\"ID\" IN (") + keyRows + ")";
    // A distinct read of key rows gives each row's distinct values after its id.
    const bool byKeyRow = !body.fieldsForm && !keyRows.empty();
    // The joins are read only now because conditions can add some as well as the selected paths.
    const std::string from = " FROM " + Quoted(RowsTableName(base.node)) + " AS t" + joins.Joins() + where;
    // The fields form keeps duplicate rows and orders by row id; the distinct forms order by
    // result columns, with the id first when key rows are given.
    const std::string rows = body.fieldsForm ? "SELECT " + select + from + " ORDER BY t.\"ID\""
                             : byKeyRow      ? "SELECT DISTINCT t.\"ID\", " + select + from + " ORDER BY 1, 2"
                                             : "SELECT DISTINCT " + select + from + " ORDER BY 1";
    TagStream out;
    if (body.fieldsForm) {
        // The last field's type has tag 3 and those before it 12, so three fields give 12, 12, 3
        // and the client knows where the list ends.
        for (size_t i = 0; i < fields.size(); ++i) out.Int(i + 1 == fields.size() ? 3 : 12, fields[i]->type);
    } else {
        out.Int(3, fields.front()->type);
    }
    auto bind = [&](Statement& s) {
        for (size_t i = 0; i < values.size(); ++i) BindCell(s, static_cast<int>(i + 1), values[i]);
    };
    r.Server().db.Locked([&](sqlite3* h) {
        // The count wraps the same query text, marks included, and so needs the same values bound.
        // It comes before the rows and without their LIMIT.
        if (body.option == 3) {
            Statement total(h, ("SELECT COUNT(*) FROM (" + rows + ")").c_str());
            bind(total);
            total.Step();
            out.Double(10, total.RealColumn(0));
        }
        Statement s(h, (rows + " LIMIT " + std::to_string(kMaxDirectValues)).c_str());
        bind(s);
        while (s.Step()) {
            if (body.fieldsForm) out.Empty(13);
            if (byKeyRow) out.Double(10, s.RealColumn(0));
            // With key rows, column 0 is the row's id and the value moves to column 1.
            const int first = byKeyRow ? 1 : 0;
            for (size_t i = 0; i < fields.size(); ++i) WriteValue(out, s.stmt, first + static_cast<int>(i), *fields[i]);
            if (body.fieldsForm) out.Empty(14);
        }
    });
    // The reply is gathered in memory under the database lock and handed over only after Locked
    // has returned.
    r.Part(out.Take());
    r.End();
}

void RunDirectValues(RequestContext& r) { RunTableCommand(r, DirectValues); }

constexpr Command kDistinctValuesCommand = {34, "direct values", false, false, RunDirectValues};

}  // namespace

const Command* FindDistinctValuesCommand(uint32_t code) noexcept {
    return code == kDistinctValuesCommand.code ? &kDistinctValuesCommand : nullptr;
}

}  // namespace kva
