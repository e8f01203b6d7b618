/*
 * Maps each dock position to a multi-dock and its splitter, and uses that table to find the side a
 * panel lies in when the panel is to be shown. The table must be filled by RegisterDocks or
 * RegisterDock first; until then a panel has no entry and is simply shown or hidden. The entries
 * do not own the widgets, and a destroyed one reads as null.
 */
#include "rtl/gui/docks/DkManager.h"

namespace kiv {

namespace {

// The side of a splitter's alignment; -1 for the alignments that name none.
int SideOf(TAlign align) {
    switch (align) {
        case alTop: return dpxTop;
        case alBottom: return dpxBottom;
        case alLeft: return dpxLeft;
        case alRight: return dpxRight;
        default: return -1;
    }
}

}  // namespace

void TDkManager::RegisterDocks(QObject* control) {
    docks = {};
    for (QObject* child : control->findChildren<QObject*>()) {
        if (auto* dock = qobject_cast<TMultiDock*>(child)) {
            TDockInfo& entry = docks[static_cast<size_t>(dock->Position())];
            if (!entry.dock) entry.dock = dock;
        } else if (auto* splitter = qobject_cast<TDkSplitter*>(child)) {
            const int side = SideOf(splitter->Align());
            // A splitter aligned to the client or to nothing has no slot, and -1 must not reach
            // the array index.
            if (side < 0) continue;
            TDockInfo& entry = docks[static_cast<size_t>(side)];
            if (!entry.splitter) entry.splitter = splitter;
        }
    }
}

void TDkManager::RegisterDock(TDockPosition position, TMultiDock* dock, TDkSplitter* splitter) {
    docks[static_cast<size_t>(position)] = {dock, splitter};
}

TDockInfo* TDkManager::EntryOf(QDockWidget* panel) {
    TMultiDock* current = TMultiDock::CurrentDock(panel);
    // Leaving early also keeps a floating panel from matching an entry whose dock is null.
    if (!current) return nullptr;
    for (TDockInfo& entry : docks)
        if (entry.dock == current) return &entry;
    return nullptr;
}

void TDkManager::ShowPanel(QDockWidget* panel) {
    panel->show();
    if (TDockInfo* entry = EntryOf(panel); entry && entry->splitter && entry->splitter->IsMinimized())
        entry->splitter->Restore();
}

void TDkManager::ToggleShowPanel(QDockWidget* panel) {
    // isHidden() tells only of an explicit hide, so a panel in a side squeezed to zero goes on to
    // the lookup below.
    if (panel->isHidden()) {
        panel->show();
        return;
    }
    TDockInfo* entry = EntryOf(panel);
    if (!entry) {
        panel->hide();
        return;
    }
    if (entry->splitter && entry->splitter->IsMinimized()) entry->splitter->Restore();
}

}  // namespace kiv
