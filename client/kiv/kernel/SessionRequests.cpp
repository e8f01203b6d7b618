#include "kiv/kernel/SessionRequests.h"

#include "rtl/tools/Bugs.h"
#include "rtl/tools/ErrorChecks.h"

namespace kiv {

std::vector<uint8_t> ExecuteSyncRequest(IKivoraSession* session, uint32_t code, double nodeId) {
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("ExecuteSyncRequest: the session gives no executor");
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = nodeId;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, {}, reply, error.Put());
    CheckError(error);
    return reply;
}

}  // namespace kiv
