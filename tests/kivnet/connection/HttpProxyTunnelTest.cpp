/*
 * Checks the client's side of an HTTP CONNECT tunnel from the smallest part up: hash and base64
 * text, challenge parsing, the request, the reading of the answer and the choice of scheme after a
 * 407. These tests run on ScriptedSocket or on plain strings, so the bytes in both directions are
 * fixed. ProxyAuthorization ties the steps together: a 407 changes its scheme, and the next
 * request is built from it. A parameterised suite then logs a ServerConnection in to kva through a
 * real squid, once for each scheme.
 */
#include "kivnet/connection/HttpProxyTunnel.h"

#include <gtest/gtest.h>

#include "../ConnectionTestSupport.h"
#include "../ScriptedSocket.h"
#include "SquidProcess.h"
#include "kivnet/auth/PasswordHash.h"

namespace {

using kivnet::ProxyAuthorization;
using kivnet::ProxyOutcome;
using kivtest::ScriptedSocket;

// The base64 literal in the Basic case below encodes this login, a colon and this password, and
// the Digest case spells both out again. A change here has to be carried to both places.
const kivnet::ProxyTarget kTarget{"srv.example", 2310, "puser", "p-secret"};
// The request while no scheme is chosen: it has no authorisation line, and the empty line ends the
// header.
constexpr char kPlainRequest[] = "CONNECT srv.example:2310 HTTP/1.1\r\nUser-agent: Vantor\r\n\r\n";

TEST(HttpProxyTunnelTest, DigestsAndBase64MatchTheirStandards) {
    struct Md5Case {
        const char* text;
        const char* hex;
    } md5[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"}, {"abc", "900150983cd24fb0d6963f7d28e17f72"}};
    for (const Md5Case& k : md5) {
        // Not empty at the start, to show that Md5Hex appends to its output: "abc" must give x
        // followed by the 32 hex digits.
        std::string out = "x";
        kivnet::Md5Hex(k.text, out);
        EXPECT_EQ(out, std::string("x") + k.hex);
    }
    // The lengths cover each padding: one byte leaves two '=', two leave one, three leave none.
    // The bytes ff fe split into the six-bit values 63, 63 and 56, giving "//4=", which comes out
    // wrong if a byte above 7f is taken as a negative char.
    struct B64Case {
        const char* bytes;
        const char* text;
    } b64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const B64Case& k : b64) EXPECT_EQ(kivnet::Base64Encode(k.bytes), k.text) << k.bytes;
}

TEST(HttpProxyTunnelTest, DigestChallengesAreReadByTheirQuotedValues) {
    struct Case {
        const char* challenge;
        const char* realm;
        const char* nonce;
        const char* opaque;
        const char* qop;
        // The scheme after parsing: it is 2 when the algorithm is MD5 or not given. SHA-256 gives
        // 0, and so does "md5", because the name is compared with its case.
        int32_t scheme;
    } cases[] = {
        {R"(realm="r1", nonce="n1", qop="auth,auth-int", opaque="o1", algorithm="MD5")", "r1", "n1", "o1",
         "auth,auth-int", 2},
        {R"(nonce="n2")", "", "n2", "", "", 2},
        {R"(realm="r3", nonce="n3", algorithm="SHA-256")", "r3", "n3", "", "", 0},
        {R"(realm="r4", nonce="n4", algorithm="md5")", "r4", "n4", "", "", 0},
        {R"(realm="r5, nonce="n5)", "r5, nonce=", "", "", "", 2},
    };
    // In the last case the realm lacks its closing quote, so its value runs to the next quote
    // found and becomes "r5, nonce=". What is left, n5, has no name before it, and the nonce stays
    // empty.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.challenge);
        ProxyAuthorization auth;
        auth.scheme = ProxyAuthorization::kDigest;
        // Filled beforehand because a challenge without opaque must clear it; a value kept from an
        // earlier challenge would be sent back with the wrong nonce.
        auth.opaque = "left from before";
        kivnet::ParseDigestChallenge(k.challenge, auth);
        EXPECT_EQ(auth.realm, k.realm);
        EXPECT_EQ(auth.nonce, k.nonce);
        EXPECT_EQ(auth.opaque, k.opaque);
        EXPECT_EQ(auth.qop, k.qop);
        EXPECT_EQ(auth.scheme, k.scheme);
    }
}

TEST(HttpProxyTunnelTest, TheAuthorisationLinesHaveTheirFixedForms) {
    ProxyAuthorization basic;
    basic.scheme = ProxyAuthorization::kBasic;
    // The client nonce is passed here too but leaves no trace, as Basic carries just the login and
    // password.
    EXPECT_EQ(kivnet::MakeProxyRequest(kTarget, basic, "abcde"),
              "CONNECT srv.example:2310 HTTP/1.1\r\nUser-agent: Vantor\r\nProxy-authorization: basic "
              "cHVzZXI6cC1zZWNyZXQ=\r\n\r\n");

    // One challenge with every optional field and one with none: an empty realm, opaque or qop is
    // left out of the line altogether, not sent as an empty value.
    struct Case {
        const char* qop;
        const char* realm;
        const char* opaque;
    } cases[] = {{"auth,auth-int", "kiv", "op"}, {"", "", ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.qop);
        ProxyAuthorization digest;
        digest.scheme = ProxyAuthorization::kDigest;
        digest.nonce = "NONCE";
        digest.realm = k.realm;
        digest.opaque = k.opaque;
        digest.qop = k.qop;
        std::string ha1, ha2, response;
        // An empty realm still keeps its place in the hash: the input then has two colons in a row
        // between login and password.
        kivnet::Md5Hex(std::string("puser:") + k.realm + ":p-secret", ha1);
        kivnet::Md5Hex("CONNECT:srv.example:2310", ha2);
        const bool qop = *k.qop != 0;
        // With a qop, the count, the client nonce and "auth" go into the hash, and the line must
        // carry the same three for the proxy to reach the same response. Of the offered
        // "auth,auth-int", "auth" is the one taken up.
        kivnet::Md5Hex(ha1 + ":NONCE:" + (qop ? "00000001:abcde:auth:" : "") + ha2, response);
        std::string line = "Proxy-authorization: Digest username=\"puser\"";
        if (*k.realm) line += ",realm=\"kiv\"";
        line += ",nonce=\"NONCE\"";
        if (*k.opaque) line += ",opaque=\"op\"";
        if (qop) line += ",qop=auth,cnonce=\"abcde\",nc=00000001";
        line += ",uri=\"srv.example:2310\",algorithm=\"MD5\",response=\"" + response + "\"\r\n";
        EXPECT_EQ(kivnet::MakeProxyRequest(kTarget, digest, "abcde"),
                  "CONNECT srv.example:2310 HTTP/1.1\r\nUser-agent: Vantor\r\n" + line + "\r\n");
    }
    const std::string a = kivnet::NewClientNonce();
    EXPECT_EQ(a.size(), 5u);
    for (char c : a) EXPECT_TRUE(c >= 'a' && c <= 'z') << a;
    // The common prefix cancels out, so this fails just when two nonces in a row are equal.
    EXPECT_NE(a + kivnet::NewClientNonce(), a + a);
}

TEST(HttpProxyTunnelTest, TheAnswerIsReadToItsEndAndNoFurther) {
    {
        ScriptedSocket s({ScriptedSocket::Read("HTTP/1.1 200 Connection established\r\n\r\nSERVER")});
        EXPECT_EQ(kivnet::ReadProxyResponse(s), "HTTP/1.1 200 Connection established\r\n\r\n");
        // SERVER came in the same read as the proxy's header, but these six bytes already belong
        // to the tunnelled stream. If they were taken here, the next reader of the socket would
        // miss them.
        EXPECT_EQ(s.Available(), 6u);
    }
    {
        // The length is found under a lower-case name, and the body comes in a later read than the
        // header, together with four bytes that are not part of it.
        const std::string header = "HTTP/1.1 407 Denied\r\ncontent-length: 300\r\n\r\n";
        const std::string page(300, 'p');
        ScriptedSocket s({ScriptedSocket::Read(header), ScriptedSocket::Read(page + "NEXT")});
        EXPECT_EQ(kivnet::ReadProxyResponse(s), header + page);
        EXPECT_EQ(s.Available(), 4u);
    }
    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"cut in the header", "HTTP/1.1 200 OK\r\n"},
        {"cut in the body", "HTTP/1.1 407 X\r\nContent-Length: 10\r\n\r\nshort"},
        {"endless header", "HTTP/1.1 200 OK\r\n" + std::string(5000, 'h')},
        {"body beyond the bound", "HTTP/1.1 407 X\r\nContent-Length: 999999999\r\n\r\n"},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.name);
        ScriptedSocket s({ScriptedSocket::Read(k.bytes), ScriptedSocket::Closed()});
        kivnet::ProxyLimits limits;
        // Small enough for the cases to cross: 5000 header bytes pass 4096 without an end, and the
        // announced 999999999 passes 65536. The two cut answers meet the close instead.
        limits.maxHeader = 4096;
        limits.maxBody = 65536;
        try {
            kivnet::ReadProxyResponse(s, limits);
            ADD_FAILURE() << "no error";
        } catch (const adt::Exception& e) {
            EXPECT_STREQ(e.what(), kivnet::kProxyErrorText);
        }
    }
}

TEST(HttpProxyTunnelTest, A407ChoosesTheSchemeForTheNextRequest) {
    struct Case {
        const char* name;
        std::string challenges;
        std::string login;
        // The scheme of the request that is refused. A 407 to a request that already carried a
        // login ends the attempt, since the same login would be refused again; from 0, Digest is
        // preferred to Basic in whichever order they are offered.
        int32_t schemeBefore;
        ProxyOutcome::Kind outcome;
        int32_t schemeAfter;
    } cases[] = {
        {"Basic, then Digest",
         "Proxy-Authenticate: Basic realm=\"k\"\r\nProxy-Authenticate: Digest realm=\"k\", nonce=\"n\"\r\n", "puser", 0,
         ProxyOutcome::kRetry, 2},
        {"Digest, then Basic",
         "proxy-authenticate: digest realm=\"k\", nonce=\"n\"\r\nProxy-Authenticate: Basic realm=\"k\"\r\n", "puser", 0,
         ProxyOutcome::kRetry, 2},
        {"Basic alone", "Proxy-Authenticate: Basic realm=\"k\"\r\n", "puser", 0, ProxyOutcome::kRetry, 1},
        {"no usable challenge", "Proxy-Authenticate: Negotiate\r\n", "puser", 0, ProxyOutcome::kRetry, 0},
        {"no proxy login", "Proxy-Authenticate: Basic realm=\"k\"\r\n", "", 0, ProxyOutcome::kRefused, 0},
        {"a scheme already sent", "Proxy-Authenticate: Basic realm=\"k\"\r\n", "puser", 1, ProxyOutcome::kRefused, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivnet::ProxyTarget target = kTarget;
        target.login = k.login;
        ProxyAuthorization auth;
        auth.scheme = k.schemeBefore;
        // The rows start at scheme 0 or 1, whose requests hold no client nonce, so an empty one
        // gives the very text that ProxyConnect writes. A row starting with Digest could not be
        // scripted this way.
        std::string request = kivnet::MakeProxyRequest(target, auth, "");
        ScriptedSocket s(
            {ScriptedSocket::Write(request),
             ScriptedSocket::Read("HTTP/1.1 407 Proxy Authentication Required\r\n" + k.challenges + "\r\n")});
        const ProxyOutcome outcome = kivnet::ProxyConnect(s, s, target, auth);
        EXPECT_EQ(outcome.kind, k.outcome);
        EXPECT_EQ(auth.scheme, k.schemeAfter);
        if (k.outcome == ProxyOutcome::kRefused) {
            EXPECT_EQ(outcome.errorText,
                      std::string(kivnet::kProxyErrorText) + "\r\nHTTP/1.1 407 Proxy Authentication Required");
        }
    }
    ProxyAuthorization none;
    ScriptedSocket ok({ScriptedSocket::Write(kPlainRequest), ScriptedSocket::Read("HTTP/1.0 200 OK\r\n\r\n")});
    EXPECT_EQ(kivnet::ProxyConnect(ok, ok, kTarget, none).kind, ProxyOutcome::kOpen);
    // An answer that is no status line is refused as well, and its first line is quoted in the
    // error.
    ScriptedSocket garbage({ScriptedSocket::Write(kPlainRequest), ScriptedSocket::Read("nonsense\r\n\r\n")});
    const ProxyOutcome refused = kivnet::ProxyConnect(garbage, garbage, kTarget, none);
    EXPECT_EQ(refused.kind, ProxyOutcome::kRefused);
    EXPECT_EQ(refused.errorText, std::string(kivnet::kProxyErrorText) + "\r\nnonsense");
}

// Logins through a real proxy.
class SquidLoginTest : public ::testing::TestWithParam<kivtest::SquidProcess::Scheme> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no squid process is started.
        if (!kivtest::SquidInstalled()) GTEST_SKIP() << "squid is not installed (scripts/setup installs it)";
    }
};

TEST_P(SquidLoginTest, TheClientLogsInThroughTheTunnelAndAWrongPasswordIsRefused) {
    kva::test::KvaProcess kva;
    kivtest::SquidProcess squid(GetParam(), "puser", "p-secret");
    EXPECT_EQ(squid.PasswordFileMode(), 0600u) << "the proxy's passwords are readable by their owner only";
    struct Case {
        const char* name;
        const char* password;
        bool loggedIn;
    } cases[] = {{"right password", "p-secret", true}, {"wrong password", "p-wrong", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kivtest::CapturedLog log;
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva.Port());
        p.proxy = kivtest::Loopback(squid.Port());
        p.proxyLogin = "puser";
        p.proxyPassword = k.password;
        kivnet::ServerConnection c(0, 1372, kivtest::FastTimings());
        c.SetConnectionParams(p.Get());
        EXPECT_EQ(c.ConnectToServer(), k.loggedIn) << c.ErrorText() << "\n" << squid.CacheLog();
        // Two passes with either password: the first goes without a login and brings the 407 that
        // names the scheme, the second carries the login. A wrong password is refused on the
        // second and not tried a third time.
        EXPECT_EQ(c.Passes(), 2);
        EXPECT_EQ(log.Find(adt::kLogInfo, "ConnectToServer: Additional proxy request").size(), 1u);
        if (k.loggedIn) {
            EXPECT_EQ(c.GetConnectionState(), kivnet::CS_CONNECTED);
            // The login at kva, not the "puser" given to the proxy.
            EXPECT_EQ(c.LoginName(), "user");
        } else {
            EXPECT_EQ(c.GetConnectionState(), kivnet::CS_ERROR);
            // A refusal by the proxy is told by the text alone; the code stays 0.
            EXPECT_EQ(c.ErrorCode(), 0u);
            EXPECT_EQ(c.ErrorText(),
                      std::string(kivnet::kProxyErrorText) + "\r\nHTTP/1.1 407 Proxy Authentication Required");
        }
        EXPECT_FALSE(log.Contains(k.password));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SquidLoginTest,
                         ::testing::Values(kivtest::SquidProcess::Scheme::kBasic,
                                           kivtest::SquidProcess::Scheme::kDigest),
                         [](const auto& info) {
                             // gtest puts this into the test's name, so it has to be unique and
                             // alphanumeric.
                             return info.param == kivtest::SquidProcess::Scheme::kBasic ? "Basic" : "Digest";
                         });

}  // namespace
