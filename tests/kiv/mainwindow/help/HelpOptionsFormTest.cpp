/*
 * Checks a help dialog of two read-only pages against the table of variables that its texts
 * describe. The first test walks the table, looks up the described variables on the pages, and
 * then compares both pages whole with the text functions' output. The second covers the choice of
 * page and the close button. Both call testing::App() before building a form, because Qt widgets
 * need an application object.
 */
#include "kiv/mainwindow/help/HelpOptionsForm.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "../../../QtTestApp.h"
#include "kiv/startup/cvar.h"

namespace kiv {
namespace {

TEST(HelpOptionsForm, BothPagesListEveryVariableOfTheTable) {
    testing::App();
    THelpOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Подсказка");
    ASSERT_EQ(form.Pages()->count(), 2);
    EXPECT_EQ(form.Pages()->tabText(0), "Параметры командной строки");
    EXPECT_EQ(form.Pages()->tabText(1), "Параметры .ini файла");
    EXPECT_EQ(form.Pages()->currentIndex(), 0);
    EXPECT_TRUE(form.CommandLineText()->isReadOnly());
    EXPECT_TRUE(form.IniText()->isReadOnly());
    const QString cmd = form.CommandLineText()->toPlainText();
    const QString ini = form.IniText()->toPlainText();
    int listed = 0;
    for (const TIniSectionDesc& section : IniSections) {
        EXPECT_TRUE(ini.contains("[" + QString::fromStdString(section.name) + "]")) << section.name;
        // highBound is the index of the last parameter, not a count, hence the <=.
        for (int i = 0; i <= section.highBound; ++i) {
            const cvar_t& v = *section.params[i];
            // A variable without a hint or a description is not looked for on either page.
            if (v.paramDesrciption.empty() || v.description.empty()) continue;
            const QString hint = QString::fromStdString(v.paramDesrciption);
            const QString description = QString::fromStdString(v.description);
            if (!v.cmd_option.empty()) {
                EXPECT_TRUE(cmd.contains(QString::fromStdString(v.cmd_option) + "  " + hint + "     " + description))
                    << v.cmd_option;
                ++listed;
            }
            if (!v.name.empty()) {
                EXPECT_TRUE(ini.contains(QString::fromStdString(v.name) + "=" + hint + "     " + description))
                    << v.name;
                ++listed;
            }
        }
    }
    // Keeps the loop from passing on an empty table. A variable with both an option and an ini
    // name counts twice.
    EXPECT_GT(listed, 10);
    // Exactly the texts the table makes (their line breaks shown as lines), nothing lost on the way.
    std::string cmdText, iniText;
    CommandLineUsageText(cmdText);
    IniUsageText(iniText);
    // The page returns lines ending in a bare "\n", so the CR LF of the generated text is reduced
    // before comparing.
    EXPECT_EQ(cmd, QString::fromStdString(cmdText).replace("\r\n", "\n"));
    EXPECT_EQ(ini, QString::fromStdString(iniText).replace("\r\n", "\n"));
}

TEST(HelpOptionsForm, TheIniPageComesFirstWhenAskedAndCloseEndsTheDialog) {
    testing::App();
    THelpOptionsForm form;
    form.ShowIniPage(true);
    EXPECT_EQ(form.Pages()->currentWidget(), form.IniText());
    form.ShowIniPage(false);
    EXPECT_EQ(form.Pages()->currentWidget(), form.CommandLineText());
    form.show();
    auto* close = form.findChild<QPushButton*>("btnClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Закрыть");
    close->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kiv
