// The metabase module's tree browser: the one metadata tree window of the client, made when it is
// first needed and forgotten when the user closes it, shown on request, and switched off
// altogether when the browser is disabled (documents then open in windows of their own).
#pragma once

#include <QPointer>
#include <cstdint>

#include "kiv/tree/window/TreeForm.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TTreeBrowser : public ITreeBrowser {
public:
    void ShowTree() override;
    uintptr_t ActivateHandle() override;
    ComPtr<INodeSelector> GetNodeSelector() override;
    bool ShowNode(double node_id, bool DontUpdateNodePropsNode) override;
    void RefreshSelectedNode() override;
    void RefreshNode(double node_id) override;
    bool IsTreeBrowserEnabled() override { return isCommonBrowserFormEnabled; }
    void SetTreeBrowserEnabled(bool value) override;
    QWidget* GetUserEditorPanel() override;
    bool IsTreeBrowserActive() override { return isCommonBrowserFormActive; }
    void SetTreeBrowserActive(bool value) override;
    void ShowIfNotShown() override;

    // The window, made when the browser is enabled and there is none; nil while disabled.
    TMetaTreeForm* GetCommonBrowserForm();
    // The window as it is, never made here.
    TMetaTreeForm* CommonBrowserForm() const { return fCommonBrowserForm.data(); }
    // The node selected in the window; nil without a window or a selection.
    TKivNode* SelectedTreeNode() const;

protected:
    ~TTreeBrowser();
    // The kernel and the module's record that a new window's frame is given.
    void AttachTreeBrowser(IKivoraKernel* kernel, PIntfRec intfRec);
    // Frees the window and lets go of the kernel.
    void DetachTreeBrowser();

    bool startedSecondary = false;

private:
    ComPtr<IKivoraKernel> browserKernel_;
    PIntfRec browserIntfRec_ = nullptr;
    QPointer<TMetaTreeForm> fCommonBrowserForm;
    bool isCommonBrowserFormEnabled = true;
    bool isCommonBrowserFormActive = false;
    bool _treeBrowserWasShown = false;
};

}  // namespace kiv
