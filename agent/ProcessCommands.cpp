/*
 * Finds the command for a request code by walking a small constant table. The handlers run inside
 * a wrapper that turns a thrown TreeError into the failure reply of the request.
 */
#include "agent/ProcessCommands.h"

#include "agent/AccessMask.h"
#include "agent/ClientUpdates.h"
#include "agent/Connection.h"
#include "agent/FolderRenewal.h"
#include "agent/GlobalConstants.h"
#include "agent/NodeSearch.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

// A refusal of the handler is the request's error.
template <void (*Handler)(RequestContext&)>
void Run(RequestContext& r) {
    try {
        Handler(r);
    } catch (const TreeError& e) {
        // MalformedBody is a TreeError too, so a badly formed body is answered here; other
        // exceptions pass on to the caller.
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

constexpr Command kProcessCommands[] = {
    {18, "node by identifier", false, false, Run<FindNodeByIdentifier>},
    {69, "client update", false, false, Run<UpdateClient>},
    {82, "access mask of entries", false, false, Run<AccessMaskRequest>},
    {110, "folder renewal", false, false, Run<RenewFolder>},
};

}  // namespace

const Command* FindProcessCommand(uint32_t code) noexcept {
    for (const Command& c : kProcessCommands) {
        // Points into the static table, so the caller never frees it.
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
