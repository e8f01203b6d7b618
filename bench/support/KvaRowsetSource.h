// A table's rows loaded from kva through the client's own road, for the benchmarks that time a
// rowset against a database's own reader: a rows cache of the table, an active datamodel (a
// datamodel loads its sources only while it is active, as a form's is once it opens) and a table
// data source over them, made anew for every round.
#pragma once

#include <memory>

#include "../../tests/kivnet/rowsets/rowset/KvaTableSource.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivbench {

class KvaRowsetSource {
public:
    KvaRowsetSource(double table, double database)
        : provider_(std::make_unique<kivnet::RowCacheProvider>(listeners_)),
          datamodel_(new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr)) {
        kivnet::RowsCacheSettings settings;
        settings.tableId = table;
        settings.databaseId = database;
        kivnet::RowsCache& cache = *provider_->GetRowsCache(settings);
        datamodel_->SetActive(true, nullptr);
        source_ = std::make_unique<kivtest::KvaTableSource>(*datamodel_, 5, list_, cache, table, true);
    }
    ~KvaRowsetSource() {
        source_.reset();
        datamodel_->Release();
        provider_.reset();
    }
    KvaRowsetSource(const KvaRowsetSource&) = delete;
    KvaRowsetSource& operator=(const KvaRowsetSource&) = delete;

    // Loads every row; false when the load failed.
    bool Load() { return source_->EnsureLoaded() && source_->loadState == kivnet::Request::kDone; }
    kiv::IDbRowset& Rows() { return *source_->rows; }

private:
    struct Manager final : kivnet::CursorListManager {};

    kivnet::DataNotificationList listeners_;
    std::unique_ptr<kivnet::RowCacheProvider> provider_;
    kivnet::Datamodel* datamodel_;
    Manager manager_;
    kivnet::CachedCursorList list_{&manager_, 0};
    std::unique_ptr<kivtest::KvaTableSource> source_;
};

}  // namespace kivbench
