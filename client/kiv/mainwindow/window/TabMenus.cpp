/*
 * Builds and shows a tab's context menu and the list of tabs, and closes several tabs in one go.
 * Filling is kept apart from showing: the Fill functions put items into a given QMenu, the Show
 * functions make a menu on the stack, have it filled and run it. Items hold the tab's TTabData and
 * a guarded pointer to the window instead of an index, and look the index up when triggered.
 * Kernel services are asked for at the moment of use, and that use is skipped when the service is
 * absent.
 */
#include "kiv/mainwindow/window/TabMenus.h"

#include <QAbstractButton>
#include <QAction>
#include <QStyleOptionMenuItem>

#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Items without an image pass -1: the manager is then not asked and the empty icon comes back, as
// it does without a kernel.
QIcon StandardIcon(int image) {
    QIcon icon;
    if (ComPtr<IImageManager> images = QuorvelKernel && image >= 0 ? QuorvelKernel->GetImageManager() : nullptr)
        images->GetSmallIcon(image, icon);
    return icon;
}

// The menu is the connection's context object, so run is dropped together with the menu and cannot
// fire after it.
QAction* AddItem(QMenu& menu, const QString& text, int image, std::function<void()> run) {
    QAction* action = menu.addAction(StandardIcon(image), text);
    QObject::connect(action, &QAction::triggered, &menu, std::move(run));
    return action;
}

// An item that activates the tab; the tab the menu is about stands out.
QAction* AddTabItem(QMenu& menu, TMainForm& window, int index, bool current) {
    // The data is used without a test: callers pass only indexes SelectableTab accepted, which
    // requires the data to exist.
    TTabData* data = window.Tabs()->Data(index);
    QAction* action = menu.addAction(StandardIcon(window.Tabs()->Image(index)), data->_caption);
    action->setProperty(kCurrentTabProperty, current);
    QPointer<TMainForm> w(&window);
    // The counted reference keeps the record alive while the menu is open; if its tab goes
    // meanwhile, the negative index makes the click do nothing.
    ComPtr<TTabData> hold(data);
    QObject::connect(action, &QAction::triggered, &menu, [w, hold] {
        if (!w) return;
        const int at = w->Tabs()->IndexOfData(hold.Get());
        if (at >= 0) w->ActivateTab(at);
    });
    return action;
}

// On false, type is left as it was; the callers then leave the tab out of the list.
bool NodeType(double node, int32_t& type) {
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(QuorvelKernel.Get(), "metabase");
    TKivNodeInfo info;
    if (!tree || !tree->GetNodeInfo(node, info, 0)) return false;
    type = info.NodeTypeID;
    return true;
}

// The menu's own tab is entered without comparing types, the others only with an equal type. With
// types 7, 4, 7 and the menu on tab 0, tabs 0 and 2 are listed; with 7, 4, 4 only tab 0 is, and it
// is taken out again at the end.
void AddSameTypeTabs(QMenu& menu, TMainForm& window, int index, double node) {
    int32_t type = 0;
    if (!NodeType(node, type)) return;
    QAction* separator = nullptr;
    int listed = 0;
    QAction* own = nullptr;
    for (int i = 0; i < window.Tabs()->count(); ++i) {
        if (!SelectableTab(window, i)) continue;
        if (i != index) {
            // saved is true here so that a tab whose form does not exist yet still counts, through
            // the node in its key.
            const double other = TabNodeId(window.Tabs()->Data(i), true);
            int32_t otherType = 0;
            if (other == 0 || !NodeType(other, otherType) || otherType != type) continue;
        }
        if (!separator) separator = menu.addSeparator();
        QAction* item = AddTabItem(menu, window, i, i == index);
        if (i == index) own = item;
        ++listed;
    }
    // Only this tab: no list.
    if (listed == 1) {
        menu.removeAction(own);
        menu.removeAction(separator);
    }
}

}  // namespace

// The base call fills the option first, since it would overwrite colours set earlier. Three roles
// are set, so the text is blue whichever of them the style draws it with.
void TTabsMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!action || !action->property(kCurrentTabProperty).toBool()) return;
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, QColor(0, 0, 255));
}

double TabNodeId(TTabData* tab, bool saved) {
    if (!tab) return 0;
    if (ComPtr<ITopLevelFormWithNode> withNode = SupportsIntf<ITopLevelFormWithNode>(tab->_form.data()))
        return withNode->GetNodeID();
    double node = 0;
    // The key counts only while there is no form: an existing form without the node interface
    // gives 0 even with saved.
    if (saved && !tab->_form && TryParseTopLevelFormSavedData(tab->_key.data, node)) return node;
    return 0;
}

bool SelectableTab(TMainForm& window, int index) {
    return window.Tabs()->Data(index) && window.Tabs()->isTabVisible(index);
}

void FillTabMenu(QMenu& menu, TMainForm& window, int index) {
    menu.clear();
    TMainTabBar* tabs = window.Tabs();
    TTabData* data = tabs->Data(index);
    if (!data) return;
    QPointer<TMainForm> w(&window);
    ComPtr<TTabData> hold(data);
    // The tab's present index: the menu's items act on the tab, wherever it has moved meanwhile.
    auto at = [w, hold] { return w ? w->Tabs()->IndexOfData(hold.Get()) : -1; };
    if (!data->IsTreeForm()) {
        const bool pinned = tabs->Pinned(index);
        AddItem(menu, pinned ? "Открепить вкладку" : "Закрепить вкладку", kPinImage, [w, at, pinned] {
            // at() is also -1 when the window is gone, so testing the index is enough before using
            // w. The item sets the opposite of the state its text was chosen from.
            if (at() < 0) return;
            w->Tabs()->SetPinned(at(), !pinned);
            w->TabsChanged();
        });
    }
    TTopLevelForm* form = data->_form;
    // Without a form the menu ends here, with the pin item alone, or empty for the tree tab.
    if (!form) return;
    const double node = TabNodeId(data, false);
    if (node != 0)
        AddItem(menu, "Перейти к узлу", kGoToNodeImage, [node] {
            ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(QuorvelKernel.Get(), "metabase");
            if (browser) browser->ShowNode(node, false);
        });
    AddItem(menu, "Закрыть вкладку", kCloseTabImage, [w, at] {
        if (at() >= 0) w->CloseTab(at());
    });
    // The two items are offered by position: on the last of three selectable tabs there are others
    // but none to the right.
    bool right = false, other = false;
    for (int i = 0; i < tabs->count(); ++i) {
        if (i == index || !SelectableTab(window, i)) continue;
        other = true;
        if (i > index) right = true;
    }
    if (right)
        AddItem(menu, "Закрыть вкладки справа", -1, [w, at] {
            if (at() >= 0) CloseRightTabs(*w, at());
        });
    if (other)
        AddItem(menu, "Закрыть другие вкладки", -1, [w, at] {
            if (at() >= 0) CloseOtherTabs(*w, at());
        });
    if (QMenu* own = form->PopupMenu(); own && !own->actions().isEmpty()) {
        menu.addSeparator();
        // The form's actions are shared, not copied: addActions takes no ownership, so they
        // outlive this menu and keep their own handlers.
        menu.addActions(own->actions());
    }
    if (node != 0) {
        // This comes last and in its own try block: when a node lookup throws, the items above are
        // already in place and the menu can still open.
        try {
            AddSameTypeTabs(menu, window, index, node);
        } catch (const std::exception& e) {
            PutException(e);  // the menu goes without the list
        }
    }
}

void ShowTabMenu(TMainForm& window, int index, QPoint globalPos) {
    TTabsMenu menu(&window);
    FillTabMenu(menu, window, index);
    if (!menu.isEmpty()) menu.exec(globalPos);
}

void FillTabsList(QMenu& menu, TMainForm& window) {
    menu.clear();
    for (int i = 0; i < window.Tabs()->count(); ++i)
        if (SelectableTab(window, i)) AddTabItem(menu, window, i, i == window.ActiveTab());
}

void ShowTabsList(TMainForm& window) {
    TTabsMenu menu(&window);
    FillTabsList(menu, window);
    if (menu.isEmpty()) return;
    const QAbstractButton* button = window.Tabs()->ListButton();
    // The menu extends to the left, with sizeHint giving its width before it is shown. With the
    // button's right edge at x 520 and a menu 200 wide, it opens at 523 - 200 = 323.
    const QPoint bottomRight = button->mapToGlobal(QPoint(button->width() + 3, button->height()));
    menu.exec(QPoint(bottomRight.x() - menu.sizeHint().width(), bottomRight.y()));
}

// Collects, asks, then drops. The tabs are collected as references because indexes shift once tabs
// are dropped, and keep is called only while collecting, so the indexes it compares are still the
// caller's. Nothing to close counts as success.
bool CloseTabsExcept(TMainForm& window, const std::function<bool(int index)>& keep) {
    std::vector<ComPtr<TTabData>> going;
    for (int i = 0; i < window.Tabs()->count(); ++i)
        if (SelectableTab(window, i) && !keep(i)) going.emplace_back(window.Tabs()->Data(i));
    for (const ComPtr<TTabData>& tab : going)
        if (!window.QueryCloseForm(window.Tabs()->IndexOfData(tab.Get()))) return false;
    for (const ComPtr<TTabData>& tab : going) {
        // Looked up anew for each tab: once index 2 is dropped, the old 3 is 2. A tab already gone
        // is passed over.
        const int index = window.Tabs()->IndexOfData(tab.Get());
        if (index >= 0) window.DropTab(index);
    }
    return true;
}

// With five unpinned tabs and index 2, tabs 0 to 2 are kept and 3 and 4 go.
bool CloseRightTabs(TMainForm& window, int index) {
    return CloseTabsExcept(window, [&](int i) { return i <= index || window.Tabs()->Pinned(i); });
}

bool CloseOtherTabs(TMainForm& window, int index) {
    return CloseTabsExcept(window, [&](int i) { return i == index || window.Tabs()->Pinned(i); });
}

}  // namespace kiv
