/*
 * Keeps one process-wide list of agent sessions, looked up by database and owner, each with the
 * record storages attached to it. Personal sessions are opened and closed on the server by
 * synchronous requests, which run outside the list's mutex so that other threads need not wait for
 * the reply. The list owns its items but not the storages, whose attached flag tells whether they
 * are still linked. Commits, table changes and replications go through the list to the storages
 * under the mutex. AgentSessions creates the list and connects it to the server's table changes.
 */
#include "kivnet/session/AgentSessionList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/connection/ReceivingThread.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"

namespace kivnet {
namespace {

// A request without a body: the node id in the header carries the database, and the session number
// is 0 except when a session is closed.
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
    // The text is copied before the error is released, and the error must not be used after that.
    std::string text = error && error->GetText() ? error->GetText() : "";
    if (error) error->Release();
    return text;
}

// Executes the request; on success its reply goes into the item, on failure the log line gets
// the error's text followed by what the caller adds.
bool Run(Request& request, AgentSessionItem& item, bool takeNumber, std::string& failure) {
    kiv::IError* error = nullptr;
    if (request.Execute(&error, true)) {
        // A reply that cannot be decoded counts as a failure like a refused request. Fields read
        // before the throw stay in the item.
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

// Fills in only the fields whose tags occur, so the others keep the values the item had. With
// takeNumber false the session number is read but not stored.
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
                // Only 1 selects the word sort; any other number gives the plain order.
                item.compare = value == 1 ? Collation::WordSort : Collation::Plain;
                break;
            default: break;  // the next tag skips it
        }
    }
}

AgentSessionList::~AgentSessionList() {
    while (adt::ListItem* i = items_.First()) {
        // Unlinked before Release, which deletes the item and its list links with it.
        items_.Remove(i);
        Release(*static_cast<AgentSessionItem*>(i));
    }
}

void AgentSessionList::Release(AgentSessionItem& item) noexcept {
    // The storages belong to their references, not to the item.
    while (adt::ListItem* s = item.storages.First()) {
        item.storages.Remove(s);
        // With the flag cleared, a later DetachStorage returns before it touches the deleted item.
        static_cast<AgentSessionStorage*>(s)->attached = false;
    }
    delete &item;
}

// The reference stays good until CloseSession is called for its owner or the list is destroyed.
// CloseSession ignores owner 0, so items of that owner live as long as the list.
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
    // Owned here until it is linked, so an exception on the way frees it.
    auto item = std::make_unique<AgentSessionItem>();
    item->database = database;
    item->ownerId = ownerId;
    // Without a database nothing is asked and the item keeps its initial session number.
    if (database != 0) {
        // Owners below 1 need no session of their own. For owner 0 the database's sort properties
        // are fetched later, by NullSortType.
        if (ownerId < 1) {
            item->sessionId = AgentSessionItem::kShared;
        } else {
            OwnedRequest request(new AgentSessionRequest(kCreatePersonalSession, database, 0));
            std::string failure;
            if (Run(*request, *item, true, failure)) {
                // The reply to opening a session is read for the sort properties too, so
                // NullSortType need not ask again.
                item->asked = true;
            } else {
                // The item is added to the list all the same, so the next call for this database
                // and owner finds it and sends no second request.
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
    // From here the list owns the item, and release only gives up the local ownership.
    items_.AddLast(item.get());
    return *item.release();
}

SortSettings AgentSessionList::NullSortType(AgentSessionItem& item) {
    if (!item.asked && item.ownerId == 0 && item.sessionId == AgentSessionItem::kShared) {
        // Set before the request, so a failure is logged once and not retried; the item then keeps
        // the sort settings it had.
        item.asked = true;
        OwnedRequest request(new AgentSessionRequest(kDatabaseProperties, item.database, 0));
        // A separate item takes the reply, so one that breaks off halfway changes nothing in the
        // real item.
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
        // Judged by the owner alone, whatever session number the item holds.
        if (static_cast<AgentSessionItem*>(i)->ownerId > 0) return true;
    }
    return false;
}

// Removes the owner's items under the lock and closes their sessions on the server afterwards.
// References to those items must not be used once this is called.
void AgentSessionList::CloseSession(int32_t ownerId) {
    if (ownerId == 0) return;
    std::vector<int32_t> numbers;
    {
        adt::MutexLock lock(mutex_, "AgentSessionList::CloseSession");
        for (adt::ListItem* i = items_.First(); i;) {
            auto* item = static_cast<AgentSessionItem*>(i);
            // The next item is taken first, because Release deletes the current one.
            i = i->Next();
            if (item->ownerId != ownerId) continue;
            // Several items may carry the same number, and it is closed once: items with 5, 5 and
            // 7 lead to two requests.
            if (std::find(numbers.begin(), numbers.end(), item->sessionId) == numbers.end())
                numbers.push_back(item->sessionId);
            items_.Remove(item);
            Release(*item);
        }
    }
    for (const int32_t number : numbers) {
        OwnedRequest request(new AgentSessionRequest(kClosePersonalSession, 0, static_cast<uint32_t>(number)));
        kiv::IError* error = nullptr;
        // The outcome is not reported, as the items are already gone; an error only has to be
        // released.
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

// Searches only and never asks the server. Null means that no such item is in the list.
AgentSessionItem* AgentSessionList::GetExistingAgentSession(double database, int32_t ownerId) {
    adt::MutexLock lock(mutex_, "AgentSessionList::GetExistingAgentSession");
    for (adt::ListItem* i = items_.First(); i; i = i->Next()) {
        auto* item = static_cast<AgentSessionItem*>(i);
        if (item->ownerId == ownerId && item->database == database) return item;
    }
    return nullptr;
}

void AgentSessionList::AttachStorage(AgentSessionItem& item, AgentSessionStorage& storage, bool atFront) {
    adt::MutexLock lock(mutex_, "AgentSessionList::AttachStorage");
    storage.attached = true;
    // The position matters: WalkStorages visits from the front, and SetTableMetadataOutOfDate
    // marks only the first storage of a table.
    if (atFront) {
        item.storages.AddFirst(&storage);
    } else {
        item.storages.AddLast(&storage);
    }
}

void AgentSessionList::DetachStorage(AgentSessionItem& item, AgentSessionStorage& storage) {
    adt::MutexLock lock(mutex_, "AgentSessionList::DetachStorage");
    // The flag must be tested before the item is used, because Release clears it when the item is
    // about to be deleted.
    if (!storage.attached) return;
    storage.attached = false;
    item.storages.Remove(&storage);
}

void AgentSessionList::WalkStorages(AgentSessionItem& item, const std::function<bool(AgentSessionStorage&)>& visit) {
    adt::MutexLock lock(mutex_, "AgentSessionItem::GetRecordStorage");
    for (adt::ListItem* s = item.storages.First(); s; s = s->Next()) {
        // The visitor runs with the mutex held and ends the walk by returning false.
        if (!visit(*static_cast<AgentSessionStorage*>(s))) return;
    }
}

// The label names the lock for the calling operation. The visitor must not detach or delete the
// storage it is given, because the next one is read from it afterwards.
template <class F>
void AgentSessionList::ForEachStorage(const char* label, F&& visit) {
    adt::MutexLock lock(mutex_, label);
    for (adt::ListItem* i = items_.First(); i; i = i->Next()) {
        auto* item = static_cast<AgentSessionItem*>(i);
        for (adt::ListItem* s = item->storages.First(); s; s = s->Next()) {
            visit(*item, *static_cast<AgentSessionStorage*>(s));
        }
    }
}

void AgentSessionList::NotifyCommit() {
    ForEachStorage("AgentSessionList::NotifyCommit",
                   [](AgentSessionItem&, AgentSessionStorage& s) { s.ForgetAbsentRecords(); });
}

void AgentSessionList::SetTableMetadataOutOfDate(double tableId) {
    adt::MutexLock lock(mutex_, "AgentSessionList::SetTableMetadataOutOfDate");
    for (adt::ListItem* i = items_.First(); i; i = i->Next()) {
        auto* item = static_cast<AgentSessionItem*>(i);
        for (adt::ListItem* s = item->storages.First(); s; s = s->Next()) {
            auto* storage = static_cast<AgentSessionStorage*>(s);
            if (storage->StorageTableId() != tableId) continue;
            storage->MarkMetadataOutOfDate();
            // Leaves the inner loop only, so the search goes on in the other sessions and at most
            // one storage is marked in each.
            break;  // the first of the table: the one new caches would be given
        }
    }
}

void AgentSessionList::CountTablesInSet(const std::vector<double>& tableIds) {
    ForEachStorage("AgentSessionList::SetTableMetadataOutOfDate", [&](AgentSessionItem&, AgentSessionStorage& s) {
        if (std::find(tableIds.begin(), tableIds.end(), s.StorageTableId()) != tableIds.end()) s.CountTableChange();
    });
}

void AgentSessionList::ApplyReplications(double tableId, std::string_view entries) {
    ForEachStorage("AgentSessionList::ApplyReplications", [&](AgentSessionItem& item, AgentSessionStorage& s) {
        // Storages of personal sessions are passed over: only those of owner 0 take the entries.
        if (item.ownerId == 0 && s.StorageTableId() == tableId) s.ApplyReplicationEntries(entries);
    });
    // The blob values are dropped outside the list's lock: the value store has a lock of its own.
    constexpr size_t kEntry = 32;
    // Entries are 32 bytes, with the row id at offset 0 and the kind at 28. An incomplete tail is
    // ignored: 70 bytes give entries at 0 and 32, and the last 6 are skipped. The fields are
    // copied by memcpy because the data need not be aligned.
    for (size_t at = 0; at + kEntry <= entries.size(); at += kEntry) {
        double rowId = 0;
        int32_t kind = 0;
        std::memcpy(&rowId, entries.data() + at, 8);
        std::memcpy(&kind, entries.data() + at + 28, 4);
        // Applies to the table whether or not some storage holds it.
        if (kind == 0 || kind == 2) OriginBlobValueStorage::Instance().RemoveRow(tableId, rowId);
    }
}

void AgentSessionList::CalculateStat(kiv::TDmStat& stat) {
    ForEachStorage("AgentSessionList::CalculateStat",
                   [&](AgentSessionItem&, AgentSessionStorage& s) { s.CalculateStat(stat); });
}

AgentSessionList& AgentSessions() {
    // Like the library's other process-wide objects it lives until the process ends. Record
    // storages exist only once the list does: from then on the server's table changes reach it.
    static AgentSessionList& list = []() -> AgentSessionList& {
        // The initializer of a local static runs once even when threads race, so the handlers are
        // set a single time. A handler called on another thread meanwhile waits in AgentSessions
        // until the list is ready.
        auto* made = new AgentSessionList;
        SetTableChangeHandlers(
            {[](double tableId, std::string_view entries) { AgentSessions().ApplyReplications(tableId, entries); },
             [](double tableId) { AgentSessions().SetTableMetadataOutOfDate(tableId); }});
        return *made;
    }();
    return list;
}

}  // namespace kivnet
