// The window operations of a tree browser that a test does not script: a browser without window,
// enabled and inactive, that shows and refreshes nothing. The test writes the node picker
// (GetNodeSelector) and ShowNode itself.
#pragma once

#include <cstdint>

#include "rtl/intf/kernel/core_intf.h"

namespace kivtest {

template <class Base>
class NullTreeBrowserOperations : public Base {
public:
    using Base::Base;
    void ShowTree() override {}
    uintptr_t ActivateHandle() override { return 0; }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return true; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return false; }
    void SetTreeBrowserActive(bool) override {}
    void ShowIfNotShown() override {}
};

}  // namespace kivtest
