// The statement log against kva on loopback: request 542's narrowings and rights, the ring's
// bounds, the statements known requests run and their contexts, the server labels of a traced
// cursor query, and that no value bound into a statement reaches a reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Encodes a body of one item. Encoded items may be joined end to end, so It(1, a) + It(2, b) is a
// body of two items, and an empty string is a body with none.
std::string It(uint8_t tag, std::string_view data) { return kivnet::EncodeItems({{tag, data}}); }

// One step of a statement's context chain. ReadContext opens a step at tag 9 and fills it from the
// tags that follow; a value that is not sent stays 0.
struct Child {
    int32_t type = 0, id = 0;
    double node = 0, table = 0;
};

// One record of a 542 reply, read by the test itself from the wire form.
struct Logged {
    int64_t itemNo = 0;
    // The -1 defaults mark an item that did not come: a missing context type or data source must
    // not pass for the 0 that the tests compare with.
    int32_t contextType = -1, requestNo = 0, requestType = 0, uid = -1;
    double sessionId = 0, userId = 0, nodeId = 0, ownerId = 0, createTime = 0;
    std::vector<Child> chain;
    std::string sql, error;
    int32_t executeTime = -1, closeTime = -1;
    int64_t recordCount = -1;
    double startTime = 0;
    // A record without item 11 counts as finished; an explicit 0 is what clears this.
    bool finished = true;
};

// Reads the context of a 542 record and also the context inside a server label, which lets the
// traced-load test compare the two field by field. An unknown tag fails the test, but the reading
// goes on.
void ReadContext(const std::string& bytes, Logged& r) {
    for (const auto& [tag, d] : ItemsOf(bytes)) {
        switch (tag) {
            case 16: r.contextType = As<int32_t>(d); break;
            case 1: r.requestNo = As<int32_t>(d); break;
            case 2: r.requestType = As<int32_t>(d); break;
            case 3: r.sessionId = As<double>(d); break;
            case 4: r.ownerId = As<double>(d); break;
            case 5: r.uid = As<int32_t>(d); break;
            case 6: r.createTime = As<double>(d); break;
            case 7: r.nodeId = As<double>(d); break;
            case 8: r.userId = As<double>(d); break;
            case 9: r.chain.push_back({As<int32_t>(d)}); break;
            // Tags 10, 11 and 14 write to the step opened last, so a tag 9 has to come before
            // them: back() of an empty chain is undefined. The tags 9, 10, 9, 10 give two steps
            // with an id each.
            case 10: r.chain.back().id = As<int32_t>(d); break;
            case 11: r.chain.back().node = As<double>(d); break;
            case 14: r.chain.back().table = As<double>(d); break;
            default: ADD_FAILURE() << "context tag " << int(tag);
        }
    }
}

// Turns a 542 reply into records in the order of the wire. The checks are EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value. An empty reply gives an empty list,
// which is not a failure here.
std::vector<Logged> Records(const Outcome& o) {
    EXPECT_NE(o.kind, Kind::Refused) << o.error;
    std::vector<Logged> out;
    for (const auto& [tag, d] : ItemsOf(o.data)) {
        EXPECT_EQ(tag, 8);
        Logged r;
        for (const auto& [t, v] : ItemsOf(d)) {
            switch (t) {
                case 1: r.itemNo = As<int64_t>(v); break;
                case 2: ReadContext(v, r); break;
                case 3: r.sql = kivnet::Utf8FromCompactText(v); break;
                case 6: r.error = kivnet::Utf8FromCompactText(v); break;
                case 7: r.executeTime = As<int32_t>(v); break;
                case 8: r.closeTime = As<int32_t>(v); break;
                case 9: r.recordCount = As<int64_t>(v); break;
                case 10: r.startTime = As<double>(v); break;
                case 11: r.finished = As<uint8_t>(v) != 0; break;
                default: ADD_FAILURE() << "record tag " << int(t);
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<int64_t> Numbers(const std::vector<Logged>& records) {
    std::vector<int64_t> out;
    for (const Logged& r : records) out.push_back(r.itemNo);
    return out;
}

constexpr uint32_t kMonitor = 542;
// 101 and 102 are nodes that the setup requests address, 30 and 40 are the user ids compared with
// those in the records, and 777 is the owner sent with request 31 so that the owner filter has
// something to find.
constexpr double kOrders = 101, kForm = 102, kAdminNode = 30, kUserNode = 40, kOwner = 777;

class KvaStatementLog : public KvaSuite {
protected:
    // Requests 1, 5, 10 and 31 of both users (31 with an owner item 29), remembered by user.
    static void SetUpTestSuite() {
        // The base starts kva and sets kva_, which both clients need, so it has to run first.
        KvaSuite::SetUpTestSuite();
        admin_ = new TreeClient(*kva_, "admin");
        user_ = new TreeClient(*kva_, "user");
        // The administrator's requests all come before the user's, and the period filter's test
        // relies on that order. Both clients send the same calls in the same order, so their
        // request numbers agree: request 10 is the third call of each.
        for (TreeClient* c : {admin_, user_}) {
            ASSERT_EQ(c->Call(1, kOrders).kind, Kind::Data);
            ASSERT_NE(c->Call(5, 100).kind, Kind::Refused);
            ASSERT_EQ(c->Call(10, kForm).kind, Kind::Data);
            ASSERT_NE(c->Call(31, kOrders, It(29, D(kOwner))).kind, Kind::Refused);
        }
    }
    static void TearDownTestSuite() {
        // The clients go before the base stops kva, since they were made on that process.
        delete admin_;
        delete user_;
        admin_ = user_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    // Without a body nothing is narrowed, and the caller gets every record that its rights let it
    // see.
    static std::vector<Logged> Ask(TreeClient& c, const std::string& body = {}) {
        return Records(c.Call(kMonitor, 0, body));
    }
    static double SessionOf(TreeClient& c) { return c.Login().sessionId; }
    static inline TreeClient* admin_ = nullptr;
    static inline TreeClient* user_ = nullptr;
};

// Takes one unfiltered list as the reference, applies each filter to it with a predicate of the
// test's own, and expects kva to return the same item numbers in the same order.
TEST_F(KvaStatementLog, EveryFilterItemNarrowsAsItSays) {
    const std::vector<Logged> all = Ask(*admin_);
    ASSERT_FALSE(all.empty());
    // The suite's kva goes on logging while the cases run. Records numbered above this one are
    // dropped from the later replies, so that they are compared with the same snapshot.
    const int64_t last = all.back().itemNo;
    // A moment between the two users' requests: the user's came after the administrator's.
    double middle = 0;
    for (const Logged& r : all) {
        // Context type 0 leaves out the login's statements, which carry 3. The first match is
        // enough, because the records come oldest first.
        if (r.sessionId == SessionOf(*user_) && r.contextType == 0) {
            middle = r.startTime;
            break;
        }
    }
    ASSERT_GT(middle, 0);
    int32_t userRead = 0;  // the user's request 10
    for (const Logged& r : all) {
        if (r.sessionId == SessionOf(*user_) && r.requestType == 10) userRead = r.requestNo;
    }
    ASSERT_GT(userRead, 0);

    struct Case {
        const char* name;
        std::string body;
        std::function<bool(const Logged&)> kept;
    };
    // Repeated items of one tag widen the filter, while items of different tags must all hold.
    // Numbers userRead and 999999 keep whatever matches userRead, as no record has the other;
    // number userRead with code 10 keeps records that have both. A number is not tied to a
    // session, so the first case keeps the administrator's request of that number too.
    const std::vector<Case> cases = {
        {"1 request numbers", It(1, U(userRead)) + It(1, U(999999)),
         [&](const Logged& r) { return r.requestNo == userRead; }},
        {"2 request codes", It(2, U(31)) + It(2, U(5)),
         [](const Logged& r) { return r.requestType == 31 || r.requestType == 5; }},
        {"3 a session", It(3, D(SessionOf(*user_))), [&](const Logged& r) { return r.sessionId == SessionOf(*user_); }},
        {"4 users", It(4, D(kUserNode)), [](const Logged& r) { return r.userId == kUserNode; }},
        {"9 owners", It(9, D(kOwner)), [](const Logged& r) { return r.ownerId == kOwner; }},
        {"10 nodes", It(10, D(kForm)) + It(10, D(kOrders)),
         [](const Logged& r) { return r.nodeId == kForm || r.nodeId == kOrders; }},
        {"5 data sources", It(5, U(7)), [](const Logged& r) { return r.uid == 7; }},
        {"6-7 a period", It(6, D(middle)) + It(7, D(middle + 1)),
         [&](const Logged& r) { return r.startTime >= middle && r.startTime <= middle + 1; }},
        {"11 the login's", It(11, U(3)), [](const Logged& r) { return r.contextType == 3; }},
        {"1 and 2 together", It(1, U(userRead)) + It(2, U(10)),
         [&](const Logged& r) { return r.requestNo == userRead && r.requestType == 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> expected, got;
        for (const Logged& r : all) {
            if (c.kept(r)) expected.push_back(r.itemNo);
        }
        for (const Logged& r : Ask(*admin_, c.body)) {
            if (r.itemNo <= last) got.push_back(r.itemNo);
        }
        EXPECT_EQ(got, expected);
        // Equality alone would also hold for an ignored filter if its predicate kept every record.
        // An empty expected list is allowed, as for a data source that no record names.
        EXPECT_LT(expected.size(), all.size()) << "the item narrows";
    }
}

TEST_F(KvaStatementLog, AUserSeesOnlyItsOwnSession) {
    const double own = SessionOf(*user_), other = SessionOf(*admin_);
    ASSERT_NE(own, other);
    const std::vector<Logged> all = Ask(*admin_);
    std::set<double> sessions;
    for (const Logged& r : all) sessions.insert(r.sessionId);
    // The user's narrower view means something only if the log really holds records of both
    // sessions, so this is checked first through the administrator.
    EXPECT_TRUE(sessions.count(own) && sessions.count(other)) << "the administrator sees both sessions";

    int32_t ownRead = 0, adminRead = 0;
    for (const Logged& r : all) {
        // The conditional picks which variable is assigned. There is no break, so the last request
        // 10 of each side wins, and any session other than the user's counts as the
        // administrator's.
        if (r.requestType == 10) (r.sessionId == own ? ownRead : adminRead) = r.requestNo;
    }
    struct Case {
        const char* name;
        std::string body;
        bool some;  // records come
    };
    // Asking for another's records is not refused: Records expects an accepted reply, and the list
    // is simply empty. The rights narrow the result in addition to whatever filter is sent.
    const Case cases[] = {
        {"everything", "", true},
        {"the administrator's session", It(3, D(other)), false},
        {"its own session", It(3, D(own)), true},
        {"the administrator's user", It(4, D(kAdminNode)), false},
        {"its own request numbers", It(1, U(ownRead)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Logged> seen = Ask(*user_, c.body);
        EXPECT_EQ(!seen.empty(), c.some);
        for (const Logged& r : seen) {
            EXPECT_EQ(r.sessionId, own) << r.sql;
            EXPECT_EQ(r.userId, kUserNode);
        }
    }
    // The administrator's request numbers and the user's are alike: asking by number gives the
    // user its own request only.
    ASSERT_EQ(ownRead, adminRead);
    for (const Logged& r : Ask(*user_, It(1, U(ownRead)))) EXPECT_EQ(r.requestType, 10);
}

TEST_F(KvaStatementLog, AMalformedBodyIsRefused) {
    const std::string cases[] = {
        It(1, "\1\2"),                    // a request number of two bytes
        It(3, U(1)),                      // a session id of four bytes
        It(6, ""),                        // an empty start time
        It(12, U(1)),                     // an item 542 has not
        std::string("\x01\x04\x01", 3),  // truncated
    };
    // All bodies go through the same client, so each case after the first also shows that a
    // refusal leaves the connection usable.
    for (const std::string& body : cases) {
        const Outcome o = user_->Call(kMonitor, 0, body);
        EXPECT_EQ(o.kind, Kind::Refused) << Hex(body);
        EXPECT_EQ(o.error, "Неверный формат параметров запроса") << Hex(body);
    }
}

TEST_F(KvaStatementLog, RecordsTellTheRequestItsChainAndItsStatement) {
    // A fresh client makes request 31 the first call of its session, hence number 1 below. The
    // suite's own user_ sent a 31 as well, but in another session, so it must not show up here.
    TreeClient c(*kva_, "user");
    const Outcome rows = c.Call(31, kOrders, It(10, ""));
    ASSERT_EQ(rows.kind, Kind::Data);
    const std::vector<Logged> seen = Ask(c, It(2, U(31)));
    ASSERT_FALSE(seen.empty());
    bool select = false;
    for (const Logged& r : seen) {
        EXPECT_EQ(r.contextType, 0);
        EXPECT_EQ(r.requestNo, 1);
        EXPECT_EQ(r.nodeId, kOrders);
        EXPECT_EQ(r.userId, kUserNode);
        EXPECT_EQ(r.uid, 0);
        EXPECT_GT(r.createTime, 40000);
        EXPECT_GE(r.startTime, r.createTime);
        EXPECT_TRUE(r.finished);
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_LE(r.executeTime, r.closeTime);
        // A chain starts with the request (type 7, id 31) and ends with the statement (type 3, id
        // its serial). A step of type 4 naming the node may stand between them, which makes three;
        // the table is checked just for those.
        ASSERT_GE(r.chain.size(), 2u);
        EXPECT_EQ(r.chain.front().type, 7);
        EXPECT_EQ(r.chain.front().id, 31);
        EXPECT_EQ(r.chain.back().type, 3);
        if (r.chain.size() == 3) {
            EXPECT_EQ(r.chain[1].type, 4);
            EXPECT_EQ(r.chain[1].node, kOrders);
            EXPECT_EQ(r.chain.back().table, kOrders);
            // The rows' statement: the table's rows table, as prepared.
            if (r.sql.find("SELECT") == 0 && r.sql.find("ORDER BY") != std::string::npos) {
                select = true;
                EXPECT_EQ(r.recordCount, static_cast<int64_t>(RecordIds(rows.data).size())) << r.sql;
            }
        }
    }
    EXPECT_TRUE(select) << "the rows' own statement is in the log";
    // The serials of the statements of one request rise from 1.
    EXPECT_EQ(seen.front().chain.back().id, 1);
    // The login's own statements: context 3, the session's ids.
    const std::vector<Logged> login = Ask(c, It(11, U(3)));
    ASSERT_FALSE(login.empty()) << "the login runs statements";
    for (const Logged& r : login) {
        EXPECT_EQ(r.sessionId, SessionOf(c));
        EXPECT_EQ(r.userId, kUserNode);
        EXPECT_TRUE(r.chain.size() == 1 && r.chain[0].type == 3);
    }
}

TEST_F(KvaStatementLog, ATracedLoadBringsItsStatementsAsServerLabels) {
    TreeClient c(*kva_, "user");
    // Item 47 is what asks for the trace. The same call without it, in the test above, is an
    // ordinary load.
    const Outcome rows = c.Call(31, kOrders, It(10, "") + It(47, ""));
    ASSERT_EQ(rows.kind, Kind::Data);
    ASSERT_EQ(c.progress.size(), 1u);
    std::vector<std::string> texts, contexts;
    std::optional<std::string> line;
    for (const auto& [tag, d] : ItemsOf(c.progress[0])) {
        if (tag == 10) line = kivnet::Utf8FromCompactText(d);
        // The text line of tag 10 is taken before this skip, so what follows handles the labels
        // alone. Each label must hold both a context (1) and a text (2).
        if (tag != 15) continue;
        const std::optional<std::string> context = Item(d, 1), text = Item(d, 2);
        ASSERT_TRUE(context && text);
        contexts.push_back(*context);
        texts.push_back(kivnet::Utf8FromCompactText(*text));
    }
    ASSERT_TRUE(line) << "the server-log line stays";
    EXPECT_EQ(line->rfind("SQL: ", 0), 0u);
    // The labels are the request's statements as 542 lists them, with the same contexts.
    const std::vector<Logged> seen = Ask(c, It(1, U(1)));
    ASSERT_EQ(texts.size(), seen.size());
    ASSERT_GT(texts.size(), 1u) << "the table and its rows";
    // Labels and records are paired by position, so the order of the statements is checked along
    // with their texts. The sizes were asserted equal above, which keeps texts[i] and contexts[i]
    // in range.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(texts[i], seen[i].sql);
        Logged label;
        ReadContext(contexts[i], label);
        EXPECT_EQ(label.requestNo, seen[i].requestNo);
        EXPECT_EQ(label.sessionId, seen[i].sessionId);
        EXPECT_EQ(label.chain.size(), seen[i].chain.size());
        EXPECT_EQ(label.chain.back().id, seen[i].chain.back().id);
    }
    // Other commands keep ignoring 47.
    c.progress.clear();
    ASSERT_EQ(c.Call(1, kOrders, It(47, "")).kind, Kind::Data);
    EXPECT_TRUE(c.progress.empty());
}

TEST_F(KvaStatementLog, NoBoundValueReachesAReply) {
    const std::string marker = "МЕТКА-пароль-31415";
    TreeClient c(*kva_, "user");
    // A new node's name is bound into its insert; a search by it binds it again.
    const std::string name = kivnet::CompactTextFromUtf8(marker);
    ASSERT_EQ(c.Call(2, 0, It(2, U(11)) + It(3, D(100)) + It(4, name)).kind, Kind::Data);
    ASSERT_NE(c.Call(37, 0, It(4, name)).kind, Kind::Refused);
    // Item 47 makes this load send progress, the second way by which statements reach a client.
    ASSERT_EQ(c.Call(31, kOrders, It(47, "")).kind, Kind::Data);
    const std::string wire = kivnet::CompactTextFromUtf8(marker);
    const Outcome all = admin_->Call(kMonitor, 0);
    ASSERT_EQ(all.kind, Kind::Data);
    bool searched = false;
    for (const Logged& r : Records(all)) {
        EXPECT_EQ(r.sql.find(marker), std::string::npos);
        // Remembers that the insert which bound the marker is really in the log. Without it, a
        // marker that is not found would prove nothing.
        searched = searched || (r.requestType == 2 && r.sessionId == SessionOf(c) && r.sql.find("INSERT") == 0);
    }
    EXPECT_TRUE(searched) << "the insert is listed";
    // The raw bytes are searched as well as the decoded SQL, which also covers the parts of a
    // record that are not looked at above, such as its error text. The marker must be in wire form
    // for that.
    EXPECT_EQ(all.data.find(wire), std::string::npos);
    ASSERT_FALSE(c.progress.empty());
    for (const std::string& state : c.progress) EXPECT_EQ(state.find(wire), std::string::npos);
}

// A kva of its own with a small ring, and one that keeps nothing.
TEST(KvaStatementRing, WrapsAtItsSizeWithNumbersStillRising) {
    KvaProcess::Settings s;
    s.arguments = {"--statement-log", "8"};
    KvaProcess kva(s);
    TreeClient admin(kva, "admin");
    // Together with the login, five requests must log more than eight statements, or the ring
    // would not yet have wrapped and the first number would still be 1.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(admin.Call(1, kOrders).kind, Kind::Data);
    const std::vector<int64_t> first = Numbers(Records(admin.Call(kMonitor, 0)));
    ASSERT_EQ(first.size(), 8u);
    EXPECT_GT(first.front(), 1) << "the oldest went";
    for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i], first[i - 1] + 1);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(admin.Call(1, kOrders).kind, Kind::Data);
    const std::vector<int64_t> second = Numbers(Records(admin.Call(kMonitor, 0)));
    ASSERT_EQ(second.size(), 8u);
    // The second five requests must fill the whole ring anew. If the first list were 10 to 17, the
    // second would have to start at 18 or later.
    EXPECT_GT(second.front(), first.back()) << "numbers are never given twice";
    EXPECT_EQ(kva.Stop(), 0);

    s.arguments = {"--statement-log", "0"};
    KvaProcess off(s);
    TreeClient other(off, "admin");
    ASSERT_EQ(other.Call(1, kOrders).kind, Kind::Data);
    // With a size of 0 the request is still accepted and its reply is empty, so a client need not
    // treat a switched-off log as an error.
    const Outcome none = other.Call(kMonitor, 0);
    EXPECT_NE(none.kind, Kind::Refused);
    EXPECT_TRUE(none.data.empty());
    EXPECT_EQ(off.Stop(), 0);
}

}  // namespace
}  // namespace kva::test
