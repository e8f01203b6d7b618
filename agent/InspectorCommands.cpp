#include "agent/InspectorCommands.h"

#include "agent/Connection.h"
#include "agent/RequestAsker.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

namespace {

constexpr uint32_t kRequestMonitor = 542;

template <class T>
T Item(std::string_view data) {
    return RequestBody::Fixed<T>(data);
}

// Whether the asker may see every session's statements: an administrator that has not given
// the role up.
bool SeesEverything(RequestContext& r) { return r.Server().tree && RequestPrincipal(r).admin; }

void RequestMonitor(RequestContext& r) {
    StatementQuery query;
    try {
        query = ReadStatementQuery(r.Body());
    } catch (const MalformedBody& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
        return;
    }
    if (!SeesEverything(r)) {
        // Another session's statements (texts, errors, session ids) are not this user's to see.
        if (query.sessionId != 0 && query.sessionId != r.SessionId()) {
            r.Part(std::string_view());
            r.End();
            return;
        }
        query.sessionId = r.SessionId();
    }
    std::vector<StatementRecord> records;
    if (r.Server().statements) records = r.Server().statements->Select(query);
    TagStream reply;
    for (const StatementRecord& record : records) reply.Bytes(8, StatementLog::RecordStream(record));
    r.Part(reply.Data());
    r.End();
}

constexpr Command kCommand{kRequestMonitor, "request monitor", false, false, RequestMonitor};

}  // namespace

StatementQuery ReadStatementQuery(std::string_view body) {
    StatementQuery q;
    for (const auto& [tag, data] : ItemViews(body)) {
        switch (tag) {
            case 1: q.requestNo.push_back(Item<int32_t>(data)); break;
            case 2: q.requestType.push_back(Item<int32_t>(data)); break;
            case 3: q.sessionId = Item<double>(data); break;
            case 4: q.userId.push_back(Item<double>(data)); break;
            case 9: q.ownerId.push_back(Item<double>(data)); break;
            case 10: q.nodeId.push_back(Item<double>(data)); break;
            case 5: q.uid.push_back(Item<int32_t>(data)); break;
            case 6: q.startTime = Item<double>(data); break;
            case 7: q.endTime = Item<double>(data); break;
            case 11: q.contextType = Item<int32_t>(data); break;
            default: throw MalformedBody();
        }
    }
    return q;
}

const Command* FindInspectorCommand(uint32_t code) noexcept { return code == kRequestMonitor ? &kCommand : nullptr; }

}  // namespace kva
