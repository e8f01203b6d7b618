// The build-up calculation as other modules reach it through the kernel component
// "buildup_factory". Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class IBuildUpFactory;

// A calculator of one build-up node. Row ids are 8-byte floats, moments and durations days since
// 30.12.1899. Failures are the result (S_OK or an error code); nothing throws.
class IBuildUpFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F910E67D-3353-4A37-80B5-CF73CF513E11}");
    // 1. Loads the settings of the node; must come first.
    virtual HRESULT SetBuildUpID(IKivoraKernel* AKernel, double ABuildUpNodeID) noexcept = 0;
    // 2. The insertion date of the record; BoolResult false when it has none.
    virtual HRESULT GetIntrDate(double ABaseID, double ARecID, double& IntrDate, bool& BoolResult) noexcept = 0;
    // 3. The time in work of the record over the period.
    virtual HRESULT CalcPeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID,
                                    double& PeriodBuildUp) noexcept = 0;
    // 4. The time in work since the last repair of that kind up to the end date.
    virtual HRESULT CalcLastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID,
                                        double& LastRepairBuildUp) noexcept = 0;
    // 5, 6. The end of the last repair.
    virtual HRESULT SetDatePostRepair(double ADate) noexcept = 0;
    virtual HRESULT GetDatePostRepair(double& ADate) noexcept = 0;

protected:
    ~IBuildUpFactory() = default;
};

}  // namespace kiv
