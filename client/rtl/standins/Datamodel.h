// The "datamodel" component while no module of the installation provides one: it makes empty
// design datamodels that keep the stored form they were loaded from (client/rtl/standins/
// README.md). The kernel serves it only when no ini file names a module for "datamodel".
#pragma once

#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

// A new stand-in factory.
ComPtr<IDatamodelFactory> CreateStandInDatamodelFactory();

}  // namespace kiv
