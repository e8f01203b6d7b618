// The stand-alone quick-access tree, offscreen: its root holds no history, a click on a
// reference hands on its node and command, a click on a folder hands on nothing.
#include "kiv/tree/quickaccess/QuickAccessTree.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <vector>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Builds a favourites topic with one reference, then drives the tree with real mouse events and
// collects what OnNodeAction hands on.
TEST(QuickAccessTree, OneClickHandsOnTheReferencesNodeAndCommand) {
    kiv::testing::App();
    ComPtr<test::TQuickAccessKernel> kernel{new test::TQuickAccessKernel};
    kernel->nodes->Put(17, "Семнадцатый");
    {
        // The reference is a stream of its own, with the node 17 and its command 5 under tag 12,
        // nested in the topic under tag 1. It is stored before the tree is built, which loads its
        // favourites from there.
        TMemoryTaggedWriter ref, topic;
        ref.PutNodeRef(17);
        ref.PutInt(12, 5);
        topic.PutStream(1, ref);
        kernel->store.kinds[configMetatreeFavNodes][kFavouritesTopic] = topic.ToByteArray();
    }
    TQuickAccessTree tree(nullptr, kernel.Get());
    EXPECT_EQ(tree.Root()->LastRunned(), nullptr);
    ASSERT_EQ(tree.Root()->Count(), 1) << "only the favourites";
    // The reference has a row of its own only while its folder is open, and click below searches
    // the rows.
    tree.Root()->Favourites()->SetExpanded(true);
    std::vector<std::pair<double, int32_t>> actions;
    tree.OnNodeAction = [&](double id, int32_t command) { actions.emplace_back(id, command); };
    tree.resize(300, 200);
    tree.show();
    QApplication::processEvents();

    // Finds the node's row and clicks the middle of its image. It returns false for a node without
    // a row, so the callers assert it; otherwise the folder's check would pass without a click.
    auto click = [&](TGridNode* node) {
        for (int r = 0; r < tree.Model().RowCount(); ++r)
            if (tree.GetTreeNode(r) == node) {
                const QRect rect = tree.GetTreeImageRect(r);
                const QPointF at = rect.center();
                QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                // The release reports no button as still held, as a real one does.
                QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(tree.viewport(), &press);
                QApplication::sendEvent(tree.viewport(), &release);
                QApplication::processEvents();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(click(tree.Root()->Favourites()->GetItem(0)));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (std::pair<double, int32_t>{17, 5}));
    ASSERT_TRUE(click(tree.Root()->Favourites()));
    // The count still includes the reference's click; a second entry would come from the folder.
    EXPECT_EQ(actions.size(), 1u) << "a folder runs nothing";
}

}  // namespace
}  // namespace kiv
