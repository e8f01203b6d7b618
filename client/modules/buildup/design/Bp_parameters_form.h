// The build-up designer window " - Настройка": one tab per open build-up node, each tab holding
// the node's parameters page. The window owns the pages, the menu, the tab strip, the window's
// configuration (kind 20, "buildup_parameters": placement, the user's toolbars, the inspectors'
// layouts) and the save and close commands; it tells an outside caller which nodes it has open
// through ITabsInfoProvider. What it decides lives in its model (Bp_ParametersFormModel); the
// window shows the model and hands it the user's actions. The module keeps one window and
// forgets it when it is destroyed. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "modules/buildup/design/Bp_ParametersFormModel.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabBar;

namespace kiv {
class TToolDock;
class TCustomUniversalSplitter;
}  // namespace kiv

namespace buildup {

class TBpParametersPage;

class TBpParametersForm : public QWidget, public kiv::ITabsInfoProvider {
    Q_OBJECT

public:
    // FormCreate: the layout, Save disabled. The window frees itself when closed.
    explicit TBpParametersForm(QWidget* owner = nullptr);
    ~TBpParametersForm() override;

    // Once after creation: the kernel, the window's configuration with its placement and toolbars,
    // the tree window, the toolbar registry's two submenus and the kernel's images.
    void Init(const TBpGlobalContext& global);
    // Opens the node's page (its tab, when it has one) and shows the window.
    void ShowPage(const kiv::TNodeDescriptor& params);
    void SaveCurrentPage();
    bool CloseCurrentPage();

    TBpParametersFormModel& Model() { return model_; }

    // ITabsInfoProvider. The window's own lifetime counts: the interface holds no reference.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetTabsInfo(kiv::designer::TTabInfoArray& tabs) noexcept override;
    void ActivateTab(double id) noexcept override;
    // Posts the close: the window closes (through FormClose) once the present event is over.
    void CloseDesigner() noexcept override;

    TBpGlobalContext Global;
    TBpParametersPage* FParamPage = nullptr;
    kiv::TNodeDescriptor Params;
    kiv::ComPtr<kiv::IConfiguration> Config;
    kiv::ComPtr<kiv::ITreeBrowser> FTreeBrowser;
    kiv::ComPtr<kiv::ITreeManipulator> FTreeManipulator;
    kiv::ComPtr<kiv::IImageManager> FImageTypePainter;
    QObject* FImages = nullptr;
    kiv::ComPtr<kiv::IToolbarManager> FToolbarManager;
    uint16_t MinWidth = TBpParametersFormModel::MinWidth;
    uint16_t MinHeight = TBpParametersFormModel::MinHeight;

    kiv::TToolDock* TopDock = nullptr;
    QMenuBar* TBMenuToolbar = nullptr;
    kiv::TToolDock* LeftDock = nullptr;
    kiv::TToolDock* RightDock = nullptr;
    kiv::TToolDock* BottomDock = nullptr;
    kiv::TCustomUniversalSplitter* LeftSplitter = nullptr;
    kiv::TCustomUniversalSplitter* RightSplitter = nullptr;
    kiv::TCustomUniversalSplitter* BottomSplitter = nullptr;
    QWidget* TabControl = nullptr;
    QTabBar* Tabs = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* MenuItemToolbars = nullptr;
    QMenu* MenuItemWindow = nullptr;
    QAction* action_save = nullptr;
    QAction* action_close = nullptr;
    QAction* action_table_wizard = nullptr;
    QAction* action_about = nullptr;
    QAction* miClosePage = nullptr;
    QAction* TBItem1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    TBpDesignerServices Services();
    std::unique_ptr<TBpDesignerPage> AddNodePage(const kiv::TNodeDescriptor& params);
    // The tab strip, the caption and Save as the model has them.
    void ShowModel();
    // Runs a user's command; an error is shown, never lost.
    template <class F>
    void Command(F&& step);

    TBpParametersFormModel model_;
    bool showingModel_ = false;
};

}  // namespace buildup
