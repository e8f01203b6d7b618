// A table source as far as a load from kva goes, for the rowset's kva suite and the end-to-end
// benchmark: on open its cursor is loaded with the cursor-rows request (records into the table's
// rows cache, or ids only) with the source's sort, and the rowset is bound to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {

class KvaTableSource final : public kivnet::DataSource {
public:
    using Held = std::unique_ptr<kivnet::LoadCursorRowsRequest, kivnet::RequestDestroyer>;

    KvaTableSource(kivnet::Datamodel& datamodel, int32_t uid, kivnet::CachedCursorList& list, kivnet::RowsCache& cache,
                   double table, bool withRecords)
        : DataSource(datamodel), table_(table), withRecords_(withRecords) {
        SetUid(uid);
        cursorList_ = &list;
        rowsCache_ = &cache;
        SetRowsetMetadata(cache.GetTableMetadata());
        SetBasedTableId(table);
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
        // Not yet bound: the first load selects (opens) its cursor.
        state_ = 1;
    }

    int32_t GetSourceType() override { return 2; }
    void SortBy(const std::vector<std::pair<int32_t, bool>>& fields) {
        for (const auto& [field, ascending] : fields) sortFields_.push_back({Uid(), field, ascending});
    }
    void StartCursorLoad() override {
        if (!cursor) {
            Held r = StartLoad(true);
            loadState = r->GetState();
            loadMessage = r->Message().c_str();
        }
        if (rows->CursorId() != cursor->id) rows->AssignCursor(*cursor, false);
    }
    // A new cursor of the list becomes the source's and its load is sent; a synchronous load is
    // over on return.
    Held StartLoad(bool synchronous) {
        uint32_t number = 0;
        cursor = cursorList_->GetUniqueCursor(number);
        cursor->sort_fields.entries = sortFields_;
        double tableId = 0;
        int32_t session = -1;
        rowsCache_->GetTableId(tableId, session);
        Held r(new kivnet::LoadCursorRowsRequest({nullptr, session, cursor, synchronous, table_}));
        r->SetLink({0, table_, 0, 0});
        for (const kiv::TSortFieldInfo& field : sortFields_) r->SetSort(field.field_id, field.ascending, {});
        if (withRecords_) r->SetReceiver(rowsCache_, this);
        r->Send();
        return r;
    }

    kivnet::Rowset* rows = nullptr;
    kivnet::CachedCursor* cursor = nullptr;
    int32_t loadState = kivnet::Request::kDone;
    std::string loadMessage;

private:
    double table_;
    bool withRecords_;
};

}  // namespace kivtest
