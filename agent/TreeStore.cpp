#include "agent/TreeStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "agent/SqlStatement.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

constexpr int64_t kOwnIdOrigin = 1000000000000000;  // kva's own node ids: far above the clients' blocks
constexpr int kMaxDepth = 100000;                   // a chain longer than this is a broken tree
constexpr char kColumns[] =
    "id, parent, ord, type, name, ident, descr, image, style, action, link, created, content_mod, attrs_mod, "
    "accessed, mod_user, state, audit, replica, trash_origin";

// The statements of the tree, prepared once per connection. Used only under the database's
// statement lock, which also guards this cache.
std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*>& KeptStatements() {
    static std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*> kept;
    return kept;
}

sqlite3_stmt* Kept(sqlite3* h, const std::string& sql) {
    // A side connection (a personal session's transaction) keeps its own, which go with it.
    SideConnection* side = Database::CurrentSide();
    if (side && side->handle == h) {
        sqlite3_stmt*& own = side->kept[sql];
        if (!own && sqlite3_prepare_v3(h, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &own, nullptr) != SQLITE_OK) {
            side->kept.erase(sql);
            throw SqlError::OfPrepare(h);
        }
        return own;
    }
    sqlite3_stmt*& stmt = KeptStatements()[{h, sql}];
    if (!stmt && sqlite3_prepare_v3(h, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        KeptStatements().erase({h, sql});
        throw SqlError::OfPrepare(h);
    }
    return stmt;
}

NodeRecord ReadRow(Statement& s) {
    NodeRecord n;
    n.id = s.IntColumn(0);
    n.parent = s.IsNull(1) ? -1 : s.IntColumn(1);
    n.order = s.IntColumn(2);
    n.type = static_cast<int32_t>(s.IntColumn(3));
    n.name = s.Column(4);
    n.identifier = s.Column(5);
    n.description = s.Column(6);
    n.image = static_cast<int32_t>(s.IntColumn(7));
    n.style = static_cast<uint32_t>(s.IntColumn(8));
    n.action = static_cast<int32_t>(s.IntColumn(9));
    if (!s.IsNull(10)) n.link = s.IntColumn(10);
    for (int i = 0; i < 4; ++i) n.times[i] = s.RealColumn(11 + i);
    n.modUser = s.IntColumn(15);
    n.state = static_cast<int32_t>(s.IntColumn(16));
    n.audit = s.IntColumn(17) != 0;
    n.replica = s.RealColumn(18);
    if (!s.IsNull(19)) n.trashOrigin = s.IntColumn(19);
    return n;
}

std::optional<NodeRecord> Load(sqlite3* h, int64_t id) {
    Statement s(h, Kept(h, (std::string("SELECT ") + kColumns + " FROM nodes WHERE id = ?1").c_str()));
    s.Int(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadRow(s);
}

bool Exists(sqlite3* h, int64_t id) {
    Statement s(h, Kept(h, "SELECT 1 FROM nodes WHERE id = ?1"));
    s.Int(1, id);
    return s.Step();
}

bool HasChildren(sqlite3* h, int64_t id) {
    Statement s(h, Kept(h, "SELECT 1 FROM nodes WHERE parent = ?1 LIMIT 1"));
    s.Int(1, id);
    return s.Step();
}

// Whether a node of one of the types lies anywhere below the folder id.
bool HoldsTypes(sqlite3* h, int64_t id, const std::vector<int32_t>& types) {
    std::string in;
    for (size_t i = 0; i < types.size(); ++i) in += (i ? ", ?" : "?") + std::to_string(i + 2);
    const std::string sql =
        "WITH RECURSIVE below(id, type) AS (SELECT id, type FROM nodes WHERE parent = ?1 UNION ALL SELECT n.id, "
        "n.type FROM nodes n JOIN below b ON n.parent = b.id) SELECT 1 FROM below WHERE type IN (" +
        in + ") LIMIT 1";
    Statement s(h, Kept(h, sql));
    s.Int(1, id);
    for (size_t i = 0; i < types.size(); ++i) s.Int(static_cast<int>(i + 2), types[i]);
    return s.Step();
}

// Whether id lies in an id block handed out to another session than session.
bool InOthersBlock(sqlite3* h, int64_t id, double session) {
    Statement s(h, Kept(h, "SELECT 1 FROM id_blocks WHERE session <> ?2 AND ?1 > base AND ?1 <= base + size LIMIT 1"));
    s.Int(1, id);
    s.Real(2, session);
    return s.Step();
}

// Whether id lies in an id block handed out to session: the only ids its client may choose.
bool InOwnBlock(sqlite3* h, int64_t id, double session) {
    Statement s(h, Kept(h, "SELECT 1 FROM id_blocks WHERE session = ?2 AND ?1 > base AND ?1 <= base + size LIMIT 1"));
    s.Int(1, id);
    s.Real(2, session);
    return s.Step();
}

// Children's orders run densely from 0 (Unlink and LinkAt keep them so), so the count is the last
// order plus one: one step down the (parent, ord) index instead of a walk over every sibling.
int64_t ChildCount(sqlite3* h, int64_t id) {
    Statement s(h, Kept(h, "SELECT coalesce(max(ord) + 1, 0) FROM nodes WHERE parent = ?1"));
    s.Int(1, id);
    s.Step();
    return s.IntColumn(0);
}

// The place a node's rights come from: its parent, or for a node in the trash its old parent.
int64_t RightsParent(const NodeRecord& n) {
    if (n.parent == node::kTrash && n.trashOrigin) return *n.trashOrigin;
    return n.parent;
}

// The chain from the root down to id (id last), following the rights parents.
std::vector<NodeRecord> Chain(sqlite3* h, int64_t id) {
    std::vector<NodeRecord> chain;
    std::set<int64_t> seen;
    std::optional<NodeRecord> at = Load(h, id);
    while (at && seen.insert(at->id).second) {
        chain.push_back(*at);
        if (at->parent < 0 || static_cast<int>(chain.size()) > kMaxDepth) break;
        const int64_t parent = at->parent;
        at = Load(h, RightsParent(*at));
        if (!at) at = Load(h, parent);  // the old place is gone: the trash's rights
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

struct Entries {
    uint32_t allowed = 0, denied = 0;      // all of the node's entries for the principal
    uint32_t inAllowed = 0, inDenied = 0;  // those that flow to the children
};

// Adds the entry of a row whose columns 1 to 3 are allowed, denied and inherited.
void AddEntry(Entries& e, Statement& s) {
    const auto allowed = static_cast<uint32_t>(s.IntColumn(1));
    const auto denied = static_cast<uint32_t>(s.IntColumn(2));
    e.allowed |= allowed;
    e.denied |= denied;
    if (s.IntColumn(3) != 0) {
        e.inAllowed |= allowed;
        e.inDenied |= denied;
    }
}

Entries EntriesFor(sqlite3* h, const Principal& who, int64_t id) {
    Statement s(h, Kept(h, "SELECT principal, allowed, denied, inherited FROM acl WHERE node = ?1"));
    s.Int(1, id);
    Entries e;
    while (s.Step()) {
        const int64_t p = s.IntColumn(0);
        if (p != who.node && std::find(who.groups.begin(), who.groups.end(), p) == who.groups.end()) continue;
        AddEntry(e, s);
    }
    return e;
}

uint32_t Apply(uint32_t mask, uint32_t allowed, uint32_t denied) { return (mask | allowed) & ~denied; }

// What a node passes to its children; the children of a user node are seen only by
// administrators and by that user.
struct Inherited {
    uint32_t mask = 0;
    bool hidden = false;
};

Inherited InheritedAt(sqlite3* h, const Principal& who, const std::vector<NodeRecord>& chain, size_t count) {
    Inherited in;
    for (size_t i = 0; i < count; ++i) {
        const Entries e = EntriesFor(h, who, chain[i].id);
        in.mask = Apply(in.mask, e.inAllowed, e.inDenied);
        if (chain[i].type == nodetype::kUser && chain[i].id != who.node) in.hidden = true;
    }
    return in;
}

// The mask of a node with the entries e, under what its parent passes.
uint32_t MaskWith(const Principal& who, const Inherited& from, const Entries& e) {
    if (who.admin) return right::kAll;
    if (from.hidden) return 0;
    return Apply(from.mask, e.allowed, e.denied);
}

uint32_t MaskOf(sqlite3* h, const Principal& who, const Inherited& from, int64_t id) {
    // An administrator's mask needs no look at the entries.
    if (who.admin || from.hidden) return MaskWith(who, from, {});
    return MaskWith(who, from, EntriesFor(h, who, id));
}

// A listed node's mask and what it passes to its own children, from what its listing parent
// passes. A node in the trash takes its rights from its old place, not from the trash, so it is
// measured on its own chain.
struct Placed {
    uint32_t mask = 0;
    Inherited next;
};

// The same of a node listed under its rights parent, whose entries e are known.
Placed PlaceWith(const Principal& who, const Inherited& from, const NodeRecord& n, const Entries& e) {
    return {
        MaskWith(who, from, e),
        {Apply(from.mask, e.inAllowed, e.inDenied), from.hidden || (n.type == nodetype::kUser && n.id != who.node)}};
}

Placed PlaceOf(sqlite3* h, const Principal& who, const Inherited& from, const NodeRecord& n) {
    if (RightsParent(n) != n.parent) {
        const std::vector<NodeRecord> chain = Chain(h, n.id);
        return {MaskOf(h, who, InheritedAt(h, who, chain, chain.size() - 1), n.id),
                InheritedAt(h, who, chain, chain.size())};
    }
    return PlaceWith(who, from, n, EntriesFor(h, who, n.id));
}

// A listed node's mask alone: what it passes on is not read.
uint32_t ListedMask(sqlite3* h, const Principal& who, const Inherited& from, const NodeRecord& n) {
    if (RightsParent(n) != n.parent) return PlaceOf(h, who, from, n).mask;
    return MaskOf(h, who, from, n.id);
}

// The node with the principal's mask, or nothing when it does not exist or may not be seen.
std::optional<NodeRecord> Visible(sqlite3* h, const Principal& who, int64_t id) {
    std::vector<NodeRecord> chain = Chain(h, id);
    if (chain.empty() || chain.front().parent >= 0) return std::nullopt;  // absent, or not under the root
    NodeRecord n = chain.back();
    n.mask = MaskOf(h, who, InheritedAt(h, who, chain, chain.size() - 1), id);
    if (!(n.mask & right::kView)) return std::nullopt;
    return n;
}

NodeRecord Need(sqlite3* h, const Principal& who, int64_t id, uint32_t bits) {
    std::optional<NodeRecord> n = Visible(h, who, id);
    if (!n) throw TreeError("Узел " + std::to_string(id) + " не найден");
    if ((n->mask & bits) != bits) throw TreeError("Недостаточно прав для операции над узлом " + std::to_string(id));
    return *n;
}

void NeedAdmin(const Principal& who) {
    if (!who.admin) throw TreeError("Операция доступна только администраторам");
}

// True when candidate is id or lies below it.
bool InSubtree(sqlite3* h, int64_t id, int64_t candidate) {
    int depth = 0;
    for (std::optional<NodeRecord> at = Load(h, candidate); at && depth < kMaxDepth; ++depth) {
        if (at->id == id) return true;
        if (at->parent < 0) return false;
        at = Load(h, at->parent);
    }
    return false;
}

// The next id of kva's own range; an id a node holds already (chosen by a client before chosen ids
// had to come from its blocks) is passed over.
int64_t NextNodeId(sqlite3* h) {
    for (;;) {
        Statement s(h, Kept(h, "UPDATE counters SET value = value + 1 WHERE name = 'node_ids' RETURNING value"));
        if (!s.Step()) throw std::runtime_error("no node counter");
        const int64_t id = kOwnIdOrigin + s.IntColumn(0);
        s.Reset();
        if (!Exists(h, id)) return id;
    }
}

// Takes a node out of its parent's order (the later siblings close up).
void Unlink(sqlite3* h, const NodeRecord& n) {
    Statement s(h, Kept(h, "UPDATE nodes SET ord = ord - 1 WHERE parent = ?1 AND ord > ?2"));
    s.Int(1, n.parent);
    s.Int(2, n.order);
    s.Step();
}

// Puts a node at position at of parent (the siblings from there move up by one).
void LinkAt(sqlite3* h, int64_t id, int64_t parent, int64_t at, std::optional<int64_t> trashOrigin) {
    Statement shift(h, Kept(h, "UPDATE nodes SET ord = ord + 1 WHERE parent = ?1 AND ord >= ?2 AND id <> ?3"));
    shift.Int(1, parent);
    shift.Int(2, at);
    shift.Int(3, id);
    shift.Step();
    Statement set(h,
                  Kept(h, "UPDATE nodes SET parent = ?2, ord = ?3, trash_origin = ?4, attrs_mod = ?5 WHERE id = ?1"));
    set.Int(1, id);
    set.Int(2, parent);
    set.Int(3, at);
    if (trashOrigin)
        set.Int(4, *trashOrigin);
    else
        set.Null(4);
    set.Real(5, NowDays());
    set.Step();
}

void MoveTo(sqlite3* h, const NodeRecord& n, int64_t parent, std::optional<int64_t> at,
            std::optional<int64_t> trashOrigin) {
    Unlink(h, n);
    const int64_t count = ChildCount(h, parent) - (n.parent == parent ? 1 : 0);
    LinkAt(h, n.id, parent, at ? std::clamp<int64_t>(*at, 0, count) : count, trashOrigin);
}

void Insert(sqlite3* h, const NodeRecord& n) {
    Statement s(
        h,
        Kept(h, (std::string("INSERT INTO nodes (") + kColumns +
                 ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)")
                    .c_str()));
    s.Int(1, n.id);
    if (n.parent >= 0)
        s.Int(2, n.parent);
    else
        s.Null(2);
    s.Int(3, n.order);
    s.Int(4, n.type);
    s.Blob(5, n.name);
    s.Blob(6, n.identifier);
    s.Blob(7, n.description);
    s.Int(8, n.image);
    s.Int(9, n.style);
    s.Int(10, n.action);
    if (n.link)
        s.Int(11, *n.link);
    else
        s.Null(11);
    for (int i = 0; i < 4; ++i) s.Real(12 + i, n.times[i]);
    s.Int(16, n.modUser);
    s.Int(17, n.state);
    s.Int(18, n.audit ? 1 : 0);
    s.Real(19, n.replica);
    if (n.trashOrigin)
        s.Int(20, *n.trashOrigin);
    else
        s.Null(20);
    s.Step();
}

void PutAcl(sqlite3* h, int64_t id, const AclEntry& e, bool inherited) {
    Statement s(
        h,
        Kept(h,
             "INSERT OR REPLACE INTO acl (node, principal, allowed, denied, inherited) VALUES (?1, ?2, ?3, ?4, ?5)"));
    s.Int(1, id);
    s.Int(2, e.principal);
    s.Int(3, e.allowed);
    s.Int(4, e.denied);
    s.Int(5, inherited ? 1 : 0);
    s.Step();
}

// The ids of a subtree, id first, parents before their children.
std::vector<int64_t> Subtree(sqlite3* h, int64_t id) {
    std::vector<int64_t> out{id};
    Statement s(h, Kept(h, "SELECT id FROM nodes WHERE parent = ?1 ORDER BY ord"));
    for (size_t i = 0; i < out.size(); ++i) {
        s.Reset();
        s.Int(1, out[i]);
        while (s.Step()) out.push_back(s.IntColumn(0));
    }
    return out;
}

void Erase(sqlite3* h, const std::vector<int64_t>& ids) {
    Statement nodes(h, Kept(h, "DELETE FROM nodes WHERE id = ?1"));
    Statement acl(h, Kept(h, "DELETE FROM acl WHERE node = ?1"));
    Statement contents(h, Kept(h, "DELETE FROM contents WHERE node = ?1"));
    Statement versions(h, Kept(h, "DELETE FROM content_versions WHERE node = ?1"));
    Statement carried(h, Kept(h, "DELETE FROM node_carried WHERE node = ?1"));
    Statement made(h, Kept(h, "DELETE FROM node_sessions WHERE node = ?1"));
    for (int64_t id : ids) {
        for (Statement* s : {&nodes, &acl, &contents, &versions, &carried, &made}) {
            s->Reset();
            s->Int(1, id);
            s->Step();
        }
    }
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr int kVersionsKept = 20;  // per node; the oldest go

// Keeps a content that a write replaces, under an id of kva's range.
void KeepVersion(sqlite3* h, const Principal& who, int64_t id, const std::string& data) {
    Statement put(h, Kept(h, "INSERT INTO content_versions (id, node, time, user, data) VALUES (?1, ?2, ?3, ?4, ?5)"));
    put.Int(1, NextNodeId(h));
    put.Int(2, id);
    put.Real(3, static_cast<double>(NowMs()) / 86400000.0 + 25569.0);
    put.Int(4, who.node);
    put.Blob(5, data);
    put.Step();
    Statement prune(h, Kept(h,
                            "DELETE FROM content_versions WHERE node = ?1 AND id NOT IN "
                            "(SELECT id FROM content_versions WHERE node = ?1 ORDER BY id DESC LIMIT ?2)"));
    prune.Int(1, id);
    prune.Int(2, kVersionsKept);
    prune.Step();
}

}  // namespace

std::string EncodeGroups(const std::vector<int64_t>& groups) {
    std::string out;
    for (int64_t g : groups) out += std::to_string(g) + ",";
    return out;
}

std::vector<int64_t> DecodeGroups(const std::string& text) {
    std::vector<int64_t> out;
    size_t at = 0;
    for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1) {
        out.push_back(std::strtoll(text.c_str() + at, nullptr, 10));
    }
    return out;
}

std::string Ansi(const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, out.data(), static_cast<int>(out.size()));
    if (n < 0) return std::string(utf8.size(), '?');
    out.resize(static_cast<size_t>(n));
    return out;
}

double NowDays() { return static_cast<double>(NowMs()) / 86400000.0 + 25569.0; }

TreeStore::~TreeStore() {
    db_.Locked([](sqlite3* h) {
        auto& kept = KeptStatements();
        for (auto it = kept.begin(); it != kept.end();) {
            if (it->first.first == h) {
                sqlite3_finalize(it->second);
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
    });
}

TreeStore::TreeStore(Database& db) : db_(db) {
    db_.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS nodes (id INTEGER PRIMARY KEY, parent INTEGER, ord INTEGER NOT NULL, "
             "type INTEGER NOT NULL, name BLOB NOT NULL, ident BLOB NOT NULL, descr BLOB NOT NULL, image INTEGER NOT "
             "NULL, "
             "style INTEGER NOT NULL, action INTEGER NOT NULL, link INTEGER, created REAL NOT NULL, content_mod REAL "
             "NOT NULL, "
             "attrs_mod REAL NOT NULL, accessed REAL NOT NULL, mod_user INTEGER NOT NULL, state INTEGER NOT NULL, "
             "audit INTEGER NOT NULL, replica REAL NOT NULL, trash_origin INTEGER);"
             "CREATE INDEX IF NOT EXISTS nodes_by_parent ON nodes (parent, ord);"
             "CREATE TABLE IF NOT EXISTS acl (node INTEGER NOT NULL, principal INTEGER NOT NULL, allowed INTEGER NOT "
             "NULL, "
             "denied INTEGER NOT NULL, inherited INTEGER NOT NULL, PRIMARY KEY (node, principal));"
             "CREATE TABLE IF NOT EXISTS tree_users (node INTEGER PRIMARY KEY, login INTEGER UNIQUE, display BLOB NOT "
             "NULL, "
             "locked INTEGER NOT NULL, developer INTEGER NOT NULL, role INTEGER NOT NULL, groups TEXT NOT NULL);"
             "CREATE TABLE IF NOT EXISTS contents (node INTEGER PRIMARY KEY, data BLOB NOT NULL, stamp INTEGER NOT "
             "NULL);"
             "CREATE TABLE IF NOT EXISTS audit (id REAL, node INTEGER NOT NULL, user INTEGER NOT NULL, time REAL NOT "
             "NULL, "
             "code INTEGER NOT NULL, kind INTEGER NOT NULL, remark BLOB NOT NULL, record REAL NOT NULL, note BLOB NOT "
             "NULL);"
             "CREATE TABLE IF NOT EXISTS content_versions (id INTEGER PRIMARY KEY, node INTEGER NOT NULL, time REAL "
             "NOT NULL, user INTEGER NOT NULL, data BLOB NOT NULL);"
             "CREATE INDEX IF NOT EXISTS content_versions_by_node ON content_versions (node, id);"
             "CREATE TABLE IF NOT EXISTS node_carried (node INTEGER PRIMARY KEY, props BLOB NOT NULL, items BLOB NOT "
             "NULL);"
             "CREATE TABLE IF NOT EXISTS node_sessions (node INTEGER PRIMARY KEY, session REAL NOT NULL);"
             "INSERT OR IGNORE INTO counters (name, value) VALUES ('node_ids', 0)");
    });
}

namespace {

// What a new database starts with: nodes in order (a parent before its children), access
// entries, the users' accounts and node contents.
struct SeedNode {
    int64_t id, parent;
    int32_t type;
    std::string name;  // UTF-8
    std::optional<int64_t> link;
    int32_t image = -1;  // -1: the node type's image
};
struct SeedGrant {
    int64_t node, principal;
    uint32_t allowed, denied;
};
struct SeedAccount {
    int64_t node, login;
    std::string display;  // UTF-8
    bool developer;
    int32_t role;
    std::vector<int64_t> groups;
};
struct Seed {
    std::vector<SeedNode> nodes;
    std::vector<SeedGrant> grants;
    std::vector<SeedAccount> accounts;
    std::vector<std::pair<int64_t, std::string>> contents;
};

enum : int64_t { kEveryone = 20, kAdmins = 21, kFirstUser = 30 };

// The nodes every tree has: root, trash, the users' folder with the group of all users and the
// administrators' role, the common settings and the icons' folder.
std::vector<SeedNode> SystemNodes() {
    return {
        {node::kRoot, -1, nodetype::kFolder, "/", {}},
        {node::kTrash, node::kRoot, nodetype::kTrash, "Корзина", {}},
        {node::kUsers, node::kRoot, nodetype::kFolder, "Пользователи", {}},
        {node::kConfiguration, node::kRoot, nodetype::kConfiguration, "Настройки", {}},
        {node::kDisplayFields, node::kRoot, nodetype::kConfiguration, "Отображаемые поля", {}},
        {node::kIcons, node::kRoot, nodetype::kFolder, "Значки", {}},
        {kEveryone, node::kUsers, nodetype::kGroup, "Все пользователи", {}},
        {kAdmins, node::kUsers, nodetype::kRole, "Администраторы", {}},
    };
}

constexpr uint32_t kReading = right::kView | right::kReadData | right::kExport | right::kRun;
using right::kWorking;

// The demo's folders whose rights tell a working user from an administrator.
enum : int64_t { kProjects = 100, kClosedFolder = 200, kReferenceBooks = 300 };

// A working user of the demo: works in the projects, does not see the closed folder and reads
// the reference books without changing them (the place where a newcomer meets a refusal).
std::vector<SeedGrant> DemoWorkerGrants(int64_t user) {
    return {{kProjects, user, kWorking, 0}, {kClosedFolder, user, 0, right::kAll}, {kReferenceBooks, user, 0, right::kReadData}};
}

void Plant(Database& db, const Seed& seed) {
    db.Locked([&](sqlite3* h) {
        Transaction t(h);
        std::map<int64_t, int64_t> order;
        for (const SeedNode& d : seed.nodes) {
            NodeRecord n;
            n.id = d.id;
            n.parent = d.parent;
            n.order = d.parent < 0 ? 0 : order[d.parent]++;
            n.type = d.type;
            n.name = Ansi(d.name);
            n.link = d.link;
            n.image = d.image;
            for (double& time : n.times) time = NowDays();
            Insert(h, n);
        }
        for (const SeedGrant& g : seed.grants) PutAcl(h, g.node, {g.principal, g.allowed, g.denied}, true);
        for (const SeedAccount& a : seed.accounts) {
            Statement s(h, Kept(h,
                                "INSERT INTO tree_users (node, login, display, locked, developer, role, groups) VALUES "
                                "(?1, ?2, ?3, 0, ?4, ?5, ?6)"));
            s.Int(1, a.node);
            s.Int(2, a.login);
            s.Blob(3, Ansi(a.display));
            s.Int(4, a.developer);
            s.Int(5, a.role);
            s.Text(6, EncodeGroups(a.groups));
            s.Step();
        }
        Statement content(h, Kept(h, "INSERT INTO contents (node, data, stamp) VALUES (?1, ?2, ?3)"));
        for (const auto& [id, data] : seed.contents) {
            content.Reset();
            content.Int(1, id);
            content.Blob(2, data);
            content.Int(3, NowMs());
            content.Step();
        }
        t.Commit();
    });
}

}  // namespace

void TreeStore::AddDemo(int64_t adminLogin, int64_t userLogin) {
    enum : int64_t { kAdmin = kFirstUser, kAdminConfig = 31, kUser = 40, kUserConfig = 41, kUserScript = 42 };
    Seed seed;
    seed.nodes = SystemNodes();
    // Images of the client's image set for the types its node-type list does not draw as they
    // are here; the icon collection shows its own icon, and "Позиции" the collection's SVG icon.
    enum : int32_t {
        kTableImage = 65,
        kFormImage = 66,
        kReportImage = 67,
        kDatabaseImage = 72,
        kDemoIcon = 7001,
        kDemoSvgIcon = 7002
    };
    const SeedNode demo[] = {
        {13, node::kIcons, nodetype::kIconCollection, "Значки проекта", {}, kDemoIcon},
        {kAdmin, node::kUsers, nodetype::kUser, "admin", {}},
        {kAdminConfig, kAdmin, nodetype::kConfiguration, "Настройки admin", {}},
        {kUser, node::kUsers, nodetype::kUser, "user", {}},
        {kUserConfig, kUser, nodetype::kConfiguration, "Настройки user", {}},
        {kUserScript, kUser, nodetype::kModule, "Стартовый сценарий", {}},
        {50, node::kConfiguration, nodetype::kConfiguration, "Вид", {}},
        {kProjects, node::kRoot, nodetype::kFolder, "Проекты", {}},
        {101, 100, nodetype::kTable, "Таблица заказов", {}, kTableImage},
        {102, 100, nodetype::kForm, "Форма заказа", {}, kFormImage},
        {103, 100, nodetype::kReport, "Отчёт по заказам", {}, kReportImage},
        {104, 100, nodetype::kLink, "Ссылка на таблицу", 101},
        {105, 100, nodetype::kFolder, "Вложенная папка", {}},
        {106, 105, nodetype::kLink, "Ссылка на проекты", 100},
        {107, 105, nodetype::kTable, "Позиции", {}, kDemoSvgIcon},
        {kClosedFolder, node::kRoot, nodetype::kFolder, "Закрытая папка", {}},
        {201, 200, nodetype::kTable, "Секретная таблица", {}, kTableImage},
        {kReferenceBooks, node::kRoot, nodetype::kFolder, "Справочники", {}},
        {301, 300, nodetype::kTable, "Валюты", {}, kTableImage},
        {302, 300, nodetype::kTable, "Страны", {}, kTableImage},
        {400, node::kRoot, nodetype::kDatabase, "Демо", {}, kDatabaseImage},
    };
    seed.nodes.insert(seed.nodes.end(), std::begin(demo), std::end(demo));
    // Everyone sees, reads and runs everything; the user works in the projects and in its own node,
    // where its settings go; the closed folder is hidden from the user; the common settings are
    // read-only.
    seed.grants = DemoWorkerGrants(kUser);
    seed.grants.insert(seed.grants.end(), {
        {node::kRoot, kEveryone, kReading, 0},
        {kUser, kUser, kWorking, 0},
        // On a table node the client reads rows with 0x4000000 and changes them with 0x2000000
        // as well: everyone reads the tables, and the user changes no rows of the reference books
        // (whose folder holds tables only).
        {101, kEveryone, right::kWriteData, 0},
        {107, kEveryone, right::kWriteData, 0},
        {201, kEveryone, right::kWriteData, 0},
        {300, kEveryone, right::kWriteData, 0},
    });
    seed.accounts = {{kAdmin, adminLogin, "Администратор", true, 1, {kEveryone, kAdmins}},
                     {kUser, userLogin, "Пользователь", false, 0, {kEveryone}}};
    // An icon collection: item 8 {3: format, 4: the icon records}; kind 1 ICO, 2 SVG.
    const uint32_t format = 1, iconId = kDemoIcon, kind = 1, svgIconId = kDemoSvgIcon, svgKind = 2;
    // An ICO file of one 16-pixel PNG entry: an orange disc.
    static constexpr char kIcon[] =
        "\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00\x7a\x00\x00\x00\x16\x00\x00\x00\x89\x50"
        "\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06"
        "\x00\x00\x00\x1f\xf3\xff\x61\x00\x00\x00\x41\x49\x44\x41\x54\x78\xda\x63\x60\xa0\x05\x78\x96\xc8"
        "\xf0\x1f\x1b\xa6\x48\x33\x51\x86\x10\xd2\x8c\xd7\x10\x62\x35\x63\x35\x04\x9b\x82\xff\x97\xbc\x50"
        "\x30\x5e\x43\x08\x69\xc6\x65\xc8\x70\x36\x80\xe4\x40\xa4\x38\x1a\xa9\x92\x90\xa8\x92\x94\xa9\x92"
        "\x99\x48\x05\x00\x78\x7e\x7d\x38\x26\x64\xbb\x90\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    const std::string icon(kIcon, sizeof kIcon - 1);
    // An SVG icon: a blue gradient tile framed by a class rule's stroke, with a white tick.
    const std::string svgIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
        "<style>.frame { stroke: #1f4e8c; stroke-width: 1.5 }</style>"
        "<linearGradient id=\"sky\" x1=\"0%\" y1=\"0%\" x2=\"0%\" y2=\"100%\">"
        "<stop offset=\"0\" stop-color=\"#8fd3ff\"/><stop offset=\"1\" stop-color=\"#1f78d1\"/></linearGradient>"
        "<rect class=\"frame\" x=\"1.5\" y=\"1.5\" width=\"13\" height=\"13\" rx=\"2\" fill=\"url(#sky)\"/>"
        "<path d=\"M4 8.5 L7 11 L12 5\" fill=\"none\" stroke=\"white\" stroke-width=\"2\" stroke-linecap=\"round\""
        " stroke-linejoin=\"round\"/></svg>";
    const std::string records = kivnet::EncodeItems({{2, ""},
                                                     {8, {reinterpret_cast<const char*>(&iconId), 4}},
                                                     {9, Ansi("Заказ")},
                                                     {7, icon},
                                                     {10, {reinterpret_cast<const char*>(&kind), 4}},
                                                     {5, ""},
                                                     {2, ""},
                                                     {8, {reinterpret_cast<const char*>(&svgIconId), 4}},
                                                     {9, Ansi("Позиция")},
                                                     {7, svgIcon},
                                                     {10, {reinterpret_cast<const char*>(&svgKind), 4}},
                                                     {5, ""}});
    const std::string collection = kivnet::EncodeItems(
        {{8, kivnet::EncodeItems({{3, {reinterpret_cast<const char*>(&format), 4}}, {4, records}})}});
    seed.contents = {
        {13, collection}, {node::kConfiguration, "common settings"}, {102, "orders"}, {kUserScript, "start script"}};
    Plant(db_, seed);
}

void TreeStore::AddOwner(int64_t login, const std::string& name) {
    enum : int64_t { kOwner = kFirstUser, kOwnerConfig = 31 };
    Seed seed;
    seed.nodes = SystemNodes();
    seed.nodes.push_back({kOwner, node::kUsers, nodetype::kUser, name, {}});
    seed.nodes.push_back({kOwnerConfig, kOwner, nodetype::kConfiguration, "Настройки " + name, {}});
    seed.grants = {{node::kRoot, kEveryone, kReading, 0}};
    seed.accounts = {{kOwner, login, name, true, 1, {kEveryone, kAdmins}}};
    Plant(db_, seed);
}

void TreeStore::AddMember(int64_t login, const std::string& name, std::optional<int64_t> id,
                          const std::vector<int64_t>& groups) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        NodeRecord n;
        n.id = id ? *id : NextNodeId(h);
        n.parent = node::kUsers;
        n.order = ChildCount(h, node::kUsers);
        n.type = nodetype::kUser;
        n.name = Ansi(name);
        for (double& time : n.times) time = NowDays();
        Insert(h, n);
        PutAcl(h, n.id, {n.id, kWorking, 0}, true);
        // In the demo the user works as its own working user does.
        if (Exists(h, kProjects))
            for (const SeedGrant& g : DemoWorkerGrants(n.id)) PutAcl(h, g.node, {g.principal, g.allowed, g.denied}, true);
        Statement s(h, Kept(h,
                            "INSERT INTO tree_users (node, login, display, locked, developer, role, groups) VALUES "
                            "(?1, ?2, ?3, 0, 0, 0, ?4)"));
        s.Int(1, n.id);
        s.Int(2, login);
        s.Blob(3, Ansi(name));
        std::vector<int64_t> all{kEveryone};
        all.insert(all.end(), groups.begin(), groups.end());
        s.Text(4, EncodeGroups(all));
        s.Step();
        t.Commit();
    });
}

void TreeStore::JoinGroup(int64_t userNode, int64_t group) {
    db_.Locked([&](sqlite3* h) {
        Statement read(h, Kept(h, "SELECT groups FROM tree_users WHERE node = ?1"));
        read.Int(1, userNode);
        if (!read.Step()) throw TreeError("Узел " + std::to_string(userNode) + " не найден");
        std::vector<int64_t> groups = DecodeGroups(read.Column(0));
        if (std::find(groups.begin(), groups.end(), group) != groups.end()) return;
        groups.push_back(group);
        Statement write(h, Kept(h, "UPDATE tree_users SET groups = ?2 WHERE node = ?1"));
        write.Int(1, userNode);
        write.Text(2, EncodeGroups(groups));
        write.Step();
    });
}

TreeStore::BulkIds TreeStore::AddBulk(uint32_t folderSize, uint32_t depth) {
    return db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        // One step of the counter for the whole block of ids.
        const uint32_t count = (folderSize > 0 ? folderSize + 1 : 0) + depth;
        int64_t next = 0;
        // A stretch that holds an id in use already is passed over, as single ids are.
        for (bool taken = count > 0; taken;) {
            {
                Statement reserve(
                    h, Kept(h, "UPDATE counters SET value = value + ?1 WHERE name = 'node_ids' RETURNING value"));
                reserve.Int(1, count);
                if (!reserve.Step()) throw std::runtime_error("no node counter");
                next = kOwnIdOrigin + reserve.IntColumn(0) - count + 1;
            }
            Statement used(h, Kept(h, "SELECT 1 FROM nodes WHERE id BETWEEN ?1 AND ?2 LIMIT 1"));
            used.Int(1, next);
            used.Int(2, next + count - 1);
            taken = used.Step();
        }
        const double now = NowDays();
        auto add = [&](int64_t parent, int64_t order, int32_t type, const std::string& name) {
            NodeRecord n;
            n.id = next++;
            n.parent = parent;
            n.order = order;
            n.type = type;
            n.name = Ansi(name);
            for (double& time : n.times) time = now;
            Insert(h, n);
            return n.id;
        };
        BulkIds ids;
        int64_t rootOrder = ChildCount(h, node::kRoot);
        if (folderSize > 0) {
            ids.folder = add(node::kRoot, rootOrder++, nodetype::kFolder, "Большая папка");
            for (uint32_t i = 0; i < folderSize; ++i)
                add(ids.folder, i, nodetype::kForm, "Узел " + std::to_string(i + 1));
        }
        int64_t parent = node::kRoot, order = rootOrder;
        for (uint32_t level = 0; level < depth; ++level) {
            parent = add(parent, order, nodetype::kFolder,
                         level == 0 ? "Глубокое дерево" : "Уровень " + std::to_string(level));
            order = 0;
        }
        if (depth > 0) ids.deepest = parent;
        t.Commit();
        return ids;
    });
}

Principal TreeStore::Who(int64_t login) {
    return db_.Locked([&](sqlite3* h) {
        Principal p;
        p.login = login;
        Statement s(h, Kept(h, "SELECT node, developer, role, groups FROM tree_users WHERE login = ?1"));
        s.Int(1, login);
        if (s.Step()) {
            p.node = s.IntColumn(0);
            p.developer = s.IntColumn(1) != 0;
            p.admin = s.IntColumn(2) == 1;
            p.groups = DecodeGroups(s.Column(3));
        }
        return p;
    });
}

double TreeStore::ClientUserId(int64_t login) {
    const int64_t node = Who(login).node;
    return static_cast<double>(node >= 0 ? node : login);
}

std::optional<Principal> TreeStore::AsUser(int64_t userNode) {
    const std::optional<int64_t> login = db_.Locked([&](sqlite3* h) -> std::optional<int64_t> {
        Statement s(h, Kept(h, "SELECT login FROM tree_users WHERE node = ?1"));
        s.Int(1, userNode);
        if (!s.Step()) return std::nullopt;
        return s.IntColumn(0);
    });
    if (!login) return std::nullopt;
    return Who(*login);
}

namespace {

// A read transaction over several statements, so that they all read one state of the file; inside
// a transaction that is open already it is that one's part.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* h) : h_(h), own_(sqlite3_get_autocommit(h) != 0) {
        if (own_) Exec(h_, "BEGIN");
    }
    ~ReadTransaction() {
        if (own_) sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* h_;
    bool own_;
};

// The entries of the principal (its user node and its groups) on every node that has any, read
// in one pass instead of one query per node.
std::unordered_map<int64_t, Entries> PrincipalEntries(sqlite3* h, const Principal& who) {
    std::unordered_map<int64_t, Entries> entries;
    Statement s(h, Kept(h, "SELECT node, allowed, denied, inherited FROM acl WHERE principal = ?1"));
    std::vector<int64_t> principals{who.node};
    for (int64_t g : who.groups)
        if (std::find(principals.begin(), principals.end(), g) == principals.end()) principals.push_back(g);
    for (int64_t p : principals) {
        s.Reset();
        s.Int(1, p);
        while (s.Step()) AddEntry(entries[s.IntColumn(0)], s);
    }
    return entries;
}

// What a walk reads of every node, kept small for trees of a million nodes: the texts lie in one
// buffer shared by all the rows, and the times and sizes, when asked for, beside the rows.
struct WalkRow {
    int64_t id = 0, parent = -1;
    int64_t trashOrigin = -1;  // -1: none (ids are never negative)
    int32_t type = 0;
    uint32_t name = 0, nameSize = 0, identifier = 0, identifierSize = 0;
};
struct WalkTimes {
    double times[4];
};

}  // namespace

void TreeStore::Walk(const Principal& who, int64_t start, uint32_t fields,
                     const std::function<bool(const NodeRecord&)>& visit) {
    db_.Locked([&](sqlite3* h) {
        ReadTransaction read(h);
        std::vector<NodeRecord> chain = Chain(h, start);
        if (chain.empty() || chain.front().parent >= 0) return;
        if (!who.admin && !(MaskOf(h, who, InheritedAt(h, who, chain, chain.size() - 1), start) & right::kView)) return;
        // The whole table in one pass, grouped by parent in sibling order: the children of a node
        // are one stretch of rows, and a node that starts no stretch is a leaf.
        std::vector<WalkRow> rows;
        std::string texts;
        std::vector<WalkTimes> times;  // by row, only when asked for
        std::vector<int64_t> sizes;    // by row, only when asked for
        // A parent and its rows [first, end), in the order of the parents' ids: a few hundred folders
        // searched by halving cost less per node than a hash lookup.
        struct Stretch {
            int64_t parent;
            size_t first, end;
        };
        std::vector<Stretch> stretches;
        {
            // Only the columns asked for: every column read costs on every row. The trash origin
            // is read only where it counts, on the children of the trash.
            std::string sql = "SELECT id, parent, type, CASE WHEN parent = " + std::to_string(node::kTrash) +
                              " THEN trash_origin END";
            int column = 4;
            const int names = fields & kWalkNames ? column++ : -1;
            const int identifiers = fields & kWalkIdentifiers ? column++ : -1;
            const int timesAt = fields & kWalkTimes ? (column += 4) - 4 : -1;
            const int sizesAt = fields & kWalkSizes ? column++ : -1;
            if (names >= 0) sql += ", name";
            if (identifiers >= 0) sql += ", ident";
            if (timesAt >= 0) sql += ", created, content_mod, attrs_mod, accessed";
            if (sizesAt >= 0) sql += ", coalesce((SELECT length(data) FROM contents c WHERE c.node = nodes.id), 0)";
            sql += " FROM nodes ORDER BY parent, ord";
            Statement s(h, Kept(h, sql));
            auto text = [&](int at, uint32_t& offset, uint32_t& size) {
                if (at < 0) return;
                const auto* data = static_cast<const char*>(sqlite3_column_blob(s.stmt, at));
                offset = static_cast<uint32_t>(texts.size());
                size = static_cast<uint32_t>(sqlite3_column_bytes(s.stmt, at));
                texts.append(data ? data : "", size);
            };
            size_t first = 0;
            while (s.Step()) {
                WalkRow& r = rows.emplace_back();
                r.id = s.IntColumn(0);
                r.parent = s.IsNull(1) ? -1 : s.IntColumn(1);
                r.type = static_cast<int32_t>(s.IntColumn(2));
                if (!s.IsNull(3)) r.trashOrigin = s.IntColumn(3);
                text(names, r.name, r.nameSize);
                text(identifiers, r.identifier, r.identifierSize);
                if (timesAt >= 0) {
                    WalkTimes& t = times.emplace_back();
                    for (int i = 0; i < 4; ++i) t.times[i] = s.RealColumn(timesAt + i);
                }
                if (sizesAt >= 0) sizes.push_back(s.IntColumn(sizesAt));
                if (rows.size() > 1 && rows[rows.size() - 2].parent != r.parent) {
                    stretches.push_back({rows[first].parent, first, rows.size() - 1});
                    first = rows.size() - 1;
                }
            }
            if (!rows.empty()) stretches.push_back({rows[first].parent, first, rows.size()});
        }
        std::sort(stretches.begin(), stretches.end(),
                  [](const Stretch& a, const Stretch& b) { return a.parent < b.parent; });
        auto stretchOf = [&](int64_t parent) -> const Stretch* {
            const auto at = std::lower_bound(stretches.begin(), stretches.end(), parent,
                                             [](const Stretch& s, int64_t id) { return s.parent < id; });
            return at != stretches.end() && at->parent == parent ? &*at : nullptr;
        };
        const std::unordered_map<int64_t, Entries> entries =
            who.admin ? std::unordered_map<int64_t, Entries>{} : PrincipalEntries(h, who);
        // PlaceOf without a query: the node's entries come from the map read above.
        auto place = [&](const Inherited& from, const NodeRecord& n) -> Placed {
            if (RightsParent(n) != n.parent) return PlaceOf(h, who, from, n);
            const auto it = entries.find(n.id);
            return PlaceWith(who, from, n, it == entries.end() ? Entries{} : it->second);
        };
        std::deque<std::pair<int64_t, Inherited>> queue{{start, InheritedAt(h, who, chain, chain.size())}};
        NodeRecord n;
        while (!queue.empty()) {
            const auto [parent, from] = queue.front();
            queue.pop_front();
            const Stretch* stretch = stretchOf(parent);
            if (!stretch) continue;
            for (size_t i = stretch->first; i < stretch->end; ++i) {
                const WalkRow& r = rows[i];
                n.id = r.id;
                n.parent = r.parent;
                n.type = r.type;
                n.trashOrigin = r.trashOrigin < 0 ? std::nullopt : std::optional<int64_t>(r.trashOrigin);
                if (!times.empty())
                    std::copy(std::begin(times[i].times), std::end(times[i].times), std::begin(n.times));
                if (!sizes.empty()) n.contentSize = sizes[i];
                n.name.assign(texts, r.name, r.nameSize);
                n.identifier.assign(texts, r.identifier, r.identifierSize);
                const Placed placed = place(from, n);
                n.mask = placed.mask;
                if (!(n.mask & right::kView)) continue;
                n.hasChildren = stretchOf(n.id) != nullptr;
                if (!visit(n)) return;
                if (n.hasChildren) queue.emplace_back(n.id, placed.next);
            }
        }
    });
}

std::optional<NodeRecord> TreeStore::Info(const Principal& who, int64_t id) {
    return db_.Locked([&](sqlite3* h) -> std::optional<NodeRecord> {
        std::optional<NodeRecord> n = Visible(h, who, id);
        if (!n) return std::nullopt;
        n->hasChildren = HasChildren(h, id);
        Statement size(h, Kept(h, "SELECT length(data) FROM contents WHERE node = ?1"));
        size.Int(1, id);
        if (size.Step()) n->contentSize = size.IntColumn(0);
        return n;
    });
}

void TreeStore::Children(const Principal& who, int64_t parent, const ChildFilter& filter,
                         const std::function<void(const NodeRecord&)>& visit) {
    db_.Locked([&](sqlite3* h) {
        std::vector<NodeRecord> chain = Chain(h, parent);
        if (chain.empty() || chain.front().parent >= 0) return;
        const Inherited from = InheritedAt(h, who, chain, chain.size());
        if (!who.admin && !(MaskOf(h, who, InheritedAt(h, who, chain, chain.size() - 1), parent) & right::kView))
            return;
        // The configuration folder lists its configuration nodes without being asked for them.
        const bool configuration = filter.configuration || parent == node::kConfiguration;
        Statement s(
            h,
            Kept(
                h,
                (std::string("SELECT ") + kColumns +
                 ", EXISTS (SELECT 1 FROM nodes c WHERE c.parent = nodes.id) FROM nodes WHERE parent = ?1 ORDER BY ord")
                    .c_str()));
        s.Int(1, parent);
        while (s.Step()) {
            NodeRecord n = ReadRow(s);
            if (n.type == nodetype::kConfiguration && !configuration) continue;
            // A folder leading to nodes of the asked types is listed with them: the way down to them.
            if (!filter.types.empty() &&
                std::find(filter.types.begin(), filter.types.end(), n.type) == filter.types.end() &&
                (n.type != nodetype::kFolder || !HoldsTypes(h, n.id, filter.types)))
                continue;
            n.mask = ListedMask(h, who, from, n);
            if (!(n.mask & right::kView)) continue;
            n.hasChildren = s.IntColumn(20) != 0;
            visit(n);
        }
    });
}

void TreeStore::Path(int64_t id, std::string& names, std::vector<int64_t>& ids) {
    db_.Locked([&](sqlite3* h) {
        std::vector<NodeRecord> chain = Chain(h, id);
        names.clear();
        ids.clear();
        if (!chain.empty()) chain.pop_back();
        for (const NodeRecord& n : chain) {
            ids.push_back(n.id);
            if (n.id != node::kRoot) names += "/" + n.name;
        }
        if (names.empty()) names = "/";
    });
}

std::vector<AclEntry> TreeStore::Acl(int64_t id) {
    return db_.Locked([&](sqlite3* h) {
        std::vector<AclEntry> out;
        Statement s(h, Kept(h, "SELECT principal, allowed, denied FROM acl WHERE node = ?1 ORDER BY principal"));
        s.Int(1, id);
        while (s.Step()) {
            out.push_back(
                {s.IntColumn(0), static_cast<uint32_t>(s.IntColumn(1)), static_cast<uint32_t>(s.IntColumn(2))});
        }
        return out;
    });
}

std::optional<UserFacts> TreeStore::User(int64_t nodeId) {
    return db_.Locked([&](sqlite3* h) -> std::optional<UserFacts> {
        Statement s(h, Kept(h, "SELECT display, locked, developer, role, groups FROM tree_users WHERE node = ?1"));
        s.Int(1, nodeId);
        if (!s.Step()) return std::nullopt;
        return UserFacts{s.Column(0), s.IntColumn(1) != 0, s.IntColumn(2) != 0, static_cast<int32_t>(s.IntColumn(3)),
                         DecodeGroups(s.Column(4))};
    });
}

int64_t TreeStore::Add(const Principal& who, const NewNode& spec, std::vector<int64_t>& touched) {
    return db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord parent = Need(h, who, spec.parent, right::kInsert);
        if (parent.type == nodetype::kLink || InSubtree(h, node::kTrash, parent.id)) {
            throw TreeError("В этот узел нельзя добавлять узлы");
        }
        if (spec.link && !Exists(h, *spec.link))
            throw TreeError("Узел ссылки " + std::to_string(*spec.link) + " не найден");
        NodeRecord n;
        if (spec.id) {
            if (*spec.id <= node::kIcons || Exists(h, *spec.id) || InOthersBlock(h, *spec.id, spec.session))
                throw TreeError("Идентификатор узла " + std::to_string(*spec.id) + " занят");
            // The other ids are kva's to hand out: a chosen one there would make its next add fail.
            if (!InOwnBlock(h, *spec.id, spec.session))
                throw TreeError("Идентификатор узла " + std::to_string(*spec.id) + " не выдан этому сеансу");
            n.id = *spec.id;
        } else {
            n.id = NextNodeId(h);
        }
        n.parent = spec.parent;
        n.order = ChildCount(h, spec.parent);
        n.type = spec.type;
        n.name = spec.name;
        n.link = spec.link;
        for (double& time : n.times) time = NowDays();
        n.modUser = who.node;
        n.replica = spec.replica;
        Insert(h, n);
        // A whole-node write (67) fills only a node its own session made.
        Statement made(h, Kept(h, "INSERT OR REPLACE INTO node_sessions (node, session) VALUES (?1, ?2)"));
        made.Int(1, n.id);
        made.Real(2, spec.session);
        made.Step();
        t.Commit();
        touched = {n.id, spec.parent};
        return n.id;
    });
}

int64_t TreeStore::AddBeside(int64_t sibling, int32_t type, const std::string& name, std::optional<int64_t> id) {
    return db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const std::optional<NodeRecord> near = Load(h, sibling);
        if (!near || near->parent < 0) throw TreeError("Узел " + std::to_string(sibling) + " не найден");
        NodeRecord n;
        n.id = id ? *id : NextNodeId(h);
        n.parent = near->parent;
        n.order = ChildCount(h, n.parent);
        n.type = type;
        n.name = Ansi(name);
        for (double& time : n.times) time = NowDays();
        Insert(h, n);
        t.Commit();
        return n.id;
    });
}

void TreeStore::Delete(const Principal& who, int64_t id, std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord n = Need(h, who, id, right::kDelete);
        if (id == node::kRoot || id == node::kTrash || id == node::kUsers || id == node::kConfiguration ||
            id == node::kDisplayFields || id == node::kIcons) {
            throw TreeError("Системный узел нельзя удалить");
        }
        if (n.parent == node::kTrash) throw TreeError("Узел уже в корзине");
        MoveTo(h, n, node::kTrash, std::nullopt, n.parent);
        t.Commit();
        touched = {id, n.parent, node::kTrash};
    });
}

void TreeStore::EmptyTrash(const Principal& who, std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        Statement s(h, Kept(h, "SELECT id FROM nodes WHERE parent = ?1 ORDER BY ord"));
        s.Int(1, node::kTrash);
        std::vector<int64_t> items;
        while (s.Step()) items.push_back(s.IntColumn(0));
        touched = {node::kTrash};
        // Each user empties what it may delete; the rest stays in the trash.
        for (int64_t id : items) {
            std::optional<NodeRecord> n = Visible(h, who, id);
            if (!n || !(n->mask & right::kDelete)) continue;
            Unlink(h, *Load(h, id));
            Erase(h, Subtree(h, id));
            touched.push_back(id);
        }
        t.Commit();
    });
}

void TreeStore::Restore(const Principal& who, int64_t id, std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord n = Need(h, who, id, right::kDelete);
        if (n.parent != node::kTrash || !n.trashOrigin) throw TreeError("Узел не в корзине");
        std::optional<NodeRecord> origin = Visible(h, who, *n.trashOrigin);
        if (!origin || InSubtree(h, node::kTrash, origin->id)) throw TreeError("Прежний родитель узла удалён");
        if (!(origin->mask & right::kInsert))
            throw TreeError("Недостаточно прав для операции над узлом " + std::to_string(origin->id));
        MoveTo(h, n, origin->id, std::nullopt, std::nullopt);
        t.Commit();
        touched = {id, node::kTrash, origin->id};
    });
}

void TreeStore::Modify(const Principal& who, int64_t id, const NodeChanges& c, std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        NodeRecord n = Need(h, who, id, right::kModify);
        touched = {id, n.parent};
        if (c.parent && *c.parent != n.parent) {
            if (id == node::kRoot || id == node::kTrash) throw TreeError("Системный узел нельзя переместить");
            if (InSubtree(h, id, *c.parent)) throw TreeError("Узел нельзя переместить внутрь самого себя");
            const NodeRecord dest = Need(h, who, *c.parent, right::kInsert);
            if (dest.type == nodetype::kLink || InSubtree(h, node::kTrash, dest.id))
                throw TreeError("В этот узел нельзя перемещать узлы");
            MoveTo(h, n, dest.id, std::nullopt, std::nullopt);
            touched.push_back(dest.id);
            n = *Load(h, id);
        }
        if (c.precede && n.parent >= 0) {
            int64_t at = 0;
            if (*c.precede != 0) {
                std::optional<NodeRecord> before = Load(h, *c.precede);
                if (!before || before->parent != n.parent)
                    throw TreeError("Узел " + std::to_string(*c.precede) + " не сосед");
                // The node stands right after that sibling: one past the sibling's place once the
                // node itself is out of the list.
                at = (before->order > n.order ? before->order - 1 : before->order) + 1;
            }
            MoveTo(h, n, n.parent, at, n.trashOrigin);
            n = *Load(h, id);
        }
        if (c.moveLast && n.parent >= 0) MoveTo(h, n, n.parent, std::nullopt, n.trashOrigin);
        if (c.link && !Exists(h, *c.link)) throw TreeError("Узел ссылки " + std::to_string(*c.link) + " не найден");
        if (c.state && *c.state != 0 && *c.state != 512 && *c.state != 1024) throw TreeError("Неверное состояние узла");
        Statement s(
            h,
            "UPDATE nodes SET ident = coalesce(?2, ident), name = coalesce(?3, name), descr = coalesce(?4, descr), "
            "link = coalesce(?5, link), image = coalesce(?6, image), action = coalesce(?7, action), "
            "state = coalesce(?8, state), style = coalesce(?9, style), audit = coalesce(?10, audit), "
            "replica = coalesce(?11, replica), attrs_mod = ?12, mod_user = ?13 WHERE id = ?1");
        s.Int(1, id);
        auto text = [&](int i, const std::optional<std::string>& v) { v ? s.Blob(i, *v) : s.Null(i); };
        auto number = [&](int i, auto v) { v ? s.Int(i, static_cast<int64_t>(*v)) : s.Null(i); };
        text(2, c.identifier);
        text(3, c.name);
        text(4, c.description);
        number(5, c.link);
        number(6, c.image);
        number(7, c.action);
        number(8, c.state);
        number(9, c.style);
        number(10, c.audit);
        c.replica ? s.Real(11, *c.replica) : s.Null(11);
        s.Real(12, NowDays());
        s.Int(13, who.node);
        s.Step();
        t.Commit();
    });
}

int64_t TreeStore::Copy(const Principal& who, int64_t source, int64_t dest, const std::string& name, bool children,
                        std::vector<int64_t>& touched, int64_t version) {
    return db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord top = Need(h, who, source, right::kExport);
        std::optional<std::string> kept;  // the chosen version's content
        if (version != 0) {
            Statement v(h, Kept(h, "SELECT data FROM content_versions WHERE id = ?1 AND node = ?2"));
            v.Int(1, version);
            v.Int(2, source);
            if (!v.Step()) throw TreeError("Неверный формат параметров запроса");
            kept = v.Column(0);
        }
        const NodeRecord target = Need(h, who, dest, right::kInsert);
        if (source == node::kRoot || source == node::kTrash) throw TreeError("Системный узел нельзя копировать");
        if (target.type == nodetype::kLink || InSubtree(h, node::kTrash, target.id))
            throw TreeError("В этот узел нельзя копировать узлы");
        if (children && InSubtree(h, source, dest)) throw TreeError("Узел нельзя скопировать внутрь самого себя");
        // The subtree is read in full before anything is inserted, so the copy ends.
        const std::vector<int64_t> ids = children ? Subtree(h, source) : std::vector<int64_t>{source};
        std::map<int64_t, int64_t> copies;
        Statement content(
            h, Kept(h, "INSERT INTO contents (node, data, stamp) SELECT ?2, data, ?3 FROM contents WHERE node = ?1"));
        Statement acl(h, Kept(h,
                              "INSERT INTO acl (node, principal, allowed, denied, inherited) "
                              "SELECT ?2, principal, allowed, denied, inherited FROM acl WHERE node = ?1"));
        Statement carried(h, Kept(h,
                                  "INSERT INTO node_carried (node, props, items) "
                                  "SELECT ?2, props, items FROM node_carried WHERE node = ?1"));
        for (int64_t id : ids) {
            NodeRecord n = *Load(h, id);
            if (id != source) {
                auto parent = copies.find(n.parent);
                if (parent == copies.end()) continue;  // below a node left out
                if (!Visible(h, who, id)) continue;
                n.parent = parent->second;
            }
            // Another user's node is his account: only administrators change it, and a copy
            // would carry his settings (its content and entries) to a node the copier owns.
            if (n.type == nodetype::kUser && n.id != who.node && !who.admin)
                throw TreeError("Недостаточно прав для операции над узлом " + std::to_string(n.id));
            if (id == source) {
                n.parent = dest;
                n.order = ChildCount(h, dest);
                if (!name.empty()) n.name = name;
            }
            const int64_t old = n.id;
            n.id = NextNodeId(h);
            n.trashOrigin.reset();
            for (double& time : n.times) time = NowDays();
            n.modUser = who.node;
            Insert(h, n);
            copies[old] = n.id;
            for (Statement* s : {&content, &acl, &carried}) {
                s->Reset();
                s->Int(1, old);
                s->Int(2, n.id);
                if (s == &content) s->Int(3, NowMs());
                s->Step();
            }
        }
        // Orders of the copied children: dense again where some were left out.
        Statement renumber(
            h, Kept(h,
                    "UPDATE nodes SET ord = (SELECT count(*) FROM nodes s WHERE s.parent = nodes.parent AND "
                    "(s.ord < nodes.ord OR (s.ord = nodes.ord AND s.id < nodes.id))) WHERE parent = ?1"));
        for (const auto& [old, copy] : copies) {
            renumber.Reset();
            renumber.Int(1, copy);
            renumber.Step();
        }
        if (kept) {
            Statement put(h, Kept(h, "INSERT OR REPLACE INTO contents (node, data, stamp) VALUES (?1, ?2, ?3)"));
            put.Int(1, copies[top.id]);
            put.Blob(2, *kept);
            put.Int(3, NowMs());
            put.Step();
        }
        t.Commit();
        touched = {copies[top.id], dest};
        return copies[top.id];
    });
}

void TreeStore::SetAcl(const Principal& who, int64_t id, const AclEntry& entry, std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        NeedAdmin(who);
        Need(h, who, id, right::kModify);
        if (!Exists(h, entry.principal))
            throw TreeError("Пользователь или группа " + std::to_string(entry.principal) + " не найдены");
        const std::vector<int64_t> ids = Subtree(h, id);
        for (int64_t each : ids) PutAcl(h, each, entry, true);
        t.Commit();
        touched = ids;
    });
}

Content TreeStore::ReadContent(const Principal& who, int64_t id, bool configuration) {
    return db_.Locked([&](sqlite3* h) {
        // A table's content is its metadata: whoever sees the table reads it (the data bits of a
        // table node are about its rows).
        const NodeRecord n = Need(h, who, id, right::kView);
        if (n.type != nodetype::kTable) Need(h, who, id, right::kReadData);
        if (configuration && n.type != nodetype::kConfiguration)
            throw TreeError("Узел " + std::to_string(id) + " не хранит настройки");
        Content c;
        Statement s(h, Kept(h, "SELECT data, stamp FROM contents WHERE node = ?1"));
        s.Int(1, id);
        if (s.Step()) {
            c.data = s.Column(0);
            c.stamp = s.IntColumn(1);
        }
        return c;
    });
}

std::string TreeStore::ServerContent(int64_t id) {
    return db_.Locked([&](sqlite3* h) {
        Statement s(h, Kept(h, "SELECT data FROM contents WHERE node = ?1"));
        s.Int(1, id);
        return s.Step() ? s.Column(0) : std::string();
    });
}

void TreeStore::SetServerContent(int64_t id, const std::string& data) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        Statement old(h, Kept(h, "SELECT stamp FROM contents WHERE node = ?1"));
        old.Int(1, id);
        const int64_t stored = old.Step() ? old.IntColumn(0) : 0;
        Statement put(h, Kept(h, "INSERT OR REPLACE INTO contents (node, data, stamp) VALUES (?1, ?2, ?3)"));
        put.Int(1, id);
        put.Blob(2, data);
        put.Int(3, std::max(NowMs(), stored + 1));
        put.Step();
        t.Commit();
    });
}

int64_t TreeStore::WriteContent(const Principal& who, int64_t id, const std::string& data, int64_t expectedStamp,
                                bool configuration) {
    return db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord n = Need(h, who, id, right::kChangeContent);
        if (configuration && n.type != nodetype::kConfiguration)
            throw TreeError("Узел " + std::to_string(id) + " не хранит настройки");
        // kva makes a table's content from the table's description whenever that changes.
        if (n.type == nodetype::kTable) throw TreeError("Содержимое узла " + std::to_string(id) + " создаёт сервер");
        Statement old(h, Kept(h, "SELECT stamp, data FROM contents WHERE node = ?1"));
        old.Int(1, id);
        const bool had = old.Step();
        const int64_t stored = had ? old.IntColumn(0) : 0;
        // The last writer wins only when it wrote over what it had read.
        if (expectedStamp != 0 && expectedStamp != stored)
            throw TreeError("Содержимое узла изменено другим пользователем");
        if (had && !configuration) KeepVersion(h, who, id, old.Column(1));
        const int64_t stamp = std::max(NowMs(), stored + 1);
        Statement put(h, Kept(h, "INSERT OR REPLACE INTO contents (node, data, stamp) VALUES (?1, ?2, ?3)"));
        put.Int(1, id);
        put.Blob(2, data);
        put.Int(3, stamp);
        put.Step();
        Statement time(h, Kept(h, "UPDATE nodes SET content_mod = ?2, mod_user = ?3 WHERE id = ?1"));
        time.Int(1, id);
        time.Real(2, NowDays());
        time.Int(3, who.node);
        time.Step();
        t.Commit();
        return stamp;
    });
}

void TreeStore::AddAudit(const Principal& who, int64_t nodeId, double eventId, int32_t code, int32_t kind,
                         const std::string& remark, double record, const std::string& note) {
    db_.Locked([&](sqlite3* h) {
        Need(h, who, nodeId, right::kView);
        Statement s(h, Kept(h,
                            "INSERT INTO audit (id, node, user, time, code, kind, remark, record, note) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        s.Real(1, eventId);
        s.Int(2, nodeId);
        s.Int(3, who.node);
        s.Real(4, NowDays());
        s.Int(5, code);
        s.Int(6, kind);
        s.Blob(7, remark);
        s.Real(8, record);
        s.Blob(9, note);
        s.Step();
    });
}

std::vector<ContentVersion> TreeStore::Versions(const Principal& who, int64_t id) {
    return db_.Locked([&](sqlite3* h) {
        Need(h, who, id, right::kReadData);
        Statement s(h, Kept(h, "SELECT id, time, user FROM content_versions WHERE node = ?1 ORDER BY id DESC"));
        s.Int(1, id);
        std::vector<ContentVersion> out;
        while (s.Step()) out.push_back({s.IntColumn(0), id, s.RealColumn(1), s.IntColumn(2)});
        return out;
    });
}

WholeNode TreeStore::Export(const Principal& who, int64_t id) {
    return db_.Locked([&](sqlite3* h) {
        WholeNode w;
        w.record = Need(h, who, id, right::kView | right::kExport);
        Statement s(h, Kept(h, "SELECT props, items FROM node_carried WHERE node = ?1"));
        s.Int(1, id);
        if (s.Step()) {
            w.carriedProperties = s.Column(0);
            w.carriedItems = s.Column(1);
        }
        try {
            w.content = ReadContent(who, id, false).data;
        } catch (const TreeError&) {
            // a content the reader may not read stays out
        }
        return w;
    });
}

void TreeStore::Import(const Principal& who, int64_t id, double session, const NodeUpload& upload,
                       std::vector<int64_t>& touched) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        const NodeRecord n = Need(h, who, id, right::kView);
        Statement made(h, Kept(h, "SELECT 1 FROM node_sessions WHERE node = ?1 AND session = ?2"));
        made.Int(1, id);
        made.Real(2, session);
        if (!made.Step()) throw TreeError("Узел " + std::to_string(id) + " создан не в этом сеансе");
        touched = {id};
        if (upload.hasChanges) Modify(who, id, upload.changes, touched);
        if (upload.carriedProperties || upload.carriedItems) {
            Need(h, who, id, right::kModify);
            Statement put(h, Kept(h, "INSERT OR REPLACE INTO node_carried (node, props, items) VALUES (?1, ?2, ?3)"));
            put.Int(1, id);
            put.Blob(2, upload.carriedProperties.value_or(std::string()));
            put.Blob(3, upload.carriedItems.value_or(std::string()));
            put.Step();
        }
        // A table's content is made by kva from its description: an uploaded one is not taken.
        if (upload.content && n.type != nodetype::kTable) WriteContent(who, id, *upload.content, 0, false);
        t.Commit();
    });
}

}  // namespace kva
