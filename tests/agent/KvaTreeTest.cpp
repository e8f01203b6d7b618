// kva's metadata tree through the wire: the rights of the two demo users request by request, the
// tree kept a tree against cycles, deep copies, bounded patterns, malformed bodies, and the change
// notifications that reach the other sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "TreeClient.h"
#include "agent/Commands.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Drives a running kva through two logged-in clients, admin and user, and judges each request by
// the kind of reply, its bytes and the text of a refusal. The KvaTree fixture starts a new kva
// process for each test, so a test may rename, move or delete demo nodes without touching the next
// one. Within a test the steps often build on each other, so their order matters. Most tests are
// tables of rows walked by one loop, with the row's name attached to a failure. The KvaBulkDemo
// tests use no fixture and start kva with arguments of their own.
constexpr double kRoot = 0, kTrash = 1, kConfiguration = 5, kIcons = 12, kIconCollection = 13;
constexpr double kUserNode = 40, kUserConfig = 41;
// 101 and 105 lie directly under 100, and 301 under 300. The tests rely on this for paths, moves
// and rights that reach down from a parent.
constexpr double kProjects = 100, kTable = 101, kForm = 102, kNested = 105, kClosed = 200, kSecret = 201, kBooks = 300,
                 kCurrencies = 301;
// The two data names fit the nodes that are not tables. On a table the meanings change places, as
// the test of the bits by node type spells out.
constexpr uint32_t kView = 0x1, kReadData = 0x2000000, kWriteData = 0x4000000, kInsert = 0x10000000,
                   kModify = 0x40000000;

// One request that must be refused.
struct Case {
    const char* what;
    uint32_t code;
    // A double because that is how a node id travels in the request header, which also lets a case
    // send NaN or 1e300.
    double node;
    std::string body;
};

// Adler-32 of a content, which requests 88 and 554 compare to tell whether the caller's copy is
// still current. For the one letter a (97) both sums become 98, giving 0x00620062.
uint32_t Adler(const std::string& s) {
    uint32_t a = 1, b = 0;
    // Unsigned, so that bytes from 0x80 up add their full value instead of a negative one.
    for (unsigned char c : s) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// One kva process with an administrator and a plain user connected to it. Checks that need the
// true state of the tree usually ask through admin_, because the user's replies leave out what he
// may not see.
class KvaTree : public ::testing::Test {
protected:
    void SetUp() override {
        kva_ = std::make_unique<KvaProcess>();
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
    }
    void TearDown() override {
        // Both connections close before kva is told to stop. The exit code is checked after every
        // test, so a kva that ends badly fails a test whose own checks all passed.
        admin_.reset();
        user_.reset();
        EXPECT_EQ(kva_->Stop(), 0) << "kva did not stop cleanly";
    }
    // Every name other than admin selects the user client.
    TreeClient& Client(const std::string& who) { return who == "admin" ? *admin_ : *user_; }
    // Adds a node by request 2 without choosing an id, so kva picks it. Returns -1 when the reply
    // holds no record; the failure is recorded but the caller goes on.
    double Add(TreeClient& c, double parent, const std::string& name, int32_t type = 0) {
        const Outcome o = c.Call(2, 0, Body({{2, RawOf(type)}, {3, D(parent)}, {4, Ansi(name)}}));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return RecordIds(o.data).empty() ? -1 : RecordIds(o.data)[0];
    }
    // An empty list can mean a node without children, a hidden one or a refusal, so use it where
    // the node is known to be visible to c.
    std::vector<double> Children(TreeClient& c, double node) { return RecordIds(c.Call(5, node).data); }
    // The base of a new id block of the client's session (118): its ids are base + 1 … base + 1000.
    static double IdBlock(TreeClient& c) {
        // Each call asks for another block, so a test that needs several ids from one block must
        // keep the base.
        for (const auto& [t, d] : ItemsOf(c.Call(118, 0).data)) {
            if (t == 1) return As<double>(d);
        }
        return -1;
    }

    // Declared before the clients: members are destroyed in reverse order, so the process outlives
    // the connections even if TearDown did not run.
    std::unique_ptr<KvaProcess> kva_;
    std::unique_ptr<TreeClient> admin_, user_;
};

// Every code with the two users: a read, a write and a refusal. The rows run in order on one
// demo tree; a row's body may use what earlier rows made (the ids in made).
TEST_F(KvaTree, EachRequestFollowsTheRightsOfItsUser) {
    // Filled by remember when an adding or copying row succeeds, and read by madeId when a later
    // row runs.
    std::map<std::string, double> made;
    struct Row {
        const char* what;
        const char* user;
        uint32_t code;
        // Node and body are functions because the whole table is built before its first row runs,
        // when the ids of nodes still to be added are unknown.
        std::function<double()> node;
        std::function<std::string()> body;
        Kind expect;
        // Called only once the kind of the reply has matched, so it may take the expected data for
        // granted.
        std::function<void(const Outcome&)> check = nullptr;
        // The separate info part of a request, used here to send the stamp of a content the writer
        // has read.
        std::function<std::string()> extra = nullptr;
    };
    auto at = [](double id) { return [id] { return id; }; };
    auto none = [] { return std::string(); };
    // Looks the id up when the row runs. If the row that should have stored it did not, at throws
    // and the test fails instead of sending a wrong node.
    auto madeId = [&](const char* key) { return [&made, key] { return made.at(key); }; };
    // Stores the first record's id under the key. An ASSERT inside a lambda leaves only the
    // lambda, so a failed one does not stop the row loop by itself.
    auto remember = [&](const char* key) {
        return [&made, key](const Outcome& o) {
            ASSERT_FALSE(RecordIds(o.data).empty());
            made[key] = RecordIds(o.data)[0];
        };
    };
    // With has true all the given bits must be set; with has false it is enough that one of them
    // is missing. Everything is captured by value, since the check runs long after this call has
    // returned.
    auto maskHas = [](double id, uint32_t bits, bool has) {
        return [=](const Outcome& o) {
            const auto mask = RecordItem(o.data, id, 18);
            ASSERT_TRUE(mask);
            EXPECT_EQ((As<uint32_t>(*mask) & bits) == bits, has);
        };
    };
    // Tests only for the one id, so rows that add or move other nodes do not disturb it.
    auto lists = [](double id, bool listed) {
        return [=](const Outcome& o) {
            const auto ids = RecordIds(o.data);
            EXPECT_EQ(std::find(ids.begin(), ids.end(), id) != ids.end(), listed) << id;
        };
    };
    auto dataIs = [](std::string expected) { return [=](const Outcome& o) { EXPECT_EQ(o.data, expected); }; };
    const int32_t folder = 0, table = 9;
    // An empty item 6 asks for the configuration: request 5 then lists settings nodes it otherwise
    // leaves out, and request 10 reads settings instead of plain content.
    const std::string configBody = Body({{6, ""}});
    // A chosen id comes from an id block of the session.
    const double chosen = IdBlock(*admin_) + 1;
    // Rows are grouped by request but share their effects. The node kept as new is added, renamed,
    // moved twice, deleted and restored, and the form's content goes from orders to orders v2,
    // which the 554 rows near the end depend on. A row inserted in between must leave these states
    // as they are.
    const std::vector<Row> rows = {
        // 1: node information
        {"1 read", "user", 1, at(kTable), none, Kind::Data, maskHas(kTable, kView | kReadData | kWriteData, true)},
        {"1 read-only place", "user", 1, at(kCurrencies), none, Kind::Data, maskHas(kCurrencies, kReadData, false)},
        {"1 hidden", "user", 1, at(kSecret), none, Kind::Empty},
        {"1 unknown", "admin", 1, at(987654), none, Kind::Empty},
        {"1 admin sees the hidden", "admin", 1, at(kSecret), none, Kind::Data},
        {"1 path", "user", 1, at(kTable),
         [] {
             // Item 22 is a mask of the optional parts wanted; 0x3 brings both forms of the path.
             return Body({{22, RawOf(uint32_t{0x3})}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(RecordItem(o.data, kTable, 14), Ansi("/Проекты"));
             // The path runs from the root to the parent and leaves out the node itself: 0 and 100
             // for node 101, two doubles in 16 bytes.
             EXPECT_EQ(RecordItem(o.data, kTable, 15), D(kRoot) + D(kProjects));
         }},
        // 103: user information
        {"103 own node", "user", 103, at(kUserNode),
         [] {
             return Body({{22, RawOf(uint32_t{0x200})}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_TRUE(RecordItem(o.data, kUserNode, 42));
             // The item must be absent for the plain user, while the next row finds it with the
             // value 1 for node 30.
             EXPECT_FALSE(RecordItem(o.data, kUserNode, 38));  // not a developer
         }},
        {"103 roles", "admin", 103, at(30),
         [] {
             return Body({{1, RawOf(uint32_t{2})}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(RecordItem(o.data, 30, 34), D(20) + D(21)) << "the group and the role";
             EXPECT_EQ(RecordItem(o.data, 30, 38), U(1));
         }},
        {"103 another user's roles", "user", 103, at(30),
         [] {
             return Body({{1, RawOf(uint32_t{2})}});
         },
         Kind::Refused},
        {"103 own roles", "user", 103, at(kUserNode),
         [] {
             return Body({{1, RawOf(uint32_t{2})}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(RecordItem(o.data, kUserNode, 34), D(20)); }},
        {"103 hidden", "user", 103, at(kSecret), none, Kind::Empty},
        // 5: children
        {"5 root", "user", 5, at(kRoot), none, Kind::Data, lists(kClosed, false)},
        {"5 root as admin", "admin", 5, at(kRoot), none, Kind::Data, lists(kClosed, true)},
        {"5 hidden folder", "user", 5, at(kClosed), none, Kind::Empty},
        {"5 configuration only with 6", "user", 5, at(kUserNode), none, Kind::Data, lists(kUserConfig, false)},
        {"5 the user's start script", "user", 5, at(kUserNode), none, Kind::Data, lists(42, true)},
        {"5 configuration", "user", 5, at(kUserNode), [=] { return configBody; }, Kind::Data, lists(kUserConfig, true)},
        {"5 node 5 lists its settings", "user", 5, at(kConfiguration), none, Kind::Data, lists(50, true)},
        {"5 type filter", "user", 5, at(kProjects),
         [] {
             return Body({{3, RawOf(int32_t{2})}});
         },
         Kind::Data,
         [](const Outcome& o) {
             // The search for type 2 further down finds 104 and 106 but not 105. So 105 is listed
             // here not for its own type but as a folder on the way to such a node.
             EXPECT_EQ(RecordIds(o.data), (std::vector<double>{104, 105}));
         }},
        {"5 type filter: the folders that lead to the types", "admin", 5, at(kRoot),
         [] {
             return Body({{3, RawOf(int32_t{3})}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(RecordIds(o.data), (std::vector<double>{2})); }},
        {"5 more types than there are", "user", 5, at(kRoot),
         [] {
             // 1001 types of four bytes each, all zero. The list has to be refused for its length,
             // since type 0 by itself is an ordinary one.
             return Body({{3, std::string(1001 * sizeof(int32_t), '\0')}});
         },
         Kind::Refused},
        {"5 another user's settings", "user", 5, at(30), [=] { return configBody; }, Kind::Empty},
        // 123: children as a user sees them
        {"123 admin as the user", "admin", 123, at(kRoot),
         [] {
             // Item 1 names the user whose view is wanted. The administrator asks, yet the closed
             // folder is missing from the reply because the user may not see it.
             return Body({{2, RawOf(int32_t{0})}, {1, D(kUserNode)}, {3, U(0)}});
         },
         Kind::Data, lists(kClosed, false)},
        {"123 own view", "user", 123, at(kRoot), none, Kind::Data, lists(kProjects, true)},
        {"123 user for another", "user", 123, at(kRoot),
         [] {
             return Body({{2, RawOf(int32_t{0})}, {1, D(30)}, {3, U(0)}});
         },
         Kind::Refused},
        // 2: add
        {"2 user in projects", "user", 2, at(0),
         [=] {
             // Item 2 is the type, 3 the parent and 4 the name. Without an item 1 kva chooses the
             // id, which remember keeps for the rows below.
             return Body({{2, RawOf(folder)}, {3, D(kProjects)}, {4, Ansi("Новая")}});
         },
         Kind::Data, remember("new")},
        {"2 user in a read-only folder", "user", 2, at(0),
         [=] {
             return Body({{2, RawOf(folder)}, {3, D(kBooks)}, {4, Ansi("x")}});
         },
         Kind::Refused},
        {"2 chosen id taken", "admin", 2, at(0),
         [=] {
             // The id belongs to an existing node, so the add fails although the administrator may
             // write in the folder.
             return Body({{2, RawOf(folder)}, {1, D(kTable)}, {3, D(kBooks)}, {4, Ansi("x")}});
         },
         Kind::Refused},
        {"2 chosen id", "admin", 2, at(0),
         [=] {
             // Placed under 300, where the user has no right to delete. The trash rows later use
             // this node as one that the user can neither delete, restore nor purge.
             return Body({{2, RawOf(table)}, {1, D(chosen)}, {3, D(kBooks)}, {4, Ansi("Страны")}});
         },
         Kind::Data, [=](const Outcome& o) { EXPECT_EQ(RecordIds(o.data), (std::vector<double>{chosen})); }},
        {"2 under a hidden folder", "user", 2, at(0),
         [=] {
             return Body({{2, RawOf(folder)}, {3, D(kClosed)}, {4, Ansi("x")}});
         },
         Kind::Refused},
        // 4: modify
        {"4 rename in projects", "user", 4, madeId("new"),
         [] {
             return Body({{4, Ansi("Переименованная")}});
         },
         Kind::Empty},
        {"4 renamed", "user", 1, madeId("new"), none, Kind::Data,
         [&](const Outcome& o) { EXPECT_EQ(RecordItem(o.data, made.at("new"), 4), Ansi("Переименованная")); }},
        {"4 rename read-only", "user", 4, at(kCurrencies),
         [] {
             return Body({{4, Ansi("x")}});
         },
         Kind::Refused},
        {"4 user items by a user", "user", 4, at(kUserNode),
         [] {
             // Refused even on his own node: that the account is his gives him no right to change
             // these items.
             return Body({{52, std::string(1, '\1')}});
         },
         Kind::Refused},
        {"4 user items by admin", "admin", 4, at(kUserNode),
         [] {
             return Body({{33, Ansi("Иван")}});
         },
         Kind::Empty},
        {"4 display name", "admin", 1, at(kUserNode),
         [] {
             return Body({{22, RawOf(uint32_t{0x200})}});
         },
         Kind::Data,
         [](const Outcome& o) {
             // The name written as item 33 comes back wrapped: item 42 holds a stream of its own
             // with the text in item 1.
             EXPECT_EQ(RecordItem(o.data, kUserNode, 42), Body({{1, Ansi("Иван")}}));
         }},
        {"4 move first", "user", 4, madeId("new"),
         [] {
             // Item 21 names the sibling to stand behind; 0 means the first place.
             return Body({{21, D(0)}});
         },
         Kind::Empty},
        {"4 moved first", "user", 5, at(kProjects), none, Kind::Data,
         [&](const Outcome& o) { EXPECT_EQ(RecordIds(o.data).front(), made.at("new")); }},
        {"4 move after a sibling", "user", 4, madeId("new"),
         [] {
             return Body({{21, D(kTable)}});
         },
         Kind::Empty},
        {"4 moved after it", "user", 5, at(kProjects), none, Kind::Data,
         [&](const Outcome& o) {
             const auto ids = RecordIds(o.data);
             ASSERT_GE(ids.size(), 2u);
             // Node 101 was first before the new node was put ahead of it, so placing the new node
             // behind 101 gives the order 101, new.
             EXPECT_EQ(ids[0], kTable);
             EXPECT_EQ(ids[1], made.at("new"));
         }},
        // 6: copy
        {"6 copy in projects", "user", 6, at(kForm),
         [] {
             // Item 3 is the target folder and 4 the name of the copy. The source stays where it
             // is, so the later rows on the form still find it.
             return Body({{3, D(kNested)}, {4, Ansi("Копия")}});
         },
         Kind::Data, remember("copy")},
        {"6 copy keeps the content", "user", 10, madeId("copy"), none, Kind::Data, dataIs("orders")},
        {"6 copy into read-only", "user", 6, at(kForm),
         [] {
             return Body({{3, D(kBooks)}});
         },
         Kind::Refused},
        {"6 copy of a hidden node", "user", 6, at(kSecret),
         [] {
             return Body({{3, D(kProjects)}});
         },
         Kind::Refused},
        // 10, 13, 88: reading contents
        {"10 read", "user", 10, at(kForm), none, Kind::Data, dataIs("orders")},
        {"10 hidden", "user", 10, at(kSecret), none, Kind::Refused},
        {"10 configuration of a plain node", "user", 10, at(kForm), [=] { return configBody; }, Kind::Refused},
        {"10 common settings", "user", 10, at(kConfiguration), [=] { return configBody; }, Kind::Data,
         dataIs("common settings")},
        {"13 read", "user", 13, at(kForm), none, Kind::Data, dataIs("orders")},
        {"13 hidden", "user", 13, at(kSecret), none, Kind::Refused},
        {"88 unchanged", "user", 88, at(kForm),
         [] {
             // The caller sends the checksum and the length of its copy, 6 bytes for orders. When
             // both match, the reply is a bare item 5 and no content travels.
             return Body({{1, U(Adler("orders"))}, {4, U(6)}, {3, ""}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(o.data, Body({{5, ""}}));
         }},
        {"88 changed", "user", 88, at(kForm),
         [] {
             // The length is right but the checksum is not, so the content is sent in item 2. A
             // matching length alone must not count as unchanged.
             return Body({{1, U(1)}, {4, U(6)}, {3, ""}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(o.data, Body({{2, "orders"}}));
         }},
        {"88 hidden", "user", 88, at(kSecret), [] { return Body({{1, U(1)}, {4, U(6)}}); }, Kind::Refused},
        // 11, 134: writing contents
        {"11 write", "user", 11, at(kForm), [] { return std::string("orders v2"); }, Kind::Data,
         [](const Outcome& o) { EXPECT_EQ(ItemsOf(o.info).size(), 2u); }},
        {"11 read back", "admin", 10, at(kForm), none, Kind::Data, dataIs("orders v2")},
        {"11 stale stamp", "user", 11, at(kForm), [] { return std::string("lost"); }, Kind::Refused, nullptr,
         [] {
             // A stamp of 1 is older than that of the content just written, so the write is
             // refused. The 554 row further down would notice if lost had been stored.
             return Body({{1, I64(1)}});
         }},
        {"11 read-only", "user", 11, at(kCurrencies), [] { return std::string("x"); }, Kind::Refused},
        {"134 own settings", "user", 134, at(kUserConfig), [] { return std::string("mine"); }, Kind::Data},
        {"134 own settings read", "user", 10, at(kUserConfig), [=] { return configBody; }, Kind::Data, dataIs("mine")},
        {"134 common settings by a user", "user", 134, at(kConfiguration), [] { return std::string("x"); },
         Kind::Refused},
        {"134 common settings by admin", "admin", 134, at(kConfiguration), [] { return std::string("common 2"); },
         Kind::Data},
        // 19: access entries
        {"19 by a user", "user", 19, at(kBooks), [] { return Body({{5, D(kUserNode) + U(kInsert) + U(0)}}); },
         Kind::Refused},
        {"19 by admin", "admin", 19, at(kBooks), [] { return Body({{5, D(kUserNode) + U(kInsert) + U(0)}}); },
         Kind::Empty},
        {"19 reaches the children", "user", 2, at(0),
         [=] { return Body({{2, RawOf(folder)}, {3, D(kCurrencies)}, {4, Ansi("y")}}); }, Kind::Data},
        {"19 acl listed", "admin", 1, at(kCurrencies),
         [] {
             return Body({{22, RawOf(uint32_t{0x8})}});
         },
         Kind::Data,
         [](const Outcome& o) { EXPECT_EQ(RecordItem(o.data, kCurrencies, 5), D(kUserNode) + U(kInsert) + U(0)); }},
        // 3, 8, 7: trash
        {"3 user deletes its node", "user", 3, madeId("new"), none, Kind::Empty},
        {"3 in the trash", "user", 5, at(kTrash), none, Kind::Data,
         [&](const Outcome& o) { lists(made.at("new"), true)(o); }},
        // A node in the trash keeps the rights of its old place: the trash does not show it.
        {"3 admin deletes a hidden node", "admin", 3, at(kSecret), none, Kind::Empty},
        {"3 the trash lists only what its user may see", "user", 5, at(kTrash), none, Kind::Data,
         [&](const Outcome& o) {
             // lists only builds a check, so it is called at once with the reply. This lets one
             // row test two ids, one read from made at run time.
             lists(made.at("new"), true)(o);
             lists(kSecret, false)(o);
         }},
        {"3 the admin sees it in the trash", "admin", 5, at(kTrash), none, Kind::Data, lists(kSecret, true)},
        {"8 admin restores it", "admin", 8, at(kSecret), none, Kind::Empty},
        {"3 system node", "admin", 3, at(kConfiguration), none, Kind::Refused},
        {"3 read-only node", "user", 3, at(chosen), none, Kind::Refused},
        {"3 admin deletes", "admin", 3, at(chosen), none, Kind::Empty},
        {"8 restore", "user", 8, madeId("new"), none, Kind::Empty},
        {"8 restored", "user", 5, at(kProjects), none, Kind::Data,
         [&](const Outcome& o) { lists(made.at("new"), true)(o); }},
        {"8 not in the trash", "user", 8, at(kTable), none, Kind::Refused},
        {"8 another's deletion", "user", 8, at(chosen), none, Kind::Refused},
        {"7 user empties", "user", 7, at(0), none, Kind::Empty},
        {"7 keeps what the user may not delete", "admin", 1, at(chosen), none, Kind::Data},
        {"7 admin empties", "admin", 7, at(0), none, Kind::Empty},
        {"7 gone", "admin", 1, at(chosen), none, Kind::Empty},
        // 37: search
        {"37 by name", "user", 37, at(kRoot),
         [] {
             return Body({{4, Ansi("ЗАКАЗ")}, {57, ""}, {2, ""}, {59, ""}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(RecordIds(o.data), (std::vector<double>{101, 102, 103}));
         }},
        {"37 hidden names", "user", 37, at(kRoot),
         [] { return Body({{4, Ansi("Секрет")}, {57, ""}, {2, ""}, {59, ""}}); }, Kind::Empty},
        {"37 admin finds them", "admin", 37, at(kRoot),
         [] { return Body({{4, Ansi("Секрет")}, {57, ""}, {2, ""}, {59, ""}}); }, Kind::Data},
        {"37 by type", "user", 37, at(kRoot),
         [] {
             // Given a type instead of an empty item 2, the search returns only nodes of that
             // type, without the folders that lead to them.
             return Body({{2, RawOf(int32_t{2})}, {57, ""}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(RecordIds(o.data), (std::vector<double>{104, 106}));
         }},
        {"37 pattern", "user", 37, at(kRoot), [] { return Body({{68, ""}, {4, "^Ref|table$"}, {57, ""}, {2, ""}}); },
         Kind::Empty},
        {"37 bad pattern", "user", 37, at(kRoot), [] { return Body({{68, ""}, {4, "(unclosed"}, {57, ""}, {2, ""}}); },
         Kind::Refused},
        {"37 text in contents", "user", 37, at(kRoot),
         [] {
             // The 134 row has replaced the common settings with common 2, so the word is still
             // found. Changing that text means changing these search rows too.
             return Body({{56, "common"}, {57, ""}, {2, RawOf(int32_t{16})}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(RecordIds(o.data), (std::vector<double>{kConfiguration})); }},
        {"37 text under a hidden node", "user", 37, at(kClosed), [] { return Body({{56, "common"}, {57, ""}}); },
         Kind::Empty},
        {"37 text in contents as admin", "admin", 37, at(kRoot),
         [] {
             return Body({{56, "common"}, {57, ""}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(RecordIds(o.data), (std::vector<double>{kConfiguration})); }},
        // 112: audit events, 115: interface settings, 554: batched records
        {"112 event", "user", 112, at(kTable), [] { return Body({{3, RawOf(int32_t{5})}, {7, D(77)}}); }, Kind::Empty},
        {"112 old form gets an id", "user", 112, at(kTable), [] { return Body({{3, RawOf(int32_t{5})}}); }, Kind::Data},
        {"112 on a hidden node", "user", 112, at(kSecret), [] { return Body({{3, RawOf(int32_t{5})}, {7, D(78)}}); },
         Kind::Refused},
        {"115 own", "user", 115, [&] { return user_->UserId(); },
         [] {
             return Body({{2, ""}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(Item(o.data, 38), std::optional<std::string>(U(0))); }},
        {"115 admin's", "admin", 115, [&] { return admin_->UserId(); },
         [] {
             return Body({{2, ""}});
         },
         Kind::Data, [](const Outcome& o) { EXPECT_EQ(Item(o.data, 38), std::optional<std::string>(U(1))); }},
        {"115 another's", "user", 115, [&] { return admin_->UserId(); },
         [] {
             return Body({{2, ""}});
         },
         Kind::Refused},
        {"554 records", "user", 554, at(0),
         [] {
             // Each question is an item 1 with its kind followed by an item 5 with the node: kind
             // 4 asks for a record, kind 1 for a content.
             return Body({{1, U(4)}, {5, D(kTable)}, {1, U(4)}, {5, D(kSecret)}, {1, U(1)}, {5, D(kIconCollection)}});
         },
         Kind::Data,
         [](const Outcome& o) {
             const auto items = ItemsOf(o.data);
             ASSERT_GE(items.size(), 2u);
             // The two record questions share one item 6. The hidden node is silently left out, so
             // the caller has to match records by id and not by position.
             EXPECT_EQ(items[0].first, 6);  // one record: the hidden node has none
             EXPECT_EQ(RecordIds(items[0].second), (std::vector<double>{kTable}));
             EXPECT_EQ(items[1], (std::pair<uint8_t, std::string>{1, D(kIconCollection)}));
             EXPECT_EQ(items.back().first, 3);  // the content itself
         }},
        {"554 unchanged content", "user", 554, at(0),
         [] {
             // Kind 2 asks for the content only if it changed, sending its length of 9 and the
             // checksum of orders v2. The empty item 2 at the end of the reply says that it has
             // not.
             return Body({{1, U(2)}, {4, U(9)}, {3, U(Adler("orders v2"))}, {5, D(kForm)}});
         },
         Kind::Data,
         [](const Outcome& o) {
             EXPECT_EQ(ItemsOf(o.data).back(), (std::pair<uint8_t, std::string>{2, ""}));
         }},
        {"554 content of a hidden node", "user", 554, at(0), [] { return Body({{1, U(1)}, {5, D(kSecret)}}); },
         Kind::Empty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An absent extra is an empty function, and calling one would throw, hence the test before
        // the call.
        const Outcome o =
            Client(row.user).Call(row.code, row.node(), row.body(), row.extra ? row.extra() : std::string());
        // Ends the whole test at the first wrong kind, because later rows build on this one and
        // would only fail in its wake.
        ASSERT_EQ(o.kind, row.expect) << o.error;
        if (row.expect == Kind::Refused) {
            EXPECT_FALSE(o.error.empty());
        }
        if (row.check) row.check(o);
    }
}

// The roles of a user (103 with 1 = 2) are all his groups as the store keeps them: in their order,
// whatever their nodes are, ids that name no node included; the same ids as his record's item 34.
TEST_F(KvaTree, TheRolesOfAUserAreHisGroupsInTheOrderKept) {
    const double unknown = 987654;
    // Chosen so that any tidying shows: the ids are not sorted, 987654 names no node and 100 is a
    // folder.
    const std::string groups = D(21) + D(unknown) + D(20) + D(kProjects);
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{34, groups}})).kind, Kind::Empty);
    const std::string rolesBody = Body({{1, RawOf(uint32_t{2})}});
    // The user may ask here because the node is his own; the roles of another user are refused to
    // him.
    for (TreeClient* asker : {admin_.get(), user_.get()}) {
        const Outcome roles = asker->Call(103, kUserNode, rolesBody);
        ASSERT_EQ(roles.kind, Kind::Data) << roles.error;
        EXPECT_EQ(RecordItem(roles.data, kUserNode, 34), groups);
    }
    EXPECT_EQ(RecordItem(admin_->Call(1, kUserNode).data, kUserNode, 34), groups) << "the record's groups alike";
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{34, ""}})).kind, Kind::Empty);
    // The item must be present and empty. A missing item would be an empty optional, which does
    // not equal an empty string.
    EXPECT_EQ(RecordItem(admin_->Call(103, kUserNode, rolesBody).data, kUserNode, 34), std::string()) << "none left";
}

// Follows one content through its stamps. The stamp returned by a read or write is sent with the
// next write, and a write whose stamp is no longer the current one is refused.
TEST_F(KvaTree, ContentsCarryTheirStampAndTheLastWriterMustHaveReadIt) {
    const Outcome read = user_->Call(10, kForm);
    const auto info = ItemsOf(read.info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], (std::pair<uint8_t, std::string>{1, D(kForm)}));
    // The second info item is the stamp; the first repeats the node's id.
    const int64_t stamp = As<int64_t>(info[1].second);
    EXPECT_GT(stamp, 0);
    // The content is the body, and the stamp travels in the separate info part, so the two cannot
    // be mixed up.
    const Outcome written = user_->Call(11, kForm, "v2", Body({{1, I64(stamp)}}));
    ASSERT_EQ(written.kind, Kind::Data) << written.error;
    const int64_t next = As<int64_t>(ItemsOf(written.info).at(1).second);
    EXPECT_GT(next, stamp);
    // The other user wrote over what it had read: now the first stamp is stale.
    EXPECT_EQ(admin_->Call(11, kForm, "v3", Body({{1, I64(stamp)}})).kind, Kind::Refused);
    // The content is still v2, since the refused write changed nothing, so the stamp of that write
    // is accepted.
    EXPECT_EQ(admin_->Call(11, kForm, "v3", Body({{1, I64(next)}})).kind, Kind::Data);
}

// kva answers the call that made a change before it pushes the change to the other sessions, so
// the other session reads its connection (one request at a time) until the pushes are in; the
// bound only matters when one never comes.
TEST_F(KvaTree, ChangesReachTheOtherSessionsOnly) {
    const auto pushedTo = [](TreeClient& client, size_t count) {
        // Every Sync is one request and its reply, and reading the reply also takes in the pushes
        // waiting before it. The loop ends as soon as enough have come.
        for (int i = 0; i < 2000 && client.notifications.size() < count; ++i) client.Sync();
        // A set, because neither the order of the pushes nor how the ids are spread over them is
        // part of the rule.
        std::set<double> ids;
        for (const std::string& n : client.notifications) {
            for (const kivnet::ChangeEntry& e : kivnet::DecodeChangeNotification(n)) ids.insert(e.id);
        }
        return ids;
    };
    ASSERT_EQ(user_->Call(4, kTable, Body({{3, D(kNested)}})).kind, Kind::Empty);
    // A move touches three nodes: the moved one, the folder it left and the folder it entered.
    EXPECT_EQ(pushedTo(*admin_, 3), (std::set<double>{kTable, kProjects, kNested}));
    EXPECT_TRUE(user_->notifications.empty());
    admin_->notifications.clear();
    ASSERT_EQ(user_->Call(11, kForm, "new").kind, Kind::Data);
    EXPECT_EQ(pushedTo(*admin_, 1), (std::set<double>{kForm}));
    // One more round gives a second push for the same change the chance to show up, so the count
    // of 1 means more than a quick look.
    admin_->Sync();
    EXPECT_EQ(admin_->notifications.size(), 1u);
}

// An id block (118) is its session's: another session may not choose an id from it, and so
// cannot make the owner's own add-node fail as taken.
TEST_F(KvaTree, AChosenIdFromAnotherSessionsIdBlockIsRefused) {
    // Both blocks are taken before any add, so each session owns its ids from the start.
    const double adminBlock = IdBlock(*admin_), userBlock = IdBlock(*user_);
    ASSERT_GT(adminBlock, 0);
    ASSERT_GT(userBlock, 0);
    const auto addWithId = [](TreeClient& c, double id) {
        return c.Call(2, 0, Body({{1, D(id)}, {2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi("с выбранным id")}}));
    };
    struct Row {
        const char* what;
        const char* user;
        double id;
        bool added;  // else refused as taken
    };
    // The order carries the meaning: the user is refused the id first, the owner can still take
    // it, and the owner's second try fails because the node now exists. base + 1000 checks the far
    // edge of a block.
    const Row rows[] = {
        {"an id of another session's block", "user", adminBlock + 1, false},
        {"the owner takes it", "admin", adminBlock + 1, true},
        {"the last id of another session's block", "user", adminBlock + 1000, false},
        {"an id of the session's own block", "user", userBlock + 1, true},
        {"the owner's id once more", "admin", adminBlock + 1, false},
    };
    for (const Row& r : rows) {
        const Outcome o = addWithId(Client(r.user), r.id);
        if (r.added) {
            ASSERT_EQ(o.kind, Kind::Data) << r.what << ": " << o.error;
            EXPECT_EQ(RecordIds(o.data), (std::vector<double>{r.id})) << r.what;
        } else {
            EXPECT_EQ(o.kind, Kind::Refused) << r.what;
            // An id reserved for another session and one already in use give the same text, so the
            // caller does not learn which it was.
            EXPECT_EQ(o.error, "Идентификатор узла " + std::to_string(static_cast<int64_t>(r.id)) + " занят") << r.what;
        }
    }
}

// The data bits mean one thing on a table (0x4000000 reads its rows, 0x2000000 changes them) and
// another on the other nodes (0x2000000 reads the content): a user given only the bits of a row,
// on a folder and so on every node below it, may do with each node what they allow there and no
// more. Above all, the bit that reads a table's rows, given on a folder for its tables, writes no
// content and takes no lock of the other nodes: that takes the right to change the node as well.
TEST_F(KvaTree, EachRequestTakesTheBitsOfItsNodesType) {
    // Rights are set on this folder alone and reach the nine nodes below it.
    const double folder = Add(*admin_, kRoot, "Права по типам");
    struct Node {
        const char* what;
        int32_t type;
        double id = 0;
    };
    // The form has to stay at index 1, because the last check of the test reads its content
    // through that position.
    Node nodes[] = {{"folder", 0},  {"form", 11},          {"report", 15},
                    {"module", 24}, {"search", 19},        {"calculated table", 48},
                    {"query", 49},  {"configuration", 16}, {"table", 12}};
    for (Node& n : nodes) {
        n.id = Add(*admin_, folder, n.what, n.type);
        // A table's content is made by kva and a plain text is refused for it, so the table gets
        // none.
        if (n.type != 12) {
            ASSERT_EQ(admin_->Call(11, n.id, "v1").kind, Kind::Data) << n.what;
        }
    }
    struct Row {
        uint32_t bits;  // beside view
        uint32_t code;
        bool onOthers, onTable;  // allowed on the other nodes, on the table
    };
    // Rows with equal bits stand together so that the rights are set once per group. Take request
    // 11 on a form: 0x4000001 is refused and so is 0x40000001, and only 0x44000001, which holds
    // both rights, lets the write through.
    const Row rows[] = {
        {0, 10, false, true},
        {0, 11, false, false},
        {0, 70, false, false},
        {0, 4, false, false},
        {kWriteData, 10, false, true},
        {kWriteData, 11, false, false},
        {kWriteData, 70, false, false},
        {kWriteData, 4, false, false},
        {kReadData, 10, true, true},
        {kReadData, 11, false, false},
        {kReadData, 70, false, true},
        {kReadData, 4, false, false},
        {kModify, 10, false, true},
        {kModify, 11, false, false},
        {kModify, 70, true, true},
        {kModify, 4, true, true},
        {kModify | kWriteData, 10, false, true},
        {kModify | kWriteData, 11, true, false},
        {kModify | kWriteData, 70, true, true},
        {kModify | kWriteData, 4, true, true},
    };
    // A value no row can have, so the first row always sets the rights.
    uint32_t given = ~0u;
    for (const Row& row : rows) {
        // The bits are given and their complement is withheld: view and modify make 0x40000001
        // given and 0xBFFFFFFE withheld. That way no right from higher up the tree slips into a
        // row.
        const uint32_t bits = kView | row.bits;
        if (bits != given) {
            // Exactly these bits for the user on the folder and every node below it.
            ASSERT_EQ(admin_->Call(19, folder, Body({{5, D(kUserNode) + U(bits) + U(~bits)}})).kind, Kind::Empty);
            given = bits;
        }
        for (const Node& n : nodes) {
            SCOPED_TRACE(std::string(n.what) + ", bits " + std::to_string(bits) + ", request " +
                         std::to_string(row.code));
            // Requests 10 and 70 need no body. The rename changes only the name, and the nodes are
            // addressed by id, so later rows are not affected.
            const std::string body = row.code == 4    ? Body({{4, Ansi(std::string("новое имя ") + n.what)}})
                                     : row.code == 11 ? std::string("v2")
                                                      : std::string();
            const Outcome o = user_->Call(row.code, n.id, body);
            const bool allowed = n.type == 12 ? row.onTable : row.onOthers;
            // An allowed request may answer with or without data depending on its code, so only
            // refusal is told apart from the rest.
            EXPECT_EQ(o.kind != Kind::Refused, allowed) << o.error;
            // The exact text is checked where the missing right is the plain reason. Tables and
            // content writes are left to the check of the kind alone.
            if (!allowed && n.type != 12 && row.code != 11) {
                EXPECT_EQ(o.error,
                          "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(n.id)));
            }
            if (row.code == 70 && allowed) {
                // Gives the lock back at once, so that no later row meets a node still locked by
                // this one.
                ASSERT_EQ(user_->Call(71, n.id).kind, Kind::Empty);
            }
        }
    }
    // The administrator wrote v1 and the user's writes carry v2, so v2 proves that the one allowed
    // write was really stored.
    EXPECT_EQ(admin_->Call(10, nodes[1].id).data, "v2") << "written only with both rights";
}

// The demo gives everyone the bit that reads rows on «Кадры» for its tables: the user reads the
// tables and rows through the search, but writes over none of the folder's other nodes.
TEST_F(KvaTree, TheDemoUserReadsTheStaffFolderButWritesNoneOfItsNodes) {
    for (const char* name :
         {"cursor-folder", "cursor-search", "cursor-calculated", "cursor-query", "cursor-script", "cursor-form"}) {
        SCOPED_TRACE(name);
        // The ids are not fixed in this demo part but reported by kva under a name. The check for
        // 0 keeps a missing name from turning into requests on the root.
        const double id = kva_->DemoValue(name);
        ASSERT_NE(id, 0);
        EXPECT_EQ(user_->Call(11, id, "overwritten").kind, Kind::Refused);
        EXPECT_EQ(user_->Call(70, id).kind, Kind::Refused);
        // Read back as the administrator, so the check covers the stored content and not just the
        // reply the user got.
        EXPECT_NE(admin_->Call(10, id).data, "overwritten");
    }
}

// Ids a client may choose come only from its session's id blocks: an id kva would hand out next,
// chosen by one user, would make every later add, copy and test table fail for everyone. No SQL
// text reaches a client.
TEST_F(KvaTree, NoChosenIdStopsTheIdsKvaHandsOut) {
    const double made = Add(*user_, kProjects, "свой");
    ASSERT_GT(made, 0);
    // kva has just handed out made, so the next number is the one it is about to use itself.
    const double next = made + 1;
    const Outcome chosen =
        user_->Call(2, 0, Body({{1, D(next)}, {2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi("x")}}));
    EXPECT_EQ(chosen.kind, Kind::Refused);
    // The text differs from that for a taken id: here the id is free, but it came from no block of
    // this session.
    EXPECT_EQ(chosen.error,
              "Идентификатор узла " + std::to_string(static_cast<int64_t>(next)) + " не выдан этому сеансу");
    struct Change {
        const char* what;
        uint32_t code;
        double node;
        std::string body;
    };
    // Three kinds of request that make kva hand out new ids. Each would fail if the refused add
    // had left the id occupied.
    const Change changes[] = {
        {"an add", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi("после")}})},
        {"a copy", 6, kForm, Body({{3, D(kProjects)}, {4, Ansi("копия")}})},
        {"a test table", 60012, 400, Body({{1, D(kProjects)}, {2, Ansi("тестовая")}, {3, U(3)}})},
    };
    for (const Change& c : changes) {
        // Both sessions try, because a blocked id would stop everyone and not just the user who
        // chose it.
        for (TreeClient* who : {admin_.get(), user_.get()}) {
            const Outcome o = who->Call(c.code, c.node, c.body);
            EXPECT_NE(o.kind, Kind::Refused) << c.what << ": " << o.error;
            // Words from a database error must not appear in any text sent to a client.
            for (const char* sql : {"UNIQUE", "constraint", "nodes", "SQL"})
                EXPECT_EQ(o.error.find(sql), std::string::npos);
        }
    }
}

// Ids past the whole numbers a double holds (a fuzzed header, a fuzzed role) are refused as what
// they are, never turned into an integer.
TEST_F(KvaTree, IdsPastTheWholeNumbersAreRefusedNotConverted) {
    const std::string bad = "Неверный формат параметров запроса";
    // 18446744073709551616 is 2 to the power of 64, the first whole number that no unsigned 64-bit
    // integer holds. Converting such a double to an integer is undefined in C++, so the range has
    // to be tested first.
    const Case cases[] = {
        {"559 for a huge user", 559, 1e300, ""},
        {"559 for a huge negative user", 559, -1e300, ""},
        {"559 just past the whole numbers", 559, 18446744073709551616.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(admin_->Call(c.code, c.node, c.body).error, bad);
    }
    // The id is printed as the double it is, 1e+300, which shows that the message did not pass
    // through an integer either.
    EXPECT_EQ(admin_->Call(130, admin_->UserId(), Body({{1, D(1e300)}})).error,
              "Роль 1e+300 не назначена пользователю");
    EXPECT_EQ(admin_->Call(1, kRoot).kind, Kind::Data) << "kva goes on";
}

// Another user's node is his account: a user may not copy it (its settings would come along), as
// he may not change or delete it; his own node and an administrator's copies stay allowed.
TEST_F(KvaTree, AUserCopiesNoOtherUsersNode) {
    const double adminNode = admin_->UserId();
    struct Row {
        const char* what;
        TreeClient* who;
        double source;
        uint32_t options;  // 32: with children
        bool copied;
    };
    // In the third row the source is the folder 2, which holds the accounts. Copying it with its
    // children would take the administrator's node along, so this is refused like the direct copy.
    const Row rows[] = {
        {"another user's node", user_.get(), adminNode, 0, false},
        {"with its children", user_.get(), adminNode, 32, false},
        {"the users' folder that holds it", user_.get(), 2, 32, false},
        {"his own node", user_.get(), kUserNode, 0, true},
        {"an administrator copies it", admin_.get(), kUserNode, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t before = Children(*admin_, kProjects).size();
        const Outcome o = r.who->Call(6, r.source, Body({{3, D(kProjects)}, {22, U(r.options)}}));
        EXPECT_EQ(o.kind == Kind::Data, r.copied) << o.error;
        // The count rises by one for a copy, whatever came along below it, and stays the same for
        // a refusal, so no half-made copy remains.
        EXPECT_EQ(Children(*admin_, kProjects).size(), before + (r.copied ? 1 : 0));
        if (!r.copied) {
            // The text names the account that stops the copy, even when the request was for the
            // folder above it.
            EXPECT_EQ(o.error,
                      "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(adminNode)));
        }
    }
}

// The client resends what a break interrupted, before anything new, under new request numbers
// on its next connection, and nothing marks a resend: kva takes a request for one only when it
// equals a change of an earlier connection of the session whose reply may not have arrived (no
// later request of that connection was answered), and answers it as recorded under the number
// the client now waits on. Every other change is applied, equal to an earlier one or not.
TEST_F(KvaTree, OnlyAChangeWhoseReplyMayBeLostIsTakenForAResend) {
    enum Who { First, Second, Third, OtherSession };
    enum What { AddA, AddB, Echo };
    struct Step {
        Who on;
        What what;
        // Counts the steps of the case from 0, echoes included.
        int sameAs;  // the step whose reply it gets again; -1: applied as a change of its own
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the case of a third connection, the first step adds a node and the two resends both get
    // the id of step 0, so one node is added in all. In the case of A, B and A again, the answer
    // to B shows that the reply to A had arrived, so the last A is a new change.
    const Case cases[] = {
        {"a repeat on the same connection", {{First, AddA, -1}, {First, AddA, -1}}},
        {"the last change of a broken connection, first on the next", {{First, AddA, -1}, {Second, AddA, 0}}},
        {"a change whose connection answered a later request", {{First, AddA, -1}, {First, Echo, -1}, {Second, AddA, -1}}},
        {"A then B, then A again on the next connection", {{First, AddA, -1}, {First, AddB, -1}, {Second, AddA, -1}}},
        {"A then B, B resent, then A anew",
         {{First, AddA, -1}, {First, AddB, -1}, {Second, AddB, 1}, {Second, AddA, -1}}},
        {"after a new change on the next connection", {{First, AddA, -1}, {Second, AddB, -1}, {Second, AddA, -1}}},
        {"a read resent before the change", {{First, AddA, -1}, {Second, Echo, -1}, {Second, AddA, 0}}},
        {"resent again on a third connection", {{First, AddA, -1}, {Second, AddA, 0}, {Third, AddA, 0}}},
        {"resent, then the same change anew", {{First, AddA, -1}, {Second, AddA, 0}, {Second, AddA, -1}}},
        {"another session's same request", {{First, AddA, -1}, {OtherSession, AddA, -1}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        // The round number makes the names differ from case to case. Otherwise a request could
        // equal one from an earlier case.
        const std::string a = Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi("A" + std::to_string(round))}});
        const std::string b = Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi("B" + std::to_string(round))}});
        const size_t before = Children(*admin_, kProjects).size();
        std::map<Who, std::unique_ptr<TreeClient>> connections;
        connections[First] = std::make_unique<TreeClient>(*kva_, TreeClient::Options("admin"));
        LoginOptions resume = TreeClient::Options("admin");
        // These two values from the first login make the later connections part of the same
        // session.
        resume.sessionId = connections[First]->Login().sessionId;
        resume.loginValue = connections[First]->Login().loginValue;
        std::vector<double> ids;
        // Grows across all connections of a case, so a resend never carries the number of the
        // original.
        uint32_t number = 100;
        int applied = 0;
        for (const Step& step : c.steps) {
            // Looking up a connection not opened yet inserts an empty pointer, which marks it as
            // new. References to map elements stay valid when others are added.
            std::unique_ptr<TreeClient>& on = connections[step.on];
            if (!on) {
                // A new connection: the earlier one broke.
                for (auto& [who, open] : connections) open.reset();
                // The other session logs in without the resume values, so it gets a session of its
                // own and its equal request is no resend.
                on = step.on == OtherSession ? std::make_unique<TreeClient>(*kva_, TreeClient::Options("admin"))
                                             : std::make_unique<TreeClient>(*kva_, resume);
            }
            ++number;
            if (step.what == Echo) {
                EXPECT_EQ(on->CallNumbered(number, command::kEcho, 0, "e").data, "e");
                // An echo makes no node; the 0 keeps ids in step with the list, so that sameAs
                // points at the right entry.
                ids.push_back(0);
                continue;
            }
            const Outcome o = on->CallNumbered(number, 2, 0, step.what == AddA ? a : b);
            ASSERT_EQ(o.kind, Kind::Data) << o.error;
            EXPECT_EQ(o.number, number) << "answered under the number the client waits on";
            ids.push_back(RecordIds(o.data).at(0));
            if (step.sameAs < 0) {
                ++applied;
                // Compares with every earlier id, not just the last, since a wrong answer could
                // repeat any recorded reply.
                for (size_t earlier = 0; earlier + 1 < ids.size(); ++earlier) {
                    EXPECT_NE(ids.back(), ids[earlier]) << "step " << ids.size() - 1 << " applied anew";
                }
            } else {
                EXPECT_EQ(ids.back(), ids.at(static_cast<size_t>(step.sameAs))) << "step " << ids.size() - 1;
            }
        }
        connections.clear();
        // Counted in the tree itself: a resend that was answered with the old id but applied as
        // well would show up only here.
        EXPECT_EQ(Children(*admin_, kProjects).size(), before + static_cast<size_t>(applied));
    }
}

TEST_F(KvaTree, MovesAndCopiesIntoTheirOwnSubtreeAreRefused) {
    // Without these refusals a folder could become its own ancestor, and walking up from it would
    // never reach the root.
    const Case cases[] = {
        {"move into a child", 4, kProjects, Body({{3, D(kNested)}})},
        {"move into itself", 4, kProjects, Body({{3, D(kProjects)}})},
        {"move the root", 4, kRoot, Body({{3, D(kProjects)}})},
        {"copy with children into a child", 6, kProjects, Body({{3, D(kNested)}, {22, U(32)}})},
        {"copy with children into itself", 6, kProjects, Body({{3, D(kProjects)}, {22, U(32)}})},
        {"move into the trash", 4, kTable, Body({{3, D(kTrash)}})},
        {"add under a link", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(104)}, {4, "x"}})},
        // 103 is in the trash: its old parent may not go below it, or the tree's rights would
        // run in a circle through the trash.
        {"move the old parent under a deleted node", 4, kProjects, Body({{3, D(103)}})},
        {"copy into a deleted node", 6, kTable, Body({{3, D(103)}})},
        {"add under a deleted node", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(103)}, {4, "x"}})},
    };
    // Has to succeed before the loop, since the last three cases need 103 to lie in the trash.
    ASSERT_EQ(admin_->Call(3, 103).kind, Kind::Empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(admin_->Call(c.code, c.node, c.body).kind, Kind::Refused);
    }
    // Nothing moved.
    EXPECT_EQ(RecordItem(admin_->Call(1, kNested).data, kNested, 3), D(kProjects));
    EXPECT_EQ(RecordItem(admin_->Call(1, kProjects).data, kProjects, 3), D(kRoot));
}

TEST_F(KvaTree, ADeepCopyOfAThousandNodesCopiesTheSnapshot) {
    // A folder of 10 levels, each with 99 leaves and the next level (the last without): 1,000 nodes.
    const double top = Add(*admin_, kBooks, "Уровень 0");
    double level = top;
    // Starts at 1 for the top folder. Ten levels with 99 leaves make 990 nodes, and the ten
    // folders themselves bring the total to 1,000.
    int count = 1;
    for (int depth = 0; depth < 10; ++depth) {
        for (int leaf = 0; leaf < 99; ++leaf, ++count) Add(*admin_, level, "лист " + std::to_string(leaf));
        if (depth < 9) {
            level = Add(*admin_, level, "Уровень " + std::to_string(depth + 1));
            ++count;
        }
    }
    ASSERT_EQ(count, 1000);
    // Without this refusal the copy would land inside the tree being copied.
    const Outcome copy = admin_->Call(6, top, Body({{3, D(top)}, {22, U(32)}}));
    ASSERT_EQ(copy.kind, Kind::Refused) << "a copy into its own folder";
    const Outcome sideways = admin_->Call(6, top, Body({{3, D(kBooks)}, {4, Ansi("Копия")}, {22, U(32)}}));
    ASSERT_EQ(sideways.kind, Kind::Data) << sideways.error;
    const double copied = RecordIds(sideways.data).at(0);
    int nodes = 0;
    std::vector<double> queue{copied};
    // Walks the copy from its top, asking for the children of each node. Every node is taken from
    // the list once, so the count covers the top of the copy as well.
    while (!queue.empty()) {
        const double at = queue.back();
        queue.pop_back();
        ++nodes;
        const std::vector<double> children = Children(*admin_, at);
        queue.insert(queue.end(), children.begin(), children.end());
    }
    EXPECT_EQ(nodes, 1000);
}

TEST_F(KvaTree, ACatastrophicPatternErrsWithinItsBound) {
    // The 40 letters can be split among the nested repeats in 2 to the power of 39 ways, and the
    // closing mark makes each of them fail. A matcher that tries them all would not finish in any
    // useful time.
    Add(*admin_, kBooks, std::string(40, 'a') + "!");
    const auto started = std::chrono::steady_clock::now();
    const Outcome o = admin_->Call(37, kRoot, Body({{68, ""}, {4, "^(a+)+$"}, {57, ""}, {2, ""}}));
    EXPECT_EQ(o.kind, Kind::Refused);
    // The bound is generous so that a slow machine passes; the point is that the search ends at
    // all.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(admin_->Call(1, kRoot).kind, Kind::Data) << "kva serves on";
}

TEST_F(KvaTree, MalformedBodiesAreErrors) {
    // The item's value alone takes eight bytes, so a body cut to five ends in the middle of it.
    const std::string truncated = Body({{3, D(kProjects)}}).substr(0, 5);
    // Covers wrong sizes, missing items, values out of range and streams that end early. All are
    // sent as the administrator, so a refusal cannot come from missing rights.
    const Case cases[] = {
        {"2 parent of 4 bytes", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, U(100)}, {4, "x"}})},
        {"2 without a parent", 2, 0, Body({{2, RawOf(int32_t{0})}, {4, "x"}})},
        {"2 without a type", 2, 0, Body({{3, D(kProjects)}, {4, "x"}})},
        {"2 link without a target", 2, 0, Body({{2, RawOf(int32_t{2})}, {3, D(kProjects)}})},
        {"2 a fractional parent", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(100.5)}})},
        {"2 a name too long", 2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, std::string(5000, 'n')}})},
        {"2 a truncated item", 2, 0, truncated},
        {"2 an item that claims 2 GiB", 2, 0, std::string("\x04\xff\xff\xff\xff\x7f", 6) + "x"},
        {"4 parent of 2 bytes", 4, kTable, Body({{3, "ab"}})},
        {"4 a bad state", 4, kTable, Body({{57, U(3)}})},
        {"5 types not whole", 5, kRoot, Body({{3, "abc"}})},
        {"6 without a target", 6, kTable, Body({{4, "x"}})},
        {"19 entry of 15 bytes", 19, kBooks, Body({{5, std::string(15, '\0')}})},
        {"19 without an entry", 19, kBooks, ""},
        {"88 without a checksum", 88, kTable, Body({{4, U(1)}})},
        {"554 id of 4 bytes", 554, 0, Body({{1, U(4)}, {5, U(1)}})},
        {"554 unknown kind", 554, 0, Body({{1, U(9)}, {5, D(kTable)}})},
        {"123 user of 4 bytes", 123, kRoot, Body({{2, ""}, {1, U(40)}})},
        {"header node NaN", 3, std::nan(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = admin_->Call(c.code, c.node, c.body);
        // An expectation and not an assertion, so one accepted body does not hide the cases after
        // it.
        EXPECT_EQ(o.kind, Kind::Refused);
    }
    EXPECT_TRUE(kva_->Alive());
    // Several cases are adds under this folder that are valid but for one item, so the unchanged
    // count of 5 shows that none was carried out in part.
    EXPECT_EQ(Children(*admin_, kProjects).size(), 5u) << "nothing was added";
}

// The large trees of the load tests come whole in one step: every form of the folder in order,
// the chain as deep as asked, and the demo tree beside them untouched.
TEST(KvaBulkDemo, TheLargeFolderAndTheDeepChainAreWholeTrees) {
    constexpr int kForms = 3000, kDepth = 150;
    KvaProcess kva(KvaProcess::Settings{},
                   {"--demo-folder", std::to_string(kForms), "--demo-depth", std::to_string(kDepth)});
    TreeClient admin(kva, "admin");
    // kva reports the ids it gave to the large folder and to the lowest node of the chain.
    const double folder = kva.DemoValue("demo-folder"), deepest = kva.DemoValue("demo-tree");
    ASSERT_GT(folder, 0);
    ASSERT_GT(deepest, 0);
    const std::vector<double> forms = RecordIds(admin.Call(5, folder).data);
    ASSERT_EQ(forms.size(), static_cast<size_t>(kForms));
    // The last form in the list must also be the last by name, which fails if the siblings come
    // back in any other order.
    EXPECT_EQ(RecordItem(admin.Call(1, forms.back()).data, forms.back(), 4), Ansi("Узел 3000")) << "sibling order";
    const std::optional<std::string> path =
        RecordItem(admin.Call(1, deepest, Body({{22, RawOf(uint32_t{0x2})}})).data, deepest, 15);
    ASSERT_TRUE(path.has_value());
    // For a depth of 150 the path holds 150 ids of 8 bytes, 1,200 in all. The deepest node itself
    // is not part of it.
    EXPECT_EQ(path->size(), static_cast<size_t>(kDepth) * sizeof(double)) << "the root and the levels above";
    EXPECT_TRUE(RecordIds(admin.Call(5, deepest).data).empty());
    EXPECT_EQ(RecordIds(admin.Call(5, kProjects).data).size(), 5u);
    // A node added by request afterwards takes the next free id and the next place.
    const Outcome added = admin.Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(folder)}, {4, Ansi("ещё")}}));
    ASSERT_EQ(added.kind, Kind::Data) << added.error;
    const std::vector<double> after = RecordIds(admin.Call(5, folder).data);
    ASSERT_EQ(after.size(), static_cast<size_t>(kForms) + 1);
    // The nodes made in bulk must have moved the id counter along; otherwise the new node would
    // get an id at or below theirs.
    EXPECT_GT(after.back(), std::max(folder, deepest));
    EXPECT_EQ(kva.Stop(), 0);
}

TEST(KvaBulkDemo, SizesAreBoundedAndGoWithTheDemoOnly) {
    const std::string folder = (std::filesystem::temp_directory_path() / "kva-bulk-XXXXXX").string();
    // mkdtemp fills in the closing letters in place, so it needs a writable copy. From here on
    // pattern is the directory's real path.
    std::string pattern = folder;
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const std::string db = pattern + "/d" + std::string(kiv::kAgentDatabaseSuffix);
    // The first three rows give a size kva must reject, the last two use demo options without
    // asking for a demo database.
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"folder above the bound", {"--init-demo", db, "--demo-folder", "1000001"}},
        {"negative depth", {"--init-demo", db, "--demo-depth", "-1"}},
        {"not a number", {"--init-demo", db, "--demo-folder", "10k"}},
        {"without the demo", {"--db", db, "--demo-folder", "10"}},
        {"documents without the demo", {"--db", db, "--demo-documents"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{KvaPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunWithInput(args, "a\nb\n"), 2) << c.what;
        // The file must not exist even after a failed start, so the arguments have to be checked
        // before the database is created. It also keeps one case from affecting the next, as all
        // share this path.
        EXPECT_FALSE(std::filesystem::exists(db)) << c.what;
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kva::test
