// The metadata tree window: the tree frame under a menu bar and a development toolbar, as a
// top-level form that lives as the first, pinned tab of a main window. It restores its placement,
// its toolbars, the frame's settings and the selected node from the user's configuration and
// stores them again whenever its host window loses the focus; it decides once, by asking the
// server, whether the user sees the developer items; it takes files dropped on it; and it keeps
// placements and data of other dialogs for them (IDialogConfiguration). GUI thread only.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/operations/TreeOperations.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TTreeFormMenus;

// The topic of the node selected in the tree: exactly 8 bytes, a little-endian double.
inline constexpr const char* kSelectedNodeTopic = "SELECTED_NODE_ID";
// The window name under which the window's placement and toolbars are kept.
inline constexpr const char* kTreeWindowName = "tree";

// The value of the first item of tag 38 of a user's node record (request 103); 0 without one.
// The user is a developer exactly when it is 1. Raises for a broken record.
int32_t DeveloperTagValue(const std::vector<uint8_t>& userNodeInfo);

// The program's folder icon "KIV_FOLDER", made once, in the large and the 16 x 16 size.
const QIcon& KivFolderIcon();

class TUserConfExchange;

// The tracked-files frame as the window uses it (its own unit makes it).
class TTrackingFrame {
public:
    virtual ~TTrackingFrame() = default;
    virtual QWidget* Widget() = 0;
    virtual void LoadConfig() = 0;
    virtual void TrackExternalFile(IExFileModifier* efm) = 0;
    // May the panel, and so the window, close now?
    virtual bool PanelCloseQuery() = 0;
};

class TMetaTreeForm : public TTopLevelForm, public IClosableSingleForm, public IDialogConfiguration {
    Q_OBJECT
public:
    // AOwner is not used: the window is a top-level form without an owner. Its caption is the
    // kernel's database name.
    TMetaTreeForm(QWidget* AOwner, IKivoraKernel* kernel);
    ~TMetaTreeForm() override;

    // Prepares the window once (the frame has been initialised before); later calls do nothing.
    void Init();
    // Init, then shows the window.
    void ShowTree();
    void TrackExternalFile(IExFileModifier* efm);
    // The tracked-files list: made on first use, then shown and focused.
    void ShowTrackingList();
    // Stores the frame's settings, the selected node and the placement, and sends the
    // configuration when it changed.
    void StoreState();
    // Files dropped on the window, handled by extension; then the tree's root is read again.
    void DropFiles(const QList<QUrl>& files);

    bool CloseQuery() override;
    void BeforeActivate() override;

    // The form answers its interfaces for its lifetime; references do not keep it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TTopLevelForm::AddRef(); }
    uint32_t Release() noexcept override { return TTopLevelForm::Release(); }

    // IClosableSingleForm: the window closes from the event loop, not inside the caller.
    void CloseForm() override;
    // IDialogConfiguration
    void GetDialogMetrics(QWidget* dialog, std::vector<uint8_t>& custom_data, double nodeId) override;
    void SetDialogMetrics(QWidget* dialog, const std::vector<uint8_t>& custom_data, double nodeId) override;

    bool IsInited() const { return Inited; }
    bool IsDeveloper() const { return developer_; }

    // --- Designed parts
    TMetaTreeFrame* MetaTreeFrame = nullptr;
    // The frame's editing of the tree: its command numbers, paste offers and drops.
    std::unique_ptr<TTreeOperations> TreeOperations;
    QMenuBar* MainMenu = nullptr;
    QToolBar* ExtendedTollbar = nullptr;
    QMenu* smFile = nullptr;
    QMenu* smEdit = nullptr;
    QMenu* smView = nullptr;
    QMenu* smService = nullptr;
    QMenu* smWindow = nullptr;
    QMenu* smHelp = nullptr;
    QMenu* smToolbars = nullptr;
    QMenu* QuorvelZNTBX = nullptr;
    QAction* miExit = nullptr;
    QAction* miCut = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miDelete = nullptr;
    QAction* miFastAccess = nullptr;
    QAction* SendClientLogTBX = nullptr;
    QAction* miExperimentalFeatures = nullptr;
    QAction* miSpellCheck = nullptr;
    QAction* miExport = nullptr;
    QAction* miImport = nullptr;
    QAction* miExchangeSeparator = nullptr;
    QAction* miCopyVersion = nullptr;
    QAction* miCopyToFind = nullptr;
    QAction* miGoto = nullptr;
    QAction* miFind = nullptr;
    QAction* miShowCorrelation = nullptr;
    QAction* miReplaceDependencies = nullptr;
    QAction* miGlobalHistory = nullptr;
    QAction* miCheckMtdTables = nullptr;
    QAction* miShowMessage = nullptr;
    std::array<QAction*, 3> miAutoSaveItems{};  // forms, reports, all other nodes
    // The items of the menus that are commands of their own (a child of the window).
    TTreeFormMenus* Menus = nullptr;

    // --- Fields
    ComPtr<IToolbarManager> fTBManager;
    QObject* fImageList = nullptr;
    ComPtr<IConfiguration> Configuration;
    QMenu* fDebugMenu = nullptr;
    bool startedSecondary = false;

    // --- Seams
    // The tracked-files frame on its panel (the panel is its parent); without this seam the
    // panel stays empty.
    std::function<std::unique_ptr<TTrackingFrame>(QWidget* panel)> CreateTrackingFrame;
    // The export, import and emptying of the user's configurations behind the frame's actions.
    std::unique_ptr<TUserConfExchange> UserConf;
    // The error box of the user interface layer (the alert unless a test replaces it).
    std::function<void(const QString& text)> ShowError;
    // Whether Shift is held as the help menu opens (the keyboard's state unless a test says).
    std::function<bool()> ShiftHeld;

protected:
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BindFrameItem(QAction* item, const char* actionName);
    void CheckDeveloper();
    void ApplyDeveloper(bool developer);
    void RegisterToolbars();
    void HideExchangeItems();
    // "Сервис" as it opens: the log sending offered only when the server takes client logs, the
    // experimental switch as the kernel has it.
    void ServiceMenuOpening();
    // The launch targets brought up to date for the selected node; nothing without one.
    void QuorvelZNTBXPopup();
    void SendClientLog();

    ComPtr<IKivoraKernel> fKernel;
    bool Inited = false;
    bool developer_ = false;
    std::unique_ptr<TTrackingFrame> _trackingFrame;
};

}  // namespace kiv
