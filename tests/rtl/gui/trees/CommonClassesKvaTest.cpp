// Showing a node's page when no designer has it: the node's lock on kva decides, with a second
// session holding it.
#include <gtest/gtest.h>

#include "../../KernelDouble.h"
#include "../support/KvaTree.h"
#include "rtl/gui/trees/CommonClasses.h"

namespace kiv {
namespace {

using kva::test::Outcome;
using kva::test::TreeClient;

constexpr double kTable = 101;  // "Таблица заказов", writable by "user"

class PageOrLockOnKva : public ::testing::Test {
protected:
    void SetUp() override {
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    }
    bool OtherCanLock() { return test::CanLockNow(other, kTable); }

    kva::test::KvaProcess kva;
    TreeClient mine{kva, "user"};
    TreeClient other{kva, "admin"};
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    ComPtr<test::TKvaTree> tree{new test::TKvaTree(mine)};
};

TEST_F(PageOrLockOnKva, TheLockDialogsAnswerDecidesWhenAnotherSessionHoldsTheNode) {
    ASSERT_EQ(other.Call(70, kTable).kind, Outcome::Empty);
    bool flag = true;
    tree->heldChoice = nlFailed;  // the user opens the node read only
    EXPECT_FALSE(TryShowPageByNodeID(kernel.Get(), nullptr, kTable, flag));
    EXPECT_FALSE(flag);
    tree->heldChoice = nlCancelled;  // the user gives up
    flag = true;
    EXPECT_TRUE(TryShowPageByNodeID(kernel.Get(), nullptr, kTable, flag));
    EXPECT_FALSE(flag);
    ASSERT_EQ(tree->heldBy.size(), 2u);
    EXPECT_EQ(tree->heldBy[0], "admin");

    // Released by the other session: this one takes the lock and may edit.
    ASSERT_EQ(other.Call(71, kTable).kind, Outcome::Empty);
    EXPECT_FALSE(TryShowPageByNodeID(kernel.Get(), nullptr, kTable, flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(OtherCanLock());
}

}  // namespace
}  // namespace kiv
