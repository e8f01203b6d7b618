// kva's metadata tree in SQLite: nodes in sibling order, access entries inherited down the tree,
// users as nodes tied to the login users, the trash, node contents with their stamps, and audit
// events. Every call checks the rights of the principal it is given; a node the principal may not
// see is treated as absent. Calls run under the database's statement lock, changes in one
// transaction each, so the tree stays a tree whatever the clients send.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/Database.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace kva {

// A refused or impossible request; the message (UTF-8) goes to the client as the error.
class TreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace node {
enum : int64_t { kRoot = 0, kTrash = 1, kUsers = 2, kDisplayFields = 3, kConfiguration = 5, kIcons = 12 };
}
namespace nodetype {
using namespace kiv::nodetype;
}  // namespace nodetype

// The access bits of a node (tag 18).
namespace right {
enum : uint32_t {
    kView = 0x1,
    kImport = 0x1000000,
    kReadData = 0x2000000,
    kWriteData = 0x4000000,
    kRun = 0x8000000,
    kInsert = 0x10000000,
    kDelete = 0x20000000,
    kModify = 0x40000000,
    kExport = 0x80000000,
    kAll = 0xFFFFFFFF,
};
// Changing a node's content takes the right to change the node beside the data bit: a grant of
// 0x4000000 on a folder, so that the tables below it can be read (the bit reads a table's rows),
// inherits to every node below it and must not let anyone write over their contents.
inline constexpr uint32_t kChangeContent = kModify | kWriteData;
// A working user's rights in the demo's folders: making, renaming, moving and deleting nodes,
// changing their properties, contents and rows.
inline constexpr uint32_t kWorking = kInsert | kDelete | kModify | kWriteData | kImport;
}  // namespace right

// Who asks: the login user and its user node, groups and role.
struct Principal {
    int64_t login = 0;
    int64_t node = -1;  // -1: a login user without a user node (sees nothing)
    bool admin = false;
    bool developer = false;
    std::vector<int64_t> groups;
};

struct AclEntry {
    int64_t principal = 0;
    uint32_t allowed = 0;
    uint32_t denied = 0;
};

struct NodeRecord {
    int64_t id = 0;
    int64_t parent = -1;
    int64_t order = 0;
    int32_t type = 0;
    std::string name, identifier, description;  // Windows-1251 bytes
    int32_t image = -1;
    uint32_t style = 0;
    int32_t action = 0;
    std::optional<int64_t> link;
    double times[4] = {};  // creation, content, attributes, access (days since 1899-12-30)
    int64_t modUser = 0;
    int32_t state = 0;
    bool audit = false;
    double replica = 0;
    std::optional<int64_t> trashOrigin;
    uint32_t mask = 0;
    bool hasChildren = false;
    int64_t contentSize = 0;
};

struct UserFacts {
    std::string display;  // 1251
    bool locked = false;
    bool developer = false;
    int32_t role = 0;
    std::vector<int64_t> groups;
};

struct ChildFilter {
    std::vector<int32_t> types;  // empty: every type
    bool configuration = false;  // type-16 nodes too
};

struct Content {
    std::string data;
    int64_t stamp = 0;
};

// The changes of one node, each applied only when set.
struct NodeChanges {
    std::optional<std::string> identifier, name, description;
    std::optional<int64_t> parent, link, precede;
    bool moveLast = false;
    std::optional<int32_t> image, action, state;
    std::optional<uint32_t> style;
    std::optional<bool> audit;
    std::optional<double> replica;
};

// A replaced content, kept for copying (6 with a version id).
struct ContentVersion {
    int64_t id = 0;  // from kva's own id range
    int64_t node = 0;
    double time = 0;
    int64_t user = -1;
};

// A node as a whole (66): its record, the items of its properties and of the node that kva keeps
// for the client without reading them, and its content when the reader may read it.
struct WholeNode {
    NodeRecord record;
    std::string carriedProperties, carriedItems;
    std::optional<std::string> content;
};

// What a whole-node write (67) applies: properties as 4 would, items to keep, the content as 11.
struct NodeUpload {
    NodeChanges changes;
    bool hasChanges = false;
    std::optional<std::string> carriedProperties, carriedItems;
    std::optional<std::string> content;
};

struct NewNode {
    int32_t type = 0;
    int64_t parent = -1;
    std::string name;
    std::optional<int64_t> id, link;
    double replica = 0;
    double session = 0;  // the session that asks: a chosen id may come from its own id blocks only
};

// What a walk reads of each node beyond its place in the tree and its rights.
inline constexpr uint32_t kWalkNames = 1, kWalkIdentifiers = 2, kWalkTimes = 4, kWalkSizes = 8;

class TreeStore {
public:
    explicit TreeStore(Database& db);  // makes the tables when missing
    ~TreeStore();                      // before the database closes
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;

    // The demo tree (agent/PROTOCOL.md lists it) for the two demo logins.
    void AddDemo(int64_t adminLogin, int64_t userLogin);
    // The tree of a database with one user, its administrator (the embedded agent's OS user):
    // the system nodes and the user's node. name is UTF-8.
    void AddOwner(int64_t login, const std::string& name);
    // A user of a database with a tree: a user node under the users' folder, in the group of all
    // users, working in its own node (where its settings go); in the demo tree it gets the rights
    // of the demo's working user as well. name is UTF-8. A demo's user may come with a fixed id
    // and groups beside the group of all users.
    void AddMember(int64_t login, const std::string& name, std::optional<int64_t> id = std::nullopt,
                   const std::vector<int64_t>& groups = {});
    // Puts the user of node into group as well (a demo's user joining a demo's group).
    void JoinGroup(int64_t userNode, int64_t group);
    // Large trees for load and benchmarks, made in one transaction: under the root a folder
    // "Большая папка" of folderSize forms and a chain "Глубокое дерево" of depth nested folders
    // (either left out when 0). The ids of the large folder and of the deepest folder (0 for
    // what was left out).
    struct BulkIds {
        int64_t folder = 0;
        int64_t deepest = 0;
    };
    BulkIds AddBulk(uint32_t folderSize, uint32_t depth);

    Principal Who(int64_t login);
    // The id the client knows a login user by (its login answer's item 29): the user's node, or
    // the login number of a login without one.
    double ClientUserId(int64_t login);
    // The principal of a user node (for requests made on behalf of another user).
    std::optional<Principal> AsUser(int64_t userNode);
    std::optional<NodeRecord> Info(const Principal& who, int64_t id);
    // Visits the children the principal sees, in order, each as it is read (under the database's
    // lock: visit must not call back into the store).
    void Children(const Principal& who, int64_t parent, const ChildFilter& filter,
                  const std::function<void(const NodeRecord&)>& visit);
    // The folder path of a node: the ancestors from the root, names and ids.
    void Path(int64_t id, std::string& names, std::vector<int64_t>& ids);
    std::vector<AclEntry> Acl(int64_t id);
    std::optional<UserFacts> User(int64_t node);
    // Visits the visible nodes below start, parents before children and siblings in order, until
    // visit answers false. The records hold id, parent, type, the trash origin, the mask and whether
    // the node has children, and of the rest only the fields asked for (kWalk bits). The walk
    // reads one state of the tree in one pass over the nodes table.
    void Walk(const Principal& who, int64_t start, uint32_t fields,
              const std::function<bool(const NodeRecord&)>& visit);

    // Changes; each returns the nodes whose listing changed (for the change notifications).
    int64_t Add(const Principal& who, const NewNode& n, std::vector<int64_t>& touched);
    // A node kva makes for itself in the parent of sibling (which must exist), last there; its
    // rights are the parent's. Name in UTF-8; id: a demo's fixed id in place of the next one.
    int64_t AddBeside(int64_t sibling, int32_t type, const std::string& name, std::optional<int64_t> id = std::nullopt);
    void Delete(const Principal& who, int64_t id, std::vector<int64_t>& touched);
    void EmptyTrash(const Principal& who, std::vector<int64_t>& touched);
    void Restore(const Principal& who, int64_t id, std::vector<int64_t>& touched);
    void Modify(const Principal& who, int64_t id, const NodeChanges& c, std::vector<int64_t>& touched);
    // version (not 0): the copy gets that kept content of source instead of its current one.
    int64_t Copy(const Principal& who, int64_t source, int64_t dest, const std::string& name, bool children,
                 std::vector<int64_t>& touched, int64_t version = 0);
    void SetAcl(const Principal& who, int64_t id, const AclEntry& entry, std::vector<int64_t>& touched);

    // Contents: read needs kReadData, write kWriteData; configuration contents only on type 16.
    Content ReadContent(const Principal& who, int64_t id, bool configuration);
    // expectedStamp 0: no check; else the write is refused when the stored stamp differs.
    int64_t WriteContent(const Principal& who, int64_t id, const std::string& data, int64_t expectedStamp,
                         bool configuration);

    // The kept contents of a node, newest first (read needs kReadData).
    std::vector<ContentVersion> Versions(const Principal& who, int64_t id);

    // A node as a whole: needs view and export.
    WholeNode Export(const Principal& who, int64_t id);
    // Writes a node made by session (and only such a node) as a whole, in one transaction.
    void Import(const Principal& who, int64_t id, double session, const NodeUpload& upload,
                std::vector<int64_t>& touched);

    // The server's own access to a content, without rights (its settings in node 2): empty when
    // there is none.
    std::string ServerContent(int64_t id);
    void SetServerContent(int64_t id, const std::string& data);

    void AddAudit(const Principal& who, int64_t node, double eventId, int32_t code, int32_t kind,
                  const std::string& remark, double record, const std::string& note);

private:
    Database& db_;
};

// A user's groups as the tree's table of users keeps them.
std::string EncodeGroups(const std::vector<int64_t>& groups);
std::vector<int64_t> DecodeGroups(const std::string& text);
// The Windows-1251 bytes of a UTF-8 text (characters that code page lacks become '?').
std::string Ansi(const std::string& utf8);
double NowDays();

}  // namespace kva
