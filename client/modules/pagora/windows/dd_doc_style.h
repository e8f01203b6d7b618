// The style-library designer ("Редактор стилей документов"): the library's tree in a tree grid on
// a page, the selected style in the object inspector and a preview of the selected style on a
// sample sentence. The library is read-only until the window holds the node's lock.
//
// The page answers the grid's keys, popup and drops through the style nodes' own clipboard, menu
// and drag rules; the drop menu's "перенести" and "копировать" move and copy the dragged style
// under the target through the nodes' clipboard data.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/rtview/RtView.h"
#include "modules/pagora/style/dd_doc_style_grid.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "modules/pagora/windows/dd_panels.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

namespace pagora {

// The configuration type of the window (".конструктор стилей документов").
inline constexpr int32_t kDocumentStyleConfiguration = 56;
// The sentence the preview shows twice.
inline constexpr const char* kStylePreviewSentence = "Съешь еще этих мягких французских булочек да выпей чаю";
// The drop menu's images: move, copy, link.
inline constexpr int32_t kDropMoveImage = 101, kDropCopyImage = 102, kDropLinkImage = 5;

// What a drop menu item does with the dragged style under the target.
enum class TStyleDrop { Move, Copy, Link };

class TDocumentStylePage : public kiv::TTabCompat {
    Q_OBJECT
public:
    // Loads the library of the node (a failure raises with the server's error) into a one-column
    // tree grid; insp may be nil.
    TDocumentStylePage(QWidget* owner, kiv::IKivoraKernel* kernel, kiv::IObjectInspector* insp, double nodeId);
    ~TDocumentStylePage() override;

    style::TRootNode& Root() const { return *f_Root; }
    kiv::TTreeGrid& Tree() const { return *f_Tree; }
    style::TStyleGridRoot& Rows() const { return *rows_; }
    // The selected style; the root when no row is selected.
    style::TAbstractNode& Selected() const;
    style::TAbstractNode* NodeAt(QPoint viewportPoint) const;
    void Select(style::TAbstractNode& node);

    // Ctrl+Del, Ctrl+C, Ctrl+V (exactly Ctrl): delete, copy, paste on the selected style when it
    // allows it; true when the key is one of the three.
    bool ClipboardKey(kiv::platform::TVirtualKey key, kiv::platform::TShiftState shift);
    // The popup emptied, then filled by the selected style's menu.
    void FillPopup(QMenu& menu);
    // A drag of the selected style may end on the target.
    bool DropAccepted(const style::TAbstractNode* target) const;
    // The drop menu rebuilt for the target: false (and an empty menu) when it does not accept.
    bool PrepareDrop(style::TAbstractNode* target);
    QMenu& DropMenu() const { return *f_DDPopup; }
    style::TAbstractNode* DropTarget() const { return f_DDTgt; }
    // Does what the drop menu's item says under the drop target, then clears the target.
    void PerformDrop(TStyleDrop what);

    // The window rebuilds its preview when the selection changes.
    std::function<void()> OnSelectionChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectionChanged();
    void ShowPopup(QPoint viewportPoint);

    kiv::TTreeGrid* f_Tree = nullptr;
    std::unique_ptr<style::TRootNode> f_Root;
    std::unique_ptr<style::TStyleGridRoot> rows_;
    kiv::IObjectInspector* f_Insp = nullptr;
    QMenu* f_Popup = nullptr;
    QMenu* f_DDPopup = nullptr;
    style::TAbstractNode* f_DDTgt = nullptr;
};

class TDocumentStyleForm : public kiv::TTopLevelNodeDesignerForm,
                           public TPlainCommonDesigner,
                           public kiv::IObjectInspectorHost {
    Q_OBJECT
public:
    // Opening: the configuration (type 56) and the window's metrics, the inspector
    // ("object_inspector", its failure logged), then the page on the descriptor's node.
    TDocumentStyleForm(QWidget* owner, const TDescriptor& descriptor);
    ~TDocumentStyleForm() override;

    // The library may be edited, then the base's mark.
    void SetNodeLocked() override;
    bool IsModified() override;
    void Save() override;
    bool ProcessShortCut(kiv::platform::TVirtualKey Key, kiv::platform::TShiftState Shift) override;

    // Shows the inspector's panel, focuses it and selects the property, opening its editor when
    // edit is set; nothing without an inspector.
    void ShowObjectInspectorWithProp(const std::string& propName, bool edit);
    // The preview made again from the selected style.
    void RebuildPreview();

    TDocumentStylePage* Page() const { return f_Page; }
    kiv::IObjectInspector* Inspector() const { return f_InspectorI.Get(); }
    kiv::IConfiguration* Configuration() const { return f_Config.Get(); }
    QMenuBar* MainMenu() const { return mnuMain; }
    QWidget* InspectorPanel() const { return pnlInspector; }
    QWidget* PreviewPanel() const { return pnlPreview; }
    rt::RtView* Preview() const { return rvPreview; }
    const rt::TRVStyle& PreviewStyle() const { return rvStyle; }
    const rt::TCustomRVData& PreviewText() const { return previewData_; }
    QAction* ActionSave() const { return action_save; }
    QAction* ActionClose() const { return action_close; }
    QAction* ActionObjectInspector() const { return action_objectinspector; }

    // IObjectInspectorHost: the library marked modified, the inspector's values and the preview
    // made again.
    void PropertyChanged() override;
    // ICommonDesigner: "Настройка стиля документа"; the rest is TPlainCommonDesigner's.
    void SetModified() override { PropertyChanged(); }
    void GetDatamodel(kiv::ComPtr<kiv::IUnknown>& datamodel) override { datamodel = nullptr; }
    void GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) override;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

private:
    void BuildLayout();
    void BuildMenus();
    void CreateInspector();
    void StoreState();
    void UpdateSave();

    int f_RefCount = 0;
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    kiv::ComPtr<kiv::IConfiguration> f_Config;
    QObject* f_Images16 = nullptr;
    QObject* f_Images24 = nullptr;
    // The inspector and its control.
    TPanelInspector f_InspectorI;
    kiv::ComPtr<kiv::ITreeBrowser> f_TreeBrowser;
    TDocumentStylePage* f_Page = nullptr;

    QMenuBar* mnuMain = nullptr;
    QWidget* pageHolder_ = nullptr;
    QWidget* pnlInspector = nullptr;
    QWidget* pnlPreview = nullptr;
    rt::RtView* rvPreview = nullptr;
    rt::TRVStyle rvStyle;
    rt::TCustomRVData previewData_{&rvStyle};
    QAction* action_objectinspector = nullptr;
    QAction* action_save = nullptr;
    QAction* action_close = nullptr;
};

}  // namespace pagora
