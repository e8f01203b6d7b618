// Stand-in for the built-in module "metabase" until it is built over the node-request executor: its
// component "metabase" answers ITreeManipulator, of which only GetNodeInfo works (request 1 for the
// node's record: id, type, parent and name), straight through a synchronous executor of the
// kernel's session; every other operation raises. The real module serves the whole tree, its
// caches and its windows.
#pragma once

#include "rtl/intf/core_intf.h"

namespace kiv {

// The entry of the built-in module, called like a library's CreateModule: nil in *module when the
// version pair does not fit this runtime library.
void CreateMetatreeModule(IUnknown** module, const TVersionInformation& versionPair) noexcept;

}  // namespace kiv
