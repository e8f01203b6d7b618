// The start-up's own helpers: the node list of "--with-db", the environment checks, the process
// defaults and the hint window's width.
#include "kiv/KivMain.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>

#include "../QtTestApp.h"
#include "kiv/mainwindow/help/KIVHintWindow.h"
#include "kiv/startup/ProcessDefaults.h"
#include "kiv/startup/version.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// An item that is no number is skipped and the list goes on: "12,15,x,3.0" still yields 3 after
// the x. Blanks around an item and empty items do no harm. An exponent counts, so 1e2 gives 100,
// while 0x10 and inf are dropped.
TEST(KivMain, WithDbNodeIds) {
    const struct {
        const char* text;
        std::vector<double> ids;
    } cases[] = {
        {"12,15,x,3.0", {12, 15, 3}}, {"", {}},
        {" 7 , 8,,9 ", {7, 8, 9}},    {"\"1 2\",4", {4}},  // a quoted item is one item, and "1 2" is no number
        {"0x10,1e2,inf", {100}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNodeIdList(c.text), c.ids) << c.text;
}

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope. Only the pointer to the name is kept, so the
    // name must outlive the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // had_ tells a variable that was set but empty from one that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The letters add up, m as 1 and d as 2, in either case. -2 marks the option with a missing or
// unknown letter, -1 an argument that is not this option at all.
TEST(KivMain, DumpChoices) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"--dump", 0},   {"--dump=m", 1},  {"--dump=d", 2}, {"--dump=md", 3}, {"--dump=DM", 3},
        {"--dump=", -2}, {"--dump=x", -2}, {"--dumps", -1}, {"-dump", -1},    {"--du", -1},
    };
    for (const auto& [argument, choice] : cases) EXPECT_EQ(DumpChoice(argument), choice) << argument;
}

TEST(KivMain, TheTemporaryFolderMustExist) {
    // Taken before TMPDIR is changed, since temp_directory_path itself reads it.
    const fs::path here = fs::temp_directory_path();
    {
        ScopedEnv tmp("TMPDIR", here.c_str());
        EXPECT_EQ(CheckEnvironment(), "");
    }
    {
        ScopedEnv tmp("TMPDIR", "/nonexistent/kiv-tmp");
        EXPECT_EQ(CheckEnvironment(), "В системе отсутствует папка для временных файлов.\n/nonexistent/kiv-tmp");
    }
    if (fs::is_directory("/tmp")) {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(CheckEnvironment(), "") << "without TMPDIR: /tmp";
    }
}

TEST(KivMain, ProcessDefaults) {
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "kiv-defaults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", pattern.c_str());
        InitProcessDefaults();
        EXPECT_EQ(StringFromRegistry(kInstallKey, "InstallDir", HKEY_CURRENT_USER), GetModulePath())
            << "the user's store is written although the machine's is read-only";
    }
    fs::remove_all(pattern);
    EXPECT_EQ(quorvelFormatSettings.DecimalSeparator, '.');
    EXPECT_EQ(quorvelFormatSettings.ThousandSeparator, ' ');
    EXPECT_EQ(quorvelFormatSettings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(quorvelFormatSettings.LongTimeFormat, "hh:mm") << "no seconds";
    // The program's date texts follow them, whatever the locale.
    std::string text;
    // The fraction is the time of day: 0.75 of 24 hours is 18:00.
    DateTimeToStrOrUnknown(45291.75, text);
    EXPECT_EQ(text, "31.12.2023 18:00");
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", 2.5);
    EXPECT_STREQ(number, "2.5") << "the C library converts with a point";
}

TEST(KivMain, TheHintIsAtMostHalfTheScreenWide) {
    testing::App();
    TKIVHintWindow hint;
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QString longText = QString("слово ").repeated(400);
    // The allowed width is ten times the limit, so only the hint's own limit can narrow the text.
    EXPECT_LE(hint.CalcHintRect(10 * half, longText).width(), half + 2 * hint.margin());
    EXPECT_LT(hint.CalcHintRect(10 * half, "коротко").width(), half);
}

}  // namespace
}  // namespace kiv
