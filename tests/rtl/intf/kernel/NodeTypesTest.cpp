// The server's and the client's node type numbers are two tables of one vocabulary: the tree's
// table (NodeTypes.h, which kva and the ini files use) and the client's code names
// (core_types.h). A type both name must have one number, or a node made by one side opens in the
// wrong module on the other.
#include <gtest/gtest.h>

#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/kernel/core_types.h"

namespace kiv {
namespace {

struct Pair {
    const char* name;
    int32_t tree;
    int32_t client;
};

TEST(NodeTypes, EveryTypeBothTablesNameHasOneNumber) {
    const Pair pairs[] = {
        {"folder", nodetype::kFolder, NODE_FOLDER},
        {"trash", nodetype::kTrash, NODE_TRASH},
        {"link", nodetype::kLink, NODE_SYMLINK},
        {"user", nodetype::kUser, NODE_USER},
        {"group", nodetype::kGroup, NODE_USER_GROUP},
        {"deleted", nodetype::kDeleted, NODE_DELETED_NODE},
        {"database", nodetype::kDatabase, NODE_DATABASE},
        {"form", nodetype::kForm, NODE_FORM},
        {"table", nodetype::kTable, NODE_TABLE},
        {"report", nodetype::kReport, NODE_REPORT},
        {"configuration", nodetype::kConfiguration, NODE_CONFIG},
        {"build-up", nodetype::kBuildUp, NODE_BUILDUP},
        {"search", nodetype::kSearch, NODE_FIND},
        {"module", nodetype::kModule, NODE_SCRIPT_DATA},
        {"agreement settings", nodetype::kAgreement, NODE_AGREEMENT},
        {"document", nodetype::kDocument, NODE_DOCUMENT},
        {"external application", nodetype::kExternalApplication, NODE_EXTERNAL_APP},
        {"calculated table", nodetype::kCalculatedTable, NODE_SERVERSIDE_TABLE},
        {"query", nodetype::kQuery, NODE_QUERY},
        {"role", nodetype::kRole, NODE_ROLE},
    };
    for (const Pair& p : pairs) EXPECT_EQ(p.tree, p.client) << p.name;
    // The build-up settings node is the one the metadata tree hands to the build-up module.
    EXPECT_EQ(nodetype::kBuildUp, 17);
}

}  // namespace
}  // namespace kiv
