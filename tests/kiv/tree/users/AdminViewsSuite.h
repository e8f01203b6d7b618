// The set-up shared by the suites of the administrators' views (the roles viewer, the rights
// history) against kva: a kernel over a session of the test's choice with the metabase module as
// its "metabase" component, and "user" made a member of the administrators' role by the
// administrator; and the metabase module's real node picker driven from inside its modal run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../KvaModuleSuite.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/dialogs/SelectNodeDlg.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/tools/streams/TaggedIO.h"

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

    // What the node picker showed when it opened.
    struct TPickerSeen {
        bool shown = false;
        std::vector<int32_t> types;
        double start = -1;  // the node selected at the start; -1: none
        bool okEnabled = false;
    };
    // Runs open, which opens the node picker; inside its modal run the node pick is selected and
    // taken with OK (with the button, which takes only a node of the accepted types), or the
    // picker is cancelled when pick is 0.
    static TPickerSeen Pick(const std::function<void()>& open, double pick) {
        TSelectNodeDialog::LastSelectedNodeID = 0;
        TPickerSeen seen;
        // Owned here: a picker that never opened leaves no watch behind.
        QTimer watch;
        watch.setSingleShot(true);
        QObject::connect(&watch, &QTimer::timeout, [&seen, pick] {
            auto* d = dynamic_cast<TSelectNodeDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            seen.shown = true;
            seen.types = d->Filter();
            if (auto* start = dynamic_cast<TKivNode*>(d->TreeGrid()->SelectedNode())) seen.start = start->ID;
            if (pick == 0) return d->reject();
            TKivNode* node = d->RootNode()->Descendant(pick);
            if (node) d->TreeGrid()->SetSelectedNode(node);
            seen.okEnabled = d->btOK->isEnabled();
            d->btOK->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "OK did not take node " << pick;
                d->reject();
            }
        });
        watch.start(0);
        open();
        return seen;
    }

    ComPtr<TViewerKernel> kernel;
    ComPtr<TMetatreeModule> module;
};

}  // namespace kiv::test
