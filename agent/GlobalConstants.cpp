#include "agent/GlobalConstants.h"

#include <map>
#include <optional>

#include "agent/Connection.h"
#include "agent/Database.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

enum : int32_t { kInteger = 1, kFraction = 2, kString = 3, kDate = 4, kReference = 6, kBoolean = 7, kNode = 10, kUnicode = 13 };

[[noreturn]] void Malformed(const std::string& why) {
    throw TreeError("Содержимое узла " + std::to_string(kConstantsNode) + " (глобальные константы) повреждено: " + why);
}

// The value item of a row, by how it is held and then by its data type.
void WriteValue(ReplyItems& out, const ProcessConstantValue& v) {
    switch (v.kind) {
        case ConstantKind::Null: out.Bytes(17, {}); return;
        case ConstantKind::Ignored: out.Bytes(26, {}); return;
        case ConstantKind::Function: out.Value(27, static_cast<int32_t>(v.integer)); return;
        case ConstantKind::Value: break;
    }
    switch (v.dataType) {
        case kInteger:
        case kBoolean: out.Value(13, static_cast<int32_t>(v.integer)); return;
        case kDate: out.Value(16, v.number); return;
        case kString:
        case 12: out.Bytes(15, v.text); return;
        case kUnicode: {
            const std::u16string wide = kiv::platform::Utf8ToUtf16(v.text);
            out.Bytes(34, {reinterpret_cast<const char*>(wide.data()), wide.size() * 2});
            return;
        }
        default: out.Value(14, v.number); return;
    }
}

struct DemoConstant {
    int32_t id, type;
    const char* name;
    const char* title;
    ProcessConstantValue value;
    bool userAccess = false;                // 35 = 0: users may change it in their scripts
    std::optional<double> referencedTable;  // 23 (field 1) + 151
    bool stored = true;                     // false: defined without a value
};

std::vector<DemoConstant> DemoConstants(std::optional<double> branches) {
    using K = ConstantKind;
    const auto def = [](int32_t id, int32_t type, const char* name, const char* title, K kind, int64_t i, double d,
                        std::string t) {
        return DemoConstant{
            id,    type,         name, title, ProcessConstantValue{id, type, 0, kind, i, d, std::move(t)},
            false, std::nullopt, true};
    };
    std::vector<DemoConstant> out = {
        def(1, kInteger, "maxRows", "Максимум строк", K::Value, 500, 0, ""),
        def(2, kFraction, "vatRate", "Ставка НДС", K::Value, 0, 0.2, ""),
        def(3, kString, "companyName", "Название организации", K::Value, 0, 0, Ansi("ООО «Норвейн»")),
        def(4, kDate, "periodStart", "Начало периода", K::Value, 0, 46023, ""),
        def(5, kBoolean, "useCache", "Использовать кэш", K::Value, 1, 0, ""),
        def(6, kNode, "currencies", "Справочник валют", K::Value, 0, 301, ""),
        def(7, kUnicode, "greeting", "Приветствие", K::Value, 0, 0, "Добро пожаловать ✓"),
        def(8, kDate, "today", "Сегодня", K::Function, 1, 0, ""),
        def(9, kString, "region", "Регион", K::Ignored, 0, 0, ""),
        def(10, kInteger, "limit", "Лимит", K::Null, 0, 0, ""),
        def(11, kString, "comment", "Комментарий", K::Value, 0, 0, ""),
    };
    out[1].userAccess = true;
    out[5].referencedTable = 301;
    out[10].stored = false;
    // The institution of an agreement: a row of the branches, the first one.
    if (branches) {
        out.push_back(def(12, kReference, "LPU", "ЛПУ", K::Value, 0, 1, ""));
        out.back().referencedTable = *branches;
    }
    return out;
}

}  // namespace

void PrepareConstants(Database& db) {
    db.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS constants (const_id INTEGER NOT NULL, data_type INTEGER NOT NULL, "
             "owner REAL NOT NULL, kind INTEGER NOT NULL, value, PRIMARY KEY (owner, const_id))");
    });
}

void PutConstantValue(Database& db, const ProcessConstantValue& v) {
    db.Locked([&](sqlite3* h) {
        Statement s(h,
                    "INSERT OR REPLACE INTO constants (const_id, data_type, owner, kind, value) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)");
        s.Int(1, v.id);
        s.Int(2, v.dataType);
        s.Real(3, v.owner);
        s.Int(4, static_cast<int32_t>(v.kind));
        if (v.kind == ConstantKind::Function || v.dataType == kInteger || v.dataType == kBoolean)
            s.Int(5, v.integer);
        else if (v.dataType == kString || v.dataType == kUnicode || v.dataType == 12)
            s.Blob(5, v.text);
        else
            s.Real(5, v.number);
        s.Step();
    });
}

std::vector<int32_t> DefinedConstants(const std::string& content) {
    std::vector<std::pair<uint8_t, std::string>> items;
    try {
        items = RequestBody(content).Items();
    } catch (const MalformedBody&) {
        Malformed("не список элементов");
    }
    std::vector<int32_t> ids;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint8_t tag = items[i].first;
        const std::string& data = items[i].second;
        // Each of these opens a pair whose second item holds the value.
        const auto pairedWith = [&](uint8_t second, size_t width) {
            if (i + 1 >= items.size() || items[i + 1].first != second ||
                (width != 0 && items[i + 1].second.size() != width)) {
                Malformed("за элементом " + std::to_string(tag) + " нет элемента " + std::to_string(second));
            }
            ++i;
        };
        if (tag == 10) {
            if (data.size() != 8) Malformed("элемент 10 не из 8 байт");
            if (ids.size() == kMaxConstants)
                throw TreeError("Слишком много глобальных констант (больше " + std::to_string(kMaxConstants) + ")");
            int32_t id;
            std::memcpy(&id, data.data(), 4);
            ids.push_back(id);
            continue;
        }
        const bool known = tag == 11 || tag == 12 || tag == 30 || tag == 23 || tag == 29 || tag == 24 || tag == 25 ||
                           tag == 32 || tag == 35;
        if (!known) continue;
        if (ids.empty()) Malformed("элемент " + std::to_string(tag) + " до первой константы");
        if (tag == 23 || tag == 24) pairedWith(151, 8);
        if (tag == 32) pairedWith(202, 0);
    }
    return ids;
}

std::string ConstantValuesReply(Database& db, const std::vector<int32_t>& defined, double owner) {
    std::map<int32_t, ProcessConstantValue> rows;
    db.Locked([&](sqlite3* h) {
        Statement s(h, "SELECT const_id, data_type, kind, value FROM constants WHERE owner = ?1");
        s.Real(1, owner);
        while (s.Step()) {
            ProcessConstantValue v;
            v.id = static_cast<int32_t>(s.IntColumn(0));
            v.dataType = static_cast<int32_t>(s.IntColumn(1));
            v.owner = owner;
            v.kind = static_cast<ConstantKind>(s.IntColumn(2));
            v.integer = s.IntColumn(3);
            v.number = s.RealColumn(3);
            v.text = s.Column(3);
            rows.emplace(v.id, std::move(v));
        }
    });
    ReplyItems out;
    for (int32_t id : defined) {
        out.Value(19, id);
        if (auto row = rows.find(id); row != rows.end()) WriteValue(out, row->second);
    }
    return out.Take();
}

void AddDemoConstants(Database& db, TreeStore& tree, std::optional<double> branches) {
    PrepareConstants(db);
    ReplyItems content;
    for (const DemoConstant& c : DemoConstants(branches)) {
        const int32_t head[2] = {c.id, c.type};
        content.Bytes(10, {reinterpret_cast<const char*>(head), sizeof head});
        content.Bytes(11, c.name).Bytes(12, kivnet::CompactTextFromUtf8(c.title));
        if (c.referencedTable) content.Value(23, int32_t{1}).Value(151, *c.referencedTable);
        if (c.userAccess) content.Value(35, int32_t{0});
        // How two of them show: the first by field 1 of the currencies, the second in format 3.
        if (c.id == 1) {
            ReplyItems shown;
            shown.Value(5, 301.0).Value(17, int32_t{1});
            content.Bytes(33, "").Bytes(202, shown.Take());
        } else if (c.id == 2) {
            content.Value(36, int32_t{3});
        }
        if (c.stored) PutConstantValue(db, c.value);
    }
    // The maximum of rows has a value of its own for the orders' table, as its owner.
    ProcessConstantValue ordersRows = DemoConstants(std::nullopt).front().value;
    ordersRows.owner = 101;
    ordersRows.integer = 100;
    PutConstantValue(db, ordersRows);
    tree.SetServerContent(kConstantsNode, content.Take());
}

void GlobalConstantValues(RequestContext& request) {
    TreeStore* tree = request.Server().tree;
    const std::vector<int32_t> defined =
        tree ? DefinedConstants(tree->ServerContent(kConstantsNode)) : std::vector<int32_t>{};
    const std::string reply = ConstantValuesReply(request.Server().db, defined, request.Header().nodeId);
    if (!reply.empty()) request.Part(reply);
    request.End();
}

}  // namespace kva
