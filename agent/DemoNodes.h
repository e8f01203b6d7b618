// The nodes of a demo made with fixed ids: the ids are handed to the demo's builder as an id
// block of a session of its own for the time it builds (the block goes with Finish: no client is
// ever given those ids), and each node is made as an administrator's 2 would make it.
#pragma once

#include <cstdint>
#include <vector>

#include "agent/TreeStore.h"

namespace kva {

class Database;

class DemoNodes {
public:
    // The ids first … last for the builder session (a negative number no client session has).
    DemoNodes(Database& db, TreeStore& tree, const Principal& admin, int64_t first, int64_t last, double session);
    // A node of the block under parent; name in UTF-8.
    void Add(int64_t id, int64_t parent, int32_t type, const char* name);
    // The nodes whose listings changed, for the tree's calls that report them.
    std::vector<int64_t>& Touched() { return touched_; }
    // The block goes: the demo is made.
    void Finish();

private:
    Database& db_;
    TreeStore& tree_;
    const Principal& admin_;
    double session_;
    std::vector<int64_t> touched_;
};

}  // namespace kva
