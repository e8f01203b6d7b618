// The links lookup against a scripted server: the bodies each question sends (zero ids left out,
// kind 0 as tag 1), the answers read pair by pair, and what a failure, an empty reply or a
// damaged reply gives the host.
#include "kivnet/datasources/direct/LinksLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ScriptedServer.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kivtest::LeBytes;
using kivtest::ScriptedServer;
using kivtest::SentRequest;
using kivtest::TagBytes;

// Ids travel as 8-byte doubles, kinds as 4-byte ints; a body with the wrong width would fail the
// byte comparison.
std::string D(double v) { return LeBytes(v); }
std::string I(int32_t v) { return LeBytes(v); }

// The table under tag 6 has to come before its row under tag 7, as the reader builds a link from
// the two in that order.
std::string Answers(const std::vector<std::pair<double, double>>& pairs) {
    std::string out;
    for (const auto& [table, row] : pairs) out += TagBytes(6, D(table)) + TagBytes(7, D(row));
    return out;
}

class LinksLookupScripted : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        server.Start();
    }
    // The lookup is a plain pointer made with the fixture, so it has to be released here; nothing
    // else does it.
    void TearDown() override {
        server.Stop();
        lookup->Release();
        RequestTest::TearDown();
    }
    SentRequest Last() {
        const auto sent = server.Sent();
        EXPECT_FALSE(sent.empty());
        // back() on an empty vector is undefined, so a request that never arrived gives an empty
        // one, and the test goes on to fail in its comparisons.
        return sent.empty() ? SentRequest{} : sent.back();
    }

    ScriptedServer server;
    // Route 0 stands for no connection made by this fixture, and the requests then carry the
    // session id 0xFFFFFFFF checked below.
    LinksLookup* lookup = new LinksLookup(0);
};

TEST_F(LinksLookupScripted, BodiesLeaveZeroIdsOutAndSendKindZeroAsTagOne) {
    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t command;
        double nodeId;
        std::string body;
    };
    server.Answer(45, {""});
    server.Answer(46, {""});
    server.Answer(48, {""});
    kiv::ILinksLookupResult* result = nullptr;
    double t = 0, r = 0;
    // The tags depend on the question: the table goes under 2 and the row under 3, but
    // GetFirstLink sends them under 4 and 5. FindLinksOf with row 0 has no tag 3 at all, and
    // HasLink with kind 2 sends tag 8 in place of tag 1.
    const Case cases[] = {
        {"FindLinks", [&] { lookup->FindLinks(101, 7, &result, nullptr); }, 45, 101,
         TagBytes(1, I(0)) + TagBytes(2, D(101)) + TagBytes(3, D(7))},
        {"FindLinksOf", [&] { lookup->FindLinksOf(101, 0, 3, &result, nullptr); }, 45, 101,
         TagBytes(1, I(0)) + TagBytes(2, D(101)) + TagBytes(4, D(3))},
        {"GetFirstLink", [&] { lookup->GetFirstLink(301, 5, t, r, nullptr); }, 46, 301,
         TagBytes(1, I(0)) + TagBytes(4, D(301)) + TagBytes(5, D(5))},
        {"HasLink kind 2", [&] { lookup->HasLink(101, 7, 0, 2, nullptr); }, 48, 101,
         TagBytes(2, D(101)) + TagBytes(3, D(7)) + TagBytes(8, I(2))},
        {"HasLink kind 0", [&] { lookup->HasLink(0, 7, 4, 0, nullptr); }, 48, 0,
         TagBytes(1, I(0)) + TagBytes(3, D(7)) + TagBytes(4, D(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Only the two Find calls hand out a result. Clearing the pointer afterwards keeps the
        // next case from releasing the same one again.
        if (result) result->Release();
        result = nullptr;
        const SentRequest sent = Last();
        EXPECT_EQ(sent.command, c.command);
        // The request is addressed to the table's id, so HasLink on table 0 goes to node 0, while
        // its body leaves the table out.
        EXPECT_EQ(sent.nodeId, c.nodeId);
        EXPECT_EQ(sent.sessionId, 0xFFFFFFFFu);
        EXPECT_EQ(sent.body, c.body);
    }
}

TEST_F(LinksLookupScripted, AnswersAreReadPairByPair) {
    // One reply in two pieces: the reader has to go on from {107, 2} in the first to {500, 9} in
    // the second without ending between them.
    server.Answer(45, {Answers({{107, 1}, {107, 2}}), Answers({{500, 9}})});
    kiv::ILinksLookupResult* result = nullptr;
    kiv::IError* error = nullptr;
    lookup->FindLinks(101, 1, &result, &error);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(error, nullptr);
    std::vector<std::pair<double, double>> got;
    while (result->Next()) {
        double t = 0, r = 0;
        result->GetTableId(t);
        result->GetRowId(r);
        got.emplace_back(t, r);
    }
    EXPECT_EQ(got, (std::vector<std::pair<double, double>>{{107, 1}, {107, 2}, {500, 9}}));
    EXPECT_FALSE(result->Next());
    result->Release();

    server.Answer(46, {Answers({{107, 4}, {107, 5}})});
    // Both start at 1, so neither expected value can be left over from before the call.
    double t = 1, r = 1;
    lookup->GetFirstLink(101, 2, t, r, &error);
    EXPECT_EQ(t, 107);
    // The reply holds two pairs, and only the first counts: row 4, not 5.
    EXPECT_EQ(r, 4);
    EXPECT_EQ(error, nullptr);
}

TEST_F(LinksLookupScripted, AnEmptyReplyIsNoLinkAndNoError) {
    server.Answer(48, {""});
    server.Answer(46, {""});
    kiv::IError* error = nullptr;
    EXPECT_FALSE(lookup->HasLink(101, 1, 0, 1, &error));
    EXPECT_EQ(error, nullptr);
    // The 5s must be overwritten: with no link the out values become 0, which is how a caller sees
    // it, as no error is set.
    double t = 5, r = 5;
    lookup->GetFirstLink(101, 1, t, r, &error);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(error, nullptr);
    server.Answer(48, {Answers({{107, 1}})});
    // A single pair in the reply is enough for true; which table and row it names doesn't matter
    // to HasLink.
    EXPECT_TRUE(lookup->HasLink(101, 1, 0, 1, &error));
}

TEST_F(LinksLookupScripted, AFailedQuestionHandsOutNothingButItsError) {
    server.Fail(45, "Узел 101 не найден");
    server.Fail(46, "Узел 101 не найден");
    server.Fail(48, "Узел 101 не найден");
    // A pointer that isn't nil and is never followed, to show that a failed call sets the result
    // to nil itself.
    kiv::ILinksLookupResult* result = reinterpret_cast<kiv::ILinksLookupResult*>(1);
    kiv::IError* error = nullptr;
    lookup->FindLinksOf(101, 1, 2, &result, &error);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Узел 101 не найден");
    error->Release();
    // Every failed call hands out an error of its own that the caller has to release. The pointer
    // is cleared so that the next check can't pass on the old one.
    error = nullptr;
    double t = 5, r = 5;
    lookup->GetFirstLink(101, 1, t, r, &error);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 0);
    ASSERT_NE(error, nullptr);
    error->Release();
    error = nullptr;
    EXPECT_FALSE(lookup->HasLink(101, 1, 0, 0, &error));
    ASSERT_NE(error, nullptr);
    error->Release();
    // Without an out error the failure only answers.
    EXPECT_FALSE(lookup->HasLink(101, 1, 0, 0, nullptr));
}

TEST_F(LinksLookupScripted, ADamagedReplyEndsTheAnswers) {
    struct Case {
        const char* name;
        std::string reply;
    };
    // Only the last reply holds a complete pair, {107, 1}, before its damage, so one answer is the
    // most that can come.
    const Case cases[] = {
        {"a row without its table", TagBytes(7, D(1))},
        {"a short table id", TagBytes(6, I(1)) + TagBytes(7, D(1))},
        {"a table without its row", Answers({{107, 1}}) + TagBytes(6, D(107))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Answer(45, {c.reply});
        kiv::ILinksLookupResult* result = nullptr;
        lookup->FindLinks(101, 1, &result, nullptr);
        // Damage doesn't show when the question is asked: the result is handed out as usual, and
        // the reading stops in Next.
        ASSERT_NE(result, nullptr);
        int answers = 0;
        while (result->Next()) ++answers;
        EXPECT_LE(answers, 1);
        EXPECT_FALSE(result->Next());
        result->Release();
    }
    // Next has no error to hand out, so the log is the one place where a damaged reply differs
    // from one that simply ended.
    EXPECT_NE(log->All().find("LinksLookupResult::Next"), std::string::npos);
}

}  // namespace
}  // namespace kivnet
