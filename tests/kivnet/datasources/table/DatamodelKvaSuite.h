// What the data sources' kva suites share: kva's demo on loopback for the suite, and around each
// test a cache folder of its own, the host's managers, an empty kinds table, and at the end the
// datamodel released with every delayed datamodel freed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/adt/StaticObjects.h"
#include "kivnet/datasources/DataSource.h"
#include "kivnet/datasources/DataSourceKinds.h"
#include "kivnet/datasources/Datamodel.h"
#include "kivnet/datasources/DatamodelTree.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"

namespace kivtest {

// The demo's department of a staff row: i % 10 + 1, none for a multiple of 15.
inline int32_t DepartmentOf(double staffRow) {
    const auto i = static_cast<int32_t>(staffRow);
    return i % 15 == 0 ? 0 : i % 10 + 1;
}

// The row ids the source's rowset is bound to.
inline std::vector<double> RowIds(kivnet::DataSource& source) {
    std::vector<double> ids;
    source.Rowset()->GetRowIds(ids);
    return ids;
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
        if (dm) dm->Release();
        dm = nullptr;
        kivnet::TheDataSourceKinds() = {};
        LiveKvaSuiteTest::TearDown();
        // A datamodel whose last loads were freed with the queues above goes now.
        kivnet::DatamodelTree::FreeDelayedDatamodels();
        EXPECT_TRUE(kivnet::DatamodelTree::Delayed().empty());
        unsetenv("XDG_CACHE_HOME");
    }

    kiv::test::ScratchFolder cache_;
    kivnet::Datamodel* dm = nullptr;
    double departments = 0;  // the tables StartWithDirectories reads
    double staff = 0;
};

}  // namespace kivtest
