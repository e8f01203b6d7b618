/*
 * Checks when the node-info cache answers from its entries, waits for a background fetch, fetches
 * directly or sends a batch. The fixture stands in for what surrounds the cache: clock, direct and
 * background fetches, waiting, session and content storage. Fetches, waits and storage calls leave
 * a trace, and the table tests compare it along with the answers, so one request too many fails a
 * test even when the answer is right. The batch test scripts the chunks of a reply and checks the
 * request body and what the chunks leave in both caches.
 */
#include "kiv/tree/nodes/NodeInfoCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../NodeDoubles.h"

namespace kiv {
namespace {

using test::TItems;

// Packs the version so that plain comparison orders it: V(5, 2, 700) is 0x050202BC. A release
// above 65535 would run into the minor number.
constexpr uint32_t V(int major, int minor, int release) {
    return (uint32_t(major) << 24) | (uint32_t(minor) << 16) | uint32_t(release);
}

// A background fetch that ends when the cache waits for it.
class TFakeRequest : public TImplements<TInterfacedObject, IAssyncNodeInfo> {
public:
    TFakeRequest(double id, tmOptions options, bool answers) : id_(id), options_(options), answers_(answers) {
        info_.NodeID = id;
        info_.Text = "prefetched";
    }
    double NodeID() override { return id_; }
    // The fixture's wait callback is what sets done, so a cache that reads the request without
    // waiting finds it still receiving.
    TNodeInfoAssyncState GetState() override { return done ? NIS_COMPLETE : NIS_RECIVING; }
    // With answers false the request completes but has no record. The pointer leads into this
    // object and is valid only while the request lives.
    PKivNodeInfo GetNodeInfo() override { return done && answers_ ? &info_ : nullptr; }
    std::string GetError() override { return {}; }
    tmOptions GetOptions() override { return options_; }
    bool done = false;

private:
    double id_;
    tmOptions options_;
    bool answers_;
    TKivNodeInfo info_;
};

class TModule : public TImplements<TInterfacedObject, IIntfRecProvider> {
public:
    TIntfRec rec;
    PIntfRec GetIntfRecPointer() override { return &rec; }
};

// A cache over a fake tick, a fake fetch and fake background fetches; log tells what happened.
struct Fixture {
    uint32_t tick = 1000;
    std::vector<std::string> log;
    std::map<double, int> contentTime;  // the contentModification the fetch answers
    bool fetchAnswers = true;
    bool prefetchAnswers = true;
    ComPtr<test::TRecordingStorage> storage{new test::TRecordingStorage};
    ComPtr<test::TScriptedSession> session{new test::TScriptedSession};
    ComPtr<TModule> module{new TModule};
    // Last member, so it is destroyed first, while the log and the tick its callbacks use still
    // exist.
    std::unique_ptr<TNodeInfoCachedProxy> cache;

    explicit Fixture(uint32_t version = V(5, 2, 700), size_t maxEntries = 1u << 20) {
        session->storage = storage;
        cache = std::make_unique<TNodeInfoCachedProxy>(
            nullptr, session.Get(), version, module.Get(),
            [this](double id, TKivNodeInfo& info, std::vector<uint8_t>& content, tmOptions opt) {
                log.push_back("fetch " + Id(id) + " " + std::to_string(opt));
                content = {1, 2};
                // info is filled even when the fetch is to fail, so a cache that ignored the
                // return value would store a record and be found out. The content time is 0 until
                // a test sets one, since the map creates missing ids.
                info.NodeID = id;
                info.Text = "fetched";
                info.NodeTime.contentModification = contentTime[id];
                return fetchAnswers;
            },
            [this](double id, tmOptions opt) {
                log.push_back("prefetch " + Id(id) + " " + std::to_string(opt));
                return ComPtr<IAssyncNodeInfo>(new TFakeRequest(id, opt, prefetchAnswers));
            },
            30000, [this] { return tick; },
            [this](IAssyncNodeInfo& r) {
                log.push_back("wait " + Id(r.NodeID()));
                static_cast<TFakeRequest&>(r).done = true;
            },
            maxEntries);
    }
    std::string Get(double id, tmOptions opt) {
        TKivNodeInfo info;
        if (!cache->Get(id, info, opt)) return "none";
        return info.Text;
    }
    // Storage calls are listed after the whole log, whatever their real order, so an expected
    // string does not say whether OutOfDate came before or after a fetch.
    std::string Log() {
        std::string out;
        for (const std::string& l : log) out += (out.empty() ? "" : "; ") + l;
        for (const std::string& l : storage->calls) out += (out.empty() ? "" : "; ") + l;
        return out;
    }
    static std::string Id(double id) { return test::TRecordingStorage::Id(id); }
};

constexpr tmOptions kAcl = SetOf({tmACL});
constexpr tmOptions kPath = SetOf({tmPathNeeded});
constexpr tmOptions kBoth = SetOf({tmACL, tmPathNeeded});

TEST(NodeInfoCache, LookupsFetchesAndPrefetches) {
    const std::string acl = std::to_string(kAcl), path = std::to_string(kPath), both = std::to_string(kBoth);
    struct Case {
        const char* name;
        std::function<std::string(Fixture&)> run;  // the answers, in order
        std::string answers;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"young entry with fewer options is fetched again",
         [](Fixture& f) {
             // The entry is of the same tick but was fetched with tmACL alone, so asking for the
             // path as well has to fetch again.
             std::string a = f.Get(7, kAcl);
             return a += "," + f.Get(7, kBoth);
         },
         "fetched,fetched", "fetch 7 " + acl + "; fetch 7 " + both},
        {"entry with more options serves fewer",
         [](Fixture& f) {
             std::string a = f.Get(7, kBoth);
             a += "," + f.Get(7, kAcl);
             return a += "," + f.Get(7, 0);
         },
         "fetched,fetched,fetched", "fetch 7 " + both},
        {"entry of 30 s is fetched again",
         [](Fixture& f) {
             // An entry aged 29999 ms is still served and one aged 30000 ms is not, so three
             // lookups make two fetches.
             f.Get(7, 0);
             f.tick += 29999;
             f.Get(7, 0);
             f.tick += 1;
             return f.Get(7, 0);
         },
         "fetched", "fetch 7 0; fetch 7 0"},
        {"tmOnlyCached answers a 10-minute-old entry",
         [](Fixture& f) {
             // With tmOnlyCached neither the age nor the missing tmACL keeps the entry from
             // answering; it was fetched with options 0.
             f.Get(7, 0);
             f.tick += 600000;
             return f.Get(7, SetOf({tmOnlyCached, tmACL}));
         },
         "fetched", "fetch 7 0"},
        {"tmOnlyCached without entry or prefetch sends nothing",
         [](Fixture& f) { return f.Get(7, SetOf({tmOnlyCached})); }, "none", ""},
        {"tmOnlyCached with a prefetch waits for it",
         [](Fixture& f) {
             f.cache->Prefetch(7, kAcl);
             return f.Get(7, SetOf({tmOnlyCached, tmACL}));
         },
         "prefetched", "prefetch 7 " + acl + "; wait 7"},
        {"a usable prefetch is waited for, not fetched",
         [](Fixture& f) {
             f.cache->Prefetch(7, kBoth);
             std::string a = f.Get(7, kAcl);
             return a += "," + f.Get(7, kAcl);
         },
         "prefetched,prefetched", "prefetch 7 " + both + "; wait 7"},
        {"a prefetch that does not cover the options is dropped",
         [](Fixture& f) {
             f.cache->Prefetch(7, kAcl);
             const std::string a = f.Get(7, kBoth);
             return a + "," + std::to_string(f.cache->PendingPrefetches());
         },
         "fetched,0", "prefetch 7 " + acl + "; fetch 7 " + both},
        {"a prefetch of 30 s is dropped",
         [](Fixture& f) {
             f.cache->Prefetch(7, kAcl);
             f.tick += 30000;
             return f.Get(7, kAcl);
         },
         "fetched", "prefetch 7 " + acl + "; fetch 7 " + acl},
        {"a prefetch that ends without a record answers none and keeps the old entry",
         [](Fixture& f) {
             // The failed wait does not fall back to a direct fetch, and the entry made with
             // options 0 stays for a tmOnlyCached lookup.
             f.Get(7, 0);
             f.prefetchAnswers = false;
             f.cache->Prefetch(7, kAcl);
             const std::string a = f.Get(7, kAcl);
             return a + "," + f.Get(7, SetOf({tmOnlyCached}));
         },
         "none,fetched", "fetch 7 0; prefetch 7 " + acl + "; wait 7"},
        {"prefetch over a running one with other options asks for both",
         [](Fixture& f) {
             // The second call needs the path, which the running request lacks, so the new one
             // asks for the union. The third is covered by that union and sends nothing, which
             // leaves the count at 2.
             f.cache->Prefetch(7, kAcl);
             f.cache->Prefetch(7, kPath);
             f.cache->Prefetch(7, kAcl);
             return std::to_string(f.cache->Statistics().prefetches);
         },
         "2", "prefetch 7 " + acl + "; prefetch 7 " + both},
        {"prefetch of a fresh covered entry does nothing",
         [](Fixture& f) {
             f.Get(7, kBoth);
             // tmOnlyFresh is not among the options the entry was fetched with, yet the entry
             // counts as covering the call, so the flag is not treated as data to be asked for.
             f.cache->Prefetch(7, SetOf({tmACL, tmOnlyFresh}));
             return std::to_string(f.cache->Statistics().prefetches);
         },
         "0", "fetch 7 " + both},
        {"a failed fetch stores nothing",
         [](Fixture& f) {
             f.fetchAnswers = false;
             std::string a = f.Get(7, 0);
             return a += "," + f.Get(7, SetOf({tmOnlyCached}));
         },
         "none,none", "fetch 7 0"},
        {"a changed content time marks the content out of date",
         [](Fixture& f) {
             // Growing options force three fetches in one tick. The first two answer content time
             // 0, the third 5, and only this change against the stored record reports the content
             // as out of date.
             f.Get(7, 0);
             f.Get(7, kAcl);
             f.contentTime[7] = 5;
             return f.Get(7, kBoth);
         },
         "fetched", "fetch 7 0; fetch 7 " + acl + "; fetch 7 " + both + "; OutOfDate 7"},
        {"InvalidateNode forgets the node and its content",
         [](Fixture& f) {
             f.Get(7, 0);
             f.cache->Prefetch(8, 0);
             f.cache->InvalidateNode(7);
             f.cache->InvalidateNode(8);
             return f.Get(7, SetOf({tmOnlyCached})) + "," + std::to_string(f.cache->PendingPrefetches());
         },
         "none,0", "fetch 7 0; prefetch 8 0; OutOfDate 7; OutOfDate 8"},
        {"Invalidate forgets everything and empties the content cache",
         [](Fixture& f) {
             f.Get(7, 0);
             f.cache->Prefetch(8, 0);
             f.cache->Invalidate();
             // The counters are copied before the last lookup, so that it cannot add to them.
             // Without the reset the sum would be at least 2, one fetch and one prefetch.
             const TNodeInfoCacheStatistics s = f.cache->Statistics();
             return std::to_string(s.cache.accesses + s.cache.fetches + s.prefetches) + "," +
                    f.Get(7, SetOf({tmOnlyCached}));
         },
         "0,none", "fetch 7 0; prefetch 8 0; ClearCache"},
        {"CacheNodeInfo collects an id once",
         [](Fixture& f) {
             f.cache->CacheNodeInfo(7);
             f.cache->CacheNodeInfo(9);
             f.cache->CacheNodeInfo(7);
             return std::to_string(f.cache->PendingBatch().size());
         },
         "2", ""},
        {"CacheNodeInfo of node 0 prefetches at once",
         [](Fixture& f) {
             f.cache->CacheNodeInfo(0);
             return std::to_string(f.cache->PendingBatch().size());
         },
         "0", "prefetch 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_EQ(c.run(f), c.answers);
        EXPECT_EQ(f.Log(), c.log);
    }
}

TEST(NodeInfoCache, OlderServersPrefetchEachNode) {
    // One release below 622, the first that takes the batch, so the id is prefetched at once
    // instead of collected.
    Fixture f(V(5, 2, 621));
    f.cache->CacheNodeInfo(7);
    EXPECT_TRUE(f.cache->PendingBatch().empty());
    EXPECT_EQ(f.Log(), "prefetch 7 0");
}

TEST(NodeInfoCache, StatisticsCountLookupsAndFetches) {
    Fixture f;
    f.Get(7, 0);
    f.Get(7, 0);
    f.Get(8, SetOf({tmOnlyCached}));
    const TCacheStatistics s = f.cache->GetCacheStatistics();
    EXPECT_EQ(s.accesses, 2u);
    EXPECT_EQ(s.fetches, 1u);
    ComPtr<ICache> asked = ComPtr<IUnknown>(static_cast<ICache*>(f.cache.get())).As<INodeInfoCache>();
    EXPECT_TRUE(asked);
}

TEST(NodeInfoCache, TheDictionaryIsBoundedExpiredFirst) {
    Fixture f(V(5, 2, 700), 8);
    for (double id = 1; id <= 4; ++id) f.Get(id, 0);
    f.tick += 30000;  // 1 to 4 expire
    for (double id = 5; id <= 8; ++id) f.Get(id, 0);
    f.Get(9, 0);  // the ninth makes room: the expired go
    EXPECT_EQ(f.cache->Count(), 5u);
    f.log.clear();
    for (double id = 5; id <= 9; ++id) f.Get(id, 0);
    EXPECT_EQ(f.Log(), "") << "the young entries stay";
    // The tick stands still, so nothing expires here and the bound can hold only by dropping young
    // entries. Which of them go is left open.
    for (double id = 10; id <= 20; ++id) f.Get(id, 0);
    EXPECT_LE(f.cache->Count(), 8u);
}

// The batched request: the body per node as the content cache answers, and what the reply's
// chunks store. Chunks come in parts, and the state carries from one to the next.
struct BatchCase {
    const char* name;
    uint32_t version;
    std::string body;
    std::vector<std::string> stored;
};

TEST(NodeInfoCache, TheBatchAsksForRecordsAndContents) {
    // Describe writes a single tag 1 as "1:" and its bytes in hex; cutting two characters leaves
    // the bytes, to be put after another tag.
    const auto d = [](double v) { return test::Describe(TItems().Dbl(1, v).Bytes()).substr(2); };
    // Each node asks for its record with 1:4. Then 101, which is cached, sends 1:2 with size 5
    // under tag 4 and checksum 9 under tag 3, 104 sends 1:1 for its content, and 105 sends nothing
    // more.
    const std::string newBody = "1:04000000 5:" + d(101) + " 1:02000000 4:05000000 3:09000000 5:" + d(101) +
                                " 1:04000000 5:" + d(104) + " 1:01000000 5:" + d(104) + " 1:04000000 5:" + d(105);
    // Without the conditional form 101 asks for its content by 1:1 like an uncached node, and size
    // and checksum are left out.
    const std::string oldBody = "1:04000000 5:" + d(101) + " 1:01000000 5:" + d(101) + " 1:04000000 5:" + d(104) +
                                " 1:01000000 5:" + d(104) + " 1:04000000 5:" + d(105);
    const std::vector<BatchCase> cases = {
        {"new format",
         V(5, 2, 670),
         newBody,
         {"Prefetched 99 src 99 stamp 3 bytes early", "Prefetched 101 src 101 stamp 11",
          "Prefetched 104 src 104 stamp 44 bytes link content"}},
        {"old format", V(5, 2, 669), oldBody, {"Prefetched 101 src 101 stamp 11"}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.version);
        // The three numbers are the result of GetPrefetchParams, the size and the checksum; the
        // result decides which parts of the body the node gets.
        f.storage->params[101] = {1, 5, 9};  // cached: size 5, checksum 9
        f.storage->params[104] = {2, 0, 0};  // not cached
        f.storage->params[105] = {0, 0, 0};  // a fetch under way: record only
        ComPtr<test::TScriptedAsync> async(new test::TScriptedAsync);
        f.session->asyncs.push_back(async);
        // Before the first record: content bytes of 99 (only the new format stores them).
        async->chunks.push_back(TItems().Dbl(1, 99).I64(4, 3).Ansi(3, "early").Bytes());
        async->chunks.push_back(
            TItems().Nested(6, TItems().Dbl(1, 101).Int(2, 9).Ansi(4, "Orders")).Dbl(1, 101).Dbl(10, 101).Bytes());
        // The stamp and the "unchanged" answer arrive in the next chunk.
        async->chunks.push_back(TItems()
                                    .I64(4, 11)
                                    .Empty(2)
                                    .Nested(6, TItems().Dbl(1, 104).Int(2, 2).Ansi(4, "Link"))
                                    .Dbl(1, 104)
                                    .I64(4, 44)
                                    .Ansi(3, "link content")
                                    .Dbl(1, 104)
                                    .I64(4, 45)
                                    .Empty(2)  // ignored after a record of type 2
                                    .Bytes());
        // Reaching state 2 only when the script is used up keeps the request from counting as
        // finished while chunks are still unread.
        async->onWait = [](test::TScriptedAsync& a) {
            if (a.chunks.empty()) a.state = 2;
        };
        // Ids are taken from tag 151 at the top and inside 202, and tag 5 is passed over. 101
        // stands there twice but is asked for once, giving the order 101, 104, 105. The true sends
        // the batch at once.
        f.cache->CacheDatamodelContent(
            TItems().Dbl(151, 101).Nested(202, TItems().Dbl(151, 104).Dbl(151, 101)).Int(5, 1).Dbl(151, 105).Bytes(),
            true);
        ASSERT_EQ(async->started.size(), 1u);
        EXPECT_EQ(async->started[0].code, 554u);
        EXPECT_EQ(async->started[0].nodeId, 0);
        EXPECT_EQ(async->options, 1) << "the reply comes in chunks";
        EXPECT_EQ(test::Describe(async->started[0].body), c.body);
        EXPECT_EQ(f.storage->calls, c.stored);
        EXPECT_TRUE(f.cache->PendingBatch().empty());
        EXPECT_EQ(f.Get(101, SetOf({tmOnlyCached})), "Orders");
        EXPECT_EQ(f.Get(104, SetOf({tmOnlyCached})), "Link");
        EXPECT_EQ(f.log, std::vector<std::string>{}) << "records came with the batch";
    }
}

// The parameters after tag 153 go to the hook with the cache.
TEST(NodeInfoCache, ParameterListsGoToTheHook) {
    // Static, so that the hook can be a lambda without captures; emptied first because it outlives
    // a run of the test.
    static std::vector<double> seen;
    seen.clear();
    PrefetchParametersMetadata = [](TTaggedReader& parameters, INodeInfoCache* cache) {
        while (parameters.NextTag()) {
            const double id = parameters.GetDouble();
            seen.push_back(id);
            cache->CacheNodeInfo(id);
        }
    };
    Fixture f;
    // The empty 153 turns the 202 after it into a parameter list, read by the hook, which collects
    // 301; 7 then comes the usual way under 151. With false the ids stay in the batch.
    f.cache->CacheDatamodelContent(TItems().Empty(153).Nested(202, TItems().Dbl(1, 301)).Dbl(151, 7).Bytes(), false);
    PrefetchParametersMetadata = nullptr;
    EXPECT_EQ(seen, std::vector<double>{301});
    EXPECT_EQ(f.cache->PendingBatch(), (std::vector<double>{301, 7}));
}

}  // namespace
}  // namespace kiv
