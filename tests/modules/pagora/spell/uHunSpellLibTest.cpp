// The run-time binding of Hunspell: the paths tried in order, a library that cannot be opened tried
// again at the next activation, and one that lacks a function never used and never opened again.
#include "modules/pagora/spell/uHunSpellLib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>

#include "../../../support/TestPaths.h"
#include "SpellFixtures.h"
#include "modules/pagora/spell/uSSpell_dictHS.h"

namespace pagora {
namespace {

// CountingOpen is handed over as a plain function and cannot capture a local, so the count lives
// at namespace scope. It carries over between tests, which is why they zero it before their first
// Load.
int opened = 0;
void* CountingOpen(const char* path) {
    ++opened;
    return OpenLibrary(path);
}

// The full path of the distribution's library.
std::string SystemLibrary() {
    // Opened by bare name, so the dynamic loader searches its usual places. An empty result means
    // the library is not installed.
    void* handle = dlopen("libhunspell-1.7.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {};
    link_map* map = nullptr;
    std::string path;
    // l_name belongs to the loader's own record of the library, so it is copied into a std::string
    // before dlclose gives the handle back.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) path = map->l_name;
    dlclose(handle);
    return path;
}

TEST(HunSpellLib, AMissingLibraryIsTriedAgainAtTheNextActivation) {
    test::TDictionaryFolder folder;
    const std::string system = SystemLibrary();
    ASSERT_FALSE(system.empty());
    const std::string own = folder.Path("libhunspell-1.7.so.0");
    THunSpellLib lib({own}, CountingOpen);
    opened = 0;
    EXPECT_FALSE(lib.Load());
    EXPECT_NE(lib.LastFailure().find(own), std::string::npos) << lib.LastFailure();
    EXPECT_FALSE(lib.Load());
    // One path and two calls make two attempts: a file that cannot be opened is not remembered as
    // a failure.
    EXPECT_EQ(opened, 2);

    // The link appears under the very path that failed twice, so the same lib object must find it.
    // The count goes 2, then 3 for the Load that succeeds, and stays 3 for the one after it.
    std::filesystem::create_symlink(system, own);
    EXPECT_TRUE(lib.Load());
    EXPECT_TRUE(lib.Load());
    EXPECT_EQ(opened, 3) << "loaded once";
    EXPECT_TRUE(lib.Create && lib.Destroy && lib.Spell && lib.Suggest && lib.FreeList && lib.GetDicEncoding);
}

TEST(HunSpellLib, TheOwnFolderFirstThenTheNextPath) {
    test::TDictionaryFolder folder;
    THunSpellLib lib({folder.Path("libhunspell-1.7.so.0"), SystemLibrary()}, CountingOpen);
    opened = 0;
    EXPECT_TRUE(lib.Load());
    // The folder is empty, so its path fails as attempt 1 and the system path succeeds as attempt
    // 2.
    EXPECT_EQ(opened, 2);
}

TEST(HunSpellLib, ALibraryLackingAFunctionIsNeverUsedNorOpenedAgain) {
    test::TDictionaryFolder folder;
    // The dictionary files are complete, so the failed activation further down can come only from
    // the library.
    folder.WriteHunspell("ru", "UTF-8", 65001, {"слово"});
    THunSpellLib lib({kivtest::BuildDir() + "/tests/libhunspell_partial.so", SystemLibrary()}, CountingOpen);
    opened = 0;
    EXPECT_FALSE(lib.Load());
    EXPECT_NE(lib.LastFailure().find("Hunspell_suggest"), std::string::npos) << lib.LastFailure();
    EXPECT_EQ(lib.LastFailure().find("Hunspell_spell"), std::string::npos) << "only what is missing";
    EXPECT_FALSE(lib.Load());
    // A path that cannot be opened passes the search on, but a library that opens and lacks a
    // function ends it, even though the working system library is next in the list.
    EXPECT_EQ(opened, 1) << "not opened again, and the next path not tried";

    TDictHS dict(folder.Path("ru"), folder.Path("ru.aff"), folder.Path("ru.dic"), lib);
    try {
        dict.SetActive(true);
        ADD_FAILURE() << "activated over an incomplete library";
    } catch (const kiv::DetailedException& e) {
        EXPECT_EQ(e.Text(), "Невозможно загрузить словарь " + folder.Path("ru"));
        EXPECT_NE(e.ExtraText().find("Hunspell_suggest"), std::string::npos);
    }
    EXPECT_FALSE(dict.GetActive());
    EXPECT_FALSE(dict.CheckWord("слово"));
    // Activating the dictionary went through the same lib and was refused from the remembered
    // failure, without another open.
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace pagora
