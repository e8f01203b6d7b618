// A search node's information read from a kva database through the real network library, with
// the node's type from the tree's node records.
#include <gtest/gtest.h>

#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "../../gui/support/KvaTree.h"
#include "rtl/core/nodes/query_types.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using namespace kva::test;

constexpr double kProjects = 100;    // "user" may insert and write below it
constexpr double kClosedNode = 201;  // unknown to "user"

// A tree whose record of the closed node still says "search": kva refuses its content.
class StaleTree : public test::TKvaTree {
public:
    using TKvaTree::TKvaTree;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        if (id != kClosedNode) return TKvaTree::GetNodeInfo(id, info, options);
        info = TKivNodeInfo{};
        info.NodeID = id;
        info.NodeTypeID = NODE_FIND;
        return true;
    }
};

class KernelOverSession : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class CommonSearchInfoAgainstKva : public test::KvaSuite {
protected:
    void SetUp() override {
        client = std::make_unique<TreeClient>(*kva_, "user");
        tree = ComPtr<StaleTree>(new StaleTree(*client));
        kernel->session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(kernel->session);
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    }
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    // A new node of that type under the projects with that content.
    double Node(int32_t type, const std::vector<uint8_t>& content) {
        const Outcome made = client->Call(2, 0, Body({{2, RawOf(type)}, {3, D(kProjects)}, {4, Ansi("поиск")}}));
        EXPECT_EQ(made.kind, Outcome::Data) << made.error;
        const double id = RecordIds(made.data).at(0);
        const Outcome written = client->Call(11, id, std::string(content.begin(), content.end()));
        EXPECT_EQ(written.kind, Outcome::Data) << written.error;
        return id;
    }

    std::unique_ptr<TreeClient> client;
    ComPtr<StaleTree> tree;
    ComPtr<KernelOverSession> kernel{new KernelOverSession};
};

TEST_F(CommonSearchInfoAgainstKva, ASearchNodeIsReadFromTheServer) {
    const double search = Node(NODE_FIND, WithTaggedWriter([](TTaggedWriter& w) {
                                   w.PutEmpty(1);
                                   w.PutDouble(151, 301);
                                   w.PutInt(15, 2);
                               }));
    TCommonSearchInfo info;
    EXPECT_TRUE(DetermineCommonSearchInfo(kernel.Get(), search, info));
    EXPECT_EQ(info.rootTableId, 301);
    EXPECT_EQ(info.searchKind, 2);
    EXPECT_TRUE(info.virtualPrimaryKey);
    EXPECT_EQ(info.nodeType, NODE_FIND);

    // A node of another type with the same content, and a node nobody has, answer false.
    const double table = Node(9, WithTaggedWriter([](TTaggedWriter& w) { w.PutInt(15, 2); }));
    TCommonSearchInfo other;
    EXPECT_FALSE(DetermineCommonSearchInfo(kernel.Get(), table, other));
    EXPECT_FALSE(DetermineCommonSearchInfo(kernel.Get(), 987654, other));
    EXPECT_EQ(other.nodeType, 0) << "nothing was read";
}

TEST_F(CommonSearchInfoAgainstKva, TheServersRefusalOfTheContentIsRaised) {
    TCommonSearchInfo info;
    EXPECT_THROW(DetermineCommonSearchInfo(kernel.Get(), kClosedNode, info), EInterfaceError);
}

}  // namespace
}  // namespace kiv
