// The prefetch of the records a rowset's rows refer to, over a scripted server: the referenced ids of
// the rows the cache holds, each once, queued in the referenced table's rows cache of the datamodel
// tree; for a referenced table with client calculations, in the cache of the dependant directory of
// that link field, or nowhere without one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RowsetCacheFixture.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

// A dependant directory source as far as the prefetch asks it: its link field, its table, its cache.
class DirectorySource final : public kivnet::DataSource, public kiv::IDbDirectory {
public:
    DirectorySource(kivnet::Datamodel& datamodel, double table, int32_t linkField, kivnet::RowsCache& cache)
        : DataSource(datamodel), linkField_(linkField) {
        SetUid(9);
        SetBasedTableId(table);
        rowsCache_ = &cache;
    }
    int32_t GetSourceType() override { return 3; }
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        if (iid != kiv::IDbDirectory::IID) return kiv::E_NOINTERFACE;
        *out = static_cast<kiv::IDbDirectory*>(this);
        return kiv::S_OK;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetLinkedRowset(kiv::IDbRowset** rowset) noexcept override { *rowset = nullptr; }
    void GetParentRowset(kiv::IDbRowset** rowset) noexcept override { *rowset = nullptr; }
    void GetLinkFieldId(int32_t& id) noexcept override { id = linkField_; }
    int32_t GetLinkedSourceUid() noexcept override { return 0; }

private:
    int32_t linkField_;
};

class RowsetPrefetchTest : public RowsetCacheFixture {
protected:
    // Field 1 refers to the referenced table.
    std::string TableContent() const override {
        std::string s = TagBytes(1, LeBytes(int32_t{4}));
        s += TagBytes(10, LeBytes(int32_t{1})) + TagBytes(12, LeBytes(int32_t{1})) + TagBytes(16, "") +
             TagBytes(151, LeBytes(Referenced()));
        s += TagBytes(10, LeBytes(int32_t{2})) + TagBytes(12, LeBytes(int32_t{3}));
        return s;
    }
    double Referenced() const { return table + 1; }
    // Rows 1-6 refer to 7, 7, 8, nothing, 7, 9; row 6 is not in the cache; 300 is not in the table.
    RowsetSource& Referring(bool clientCalculations) {
        tables.SetTable(Referenced(), {{7, Record(1, "a")}, {8, Record(2, "b")}, {9, Record(3, "c")}},
                        clientCalculations);
        const int32_t values[] = {7, 7, 8, 0, 7, 9};
        for (int32_t i = 0; i < 6; ++i) tables.SetRow(table, i + 1, Record(values[i], "r"));
        tables.SetRow(table, 4, std::string(1, '\x02') + "r" + std::string(1, '\0'));
        RowsetSource& source = Source(5, cache);
        source.UseMetadata(cache->GetTableMetadata());
        source.rows->AssignCursor(Cursor({1, 2, 3, 4, 5, 300}), true);
        source.rows->LoadAllRowContents();
        return source;
    }
    kivnet::RowsCache& TreeCache() {
        kivnet::RowsCacheSettings settings;
        settings.tableId = Referenced();
        settings.databaseId = database;
        return *kivnet::DatamodelCommitCaches::TreeRowsCaches(*datamodel).GetRowsCache(settings);
    }
    static std::vector<double> Queued(kivnet::RowsCache& cache) {
        return cache.Storage() ? cache.Storage()->ReloadQueue() : std::vector<double>{};
    }
};

TEST_F(RowsetPrefetchTest, TheReferencedIdsOfTheHeldRowsAreQueuedOnceInTheTreesCache) {
    RowsetSource& source = Referring(false);
    for (const int32_t field : {2, 99}) source.rows->PrefetchLinkedRecords(field);
    EXPECT_TRUE(Queued(TreeCache()).empty()) << "no reference, no field: nothing";
    source.rows->PrefetchLinkedRecords(1);
    EXPECT_EQ(Queued(TreeCache()), (std::vector<double>{7, 8})) << "null and absent rows skipped, 7 once";
}

TEST_F(RowsetPrefetchTest, ATableWithClientCalculationsTakesTheDirectorysCacheOrNone) {
    RowsetSource& source = Referring(true);
    source.rows->PrefetchLinkedRecords(1);
    EXPECT_TRUE(Queued(TreeCache()).empty()) << "no directory: nowhere";

    kivnet::RowsCacheSettings settings;
    settings.tableId = Referenced();
    settings.databaseId = database;
    settings.isIsolated = true;
    kivnet::RowsCache& own = *provider->GetRowsCache(settings);
    DirectorySource other(*datamodel, Referenced(), 2, own);
    DirectorySource directory(*datamodel, Referenced(), 1, own);
    source.AttachDependant(other);
    source.rows->PrefetchLinkedRecords(1);
    EXPECT_TRUE(Queued(own).empty()) << "a directory of another link field";
    source.AttachDependant(directory);
    source.rows->PrefetchLinkedRecords(1);
    EXPECT_EQ(Queued(own), (std::vector<double>{7, 8}));
    EXPECT_TRUE(Queued(TreeCache()).empty());
    other.DetachFromMaster();
    directory.DetachFromMaster();
}

}  // namespace
}  // namespace kivtest
