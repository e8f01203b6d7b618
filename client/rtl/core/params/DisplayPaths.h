// Which field a parameter shows for the value it holds: the paths from the parameter's table to
// the field shown, and the actual point for which data are read.
#pragma once

#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

// The date-time itself, or nil when it lies strictly between 0 and one millisecond (too small to
// be a point in time); 0 and negative values are passed on.
double* GetActualPoint(double& dateTime);

// The metadata of the table through factory; nil without a factory or for a table it lacks.
ComPtr<ITableMetadata> TableMetadataOf(ITableFactory* factory, double tableId);

// A table's field for parameters: the first one marked for them, else its first field; false when
// the table has no fields.
bool GetParameterField(ITableMetadata* metadata, TFieldDescriptor& field);

// The full path from the parameter's table to the field shown: path joined with displayPath (their
// common table once), else path with a row (-1) made its table's first field and a directory field
// followed by its directory's reference field.
TTableFieldPath GetFullDisplayFieldPath(ITableFactory* factory, const TTableFieldPath& path,
                                        const TTableFieldPath& displayPath);
// The path of the field shown for a chosen value: for a row, displayPath or the table's parameter
// field; for a directory field, the full path from the directory on, or its reference field.
TTableFieldPath GetSelectDisplayFieldPath(ITableFactory* factory, const TTableFieldPath& path,
                                          const TTableFieldPath& displayPath);

}  // namespace kiv
