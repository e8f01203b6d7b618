// The metabase module's node service for the component tests: node records and command lists by
// node id, an unknown node failing.
#pragma once

#include <map>

#include "../../TreeFrameDoubles.h"

namespace kiv::test {

class TNodes : public TManipulator {
public:
    TNodes() : TManipulator(nullptr, nullptr) {}
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        const auto found = nodes.find(id);
        if (found == nodes.end()) return false;
        info = found->second;
        return true;
    }
    TKivNodeActionArray GetNodeActions(double id) override { return actions[id]; }
    std::map<double, TKivNodeInfo> nodes;
    std::map<double, TKivNodeActionArray> actions;
};

}  // namespace kiv::test
