// What datamodels share: the block of a tree (held by its top datamodel or a fully isolated child)
// and the process-wide lists of live and delayed datamodels with the id counter. All of it is used on
// the host's thread and is not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/datasources/datamodel/DataNotificationList.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivnet {

class Datamodel;
class TransactionCaches;

class RowCacheProvider;

// The block of one datamodel tree.
struct DatamodelSharedData {
    DataNotificationList notifications;
    // Server-side transactions: the mode and the datamodel that holds them.
    bool serverTransactionMode = false;
    int32_t serverTransactionHolder = 0;
    bool serverSessionSwitched = false;
    // The tree's rows caches and agent sessions as its transactions use them; nil: none (only a
    // table writer's direct records can then be committed).
    TransactionCaches* caches = nullptr;

    // The tree's cursor lists, and its rows caches (made by the first table source that asks;
    // their kind lives above this room, so the holder keeps its deleter). Declared after the
    // notifications, so that they leave before the list they stand in.
    std::unique_ptr<CachedCursorManager> cursors;
    // The lists of the sources that keep their own.
    std::unique_ptr<PrivateCachedCursorManager> privateCursors;
    std::shared_ptr<RowCacheProvider> rowsCaches;
    // What `caches` points to when the tree made it over rowsCaches; after them, so that it
    // leaves first.
    std::shared_ptr<TransactionCaches> ownCaches;
};

class DatamodelTree {
public:
    // The next datamodel id: from 1, one more each time, never reused.
    static int32_t NextId() noexcept;
    // Live datamodels in creation order.
    static void AddLive(Datamodel* datamodel);
    static void RemoveLive(Datamodel* datamodel) noexcept;
    static const std::vector<Datamodel*>& Live() noexcept;
    // The ids that have a statistics item (one per live datamodel).
    static const std::vector<int32_t>& StatisticItems() noexcept;
    // Datamodels closed with requests still running; freed once those ended.
    static std::vector<Datamodel*>& Delayed() noexcept;
    // Frees, from the last entry to the first, the delayed ones whose requests have ended.
    static void FreeDelayedDatamodels();
};

}  // namespace kivnet
