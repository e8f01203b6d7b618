// The scheme library and template folders decided at the start and changed by their dialog, with
// a scratch home, configuration folder and settings store: the defaults, the settings file's
// folders that count, a damaged file, and the file the dialog's save writes, by its bytes.
#include "kiv/tree/paths/GroupPaths.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/ScopedEnv.h"
#include "../../../support/ScratchFolders.h"
#include "kiv/tree/paths/GroupPathForm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

using G = TTempPathGroup;

class GroupPaths : public ::testing::Test {
protected:
    GroupPaths() {
        testing::App();
        SetGroupPathKeys([](std::string& load, std::string& store) {
            load = store = "Software\\Norvane\\Quorvel\\5.x\\test";
            return true;
        });
    }
    ~GroupPaths() override { SetGroupPathKeys({}); }
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(File(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string File() const { return GroupPathsFileName(scratch.Dir() + "/config", GetModuleFileName()); }
    void WriteFile(const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
        std::ofstream(File(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // An item of a compact text that is plain ASCII: tag, length, the bytes.
    static std::vector<uint8_t> Item(uint8_t tag, const std::string& text) {
        std::vector<uint8_t> item{tag, static_cast<uint8_t>(text.size())};
        item.insert(item.end(), text.begin(), text.end());
        return item;
    }
    test::ScratchFolder scratch;
    kivtest::ScopedEnv home{"HOME", scratch.Folder("home")}, config{"XDG_CONFIG_HOME", scratch.Folder("config")};
    std::string docs = scratch.Dir() + "/home/Documents/";
};

TEST(GroupPathsFile, IsTheProgramsNameInItsOwnFolder) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"/home/u/.config", "/opt/kiv/kiv"}, "/home/u/.config/kiv/kiv.cfg"},
        {{"/home/u/.config/", "/opt/kiv/kiv.bin"}, "/home/u/.config/kiv/kiv.cfg"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(GroupPathsFileName(in.first, in.second), out);
}

// Without a settings file: the two "Zandor" folders in the documents, stored only where the store
// has no value yet; the system folders beside the program.
TEST_F(GroupPaths, WithoutAFileTheDefaultsApplyAndOnlyMissingValuesAreStored) {
    SetGroupPath("/elsewhere/templates/", G::tpSchemeTemplates);
    TGroupPaths paths;
    bool shown = false;
    paths.RunDialog = [&](TSettingUpGroupPathForm&) { return shown = true; };
    EXPECT_FALSE(paths.ExecuteSettingUpGroupPathsDialog()) << "before the start's configuration";
    EXPECT_FALSE(shown);
    paths.ConfigureGoupPaths();
    EXPECT_EQ(paths.FileName(), File());
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/");
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeTemplates), docs + "Zandor Шаблоны/");
    EXPECT_EQ(GetGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/");
    EXPECT_EQ(GetGroupPath(G::tpSchemeTemplates), "/elsewhere/templates/") << "a stored value is kept";
    EXPECT_EQ(GetGroupPath(G::tpSchemes), docs);
    EXPECT_EQ(GetSystemGroupPath(G::tpSchemeLibs), GetModulePath() + "Libs");
    EXPECT_EQ(GetSystemGroupPath(G::tpSchemeTemplates), GetModulePath() + "Templates");
}

// A folder from the file counts only when it can be made; other tags and relative paths are
// passed over; a folder that counts is stored.
TEST_F(GroupPaths, FoldersOfTheFileCountOnlyWhenTheyCanBeMade) {
    std::ofstream(scratch.Path("plain")) << "x";
    SetGroupPath("/elsewhere/templates/", G::tpSchemeTemplates);
    std::vector<uint8_t> bytes = Item(3, scratch.Path("plain/libs"));
    for (const auto& more : {Item(4, scratch.Path("mine/templates")), Item(9, "/ignored"), Item(1, "relative/sys"),
                             Item(2, scratch.Path("sys/templates"))})
        bytes.insert(bytes.end(), more.begin(), more.end());
    WriteFile(bytes);
    TGroupPaths paths;
    paths.ConfigureGoupPaths();
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/") << "cannot be made below a file";
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeTemplates), scratch.Path("mine/templates"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("mine/templates")));
    EXPECT_EQ(GetGroupPath(G::tpSchemeTemplates), scratch.Path("mine/templates")) << "from the file: stored";
    EXPECT_EQ(GetSystemGroupPath(G::tpSchemeLibs), GetModulePath() + "Libs");
    EXPECT_EQ(GetSystemGroupPath(G::tpSchemeTemplates), scratch.Path("sys/templates"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

// A damaged file: what was read before the damage counts, the rest is the defaults.
TEST_F(GroupPaths, ADamagedFileKeepsWhatWasReadBeforeIt) {
    std::vector<uint8_t> bytes = Item(4, scratch.Path("t"));
    bytes.insert(bytes.end(), {3, 100, '/', 'x'});  // an item longer than the file
    WriteFile(bytes);
    TGroupPaths paths;
    paths.ConfigureGoupPaths();
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeTemplates), scratch.Path("t"));
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/");
}

// The dialog's save writes 3 and 4 only where they differ from the defaults, and no file when
// both are the defaults; a cancel or an unchanged choice leaves everything as it was.
TEST_F(GroupPaths, TheDialogsSaveWritesOnlyWhatDiffersFromTheDefaults) {
    TGroupPaths paths;
    paths.ConfigureGoupPaths();
    const std::string mine = scratch.Path("Мои шаблоны");
    struct Case {
        const char* name;
        std::function<void(TSettingUpGroupPathForm&)> choose;
        bool saved;
        bool result;
        std::vector<uint8_t> file;  // empty: no file
    };
    std::vector<uint8_t> golden{4, static_cast<uint8_t>(scratch.Dir().size() + 12)};
    golden.insert(golden.end(), scratch.Dir().begin(), scratch.Dir().end());
    // "/Мои шаблоны" in code page 1251.
    golden.insert(golden.end(), {'/', 0xCC, 0xEE, 0xE8, ' ', 0xF8, 0xE0, 0xE1, 0xEB, 0xEE, 0xED, 0xFB});
    std::vector<uint8_t> both = Item(3, scratch.Path("libs"));
    both.insert(both.end(), golden.begin(), golden.end());
    const Case cases[] = {
        {"templates only", [&](TSettingUpGroupPathForm& d) { d.SetUserTemplatesPath(mine + "/"); }, true, true, golden},
        {"cancelled", [&](TSettingUpGroupPathForm& d) { d.SetUserLibsPath(scratch.Path("no")); }, false, false, golden},
        {"unchanged", [](TSettingUpGroupPathForm&) {}, true, true, golden},
        {"both", [&](TSettingUpGroupPathForm& d) { d.SetUserLibsPath(scratch.Path("libs")); }, true, true, both},
        {"defaults", [](TSettingUpGroupPathForm& d) { d.bDefault->click(); }, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paths.RunDialog = [&](TSettingUpGroupPathForm& d) {
            c.choose(d);
            return c.saved;
        };
        EXPECT_EQ(paths.ExecuteSettingUpGroupPathsDialog(), c.result);
        EXPECT_EQ(std::filesystem::exists(File()), !c.file.empty());
        EXPECT_EQ(FileBytes(), c.file);
    }
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/");
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeTemplates), docs + "Zandor Шаблоны/");
    EXPECT_TRUE(std::filesystem::is_directory(mine)) << "a chosen folder is made";
    // The next start takes the saved folders.
    paths.RunDialog = [&](TSettingUpGroupPathForm& d) {
        d.SetUserTemplatesPath(mine);
        return true;
    };
    ASSERT_TRUE(paths.ExecuteSettingUpGroupPathsDialog());
    SetUserGroupPath(G::tpSchemeTemplates, "");
    TGroupPaths(paths).ConfigureGoupPaths();
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeTemplates), mine);
}

// A chosen folder that cannot be made raises and changes nothing.
TEST_F(GroupPaths, AChosenFolderThatCannotBeMadeRaises) {
    std::ofstream(scratch.Path("plain")) << "x";
    TGroupPaths paths;
    paths.ConfigureGoupPaths();
    paths.RunDialog = [&](TSettingUpGroupPathForm& d) {
        d.SetUserLibsPath(scratch.Path("plain/libs"));
        return true;
    };
    EXPECT_THROW(paths.ExecuteSettingUpGroupPathsDialog(), LastError);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(GetUserGroupPath(G::tpSchemeLibs), docs + "Zandor Библиотеки/");
}

}  // namespace
}  // namespace kiv
