// The client's metadata locks: what each call sends (command, node, body, marks), what it lists,
// how the holder report is read, and the take-again after a reconnect. A driver thread plays
// the server for the calls that wait.
#include "kivnet/connection/MetadataLocksQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::MetadataLocksQueue;
using kivnet::Request;

// A request as it was when the driver took it. The fields are copied because the request and its
// body need not outlive the answer.
struct Sent {
    uint32_t command = 0;
    double node = 0;
    std::string body;
    bool urgent = false;
    bool background = false;
    bool synchronous = false;
    uint32_t route = 0;
};

Sent Take(Request& r) {
    return {r.Command(), r.NodeId(),       std::string(reinterpret_cast<const char*>(r.Body()), r.BodySize()),
            r.Urgent(),  r.IsBackground(), r.IsSynchronous(),
            r.Route()};
}

// A view of the eight bytes of v, not a copy: v must be a named variable that outlives the view. A
// temporary would be gone at the end of the full expression, which is why the tests keep even a
// zero in a variable.
std::string_view Raw(const double& v) { return {reinterpret_cast<const char*>(&v), sizeof v}; }
// Bodies are compared byte by byte, so the order of the items counts as well as their content.
std::string Items(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}

// The server's answer to one waited-for request: result bytes, or an error message.
struct Answer {
    std::string result;
    // When set, the request fails with this text and result is not used.
    const char* error = nullptr;
};

class MetadataLocks : public RequestTest {
protected:
    // Runs call while a driver answers the one request it waits for; returns what was sent.
    Sent Serve(const std::function<void()>& call, const Answer& answer = {}) {
        Sent sent;
        // The call blocks until its request is answered, so the answer comes from a second thread.
        // That thread spins until a request is there: a call that sends nothing would leave the
        // join below waiting for good, so such calls are made directly and checked with Drain.
        std::thread driver([&] {
            Request* r = nullptr;
            while (!(r = FakeDriver::SendNext())) std::this_thread::yield();
            // Taken before the answer, which lets the waiting caller go on and perhaps free the
            // request.
            sent = Take(*r);
            if (answer.error) {
                FakeDriver::FailResult(*r, answer.error);
            } else {
                FakeDriver::Complete(*r, answer.result);
            }
        });
        call();
        driver.join();
        return sent;
    }
    // The requests posted without a waiter, in order, each answered at once.
    std::vector<Sent> Drain() {
        // Runs on the test's own thread, so it finds what has been posted by now. Answering each
        // request also leaves the queue empty for the next check.
        std::vector<Sent> all;
        while (Request* r = FakeDriver::SendNext()) {
            all.push_back(Take(*r));
            FakeDriver::Complete(*r, "");
        }
        return all;
    }
    // Uses up the caller's reference: the pointer passed in must not be used again until a new
    // error is stored in it.
    static std::string Message(kiv::IError* error) {
        if (!error) return "(no error)";
        std::string text = error->GetMessage();
        error->Release();
        return text;
    }
    MetadataLocksQueue locks;
};

TEST_F(MetadataLocks, AddLocksAPairOnceAndListsItOnlyWhenTaken) {
    kiv::IError* error = nullptr;
    const Sent whole = Serve([&] { locks.Add(10, 0, &error); });
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(whole.command, 70u);
    EXPECT_EQ(whole.node, 10);
    EXPECT_EQ(whole.body, "");
    EXPECT_TRUE(whole.urgent);
    EXPECT_TRUE(whole.synchronous);
    EXPECT_FALSE(whole.background);
    EXPECT_TRUE(locks.LockExists(10, 0));

    locks.Add(10, 0, &error);  // listed already: no request
    EXPECT_TRUE(Drain().empty());

    // Node and item together make the entry: the lock on the whole of node 10 does not stand for
    // item 5 of it, and a request goes out. The item's id travels as wire item 2, which a
    // whole-node lock leaves out.
    const double item = 5;
    EXPECT_EQ(Serve([&] { locks.Add(10, item, &error); }).body, Items({{2, Raw(item)}}));
    EXPECT_TRUE(locks.LockExists(10, 5));

    // A pair the server refuses must not be listed, or later calls would take it as held.
    Serve([&] { locks.Add(11, 0, &error); }, {"", "Узел занят"});
    EXPECT_EQ(Message(error), "Узел занят");
    EXPECT_FALSE(locks.LockExists(11, 0));
}

TEST_F(MetadataLocks, TryAddReadsTheHolderReport) {
    const double userId = 7, session = 123456, item = 3;
    const uint32_t client = 9;
    const double wrongSize = 0;
    struct Case {
        const char* name;
        std::string answer;
        // Each of the items 4, 5 and 6 in these answers means that the lock was not given, while a
        // name (7) alone does not. An old client (6) is reported with session -1.
        bool locked;
        double userId, sessionId;
        int32_t clientId;
        std::string userName;
        bool error;
    };
    // Longer than the 16-byte buffer: 15 characters fit before the closing zero.
    const std::string longName(40, 'n');
    const std::vector<Case> cases = {
        {"free", "", true, 0, 0, 0, "", false},
        {"refused, nothing more", Items({{4, ""}}), false, 0, 0, 0, "", false},
        {"held by a session",
         Items({{4, ""}, {5, Raw(userId)}, {7, kivnet::CompactTextFromUtf8("Иванов")}, {8, Raw(session)}}), false,
         userId, session, 0, "Иванов", false},
        {"held by an old client", Items({{6, std::string_view(reinterpret_cast<const char*>(&client), 4)}}), false, 0,
         -1, 9, "", false},
        {"a long name is cut", Items({{5, Raw(userId)}, {7, longName}}), false, userId, 0, 0, std::string(15, 'n'),
         false},
        {"a name alone does not refuse", Items({{7, "x"}}), true, 0, 0, 0, "x", false},
        {"a user id of the wrong size", Items({{5, std::string_view(reinterpret_cast<const char*>(&wrongSize), 4)}}),
         false, 0, 0, 0, "", true},
    };
    double node = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case: the first one ends up listed, and a second try for the same
        // pair would send no request and leave Serve waiting.
        ++node;
        // The name and the user id start with wrong values, so a field that the answer does not
        // hold must be cleared and not just left alone.
        char name[16] = "garbage";
        kiv::TFailLockNodeInfo info;
        info.userId = 99;
        info.userName = name;
        info.userNameSize = sizeof name;
        kiv::IError* error = nullptr;
        // Starts as the wrong result, so the check below cannot pass on the initial value.
        bool locked = !c.locked;
        const Sent sent = Serve([&] { locked = locks.TryAdd(node, item, &info, &error); }, {c.answer});
        // TryAdd sends the item's id twice, in 2 as Add does and again in 3.
        EXPECT_EQ(sent.body, Items({{2, Raw(item)}, {3, Raw(item)}}));
        EXPECT_TRUE(sent.urgent);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(locks.LockExists(node, item), c.locked);
        EXPECT_EQ(error != nullptr, c.error);
        if (error) error->Release();
        // After a malformed answer just the error and the missing lock are checked, not what the
        // info holds.
        if (c.error) continue;
        EXPECT_EQ(info.userId, c.userId);
        EXPECT_EQ(info.sessionId, c.sessionId);
        EXPECT_EQ(info.obsolete_clientId, c.clientId);
        EXPECT_EQ(std::string(name), c.userName);
    }
    // A whole-node lock still sends the item id in 3.
    kiv::TFailLockNodeInfo info;
    const double zero = 0;
    EXPECT_EQ(Serve([&] { locks.TryAdd(200, 0, &info, nullptr); }).body, Items({{3, Raw(zero)}}));
}

TEST_F(MetadataLocks, TryAddRefusesAnUnfitInfoAndSendsNothing) {
    char name[16];
    struct Case {
        const char* name;
        int32_t size;
        uint32_t nameSize;
        bool nil;
    };
    const int32_t fit = sizeof(kiv::TFailLockNodeInfo);
    // The size must match exactly, as one byte less and one byte more are both refused, and the
    // name buffer must hold at least 16. All four cases give the same message, which names the
    // node.
    for (const Case& c : std::vector<Case>{{"size too small", fit - 1, 16, false},
                                           {"size too big", fit + 1, 16, false},
                                           {"name buffer too short", fit, 15, false},
                                           {"no info", fit, 16, true}}) {
        SCOPED_TRACE(c.name);
        kiv::TFailLockNodeInfo info;
        info.size = c.size;
        info.userName = name;
        info.userNameSize = c.nameSize;
        kiv::IError* error = nullptr;
        EXPECT_FALSE(locks.TryAdd(42, 0, c.nil ? nullptr : &info, &error));
        EXPECT_EQ(Message(error), "Неверный размер параметра(FailLockNodeInfo) при попытке заблокировать узел 42");
        EXPECT_TRUE(Drain().empty());
    }
}

TEST_F(MetadataLocks, RemoveUnlistsAndUnlocksAndReLockAllTakesTheRestAgain) {
    kiv::TFailLockNodeInfo info;
    kiv::IError* error = nullptr;
    const double item = 4;
    Serve([&] { locks.Add(1, 0, &error); });
    Serve([&] { locks.Add(2, item, &error); });
    // Unlike Add, TryAdd lists a pair again when it is already there. The list is now (1,0),
    // (2,4), (1,0).
    EXPECT_TRUE(locks.TryAdd(1, 0, &info, &error)) << "listed already: a second entry, no request";
    EXPECT_TRUE(Drain().empty());

    // One Remove takes one entry, yet the unlock goes to the server even though a second entry for
    // the pair remains.
    const Sent unlock = Serve([&] { locks.Remove(1, 0, 0, &error); });
    EXPECT_EQ(unlock.command, 71u);
    EXPECT_EQ(unlock.node, 1);
    EXPECT_TRUE(unlock.urgent);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(locks.LockExists(1, 0)) << "the second entry stays";

    locks.Remove(3, 0, 0, &error);  // never listed
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(error, nullptr);

    // Posts its requests without waiting for the answers, so it can be called here without a
    // driver.
    locks.ReLockAll(kivnet::kAnyRoute);
    const std::vector<Sent> again = Drain();
    ASSERT_EQ(again.size(), 2u);
    // In list order: the unlock took the first entry of node 1, the second stands after node 2.
    EXPECT_EQ(again[0].node, 2);
    // In a repeated lock item 3 comes first and is empty, whereas TryAdd sends it last with the
    // item's id.
    EXPECT_EQ(again[0].body, Items({{3, ""}, {2, Raw(item)}}));
    EXPECT_EQ(again[1].node, 1);
    EXPECT_EQ(again[1].body, Items({{3, ""}}));
    for (const Sent& s : again) {
        EXPECT_EQ(s.command, 70u);
        EXPECT_FALSE(s.urgent);
        EXPECT_FALSE(s.background) << "its errors reach nobody";
    }

    // kUnlistOnly wins over kNoWait: the entry goes and no unlock is sent.
    locks.Remove(2, item, MetadataLocksQueue::kUnlistOnly | MetadataLocksQueue::kNoWait, &error);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(locks.LockExists(2, item));

    // With kNoWait alone the unlock is still sent, but as a background request that the caller
    // does not wait for.
    locks.Remove(1, 0, MetadataLocksQueue::kNoWait, &error);
    const std::vector<Sent> background = Drain();
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].command, 71u);
    EXPECT_TRUE(background[0].background);
    EXPECT_TRUE(background[0].synchronous);
    EXPECT_FALSE(locks.LockExists(1, 0));
}

// Two sessions' connections lock for their own logins: one's lock does not count for the other,
// and a reconnect takes again only the locks of its own connection, on that connection.
TEST_F(MetadataLocks, EachConnectionsLocksAreItsOwn) {
    const uint32_t first = kivnet::NewRequestRoute(), second = kivnet::NewRequestRoute();
    // Open as their connections' I/O threads would hold them.
    struct Open {
        uint32_t route;
        explicit Open(uint32_t r) : route(r) { EXPECT_TRUE(kivnet::OpenRoute(r)); }
        ~Open() { kivnet::CloseRoute(route); }
    } openFirst(first), openSecond(second);
    kiv::IError* error = nullptr;
    {
        // The scope decides whose lock this is. Serve runs the call on this thread, inside the
        // scope, and just the answer comes from the other one.
        const kivnet::RequestRouteScope scope(first);
        EXPECT_EQ(Serve([&] { locks.Add(5, 0, &error); }).route, first);
    }
    {
        const kivnet::RequestRouteScope scope(second);
        EXPECT_FALSE(locks.LockExists(5, 0));
        EXPECT_EQ(Serve([&] { locks.Add(5, 0, &error); }).route, second) << "asked of the server, not taken as held";
        Serve([&] { locks.Add(6, 0, &error); });
    }
    EXPECT_EQ(error, nullptr);
    // Called outside any scope: the argument picks the entries and the route they are sent on. Of
    // the three entries listed, nodes 5 and 6 of the second route must stay out.
    locks.ReLockAll(first);
    const std::vector<Sent> again = Drain();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].node, 5);
    EXPECT_EQ(again[0].route, first);
    {
        const kivnet::RequestRouteScope scope(first);
        // Both routes list the pair (5,0); this must take the first route's entry and leave the
        // other, as the last check shows.
        locks.Remove(5, 0, MetadataLocksQueue::kUnlistOnly, &error);
        EXPECT_FALSE(locks.LockExists(5, 0));
    }
    const kivnet::RequestRouteScope scope(second);
    EXPECT_TRUE(locks.LockExists(5, 0));
}

}  // namespace
}  // namespace kivtest
