// The ".auc" export, import and emptying of a user's configurations against kva, logged in as
// "user": the file's name, its bytes, the round trip through an emptying, and the refusals of a
// broken file and of a configuration the server will not store.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../KvaSession.h"
#include "../AppErrors.h"
#include "../KvaModuleSuite.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/users/UserConfExchange.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Only the end of the last path component counts, compared without case. "/tmp/a.aucx" ends in
// "aucx" and so gets a second suffix, and the ".auc" of a directory does not spare the file inside
// it. A name that is nothing but ".auc" already has its extension.
TEST(AucFileName, AddsTheExtensionUnlessItIsThereInAnyCase) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/tmp/настройки", "/tmp/настройки.auc"},
        {"/tmp/a.auc", "/tmp/a.auc"},
        {"/tmp/a.AUC", "/tmp/a.AUC"},
        {"/tmp/a.Auc", "/tmp/a.Auc"},
        {"/tmp/a.txt", "/tmp/a.txt.auc"},
        {"/tmp/папка.auc/файл", "/tmp/папка.auc/файл.auc"},
        {"/tmp/a.aucx", "/tmp/a.aucx.auc"},
        {"/tmp/.auc", "/tmp/.auc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AucFileName(QString::fromUtf8(c.chosen)).toStdString(), c.written) << c.chosen;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The reader keeps the last name seen and gives it the content that follows, so the order of the
// writes below is the input under test.
TEST(AucItems, NamesAndContentsPairUp) {
    TMemoryTaggedWriter w;
    w.PutBytes(2, Bytes("orphan"));  // before any name: dropped
    w.PutAnsi(1, std::string_view("A"));
    w.PutBytes(2, Bytes("first"));
    w.PutInt(7, 1);  // another tag: skipped
    w.PutAnsi(1, std::string_view("B"));
    // Empty content still makes an item, so B is returned and not taken for a name without
    // content.
    w.PutBytes(2, {});
    // A repeated name replaces the content in place: A stays at index 0 with "second", B stays at
    // index 1, and the count is 2, not 3.
    w.PutAnsi(1, std::string_view("A"));
    w.PutBytes(2, Bytes("second"));
    const auto items = ReadAucItems(w.ToByteArray());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "A");
    EXPECT_EQ(items[0].second, Bytes("second")) << "the later content of a name remains";
    EXPECT_EQ(items[1].first, "B");
    EXPECT_TRUE(items[1].second.empty());
}

// Each test gets its own session and directory, but the suite is set up once and nothing here
// clears the configurations between tests. What one test stored may be listed in the next, so the
// checks compare with the current listing or look at its end instead of expecting a fixed count.
class UserConfExchangeKva : public test::KvaModuleSuite {
protected:
    static void SetUpTestSuite() { SetUpSuite("[module]\nname = metabase\n"); }
    void SetUp() override {
        session = ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword));
        // A failure here skips the test body but still runs TearDown, which is why TearDown tests
        // the session for null.
        ASSERT_TRUE(session);
        exchange = std::make_unique<TUserConfExchange>(session.Get(), nullptr);
        // These callbacks replace the file dialogs and questions. They read the fixture's members
        // when called, so a test may set saveName, openName or replace at any time before Run.
        exchange->AskSaveFile = [this](const QString&) { return saveName; };
        exchange->AskOpenFile = [this](const QString&) { return openName; };
        exchange->ConfirmReplace = [this](const QString& name) {
            replaceAsked.push_back(name.toStdString());
            return replace;
        };
        exchange->ConfirmDelete = [this](const QString& text) {
            deleteAsked.push_back(text.toStdString());
            return true;
        };
        // The directory is named after the running test, so equal file names in different tests do
        // not collide. Tests append file names directly and rely on the closing slash.
        dir = log_->Dir() + "auc-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dir);
    }
    // The exchange was built on the raw session pointer, so it goes before the session is closed.
    void TearDown() override {
        exchange.reset();
        if (session) session->Close();
    }
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison and not as an exception.
    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The user's configurations as the server lists them now: (name in 1251, content) pairs.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Listed() {
        // Goes through the export and the reader under test, without a file. A name listed twice
        // would therefore appear once, with its later content.
        TMemoryTaggedWriter w;
        ExportUserConfigurations(session.Get(), w);
        return ReadAucItems(w.ToByteArray());
    }
    void WriteAuc(const std::string& path, TMemoryTaggedWriter& w) {
        const std::vector<uint8_t> b = w.ToByteArray();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before an import opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }

    ComPtr<IKivoraSession> session;
    std::unique_ptr<TUserConfExchange> exchange;
    std::string dir;
    QString saveName, openName;
    bool replace = true;
    test::TAppErrors appErrors;
    // An alias into appErrors, which must be declared first for the reference to bind to a living
    // object.
    std::vector<std::string>& errors = appErrors.texts;
    std::vector<std::string> replaceAsked, deleteAsked;
};

TEST_F(UserConfExchangeKva, TheFileHoldsEveryConfigurationAsNameAndContentInListingOrder) {
    openName = QString::fromStdString(dir + "seed.auc");
    TMemoryTaggedWriter seed;
    seed.PutAnsi(1, StringToAnsi("Экспорт А"));
    seed.PutBytes(2, Bytes("content of A"));
    seed.PutAnsi(1, StringToAnsi("Экспорт Б"));
    seed.PutBytes(2, {});
    WriteAuc(dir + "seed.auc", seed);
    exchange->Run("action_ImportUserConf");
    ASSERT_TRUE(errors.empty()) << errors.front();

    saveName = QString::fromStdString(dir + "out");
    exchange->Run("action_ExportUserConf");
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::vector<uint8_t> file = ReadFile(dir + "out.auc");
    // Golden: the same pairs written in the server's listing order, nothing else.
    TMemoryTaggedWriter golden;
    for (const auto& [name, content] : Listed()) {
        golden.PutAnsi(1, std::string_view(name));
        golden.PutBytes(2, content);
    }
    EXPECT_EQ(file, golden.ToByteArray());
    const auto items = ReadAucItems(file);
    // Other configurations may precede the two seeded ones, so only the last two entries are
    // checked.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].first, StringToAnsi("Экспорт А"));
    EXPECT_EQ(items[items.size() - 2].second, Bytes("content of A"));
    EXPECT_EQ(items.back().first, StringToAnsi("Экспорт Б"));
    EXPECT_TRUE(items.back().second.empty());
    // The tail of the file, byte for byte: tag 1 with the name, tag 2 of length 0.
    TMemoryTaggedWriter last;
    last.PutAnsi(1, StringToAnsi("Экспорт Б"));
    last.PutBytes(2, {});
    const std::vector<uint8_t> tail = last.ToByteArray();
    // Without this check a shorter file would put the start of the comparison below before its
    // beginning.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), file.end() - static_cast<std::ptrdiff_t>(tail.size())));
}

TEST_F(UserConfExchangeKva, TheReplaceQuestionNamesTheFileThatIsWritten) {
    std::ofstream(dir + "kept.auc") << "old";
    saveName = QString::fromStdString(dir + "kept");
    replace = false;
    exchange->Run("action_ExportUserConf");
    EXPECT_EQ(replaceAsked, std::vector<std::string>{dir + "kept.auc"});
    EXPECT_EQ(ReadFile(dir + "kept.auc"), Bytes("old")) << "a refused replace keeps the file";
    replace = true;
    exchange->Run("action_ExportUserConf");
    EXPECT_EQ(replaceAsked.size(), 2u);
    EXPECT_NE(ReadFile(dir + "kept.auc"), Bytes("old"));
    EXPECT_FALSE(std::filesystem::exists(dir + "kept")) << "nothing under the chosen name itself";
}

TEST_F(UserConfExchangeKva, EmptyingThenImportingBringsTheTopicsBack) {
    TMemoryTaggedWriter seed;
    seed.PutAnsi(1, StringToAnsi("Круг"));
    seed.PutBytes(2, Bytes("round trip"));
    WriteAuc(dir + "seed.auc", seed);
    exchange->ImportFrom(QString::fromStdString(dir + "seed.auc"));
    const auto before = Listed();
    // After the emptying this file is the only source of the contents, so it has to be written
    // first.
    exchange->ExportTo(QString::fromStdString(dir + "all.auc"));

    exchange->Run("action_DeleteUserConf");
    EXPECT_EQ(deleteAsked, std::vector<std::string>{"Удалить настройки пользователя?"});
    const auto emptied = Listed();
    ASSERT_EQ(emptied.size(), before.size()) << "the nodes stay";
    for (const auto& [name, content] : emptied) EXPECT_TRUE(content.empty()) << name;

    openName = QString::fromStdString(dir + "all.auc");
    exchange->Run("action_ImportUserConf");
    EXPECT_TRUE(errors.empty());
    // Compares names, contents and their order.
    EXPECT_EQ(Listed(), before);
}

TEST_F(UserConfExchangeKva, ABrokenFileIsRefusedWithNothingStored) {
    TMemoryTaggedWriter w;
    w.PutAnsi(1, StringToAnsi("Полуимпорт"));
    w.PutBytes(2, Bytes("must not arrive"));
    std::vector<uint8_t> bytes = w.ToByteArray();
    // An item whose length runs past the end of the file.
    TMemoryTaggedWriter tail;
    tail.PutBytes(2, Bytes("truncated item"));
    std::vector<uint8_t> t = tail.ToByteArray();
    // Five of the 14 content bytes are cut off, leaving 9 behind a length that still says 14. The
    // pair before it is whole, so the test passes only if the entire file is checked before
    // anything is stored.
    bytes.insert(bytes.end(), t.begin(), t.end() - 5);
    std::ofstream(dir + "broken.auc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    openName = QString::fromStdString(dir + "broken.auc");
    exchange->Run("action_ImportUserConf");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start, so the text after this prefix is left open.
    EXPECT_EQ(errors[0].rfind("Файл " + dir + "broken.auc не является файлом настроек пользователя", 0), 0u)
        << errors[0];
    for (const auto& [name, content] : Listed()) EXPECT_NE(name, StringToAnsi("Полуимпорт"));
}

// The refused item comes first, to show that the import goes on after a refusal and reports it in
// a single message at the end.
TEST_F(UserConfExchangeKva, ARefusedConfigurationIsNamedAndTheOthersAreStored) {
    TMemoryTaggedWriter w;
    const std::string tooLong(5000, 'x');
    w.PutAnsi(1, std::string_view(tooLong));
    w.PutBytes(2, Bytes("refused"));
    w.PutAnsi(1, StringToAnsi("После отказа"));
    w.PutBytes(2, Bytes("stored"));
    w.PutAnsi(1, std::string_view(""));
    w.PutBytes(2, Bytes("no name"));
    WriteAuc(dir + "partly.auc", w);
    openName = QString::fromStdString(dir + "partly.auc");
    exchange->Run("action_ImportUserConf");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Не все настройки пользователя загружены"), std::string::npos);
    EXPECT_NE(errors[0].find("Слишком длинный текст в параметрах запроса"), std::string::npos) << errors[0];
    // Becomes true only when the name is listed with exactly the expected content; a missing name
    // leaves it false.
    bool stored = false;
    for (const auto& [name, content] : Listed()) {
        EXPECT_NE(name, tooLong);
        EXPECT_FALSE(name.empty()) << "an item without a name is skipped";
        if (name == StringToAnsi("После отказа")) stored = content == Bytes("stored");
    }
    EXPECT_TRUE(stored);
}

TEST_F(UserConfExchangeKva, AnOversizedFileIsRefusedUnread) {
    {
        std::ofstream big(dir + "big.auc", std::ios::binary);
        // Seeking to the limit and writing one byte gives a file of kMaxAucFileSize + 1 bytes,
        // without filling a buffer of that size. The inner block closes it before the import.
        big.seekp(kMaxAucFileSize);
        big.put('\0');
    }
    // ImportFrom lets the exception reach its caller, while the tests that go through Run find the
    // failure in errors.
    EXPECT_THROW(exchange->ImportFrom(QString::fromStdString(dir + "big.auc")), Exception);
    std::filesystem::remove(dir + "big.auc");
}

}  // namespace
}  // namespace kiv
