// The module's way to its checker: the folder "dictionaries" renewed first (a failure only logged),
// then a checker over that folder of the program folder with the user's dictionary of type 55.
#include "modules/pagora/spell/ModuleSpellChecker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../../rtl/tools/TempLog.h"
#include "SpellFixtures.h"
#include "modules/pagora/spell/uSSpell_dictUD.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// Renews by writing a word list into the folder, as a renewal from the server would bring it.
class TRenewalDouble final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IRenewal> {
public:
    explicit TRenewalDouble(std::string programDir) : programDir_(std::move(programDir)) {}
    bool RenovateFolder(const std::string& folder) noexcept override {
        folders.push_back(folder);
        std::filesystem::create_directories(programDir_ + folder);
        std::ofstream(programDir_ + folder + "/renewed.words") << "обновлено\n";
        return true;
    }
    std::vector<std::string> folders;

private:
    std::string programDir_;
};

std::string LogText(const kiv::test::TempLog& log) { return kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log"); }

TEST(ModuleSpellChecker, RenewsTheDictionariesThenChecksWithThemAndTheUsersWords) {
    kiv::test::TempLog log;
    auto kernel = ComPtr<test::TConfigKernel>(new test::TConfigKernel);
    kernel->SetStoredWords({"квас"});
    auto renewal = ComPtr<TRenewalDouble>(new TRenewalDouble(kiv::GetModulePath()));
    kernel->components["renewal"] = ComPtr<kiv::IUnknown>(static_cast<kiv::IRenewal*>(renewal.Get()));

    ComPtr<kiv::ISpellChecker> checker = CreateModuleSpellChecker(kernel.Get());
    ASSERT_TRUE(checker);
    EXPECT_EQ(renewal->folders, (std::vector<std::string>{"dictionaries"}));
    EXPECT_EQ(kernel->config->loaded, (std::vector<int32_t>{kUserDictionaryConfiguration}));
    EXPECT_TRUE(checker->IsReady(false));
    EXPECT_TRUE(checker->CheckWord("Обновлено"));
    EXPECT_TRUE(checker->CheckWord("Квас"));
    EXPECT_FALSE(checker->CheckWord("Квасс"));
    EXPECT_EQ(LogText(log).find("Document.Обновление словарей:"), std::string::npos);
}

TEST(ModuleSpellChecker, WithoutARenewalTheLineIsLoggedAndTheCheckerStillComes) {
    kiv::test::TempLog log;
    auto kernel = ComPtr<test::TConfigKernel>(new test::TConfigKernel);
    ComPtr<kiv::ISpellChecker> checker = CreateModuleSpellChecker(kernel.Get());
    ASSERT_TRUE(checker);
    EXPECT_FALSE(checker->IsReady(false)) << "no dictionaries folder";
    EXPECT_NE(LogText(log).find("Document.Обновление словарей:нет компонента renewal"), std::string::npos)
        << LogText(log);
    ASSERT_TRUE(checker->GetUserDictionary());
}

TEST(ModuleSpellChecker, AKernelIsNeeded) { EXPECT_THROW(CreateModuleSpellChecker(nullptr), kiv::EAssertionFailed); }

}  // namespace
}  // namespace pagora
