// The transaction of a datamodel: its state on the transaction holder, the sending of the holder's
// modification records as commit requests, commit, rollback and the row states the grids ask
// about. What the transaction needs of the tree's rows caches and of the session's agent sessions
// comes through TransactionCaches, answered by the rooms above that hold them.
//
// Used on the host's thread; the requests are executed synchronously.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kivnet/datasources/commit/CommitRequest.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Datamodel;
class Modification;
class RowsCache;

class TransactionCaches {
public:
    // The packed version of the server the datamodel's commits go to.
    virtual uint32_t AgentVersion() = 0;
    virtual CommitRows* Rows() = 0;
    // A virtual or private cache: its tables are no server tables.
    virtual bool IsVirtual(RowsCache& cache) = 0;
    // The cache holds modified rows or link modifications.
    virtual bool HasChanges(RowsCache& cache) = 0;
    // The database of the cache's table and its agent session (-1: the shared one).
    virtual void GetMetadataId(RowsCache& cache, double& databaseId, int32_t& agentSession) = 0;
    // The committed record with the server's values (nil: none) stored in its cache.
    virtual void ApplyCommitted(RowsCache& cache, Modification& record, Datamodel& datamodel,
                                const ServerModification* values) = 0;
    // After a commit: the agent sessions count the committed tables and learn of the commit; the
    // records being deleted are dropped.
    virtual void Committed(const std::unordered_set<double>& tableIds) = 0;
    // A rolled-back transaction of the whole tree: every ordinary cache emptied (with storages:
    // its record storage too).
    virtual void ClearAll(bool storages) = 0;
    // A rolled-back transaction of a datamodel with its own: the record's row leaves its cache.
    virtual void RemoveRow(RowsCache& cache, Modification& record) = 0;
    virtual void ClearDeletingRecords() = 0;
    // The metadata id and version (-1: none) of every ordinary rows cache, in order.
    virtual std::vector<std::pair<double, int32_t>> OrdinaryCaches() = 0;
    // Server-side transactions: every cache to the personal agent sessions of the holder id and
    // back; the personal session of the database (opened when missing, -1 when none can be).
    virtual void SwitchToPersonalSessions(int32_t holderId) = 0;
    virtual void LeavePersonalSessions() = 0;
    virtual int32_t PersonalSession(double databaseId, int32_t holderId) = 0;
    virtual void ClosePersonalSessions(int32_t holderId) = 0;
    // The memory statistics of the rows caches: their collection, each cache, its pool and its rows.
    virtual void AddRowsMemoryStat(kiv::TDmStat& stat) = 0;

protected:
    ~TransactionCaches() = default;
};

class DatamodelTransaction {
public:
    // "Транзакция уже открыта" with the label as extra text when the holder's is open.
    static bool StartTransactionState(Datamodel& datamodel, kiv::IError** error, const char* label);
    static bool IsModified(Datamodel& datamodel);
    static void StartTransaction(Datamodel& datamodel, kiv::IError** error);
    static void Commit(Datamodel& datamodel, kiv::IError** error);
    static void Rollback(Datamodel& datamodel, kiv::IError** error);
    static void CommitAndContinue(Datamodel& datamodel, kiv::IError** error);
    // The holder's records as commit requests; false with the error when a request failed (the
    // records of groups already committed are applied and removed).
    static bool SendModifications(Datamodel& datamodel, kiv::IError** error);
    // 0 unknown, 1 appended, 2 deleted, 3 changed.
    static int32_t GetRowModificationState(Datamodel& datamodel, double tableId, double rowId);

    static void StartServerTransaction(Datamodel& datamodel, kiv::IError** error);
    static int32_t GetServerSessionId(Datamodel& datamodel, double databaseId);
    // 51 (commit) or 52 per ordinary rows cache; the first failure stops.
    static bool EndServerTransaction(Datamodel& datamodel, bool commit, kiv::IError** error);
    static void ExitServerMode(Datamodel& datamodel);
};

}  // namespace kivnet
