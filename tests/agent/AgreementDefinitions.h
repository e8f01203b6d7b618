// Table definitions in the agreement tables' layout, written item by item as the settings
// designer writes them: the header 150, 20 + 151, 27, 34, 23, 49 and a group per field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "TreeClient.h"

namespace kva::test::agreement {

// The demo database, where the agreement tables live.
inline constexpr double kDemoDatabase = 400;

inline std::string It(uint8_t tag, std::string_view data) { return Body({{tag, data}}); }
inline std::string I(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string NodeText(double id) { return std::to_string(static_cast<int64_t>(id)); }

struct FieldSpec {
    int32_t id;
    const char* caption;
    int32_t type;
    bool notNull;
    double reference = 0;  // type 6: the referenced table
    int32_t shown = 0;     // type 6: its shown field (0: none)
    std::vector<int32_t> nodeTypes = {};
};

// One field group as the settings designer writes it: 10, 12, 13, 11, 19, then 14 for a string,
// 26 for not null, 25 per node type, 16 + 151 (+ 17) for a reference.
inline std::string FieldGroup(const FieldSpec& f) {
    std::string s = It(10, I(f.id)) + It(12, I(f.type)) + It(13, Ansi(f.caption)) +
                    It(11, "F" + std::to_string(f.id)) + It(19, Ansi(f.caption));
    if (f.type == 3) s += It(14, I(255));
    if (f.notNull) s += It(26, "");
    for (const int32_t t : f.nodeTypes) s += It(25, I(t));
    if (f.type == 6) {
        s += It(16, "") + It(151, D(f.reference));
        if (f.shown != 0) s += It(17, I(f.shown));
    }
    return s;
}

// The header the settings designer writes before the fields: 150, 20 + 151, 27, 34, 23, 49.
inline std::string Header(double node, double database, int32_t kind = 0) {
    return It(150, "") + It(20, "") + It(151, D(database)) + It(27, I(kind)) + It(34, "") +
           It(23, Ansi("T" + NodeText(node))) + It(49, I(21));
}

inline std::string Definition(double node, const std::vector<FieldSpec>& fields, double database = kDemoDatabase) {
    std::string s = Header(node, database);
    for (const FieldSpec& f : fields) s += FieldGroup(f);
    return s;
}

// The history's fields with the tables they refer to; "Контрагент" (9) and "Операция" (10) are
// nullable, as the engine writes them null for a point's own entries and for subject entries.
inline std::vector<FieldSpec> HistoryFields(double journal, double points, double subjects, double contragents,
                                     double operations) {
    return {{1, "Документ", 6, true, journal, 2},
            {2, "Дата события", 4, true},
            {3, "Пункт маршрута", 6, true, points, 0},
            {4, "Пользователь", 10, false, 0, 0, {3}},
            {5, "Предмет согласования", 6, false, subjects, 0},
            {6, "Комментарий", 3, false},
            {7, "Согласован", 7, false},
            {8, "Итерация", 1, true},
            {9, "Контрагент", 6, false, contragents, 1},
            {10, "Операция", 6, false, operations, 1},
            {11, "Принадлежность документу", 7, false},
            {12, "Актуальность", 7, false}};
}

// A search's condition tree (element 92) in prefix form, of words of four i32 each: 1 and, 2 or
// (each followed by its bracketed operands), 3 open, 4 close, 5 a term {field, operator, parameter}.
inline std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}
enum Op { kEq = 1, kNe, kLt, kLe, kGt, kGe, kLike, kIn, kBetween };
inline std::string T(int32_t field, int32_t op, int32_t param) { return Words({5, field, op, param}); }
inline std::string Group(int32_t kind, std::initializer_list<std::string> operands) {
    std::string s = Words({kind, 0, 0, 0}) + Words({3, 0, 0, 0});
    for (const std::string& o : operands) s += o;
    return s + Words({4, 0, 0, 0});
}
inline std::string AndOf(std::initializer_list<std::string> operands) { return Group(1, operands); }
inline std::string OrOf(std::initializer_list<std::string> operands) { return Group(2, operands); }

// A table node made under parent by who; 0 and why when kva refuses it.
inline double NewTableNode(TreeClient& who, double parent, const char* name, std::string& why) {
    const Outcome o = who.Call(2, 0, It(2, I(12)) + It(3, D(parent)) + It(4, Ansi(name)));
    if (o.kind != Outcome::Data) {
        why = o.error;
        return 0;
    }
    return As<double>(*Item(o.data, 1));
}

// A table node made under parent and defined with the fields; 0 and why when kva refuses either.
inline double DefinedTable(TreeClient& who, double parent, const char* name, const std::vector<FieldSpec>& fields,
                           std::string& why) {
    const double node = NewTableNode(who, parent, name, why);
    if (node == 0) return 0;
    const Outcome o = who.Call(11, node, Definition(node, fields));
    if (o.kind != Outcome::Data) {
        why = std::string(name) + ": " + o.error;
        return 0;
    }
    return node;
}

// The history table and the tables it refers to (stand-ins of one field for the directories),
// made under parent; why is empty when kva took them all.
struct HistorySet {
    double history = 0;
    std::vector<FieldSpec> fields;  // the history's, with their references
    std::string content;            // the history's definition as written
    std::string why;
};
inline HistorySet MakeHistory(TreeClient& who, double parent) {
    HistorySet h;
    auto directory = [&](const char* name) { return DefinedTable(who, parent, name, {{1, "Наименование", 3, true}}, h.why); };
    const double kinds = directory("Виды документов");
    const double journal = DefinedTable(who, parent, "Журнал документов",
                                        {{1, "Вид документа", 6, true, kinds, 1},
                                         {2, "Имя документа", 3, true},
                                         {3, "Текущая итерация", 1, true}},
                                        h.why);
    const double points = DefinedTable(who, parent, "Пункты маршрута", {{1, "Вид документа", 6, true, kinds, 1}}, h.why);
    const double subjects =
        DefinedTable(who, parent, "Предметы согласования", {{1, "Документ", 6, true, journal, 2}}, h.why);
    const double contragents = directory("Контрагенты");
    const double operations = directory("Операции");
    if (!h.why.empty()) return h;
    const double node = NewTableNode(who, parent, "История согласования", h.why);
    if (node == 0) return h;
    h.fields = HistoryFields(journal, points, subjects, contragents, operations);
    h.content = Definition(node, h.fields);
    const Outcome o = who.Call(11, node, h.content);
    if (o.kind != Outcome::Data)
        h.why = "История согласования: " + o.error;
    else
        h.history = node;
    return h;
}

}  // namespace kva::test::agreement
