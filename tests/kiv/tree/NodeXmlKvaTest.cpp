// The XML export of node content through the metabase module's tree service against kva's demo
// tree: a folder, the collection node 13, a table; and a node the user may not see.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <string>

#include "../../agent/KvaProcess.h"
#include "../../rtl/KernelDouble.h"
#include "../KvaSession.h"
#include "KvaModuleSuite.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

// Exports nodes of a live kva through TXmlStringExporter and checks the text it leaves in RawData.
// The suite opens two sessions, the administrator's and a plain user's; each test wraps one of
// them in a TClient, which builds a kernel, loads the ini text below from the log folder and
// registers a new metabase module as the tree service. The exporter gets just the kernel, so
// session, node types and tree service must be in place before ExportNode.
const std::string kIni = "[module]\nname = metabase\n[node_type]\nid = 0\nname = folder\n[node_type]\nid = " +
                         std::to_string(kiv::nodetype::kTable) +
                         "\nname = table\nleaf\n[node_type]\nid = " + std::to_string(kiv::nodetype::kIconCollection) +
                         "\nname = pictures\nleaf\n";

class TSessionKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

bool ParsesAsXml(const std::string& text) {
    QXmlStreamReader r(QByteArray::fromStdString(text));
    while (!r.atEnd()) r.readNext();
    // atEnd turns true on an error as well as at the end, so the loop above stops on broken XML
    // and hasError tells the two apart; a document cut short is also an error.
    return !r.hasError();
}

class NodeXmlKva : public test::KvaModuleSuite {
protected:
    static void SetUpTestSuite() {
        SetUpSuite(kIni.c_str());
        user_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
    }
    static void TearDownTestSuite() {
        if (user_) {
            user_->Close();
            user_->Release();
            user_ = nullptr;
        }
        // This function hides the base class's one and so must call it; the call comes last
        // because it deletes the kva process that the user's session talks to.
        KvaModuleSuite::TearDownTestSuite();
    }

    // A kernel over the session with the metabase module as its tree service.
    struct TClient {
        // Declared before module and so destroyed after it.
        ComPtr<TSessionKernel> kernel{new TSessionKernel};
        ComPtr<TMetatreeModule> module{new TMetatreeModule};
        explicit TClient(IKivoraSession* session) {
            kernel->session = ComPtr<IKivoraSession>(session);
            ComPtr<TIniLoader> ini(new TIniLoader);
            ini->LoadFromDirectory(log_->Dir() + "Modules");
            kernel->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
            kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<IModule*>(module.Get()));
            kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(module.Get()));
            // Last, because the module reads the ini environment from the kernel during this call.
            module->InitModule(kernel.Get());
        }
        ~TClient() {
            module->Done();
            // The maps hold references to the module, which was itself given the kernel; emptying
            // them keeps the two from holding each other.
            kernel->modules.clear();
            kernel->components.clear();
        }
    };

    static inline IKivoraSession* user_ = nullptr;
};

TEST_F(NodeXmlKva, DemoNodesExportAsWellFormedXml) {
    TClient c(admin_);
    struct Case {
        double id;
        const char* root;
        const char* inside;  // a piece the content must show
    };
    const Case cases[] = {
        {100, "<Node0 xtd:hint=\"undefined-item\"", " xmlns:xtd=\"urn:kivora:xtd\"/>\r\n"},  // no content
        {13, "<Node58 xtd:hint=\"undefined-item\"", "      <Tag9 xtd:type=\"ansi\">Заказ</Tag9>\r\n"},
        // The form's content is the text "orders", no tagged stream: its failure is shown.
        {102, "<Node11 xtd:hint=\"undefined-item\"", "  <Tag111><!--"},
    };
    for (const Case& k : cases) {
        TXmlStringExporter ex(c.kernel.Get());
        ex.ExportNode(k.id);
        const std::string& xml = ex.RawData;
        // rfind with position 0 can match at the start alone, so this is a starts-with test.
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n", 0), 0u) << xml;
        EXPECT_NE(xml.find(k.root), std::string::npos) << xml;
        EXPECT_NE(xml.find(k.inside), std::string::npos) << xml;
        EXPECT_TRUE(ParsesAsXml(xml)) << xml;
    }
}

TEST_F(NodeXmlKva, NodeTheUserCannotSeeGivesTheServiceErrorAndNoText) {
    ASSERT_TRUE(user_);
    TClient c(user_);
    TXmlStringExporter ex(c.kernel.Get());
    try {
        ex.ExportNode(200.0);
        ADD_FAILURE() << "the closed folder must not be exported";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Узел 200 не найден"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ex.RawData, "");
    // The same exporter is used again, so a failed export must not spoil the next one.
    ex.ExportNode(301.0);  // read-only for the user: exported
    EXPECT_TRUE(ParsesAsXml(ex.RawData)) << ex.RawData;
}

}  // namespace
}  // namespace kiv
