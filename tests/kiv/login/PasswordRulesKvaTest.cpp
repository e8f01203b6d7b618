// The password rules of a kva database (its node 2 and its prelude) read by the validator through
// the real network library: the length, the classes, the characters and the check against the
// password the session logged in with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../agent/KvaProcess.h"
#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/HostManagers.h"
#include "../KvaSession.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

class KernelOverSession : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class PasswordRulesAgainstKva : public test::KvaSuite {
protected:
    // The database's rules from now on; every new login sees them.
    static void SetRules(const std::string& spec) {
        ASSERT_EQ(
            kva::test::RunWithInput({kva::test::KvaPath(), "--password-rules", spec, "--db", kva_->Database()}, ""), 0)
            << spec;
    }

    // The message the validator of a new session of user gives each password ("" when it passes).
    static std::vector<std::string> Verdicts(const char* user, const char* password,
                                             const std::vector<std::string>& candidates, TConnectionInfo& info) {
        ComPtr<KernelOverSession> kernel(new KernelOverSession);
        kernel->session = Login(user, password);
        std::vector<std::string> verdicts;
        if (!kernel->session) return verdicts;
        ComPtr<IConnection> connection;
        kernel->session->GetConnection(connection.Put());
        connection->GetConnectionInfo(info);
        TPasswordValidator validator(kernel.Get());
        for (const std::string& candidate : candidates) {
            try {
                validator.Validate(candidate);
                verdicts.emplace_back();
            } catch (const Exception& e) {
                verdicts.push_back(e.Message());
            }
        }
        kernel->session->Close();
        return verdicts;
    }
};

TEST_F(PasswordRulesAgainstKva, TheDatabasesRulesInTheirOrder) {
    const std::string length8 = "Длина пароля должна быть не менее 8 символов";
    const std::string classes = "Пароль должен состоять из набора букв разных регистров, цифр, специальных символов";
    const std::string characters = "Недопустимая комбинация символов в пароле";
    const std::string differ = "Новый пароль должен отличаться от старого";
    struct Case {
        const char* rules;
        const char* user;
        const char* password;
        bool complex, different;  // what the connection announced
        std::vector<std::string> candidates, verdicts;
    };
    const std::vector<Case> cases = {
        {"8,2",
         "admin",
         kva::test::kAdminPassword,
         true,
         false,
         // Characters outside code page 1251 are refused before the length and the classes.
         {"Ab1!xyz", "Abcdefg1", "Abcdefg1!", "日本Abcdef1!", "日本", "Абвгд-1Zz"},
         {length8, classes, "", characters, characters, ""}},
        // The login password itself is refused; a new one passes.
        {"0,1",
         "user",
         kva::test::kUserPassword,
         false,
         true,
         {kva::test::kUserPassword, "другой пароль", ""},
         {differ, "", ""}},
        {"8,3", "user", kva::test::kUserPassword, true, true, {"Us3r-secret", "Abcdef1!"}, {"", ""}},
        // No rules: anything goes.
        {"0,0", "user", kva::test::kUserPassword, false, false, {"", kva::test::kUserPassword}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        SetRules(c.rules);
        TConnectionInfo info;
        EXPECT_EQ(Verdicts(c.user, c.password, c.candidates, info), c.verdicts);
        EXPECT_EQ(info.serverAuthPasswordComplex, c.complex);
        EXPECT_EQ(info.serverAuthPasswordDifferent, c.different);
    }
}

// The password change as the client sends it: the name, then the key and the salt it was made with.
std::string ChangePassword(IKivoraSession* session, const std::string& password, const std::vector<uint8_t>& salt) {
    const ComPtr<IUserSecurity> security = ComPtr<IKivoraSession>(session).As<IUserSecurity>();
    std::vector<uint8_t> key;
    security->MakePasswordHash(key, "user", password.c_str(), salt);
    TMemoryTaggedWriter body;
    body.PutAnsi(33, "user");
    body.PutRaw(115, key.data(), key.size());
    body.PutRaw(116, salt.data(), salt.size());
    double userId = 0;
    char name[64] = {};
    session->GetLoginInfo(&userId, name, sizeof name, nullptr);
    TRequestHeader header;
    header.RequestID = 106;
    header.NodeID = userId;
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    std::vector<uint8_t> reply;
    IError* error = nullptr;
    executor->ExecuteBytes(header, body.ToByteArray(), reply, &error);
    const ComPtr<IError> failure = ComPtr<IError>::Attach(error);
    return failure ? std::string(failure->GetMessage()) : std::string();
}

TEST_F(PasswordRulesAgainstKva, KvaHoldsTheRulesThatAKeyShows) {
    // Under a realm every key is made with the realm's salt, so the same password makes the same
    // key: kva refuses it where a new password must differ, and a salt of another kind.
    SetRules("0,1,Область");
    ComPtr<IKivoraSession> session = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(session);
    // The realm's seven letters in code page 1251 and nine blanks.
    const std::string realmSalt = StringToAnsi("Область         ");
    const std::vector<uint8_t> ansiSalt(realmSalt.begin(), realmSalt.end());
    ASSERT_EQ(ansiSalt.size(), 16u);
    EXPECT_EQ(ChangePassword(session.Get(), "new secret 1", ansiSalt), "");
    EXPECT_EQ(ChangePassword(session.Get(), "new secret 1", ansiSalt), "Новый пароль должен отличаться от старого");
    const std::vector<uint8_t> otherSalt(16, 'A');
    EXPECT_EQ(ChangePassword(session.Get(), "new secret 2", otherSalt), "Соль пароля не соответствует области сервера");
    session->Close();
    // The new key is the one the login checks; then the old password comes back.
    session = Login("user", "new secret 1");
    ASSERT_TRUE(session);
    EXPECT_EQ(ChangePassword(session.Get(), kva::test::kUserPassword, ansiSalt), "");
    session->Close();
    SetRules("0,0");
}

}  // namespace
}  // namespace kiv
