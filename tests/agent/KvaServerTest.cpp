// kva as a client sees it: a raw client (the wire codec and nothing else) against a kva process
// started on a free loopback port in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "KvaSuite.h"
#include "RawClient.h"
#include "agent/Commands.h"
#include "rtl/intf/net/AgentDatabase.h"

namespace kva::test {
namespace {

using kivnet::ServerUnit;

// Tests of this fixture talk to the kva_ process of the suite. Those that need other arguments or
// a database of their own start a separate KvaProcess.
class KvaServer : public KvaSuite {
protected:
    // Logs in and expects success. An empty password is filled in by name: "user" gets the user's,
    // any other name the administrator's. A refused login is only reported and its result still
    // returned, so the caller goes on.
    static LoginResult LoggedIn(RawClient& client, LoginOptions o = {}) {
        if (o.password.empty()) o.password = o.user == "user" ? kUserPassword : kAdminPassword;
        LoginResult r = client.Login(o);
        EXPECT_EQ(r.outcome, LoginResult::Accepted) << r.text;
        return r;
    }
};

TEST_F(KvaServer, LogsInWithTheRightPasswordAndAnnouncesItsPrelude) {
    RawClient client(kva_->Port());
    const LoginResult r = LoggedIn(client);
    EXPECT_EQ(r.loginName, "admin");
    EXPECT_EQ(r.userId, 30) << "the user's node, not its login number";
    EXPECT_NE(r.loginValue, 0u);
    EXPECT_NE(r.sessionId, 0);
    EXPECT_EQ(r.saltSize, 16u);
    // Every feature gate of the client is open: 5.2 with a release above 2042.
    const uint32_t packed =
        uint32_t(r.version[0] & 15) << 24 | uint32_t(r.version[1] & 15) << 16 | uint32_t(r.version[2] & 0xFFFF);
    // Each of the first two numbers takes one byte and the third the low 16 bits, so versions
    // compare as integers. 0x07FA is 2042; a 5.2.2100 packs to 0x05020834 and passes.
    EXPECT_GT(packed, 0x050207FAu);
    EXPECT_EQ(r.capabilities & 1, 0u) << "compression is offered only to a client that asks";
    EXPECT_EQ(r.idTemplate, 0);
    EXPECT_GT(r.idBlock, 0u);
    // Only the presence of these tags is checked here, not their order; the place of 10 is checked
    // below.
    for (uint8_t t : {71, 31, 126, 87, 92, 104, 22, 24, 97, 10}) {
        EXPECT_NE(std::find(r.tags.begin(), r.tags.end(), t), r.tags.end()) << int(t);
    }
    // 97 comes before the answer, and nothing stands between 10 and its three items (the client
    // read them strictly).
    EXPECT_EQ(r.tags.back(), 10);

    // Nothing is pushed after the login: the first items are the answers to the client's ping
    // and request, in that order.
    client.Send([](adt::TaggedWriter& w) { kivnet::WriteEmpty(w, kivnet::tag::kPing); });
    // An echo is answered by a part with the data and then by Finished, hence three units in all
    // after the pong is counted.
    client.Request(5, command::kEcho, "e");
    EXPECT_EQ(client.Next().kind, ServerUnit::Pong);
    EXPECT_EQ(client.Next().kind, ServerUnit::Part);
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);
}

// Clients tell servers apart by the id of 50, not by address and port: it belongs to the database
// file, the same on every connection and after a restart, another for another file.
TEST_F(KvaServer, AnnouncesTheServerIdOfItsDatabaseFile) {
    // This connection stays open while the second one logs in, so the equal ids come from two
    // sessions living at once.
    RawClient first(kva_->Port());
    const std::string id = LoggedIn(first).serverId;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    RawClient second(kva_->Port());
    EXPECT_EQ(LoggedIn(second).serverId, id);

    // A second process with a database file of its own, so its id must differ from the suite's.
    KvaProcess other;
    // Declared outside the block so that the id outlives the client, whose connection is closed
    // before the restart.
    std::string otherId;
    {
        RawClient client(other.Port());
        otherId = LoggedIn(client).serverId;
    }
    EXPECT_FALSE(otherId.empty());
    EXPECT_NE(otherId, id) << "two database files";
    other.Restart();
    // The port is asked for again after the restart rather than remembered from before it.
    RawClient again(other.Port());
    EXPECT_EQ(LoggedIn(again).serverId, otherId) << "kept in the file";
}

TEST_F(KvaServer, RefusesWrongPasswordsUnknownUsersAndOtherCases) {
    // The second pair is a real password of the wrong user, and the last one the right password
    // under a name that differs only in case: user names are case-sensitive.
    const std::vector<std::pair<std::string, std::string>> wrong = {{"admin", "wrong"},
                                                                    {"admin", std::string(kUserPassword)},
                                                                    {"nobody", "x"},
                                                                    {"Admin", std::string(kAdminPassword)}};
    for (const auto& [user, password] : wrong) {
        SCOPED_TRACE(user + "/" + password);
        RawClient client(kva_->Port());
        const LoginResult r = client.Login({user, password});
        EXPECT_EQ(r.outcome, LoginResult::Refused);
        // The text is the same for all four, so the answer does not tell a wrong password from a
        // name that does not exist.
        EXPECT_EQ(r.text, "Неверное имя пользователя или неправильный пароль");
        EXPECT_EQ(r.saltSize, 16u) << "an unknown user is challenged like a known one";
        EXPECT_TRUE(client.AtEnd());
    }
    // The four failures above do not lock out a different user who gives the right password.
    RawClient user(kva_->Port());
    EXPECT_EQ(LoggedIn(user, {"user", kUserPassword}).loginName, "user");
}

// Failed logins hold the next answers for their name and their address back, twice as long after
// each further failure, and kva logs each hold; the right password still gets in after its hold,
// and a passed login clears its name's failures (its address's stay). The times checked are the
// holds kva logged, which follow from the count alone; a login is only checked to take at least
// its hold.
TEST(KvaLoginThrottle, FailedLoginsHoldTheNextOnesBackLongerEachTimeButTheRightPasswordGetsIn) {
    // A process of its own starts with no failures counted; on the suite's shared one the failures
    // of other tests from the same address would shift every hold expected here.
    KvaProcess::Settings settings;
    settings.arguments = {"--login-delay-ms", "40,5000"};
    KvaProcess kva(settings);
    struct Row {
        const char* user;
        const char* password;
        LoginResult::Outcome outcome;
        int held;  // ms kva logs for this login, 0: none
    };
    // The order of the rows matters, since each hold follows from the failures above it. The
    // larger of the name's and the address's counts decides: n failures give 40 * 2^(n-1) ms. In
    // the fifth row admin has none but the address has three, so 40 * 4 = 160; in the last one the
    // address has four, so 40 * 8 = 320.
    const Row rows[] = {
        {"user", "guess-1-q7", LoginResult::Refused, 0},      // the first failure waits for nothing
        {"user", "guess-2-q7", LoginResult::Refused, 40},     // one failure before
        {"user", "guess-3-q7", LoginResult::Refused, 80},     // two
        {"user", kUserPassword, LoginResult::Accepted, 160},  // three, and the right password gets in
        {"admin", "guess-4-q7", LoginResult::Refused, 160},   // the address's three failures
        {"user", "guess-5-q7", LoginResult::Refused, 320},    // the name's are gone, the address's four stay
    };
    size_t holds = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.user) + "/" + r.password);
        RawClient client(kva.Port());
        // Timed from before the login is sent, so the measured span includes the whole hold plus
        // the exchange itself; that is why only a lower bound is checked.
        const auto start = std::chrono::steady_clock::now();
        const LoginResult result = client.Login({r.user, r.password});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, r.outcome) << result.text;
        // The first row has no hold, so it adds nothing to the number of log lines expected at the
        // end.
        if (r.held == 0) continue;
        EXPECT_GE(took, std::chrono::milliseconds(r.held));
        ++holds;
        const std::string line =
            "login of user '" + std::string(r.user) + "' held back " + std::to_string(r.held) + " ms";
        EXPECT_NE(kva.Log().find(line), std::string::npos) << line << "\n" << kva.Log();
    }
    std::string log = kva.Log();
    size_t count = 0;
    // Counting every "held back" catches a hold logged for a row that should have none, which the
    // search for each expected line would not notice.
    for (size_t at = log.find("held back"); at != std::string::npos; at = log.find("held back", at + 1)) ++count;
    EXPECT_EQ(count, holds) << "one line per hold";
    // Each wrong guess ends in -q7, so one search covers all of them.
    EXPECT_EQ(log.find("-q7"), std::string::npos) << "no password reaches the log";
}

TEST_F(KvaServer, EchoesTenMegabytesPlainAndDeflated) {
    // A fixed seed gives the same body in every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string body(10u << 20, '\0');
    // Compressible, but not trivially: words from a small alphabet.
    for (char& c : body) c = static_cast<char>('a' + random() % 16);
    for (bool compression : {false, true}) {
        SCOPED_TRACE(compression ? "deflated" : "plain");
        RawClient client(kva_->Port());
        LoginOptions o;
        o.compression = compression;
        // Bit 0 of the capabilities must follow what the client asked for: set in the second
        // round, clear in the first.
        EXPECT_EQ(LoggedIn(client, o).capabilities & 1, compression ? 1u : 0u);
        client.Request(41, command::kEcho, body, compression);
        const ServerUnit part = client.Next();
        ASSERT_EQ(part.kind, ServerUnit::Part);
        EXPECT_EQ(part.block.number, 41u);
        EXPECT_EQ(part.block.command, command::kEcho);
        EXPECT_EQ(part.deflated, compression);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size, not two strings of ten
        // megabytes. The body comes back in one part, as the next unit must already be Finished.
        EXPECT_TRUE(part.data == body) << part.data.size();
        const ServerUnit end = client.Next();
        EXPECT_EQ(end.kind, ServerUnit::Finished);
        EXPECT_EQ(end.block.number, 41u);
    }
}

// Asks for one block of ids, returns its size and puts its base into the argument. When the reply
// lacks an item, the size stays 0 or the base keeps the caller's value.
uint32_t IdBlockBase(RawClient& client, uint32_t number, double& base) {
    client.Request(number, command::kIdBase, "");
    const ServerUnit part = client.Next();
    EXPECT_EQ(part.kind, ServerUnit::Part);
    // Finished has to be read here, or the next call on the same connection would take it for its
    // own part.
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);
    adt::MemoryBuffer b;
    b.Assign(part.data.data(), static_cast<uint32_t>(part.data.size()));
    adt::TaggedBufferReader r(b);
    uint32_t size = 0;
    // The loop goes on while the reader has an item, so the two items may come in either order and
    // unknown tags are passed over.
    for (uint8_t t = r.NextTag(); r.Ready(); t = r.NextTag()) {
        if (t == 1) r.ReadFixed(&base, 8);
        if (t == 2) size = static_cast<uint32_t>(r.ReadInt(2));
    }
    return size;
}

TEST_F(KvaServer, IdBlocksAreDisjointAcrossClientsAndRequests) {
    RawClient a(kva_->Port()), b(kva_->Port());
    LoggedIn(a);
    LoggedIn(b, {"user", kUserPassword});
    std::vector<std::pair<double, double>> blocks;
    for (int i = 0; i < 3; ++i) {
        // The two clients take turns, so blocks handed to different users alternate. Equal request
        // numbers do not clash, as each connection has its own.
        for (RawClient* c : {&a, &b}) {
            double base = 0;
            const uint32_t size = IdBlockBase(*c, 100 + i, base);
            ASSERT_GT(size, 0u);
            // The ids of a block run from base + 1 to base + size, the base itself not included:
            // base 1000 and size 50 give 1001 to 1050.
            blocks.push_back({base + 1, base + size});
        }
    }
    std::sort(blocks.begin(), blocks.end());
    // After sorting by first id, comparing neighbours is enough: if each block starts after the
    // previous one ends, no two of the six overlap.
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GT(blocks[i].first, blocks[i - 1].second);
}

TEST_F(KvaServer, AReconnectWithItsLoginValueResumesTheSession) {
    // Declared outside the block, whose end closes the connection; the session must outlive it to
    // be resumed.
    LoginResult first;
    {
        RawClient c(kva_->Port());
        first = LoggedIn(c);
    }
    struct Case {
        const char* name;
        std::string user;
        uint32_t value;
        bool resumed;
    };
    const std::vector<Case> cases = {
        {"same value", "admin", first.loginValue, true},
        {"another value", "admin", first.loginValue + 1, false},
        {"another user", "user", first.loginValue, false},
    };
    // All three logins give the right password and succeed. What differs is whether they get the
    // old session back or a new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(kva_->Port());
        LoginOptions o;
        o.user = c.user;
        o.loginValue = c.value;
        o.sessionId = first.sessionId;
        const LoginResult r = LoggedIn(client, o);
        // Compared as booleans so that one line serves both outcomes. Session id and login value
        // must be kept together or replaced together.
        EXPECT_EQ(r.sessionId == first.sessionId, c.resumed);
        EXPECT_EQ(r.loginValue == first.loginValue, c.resumed);
    }
}

TEST_F(KvaServer, TestCommandsAnswerAsTheirRepliesSay) {
    RawClient client(kva_->Port());
    LoggedIn(client);

    // kFail sends the three texts back as its error, under the same roles: 1 the message, 2 the
    // extra text, 3 the details.
    client.Request(1, command::kFail, Body({{1, "Сообщение"}, {2, "Дополнение"}, {3, "Подробности"}}));
    ServerUnit u = client.Next();
    ASSERT_EQ(u.kind, ServerUnit::Error);
    EXPECT_EQ(u.block.number, 1u);
    // These texts return byte for byte as sent, so they are compared without decoding, unlike
    // kva's own message below, which comes as compact text.
    EXPECT_EQ(u.texts.message, "Сообщение");
    EXPECT_EQ(u.texts.extra, "Дополнение");
    EXPECT_EQ(u.texts.detailing, "Подробности");
    EXPECT_EQ(u.lostTag, 0);

    // An unknown command fails only its own request; the ones after it run on the same connection.
    client.Request(2, 999999, "");
    u = client.Next();
    ASSERT_EQ(u.kind, ServerUnit::Error);
    EXPECT_EQ(kivnet::Utf8FromCompactText(u.texts.message), "Неизвестная команда 999999");

    const uint32_t steps = 5;
    client.Request(3, command::kProgress, Body({{1, RawOf(steps)}}));
    int progress = 0;
    for (u = client.Next(); u.kind == ServerUnit::Progress; u = client.Next()) ++progress;
    // One progress unit more than the steps asked for: 5 steps give 6.
    EXPECT_EQ(progress, 1 + 5);
    EXPECT_EQ(u.kind, ServerUnit::Finished);

    const uint32_t partSize = 1000;
    // 3500 bytes in parts of 1000 make 1000, 1000, 1000 and 500, hence four entries in flags. Only
    // the first part carries kResultDelivering.
    const std::string data(3500, 'p');
    client.Request(4, command::kEchoInParts, Body({{1, RawOf(partSize)}, {2, data}}));
    std::string joined;
    std::vector<uint32_t> flags;
    for (u = client.Next(); u.kind == ServerUnit::Part; u = client.Next()) {
        joined += u.data;
        flags.push_back(u.block.flags);
    }
    EXPECT_EQ(u.kind, ServerUnit::Finished);
    EXPECT_EQ(joined, data);
    EXPECT_EQ(flags, (std::vector<uint32_t>{kivnet::kResultDelivering, 0, 0, 0}));

    // The last argument, 77, comes back as the id in the change notification; the text of item 1
    // comes back as a message.
    client.Request(5, command::kPush, Body({{1, "привет"}}), false, 77.0);
    u = client.Next();
    // Both pushed units stand before the Finished of the request that caused them, so reading in a
    // fixed order is possible.
    ASSERT_EQ(u.kind, ServerUnit::Notification);
    const auto entries = kivnet::DecodeChangeNotification(u.data);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, kivnet::ChangeEntry::NodeOutOfDate);
    EXPECT_EQ(entries[0].id, 77.0);
    u = client.Next();
    EXPECT_EQ(u.kind, ServerUnit::Message);
    EXPECT_EQ(u.data, "привет");
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);
}

TEST_F(KvaServer, ACancelStopsASlowRequestWhileOthersGoOn) {
    RawClient client(kva_->Port());
    LoggedIn(client);
    // Long enough that the test could not pass by simply waiting for the slow request to end.
    const uint32_t minute = 60000;
    client.Request(10, command::kSlow, Body({{1, RawOf(minute)}}));
    client.Request(11, command::kEcho, "after");
    ServerUnit u = client.Next();
    EXPECT_EQ(u.block.number, 11u) << "the slow request does not hold up the next one";
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);
    // The ping goes out right after the cancel, so its pong marks a point in the stream: an answer
    // for request 10 sent before it would be read here instead.
    client.Send([](adt::TaggedWriter& w) { kivnet::WriteCancel(w, 10); });
    client.Send([](adt::TaggedWriter& w) { kivnet::WriteEmpty(w, kivnet::tag::kPing); });
    EXPECT_EQ(client.Next().kind, ServerUnit::Pong);
    // A short slow request ends normally; nothing ever came for the cancelled one.
    const uint32_t shortWait = 1;
    client.Request(12, command::kSlow, Body({{1, RawOf(shortWait)}}));
    u = client.Next();
    EXPECT_EQ(u.kind, ServerUnit::Finished);
    // The number is checked because a late Finished of request 10 would otherwise look the same.
    EXPECT_EQ(u.block.number, 12u);
}

TEST_F(KvaServer, ParameterChunksAreKeptUntilTheirEndAndBoundedInSize) {
    RawClient client(kva_->Port());
    LoggedIn(client);
    // Sends one piece of a request's parameters. An empty piece is the end mark, so it is not
    // counted as data.
    auto chunk = [&](uint32_t number, std::string_view data) {
        client.Send([&](adt::TaggedWriter& w) { kivnet::WriteChunk(w, number, data); });
    };
    // No request 99 exists. The chunk must be dropped without an answer, or the first unit read
    // below would not belong to request 20.
    chunk(99, "of no request");
    client.Request(20, command::kChunkDigest, "");
    chunk(20, "ab");
    chunk(20, "c");
    chunk(20, "");
    ServerUnit u = client.Next();
    ASSERT_EQ(u.kind, ServerUnit::Part);
    EXPECT_EQ(u.block.number, 20u);
    // FNV-1a in 64 bits, computed over "abc" as a whole, so the digest matches only if the chunks
    // "ab" and "c" were kept in order.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : std::string("abc")) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    // Two chunks and 2 + 1 = 3 bytes; the empty one that ends the parameters adds to neither. The
    // widths matter, since the reply is compared byte for byte.
    const uint32_t count = 2;
    const uint64_t total = 3;
    EXPECT_TRUE(u.data == Body({{1, RawOf(count)}, {2, RawOf(total)}, {3, RawOf(hash)}}));
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);

    // Above 128 MiB the request fails at once; its later chunks and its end are dropped.
    client.Request(21, command::kChunkDigest, "");
    const std::string block(4u << 20, 'q');
    // 32 chunks of 4 MiB are exactly 128 MiB, so the 33rd is the first to pass the bound. No end
    // mark is sent before the error is read.
    for (int i = 0; i < 33; ++i) chunk(21, block);
    u = client.Next();
    EXPECT_EQ(u.kind, ServerUnit::Error);
    EXPECT_EQ(u.block.number, 21u);
    EXPECT_EQ(kivnet::Utf8FromCompactText(u.texts.message), "Слишком большие параметры запроса");
    chunk(21, block);
    chunk(21, "");
    // The echo's answer must be the next unit, which shows that the two late chunks of request 21
    // caused neither a second error nor a closed connection.
    client.Request(22, command::kEcho, "after");
    u = client.Next();
    EXPECT_EQ(u.block.number, 22u);
    EXPECT_EQ(u.data, "after");
    EXPECT_EQ(client.Next().kind, ServerUnit::Finished);
}

TEST_F(KvaServer, CloseAndEndOfSessionCloseTheConnection) {
    RawClient closing(kva_->Port());
    const LoginResult kept = LoggedIn(closing);
    closing.Request(1, command::kClose, "");
    // The request is finished first and only then is the connection closed, with a Close unit
    // before the end of the stream.
    EXPECT_EQ(closing.Next().kind, ServerUnit::Finished);
    EXPECT_EQ(closing.Next().kind, ServerUnit::Close);
    EXPECT_TRUE(closing.AtEnd());

    RawClient ending(kva_->Port());
    // These options are used twice: first they resume the session, then, after kEndSession, the
    // same values must give a new one.
    LoginOptions o;
    o.sessionId = kept.sessionId;
    o.loginValue = kept.loginValue;
    const LoginResult resumed = LoggedIn(ending, o);
    EXPECT_EQ(resumed.sessionId, kept.sessionId) << "16 keeps the session";
    ending.Request(2, command::kEndSession, "");
    // Unlike kClose, ending the session sends no Finished for the request: SessionEnded is the
    // last unit.
    EXPECT_EQ(ending.Next().kind, ServerUnit::SessionEnded);
    EXPECT_TRUE(ending.AtEnd());

    RawClient after(kva_->Port());
    EXPECT_NE(LoggedIn(after, o).sessionId, kept.sessionId) << "72 ends the session for good";
}

TEST_F(KvaServer, LoginSwitchesRedirectCloseOrFail) {
    struct Case {
        const char* agent;
        LoginResult::Outcome outcome;
        uint32_t port;
        std::string text;
        uint32_t code;
    };
    // A redirect gives either a port alone, with an empty text, or a whole address as text, with
    // port 0; the field not used must stay empty.
    const std::vector<Case> cases = {
        {"kva-test:redirect-port=4000", LoginResult::Redirect, 4000, "", 0},
        {"kva-test:redirect=host2:4000/agent2", LoginResult::Redirect, 0, "host2:4000/agent2", 0},
        {"kva-test:close", LoginResult::Closed, 0, "", 0},
        {"kva-test:error", LoginResult::Error, 0, "Тестовая ошибка входа", 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        RawClient client(kva_->Port());
        LoginOptions o;
        o.agent = c.agent;
        // Set by hand, since LoggedIn, which fills in passwords, also expects the login to be
        // accepted.
        o.password = kAdminPassword;
        const LoginResult r = client.Login(o);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.redirectPort, c.port);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.errorCode, c.code);
        // Tag 22 is among those a normal login must bring, so its absence shows that the switch
        // acts before any password is checked.
        EXPECT_EQ(std::find(r.tags.begin(), r.tags.end(), 22), r.tags.end()) << "no challenge on a switch";
    }
}

TEST_F(KvaServer, LoginAnswerSwitchesHoldBackAnnounceOrRefuseWithDetails) {
    struct Case {
        const char* agent;
        std::string password;
        LoginResult::Outcome outcome;
        std::array<int32_t, 4> version;
        std::string text;
        int heldMs;
    };
    // The message, the line of @@@ and the details arrive as one text, which the client must hand
    // over whole.
    const std::string details =
        "Тестовый отказ во входе\n\n@@@\nПодробности отказа: вход закрыт тестовым переключателем";
    // Missing parts of a version are 0, as in 1.2.999 giving {1, 2, 999, 0}; one that does not
    // parse leaves kva's usual 5.2.2100.1. The delay is tried with a right and a wrong password,
    // as both answers must be held back.
    const std::vector<Case> cases = {
        {"kva-test:version=1.2.999", kAdminPassword, LoginResult::Accepted, {1, 2, 999, 0}, "", 0},
        {"kva-test:version=1.3.0.7", kAdminPassword, LoginResult::Accepted, {1, 3, 0, 7}, "", 0},
        {"kva-test:version=junk", kAdminPassword, LoginResult::Accepted, {5, 2, 2100, 1}, "", 0},
        {"kva-test:refuse-details", kAdminPassword, LoginResult::Refused, {5, 2, 2100, 1}, details, 0},
        {"kva-test:login-delay=300", kAdminPassword, LoginResult::Accepted, {5, 2, 2100, 1}, "", 300},
        {"kva-test:login-delay=300",
         "wrong",
         LoginResult::Refused,
         {5, 2, 2100, 1},
         "Неверное имя пользователя или неправильный пароль",
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " " + c.password);
        RawClient client(kva_->Port());
        LoginOptions o;
        o.agent = c.agent;
        o.password = c.password;
        const auto started = std::chrono::steady_clock::now();
        const LoginResult r = client.Login(o);
        const auto held = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(std::vector<int32_t>(r.version, r.version + 4),
                  std::vector<int32_t>(c.version.begin(), c.version.end()));
        // A lower bound only, so a slow machine cannot fail the test; with heldMs 0 the check
        // always passes.
        EXPECT_GE(held, std::chrono::milliseconds(c.heldMs));
    }
}

TEST(KvaEnumeration, ListsItsDatabaseForItsApplicationOrForAll) {
    KvaProcess kva(KvaProcess::Settings{false, {}, {"--application", "demo-app"}});
    struct Case {
        const char* name;
        // No value leaves item 61 out, while an empty string sends it with no data. Both list the
        // database, but kva logs them differently.
        std::optional<std::string> filter;
        std::vector<uint8_t> tags;
        const char* logged;
    } cases[] = {
        {"its application", "demo-app", {52, 54, 55, 53, 9}, "application 'demo-app': 1 database"},
        {"every application", std::nullopt, {52, 54, 55, 53, 9}, "every application: 1 database"},
        {"an empty filter", "", {52, 54, 55, 53, 9}, "application '': 1 database"},
        {"another application", "Demo-App", {9}, "application 'Demo-App': no database"},
    };
    // The request is written item by item, because an enumeration takes the place of a login on
    // the connection and RawClient::Login cannot be used for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(kva.Port());
        static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
        client.Writer().WriteTag(201, kSignature, 6);
        client.Value(7, int32_t{10});
        // The filter and the host go into this nested block, sent under 32; the 9 after it ends
        // the request.
        adt::MemoryTaggedWriter nested;
        if (c.filter) {
            const std::string filter = kivnet::CompactTextFromUtf8(*c.filter);
            nested.WriteTag(61, filter.data(), static_cast<uint32_t>(filter.size()));
        }
        const std::string host = kivnet::CompactTextFromUtf8("127.0.0.1");
        nested.WriteTag(44, host.data(), static_cast<uint32_t>(host.size()));
        client.Writer().WriteNested(32, nested);
        client.Writer().WriteTag(9, nullptr, 0);
        // Without the flush the request could stay in the writer's buffer while the test waits for
        // an answer.
        client.Writer().Flush();

        adt::TaggedReader& r = client.Reader();
        r.ReadStreamHeader();
        std::vector<uint8_t> tags;
        std::vector<std::string> texts;
        // Stops at 9, which ends the list, or at 0 when the stream ends early; in that case the
        // tags compared below lack the 9.
        while (uint8_t t = r.NextTag()) {
            tags.push_back(t);
            if (t == 54 || t == 55) texts.push_back(kivnet::Utf8FromCompactText(kivnet::ReadItemData(r, 4096)));
            if (t == 9) break;
        }
        EXPECT_EQ(tags, c.tags);
        // Two texts come only when the database is listed. For "Demo-App", which differs from the
        // application only in case, the list is just the 9 and there is nothing to compare.
        if (texts.size() == 2) {
            EXPECT_EQ(texts[0], "demo") << "the file's name without the database suffix";
            EXPECT_FALSE(texts[1].empty());
        }
        EXPECT_EQ(r.NextTag(), 0) << "the connection closes after the list";
        EXPECT_NE(kva.Log().find("agent enumeration for the host '127.0.0.1', " + std::string(c.logged)),
                  std::string::npos)
            << kva.Log();
    }
}

TEST(KvaEnumeration, PrintsTheDatabaseSuffix) {
    FILE* pipe = popen((std::string(KvaPath()) + " --database-suffix").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zeroed and one byte longer than what is read. The count from fread sets the length of the
    // string compared.
    char line[64] = {};
    const size_t n = fread(line, 1, sizeof line - 1, pipe);
    // pclose waits for the process and returns its exit status, so this also checks that kva ended
    // normally.
    EXPECT_EQ(pclose(pipe), 0);
    // Compared with the constant from the shared header, including the line break, so that extra
    // output fails too.
    EXPECT_EQ(std::string(line, n), std::string(kiv::kAgentDatabaseSuffix) + "\n");
}

TEST_F(KvaServer, NoSecretReachesTheLogOrTheDatabase) {
    {
        RawClient good(kva_->Port());
        LoggedIn(good);
        RawClient bad(kva_->Port());
        // The result is not looked at: this login and the next are made for the lines they leave
        // in the log.
        bad.Login({"admin", "typo-secret"});
        RawClient forging(kva_->Port());
        forging.Login({"intruder\nforged line", "x"});
    }
    const std::string log = kva_->Log();
    EXPECT_NE(log.find("login refused for user 'admin'"), std::string::npos) << log;
    // The line break in the name is replaced by a question mark, so the rest of the name stays on
    // the same log line.
    EXPECT_NE(log.find("intruder?forged line"), std::string::npos) << "a name cannot start a log line";
    EXPECT_EQ(log.find("\nforged line"), std::string::npos);
    std::ifstream in(kva_->Database(), std::ios::binary);
    // The whole file is read as bytes, so text left anywhere in it is found, not only what a query
    // would return.
    const std::string db((std::istreambuf_iterator<char>(in)), {});
    for (const std::string& secret :
         {std::string(kAdminPassword), std::string(kUserPassword), std::string("typo-secret")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(db.find(secret), std::string::npos) << secret;
        // Text in the protocol's compact form can differ from its UTF-8 bytes, so a search for the
        // plain password alone could miss a stored one.
        EXPECT_EQ(db.find(kivnet::CompactTextFromUtf8(secret)), std::string::npos) << secret;
    }
}

TEST(KvaWithoutTestCommands, RefusesTheTestCommandsAndSwitches) {
    // With the first setting false kva runs without its test commands, which the suite's other
    // tests rely on.
    KvaProcess kva(KvaProcess::Settings{false, {}, {}});
    RawClient client(kva.Port());
    LoginOptions o;
    o.agent = "kva-test:close";
    o.password = kAdminPassword;
    // The switch in the agent name has no effect here: instead of closing the connection kva lets
    // the client in.
    ASSERT_EQ(client.Login(o).outcome, LoginResult::Accepted);
    RawClient refused(kva.Port());
    o.agent = "kva-test:refuse-details";
    const LoginResult plain = refused.Login(o);
    // The password is right, so only the ignored switch could have caused a refusal.
    EXPECT_EQ(plain.outcome, LoginResult::Accepted);
    EXPECT_EQ(plain.version[0], 5);
    client.Request(1, command::kEcho, "x");
    EXPECT_EQ(client.Next().kind, ServerUnit::Error);
    // An ordinary command still works after the refused one, so the refusal covers the test
    // commands and not the connection.
    client.Request(2, command::kIdBase, "");
    EXPECT_EQ(client.Next().kind, ServerUnit::Part);
    EXPECT_EQ(kva.Stop(), 0);
}

TEST(KvaCommandLine, ExitCodesSayWhatWentWrong) {
    KvaProcess kva;  // a folder and a database to work with
    const std::string db = kva.Database();
    // Names a file that does not exist yet, so the demo case using it fails for its missing second
    // password and not for an existing file.
    const std::string fresh = kva.Folder() + "/fresh.db";
    const std::string key = kva.Folder() + "/key.pub";
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // key is complete before kva reads it.
    std::ofstream(key) << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIC+t8LT4BrRDiBGC8R6zkFksCwBL3J3Z7UCUFLUl0yIH c\n";
    const std::string notKey = kva.Folder() + "/not-a-key.pub";
    // The key type is right but the data is too short for a key, so the file is found and read,
    // and then refused with 2.
    std::ofstream(notKey) << "ssh-ed25519 AAAA c\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int code;
    };
    // The cases run in order against one database: the user must be added before the same name is
    // refused and before a key can be added to it. Code 2 stands for bad arguments or input files,
    // 3 for what the database does not allow or lack of one, 4 for the address, 5 for missing
    // passwords and 6 for the log file.
    std::vector<Case> cases = {
        {"help", {"--help"}, "", 0},
        {"unknown argument", {"--bogus"}, "", 2},
        {"no database", {"--port", "1"}, "", 2},
        {"bad port", {"--db", db, "--port", "70000"}, "", 2},
        {"missing database", {"--db", kva.Folder() + "/none.db", "--port", "0"}, "", 3},
        {"demo over an existing file", {"--init-demo", db}, "a\nb\n", 3},
        {"demo without passwords", {"--init-demo", fresh}, "only-one\n", 5},
        {"add a user", {"--add-user", "гость", "--db", db}, "guest pw\n", 0},
        {"add the same user again", {"--add-user", "гость", "--db", db}, "guest pw\n", 3},
        {"add a key", {"--add-key", "гость", "--key-name", "ключ", "--key-file", key, "--db", db}, "", 0},
        {"add a key under a taken name",
         {"--add-key", "user", "--key-name", "ключ", "--key-file", key, "--db", db},
         "",
         3},
        {"add a key of nobody", {"--add-key", "nobody", "--key-file", key, "--db", db}, "", 3},
        {"add what is no key", {"--add-key", "гость", "--key-file", notKey, "--db", db}, "", 2},
        {"add a key without its file", {"--add-key", "гость", "--db", db}, "", 2},
        {"keytab that is not one", {"--db", db, "--port", "0", "--keytab", kva.Folder() + "/none.keytab"}, "", 2},
        {"log file that cannot be opened",
         {"--db", db, "--port", "0", "--log", kva.Folder() + "/no/such/kva.log"},
         "",
         6},
        {"address that is not one", {"--db", db, "--listen", "not-an-address", "--port", "0"}, "", 4},
        {"password rules", {"--password-rules", "8,3,Область", "--db", db}, "", 0},
        {"password rules without a database", {"--password-rules", "8,3"}, "", 2},
        {"password rules of a missing database", {"--password-rules", "8,1", "--db", kva.Folder() + "/none.db"}, "", 3},
    };
    // In turn: nothing at all, one number only, a first part that is no number, a second number
    // above the 3 accepted earlier, a negative one, and letters after a valid pair.
    for (const char* spec : {"", "8", "x,1", "8,4", "-1,0", "8,1x"})
        cases.push_back({"malformed password rules", {"--password-rules", spec, "--db", db}, "", 2});
    for (const Case& c : cases) {
        std::vector<std::string> args = {KvaPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // EXPECT lets the remaining cases run after a failure, though a failed case can make later
        // ones that build on it fail too.
        EXPECT_EQ(RunWithInput(args, c.input), c.code) << c.name;
    }
    // The user was added by a separate kva process while this one was running, and can log in
    // without a restart. The line break that ended the password on input is not part of it.
    RawClient guest(kva.Port());
    EXPECT_EQ(guest.Login({"гость", "guest pw"}).outcome, LoginResult::Accepted);
}

}  // namespace
}  // namespace kva::test
