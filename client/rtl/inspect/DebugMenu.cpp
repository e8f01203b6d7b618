#include "rtl/inspect/DebugMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <algorithm>
#include <climits>

#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/inspect/ProfilerForm.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/debug/DebugSys.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {

namespace {

// The memory tracker runs for the rest of the process once started.
bool memoryTrackerStarted = false;

QPointer<TInspectorsDebugMenu> inspectorsMenu;

void FreeInspectorsMenu() { delete inspectorsMenu.data(); }

// The integer of a key, or the largest one when the key is missing or holds no integer.
int32_t SortKey(ISection& section, const char* key) {
    const int32_t index = section.IndexOf(key);
    int32_t value = 0;
    if (index < 0 || !IniStrToInt(section.ParamByIndex(index), value)) return INT32_MAX;
    return value;
}

// The module's debug items; the kernel raises for a module it cannot have, and a module that does
// not answer is refused the same way.
ComPtr<IDebugMenuItemProvider> Provider(IKivoraKernel* kernel, const std::string& module) {
    ComPtr<IDebugMenuItemProvider> provider = GetKernelModule<IDebugMenuItemProvider>(kernel, module);
    if (!provider) throw EKernelError("Модуль " + module + " не поддерживает указанный интерфейс");
    return provider;
}

// The provider's action for the command, owned by owner; nil, and logged, when the provider gives
// something that is no menu item.
QAction* CreateItem(IDebugMenuItemProvider& provider, const TDebugMenuItemRec& rec, QObject* owner) {
    QObject* made = provider.CreateDebugMenuItem(rec.name, owner);
    if (auto* action = qobject_cast<QAction*>(made)) return action;
    delete made;
    Put(TLogLevel::WARN, "the debug menu: the module " + rec.module + " gave no item for " + rec.name);
    return nullptr;
}

}  // namespace

std::vector<TDebugMenuItemRec> ReadDebugMenuItems(IIniEnvironment* ini) {
    std::vector<TDebugMenuItemRec> items;
    ComPtr<ISectionList> sections = ini ? ini->GetTypedSections("debug_menu_item") : nullptr;
    for (int32_t i = 0, n = sections ? sections->Count() : 0; i < n; ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        TDebugMenuItemRec rec;
        rec.module = section->ModuleName().empty() ? "kernel" : section->ModuleName();
        rec.name = section->ParamByName("name");
        rec.group = SortKey(*section, "group");
        rec.order = SortKey(*section, "order");
        items.push_back(std::move(rec));
    }
    std::stable_sort(items.begin(), items.end(), [](const TDebugMenuItemRec& a, const TDebugMenuItemRec& b) {
        return a.group != b.group ? a.group < b.group : a.order < b.order;
    });
    return items;
}

TDebugFunctionsMenu::TDebugFunctionsMenu(QWidget* owner, IKivoraKernel* kernel) : QMenu(owner), kernel_(kernel) {
    setObjectName("fDebugMenu");
    const std::vector<TDebugMenuItemRec> items =
        ReadDebugMenuItems(kernel ? kernel->GetIniEnvironment().Get() : nullptr);
    setTitle(QStringLiteral("Отладка"));
    for (size_t i = 0; i < items.size(); ++i) {
        ComPtr<IDebugMenuItemProvider> provider = Provider(kernel, items[i].module);
        if (i > 0 && items[i].group != items[i - 1].group) addSeparator();
        if (QAction* action = CreateItem(*provider, items[i], this)) addAction(action);
    }
    miMemoryControl = addAction(QStringLiteral("Контроль за потреблением памяти"));
    miMemoryControl->setObjectName("miMemoryControl");
    connect(miMemoryControl, &QAction::triggered, this, [this] { miMemoryControlClick(); });
    miProfiler = addAction(QStringLiteral("Профайлер"));
    miProfiler->setObjectName("miProfiler");
    connect(miProfiler, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { miProfilerClick(); }); });
    addSeparator();
    miCompatibilityMode = addAction(QStringLiteral("Режим совместимости с тонким клиентом"));
    miCompatibilityMode->setObjectName("miCompatibilityMode");
    miCompatibilityMode->setCheckable(true);
    miCompatibilityMode->setChecked(g_ThinClientCompatibilityMode);
    connect(miCompatibilityMode, &QAction::triggered, this, [this] { miCompatibilityModeClick(); });
    connect(this, &QMenu::aboutToShow, this, [this] { FSubmenuItemPopup(); });
}

void TDebugFunctionsMenu::FSubmenuItemPopup() {
    miMemoryControl->setEnabled(!memoryTrackerStarted);
    // Another window's submenu may have flipped the process-wide flag.
    miCompatibilityMode->setChecked(g_ThinClientCompatibilityMode);
    // Asking loads the script framework's module ahead of the tools that need it; the answer
    // itself is not kept. A program without it only notes so.
    try {
        (void)GetKernelComponent<IScriptFrameworkFactory>(kernel_, "script_framework");
    } catch (const std::exception& e) {
        Put(TLogLevel::INFO, std::string("the debug menu: no script framework: ") + e.what());
    }
}

void TDebugFunctionsMenu::miMemoryControlClick() {
    InitMemoryTracker();
    memoryTrackerStarted = true;
}

void TDebugFunctionsMenu::miProfilerClick() {
    if (!f_Profiler) {
        TProfilerForm* form = nullptr;
        AppUi::CreateTopLevelForm(form);
        f_Profiler = form;
    }
    AppUi::ShowForm(f_Profiler);
    f_Profiler->raise();
}

void TDebugFunctionsMenu::miCompatibilityModeClick() {
    g_ThinClientCompatibilityMode = !g_ThinClientCompatibilityMode;
    miCompatibilityMode->setChecked(g_ThinClientCompatibilityMode);
}

TInspectorsDebugMenu::TInspectorsDebugMenu(QWidget* owner, IKivoraKernel* kernel) : QMenu(owner) {
    miRequestInspector = addAction(QStringLiteral("Инспектор запросов"));
    miRequestInspector->setObjectName("miRequestInspector");
    connect(miRequestInspector, &QAction::triggered, this, [] { AppUi::RunGuarded(ExecuteRequestInspector); });
    // The data-model profile is the module "database"'s; without that module the menu goes
    // without it rather than not at all.
    try {
        ComPtr<IDebugMenuItemProvider> provider = Provider(kernel, "database");
        if (QAction* action = CreateItem(*provider, {"database", "dm_profile", 0, 0}, this)) addAction(action);
    } catch (const std::exception& e) {
        Put(TLogLevel::INFO, std::string("the inspectors' debug menu: no data-model profile: ") + e.what());
    }
}

void ShowInspectorsDebugMenu(const QList<QAction*>& items, const std::function<void(QMenu& menu, QPoint at)>& exec) {
    const QPoint at = QCursor::pos();
    if (!inspectorsMenu) {
        inspectorsMenu = new TInspectorsDebugMenu(nullptr, QuorvelKernel.Get());
        static const bool freedWithTheApplication = (qAddPostRoutine(FreeInspectorsMenu), true);
        (void)freedWithTheApplication;
    }
    QList<QPointer<QAction>> added;
    for (QAction* item : items) {
        if (!item) continue;
        inspectorsMenu->addAction(item);
        added << item;
    }
    // The caller's items leave the menu whichever way the showing ends; one that was freed
    // meanwhile has left it already.
    struct TTakeOut {
        QList<QPointer<QAction>>& items;
        ~TTakeOut() {
            for (const QPointer<QAction>& item : items)
                if (item && inspectorsMenu) inspectorsMenu->removeAction(item);
        }
    } takeOut{added};
    if (exec)
        exec(*inspectorsMenu, at);
    else
        inspectorsMenu->exec(at);
}

}  // namespace kiv
