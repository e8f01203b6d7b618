#include "agent/RecordCommands.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/FieldValueCommands.h"
#include "agent/RequestBody.h"
#include "agent/RowChanges.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

constexpr uint32_t kAddTable = 60012, kAddField = 60013, kChangeRow = 60015;
// Rows one test table is made with at most.
constexpr uint32_t kMaxTestRows = 1000000;

bool WholeId(double id) { return std::isfinite(id) && id >= 0 && id <= 9007199254740992.0 && std::floor(id) == id; }

std::string NodeText(double id) { return std::to_string(static_cast<int64_t>(id)); }

DataTables& Tables(RequestContext& r) {
    if (!r.Server().tables || !r.Server().tree) throw TreeError("Данные таблиц недоступны");
    return *r.Server().tables;
}

// 30: header id = the database, body 5 table, 8 revision, 6 n, 7 n ids; 41 the owner node whose
// source loads them (kept for its commits), 32, 33 and 42 only
// for the log. Rows kva does not have are left out; every part starts with the column layout.
void RecordContents(RequestContext& r) {
    DataTables& tables = Tables(r);
    const RequestBody body(r.Body());
    const auto tableId = body.Required<double>(5);
    body.Value<int32_t>(8);
    body.Value<double>(33);
    const std::optional<double> owner = body.Value<double>(41);
    body.Value<int32_t>(42);
    const auto n = body.Required<uint32_t>(6);
    const std::string* idBytes = body.Find(7);
    if (!idBytes || idBytes->size() % 8 != 0 || idBytes->size() / 8 != n) throw MalformedBody();
    const TableDescription table = ReadableTable(r, tableId);
    if (static_cast<double>(table.database) != r.Header().nodeId)
        throw TreeError("Узел " + NodeText(tableId) + " не найден");
    r.Server().facts.NoteLoad(r.SessionId(), owner.value_or(0), static_cast<double>(table.node));
    // An id that no whole number is names no row.
    std::vector<double> ids;
    ids.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        double id;
        std::memcpy(&id, idBytes->data() + i * 8, 8);
        if (WholeId(id)) ids.push_back(id);
    }
    const std::string layout = DataTables::ColumnLayout(table);
    TagStream part;
    part.Bytes(27, layout);
    uint32_t flags = kivnet::kResultDelivering;
    bool rows = false;
    tables.Records(table, ids, [&](double id, const std::string* record) {
        part.Double(1, id).Bytes(2, *record);
        rows = true;
        if (part.Size() >= kTablePartBytes) {
            r.Part(part.Data(), flags);
            flags = 0;
            part = TagStream();
            part.Bytes(27, layout);
            rows = false;
        }
    });
    if (rows || flags != 0) r.Part(part.Data(), flags);
    r.End();
}

// A test table under body item 1 (the parent) named by item 2, in the database of the header, with
// item 3 rows of the fields N (integer), X (number), NAME (text) and WIDE (Unicode text): row i
// has N = count - i + 1, X = i * 7 mod 100, NAME "Строка i"; every fifth row has no X. With item 4
// (u32 1) six fields more, each with a value in every row: 5 D (date-time) 45000 + i / 1000, 6 B
// (boolean) i mod 2, 7 M (integer) 3i, 8 Y (number) i / 4, 9 CODE (text) "К-i", 10 Z (number)
// i mod 97.
void AddTable(RequestContext& r) {
    DataTables& tables = Tables(r);
    const RequestBody body(r.Body());
    const auto parent = body.Required<double>(1);
    const std::optional<std::string> name = body.Text(2);
    const auto count = body.Required<uint32_t>(3);
    const uint32_t wide = body.Value<uint32_t>(4).value_or(0);
    if (!name || count > kMaxTestRows || wide > 2 || !WholeId(parent) || !WholeId(r.Header().nodeId))
        throw MalformedBody();
    NewNode node;
    node.type = nodetype::kTable;
    node.parent = static_cast<int64_t>(parent);
    node.name = *name;
    node.session = r.SessionId();
    std::vector<int64_t> touched;
    const int64_t id = r.Server().tree->Add(Caller(r), node, touched);
    TableDescription t;
    t.node = id;
    t.database = static_cast<int64_t>(r.Header().nodeId);
    t.tableName = "TEST_" + std::to_string(id);
    t.title = kivnet::Utf8FromCompactText(*name);
    auto field = [](int32_t fid, const char* code, int32_t type) {
        FieldDescription f;
        f.id = fid;
        f.code = f.name = f.caption = code;
        f.type = type;
        return f;
    };
    t.fields = {field(1, "N", fieldtype::kInteger), field(2, "X", fieldtype::kNumber),
                field(3, "NAME", fieldtype::kText), field(4, "WIDE", fieldtype::kWideText)};
    if (wide) {
        for (const FieldDescription& f : {field(5, "D", fieldtype::kDateTime), field(6, "B", fieldtype::kBoolean),
                                          field(7, "M", fieldtype::kInteger), field(8, "Y", fieldtype::kNumber),
                                          field(9, "CODE", fieldtype::kText), field(10, "Z", fieldtype::kNumber)})
            t.fields.push_back(f);
        if (wide == 2) t.fields.push_back(field(11, "G", fieldtype::kInteger));
    }
    tables.Define(t);
    constexpr uint32_t kBatch = 10000;
    for (uint32_t from = 1; from <= count; from += kBatch) {
        std::vector<RowValues> rows;
        for (uint32_t i = from; i < from + kBatch && i <= count; ++i) {
            RowValues v{static_cast<double>(i), {{1, Cell::Int(count - i + 1)}}};
            if (i % 5 != 0) v.cells.emplace_back(2, Cell::Number((i * 7) % 100));
            v.cells.emplace_back(3, Cell::Utf8("Строка " + std::to_string(i)));
            v.cells.emplace_back(4, Cell::Utf8("Строка ✓ " + std::to_string(i)));
            if (wide) {
                v.cells.emplace_back(5, Cell::Number(45000 + i / 1000.0));
                v.cells.emplace_back(6, Cell::Int(static_cast<int32_t>(i % 2)));
                v.cells.emplace_back(7, Cell::Int(static_cast<int32_t>(3 * i)));
                v.cells.emplace_back(8, Cell::Number(i / 4.0));
                v.cells.emplace_back(9, Cell::Utf8("К-" + std::to_string(i)));
                v.cells.emplace_back(10, Cell::Number(i % 97));
                if (wide == 2) v.cells.emplace_back(11, Cell::Int(static_cast<int32_t>(i % 10000)));
            }
            rows.push_back(std::move(v));
        }
        tables.Insert(id, rows);
    }
    for (const int64_t each : touched) {
        const double changed = static_cast<double>(each);
        r.PushToOtherSessions(kivnet::tag::kNotification, TagStream().Double(3, changed).Take());
    }
    r.Part(TagStream().Double(1, static_cast<double>(id)).Take());
    r.End();
}

// A field more in the table of the header: 1 field id, 2 type, 3 code. The table's revision
// grows, its content is stored again with a new stamp, and the other sessions learn that its
// metadata is out of date.
void AddField(RequestContext& r) {
    DataTables& tables = Tables(r);
    const RequestBody body(r.Body());
    FieldDescription f;
    f.id = body.Required<int32_t>(1);
    f.type = body.Required<int32_t>(2);
    const std::optional<std::string> code = body.Text(3);
    if (!code) throw MalformedBody();
    f.code = f.name = f.caption = kivnet::Utf8FromCompactText(*code);
    const TableDescription before = ReadableTable(r, r.Header().nodeId);
    if ((r.Server().tree->Info(Caller(r), before.node)->mask & right::kModify) == 0)
        throw TreeError("Недостаточно прав для операции над узлом " + std::to_string(before.node));
    TableDescription after;
    try {
        after = tables.AddField(before.node, f);
    } catch (const std::invalid_argument&) {
        throw MalformedBody();
    }
    const double node = static_cast<double>(before.node);
    r.PushToOtherSessions(kivnet::tag::kNotification, TagStream().Empty(6).Double(3, node).Take());
    r.Part(TagStream().Int(1, after.revision).Take());
    r.End();
}

// Test command: a numeric field of a row takes a value, as a commit of another client would
// change it, and the other sessions are told of the replicated change (58 {1 table and count, 2
// the 32-byte entry of kind 0}).
void ChangeRow(RequestContext& r) {
    DataTables& tables = Tables(r);
    const RequestBody body(r.Body());
    const auto row = body.Required<double>(1);
    const auto field = body.Required<int32_t>(2);
    const auto value = body.Required<double>(3);
    const TableDescription table = ChangeableTable(r, r.Header().nodeId);
    bool changed = false;
    try {
        changed = tables.UpdateNumber(table.node, row, field, value);
    } catch (const std::invalid_argument&) {
        throw MalformedBody();
    }
    if (!changed) throw TreeError("Запись не найдена");
    r.PushToOtherSessions(kivnet::tag::kNotification,
                          ReplicationNotice(static_cast<double>(table.node), ReplicationEntry(row, 0)));
    r.End();
}

// The most row ids one deletion check may carry: a check reads each of them.
constexpr size_t kMaxDeletionCheckIds = 1000000;

// 35: body 1 the table, 2 the row ids (8 bytes each), 6 the delete text. Reply: 3 with the ids
// that may be deleted (8 bytes each, in the asked order); for the first that may not, 4 its id, 5
// the message and 7 the detail. A row of another table referring to the row, or a row link that
// names it as its master, keeps it; the commit checks the references again. The check reads on a
// connection of its own (WAL: it blocks no writer, and takes no place of the statement lock), so
// a long check holds up no other user's work.
void DeletionCheck(RequestContext& r) {
    const RequestBody body(r.Body());
    const auto tableId = body.Required<double>(1);
    const std::string* idBytes = body.Find(2);
    if (!idBytes || idBytes->size() % 8 != 0) throw MalformedBody();
    if (idBytes->size() / 8 > kMaxDeletionCheckIds)
        throw TreeError("Слишком много записей для проверки удаления: " + std::to_string(idBytes->size() / 8) +
                        " (не больше " + std::to_string(kMaxDeletionCheckIds) + ")");
    const TableDescription table = ChangeableTable(r, tableId);
    std::vector<double> ids(idBytes->size() / 8);
    if (!ids.empty()) std::memcpy(ids.data(), idBytes->data(), idBytes->size());
    if (const std::string* text = body.Find(6); text && !text->empty())
        r.Server().log.Write(AgentLog::kInfo, "deletion check of table " + NodeText(tableId) + " by user " +
                                                  NodeText(r.UserId()) + ": " + kivnet::Utf8FromCompactText(*text));
    std::string allowed;
    std::optional<std::pair<double, Reference>> blocking;
    bool linked = false;
    const std::unique_ptr<SideConnection> reader = r.Server().db.OpenSide();
    {
        RowChanges rows(reader->handle);
        for (const double id : ids) {
            if (!WholeId(id) || !rows.Exists(table, id)) continue;
            std::optional<Reference> used = rows.Referencing(table.node, id);
            const bool byLink = !used;
            if (!used) used = rows.LinkedDetail(table.node, id);
            if (!used) {
                allowed.append(reinterpret_cast<const char*>(&id), 8);
                continue;
            }
            if (!blocking) {
                blocking.emplace(id, *used);
                linked = byLink;
            }
        }
    }
    TagStream out;
    out.Bytes(3, allowed);
    if (blocking) {
        const auto& [row, used] = *blocking;
        out.Double(4, row);
        out.Bytes(5, kivnet::CompactTextFromUtf8("Запись " + IdText(row) + " таблицы " + NodeText(tableId) +
                                                 " нельзя удалить: на неё ссылается запись " + IdText(used.row) +
                                                 " таблицы " + std::to_string(used.table)));
        out.Bytes(7, kivnet::CompactTextFromUtf8(linked ? "связь записей" : "ссылочное поле"));
    }
    r.Part(out.Take());
    r.End();
}

template <void (*Command)(RequestContext&)>
void Run(RequestContext& r) {
    RunTableCommand(r, Command);
}

constexpr Command kRecordCommands[] = {
    {30, "record contents", false, false, Run<RecordContents>},
    {35, "deletion check", false, false, Run<DeletionCheck>},
    {96, "field values", false, false, Run<FieldValues>},
    {kAddTable, "add test table", true, false, Run<AddTable>},
    {kAddField, "add table field", true, false, Run<AddField>},
    {kChangeRow, "change a row", true, false, Run<ChangeRow>},
};

}  // namespace

Principal Caller(RequestContext& r) {
    Principal who = r.Server().tree->Who(static_cast<int64_t>(r.LoginId()));
    // A session that gave up the administrator role acts without it.
    if (r.Server().facts.Revoked(r.SessionId(), 1)) who.admin = false;
    return who;
}

TableDescription ReadableTable(RequestContext& r, double id) {
    DataTables& tables = Tables(r);
    if (!WholeId(id)) throw TreeError("Узел не найден");
    const auto node = static_cast<int64_t>(id);
    const std::optional<NodeRecord> record = r.Server().tree->Info(Caller(r), node);
    if (!record || (record->mask & right::kView) == 0) throw TreeError("Узел " + NodeText(id) + " не найден");
    std::optional<TableDescription> table = tables.Find(node);
    if (!table) throw TreeError("Узел " + NodeText(id) + " не является таблицей");
    if ((record->mask & tableright::kReadRows) == 0)
        throw TreeError("Недостаточно прав для операции над узлом " + NodeText(id));
    return std::move(*table);
}

TableDescription ChangeableTable(RequestContext& r, double id) {
    TableDescription table = ReadableTable(r, id);
    if ((r.Server().tree->Info(Caller(r), table.node)->mask & tableright::kWriteRows) == 0)
        throw TreeError("Недостаточно прав для операции над узлом " + NodeText(id));
    return table;
}

void RunTableCommand(RequestContext& r, void (*command)(RequestContext&)) {
    try {
        command(r);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    } catch (const std::exception& e) {
        r.Server().log.Write(AgentLog::kError, "command " + std::to_string(r.Header().command) + ": " + e.what());
        r.Fail({kivnet::CompactTextFromUtf8("Ошибка чтения данных таблицы"), "", ""});
    }
}

const Command* FindRecordCommand(uint32_t code, bool testCommands) noexcept {
    for (const Command& c : kRecordCommands) {
        if (c.code == code && (!c.test || testCommands)) return &c;
    }
    return nullptr;
}

}  // namespace kva
