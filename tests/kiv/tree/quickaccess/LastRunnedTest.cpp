// The launch history without a window, on a fixed clock: the stored topic by its bytes with the
// sessions and the marker, the bound of 101 runs, a node run again the same day, the periods and
// sessions of the history nodes, the grid's texts and damaged topics.
#include "kiv/tree/quickaccess/LastRunned.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// 2025-12-09 (a whole day number) and noon of it.
constexpr double kToday = 46000;
// The fraction of a time value is the time of day, so 0.25 is six hours and 0.5 is twelve.
constexpr double kNoon = kToday + 0.5;

// One stored run is two neighbouring items: tag 1 with the eight raw bytes of the node's id, then
// tag 4 with those of the time. The order counts, since a time belongs to the run opened before
// it.
Bytes RunItem(double id, double time) {
    Bytes out = MakeTag(1, &id, 8);
    const Bytes t = MakeTag(4, &time, 8);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}
// An item without a payload. Its place carries the meaning: runs before it are read as spPrePrev,
// runs after it as spPrev.
Bytes Marker() { return MakeTag(6, nullptr, 0); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The history gets its clock as a lambda that reads now at each call, so a test moves time by
// assigning now, even after the history was built. The lambda captures the fixture, so a history
// has to be gone before the fixture is; the tests keep theirs in a local.
class LastRunList : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
    std::unique_ptr<TLastRunnedNode> NewHistory() {
        return std::make_unique<TLastRunnedNode>(kernel.Get(), [this] { return now; });
    }
    // A reference into the kernel double's store: assigning to it replaces the topic. Do so before
    // NewHistory, so that the history finds the runs.
    Bytes& Stored() { return kernel->store.kinds[configMetatree][kLastRunnedTopic]; }
    // Ids of the runs of the child of that caption.
    std::vector<double> Under(TLastRunnedNode& h, const QString& caption) {
        for (int i = 0; i < h.Count(); ++i)
            if (auto* n = dynamic_cast<TAbstractLRNode*>(h.GetItem(i)); n && n->GetCaption() == caption) {
                std::vector<double> ids;
                for (const TLastNodeRec& r : n->GetRecs()) ids.push_back(r.nodeId);
                return ids;
            }
        // A missing child is reported as a failure here, since the empty list returned below would
        // otherwise satisfy a test that expects no runs.
        ADD_FAILURE() << caption.toStdString();
        return {};
    }

    double now = kNoon;
    ComPtr<test::TQuickAccessKernel> kernel{new test::TQuickAccessKernel};
};

TEST_F(LastRunList, TopicRoundTripAcrossTwoSessions) {
    // A (an older session), then the marker, then B and C (the session that wrote it), unsorted.
    Stored() = Cat({RunItem(1, kToday - 3), Marker(), RunItem(3, kToday - 0.25), RunItem(2, kToday - 0.5)});
    // Days 45997, 45999.75 and 45999.5 lie in the topic in that order; the history holds them by
    // time, so the ids become 1, 2, 3.
    auto h = NewHistory();
    ASSERT_EQ(h->Recs().size(), 3u);
    EXPECT_EQ(h->Recs()[0].sessPrev, spPrePrev);
    EXPECT_EQ(h->Recs()[1].nodeId, 2) << "sorted by time";
    EXPECT_EQ(h->Recs()[1].sessPrev, spPrev);
    EXPECT_EQ(h->Recs()[2].sessPrev, spPrev);
    EXPECT_EQ(Under(*h, "предыдущая сессия"), (std::vector<double>{2, 3}));
    EXPECT_TRUE(Under(*h, "текущая сессия").empty());

    // Add takes its time from the clock, here noon, and the run belongs to the running session.
    h->Add(4);
    EXPECT_EQ(Under(*h, "текущая сессия"), (std::vector<double>{4}));
    auto metatree = kernel->CreateConfiguration();
    metatree->Load(configMetatree);
    h->StoreIfModified(metatree.Get());
    EXPECT_FALSE(h->Modified());
    // The old marker is dropped and a new one put before the first run of this session. Runs 2 and
    // 3, which stood behind the marker when loaded, now stand before it, so the next load would
    // read them as spPrePrev.
    EXPECT_EQ(metatree->GetTopic(kLastRunnedTopic), Cat({RunItem(1, kToday - 3), RunItem(2, kToday - 0.5),
                                                         RunItem(3, kToday - 0.25), Marker(), RunItem(4, kNoon)}));
}

TEST_F(LastRunList, NoMarkerWithoutARunOfThisSession) {
    // The session is not stored with a run; it can be told from the marker alone. With no spThis
    // run no marker is written, and so run 2 goes in as spPrev and comes back as spPrePrev.
    TLastNodeRecs recs{{1, 10, spPrePrev}, {2, 11, spPrev}};
    EXPECT_EQ(WriteLastRuns(recs), Cat({RunItem(1, 10), RunItem(2, 11)}));
    const TLastNodeRecs back = ReadLastRuns(WriteLastRuns(recs));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].sessPrev, spPrePrev) << "without a marker every run is older";
}

TEST_F(LastRunList, StoresTheNewest101Runs) {
    TLastNodeRecs recs;
    // One run a day in rising order, so the newest are at the end: 120 - 101 = 19 are dropped and
    // ids 19 to 119 stay. Ids from 110 on are of this session.
    for (int i = 0; i < 120; ++i) recs.push_back({double(i), kToday - 200 + i, i < 110 ? spPrev : spThis});
    const Bytes topic = WriteLastRuns(recs);
    const TLastNodeRecs back = ReadLastRuns(topic);
    ASSERT_EQ(back.size(), 101u);
    EXPECT_EQ(back.front().nodeId, 19);
    EXPECT_EQ(back.back().nodeId, 119);
    // Index and id differ by 19: entry 90 is run 109, the last before the marker, and entry 91 is
    // run 110.
    EXPECT_EQ(back[90].sessPrev, spPrePrev);
    EXPECT_EQ(back[91].sessPrev, spPrev) << "the marker stands before run 110";
    // Reading turned the spThis runs into spPrev, so writing the list back must give the bare runs
    // 19 to 119.
    Bytes newest;
    for (int i = 19; i < 120; ++i) newest = Cat({newest, RunItem(i, kToday - 200 + i)});
    EXPECT_EQ(WriteLastRuns(back), newest) << "no run of this session left: no marker";
}

TEST_F(LastRunList, ANodeRunAgainTheSameDayKeepsItsLatestRun) {
    auto h = NewHistory();
    // Three runs of node 7 within one day leave one record, with the time of the last, 0.5.
    for (double t : {0.3, 0.4, 0.5}) {
        now = kToday + t;
        h->Add(7);
    }
    h->Add(8);
    ASSERT_EQ(h->Recs().size(), 2u);
    EXPECT_EQ(h->Recs()[0].run_time, kToday + 0.5);
    // 1.2 is 04:48 of the next day. The whole day number decides, not the session or a span of 24
    // hours.
    now = kToday + 1.2;  // tomorrow, the same client
    h->Add(7);
    EXPECT_EQ(h->Recs().size(), 3u) << "yesterday's run stays";
    // The same rule on the bare function: yesterday's record of node 7 is not replaced by today's
    // run.
    TLastNodeRecs recs{{7, kToday - 1, spPrev}};
    AddLastRun(recs, 7, kNoon);
    EXPECT_EQ(recs.size(), 2u);
}

// Each case becomes a run at 02:24 of its day and is then looked up under the four period nodes.
// These overlap: yesterday's run is also within the seven days. Day 7 still belongs to the week,
// day 8 is older, and a run dated two days ahead counts as today's.
TEST_F(LastRunList, PeriodsAndTextsOnAFixedClock) {
    struct Case {
        double daysBack;
        const char* text;
        bool today, yesterday, week, older;
    };
    const Case cases[] = {
        {0, "сегодня", true, false, true, false}, {1, "вчера", false, true, true, false},
        {3, "3 д.н.", false, false, true, false}, {7, "7 д.н.", false, false, true, false},
        {8, "8 д.н.", false, false, false, true}, {9, "9 д.н.", false, false, false, true},
        {10, "", false, false, false, true},      {-2, "-2 д.н.", true, false, true, false},
    };
    Bytes topic;
    for (const Case& c : cases) {
        // The id is derived from the case, 98 for the run in the future up to 110, so each run can
        // be found again below.
        const Bytes r = RunItem(100 + c.daysBack, kToday - c.daysBack + 0.1);
        topic.insert(topic.end(), r.begin(), r.end());
    }
    Stored() = topic;
    auto h = NewHistory();
    auto has = [&](const char* caption, double id) {
        const std::vector<double> ids = Under(*h, QString::fromUtf8(caption));
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysBack);
        const double time = kToday - c.daysBack + 0.1, id = 100 + c.daysBack;
        const QString text = LastRunDateText(time, kNoon);
        // An empty text stands for a run shown by its date: ten days before 9 December is 29
        // November 2025. The parts are looked for one by one, so their order and separators are
        // left open.
        if (*c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        else
            EXPECT_TRUE(text.contains(QStringLiteral("29")) && text.contains(QStringLiteral("11")) &&
                        text.contains(QStringLiteral("2025")))
                << text.toStdString();
        EXPECT_EQ(has("сегодня", id), c.today);
        EXPECT_EQ(has("вчера", id), c.yesterday);
        EXPECT_EQ(has("за 7 дней", id), c.week);
        EXPECT_EQ(has("ранее", id), c.older);
    }
    EXPECT_TRUE(LastRunTimeText(kToday + 0.75).startsWith(QStringLiteral("18:00"))) << "the time of day alone";
    EXPECT_EQ(LastRunSessionHint(spThis), QStringLiteral("в текущей сессии"));
    EXPECT_EQ(LastRunSessionHint(spPrev), QStringLiteral("в предыдущей сессии"));
    EXPECT_TRUE(LastRunSessionHint(spPrePrev).isEmpty());
    EXPECT_EQ(LastRunThisSessionColor(), QColor(0, 0, 255));
}

TEST_F(LastRunList, TheDateColumnComparesDaysAlone) {
    // 0.9 of yesterday and 0.1 of today are less than five hours apart and still differ, while 0.1
    // and 0.9 of one day are equal. Ids and sessions differ in every pair and must not affect the
    // result.
    const struct {
        double a, b;
        int result;
    } cases[] = {
        {kToday + 0.1, kToday + 0.9, 0},     {kToday + 0.9, kToday + 0.1, 0}, {kToday - 1 + 0.9, kToday + 0.1, -1},
        {kToday + 0.1, kToday - 1 + 0.9, 1}, {kToday - 10, kToday - 3, -1},   {kToday, kToday + 0.999, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastRunDateCompare({1, c.a, spThis}, {2, c.b, spPrev}), c.result) << c.a << " " << c.b;
}

TEST_F(LastRunList, TheHistoryHasItsFixedChildren) {
    // The history is empty here, so the six children and their order do not depend on there being
    // runs.
    auto h = NewHistory();
    EXPECT_EQ(h->GetCaption(), QStringLiteral("История"));
    QStringList captions;
    for (int i = 0; i < h->Count(); ++i) captions << h->GetItem(i)->GetCaption();
    EXPECT_EQ(captions.join(","), QStringLiteral("текущая сессия,предыдущая сессия,сегодня,вчера,за 7 дней,ранее"));
}

TEST_F(LastRunList, DamagedTopicsGiveAnEmptyHistory) {
    const Bytes cases[] = {
        Cat({RunItem(1, 2), Bytes{1, 50, 0, 0}}),              // cut off inside an item
        Cat({RunItem(1, 2), MakeTag(1, "abcd", 4)}),           // an id of four bytes
        Cat({MakeTag(4, "12345678", 8), RunItem(3, kToday)}),  // a time before any run: skipped
    };
    // An error inside the topic discards the whole reading, also the intact run 1 before it. A
    // time without a run is no such error: it is passed over and the run after it is kept.
    EXPECT_TRUE(ReadLastRuns(cases[0]).empty());
    EXPECT_TRUE(ReadLastRuns(cases[1]).empty());
    ASSERT_EQ(ReadLastRuns(cases[2]).size(), 1u);
    EXPECT_EQ(ReadLastRuns(cases[2])[0].nodeId, 3);
}

TEST_F(LastRunList, StoresOnlyWhenChanged) {
    auto h = NewHistory();
    auto metatree = kernel->CreateConfiguration();
    metatree->Load(configMetatree);
    // Nothing was added yet, so the configuration must stay without the topic.
    h->StoreIfModified(metatree.Get());
    EXPECT_TRUE(metatree->GetTopic(kLastRunnedTopic).empty());
    h->Add(5);
    EXPECT_EQ(kernel->nodes->asked[5], 1) << "the node's record is asked for the grid";
    h->StoreIfModified(metatree.Get());
    // All runs are of this session, so the marker comes first.
    EXPECT_EQ(metatree->GetTopic(kLastRunnedTopic), Cat({Marker(), RunItem(5, kNoon)}));
    // The topic was put into the local configuration object, which the test does not save, so the
    // reload finds the kernel's store as empty as before.
    h->ForcedReload();
    EXPECT_TRUE(h->Recs().empty()) << "reloaded from the server, where nothing was stored";
}

}  // namespace
}  // namespace kiv
