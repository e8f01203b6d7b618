// kva's agent sessions seen by raw clients: the database settings of a shared session (21), a
// personal session opened (24) and closed (25), kept across a reconnect of its login session,
// ended with the server transaction (51, 52), and unknown to every other login.
#include <gtest/gtest.h>

#include <cstring>

#include "KvaSuite.h"
#include "RawClient.h"
#include "agent/AgentSessions.h"
#include "agent/Commands.h"

namespace kva::test {
namespace {

using kivnet::ServerUnit;

// The outcome of one request: the kind of its closing unit and the items gathered from all parts
// before it. The error stays empty unless the kind is Error, and a repeated tag keeps its last
// value.
struct Answer {
    ServerUnit::Kind kind = ServerUnit::End;
    std::string error;
    std::map<uint8_t, int32_t> items;  // the 4-byte items of the part
};

class KvaAgentSessions : public KvaSuite {
protected:
    struct Client {
        RawClient raw;
        LoginResult login;
        // Request number, raised by each Send so that no two requests of this client share one.
        uint32_t next = 1;
        // The zero defaults log in afresh; passing the sessionId and loginValue of an earlier
        // login takes that login session up again. A refused login is recorded as a failure, but
        // the constructor still completes.
        explicit Client(double session = 0, uint32_t value = 0) : raw(kva_->Port()) {
            LoginOptions o;
            o.user = "user";
            o.password = kUserPassword;
            o.sessionId = session;
            o.loginValue = value;
            login = raw.Login(o);
            EXPECT_EQ(login.outcome, LoginResult::Accepted) << login.text;
        }
        // Sends a request with an empty body and waits for its whole answer. The agent session
        // travels in the header, next to the node.
        Answer Send(uint32_t command, double node, uint32_t agentSession = 0) {
            const kivnet::RequestHeader header{next++, command, node, agentSession};
            raw.Send([&](adt::TaggedWriter& w) { kivnet::WriteRequest(w, header, "", false); });
            Answer a;
            // Parts are consumed up to the first unit of another kind, so the next Send starts
            // reading at its own answer.
            for (ServerUnit u = raw.Next();; u = raw.Next()) {
                if (u.kind == ServerUnit::Part) {
                    adt::MemoryBuffer buffer;
                    buffer.Assign(u.data.data(), static_cast<uint32_t>(u.data.size()));
                    adt::TaggedBufferReader reader(buffer);
                    // Ready is tested after NextTag, so the loop ends once no further tag could be
                    // read. Every item is read as 4 bytes, which limits Send to commands whose
                    // answers hold only such items.
                    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
                        int32_t v = 0;
                        reader.ReadFixed(&v, 4);
                        a.items[t] = v;
                    }
                    continue;
                }
                a.kind = u.kind;
                if (u.kind == ServerUnit::Error) a.error = kivnet::Utf8FromCompactText(u.texts.message);
                return a;
            }
        }
        // Item 1 of the answer carries the new session's number. If it is missing, at() throws and
        // the test fails there, before a made-up number can reach later steps.
        int32_t OpenPersonal(double database) {
            const Answer a = Send(command::kCreatePersonalSession, database);
            EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error;
            EXPECT_GT(a.items.at(1), 0);
            return a.items.at(1);
        }
        // The session to close is named by the header alone. The cast turns -1 into 0xFFFFFFFF.
        Answer ClosePersonal(int32_t number) {
            return Send(command::kClosePersonalSession, 0, static_cast<uint32_t>(number));
        }
    };
    static void ExpectClosed(const Answer& a) { EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error; }
    // The message shows the number as signed, so a close sent with 0xFFFFFFFF is expected to name
    // -1.
    static void ExpectUnknown(const Answer& a, int32_t number) {
        EXPECT_EQ(a.kind, ServerUnit::Error);
        EXPECT_EQ(a.error, "Сеанс агента " + std::to_string(number) + " не найден");
    }
};

TEST_F(KvaAgentSessions, TheSharedSessionGetsTheDatabaseSettings) {
    Client client;
    const Answer a = client.Send(command::kDatabaseProperties, 7);
    EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error;
    // Comparing the whole map also fails on an unexpected extra item.
    EXPECT_EQ(a.items, (std::map<uint8_t, int32_t>{{1, -1}, {3, 0}, {4, 0}}));
}

TEST_F(KvaAgentSessions, APersonalSessionIsClosedOnceAndOnlyByItsLogin) {
    Client owner, other;
    const int32_t first = owner.OpenPersonal(7);
    const int32_t second = owner.OpenPersonal(7);
    EXPECT_NE(first, second);
    // The refused close must leave the session open: the owner's echo and its own close further
    // down still have to succeed.
    ExpectUnknown(other.ClosePersonal(first), first);  // the same user, another login session
    // A request in the personal session is served for its login and refused for any other.
    EXPECT_EQ(owner.Send(command::kEcho, 0, static_cast<uint32_t>(first)).kind, ServerUnit::Finished);
    ExpectUnknown(other.Send(command::kEcho, 0, static_cast<uint32_t>(first)), first);
    ExpectUnknown(owner.Send(command::kEcho, 0, 12345), 12345);
    EXPECT_EQ(other.Send(command::kEcho, 0, 0xFFFFFFFF).kind, ServerUnit::Finished) << "-1: no agent session";
    ExpectClosed(owner.ClosePersonal(first));
    ExpectUnknown(owner.ClosePersonal(first), first);
    // The value that means "no agent session" for an echo is no session that can be closed.
    ExpectUnknown(owner.ClosePersonal(-1), -1);
    ExpectClosed(owner.ClosePersonal(second));
    ExpectUnknown(owner.Send(command::kEcho, 0, static_cast<uint32_t>(second)), second);
}

TEST_F(KvaAgentSessions, APersonalSessionOutlivesAReconnectButNotItsTransaction) {
    // Kept outside the block because the first client must be destroyed to drop its connection,
    // while its login values are needed to come back.
    double session = 0;
    uint32_t value = 0;
    int32_t kept = 0;
    {
        Client first;
        kept = first.OpenPersonal(7);
        session = first.login.sessionId;
        value = first.login.loginValue;
    }  // the connection breaks; the login session stays
    Client back(session, value);
    // Fatal, because under a new login session the close below would be refused for a reason this
    // test is not about.
    ASSERT_EQ(back.login.sessionId, session);
    ExpectClosed(back.ClosePersonal(kept));

    for (const uint32_t end : {command::kCommitTransaction, command::kRollbackTransaction}) {
        SCOPED_TRACE(end);
        // Each round needs a fresh session, since the transaction end of the round before has
        // ended the last one. The ending request itself names no agent session, yet the personal
        // one is gone afterwards.
        const int32_t number = back.OpenPersonal(7);
        EXPECT_EQ(back.Send(end, 1001, 0xFFFFFFFF).kind, ServerUnit::Finished);
        ExpectUnknown(back.ClosePersonal(number), number);
    }
}

TEST(AgentSessions, TheEndOfALoginSessionEndsItsPersonalSessionsOnly) {
    AgentSessions sessions;
    // The first argument is the owning login session: a and c belong to 1, b to 2. EndAll(1)
    // therefore leaves a count of 1.
    const int32_t a = sessions.Open(1, 7), b = sessions.Open(2, 7), c = sessions.Open(1, 8);
    sessions.EndAll(1);
    EXPECT_EQ(sessions.Count(), 1u);
    EXPECT_FALSE(sessions.Close(a, 1));
    EXPECT_FALSE(sessions.Close(c, 1));
    // A close by the wrong login fails without removing b, which is why the same close by login
    // session 2 succeeds next.
    EXPECT_FALSE(sessions.Close(b, 1));
    EXPECT_TRUE(sessions.Close(b, 2));
}

}  // namespace
}  // namespace kva::test
