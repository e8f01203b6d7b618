// The session's node-content storage: offline answers, and the node-content cache through the
// whole request road against kva (stamps in the extra block, configuration writes by the server's
// version, rights).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "../../agent/RawClient.h"
#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/session/Session.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

namespace fs = std::filesystem;
using kivnet::Session;

// Checks node contents as a caller of INodesStorage sees them, and tells the cache's layers apart
// by what it empties between reads. The fixture starts kva, gives the disk cache a fresh folder
// and holds one session with its storage. Tests write through the storage, clear the memory copies
// or let another login act, and then read again. Received traffic and the send queue's counter
// show whether a read was answered locally. A test that wants a second fixture session must
// release the first and null its pointer.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The error's message and extra text, "" for none; releases it.
std::pair<std::string, std::string> Taken(kiv::IError*& error) {
    // The texts are copied before the release, and the pointer is nulled so that the same variable
    // can go into the next call.
    if (!error) return {};
    std::pair<std::string, std::string> texts{error->GetMessage(), error->GetExtraText()};
    error->Release();
    error = nullptr;
    return texts;
}

class SessionNodesTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // mkdtemp writes the final name into this buffer, so it has to be a writable array.
        char pattern[] = "/tmp/kiv-sessionnodes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A fresh folder for each test keeps disk copies of earlier runs from answering a read,
        // and leaves the cache of the person running the tests alone.
        setenv("XDG_CACHE_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        // The storage holds a reference to the session, so it goes first. The session is null when
        // a test has already closed it, and the folder is removed last, once nothing of the
        // fixture uses it.
        storage_.Reset();
        if (session_) {
            session_->Close();
            session_->Release();
        }
        // This switch is not part of the session object, so it is turned on again for the tests
        // that follow in the same process.
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
        fs::remove_all(root_);
    }

    // Overwrites session_ without releasing what it held. The storage arrives with a reference of
    // its own, which Attach takes over without adding another.
    kiv::INodesStorage& Make(int32_t type) {
        kiv::TSessionParams params;
        params.sessionType = static_cast<kiv::TSessionType>(type);
        session_ = new Session(params, kivtest::RoadTimings());
        kiv::INodesStorage* storage = nullptr;
        session_->GetNodesStorage(&storage);
        storage_ = kiv::ComPtr<kiv::INodesStorage>::Attach(storage);
        return *storage_;
    }

    // An online session logged in as user, with its storage.
    kiv::INodesStorage& Online(const std::string& user, const std::string& password) {
        kiv::INodesStorage& storage = Make(kiv::SessionType_Net);
        kiv::IConnection* connection = nullptr;
        session_->GetConnection(&connection);
        // EXPECT rather than ASSERT, because the fatal form can only return from a void function.
        EXPECT_TRUE(kivtest::OpenAs(*connection, kva_.Port(), user, password)) << log->All();
        connection->Release();
        return storage;
    }

    // Waits (bounded) until nothing is left to send or to be answered.
    static bool QueuesDrain() {
        for (int i = 0; i < 2000; ++i) {
            {
                // Both queues are checked under one hold of the lock, so a request moving from one
                // to the other is not missed. The inner block drops the lock before the sleep;
                // 2000 rounds of 5 ms bound the wait at about ten seconds.
                adt::MutexLock lock(kivnet::QueueLock(), "test");
                if (!kivnet::SendQueue() && !kivnet::AwaitingQueue()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The stamp goes by reference: the caller gets back the one that belongs to the bytes
    // returned, ready to be passed to a write.
    std::string Read(kiv::INodesStorage& storage, double node, int64_t& stamp) {
        std::vector<uint8_t> bytes;
        kiv::IError* error = nullptr;
        uint32_t checksum = 0;
        EXPECT_TRUE(storage.GetContent(node, stamp, bytes, &error, checksum)) << Taken(error).first;
        return Text(bytes);
    }

    // The content cache of the session's login.
    kivnet::NodeContentCache& Cache() const { return kivnet::ContentCacheOf(session_->Route()); }
    // A counter of additions, not the queue's length: an unchanged value proves that nothing was
    // queued in between, even if the queue has emptied.
    static uint32_t Posted() {
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        return kivnet::SendQueue().Added();
    }

    kva::test::KvaProcess kva_;
    std::string root_;
    Session* session_ = nullptr;
    kiv::ComPtr<kiv::INodesStorage> storage_;
};

TEST_F(SessionNodesTest, AnOfflineStorageAsksNoServerAndSharesTheSessionsCount) {
    kiv::INodesStorage& storage = Make(Session::kOffline);
    EXPECT_EQ(session_->AddRef(), 3u) << "the caller's, the storage's and this one";
    session_->Release();

    // One row per operation: the exact name expected as the error's extra text, and whether the
    // call empties the output. Of these four only GetContent does.
    struct Case {
        const char* operation;
        std::function<bool(kiv::IError**, std::vector<uint8_t>&)> call;
        bool bytesCleared;
    };
    int64_t stamp = 0;
    uint32_t checksum = 0;
    kiv::IAsyncContent* async = nullptr;
    const Case cases[] = {
        {"Session::GetContent 2",
         [&](kiv::IError** e, std::vector<uint8_t>& b) { return storage.GetContent(5, stamp, b, e, checksum); }, true},
        {"Session::GetTranslatedContent",
         [&](kiv::IError** e, std::vector<uint8_t>& b) { return storage.GetTranslatedContent(5, b, e); }, false},
        {"Session::SetContent",
         [&](kiv::IError** e, std::vector<uint8_t>&) { return storage.SetContent(5, stamp, "x", 1, e); }, false},
        {"Session::GetAsyncContent",
         [&](kiv::IError** e, std::vector<uint8_t>&) { return storage.GetAsyncContent(5, 0, &async, e); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Filled beforehand, so that an emptied output can be told from an untouched one.
        std::vector<uint8_t> bytes = {'o', 'l', 'd'};
        kiv::IError* error = nullptr;
        EXPECT_FALSE(c.call(&error, bytes));
        EXPECT_EQ(Taken(error),
                  std::make_pair(std::string("Соединение с сервером не активно"), std::string(c.operation)));
        EXPECT_EQ(bytes.empty(), c.bytesCleared);
    }
    EXPECT_EQ(async, nullptr);
    std::vector<uint8_t> config = {'o', 'l', 'd'};
    storage.GetConfigContent(31, config);
    EXPECT_TRUE(config.empty());
    EXPECT_EQ(storage.GetContentChangeNo(5), 0);
    uint32_t size = 7;
    EXPECT_EQ(storage.GetPrefetchParams(5, false, size, checksum), 0);
    std::string dump = "unchanged";
    storage.DumpCache(dump);
    EXPECT_EQ(dump, "unchanged");
}

TEST_F(SessionNodesTest, AWriteNeedsTheLatestStampAndARefusedOneLeavesTheNodeToBeReadAgain) {
    kiv::INodesStorage& storage = Online("admin", kva::test::kAdminPassword);
    int64_t stamp = 0;
    EXPECT_EQ(Read(storage, 5, stamp), "common settings");
    const int64_t read = stamp;
    EXPECT_GT(read, 0);

    kiv::IError* error = nullptr;
    // Goes in as the stamp last read and comes back as the server's new one, so the test works on
    // a copy and keeps the old value in read.
    int64_t writeStamp = read;
    ASSERT_TRUE(storage.SetContent(5, writeStamp, "new settings", 12, &error)) << Taken(error).first;
    EXPECT_GT(writeStamp, read) << "the server's new stamp comes back";
    EXPECT_EQ(Read(storage, 5, stamp), "new settings");
    EXPECT_EQ(stamp, writeStamp);

    // The test's own write above has moved the node on, so the first stamp is now as outdated as
    // it would be after a foreign write.
    int64_t stale = read;  // another writer came in between
    EXPECT_FALSE(storage.SetContent(5, stale, "lost update", 11, &error));
    EXPECT_EQ(Taken(error).first, "Содержимое узла изменено другим пользователем");
    EXPECT_EQ(Read(storage, 5, stamp), "new settings");
    EXPECT_EQ(stamp, writeStamp);
}

TEST_F(SessionNodesTest, ADiskCopyIsConfirmedWithoutItsBytesAndAnotherSessionsWriteIsSeen) {
    kiv::INodesStorage& storage = Online("admin", kva::test::kAdminPassword);
    const std::string big(2000, 'c');
    int64_t stamp = 0;
    Read(storage, 102, stamp);
    kiv::IError* error = nullptr;
    ASSERT_TRUE(storage.SetContent(102, stamp, big.data(), static_cast<uint32_t>(big.size()), &error))
        << Taken(error).first;
    // Without this the read could be served from memory and would not bring the full answer that
    // leaves the disk copy.
    Cache().Clear();
    EXPECT_EQ(Read(storage, 102, stamp), big) << "a full answer, and a copy on disk";

    Cache().Clear();  // as a new process finds it: only the disk copy
    kivnet::PerfomanceRequestLog& traffic = kivnet::ThePerformanceLog();
    const uint64_t before = traffic.GetReceivedTrafficSync();
    EXPECT_EQ(Read(storage, 102, stamp), big);
    // The content alone is 2000 bytes, five times the bound.
    EXPECT_LT(traffic.GetReceivedTrafficSync() - before, 400u) << "the copy was confirmed, not sent again";

    // Another session of the same user writes: kva tells this session, whose fresh copy is then
    // out of date and read again.
    kva::test::RawClient other(kva_.Port());
    kva::test::LoginOptions o;
    o.password = kva::test::kAdminPassword;
    ASSERT_EQ(other.Login(o).outcome, kva::test::LoginResult::Accepted);
    other.Request(1, 11, "written elsewhere", false, 102);
    ASSERT_EQ(other.Next().kind, kivnet::ServerUnit::Part);
    std::string seen;
    // The notice from kva arrives in its own time, and until then the fresh copy may still answer
    // with the old text. The loop therefore reads again for a bounded time.
    for (int i = 0; i < 2000 && seen != "written elsewhere"; ++i) {
        seen = Read(storage, 102, stamp);
        if (seen != "written elsewhere") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seen, "written elsewhere");
}

// Two logins of one process: each sees its own contents, and one's close leaves the other's.
TEST_F(SessionNodesTest, EachLoginKeepsItsOwnContentsAndClosingOneLeavesTheOthers) {
    kiv::INodesStorage& admin = Online("admin", kva::test::kAdminPassword);
    admin.SetConfigContent(31, "admin layout", 12);
    EXPECT_TRUE(QueuesDrain());
    std::vector<uint8_t> config;
    admin.GetConfigContent(31, config);
    ASSERT_EQ(Text(config), "admin layout") << "a fresh copy in the admin's memory";

    kiv::TSessionParams params;
    params.sessionType = kiv::SessionType_Net;
    // Not held by the fixture, so this test itself has to reset the storage, close the session and
    // release it.
    Session* user = new Session(params, kivtest::RoadTimings());
    kiv::INodesStorage* raw = nullptr;
    user->GetNodesStorage(&raw);
    auto userStorage = kiv::ComPtr<kiv::INodesStorage>::Attach(raw);
    kiv::IConnection* connection = nullptr;
    user->GetConnection(&connection);
    EXPECT_TRUE(kivtest::OpenAs(*connection, kva_.Port(), "user", kva::test::kUserPassword)) << log->All();
    connection->Release();
    std::vector<uint8_t> other = {'o', 'l', 'd'};
    userStorage->GetConfigContent(31, other);
    EXPECT_TRUE(other.empty()) << "the user's own configuration, not the admin's copy: " << Text(other);
    int64_t stamp = 0;
    // This read also leaves the copy in the user's memory that the check after the admin's close
    // relies on.
    EXPECT_EQ(Read(*userStorage, 5, stamp), "common settings");
    // Each route keeps its own login for its datamodels' rows.
    double adminId = 0, userId = 0;
    session_->GetLoginInfo(&adminId, nullptr, 0, nullptr);
    user->GetLoginInfo(&userId, nullptr, 0, nullptr);
    // Two zero or equal ids would let the cache comparisons below pass without telling the logins
    // apart.
    ASSERT_NE(adminId, 0);
    ASSERT_NE(userId, 0);
    ASSERT_NE(adminId, userId);
    EXPECT_EQ(Cache().GetLoginValues().userId, adminId);
    kivnet::NodeContentCache& userCache = kivnet::ContentCacheOf(user->Route());
    EXPECT_EQ(userCache.GetLoginValues().userId, userId);

    // Fetched while session_ still exists, because Cache() goes through it. The check after the
    // release relies on the cache staying with the route.
    kivnet::NodeContentCache& adminCache = Cache();
    storage_.Reset();
    session_->Close();
    session_->Release();
    // Keeps TearDown from closing and releasing the session a second time.
    session_ = nullptr;
    const uint32_t posted = Posted();
    EXPECT_EQ(Read(*userStorage, 5, stamp), "common settings");
    EXPECT_EQ(Posted(), posted) << "the user's memory copy outlived the admin's close";
    EXPECT_EQ(adminCache.GetLoginValues().userId, 0) << "nobody is logged in on a closed session's route";
    EXPECT_EQ(userCache.GetLoginValues().userId, userId);
    userStorage.Reset();
    user->Close();
    user->Release();
}

TEST_F(SessionNodesTest, ConfigurationContentsGoByTheServersVersionAndWritesNeedTheRight) {
    {
        kiv::INodesStorage& storage = Online("admin", kva::test::kAdminPassword);
        // kva announces a version that stores configurations with their own command; the cache
        // learns it at the connect, else the write would land in the node's ordinary content.
        storage.SetConfigContent(31, "admin layout", 12);
        // The write is posted without a wait, and a read (urgent, at the head of the send
        // queue) could overtake it: let it reach the server first.
        EXPECT_TRUE(QueuesDrain());
        // Drops the copy the write left in memory, which would otherwise answer the read and prove
        // nothing about where the content was stored.
        Cache().Clear();
        std::vector<uint8_t> config;
        storage.GetConfigContent(31, config);
        EXPECT_EQ(Text(config), "admin layout");
        storage_.Reset();
        session_->Close();
        session_->Release();
        session_ = nullptr;
    }
    kiv::INodesStorage& storage = Online("user", kva::test::kUserPassword);
    std::vector<uint8_t> other = {'o', 'l', 'd'};
    storage.GetConfigContent(31, other);
    EXPECT_TRUE(other.empty()) << "another user's configuration stays his: " << Text(other);
    int64_t stamp = 0;
    EXPECT_EQ(Read(storage, 5, stamp), "common settings");
    kiv::IError* error = nullptr;
    // The same node was readable a moment ago, so the refusal concerns the right to write and not
    // access to the node.
    EXPECT_FALSE(storage.SetContent(5, stamp, "mine", 4, &error));
    EXPECT_EQ(Taken(error).first, "Недостаточно прав для операции над узлом 5");
}

}  // namespace
