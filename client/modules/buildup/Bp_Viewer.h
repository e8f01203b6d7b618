// The entry to the result viewer "Наработка" of one equipment record, as the node command 2052 and
// the form component's action call it. The viewer window comes with its own code; until then the
// entry hands every call to a replaceable shower, whose default refuses with a text that says so
// (the command's caller shows it), so that no command ends in silence.
#pragma once

#include <functional>

#include "modules/buildup/Bp_Types.h"
#include "rtl/intf/kernel/core_intf.h"

namespace buildup {

// What the viewer is asked to show: the record recID of table tableID calculated by the settings
// of node nodeID, with the form formID of the node, the host record's values read through host
// (none from the tree) and the data-source path to the record's ancestors.
struct TBuildUpViewerCall {
    kiv::IKivoraKernel* Kernel = nullptr;
    int32_t FormID = 0;
    IBuildupSourceHost* Host = nullptr;
    double NodeID = 0;
    double TableID = 0;
    double RecID = 0;
    TDataSourcePath Path;
};

void ShowBuildUpViewer(kiv::IKivoraKernel* kernel, int32_t formID, IBuildupSourceHost* host, double nodeID,
                       double tableID, double recID, const TDataSourcePath& path);

// Who shows the viewer; an empty shower puts the default back. GUI thread only.
using TBuildUpViewerShower = std::function<void(const TBuildUpViewerCall& call)>;
void SetBuildUpViewerShower(TBuildUpViewerShower shower);

}  // namespace buildup
