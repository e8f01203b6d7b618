// Against a kva that announces an old server version (below 5.0.49 and below 4.12.160): the
// program's kernel reads that version from the connection, and its metabase module takes the old
// audit road: events only for nodes that ask for them, sent at once and stored with the session's
// user.
#include <gtest/gtest.h>

#include <QApplication>

#include "../KvaSession.h"
#include "../NodeDoubles.h"
#include "KvaAudit.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"

namespace kiv {
namespace {

TEST(TreeModuleOldServerKva, AnOldServerVersionTakesTheOldRoads) {
    static int argc = 1;
    // QApplication keeps using argc and argv for its whole life, so they are static; the name is a
    // writable array because argv holds char pointers.
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    test::TempLog log;
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--announce-version", "4.12.159.3"};
    kva::test::KvaProcess kva(settings);
    test::UseKvaTestLibrary(log);
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    ComPtr<IKivoraSession> session =
        ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(kva, strings, arrays, "admin", kva::test::kAdminPassword));
    ASSERT_TRUE(session);

    RegisterMetatreeModule();
    ComPtr<TKivoraKernel> kernel(new TKivoraKernel);
    TLoginData login;
    login.AgentName = "demo";
    login.UserName = "admin";
    kernel->InitializeKernel(session, login, SessionType_Net);
    EXPECT_EQ(kernel->GetServerVersion(), "4.12.159");
    EXPECT_EQ(session->GetServerVersion(), static_cast<int32_t>(VersionToNumber(4, 12, 159)));
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    auto* module = static_cast<TMetatreeModule*>(tree.Get());
    EXPECT_EQ(module->ServerVersion(), VersionToNumber(4, 12, 159));

    const double node = tree->CreateNode(100, 9, "Старый аудит", nullptr);
    const TAuditEvent none = tree->RegistrateAuditEvent(node, 3, 0, "", 0);
    EXPECT_EQ(none.id, 0) << "the node asks for no audit: nothing is sent";
    EXPECT_EQ(none.node, 0);

    const std::vector<uint8_t> audited = test::TItems().Bool(56, true).Bytes();
    module->GetIntfRecPointer()->TreeManipulator->_ModifyNode(node, audited.data(),
                                                              static_cast<int32_t>(audited.size()));
    // The first registration may have left the node's info cached from before tag 56 was set;
    // dropping it lets the next call see the flag.
    tree->GetNodeInfoCache()->InvalidateNode(node);
    const TAuditEvent event = tree->RegistrateAuditEvent(node, 3, 0, "", 0);
    ASSERT_GT(event.id, 0) << "the id kva made for the request sent at once";
    const test::TStoredAudit stored = test::StoredAudit(kva.Database(), event.id);
    EXPECT_TRUE(stored.found) << "stored before the call returned";
    EXPECT_EQ(stored.user, 30) << "the session's user node (admin's)";
    tree->UpdateCompleteAuditEvent(event);

    kernel->FinalizeKernel();
}

}  // namespace
}  // namespace kiv
