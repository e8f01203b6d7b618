// The library's own array of row ids handed to the host as an IRowIDArray. A cursor's local filter
// takes the visible ids from it when the host hands one of these back.
#pragma once

#include <exception>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/requests/Error.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class RowIDArray final : public adt::InterfacedObject, public kiv::IRowIDArray {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void Add(double id) noexcept override {
        try {
            ids.push_back(id);
        } catch (const std::exception& e) {
            ReportAsyncException(e);
        }
    }

    std::vector<double> ids;
};

}  // namespace kivnet
