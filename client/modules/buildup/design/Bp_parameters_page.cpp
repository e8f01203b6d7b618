#include "modules/buildup/design/Bp_parameters_page.h"

#include <initializer_list>
#include <iterator>

#include "rtl/intf/kernel/core_types.h"

namespace buildup {

namespace {

// The field types of a date and of a link field.
constexpr int32_t kDateFieldType = 4;
constexpr int32_t kLinkFieldType = 6;

// The inspector's captions of the states, by their key in the state's enumeration.
struct TWorkStateCaption {
    const char* key;
    const char* caption;
};
constexpr TWorkStateCaption kWorkStateCaptions[] = {
    {"wsUnknown", "отсутствует"},
    {"wsWork", "в работе"},
    {"wsRepair", "в ремонте"},
    {"wsReserv", "в резерве"},
    {"wsOutOfReserv", "не используется(вне резерва)"},
    {"wsFault", "не используется(в аварийном останове)"},
    {"wsNotInterrupted", "непрерывающее"},
    {"wsDemounting", "демонтаж"},
    {"wsOutOfRepair", "простой вне ремонта"},
};
static_assert(std::size(kWorkStateCaptions) == wsOutOfRepair + 1);

void Translate(kiv::TTranslationArray& out, std::initializer_list<kiv::TTranslationItem> items) {
    out.insert(out.end(), items.begin(), items.end());
}

void HideAmong(const std::string& propName, std::initializer_list<const char*> hidden, kiv::TPropOptions& options) {
    for (const char* name : hidden)
        if (propName == name) options.flags |= kPropHidden;
}

}  // namespace

std::string WorkStateInspectorCaption(TWorkState state) {
    return state < std::size(kWorkStateCaptions) ? kWorkStateCaptions[state].caption : "";
}

// ---------------------------------------------------------------------------------------------

TDesignBuildupTableMap::TDesignBuildupTableMap(TBpFieldMap* aMap, QObject* owner) : TImplements(owner), map(aMap) {
    KIV_ASSERT(map && map->table_id);
}

kiv::TDesignMetatreeNodeID TDesignBuildupTableMap::NodeID() const { return {*map->table_id}; }

void TDesignBuildupTableMap::SetNodeID(kiv::TDesignMetatreeNodeID value) {
    if (value.value != *map->table_id) map->Clear();
    *map->table_id = value.value;
}

void TDesignBuildupTableMap::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildupTableMap::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"NodeID", "Узел"}, {"FieldMap", "Сопоставление полей"}});
}

void TDesignBuildupTableMap::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "NodeID" && *map->table_id == 0) options.flags |= kPropHighlighted;
}

// ---------------------------------------------------------------------------------------------

TDesignRepairSetup::TDesignRepairSetup(TBpParameters* aParams, QObject* owner) : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TDesignRepairSetup::Replace(TBpTableFieldPath& target, const TBpTableFieldPath* value) {
    if (value == &target) return;
    target.path = value ? value->path : kiv::TTableFieldPath{};
}

void TDesignRepairSetup::GetFieldTypeFilter(const std::string& propName, std::vector<int32_t>& fieldTypes) {
    if (propName == "BeginRepairField" || propName == "EndRepairField") fieldTypes = {kDateFieldType, kLinkFieldType};
}

void TDesignRepairSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignRepairSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Table", "Таблица связи"},
                             {"DataLink", "Связь с включениями/отключениями"},
                             {"Field", "Поле вид ремонта"},
                             {"ItemField", "Поле элемент расчета"},
                             {"RepairReplacementWorkState", "Состояние вне ремонта"}});
    for (const TWorkStateCaption& state : kWorkStateCaptions) translations.push_back({state.key, state.caption});
    Translate(translations, {{"BeginRepairField", "Поле дата начала ремонта"},
                             {"EndRepairField", "Поле дата конца ремонта"},
                             {"RepairSpan", "Перекрытие ремонтов"}});
}

void TDesignRepairSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"ParentTableID", "TableID", "BpParams"}, options);
}

// ---------------------------------------------------------------------------------------------

TDesignBuildUpSourceSetup::TDesignBuildUpSourceSetup(TBpParameters* aParams, QObject* owner)
    : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TDesignBuildUpSourceSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildUpSourceSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"DateSourceTable", "Даты"},
                             {"SourceTable", "Данные"},
                             {"RepairSourceTable", "Расшифровка по видам ремонта"},
                             {"StopCauseSourceTable", "Расшифровка по причинам останова"}});
}

// ---------------------------------------------------------------------------------------------

TDesignBuildUpEventDetailingSetup::TDesignBuildUpEventDetailingSetup(TBpParameters* aParams, QObject* owner)
    : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TDesignBuildUpEventDetailingSetup::GetFieldTypeFilter(const std::string&, std::vector<int32_t>& fieldTypes) {
    fieldTypes = {kLinkFieldType};
}

void TDesignBuildUpEventDetailingSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildUpEventDetailingSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Table", "Таблица"},
                             {"ItemField", "Поле элемент расчета"},
                             {"EventField", "Поле вид события"},
                             {"DataLink", "Связь с включениями/отключениями"}});
}

void TDesignBuildUpEventDetailingSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"TableID", "ParentTableID"}, options);
}

// ---------------------------------------------------------------------------------------------

TBpFieldPathSetup::TBpFieldPathSetup(TBpParameters* aParams, QObject* owner)
    : TInspectableObject(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TBpFieldPathSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"InsertionDate", "Дата ввода"},
                             {"CalcCoeff", "Коэффициент расчета"},
                             {"LastRepair", "Даты последних ремонтов"},
                             {"InheritedBan", "Не учитывать вышестоящие события"}});
}

void TBpFieldPathSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"Name", "Tag"}, options);
}

}  // namespace buildup
