// The about box against kva through the real network library: request 78's lines and text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/help/AboutForm.h"
#include "kiv/startup/cvar.h"

namespace kiv {
namespace {

// The application title, constant -1, in the ANSI code page with the storable escapes.
class TTitleConsts final : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    std::string title;
    // The box needs nothing but the title, so the other getters leave their output as it was and
    // the count is a token 1.
    int32_t GetCount() override { return 1; }
    void GetDescriptorByIndex(int32_t, TConstDescriptor&) override {}
    void GetDescriptorByID(int32_t, TConstDescriptor&) override {}
    void GetInt(int32_t, int32_t&, TConstState&) override {}
    void GetDouble(int32_t, double&, TConstState&) override {}
    void GetString(int32_t id, std::string& value, TConstState&) override {
        // Any other id leaves the caller's string untouched.
        if (id == -1) value = title;
    }
    void GetDateTime(int32_t, double&, TConstState&) override {}
    void GetValue(int32_t, TConstValueContainer&) override {}
    void RefreshCache() override {}
    std::vector<uint8_t> GetResolvedConstantContent() override { return {}; }
};

// Gives the box both of its sources: the live session for the server's part and the constants for
// the title.
class TSessionKernel final : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IGlobalConsts> consts;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IGlobalConsts> GetGlobalConsts() override { return consts; }
};

class AboutFormKva : public test::KvaSuite {};

// Checks the same server answer twice, once straight from GetServerInfo and once as the box lays
// it out, with a title taken from the constants.
TEST_F(AboutFormKva, TheServersLinesAndTextAreShown) {
    testing::App();
    ComPtr<IKivoraSession> session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(session);
    const TServerInfo info = GetServerInfo(session.Get());
    ASSERT_EQ(info.lines.size(), 4);
    // The tail of each line changes from run to run, so the fixed beginnings are all that is
    // compared.
    EXPECT_TRUE(info.lines[0].startsWith("Сервер: kva ")) << info.lines[0].toStdString();
    EXPECT_TRUE(info.lines[1].startsWith("База данных: ")) << info.lines[1].toStdString();
    EXPECT_TRUE(info.lines[2].startsWith("Время работы: "));
    EXPECT_TRUE(info.lines[3].startsWith("Сеансов: "));
    EXPECT_EQ(info.text, "kva — сервер приложений на SQLite");

    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    kernel->session = session;
    auto consts = ComPtr<TTitleConsts>(new TTitleConsts);
    // The line break is stored as a backslash and the letter n, two characters. The box has to
    // decode the code page and also turn that pair into a real break.
    consts->title = "\xc4\xe5\xec\xee\\n\xe1\xe0\xe7\xe0";  // "Демо\nбаза" in code page 1251
    kernel->consts = ComPtr<IGlobalConsts>(consts.Get());
    // Set by hand because the box reads the server and database names from global settings. The
    // port is the one the test server was given.
    server.name.strVal = "127.0.0.1:" + std::to_string(kva_->Port());
    database.name.strVal = "demo";
    // The association is looked up in this empty folder, so the user's own files play no part.
    QTemporaryDir home;
    TFormAbout box(nullptr, TAboutVersion{5, 2, 1205}, TZltAssociation(home.path(), "/opt/kiv/kiv"));
    box.Fill(kernel.Get());
    // Proves both conversions at once: Cyrillic letters from single bytes and a real line break
    // from the escape.
    EXPECT_EQ(box.Title()->text(), "Демо\nбаза");
    EXPECT_EQ(box.ServerLines()->text().split('\n').size(), 4);
    EXPECT_EQ(box.InfoCaption()->text(), "Информация о подключении");
    const QStringList lines = box.Connection()->toPlainText().split('\n');
    // The server's text and a blank line come first, then one line each for server, database, user
    // and client.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], info.text);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], "Сервер: 127.0.0.1:" + QString::number(kva_->Port()));
    EXPECT_EQ(lines[3], "База данных: demo");
    EXPECT_EQ(lines[4], "Пользователь: admin");
    EXPECT_TRUE(lines[5].startsWith("Клиент v 5.2.1205 r1205 ["));
    // Cleared again, since later tests in this process would see the names.
    server.name.strVal.clear();
    database.name.strVal.clear();
}

}  // namespace
}  // namespace kiv
