#include "rtl/core/nodes/node_info_storage.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../KernelDouble.h"
#include "../../TreeDouble.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

TEST(NodeInfoStorage, EachNodeIsAskedForOnce) {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::TTreeDouble> tree(new test::TTreeDouble);
    kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    TNodeInfoStorage storage;
    storage.Init(kernel.Get());

    ComPtr<IAssyncNodeInfo> a = storage.GetNodeInfo(5);
    ComPtr<IAssyncNodeInfo> b = storage.GetNodeInfo(7);
    EXPECT_EQ(storage.GetNodeInfo(5), a);
    EXPECT_EQ(storage.GetNodeInfo(7), b);
    EXPECT_NE(a, b);
    EXPECT_EQ(tree->startedRequests, (std::vector<double>{5, 7}));
    EXPECT_EQ(a->GetOptions(), 0u);
    EXPECT_EQ(a->NodeID(), 5);
}

TEST(NodeInfoStorage, AKernelWithoutTheTreeIsAMisuse) {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    TNodeInfoStorage storage;
    EXPECT_THROW(storage.Init(kernel.Get()), EAssertionFailed);
}

}  // namespace
}  // namespace kiv
