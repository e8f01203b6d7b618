// The local copies' place (the folder names a server or an agent cannot turn into a way out of the
// cache folder), the look-up that makes nothing, the deletion, the node's content time read past
// the cache, and the two questions with their texts and answers.
#include "kiv/kernel/AutosaveAssistant.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "../../QtTestApp.h"
#include "../../support/ScratchFolders.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Days since 1899-12-30: 2024-03-05 14:07:09 and a minute later.
constexpr double kBase = 45356 + (14 * 3600 + 7 * 60 + 9) / 86400.0;
// 60 / 86400.0 is one minute as a fraction of a day, so 14:07:09 becomes 14:08:09.
constexpr double kLater = kBase + 60 / 86400.0;

class AutosaveAssistant : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }

    // Builds an assistant whose connection, node source and question dialog are all the fixture's.
    // The callbacks capture this and read info, nodes and answer when they are called, so a test
    // may change these after Make, but the assistant must not outlive the fixture.
    TAutosaveAssistant Make() {
        return TAutosaveAssistant([this] { return info; },
                                  [this](double id, TKivNodeInfo& node, tmOptions options) {
                                      // Logged before the look-up, so a request for an unknown
                                      // node is recorded as well.
                                      asked.emplace_back(id, options);
                                      const auto found = nodes.find(id);
                                      if (found == nodes.end()) return false;
                                      node = found->second;
                                      return true;
                                  },
                                  scratch.Dir() + "/",
                                  [this](const platform::TaskDialogSpec& spec) {
                                      // Keeps the dialog's description instead of showing it, and
                                      // answers as the test has set.
                                      shown.push_back(spec);
                                      return answer;
                                  });
    }
    std::vector<std::string> Tree() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(scratch.Dir()))
            names.push_back(fs::relative(e.path(), scratch.Dir()).string());
        // Directory iteration has no defined order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ScratchFolder scratch;
    TConnectionInfo info;
    std::map<double, TKivNodeInfo> nodes;
    std::vector<std::pair<double, tmOptions>> asked;
    std::vector<platform::TaskDialogSpec> shown;
    int answer = kLoadLocalCopy;
};

// Works out the expected agent key on its own: the CRC-32 of the name's bytes, written in decimal.
std::string Crc(const std::string& s) {
    return std::to_string(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(AutosaveFolderNames, APlainNameStaysAndAWayOutIsEncoded) {
    // "." and ".." are encoded whole because the file system reads them as directions, while "..."
    // is an ordinary name. The percent sign is itself encoded, "50%" to "50%25", so a plain name
    // cannot pass for an encoded one. The empty name becomes a lone "%", which a real name cannot
    // produce for the same reason.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"kva.local", "kva.local"},
        {"srv-01:5001", "srv-01:5001"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"50%", "50%25"},
        {"line\nbreak", "line%0Abreak"},
        {"", "%"},
        {"Демо база", "Демо база"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFolderName(c.name), c.folder) << c.name;
    EXPECT_EQ(AgentKey("demo"), Crc("demo"));
    // A CRC-32 over no bytes, started from 0, is 0.
    EXPECT_EQ(AgentKey(""), "0");
    EXPECT_EQ(AgentKey("demo/extra"), Crc("demo/extra")) << "the key is a number: a slash cannot reach the path";
}

TEST_F(AutosaveAssistant, ThePlaceIsPerServerAndAgentAndStaysInsideTheCache) {
    const struct {
        const char* host;
        const char* agent;
        std::string folder;
    } cases[] = {
        {"kva.local", "demo", "AUTOSAVE/kva.local/" + Crc("demo")},
        {"..", "demo", "AUTOSAVE/%2E%2E/" + Crc("demo")},
        {"a/b", "demo", "AUTOSAVE/a%2Fb/" + Crc("demo")},
        {"kva.local", "base/../../x", "AUTOSAVE/kva.local/" + Crc("base/../../x")},
    };
    for (const auto& c : cases) {
        info.serverHost = c.host;
        info.agentName = c.agent;
        std::string folder, name;
        // The folder is created by this call, and the checks below look at it on disk and not just
        // at the returned text.
        Make().CreateAutosaveFilePath(folder, name, 1234);
        EXPECT_EQ(folder, scratch.Path(c.folder)) << c.host << " " << c.agent;
        EXPECT_EQ(name, "1234.node");
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // The mask keeps the permission bits: the owner has full access, group and others have
        // none.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ifstream readme(folder + "/readme.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}), c.agent) << "the readme names its agent";
    }
    EXPECT_FALSE(fs::exists(scratch.Path("x"))) << "nothing outside the AUTOSAVE folder";
    std::string folder, name;
    // A fractional id keeps its fraction in the file name, while the whole 1234 above is written
    // without a decimal point.
    Make().CreateAutosaveFilePath(folder, name, 12.5);
    EXPECT_EQ(name, "12.5.node");
}

TEST_F(AutosaveAssistant, LookingForACopyMakesNothingAndDeletingAMissingOneIsQuiet) {
    info.serverHost = "kva.local";
    info.agentName = "demo";
    TAutosaveAssistant assistant = Make();
    // A marker value: it shows whether the look-up writes to name when there is no folder.
    std::string folder, name = "untouched";
    EXPECT_FALSE(assistant.LocalCopyExists(folder, name, 7));
    EXPECT_EQ(name, "untouched") << "a missing folder leaves the name";
    assistant.DeleteLocalCopy(7);
    EXPECT_TRUE(Tree().empty()) << "neither the look-up nor the delete made a folder";

    assistant.CreateAutosaveFilePath(folder, name, 7);
    std::string found, foundName;
    EXPECT_FALSE(assistant.LocalCopyExists(found, foundName, 7)) << "the folders alone are no copy";
    // Once the folder exists the file name is filled in, even though the answer is still false.
    EXPECT_EQ(foundName, "7.node");
    std::ofstream(folder + "/" + name) << "copy";
    // A neighbour in the same folder, to show that deleting 7 leaves other nodes' copies alone.
    std::ofstream(folder + "/8.node") << "another";
    EXPECT_TRUE(assistant.LocalCopyExists(found, foundName, 7));
    EXPECT_EQ(found, folder);
    assistant.DeleteLocalCopy(7);
    EXPECT_FALSE(fs::exists(folder + "/7.node"));
    EXPECT_TRUE(fs::exists(folder + "/8.node"));
    // The folder is there but the file is already gone; this second deletion must pass without an
    // error.
    assistant.DeleteLocalCopy(7);

    // 8.node still lies in the folder of "demo", so a false answer shows that the agent's key is
    // part of the path.
    info.agentName = "other";
    EXPECT_FALSE(assistant.LocalCopyExists(found, foundName, 8)) << "another agent of the host has its own folder";
}

TEST_F(AutosaveAssistant, AFolderThatCannotBeMadeFailsWithItsName) {
    info.serverHost = "kva.local";
    // A plain file takes the name the folder needs, which makes creating the folder fail.
    std::ofstream(scratch.Path("AUTOSAVE")) << "a file in the way";
    std::string folder, name;
    try {
        Make().CreateAutosaveFilePath(folder, name, 1);
        FAIL() << "no failure";
    } catch (const EAssertionFailed& e) {
        // Searched for and not compared whole, since the exception's text may hold more than this
        // sentence.
        EXPECT_NE(std::string(e.what()).find("Папка '" + scratch.Path("AUTOSAVE") + "' не может быть создана."),
                  std::string::npos)
            << e.what();
    }
    // The output stays empty on failure, so a caller is not left with a path that does not exist.
    EXPECT_TRUE(folder.empty());
    fs::remove(scratch.Path("AUTOSAVE"));
    // The link leads to a real folder, so creation would succeed if links were accepted; both the
    // creation and the look-up have to refuse it.
    fs::create_directory_symlink(scratch.Folder("elsewhere"), scratch.Path("AUTOSAVE"));
    EXPECT_THROW(Make().CreateAutosaveFilePath(folder, name, 1), EAssertionFailed) << "a link is not followed";
    EXPECT_FALSE(Make().LocalCopyExists(folder, name, 1));
}

TEST_F(AutosaveAssistant, TheContentTimeIsReadPastTheCache) {
    TKivNodeInfo node;
    // The two times differ, so returning the attributes' time by mistake would be noticed.
    node.NodeTime.contentModification = kLater;
    node.NodeTime.attrsModification = kBase;
    nodes[5] = node;
    double time = -1;
    EXPECT_TRUE(Make().GetNodeModificationTime(time, 5));
    EXPECT_EQ(time, kLater);
    ASSERT_EQ(asked.size(), 1u);
    // The node must be asked for with exactly this option, or a cached and older time could come
    // back.
    EXPECT_EQ(asked[0].second, SetOf({tmOnlyFresh}));
    // A marker again: for an unknown node the call returns false and leaves the caller's value as
    // it was.
    time = -1;
    EXPECT_FALSE(Make().GetNodeModificationTime(time, 6));
    EXPECT_EQ(time, -1);
}

TEST_F(AutosaveAssistant, TheDesignersQuestionSaysWhetherTheServerChanged) {
    TKivNodeInfo form;
    form.NodeTypeID = 11;
    form.NodeTime.contentModification = kLater;
    // The author's name takes a second look-up: node 9 gives the user id 40, and the text of node
    // 40 is the name shown.
    form.ModUserID = 40;
    nodes[9] = form;
    TKivNodeInfo author;
    author.Text = "user";
    nodes[40] = author;
    // The server's time is kLater throughout. A base of kLater equals it, so nothing has changed;
    // a base of kBase is a minute older, so the warning gives the date and the author. A local
    // time of 0 drops the line with the copy's date. Cancelling counts as not choosing the local
    // copy.
    const struct {
        double base, local;
        int answer;
        bool local_chosen;
        platform::TaskDialogIcon icon;
        const char* content;
        bool from;
    } cases[] = {
        {kLater, kBase, kLoadLocalCopy, true, platform::TaskDialogIcon::Information,
         "С момента создания локальной копии, содержимое узла на сервере не изменялось", true},
        {kBase, 0, kLoadServerCopy, false, platform::TaskDialogIcon::Warning,
         "С момента создания локальной копии, содержимое узла на сервере успело измениться:\n  дата:    05.03.2024 "
         "14:08\n  автор: user\n\nВозможны конфликты!",
         false},
        {kLater, kBase, platform::kTaskDialogCancelled, false, platform::TaskDialogIcon::Information, nullptr, true},
    };
    for (const auto& c : cases) {
        shown.clear();
        answer = c.answer;
        EXPECT_EQ(Make().ShowLocalCopyConfirm(9, c.base, c.local), c.local_chosen);
        ASSERT_EQ(shown.size(), 1u);
        const platform::TaskDialogSpec& spec = shown[0];
        const QString instruction =
            "Имеется локальная копия " + QString::fromStdString(GetNodeTypeName(11, wcGenivive));
        EXPECT_EQ(spec.instruction, c.from ? instruction + "\nот 05.03.2024 14:07" : instruction);
        // The cancelled case has no text of its own to check; its times repeat the first case.
        if (c.content) {
            EXPECT_EQ(spec.content.toStdString(), c.content);
        }
        EXPECT_EQ(spec.icon, c.icon);
        ASSERT_EQ(spec.buttons.size(), 2u);
        EXPECT_EQ(spec.buttons[0].caption, "Загрузить локальную копию");
        EXPECT_EQ(spec.buttons[1].caption, "Загрузить копию с сервера");
    }
    // Without node 40 the author cannot be found. The base is the older time again, so the changed
    // text is built and has to do without that line.
    nodes.erase(40);
    shown.clear();
    Make().ShowLocalCopyConfirm(9, kBase, kBase);
    EXPECT_EQ(shown.at(0).content.toStdString().find("автор"), std::string::npos) << "an unknown author is left out";
}

TEST_F(AutosaveAssistant, TheRunFormsQuestionShowsBothTimesOnLinesOfTheirOwn) {
    // Equal times bring no note about conflicts, and differing ones do. A server time of 0 means
    // never modified and is shown in words instead of as a date, and it still differs from the
    // local time.
    const struct {
        double server, local;
        const char* content;
    } cases[] = {
        {kBase, kBase,
         "Время модификации на сервере: \n   05.03.2024 14:07:09 \nВремя модификации локальной копии: \n   05.03.2024 "
         "14:07:09"},
        {kBase, kLater,
         "Время модификации на сервере: \n   05.03.2024 14:07:09 \nВремя модификации локальной копии: \n   05.03.2024 "
         "14:08:09\n\n*Возможны конфликты!"},
        {0, kLater,
         "Время модификации на сервере: \n   Не модифицировался \nВремя модификации локальной копии: \n   05.03.2024 "
         "14:08:09\n\n*Возможны конфликты!"},
    };
    for (const auto& c : cases) {
        const platform::TaskDialogSpec spec = LocalCopyConfirmFormSpec(c.server, c.local);
        EXPECT_EQ(spec.instruction, "Имеется локальная копия запускаемой формы.");
        EXPECT_EQ(spec.content.toStdString(), c.content);
        EXPECT_EQ(spec.icon, platform::TaskDialogIcon::Information);
        EXPECT_TRUE(spec.title.isEmpty());
    }
    // The dialog has three outcomes but the result two: cancelling gives false, just as choosing
    // the server's copy does.
    for (const int pressed : {kLoadLocalCopy, kLoadServerCopy, platform::kTaskDialogCancelled}) {
        answer = pressed;
        EXPECT_EQ(Make().ShowLocalCopyConfirmForm(kBase, kBase), pressed == kLoadLocalCopy) << pressed;
    }
}

}  // namespace
}  // namespace kiv
