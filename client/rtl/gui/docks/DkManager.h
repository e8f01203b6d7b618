// Remembers, for a window with dockable panels, which multi-dock and which splitter lie on each
// side, so that showing a panel also gives back a minimised side.
#pragma once

#include <QPointer>
#include <array>

#include "rtl/gui/docks/Docks.h"

class QObject;

namespace kiv {

struct TDockInfo {
    QPointer<TMultiDock> dock;
    QPointer<TDkSplitter> splitter;
};
// Indexed by the dock position.
using TInfoOfDocks = std::array<TDockInfo, 5>;

class TDkManager {
public:
    // Starts from empty entries; then, over everything control holds (its children and theirs,
    // depth first, each in their order), the first
    // multi-dock of each position and the first splitter of each side (by its alignment) win.
    void RegisterDocks(QObject* control);
    void RegisterDock(TDockPosition position, TMultiDock* dock, TDkSplitter* splitter);
    // Shows the panel and gives back the minimised side of the registered dock that holds it.
    void ShowPanel(QDockWidget* panel);
    // A hidden panel is shown; a visible one is hidden unless it lies in a registered dock, whose
    // minimised side is then given back instead.
    void ToggleShowPanel(QDockWidget* panel);

    const TInfoOfDocks& Docks() const { return docks; }

private:
    // The entry whose dock holds the panel now; nil when it floats or its dock is not registered.
    TDockInfo* EntryOf(QDockWidget* panel);
    TInfoOfDocks docks;
};

}  // namespace kiv
