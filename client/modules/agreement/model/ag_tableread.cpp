/*
 * Builds a search over one table and reads its records one at a time. Conditions and sort fields
 * gather first; Open turns them into a reader, Next steps it, and the getters read the record it
 * stands on. Conditions or sorts given after Open don't reach that reader. Apart from MaxLength,
 * the reading methods use the reader unchecked, so Open must come before them.
 */
#include "modules/agreement/model/ag_tableread.h"

#include <cstdio>

#include "modules/agreement/model/md_agreement.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement {

using kiv::ComPtr;
using kiv::Exception;

TAgreementTableRead::TAgreementTableRead(kiv::IKivoraKernel* kernel, TAgreementSettings* settings, double table)
    : kernel_(kernel), settings_(settings), table_(table) {
    const ComPtr<kiv::IDatamodelFactory> factory = kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel, "datamodel");
    if (factory) factory->CreateFindGenerator(find_);
    // One check covers both a missing factory and a factory that made no generator.
    if (!find_) throw Exception("Компонент \"datamodel\" не найден");
    find_->SetTable(table);
}

void TAgreementTableRead::Condition(int32_t field, kiv::TFindCondition condition, const QVariant& value) {
    find_->AddCondition({{1, field}}, condition, value);
}

// Puts no And before or after its own conditions, so a caller combining it with others joins them
// itself.
void TAgreementTableRead::ValidAt(int32_t kindField, int32_t cTimeField, int32_t dTimeField, double kind,
                                  double moment, bool inForceAtZero) {
    Condition(kindField, kiv::cndEqual, kind);
    find_->And();
    if (inForceAtZero && moment <= 0) {
        Condition(dTimeField, kiv::cndEqual, QVariant());
        return;
    }
    // The outer bracket keeps the Or under the kind condition. The upper bound is strict: a record
    // with CTime 10 and DTime 20 matches at 10 and 19 but not at 20.
    find_->OpenBracket();
    find_->OpenBracket();
    Condition(cTimeField, kiv::cndLessOrEqual, moment);
    find_->And();
    Condition(dTimeField, kiv::cndMore, moment);
    find_->CloseBracket();
    find_->Or();
    find_->OpenBracket();
    Condition(cTimeField, kiv::cndLessOrEqual, moment);
    find_->And();
    Condition(dTimeField, kiv::cndEqual, QVariant());
    find_->CloseBracket();
    find_->CloseBracket();
}

void TAgreementTableRead::Open() {
    std::vector<uint8_t> data;
    find_->GetSearchData(data);
    const ComPtr<kiv::IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr;
    if (!session) throw Exception("Нет сеанса связи с сервером");
    ComPtr<kiv::ISearchConditions> search;
    session->CreateSearchConditions(search.Put());
    session->CreateTableReader(reader_.Put(), 0);
    if (!search || !reader_) throw Exception("Сеанс не дал условий поиска или чтения таблицы");
    ComPtr<kiv::IError> error;
    search->Load(data, error.Put());
    kiv::CheckError(error);
    // Sorts wait in a list because the reader exists only from here; they are applied in call
    // order, before the search opens.
    for (const auto& [field, ascending] : sorts_) reader_->AddSortField(field, ascending);
    reader_->OpenSearch(search.Get(), settings_->Datamodel());
    key_ = reader_->IndexOfField(kKeyField);
}

bool TAgreementTableRead::Next() {
    ComPtr<kiv::IError> error;
    const bool more = reader_->Next(error.Put());
    // Checked before the answer is returned, so a failed read isn't taken for the end of the
    // records.
    kiv::CheckError(error);
    return more;
}

double TAgreementTableRead::RecordId() {
    double id = 0;
    bool isNull = true;
    if (!reader_->GetDouble(key_, id, isNull) || isNull) {
        char text[96];
        std::snprintf(text, sizeof text, "Запись таблицы %.0f без ключа", table_);
        throw Exception(text);
    }
    return id;
}

bool TAgreementTableRead::Number(int32_t field, double& value) {
    bool isNull = true;
    value = 0;
    // Field id 0 stops here before any column lookup, leaving value at 0.
    return field != 0 && reader_->GetDouble(Column(field), value, isNull) && !isNull;
}

bool TAgreementTableRead::Date(int32_t field, double& value) {
    bool isNull = true;
    value = 0;
    return field != 0 && reader_->GetDateTime(Column(field), value, isNull) && !isNull;
}

std::string TAgreementTableRead::Text(int32_t field) {
    std::string text;
    bool isNull = true;
    // Field 0, a failed read and a null all give an empty string.
    if (field == 0 || !reader_->GetString(Column(field), text, isNull) || isNull) return {};
    return text;
}

int32_t TAgreementTableRead::MaxLength(int32_t field) {
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    // Before Open there is no reader, so the answer is 0.
    if (reader_) reader_->GetMetadata(metadata.Put());
    if (!metadata || field == 0) return 0;
    int32_t index = -1;
    metadata->IndexOfFieldID(field, index);
    return index < 0 ? 0 : metadata->GetFieldMaxLength(index);
}

int32_t TAgreementTableRead::Column(int32_t field) {
    const auto known = columns_.find(field);
    if (known != columns_.end()) return known->second;
    // The lookup result is kept whatever it is, so each field id is asked of the reader once.
    return columns_[field] = reader_->IndexOfField(field);
}

}  // namespace agreement
