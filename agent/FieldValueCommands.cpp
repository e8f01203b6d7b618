/*
 * Answers a client's request for automatic field values: record ids, sequence numbers, the current
 * time or the user's id. ReadItems turns the body into pairs of kind and field, and FieldValues
 * answers them in order into one reply. The first item it can't serve adds a refusal text and ends
 * the loop, so the answers before it still reach the client.
 */
#include "agent/FieldValueCommands.h"

#include <optional>
#include <string>
#include <vector>

#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

struct Item {
    int32_t kind = 0;
    std::optional<int32_t> field;
};

// The items in order: each 1 starts an item, its 2 names the field; 3 is the field's text, which
// no kind of kva's reads.
std::vector<Item> ReadItems(const RequestBody& body) {
    std::vector<Item> items;
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 1) {
            items.push_back({RequestBody::Fixed<int32_t>(data), std::nullopt});
        } else if (tag == 2) {
            // A 2 must follow a 1 that has no field yet; a second 2 for the same item is
            // malformed.
            if (items.empty() || items.back().field) throw MalformedBody();
            items.back().field = RequestBody::Fixed<int32_t>(data);
        }
    }
    for (const Item& item : items)
        if (!item.field) throw MalformedBody();
    return items;
}

const FieldDescription* FindField(const TableDescription& table, int32_t id) {
    for (const FieldDescription& f : table.fields)
        if (f.id == id) return &f;
    return nullptr;
}

bool IsNumber(int32_t type) { return type == fieldtype::kInteger || type == fieldtype::kNumber; }
// kBigNumber counts as text here, so its sequence value travels as decimal digits. A double holds
// every whole number exactly only up to 2^53.
bool IsText(int32_t type) {
    return type == fieldtype::kText || type == fieldtype::kBigNumber || type == fieldtype::kWideText;
}

}  // namespace

void FieldValues(RequestContext& r) {
    const TableDescription table = ChangeableTable(r, r.Header().nodeId);
    // The whole body is parsed before the loop, so a malformed one throws before any id or
    // sequence value is taken.
    const std::vector<Item> items = ReadItems(RequestBody(r.Body()));
    TagStream out;
    auto refuse = [&](const std::string& text) { out.Bytes(51, kivnet::CompactTextFromUtf8(text)); };
    for (const Item& item : items) {
        const int32_t fieldId = *item.field;
        if (fieldId == -1) {
            // Field -1 stands for the record's own id. It is given only if the table has a nonzero
            // tag59 and the item's kind equals it.
            if (table.tag59 == 0 || item.kind != table.tag59) {
                refuse("Таблица " + std::to_string(table.node) + " не выдаёт идентификаторы записей вида " +
                       std::to_string(item.kind));
                break;
            }
            // A block of one id of kva's own: it never overlaps the blocks clients take (118).
            const double id = r.Server().db.NextIdBlock(1, r.SessionId()) + 1;
            out.Int(2, -1).Double(50, id);
            continue;
        }
        const FieldDescription* field = FindField(table, fieldId);
        if (!field) {
            refuse("Поле " + std::to_string(fieldId) + " не найдено в таблице " + std::to_string(table.node));
            break;
        }
        if (item.kind == autovalue::kSequence && (IsNumber(field->type) || IsText(field->type))) {
            const int64_t next = r.Server().tables->NextSequenceValue(table.node, fieldId);
            out.Int(2, fieldId);
            // The same value has two forms: 42 is the double 42 under tag 50 for a number field
            // and the text "42" under 53 for a text field.
            if (IsNumber(field->type)) {
                out.Double(50, static_cast<double>(next));
            } else {
                out.Bytes(53, std::to_string(next));
            }
        } else if (item.kind == autovalue::kNow && field->type == fieldtype::kDateTime) {
            out.Int(2, fieldId).Double(50, NowDays());
        } else if (item.kind == autovalue::kUser && (field->type == fieldtype::kNode || IsNumber(field->type))) {
            out.Int(2, fieldId).Double(50, r.UserId());
        } else {
            // Also reached by a known kind on a field whose type doesn't suit it, such as kNow on
            // a text field.
            refuse("Неизвестный вид автоматического значения " + std::to_string(item.kind) + " поля " +
                   std::to_string(fieldId));
            break;
        }
    }
    r.Part(out.Take());
    r.End();
}

}  // namespace kva
