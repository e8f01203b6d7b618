// Start-up values of the list of the nodes the user ran last.
#pragma once

#include <functional>

namespace kiv {

struct TLastNodeRec {
    double nodeId = 0;
    double run_time = 0;  // days since 1899-12-30
    bool sessPrev = false;
};

// Compares two records by run time alone: 1 when a ran later than b, -1 when earlier, 0 when at
// the same time. The list sorts with it, earlier first.
using TLastNodeRecComparer = std::function<int(const TLastNodeRec& a, const TLastNodeRec& b)>;
extern const TLastNodeRecComparer LastNodeRecComparer;

}  // namespace kiv
