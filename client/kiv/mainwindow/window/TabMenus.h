// The main window's two tab menus: the context menu of a tab (pin, go to its node, close it, the
// tabs right of it or the others, the form's own items, the tabs of the same node type) and the
// list of all tabs behind the strip's drop-down button.
#pragma once

#include <QMenu>
#include <QPoint>
#include <functional>

namespace kiv {

class TMainForm;
class TTabData;

inline constexpr int kPinImage = 3532, kGoToNodeImage = 2602, kCloseTabImage = 3496;
// The property of the item of the tab a menu is about: such an item reads in blue.
inline constexpr const char* kCurrentTabProperty = "currentTab";

// A menu whose current-tab item reads in blue.
class TTabsMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

// The node the tab shows: its form's, else (with saved) the one its saved key names; 0 for none.
double TabNodeId(TTabData* tab, bool saved);
// A tab the user can choose: shown and with data.
bool SelectableTab(TMainForm& window, int index);

// The context menu of the tab, emptied and filled again; nothing for no tab (-1).
void FillTabMenu(QMenu& menu, TMainForm& window, int index);
void ShowTabMenu(TMainForm& window, int index, QPoint globalPos);
// One item per selectable tab, in tab order; the active one stands out.
void FillTabsList(QMenu& menu, TMainForm& window);
// Opens the list under the drop-down button, its right edge 3 pixels right of the button's.
void ShowTabsList(TMainForm& window);

// Asks every selectable tab that keep does not hold whether it may close and, when none refused,
// closes them all; false when one refused (then none closed).
bool CloseTabsExcept(TMainForm& window, const std::function<bool(int index)>& keep);
// The unpinned tabs right of the tab; the unpinned tabs except it.
bool CloseRightTabs(TMainForm& window, int index);
bool CloseOtherTabs(TMainForm& window, int index);

}  // namespace kiv
