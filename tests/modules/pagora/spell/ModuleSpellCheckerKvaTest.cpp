// The module's checker against kva started with its renewals: the first request renews the folder
// "dictionaries" from kva (request 110), the checker then knows Russian and English words, and a
// word the user adds reaches kva's configuration of type 55 on release, where a second client
// process finds it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../../../kiv/KvaSession.h"
#include "../../../kiv/update/UpdateArchives.h"
#include "SpellFixtures.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/update/renewal.h"
#include "modules/pagora/spell/ModuleSpellChecker.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;
using kiv::ComPtr;

// Runs a kva process over a scratch folder of renewals and drives the checker through a kernel
// double whose configurations and renewal share one logged-in session. The checker must be
// released before the second half starts, because the release sends the added word to kva. The
// test then starts its own executable again as a child, which reads the port from this environment
// variable, logs in as the same user and looks for the word.
constexpr char kPortVariable[] = "KIV_SPELL_KVA_PORT";

// The kernel's renewal: the program's folder renewal over the session.
class TSessionRenewal final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IRenewal> {
public:
    explicit TSessionRenewal(ComPtr<kiv::IKivoraSession> session) : session_(std::move(session)) {}
    bool RenovateFolder(const std::string& folder) noexcept override {
        try {
            return kiv::RenewFolder(session_.Get(), folder);
        } catch (...) {
            // RenovateFolder is noexcept, so an exception that left it would end the process; it
            // is reported here, while still current, and turned into false.
            kiv::PutException();
            return false;
        }
    }

private:
    ComPtr<kiv::IKivoraSession> session_;
};

// A kernel over a logged-in session: its configurations and its renewal.
class TSessionKernel final : public kiv::test::TKernelDouble {
public:
    explicit TSessionKernel(ComPtr<kiv::IKivoraSession> s) : session(std::move(s)) {
        components["renewal"] = ComPtr<kiv::IUnknown>(static_cast<kiv::IRenewal*>(new TSessionRenewal(session)));
    }
    ComPtr<kiv::IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<kiv::IConfiguration> CreateConfiguration() override {
        return ComPtr<kiv::IConfiguration>(new kiv::TConfiguration(session));
    }
    ComPtr<kiv::IKivoraSession> session;
};

std::string Read(const std::string& path) { return kiv::test::TempLog::Read(path); }

// kva's renewals: "dictionaries" at 2.0 with the installed Russian and English dictionaries and a
// word list.
struct TRenewals {
    TRenewals() {
        const std::string installed = kivtest::ProgramDir() + "/dictionaries/";
        // The list holds the firm's name in capitals; the test later looks up "Кваспром", so the
        // match must disregard case.
        std::vector<kiv::test::TArchiveEntry> entries = {{"version.no", "2.0"}, {"firm.words", "КВАСПРОМ\n"}};
        for (const char* file : {"ru_RU.aff", "ru_RU.dic", "en_US.aff", "en_US.dic"})
            entries.push_back({file, Read(installed + file)});
        // The subfolder has to exist before version.no is written, as a file stream does not
        // create folders.
        fs::create_directories(folder.Path("dictionaries"));
        folder.Write("dictionaries/version.no", "2.0");
        const std::vector<uint8_t> archive = kiv::test::MakeArchive(entries);
        folder.Write("dictionaries.zip", std::string(archive.begin(), archive.end()));
    }
    test::TDictionaryFolder folder;
};

class ModuleSpellCheckerKva : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        // The folder is filled before kva starts, because its path goes into the process's
        // arguments.
        renewals_ = new TRenewals;
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--renewals", renewals_->folder.Dir(), "--log-requests"};
        StartSuite({}, settings);
    }
    static void TearDownTestSuite() {
        // The base suite is torn down first, while the folder given to its kva still exists.
        KvaSuite::TearDownTestSuite();
        delete renewals_;
        renewals_ = nullptr;
    }
    static inline TRenewals* renewals_ = nullptr;
};

TEST_F(ModuleSpellCheckerKva, TheFirstRequestRenewsTheDictionariesAndTheUsersWordReachesAnotherClient) {
    fs::create_directories(kiv::GetModulePath() + "dictionaries");
    ComPtr<kiv::IKivoraSession> session = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(session);
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel(session));
    // Requests already in the log are counted first, so the check below measures what creating the
    // checker adds: with 2 logged before, 3 are expected.
    const size_t asked = kiv::test::Count(kva_->Log(), "request 110");

    ComPtr<kiv::ISpellChecker> checker = CreateModuleSpellChecker(kernel.Get());
    ASSERT_TRUE(checker);
    EXPECT_EQ(kiv::test::Count(kva_->Log(), "request 110"), asked + 1) << kva_->Log();
    EXPECT_TRUE(checker->IsReady(false));
    for (const char* word : {"проверка", "checking", "Кваспром"}) EXPECT_TRUE(checker->CheckWord(word)) << word;
    EXPECT_FALSE(checker->CheckWord("праверка"));
    const std::vector<std::string> suggested = checker->GetSuggestions("праверка");
    EXPECT_NE(std::find(suggested.begin(), suggested.end(), "проверка"), suggested.end());

    // The word must be unknown before it is added, or accepting it afterwards would prove nothing.
    EXPECT_FALSE(checker->CheckWord("Квакваксия"));
    checker->GetUserDictionary()->AddWord("Квакваксия");
    EXPECT_TRUE(checker->CheckWord("квакваксия"));
    checker.Reset();  // the last reference, on this thread: the word goes to kva

    setenv(kPortVariable, std::to_string(kva_->Port()).c_str(), 1);
    std::string output;
    // The child inherits the port through the environment; its test has the DISABLED_ prefix, so
    // the extra flag is needed for the filter to run it.
    const int status =
        kva::test::RunWithInput({fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=ModuleSpellCheckerSecondClient.DISABLED_FindsTheUsersWord"},
                                "", &output);
    unsetenv(kPortVariable);
    EXPECT_EQ(status, 0) << output;
    // Exit status 0 also results when the filter matches no test or the child's test is skipped,
    // so the count of passed tests is checked as well.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Run by the test above as a client process of its own.
TEST(ModuleSpellCheckerSecondClient, DISABLED_FindsTheUsersWord) {
    const char* port = getenv(kPortVariable);
    if (!port) GTEST_SKIP() << "started by ModuleSpellCheckerKva only";
    kiv::test::TempLog log;
    kiv::test::UseKvaTestLibrary(log);
    fs::create_directories(kiv::GetModulePath() + "dictionaries");
    // Static, so that both outlive the session, which is released when the test returns.
    static kivtest::HostStrings strings;
    static kiv::THostByteDynArrayManager arrays;
    auto session = ComPtr<kiv::IKivoraSession>::Attach(
        kiv::test::OpenKvaSession(std::stoi(port), strings, arrays, "user", kva::test::kUserPassword));
    ASSERT_TRUE(session);
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel(session));
    ComPtr<kiv::ISpellChecker> checker = CreateModuleSpellChecker(kernel.Get());
    ASSERT_TRUE(checker);
    // A checker without dictionaries accepts every word, so rejecting this inflected form shows
    // that they were loaded.
    EXPECT_FALSE(checker->CheckWord("Квакваксиям")) << "the dictionaries are there";
    EXPECT_TRUE(checker->CheckWord("Квакваксия"));
    std::vector<std::string> words;
    checker->GetUserDictionary()->GetWords(words);
    EXPECT_EQ(words, (std::vector<std::string>{"квакваксия"}));
}

}  // namespace
}  // namespace pagora
