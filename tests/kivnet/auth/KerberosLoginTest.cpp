// The integrated login against a real MIT KDC: kva accepts the client's Kerberos ticket for its
// service key and logs the ticket's principal in as the kva user of that name.
#include <gtest/gtest.h>

#include "../ConnectionTestSupport.h"
#include "../KdcProcess.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/auth/AuthenticationClient.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr char kUserPassword[] = "kerberos-secret-1";
constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";
constexpr char kNoCredentials[] = "Невозможно получить удостоверение пользователя";
// Option bits: 2 the current logon's ticket, 4 the user's name and password; both ask for the
// integrated login.
constexpr uint32_t kCurrentLogon = 32 | 2;
constexpr uint32_t kGivenUser = 32 | 4;

kva::test::KvaProcess::Settings WithKeytab(const kivtest::KdcProcess& kdc) {
    return {true, {}, {"--keytab", kdc.Keytab(), "--service-principal", kivtest::KdcProcess::kService}};
}

class KerberosLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        kdc_.AddUser("user", kUserPassword);
        kdc_.AddUser("stranger", kUserPassword);
    }

    bool Login(uint32_t options, const std::string& user = "user", const std::string& password = {}) {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, kivtest::FastTimings());
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva_.Port());
        p.user = user;
        p.password = password;
        p.options = options;
        connection_->SetConnectionParams(p.Get());
        return connection_->ConnectToServer();
    }

    kivtest::KdcProcess kdc_;
    kva::test::KvaProcess kva_{WithKeytab(kdc_)};
    std::unique_ptr<kivnet::ServerConnection> connection_;
};

TEST_F(KerberosLoginTest, TheTicketOfTheLogonLogsTheUserIn) {
    kivtest::CapturedLog log;
    ASSERT_TRUE(kdc_.Kinit("user", kUserPassword));
    ASSERT_TRUE(Login(kCurrentLogon)) << connection_->ErrorText();
    EXPECT_EQ(connection_->LoginName(), "user");
    EXPECT_EQ(kivnet::AnnouncedServicePrincipal(), "kva/localhost@KIV.TEST");
    EXPECT_EQ(
        log.Find(adt::kLogInfo, "ConnectToServer: Process AD authorization [user: 'user' domain: 'KIV.TEST']").size(),
        1u);
}

TEST_F(KerberosLoginTest, CredentialsDecideTheOutcome) {
    struct Case {
        const char* what;
        const char* kinit;  // the principal with a ticket, nil for none
        uint32_t options;
        std::string user;
        std::string password;
        bool loggedIn;
        const char* error;  // the recorded login failure
    };
    const Case cases[] = {
        {"no ticket", nullptr, kCurrentLogon, "user", "", false, kNoCredentials},
        {"name and password", nullptr, kGivenUser, "User", kUserPassword, true, ""},
        {"wrong password", nullptr, kGivenUser, "user", "not the password", false, kNoCredentials},
        {"no kva user", "stranger", kCurrentLogon, "user", "", false, kRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::CapturedLog log;
        kdc_.Kdestroy();
        if (c.kinit) {
            ASSERT_TRUE(kdc_.Kinit(c.kinit, kUserPassword));
        }
        EXPECT_EQ(Login(c.options, c.user, c.password), c.loggedIn) << connection_->ErrorText();
        if (c.loggedIn) {
            EXPECT_EQ(connection_->LoginName(), "user");
        } else {
            EXPECT_EQ(connection_->ErrorCode(), kivnet::kErrorLoginFailed);
            EXPECT_EQ(connection_->ErrorText(), c.error);
        }
        EXPECT_FALSE(log.Contains(kUserPassword));
    }
    // No password reaches kva's log; the principal kva does not know is named.
    EXPECT_EQ(kva_.Log().find(kUserPassword), std::string::npos);
    EXPECT_NE(kva_.Log().find("no user for 'stranger@KIV.TEST'"), std::string::npos) << kva_.Log();
}

TEST(ServicePrincipalTest, TheTargetIsRebuiltFromItsParts) {
    const std::pair<const char*, const char*> cases[] = {
        {"kva@host.example", "kva/host.example"},
        {"kva/host.example@KIV.TEST", "kva/host.example@KIV.TEST"},
        {"kva", "kva"},
        {"kva/host@", "kva/host"},
    };
    for (const auto& [given, target] : cases) EXPECT_EQ(kivnet::RebuildServicePrincipal(given), target) << given;
}

// The client's steps without a server: what a step asks of a client that cannot take it.
TEST(AuthenticationClientTest, AStepWithoutCredentialsOrOfAMalformedTokenEndsTheClient) {
    auto client = kivnet::CreateAuthenticationClient();
    adt::MemoryTaggedWriter out;
    try {
        client->WriteToken(out);
        ADD_FAILURE() << "a token without credentials";
    } catch (const adt::DetailedException& e) {
        EXPECT_STREQ(e.MainText().c_str(), kNoCredentials);
    }
    EXPECT_FALSE(client->Active());
    EXPECT_EQ(client->ErrorText(), kNoCredentials);
    EXPECT_FALSE(client->WriteToken(out)) << "an ended client writes nothing";
    EXPECT_EQ(out.Size(), 0u);

    // The token item must open with item 1 of 4 bytes, then 202.
    const std::string method(4, '\0');
    const std::pair<const char*, std::string> items[] = {
        {"no method", kivnet::EncodeItems({{202, "token"}})},
        {"short method", kivnet::EncodeItems({{1, "ab"}, {202, "token"}})},
        {"no token", kivnet::EncodeItems({{1, method}, {3, "token"}})},
    };
    for (const auto& [what, block] : items) {
        SCOPED_TRACE(what);
        adt::MemoryTaggedReader reader;
        const std::string item = kivnet::EncodeItems({{45, block}});
        std::memcpy(reader.PrepareBuffer(static_cast<uint32_t>(item.size())), item.data(), item.size());
        ASSERT_EQ(reader.NextTag(), 45);
        EXPECT_THROW(client->ProcessServerToken(reader), adt::TaggedReaderException);
    }
}

}  // namespace
