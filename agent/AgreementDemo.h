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
    kFolder = 19000,
    kSettings = 19001,  // type 41
    kPointTypes = 19002,
    kArcTypes = 19003,
    kPoints = 19004,
    kArcs = 19005,
    kJournal = 19006,
    kPassedArcs = 19007,
    kSubjects = 19008,
    kOperations = 19009,
    kHistory = 19010,
    kSubjectsConfiguration = 19011,
    kCommentFiles = 19012,
    kSchemes = 19013,
    kDocumentKinds = 19014,
    kTokens = 19015,  // the agreement points with their participants
    kContragents = 19016,
    kBranches = 19017,
    kAudit = 19018,  // the demo database's audit table, beside it
    // The groups of the route's points, under the users' folder.
    kAuthors = 19020,
    kLawyers = 19021,
    kAccounting = 19022,
    kChiefs = 19023,
    kApproved = 19024,
    // The users of the points.
    kLawyer = 19030,
    kAccountant = 19031,
    kChief = 19032,
};
// The global constant that names the institution.
inline constexpr int32_t kLpuConstant = 12;
// Test commands (only with --test-commands): a new version of a kind's route, a user joining a
// group, a long route of a kind for loads.
inline constexpr uint32_t kAddRouteVersion = 60041, kAddMember = 60042, kAddLongRoute = 60043;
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
