// A kva suite whose tests inspect the requests of the demo administrator's session: an offscreen
// application, the session logged in and handed out by a kernel double (with the administrator's
// role when a test asks for it), its registry emptied and keeping the last 100 requests; and a
// datamodel of one table data source opened on that session, whose load is a real 31 or 506.
#pragma once

#include <string>

#include "../../QtTestApp.h"
#include "../../kiv/KvaSession.h"
#include "InspectorDoubles.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

class InspectorKvaSuite : public KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        session_ = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session_);
        kernel_->session = session_;
        session_->SetRequestInspectorSettings({100, false, false, 16});
        session_->ClearRequestInspector();
    }
    void TearDown() override {
        kernel_->session.Reset();
        if (session_) session_->Close();
    }

    // A datamodel named description with one data source (uid 2 under the root) of table, read
    // through the data node filter when it is not 0 (a search; of filterKind 48 or 49 a calculated
    // table or a query run by the server), opened on session: its rows are loaded once it returns.
    // Closed and released by the caller.
    static ComPtr<IDatamodel> OpenDatamodel(IKivoraSession& session, const std::string& description, double table,
                                            double filter = 0, int32_t filterKind = 0) {
        ComPtr<IDatamodel> datamodel;
        session.CreateDatamodel(0, description.c_str(), 0, datamodel.Put());
        if (!datamodel) {
            ADD_FAILURE() << "no datamodel";
            return datamodel;
        }
        datamodel->SetFlags(1);
        TMemoryTaggedWriter w;
        w.PutInt(3, 1);
        w.PutInt(2, 0);
        w.PutInt(3, 2);
        w.PutInt(2, -1);
        w.PutInt(1, 2);
        w.PutDouble(151, table);
        if (filterKind != 0) w.PutInt(43, filterKind);
        if (filter != 0) {
            w.PutEmpty(25);
            w.PutDouble(151, filter);
        }
        const std::vector<uint8_t> bytes = w.ToByteArray();
        ComPtr<IError> error;
        datamodel->Load(bytes.data(), static_cast<int32_t>(bytes.size()), error.Put());
        CheckError(error);
        datamodel->SetActive(true, error.Put());
        CheckError(error);
        // The source loads when its rows are first asked for.
        ComPtr<IDbRowset> rowset;
        datamodel->GetRowset(2, rowset.Put());
        if (!rowset) ADD_FAILURE() << "no rowset of the source";
        else rowset->GetRowCount();
        return datamodel;
    }

    ComPtr<IKivoraSession> session_;
    ComPtr<RoleKernel<>> kernel_{new RoleKernel<>};
};

}  // namespace kiv::test
