/*
 * Sets up a one-column tree where a click takes the pressed node, else the one under the mouse,
 * and reaches OnNodeAction for a TFavNodeRef alone.
 */
#include "kiv/tree/quickaccess/QuickAccessTree.h"

namespace kiv {

TQuickAccessTree::TQuickAccessTree(QWidget* AOwner, IKivoraKernel* AKernel) : TTreeGrid(AOwner) {
    Columns().Add();
    root_ = new TFastAccessNode(this, AKernel, false);
    SetRootNode(root_);
    SetOneClickAction(true);
    SetUnselectedOneClick(true);
    OnOneClick = [this](TTreeGrid*, int x, int y) {
        auto* ref = dynamic_cast<TFavNodeRef*>(PressedNode() ? PressedNode() : NodeFromPoint(x, y));
        if (ref && OnNodeAction) OnNodeAction(ref->ID(), ref->Command());
    };
}

}  // namespace kiv
