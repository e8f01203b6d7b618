// A data source for the rowset suites: it owns a real rowset, keeps its cursors in a list the
// test gives, reads rows through the rows cache the test gives, and records what the rowset asks
// of it (notifications, waits, opens). Its open binds the rowset to the cursor the test set.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "../../adt/LogCapture.h"
#include "../../datasources/DatasourceTestKinds.h"
#include "../../datasources/ParamTestStreams.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {

class RowsetSource final : public kivnet::DataSource {
public:
    RowsetSource(kivnet::Datamodel& datamodel, int32_t uid, kivnet::CachedCursorList* list,
                 kivnet::RowsCache* cache = nullptr)
        : DataSource(datamodel) {
        SetUid(uid);
        cursorList_ = list;
        rowsCache_ = cache;
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }

    int32_t GetSourceType() override { return sourceType; }
    void Notify(int32_t kind, int32_t argument) override {
        notified.push_back(kind);
        DataSource::Notify(kind, argument);
    }
    void WaitCurrentCursor(double rowId, uint32_t limitMs) override {
        if (recordWaits) waits.emplace_back(rowId, limitMs);
        if (bindOnWait && cursor && rows->CursorId() != cursor->id) rows->AssignCursor(*cursor, false);
    }
    void StartCursorLoad() override {
        ++opens;
        if (openFails) throw adt::Exception("курсор не открыт");
        if (!cursor) return;
        if (rows->CursorId() != cursor->id)
            rows->AssignCursor(*cursor, false);
        else
            rows->SyncWithCursor(*cursor);
    }
    int32_t GetExecutionType() override { return executionType; }
    // The parent row the source's new rows belong to (0: no master row).
    void GetMasterInfo(kivnet::DataSourceLinkInfo& info) override {
        info = {};
        info.rowId = masterRowId;
    }
    // With keyedCursor the test's cursor is the one of the source's key, so an open binds it.
    kivnet::CachedCursor* GetCursor() override { return keyedCursor ? cursor : DataSource::GetCursor(); }
    void SetExecutionType(int32_t type) override { executionType = type; }

    void SetVirtual(bool on) { isVirtual_ = on; }
    // State 1: the next load selects (opens) the cursor.
    void SetToSelect() { state_ = 1; }
    void SetDisabled(bool on) { disabled_ = on; }
    void SetIdentificator(const char* text) { settings_.identificator = adt::String(text); }
    void SetPrivateCursors(bool on) { settings_.privateCursorList = on; }
    void SetTableId(double id) { SetBasedTableId(id); }
    void UseMetadata(kiv::IDbRowsetMetadata* metadata) { SetRowsetMetadata(metadata); }
    void SetSortFields(std::vector<kiv::TSortFieldInfo> fields) { sortFields_ = std::move(fields); }
    void SetGetterSort(kivnet::CachedCursor::GetterSort sort) { valueGetterSort_ = std::move(sort); }
    void SetManualOrder(bool on) { settings_.manualOrderActive = on; }
    // What the rows the source hands out reach it through (not owned).
    void UseRowSource(kivnet::RowDataSource* rowSource) { rowSource_ = rowSource; }
    bool CanShareCursor(kivnet::CachedCursor*) override { return shareCursor; }
    void SetLocalFilter(kiv::ILocalDataFilterHost* host, std::vector<uint8_t> bytes) {
        localFilterActive_ = true;
        filterHost_ = kiv::ComPtr<kiv::ILocalDataFilterHost>(host);
        localFilter_.SetSize(static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(localFilter_.Data(), bytes.data(), bytes.size());
    }

    kivnet::Rowset* rows = nullptr;
    kivnet::CachedCursor* cursor = nullptr;
    std::vector<int32_t> notified;
    std::vector<std::pair<double, uint32_t>> waits;
    bool recordWaits = true;
    // A wait binds the rowset to the cursor the test set, as a finished load would.
    bool bindOnWait = false;
    bool keyedCursor = false;
    double masterRowId = 1;
    int opens = 0;
    bool openFails = false;
    int32_t executionType = 0;
    int32_t sourceType = 2;
    bool shareCursor = false;
};

// Counts the calls that ask for the filter to be applied again.
struct FilterHostDouble final : kiv::ILocalDataFilterHost {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void FilterChanged() noexcept override { ++changes; }
    int changes = 0;
};

struct CursorListManager final : kivnet::CursorListManager {};

// The datamodel side of the rowset suites: the test kinds registered, an active top datamodel and
// a cursor list; the sources made here go before the datamodel.
class RowsetWorld {
protected:
    void StartWorld() {
        adt::StartStaticObjects();
        InstallHostManagers();
        kivnet::DataSourceKinds& kinds = kivnet::TheDataSourceKinds();
        kinds = {};
        kinds.root = &MakeRoot;
        datamodel = new kivnet::Datamodel(0, nullptr, "test", nullptr, 0, nullptr, nullptr);
        datamodel->SetActive(true, nullptr);
        list = std::make_unique<kivnet::CachedCursorList>(&manager, 0);
    }
    void StopWorld() {
        sources.clear();
        list.reset();
        datamodel->Release();
        kivnet::TheDataSourceKinds() = {};
        EXPECT_TRUE(kivnet::DatamodelTree::Live().empty());
    }

    RowsetSource& Source(int32_t uid = 5, kivnet::RowsCache* cache = nullptr) {
        sources.push_back(std::make_unique<RowsetSource>(*datamodel, uid, list.get(), cache));
        return *sources.back();
    }
    // A new cursor of the list holding the ids, in the state given.
    kivnet::CachedCursor& Cursor(const std::vector<double>& ids, int32_t state = 2) {
        uint32_t number = 0;
        kivnet::CachedCursor& cursor = *list->GetUniqueCursor(number);
        Fill(cursor, ids, state);
        return cursor;
    }
    static void Fill(kivnet::CachedCursor& cursor, const std::vector<double>& ids, int32_t state = 2) {
        cursor.Clear(1, false);
        for (const double id : ids) cursor.AddRow(id);
        if (state == 2) cursor.SetComplete();
    }
    static std::vector<double> CursorIds(kivnet::CachedCursor& cursor) {
        std::vector<double> ids;
        cursor.GetCursorRows(ids);
        return ids;
    }
    static std::vector<double> Ids(const kivnet::Rowset& rowset) {
        std::vector<double> ids;
        for (int32_t i = 0; i < rowset.Rows().Count(); ++i) ids.push_back(rowset.Rows()[i].row_id);
        return ids;
    }

    kivnet::Datamodel* datamodel = nullptr;
    CursorListManager manager;
    std::unique_ptr<kivnet::CachedCursorList> list;
    std::vector<std::unique_ptr<RowsetSource>> sources;
};

class RowsetFixture : public ::testing::Test, protected RowsetWorld {
protected:
    void SetUp() override {
        adt::StartStaticObjects();  // first: it installs the library's own log
        log = std::make_unique<LogCapture>();
        StartWorld();
    }
    void TearDown() override {
        StopWorld();
        log.reset();
    }

    std::unique_ptr<LogCapture> log;
};

}  // namespace kivtest
