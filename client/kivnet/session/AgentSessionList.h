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
#include <string>

#include "kivnet/adt/List.h"
#include "kivnet/adt/NamedMutex.h"

namespace adt {
class MemoryBuffer;
}

namespace kivnet {

// How the database compares texts: plainly, or with the word-sort rules.
enum class Collation : uint8_t { Plain, WordSort };

struct AgentSessionItem : adt::ListItem {
    enum : int32_t { kNotOpened = -9, kShared = -1 };
    int32_t sessionId = kNotOpened;
    double database = 0;
    int32_t ownerId = 0;  // 0: shared; else the server transaction that owns the session
    int32_t nullSortType = 2;
    Collation compare = Collation::Plain;
    bool asked = false;  // whether the sort settings were asked for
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

private:
    adt::NamedMutex mutex_{"AgentSessionList"};
    adt::List items_;
};

// The process's list, shared by all its sessions.
AgentSessionList& AgentSessions();

}  // namespace kivnet
