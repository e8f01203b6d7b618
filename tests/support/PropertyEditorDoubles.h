// What the tests of property editors share: a designer that counts SetModified (the window an
// editor's change marks modified), and the texts of an editor's pick-list rows.
#pragma once

#include <string>
#include <vector>

#include "NullDesignerOperations.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivtest {

class CountingDesigner : public NullDesignerOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ICommonDesigner>> {
public:
    int modified = 0;
    void SetModified() override { ++modified; }
    int32_t GenerateID() override { return 0; }
};

inline std::vector<std::string> PickListTexts(kiv::IPropertyPicklist& list) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < list.GetPickListCount(); ++i) {
        kiv::TPickListRow row;
        list.GetPickListRow(i, row);
        rows.push_back(row.text);
    }
    return rows;
}

}  // namespace kivtest
