/*
 * Has an offline session make a datamodel and reads it back: no parent, a single reference, and
 * the owner, audit event and description that were passed in.
 */
#include <gtest/gtest.h>

#include "../SessionTestSupport.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"

namespace kivtest {
namespace {

using kivnet::Session;

// A suite of its own: the session suite's fixture of the same name lives in another file.
class SessionDatamodel : public SessionTest {};

TEST_F(SessionDatamodel, CreateDatamodelMakesATopDatamodel) {
    Session& session = Make(Session::kOffline);
    kiv::IDatamodel* made = nullptr;
    session.CreateDatamodel(55, "form", 3, &made);
    ASSERT_NE(made, nullptr);
    auto* datamodel = static_cast<kivnet::Datamodel*>(made);
    EXPECT_EQ(datamodel->Parent(), nullptr);
    EXPECT_EQ(datamodel->GetRefCount(), 1);
    double owner = 0;
    double audit = 0;
    made->GetOwnerNodeId(owner);
    made->GetAuditEventId(audit);
    EXPECT_EQ(owner, 55);
    EXPECT_EQ(audit, 3);
    EXPECT_EQ(datamodel->Description().View(), "form");
    EXPECT_EQ(kivnet::DatamodelTree::Live().size(), 1u);
    // The test holds the only reference, so this release ends the datamodel and must also take it
    // off the live list.
    made->Release();
    EXPECT_TRUE(kivnet::DatamodelTree::Live().empty());
}

}  // namespace
}  // namespace kivtest
