// What the data sources' kva suites share: kva's demo on loopback for the suite, and around each
// test a cache folder of its own, the host's managers, an empty kinds table, and at the end the
// datamodel released with every delayed datamodel freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestMonitor.h"
#include "kivnet/requests/RequestRoute.h"

namespace kivtest {

// The demo's department of a staff row: i % 10 + 1, none for a multiple of 15.
inline int32_t DepartmentOf(double staffRow) {
    const auto i = static_cast<int32_t>(staffRow);
    return i % 15 == 0 ? 0 : i % 10 + 1;
}

// The demo's child departments of a department: 4 to 10 hang under (i - 4) % 3 + 1.
inline std::vector<double> ChildrenOf(double department) {
    std::vector<double> rows;
    for (int i = 4; i <= 10; ++i)
        if ((i - 4) % 3 + 1 == static_cast<int>(department)) rows.push_back(i);
    return rows;
}

// The demo's staff of a department (none for a multiple of 15).
inline std::vector<double> StaffOf(double department) {
    std::vector<double> rows;
    for (int i = 1; i <= 60; ++i)
        if (i % 15 != 0 && i % 10 + 1 == static_cast<int>(department)) rows.push_back(i);
    return rows;
}

// The row ids the source's rowset is bound to.
inline std::vector<double> RowIds(kivnet::DataSource& source) {
    std::vector<double> ids;
    source.Rowset()->GetRowIds(ids);
    return ids;
}

// Counts the requests of one command that went on the wire while it lives.
class CommandCount final : public kivnet::RequestMonitor {
public:
    explicit CommandCount(uint32_t command) : command_(command), previous_(kivnet::CurrentRequestMonitor()) {
        kivnet::SetRequestMonitor(this);
    }
    ~CommandCount() { kivnet::SetRequestMonitor(previous_); }
    CommandCount(const CommandCount&) = delete;
    CommandCount& operator=(const CommandCount&) = delete;
    void RequestExecuted(kivnet::Request& request) noexcept override {
        if (request.Command() == command_) count_.fetch_add(1);
    }
    int Count() const noexcept { return count_.load(); }

private:
    uint32_t command_;
    kivnet::RequestMonitor* previous_;
    std::atomic<int> count_{0};
};

// A row handed out by a rowset, released with its holder.
struct Held {
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (row) row->Release();
    }
};

// A row lookup's answer: the row (released with it) and the error's message.
struct LookupAnswer {
    kiv::IDbRow* row = nullptr;
    std::string error;
    LookupAnswer() = default;
    LookupAnswer(LookupAnswer&& other) noexcept : row(other.row), error(std::move(other.error)) { other.row = nullptr; }
    LookupAnswer(const LookupAnswer&) = delete;
    LookupAnswer& operator=(const LookupAnswer&) = delete;
    ~LookupAnswer() {
        if (row) row->Release();
    }
    double Id() const {
        double id = 0;
        if (row) row->GetID(id);
        return id;
    }
};

// GetRow, or with strict false TryGetRow.
inline LookupAnswer Ask(kiv::ITableRowLookup& lookup, double id, bool strict = true) {
    LookupAnswer answer;
    kiv::IError* error = nullptr;
    if (strict)
        lookup.GetRow(id, &answer.row, &error);
    else
        lookup.TryGetRow(id, &answer.row, &error);
    answer.error = MessageOf(error);
    return answer;
}

// A table source of a description: its uid and table under the parent (-1: the root), linked to it
// by the link kind given (0: none).
inline void AddTableSource(std::vector<uint8_t>& bytes, int32_t uid, double table, int32_t parentUid = -1,
                           int32_t link = 0) {
    Kind(bytes, 2, parentUid);
    Element(bytes, 1, Int32(uid));
    Element(bytes, 151, Double(table));
    if (link != 0) Element(bytes, 21, Int32(link));
}

class DatamodelKvaSuite : public LiveKvaSuiteTest {
protected:
    // Logged in as the user given; the kinds table left empty for the suite to fill.
    void Start(const std::string& user = "user", const std::string& password = kva::test::kUserPassword) {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port(), user, password);
        adt::StartStaticObjects();
        InstallHostManagers();
        kivnet::TheDataSourceKinds() = {};
    }
    // Started with the root, table and directory kinds and the demo's departments and staff.
    void StartWithDirectories() {
        Start();
        kivnet::RegisterTableDataSource();
        kivnet::RegisterDirectoryDataSource();
        kivnet::RegisterRootDataSource();
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
    }
    // A suite releases what it holds of the datamodel first.
    void TearDown() override {
        ReleaseDatamodel();
        kivnet::TheDataSourceKinds() = {};
        LiveKvaSuiteTest::TearDown();
        // A datamodel whose last loads were freed with the queues above goes now.
        kivnet::DatamodelTree::FreeDelayedDatamodels();
        EXPECT_TRUE(kivnet::DatamodelTree::Delayed().empty());
        unsetenv("XDG_CACHE_HOME");
    }

    // dm made from the description over the session's connection, synchronous and active.
    void Activate(const std::vector<uint8_t>& description) { dm = Activated(description); }
    // A new datamodel of the description, as Activate makes it, over the connection of the route
    // (kAnyRoute: the session's); the caller releases it.
    kivnet::Datamodel* Activated(const std::vector<uint8_t>& description, uint32_t route = kivnet::kAnyRoute) {
        if (route == kivnet::kAnyRoute) route = connection_->Route();
        const kivnet::RequestRouteScope onRoute(route);
        auto* made = new kivnet::Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(route));
        made->SetFlags(kivnet::Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        made->Load(description.data(), static_cast<int32_t>(description.size()), &error);
        EXPECT_EQ(MessageOf(error), "");
        made->SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
        return made;
    }

    // The rowsets handed out and the datamodel go, so that a table's next case starts afresh.
    void ReleaseDatamodel() {
        for (kiv::IDbRowset* rowset : heldRowsets_) rowset->Release();
        heldRowsets_.clear();
        if (dm) dm->Release();
        dm = nullptr;
    }
    // The rowset of the source, held until the datamodel goes.
    kiv::IDbRowset& Rowset(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        heldRowsets_.push_back(rowset);
        return *rowset;
    }

    kiv::test::ScratchFolder cache_;
    std::vector<kiv::IDbRowset*> heldRowsets_;
    kivnet::Datamodel* dm = nullptr;
    double departments = 0;  // the tables StartWithDirectories reads
    double staff = 0;
};

}  // namespace kivtest
