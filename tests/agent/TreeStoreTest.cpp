// The node ids of kva's tree: those kva hands out itself pass over ids that nodes hold already, and
// a client chooses ids only from the blocks given to its session. The walk below a node visits
// what the listings of its folders show, level by level.
#include "agent/TreeStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../kivnet/adt/TempFolder.h"
#include "agent/Database.h"
#include "agent/SqlStatement.h"

namespace kva {
namespace {

constexpr int64_t kProjects = 100, kNested = 105;

class TreeIds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        db_ = Database::Open(folder_ / "ids.db", Database::Mode::CreateNew, error);
        ASSERT_TRUE(db_) << error;
        tree_ = std::make_unique<TreeStore>(*db_);
        tree_->AddDemo(1, 2);
        admin_ = tree_->Who(1);
    }
    void TearDown() override {
        tree_.reset();
        db_.reset();
    }
    int64_t Add(int64_t parent, std::optional<int64_t> id = std::nullopt, double session = 0) {
        NewNode n;
        n.parent = parent;
        n.name = "n";
        n.id = id;
        n.session = session;
        std::vector<int64_t> touched;
        return tree_->Add(admin_, n, touched);
    }
    // A node that holds id, as a client's chosen id did before chosen ids had to come from its
    // blocks: a copy of the nested folder's row under another id.
    void Plant(int64_t id) {
        db_->Locked([&](sqlite3* h) {
            Exec(h, "CREATE TEMP TABLE IF NOT EXISTS planted AS SELECT * FROM nodes WHERE 0");
            Exec(h, "DELETE FROM planted");
            Statement copy(h, "INSERT INTO planted SELECT * FROM nodes WHERE id = ?1");
            copy.Int(1, kNested);
            copy.Step();
            Statement renumber(h, "UPDATE planted SET id = ?1");
            renumber.Int(1, id);
            renumber.Step();
            Exec(h, "INSERT INTO nodes SELECT * FROM planted");
        });
    }

    kivtest::TempFolder folder_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TreeStore> tree_;
    Principal admin_;
};

TEST_F(TreeIds, KvasOwnIdsPassOverIdsInUse) {
    const int64_t first = Add(kProjects);
    Plant(first + 1);
    Plant(first + 2);
    const int64_t next = Add(kProjects);
    EXPECT_EQ(next, first + 3) << "the two ids in use are passed over";
    std::vector<int64_t> touched;
    EXPECT_EQ(tree_->Copy(admin_, kProjects, kNested, "копия", false, touched), first + 4);
    Plant(first + 6);
    const TreeStore::BulkIds bulk = tree_->AddBulk(3, 0);
    EXPECT_GT(bulk.folder, first + 6) << "a stretch that holds an id in use is passed over as a whole";
}

TEST_F(TreeIds, AChosenIdComesFromTheSessionsOwnBlocks) {
    const double session = 7, other = 8;
    // Blocks follow each other: the other session's ends where the own one begins.
    const double others = db_->NextIdBlock(1000, other), own = db_->NextIdBlock(1000, session);
    struct Row {
        const char* what;
        int64_t id;
        const char* refusal;  // nullptr: added
    };
    const Row rows[] = {
        {"the first id of the own block", static_cast<int64_t>(own) + 1, nullptr},
        {"the last id of the own block", static_cast<int64_t>(own) + 1000, nullptr},
        {"just past the own block", static_cast<int64_t>(own) + 1001, "не выдан этому сеансу"},
        {"the block's base, the other block's last id", static_cast<int64_t>(own), "занят"},
        {"an id of another session's block", static_cast<int64_t>(others) + 1, "занят"},
        {"an id kva would hand out", Add(kProjects) + 1, "не выдан этому сеансу"},
        {"an id in use", kProjects, "занят"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.refusal) {
            EXPECT_EQ(Add(kProjects, r.id, session), r.id);
            continue;
        }
        try {
            Add(kProjects, r.id, session);
            ADD_FAILURE() << "added";
        } catch (const TreeError& e) {
            EXPECT_EQ(std::string(e.what()), "Идентификатор узла " + std::to_string(r.id) + " " + r.refusal);
        }
    }
}

class TreeWalk : public TreeIds {
protected:
    using Seen = std::tuple<int64_t, uint32_t, std::string, bool>;  // id, mask, name, has children

    // The nodes below start as the listings show them, each folder's children after the level above.
    std::vector<Seen> Listed(const Principal& who, int64_t start) {
        std::vector<Seen> seen;
        std::deque<int64_t> queue{start};
        while (!queue.empty()) {
            const int64_t parent = queue.front();
            queue.pop_front();
            tree_->Children(who, parent, {{}, true}, [&](const NodeRecord& n) {
                seen.emplace_back(n.id, n.mask, n.name, n.hasChildren);
                queue.push_back(n.id);
            });
        }
        return seen;
    }
    std::vector<Seen> Walked(const Principal& who, int64_t start, uint32_t fields = kWalkNames) {
        std::vector<Seen> seen;
        tree_->Walk(who, start, fields, [&](const NodeRecord& n) {
            seen.emplace_back(n.id, n.mask, n.name, n.hasChildren);
            return true;
        });
        return seen;
    }
};

TEST_F(TreeWalk, VisitsWhatTheListingsShowLevelByLevel) {
    // Siblings out of the order of their ids, a node in the trash that takes its rights from its
    // old place, a node the user may see inside a folder hidden from him, and a node hidden from
    // him inside a folder he sees.
    std::vector<int64_t> touched;
    NodeChanges first;
    first.precede = 0;
    tree_->Modify(admin_, 107, first, touched);
    tree_->Modify(admin_, Add(kNested), first, touched);
    tree_->Delete(admin_, 103, touched);
    const Principal user = tree_->Who(2);
    tree_->SetAcl(admin_, 201, {user.node, right::kAll, 0}, touched);
    tree_->SetAcl(admin_, 102, {user.node, 0, right::kView}, touched);
    struct Row {
        const char* what;
        Principal who;
        int64_t start;
    };
    const Row rows[] = {
        {"the administrator from the root", admin_, node::kRoot},
        {"the user from the root", user, node::kRoot},
        {"the user from a folder", user, kProjects},
        {"the administrator in the trash", admin_, node::kTrash},
        {"the user in the trash", user, node::kTrash},
        {"the user among the users", user, node::kUsers},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<Seen> listed = Listed(r.who, r.start);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(Walked(r.who, r.start), listed);
    }
    const std::vector<Seen> mine = Walked(user, node::kRoot);
    for (int64_t hidden : {int64_t{201}, int64_t{102}})
        EXPECT_EQ(std::count_if(mine.begin(), mine.end(), [&](const Seen& s) { return std::get<0>(s) == hidden; }), 0)
            << hidden;
    EXPECT_TRUE(Walked(user, 200).empty()) << "nothing below a folder the user may not see";
}

TEST_F(TreeWalk, ReadsTheFieldsAskedForAndStopsWhereTheVisitorSays) {
    std::vector<int64_t> touched;
    NodeChanges named;
    named.identifier = "orders_form";
    tree_->Modify(admin_, 102, named, touched);
    struct Row {
        const char* what;
        uint32_t fields;
        std::string name, identifier;
    };
    const Row rows[] = {
        {"nothing asked", 0, "", ""},
        {"names", kWalkNames, Ansi("Форма заказа"), ""},
        {"identifiers", kWalkIdentifiers, "", "orders_form"},
        {"both", kWalkNames | kWalkIdentifiers, Ansi("Форма заказа"), "orders_form"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int visited = 0;
        tree_->Walk(admin_, kProjects, r.fields, [&](const NodeRecord& n) {
            ++visited;
            if (n.id != 102) return true;
            EXPECT_EQ(n.name, r.name);
            EXPECT_EQ(n.identifier, r.identifier);
            return false;
        });
        EXPECT_EQ(visited, 2) << "the form is the second child, and the walk ends with it";
    }
}

}  // namespace
}  // namespace kva
