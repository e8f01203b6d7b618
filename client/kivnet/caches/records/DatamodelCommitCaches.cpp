/*
 * Connects a datamodel tree's transactions to its rows caches and to the agent sessions.
 * TreeRowsCaches sets up the pair that the tree shares: the provider holding the caches and the
 * object that commits and rolls back through it. A commit then reads its rows through FindRow and
 * the field helpers, and the results come back through ApplyCommitted and Committed. Calls that
 * concern all caches walk the provider's list, and those that concern sessions do nothing, or
 * answer -1, when there is no session list.
 */
#include "kivnet/caches/records/DatamodelCommitCaches.h"

#include <cstring>
#include <memory>
#include <utility>

#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/session/AgentSessionList.h"

namespace kivnet {
namespace {

// The row's column of the field; -1 when its metadata has none.
int32_t ColumnOfField(Row& row, int32_t fieldId) {
    int32_t column = -1;
    if (RowsetMetadata* metadata = row.Metadata()) metadata->IndexOfFieldID(fieldId, column);
    return column;
}

}  // namespace

RowCacheProvider& DatamodelCommitCaches::TreeRowsCaches(DatamodelSharedData& shared, uint32_t agentVersion) {
    // The provider has to exist first, since the commit caches keep a reference to it. A provider
    // the tree already has is used as it is.
    if (!shared.rowsCaches) shared.rowsCaches = std::make_shared<RowCacheProvider>(shared.notifications);
    if (!shared.caches) {
        auto made = std::make_shared<DatamodelCommitCaches>(*shared.rowsCaches, &AgentSessions(), agentVersion);
        // caches is a plain pointer to the object that ownCaches keeps alive, so the two must be
        // replaced together. The agent version is taken only in the call that makes the object;
        // later calls don't change it.
        shared.caches = made.get();
        shared.ownCaches = std::move(made);
    }
    return *shared.rowsCaches;
}

RowCacheProvider& DatamodelCommitCaches::TreeRowsCaches(Datamodel& datamodel) {
    NodeContentCache* content = datamodel.ContentCache();
    return TreeRowsCaches(datamodel.GetRootSharedData(), content ? content->PackedServerVersion() : 0);
}

// 0 stands for a cache that isn't keyed, and also for one that has no storage yet.
double DatamodelCommitCaches::KeyedOwnerId(RowsCache& cache) {
    const RecordContentStorage* storage = cache.Storage();
    return cache.HasOwnOwner() && storage ? storage->OwnerId() : 0;
}

// The deleted case must be tested before the general one: such an item has no row either, and
// would otherwise come back as an empty reference instead of being loaded.
RowRef DatamodelCommitCaches::FindRow(RowsCache& cache, double rowId) {
    // A row the server copies is built from its source row's record when that is held.
    RowsCache::RowItem* item = cache.FindRow(rowId);
    // A row deleted while nothing held it is read from its stored record: a keyed cache's delete
    // names it by its key values.
    if (item && !item->row && (item->state & RowsCache::kDeleted)) return cache.LoadRow(rowId);
    // A row whose record left the cache is known by id alone: the commit sends its head only.
    if (!item || !item->row || item->row->LoadState() != 2) return RowRef();
    return item->row;
}

// The label is set to 0 first, so a field without a column gives kUnset with a defined label.
CommitRows::Label DatamodelCommitCaches::WriteProtectionLabel(Row& row, int32_t fieldId, double& label) {
    label = 0;
    const int32_t column = ColumnOfField(row, fieldId);
    return column < 0 ? Label::kUnset : row.GetMultipleWriteProtectionLabel(column, label);
}

// On false the caller's buffer is left untouched.
bool DatamodelCommitCaches::BlobFileCheckSum(Row& row, int32_t fieldId, uint8_t (&checksum)[20]) {
    const int32_t column = ColumnOfField(row, fieldId);
    if (column < 0) return false;
    const ColumnChecksum* kept = row.Store().FindChecksum(column);
    if (!kept) return false;
    // checksum is a reference to an array, so sizeof gives its 20 bytes and not a pointer's size;
    // the copy below relies on both sizes being equal.
    static_assert(ColumnChecksum::kSize == sizeof checksum);
    std::memcpy(checksum, kept->sha1, sizeof checksum);
    return true;
}

void DatamodelCommitCaches::ApplyCommitted(RowsCache& cache, Modification& record, Datamodel& datamodel,
                                           const ServerModification* values) {
    // Null values and an empty list are told apart: null is passed on as null, while a server
    // answer without values arrives as a pointer to an empty vector.
    if (!values) return cache.ApplyCommittedModification(record, datamodel, nullptr);
    std::vector<FieldValuesRequest::Result> results;
    results.reserve(values->values.size());
    for (const ServerModification::Value& v : values->values)
        results.push_back({v.fieldId, v.number, v.text, v.isText});
    // results lives only until this function returns, so the pointer is good for the duration of
    // the call.
    cache.ApplyCommittedModification(record, datamodel, &results);
}

// The tables are counted before the notification goes out.
void DatamodelCommitCaches::Committed(const std::unordered_set<double>& tableIds) {
    if (!sessions_) return;
    sessions_->CountTablesInSet(std::vector<double>(tableIds.begin(), tableIds.end()));
    sessions_->NotifyCommit();
}

void DatamodelCommitCaches::ClearAll(bool storages) {
    for (RowsCache* cache : provider_.Caches()) {
        cache->Clear();
        if (storages) cache->ClearStorage();
    }
}

// Gives the table id and session of each cache that isn't virtual, in the provider's order.
std::vector<std::pair<double, int32_t>> DatamodelCommitCaches::OrdinaryCaches() {
    std::vector<std::pair<double, int32_t>> out;
    for (RowsCache* cache : provider_.Caches()) {
        if (cache->IsVirtual()) continue;
        double tableId = 0;
        int32_t session = -1;
        cache->GetTableId(tableId, session);
        out.emplace_back(tableId, session);
    }
    return out;
}

// Holder id 0 takes the caches off the personal sessions that SwitchToPersonalSessions put them on
// with a real holder id.
void DatamodelCommitCaches::LeavePersonalSessions() { provider_.SetAgentSession(0); }

int32_t DatamodelCommitCaches::PersonalSession(double databaseId, int32_t holderId) {
    if (!sessions_) return -1;
    const AgentSessionItem& item = sessions_->GetAgentSession(0, databaseId, holderId);
    // Session id 0 is a valid answer; every negative id is reported as -1, the same as having no
    // session list.
    return item.sessionId >= 0 ? item.sessionId : -1;
}

void DatamodelCommitCaches::ClosePersonalSessions(int32_t holderId) {
    if (sessions_) sessions_->CloseSession(holderId);
}

// Adds to the figures already in stat and resets none, so the caller decides where the count
// starts.
void DatamodelCommitCaches::AddRowsMemoryStat(kiv::TDmStat& stat) {
    auto add = [](int32_t& field, size_t amount) { field += static_cast<int32_t>(amount); };
    add(stat.rowsMemory, sizeof(RowCacheProvider));
    for (RowsCache* cache : provider_.Caches()) {
        ++stat.rowCacheCount;
        add(stat.rowsMemory, sizeof(RowsCache));
        cache->Pool().ForEachRow([&](const Row& row) {
            // Only the pool's rows raise rowCount; rows held by the items below add to the memory
            // figure alone.
            ++stat.rowCount;
            add(stat.rowsMemory, sizeof(NativeRowsCache::RowItem) + static_cast<size_t>(row.CalcMemorySize()));
        });
        const std::vector<RowsCache::RowItem>& items = cache->RowItems();
        add(stat.modifiedRowCount, items.size());
        // Memory goes by capacity, the count by size: 3 items in a vector with room for 4 add 3 to
        // modifiedRowCount but four item sizes to rowsMemory.
        add(stat.rowsMemory, sizeof(RowsCache::RowItem) * items.capacity());
        for (const RowsCache::RowItem& item : items)
            if (item.row) add(stat.rowsMemory, static_cast<size_t>(item.row->CalcMemorySize()));
    }
}

}  // namespace kivnet
