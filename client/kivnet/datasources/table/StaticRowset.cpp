/*
 * Gives a static source's rowset its host interface and its client-side sort. The host's calls
 * check that the other rowset is static too and then pass to the owning source, which does the
 * filling. ResortRows reorders the entries through a copy of the list and puts the position back
 * by row id. Exceptions are reported and turned into false, as the host's methods are noexcept.
 */
#include "kivnet/datasources/table/StaticRowset.h"

#include <exception>
#include <vector>

#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/table/StaticDataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/sort/LocalSort.h"
#include "kivnet/rowsets/sort/SortSources.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"

namespace kivnet {

StaticRowset::StaticRowset(StaticDataSource& source) : Rowset(source), owner_(source) {}

kiv::HRESULT StaticRowset::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    // Only the loader interface is answered here; other ids go to the source. The reference added
    // below counts on that source, so the pointer keeps the source alive along with the rowset.
    if (iid != kiv::IRelationDataLoader::IID) return owner_.QueryInterface(iid, out);
    *out = static_cast<kiv::IRelationDataLoader*>(this);
    AddRef();
    return kiv::S_OK;
}

bool StaticRowset::AttachStaticRowset(kiv::IDbRowset* rowset) noexcept {
    // The cast of a null pointer gives null as well, so a missing rowset and a rowset of another
    // kind are both refused here.
    auto* other = dynamic_cast<StaticRowset*>(rowset);
    if (!other) return false;
    try {
        return owner_.AttachTo(other->owner_);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

bool StaticRowset::LoadRelation(kiv::IDbRowset* rowset, int32_t relationId) noexcept {
    auto* other = dynamic_cast<StaticRowset*>(rowset);
    if (!other) return false;
    try {
        return owner_.LoadRelation(other->owner_, relationId);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

void StaticRowset::ResortRows() {
    RowsCache* cache = owner_.GetRowsCache();
    // Without a cache there are no records to compare, and the list keeps its order.
    if (!cache) return;
    RowEntryList& list = Rows();
    std::vector<RowEntry> entries(static_cast<size_t>(list.Count()));
    std::vector<double> ids;
    for (int32_t i = 0; i < list.Count(); ++i) {
        entries[static_cast<size_t>(i)] = list[i];
        ids.push_back(list[i].row_id);
    }
    // Remembered by id, since the sort changes the indexes. An id of 0 means no current row, and
    // then none is set afterwards.
    const double current = CurrentRowId();
    DatamodelSortSources sources(owner_.GetDatamodel());
    const NullSortOrder nullOrder = NullSortOrderOf(*cache, owner_.Settings().nullSortType);
    if (!owner_.ValueGetterSort().items.empty()) {
        const GetterSortContext getter{owner_.ValueGetterSort(), owner_.ValueGetter(), nullOrder};
        LocalSort::SortByProvider(entries, getter, sources, owner_.Uid());
    } else {
        SortRows& rows = sources.Of(owner_).Rows();
        // The comparison reads field values, so records missing from the cache are fetched for the
        // whole list in one go before the sort starts.
        rows.LoadMissingRecords(ids);
        CachedCursor::SortFields fields;
        fields.entries = owner_.SortFieldList();
        fields.local = owner_.LocalSortFlag();
        LocalSort::SortByFields(entries, fields, sources, owner_.Uid(), rows, nullOrder);
    }
    list.Resize(0);
    for (const RowEntry& entry : entries) {
        // Append takes only the id, so the whole entry is then written over the new item; the
        // entry's other parts would be lost without it.
        list.Append(entry.row_id);
        list[list.Count() - 1] = entry;
    }
    AdvanceListStamp();
    if (current != 0) SetCurrentRowById(current);
}

}  // namespace kivnet
