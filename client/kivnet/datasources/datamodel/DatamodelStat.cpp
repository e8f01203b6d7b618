/*
 * Adds datamodel counts and memory estimates to a TDmStat that the caller supplies; nothing is
 * reset here, so repeated calls on one record accumulate. Cursors and rows caches hang on the
 * shared data of a tree, and are counted at the datamodel that owns that tree. The walk goes from
 * the tree's cursor manager through its lists, then through the nested private managers, and ends
 * with the rows caches, which add their own share.
 */
#include "kivnet/datasources/datamodel/DatamodelStat.h"

#include <cstddef>

#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTransaction.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivnet {
namespace {

void Add(int32_t& field, size_t amount) { field += static_cast<int32_t>(amount); }

// The cursor object itself is part of CachedCursor::CalcMemorySize: nothing is added for it apart.
void AddCursors(CachedCursorList& list, kiv::TDmStat& stat) {
    for (adt::ListItem* item = list.cursors.First(); item; item = item->Next()) {
        ++stat.cursorCount;
        Add(stat.cursorsMemory, static_cast<CachedCursor*>(item)->CalcMemorySize());
    }
}

}  // namespace

void DatamodelStat::AddMemoryStat(Datamodel& datamodel, kiv::TDmStat& stat) {
    ++stat.dmCount;
    // A child on its parent's tree would reach the same shared data, so going on would count those
    // cursors and rows once more per child.
    if (!datamodel.HasOwnTree()) return;
    DatamodelSharedData& tree = datamodel.GetRootSharedData();
    // The manager exists once a source has made cursors; without it the rows caches below are
    // still counted.
    if (CachedCursorManager* manager = tree.cursors.get()) {
        Add(stat.cursorsMemory, sizeof(CachedCursorManager));
        for (adt::ListItem* item = manager->items.First(); item; item = item->Next())
            AddCursors(static_cast<CachedCursorManager::CursorListItem*>(item)->list, stat);
        for (PrivateCachedCursorManager* nested : manager->private_managers) {
            Add(stat.cursorsMemory, sizeof(PrivateCachedCursorManager));
            nested->ForEachList([&](CachedCursorList& list) { AddCursors(list, stat); });
        }
    }
    if (tree.caches) tree.caches->AddRowsMemoryStat(stat);
}

void DatamodelStat::AddAll(kiv::TDmStat& stat) {
    for (Datamodel* datamodel : DatamodelTree::Live()) AddMemoryStat(*datamodel, stat);
}

}  // namespace kivnet
