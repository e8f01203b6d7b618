// The set-up shared by the suites of the administrators' views (the roles viewer, the rights
// history) against kva: a kernel over a session of the test's choice with the metabase module as
// its "metabase" component, and "user" made a member of the administrators' role by the
// administrator.
#pragma once

#include "../../rtl/KernelDouble.h"
#include "KvaModuleSuite.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv::test {

class TViewerKernel : public TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class AdminViewsSuite : public KvaModuleSuite {
protected:
    static void SetUpAdminViews() {
        SetUpSuite("[module]\nname = metabase\n");
        TMemoryTaggedWriter groups;
        const double ids[] = {20, 21};
        groups.PutRaw(34, ids, sizeof ids);
        ExecuteSyncRequest(admin_, 4, 40, groups.ToByteArray());
    }
    void TearDown() override {
        Release();
        if (module) module->Done();
        if (kernel) kernel->components.clear();
    }
    // The suite's window goes before the module.
    virtual void Release() = 0;
    // A new kernel and module over that session.
    void MakeKernel(IKivoraSession* session) {
        kernel = ComPtr<TViewerKernel>(new TViewerKernel);
        kernel->session = ComPtr<IKivoraSession>(session);
        module = ComPtr<TMetatreeModule>(new TMetatreeModule);
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(module.Get()));
    }

    ComPtr<TViewerKernel> kernel;
    ComPtr<TMetatreeModule> module;
};

}  // namespace kiv::test
