// The document designer window ("Редактор документов"): one document, either a document node of
// the tree (kept under the node's lock when the registry took it, else read-only) or bytes a
// caller holds and gets back through a saver or GetEditedRawData. Around the page (the workspace)
// it places the menu, the formatting toolbar and three side panels ("Параметры", "Специальные
// символы", "Инспектор объектов", hidden at first), and answers the parameters designer, the
// dialogs and the inspector as their host. The page proxy TOIDocument shows the page's width and
// format in the inspector.
//
// What the window decides without a display (its shortcuts, where the colour popup goes, the raw
// data's title) are free functions below, so that they can be checked as tables.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/inspect/dd_inspected.h"
#include "modules/pagora/inspect/dd_paragraph.h"
#include "modules/pagora/windows/dd_panels.h"
#include "modules/pagora/windows/dd_workspace.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/colors/Kivcolorpicker.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/gui/docks/DkManager.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
class TSpecSymSelector;
}  // namespace kiv

namespace pagora {

class TDocumentDesignerForm;

// What a key of the window does beyond the base's Ctrl+S.
enum class TDesignerShortcut { None, ShowTree, Reopen, ExecDoc };
// O with exactly Ctrl shows the tree, R with Ctrl (other modifiers allowed) reloads, F9 with any
// modifiers shows the document.
TDesignerShortcut DesignerShortcutOf(kiv::platform::TVirtualKey key, kiv::platform::TShiftState shift);

// The gap kept between a popup and the screen's right and bottom edges.
inline constexpr int kScreenGap = 15;
// Where the colour popup of that size goes: at the mouse's x, just below the toolbar's bottom,
// moved left or up to stay kScreenGap inside the screen when it would cross the right or bottom.
QPoint ColorPopupPosition(int mouseX, int toolbarBottom, QSize popup, const QRect& screen);
// The colours of the window's colour popup.
extern const std::vector<kiv::TColor> kDocumentPalette;
// A caller's title, "<документ>" when it is blank.
std::string RawDataTitle(const std::string& title);

// The page proxy the inspector shows: the right-margin indicator as the page width, and the page
// format that width and the kept page metrics make.
class TOIDocument : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectable> {
    Q_OBJECT
    Q_PROPERTY(double MMWidth READ MMWidth WRITE SetMMWidth)
    Q_PROPERTY(pagora::TOIDocument::TPageFormat PageFormat READ GetPageFormat WRITE SetPageFormatItem)
public:
    // The page formats as the inspector lists them by name, with the contracts' values.
    enum TPageFormat { pfCustom = kiv::pfCustom, pfA5 = kiv::pfA5, pfA4 = kiv::pfA4,
                       pfA4Landscape = kiv::pfA4Landscape, pfA3 = kiv::pfA3, pfA3Landscape = kiv::pfA3Landscape };
    Q_ENUM(TPageFormat)

    explicit TOIDocument(TDocumentDesignerForm* form);

    // The window's indicator; 0 without a workspace.
    double MMWidth() const;
    void SetMMWidth(double value);
    kiv::TPageFormat PageFormat() const { return kiv::GetPageFormat(FPMertrics); }
    void SetPageFormat(kiv::TPageFormat format);
    TPageFormat GetPageFormat() const { return static_cast<TPageFormat>(PageFormat()); }
    void SetPageFormatItem(TPageFormat format) { SetPageFormat(static_cast<kiv::TPageFormat>(format)); }
    const kiv::TPageMetrics& Metrics() const { return FPMertrics; }

    // IInspectable: "Документ", the width and format translated, every other property hidden.
    std::string GetObjectName() override { return "Документ"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

private:
    TDocumentDesignerForm* FForm;
    kiv::TPageMetrics FPMertrics;
};

class TDocumentDesignerForm : public kiv::TTopLevelNodeDesignerForm,
                              public kiv::IDatamodelDesignerHost,
                              public kiv::IDialogConfiguration,
                              public TPlainCommonDesigner,
                              public kiv::IObjectInspectorHost {
    Q_OBJECT
public:
    using TSaver = std::function<void(const std::vector<uint8_t>&)>;

    // Builds the window's services on the global kernel (Init); a node descriptor loads the node.
    TDocumentDesignerForm(QWidget* owner, const TDescriptor& descriptor);
    ~TDocumentDesignerForm() override;

    // Steps of creation: the configuration (type 52), the window's metrics, the special symbols,
    // the inspector ("object_inspector") and the parameters ("datamodel"); a failing component is
    // logged and the window goes on without it.
    void Init(kiv::IKivoraKernel* kernel);
    // Edits the bytes under the title ("<документ>" when blank) in a new workspace, on A4.
    void PrepareEditRawData(const std::vector<uint8_t>& data, const std::string& title);
    std::vector<uint8_t> GetEditedRawData() const;
    // A saver makes raw data editable without a lock.
    void SetSaver(TSaver saver);
    // The base's mark, and the editor becomes editable.
    void SetNodeLocked() override;

    // Writes the workspace (nothing without one), then gives a saver the raw bytes.
    void Save() override;
    bool IsModified() override;
    // Raw data with a saver: modified alone; otherwise the base rule (locked and modified).
    bool CanSave() override;
    bool ProcessShortCut(kiv::platform::TVirtualKey Key, kiv::platform::TShiftState Shift) override;
    // Raw data with a saver can be saved, so it shows no read-only mark; otherwise the base's.
    QString GetFullCaption() override;

    // Reloads the node after asking to save what can be saved: false when the user cancelled.
    bool Reopen();
    // Opens the colour popup of the font (true) or background colour under the toolbar.
    void ShowColorPopup(bool foreground, QPoint mouse);
    // Inserts the character at the caret and focuses the editor.
    void SpecSymbolsInsert(QObject* sender, char16_t ch);

    TDesignDocumentWorkspace* Workspace() const { return _workspace; }
    TOIDocument* PageProxy() const { return OIDocument; }
    TOIObject* ParagraphProxy() const { return OIObject; }
    // The inspector's object of the editor's current item; nil when the caret is on none.
    TInspectedItem* InspectedItem() const { return inspected_.get(); }
    double GetRightMarginIndicator() const;
    void SetRightMarginIndicator(double value);
    kiv::IObjectInspector* Inspector() const { return finspector.Get(); }
    kiv::IConfiguration* Configuration() const { return configuration.Get(); }
    QMenuBar* MainMenu() const { return mainMenu_; }
    QToolBar* FormatToolbar() const { return tlbFormat_; }
    kiv::TDockablePanel* ParamsPanel() const { return paramsPanel_; }
    kiv::TDockablePanel* SpecialSymbolsPanel() const { return specialSymbolsPanel_; }
    kiv::TDockablePanel* InspectorPanel() const { return inspectorPanel_; }
    // "Вид" → "Панели инструментов" and "Окно", filled by the toolbar manager when there is one.
    QMenu* PanelsMenu() const { return miPanels_; }
    QMenu* WindowMenu() const { return msiWindow_; }
    const kiv::TDkManager& DockManager() const { return dkMan; }
    QAction* ActionObjectInspector() const { return action_objectinspector; }
    QAction* ActionDocParams() const { return action_doc_params; }
    kiv::TKIVColorEditPopupMenu* ColorPopup() const { return colorPopup_.data(); }
    QAction* ActionSave() const { return action_save; }
    QAction* ActionReopen() const { return action_reopen; }
    // The parent of the window's dialogs and popups.
    QWidget* HostWindow() { return window(); }

    // IDatamodelDesignerHost. An object of the document's items gets the page and paragraph
    // proxies as its Document and Style; nil clears the inspector.
    void InspectObject(QObject* object) override;
    QWidget* GetHostWindowHandle() override { return HostWindow(); }
    void ShowObjectInspector() override;
    // Shows the inspector and selects the property, opening its editor in edit mode; nothing
    // without an inspector.
    void ShowObjectInspectorWithProp(const std::string& propName, bool editMode);
    // IDatamodelDesignerHost and ICommonDesigner: refreshes the inspector, then marks modified.
    void SetModified() override;
    // IDialogConfiguration.
    void GetDialogMetrics(QWidget* dialog, std::vector<uint8_t>& custom_data, double nodeId) override;
    void SetDialogMetrics(QWidget* dialog, const std::vector<uint8_t>& custom_data, double nodeId) override;
    // ICommonDesigner: the datamodel, "Настройка документа"; the rest is TPlainCommonDesigner's.
    void GetDatamodel(kiv::ComPtr<kiv::IUnknown>& datamodel) override;
    void GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) override;
    // IObjectInspectorHost: marks modified and reformats without following the caret.
    void PropertyChanged() override;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

private:
    void BuildLayout();
    void BuildMenus();
    void BuildToolbar();
    void FillOwnPanelsMenu();
    void CreateInspector();
    void ReleaseInspector();
    void CreateParameters();
    // A new workspace as the window's, initialised.
    void NewWorkspace();
    void AfterLoad();
    // The editor is editable while the window can store what it edits.
    void UpdateReadOnly();
    void BindCommands();
    void CaretMoved();
    // Inspects the editor's current item.
    void InspectCurrentItem();
    void StoreState();

    TDesignDocumentWorkspace* _workspace = nullptr;
    TOIObject* OIObject = nullptr;
    TOIDocument* OIDocument = nullptr;
    int fRef_Count = 0;
    kiv::ComPtr<kiv::IKivoraKernel> fkernel;
    kiv::ComPtr<kiv::ITreeBrowser> fTreeBrowser;
    QObject* fimages_16x16 = nullptr;
    QObject* fimages_24x24 = nullptr;
    TPanelInspector finspector;
    kiv::ComPtr<kiv::IDesignDatamodel> dm_model;
    kiv::ComPtr<kiv::IDatamodelFactory> dm_factory;
    bool skipCaret_ = false;
    bool FInColorDialog = false;
    kiv::ComPtr<kiv::IConfiguration> configuration;
    kiv::ComPtr<kiv::IToolbarManager> toolbar_manager;
    kiv::TSpecSymSelector* SpecSymGrid = nullptr;
    kiv::TDkManager dkMan;
    TSaver fSaver;
    std::unique_ptr<TInspectedItem> inspected_;

    kiv::TToolDock* TopDock = nullptr;
    QMenuBar* mainMenu_ = nullptr;
    QToolBar* tlbFormat_ = nullptr;
    kiv::TDockablePanel* paramsPanel_ = nullptr;
    kiv::TDockablePanel* specialSymbolsPanel_ = nullptr;
    kiv::TDockablePanel* inspectorPanel_ = nullptr;
    QMenu* miPanels_ = nullptr;
    QMenu* msiWindow_ = nullptr;
    QWidget* pageHolder_ = nullptr;
    QPointer<kiv::TKIVColorEditPopupMenu> colorPopup_;
    QAction* action_save = nullptr;
    QAction* action_reopen = nullptr;
    QAction* action_objectinspector = nullptr;
    QAction* action_doc_params = nullptr;
    QAction* action_exec_doc = nullptr;
    // The window's items that show an editor action, by the action they follow.
    std::vector<std::pair<QAction*, QAction*>> bound_;
};

}  // namespace pagora
