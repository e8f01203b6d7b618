/*
 * Builds the root with its uid written directly, bypassing SetUid and its call into the datamodel.
 */
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"

namespace kivnet {

BaseRootDataSource::BaseRootDataSource(Datamodel& datamodel) : DataSource(datamodel) {
    uid_ = -1;
    params_.changes = 1;
}

}  // namespace kivnet
