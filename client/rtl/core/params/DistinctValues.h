// The values a parameter's association offers for a set of key rows, read straight from the
// server: the request prepared for a caller that sends it itself, its answer read back, and both
// in one call. Every result holds one display value per key row: with one key row the value
// itself, with several an array in the order of the key rows, unassigned where the server gave
// nothing for a row.
//
// The server tells which key row a value belongs to by the value list's total, which it repeats
// before every record of a key-row read (the key rows are the conditions of operation 0 on the
// key table's row id).
#pragma once

#include <QVariant>
#include <cstdint>
#include <vector>

#include "rtl/core/params/param_list.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The condition operation that names the key rows of a distinct-values read.
inline constexpr int32_t kKeyRowOperation = 0;

struct TParamDistinctValues {
    TParamDescriptor* param = nullptr;  // the parameter, for the caller
    std::vector<double> KeyRowID;
    ComPtr<ITableMetadata> metadata;  // of the association's last table
    TFieldDescriptor descriptor;      // the field read
    TTableFieldPath lockAssociation;  // the association as used for the request
    ComPtr<IMultiLookupFieldKindInfo> multiLookupFieldKindInfo;
    ComPtr<ITableRowLookup> multiTableRowLookup;
    double dbId = 0;
    // The packed request; the caller puts the answer's bytes here before reading.
    std::vector<uint8_t> data;
};

// Prepares the request for values.KeyRowID over association (its last table's metadata through
// factory; with filterData, the caller's filter block, the read is of the rows of the last field's
// directory). False for an empty association or a field the table lacks; packing errors raise.
bool FillParamsForGetDistinctValues(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect,
                                    TParamDistinctValues& values, double* actualPoint,
                                    const TTableFieldPath& association, const std::vector<uint8_t>& filterData);

// Reads the answer in values.data; an unreadable answer raises.
QVariant GetDistinctParamsValues(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect,
                                 TParamDistinctValues& values);

// The first column of the list's current record: Null for a null field, a directory reference as
// its row id, unassigned for a type it cannot hold.
QVariant FirstValueOfRecord(IValueList* list);

// Prepares, runs and reads in one call: unassigned for an empty association, Null for a field the
// table lacks; errors of the server raise.
QVariant GetPrimeKeyValue(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect, double* actualPoint,
                          const TTableFieldPath& association, const std::vector<uint8_t>& filterData,
                          const std::vector<double>& keyRowIds);

}  // namespace kiv
