// Access rights for the client's editors: the access-control entries the server holds for a node,
// and the mask a list of entries gives the current user. Both are synchronous requests through
// one executor of the session. An offline session has no server to ask: every mask is full and
// no entries are known (a convenience of the client only: the server decides rights from its
// own entries whatever a client believes).
#pragma once

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TSecurityManager final : public TImplements<TInterfacedObject, ISecurityManager> {
public:
    explicit TSecurityManager(IKivoraKernel* kernel);
    explicit TSecurityManager(IKivoraSession* session);

    // Server errors are raised; a reply without entries gives none.
    void GetAclEntries(const TExecutorContext& context, double node_id, TAclEntryDynArray& entries) override;
    // Server errors are raised; a reply without a mask leaves mask as it was.
    void GetAccessMask(const TExecutorContext& context, const TAclEntryDynArray& entries, uint32_t& mask) override;

private:
    ~TSecurityManager() override = default;

    ComPtr<ISyncExecutor> exec;
};

}  // namespace kiv
