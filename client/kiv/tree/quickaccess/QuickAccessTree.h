// The quick-access tree on its own, as the select-node dialog shows it: the favourites and the
// user's folders without the history; one click on a reference hands its node and command on.
// GUI thread only.
#pragma once

#include <functional>

#include "kiv/tree/quickaccess/Favourites.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace kiv {

class TQuickAccessTree : public TTreeGrid {
public:
    using TNodeActionEvent = std::function<void(double NodeID, int32_t Command)>;

    TQuickAccessTree(QWidget* AOwner, IKivoraKernel* AKernel);

    TFastAccessNode* Root() const { return root_; }
    TNodeActionEvent OnNodeAction;

private:
    TFastAccessNode* root_;
};

}  // namespace kiv
