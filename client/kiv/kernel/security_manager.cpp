/*
 * Turns each question into one tagged request and reads the answer item by item. The constructor
 * decides once whether there is an executor, and both methods branch on that before building a
 * request. Execute is their common path to the server.
 */
#include "kiv/kernel/security_manager.h"

#include <cstring>

#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kNodeRequest = 1;
constexpr uint32_t kAccessMaskRequest = 82;
// Request 1's option: the node's own entries.
constexpr int32_t kNodeEntriesOption = 8;
static_assert(sizeof(TAclEntry) == 16, "entries travel as raw 16-byte records");

std::vector<uint8_t> Execute(ISyncExecutor& exec, const TExecutorContext& context, uint32_t code, double node,
                             const std::vector<uint8_t>& params) {
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = node;
    // Set for each request, because one executor serves calls with different contexts.
    exec.SetContext(&context);
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    exec.ExecuteBytes(header, params, reply, error.Put());
    // Raises before the reply is returned, so the callers parse only successful answers.
    CheckError(error);
    return reply;
}

}  // namespace

TSecurityManager::TSecurityManager(IKivoraKernel* kernel) : TSecurityManager(kernel->GetKivoraSession().Get()) {}

TSecurityManager::TSecurityManager(IKivoraSession* session) {
    // For a null or local session exec stays empty, which is what the methods test.
    if (session && session->GetSessionType() != SessionType_Local) session->CreateSyncExecutor(exec.Put());
}

void TSecurityManager::GetAclEntries(const TExecutorContext& context, double node_id, TAclEntryDynArray& entries) {
    entries.clear();
    if (!exec) return;
    TMemoryTaggedWriter params;
    params.PutInt(22, kNodeEntriesOption);
    const std::vector<uint8_t> reply = Execute(*exec, context, kNodeRequest, node_id, params.ToByteArray());
    TMemoryTaggedReader r(reply.data(), reply.size());
    while (TBinTag tag = r.NextTag()) {
        // Either tag carries the list; a later match replaces the earlier one.
        if (tag != 5 && tag != 17) continue;
        const std::vector<uint8_t> bytes = r.GetBytes();
        // Bytes past the last whole record are left over.
        entries.assign(bytes.size() / sizeof(TAclEntry), TAclEntry{});
        // A 40-byte item gives 2 entries and 32 copied bytes. The check avoids a memcpy with null
        // pointers.
        if (!entries.empty()) std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(TAclEntry));
    }
}

void TSecurityManager::GetAccessMask(const TExecutorContext& context, const TAclEntryDynArray& entries,
                                     uint32_t& mask) {
    if (!exec) {
        mask = 0xFFFFFFFFu;
        return;
    }
    TMemoryTaggedWriter params;
    params.PutRaw(1, entries.data(), entries.size() * sizeof(TAclEntry));
    // Node 0, as the entries themselves are the question.
    const std::vector<uint8_t> reply = Execute(*exec, context, kAccessMaskRequest, 0, params.ToByteArray());
    TMemoryTaggedReader r(reply.data(), reply.size());
    while (TBinTag tag = r.NextTag()) {
        if (tag == 2) mask = r.GetUint();
    }
}

}  // namespace kiv
