// A client of one user against kva for the document module's suites: a kernel over the user's
// session with the metabase module, whose tree service reads the ini files of a folder, and the
// tree window a picture's commands ask for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaSession.h"
#include "../../../rtl/KernelDouble.h"
#include "PictureDoubles.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/settings/IniLoader.h"

namespace pagora::test {

class TSessionKernel : public kiv::test::TKernelDouble {
public:
    kiv::ComPtr<kiv::IKivoraSession> session;
    kiv::ComPtr<kiv::IKivoraSession> GetKivoraSession() override { return session; }
};

struct TTreeClient {
    kiv::ComPtr<TSessionKernel> kernel{new TSessionKernel};
    kiv::ComPtr<kiv::TMetatreeModule> module{new kiv::TMetatreeModule};
    // The module's tree service with a picker that answers as the user would.
    kiv::ComPtr<TTreeWindowDouble> window{new TTreeWindowDouble(static_cast<kiv::ITreeManipulator*>(module.Get()))};

    // Over a logged-in session; modules: the folder of the metabase module's ini.
    TTreeClient(kiv::ComPtr<kiv::IKivoraSession> session, const std::string& modules) {
        kernel->session = std::move(session);
        kiv::ComPtr<kiv::TIniLoader> ini(new kiv::TIniLoader);
        ini->LoadFromDirectory(modules);
        kernel->iniEnvironment = kiv::ComPtr<kiv::IIniEnvironment>(static_cast<kiv::IIniEnvironment*>(ini.Get()));
        kernel->modules["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IModule*>(module.Get()));
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeBrowser*>(window.Get()));
        module->InitModule(kernel.Get());
    }
    ~TTreeClient() {
        module->Done();
        kernel->modules.clear();
        kernel->components.clear();
        if (kernel->session) kernel->session->Close();
    }
    TTreeClient(const TTreeClient&) = delete;
    TTreeClient& operator=(const TTreeClient&) = delete;

    kiv::ITreeManipulator& Tree() { return *module; }
    // The node's content as the server holds it.
    std::vector<uint8_t> Content(double node) {
        int64_t stamp = 0;
        std::vector<uint8_t> content;
        Tree().OpenNode(node, stamp, content);
        return content;
    }
    // Writes the content; false with the server's error when it refuses.
    bool TryWrite(double node, const std::vector<uint8_t>& bytes, kiv::ComPtr<kiv::IError>& error) {
        kiv::ComPtr<kiv::INodesStorage> storage;
        kernel->session->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        return storage->SetContent(node, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
    }
    void Write(double node, const std::vector<uint8_t>& bytes) {
        kiv::ComPtr<kiv::IError> error;
        ASSERT_TRUE(TryWrite(node, bytes, error));
    }
    // A new node of that type under parent holding the bytes.
    double NewNode(double parent, int32_t type, const std::string& name, const std::vector<uint8_t>& bytes) {
        const double node = Tree().CreateNode(parent, type, name, nullptr);
        Write(node, bytes);
        return node;
    }
};

// The demo tree's folders: "user" may insert into the projects and only read the directories.
inline constexpr double kProjects = 100, kDirectories = 300;

// A suite against kva whose clients' tree service knows folders and the leaf node type given.
class TTreeKvaSuite : public kiv::test::KvaSuite {
protected:
    // kva's demo made with the arguments given (such as "--demo-documents").
    static void StartTreeSuite(int32_t leafType, const std::string& leafName,
                               const std::vector<std::string>& demoArguments = {}) {
        kiv::testing::App();
        KvaSuite::StartSuite(demoArguments);
        std::filesystem::create_directories(log_->Dir() + "Modules");
        std::ofstream(log_->Dir() + "Modules/metabase.ini")
            << "[module]\nname = metabase\n[node_type]\nid = 0\nname = folder\n[node_type]\nid = " << leafType
            << "\nname = " << leafName << "\nleaf\n";
    }
    // A client of one user, logged in.
    struct TClient : TTreeClient {
        TClient(const char* user, const char* password) : TTreeClient(Login(user, password), log_->Dir() + "Modules") {}
    };
};

// A suite against kva's documents demo whose clients' tree knows document nodes; each test makes
// its client's kernel the global one and lets it go when it ends.
class TDocumentsKvaSuite : public TTreeKvaSuite {
protected:
    static void SetUpTestSuite() { StartTreeSuite(kiv::nodetype::kDocument, "documents", {"--demo-documents"}); }
    void TearDown() override { kiv::QuorvelKernel = nullptr; }
};

}  // namespace pagora::test
