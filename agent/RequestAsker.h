// Who asks a process-level request: the tree kva serves and the principal of the request's login
// user, without the administrator role when the session gave it up.
#pragma once

#include "agent/TreeStore.h"

namespace kva {

class RequestContext;

// Throws TreeError when kva serves no tree.
TreeStore& RequestTree(RequestContext& request);
Principal RequestPrincipal(RequestContext& request);

}  // namespace kva
