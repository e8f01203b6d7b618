// One checker shared by threads, as the live spelling and the GUI thread share it: eight threads
// check words and ask suggestions while the Hunspell dictionaries are still inactive and the GUI
// thread adds words to the user's dictionary. Each dictionary is opened once, every added word is
// accepted afterwards, and the words are written once, on the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SpellFixtures.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/uSSpell_dictUD.h"

namespace pagora {
namespace {

using kiv::ComPtr;

std::atomic<int> created{0};
Hunhandle* (*realCreate)(const char*, const char*) = nullptr;
Hunhandle* CountingCreate(const char* aff, const char* dic) {
    ++created;
    return realCreate(aff, dic);
}

TEST(SpellCheckerThreads, SharedBetweenThreadsWhileTheGuiThreadAddsWords) {
    test::TDictionaryFolder folder;
    folder.WriteHunspell("ru", "UTF-8", 65001, {"проверка", "слово", "дом", "кошка", "собака"});
    folder.WriteHunspell("ru_koi", "KOI8-R", 20866, {"окно", "стол", "стул"});
    folder.Write("names.words", "МОСКВА\nВОЛГА\n");
    // The process's binding, its Create counted while the threads run.
    THunSpellLib& shared = HunSpellLib();
    ASSERT_TRUE(shared.Load());
    realCreate = shared.Create;
    created = 0;

    auto kernel = ComPtr<test::TConfigKernel>(new test::TConfigKernel);
    ComPtr<TSpellChecker> checker(new TSpellChecker(folder.Dir(), shared));
    ComPtr<TDictUD> user(new TDictUD(kernel.Get()));
    checker->SetUserDictionary(user);
    ASSERT_EQ(checker->DictCount(), 3);
    shared.Create = CountingCreate;

    const std::vector<std::string> words = {"проверка", "праверка", "окно", "акно", "Москва", "Масква",
                                            "слово",    "слвоо",    "стул", "стлу", "кошка",  "кошко"};
    const std::vector<std::string> added = {"квас", "борщ", "пельмени", "вареники", "окрошка", "щи"};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            ComPtr<kiv::ISpellChecker> mine(checker.Get());
            for (int round = 0; round < 3; ++round)
                for (const std::string& w : words) {
                    const bool correct = mine->CheckWord(w);
                    if (correct != (w == "проверка" || w == "окно" || w == "Москва" || w == "слово" || w == "стул" ||
                                    w == "кошка"))
                        ++wrong;
                    if (!correct && mine->GetSuggestions(w).empty()) ++wrong;
                }
        });
    ComPtr<kiv::ISpellUserDictionary> words_ = checker->GetUserDictionary();
    for (const std::string& w : added) words_->AddWord(w);
    for (std::thread& t : threads) t.join();
    shared.Create = realCreate;

    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(created, 2) << "each Hunspell dictionary opened once";
    for (const std::string& w : added) EXPECT_TRUE(checker->CheckWord(w)) << w;
    EXPECT_EQ(kernel->config->stores, 0) << "the threads' releases leave the save pending";
    { ComPtr<kiv::ISpellChecker> gui(checker.Get()); }
    EXPECT_EQ(kernel->config->stores, 1);
    std::vector<std::string> stored = kernel->StoredWords();
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected = added;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace pagora
