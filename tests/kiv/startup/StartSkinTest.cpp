// The start-up's skin and autosave step: the style made active, and the options the topic's first
// byte gives the kernel.
#include "kiv/startup/StartSkin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <optional>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../../support/TopicsConfiguration.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// The application draws with the program's style: its style sheet is the one the style makes.
bool KivStyleActive() {
    // The second condition matters: if the style made an empty sheet, a plain application would
    // compare equal and count as styled.
    return testing::App().styleSheet() == TKivStyle().StyleSheet() && !testing::App().styleSheet().isEmpty();
}

// The application is shared by the tests, so the style set by an earlier case has to be removed.
// Otherwise KivStyleActive would be true before the step under test has run.
void PlainStyle() {
    testing::App().setStyleSheet({});
    QApplication::setStyle("Fusion");
}

// A kernel whose application configuration holds what the test puts there; none when unset.
class TConfiguredKernel : public test::TKernelDouble {
public:
    ComPtr<IConfiguration> config;
    ComPtr<IConfiguration> AppConfig() override { return config; }
};

bool operator==(const TAutoSaveOptions& a, const TAutoSaveOptions& b) {
    return a.Forms == b.Forms && a.Reports == b.Reports && a.Other == b.Other;
}

TEST(StartSkin, AutosaveOptionsFromTheFirstByteOfTheTopic) {
    testing::App();
    struct Case {
        std::optional<std::vector<uint8_t>> topic;
        TAutoSaveOptions options;
    };
    // Bit 0 of the first byte stands for Forms, bit 1 for Reports and bit 2 for Other. So 5,
    // binary 101, turns on Forms and Other, while 0xf8 has none of the three bits and turns
    // everything off. Later bytes don't count. A missing or empty topic turns all three on, unlike
    // a topic holding 0.
    const std::vector<Case> cases = {
        {std::nullopt, {true, true, true}},
        {std::vector<uint8_t>{}, {true, true, true}},
        {std::vector<uint8_t>{0}, {false, false, false}},
        {std::vector<uint8_t>{5}, {true, false, true}},
        {std::vector<uint8_t>{2, 0xff}, {false, true, false}},
        {std::vector<uint8_t>{0xf8}, {false, false, false}},
    };
    for (const Case& c : cases) {
        auto kernel = ComPtr<TConfiguredKernel>(new TConfiguredKernel);
        // The starting options differ from all true, so the cases with a missing or empty topic
        // show that the defaults are really handed over and not just left alone.
        kernel->SetAutosaveOptions({false, true, false});
        auto config = ComPtr<test::TTopicsConfiguration>(new test::TTopicsConfiguration);
        if (c.topic) config->SetTopic("use_autosave", *c.topic);
        kernel->config = ComPtr<IConfiguration>(config.Get());
        PlainStyle();
        ApplySkinAndAutosaveOptions(kernel.Get());
        const TAutoSaveOptions got = kernel->GetAutosaveOptions();
        // The message starts with the topic's first byte, or with -1 when there is none.
        EXPECT_TRUE(got == c.options) << (c.topic && !c.topic->empty() ? int((*c.topic)[0]) : -1) << ": " << got.Forms
                                      << got.Reports << got.Other;
        EXPECT_TRUE(KivStyleActive());
    }
}

TEST(StartSkin, ConfigurationErrorsEscape) {
    testing::App();
    auto kernel = ComPtr<TConfiguredKernel>(new TConfiguredKernel);
    kernel->SetAutosaveOptions({false, true, false});
    PlainStyle();
    EXPECT_THROW(ApplySkinAndAutosaveOptions(kernel.Get()), Exception) << "no configuration";
    // The missing configuration raises before the style is made active, so the application still
    // looks plain.
    EXPECT_FALSE(KivStyleActive());
    auto config = ComPtr<test::TTopicsConfiguration>(new test::TTopicsConfiguration);
    config->failing = true;
    kernel->config = ComPtr<IConfiguration>(config.Get());
    EXPECT_THROW(ApplySkinAndAutosaveOptions(kernel.Get()), Exception) << "a failing read";
    // The options are still those set at the top of the test: a failed read must not fall back to
    // the all-true defaults that a missing topic gets.
    const TAutoSaveOptions options = kernel->GetAutosaveOptions();
    EXPECT_TRUE(!options.Forms && options.Reports && !options.Other) << "nothing handed over";
}

}  // namespace
}  // namespace kiv
