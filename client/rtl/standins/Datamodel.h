// The "datamodel" component while no module of the installation provides one: search builders,
// the tables of data nodes, and design datamodels that keep the stored form they were loaded from,
// with their first data source bound to a table (client/rtl/standins/README.md). The kernel serves
// it only when no ini file names a module for "datamodel".
#pragma once

#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

// A new stand-in factory. It reaches the session and the other components through kernel at every
// call (the component is made before the login); the kernel is not held.
ComPtr<IDatamodelFactory> CreateStandInDatamodelFactory(IKivoraKernel* kernel);

}  // namespace kiv
