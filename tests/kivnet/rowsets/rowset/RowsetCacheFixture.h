// The rowset suites that read rows: a scripted server holding one table of kRows rows (row i holds
// the number 10 × i and the text "r"), a rows cache over it and the datamodel world of the rowset
// suites. A suite may give the table other metadata.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../caches/records/RecordsTestSupport.h"
#include "RowsetTestSource.h"
#include "kivnet/caches/records/RowsCache.h"

namespace kivtest {

class RowsetCacheFixture : public RequestTest, protected RowsetWorld {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        StartWorld();
        database = FreshDatabase();
        table = database * 10;
        std::map<double, std::string> rows;
        for (int32_t i = 1; i <= kRows; ++i) rows[i] = Record(i * 10, "r");
        tables.SetTable(table, std::move(rows));
        tables.SetContent(table, TableContent());
        tables.server.Start();
        provider = std::make_unique<kivnet::RowCacheProvider>(listeners);
        kivnet::RowsCacheSettings settings;
        settings.tableId = table;
        settings.databaseId = database;
        cache = provider->GetRowsCache(settings);
    }
    void TearDown() override {
        StopWorld();
        provider.reset();
        tables.server.Stop();
        tables.server.ServeQueued();
        RequestTest::TearDown();
    }
    // The table's metadata content.
    virtual std::string TableContent() const { return MetadataContent(); }
    // A source over the cache whose rowset shows the ids 1..n and, beyond the table, the extra ids.
    RowsetSource& Bound(int32_t n, std::vector<double> extra = {}) {
        std::vector<double> ids;
        for (int32_t i = 1; i <= n; ++i) ids.push_back(i);
        ids.insert(ids.end(), extra.begin(), extra.end());
        RowsetSource& source = Source(5, cache);
        source.rows->AssignCursor(Cursor(ids), true);
        return source;
    }

    static constexpr int32_t kRows = 200;
    TableServer tables;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    kivnet::RowsCache* cache = nullptr;
    double database = 0;
    double table = 0;
};

}  // namespace kivtest
