// The master row of a staff record through relation 5 of kva's departments: the link field read
// from the record, one rows cache per detail table, and the answers that are false at once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "kivnet/caches/records/DataLinksLookup.h"

namespace kivtest {
namespace {

class DataLinksLookupAtKva : public LiveKvaSuiteTest {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        lookup_ = new kivnet::DataLinksLookup(connection_->Route());
    }
    void TearDown() override {
        lookup_->Release();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    kiv::test::ScratchFolder cache_;
    kivnet::DataLinksLookup* lookup_ = nullptr;
};

TEST_F(DataLinksLookupAtKva, TheMasterThroughRelationFiveReusingTheCache) {
    const double dep = kva_->DemoValue("cursor-departments"), staff = kva_->DemoValue("cursor-staff");
    struct Case {
        double row;
        bool found;
        double master;
    };
    // A staff row's department is row % 10 + 1; every fifteenth row has none.
    for (const Case& c : {Case{3, true, 4}, Case{10, true, 1}, Case{15, false, 0}, Case{999, false, 0}}) {
        SCOPED_TRACE(c.row);
        double master = -1;
        EXPECT_EQ(lookup_->GetMasterRowId(staff, c.row, 5, dep, master), c.found) << log->All();
        if (c.found) {
            EXPECT_EQ(master, c.master);
        }
    }
    EXPECT_EQ(lookup_->CacheCount(), 1u);
}

TEST_F(DataLinksLookupAtKva, BuiltInKindsAndUnknownRelationsAnswerFalse) {
    const double dep = kva_->DemoValue("cursor-departments"), staff = kva_->DemoValue("cursor-staff");
    double master = -1;
    for (int32_t relation = 1; relation <= 4; ++relation)
        EXPECT_FALSE(lookup_->GetMasterRowId(staff, 3, relation, dep, master)) << relation;
    EXPECT_EQ(lookup_->CacheCount(), 0u) << "nothing was looked at";
    EXPECT_FALSE(lookup_->GetMasterRowId(staff, 3, 6, dep, master));
    EXPECT_EQ(master, -1);
}

}  // namespace
}  // namespace kivtest
