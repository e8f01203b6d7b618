#include "kivnet/session/AgentSessionList.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/StringBuilder.h"
#include "kivnet/adt/TaggedStreams.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"

namespace kivnet {
namespace {

class AgentSessionRequest final : public Request {
public:
    AgentSessionRequest(uint32_t command, double node, uint32_t session) {
        SetCommand(command);
        SetNodeId(node);
        SetSessionId(session);
        SetSynchronous(true);
        SetBody(nullptr, 0);
    }
};

using OwnedRequest = std::unique_ptr<Request, RequestDestroyer>;

std::string Text(const adt::StringBuilder& b) { return std::string(b.c_str(), b.Length()); }

// The full text of a failed request's error.
std::string ErrorText(kiv::IError* error) {
    std::string text = error && error->GetText() ? error->GetText() : "";
    if (error) error->Release();
    return text;
}

// Executes the request; on success its reply goes into the item, on failure the log line gets
// the error's text followed by what the caller adds.
bool Run(Request& request, AgentSessionItem& item, bool takeNumber, std::string& failure) {
    kiv::IError* error = nullptr;
    if (request.Execute(&error, true)) {
        try {
            adt::MemoryBuffer reply;
            request.CopyResult(reply);
            ReadDatabaseProperties(reply, item, takeNumber);
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
            return false;
        }
    }
    failure = ErrorText(error);
    return false;
}

}  // namespace

void ReadDatabaseProperties(adt::MemoryBuffer& reply, AgentSessionItem& item, bool takeNumber) {
    adt::TaggedBufferReader reader(reply);
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        int32_t value = 0;
        switch (t) {
            case 1:
                reader.ReadFixed(&value, 4);
                if (takeNumber) item.sessionId = value;
                break;
            case 3:
                reader.ReadFixed(&value, 4);
                item.nullSortType = value;
                break;
            case 4:
                reader.ReadFixed(&value, 4);
                item.compare = value == 1 ? Collation::WordSort : Collation::Plain;
                break;
            default: break;  // the next tag skips it
        }
    }
}

AgentSessionList::~AgentSessionList() {
    while (adt::ListItem* i = items_.First()) {
        items_.Remove(i);
        delete static_cast<AgentSessionItem*>(i);
    }
}

AgentSessionItem& AgentSessionList::GetAgentSession(double tableId, double hintDatabase, int32_t ownerId) {
    // The table's own database comes from its metadata once the row caches keep table
    // metadata; until then a table names none, and the hint serves.
    const double database = hintDatabase;
    {
        adt::MutexLock lock(mutex_, "AgentSessionList::GetAgentSession");
        for (adt::ListItem* i = items_.First(); i; i = i->Next()) {
            auto* item = static_cast<AgentSessionItem*>(i);
            if (item->ownerId == ownerId && item->database == database) return *item;
        }
    }
    auto item = std::make_unique<AgentSessionItem>();
    item->database = database;
    item->ownerId = ownerId;
    if (database != 0) {
        if (ownerId < 1) {
            item->sessionId = AgentSessionItem::kShared;
        } else {
            OwnedRequest request(new AgentSessionRequest(kCreatePersonalSession, database, 0));
            std::string failure;
            if (Run(*request, *item, true, failure)) {
                item->asked = true;
            } else {
                item->sessionId = AgentSessionItem::kNotOpened;
                adt::StringBuilder line;
                line.Append(failure.c_str()).Append(" AgentSessionList::GetAgentSession table_id = ");
                line.AppendDouble(tableId).Append(" database = ").AppendDouble(database);
                line.Append(" hint_database = ").AppendDouble(hintDatabase).Append(" personal_session ");
                line.Append(" request.header.node_id = ").AppendDouble(request->NodeId());
                line.Append(" request_no = ").AppendUnsigned(request->RequestNumber());
                adt::LogWrite(adt::kLogError, Text(line));
            }
        }
    }
    adt::MutexLock lock(mutex_, "AgentSessionList::GetAgentSession 2");
    items_.AddLast(item.get());
    return *item.release();
}

SortSettings AgentSessionList::NullSortType(AgentSessionItem& item) {
    if (!item.asked && item.ownerId == 0 && item.sessionId == AgentSessionItem::kShared) {
        item.asked = true;
        OwnedRequest request(new AgentSessionRequest(kDatabaseProperties, item.database, 0));
        AgentSessionItem reply;
        std::string failure;
        if (Run(*request, reply, false, failure)) {
            item.nullSortType = reply.nullSortType;
            item.compare = reply.compare;
        } else {
            adt::StringBuilder line;
            line.Append(failure.c_str()).Append(" AgentSessionList::NullSortType() database = ");
            line.AppendDouble(item.database).Append(" request.header.node_id = ").AppendDouble(request->NodeId());
            line.Append(" request_no = ").AppendUnsigned(request->RequestNumber());
            adt::LogWrite(adt::kLogError, Text(line));
        }
    }
    return {item.nullSortType, item.compare};
}

bool AgentSessionList::hasPersonalSessions() {
    adt::MutexLock lock(mutex_, "AgentSessionList::hasPersonalSessions");
    for (adt::ListItem* i = items_.First(); i; i = i->Next()) {
        if (static_cast<AgentSessionItem*>(i)->ownerId > 0) return true;
    }
    return false;
}

void AgentSessionList::CloseSession(int32_t ownerId) {
    if (ownerId == 0) return;
    std::vector<int32_t> numbers;
    {
        adt::MutexLock lock(mutex_, "AgentSessionList::CloseSession");
        for (adt::ListItem* i = items_.First(); i;) {
            auto* item = static_cast<AgentSessionItem*>(i);
            i = i->Next();
            if (item->ownerId != ownerId) continue;
            if (std::find(numbers.begin(), numbers.end(), item->sessionId) == numbers.end())
                numbers.push_back(item->sessionId);
            items_.Remove(item);
            delete item;
        }
    }
    for (const int32_t number : numbers) {
        OwnedRequest request(new AgentSessionRequest(kClosePersonalSession, 0, static_cast<uint32_t>(number)));
        kiv::IError* error = nullptr;
        request->Execute(&error, true);
        if (error) error->Release();
    }
}

size_t AgentSessionList::Count() {
    adt::MutexLock lock(mutex_, "AgentSessionList::Count");
    size_t count = 0;
    for (adt::ListItem* i = items_.First(); i; i = i->Next()) ++count;
    return count;
}

AgentSessionList& AgentSessions() {
    // Like the library's other process-wide objects it lives until the process ends.
    static AgentSessionList& list = *new AgentSessionList;
    return list;
}

}  // namespace kivnet
