// The kernel's debug rights against kva: a user who types his own login is told he is none and one
// with a wrong password sees kva's refusal, the window coming again each time; a server older than
// the check refuses a user without asking; the administrator, whose own settings give role 1, passes
// without being asked.
#include <gtest/gtest.h>

#include <deque>

#include "../../QtTestApp.h"
#include "../KvaKernel.h"
#include "../KvaSession.h"
#include "kiv/startup/cvar.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

struct TTyped {
    std::string name, password;
};

class DebugActionsKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        savedName_ = database.name.strVal;
        database.name.strVal = "Демо";
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override {
        AppUi::SetAlertHook({});
        database.name.strVal = savedName_;
    }
    // The kernel of user whose login window answers from typed, then is cancelled.
    ComPtr<TKivoraKernel> Kernel(ComPtr<IKivoraSession> session, const char* user, const char* password) {
        ComPtr<TKivoraKernel> kernel = test::KernelOver(std::move(session), user, password);
        kernel->SetDebugActions(
            TDebugActions([this](const std::string& caption, std::string& name, platform::SecretString& secret) {
                captions.push_back(caption);
                if (typed.empty()) return false;
                name = typed.front().name;
                secret = typed.front().password;
                typed.pop_front();
                return true;
            }));
        return kernel;
    }

    std::deque<TTyped> typed;
    std::vector<std::string> captions, alerts;
    std::string savedName_;
};

TEST_F(DebugActionsKva, AUserIsToldWhyNotAndAskedAgain) {
    ComPtr<TKivoraKernel> user = Kernel(Login("user", kva::test::kUserPassword), "user", kva::test::kUserPassword);
    EXPECT_FALSE(user->DebugActionsEnabled());
    typed = {{"user", kva::test::kUserPassword}, {"user", "не тот пароль"}, {"admin", kva::test::kAdminPassword}};
    EXPECT_FALSE(user->CanPerfomDebugActions());
    EXPECT_EQ(captions, (std::vector<std::string>{"Демо", "Демо", "Демо", "Демо"})) << "asked again after each refusal";
    // kva checks only the session's own login for a user's session.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Пользователь user не обладает административным уровнем доступа.",
                                                "Неверное имя пользователя или неправильный пароль",
                                                "Неверное имя пользователя или неправильный пароль"}));
    EXPECT_FALSE(user->DebugActionsEnabled());
    user->FinalizeKernel();
}

TEST_F(DebugActionsKva, TheAdministratorsRolePassesWithoutAsking) {
    ComPtr<TKivoraKernel> admin = Kernel(Login("admin", kva::test::kAdminPassword), "admin", kva::test::kAdminPassword);
    EXPECT_EQ(admin->GetUserUiSettings().role, 1) << "the user's own settings, not the default user's";
    EXPECT_TRUE(admin->DebugActionsEnabled());
    EXPECT_TRUE(admin->CanPerfomDebugActions());
    EXPECT_TRUE(captions.empty());
    admin->FinalizeKernel();
    ComPtr<TKivoraKernel> user = Kernel(Login("user", kva::test::kUserPassword), "user", kva::test::kUserPassword);
    EXPECT_EQ(user->GetUserUiSettings().role, 0);
    user->FinalizeKernel();
}

TEST_F(DebugActionsKva, AServerOlderThanTheCheckRefusesAUserWithoutAsking) {
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--announce-version", "5.2.600"};
    kva::test::KvaProcess old(settings);
    const auto session = [&](const char* name, const char* password) {
        return ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(old, strings_, arrays_, name, password));
    };
    ComPtr<TKivoraKernel> user = Kernel(session("user", kva::test::kUserPassword), "user", kva::test::kUserPassword);
    typed = {{"admin", kva::test::kAdminPassword}};
    EXPECT_FALSE(user->CanPerfomDebugActions());
    EXPECT_TRUE(captions.empty());
    user->FinalizeKernel();
}

}  // namespace
}  // namespace kiv
