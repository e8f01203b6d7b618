// kva's metadata locks seen by raw clients: two sessions compete for a node, a lock survives a
// reconnect of its session, and a session's locks go when the session ends.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "KvaSuite.h"
#include "RawClient.h"
#include "agent/Commands.h"

namespace kva::test {
namespace {

using kivnet::ServerUnit;

// The defaults describe a free lock: when no report comes, or the report has no item 4, refused
// stays false and ExpectTaken accepts the answer.
struct Holder {
    bool refused = false;
    double userId = 0;
    std::string name;
    double sessionId = 0;
};

// What a lock request came back with.
struct LockAnswer {
    ServerUnit::Kind kind = ServerUnit::End;  // Finished or Error
    std::string error;                        // UTF-8
    Holder holder;                            // from the holder report, when one came
};

// Walks the report item by item until the reader stops being ready. Unknown tags are still read
// with ReadItemData, so that the reader stands at the next tag afterwards.
Holder ReadHolder(const std::string& data) {
    adt::MemoryBuffer buffer;
    buffer.Assign(data.data(), static_cast<uint32_t>(data.size()));
    adt::TaggedBufferReader reader(buffer);
    Holder h;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        const std::string item = kivnet::ReadItemData(reader, reader.Size());
        if (t == 4) h.refused = true;
        // The size test keeps memcpy inside the item; an item of another length leaves the id at
        // 0.
        if (t == 5 && item.size() == 8) std::memcpy(&h.userId, item.data(), 8);
        if (t == 7) h.name = kivnet::Utf8FromCompactText(item);
        if (t == 8 && item.size() == 8) std::memcpy(&h.sessionId, item.data(), 8);
    }
    return h;
}

class KvaLocks : public KvaSuite {
protected:
    // One raw connection with its login done. With session and value at 0 the server gives a new
    // session; the pair from an earlier login brings that session back on a new connection.
    struct Client {
        RawClient raw;
        LoginResult login;
        // Number of the next request on this connection. Code that goes past Send to raw must take
        // its number from here too, so that numbers do not repeat.
        uint32_t next = 1;
        explicit Client(const std::string& user, double session = 0, uint32_t value = 0) : raw(kva_->Port()) {
            LoginOptions o;
            o.user = user;
            o.password = user == "user" ? kUserPassword : kAdminPassword;
            o.sessionId = session;
            o.loginValue = value;
            login = raw.Login(o);
            // gtest's fatal assertions cannot be used in a constructor, so a refused login is
            // recorded and the test body still runs.
            EXPECT_EQ(login.outcome, LoginResult::Accepted) << login.text;
        }
        // Sends one request and blocks until its final unit. Parts are read as holder reports on
        // the way, a later one replacing an earlier one, and the first unit of another kind ends
        // the loop and becomes the answer.
        LockAnswer Send(uint32_t command, double node, const std::string& body) {
            raw.Request(next++, command, body, false, node);
            LockAnswer a;
            for (ServerUnit u = raw.Next();; u = raw.Next()) {
                if (u.kind == ServerUnit::Part) {
                    a.holder = ReadHolder(u.data);
                    continue;
                }
                a.kind = u.kind;
                if (u.kind == ServerUnit::Error) a.error = kivnet::Utf8FromCompactText(u.texts.message);
                return a;
            }
        }
        // The lock as each of the client's calls sends it.
        LockAnswer Lock(double node, double item = 0) {
            // Item 2 is the 8 raw bytes of the item's id and is left out for the node itself.
            // Without item 3 a conflict comes back as an Error.
            return Send(command::kLock, node, item == 0 ? std::string() : Body({{2, RawOf(item)}}));
        }
        // A full 8-byte item 3 turns a conflict into a Finished answer with a holder report. For
        // the node itself it holds a zero id; for item 5 of node 100, items 2 and 3 both hold 5.0.
        LockAnswer TryLock(double node, double item = 0) {
            return Send(command::kLock, node,
                        item == 0 ? Body({{3, RawOf(item)}}) : Body({{2, RawOf(item)}, {3, RawOf(item)}}));
        }
        // Item 3 is present but empty here, which sets this apart from TryLock: a conflict is an
        // Error again, not a report.
        LockAnswer Retake(double node, double item = 0) {
            return Send(command::kLock, node, item == 0 ? Body({{3, ""}}) : Body({{3, ""}, {2, RawOf(item)}}));
        }
        LockAnswer Unlock(double node, double item = 0) {
            return Send(command::kUnlock, node, item == 0 ? std::string() : Body({{2, RawOf(item)}}));
        }
    };

    // Finished alone does not prove success, since a TryLock that met another holder finishes too;
    // the refused flag tells them apart. Unlock answers pass through here as well.
    static void ExpectTaken(const LockAnswer& a) {
        EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error;
        EXPECT_FALSE(a.holder.refused);
    }
    // The report's session item is how the client tells a lock held by another session.
    static void ExpectHeldBy(const LockAnswer& a, const Client& holder) {
        EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error;
        EXPECT_TRUE(a.holder.refused);
        EXPECT_EQ(a.holder.userId, holder.login.userId);
        EXPECT_EQ(a.holder.name, holder.login.loginName);
        EXPECT_EQ(a.holder.sessionId, holder.login.sessionId);
    }
    // The refusal names the holder's user, never his session.
    static void ExpectRefused(const LockAnswer& a, const Client& holder) {
        EXPECT_EQ(a.kind, ServerUnit::Error);
        EXPECT_EQ(a.error, "Узел заблокирован пользователем " + holder.login.loginName);
    }
};

// Sessions outlive their connections, so locks left here stay in the shared kva. The tests that
// leave locks behind therefore use nodes of their own: 100 here, then 102, 103 and 104.
TEST_F(KvaLocks, ASecondSessionLearnsWhoHoldsTheLockUntilItIsReleased) {
    Client first("admin"), second("user");
    ExpectTaken(first.TryLock(100));
    ExpectTaken(first.Lock(100));  // the holder takes it again
    ExpectHeldBy(second.TryLock(100), first);
    ExpectRefused(second.Lock(100), first);
    ExpectRefused(second.Unlock(100), first);
    ExpectHeldBy(second.TryLock(100), first);  // a refused unlock leaves the lock alone

    // Items inside a node are locked apart from the node and from each other.
    ExpectTaken(second.Lock(100, 5));
    ExpectTaken(first.Lock(100, 6));
    ExpectHeldBy(first.TryLock(100, 5), second);

    // Releases the node alone: the locks on items 5 and 6 are separate and are not touched by it.
    ExpectTaken(first.Unlock(100));
    ExpectTaken(second.TryLock(100));
    ExpectHeldBy(first.TryLock(100), second);
    ExpectTaken(first.Unlock(100, 404));  // nothing held: nothing to release
}

TEST_F(KvaLocks, ALockIsRetakenByItsSessionAfterAReconnect) {
    // Declared outside the block because they must outlive the first client, whose destruction
    // closes the connection.
    double session = 0;
    uint32_t value = 0;
    {
        Client first("admin");
        ExpectTaken(first.Lock(102));
        ExpectTaken(first.Lock(102, 7));
        session = first.login.sessionId;
        value = first.login.loginValue;
    }  // the connection breaks; the session stays
    Client back("admin", session, value);
    // Fatal, because with a new session the retakes below would say nothing about a reconnect.
    ASSERT_EQ(back.login.sessionId, session);
    ExpectTaken(back.Retake(102));
    ExpectTaken(back.Retake(102, 7));

    Client other("user");
    ExpectHeldBy(other.TryLock(102), back);
    ExpectHeldBy(other.TryLock(102, 7), back);
    Client sameUserNewSession("admin");
    ASSERT_NE(sameUserNewSession.login.sessionId, session);
    ExpectRefused(sameUserNewSession.Retake(102), back);  // the lock is the session's, not the user's
    ExpectHeldBy(sameUserNewSession.TryLock(102), back);
}

TEST_F(KvaLocks, ASessionsLocksGoWhenItEnds) {
    Client first("admin"), second("user");
    ExpectTaken(first.Lock(103));
    ExpectTaken(first.Lock(103, 2));
    ExpectHeldBy(second.TryLock(103), first);
    // The reply has to be read before the second client tries the node; otherwise its request
    // could overtake the release of the locks.
    first.raw.Request(first.next++, command::kEndSession, "");
    EXPECT_EQ(first.raw.Next().kind, ServerUnit::SessionEnded);
    ExpectTaken(second.TryLock(103));
    ExpectTaken(second.TryLock(103, 2));
}

TEST_F(KvaLocks, OnlyANodeTheUserMayChangeIsLocked) {
    Client user("user");
    struct Case {
        double node;
        const char* error;  // nullptr: taken
    };
    for (const Case& c :
         {Case{101, nullptr}, Case{41, nullptr}, Case{301, "Недостаточно прав для операции над узлом 301"},
          Case{5, "Недостаточно прав для операции над узлом 5"}, Case{201, "Узел 201 не найден"},
          Case{777777, "Узел 777777 не найден"}, Case{1.5, "Узел не найден"}}) {
        SCOPED_TRACE(c.node);
        // Both calls are made in the order written, before the loop body runs. On a node that may
        // be locked, TryLock thus meets the session's own lock and takes it again; on the others
        // both forms must give the same error.
        for (const LockAnswer& a : {user.Lock(c.node), user.TryLock(c.node)}) {
            if (!c.error) {
                EXPECT_EQ(a.kind, ServerUnit::Finished) << a.error;
            } else {
                EXPECT_EQ(a.kind, ServerUnit::Error);
                EXPECT_EQ(a.error, c.error);
            }
        }
    }
    // Frees the two nodes that were taken, since the session would keep them after this client is
    // gone.
    ExpectTaken(user.Unlock(101));
    ExpectTaken(user.Unlock(41));
}

TEST_F(KvaLocks, MalformedBodiesAreRefused) {
    Client client("admin");
    // RawOf gives 4 bytes for this type, while an item id takes the 8 bytes of a double.
    const uint32_t shortId = 5;
    // Three bytes match neither form of item 3 used by the client calls: empty or 8 bytes.
    const char shortReport[3] = {};
    struct Case {
        const char* name;
        uint32_t command;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"lock, item id of 4 bytes", command::kLock, Body({{2, RawOf(shortId)}})},
        {"lock, report item of 3 bytes", command::kLock, Body({{3, std::string_view(shortReport, 3)}})},
        {"unlock, item id of 4 bytes", command::kUnlock, Body({{2, RawOf(shortId)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Node 104 can be locked by this user, as the Lock below shows, so the body is what causes
        // the refusal.
        const LockAnswer a = client.Send(c.command, 104, c.body);
        EXPECT_EQ(a.kind, ServerUnit::Error);
        EXPECT_EQ(a.error, "Неверный формат параметров запроса");
    }
    ExpectTaken(client.Lock(104));  // nothing was locked by the refused requests
    Client other("user");
    ExpectHeldBy(other.TryLock(104), client);
}

}  // namespace
}  // namespace kva::test
