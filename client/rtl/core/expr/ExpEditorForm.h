// The window "Выражение" in which a user edits one expression: the expression editor in the
// middle, its toolbar above, the object inspector and the argument tree docked on the right, "ОК"
// and "Отмена" below. The window reads and writes nothing but the width of its right side (through
// the top-level window's IDialogConfiguration); the owner gives the editor its expression, shows
// the window modally and reads the expression back from the editor. GUI thread only.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <vector>

#include "rtl/core/expr/ExpEditorArgTree.h"
#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv {

class TDockablePanel;
class TDkSplitter;
class TMultiDock;
class TInspectedItem;

class TExpEditorFrm : public QDialog, public IObjectInspectorHost {
    Q_OBJECT

public:
    // Without a configuration nothing of the layout is read or stored.
    explicit TExpEditorFrm(QWidget* owner = nullptr,
                           ComPtr<IDialogConfiguration> config = GetTopFormDialogConfiguration());
    ~TExpEditorFrm() override;

    // The top-level window's configuration, nil when it has none.
    static ComPtr<IDialogConfiguration> GetTopFormDialogConfiguration();

    void Init(ComPtr<IKivoraKernel> kernel);
    void AfterInit(TExpEditorTreeOptions options);
    // The inspector shows nothing; the editor's content is removed.
    void Clear();
    std::vector<int32_t> GetSelectedPath() const { return FArgumentTree->GetSelectedPath(); }
    void ShowSelectedPath(const std::vector<int32_t>& path) { FArgumentTree->ShowSelectedPath(path); }
    // The inspector's registrator, nil without inspector.
    ComPtr<IPropertyEditorRegistrator> GetPropertyRegistrator() const;
    // An editor item becomes the inspector's only object; anything else, nil included, clears it.
    void InspectObject(TSurfaceItem* item);
    void RefreshActions();
    void StoreConfig();

    // IObjectInspectorHost
    void PropertyChanged() override;
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    TExpressionEditorControl* Editor() const { return FEditor; }
    TArgumentTuneTree* ArgumentTree() const { return FArgumentTree; }
    IObjectInspector* Inspector() const { return FInspector.Get(); }
    QToolBar* Toolbar() const { return FToolbar; }
    // The Qt object the inspector shows now; nil when it shows nothing.
    TInspectedItem* Inspected() const { return FInspected.get(); }
    int RightDockWidth() const;

    QWidget* TopPanel = nullptr;
    QWidget* MenuDock = nullptr;
    QWidget* EditorPanel = nullptr;
    TMultiDock* RightDock = nullptr;
    TDockablePanel* InspectorPanel = nullptr;
    TDockablePanel* AddingArgsPanel = nullptr;
    TDkSplitter* RightSplitter = nullptr;
    // The empty dock sites of the other sides and their splitters.
    TMultiDock* LeftDock = nullptr;
    TMultiDock* TopDock = nullptr;
    TMultiDock* BottomDock = nullptr;
    TDkSplitter* LeftSplitter = nullptr;
    TDkSplitter* TopSplitter = nullptr;
    TDkSplitter* BottomSplitter = nullptr;
    QWidget* BottomPnl = nullptr;
    QPushButton* applyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QAction* action_ShowObjectInspector = nullptr;
    QAction* action_ShowArgumentPanel = nullptr;
    QAction* action_SyncArgument = nullptr;
    QTimer* Timer = nullptr;

    // The right side's width as designed.
    static constexpr int kRightDockWidth = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void InitObjectInspector();
    void ItemSelect();
    void EditorEndEdit();
    void SyncArgument();
    void ArgumentTreeDoubleClick();
    void LoadConfig();
    void SetRightDockWidth(int width);
    QAction* MakeAction(const char* caption, int image, void (TExpEditorFrm::*execute)());
    // The argument item at the caret; nil when the current item is none.
    TArgumentItem* CurrentArgument() const;
    ComPtr<IPropertyEditor> MakeItemEditor(int kind, IKivoraKernel* kernel, const TPropertyEditorEnv& env) const;

    ComPtr<IKivoraKernel> FKernel;
    TExpressionEditorControl* FEditor = nullptr;
    ComPtr<IObjectInspector> FInspector;
    QPointer<QWidget> FInspectorControl;
    QObject* FImages_16x16 = nullptr;
    TArgumentTuneTree* FArgumentTree = nullptr;
    QToolBar* FToolbar = nullptr;
    ComPtr<IDialogConfiguration> FConfig;
    std::unique_ptr<TInspectedItem> FInspected;
};

}  // namespace kiv
