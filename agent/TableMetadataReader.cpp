/*
 * Turns the table metadata a client uploads into a registry entry and a rows table.
 * ReadTableMetadata parses the tag stream into a TableDefinition without touching the database.
 * ApplyTableMetadata checks rights, parses, then defines or extends the table, stores the
 * regenerated content and reads back its stamp, all in one transaction. StoreTableMetadata and
 * ImportTableMetadata are the entry points for requests: both ask ForTable first, return false
 * when it declines, and tell the other sessions once the apply has returned. A broken rule of the
 * definition is thrown as TableMetadataError, a missing right or a stale stamp as TreeError.
 */
#include "agent/TableMetadataReader.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent/AuditLog.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

constexpr uint8_t kSignature = 150, kNodeRef = 151;

std::string Id(int64_t id) { return std::to_string(id); }

// The item must hold exactly sizeof(T) bytes: an int32_t item of 8 bytes is refused, not cut
// short. The value is copied with memcpy because bytes inside a stream need not be aligned for T.
template <class T>
T Fixed(uint8_t tag, std::string_view data) {
    if (data.size() != sizeof(T))
        throw TableMetadataError("элемент " + std::to_string(tag) + " размером " + std::to_string(data.size()) +
                                 " байт вместо " + std::to_string(sizeof(T)));
    T v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

// A whole node id of a node reference.
int64_t NodeRef(std::string_view data) {
    const double id = Fixed<double>(kNodeRef, data);
    // Ids travel as doubles. NaN, infinity, negatives, fractions such as 12.5 and values above
    // 2^53 are refused before the cast, which is undefined for a double that int64_t cannot hold.
    if (!std::isfinite(id) || id < 0 || id > 9007199254740992.0 || std::floor(id) != id)
        throw TableMetadataError("ссылка на узел не является идентификатором узла");
    return static_cast<int64_t>(id);
}

// A text item as UTF-8, at most kMaxMetadataBytes bytes and kMaxMetadataText characters.
std::string Text(uint8_t tag, std::string_view data) {
    // The byte limit comes first, so an oversized item is refused before any work goes into
    // decoding it.
    if (data.size() > kMaxMetadataBytes)
        throw TableMetadataError("текст элемента " + std::to_string(tag) + " длиннее " +
                                 std::to_string(kMaxMetadataBytes) + " байт");
    std::string utf8 = kivnet::Utf8FromCompactText(data);
    size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives characters:
    // "Тип" is 6 bytes but counts as 3.
    for (const char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > kMaxMetadataText)
        throw TableMetadataError("текст элемента " + std::to_string(tag) + " длиннее " +
                                 std::to_string(kMaxMetadataText) + " знаков");
    return utf8;
}

// For marker items, which mean something by being present; data in one shows a stream that does
// not follow the format.
void Empty(uint8_t tag, std::string_view data) {
    if (!data.empty()) throw TableMetadataError("элемент " + std::to_string(tag) + " должен быть пустым");
}

std::string NoRights(int64_t node) { return "Недостаточно прав для операции над узлом " + Id(node); }

}  // namespace

bool IsTableMetadata(std::string_view content) noexcept {
    // Byte 0 is the tag and byte 1 its length in the short header. The size test comes first, so a
    // content of one byte or none gives false without a read past its end.
    return content.size() >= 2 && static_cast<uint8_t>(content[0]) == kSignature && content[1] == 0;
}

TableDefinition ReadTableMetadata(std::string_view content, int64_t node) {
    if (!IsTableMetadata(content)) throw TableMetadataError("нет подписи описания (элемент 150)");
    std::vector<ItemViews::Item> items;
    try {
        // All items are gathered before any is interpreted: markers 16 and 20 need a look at the
        // item after them, and a truncated stream is found before the rules are applied.
        for (const ItemViews::Item& item : ItemViews(content)) items.push_back(item);
    } catch (const MalformedBody&) {
        throw TableMetadataError("поток описания обрезан");
    }
    TableDescription t;
    t.node = node;
    // -1 stands for "not given yet". NodeRef never returns a negative id, so no reference in the
    // content can be mistaken for it.
    t.database = -1;
    std::set<int32_t> ids;
    // The agreement tables' layout marks its header with 34: its 26 is "not null" and its fields
    // come in ascending id order (in the wizard's layout 26 makes a key field).
    bool agreementLayout = false;
    // The field that items currently describe, null until the first item 10. It points into
    // t.fields, so it must be set again after each growth of the vector.
    FieldDescription* field = nullptr;
    // False from a field's item 10 until its item 12. It starts true because no field is open yet.
    bool typed = true;
    auto inField = [&](uint8_t tag) -> FieldDescription& {
        if (!field) throw TableMetadataError("элемент " + std::to_string(tag) + " стоит вне описания поля");
        return *field;
    };
    // The node ref that must follow a marker.
    auto nodeRefAfter = [&](size_t& i, const char* what) {
        // Takes the loop index by reference and steps it past the 151 it consumes. A 151 that
        // follows no marker falls to the default case and is skipped.
        if (i + 1 >= items.size() || items[i + 1].first != kNodeRef)
            throw TableMetadataError(std::string("за элементом ") + what + " нет ссылки на узел");
        return NodeRef(items[++i].second);
    };
    // Starts at 1 because IsTableMetadata has already matched item 0, the signature.
    for (size_t i = 1; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        switch (tag) {
            case kSignature: throw TableMetadataError("подпись описания повторена");
            case 1: Fixed<int32_t>(tag, data); break;  // the revision: kva counts its own
            case 20:
                Empty(tag, data);
                if (t.database != -1) throw TableMetadataError("база данных указана дважды");
                t.database = nodeRefAfter(i, "20");
                break;
            // The kind comes as one byte here or as a 4-byte number in 27; if both appear, the
            // later one counts. Whether the kind is supported is checked after the loop.
            case 22: {
                const auto kind = Fixed<uint8_t>(tag, data);
                t.kind = kind;
                break;
            }
            case 27: t.kind = Fixed<int32_t>(tag, data); break;
            case 34:
                Empty(tag, data);
                // Item 34 changes how 26, 25 and the order of ids are read, so it must come before
                // the first field; otherwise fields already read would have followed the other
                // layout.
                if (field) throw TableMetadataError("элемент 34 стоит после описания полей");
                agreementLayout = true;
                break;
            case 49: Fixed<int32_t>(tag, data); break;  // the layout's version: nothing for kva to keep
            case 23: t.tableName = Text(tag, data); break;
            case 54: t.title = Text(tag, data); break;
            case 59: t.tag59 = Fixed<int32_t>(tag, data); break;
            case 10: {
                // Opening a new field closes the previous one, which must have its type by now.
                // typed can be false only once a field is open, so field is not null here.
                if (!typed) throw TableMetadataError("у поля " + std::to_string(field->id) + " нет типа");
                const auto id = Fixed<int32_t>(tag, data);
                if (id <= 0) throw TableMetadataError("идентификатор поля " + std::to_string(id) + " не положителен");
                if (!ids.insert(id).second) throw TableMetadataError("поле " + std::to_string(id) + " описано дважды");
                // In the agreement layout ids 1, 3, 2 are refused at 2; in the wizard's layout the
                // same order is accepted. Equal ids were already refused above.
                if (agreementLayout && field && id < field->id)
                    throw TableMetadataError("поле " + std::to_string(id) + " стоит после поля " +
                                             std::to_string(field->id));
                // Tested before the field is added, so exactly kMaxTableFields fields pass and the
                // next one is refused.
                if (t.fields.size() == kMaxTableFields)
                    throw TableMetadataError("больше " + std::to_string(kMaxTableFields) + " полей");
                t.fields.emplace_back();
                // emplace_back may move the vector's elements, which leaves the old pointer
                // dangling; it is replaced before anything uses it again.
                field = &t.fields.back();
                field->id = id;
                typed = false;
                break;
            }
            case 11: inField(tag).code = Text(tag, data); break;
            case 13: inField(tag).caption = Text(tag, data); break;
            case 19: inField(tag).name = Text(tag, data); break;
            case 71: inField(tag).text = Text(tag, data); break;
            case 12: {
                FieldDescription& f = inField(tag);
                f.type = Fixed<int32_t>(tag, data);
                if (f.type < fieldtype::kInteger || f.type > fieldtype::kGeometry)
                    throw TableMetadataError("тип " + std::to_string(f.type) + " поля " + std::to_string(f.id) +
                                             " неизвестен");
                typed = true;
                break;
            }
            case 14: inField(tag).maxLength = Fixed<int32_t>(tag, data); break;
            case 17: inField(tag).displayField = Fixed<int32_t>(tag, data); break;
            case 21: inField(tag).format = Fixed<int32_t>(tag, data); break;
            case 32: inField(tag).size = Fixed<int32_t>(tag, data); break;
            case 39: inField(tag).option = Fixed<int32_t>(tag, data); break;
            case 69: inField(tag).scale = Fixed<int32_t>(tag, data); break;
            case 24:
            case 26:
            case 55: {
                Empty(tag, data);
                FieldDescription& f = inField(tag);
                // Under item 34 the marker 26 means "required", the same as 24. Without it, 24, 26
                // and 55 set required, key and uniqueKey in turn.
                if (tag == 26 && agreementLayout) {
                    f.required = true;
                    break;
                }
                (tag == 24 ? f.required : tag == 26 ? f.key : f.uniqueKey) = true;
                break;
            }
            case 25: {
                // A node type the field may name: the client's picker narrows by it, kva keeps none.
                if (!agreementLayout) break;
                const auto type = Fixed<int32_t>(tag, data);
                // The type must already be known, so item 12 has to come before 25 within the
                // field; a field still without a type has type 0 and is refused too.
                if (inField(tag).type != fieldtype::kNode)
                    throw TableMetadataError("типы узлов заданы полю " + std::to_string(field->id) +
                                             ", которое не ссылается на узел");
                if (type < 0) throw TableMetadataError("тип узла " + std::to_string(type) + " неизвестен");
                break;
            }
            case 16: {
                Empty(tag, data);
                FieldDescription& f = inField(tag);
                // The registry description holds the reference as a double; NodeRef has made sure
                // it is a whole number, so casting it back later loses nothing.
                f.referenceTable = static_cast<double>(nodeRefAfter(i, "16"));
                break;
            }
            default: break;  // another item of the metadata format: not kva's to keep
        }
    }
    // The last field has no following item 10 to check it, so its type is checked here.
    if (!typed) throw TableMetadataError("у поля " + std::to_string(field->id) + " нет типа");
    if (t.database == -1) throw TableMetadataError("не указана база данных (элементы 20 и 151)");
    if (t.fields.empty()) throw TableMetadataError("в описании нет полей");
    // Kind 1, which WriteTableMetadata can write, is refused on reading: no item handled above
    // fills keyCode, which such a table is keyed by.
    if (t.kind != 0 && t.kind != 2) throw TableMetadataError("вид таблицы " + std::to_string(t.kind) + " не поддерживается");
    // Waits until the end because item 11 may stand anywhere among its field's items.
    for (const FieldDescription& f : t.fields) {
        if (f.code.empty()) throw TableMetadataError("у поля " + std::to_string(f.id) + " нет кода (элемент 11)");
    }
    return {std::move(t), agreementLayout};
}

int64_t ApplyTableMetadata(Database& db, TreeStore& tree, DataTables& tables, const Principal& who, int64_t node,
                           std::string_view content, int64_t expectedStamp) {
    const std::optional<NodeRecord> record = tree.Info(who, node);
    // A node that does not exist and one the principal may not see get the same message, so the
    // answer does not tell the two apart.
    if (!record || (record->mask & right::kView) == 0) throw TreeError("Узел " + Id(node) + " не найден");
    if (record->type != nodetype::kTable) throw TreeError("Узел " + Id(node) + " не является таблицей");
    if ((record->mask & right::kChangeContent) != right::kChangeContent) throw TreeError(NoRights(node));
    if (db.Locked([&](sqlite3* h) { return IsAuditTable(h, node); }))
        throw TreeError("Содержимое узла " + Id(node) + " создаёт сервер");
    // Parsed before the transaction is opened, so a malformed definition is refused without one.
    const TableDefinition definition = ReadTableMetadata(content, node);
    const TableDescription& wanted = definition.table;
    const std::optional<NodeRecord> database = tree.Info(who, wanted.database);
    if (!database || (database->mask & right::kView) == 0 || database->type != nodetype::kDatabase)
        throw TableMetadataError("база данных " + Id(wanted.database) + " не найдена");
    if ((database->mask & right::kWriteData) == 0) throw TreeError(NoRights(wanted.database));
    for (const FieldDescription& f : wanted.fields) {
        const auto target = static_cast<int64_t>(f.referenceTable);
        // 0 means no reference. A table may refer to itself, and that must pass without a lookup
        // because a new table is not in the registry yet.
        if (target == 0 || target == node) continue;
        const std::optional<NodeRecord> seen = tree.Info(who, target);
        // The target must be visible to the principal and have a registry entry; a table node
        // whose table was never defined is refused.
        if (!seen || (seen->mask & right::kView) == 0 || !tables.Find(target))
            throw TableMetadataError("поле " + std::to_string(f.id) + " ссылается на таблицу " + Id(target) +
                                     ", которой нет");
    }
    int64_t stamp = 0;
    db.Transacted([&] {
        db.Locked([&](sqlite3* h) {
            Statement stored(h, "SELECT stamp FROM contents WHERE node = ?1");
            stored.Int(1, node);
            // A node without a stored content counts as stamp 0. With expectedStamp 7 and 9
            // stored, the write is refused; reading the stamp inside the transaction ties the
            // check to the write that follows.
            const int64_t was = stored.Step() ? stored.IntColumn(0) : 0;
            if (expectedStamp != 0 && expectedStamp != was)
                throw TreeError("Содержимое узла изменено другим пользователем");
            // The wizard's field ids are the client's names of columns across tables: one id, one
            // table. The agreement tables number their fields from 1 each.
            if (definition.ownFieldIds) return;
            // Reached only for ids shared across tables. The node's own rows are left out of the
            // query, so a table can be uploaded again with the ids it already has.
            Statement taken(h, "SELECT 1 FROM data_fields WHERE id = ?1 AND table_node <> ?2 LIMIT 1");
            for (const FieldDescription& f : wanted.fields) {
                taken.Int(1, f.id);
                taken.Int(2, node);
                if (taken.Step())
                    throw TableMetadataError("идентификатор поля " + std::to_string(f.id) +
                                             " уже занят другой таблицей");
                // A stepped SQLite statement must be reset before new values can be bound, and it
                // is used again for the next field.
                taken.Reset();
            }
        });
        const std::optional<TableDescription> existing = tables.Find(node);
        try {
            if (!existing) {
                tables.Define(wanted);
            } else {
                // Also inside the transaction, so this refusal undoes it like the others.
                if (existing->database != wanted.database)
                    throw TableMetadataError("база данных таблицы " + Id(node) + " не меняется");
                // An existing table only grows. With fields 1 and 2 registered and 2 and 3 in the
                // content, 3 is added, 1 stays, and 2 is checked for its type alone: its
                // registered caption, length and flags are kept.
                for (const FieldDescription& f : wanted.fields) {
                    const FieldDescription* had = existing->Field(f.id);
                    if (!had) {
                        tables.AddField(node, f);
                    } else if (had->type != f.type) {
                        throw TableMetadataError("тип поля " + std::to_string(f.id) + " не меняется");
                    }
                }
            }
        } catch (const std::invalid_argument& e) {
            // Define and AddField report a bad definition as invalid_argument; turned into a
            // TableMetadataError, it is a TreeError, which the request handlers answer as a
            // failure.
            throw TableMetadataError(e.what());
        }
        // The commits into a database's client-made tables are audited from the first one on.
        EnsureAuditTable(db, tree, tables, wanted.database);
        // Stored again whatever changed: a writer learns the new stamp it must name next time.
        tree.SetServerContent(node, WriteTableMetadata(*tables.Find(node)));
        // Read back after the store and within the same transaction, so the caller gets the stamp
        // of its own write and not of a later one.
        db.Locked([&](sqlite3* h) {
            Statement now(h, "SELECT stamp FROM contents WHERE node = ?1");
            now.Int(1, node);
            now.Step();
            stamp = now.IntColumn(0);
        });
    });
    return stamp;
}

namespace {

// Whether the content is a table's metadata for a table node the principal sees.
bool ForTable(RequestContext& r, const Principal& who, int64_t node, std::string_view content) {
    // The signature is tested first, so ordinary contents cost no tree lookup. The null checks let
    // both callers dereference tables and tree once this has returned true.
    if (!IsTableMetadata(content) || !r.Server().tables || !r.Server().tree) return false;
    const std::optional<NodeRecord> record = r.Server().tree->Info(who, node);
    return record && (record->mask & right::kView) != 0 && record->type == nodetype::kTable;
}

// Sends two notices that differ by the empty item 6. Both callers reach it after
// ApplyTableMetadata has returned, so a refused definition is not announced.
void TellOthers(RequestContext& r, int64_t node) {
    const double id = static_cast<double>(node);
    r.PushToOtherSessions(kivnet::tag::kNotification, TagStream().Double(3, id).Take());
    r.PushToOtherSessions(kivnet::tag::kNotification, TagStream().Empty(6).Double(3, id).Take());
}

}  // namespace

bool StoreTableMetadata(RequestContext& r, const Principal& who, int64_t node, int64_t expectedStamp) {
    if (!ForTable(r, who, node, r.Body())) return false;
    // Nothing has been sent yet at this point, so an exception from here leaves the caller free to
    // answer with a failure.
    const int64_t stamp =
        ApplyTableMetadata(r.Server().db, *r.Server().tree, *r.Server().tables, who, node, r.Body(), expectedStamp);
    r.Part({}, 0, TagStream().Double(1, static_cast<double>(node)).Value(3, stamp).Take());
    r.End();
    TellOthers(r, node);
    return true;
}

bool ImportTableMetadata(RequestContext& r, const Principal& who, int64_t node, const std::string& content,
                         const std::function<void()>& import) {
    if (!ForTable(r, who, node, content)) return false;
    // ApplyTableMetadata opens its own Transacted inside this one. The outer one ties import to
    // it: if the definition is refused, the other items written by import are undone as well.
    r.Server().db.Transacted([&] {
        import();
        // Runs after import so that the generated content is the last one stored for the node. The
        // 0 skips the stamp check.
        ApplyTableMetadata(r.Server().db, *r.Server().tree, *r.Server().tables, who, node, content, 0);
    });
    TellOthers(r, node);
    return true;
}

}  // namespace kva
