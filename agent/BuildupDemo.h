// The demo's data for operating-time calculations (agent/PROTOCOL.md lists it): a folder
// "Наработка" of fixed node ids with the directories of events, repair kinds and stop causes,
// the equipment and its owners, the on/off events as elements of their rows, the source and
// result tables, movements, repair set-ups, event detailing, the searches of warehouses and of
// repair priorities, and two build-up nodes whose settings kva writes itself.
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"

namespace kva {

class Database;
class DataTables;
class TreeStore;

namespace buildup {
// The fixed ids of the demo's nodes: the same whichever other demo options come with it.
enum : int64_t {
    kFolder = 17000,
    kEvents = 17001,  // the directory of events
    kRepairKinds = 17002,
    kStopCauses = 17003,
    kEquipment = 17004,
    kOwners = 17005,
    kInOut = 17006,  // the on/off events
    kDates = 17007,
    kSources = 17008,
    kRepairSources = 17009,
    kStopSources = 17010,
    kResults = 17011,
    kRepairResults = 17012,
    kStopResults = 17013,
    kMovements = 17014,
    kRepairMovements = 17015,
    kRepairSetups = 17016,
    kDetailing = 17017,
    kWarehouses = 17018,  // a search
    kPriorities = 17019,
    kPrioritySearch = 17020,
    kPlain = 17021,          // "Наработка оборудования"
    kWithMovements = 17022,  // "Наработка с перемещениями"
};
// The owners' row ids: apart from the equipment's (1-7), since a warehouse and the item moved
// through it are told apart by row id alone.
inline constexpr double kA1 = 101, kA2 = 102, kW1 = 103;
// The relation of the equipment to the on/off events that carries the link tag 2001.
inline constexpr int32_t kEventsRelation = 7;
// The test command that adds an item with many events (only with --test-commands).
inline constexpr uint32_t kAddLoadItem = 60040;
}  // namespace buildup

void AddBuildupDemo(Database& db, TreeStore& tree, DataTables& tables, int64_t adminLogin);

// The content kva writes for a build-up node of the demo (kPlain or kWithMovements).
std::string BuildupContent(int64_t node);

// nil when code is none of the demo's commands (test commands only with testCommands).
const Command* FindBuildupCommand(uint32_t code, bool testCommands) noexcept;

}  // namespace kva
