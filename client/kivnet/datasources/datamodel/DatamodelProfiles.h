// What datamodels tell the host's diagnostic views about themselves: the profile of one datamodel,
// the profiles of every live datamodel and of the last hundred destroyed ones with their sources,
// each with the figures of the requests the request inspector still holds for it, and the texts of
// the datamodels' state and identity.
//
// Used on the host's thread, like the datamodels; the history is not locked. The inspector is read
// under its lock, once per call.
#pragma once

#include <cstdint>

#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Datamodel;

class DatamodelProfiles {
public:
    static constexpr int32_t kHistorySlots = 100;

    // Nothing for nil; the counters from the inspector, closed false, the times left as they are.
    static void GetProfile(Datamodel& datamodel, kiv::TDMProfDatamodel* profile);
    // The live datamodels in creation order, then the history's slots in storage order; at most
    // count records; answers how many were filled.
    static int32_t EnumProfiles(kiv::TDMProfDatamodel* items, int32_t count);
    // The sources of the live datamodel of that id, else of its first history slot; 0 when none.
    static int32_t EnumDatasourceProfiles(int32_t datamodelId, kiv::TDMProfDatasource* items, int32_t count);
    static void ClearProfileHistory();
    // The destroyed datamodel into the next slot of the ring.
    static void RecordProfile(Datamodel& datamodel, double shutdownTime);

    // "Datamodel(id:…,owner_node_id:…,description:…)\r\n", the static sources, then the root with
    // its dependants.
    static void AppendDebugText(Datamodel& datamodel, adt::StringBuilder& text);
    // Every live datamodel's debug text, in creation order.
    static void AppendAllDebugText(adt::StringBuilder& text);
    // The description, " id ", the id, " форма ", the owner node.
    static void AppendIdentity(Datamodel& datamodel, adt::StringBuilder& text);
};

}  // namespace kivnet
