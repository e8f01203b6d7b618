// The developers' menus: the submenu "Отладка" of the metadata tree window, which gathers the debug
// commands the modules declare in their ini files and the runtime library's own switches, and the
// request inspectors' pop-up of the main window's status bar, to which a caller adds its own items
// for one showing.
#pragma once

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

class IIniEnvironment;
class IKivoraKernel;
class TProfilerForm;

// One debug command that a module's ini file declares.
struct TDebugMenuItemRec {
    std::string module;  // the module that provides the command
    std::string name;    // the command's name for that module
    int32_t group = 0;
    int32_t order = 0;
};

// The sections "debug_menu_item" of the ini environment, sorted by group and then by order; a
// missing or non-integer group or order sorts after all others, an empty module name is "kernel".
std::vector<TDebugMenuItemRec> ReadDebugMenuItems(IIniEnvironment* ini);

class TDebugFunctionsMenu final : public QMenu {
    Q_OBJECT
public:
    // Builds the submenu from the kernel's ini environment; raises the kernel's error when a
    // declared module cannot be had or does not provide debug items.
    explicit TDebugFunctionsMenu(QWidget* owner, IKivoraKernel* kernel);

    QAction* miMemoryControl = nullptr;
    QAction* miProfiler = nullptr;
    QAction* miCompatibilityMode = nullptr;

    // Runs each time the submenu opens.
    void FSubmenuItemPopup();
    void miMemoryControlClick();
    // Shows the profiler's viewer, made as a top-level form on first use; once that form is freed
    // the next click makes a new one.
    void miProfilerClick();
    void miCompatibilityModeClick();

    QPointer<TProfilerForm> f_Profiler;

private:
    IKivoraKernel* kernel_;
};

// The request inspectors' pop-up: the live request inspector and the data-model profile of the
// module "database", left out when no module "database" answers for it.
class TInspectorsDebugMenu final : public QMenu {
    Q_OBJECT
public:
    explicit TInspectorsDebugMenu(QWidget* owner, IKivoraKernel* kernel);

    QAction* miRequestInspector = nullptr;
};

// Shows the one inspectors' pop-up of the process (made on first use from the kernel QuorvelKernel,
// kept until the application ends) at the mouse position with the given items, nil ones skipped,
// after its own, and waits until it closes. The items are taken out again afterwards, also when the
// showing fails, so that the caller keeps them. exec shows the menu at a point and returns once it
// is closed; by default the menu's own exec.
void ShowInspectorsDebugMenu(const QList<QAction*>& items,
                             const std::function<void(QMenu& menu, QPoint at)>& exec = {});

}  // namespace kiv
