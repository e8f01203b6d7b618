// The about box against kva through the real network library: request 78's lines and text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../KvaSession.h"
#include "kiv/mainwindow/AboutForm.h"
#include "kiv/startup/cvar.h"

namespace kiv {
namespace {

// Hands the box the session logged in by the test, so Fill puts its question to the running
// server.
class TSessionKernel final : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class AboutFormKva : public test::KvaSuite {};

TEST_F(AboutFormKva, TheServersLinesAndTextAreShown) {
    testing::App();
    ComPtr<IKivoraSession> session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(session);
    // Asked for apart from the box, so the box can later be compared with the server's own answer.
    const TServerInfo info = GetServerInfo(session.Get());
    ASSERT_EQ(info.lines.size(), 4);
    // Beginnings alone are compared, since the rest depends on the server's version, database,
    // uptime and sessions.
    EXPECT_TRUE(info.lines[0].startsWith("Сервер: kva ")) << info.lines[0].toStdString();
    EXPECT_TRUE(info.lines[1].startsWith("База данных: ")) << info.lines[1].toStdString();
    EXPECT_TRUE(info.lines[2].startsWith("Время работы: "));
    EXPECT_TRUE(info.lines[3].startsWith("Сеансов: "));
    EXPECT_EQ(info.text, "kva — сервер приложений на SQLite");

    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    kernel->session = session;
    // The box takes these names from global settings, which a login by the test does not fill in
    // with the values expected below.
    server.name.strVal = "127.0.0.1:" + std::to_string(kva_->Port());
    database.name.strVal = "demo";
    // An empty folder keeps the file association away from the user's real data.
    QTemporaryDir home;
    TFormAbout box(nullptr, TAboutVersion{5, 2, 1205}, TZltAssociation(home.path(), "/opt/kiv/kiv"));
    box.Fill(kernel.Get());
    EXPECT_EQ(box.ServerLines()->text().split('\n').size(), 4);
    EXPECT_EQ(box.InfoCaption()->text(), "Информация о подключении");
    const QStringList lines = box.Connection()->toPlainText().split('\n');
    // Six lines: the server's text, a blank, then server, database, user and client.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], info.text);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], "Сервер: 127.0.0.1:" + QString::number(kva_->Port()));
    EXPECT_EQ(lines[3], "База данных: demo");
    EXPECT_EQ(lines[4], "Пользователь: admin");
    EXPECT_TRUE(lines[5].startsWith("Клиент v 5.2.1205 r1205 ["));
    // The settings are global and would otherwise leak into later tests.
    server.name.strVal.clear();
    database.name.strVal.clear();
}

}  // namespace
}  // namespace kiv
