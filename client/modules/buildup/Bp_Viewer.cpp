/*
 * Forwards each request to show the viewer to one replaceable function kept in a function-local
 * static, packing the arguments into a single call record.
 */
#include "modules/buildup/Bp_Viewer.h"

#include "rtl/tools/errors/Bugs.h"

namespace buildup {

namespace {

void RefuseNotBuilt(const TBuildUpViewerCall&) { throw kiv::Exception("The build-up viewer is not built yet"); }

TBuildUpViewerShower& Shower() {
    static TBuildUpViewerShower shower = RefuseNotBuilt;
    return shower;
}

}  // namespace

void ShowBuildUpViewer(kiv::IKivoraKernel* kernel, int32_t formID, IBuildupSourceHost* host, double nodeID,
                       double tableID, double recID, const TDataSourcePath& path) {
    // The record copies the path but holds kernel and host as plain pointers, so it does not own
    // them.
    Shower()(TBuildUpViewerCall{kernel, formID, host, nodeID, tableID, recID, path});
}

void SetBuildUpViewerShower(TBuildUpViewerShower shower) { Shower() = shower ? std::move(shower) : RefuseNotBuilt; }

}  // namespace buildup
