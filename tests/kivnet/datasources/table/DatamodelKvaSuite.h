// What the data sources' kva suites share: kva's demo on loopback for the suite, and around each
// test a cache folder of its own, the host's managers, an empty kinds table, and at the end the
// datamodel released with every delayed datamodel freed.
#pragma once

#include <cstdlib>
#include <string>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/adt/StaticObjects.h"
#include "kivnet/datasources/DataSourceKinds.h"
#include "kivnet/datasources/Datamodel.h"
#include "kivnet/datasources/DatamodelTree.h"

namespace kivtest {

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
};

}  // namespace kivtest
