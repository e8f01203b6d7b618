// The fixed node ids of a demo that other demo options may come with: the demo's builder gets them
// as an id block of a session of its own for the time it builds (the block goes with it, so no
// client is ever given those ids), and adds its nodes under those ids.
#pragma once

#include <cstdint>
#include <vector>

#include "agent/TreeStore.h"

namespace kva {

class Database;

class DemoIdBlock {
public:
    // The ids first to last for the session (a negative number no client session has).
    DemoIdBlock(Database& db, TreeStore& tree, int64_t adminLogin, int64_t first, int64_t last, double session);
    ~DemoIdBlock();
    DemoIdBlock(const DemoIdBlock&) = delete;
    DemoIdBlock& operator=(const DemoIdBlock&) = delete;

    // The node of that id under parent, made by the administrator; the name as the tree keeps it.
    void Add(int64_t id, int64_t parent, int32_t type, const char* name);
    const Principal& Admin() const { return admin_; }
    std::vector<int64_t>& Touched() { return touched_; }

private:
    Database& db_;
    TreeStore& tree_;
    Principal admin_;
    double session_;
    std::vector<int64_t> touched_;
};

}  // namespace kva
