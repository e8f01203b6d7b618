/*
 * Fetches a node's content by one synchronous server request when there is no storage, otherwise
 * through the storage, whose reported error is raised before the content is returned.
 */
#include "kiv/kernel/SessionRequests.h"

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {

std::vector<uint8_t> ReadNodeContent(IKivoraSession* session, INodesStorage* storage, double nodeId) {
    constexpr uint32_t kContentRequest = 10;
    if (!storage) return ExecuteSyncRequest(session, kContentRequest, nodeId);
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    ComPtr<IError> error;
    storage->GetContent(nodeId, stamp, content, error.Put(), checksum);
    CheckError(error);
    return content;
}

}  // namespace kiv
