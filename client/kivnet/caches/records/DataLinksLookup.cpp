/*
 * Answers which master row a detail record points to, using metadata and cached records rather
 * than a request for the master row itself. GetMasterRowId takes the relation from the master
 * table's metadata, has CacheOf supply the detail table's rows cache, loads the one record and
 * reads its link column. The caches stay in the object between calls, so a second question about
 * the same detail table reuses the first one's cache. A static initializer hands the factory over
 * before any lookup is made through it.
 */
#include "kivnet/caches/records/DataLinksLookup.h"

#include <exception>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/metadata/Relation.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/session/Session.h"

namespace kivnet {
namespace {

// Relation ids up to this one are the built-in link kinds, not relations of a table.
constexpr int32_t kLastLinkKind = 4;

// Holds one reference on a metadata.
struct MetadataHold {
    TableMetadata* metadata;
    // Runs on each way out of the scope, so an early return or an exception from Load still gives
    // the reference back.
    ~MetadataHold() { metadata->Release(); }
};

kiv::IDataLinksLookup* Make(uint32_t route) { return new DataLinksLookup(route); }
const bool g_registered = (SetDataLinksLookupFactory(&Make), true);

}  // namespace

DataLinksLookup::~DataLinksLookup() { (void)g_registered; }

// The reference returned stays valid when caches_ grows, because the vector moves only the owning
// pointers and not the caches.
RowsCache& DataLinksLookup::CacheOf(double detailTableId) {
    for (Entry& e : caches_)
        if (e.tableId == detailTableId) return *e.cache;
    auto cache = std::make_unique<RowsCache>(false);
    // A key of the table alone: every other member 0. The records come from the agent session of
    // the table's database.
    RowsCacheSettings settings;
    settings.tableId = detailTableId;
    MetadataHold detail{new TableMetadata};
    // When the metadata can't be loaded, databaseId keeps its default and the cache is made all
    // the same.
    if (detail.metadata->Load(ContentCacheOf(route_), detailTableId, nullptr))
        settings.databaseId = detail.metadata->DatabaseId();
    cache->Init(settings, false, 0, nullptr);
    // Entered only after Init: if that throws, no half-made cache is left behind and the next call
    // starts again.
    caches_.push_back({detailTableId, std::move(cache)});
    return *caches_.back().cache;
}

// masterRowId is written only when the result is true; a std::exception is logged and ends as
// false.
bool DataLinksLookup::GetMasterRowId(double detailTableId, double detailRowId, int32_t relationId, double masterTableId,
                                     double& masterRowId) noexcept {
    // Relation id 4 is refused here without any loading; 5 is the first one looked up.
    if (relationId <= kLastLinkKind) return false;
    // The metadata and the records are asked on the session's connection.
    RequestRouteScope onRoute(route_);
    try {
        MetadataHold master{new TableMetadata};
        if (!master.metadata->Load(ContentCacheOf(route_), masterTableId, nullptr)) return false;
        const Relation* relation = nullptr;
        for (const Relation* r : master.metadata->Relations())
            if (r->Id() == relationId) relation = r;
        if (!relation || relation->LinkField() == 0) return false;
        RowsCache& cache = CacheOf(detailTableId);
        cache.LoadNewRecords({detailRowId}, RecordRequester{}, nullptr, nullptr);
        RowRef row = cache.GetRow(detailRowId);
        if (!row || row->LoadState() != 2) return false;
        int32_t column = -1;
        row->Metadata()->IndexOfFieldID(relation->LinkField(), column);
        const RecordStore& store = row->Store();
        if (!store.HasValue(column)) return false;
        const ColumnEntry& c = store.columns[size_t(column)];
        double value = 0;
        // The slot counts within the array of its kind: an integer column with slot 3 is read from
        // ints[3] and widened to double. A column of another kind can't hold a row id here.
        switch (SlotKindOf(c.type)) {
            case SlotKind::kInt: value = store.ints[size_t(c.slot)]; break;
            case SlotKind::kDouble: value = store.doubles[size_t(c.slot)]; break;
            default: return false;
        }
        // Zero means the record links to no master row.
        if (value == 0) return false;
        masterRowId = value;
        return true;
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
    }
    return false;
}

}  // namespace kivnet
