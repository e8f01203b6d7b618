// The agent sessions of the process: before rows of a table are read or changed the client needs
// an agent session on the table's database, a shared one (number -1, no request) for ordinary
// work or a personal one (request 24) that belongs to a datamodel's server transaction, the
// owner. The list keeps one item per (owner, database) for the life of the process, except the
// personal ones, which CloseSession removes (request 25) when their transaction ends. Shared
// items learn how their database sorts NULLs and compares texts by request 21, once.
//
// Errors of these requests never reach a caller: they go to the library log, and the item keeps
// its defaults (an item whose opening failed keeps the number -9 and is not tried again).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/core/NamedMutex.h"

namespace adt {
class MemoryBuffer;
}

namespace kiv {
struct TDmStat;
}

namespace kivnet {

// How the database compares texts: plainly, or with the word-sort rules.
enum class Collation : uint8_t { Plain, WordSort };

// What the list asks of a table's record storage that an item holds. The storages themselves live
// with the rows caches, above the session; the list only walks them.
class AgentSessionStorage : public adt::ListItem {
public:
    virtual double StorageTableId() const noexcept = 0;
    // Records the server did not have may exist after a commit.
    virtual void ForgetAbsentRecords() = 0;
    virtual void MarkMetadataOutOfDate() noexcept = 0;
    // A commit changed the table.
    virtual void CountTableChange() noexcept = 0;
    // A batch of 32-byte replication entries.
    virtual void ApplyReplicationEntries(std::string_view entries) = 0;
    virtual void CalculateStat(kiv::TDmStat& stat) = 0;

    // In an item's list; cleared by the list when it lets the item go first (a closed personal
    // session), so that the storage's own detaching no longer touches the item.
    bool attached = false;

protected:
    ~AgentSessionStorage() = default;
};

struct AgentSessionItem : adt::ListItem {
    enum : int32_t { kNotOpened = -9, kShared = -1 };
    int32_t sessionId = kNotOpened;
    double database = 0;
    int32_t ownerId = 0;  // 0: shared; else the server transaction that owns the session
    int32_t nullSortType = 2;
    Collation compare = Collation::Plain;
    bool asked = false;  // whether the sort settings were asked for
    // The record storages of the item: shared ones first, private ones at the end. Changed and
    // walked only under the list's lock (see AgentSessionList).
    adt::List storages;
};

// The sort settings of an item.
struct SortSettings {
    int32_t nullSortType;
    Collation compare;
};

// The reply of requests 21 and 24 read into the item: 1 the session number (kept only when
// takeNumber), 3 the NULL-sort type, 4 the collation (1: word-sort); a size other than 4 raises
// the tagged reader's size error, other items are skipped.
void ReadDatabaseProperties(adt::MemoryBuffer& reply, AgentSessionItem& item, bool takeNumber);

class AgentSessionList {
public:
    enum : uint32_t { kDatabaseProperties = 21, kCreatePersonalSession = 24, kClosePersonalSession = 25 };

    AgentSessionList() = default;
    AgentSessionList(const AgentSessionList&) = delete;
    AgentSessionList& operator=(const AgentSessionList&) = delete;
    ~AgentSessionList();

    // The item of the owner on the table's database (hintDatabase when the table names none),
    // made and, for an owner above 0, opened on first use. The item lives in the list.
    AgentSessionItem& GetAgentSession(double tableId, double hintDatabase, int32_t ownerId);
    // The item's sort settings; a shared session asks its database once (request 21).
    SortSettings NullSortType(AgentSessionItem& item);
    bool hasPersonalSessions();
    // Removes the owner's items and closes their personal sessions on the server, each number
    // once. Nothing for owner 0.
    void CloseSession(int32_t ownerId);
    size_t Count();
    // The existing item of the owner on the database, or nil.
    AgentSessionItem* GetExistingAgentSession(double database, int32_t ownerId);

    // The storages of an item. The datamodel's thread adds and walks them while the receiving
    // thread applies replications and a storage's last release (which may come on the receiving
    // thread, as requests hold storages) removes it: every one of these takes the list's lock.
    void AttachStorage(AgentSessionItem& item, AgentSessionStorage& storage, bool atFront);
    void DetachStorage(AgentSessionItem& item, AgentSessionStorage& storage);
    // Walks the item's storages from the first under the lock until visit answers false.
    void WalkStorages(AgentSessionItem& item, const std::function<bool(AgentSessionStorage&)>& visit);

    // Every storage of every item: its absent marks are dropped.
    void NotifyCommit();
    // Every storage of the table in every item is no longer handed out.
    void SetTableMetadataOutOfDate(double tableId);
    // The commit changed the tables: each storage of one of them counts the change.
    void CountTablesInSet(const std::vector<double>& tableIds);
    // The replicated changes of a table reach its storages in the shared items; then the cached
    // blob values of changed and deleted rows are dropped.
    void ApplyReplications(double tableId, std::string_view entries);
    // The storages' share of the datamodel statistics.
    void CalculateStat(kiv::TDmStat& stat);

private:
    // Deletes an item taken out of the list; its storages stay with their references.
    static void Release(AgentSessionItem& item) noexcept;
    template <class F>
    void ForEachStorage(const char* label, F&& visit);

    adt::NamedMutex mutex_{"AgentSessionList"};
    adt::List items_;
};

// The process's list, shared by all its sessions.
AgentSessionList& AgentSessions();

}  // namespace kivnet
