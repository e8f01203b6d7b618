// The designer the module's property editors tell of their changes, counting them.
#pragma once

#include "../../support/NullDesignerOperations.h"
#include "rtl/intf/design/design_intf.h"

namespace buildup::test {

class CountingDesigner
    : public kivtest::NullDesignerOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ICommonDesigner>> {
public:
    int modified = 0;
    void SetModified() override { ++modified; }
    int32_t GenerateID() override { return 0; }
};

}  // namespace buildup::test
