/*
 * Looks a node up by walking the tree as the asking principal until the first folded identifier
 * matches, and answers with its id as a double, 0 for none.
 */
#include "agent/NodeSearch.h"

#include <set>
#include <string>

#include "agent/Connection.h"
#include "agent/NamePattern.h"
#include "agent/RequestAsker.h"
#include "agent/RequestBody.h"

namespace kva {
namespace {
constexpr size_t kMaxIdentifier = 4096;
}

int64_t NodeByIdentifier(TreeStore& tree, const Principal& who, std::string_view identifier) {
    if (identifier.empty()) return 0;
    const std::string wanted = FoldedName(identifier);
    // A node in the trash is deleted for a batch run: its whole subtree is passed over.
    std::set<int64_t> trashed{node::kTrash};
    int64_t found = 0;
    tree.Walk(who, node::kRoot, kWalkIdentifiers, [&](const NodeRecord& n) {
        // Relies on parents coming before children: a node A in the trash enters the set through
        // its parent, and its child B then enters through A.
        if (trashed.count(n.parent) != 0) {
            trashed.insert(n.id);
            return true;
        }
        // Folding keeps the length, so the cheap size test can go first and spare most nodes the
        // folding.
        if (n.id == node::kTrash || n.identifier.size() != wanted.size() || FoldedName(n.identifier) != wanted)
            return true;
        found = n.id;
        return false;
    });
    return found;
}

void FindNodeByIdentifier(RequestContext& request) {
    const RequestBody body(request.Body());
    const std::string* identifier = body.Find(13);
    // A missing identifier is a malformed body, while an empty one is answered with 0.
    if (!identifier) throw MalformedBody();
    if (identifier->size() > kMaxIdentifier) throw TreeError("Слишком длинный текст в параметрах запроса");
    const double id =
        static_cast<double>(NodeByIdentifier(RequestTree(request), RequestPrincipal(request), *identifier));
    request.Part(kivnet::EncodeItems({{1, RawBytes(id)}}));
    request.End();
}

}  // namespace kva
