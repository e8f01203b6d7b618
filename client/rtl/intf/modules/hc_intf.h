// Hydraulic calculations. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class IHydraulic;

struct TXYRec {
    double X = 0;
    double Y = 0;
};
using TRealPointsArr = std::vector<TXYRec>;
struct TMixComponent {
    std::string Name;
    double M = 0;
    double C = 0;
    double Pkr = 0;
    double Tkr = 0;
};
using TMixComponentsArr = std::vector<TMixComponent>;
using TDoubleArr = std::vector<double>;
KIV_INTERFACE(IHydraulic, IUnknown, "{CDB64D37-E7CB-41CD-82DA-91FBEAC74E1C}");  // 31

}  // namespace kiv
