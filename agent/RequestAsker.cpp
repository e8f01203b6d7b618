/*
 * Gives process-level handlers the tree and the rights they act with, or a TreeError when there is
 * no tree.
 */
#include "agent/RequestAsker.h"

#include <cstdint>

#include "agent/Connection.h"

namespace kva {

namespace {
constexpr double kAdministratorRole = 1;
}

TreeStore& RequestTree(RequestContext& request) {
    TreeStore* tree = request.Server().tree;
    if (!tree) throw TreeError("Дерево метаданных недоступно");
    return *tree;
}

Principal RequestPrincipal(RequestContext& request) {
    Principal who = RequestTree(request).Who(static_cast<int64_t>(request.LoginId()));
    // Looked up by session, not by user, and cleared in this copy alone.
    if (request.Server().facts.Revoked(request.SessionId(), kAdministratorRole)) who.admin = false;
    return who;
}

}  // namespace kva
