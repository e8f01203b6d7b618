/*
 * Checks the edition text, the path helper that ends a path in one slash, and the text of a date
 * given as a day number. The date table runs once per locale through the DateText fixture, which
 * switches the process-wide locale and puts it back.
 */
#include "kiv/startup/version.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

TEST(Edition, Text) { EXPECT_EQ(EditionText, "версия для предприятий"); }

TEST(IncludeTrailingSlash, Table) {
    struct Case {
        const char* path;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"", "/"},
        {"/", "/"},
        {"a", "a/"},
        {"a/", "a/"},
        {"a//b/", "a/b/"},
        {"//a///b//", "/a/b/"},
        {"Узлы/Отчёты", "Узлы/Отчёты/"},
    };
    for (const Case& c : cases) {
        // Old content must be replaced, also for the empty path, which becomes "/".
        std::string result = "stale";
        IncludeTrailingSlash(c.path, result);
        EXPECT_EQ(result, c.result) << c.path;
    }
}

// Runs the table once in the "C" locale and once under a locale that writes a decimal comma and
// another date order, which must change nothing.
class DateText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Copied into a string, since the next setlocale call may overwrite the returned text.
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
    std::string saved_;
};

TEST_P(DateText, Table) {
    struct Case {
        double value;
        const char* text;
    };
    // The fraction is the time of day: .75 gives 18:00. Seconds are cut, not rounded, so 13:05:59
    // shows 13:05, and a whole day shows no time. Past the year 9999 the plain number appears.
    const std::vector<Case> cases = {
        {0, "Неизвестно"},
        {-1.5, "Неизвестно"},
        {-std::numeric_limits<double>::infinity(), "Неизвестно"},
        {45292, "01.01.2024"},
        {45292.75, "01.01.2024 18:00"},
        {45292 + (13 * 3600 + 5 * 60 + 59) / 86400.0, "01.01.2024 13:05"},
        {2.0, "01.01.1900"},
        {2958465.5, "31.12.9999 12:00"},
        {2958466.5, "2958466.5"},
        {1e12, "1000000000000"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        DateTimeToStrOrUnknown(c.value, text);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, DateText, ::testing::Values("C", "ru_RU.UTF-8"));

}  // namespace
}  // namespace kiv
