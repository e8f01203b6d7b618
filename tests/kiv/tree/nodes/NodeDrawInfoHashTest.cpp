/*
 * Checks how long the hash of drawing data keeps an entry and how it builds one, without a server.
 * The fixture hands the hash a scripted fetch and a clock that moves only when a test moves it, so
 * the list of asked ids shows which lookups were answered from the hash and which were fetched.
 * The last test leaves the hash out and passes reply bytes straight to MakeInfo.
 */
#include "kiv/tree/nodes/NodeDrawInfoHash.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../../NodeDoubles.h"

namespace kiv {
namespace {

using test::TItems;

// The clock counts in days, so a second is 1/86400 of a unit.
constexpr double kSecond = 1.0 / 86400;

// A fetch that answers the replies it is given and counts what it is asked.
struct Source {
    std::map<double, TItems> replies;
    std::vector<double> asked;
    std::vector<tmOptions> options;
    TNodeInfoFetcher Fetcher() {
        return [this](double id, TKivNodeInfo& info, std::vector<uint8_t>& content, tmOptions opt) {
            asked.push_back(id);
            options.push_back(opt);
            auto it = replies.find(id);
            // An id without a reply fails before info or content is touched, which is what leads
            // the hash to its placeholder.
            if (it == replies.end()) return false;
            content = it->second.Bytes();
            TMemoryTaggedReader r(content.data(), content.size());
            info = TKivNodeInfo{};
            info.NodeID = r.GetDouble(1);
            ReadNodeInfo(nullptr, r, info);
            return true;
        };
    }
};

struct Fixture {
    Source source;
    double now = 45000;
    // The fetch and the clock keep pointers into this object, so a Fixture must not be copied or
    // moved.
    TKivNodeDrawInfoHash hash{source.Fetcher(), [this] { return now; }};
};

TEST(NodeDrawInfoHash, OneRequestPerNodeAndFiveSeconds) {
    Fixture f;
    f.source.replies[101] = TItems().Dbl(1, 101).Int(2, 9).Ansi(4, "Orders").Int(9, 5);
    TKivNodeDrawInfo info;
    f.hash.Get(101, info);
    f.now += 4 * kSecond;
    f.hash.Get(101, info);
    EXPECT_EQ(f.source.asked, (std::vector<double>{101}));
    EXPECT_EQ(f.source.options[0], SetOf({tmDecoration, tmUserInfo}));
    EXPECT_EQ(info.caption, "Orders");
    EXPECT_EQ(info.typeId, 9);
    EXPECT_EQ(info.imageId, 5);
    EXPECT_EQ(info.altCaption, "");
    f.now += 2 * kSecond;  // 6 s after the entry was made
    f.hash.Get(101, info);
    EXPECT_EQ(f.source.asked, (std::vector<double>{101, 101}));
}

TEST(NodeDrawInfoHash, UnreadableNodesGetAPlaceholderKeptLikeAnEntry) {
    Fixture f;
    TKivNodeDrawInfo info;
    f.hash.Get(123456789012, info);
    EXPECT_EQ(info.caption, "???[123456789012]");
    EXPECT_EQ(info.imageId, -1);
    EXPECT_EQ(info.id, 123456789012);
    // At exactly 5 s the placeholder is still served, and half a second later the node is asked
    // for again.
    f.now += 5 * kSecond;
    f.hash.Get(123456789012, info);
    EXPECT_EQ(f.source.asked.size(), 1u);
    f.now += 0.5 * kSecond;
    f.hash.Get(123456789012, info);
    EXPECT_EQ(f.source.asked.size(), 2u);
}

TEST(NodeDrawInfoHash, ExpiredEntriesGoInTheOrderTheyWereMade) {
    Fixture f;
    TKivNodeDrawInfo info;
    for (double id = 1; id <= 5; ++id) {
        f.hash.Get(id, info);
        f.now += kSecond;
    }
    EXPECT_EQ(f.hash.Count(), 5u);
    // The entries were made at seconds 0 to 4 and the clock now reaches 6.5, so their ages are
    // 6.5, 5.5, 4.5, 3.5 and 2.5 s.
    f.now += 1.5 * kSecond;  // entries 1 and 2 are past 5 s
    f.hash.RemoveObsolete();
    EXPECT_EQ(f.hash.Count(), 3u);
    f.hash.Get(3, info);
    EXPECT_EQ(f.source.asked.size(), 5u) << "entry 3 is kept";
}

TEST(NodeDrawInfoHash, UsersShowLockAndAlternativeCaption) {
    struct Case {
        const char* name;
        TItems reply;
        int32_t image;
        std::string alt;
    };
    // Tag 2 comes first and a second tag 1 last, to show that the first tag 1 gives the caption,
    // converted from Windows-1251.
    const TItems block = TItems().Ansi(2, "x").Ansi(1, "\xc8\xe2\xe0\xed\xee\xe2 \xc8.").Ansi(1, "second");
    const std::vector<Case> cases = {
        {"locked user", TItems().Dbl(1, 40).Int(2, 3).Ansi(4, "user").Int(9, 7).Bool(52, true).Nested(42, block), 601,
         "Иванов И."},
        {"unlocked group", TItems().Dbl(1, 20).Int(2, 4).Int(9, 7).Bool(52, false).Nested(42, block), 7, "Иванов И."},
        {"52 after the block is not seen", TItems().Dbl(1, 21).Int(2, 57).Int(9, 7).Nested(42, block).Bool(52, true), 7,
         "Иванов И."},
        {"other types never", TItems().Dbl(1, 101).Int(2, 9).Int(9, 7).Bool(52, true).Nested(42, block), 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivNodeInfo node;
        std::vector<uint8_t> content = c.reply.Bytes();
        TMemoryTaggedReader r(content.data(), content.size());
        node.NodeID = r.GetDouble(1);
        ReadNodeInfo(nullptr, r, node);
        // A true 52 ahead of block 42 turns image 7 of the type 3 record into 601; after the block
        // it changes nothing, so the tag order in the reply matters.
        const TKivNodeDrawInfo info = TKivNodeDrawInfoHash::MakeInfo(node, content);
        EXPECT_EQ(info.imageId, c.image);
        EXPECT_EQ(info.altCaption, c.alt);
    }
}

}  // namespace
}  // namespace kiv
