// The links lookup against kva's demo: the references and row links to a department as each
// question sees them, a table "user" may not read left out of the answers, and the empty answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../LiveConnection.h"
#include "kivnet/datasources/direct/LinksLookup.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using Links = std::vector<std::pair<double, double>>;

class LinksLookupAtKva : public LiveKvaSuiteTest {
protected:
    // The lookup was built on the connection's route, so it is released before the base class
    // takes its own things down. It is nil if a test failed before As was reached.
    void TearDown() override {
        if (lookup_) lookup_->Release();
        LiveKvaSuiteTest::TearDown();
    }
    // To be called once per test: a second call would overwrite lookup_ without releasing the
    // first one. Connect has to come first, as the route is taken from connection_.
    kivnet::LinksLookup& As(const std::string& user, const std::string& password) {
        Connect(kva_->Port(), user, password);
        lookup_ = new kivnet::LinksLookup(connection_->Route());
        return *lookup_;
    }
    // Takes over the result and releases it once read through. A nil result reads as no links.
    static Links Read(kiv::ILinksLookupResult* result) {
        Links links;
        while (result && result->Next()) {
            double t = 0, r = 0;
            result->GetTableId(t);
            result->GetRowId(r);
            links.emplace_back(t, r);
        }
        if (result) result->Release();
        return links;
    }
    Links Find(double table, double row, double link) {
        kiv::ILinksLookupResult* result = nullptr;
        kiv::IError* error = nullptr;
        lookup_->FindLinksOf(table, row, link, &result, &error);
        // An error is reported with its text but doesn't stop the helper, so it is still released
        // and the result still read.
        EXPECT_EQ(error, nullptr) << (error ? error->GetMessage() : "");
        if (error) error->Release();
        return Read(result);
    }
    static double Demo(const char* name) { return kva_->DemoValue(name); }

    kivnet::LinksLookup* lookup_ = nullptr;
};

TEST_F(LinksLookupAtKva, AFieldsReferencesInTableAndRowOrder) {
    As("user", kva::test::kUserPassword);
    // The ids are asked of the running demo rather than written down here, so the expected lists
    // hold whatever numbers the tables got.
    const double dep = Demo("cursor-departments"), staff = Demo("cursor-staff");
    // Field 2 is the departments' parent and the staff's department; the payroll's department
    // is not for "user".
    EXPECT_EQ(Find(dep, 1, 2),
              (Links{{dep, 4}, {dep, 7}, {dep, 10}, {staff, 10}, {staff, 20}, {staff, 40}, {staff, 50}}));
}

TEST_F(LinksLookupAtKva, TheAdministratorSeesThePayrollToo) {
    As("admin", kva::test::kAdminPassword);
    const double dep = Demo("cursor-departments"), staff = Demo("cursor-staff");
    // The same question as in the test before, with one pair more at the end: row 1 of the
    // payroll. The difference comes from the user's rights alone.
    EXPECT_EQ(Find(dep, 1, 2), (Links{{dep, 4},
                                      {dep, 7},
                                      {dep, 10},
                                      {staff, 10},
                                      {staff, 20},
                                      {staff, 40},
                                      {staff, 50},
                                      {Demo("cursor-payroll"), 1}}));
}

TEST_F(LinksLookupAtKva, AllLinksEndWithTheRowLinks) {
    As("user", kva::test::kUserPassword);
    const double dep = Demo("cursor-departments"), staff = Demo("cursor-staff"), journal = Demo("cursor-journal");
    kiv::ILinksLookupResult* result = nullptr;
    // No field is named here, so links through every field come back. The error isn't asked for; a
    // failure would show as a list too short for the next check.
    lookup_->FindLinks(dep, 1, &result, nullptr);
    const Links all = Read(result);
    // Has to stop the test when it fails: all.end() - 3 below needs at least three elements.
    ASSERT_GE(all.size(), 3u);
    // These pairs are staff rows like some of those found through field 2, but they come after all
    // references, so the table order starts anew here.
    EXPECT_EQ(Links(all.end() - 3, all.end()), (Links{{staff, 5}, {staff, 7}, {staff, 9}}));
    size_t journalRows = 0;
    for (const auto& [t, r] : all) {
        EXPECT_NE(t, Demo("cursor-payroll"));
        if (t == journal) ++journalRows;
    }
    // The exact count shows that a long answer arrives complete, with no row lost or doubled.
    EXPECT_EQ(journalRows, 1000u);
}

TEST_F(LinksLookupAtKva, FirstLinkAndHasLinkByKind) {
    kivnet::LinksLookup& lookup = As("user", kva::test::kUserPassword);
    const double dep = Demo("cursor-departments");
    double t = 0, r = 0;
    kiv::IError* error = nullptr;
    lookup.GetFirstLink(dep, 1, t, r, &error);
    EXPECT_EQ(error, nullptr);
    // The same pair that opens the list for field 2 above, {dep, 4}.
    EXPECT_EQ(t, dep);
    EXPECT_EQ(r, 4);
    struct Case {
        double row;
        int32_t kind;
        bool linked;
    };
    // Department 1 is linked in kinds 0, 1 and 2, while department 2 has no link of kind 2. Kind 5
    // answers false without an error, so a caller can't tell it from "no links".
    for (const Case& c : {Case{1, 0, true}, Case{1, 1, true}, Case{1, 2, true}, Case{2, 2, false}, Case{1, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.row) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(lookup.HasLink(dep, c.row, 0, c.kind, &error), c.linked);
        EXPECT_EQ(error, nullptr);
    }
    // Nothing refers to the staff: an empty answer, no error.
    EXPECT_FALSE(lookup.HasLink(Demo("cursor-staff"), 1, 0, 0, &error));
    EXPECT_EQ(error, nullptr);
}

}  // namespace
}  // namespace kivtest
