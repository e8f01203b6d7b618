// A user added to the demo database the way the launcher adds the OS user (`kva --add-user`),
// logged in through the real network library: the login names the user's own node, and the
// user's configuration is made and kept under it. One session in the process, as in the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(AddedUserKva, TheLoginNamesItsOwnNodeWhereItsConfigurationIsKept) {
    test::TempLog log;
    kva::test::KvaProcess kva;
    test::UseKvaTestLibrary(log);
    ASSERT_EQ(kva::test::RunWithInput({kva::test::KvaPath(), "--add-user", "operator", "--db", kva.Database()},
                                      "operator secret\n"),
              0);
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    IKivoraSession* session = test::OpenKvaSession(kva, strings, arrays, "operator", "operator secret");
    ASSERT_TRUE(session);
    double id = 0;
    session->GetLoginInfo(&id, nullptr, 0, nullptr);
    EXPECT_GT(id, test::kUserNode) << "a node of kva's own range, not the login number";
    {
        ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(session)));
        c->Load(configMetatree);
        EXPECT_TRUE(c->IsEmpty());
        c->SetTopic("SELECTED_NODE_ID", Bytes("87654321"));
        c->Store();
    }
    // The server lists the configuration among the children of the user's node.
    TMemoryTaggedWriter out;
    ExportUserConfigurations(session, out);
    TMemoryTaggedReader in(out.ToByteArray());
    int found = 0;
    while (TBinTag tag = in.NextTag())
        if (tag == 1 && cp1251ToString(in.GetAnsi()) == ".дерево метаданных") ++found;
    EXPECT_EQ(found, 1);
    ComPtr<TConfiguration> again(new TConfiguration(ComPtr<IKivoraSession>(session)));
    again->Load(configMetatree);
    EXPECT_EQ(again->GetTopic("SELECTED_NODE_ID"), Bytes("87654321"));
    again = nullptr;
    session->Close();
    session->Release();
}

}  // namespace
}  // namespace kiv
