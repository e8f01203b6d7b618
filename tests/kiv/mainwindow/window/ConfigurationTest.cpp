// The per-user configuration's content without a server: the kinds table, the stored format byte
// for byte, a broken content, the topic bound, and stores that the server refuses or that cannot
// go out.
#include "kiv/mainwindow/window/Configuration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "../../NodeDoubles.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/core/nodes/core_utils.h"

namespace kiv {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Binary mode keeps the bytes as they are on disk. A missing file gives an empty vector, not an
// error, so a test should check the size first.
std::vector<uint8_t> Fixture() {
    std::ifstream in(kivtest::FixturesDir() + "/configuration/content.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using TSession = test::TConnectedSession;

// Works on one cache over recording doubles: requests to the server gather in sync->sent, and
// marks on the storage in storage->calls.
class ConfigurationContent : public ::testing::Test {
protected:
    void SetUp() override {
        session->sync = sync;
        session->storage = storage;
    }
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    ComPtr<test::TRecordingStorage> storage{new test::TRecordingStorage};
    ComPtr<TSession> session{new TSession};
    // Node 77 is the id expected in the requests. The cache must stay declared after session and
    // storage, because its initializer uses both.
    TConfCache cache{77, ComPtr<IKivoraSession>(session.Get()), ComPtr<INodesStorage>(storage.Get())};
};

TEST(ConfigurationKinds, TableIsSoundAndKeepsItsNames) {
    EXPECT_TRUE(ConfigurationTypeNamesAreSound());
    EXPECT_STREQ(configurationTypeNames[configPostponedNotify].configName, ".отложенные оповещения");
    // The misspelling is deliberate data: existing nodes carry this name, and correcting it would
    // leave their content unfound.
    EXPECT_STREQ(configurationTypeNames[configPostponedNotify].legacyName, ".отложеные оповещения");
    EXPECT_STREQ(configurationTypeNames[configQueryNodeDesigner].legacyName, ".коструктор запросов");
    EXPECT_STREQ(configurationTypeNames[configMainWindowV6].configName, "");
    EXPECT_STREQ(configurationTypeNames[configSystemSettings].configName, ".настройки приложения");
}

TEST_F(ConfigurationContent, StoredFormatByteForByte) {
    const std::vector<uint8_t> golden = Fixture();
    ASSERT_EQ(golden.size(), 108u);
    cache.LoadContent(golden);
    const std::vector<uint8_t> metrics = cache.GetTopic("Form1_window_positon", 0);
    ASSERT_EQ(metrics.size(), 20u);
    EXPECT_EQ(metrics[16], 1);
    // A topic is identified by its name together with a node id, 101 here; the same name under
    // node 0 is another topic.
    EXPECT_EQ(cache.GetTopic("BOOKMARKS", 101), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(cache.GetTopic("BOOKMARKS", 0).empty()) << "topics match their node too";
    EXPECT_EQ(cache.GetTopic("Вид", 0), std::vector<uint8_t>{7});
    // Reading touched the dates: load again for the stored dates.
    cache.LoadContent(golden);
    EXPECT_EQ(cache.Content(), golden);
}

TEST_F(ConfigurationContent, BrokenContentKeepsWhatWasRead) {
    std::vector<uint8_t> broken = Fixture();
    broken.resize(50);                         // inside the first topic's date
    broken.insert(broken.begin(), {2, 1, 9});  // content before any name: a topic without one
    // Loading throws at the damaged place but keeps the topics read up to there, so a caller that
    // catches the error still has them.
    EXPECT_ANY_THROW(cache.LoadContent(broken));
    EXPECT_EQ(cache.GetTopic("", 0), std::vector<uint8_t>{9});
    // The cut at byte 50 falls behind this topic's name and its 20 bytes, so only its date is
    // lost.
    EXPECT_EQ(cache.GetTopic("Form1_window_positon", 0).size(), 20u);
}

TEST_F(ConfigurationContent, TheTopicPastTheBoundReplacesTheLeastRecentlyUsed) {
    for (int i = 0; i < kMaxConfTopics; ++i) cache.SetTopic("t" + std::to_string(i), Bytes("x"), 0);
    // Reading counts as use: t0 was the oldest and becomes the newest, which leaves t1 as the one
    // to go.
    cache.GetTopic("t0", 0);
    cache.SetTopic("new", Bytes("y"), 0);
    EXPECT_EQ(cache.IndexOfTopic("t1", 0), -1);
    EXPECT_GE(cache.IndexOfTopic("t0", 0), 0);
    EXPECT_EQ(cache.GetTopic("new", 0), Bytes("y"));
    // t1 stood at index 1, and the new topic takes that slot, so the other indexes do not shift.
    EXPECT_EQ(cache.IndexOfTopic("new", 0), 1) << "in the replaced topic's place";
}

TEST_F(ConfigurationContent, RefusedStoreIsTriedAgain) {
    cache.SetTopic("a", Bytes("1"), 0);
    sync->error = "Недостаточно прав для операции над узлом 77";
    sync->ok = false;
    // Sends because the topic is new. The refusal must leave the content counted as modified, or
    // the next unforced store would skip it.
    cache.Store(false);
    ASSERT_EQ(sync->sent.size(), 1u);
    // 134 is the request that stores a node's content; Stores() below counts the same code.
    EXPECT_EQ(sync->sent[0].code, 134u);
    EXPECT_EQ(sync->sent[0].nodeId, 77);
    EXPECT_TRUE(storage->calls.empty()) << "nothing marked stored";
    sync->error.clear();
    sync->ok = true;
    cache.Store(false);
    ASSERT_EQ(sync->sent.size(), 2u);
    EXPECT_EQ(sync->sent[1].body, cache.Content());
    // The storage is told that its copy is out of date only once the server has accepted the
    // content.
    EXPECT_EQ(storage->calls, std::vector<std::string>{"OutOfDate1 77"});
    cache.Store(false);
    EXPECT_EQ(sync->sent.size(), 2u) << "stored now, so nothing changed";
    cache.Store(true);
    EXPECT_EQ(sync->sent.size(), 3u) << "a forced store goes anyway";
}

TEST_F(ConfigurationContent, NothingGoesWithoutAConnection) {
    cache.SetTopic("a", Bytes("1"), 0);
    // State 1 is the connected one for this test. In state 3 even a forced store sends nothing.
    session->connection->state = 3;
    cache.Store(true);
    EXPECT_TRUE(sync->sent.empty());
    session->connection->state = 1;
    cache.Store(false);
    EXPECT_EQ(sync->sent.size(), 1u) << "the change is still seen after reconnecting";
}

TEST_F(ConfigurationContent, UnloadedConfigurationKeepsNothing) {
    ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(session.Get())));
    c->Load(configDefault);  // no user logged in
    c->Load(configMainWindowV6);
    EXPECT_TRUE(c->IsEmpty());
    c->SetTopic("a", Bytes("1"));
    EXPECT_TRUE(c->GetTopic("a").empty());
    // Comparing addresses shows that both calls return a reference to the same object, whatever
    // the name and node asked for.
    EXPECT_EQ(&c->GetConfFolder("x", 0), &c->GetConfFolder("y", 5)) << "one stand-in folder";
    c->Store();
    EXPECT_TRUE(sync->sent.empty());
}

// A content store that hands out given bytes for one node.
class TStoredContent : public test::TRecordingStorage {
public:
    std::map<double, std::vector<uint8_t>> config;
    // Indexing the map adds an empty entry for an unknown id, so a node without prepared bytes
    // reads as empty.
    void GetConfigContent(double id, std::vector<uint8_t>& bytes) noexcept override { bytes = config[id]; }
};

// The user's bookmarks configuration is node 90, found among the user's children.
class MetatreeBookmarksTest : public ::testing::Test {
protected:
    // Prepares the server's answer, in which tag 1 is a child's id and tag 4 its name. The user id
    // makes the session count as logged in, which loading by name needs.
    void SetUp() override {
        session->sync = sync;
        session->storage = storage;
        session->userId = 40;
        TMemoryTaggedWriter children;
        children.PutDouble(1, 90);
        PutAnsiName(children, 4, ".закладки дерева метаданных");
        sync->reply = children.ToByteArray();
    }
    // The topics of node 90 as stored: the one topic "BOOKMARKS" with these bytes.
    void Stored(std::vector<uint8_t> bytes) {
        // Used only as an encoder: without session and storage the cache can still hold topics and
        // give their stored form.
        TConfCache content(0, nullptr, nullptr);
        content.SetTopic("BOOKMARKS", std::move(bytes), 0);
        storage->config[90] = content.Content();
    }
    // Decodes the body of the last request. Check Stores() first, since back() on an empty list is
    // undefined.
    std::vector<uint8_t> SentBookmarks() {
        TConfCache content(0, nullptr, nullptr);
        content.LoadContent(sync->sent.back().body);
        return content.GetTopic("BOOKMARKS", 0);
    }
    int Stores() {
        int n = 0;
        // The lookup of the node goes through the same recorder, so only the storing requests are
        // counted.
        for (const test::TSentRequest& r : sync->sent) n += r.code == 134;
        return n;
    }
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    ComPtr<TStoredContent> storage{new TStoredContent};
    ComPtr<TSession> session{new TSession};
    ComPtr<TConfiguration> config{new TConfiguration(ComPtr<IKivoraSession>(session.Get()))};
};

TEST_F(MetatreeBookmarksTest, EightyBytesAreTheTenBookmarks) {
    // Ten doubles of 8 bytes make the 80 bytes: bookmark 3 lies at bytes 24 to 31, bookmark 9 at
    // 72 to 79.
    std::array<double, 10> ids{};
    ids[3] = 101;
    ids[9] = 7;
    const auto* p = reinterpret_cast<const uint8_t*>(ids.data());
    Stored(std::vector<uint8_t>(p, p + 80));
    TMetatreeBookmarks bookmarks(config);
    EXPECT_EQ(bookmarks.GetItem(3), 101);
    EXPECT_EQ(bookmarks.GetItem(9), 7);
    EXPECT_EQ(bookmarks.GetItem(0), 0);
    bookmarks.SetItem(3, 101);
    EXPECT_EQ(Stores(), 0) << "an unchanged bookmark writes nothing";
    // A changed bookmark is stored at once, and all ten go out, not just the changed one.
    bookmarks.SetItem(0, 55);
    ASSERT_EQ(Stores(), 1);
    const std::vector<uint8_t> sent = SentBookmarks();
    ASSERT_EQ(sent.size(), 80u);
    double first = 0;
    std::memcpy(&first, sent.data(), 8);
    EXPECT_EQ(first, 55);
}

TEST_F(MetatreeBookmarksTest, AnotherLengthIsIgnoredAndOverwritten) {
    // 72 bytes would be nine doubles. Filling them with 1 makes each a tiny nonzero number, so a
    // partial read would fail the comparison with 0.
    Stored(std::vector<uint8_t>(72, 1));
    TMetatreeBookmarks bookmarks(config);
    for (int i = 0; i < TMetatreeBookmarks::kCount; ++i) EXPECT_EQ(bookmarks.GetItem(i), 0) << i;
    bookmarks.SetItem(5, 12);
    ASSERT_EQ(Stores(), 1);
    EXPECT_EQ(SentBookmarks().size(), 80u);
}

}  // namespace
}  // namespace kiv
