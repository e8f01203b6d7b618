// The demo's agreement set-up (agent/PROTOCOL.md lists it): a folder "Согласование" of fixed node
// ids with the settings node "Согласование договоров", the agreement tables under it made from the
// definitions the settings designer writes, their directories and rows, the audit table of the
// demo database, a route of document kind 1 with a fork, a join and backward arcs, and the groups
// of the route's points with the users "lawyer", "accountant" and "chief".
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"

namespace kva {

class Database;
class DataTables;
class TreeStore;

namespace agreement {
// The fixed ids of the demo's nodes: the same whichever other demo options come with it.
enum : int64_t {
    kFolder = 18000,
    kSettings = 18001,  // type 41
    kPointTypes = 18002,
    kArcTypes = 18003,
    kPoints = 18004,
    kArcs = 18005,
    kJournal = 18006,
    kPassedArcs = 18007,
    kSubjects = 18008,
    kOperations = 18009,
    kHistory = 18010,
    kSubjectsConfiguration = 18011,
    kCommentFiles = 18012,
    kSchemes = 18013,
    kDocumentKinds = 18014,
    kTokens = 18015,  // the agreement points with their participants
    kContragents = 18016,
    kBranches = 18017,
    kAudit = 18018,  // the demo database's audit table, beside it
    // The groups of the route's points, under the users' folder.
    kAuthors = 18020,
    kLawyers = 18021,
    kAccounting = 18022,
    kChiefs = 18023,
    kApproved = 18024,
    // The users of the points.
    kLawyer = 18030,
    kAccountant = 18031,
    kChief = 18032,
};
// The global constant that names the institution.
inline constexpr int32_t kLpuConstant = 12;
// Test commands (only with --test-commands): a new version of a kind's route, a user joining a group.
inline constexpr uint32_t kAddRouteVersion = 60041, kAddMember = 60042;
}  // namespace agreement

// The logins the demo's users have in the database.
struct AgreementLogins {
    int64_t admin = 0, user = 0, lawyer = 0, accountant = 0, chief = 0;
};

void AddAgreementDemo(Database& db, TreeStore& tree, DataTables& tables, const AgreementLogins& logins);

// The settings node's content: every item of the settings' stored format in its order.
std::string AgreementSettingsContent();

// nil when code is none of the demo's commands (test commands only with testCommands).
const Command* FindAgreementCommand(uint32_t code, bool testCommands) noexcept;

}  // namespace kva
