// The agent-session list: which lookups send which request (21 once per shared item, 24 for a
// personal one, 25 once per number on close), how the reply is read, and what a failure leaves.
// A driver thread plays the server for the calls that wait.
#include "kivnet/session/AgentSessionList.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "../LiveConnection.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::AgentSessionItem;
using kivnet::AgentSessionList;
using kivnet::Collation;
using kivnet::Request;

struct Sent {
    uint32_t command = 0;
    double node = 0;
    uint32_t session = 0;
    uint32_t bodySize = 0;
};

template <class T>
std::string_view Raw(const T& v) {
    return {reinterpret_cast<const char*>(&v), sizeof v};
}

class AgentSessionListTest : public RequestTest {
protected:
    // Runs call while a driver answers each of the count requests it waits for, in turn, with
    // the replies (an empty reply with error fails it); returns what was sent.
    std::vector<Sent> Serve(const std::function<void()>& call, std::vector<std::string> replies,
                            const char* error = nullptr) {
        std::vector<Sent> sent;
        std::thread driver([&] {
            for (const std::string& reply : replies) {
                Request* r = nullptr;
                while (!(r = FakeDriver::SendNext())) std::this_thread::yield();
                sent.push_back({r->Command(), r->NodeId(), r->SessionId(), r->BodySize()});
                if (error) {
                    FakeDriver::FailResult(*r, error);
                } else {
                    FakeDriver::Complete(*r, reply);
                }
            }
        });
        call();
        driver.join();
        return sent;
    }
    static std::string Reply(int32_t number, int32_t nulls, int32_t collation) {
        return kivnet::EncodeItems({{1, Raw(number)}, {3, Raw(nulls)}, {9, "skipped"}, {4, Raw(collation)}});
    }
    AgentSessionList list;
};

TEST_F(AgentSessionListTest, ASharedSessionAsksItsDatabaseOnce) {
    AgentSessionItem& item = list.GetAgentSession(101, 7, 0);
    EXPECT_EQ(FakeDriver::SendNext(), nullptr) << "a shared lookup sends nothing";
    EXPECT_EQ(item.sessionId, AgentSessionItem::kShared);
    EXPECT_EQ(&list.GetAgentSession(0, 7, 0), &item);
    EXPECT_EQ(item.nullSortType, 2) << "not asked yet: the default";

    kivnet::SortSettings settings{};
    const auto sent = Serve([&] { settings = list.NullSortType(item); }, {Reply(55, 0, 1)});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 21u);
    EXPECT_EQ(sent[0].node, 7);
    EXPECT_EQ(sent[0].bodySize, 0u);
    EXPECT_EQ(settings.nullSortType, 0);
    EXPECT_EQ(settings.compare, Collation::WordSort);
    EXPECT_EQ(item.sessionId, AgentSessionItem::kShared) << "21's number is not taken";
    list.NullSortType(item);
    EXPECT_EQ(FakeDriver::SendNext(), nullptr) << "asked once";
    EXPECT_FALSE(list.hasPersonalSessions());
}

TEST_F(AgentSessionListTest, APersonalSessionIsOpenedAndClosedOncePerNumber) {
    AgentSessionItem* first = nullptr;
    auto sent = Serve([&] { first = &list.GetAgentSession(0, 7, 3); }, {Reply(17, 1, 0)});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 24u);
    EXPECT_EQ(sent[0].node, 7);
    EXPECT_EQ(first->sessionId, 17);
    EXPECT_EQ(first->nullSortType, 1);
    EXPECT_EQ(first->compare, Collation::Plain);
    EXPECT_TRUE(first->asked);
    EXPECT_TRUE(list.hasPersonalSessions());
    // Another database of the same transaction, which the server gave the same number.
    Serve([&] { list.GetAgentSession(0, 8, 3); }, {Reply(17, 1, 0)});
    Serve([&] { list.GetAgentSession(0, 8, 4); }, {Reply(18, 1, 0)});
    EXPECT_EQ(list.Count(), 3u);

    sent = Serve([&] { list.CloseSession(3); }, {""});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 25u);
    EXPECT_EQ(sent[0].session, 17u);
    EXPECT_EQ(FakeDriver::SendNext(), nullptr) << "one close per number";
    EXPECT_EQ(list.Count(), 1u);
    list.CloseSession(0);
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(AgentSessionListTest, AFailedOpeningIsLoggedAndNotTriedAgain) {
    AgentSessionItem* item = nullptr;
    Serve([&] { item = &list.GetAgentSession(101, 7, 3); }, {""}, "нет базы");
    EXPECT_EQ(item->sessionId, AgentSessionItem::kNotOpened);
    const std::string all = log->All();
    EXPECT_NE(all.find("нет базы"), std::string::npos) << all;
    EXPECT_NE(all.find(" AgentSessionList::GetAgentSession table_id = 101 database = 7"), std::string::npos) << all;
    EXPECT_NE(all.find(" personal_session "), std::string::npos) << all;
    EXPECT_EQ(&list.GetAgentSession(101, 7, 3), item);
    EXPECT_EQ(FakeDriver::SendNext(), nullptr);

    // No database at all: an unopened item, without a request.
    EXPECT_EQ(list.GetAgentSession(0, 0, 3).sessionId, AgentSessionItem::kNotOpened);
    EXPECT_EQ(FakeDriver::SendNext(), nullptr);
}

// Against kva: the list's requests on a logged-in connection, and a request in the personal
// session, served while the session is open and refused once it is closed.
class AgentSessionsAtKva : public LiveConnectionTest {
protected:
    // An echo in the agent session; its reply, or the error's message.
    static std::string EchoIn(int32_t session, const std::string& text) {
        PlainRequest r(60001);
        r.SetSynchronous(true);
        r.SetSessionId(static_cast<uint32_t>(session));
        r.SetBody(text.data(), static_cast<uint32_t>(text.size()));
        kiv::IError* error = nullptr;
        if (!r.Execute(&error, true)) {
            std::string message = error ? error->GetMessage() : "";
            if (error) error->Release();
            return "error: " + message;
        }
        adt::MemoryBuffer reply;
        r.CopyResult(reply);
        return std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size());
    }

    kva::test::KvaProcess kva_;
};

TEST_F(AgentSessionsAtKva, APersonalSessionServesItsRequestsUntilItIsClosed) {
    Connect(kva_.Port());

    AgentSessionList list;
    AgentSessionItem& shared = list.GetAgentSession(0, 7, 0);
    EXPECT_EQ(shared.sessionId, AgentSessionItem::kShared);
    const kivnet::SortSettings settings = list.NullSortType(shared);
    EXPECT_TRUE(shared.asked);
    EXPECT_EQ(settings.nullSortType, 0) << log->All();
    EXPECT_EQ(settings.compare, Collation::Plain);

    AgentSessionItem& personal = list.GetAgentSession(0, 7, 1);
    ASSERT_GT(personal.sessionId, 0) << log->All();
    const int32_t number = personal.sessionId;
    EXPECT_EQ(EchoIn(number, "в личном сеансе"), "в личном сеансе");
    EXPECT_EQ(EchoIn(AgentSessionItem::kShared, "в общем"), "в общем");
    list.CloseSession(1);
    EXPECT_FALSE(list.hasPersonalSessions());
    EXPECT_EQ(EchoIn(number, "после закрытия"), "error: Сеанс агента " + std::to_string(number) + " не найден");
}

TEST(AgentSessionReply, AnItemOfAWrongSizeIsAnError) {
    const int16_t shortValue = 1;
    adt::MemoryBuffer reply;
    const std::string bytes = kivnet::EncodeItems({{3, Raw(shortValue)}});
    reply.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    AgentSessionItem item;
    EXPECT_THROW(kivnet::ReadDatabaseProperties(reply, item, true), std::exception);
}

}  // namespace
}  // namespace kivtest
