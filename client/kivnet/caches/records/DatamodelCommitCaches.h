// What a datamodel tree's transactions use of its rows caches and of the session's agent
// sessions: the rows a commit reads, the caches that take the committed records or forget a
// rolled-back transaction, and the personal agent sessions of a server-side transaction.
// Used on the datamodel's thread.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/commit/CommitValues.h"
#include "kivnet/datasources/datamodel/DatamodelTransaction.h"

namespace kivnet {

class AgentSessionList;
class Datamodel;
struct DatamodelSharedData;

class DatamodelCommitCaches final : public TransactionCaches, public CommitRows {
public:
    // sessions: nil when the tree has no agent sessions to tell (no personal sessions then).
    DatamodelCommitCaches(RowCacheProvider& provider, AgentSessionList* sessions, uint32_t agentVersion) noexcept
        : provider_(provider), sessions_(sessions), agentVersion_(agentVersion) {}

    // The rows caches of a tree, made on first use together with what its transactions commit and
    // roll back through (over the process's agent sessions), unless the tree was given its own.
    static RowCacheProvider& TreeRowsCaches(DatamodelSharedData& shared, uint32_t agentVersion);
    // Those of the datamodel's tree, for the server version of its content cache (0 without one).
    static RowCacheProvider& TreeRowsCaches(Datamodel& datamodel);

    // CommitRows
    RowRef FindRow(RowsCache& cache, double rowId) override;
    // A cache made with its own owner (isolated, or of a table with more than one unique-key
    // field) is keyed: its storage's owner id names it in a commit and the settings' columns are
    // the fields whose values find its rows.
    double KeyedOwnerId(RowsCache& cache) override;
    std::vector<int32_t> KeyFields(RowsCache& cache) override { return cache.Columns(); }
    std::vector<std::pair<double, int32_t>> KeyReferences(RowsCache&) override { return {}; }
    // The label the row holds for the field's column.
    Label WriteProtectionLabel(Row& row, int32_t fieldId, double& label) override;
    // The checksum the row keeps of the file it was given for the field.
    bool BlobFileCheckSum(Row& row, int32_t fieldId, uint8_t (&checksum)[20]) override;

    // TransactionCaches
    uint32_t AgentVersion() override { return agentVersion_; }
    CommitRows* Rows() override { return this; }
    bool IsVirtual(RowsCache& cache) override { return cache.IsVirtual(); }
    bool HasChanges(RowsCache& cache) override { return !cache.RowItems().empty() || cache.HasLinks(); }
    void GetMetadataId(RowsCache& cache, double& databaseId, int32_t& agentSession) override {
        cache.GetDatabase(databaseId, agentSession);
    }
    void ApplyCommitted(RowsCache& cache, Modification& record, Datamodel& datamodel,
                        const ServerModification* values) override;
    void Committed(const std::unordered_set<double>& tableIds) override;
    void ClearAll(bool storages) override;
    void RemoveRow(RowsCache& cache, Modification& record) override { cache.RemoveRow(record); }
    void ClearDeletingRecords() override { provider_.ClearDeletingRecords(); }
    std::vector<std::pair<double, int32_t>> OrdinaryCaches() override;
    void SwitchToPersonalSessions(int32_t holderId) override { provider_.SetAgentSession(holderId); }
    void LeavePersonalSessions() override;
    int32_t PersonalSession(double databaseId, int32_t holderId) override;
    void ClosePersonalSessions(int32_t holderId) override;
    void AddRowsMemoryStat(kiv::TDmStat& stat) override;

private:
    RowCacheProvider& provider_;
    AgentSessionList* sessions_;
    uint32_t agentVersion_;
};

}  // namespace kivnet
