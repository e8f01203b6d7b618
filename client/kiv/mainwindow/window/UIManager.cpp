/*
 * Builds the toolbars of one window from its ini sections, places them in the window's docks, and
 * carries their placement between runs as a tagged byte topic. The pivot is fToolbars: ReadMetrics
 * fills descriptors by name before the toolbars exist, RegisterToolbar ties a live widget to its
 * descriptor and applies the stored placement, and ReadPlacement copies the widget's state back
 * before saving. Stored metrics must therefore be read before toolbars are registered. An event
 * filter follows show and hide to keep the menu's check marks and the placeholder bar right, while
 * the fPlacing counter mutes it during the manager's own moves. The window style, the lookups and
 * the list of managers are shared by the whole process.
 */
#include "kiv/mainwindow/window/UIManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/ToolbarCustomizeForm.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/gui/forms/CommandEvent.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/gui/forms/Screen.h"

namespace kiv {

namespace {

TWindowStyle gWindowStyle = TWindowStyle::Default;
TUILookups gLookups;
// Raw pointers, not owners. A manager enters at the end of its constructor and leaves at the start
// of its destructor, so FindByForm never returns one that is half built or half destroyed.
std::vector<TUIManager*> gManagers;

// Tags and bits of the stored topic. They are part of the saved data, so changing a value makes
// topics that were already written unreadable or misread.
constexpr TTag kTagOptions = 5;
constexpr TTag kTagName = 1;
constexpr TTag kTagMetrix = 4;
constexpr TTag kTagOutside = 6;
constexpr uint32_t kOptionHidden = 1;
constexpr uint32_t kOptionShowText = 2;
// Bits of TMetrixData::Options, kept per toolbar. They are separate from the kOption bits above,
// which describe the whole window. A hidden floating toolbar is stored as 1 | 2 = 3.
constexpr int32_t kHidden = 1;
constexpr int32_t kFloating = 2;
// The cut leaves room for the three dots: 47 + 3 = 50. A caption of 50 characters stays whole, one
// of 51 becomes its first 47 and "...".
constexpr size_t kCaptionLimit = 50;
constexpr size_t kCaptionCut = 47;

// The index is the side number used throughout: 0 top, 1 bottom, 2 left, 3 right. The area tables
// below, SideOfMultiDock and the dock arrays rely on the same order, so they must change together.
const char* const kPositions[] = {"toolbar_top", "toolbar_bottom", "toolbar_left", "toolbar_right"};
constexpr const char* kFloatPosition = "toolbar_float";

bool SameText(std::string_view a, std::string_view b) { return CompareIgnoringCase(a, b) == 0; }

// The side a position key names, -1 for "toolbar_float", -2 for any other key.
int SideOfKey(std::string_view key) {
    for (int side = 0; side < 4; ++side)
        if (SameText(key, kPositions[side])) return side;
    return SameText(key, kFloatPosition) ? -1 : -2;
}

// Any number outside 0..3, such as the -1 of a floating bar, gives no area instead of reading past
// the table. DockAreaOf does the same for panels.
Qt::ToolBarArea ToolBarAreaOf(int side) {
    static const Qt::ToolBarArea areas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea,
                                            Qt::RightToolBarArea};
    return side >= 0 && side < 4 ? areas[side] : Qt::NoToolBarArea;
}

Qt::DockWidgetArea DockAreaOf(int side) {
    static const Qt::DockWidgetArea areas[] = {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea, Qt::LeftDockWidgetArea,
                                               Qt::RightDockWidgetArea};
    return side >= 0 && side < 4 ? areas[side] : Qt::NoDockWidgetArea;
}

int SideOfDockArea(Qt::DockWidgetArea area) {
    for (int side = 0; side < 4; ++side)
        if (DockAreaOf(side) == area) return side;
    return -1;
}

int SideOfMultiDock(TDockPosition position) {
    switch (position) {
        case dpxTop: return 0;
        case dpxBottom: return 1;
        case dpxLeft: return 2;
        case dpxRight: return 3;
        // The client area is no side, so it yields -1 and FindDocks passes over such a dock.
        case dpxClient: break;
    }
    return -1;
}

// Panels dock in the panel docks; toolbars and menu bars in the toolbar docks.
bool IsPanel(const QWidget* bar) { return qobject_cast<const QDockWidget*>(bar) != nullptr; }

// A widget that is neither a toolbar nor a panel, such as a menu bar, cannot float, so
// ApplyMetrics ignores a floating placement stored for it.
bool CanFloat(const QWidget* bar) {
    if (const auto* toolbar = qobject_cast<const QToolBar*>(bar)) return toolbar->isFloatable();
    if (const auto* panel = qobject_cast<const QDockWidget*>(bar))
        return panel->features().testFlag(QDockWidget::DockWidgetFloatable);
    return false;
}

// ApplyMetrics checks that the side lies in 0..3 before asking. Widgets without allowed areas of
// their own, such as menu bars, may go to any side.
bool MayDockTo(const QWidget* bar, int side) {
    if (const auto* toolbar = qobject_cast<const QToolBar*>(bar)) return toolbar->isAreaAllowed(ToolBarAreaOf(side));
    if (const auto* panel = qobject_cast<const QDockWidget*>(bar)) return panel->isAreaAllowed(DockAreaOf(side));
    return true;
}

// The joined area of all screens, so its left or top can be negative when a second screen stands
// left of or above the primary one. Without a screen a fixed rectangle keeps the arithmetic of the
// callers meaningful.
QRect Desktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// The primary screen alone. ApplyMetrics takes half of it as the upper limit of a stored size,
// while positions are held inside the whole desktop.
QRect ScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Form actions are found by object name with the prefix "action_", ignoring case: the name "Open"
// matches an action called "action_open". A null list or null entries simply give no match.
QAction* FindFormAction(const std::vector<QAction*>* actions, const std::string& name) {
    if (!actions) return nullptr;
    const std::string wanted = "action_" + name;
    for (QAction* action : *actions)
        if (action && SameText(action->objectName().toStdString(), wanted)) return action;
    return nullptr;
}

// The item follows the action it is bound to: texts, image, state, and runs it on click.
void BindToAction(QAction* item, QAction* action) {
    auto copy = [item, action] {
        item->setText(action->text());
        item->setToolTip(action->toolTip());
        // An action without an icon leaves the item's icon alone. Otherwise each change of the
        // action would wipe the image that TakeWhatIsMissing or TakeNamedImage had put there.
        if (!action->icon().isNull()) item->setIcon(action->icon());
        item->setEnabled(action->isEnabled());
        item->setVisible(action->isVisible());
        item->setCheckable(action->isCheckable());
        item->setChecked(action->isChecked());
    };
    copy();
    // The item is the context of this connection and the action is the context of the next, so
    // whichever of the two is destroyed first takes both connections with it.
    QObject::connect(action, &QAction::changed, item, copy);
    QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
}

// A new item of the toolbar, bound to the form action named after it when there is one.
template <class Item>
Item* NewItem(QToolBar* bar, const std::vector<QAction*>* actions, const std::string& name, QAction*& action) {
    // The toolbar is the parent and owns the item. The action parameter comes back null when the
    // form has no such action, which tells the caller to find another handler for the click.
    auto* item = new Item(bar);
    action = FindFormAction(actions, name);
    if (action) BindToAction(item, action);
    return item;
}

std::string WindowCaption(QWidget* form) {
    if (auto* topLevel = dynamic_cast<TTopLevelForm*>(form)) return topLevel->Caption().toStdString();
    return form->windowTitle().toStdString();
}

// The window list's caption: a long one cut to its first characters and "...".
QString ListCaption(const QString& caption) {
    if (static_cast<size_t>(caption.size()) > kCaptionLimit)
        return caption.left(static_cast<qsizetype>(kCaptionCut)) + QStringLiteral("...");
    return caption;
}

ITopLevelFormContainer* ContainerOfWindow(QWidget* window) { return dynamic_cast<ITopLevelFormContainer*>(window); }

// Brings a window forward: restored to maximized when it was, else restored; on top and shown.
void BringWindowForward(QWidget* window) {
    if (window->isMinimized()) {
        // Qt keeps the maximized flag beside the minimized one, so it still tells here how the
        // window looked before it was minimized.
        if (window->windowState() & Qt::WindowMaximized)
            window->showMaximized();
        else
            window->showNormal();
    }
    window->raise();
    window->show();
    window->activateWindow();
}

// A document of a main window comes forward with its tab; any other form with its window.
void BringForward(QWidget* form) {
    auto* topLevel = dynamic_cast<TTopLevelForm*>(form);
    // A form hosted in a main window has that main window as its window(). The window is raised
    // first and then switched to the form; a form in a frame of its own goes through Show below.
    if (auto* main = topLevel ? qobject_cast<TMainForm*>(topLevel->window()) : nullptr) {
        BringWindowForward(main);
        main->ShowControl(topLevel);
        return;
    }
    if (topLevel) {
        topLevel->Show();
        return;
    }
    BringWindowForward(form);
}

}  // namespace

TWindowStyle GetWindowStyle() { return gWindowStyle; }
void SetWindowStyle(TWindowStyle style) { gWindowStyle = style; }

void SetUILookups(const TUILookups& lookups) { gLookups = lookups; }
// Without a registered lookup the answer is false and the command is left untouched, so buttons
// can still be built, just without a command. The module action lookup behaves alike.
bool FindUICommand(IKivoraKernel* kernel, std::string_view name, TUICommand& command) {
    return gLookups.Command && gLookups.Command(kernel, name, command);
}
bool FindUIModuleAction(IKivoraKernel* kernel, std::string_view name, TUICommand& action) {
    return gLookups.ModuleAction && gLookups.ModuleAction(kernel, name, action);
}

// ---------------------------------------------------------------------------------------------
// Construction

std::unique_ptr<TUIManager> TUIManager::NewManager(IConfiguration* configuration, IKivoraKernel* kernel,
                                                   QWidget* form) {
    return std::unique_ptr<TUIManager>(new TUIManager(configuration, kernel, form));
}

TUIManager* TUIManager::FindByForm(const QWidget* form) {
    for (TUIManager* manager : gManagers)
        if (manager->fForm == form) return manager;
    return nullptr;
}

TUIManager::TUIManager(IConfiguration* configuration, IKivoraKernel* kernel, QWidget* form)
    : fConfiguration(configuration), fKernel(kernel), fForm(form) {
    // Both hooks can be replaced after construction. An empty ShiftHeld counts as the key not
    // being held, but ShowCustomization is called without a test and must stay set.
    ShiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    ShowCustomization = [](TTBCustomizationFrm& dialog) { dialog.exec(); };
    if (fKernel) {
        fImageLoader = fKernel->GetImageManager();
        fKernel->GetImageList(fImageList, size24x24);
    }
    // The docks have to be known before the next steps: SetVisible walks them, and RegisterMenuBar
    // ends in UpdatePlaceholder, which looks for a dock. Menu bars already sitting in a tool dock
    // are taken over here; other toolbars wait for RegisterToolbar.
    FindDocks();
    SetVisible(true);
    for (const QPointer<TToolDock>& dock : fFormDocks) {
        if (!dock) continue;
        for (QWidget* bar : dock->Toolbars())
            if (qobject_cast<QMenuBar*>(bar)) RegisterMenuBar(bar);
    }
    gManagers.push_back(this);
}

TUIManager::~TUIManager() {
    std::erase(gManagers, this);
    // The filters come off before the manager's own toolbars are deleted below, so their going no
    // longer calls back into eventFilter.
    for (TToolbarDescriptor& descriptor : fToolbars)
        if (descriptor.Registered && descriptor.Toolbar) descriptor.Toolbar->removeEventFilter(this);
    delete fTBC.data();
    delete fFictiveToolbar.data();
    // The manager owns just the toolbars it built from sections. If the form has already destroyed
    // one, its guarded pointer is null and the delete does nothing.
    for (const QPointer<QToolBar>& bar : fOwnToolbars) delete bar.data();
}

// Walks all descendants of the form, not the form itself. For panels the last match wins: a main
// window claims all four sides, and a multi dock found after it takes back its one side. For
// toolbars the first dock found on a side is kept.
void TUIManager::FindDocks() {
    if (!fForm) return;
    for (QWidget* child : fForm->findChildren<QWidget*>()) {
        if (auto* main = qobject_cast<QMainWindow*>(child)) {
            // A frame's main window holds panels on every side.
            for (TPanelDock& dock : fFormSpTBXDocks) dock = TPanelDock{nullptr, main};
        } else if (auto* multi = qobject_cast<TMultiDock*>(child)) {
            const int side = SideOfMultiDock(multi->Position());
            if (side >= 0) fFormSpTBXDocks[side] = TPanelDock{multi, nullptr};
        } else if (auto* dock = qobject_cast<TToolDock*>(child)) {
            if (!fFormDocks[dock->Side()]) fFormDocks[dock->Side()] = dock;
        }
    }
}

TToolDock* TUIManager::FormDock(int side) const { return side >= 0 && side < 4 ? fFormDocks[side].data() : nullptr; }

void TUIManager::RegisterMenuBar(QWidget* menuBar) {
    // Nothing here sets this flag back. From now on the menu bar carries the toolbars menu, so
    // UpdatePlaceholder hides the placeholder and never needs a new one.
    fHasMenu = true;
    menuBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(menuBar, &QWidget::customContextMenuRequested, this,
            [this, menuBar](const QPoint& at) { ToolbarsMenu()->popup(menuBar->mapToGlobal(at)); });
    // The menu bar stretches over its row.
    TToolDock::SetFullSize(menuBar, true);
    UpdatePlaceholder(nullptr);
}

// ---------------------------------------------------------------------------------------------
// IUnknown: the configuration's count

HRESULT TUIManager::QueryInterface(const GUID& iid, void** out) noexcept {
    // The reference handed out is counted on the configuration through AddRef, so a holder of the
    // manager's interface keeps the configuration alive. For an unknown interface the result is
    // nulled, so the caller never sees a stale pointer.
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IToolbarManager::IID) {
        *out = static_cast<IToolbarManager*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The manager has no count of its own and neither call deletes it; its life belongs to the
// unique_ptr from NewManager. Without a configuration both return 1 and count nothing.
uint32_t TUIManager::AddRef() noexcept { return fConfiguration ? fConfiguration->AddRef() : 1; }
uint32_t TUIManager::Release() noexcept { return fConfiguration ? fConfiguration->Release() : 1; }

// ---------------------------------------------------------------------------------------------
// IToolbarManager

void TUIManager::SetVisible(bool visible) {
    // Hides the docks and not the toolbars in them. Each toolbar keeps its own hidden state, so
    // ReadPlacement does not store toolbars as hidden merely because the whole set was switched
    // off.
    fVisible = visible;
    for (const QPointer<TToolDock>& dock : fFormDocks)
        if (dock) dock->setVisible(visible);
}

// Names are compared exactly here, whereas RegisterToolbar ignores case when it looks for a name
// already taken. Descriptors whose toolbar is gone or given back are passed over.
QWidget* TUIManager::GetToolbarByName(const std::string& name) {
    for (const TToolbarDescriptor& descriptor : fToolbars)
        if (descriptor.Registered && descriptor.Name == name) return descriptor.Toolbar.data();
    return nullptr;
}

// The result points into fToolbars itself, so what a caller writes through it is what gets saved
// later.
TToolbarDescriptor* TUIManager::DescriptorOf(const QWidget* bar) {
    for (TToolbarDescriptor& descriptor : fToolbars)
        if (descriptor.Registered && descriptor.Toolbar == bar) return &descriptor;
    return nullptr;
}

// A descriptor with this name may already exist, from ReadMetrics or from a toolbar given back
// earlier. Its stored placement is then applied; otherwise a new descriptor is made from where the
// toolbar stands now. The caller should have put the toolbar into its default dock first, because
// that is where it stays when nothing stored fits.
void TUIManager::RegisterToolbar(const std::string& name, QWidget* toolbar, bool manage) {
    if (!toolbar) return;
    TToolbarDescriptor* found = nullptr;
    for (TToolbarDescriptor& descriptor : fToolbars) {
        if (!SameText(descriptor.Name, name)) continue;
        // A window that was destroyed without giving its toolbar back frees the name.
        if (descriptor.Registered && descriptor.Toolbar)
            throw EInvalidRegisteringToolbar("ToolPanel под именем \"" + name + "\" уже зарегистрирована ранее");
        found = &descriptor;
        break;
    }
    toolbar->installEventFilter(this);
    QAction* menuItem = nullptr;
    if (!qobject_cast<QMenuBar*>(toolbar)) {
        QMenu* menu = ToolbarsMenu();
        menuItem = new QAction(toolbar->windowTitle(), menu);
        menuItem->setCheckable(true);
        menuItem->setChecked(!toolbar->isHidden());
        // The toolbar may be destroyed while its menu item lives on, so the click handler holds a
        // guarded pointer and then does nothing.
        QPointer<QWidget> target(toolbar);
        connect(menuItem, &QAction::triggered, this, [target](bool checked) {
            if (target) target->setVisible(checked);
        });
        const QList<QAction*> items = menu->actions();
        // The menu always ends with the separator, the captions item and the customize item, and
        // hidden ones count too. The third from the end is thus the separator, and new entries
        // line up above it in order of registration: with two toolbars listed there are 5 actions
        // and the new one goes in before index 2.
        menu->insertAction(items.at(items.size() - 3), menuItem);
        if (auto* bar = qobject_cast<QToolBar*>(toolbar))
            bar->setToolButtonStyle(fShowText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    bool apply = found != nullptr;
    if (found && (found->MetrixData.Options & kFloating)) {
        // A toolbar that last floated on a screen no longer there is treated as new. On a desktop
        // spanning 0 to 1919 a stored left of 2500 is dropped, and the toolbar stays where its
        // caller put it. The top is not tested, since ApplyMetrics pulls it inside.
        const QRect desktop = Desktop();
        if (found->MetrixData.FloatingLeft < desktop.left() || found->MetrixData.FloatingLeft > desktop.right())
            apply = false;
    }
    if (!apply) {
        if (!found) {
            fToolbars.push_back(TToolbarDescriptor{});
            found = &fToolbars.back();
            found->Name = name;
        }
        // Marks the toolbar for PlaceNewFloating, which gives it a first position if it floats.
        found->New = true;
        if (name.find("ext_toolbar") == std::string::npos) {
            found->MetrixData.DockSide = 0;
            const TToolDock* dock = TToolDock::CurrentDock(toolbar);
            found->MetrixData.DockRow = dock ? dock->RowOf(toolbar) : 0;
        }
    }
    // ApplyMetrics reads the toolbar and the manage flag from the descriptor, so these fields must
    // be filled before it is called.
    found->Registered = true;
    found->Toolbar = toolbar;
    found->MenuItem = menuItem;
    found->manage = manage;
    if (apply) ApplyMetrics(*found);
    // The stored placement may have hidden it.
    if (menuItem) menuItem->setChecked(!toolbar->isHidden());
    // Runs last, when the toolbar is registered and its final visibility is known; a visible one
    // makes the placeholder disappear.
    UpdatePlaceholder(toolbar);
}

void TUIManager::UnRegisterToolbar(QWidget* toolbar) {
    TToolbarDescriptor* descriptor = DescriptorOf(toolbar);
    if (!descriptor) return;
    // Takes back the policy and the connection that RegisterMenuBar made, so a menu bar that
    // outlives its registration no longer opens this manager's menu.
    if (toolbar->contextMenuPolicy() == Qt::CustomContextMenu) {
        disconnect(toolbar, &QWidget::customContextMenuRequested, this, nullptr);
        toolbar->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    toolbar->removeEventFilter(this);
    delete descriptor->MenuItem.data();
    // The placement is read while the descriptor still points to the widget. The descriptor itself
    // stays in the list: GetToolbarsMetrics goes on saving it, and registering the same name again
    // puts the toolbar back in its place.
    ReadPlacement(*descriptor);
    descriptor->Registered = false;
    descriptor->Toolbar = nullptr;
    descriptor->MenuItem = nullptr;
}

// Kind 0 is the window list and kind 1 the toolbars list; other kinds are ignored. Both are filled
// each time they are about to show, so they need no updating in between. The former menu is
// disconnected first, and a null item just drops it.
void TUIManager::RegisterSubMenu(int32_t kind, QMenu* item) {
    if (kind == 0) {
        if (fSMWindow) disconnect(fSMWindow, nullptr, this, nullptr);
        fSMWindow = item;
        if (item) connect(item, &QMenu::aboutToShow, this, &TUIManager::FillWindowList);
    } else if (kind == 1) {
        if (fSMToolbars) disconnect(fSMToolbars, nullptr, this, nullptr);
        fSMToolbars = item;
        if (item) connect(item, &QMenu::aboutToShow, this, &TUIManager::FillToolbarsSubmenu);
    }
}

// ---------------------------------------------------------------------------------------------
// The stored metrics

void TUIManager::ReadMetrics(const std::vector<uint8_t>& metrics) {
    // A damaged topic is outside input: nothing of it is taken and the window keeps its default
    // layout.
    uint32_t options = 0;
    int32_t glyphSize = fButtonsGlyphSize;
    bool hasOptions = false;
    // Everything is gathered in locals and taken over after the whole topic has been read, so an
    // exception halfway leaves the manager as it was. A name without metrics has an empty second
    // part.
    std::vector<std::pair<std::string, std::optional<TMetrixData>>> read;
    std::vector<uint8_t> outside;
    try {
        TMemoryTaggedReader reader(metrics);
        bool first = true;
        bool waiting = false;
        for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag(), first = false) {
            // The options count only as the very first tag, where GetToolbarsMetrics writes them.
            // Anywhere else the tag is ignored, as are unknown tags.
            if (tag == kTagOptions && first) {
                uint32_t raw[2];
                reader.GetRaw(raw, sizeof raw);
                options = raw[0];
                glyphSize = static_cast<int32_t>(raw[1]);
                hasOptions = true;
            } else if (tag == kTagName) {
                // Two names in a row mean that the earlier one has no metrics. This is logged and
                // reading goes on; the earlier name still gets a descriptor below, but with
                // default metrics.
                if (waiting) Put(TLogLevel::INFO, "SetToolbarsMetrix (1): какие-то ошибки в описании метриксов");
                read.emplace_back(reader.GetAnsi(), std::nullopt);
                waiting = true;
            } else if (tag == kTagMetrix) {
                if (!waiting) {
                    Put(TLogLevel::INFO, "SetToolbarsMetrix (2): какие-то ошибки в описании метриксов");
                    continue;
                }
                TMetrixData data;
                // The structure is stored as its raw bytes, here and in GetToolbarsMetrics.
                // Changing the order, type or number of its fields changes the format of saved
                // topics.
                reader.GetRaw(&data, sizeof data);
                read.back().second = data;
                waiting = false;
            } else if (tag == kTagOutside) {
                // These bytes are not interpreted here. They are kept and written back unchanged,
                // so saving does not lose them.
                outside = reader.GetBytes();
            }
        }
    } catch (const TaggedReaderException&) {
        Put(TLogLevel::INFO, "SetToolbarsMetrix (2): какие-то ошибки в описании метриксов");
        return;
    }
    if (hasOptions) {
        fButtonsGlyphSize = glyphSize;
        // The image list of the stored size where the kernel has one.
        for (int size = size16x16; size <= size256x256; ++size)
            if (fKernel && StdSizeToWidth[size] == glyphSize)
                fKernel->GetImageList(fImageList, static_cast<TImageSize>(size));
        // Applied only when the topic carried options; a topic without them leaves visibility and
        // captions as they are.
        SetVisible(!(options & kOptionHidden));
        SetShowText(options & kOptionShowText);
    }
    // Fills descriptors without moving any widget. The placement takes effect when RegisterToolbar
    // finds the descriptor, so a toolbar registered earlier stays where it is.
    for (auto& [name, data] : read) {
        auto it = std::find_if(fToolbars.begin(), fToolbars.end(),
                               [&](const TToolbarDescriptor& d) { return d.Name == name; });
        if (it == fToolbars.end()) {
            fToolbars.push_back(TToolbarDescriptor{});
            it = fToolbars.end() - 1;
            it->Name = name;
        }
        if (data) {
            it->MetrixData = *data;
            it->New = false;
        }
    }
    fOutsideMetrix = std::move(outside);
}

std::vector<uint8_t> TUIManager::GetToolbarsMetrics() {
    // Live toolbars are read afresh, while descriptors without a widget are written with their
    // last known metrics. A toolbar that was not created in this run therefore keeps its place for
    // the next one.
    for (TToolbarDescriptor& descriptor : fToolbars)
        if (descriptor.Registered && descriptor.Toolbar) ReadPlacement(descriptor);
    try {
        TMemoryTaggedWriter writer;
        // With docks visible and captions on the first word is 0 | 2 = 2; with docks hidden and
        // captions off it is 1. The options must be written first and each name directly before
        // its metrics, since ReadMetrics insists on that order.
        const uint32_t raw[2] = {(fVisible ? 0 : kOptionHidden) | (fShowText ? kOptionShowText : 0),
                                 static_cast<uint32_t>(fButtonsGlyphSize)};
        writer.PutRaw(kTagOptions, raw, sizeof raw);
        for (const TToolbarDescriptor& descriptor : fToolbars) {
            writer.PutAnsi(kTagName, std::string_view(descriptor.Name));
            writer.PutRaw(kTagMetrix, &descriptor.MetrixData, sizeof descriptor.MetrixData);
        }
        if (!fOutsideMetrix.empty()) writer.PutBytes(kTagOutside, fOutsideMetrix);
        return writer.ToByteArray();
    } catch (const std::exception& e) {
        // A failed save gives an empty result and never a partly written topic.
        PutException(e);
        return {};
    }
}

void TUIManager::SetToolbarsMetrics(std::string_view windowName, const std::vector<QAction*>* actions,
                                    std::vector<uint8_t> metrics) {
    // The stored placements go in before any toolbar is built, because each one is applied at the
    // moment its toolbar is registered. An empty window name means reading alone.
    ReadMetrics(metrics);
    if (windowName.empty()) return;
    BuildWindowToolbars(std::string(windowName), actions);
}

// ---------------------------------------------------------------------------------------------
// Toolbars from the ini sections

void TUIManager::BuildWindowToolbars(const std::string& windowName, const std::vector<QAction*>* actions) {
    ComPtr<IIniEnvironment> ini = fKernel ? fKernel->GetIniEnvironment() : nullptr;
    if (!ini) return;
    ComPtr<ISection> window;
    int found = 0;
    if (ComPtr<ISectionList> windows = ini->GetTypedSections("window")) {
        for (int32_t i = 0; i < windows->Count(); ++i) {
            ComPtr<ISection> section = windows->ByIndex(i);
            if (!section || !SameText(section->Name(), windowName)) continue;
            // Counts all sections of that name, since exactly one is accepted. With none or
            // several the window gets no section toolbars and the reason is logged.
            ++found;
            window = section;
        }
    }
    if (found == 0) {
        Put(TLogLevel::INFO, "Секция [window] \"" + windowName + "\" не обнаружена в ini-файлах");
        return;
    }
    if (found > 1) {
        Put(TLogLevel::INFO, "Более одной секции [window] \"" + windowName + "\" в ini-файлах");
        return;
    }
    for (const QPointer<TToolDock>& dock : fFormDocks)
        if (dock) dock->BeginUpdate();
    // Mutes eventFilter while toolbars are inserted and shown. The early returns all lie above, so
    // the counter and the docks' update state are closed again below.
    ++fPlacing;
    int row = 0;
    for (int32_t i = 0; i < window->ParamCount(); ++i) {
        const std::string key = window->ParamName(i);
        int side = SideOfKey(key);
        if (side == -2) continue;
        TToolDock* dock = side >= 0 ? fFormDocks[side].data() : nullptr;
        // A side without a dock in this form is handled like the floating key: its toolbars are
        // built, reported in the log and deleted.
        if (side >= 0 && !dock) side = -1;
        if (dock) {
            // All toolbars of one key share a row, the highest in use. If that is row 0 and the
            // dock holds fewer than two bars, row 1 is taken instead, so a menu bar alone in row 0
            // keeps the row to itself.
            row = dock->HighestRow();
            if (row == 0 && dock->ToolbarCount() < 2) row = 1;
        }
        const TValueList names = window->ParamAsValList(i);
        // Each toolbar is inserted at position 0, in front of those before it, so the list is
        // walked backwards: for a, b, c the inserts run c, b, a and the row reads a, b, c.
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            ComPtr<ISection> section;
            try {
                section = ini->GetSection("toolbar", *name);
            } catch (const std::exception& e) {
                Put(TLogLevel::INFO, e.what());
                continue;
            }
            if (!section) continue;
            QToolBar* bar = BuildToolbar(section.Get(), actions);
            if (!dock) {
                // Toolbars of the sections never float.
                Put(TLogLevel::INFO, "Toolbar(s) \"" + window->ParamByIndex(i) +
                                         "\" невозможно разместить в позиции \"" + key +
                                         "\"\r\nОшибка обнаружена в файле \"" + section->IniFileName() + "\".");
                delete bar;
                continue;
            }
            // Inserted before it is registered, because RegisterToolbar records the current row of
            // a new toolbar and may then move one that has a stored placement.
            dock->Insert(bar, row, 0);
            try {
                RegisterToolbar(section->Name(), bar, true);
                // Ownership passes to the manager after registration has succeeded. When the name
                // is taken, the toolbar is deleted in the handler and never enters this list.
                fOwnToolbars.emplace_back(bar);
            } catch (const EInvalidRegisteringToolbar& e) {
                delete bar;
                Put(TLogLevel::INFO, e.Message() + " (Файл \"" + section->IniFileName() + "\")");
            }
        }
    }
    --fPlacing;
    for (const QPointer<TToolDock>& dock : fFormDocks)
        if (dock) dock->EndUpdate();
    // Comes after the docks have ended their update, because the starting point is computed from
    // the width of the left dock and the height of the top one.
    PlaceNewFloating();
}

// Parameters are handled in the order they stand in the section, so the order of the keys is the
// order of buttons and separators on the bar. Unknown keys are ignored. The caller owns the
// returned toolbar, which has no parent yet.
QToolBar* TUIManager::BuildToolbar(ISection* section, const std::vector<QAction*>* actions) {
    auto* bar = new QToolBar();
    bar->setObjectName(QString::fromStdString(section->Name()));
    bar->setWindowTitle(QString::fromStdString(section->Name()));
    bar->setFloatable(false);
    bar->setToolButtonStyle(fShowText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    for (int32_t i = 0; i < section->ParamCount(); ++i) {
        const std::string key = section->ParamName(i);
        if (SameText(key, "title")) {
            bar->setWindowTitle(QString::fromStdString(section->ParamByIndex(i)));
        } else if (SameText(key, "dockable_to")) {
            Qt::ToolBarAreas areas;
            for (const std::string& position : section->ParamAsValList(i)) {
                const int side = SideOfKey(position);
                // The floating key has no area and adds nothing. A list that names no side at all
                // leaves the toolbar without allowed areas, so ApplyMetrics will not apply a
                // docked placement stored for it.
                if (side >= 0) areas |= ToolBarAreaOf(side);
            }
            bar->setAllowedAreas(areas);
        } else if (SameText(key, "separator")) {
            bar->addSeparator();
        } else if (SameText(key, "action")) {
            for (const std::string& name : section->ParamAsValList(i)) AddModuleAction(bar, name, actions);
        } else if (SameText(key, "button")) {
            for (const std::string& name : section->ParamAsValList(i)) AddButton(bar, name, actions);
        } else if (SameText(key, "drop_down_button")) {
            const TValueList names = section->ParamAsValList(i);
            // Names are taken in pairs, button and drop-down. Of five names the pairs start at 0
            // and 2, and the unpaired fifth is skipped.
            for (size_t n = 0; n + 1 < names.size(); n += 2) AddDropDownButton(bar, names[n], names[n + 1], actions);
        } else if (SameText(key, "no_float")) {
            bar->setFloatable(false);
        } else if (SameText(key, "invisible")) {
            bar->hide();
        } else if (SameText(key, "full_size")) {
            TToolDock::SetFullSize(bar, true);
        }
    }
    return bar;
}

// A negative or too large index gives an empty icon. The image list, whose size follows the stored
// glyph size, is preferred; the image loader at 24x24 is used when there is no such list.
QIcon TUIManager::IconOf(int32_t image) const {
    if (image < 0) return {};
    if (auto* list = dynamic_cast<platform::TImageList*>(fImageList)) {
        if (image >= list->Count()) return {};
        QPixmap pixmap(list->Width(), list->Height());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        list->Draw(painter, 0, 0, image);
        // Painting must end before the pixmap is handed to the icon, as a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        return QIcon(pixmap);
    }
    QIcon icon;
    if (fImageLoader) fImageLoader->GetIcon(image, size24x24, icon);
    return icon;
}

void TUIManager::TakeWhatIsMissing(QAction* item, const TUICommand& command) const {
    // Fills gaps only. Whatever the form's action supplied has priority over the command's image,
    // hint and title.
    if (item->icon().isNull()) item->setIcon(IconOf(command.Image));
    // An action's tool tip defaults to its caption: that is no hint of its own.
    if (item->toolTip().isEmpty() || item->toolTip() == item->text())
        item->setToolTip(QString::fromStdString(command.Hint));
    if (item->text().isEmpty()) item->setText(QString::fromStdString(command.Title));
}

void TUIManager::TakeNamedImage(QAction* item, const std::string& name) const {
    int32_t image = 0;
    // Runs after TakeWhatIsMissing, so an image found by name is the last resort behind the
    // action's icon and the command's image.
    if (!item->icon().isNull() || !fImageLoader || !fImageLoader->FindImageByName(name, image)) return;
    QIcon icon;
    fImageLoader->GetIcon(image, size24x24, icon);
    item->setIcon(icon);
}

void TUIManager::CheckHandler(QAction* item, bool hasHandler, const std::string& name) {
    // The name stands in for a missing caption, so the button can be recognized. A button without
    // a handler is reported but still added to the bar.
    if (item->text().isEmpty()) item->setText(QString::fromStdString(name));
    if (hasHandler) return;
    const std::string formName = fForm ? fForm->objectName().toStdString() : std::string();
    Put(TLogLevel::WARN,
        "broken toolbar button: " + (fForm ? PlainClassName(fForm) : std::string()) + "(" + formName + ")." + name);
}

void TUIManager::AddButton(QToolBar* bar, const std::string& name, const std::vector<QAction*>* actions) {
    QAction* action = nullptr;
    auto* item = NewItem<TUIItem>(bar, actions, name, action);
    bool handled = action != nullptr;
    TUICommand command;
    if (FindUICommand(fKernel, name, command)) {
        // The command is connected only when no form action is bound. With both, one click would
        // run the action and also send the command.
        if (!action) {
            item->Command = command.ID;
            connect(item, &QAction::triggered, this, [this, item] { SendCommand(item->Command); });
            handled = true;
        }
        TakeWhatIsMissing(item, command);
    }
    TakeNamedImage(item, name);
    CheckHandler(item, handled, name);
    bar->addAction(item);
}

void TUIManager::AddModuleAction(QToolBar* bar, const std::string& name, const std::vector<QAction*>* actions) {
    QAction* action = nullptr;
    auto* item = NewItem<TUIItem>(bar, actions, name, action);
    bool handled = action != nullptr;
    TUICommand moduleAction;
    if (FindUIModuleAction(fKernel, name, moduleAction)) {
        item->Command = moduleAction.ID;
        item->Module = moduleAction.Module;
        connect(item, &QAction::triggered, this, [this, item] {
            // The module is looked up at each click and not when the button is built, so one that
            // is missing now may be there later; until then a click just logs a warning.
            ComPtr<IModuleAction> module = GetKernelModule<IModuleAction>(fKernel, item->Module);
            if (module)
                module->Invoke(item->Command);
            else
                Put(TLogLevel::WARN, "the module \"" + item->Module + "\" offers no module actions");
        });
        handled = true;
        TakeWhatIsMissing(item, moduleAction);
        // For the action with ID 1 the button is disabled unless the "metabase" component offers
        // an enabled tree browser, and in a local session it is hidden as well. The check is made
        // once, while the toolbar is built.
        if (moduleAction.ID == 1) {
            ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(fKernel, "metabase");
            if (!browser || !browser->IsTreeBrowserEnabled()) {
                item->setEnabled(false);
                ComPtr<IKivoraSession> session = fKernel ? fKernel->GetKivoraSession() : nullptr;
                if (session && session->GetSessionType() == SessionType_Local) item->setVisible(false);
            }
        }
    }
    CheckHandler(item, handled, name);
    bar->addAction(item);
}

void TUIManager::AddDropDownButton(QToolBar* bar, const std::string& name, const std::string& dropDown,
                                   const std::vector<QAction*>* actions) {
    QAction* action = nullptr;
    auto* item = NewItem<TUISubmenuItem>(bar, actions, name, action);
    auto* menu = new QMenu(bar);
    item->setMenu(menu);
    // The arrow part has its own target: an action of the form or, failing that, a command. With
    // neither, showing the menu triggers nothing.
    item->DropDownAction = FindFormAction(actions, dropDown);
    bool handled = action != nullptr;
    TUICommand command;
    if (FindUICommand(fKernel, name, command)) {
        TakeWhatIsMissing(item, command);
        if (!action) {
            item->Command = command.ID;
            connect(item, &QAction::triggered, this, [this, item] { SendCommand(item->Command); });
            handled = true;
        }
    }
    TakeNamedImage(item, name);
    TUICommand second;
    if (FindUICommand(fKernel, dropDown, second)) item->DropDownCommand = second.ID;
    if (item->DropDownAction || item->DropDownCommand) {
        // The menu is created empty, and its target is run each time it is about to open. The
        // form's action wins over the command when both exist.
        connect(menu, &QMenu::aboutToShow, this, [this, item] {
            if (item->DropDownAction)
                item->DropDownAction->trigger();
            else
                SendCommand(item->DropDownCommand);
        });
    }
    CheckHandler(item, handled, name);
    bar->addAction(item);
    // The toolbar creates the button when the item is added, so it can be fetched only after
    // addAction. In this mode the arrow opens the menu and the rest of the button triggers the
    // item.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
}

void TUIManager::SendCommand(int32_t command) {
    if (!fForm) return;
    // The event is delivered synchronously, so it can live on the stack and the form has handled
    // it by the time this returns.
    TCommandEvent event(command);
    QCoreApplication::sendEvent(fForm, &event);
}

// ---------------------------------------------------------------------------------------------
// Placing

bool TUIManager::IsFloating(const QWidget* bar) const {
    if (const auto* panel = qobject_cast<const QDockWidget*>(bar)) return panel->isFloating();
    // Float turns a toolbar into a window of its own, and that is what is tested here. A toolbar
    // without a parent counts as floating too.
    return bar->isWindow();
}

int TUIManager::CurrentSide(const QWidget* bar) const {
    if (const auto* panel = qobject_cast<const QDockWidget*>(bar)) {
        if (panel->isFloating()) return -1;
        // A panel is looked for in a multi dock first and then in the main window that is its
        // parent. A floating panel or one with no known dock gives -1.
        if (TMultiDock* multi = TMultiDock::CurrentDock(panel)) return SideOfMultiDock(multi->Position());
        if (auto* main = qobject_cast<QMainWindow*>(panel->parentWidget()))
            return SideOfDockArea(main->dockWidgetArea(const_cast<QDockWidget*>(panel)));
        return -1;
    }
    const TToolDock* dock = TToolDock::CurrentDock(bar);
    return dock ? dock->Side() : -1;
}

void TUIManager::Float(QWidget* bar, QPoint at) {
    ++fPlacing;
    if (auto* panel = qobject_cast<QDockWidget*>(bar)) {
        panel->setFloating(true);
    } else if (!bar->isWindow()) {
        // Changing the parent hides a widget, so its own hidden state is noted beforehand and the
        // bar is shown again only if it was not hidden. A bar that already floats is merely moved.
        const bool wasHidden = TToolDock::ExplicitlyHidden(bar);
        if (TToolDock* dock = TToolDock::CurrentDock(bar)) dock->Remove(bar);
        bar->setParent(fForm ? fForm->window() : nullptr, Qt::Tool);
        if (!wasHidden) bar->show();
    }
    bar->move(at);
    --fPlacing;
}

// Returns false and leaves the widget where it was when the side is out of range or has no dock.
// Row and position matter to toolbars only; panels go to the multi dock if there is one, else to
// the main window's area.
bool TUIManager::DockInto(QWidget* bar, int side, int row, int position) {
    if (side < 0 || side > 3) return false;
    ++fPlacing;
    bool docked = false;
    if (auto* panel = qobject_cast<QDockWidget*>(bar)) {
        const TPanelDock& dock = fFormSpTBXDocks[side];
        if (dock.Multi) {
            dock.Multi->Dock(panel);
            docked = true;
        } else if (dock.Main) {
            panel->setFloating(false);
            dock.Main->addDockWidget(DockAreaOf(side), panel);
            docked = true;
        }
    } else if (TToolDock* dock = fFormDocks[side]) {
        dock->Insert(bar, row, position);
        docked = true;
    }
    --fPlacing;
    return docked;
}

void TUIManager::ApplyMetrics(TToolbarDescriptor& descriptor) {
    QWidget* bar = descriptor.Toolbar;
    TMetrixData& m = descriptor.MetrixData;
    const int side = m.DockSide;
    const bool floating = m.Options & kFloating;
    // Toolbars from sections are not floatable, so a floating placement stored for one is ignored
    // and it stays where the section put it, with its visibility unchanged.
    if (floating && !CanFloat(bar)) return;
    ++fPlacing;
    if (!floating) {
        const bool hasDock =
            side >= 0 && side < 4 && (IsPanel(bar) ? bool(fFormSpTBXDocks[side]) : bool(fFormDocks[side]));
        // Checked before anything moves: with no dock on that side, or a side the bar may not use,
        // it keeps its present place. The counter must be lowered on this exit too.
        if (!hasDock || !MayDockTo(bar, side)) {
            --fPlacing;
            return;
        }
        if (!IsPanel(bar)) fFormDocks[side]->BeginUpdate();
        DockInto(bar, side, m.DockRow, m.DockPos);
        if (!IsPanel(bar)) fFormDocks[side]->EndUpdate();
    } else {
        Float(bar, QPoint(m.FloatingLeft, m.FloatingTop));
        if (side >= 0 && side < 4 && fFormDocks[side] && MayDockTo(bar, side) && !IsPanel(bar)) {
            // A floating toolbar remembers the dock it belongs to. ReadPlacement saves that side,
            // and UpdatePlaceholder looks there for a place once the bar is hidden.
            if (fFormDocks[side]->Accepts(bar))
                descriptor.LastDock = fFormDocks[side];
            else
                Put(TLogLevel::INFO, std::string(fFormDocks[side]->metaObject()->className()) + "(" +
                                         fFormDocks[side]->objectName().toStdString() + ") is not a valid dock for " +
                                         bar->metaObject()->className() + "(" + bar->objectName().toStdString() + ")");
        }
    }
    const QRect screen = ScreenRect();
    const QRect desktop = Desktop();
    // Outside input: a negative size (a damaged topic) is none, not an overflow below.
    m.Width = std::clamp(m.Width, 0, screen.width() / 2);
    m.Height = std::clamp(m.Height, 0, screen.height() / 2);
    // Pulls the rectangle inside the desktop. On one 1920 wide starting at 0, a bar 300 wide
    // stored at 1800 moves to 1920 - 300 = 1620, and one stored at -50 moves to 0. The lower bound
    // is applied last, so the top left corner stays reachable.
    m.FloatingLeft = std::max(desktop.left(), std::min(m.FloatingLeft, desktop.left() + desktop.width() - m.Width));
    m.FloatingTop = std::max(desktop.top(), std::min(m.FloatingTop, desktop.top() + desktop.height() - m.Height));
    if (floating) bar->move(m.FloatingLeft, m.FloatingTop);
    // A zero in either dimension means no usable stored size, and the widget keeps its own.
    if (m.Width > 0 && m.Height > 0) {
        if (floating) {
            bar->resize(m.Width, m.Height);
        } else if (auto* panel = qobject_cast<QDockWidget*>(bar)) {
            if (const TPanelDock& dock = fFormSpTBXDocks[side]; dock.Main) {
                // Sides 0 and 1, top and bottom, lie across the window, so the height is the
                // dimension to restore; on the left and right it is the width. A panel on side 2
                // stored 250 wide is resized horizontally to 250.
                const bool across = side < 2;
                dock.Main->resizeDocks({panel}, {across ? m.Height : m.Width}, across ? Qt::Vertical : Qt::Horizontal);
            }
        }
    }
    // The toolbar named "debug" starts hidden whatever was stored. For the others the hidden bit
    // counts only when they were registered with manage; without it they are shown.
    const bool hidden = descriptor.Name == "debug" || ((m.Options & kHidden) && descriptor.manage);
    bar->setVisible(!hidden);
    --fPlacing;
}

void TUIManager::ReadPlacement(TToolbarDescriptor& descriptor) {
    QWidget* bar = descriptor.Toolbar;
    if (!bar) return;
    TMetrixData& m = descriptor.MetrixData;
    // The options are rebuilt from scratch, so old bits do not linger. The floating coordinates
    // are written only while the bar floats, so a docked one keeps the last place where it
    // floated.
    m.Options = bar->isHidden() ? kHidden : 0;
    m.DockSide = -1;
    if (IsFloating(bar)) {
        m.Options |= kFloating;
        if (descriptor.LastDock) m.DockSide = descriptor.LastDock->Side();
        m.FloatingLeft = bar->x();
        m.FloatingTop = bar->y();
    } else {
        m.DockSide = CurrentSide(bar);
    }
    const TToolDock* dock = TToolDock::CurrentDock(bar);
    m.DockRow = dock ? dock->RowOf(bar) : 0;
    m.DockPos = dock ? dock->PositionOf(bar) : 0;
    m.Width = bar->width();
    m.Height = bar->height();
}

void TUIManager::PlaceNewFloating() {
    // The start is the form's corner in global coordinates, shifted past the left and top docks so
    // that the new bars do not cover them.
    QPoint base = fForm ? fForm->mapToGlobal(QPoint(0, 0)) : QPoint();
    if (fFormDocks[tdsLeft]) base.rx() += fFormDocks[tdsLeft]->width();
    if (fFormDocks[tdsTop]) base.ry() += fFormDocks[tdsTop]->height();
    int column = 0, row = 0, tallest = 0;
    for (TToolbarDescriptor& descriptor : fToolbars) {
        QWidget* bar = descriptor.Toolbar;
        if (!descriptor.Registered || !bar || !descriptor.New || !IsFloating(bar)) continue;
        // A bar whose x is 0 begins a new row; others continue to the right. Two such bars, each
        // 100 wide and 30 high, land at (0, 0) and (0, 30) from the base, and a third with another
        // x goes beside the second at (100, 30).
        if (bar->x() == 0) {
            column = 0;
            row += tallest;
            tallest = 0;
        }
        Float(bar, base + QPoint(column, row));
        column += bar->width();
        tallest = std::max(tallest, bar->height());
        // Cleared so that a later call leaves the bar where the user has moved it since.
        descriptor.New = false;
    }
}

// ---------------------------------------------------------------------------------------------
// States for the main window

std::vector<TToolbarState> TUIManager::GetToolbarsStates() {
    std::vector<TToolbarState> states;
    for (const TToolbarDescriptor& descriptor : fToolbars) {
        QWidget* bar = descriptor.Toolbar;
        if (!descriptor.Registered || !bar) continue;
        TToolbarState state;
        state.Name = descriptor.Name;
        state.Width = bar->width();
        state.Height = bar->height();
        state.Visible = !bar->isHidden();
        state.Docked = !IsFloating(bar);
        // Row, position and side are filled for docked bars and the position on screen for
        // floating ones; the unused fields keep their defaults.
        if (state.Docked) {
            const TToolDock* dock = TToolDock::CurrentDock(bar);
            state.DockRow = dock ? dock->RowOf(bar) : 0;
            state.DockPos = dock ? dock->PositionOf(bar) : 0;
            state.DockSide = CurrentSide(bar);
        } else {
            state.FloatPos = bar->pos();
        }
        states.push_back(state);
    }
    return states;
}

void TUIManager::SetToolbarsStates(const std::vector<TToolbarState>& states) {
    for (const TToolbarState& state : states) {
        QWidget* bar = GetToolbarByName(state.Name);
        // A state whose toolbar is not registered at the moment is skipped without notice.
        if (!bar) continue;
        if (state.Docked)
            DockInto(bar, state.DockSide, state.DockRow, state.DockPos);
        else
            Float(bar, state.FloatPos);
        // Asks the widget and not the state, because docking may have failed for lack of a dock. A
        // docked bar gets its size from its dock.
        if (IsFloating(bar)) bar->resize(state.Width, state.Height);
        // Stands outside the muted moves, so eventFilter sees a change of visibility and brings
        // the menu item and the placeholder up to date.
        bar->setVisible(state.Visible);
    }
}

// ---------------------------------------------------------------------------------------------
// Visibility, the placeholder

bool TUIManager::eventFilter(QObject* watched, QEvent* e) {
    // These two events report that the widget itself was shown or hidden, not one of its
    // ancestors, so switching a whole dock off does not count. The manager's own moves and nested
    // calls are left out by fPlacing and fInHook. The event is passed on in any case.
    if ((e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) && !fPlacing && !fInHook) {
        if (auto* bar = qobject_cast<QWidget*>(watched); bar && DescriptorOf(bar)) VisibilityChanged(bar);
    }
    return QObject::eventFilter(watched, e);
}

void TUIManager::VisibilityChanged(QWidget* bar) {
    fInHook = true;
    UpdatePlaceholder(bar);
    fInHook = false;
    // Set after the placeholder has been dealt with, which may have shown the bar again. If the
    // user hides the last toolbar where no dock exists, it returns and its item is checked again.
    if (TToolbarDescriptor* descriptor = DescriptorOf(bar); descriptor && descriptor->MenuItem)
        descriptor->MenuItem->setChecked(!bar->isHidden());
}

// Keeps the toolbars menu reachable: with no menu bar and no visible toolbar, a disabled bar whose
// context menu is the toolbars menu is put into a dock. The dock is that of the changed toolbar,
// else the last one it belonged to, else the first found in the order top, bottom, left, right.
void TUIManager::UpdatePlaceholder(QWidget* changed) {
    const bool anyVisible = std::any_of(fToolbars.begin(), fToolbars.end(), [](const TToolbarDescriptor& d) {
        return d.Registered && d.Toolbar && !d.Toolbar->isHidden();
    });
    if (fHasMenu || anyVisible) {
        if (fFictiveToolbar) fFictiveToolbar->hide();
        return;
    }
    TToolDock* dock = nullptr;
    if (changed) {
        dock = TToolDock::CurrentDock(changed);
        if (!dock)
            if (const TToolbarDescriptor* descriptor = DescriptorOf(changed)) dock = descriptor->LastDock;
    }
    for (int side = 0; side < 4 && !dock; ++side) dock = fFormDocks[side];
    if (!dock) {
        // The last toolbar cannot be hidden where no placeholder could keep the menu reachable.
        if (changed) {
            // The former value is restored and not simply cleared, since VisibilityChanged may
            // have set the flag already and still needs it after this returns.
            const bool inHook = fInHook;
            fInHook = true;
            changed->show();
            fInHook = inHook;
        }
        return;
    }
    if (!fFictiveToolbar) {
        fFictiveToolbar = new QToolBar();
        fFictiveToolbar->setObjectName("fFictiveToolbar");
        fFictiveToolbar->setMovable(false);
        fFictiveToolbar->setFloatable(false);
        fFictiveToolbar->setEnabled(false);
        fFictiveToolbar->addAction(QString())->setEnabled(false);
        fFictiveToolbar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(fFictiveToolbar, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { ToolbarsMenu()->popup(fFictiveToolbar->mapToGlobal(at)); });
        TToolDock::SetFullSize(fFictiveToolbar, true);
        fFictiveToolbar->hide();
    }
    // Set on each use, because the placeholder is created once but may go to a different dock
    // every time.
    fFictiveToolbar->setAllowedAreas(ToolBarAreaOf(dock->Side()));
    ++fPlacing;
    // Goes into a row of its own after the existing ones: with bars up to row 1 it takes row 2. In
    // an empty dock it takes the highest row as it is.
    dock->Insert(fFictiveToolbar, dock->HighestRow() + (dock->ToolbarCount() > 0 ? 1 : 0), 0);
    fFictiveToolbar->show();
    --fPlacing;
}

// ---------------------------------------------------------------------------------------------
// Menus

QMenu* TUIManager::ToolbarsMenu() {
    // Built on first use and then kept. RegisterToolbar counts on the three actions added here
    // staying last, so a further fixed entry means adjusting its insertion index too.
    if (fToolbarsMenu) return fToolbarsMenu.get();
    fToolbarsMenu = std::make_unique<QMenu>();
    // A menu without a parent is a window of its own: this manager frees it, not the program's end.
    SetWindowOwned(fToolbarsMenu.get());
    fToolbarsMenu->setObjectName("ToolbarsMenu");
    fToolbarsMenu->addSeparator();
    fShowTextItem = fToolbarsMenu->addAction(QStringLiteral("Подписи к кнопкам"));
    fShowTextItem->setCheckable(true);
    fShowTextItem->setChecked(fShowText);
    connect(fShowTextItem, &QAction::triggered, this, [this] { SetShowText(!fShowText); });
    fCustomizeItem = fToolbarsMenu->addAction(QStringLiteral("Настройка..."));
    fCustomizeItem->setVisible(false);
    connect(fCustomizeItem, &QAction::triggered, this, &TUIManager::OpenCustomization);
    // The top and bottom docks get their context menu here, together with the menu itself, so it
    // works on them from the first call on.
    for (int side : {tdsTop, tdsBottom}) {
        TToolDock* dock = fFormDocks[side];
        if (!dock) continue;
        dock->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(dock, &QWidget::customContextMenuRequested, this,
                [this, dock](const QPoint& at) { ToolbarsMenu()->popup(dock->mapToGlobal(at)); });
    }
    return fToolbarsMenu.get();
}

void TUIManager::SetShowText(bool showText) {
    fShowText = showText;
    // The menu may not exist yet; ToolbarsMenu then takes the mark from fShowText when it is
    // built. Setting the mark from code does not emit triggered, so there is no loop back into
    // this method.
    if (fShowTextItem) fShowTextItem->setChecked(showText);
    for (const TToolbarDescriptor& descriptor : fToolbars)
        if (auto* bar = qobject_cast<QToolBar*>(descriptor.Toolbar.data()); bar && descriptor.Registered)
            bar->setToolButtonStyle(showText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void TUIManager::OpenCustomization() {
    // The dialog is created once and reused. It belongs to the form's window, and the guarded
    // pointer becomes null if that window destroys it, in which case a new one is made here.
    if (!fTBC) fTBC = new TTBCustomizationFrm(fForm ? fForm->window() : nullptr);
    fTBC->ShowThemesPanel = ShiftHeld && ShiftHeld();
    ShowCustomization(*fTBC);
}

void TUIManager::FillToolbarsSubmenu() {
    if (!fSMToolbars) return;
    QMenu* menu = ToolbarsMenu();
    // The same action objects sit in both menus, so their check marks always agree. They are
    // removed and added again so that toolbars registered since the last showing appear in the
    // menu's order.
    for (QAction* action : menu->actions()) fSMToolbars->removeAction(action);
    fSMToolbars->addActions(menu->actions());
}

void TUIManager::FillWindowList() {
    if (!fSMWindow) return;
    // Deletes just the entries of the kinds created below, so other entries the form put into this
    // menu stay. The debug items come from a module and may be of another kind, hence their
    // separate list.
    for (QAction* action : fSMWindow->actions())
        if (dynamic_cast<TUIItem*>(action) || dynamic_cast<TUISeparator*>(action)) delete action;
    for (const QPointer<QObject>& item : fDebugItems) delete item.data();
    fDebugItems.clear();

    std::vector<QWidget*> forms;
    QWidget* active = nullptr;
    QWidget* activeWindow = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        const Qt::WindowType type = window->windowType();
        // Tool windows, popups and the like are left out. Toolbars made to float by Float are
        // Qt::Tool windows and thus never appear in the list.
        if (type != Qt::Window && type != Qt::Dialog) continue;
        if (ITopLevelFormContainer* container = ContainerOfWindow(window)) {
            // The main window lists the documents it hosts, not itself.
            std::vector<TTopLevelForm*> hosted;
            container->GetTopLevelForms(hosted);
            forms.insert(forms.end(), hosted.begin(), hosted.end());
            if (!active) active = container->GetActiveTopLevelForm();
            continue;
        }
        if (auto* frame = qobject_cast<TTopLevelFormWindow*>(window); frame && frame->Form()) {
            // The form is listed and not its frame, so the caption and BringForward work with the
            // form.
            forms.push_back(frame->Form());
            if (window == activeWindow && !active) active = frame->Form();
            continue;
        }
        forms.push_back(window);
        if (window == activeWindow && !active) active = window;
    }
    for (QWidget* form : forms) {
        auto* item = new TUIItem(ListCaption(QString::fromStdString(WindowCaption(form))), fSMWindow);
        item->LinkedForm = form;
        item->setCheckable(true);
        item->setChecked(form == active);
        connect(item, &QAction::triggered, this, [item] {
            if (item->LinkedForm) BringForward(item->LinkedForm);
        });
        fSMWindow->addAction(item);
    }
    if (ShiftHeld && ShiftHeld()) {
        fSMWindow->addAction(new TUISeparator(fSMWindow));
        ComPtr<IDebugMenuItemProvider> provider = OfferedModule<IDebugMenuItemProvider>(fKernel, "database");
        if (!provider) {
            Put(TLogLevel::INFO, "the window list's debug items: the module \"database\" is not available");
            // The ordinary window entries are already in place, so a missing module costs only the
            // debug items.
            return;
        }
        for (const char* name : {"rq_inspector", "dm_profile"}) {
            try {
                if (auto* action = qobject_cast<QAction*>(provider->CreateDebugMenuItem(name, fSMWindow))) {
                    fSMWindow->addAction(action);
                    fDebugItems.emplace_back(action);
                }
            } catch (const std::exception& e) {
                // Caught for each item, so a failure in one does not keep the other from being
                // added.
                PutException(e);
            }
        }
    }
}

}  // namespace kiv
