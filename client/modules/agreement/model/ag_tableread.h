// One read of an agreement table: the search the find generator of the kernel's "datamodel"
// writes over the table, loaded into the session's search conditions and read by a table reader
// of the session in the agreement datamodel. What the server sends is outside input: a missing
// key, a failed read or a missing component is an exception with its text. GUI thread only.
#pragma once

#include <QVariant>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace agreement {

class TAgreementSettings;

class TAgreementTableRead {
public:
    // The key column of a table reader, and the field id a search compares the row's id by.
    static constexpr int32_t kKeyField = -1;

    TAgreementTableRead(kiv::IKivoraKernel* kernel, TAgreementSettings* settings, double table);

    kiv::IFindGenerator& Find() { return *find_; }
    // A condition on a field of the table.
    void Condition(int32_t field, kiv::TFindCondition condition, const QVariant& value);
    // The kind K valid at the moment T: kind = K and CTime <= T and (DTime > T or DTime empty);
    // T <= 0 when asked: kind = K and DTime empty (the records in force).
    void ValidAt(int32_t kindField, int32_t cTimeField, int32_t dTimeField, double kind, double moment,
                 bool inForceAtZero);
    // Asked before Open: the reader orders the records by the field.
    void Sort(int32_t field, bool ascending) { sorts_.emplace_back(field, ascending); }
    void Open();
    // The next record; a reader's failure is raised.
    bool Next();
    // The record's own id, which must be there.
    double RecordId();
    // A number of the record; false when the field is empty or the table has none of that id.
    bool Number(int32_t field, double& value);
    // A date and time of the record; false as for Number.
    bool Date(int32_t field, double& value);
    std::string Text(int32_t field);
    // The maximum length the reader's metadata gives the field; 0 when it gives none.
    int32_t MaxLength(int32_t field);

private:
    // The reader's columns stay for all its records.
    int32_t Column(int32_t field);

    kiv::IKivoraKernel* kernel_;
    TAgreementSettings* settings_;
    double table_;
    kiv::ComPtr<kiv::IFindGenerator> find_;
    kiv::ComPtr<kiv::IDbTableReader> reader_;
    int32_t key_ = -2;
    std::vector<std::pair<int32_t, bool>> sorts_;
    std::unordered_map<int32_t, int32_t> columns_;
};

}  // namespace agreement
