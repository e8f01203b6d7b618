// Arbitrary bytes read as a reply of server-module statements and as one record's context stream,
// then every derived value of what was read: no crash, no sanitizer report, no error but the
// tagged reader's; a read that fails keeps the list read before; every record kept holds at most
// the bounded number of contexts and texts of bounded length.
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "rtl/inspect/rq_inspector_types.h"

namespace {

// The same context, a number read as NaN included (NaN is never equal to itself).
bool SameContext(const kiv::TSSChildContext& a, const kiv::TSSChildContext& b) {
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return a.childType == b.childType && a.childId == b.childId && bits(a.nodeId) == bits(b.nodeId) &&
           bits(a.tableId) == bits(b.tableId) && bits(a.chanelId) == bits(b.chanelId) &&
           a.replicaType == b.replicaType && a.script == b.script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    static const std::vector<uint8_t> kOne = [] {
        TMemoryTaggedWriter record;
        record.PutInt64(1, 7);
        TMemoryTaggedWriter reply;
        reply.PutBytes(8, record.ToByteArray());
        return reply.ToByteArray();
    }();
    TSSInpectingList list;
    UpdateSSInspectingsFromContent(kOne, {}, list);
    try {
        TSSRqArgs scope;
        if (size > 0) scope.rqNo = {data[0]};
        UpdateSSInspectingsFromContent({data, size}, scope, list);
    } catch (const TaggedReaderException&) {
        if (list.Count() != 1 || list.GetInspecting(0)->itemNo != 7) abort();
    }
    for (size_t i = 0; i < list.Count(); ++i) {
        const TSSInspecting& s = *list.GetInspecting(i);
        if (s.allContexts.size() > kMaxSSContexts || s.sql.size() > 3 * kMaxSSText) abort();
        if (s.status != (!s.error.empty() ? 2 : s.finished ? 0 : 1)) abort();
        (void)s.GetModuleID();
        (void)s.GetNodeID();
        (void)s.GetComments();
        (void)s.GetFullComment();
        (void)SSChildTypeText(s.child.childType);
        (void)SSContextTypeText(s.root.contextType);
    }
    list.Sort({});
    TSSInspecting context;
    try {
        TMemoryTaggedReader reader(data, size);
        context.LoadContext(reader);
        if (context.allContexts.size() > kMaxSSContexts) abort();
        if (!context.allContexts.empty() && !SameContext(context.child, context.allContexts.back())) abort();
        (void)context.GetFullComment();
    } catch (const TaggedReaderException&) {
    }
    return 0;
}
