// A data-source kind for the cursor, event, wait and state-slice suites: it owns a real rowset,
// keeps its cursors in the list the test gives and "loads" a cursor from the rows the test gave
// for its key's master row (at once, or only when the test completes it). A world holds an
// active datamodel with its root, one shared cursor list and the sources made in it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../../adt/LogCapture.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/cursors/DataSourceWait.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {

class CursorSource : public kivnet::DataSource {
public:
    CursorSource(kivnet::Datamodel& datamodel, int32_t uid, double tableId, kivnet::CachedCursorList* list)
        : DataSource(datamodel) {
        SetUid(uid);
        SetBasedTableId(tableId);
        cursorList_ = list;
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }

    int32_t GetSourceType() override { return sourceType; }
    int32_t GetLink() override { return link; }
    void ApplySort() override {
        ++sortsApplied;
        if (applySortFails) applySortFails();
        DataSource::ApplySort();
    }
    bool NeedsLocalSort() override { return needsLocalSort; }
    bool HasKeyPart(int32_t fieldId) override { return keyParts.count(fieldId) != 0; }
    bool RowKeyOf(double rowId, kivnet::KeyRecord& key) override {
        const auto it = rowKeys.find(rowId);
        if (it == rowKeys.end()) return false;
        key = it->second;
        return true;
    }
    void GetLinkInfo(kivnet::DataSourceLinkInfo& info) override {
        DataSource::GetLinkInfo(info);
        info.tableId = basedTableId_;
    }
    void Notify(int32_t kind, int32_t argument) override {
        notified.push_back(kind);
        if (order) order->push_back(uid_);
        DataSource::Notify(kind, argument);
    }
    // The cursor of the key, loaded from the rows given for the master row id the key holds.
    void StartCursorLoad() override {
        kivnet::CursorKey key;
        if (!MakeCursorKey(key)) return;
        AddToCursorKey(key);
        kivnet::CachedCursor* cursor = cursorList_->GetCursor(1, key, uid_);
        // A list makes its cursors complete and empty: one not loaded here yet is loaded now.
        if (loaded.insert(cursor).second || cursor->state == kivnet::CachedCursor::CLEARED) {
            ++loads;
            const double masterRow = master_ && master_->Rowset() ? master_->Rowset()->CurrentRowId() : 0;
            if (loader) {
                loader(*cursor, masterRow);
            } else {
                cursor->Clear(kivnet::CachedCursor::LOADING, false);
                for (const double id : data[masterRow]) cursor->AddRow(id);
                if (completeAtOnce) cursor->SetComplete();
            }
        }
        // The rowset the source works on now (a second one while it binds that).
        if (rowset_->CursorId() != cursor->id) rowset_->BindCursor(*cursor);
        state_ = 0;
    }
    void ReloadCursor() override { ++reloads; }
    void WaitCurrentCursor(double rowId, uint32_t limitMs) override {
        if (onWait) onWait();
        DataSource::WaitCurrentCursor(rowId, limitMs);
    }
    // With a rows cache the base answers; else the rows the test named.
    bool IsRowContentCached(double rowId) override {
        return rowsCache_ ? DataSource::IsRowContentCached(rowId) : cachedRows.count(rowId) != 0;
    }
    void SetRowsCache(kivnet::RowsCache* cache) { rowsCache_ = cache; }
    bool CanShareCursor(kivnet::CachedCursor*) override { return shareCursors; }

    void SetMaster(kivnet::DataSource& master) {
        master_ = &master;
        if (auto* source = dynamic_cast<CursorSource*>(&master)) source->dependants_.push_back(this);
    }
    void SetPersistent(bool on) { persist_ = on; }
    void SetDisabled(bool on) { disabled_ = on; }
    void SetVirtual(bool on) { isVirtual_ = on; }
    void SetAllCursorRefresh(bool on) { allCursorRefresh_ = on; }
    void SetMapped(kivnet::DataSource* source) { mapped_ = source; }
    void SetSortFields(kivnet::SortFields fields) { sortFields_ = std::move(fields); }
    void UseMetadata(kiv::IDbRowsetMetadata* metadata) { SetRowsetMetadata(metadata); }
    kivnet::DataSourceSettings& EditSettings() { return settings_; }
    void SetStateForTest(int32_t state) { state_ = state; }
    void AddListener(DataSource& source) { listeners_.push_back(&source); }
    void SetLookup(int32_t flag) { lookupFlag_ = flag; }
    void SetReloadAllCursors(bool on) { settings_.reloadAllCursors = on; }
    void Listen() { datamodel_.GetRootSharedData().notifications.Add(basedTableId_, this); }
    void Unlisten() { datamodel_.GetRootSharedData().notifications.Remove(this); }
    ~CursorSource() override { Unlisten(); }

    kivnet::Rowset* rows = nullptr;
    std::map<double, std::vector<double>> data;  // by master row id (0 under the root)
    std::map<double, int> cachedRows;
    std::set<kivnet::CachedCursor*> loaded;
    bool completeAtOnce = true;
    int32_t link = 0;
    int32_t sourceType = 2;  // 3 a directory (lookup) source
    std::set<int32_t> keyParts;
    std::map<double, kivnet::KeyRecord> rowKeys;  // the key each row's values give
    bool needsLocalSort = false;
    int sortsApplied = 0;
    std::function<void()> applySortFails;  // throws in place of applying the order
    bool shareCursors = false;
    int loads = 0;
    int reloads = 0;
    std::vector<int32_t> notified;
    std::vector<int32_t>* order = nullptr;  // the uids told, in order
    std::function<void()> onWait;
    // Loads the cursor for the master row in place of the rows of data.
    std::function<void(kivnet::CachedCursor&, double masterRow)> loader;
};

// Records the events of a table as any listener of the list.
struct EventRecorder final : kivnet::SourceChangeListener {
    void OnSourceChange(const kivnet::SourceChange& event) override { events.push_back(event); }
    std::vector<kivnet::SourceChange> events;
};

// An active datamodel with its root, one shared cursor list and the sources made in it.
class CursorTree {
protected:
    void StartTree() {
        InstallHostManagers();
        kivnet::DataSourceKinds& kinds = kivnet::TheDataSourceKinds();
        kinds = {};
        kinds.root = &MakeRoot;
        datamodel = new kivnet::Datamodel(0, nullptr, "test", nullptr, 0, nullptr, nullptr);
        datamodel->SetActive(true, nullptr);
        list = std::make_unique<kivnet::CachedCursorList>(&manager, 0);
    }
    void StopTree() {
        sources.clear();
        list.reset();
        datamodel->Release();
        kivnet::TheDataSourceKinds() = {};
        kivnet::ResetDataSourceWaitHooks();
        EXPECT_TRUE(kivnet::DatamodelTree::Live().empty());
    }

    // Under the root unless a master is given.
    CursorSource& Source(int32_t uid, double tableId, CursorSource* master = nullptr) {
        sources.push_back(std::make_unique<CursorSource>(*datamodel, uid, tableId, list.get()));
        CursorSource& source = *sources.back();
        if (master)
            source.SetMaster(*master);
        else
            source.SetMaster(*datamodel->Root());
        return source;
    }
    // As Source, and in the datamodel's list, which owns it: the datamodel finds it by its uid.
    CursorSource& Listed(int32_t uid, double tableId, CursorSource* master = nullptr) {
        auto made = std::make_unique<CursorSource>(*datamodel, uid, tableId, list.get());
        CursorSource& source = *made;
        source.SetMaster(master ? static_cast<kivnet::DataSource&>(*master) : *datamodel->Root());
        datamodel->AddDataSource(std::move(made));
        return source;
    }
    static std::vector<double> Ids(const kivnet::Rowset& rowset) {
        std::vector<double> ids;
        for (int32_t i = 0; i < rowset.Rows().Count(); ++i) ids.push_back(rowset.Rows()[i].row_id);
        return ids;
    }

    struct Manager final : kivnet::CursorListManager {};
    kivnet::Datamodel* datamodel = nullptr;
    Manager manager;
    std::unique_ptr<kivnet::CachedCursorList> list;
    std::vector<std::unique_ptr<CursorSource>> sources;
};

class CursorWorld : public ::testing::Test, protected CursorTree {
protected:
    void SetUp() override {
        adt::StartStaticObjects();
        log = std::make_unique<LogCapture>();
        StartTree();
    }
    void TearDown() override {
        StopTree();
        log.reset();
    }

    std::unique_ptr<LogCapture> log;
};

// Opens and loads a source whose cursors load at once.
inline void Load(CursorSource& source) {
    source.Open();
    source.EnsureLoaded();
}

}  // namespace kivtest
