// A subtree copied in a client of one kva and pasted in a client of another: two processes of
// this test program on an X display of the test's own, each logged in to its own kva through the
// network library (which keeps one connection per process). The copier offers the whole node only
// on request and reads it from its kva when the paster asks; the paster makes it anew with the
// references of the table's properties checked against its own database. The helpers run only
// with a role in their environment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../../../QtTestApp.h"
#include "../../../agent/TreeClient.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "../XvfbDisplay.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/operations/TreeOperations.h"
#include "rtl/core/nodes/core_utils.h"

namespace kiv {
namespace {

// Starts this same test binary twice as child processes, one holding a copied folder on the
// clipboard and one pasting it, each against its own kva. The test at the end is the parent: it
// prepares the target node in the second kva, waits for the copier's "ready", runs the paster to
// its end and only then stops the copier. Port, role and target id travel through environment
// variables, and progress comes back as words on standard output. The result is judged only by
// reading the second kva through its own connection.
constexpr char kRole[] = "KIV_PASTE_ROLE";
constexpr int32_t kTable = 12, kDatabaseType = 10;

// A variable that is not set reads as empty, so a plain run of the program has no role: both
// helpers skip and the parent test runs.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// One client of the tree: the frame and its operations over a session of the administrator.
struct TClient {
    test::TempLog log;
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    IKivoraSession* session = nullptr;
    std::unique_ptr<TRequestExecutor> executor;
    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    ComPtr<test::TManipulator> manipulator;
    ComPtr<test::TKernel> kernel{new test::TKernel};
    std::unique_ptr<TMetaTreeFrame> frame;
    std::unique_ptr<TTreeOperations> ops;

    explicit TClient(int port) {
        // QApplication keeps a reference to argc and uses argv as long as it lives, so both must
        // outlast this constructor.
        static int argc = 1;
        static char name[] = "client";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        test::UseKvaTestLibrary(log);
        session = test::OpenKvaSession(port, strings, arrays, "admin", kva::test::kAdminPassword);
        // Both kvas run at once on this host, so the port makes this value differ between copier
        // and paster.
        server.name.strVal = "127.0.0.1:" + std::to_string(port);
        executor = std::make_unique<TRequestExecutor>(session, nullptr);
        // Only the first entry spells out std::pair; it fixes the element type that the braces
        // after it are converted to.
        for (auto [id, leaf] : {std::pair{0, false}, {1, false}, {kDatabaseType, true}, {kTable, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
        }
        // The record holds bare pointers to this object's members, so it is valid only while the
        // client lives.
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        manipulator = ComPtr<test::TManipulator>(new test::TManipulator(executor.get(), &rec));
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
        kernel->session = ComPtr<IKivoraSession>(session);
        frame = std::make_unique<TMetaTreeFrame>();
        frame->Init(kernel.Get(), &rec, 0, {});
        ops = std::make_unique<TTreeOperations>(*frame);
        // The frame and its operations are tied here: a command given to the frame comes back
        // through this callback to be executed.
        frame->OnTreeOperation = [this](int command) { ops->Execute(command); };
    }
    // The operations refer to the frame, and the frame works through the session, so they go in
    // that order before the session is closed. The session is null when it could not be opened.
    ~TClient() {
        ops.reset();
        frame.reset();
        if (session) {
            session->Close();
            session->Release();
        }
    }
};

TEST(TwoDatabasesHelper, Copy) {
    if (Env(kRole) != "copy") GTEST_SKIP() << "a helper of APasteFromAnotherDatabase";
    TClient c(std::stoi(Env("KIV_KVA_PORT")));
    ASSERT_TRUE(c.session);
    // This node stays outside the copied folder, so the reference to it below has no counterpart
    // in the other database.
    const double onlyHere = c.manipulator->CreateNode(100, kDatabaseType, "Только здесь", nullptr);
    const double folder = c.manipulator->CreateNode(100, 0, "Перенос", nullptr);
    const double table = c.manipulator->CreateNode(folder, kTable, "Справочник", nullptr);
    c.manipulator->CreateNode(folder, 0, "Вложенная", nullptr);
    // The three writers nest: the references become item 14 of the properties, and those item 2 of
    // the content. The parent test unwraps them in the same order.
    TMemoryTaggedWriter refs, props, body;
    refs.PutDouble(20, 400);
    refs.PutDouble(20, onlyHere);
    refs.PutDouble(20, 101);
    refs.PutAnsi(23, "text");
    PutAnsiName(props, 3, "Справочник");
    props.PutRaw(14, refs.Memory(), refs.MemorySize());
    body.PutRaw(2, props.Memory(), props.MemorySize());
    c.executor->_WriteNodeContent(table, body.Memory(), int32_t(body.MemorySize()));
    // Copy takes no node, it works on the one shown here.
    ASSERT_TRUE(c.frame->ShowNode(folder, false));
    c.frame->WMCommand(tree_cmd::Copy);
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the parent would not see the word while
    // this process stays in its event loop.
    std::fflush(stdout);
    // The node is read only when the paster asks, so the loop must keep running after the copy.
    // The timer ends the process if the parent never does.
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    qApp->exec();
}

TEST(TwoDatabasesHelper, Paste) {
    if (Env(kRole) != "paste") GTEST_SKIP() << "a helper of APasteFromAnotherDatabase";
    TClient c(std::stoi(Env("KIV_KVA_PORT")));
    ASSERT_TRUE(c.session);
    ASSERT_TRUE(c.frame->ShowNode(std::stod(Env("KIV_TARGET")), false));
    c.frame->WMCommand(tree_cmd::Paste);
    // Printed whether or not nodes were made; the parent finds that out from the kva.
    std::printf("pasted\n");
    std::fflush(stdout);
}

TEST(TwoDatabases, APasteFromAnotherDatabaseMakesTheSubtreeAnew) {
    if (!Env(kRole).empty()) GTEST_SKIP();
    if (!test::TXvfbDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    kiv::testing::App();
    using namespace kva::test;
    KvaProcess kvaA, kvaB;
    TreeClient adminB(kvaB, "admin");
    const double target =
        RecordIds(adminB.Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(100)}, {4, Ansi("Приёмник")}})).data).at(0);

    test::TXvfbDisplay x;
    ASSERT_TRUE(x.Start());
    auto env = [target](const char* role, int port) {
        // Fixed notation without decimals keeps the whole id: the default format would turn
        // 1234567 into 1.23457e+06.
        return std::map<QString, QString>{
            {kRole, role}, {"KIV_KVA_PORT", QString::number(port)}, {"KIV_TARGET", QString::number(target, 'f', 0)}};
    };
    // Declared after the display, so on an early return they are destroyed first, and destroying a
    // QProcess kills a child still running.
    QProcess copier, paster;
    x.RunHelper(copier, "TwoDatabasesHelper.Copy", env("copy", kvaA.Port()));
    const QByteArray said = test::TXvfbDisplay::WaitFor(copier, "ready", 60000);
    ASSERT_TRUE(said.contains("ready")) << said.constData() << copier.readAllStandardError().constData();
    x.RunHelper(paster, "TwoDatabasesHelper.Paste", env("paste", kvaB.Port()));
    EXPECT_TRUE(paster.waitForFinished(60000));
    const QByteArray pasted = paster.readAllStandardOutput();
    EXPECT_TRUE(pasted.contains("pasted")) << pasted.constData() << paster.readAllStandardError().constData();
    // Not before the paster has finished, since it reads the nodes through the copier.
    copier.kill();
    copier.waitForFinished(10000);

    // In B: the folder with its two children, the table's references checked against B.
    const std::string kids = adminB.Call(5, target).data;
    ASSERT_EQ(RecordIds(kids).size(), 1u);
    const double folder = RecordIds(kids)[0];
    EXPECT_EQ(RecordItem(kids, folder, 4).value_or(""), Ansi("Перенос"));
    const std::string below = adminB.Call(5, folder).data;
    ASSERT_EQ(RecordIds(below).size(), 2u);
    EXPECT_EQ(RecordItem(below, RecordIds(below)[0], 4).value_or(""), Ansi("Справочник"));
    EXPECT_EQ(RecordItem(below, RecordIds(below)[1], 4).value_or(""), Ansi("Вложенная"));
    const std::string content = adminB.Call(66, RecordIds(below)[0]).data;
    const std::string props = Item(content, 2).value_or("");
    const std::string refs = Item(props, 14).value_or("");
    std::vector<double> kept;
    // The start value tells a missing text item from an empty one: without item 23 the "?" would
    // stay and the check below would fail.
    std::string text = "?";
    for (const auto& [tag, data] : ItemsOf(refs)) {
        if (tag == 20) kept.push_back(As<double>(data));
        if (tag == 23) text = data;
    }
    // References that do not hold in B become 0 and keep their position, so three went in and
    // three come out.
    EXPECT_EQ(kept, (std::vector<double>{400, 0, 0})) << "only B's database node is kept";
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace kiv
