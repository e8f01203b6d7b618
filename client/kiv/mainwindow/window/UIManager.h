// The user-interface manager of one window: it builds the window's toolbars from the ini
// environment's [window] and [toolbar] sections, takes the toolbars, menu bars and dockable panels
// the window registers, places them from the stored toolbar metrics and hands those back for
// storing, offers the toolbars menu (show and hide, captions beside the images, the customisation
// dialog), fills the window-list submenu and sends the window the commands of its items.
//
// Docks: a window's toolbar docks are the TToolDock widgets among its children (one per side, the
// first found), its panel docks the TMultiDock widgets and the main windows of its frames (a later
// one replaces an earlier one). Toolbars are QToolBar and QMenuBar widgets, panels QDockWidget. A
// floating toolbar is a tool window of the form's window.
//
// The stored metrics keep the classic 36-byte placement record per toolbar: the options (1 hidden,
// 2 floating), the side (0 top, 1 bottom, 2 left, 3 right, -1 none), width, height, a floating width
// that is kept and not used, the floating left and top on the desktop, and the row and position in
// the dock (the position is the ordinal in the row, where the classic dock kept pixels). GUI
// thread only.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/mainwindow/window/ToolbarCustomizeForm.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// How documents open (the process-wide choice of the interface customisation).
enum class TWindowStyle : uint8_t { Default = 0, OwnWindows = 1, OneWindow = 2 };
TWindowStyle GetWindowStyle();
void SetWindowStyle(TWindowStyle style);

// The placement of one toolbar, stored as its 36 bytes.
struct TMetrixData {
    int32_t Options = 0;  // 1 hidden, 2 floating
    int32_t DockSide = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t FloatingWidth = 0;
    int32_t FloatingLeft = 0;
    int32_t FloatingTop = 0;
    int32_t DockRow = 0;
    int32_t DockPos = 0;
    friend bool operator==(const TMetrixData&, const TMetrixData&) = default;
};
static_assert(sizeof(TMetrixData) == 36);

struct TToolbarDescriptor {
    std::string Name;
    QPointer<QWidget> Toolbar;
    QPointer<QAction> MenuItem;
    bool Registered = false;
    TMetrixData MetrixData;
    bool New = false;
    bool manage = false;
    QPointer<TToolDock> LastDock;  // where a floating toolbar docks back
};
using TToolbarsList = std::vector<TToolbarDescriptor>;

// A toolbar's state as the main window moves it between windows.
struct TToolbarState {
    std::string Name;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Visible = false;
    bool Docked = false;
    int32_t DockRow = 0;
    int32_t DockPos = 0;
    QPoint FloatPos;
    int32_t DockSide = -1;
};

class EInvalidRegisteringToolbar : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInvalidRegisteringToolbar"; }
};

// A command or module action of the metabase module as the items take it.
struct TUICommand {
    int32_t ID = 0;
    std::string Module;  // a module action's module
    std::string Title;
    std::string Hint;
    int32_t Image = -1;  // -1: none
};
// The lookups by name (letter case ignored) that the metabase module gives when it is made, so that
// the window layer needs none of its code; a missing lookup finds nothing.
struct TUILookups {
    bool (*Command)(IKivoraKernel* kernel, std::string_view name, TUICommand& command) = nullptr;
    bool (*ModuleAction)(IKivoraKernel* kernel, std::string_view name, TUICommand& action) = nullptr;
};
void SetUILookups(const TUILookups& lookups);
bool FindUICommand(IKivoraKernel* kernel, std::string_view name, TUICommand& command);
bool FindUIModuleAction(IKivoraKernel* kernel, std::string_view name, TUICommand& action);

// A toolbar or menu item the manager makes: a command, a module action or a window-list entry.
class TUIItem : public QAction {
public:
    using QAction::QAction;
    QPointer<QWidget> LinkedForm;
    int32_t Command = 0;
    std::string Module;
};
// A split button: its main part sends Command, its drop-down part runs DropDownAction or sends
// DropDownCommand.
class TUISubmenuItem : public QAction {
public:
    using QAction::QAction;
    QPointer<QAction> DropDownAction;
    int32_t DropDownCommand = 0;
    int32_t Command = 0;
};
// A separator of the window-list submenu.
class TUISeparator : public QAction {
public:
    explicit TUISeparator(QObject* parent) : QAction(parent) { setSeparator(true); }
};

class TUIManager final : public QObject, public IToolbarManager {
public:
    // The manager of a window of the configuration; its interface counts on the configuration.
    static std::unique_ptr<TUIManager> NewManager(IConfiguration* configuration, IKivoraKernel* kernel, QWidget* form);
    // The live manager of a window; nil when none.
    static TUIManager* FindByForm(const QWidget* form);
    TUIManager(const TUIManager&) = delete;
    TUIManager& operator=(const TUIManager&) = delete;
    ~TUIManager() override;

    QWidget* Form() const { return fForm.data(); }
    bool ShowText() const { return fShowText; }
    // Toolbar buttons show their captions beside the images, or not.
    void SetShowText(bool showText);
    bool HasMenu() const { return fHasMenu; }
    int32_t ButtonsGlyphSize() const { return fButtonsGlyphSize; }

    // Reads the stored metrics, then builds the [window] section's toolbars and places them.
    void SetToolbarsMetrics(std::string_view windowName, const std::vector<QAction*>* actions,
                            std::vector<uint8_t> metrics);
    std::vector<uint8_t> GetToolbarsMetrics();
    std::vector<TToolbarState> GetToolbarsStates();
    void SetToolbarsStates(const std::vector<TToolbarState>& states);

    const TToolbarsList& Toolbars() const { return fToolbars; }
    TToolDock* FormDock(int side) const;
    // The toolbars menu, made on first need.
    QMenu* ToolbarsMenu();
    // The toolbar shown while every other is hidden; nil until needed.
    QToolBar* FictiveToolbar() const { return fFictiveToolbar.data(); }
    // The customisation dialog; nil until first opened.
    TTBCustomizationFrm* CustomizationForm() const { return fTBC.data(); }

    // Whether Shift is held (the themes panel of the dialog, the debug items of the window list).
    std::function<bool()> ShiftHeld;
    // Shows the customisation dialog modally.
    std::function<void(TTBCustomizationFrm& dialog)> ShowCustomization;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void SetVisible(bool visible) override;
    bool IsVisible() override { return fVisible; }
    void RegisterToolbar(const std::string& name, QWidget* toolbar, bool manage) override;
    void UnRegisterToolbar(QWidget* toolbar) override;
    void RegisterSubMenu(int32_t kind, QMenu* item) override;
    QWidget* GetToolbarByName(const std::string& name) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TUIManager(IConfiguration* configuration, IKivoraKernel* kernel, QWidget* form);

    struct TPanelDock {
        QPointer<TMultiDock> Multi;
        QPointer<QMainWindow> Main;
        explicit operator bool() const { return Multi || Main; }
    };

    void FindDocks();
    void RegisterMenuBar(QWidget* menuBar);
    void ReadMetrics(const std::vector<uint8_t>& metrics);
    void BuildWindowToolbars(const std::string& windowName, const std::vector<QAction*>* actions);
    QToolBar* BuildToolbar(ISection* section, const std::vector<QAction*>* actions);
    void AddButton(QToolBar* bar, const std::string& name, const std::vector<QAction*>* actions);
    void AddModuleAction(QToolBar* bar, const std::string& name, const std::vector<QAction*>* actions);
    void AddDropDownButton(QToolBar* bar, const std::string& name, const std::string& dropDown,
                           const std::vector<QAction*>* actions);
    // The command's image, hint and caption where the item has none; the image manager's image of
    // the name where it still has no image.
    void TakeWhatIsMissing(QAction* item, const TUICommand& command) const;
    void TakeNamedImage(QAction* item, const std::string& name) const;
    void CheckHandler(QAction* item, bool hasHandler, const std::string& name);
    QIcon IconOf(int32_t image) const;
    void ApplyMetrics(TToolbarDescriptor& descriptor);
    void ReadPlacement(TToolbarDescriptor& descriptor);
    void PlaceNewFloating();
    void Float(QWidget* bar, QPoint at);
    bool DockInto(QWidget* bar, int side, int row, int position);
    bool IsFloating(const QWidget* bar) const;
    int CurrentSide(const QWidget* bar) const;
    void UpdatePlaceholder(QWidget* changed);
    void VisibilityChanged(QWidget* bar);
    void FillWindowList();
    void FillToolbarsSubmenu();
    void OpenCustomization();
    void SendCommand(int32_t command);
    TToolbarDescriptor* DescriptorOf(const QWidget* bar);

    IConfiguration* fConfiguration;  // the owner, whose count the interface uses
    IKivoraKernel* fKernel;
    ComPtr<IImageManager> fImageLoader;
    QObject* fImageList = nullptr;
    QPointer<QWidget> fForm;
    std::unique_ptr<QMenu> fToolbarsMenu;
    QPointer<QAction> fShowTextItem;
    QPointer<QAction> fCustomizeItem;
    QPointer<TToolDock> fFormDocks[4];
    TPanelDock fFormSpTBXDocks[4];
    int32_t fButtonsGlyphSize = 24;
    TToolbarsList fToolbars;
    bool fHasMenu = false;
    bool fShowText = false;
    QPointer<QMenu> fSMWindow;
    QPointer<QMenu> fSMToolbars;
    QPointer<QToolBar> fFictiveToolbar;
    bool fVisible = true;
    QPointer<TTBCustomizationFrm> fTBC;
    std::vector<uint8_t> fOutsideMetrix;
    std::vector<QPointer<QToolBar>> fOwnToolbars;  // built from sections: the manager's
    std::vector<QPointer<QObject>> fDebugItems;    // the window list's debug items
    int fPlacing = 0;                              // our own moves are not visibility changes
    bool fInHook = false;
};

}  // namespace kiv
