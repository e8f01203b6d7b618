// The "table_metadata" component while no module of the installation provides one: tables
// described by the session's rowset metadata, their relations and database read from the table
// node's content, the field-path picker "Выбор полей", and the notice that a table's metadata was
// stored (client/rtl/standins/README.md). The kernel serves it only when no ini file names a
// module for "table_metadata".
#pragma once

#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

// Reaches the session through kernel at every call (the component is made before the login); the
// kernel is not held. The factory also answers IMetadataStorage.
ComPtr<ITableFactory> CreateStandInTableFactory(IKivoraKernel* kernel);

}  // namespace kiv
