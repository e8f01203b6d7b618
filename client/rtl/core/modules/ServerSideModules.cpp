/*
 * Finds a server-side module's memory limit by fetching the node's content from the session's
 * storage and scanning its tags. The result 0 stands alike for no limit item, a limit of 0 and a
 * failed step.
 */
#include "rtl/core/modules/ServerSideModules.h"

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {
constexpr TBinTag kMemoryLimitTag = 13;
}  // namespace

int32_t GetServerSideModuleMemoryLimitFromContent(const std::vector<uint8_t>& content) {
    if (content.empty()) return 0;
    TMemoryTaggedReader reader(content.data(), content.size());
    // NextTag gives 0 at the end, which stops the loop. Items of other tags are left unread, and
    // the first limit item wins over later ones.
    while (TBinTag tag = reader.NextTag())
        if (tag == kMemoryLimitTag) return reader.GetInt();
    return 0;
}

int32_t GetServerSideModuleMemoryLimitFromNode(double nodeId, int32_t nodeType) {
    if (nodeType != NODE_SERVERSIDE_SCRIPT && nodeType != NODE_SERVERSIDE_TABLE) return 0;
    if (!QuorvelKernel) return 0;
    ComPtr<IKivoraSession> session = QuorvelKernel->GetKivoraSession();
    if (!session) return 0;
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    if (!storage) return 0;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> content;
    ComPtr<IError> error;
    if (!storage->GetContent(nodeId, stamp, content, error.Put(), checksum) || error) return 0;
    return GetServerSideModuleMemoryLimitFromContent(content);
}

}  // namespace kiv
