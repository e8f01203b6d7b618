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
#include "rtl/gui/KivStyle.h"
#include "rtl/tools/Bugs.h"

namespace kiv {
namespace {

// The topics of a configuration in memory; a failing one raises on every read.
class TTopicsConfiguration final : public TImplements<TInterfacedObject, IConfiguration> {
public:
    std::map<std::string, std::vector<uint8_t>, std::less<>> topics;
    bool failing = false;

    void Load(int32_t) override {}
    void LoadGlobal(int32_t) override {}
    bool IsEmpty() override { return topics.empty(); }
    void Store() override {}
    void GetUIMetrics(std::string_view, QWidget*, const std::vector<QAction*>*, uint32_t, double) override {}
    void SetUIMetrics(QWidget*, uint32_t, double) override {}
    std::vector<uint8_t> GetTopic(std::string_view name) override {
        if (failing) throw Exception("Конфигурация недоступна");
        const auto it = topics.find(name);
        return it == topics.end() ? std::vector<uint8_t>() : it->second;
    }
    void SetTopic(std::string_view name, std::vector<uint8_t> bytes) override { topics[std::string(name)] = bytes; }
    std::string GetTopicAsString(std::string_view) override { return {}; }
    void SetTopicAsString(std::string_view, std::string_view) override {}
    ComPtr<IToolbarManager> GetToolbarManager(QWidget*) override { return nullptr; }
    std::vector<uint8_t> GetNodeTopic(std::string_view, double) override { return {}; }
    void SetNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    std::vector<uint8_t> GetLocalNodeTopic(std::string_view, double) override { return {}; }
    void SetLocalNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    bool IsToolbarMetrixEmpty() override { return true; }
    TConfFolder& GetConfFolder(std::string_view, double) override { throw Exception("no folders"); }
    void StoreIfModified() override {}
};

// The application draws with the program's style: its style sheet is the one the style makes.
bool KivStyleActive() {
    return testing::App().styleSheet() == TKivStyle().StyleSheet() && !testing::App().styleSheet().isEmpty();
}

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
        kernel->SetAutosaveOptions({false, true, false});
        auto config = ComPtr<TTopicsConfiguration>(new TTopicsConfiguration);
        if (c.topic) config->SetTopic("use_autosave", *c.topic);
        kernel->config = ComPtr<IConfiguration>(config.Get());
        PlainStyle();
        ApplySkinAndAutosaveOptions(kernel.Get());
        const TAutoSaveOptions got = kernel->GetAutosaveOptions();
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
    EXPECT_FALSE(KivStyleActive());
    auto config = ComPtr<TTopicsConfiguration>(new TTopicsConfiguration);
    config->failing = true;
    kernel->config = ComPtr<IConfiguration>(config.Get());
    EXPECT_THROW(ApplySkinAndAutosaveOptions(kernel.Get()), Exception) << "a failing read";
    const TAutoSaveOptions options = kernel->GetAutosaveOptions();
    EXPECT_TRUE(!options.Forms && options.Reports && !options.Other) << "nothing handed over";
}

}  // namespace
}  // namespace kiv
