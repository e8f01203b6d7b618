/*
 * Makes, shows, refreshes and frees the tree window on behalf of the module. Calls that need a
 * window go through GetCommonBrowserForm, which returns the existing one or builds one while the
 * browser is enabled and a kernel is attached; RefreshNode, SelectedTreeNode and GetNodeSelector
 * use only a window that is already there. AttachTreeBrowser therefore has to come first, and
 * after DetachTreeBrowser no new window is made.
 */
#include "kiv/tree/window/TreeBrowser.h"

#include <QCoreApplication>
#include <QDockWidget>

#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/tree/dialogs/NodeSelector.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

TTreeBrowser::~TTreeBrowser() {
    // Widgets go only while the application object lives.
    if (QCoreApplication::instance()) delete fCommonBrowserForm.data();
}

void TTreeBrowser::AttachTreeBrowser(IKivoraKernel* kernel, PIntfRec intfRec) {
    browserKernel_ = ComPtr<IKivoraKernel>(kernel);
    browserIntfRec_ = intfRec;
}

void TTreeBrowser::DetachTreeBrowser() {
    // The window goes before the kernel reference it was made with. Deleting it also empties the
    // guarded pointer, and deleting nil does nothing.
    delete fCommonBrowserForm.data();
    browserKernel_ = nullptr;
}

TMetaTreeForm* TTreeBrowser::GetCommonBrowserForm() {
    if (!isCommonBrowserFormEnabled || fCommonBrowserForm || !browserKernel_) return fCommonBrowserForm.data();
    // The window is kept only by a guarded pointer: a window the user closed is forgotten.
    TMetaTreeForm* form = TTopLevelForm::CreateAsTopLevelForm<TMetaTreeForm>(browserKernel_.Get());
    // Stored before Init, so that a call coming back here while Init runs finds this window
    // instead of making a second one.
    fCommonBrowserForm = form;
    // Set before Init, which reads it when it chooses the placement options.
    form->startedSecondary = startedSecondary;
    form->MetaTreeFrame->Init(browserKernel_.Get(), browserIntfRec_, 0, {});
    form->Init();
    return form;
}

TKivNode* TTreeBrowser::SelectedTreeNode() const {
    return fCommonBrowserForm ? fCommonBrowserForm->MetaTreeFrame->GetCurrentNode() : nullptr;
}

void TTreeBrowser::ShowTree() {
    if (TMetaTreeForm* form = GetCommonBrowserForm()) {
        _treeBrowserWasShown = true;
        form->ShowTree();
    }
}

uintptr_t TTreeBrowser::ActivateHandle() {
    TMetaTreeForm* form = GetCommonBrowserForm();
    if (!form) return 0;
    form->ShowTree();
    QWidget* parent = form->parentWidget();
    // Gives 0 when the form has no parent or the parent's native window is not created yet.
    return parent && parent->testAttribute(Qt::WA_WState_Created) ? static_cast<uintptr_t>(parent->effectiveWinId())
                                                                  : 0;
}

ComPtr<INodeSelector> TTreeBrowser::GetNodeSelector() {
    // Never makes the window: without one the selector starts at node 0.
    TKivNode* selected = SelectedTreeNode();
    return ComPtr<INodeSelector>(
        new TNodeSelector(browserKernel_.Get(), browserIntfRec_, selected ? selected->ID : 0.0));
}

bool TTreeBrowser::ShowNode(double node_id, bool DontUpdateNodePropsNode) {
    TMetaTreeForm* form = GetCommonBrowserForm();
    if (!form) return false;
    const bool shown = form->MetaTreeFrame->ShowNode(node_id, DontUpdateNodePropsNode);
    form->SetActiveControl(form->MetaTreeFrame->TreeGrid());
    form->Show();
    // Tells whether the node was found and shown; the window itself comes up either way.
    return shown;
}

void TTreeBrowser::RefreshSelectedNode() {
    if (TMetaTreeForm* form = GetCommonBrowserForm()) form->MetaTreeFrame->RefreshSelectedNode();
}

void TTreeBrowser::RefreshNode(double node_id) {
    if (fCommonBrowserForm) fCommonBrowserForm->MetaTreeFrame->RefreshChild(node_id);
}

void TTreeBrowser::SetTreeBrowserEnabled(bool value) {
    isCommonBrowserFormEnabled = value;
    if (value) return;
    SetWindowStyle(TWindowStyle::OwnWindows);
    delete fCommonBrowserForm.data();
}

QWidget* TTreeBrowser::GetUserEditorPanel() {
    if (!isCommonBrowserFormEnabled) return nullptr;
    TMetaTreeForm* form = GetCommonBrowserForm();
    return form ? form->MetaTreeFrame->Panel("UserEditorPanel") : nullptr;
}

void TTreeBrowser::SetTreeBrowserActive(bool value) {
    isCommonBrowserFormActive = value;
    ShowTree();
}

void TTreeBrowser::ShowIfNotShown() {
    // A window the user closed leaves the pointer empty, so the tree is shown again although the
    // flag is still set.
    if (fCommonBrowserForm && _treeBrowserWasShown) return;
    ShowTree();
}

}  // namespace kiv
