// The users model against kva through the real network library, in both storage generations: the
// administrator changes "user" and a fresh model reads the same values back; the store's checks,
// a new password, the group's effective rights and kva's refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

// Supplies the one thing the users model takes from the kernel here, the session; it stays null
// until Login fills it in.
class UsersKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

constexpr double kUser = 40;
constexpr double kAdmin = 30;
constexpr double kAllUsersGroup = 20;
constexpr double kRole = 21;
constexpr double kDemoStartNode = 100;

// The parameter is true for storage generation 1 and false for 2; Generation() turns it into the
// number.
class UsersAgainstKva : public ::testing::TestWithParam<bool> {  // generation 1
protected:
    // Runs once before the first test of the suite, so all tests share one log and one set-up of
    // the network library, while the kva process is new for each test.
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        test::UseKvaTestLibrary(*log_);
    }
    static void TearDownTestSuite() {
        delete log_;
        log_ = nullptr;
    }
    void SetUp() override {
        kva::test::KvaProcess::Settings settings;
        // Needed by the tests that search the process's log for request numbers.
        settings.arguments = {"--log-requests"};
        // Generation 1 is chosen by the version kva announces; without the argument the tests run
        // in generation 2.
        if (GetParam()) settings.arguments.insert(settings.arguments.end(), {"--announce-version", "4.12.100"});
        kva_ = std::make_unique<kva::test::KvaProcess>(settings);
    }
    // The order matters: sessions are closed while the process still runs, then the kernels are
    // let go, and the process ends last. A kernel whose login failed has no session, hence the
    // check.
    void TearDown() override {
        for (auto& kernel : kernels_)
            if (kernel->session) kernel->session->Close();
        kernels_.clear();
        kva_.reset();
    }
    ComPtr<UsersKernel> Login(const char* user, const char* password) {
        ComPtr<UsersKernel> kernel(new UsersKernel);
        // Attach takes over the reference OpenKvaSession returns, without adding another.
        kernel->session =
            ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(*kva_, strings_, arrays_, user, password));
        // Remembered here so that the session is closed in TearDown even when an assertion ends
        // the test early.
        kernels_.push_back(kernel);
        return kernel;
    }
    ComPtr<UsersKernel> Admin() { return Login("admin", kva::test::kAdminPassword); }
    int Generation() const { return GetParam() ? 1 : 2; }

    std::unique_ptr<kva::test::KvaProcess> kva_;
    std::vector<ComPtr<UsersKernel>> kernels_;
    static inline test::TempLog* log_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
};

// The values set here are spelled out again in the test that loads them back, so change both
// together.
void ChangeEverything(TUser& u) {
    u.SetRole(1);
    u.AddGroup(kRole);
    u.SetInheritContent(false);
    u.SetRootNode(kDemoStartNode);
    u.SetStartNode(kDemoStartNode);
    u.SetStartAction(2);
    u.SetStartScript(kDemoStartNode);
    u.SetFIO("Пётр Петров");
    u.SetSubdivision("Склад");
    u.SetPost("Кладовщик");
    u.SetPhone("+7 1");
    u.SetEmail("p@x.ru");
    u.SetRegisterNumber("N-7");
    u.SetUIScale(1.25);
    u.SetSavePerRecord(true);
    u.SetCanSetupUser(false);
    u.SetSimplePopup(true);
    u.SetCanCreateNodeTypes({9, 10});
    u.SetCanWritePex(true);
    u.SetCanUploadPex(false);
    u.SetEditNode(false);
    u.SetCanViewDataHistory(true);
    TDbLoginList logins;
    // Add returns the new entry inside the list, to be filled in place before the list is handed
    // to the user.
    PDbLoginInfo entry = logins.Add();
    entry->node_id = 101;
    entry->login = "склад";
    entry->password = std::string_view("тайна");
    u.SetDbLogins(logins);
    u.SetInheritServerIPs(false);
    u.SetAllServerIPs(false);
    u.SetServerNames({"localhost"});
    u.SetPossibleLoginCount(2);
    u.SetChangePaswordOnLogin(true);
    u.SetActiveDirectoryLogin(true);
    u.SetSrviceUser(true);
}

TEST_P(UsersAgainstKva, WhatTheAdministratorStoresAFreshUserLoads) {
    const auto admin = Admin();
    ASSERT_TRUE(admin->session);
    TUser user;
    user.Init(kUser, admin.Get(), false);
    // The generation is already known after Init, before anything is loaded.
    ASSERT_EQ(user.StorageVersion(), Generation());
    user.Load();
    ChangeEverything(user);
    user.Store();

    // A second object that has seen none of the setters, so whatever it shows has come back from
    // kva.
    TUser fresh;
    fresh.Init(kUser, admin.Get(), false);
    fresh.Load();
    const TUserData& d = fresh.Data();
    EXPECT_EQ(d.m_role, 1);
    // The role was added to the group the user already had, not put in its place.
    EXPECT_EQ(d.groups, (std::vector<double>{kAllUsersGroup, kRole}));
    // Generation 1 has no item that turns the inheritance off; the node's content keeps the values.
    if (Generation() == 2) {
        EXPECT_FALSE(d.inherit_content);
    }
    EXPECT_EQ(d.root_node, kDemoStartNode);
    EXPECT_EQ(d.start_node, kDemoStartNode);
    EXPECT_EQ(d.start_action, 2);
    EXPECT_EQ(d.start_script, kDemoStartNode);
    EXPECT_EQ(d.m_fio, "Пётр Петров");
    EXPECT_EQ(d.m_subdivision, "Склад");
    EXPECT_EQ(d.m_post, "Кладовщик");
    EXPECT_EQ(d.m_phone, "+7 1");
    EXPECT_EQ(d.m_email, "p@x.ru");
    EXPECT_EQ(d.mRegisterNumber, "N-7");
    EXPECT_EQ(d.mUIScale, 1.25);
    const TUserInterface& ui = d._userInterface;
    EXPECT_TRUE(ui.savePerRecord);
    EXPECT_FALSE(ui.canSetupUser);
    EXPECT_TRUE(ui.simplePopup);
    // Follows from the list set above: naming types 9 and 10 withdraws the right to create any
    // node.
    EXPECT_FALSE(ui.canCreateAnyNodes);
    EXPECT_EQ(ui.canCreateNodeTypes, (std::vector<int32_t>{9, 10}));
    if (Generation() == 2) {
        // Storing a value of his own switches the inherited flag off.
        EXPECT_FALSE(ui.inheritedSavePerRecord);
        EXPECT_TRUE(ui.canWritePex);
        EXPECT_FALSE(ui.canUploadPex);
        EXPECT_FALSE(ui.editNode);
        EXPECT_TRUE(ui.canViewDataHistory);
        EXPECT_TRUE(ui.inheritedCanWritePublicFilters == false);  // "user"'s own, as kva's demo has it
    }
    ASSERT_EQ(d.db_logins.Count(), 1);
    EXPECT_EQ(d.db_logins.Get(0).node_id, 101);
    EXPECT_EQ(d.db_logins.Get(0).login, "склад");
    EXPECT_EQ(d.db_logins.Get(0).password.View(), "тайна");
    EXPECT_FALSE(d.inherit_server_ips);
    EXPECT_FALSE(d.all_server_ips);
    ASSERT_TRUE(d.server_names && d.server_ips);
    EXPECT_EQ(*d.server_names, std::vector<std::string>{"localhost"});
    // The address is looked up here as well, so the test does not depend on what localhost
    // resolves to on the host.
    EXPECT_EQ(*d.server_ips, std::vector<int32_t>{GetHostAddress("localhost")});
    EXPECT_EQ(d.possible_login_count, 2);
    EXPECT_EQ(d.single_login, 0);
    // The flag set as true comes back as 255, not 1.
    EXPECT_EQ(d.change_pasword_on_login, 255);
    EXPECT_TRUE(d.useActiveDirectory);
    EXPECT_TRUE(d.isServiceUser);
    EXPECT_FALSE(d.m_locked);
}

// The password hash covers the login, so a new login makes the old hash useless. Store has to
// notice this itself, before anything goes out.
TEST_P(UsersAgainstKva, ANewLoginWithoutAPasswordSendsNothing) {
    const auto admin = Admin();
    ASSERT_TRUE(admin->session);
    TUser user;
    user.Init(kUser, admin.Get(), false);
    user.Load();
    user.SetLogin("user2");
    try {
        user.Store();
        ADD_FAILURE() << "stored";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Вам необходимо ввести пароль");
    }
    // Gives the process time to write its log; without the pause a request sent by mistake could
    // be missed.
    usleep(100000);
    // Shows that requests are logged at all, so that not finding the next one means something.
    EXPECT_NE(kva_->Log().find("request 1"), std::string::npos);
    // The trailing space keeps "request 4" from matching numbers such as 40.
    EXPECT_EQ(kva_->Log().find("request 4 "), std::string::npos);
}

TEST_P(UsersAgainstKva, ARefusedStoreIsRaisedAndTheUserKeepsItsFields) {
    // Logged in as the user himself, who may load his own node but not store it.
    const auto self = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(self->session);
    TUser user;
    user.Init(kUser, self.Get(), false);
    user.Load();
    user.SetRole(1);
    try {
        user.Store();
        ADD_FAILURE() << "stored";
    } catch (const EInterfaceError& e) {
        EXPECT_EQ(e.Message(), "Операция доступна только администраторам");
    }
    EXPECT_EQ(user.Role(), 1);
    // The role stays marked as modified after the refusal, so the change is still pending and not
    // lost.
    EXPECT_TRUE(user.Modified() & umRole);
}

TEST_P(UsersAgainstKva, CheckBeforeStoreTakesKvasVerdictOnATakenLogin) {
    const auto admin = Admin();
    ASSERT_TRUE(admin->session);
    ComPtr<TUsersTableDesc> table(new TUsersTableDesc);
    TUser user;
    user.Init(kAdmin, admin.Get(), false);
    user.SetTable(table.Get(), false);
    // kva names "user"'s node by its display name.
    user.SetLogin("Пользователь");
    // Checked before kva is asked about the name, so the message about the taken login appears
    // only once there is a password.
    EXPECT_THROW(user.CheckBeforeStore(), Exception);  // a password first
    user.SetPassword("x");
    try {
        user.CheckBeforeStore();
        ADD_FAILURE() << "accepted";
    } catch (const EInterfaceError& e) {
        EXPECT_EQ(e.Message(), "Пользователь с именем Пользователь уже существует");
    }
    user.SetLogin("nobody");
    // Given again because the login has changed since the last password was set.
    user.SetPassword("x");
    // Passes by not throwing; the user is only checked here, never stored.
    user.CheckBeforeStore();
}

TEST_P(UsersAgainstKva, ANewPasswordLetsTheUserLogIn) {
    if (Generation() == 1) GTEST_SKIP() << "kva takes the login key from the SHA-256 pair only";
    {
        const auto admin = Admin();
        ASSERT_TRUE(admin->session);
        TUser user;
        user.Init(kUser, admin.Get(), false);
        user.Load();
        // The hash is over the login the user logs in with.
        user.SetLogin("user");
        user.SetPassword("fresh secret 3");
        user.Store();
    }
    // A separate login with the new password is the proof: it works only if kva stored a hash that
    // fits both the login and the password.
    const auto again = Login("user", "fresh secret 3");
    ComPtr<IConnection> connection;
    again->session->GetConnection(connection.Put());
    EXPECT_EQ(connection->GetConnectionState(), 1);
}

TEST_P(UsersAgainstKva, TheGroupsRightsWhereTheInheritedFlagsAreSet) {
    if (Generation() == 1) GTEST_SKIP() << "the inherited flags are read in generation 2";
    const auto admin = Admin();
    ASSERT_TRUE(admin->session);
    TUser user;
    user.Init(kUser, admin.Get(), false);
    user.Load();
    ASSERT_TRUE(user.Data()._hasInheritance);
    // The user's own value, as loaded. The group's value replaces it only after the group is named
    // and UpdateActualInheritance is called.
    EXPECT_FALSE(user.Data()._userInterface.savePerRecord);
    user.SetStdGroup(kAllUsersGroup);
    user.UpdateActualInheritance();
    const TUserInterface& ui = user.Data()._userInterface;
    EXPECT_TRUE(ui.savePerRecord);
    EXPECT_TRUE(ui.simplePopup);
    EXPECT_TRUE(ui.editNode);
    EXPECT_FALSE(ui.canCreateAnyNodes);
    // The group's list, taken over as a whole because its inherited flag is set.
    EXPECT_EQ(ui.canCreateNodeTypes, (std::vector<int32_t>{0, 9, 10}));
    EXPECT_FALSE(ui.inheritedCanWritePublicFilters);  // his own stays
    // His own start-up settings (the nested projects' folder, no command) are not the group's.
    EXPECT_EQ(user.Data().start_node, 105);
    EXPECT_EQ(user.Data().start_action, 0);
}

// The order is generation 2 first, then 1; the names replace the plain parameter index in the test
// output.
INSTANTIATE_TEST_SUITE_P(Generations, UsersAgainstKva, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "generation1" : "generation2"; });

}  // namespace
}  // namespace kiv
