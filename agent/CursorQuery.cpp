/*
 * Turns the tagged bytes of a cursor request into one SQLite SELECT and binds its values.
 * ReadCursorBody checks the shape of the request, while ReadSearchContent and ReadTemplate take
 * the terms or the SQL text from a stored content. BuildCursorQuery then runs a Builder, whose
 * steps add conditions to one WHERE text and values to one list. The conditions use nameless
 * placeholders, so the order of the values must be the order of the text; BindQuery relies on that
 * and fills a template's named parameters separately. Bad shapes throw MalformedBody, while
 * unknown tables and fields throw a TreeError with a message.
 */
#include "agent/CursorQuery.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "agent/DataTables.h"
#include "agent/FilterSql.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

// The upper bound is 2 to the power 53, up to which a double holds every whole number exactly.
// Callers test this before they cast an id to int64_t; NaN, infinities, negative and broken
// numbers fail, 0 passes.
bool IsWholeId(double id) { return std::isfinite(id) && id >= 0 && id <= 9007199254740992.0 && std::floor(id) == id; }

// Whole ids print without a fraction or an exponent, so 12.0 gives "12"; anything else, such as
// 2.5 or -1, goes through the general format.
std::string IdText(double v) {
    if (IsWholeId(v)) return std::to_string(static_cast<int64_t>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

namespace {

std::string Id(double v) { return IdText(v); }

// Marked noreturn, so callers can use the value they have just tested without an else branch.
[[noreturn]] void UnknownTable(double id) { throw TreeError("Таблица " + Id(id) + " не найдена"); }
[[noreturn]] void UnknownField(int32_t field, int64_t table) {
    throw TreeError("Поле " + std::to_string(field) + " не найдено в таблице " + std::to_string(table));
}

// The relation key block: 10 starts a field, then one value (11 row id, 12 null, 13 int32,
// 14 double, 15 text, 16 date-time, 80 a type without a value) or 18 with the values' type and
// a list of values.
std::vector<KeyTerm> ReadKeys(std::string_view block) {
    // For example, 10 (field 2), 13 (7), 10 (field 3), 18, 13 (1), 13 (4) gives field 2 with the
    // value 7 and field 3 with the list 1, 4.
    std::vector<KeyTerm> keys;
    size_t values = 0;
    const RequestBody body(block);
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 10) {
            if (keys.size() >= kMaxKeyFields) throw MalformedBody();
            keys.push_back({RequestBody::Fixed<int32_t>(data), false, {}});
            continue;
        }
        // A value or list mark before the first field has nothing to belong to and is malformed;
        // other tags there are skipped.
        if (keys.empty()) {
            if (tag >= 11 && tag <= 18) throw MalformedBody();
            continue;
        }
        KeyTerm& k = keys.back();
        SqlValue v;
        switch (tag) {
            case 18:
                // The announced type is checked for its size and then dropped, because each value
                // carries its type in its own tag.
                RequestBody::Fixed<int32_t>(data);
                k.list = true;
                continue;
            case 11:
            case 14:
            case 16: v = SqlValue::Number(RequestBody::Fixed<double>(data)); break;
            case 12:
                // Null has no data; v stays as constructed, which is the null value.
                if (!data.empty()) throw MalformedBody();
                break;
            case 13: v = SqlValue::Int(RequestBody::Fixed<int32_t>(data)); break;
            case 15: v = SqlValue::Utf8(kivnet::Utf8FromCompactText(data)); break;
            case 80:
                throw TreeError("Значение ключа связи типа " + std::to_string(RequestBody::Fixed<int32_t>(data)) +
                                " не поддерживается");
            default: continue;
        }
        if (!k.list && !k.values.empty()) throw MalformedBody();  // one value without a list
        if (k.values.size() >= kMaxKeyValues || ++values > kMaxKeyFields * kMaxKeyValues) throw MalformedBody();
        k.values.push_back(std::move(v));
    }
    // A field needs a value or a list mark. An empty list passes, and Match later turns it into a
    // condition that no row meets.
    for (const KeyTerm& k : keys) {
        if (!k.list && k.values.empty()) throw MalformedBody();
    }
    return keys;
}

// The civil date of a day number (days since 1899-12-30) and back.
struct Civil {
    int64_t y;
    int m, d;
};
Civil CivilOf(int64_t dayNumber) {
    // Counts the days from 1 March of year 0. With the year starting in March the leap day is its
    // last day, so month lengths need no special case. Day 25569 gives 719468.
    const int64_t z = dayNumber - 25569 + 719468;  // 1970-01-01 is day 25569
    // A cycle of 400 years has 146097 days. Subtracting 146096 from negative numbers first makes
    // the division round down, not towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. In the example era is 4, doe 135080 and yoe
    // 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the length of five months in a row from there. In
    // the example doy 306 gives mp 10, which is January, and day 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added year: 369 + 1600
    // + 1 is 1970.
    return {yoe + era * 400 + (m <= 2), m, d};
}
// The inverse of CivilOf by the same March-based count: 1970, 1, 1 gives year 1969, doy 306 and
// doe 135080, and so day 25569 again. The month must be 1 to 12.
int64_t DayOf(Civil c) {
    const int64_t y = c.y - (c.m <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (c.m + (c.m > 2 ? -3 : 9)) + 2) / 5 + c.d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

// kva's date functions (tag 12 of a parameter).
SqlValue DateFunction(int32_t id, double now) {
    // Whole days are midnights and the fraction is the time of day, so rounding down gives the
    // start of today.
    const auto today = static_cast<int64_t>(std::floor(now));
    const Civil c = CivilOf(today);
    switch (id) {
        case 1: return SqlValue::Number(static_cast<double>(today));
        case 2: return SqlValue::Number(now);
        case 3: return SqlValue::Number(static_cast<double>(DayOf({c.y, c.m, 1})));
        // The integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1,
        // which is 7.
        case 4: return SqlValue::Number(static_cast<double>(DayOf({c.y, (c.m - 1) / 3 * 3 + 1, 1})));
        case 5: return SqlValue::Number(static_cast<double>(DayOf({c.y, 1, 1})));
        default: throw TreeError("Функция даты " + std::to_string(id) + " не найдена");
    }
}

// A period is reduced to its start here and its end is lost, so code that means the whole period
// must use Range first, as Equals does.
SqlValue FromParamValue(const ParamValue& v) {
    switch (v.kind) {
        case ParamValue::Integer: return SqlValue::Int(v.integer);
        case ParamValue::Real:
        case ParamValue::Period: return SqlValue::Number(v.real);
        case ParamValue::Text: return SqlValue::Utf8(v.text);
        case ParamValue::Bytes: return SqlValue::Bytes(v.text);
        case ParamValue::Null: break;
    }
    return {};
}

// Builds one query and is then spent, because Build moves the values out. Each step appends to
// where_, joins_ and values_, and a step that adds a placeholder must add its value at the same
// moment.
class Builder : private FilterColumns {
public:
    // Holds references only, so the body, the input with its table, and the catalog must outlive
    // the builder; the table pointer must not be null.
    Builder(const CursorBody& body, const QueryInput& in, QueryCatalog& catalog)
        : body_(body), in_(in), t_(*in.table), catalog_(catalog) {}

    BuiltQuery Build() {
        // The table in the request is optional, but when given it must be the table the query is
        // built for.
        if (body_.table && *body_.table != static_cast<double>(t_.node)) throw MalformedBody();
        uint32_t limit = in_.rowCap;
        // The client can lower the row cap but not raise it: with a cap of 1000, a limit of 50
        // gives 50 and one of 5000 gives 1000.
        if (body_.fetchLimit) {
            if (*body_.fetchLimit < 0) throw MalformedBody();
            limit = std::min(static_cast<uint32_t>(*body_.fetchLimit), in_.rowCap);
        }
        BuiltQuery q;
        // With a limit of 0 the text is built all the same, so a bad request is still refused.
        q.none = limit == 0;
        Link();
        Keys();
        Search();
        Parameterized();
        Stamp();
        DataFilter();
        // Order adds joins, and so may DataFilter, so both must run before the text is put
        // together.
        const std::string order = Order(q.unsorted);
        q.sql = "SELECT " + DataTables::SelectColumns(t_, "t") + " FROM " + Source() + joins_;
        if (!where_.empty()) q.sql += " WHERE " + where_;
        q.sql += " ORDER BY " + order;
        // The values in the order their ? stand in the text: the joins have none.
        q.values = std::move(values_);
        // A limit below the cap lets SQLite keep only the first rows of a sort; the cap itself
        // is counted while the rows are read (SQLite's bounded sort is slower for a large one).
        q.rows = limit;
        q.selection = selection_;
        if (limit < in_.rowCap) {
            // This placeholder is the last in the text, so its value goes to the end of the list,
            // after the move.
            q.sql += " LIMIT ?";
            q.values.push_back(SqlValue::Int(limit));
        }
        return q;
    }

private:
    std::string Source() const {
        // The template becomes a subquery under the same alias as a plain table, so the conditions
        // and sorts need not know the difference. It has to give the column "ID" and the field
        // columns by name.
        if (in_.templateSql) return "(" + *in_.templateSql + ") AS t";
        return Quoted(RowsTableName(t_.node)) + " AS t";
    }
    static std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
    std::string Column(const FieldDescription& f, const char* alias = "t") const {
        return std::string(alias) + "." + Quoted(FieldColumnName(f.id));
    }
    // Refuses a field that is unknown or has no column in the row table, before its name can get
    // into the text. The reference points into t.
    const FieldDescription& StoredField(const TableDescription& t, int32_t id) const {
        const FieldDescription* f = t.Field(id);
        if (!f || !f->Stored()) UnknownField(id, t.node);
        return *f;
    }
    // Adds no brackets of its own, so a condition with an OR in it must bring them; otherwise the
    // AND would bind tighter than its parts.
    void And(const std::string& condition) { where_ += (where_.empty() ? "" : " AND ") + condition; }
    // Call it once per statement when a text has several values. C++ leaves the order of the
    // operands of + open, so two calls in one expression could store their values the wrong way
    // round.
    std::string Bind(SqlValue v) {
        values_.push_back(std::move(v));
        return "?";
    }
    // Needs both the master table and the master row, and throws when either is absent or the
    // catalog does not have the table.
    TableDescription Master() const {
        if (!IsWholeId(body_.masterTable) || !body_.hasMasterRow) throw MalformedBody();
        std::optional<TableDescription> m = catalog_.Table(static_cast<int64_t>(body_.masterTable));
        if (!m) UnknownTable(body_.masterTable);
        return std::move(*m);
    }
    // The first reference field of the table to target.
    const FieldDescription* ReferenceTo(int64_t target) const {
        for (const FieldDescription& f : t_.fields) {
            if (f.type == fieldtype::kReference && f.Stored() && f.referenceTable == static_cast<double>(target))
                return &f;
        }
        return nullptr;
    }

    // Kind 0 means no link, 1 the rows that refer to the master row, 2 recorded links, 3 and 4 the
    // children of a parent row. Anything above 4 is the id of a relation of the master table or,
    // failing that, of a field of this table.
    void Link() {
        const int32_t kind = body_.linkKind;
        if (kind < 0) throw MalformedBody();
        if (kind == 0) return;
        if (kind > 4) {
            const TableDescription master = Master();
            const RelationDescription* rel = nullptr;
            for (const RelationDescription& r : master.relations) {
                if (r.id == kind) rel = &r;
            }
            if (rel && rel->relatedTable == static_cast<double>(t_.node)) {
                // The relation adds no condition here; Keys does that. Without keys the whole
                // table would come back, so their absence is refused.
                if (body_.keys.empty()) throw MalformedBody();  // its keys come in tag 22
                return;
            }
            // A flexible source's selection: a stored field of this table of that id, its value in 22.
            const FieldDescription* f = t_.Field(kind);
            if (!f || !f->Stored())
                throw TreeError("Связь " + std::to_string(kind) + " таблицы " + std::to_string(master.node) +
                                " не найдена");
            // The field selection takes exactly one key on that very field and no list; Keys adds
            // the comparison.
            if (body_.keys.size() != 1 || body_.keys.front().field != kind || body_.keys.front().list)
                throw MalformedBody();
            selection_ = true;
            return;
        }
        if (kind == 2) {
            // Called for its checks alone; the SQL needs just the two numbers from the body.
            Master();
            // Each value bound in the order of its placeholder.
            std::string c = "t.\"ID\" IN (SELECT detail_row FROM row_links WHERE master_table = ";
            c += Bind(SqlValue::Number(body_.masterTable));
            c += " AND master_row = ";
            c += Bind(SqlValue::Number(body_.masterRow));
            c += " AND detail_table = ";
            c += Bind(SqlValue::Number(static_cast<double>(t_.node)));
            // The links a commit recorded (kind 5) from the master row to rows of this table.
            c += " UNION SELECT linked_row FROM data_row_links WHERE kind = 5 AND table_id = ";
            c += Bind(SqlValue::Number(body_.masterTable));
            c += " AND row_id = ";
            c += Bind(SqlValue::Number(body_.masterRow));
            c += " AND linked_table = ";
            c += Bind(SqlValue::Number(static_cast<double>(t_.node)));
            And(c + ")");
            return;
        }
        // 1: the rows that refer to the master row; 3 and 4: the children of a parent row.
        const int64_t target = kind == 1 ? Master().node : t_.node;
        if (kind != 1 && !body_.hasMasterRow) throw MalformedBody();
        const FieldDescription* f = ReferenceTo(target);
        if (!f && kind == 1) return Elements();
        if (!f)
            throw TreeError("Таблица " + std::to_string(t_.node) + " не ссылается на таблицу " +
                            std::to_string(target));
        // Rows whose reference is NULL do not meet this equality, so a row without a parent is
        // nobody's child.
        And(Column(*f) + " = " + Bind(SqlValue::Number(body_.masterRow)));
    }

    // A flexible source's elements of the row (9, 4) in a table that does not refer to its table:
    // the rows an element link (a commit's link kind 7) joins to it, in either direction.
    void Elements() {
        // In the demo, staff row 1 as master gives journal rows 1, 2 and 3 from the first half and
        // row 4, which was linked from the other side, from the second. UNION drops a row linked
        // both ways.
        selection_ = true;
        std::string c = "t.\"ID\" IN (SELECT linked_row FROM data_row_links WHERE kind = 7 AND table_id = ";
        c += Bind(SqlValue::Number(body_.masterTable));
        c += " AND row_id = ";
        c += Bind(SqlValue::Number(body_.masterRow));
        c += " AND linked_table = ";
        c += Bind(SqlValue::Number(static_cast<double>(t_.node)));
        c += " UNION SELECT row_id FROM data_row_links WHERE kind = 7 AND linked_table = ";
        c += Bind(SqlValue::Number(body_.masterTable));
        c += " AND linked_row = ";
        c += Bind(SqlValue::Number(body_.masterRow));
        c += " AND table_id = ";
        c += Bind(SqlValue::Number(static_cast<double>(t_.node)));
        And(c + ")");
    }

    // Equality, an IN list, or IS NULL, of one column with some values.
    void Match(const std::string& column, const std::vector<SqlValue>& values, bool negate = false) {
        std::string in;
        bool null = false;
        size_t n = 0;
        for (const SqlValue& v : values) {
            // Null is not bound as a value, because in SQL no comparison with NULL is true; it
            // becomes an IS NULL of its own.
            if (v.kind == SqlValue::Null) {
                null = true;
                continue;
            }
            in += (n++ ? ", " : "") + Bind(v);
        }
        std::string c;
        // The value 7 gives "c = ?", 1 and 2 give "c IN (?, ?)", and 7 with null gives "(c = ? OR
        // c IS NULL)".
        if (n == 1) c = column + " = " + in.substr(0);
        if (n > 1) c = column + " IN (" + in + ")";
        if (null) c = c.empty() ? column + " IS NULL" : "(" + c + " OR " + column + " IS NULL)";
        if (c.empty()) c = "0";  // an empty list: no row
        // A negated comparison with a plain value still leaves out rows where the column is NULL,
        // as NOT of NULL is NULL. A negated empty list lets all rows pass.
        And(negate ? "NOT (" + c + ")" : c);
    }

    // Applies to each link kind, including 0. The same field twice is malformed, since several
    // values belong in one list.
    void Keys() {
        std::set<int32_t> seen;
        for (const KeyTerm& k : body_.keys) {
            if (!seen.insert(k.field).second) throw MalformedBody();
            Match(Column(StoredField(t_, k.field)), k.values);
        }
    }

    // A period's range: a day ends at the next midnight, a month, quarter or year on its last day
    // at 00:00, so that one counts up to the day after it.
    std::string Range(const std::string& column, const ParamValue& v) {
        // A day from 45292 to 45293 keeps its end. A month from 45292 to 45322 counts up to 45323,
        // so a row at 45322.5, noon of the last day, is still in it.
        const double end = v.end - v.real <= 1.0 ? v.end : v.end + 1.0;
        std::string c = "(" + column + " >= ";
        c += Bind(SqlValue::Number(v.real));
        c += " AND " + column + " < ";
        c += Bind(SqlValue::Number(end));
        return c + ")";
    }

    // The values a parameter compares with; nothing when it drops its condition.
    std::optional<std::vector<ParamValue>> Values(int32_t id) {
        const RequestParam* p = FindParam(in_.params, id);
        // No result and an empty result differ: without a result the condition is dropped, while
        // an empty list stays a condition.
        if (!p || p->ignored) return std::nullopt;
        if (p->values.size() > kMaxInValues) throw MalformedBody();
        // A parameter bound to a date function or a constant yields one value worked out now, and
        // the values sent with it are not used.
        if (p->binding != RequestParam::None) {
            const SqlValue v = ParamSqlValue(*p, catalog_);
            ParamValue pv;
            // Kinds other than integer, real and text become null here.
            pv.kind = v.kind == SqlValue::Integer ? ParamValue::Integer
                      : v.kind == SqlValue::Real  ? ParamValue::Real
                      : v.kind == SqlValue::Text  ? ParamValue::Text
                                                  : ParamValue::Null;
            pv.integer = v.integer;
            pv.real = v.real;
            pv.text = v.bytes;
            return std::vector<ParamValue>{pv};
        }
        return p->values;
    }

    // Equality or IN with the values, a period as its range.
    void Equals(const std::string& column, const std::vector<ParamValue>& values, bool negate = false) {
        std::vector<SqlValue> plain;
        std::string ranges;
        for (const ParamValue& v : values) {
            if (v.kind == ParamValue::Period)
                ranges += (ranges.empty() ? "" : " OR ") + Range(column, v);
            else
                plain.push_back(FromParamValue(v));
        }
        // With one kind of value the condition can be added at once; the code after the two
        // returns handles a mixture.
        if (ranges.empty()) return Match(column, plain, negate);
        if (plain.empty()) return And(negate ? "NOT (" + ranges + ")" : "(" + ranges + ")");
        // Both kinds at once: the one list of alternatives.
        const std::string before = where_;
        where_.clear();
        const std::string r = ranges;
        Match(column, plain);
        const std::string c = "(" + r + " OR " + where_ + ")";
        where_ = before;
        And(negate ? "NOT " + c : c);
    }

    void Search() {
        if (!in_.search) return;
        if (in_.search->terms.size() > kMaxSearchTerms) throw MalformedBody();
        // The plain terms are joined by AND, and the condition tree is added as one more bracketed
        // condition.
        for (const SearchTerm& term : in_.search->terms) Term(term);
        if (in_.search->tree) And(Condition(*in_.search->tree));
    }

    // What the conditions that f adds make together, apart from the WHERE clause made so far;
    // "1" when f adds none.
    template <class F>
    std::string Apart(F f) {
        std::string before = std::move(where_);
        // A moved-from string has no promised content, so it must be cleared before f appends to
        // it.
        where_.clear();
        f();
        // A dropped condition counts as true. Under And that changes nothing; under Or it makes
        // the whole node true.
        std::string made = where_.empty() ? "1" : "(" + where_ + ")";
        where_ = std::move(before);
        return made;
    }

    // A node of the condition tree: its values bound in the order of its text.
    std::string Condition(const SearchNode& node) {
        if (node.kind == SearchNode::Term) return Apart([&] { Term(node.term); });
        std::string c;
        // Each level is put in brackets, so an Or inside an And keeps its grouping: ((a OR b) AND
        // c).
        for (const SearchNode& operand : node.operands)
            c += (c.empty() ? "" : node.kind == SearchNode::And ? " AND " : " OR ") + Condition(operand);
        return "(" + c + ")";
    }

    void Term(const SearchTerm& term) {
        const std::string column =
            term.field == kSearchKeyField ? std::string("t.\"ID\"") : Column(StoredField(t_, term.field));
        // The field is looked up first, so a term on an unknown field is refused even when its
        // parameter is ignored.
        const std::optional<std::vector<ParamValue>> values = Values(term.param);
        if (!values) return;  // an ignored parameter drops its condition
        const std::vector<ParamValue>& v = *values;
        switch (term.op) {
            case SearchOp::Equal:
            case SearchOp::In: Equals(column, v); break;
            case SearchOp::NotEqual: Equals(column, v, true); break;
            case SearchOp::Between: {
                // A single period is a range already and is treated as by Equal. Otherwise exactly
                // two values are needed, and a lower bound above the upper one matches no row.
                if (v.size() == 1 && v[0].kind == ParamValue::Period) {
                    Equals(column, v);
                    break;
                }
                if (v.size() != 2) throw MalformedBody();
                std::string c = "(" + column + " BETWEEN ";
                c += Bind(FromParamValue(v[0]));
                c += " AND ";
                c += Bind(FromParamValue(v[1]));
                And(c + ")");
                break;
            }
            default: {
                static const char* const kOps[] = {"<", "<=", ">", ">=", "LIKE"};
                // Relies on the operators from Less on having the same order in SearchOp as in
                // this array; a change to one needs the same change in the other.
                const char* op = kOps[static_cast<int32_t>(term.op) - static_cast<int32_t>(SearchOp::Less)];
                // Several values: any of them.
                std::string any;
                // A LIKE text is bound as it was sent: no wildcards are added here. A period takes
                // part with its start only.
                for (const ParamValue& one : v)
                    any += (any.empty() ? "" : " OR ") + column + " " + op + " " + Bind(FromParamValue(one));
                And(any.empty() ? "0" : "(" + any + ")");
            }
        }
    }

    // For a parameterized table the id of a parameter is the id of the field it compares. An
    // ignored parameter drops its condition, but its field must still exist.
    void Parameterized() {
        if (!in_.parameterizedTable) return;
        std::set<int32_t> seen;
        for (const RequestParam& p : in_.params) {
            if (!seen.insert(p.id).second) throw MalformedBody();
            const std::string column = Column(StoredField(t_, p.id));
            const std::optional<std::vector<ParamValue>> values = Values(p.id);
            if (values) Equals(column, *values);
        }
    }

    // A table's content stamp is its field of stamp kind 3: with tag 33 only the rows of that stamp.
    void Stamp() {
        if (!body_.stamp) return;
        // The first stored field of that kind decides; a table without one ignores the tag and
        // gives all its rows.
        for (const FieldDescription& f : t_.fields) {
            if (f.stampKind == 3 && f.Stored()) {
                And(Column(f) + " = " + Bind(SqlValue::Number(*body_.stamp)));
                return;
            }
        }
    }

    // The data filter (46), its values bound in the order of its ? after the conditions before it.
    void DataFilter() {
        if (body_.filter.empty()) return;
        const Filter f = ReadFilter(body_.filter);
        // FilterSql writes straight into values_ and calls back Column below for each field, so
        // this step must stay after the other conditions and before the limit.
        if (f.root) And(FilterSql(*f.root, *this, values_));
    }

    // A filter's field: its first id a field of the table, each further one a field of the
    // directory the one before links to, joined once per distinct path.
    FilterColumn Column(const FilterField& field) override {
        // In the demo the path 2, 1 on the staff joins the departments as j1 on j1."ID" = t."f2"
        // and gives j1."f1", the department's name.
        const TableDescription* owner = &t_;
        std::string alias = "t", key;
        for (size_t i = 0; i + 1 < field.path.size(); ++i) {
            const FieldDescription* link = owner->Field(field.path[i]);
            if (!link || !link->Stored() || link->type != fieldtype::kReference)
                throw TreeError("Путь поля фильтра через поле " + std::to_string(field.path[i]) +
                                " не ведёт к справочнику");
            // The key is the path so far, such as "2/" and then "2/2/". The slash keeps the path
            // 1, 2 apart from field 12.
            key += std::to_string(field.path[i]) + "/";
            auto known = filterJoins_.find(key);
            if (known == filterJoins_.end()) {
                std::optional<TableDescription> joined = catalog_.Table(static_cast<int64_t>(link->referenceTable));
                if (!joined) UnknownTable(link->referenceTable);
                const std::string next = "j" + std::to_string(++joinCount_);
                // LEFT JOIN keeps the rows whose reference is empty or leads nowhere; an inner
                // join would drop them before the filter sees them.
                joins_ += " LEFT JOIN " + Quoted(RowsTableName(joined->node)) + " AS " + next + " ON " + next +
                          ".\"ID\" = " + Column(*link, alias.c_str());
                // From here on keep_ owns the description; the map and owner point into it, as
                // they must outlast this loop.
                keep_.push_back(std::move(*joined));
                known = filterJoins_.emplace(key, std::pair{next, &keep_.back()}).first;
            }
            alias = known->second.first;
            owner = known->second.second;
        }
        const FieldDescription& f = StoredField(*owner, field.path.back());
        return {Column(f, alias.c_str()), f.type};
    }

    // Gives the text after ORDER BY and adds the joins it needs. These have no placeholders, so
    // the order of values_ is not disturbed.
    std::string Order(bool& unsorted) {
        std::string by;
        std::set<std::pair<int32_t, std::string>> seen;
        for (const SortRequest& s : body_.sorts) {
            std::string alias = "t";
            const TableDescription* owner = &t_;
            std::optional<TableDescription> joined;
            // The path from the request's table down to the field's directory table: the client
            // lists the field's own table first.
            for (size_t i = s.path.size(); i-- > 0;) {
                const PathStep& step = s.path[i];
                const FieldDescription* link = owner->Field(step.field);
                // Each step must name a stored reference field whose target is the table the
                // client states; otherwise the join would compare ids of different tables.
                if (!IsWholeId(step.table) || !link || !link->Stored() || link->type != fieldtype::kReference ||
                    link->referenceTable != step.table)
                    throw TreeError("Путь сортировки через таблицу " + Id(step.table) + " не ведёт к справочнику");
                joined = catalog_.Table(static_cast<int64_t>(step.table));
                if (!joined) UnknownTable(step.table);
                // The counter is shared with the filter's joins, so aliases do not clash. Sort
                // joins are not reused: two sorts through one directory make two joins.
                const std::string next = "j" + std::to_string(++joinCount_);
                joins_ += " LEFT JOIN " + Quoted(RowsTableName(joined->node)) + " AS " + next + " ON " + next +
                          ".\"ID\" = " + Column(*link, alias.c_str());
                alias = next;
                keep_.push_back(std::move(*joined));
                owner = &keep_.back();
            }
            // Uses the plain lookup, not StoredField, because a field without a column is no error
            // here; it is reported through unsorted.
            const FieldDescription* f = owner->Field(s.field);
            if (!f) UnknownField(s.field, owner->node);
            // A sort counts as repeated when field and table agree, even if the paths to that
            // table differ.
            if (!seen.insert({s.field, alias == "t" ? "t" : Id(static_cast<double>(owner->node))}).second)
                throw MalformedBody();
            // A calculated, variant, client-calculated or blob field has no order SQL can give.
            if (!f->Stored() || f->type == fieldtype::kBlob || f->type == fieldtype::kBlobFile ||
                f->type == fieldtype::kGeometry) {
                // The field is left out and the remaining sorts still apply.
                unsorted = true;
                continue;
            }
            // NULLs are the largest values (the null-sort type 21 reports).
            by += Column(*f, alias.c_str()) + (s.ascending ? " ASC NULLS LAST, " : " DESC NULLS FIRST, ");
        }
        // The row id ends each order, so rows with equal sort values keep a fixed sequence and a
        // limit cuts at the same place each time. It also serves alone when there are no sorts.
        return by + "t.\"ID\"";
    }

    const CursorBody& body_;
    const QueryInput& in_;
    const TableDescription& t_;
    QueryCatalog& catalog_;
    std::string where_, joins_;
    // The values of the nameless placeholders only, in text order; a template's named parameters
    // are not in here.
    std::vector<SqlValue> values_;
    bool selection_ = false;
    std::deque<TableDescription> keep_;  // grows without moving what a pointer holds
    // From the path key to the alias of its join and the joined table, which lives in keep_.
    std::map<std::string, std::pair<std::string, const TableDescription*>> filterJoins_;
    int joinCount_ = 0;
};

}  // namespace

// Checks sizes and structure only; whether the tables and fields exist is found out by the
// Builder. A repeated tag replaces the earlier value, except for sorts, which add up in the order
// sent.
CursorBody ReadCursorBody(std::string_view bytes) {
    CursorBody b;
    const RequestBody body(bytes);
    const auto& items = body.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        switch (tag) {
            case 3: b.linkKind = RequestBody::Fixed<int32_t>(data); break;
            case 4:
                b.masterRow = RequestBody::Fixed<double>(data);
                b.hasMasterRow = true;
                break;
            case 5: b.table = RequestBody::Fixed<double>(data); break;
            case 9: b.masterTable = RequestBody::Fixed<double>(data); break;
            case 10: b.records = true; break;
            case 12: {
                // The three words are the field, the direction (1 ascending, 0 descending) and the
                // number of path steps.
                if (data.size() != 12 || b.sorts.size() >= kMaxSortFields) throw MalformedBody();
                int32_t word[3];
                std::memcpy(word, data.data(), 12);
                if (word[1] != 0 && word[1] != 1) throw MalformedBody();
                SortRequest s{word[0], word[1] == 1, {}};
                if (word[2] < 0 || static_cast<size_t>(word[2]) > kMaxPathSteps) throw MalformedBody();
                if (word[2] > 0) {
                    // The path follows at once, one 12-byte entry per step.
                    if (i + 1 >= items.size() || items[i + 1].first != 19) throw MalformedBody();
                    // Steps over the path item as well, so the loop meets a 19 only when no sort
                    // announced it.
                    const std::string& path = items[++i].second;
                    if (path.size() != static_cast<size_t>(word[2]) * 12) throw MalformedBody();
                    for (int32_t k = 0; k < word[2]; ++k) {
                        PathStep step;
                        // Copied member by member: an entry is 8 bytes of table and 4 of field
                        // without a gap, whereas a struct may be padded.
                        std::memcpy(&step.table, path.data() + k * 12, 8);
                        std::memcpy(&step.field, path.data() + k * 12 + 8, 4);
                        s.path.push_back(step);
                    }
                }
                b.sorts.push_back(std::move(s));
                break;
            }
            case 19: throw MalformedBody();  // a path without its sort field
            case 22: b.keys = ReadKeys(data); break;
            case 23: b.fetchLimit = RequestBody::Fixed<int32_t>(data); break;
            case 33: b.stamp = RequestBody::Fixed<double>(data); break;
            case 14: b.search = data; break;
            case 15: b.values = data; break;
            case 31: b.searchNode = RequestBody::Fixed<double>(data); break;
            case 36: b.params = data; break;
            case 45: b.parameterized = true; break;
            case 46: b.filter = data; break;
            case 47: b.trace = true; break;
            // Accepted without a meaning kva gives them; their sizes are still checked.
            case 39:
            case 42:
            case 43:
            case 50:
            case 52:
            case 55: RequestBody::Fixed<int32_t>(data); break;
            case 41: b.owner = RequestBody::Fixed<double>(data); break;
            case 54: RequestBody::Fixed<double>(data); break;
            case 53: b.originalCode = RequestBody::Fixed<int32_t>(data); break;
            default: break;  // 24, 29, 32, 48 and unknown items
        }
    }
    return b;
}

namespace {

// The condition tree of element 92 from its tokens; at names the next token.
SearchNode ReadSearchNode(const std::vector<std::array<int32_t, 4>>& tokens, size_t& at, size_t depth,
                          size_t& terms) {
    // A term is one token: 5, field, operator, parameter. An And (1) or Or (2) is followed by 3,
    // its operands and 4, so 1 3 5 5 4 is an And of two terms. at is left behind the node that was
    // read.
    if (at >= tokens.size()) throw MalformedBody();
    const auto& [kind, field, op, param] = tokens[at++];
    SearchNode node;
    if (kind == 5) {
        // terms goes on counting from the plain terms of the content, so the cap holds for both
        // together.
        if (op < static_cast<int32_t>(SearchOp::Equal) || op > static_cast<int32_t>(SearchOp::Between) ||
            ++terms > kMaxSearchTerms)
            throw MalformedBody();
        node.term = {field, static_cast<SearchOp>(op), param};
        return node;
    }
    if ((kind != 1 && kind != 2) || field != 0 || op != 0 || param != 0) throw MalformedBody();
    node.kind = kind == 1 ? SearchNode::And : SearchNode::Or;
    // The depth is tested before the recursion, which bounds the stack for any input. A term may
    // still stand at the greatest depth, since it has returned above.
    if (depth == kMaxSearchDepth || at >= tokens.size() || tokens[at] != std::array<int32_t, 4>{3, 0, 0, 0})
        throw MalformedBody();
    ++at;
    while (at < tokens.size() && tokens[at] != std::array<int32_t, 4>{4, 0, 0, 0})
        node.operands.push_back(ReadSearchNode(tokens, at, depth + 1, terms));
    // The tokens ran out before the closing 4, or there was nothing between 3 and 4.
    if (at >= tokens.size() || node.operands.empty()) throw MalformedBody();
    ++at;
    return node;
}

}  // namespace

SearchContent ReadSearchContent(std::string_view content) {
    SearchContent s;
    std::string_view tree;
    bool hasTree = false;
    const RequestBody body(content);
    const auto& items = body.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        if (tag == 1) {
            // The table id is the item 151 right after tag 1; it is taken here so that the loop
            // does not visit it again.
            if (i + 1 >= items.size() || items[i + 1].first != 151) throw MalformedBody();
            s.table = RequestBody::Fixed<double>(items[++i].second);
        } else if (tag == kSearchTermsTag) {
            // Twelve bytes make a term, so the demo's 24 bytes are two. Size and count are checked
            // before anything is copied.
            if (data.size() % 12 != 0 || data.size() / 12 > kMaxSearchTerms) throw MalformedBody();
            for (size_t at = 0; at < data.size(); at += 12) {
                int32_t w[3];
                std::memcpy(w, data.data() + at, 12);
                if (w[1] < static_cast<int32_t>(SearchOp::Equal) || w[1] > static_cast<int32_t>(SearchOp::Between))
                    throw MalformedBody();
                s.terms.push_back({w[0], static_cast<SearchOp>(w[1]), w[2]});
            }
        } else if (tag == kSearchTreeTag) {
            if (hasTree) throw MalformedBody();
            hasTree = true;
            // Only remembered here and read after the loop, so that all plain terms are counted
            // first wherever the tree stands among the items.
            tree = data;
        }
    }
    if (hasTree) {
        // An operator costs three tokens and a term one; this bounds the memory before the vector
        // is made.
        if (tree.size() % 16 != 0 || tree.size() / 16 > 2 * kMaxSearchTerms + 3 * kMaxSearchTerms)
            throw MalformedBody();
        std::vector<std::array<int32_t, 4>> tokens(tree.size() / 16);
        // An empty vector may have a null data pointer, which memcpy must not get. An empty tree
        // is then refused by ReadSearchNode.
        if (!tokens.empty()) std::memcpy(tokens.data(), tree.data(), tree.size());
        size_t at = 0, terms = s.terms.size();
        s.tree = ReadSearchNode(tokens, at, 0, terms);
        // Tokens after the root's end are malformed, as there can be one root only.
        if (at != tokens.size()) throw MalformedBody();
    }
    return s;
}

std::optional<std::string> ReadTemplate(std::string_view content) {
    if (content.empty()) return std::nullopt;
    const RequestBody body(content);
    const std::string* sql = body.Find(kTemplateTag);
    if (!sql) return std::nullopt;
    // Returned as a copy, because sql points into body, which ends with this function.
    return *sql;
}

// Returns nothing when the template passes, else the first reason against it. The statement is
// prepared but not run.
std::optional<std::string> CheckTemplate(sqlite3* h, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Text that is empty or only a comment prepares without an error and without a statement,
    // hence the second test.
    if (sqlite3_prepare_v2(h, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return std::string("Шаблон запроса не разбирается: ") + sqlite3_errmsg(h);
    }
    std::optional<std::string> why;
    if (!sqlite3_stmt_readonly(stmt)) why = "Шаблон запроса изменяет данные";
    // Behind the first statement only blanks and semicolons may follow, so "SELECT 1; ;" passes,
    // while a second statement or a comment there does not.
    for (const char* rest = tail; !why && rest && *rest; ++rest) {
        if (*rest != ' ' && *rest != '\n' && *rest != '\t' && *rest != '\r' && *rest != ';')
            why = "Шаблон запроса содержит больше одного оператора";
    }
    for (int i = 1; !why && i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        // A plain ? has no name and is refused: BindQuery would give it a value meant for one of
        // the Builder's conditions and shift all that follow. It also relies on digits after ":p".
        bool ok = name && name[0] == ':' && name[1] == 'p' && name[2] != '\0';
        for (const char* c = name && ok ? name + 2 : ""; ok && *c; ++c) ok = *c >= '0' && *c <= '9';
        if (!ok) why = "Параметры шаблона запроса называются :p и номером параметра";
    }
    sqlite3_finalize(stmt);
    return why;
}

BuiltQuery BuildCursorQuery(const CursorBody& body, const QueryInput& input, QueryCatalog& catalog) {
    Builder b(body, input, catalog);
    return b.Build();
}

// Gives a single value: null for an ignored parameter or one without values, the first value of a
// list, and the start of a period.
SqlValue ParamSqlValue(const RequestParam& p, QueryCatalog& catalog) {
    if (p.ignored) return {};
    if (p.binding == RequestParam::Function) return DateFunction(p.bindArg, catalog.Now());
    if (p.binding == RequestParam::Constant) return catalog.Constant(p.bindArg);
    return p.values.empty() ? SqlValue{} : FromParamValue(p.values.front());
}

void BindQuery(sqlite3_stmt* stmt, const BuiltQuery& query, const std::vector<RequestParam>& params,
               QueryCatalog& catalog) {
    size_t next = 0;
    auto bind = [&](int i, const SqlValue& v) {
        switch (v.kind) {
            case SqlValue::Null: sqlite3_bind_null(stmt, i); break;
            case SqlValue::Integer:
            case SqlValue::Length: sqlite3_bind_int64(stmt, i, v.integer); break;
            case SqlValue::Real: sqlite3_bind_double(stmt, i, v.real); break;
            case SqlValue::Text:
                // SQLite must copy the bytes, because v can be a temporary that is gone before the
                // statement runs.
                sqlite3_bind_text(stmt, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            case SqlValue::Blob:
                sqlite3_bind_blob(stmt, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
                break;
        }
    };
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        if (!name) {
            // Running short here, or having values left over after the loop, means that text and
            // list disagree; going on would compare columns with the wrong values.
            if (next >= query.values.size()) throw std::logic_error("a placeholder without its value");
            bind(i, query.values[next++]);
            continue;
        }
        // ":p12" gives the number 12. A name used several times in the template has one index and
        // is bound once. An unknown parameter becomes null, so comparisons with it match nothing.
        const RequestParam* p = FindParam(params, std::atoi(name + 2));
        bind(i, p ? ParamSqlValue(*p, catalog) : SqlValue{});
    }
    if (next != query.values.size()) throw std::logic_error("a value without its placeholder");
}

// Can be called again at no harm. It must have run before a query of link kind 2, whose SQL names
// this table. The primary key begins with the master table and row, so it also serves that lookup,
// and it refuses the same link twice.
void PrepareRowLinks(sqlite3* h) {
    Exec(h,
         "CREATE TABLE IF NOT EXISTS row_links (master_table REAL NOT NULL, master_row REAL NOT NULL, "
         "detail_table REAL NOT NULL, detail_row REAL NOT NULL, "
         "PRIMARY KEY (master_table, master_row, detail_table, detail_row))");
}

}  // namespace kva
