#include "rtl/inspect/rq_commands.h"

#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

bool IsFullAccess(IKivoraKernel* kernel) {
    if (!kernel) kernel = QuorvelKernel.Get();
    return kernel && kernel->GetUserUiSettings().adminRole;
}

TRequestCommandStates RequestCommandStates(const TInspecting* r, bool hasKernel, uint32_t serverVersion,
                                           bool fullAccess, bool serverData) {
    TRequestCommandStates s;
    if (!r) return s;
    const int32_t code = r->data.id;
    const bool params = (r->data.flags & rqflag::kParams) != 0;
    s.params = params;
    if (code == rqcode::kStoredProc)
        s.sqlConsole = hasKernel && serverVersion >= kStoredProcTextVersion && fullAccess;
    else if (code == rqcode::kRecords || code == rqcode::kQuery)
        s.sqlConsole = params && fullAccess;
    s.serverRequests = serverData && fullAccess;
    s.run = (s.sqlConsole || code == rqcode::kStoredProc || code == rqcode::kCalculated) && fullAccess;
    return s;
}

std::optional<TSqlTextRequest> SqlTextRequest(const TInspecting& r, double node) {
    TSqlTextRequest q;
    q.header.SessionID = -1;
    switch (r.data.id) {
        case rqcode::kStoredProc: {
            q.header.RequestID = rqcode::kStoredProc;
            TMemoryTaggedWriter w;
            TMemoryTaggedReader items(r.params.data(), r.params.size());
            for (TBinTag tag = items.NextTag(); tag != 0; tag = items.NextTag()) w.PutBytes(tag, items.GetBytes());
            w.PutEmpty(22);
            q.body = w.ToByteArray();
            return q;
        }
        case rqcode::kRecords:
            q.header.RequestID = rqcode::kRecordsText;
            break;
        case rqcode::kQuery:
            q.header.RequestID = rqcode::kQueryText;
            q.header.NodeID = node;
            break;
        default:
            return std::nullopt;
    }
    q.body = r.params;
    return q;
}

std::string SqlTextOfReply(uint32_t askedCode, const std::vector<uint8_t>& reply) {
    std::string text, second;
    bool found = false;
    TMemoryTaggedReader r(reply.data(), reply.size());
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        if (askedCode == rqcode::kStoredProc && tag == 22 && !found) {
            text = r.GetString();
            found = true;
        } else if (askedCode == rqcode::kRecordsText && tag == 25 && !found) {
            text = AnsiToString(r.GetAnsi());
            found = true;
        } else if (askedCode == rqcode::kQueryText && tag == 1 && !found) {
            text = AnsiToString(r.GetAnsi());
            found = true;
        } else if (askedCode == rqcode::kQueryText && tag == 2 && second.empty()) {
            second = AnsiToString(r.GetAnsi());
        }
    }
    if (!second.empty()) text += "\r\n" + second;
    return text;
}

std::optional<std::vector<uint8_t>> StoredNodeContent(const TInspecting& r) {
    TMemoryTaggedReader items(r.params.data(), r.params.size());
    for (TBinTag tag = items.NextTag(); tag != 0; tag = items.NextTag())
        if (tag == 14) return items.GetBytes();
    return std::nullopt;
}

std::optional<std::string> FormDatasourceName(const std::vector<uint8_t>& content, int32_t uid) {
    TMemoryTaggedReader items(content.data(), content.size());
    TBinTag tag = items.NextTag();
    while (tag != 0 && tag != 152) tag = items.NextTag();
    if (tag == 0 || items.NextTag() == 0) return std::nullopt;
    const std::vector<uint8_t> sources = items.GetBytes();
    TMemoryTaggedReader entries(sources.data(), sources.size());
    int32_t id = 0;
    std::string name;
    for (tag = entries.NextTag(); tag != 0; tag = entries.NextTag()) {
        if (tag == 1) {
            id = entries.GetInt();
        } else if (tag == 5) {
            name = AnsiToString(entries.GetAnsi());
        } else if (tag == 3) {
            if (id == uid) return name;
            id = 0;
            name.clear();
        }
    }
    return std::nullopt;
}

std::vector<int32_t> ServerRequestNumbers(const std::vector<const TInspecting*>& requests) {
    std::vector<int32_t> numbers;
    numbers.reserve(requests.size());
    for (const TInspecting* r : requests) numbers.push_back(r->parentRequestNo != 0 ? r->parentRequestNo : r->data.requestNo);
    return numbers;
}

}  // namespace kiv
