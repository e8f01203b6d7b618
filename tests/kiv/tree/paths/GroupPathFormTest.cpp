// The dialog of the scheme library and template folders, offscreen, with the documents folder in
// a scratch home: the shown texts of a chosen folder, the restore button's state, the folder
// choice and the dialog's texts.
#include "kiv/tree/paths/GroupPathForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/ScopedEnv.h"
#include "../../../support/ScratchFolders.h"

namespace kiv {
namespace {

// Drives the folder dialog directly, setting paths or clicking its buttons and then reading back
// the kept path, the shown text and the state of the restore button. The fixture points HOME and
// the configuration folder at a scratch folder, so the documents folder that the defaults are
// built on lies there too. The folder chooser is replaced by a function, so no window waits for an
// answer. Members are initialized in the order they are declared, before the constructor's body:
// the scratch folder must come first, and the environment is in place before the application
// object is asked for.
class GroupPathForm : public ::testing::Test {
protected:
    GroupPathForm() { testing::App(); }
    test::ScratchFolder scratch;
    kivtest::ScopedEnv home{"HOME", scratch.Folder("home")}, config{"XDG_CONFIG_HOME", scratch.Folder("config")};
    std::string docs = scratch.Dir() + "/home/Documents/";
};

TEST_F(GroupPathForm, AFolderIsShownBelowTheDocumentsWhenItLiesThere) {
    TSettingUpGroupPathForm form;
    // The expected texts below are built on this path, so a mismatch here ends the test at once.
    ASSERT_EQ(DocumentsFolder(), docs);
    EXPECT_EQ(form.DefaultLibsPath(), docs + "Zandor Библиотеки");
    EXPECT_EQ(form.DefaultTemplatesPath(), docs + "Zandor Шаблоны");
    struct Case {
        std::string given, kept, shown;
    };
    const std::string upper = QString::fromStdString(docs).toUpper().toStdString();
    // The kept path loses its trailing slashes but not its letter case, while the shown text
    // replaces the documents part, matched without regard to case. So the upper-case documents
    // path is kept as given and still shown as "Документы/Zandor Шаблоны"; a path outside, such as
    // /opt/libs, is shown whole.
    const Case cases[] = {
        {docs + "Zandor Библиотеки//", docs + "Zandor Библиотеки", "Документы/Zandor Библиотеки"},
        {"/opt/libs/", "/opt/libs", "/opt/libs"},
        {upper + "Zandor Шаблоны", upper + "Zandor Шаблоны", "Документы/Zandor Шаблоны"},
        {docs + "a/b", docs + "a/b", "Документы/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        form.SetUserLibsPath(c.given);
        EXPECT_EQ(form.UserLibsPath(), c.kept);
        EXPECT_EQ(form.eUserLibs->text().toStdString(), c.shown);
        form.SetUserTemplatesPath(c.given);
        EXPECT_EQ(form.UserTemplatesPath(), c.kept);
        EXPECT_EQ(form.eUserTemplates->text().toStdString(), c.shown);
    }
}

// The restore button is offered exactly while a folder differs from its default, letter case
// aside; restoring disables it.
TEST_F(GroupPathForm, TheRestoreButtonFollowsTheDifferenceFromTheDefaults) {
    TSettingUpGroupPathForm form;
    const std::string libs = form.DefaultLibsPath(), templates = form.DefaultTemplatesPath();
    struct Case {
        std::string libs, templates;
        bool enabled;
    };
    // Trailing slashes and letter case make no difference from the default; one differing folder
    // of the two is enough to enable the button.
    const Case cases[] = {
        {libs, templates, false},
        {libs + "/", templates + "//", false},
        {QString::fromStdString(libs).toUpper().toStdString(), templates, false},
        {"/opt/libs", templates, true},
        {libs, "/opt/templates", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libs + " | " + c.templates);
        form.SetUserLibsPath(c.libs);
        form.SetUserTemplatesPath(c.templates);
        EXPECT_EQ(form.bDefault->isEnabled(), c.enabled);
    }
    // The last case left the templates folder changed, so the button is enabled here; a click on a
    // disabled button would do nothing.
    form.bDefault->click();
    EXPECT_EQ(form.UserLibsPath(), libs);
    EXPECT_EQ(form.UserTemplatesPath(), templates);
    EXPECT_FALSE(form.bDefault->isEnabled());
}

// The "..." buttons: the choice is taken when it can be made; cancelled or unmakeable keeps it.
TEST_F(GroupPathForm, AChosenFolderIsTakenOnlyWhenItCanBeMade) {
    TSettingUpGroupPathForm form;
    form.SetUserLibsPath("/opt/libs");
    form.SetUserTemplatesPath("/opt/templates");
    // An ordinary file, so that no folder can be made below it: "plain/sub" is bound to fail.
    std::ofstream(scratch.Path("plain")) << "x";
    std::vector<std::pair<QString, QString>> asked;
    QString answer;
    // Stands in for the folder chooser. It notes the caption and the starting folder of each
    // request and returns whatever the test last put into answer, which is captured by reference.
    form.SelectDirectory = [&](const QString& caption, const QString& current) {
        asked.emplace_back(caption, current);
        return answer;
    };
    // An empty answer is how a cancelled choice arrives.
    answer = "";
    form.eUserLibsButton->click();
    answer = QString::fromStdString(scratch.Path("plain/sub"));
    form.eUserLibsButton->click();
    EXPECT_EQ(form.UserLibsPath(), "/opt/libs") << "cancelled, then not makeable";
    // The folder and its parent do not exist yet: accepting the choice makes both, and the
    // trailing slash is dropped.
    answer = QString::fromStdString(scratch.Path("new/libs/"));
    form.eUserLibsButton->click();
    EXPECT_EQ(form.UserLibsPath(), scratch.Path("new/libs"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("new/libs")));
    form.eUserTemplatesButton->click();
    EXPECT_EQ(form.UserTemplatesPath(), scratch.Path("new/libs"));
    // One request for each click, the two without effect included. The last one starts at
    // /opt/templates, so the new library folder did not touch the other path.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], std::make_pair(QStringLiteral("Выбор расположения библиотек"), QStringLiteral("/opt/libs")));
    EXPECT_EQ(asked[3],
              std::make_pair(QStringLiteral("Выбор расположения шаблонов"), QStringLiteral("/opt/templates")));
}

TEST_F(GroupPathForm, TheDialogsTextsAndItsHeightAreFixed) {
    TSettingUpGroupPathForm form;
    EXPECT_EQ(form.windowTitle(), "Настройте расположения библиотек примитивов и шаблонов схем.");
    EXPECT_EQ(form.lblLibs->text(), "Путь к пользовательским библиотекам схем");
    EXPECT_EQ(form.lblTemplates->text(), "Путь к пользовательским шаблонам схем");
    EXPECT_EQ(form.bDefault->text(), "Восстановить по умолчанию");
    EXPECT_EQ(form.bSave->text(), "Сохранить");
    EXPECT_EQ(form.bCancel->text(), "Отменить");
    EXPECT_TRUE(form.eUserLibs->isReadOnly() && form.eUserTemplates->isReadOnly());
    form.show();
    // Equal limits mean the height cannot be changed by the user, while the width can still grow.
    EXPECT_EQ(form.minimumHeight(), form.maximumHeight());
    EXPECT_GT(form.minimumWidth(), form.bDefault->width());
    form.bSave->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kiv
