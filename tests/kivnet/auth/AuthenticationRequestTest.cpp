// The authentication request on a logged-in connection: kva checks a name and password by the
// salted challenge-response, or, when it has a Kerberos service key and the client's domain is its
// realm, by a ticket the client gets from a real KDC with that name and password.
#include <gtest/gtest.h>

#include <thread>

#include "../ConnectionTestSupport.h"
#include "../KdcProcess.h"
#include "../RequestTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/auth/KivoraAuthentication.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using kivnet::KivoraAuthentication;

constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";
constexpr char kKerberosPassword[] = "kerberos-secret-2";

struct Outcome {
    int32_t state = 0;
    uint32_t id = 0;
    std::string error;
};

class AuthenticationRequestTest : public kivtest::RequestTest {
protected:
    void TearDown() override {
        if (connection_) connection_->StopIoThreads();
        connection_.reset();
        RequestTest::TearDown();
    }

    void Connect(const kva::test::KvaProcess& kva) {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, kivtest::RoadTimings());
        connection_->SetNotifyWindow(true);
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva.Port());
        connection_->SetConnectionParams(p.Get());
        connection_->StartIoThreads();
        ASSERT_TRUE(Eventually([&] { return connection_->Connected(); })) << connection_->ErrorText();
    }

    // Starts a check and polls it, as the host does, until it has ended.
    Outcome Check(const std::string& name, const std::string& secret, uint32_t serverVersion = 0) {
        auto* check = new KivoraAuthentication(
            [&] { return serverVersion ? serverVersion : connection_->PackedServerVersion(); });
        check->AddRef();
        Outcome out;
        EXPECT_EQ(check->GetState(nullptr), KivoraAuthentication::kNotStarted);
        check->Start(name.c_str(), secret.c_str());
        kiv::IError* error = nullptr;
        Eventually([&] { return (out.state = check->GetState(&error)) != KivoraAuthentication::kRunning; });
        out.id = check->GetId();
        if (error) {
            out.error = error->GetMessage();
            error->Release();
        }
        check->Release();
        return out;
    }

    template <class F>
    static bool Eventually(F&& condition, int ms = 20000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    std::unique_ptr<kivnet::ServerConnection> connection_;
};

TEST_F(AuthenticationRequestTest, ThePasswordOfANameIsCheckedByChallengeAndResponse) {
    kva::test::KvaProcess kva;
    Connect(kva);
    struct Case {
        const char* name;
        const char* secret;
        int32_t state;
        const char* error;
    };
    const Case cases[] = {
        {"user", kva::test::kUserPassword, KivoraAuthentication::kDone, ""},
        // A user's session checks its own login only: no oracle for other users' passwords.
        {"admin", kva::test::kAdminPassword, KivoraAuthentication::kFailed, kRefusal},
        {"user", "wrong password", KivoraAuthentication::kFailed, kRefusal},
        {"nobody", kva::test::kUserPassword, KivoraAuthentication::kFailed, kRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.secret);
        const Outcome out = Check(c.name, c.secret);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.error, c.error);
        if (c.state == KivoraAuthentication::kDone) {
            EXPECT_NE(out.id, 0u);
        } else {
            EXPECT_EQ(out.id, 0u);
        }
    }
    EXPECT_EQ(Check("user", kva::test::kUserPassword).id, static_cast<uint32_t>(connection_->LoginUserId()));
    // The connection serves on after every check.
    EXPECT_TRUE(connection_->Connected());
    EXPECT_EQ(kva.Log().find("wrong password"), std::string::npos);
}

TEST_F(AuthenticationRequestTest, AServerOfVersion5_2_631OrOlderIsNotAsked) {
    kva::test::KvaProcess kva;
    Connect(kva);
    EXPECT_EQ(Check("user", kva::test::kUserPassword, 0x05020277).state, KivoraAuthentication::kNotSupported);
    EXPECT_EQ(Check("user", kva::test::kUserPassword, 0x05020278).state, KivoraAuthentication::kDone);
}

TEST_F(AuthenticationRequestTest, InTheServersRealmTheCheckIsAKerberosTicket) {
    kivtest::CapturedLog log;
    kivtest::KdcProcess kdc;
    kdc.AddUser("user", kKerberosPassword);
    kdc.AddUser("stranger", kKerberosPassword);
    kva::test::KvaProcess kva({true, {}, {"--keytab", kdc.Keytab()}});
    Connect(kva);
    struct Case {
        const char* name;
        const char* secret;
        int32_t state;
    };
    const Case cases[] = {
        {"user", kKerberosPassword, KivoraAuthentication::kDone},
        // The realm's password decides, not kva's.
        {"user", kva::test::kUserPassword, KivoraAuthentication::kFailed},
        // A principal of the realm that is no kva user.
        {"stranger", kKerberosPassword, KivoraAuthentication::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.secret);
        const Outcome out = Check(c.name, c.secret);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.error, c.state == KivoraAuthentication::kDone ? "" : kRefusal);
    }
    EXPECT_EQ(Check("user", kKerberosPassword).id, static_cast<uint32_t>(connection_->LoginUserId()));
    EXPECT_TRUE(connection_->Connected());
    for (const char* secret : {kKerberosPassword, kva::test::kUserPassword}) {
        EXPECT_FALSE(log.Contains(secret));
        EXPECT_EQ(kva.Log().find(secret), std::string::npos);
    }
}

TEST_F(AuthenticationRequestTest, AMalformedReplyFailsOnlyItsRequest) {
    kva::test::KvaProcess kva;
    Connect(kva);
    // kva's echo command hands the body back as the one result part: a 12-byte salt is neither
    // form of the challenge.
    const std::string part = kivnet::EncodeItems({{22, std::string(12, 's')}, {24, std::string(12, 'c')}});
    auto* request = new kivnet::AuthenticationRequest("user", kva::test::kUserPassword);
    request->SetCommand(60001);
    request->SetBody(part.data(), static_cast<uint32_t>(part.size()));
    request->ChangeState(kivnet::Request::kPosted);
    request->WaitResult(true);
    EXPECT_EQ(request->GetState(), kivnet::Request::kFailed);
    EXPECT_NE(std::string(request->Message().c_str()).find("Invalid tag size"), std::string::npos)
        << request->Message().c_str();
    request->Release();
    // The connection serves on.
    EXPECT_TRUE(connection_->Connected());
    EXPECT_EQ(Check("user", kva::test::kUserPassword).state, KivoraAuthentication::kDone);
}

}  // namespace
