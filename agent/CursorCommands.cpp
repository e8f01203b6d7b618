#include "agent/CursorCommands.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/GlobalConstants.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/StatementLog.h"
#include "agent/TagStream.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

constexpr uint32_t kRows = 31, kCalculated = 504, kQuery = 506, kSqlText = 562, kScript = 99;
constexpr uint32_t kRowsText = 36, kQueryText = 505;

std::string NodeText(double id) { return IdText(id); }

// The catalog of a request: the registry's tables, the common values of the constants, kva's clock.
class Catalog : public QueryCatalog {
public:
    explicit Catalog(RequestContext& r) : r_(r) {}
    std::optional<TableDescription> Table(int64_t node) override { return r_.Server().tables->Find(node); }
    SqlValue Constant(int32_t id) override {
        return r_.Server().db.Locked([&](sqlite3* h) {
            Statement s(h, "SELECT kind, value FROM constants WHERE owner = 0 AND const_id = ?1");
            s.Int(1, id);
            if (!s.Step()) throw TreeError("Константа " + std::to_string(id) + " не найдена");
            if (s.IntColumn(0) != static_cast<int64_t>(ConstantKind::Value) || s.IsNull(1)) return SqlValue{};
            switch (sqlite3_column_type(s.stmt, 1)) {
                case SQLITE_INTEGER: return SqlValue::Int(s.IntColumn(1));
                case SQLITE_FLOAT: return SqlValue::Number(s.RealColumn(1));
                default: return SqlValue::Utf8(kivnet::Utf8FromCompactText(s.Column(1)));
            }
        });
    }
    double Now() override { return NowDays(); }

private:
    RequestContext& r_;
};

// A node the caller reads through (a search, a calculated table, a query, a script): seen, and
// with the read right, like a table.
void CheckReadable(RequestContext& r, double id, uint32_t right = tableright::kReadRows) {
    if (!IsWholeId(id)) throw TreeError("Узел не найден");
    const std::optional<NodeRecord> n = r.Server().tree->Info(Caller(r), static_cast<int64_t>(id));
    if (!n || (n->mask & right::kView) == 0) throw TreeError("Узел " + NodeText(id) + " не найден");
    if ((n->mask & right) == 0) throw TreeError("Недостаточно прав для операции над узлом " + NodeText(id));
}

// The node reference (151) that follows the first element of tag in a content: the table a
// calculated table (6) or a query (1) gives its rows in.
double ResultTable(const std::string& content, uint8_t tag) {
    const RequestBody body(content);
    const auto& items = body.Items();
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].first == tag && items[i + 1].first == 151) return RequestBody::Fixed<double>(items[i + 1].second);
    }
    throw TreeError("Описание запроса не называет таблицу результата");
}

std::string RequiredTemplate(RequestContext& r, double node) {
    const std::optional<std::string> sql = ReadTemplate(r.Server().tree->ServerContent(static_cast<int64_t>(node)));
    if (!sql) throw TreeError("Узел " + NodeText(node) + " не содержит шаблона запроса");
    // Checked again before every run: a content may have come by a way that did not check it.
    const std::optional<std::string> why = r.Server().db.Locked([&](sqlite3* h) { return CheckTemplate(h, *sql); });
    if (why) throw TreeError(*why);
    return *sql;
}

// What one cursor load selects: the table of its rows and what the builder needs beside the body.
struct Load {
    CursorBody body;
    TableDescription table;
    std::optional<SearchContent> search;
    std::optional<std::string> templateSql;
    QueryInput input;
    BuiltQuery query;
};

// code is the command the rows are loaded for (562 names it in tag 53). bodyTable: a header that
// names no node takes the body's table (5), as 36 comes with a 31's body alone.
std::unique_ptr<Load> Prepare(RequestContext& r, uint32_t code, Catalog& catalog, bool bodyTable = false) {
    auto load = std::make_unique<Load>();
    Load& l = *load;
    l.body = ReadCursorBody(r.Body());
    const double header = bodyTable && r.Header().nodeId == 0 && l.body.table ? *l.body.table : r.Header().nodeId;
    if (code == kQuery && l.body.parameterized) {
        // A parameterized table: the header names the table itself.
        l.table = ReadableTable(r, header);
        l.input.parameterizedTable = true;
        if (l.body.params) l.input.params = ReadRequestParams(*l.body.params);
    } else if (code == kQuery || code == kCalculated) {
        CheckReadable(r, header);
        const std::string content = r.Server().tree->ServerContent(static_cast<int64_t>(header));
        const double result = ResultTable(content, code == kCalculated ? 6 : 1);
        if (l.body.table && *l.body.table != result)
            throw TreeError("Таблица " + NodeText(*l.body.table) + " не найдена");
        l.table = ReadableTable(r, result);
        l.templateSql = RequiredTemplate(r, header);
        if (l.body.params) l.input.params = ReadRequestParams(*l.body.params);
    } else {
        l.table = ReadableTable(r, header);
        // The table reader sends the search's content (14) with its values (15); a data source
        // names the search node (31) and sends the values as 14.
        std::optional<std::string> content, values;
        if (l.body.values) {
            if (!l.body.search) throw MalformedBody();
            content = l.body.search;
            values = l.body.values;
        } else if (l.body.searchNode != 0) {
            CheckReadable(r, l.body.searchNode);
            content = r.Server().tree->ServerContent(static_cast<int64_t>(l.body.searchNode));
            values = l.body.search;
        } else {
            content = l.body.search;
        }
        if (content) {
            l.search = ReadSearchContent(*content);
            if (l.search->table != 0 && l.search->table != static_cast<double>(l.table.node))
                throw TreeError("Поиск относится к таблице " + NodeText(l.search->table));
            if (values) l.input.params = ReadRequestParams(*values);
        }
        if (l.body.params || l.body.parameterized) throw MalformedBody();  // only with 506
    }
    l.input.table = &l.table;
    l.input.search = l.search ? &*l.search : nullptr;
    l.input.templateSql = l.templateSql ? &*l.templateSql : nullptr;
    l.input.rowCap = r.Server().tables->CursorRowCap();
    l.query = BuildCursorQuery(l.body, l.input, catalog);
    if (l.query.selection) CheckReadable(r, l.body.masterTable, right::kView);
    return load;
}

// A traced load (47): the server-log line of its SQL, and a server label (15) per statement the
// request has run so far: {1 the statement's context, 2 its text}.
void SendTrace(RequestContext& r, const Load& l) {
    TagStream state;
    state.Bytes(10, kivnet::CompactTextFromUtf8("SQL: " + l.query.sql));
    if (r.Server().statements) {
        for (const StatementRecord& record : r.Server().statements->OfScope(StatementLog::CurrentScope())) {
            state.Bytes(15, TagStream()
                                .Bytes(1, StatementLog::ContextStream(record))
                                .Bytes(2, kivnet::CompactTextFromUtf8(record.sql))
                                .Take());
        }
    }
    r.Progress(state.Take());
}

// The rows of a load: 44 first when unsorted; with records each part opens with the layout 27,
// then per row 21, 1, 2; without them a 1 per row. Parts of about 256 KiB, the first with bit 1.
// A cancel stops the statement and nothing more goes out for the request.
void SendRows(RequestContext& r, Load& l, Catalog& catalog) {
    DataTables& tables = *r.Server().tables;
    const std::string layout = l.body.records ? DataTables::ColumnLayout(l.table) : std::string();
    TagStream part;
    if (l.query.unsorted) part.Value(44, static_cast<uint8_t>(1));
    bool opened = false;  // the part holds its layout
    uint32_t flags = kivnet::kResultDelivering;
    if (!l.query.none) {
        const std::unique_ptr<DataTables::Cursor> cursor =
            tables.OpenStatement(l.table, l.query.sql, l.body.records, l.query.rows,
                                 [&](sqlite3_stmt* stmt) { BindQuery(stmt, l.query, l.input.params, catalog); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tables.StatementMs());
        bool late = false;
        cursor->SetStop([&] {
            late = std::chrono::steady_clock::now() > deadline;
            return late || r.WaitCancelled(0);
        });
        const RowVisitor add = [&](double id, const std::string* record) {
            if (record) {
                if (!opened) part.Bytes(27, layout);
                opened = true;
                part.Empty(21).Double(1, id).Bytes(2, *record);
            } else {
                part.Double(1, id);
            }
        };
        try {
            while (cursor->Next(kTablePartBytes - std::min(part.Size(), kTablePartBytes - 1), add)) {
                if (r.WaitCancelled(0)) return;  // the client dropped it: nothing more for this number
                if (part.Size() >= kTablePartBytes) {
                    r.Part(part.Data(), flags);
                    flags = 0;
                    part = TagStream();
                    opened = false;
                }
            }
        } catch (const DataTables::Interrupted&) {
            if (!late) return;  // cancelled
            throw TreeError("Запрос выполнялся дольше допустимого и прерван");
        }
        if (r.WaitCancelled(0)) return;
    }
    if (l.body.trace) SendTrace(r, l);
    if (!part.IsEmpty() || flags != 0) r.Part(part.Data(), flags);
    r.End();
}

template <uint32_t Code>
void Rows(RequestContext& r) {
    Catalog catalog(r);
    const std::unique_ptr<Load> l = Prepare(r, Code, catalog);
    const StatementLog::Child source({4, 0, static_cast<double>(l->table.node), 0});
    r.Server().facts.NoteLoad(r.SessionId(), l->body.owner, static_cast<double>(l->table.node));
    SendRows(r, *l, catalog);
}

// 562: the SQL text kva would run for the load of the code in tag 53, with its placeholders.
void SqlText(RequestContext& r) {
    const CursorBody body = ReadCursorBody(r.Body());
    if (!body.originalCode) throw MalformedBody();
    if (*body.originalCode == static_cast<int32_t>(kCalculated))
        throw TreeError("Расчетная таблиц не имеет sql представления");
    if (*body.originalCode != static_cast<int32_t>(kRows) && *body.originalCode != static_cast<int32_t>(kQuery))
        throw MalformedBody();
    if (!body.keys.empty()) throw MalformedBody();  // never sent with 562
    Catalog catalog(r);
    const std::unique_ptr<Load> l = Prepare(r, static_cast<uint32_t>(*body.originalCode), catalog);
    r.Part(TagStream().Bytes(25, kivnet::CompactTextFromUtf8(l->query.sql)).Take(), kivnet::kResultDelivering);
    r.End();
}

// 36 (for a 31 body; the header names the table or no node) and 505 (for a 506 body): the text kva
// would run for that load, placeholders only, as the one 8-bit Windows-1251 item of their reply (25
// and 1): the client's SQL console reads them as plain 1251 strings, not as compact text. Nothing
// runs.
template <uint32_t LoadCode, uint8_t Tag>
void LoadText(RequestContext& r) {
    Catalog catalog(r);
    const std::unique_ptr<Load> l = Prepare(r, LoadCode, catalog, LoadCode == kRows);
    const std::string& sql = l->query.sql;
    std::string text(sql.size(), '\0');
    text.resize(adt::Utf8ToCp1251(sql.data(), static_cast<uint32_t>(sql.size()), text.data(),
                                  static_cast<uint32_t>(text.size())));
    r.Part(TagStream().Bytes(Tag, text).Take(), kivnet::kResultDelivering);
    r.End();
}

// The column type of a script's result column: the field type of the table column it reads,
// else by the first row's value (a text when there is none).
int32_t ScriptColumnType(RequestContext& r, sqlite3_stmt* stmt, int i, bool row) {
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* column = sqlite3_column_origin_name(stmt, i);
    if (table && column && std::strncmp(table, "rows_", 5) == 0 && column[0] == 'f') {
        if (const std::optional<TableDescription> t = r.Server().tables->Find(std::atoll(table + 5))) {
            if (const FieldDescription* f = t->Field(std::atoi(column + 1))) return f->type;
        }
    }
    switch (row ? sqlite3_column_type(stmt, i) : SQLITE_NULL) {
        case SQLITE_INTEGER: return fieldtype::kInteger;
        case SQLITE_FLOAT: return fieldtype::kNumber;
        default: return fieldtype::kText;
    }
}

// 99: the script node's template run with the parameters of the body (the request form); per
// part 6 the columns {2 caption, 3 type} and 7 the records {1, then per column 11, 12, 13, 14 or 2}.
void Script(RequestContext& r) {
    const double node = r.Header().nodeId;
    CheckReadable(r, node, right::kRun);
    const std::string sql = RequiredTemplate(r, node);
    const std::vector<RequestParam> params = ReadRequestParams(r.Body());
    Catalog catalog(r);
    DataTables& tables = *r.Server().tables;
    const uint32_t cap = tables.CursorRowCap();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tables.StatementMs());
    bool late = false, cancelled = false;
    // The parts are made under the database's lock and sent after it, so a slow reader holds up
    // nobody else's statements.
    std::vector<std::string> parts;
    r.Server().db.Locked([&](sqlite3* h) {
        Statement s(h, sql.c_str());
        BindQuery(s.stmt, BuiltQuery{}, params, catalog);
        std::function<bool()> stop = [&] {
            late = std::chrono::steady_clock::now() > deadline;
            cancelled = r.WaitCancelled(0);
            return late || cancelled;
        };
        sqlite3_progress_handler(
            h, 100000, [](void* f) { return (*static_cast<std::function<bool()>*>(f))() ? 1 : 0; }, &stop);
        struct Clear {
            sqlite3* h;
            ~Clear() { sqlite3_progress_handler(h, 0, nullptr, nullptr); }
        } clear{h};
        auto step = [&] {
            const int rc = sqlite3_step(s.stmt);
            if (rc == SQLITE_INTERRUPT && late) throw TreeError("Запрос выполнялся дольше допустимого и прерван");
            if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
                throw std::runtime_error(sqlite3_errmsg(h));
            return rc;
        };
        int rc = step();
        const int n = sqlite3_column_count(s.stmt);
        std::vector<int32_t> types(static_cast<size_t>(n));
        TagStream columns;
        for (int i = 0; i < n; ++i) {
            types[static_cast<size_t>(i)] = ScriptColumnType(r, s.stmt, i, rc == SQLITE_ROW);
            columns.Bytes(2, kivnet::CompactTextFromUtf8(sqlite3_column_name(s.stmt, i)));
            columns.Int(3, types[static_cast<size_t>(i)]);
        }
        TagStream part, records;
        part.Bytes(6, columns.Data());
        uint32_t rows = 0;
        auto flush = [&] {
            if (!records.IsEmpty()) part.Bytes(7, records.Data());
            parts.push_back(part.Take());
            part = TagStream();
            records = TagStream();
        };
        for (; rc == SQLITE_ROW && rows < cap; rc = step()) {
            ++rows;
            records.Empty(1);
            for (int i = 0; i < n; ++i) {
                const int32_t type = types[static_cast<size_t>(i)];
                if (sqlite3_column_type(s.stmt, i) == SQLITE_NULL) {
                    records.Empty(2);
                } else if (type == fieldtype::kInteger || type == fieldtype::kBoolean) {
                    records.Int(11, static_cast<int32_t>(sqlite3_column_int64(s.stmt, i)));
                } else if (type == fieldtype::kDateTime) {
                    records.Double(13, sqlite3_column_double(s.stmt, i));
                } else if (type == fieldtype::kText || type == fieldtype::kBigNumber || type == fieldtype::kWideText) {
                    records.Bytes(14, kivnet::CompactTextFromUtf8(s.Column(i)));
                } else if (type == fieldtype::kBlob || type == fieldtype::kBlobFile || type == fieldtype::kGeometry) {
                    records.Empty(2);  // no blob travels in a script's records
                } else {
                    records.Double(12, sqlite3_column_double(s.stmt, i));
                }
            }
            if (records.Size() >= kTablePartBytes) flush();
        }
        if (rc == SQLITE_INTERRUPT) return;  // cancelled
        if (!records.IsEmpty() || parts.empty()) flush();
    });
    uint32_t flags = kivnet::kResultDelivering;
    for (const std::string& part : parts) {
        if (r.WaitCancelled(0)) return;
        r.Part(part, flags);
        flags = 0;
    }
    if (cancelled || r.WaitCancelled(0)) return;
    r.End();
}

void RunRows(RequestContext& r) { RunTableCommand(r, Rows<kRows>); }
void RunCalculated(RequestContext& r) { RunTableCommand(r, Rows<kCalculated>); }
void RunQuery(RequestContext& r) { RunTableCommand(r, Rows<kQuery>); }
void RunSqlText(RequestContext& r) { RunTableCommand(r, SqlText); }
void RunRowsText(RequestContext& r) { RunTableCommand(r, LoadText<kRows, 25>); }
void RunQueryText(RequestContext& r) { RunTableCommand(r, LoadText<kQuery, 1>); }
void RunScript(RequestContext& r) { RunTableCommand(r, Script); }

// Long-running: a cancel is read while the rows go out.
constexpr Command kCursorCommands[] = {
    {kRows, "cursor rows", false, true, RunRows},
    {kCalculated, "calculated table rows", false, true, RunCalculated},
    {kQuery, "query rows", false, true, RunQuery},
    {kSqlText, "cursor SQL text", false, false, RunSqlText},
    {kRowsText, "table load SQL text", false, false, RunRowsText},
    {kQueryText, "query load SQL text", false, false, RunQueryText},
    {kScript, "table-reader script", false, true, RunScript},
};

}  // namespace

const Command* FindCursorCommand(uint32_t code) noexcept {
    for (const Command& c : kCursorCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

void CheckContentTemplate(RequestContext& r, const Principal& who, const std::string& content) {
    std::optional<std::string> sql;
    try {
        sql = ReadTemplate(content);
    } catch (const MalformedBody&) {
        return;  // no tagged content: it holds no template
    }
    if (!sql) return;
    if (!who.admin) throw TreeError("Шаблон запроса сохраняют только администраторы");
    const std::optional<std::string> why = r.Server().db.Locked([&](sqlite3* h) { return CheckTemplate(h, *sql); });
    if (why) throw TreeError(*why);
}

}  // namespace kva
