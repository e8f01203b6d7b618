// A client program's setting for the benchmarks of the runtime library and the modules: a scratch
// folder for the client's log, the application object, kva with a demo of its own on loopback, and
// a kernel double over a session of the real network library logged in to it as the administrator.
#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/rtl/KernelDouble.h"
#include "../../tests/support/ScratchFolders.h"
#include "../../tests/support/TestPaths.h"
#include "KvaSession.h"

namespace kivbench {

struct KvaClient {
    // First, so that it goes last, also when a later member fails to start.
    kiv::test::ScratchFolder scratch;
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<kva::test::KvaProcess> kva;
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};

    // kva's demo made with the arguments given (such as "--demo-buildup").
    explicit KvaClient(const std::vector<std::string>& demoArguments) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        kiv::SetLogFileName(scratch.Dir() + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        kva = std::make_unique<kva::test::KvaProcess>(kva::test::KvaProcess::Settings{}, demoArguments);
        kernel->session = OpenKvaSession(kva->Port(), strings, arrays, "admin", kva::test::kAdminPassword);
    }
    ~KvaClient() {
        if (kernel->session) kernel->session->Close();
    }
    bool LoggedIn() const { return kivbench::LoggedIn(kernel->session.Get()); }
};

}  // namespace kivbench
