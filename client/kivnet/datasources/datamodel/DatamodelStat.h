// The memory statistics of the datamodels for the session's GetDmStat: how many datamodels, cursors,
// rows caches and rows they hold and an estimate of their memory, from the sizes of our own objects.
//
// Used on the host's thread, like the datamodels.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Datamodel;

class DatamodelStat {
public:
    // One datamodel more; a datamodel with a tree of its own adds its cursor managers, cursors, rows
    // caches and rows as well (a child on its parent's tree adds only itself).
    static void AddMemoryStat(Datamodel& datamodel, kiv::TDmStat& stat);
    // Every live datamodel, in creation order.
    static void AddAll(kiv::TDmStat& stat);
};

}  // namespace kivnet
