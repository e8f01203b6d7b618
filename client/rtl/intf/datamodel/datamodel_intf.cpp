/*
 * Reads a data source's description through its optional IDescribable interface; a nil source also
 * gives empty text.
 */
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

std::string GetDatasourceDescription(IDesignDatasource* datasource) {
    ComPtr<IDescribable> describable = ComPtr<IDesignDatasource>(datasource).As<IDescribable>();
    return describable ? describable->GetDescription() : std::string();
}

}  // namespace kiv
