/*
 * Follows request records through the inspector's created, executed and ready lists and reads them
 * back through snapshots. A snapshot keeps the moment it was taken, so tests take a new one to see
 * later changes. Finished items stay until the count or memory limit pushes out the oldest, and
 * the tests check both limits along with the free list that reuses items. The last test takes
 * snapshots while another thread finishes requests.
 */
#include "kivnet/diagnostics/RequestInspector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace {

using kivnet::RequestInspector;

// The number is used for both requestNo and no, so a test can tell which items survived from
// requestNo alone.
kiv::TRequestInspecting Record(int32_t number, int32_t command = 5, uint32_t createTime = 100) {
    kiv::TRequestInspecting r;
    r.requestNo = number;
    r.id = command;
    r.no = number;
    r.createTime = createTime;
    return r;
}

// Finishes a request through the created and executed lists.
void Finish(RequestInspector& inspector, int32_t number, std::string_view message = {}, std::string_view note = {}) {
    inspector.RequestCreated(Record(number));
    inspector.RequestExecuted(Record(number), {}, "params", {}, note, 0);
    inspector.RequestReady(Record(number), {}, message, note, {}, 0);
}

class RequestInspectorTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::SetRequestMonitor(nullptr);
    }
    kiv::TRqInspectorSettings Settings(int32_t limit, bool all, bool params, int32_t mb) {
        kiv::TRqInspectorSettings s;
        s.rqLimit = limit;
        s.allRq = all;
        s.allRqParams = params;
        s.memLimitInMegabytes = mb;
        return s;
    }
    // Lists the ready items oldest first, which is why trimming shows as numbers missing at the
    // front.
    std::vector<int32_t> ReadyNumbers() {
        auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < snapshot->GetReadyCount(); ++i) {
            kiv::TRequestInspecting r;
            snapshot->GetReady(i, r);
            numbers.push_back(r.requestNo);
        }
        return numbers;
    }
    RequestInspector inspector;
};

TEST_F(RequestInspectorTest, ItemsMoveThroughTheListsAndTheSnapshotKeepsItsMoment) {
    inspector.RequestCreated(Record(1));
    inspector.RequestCreated(Record(2));
    inspector.RequestExecuted(Record(2), {}, "p2", {}, "note2", 7.5);
    // Taken between the two steps: it goes on showing request 2 as executed, in state 1, after the
    // inspector has moved it to ready.
    auto before = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    inspector.RequestReady(Record(2), {}, "failed here", "note2", "second", 7.5);

    EXPECT_EQ(before->GetCreatedCount(), 1);
    EXPECT_EQ(before->GetExecutedCount(), 1);
    EXPECT_EQ(before->GetReadyCount(), 0);
    kiv::TRequestInspecting r;
    before->GetExecuted(0, r);
    EXPECT_EQ(r.requestNo, 2);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.nodeId, 7.5);

    auto after = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    EXPECT_EQ(after->GetCreatedCount(), 1);
    EXPECT_EQ(after->GetExecutedCount(), 0);
    ASSERT_EQ(after->GetReadyCount(), 1);
    after->GetReady(0, r);
    EXPECT_EQ(r.state, 2);
    // Parameters kept only with allRqParams: none here; a message and a note.
    EXPECT_EQ(r.flags, 0x11 | 0x20);
    std::string text;
    EXPECT_TRUE(after->GetMessage(2, text));
    EXPECT_EQ(text, "failed here");
    EXPECT_TRUE(after->GetNote(2, text));
    // The two notes given at the end are joined with a line feed.
    EXPECT_EQ(text, "note2\nsecond");
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(after->GetParams(2, bytes));
    EXPECT_FALSE(after->GetMessage(1, text));
}

TEST_F(RequestInspectorTest, ParametersAreKeptWhenAskedForOrWhenTheRequestKeepsACopy) {
    inspector.SetSettings(Settings(8096, false, true, 64));
    inspector.RequestExecuted(Record(1), {}, "body", "extra", {}, 0);
    // The request's own copy, "kept", is stored in place of "body".
    inspector.RequestExecuted(Record(2), "kept", "body", {}, {}, 0);
    inspector.SetSettings(Settings(8096, false, false, 64));
    inspector.RequestExecuted(Record(3), {}, "body", "extra", {}, 0);
    // A request that was neither created nor executed before still lands in the ready list, with
    // its kept copy as parameters.
    inspector.RequestReady(Record(4), "kept4", {}, {}, {}, 0);
    auto s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    std::vector<uint8_t> bytes;
    struct Case {
        int32_t number;
        const char* params;
        const char* extra;
    };
    for (const Case& c :
         {Case{1, "body", "extra"}, Case{2, "kept", nullptr}, Case{3, nullptr, nullptr}, Case{4, "kept4", nullptr}}) {
        EXPECT_EQ(s->GetParams(c.number, bytes), c.params != nullptr) << c.number;
        if (c.params) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.params);
        }
        EXPECT_EQ(s->GetExtraParams(c.number, bytes), c.extra != nullptr) << c.number;
        if (c.extra) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.extra);
        }
    }
    kiv::TRequestInspecting r;
    s->GetExecuted(0, r);
    EXPECT_EQ(r.flags, 4 | 8);
}

TEST_F(RequestInspectorTest, ReadyListKeepsTheNewestUpToTheCountLimit) {
    // One more than the default limit of 8096, so exactly request 1 is pushed out.
    for (int32_t n = 1; n <= 8097; ++n) Finish(inspector, n);
    EXPECT_EQ(inspector.Count(kivnet::kInspectorReady), 8096);
    const std::vector<int32_t> ready = ReadyNumbers();
    EXPECT_EQ(ready.front(), 2);
    EXPECT_EQ(ready.back(), 8097);
    // The trimmed item went to the free list and serves the next request.
    EXPECT_EQ(inspector.FreeCount(), 1);
    inspector.RequestCreated(Record(9000));
    EXPECT_EQ(inspector.FreeCount(), 0);
}

TEST_F(RequestInspectorTest, ReadyListKeepsUnderTheMemoryLimit) {
    inspector.SetSettings(Settings(8096, false, false, 1));
    const std::string big(300000, 'm');
    // Three items take 3 * 300,224 = 900,672 bytes, below 1,048,576; a fourth would make it
    // 1,200,896, so request 1 goes.
    for (int32_t n = 1; n <= 4; ++n) Finish(inspector, n, big);
    // Three messages of 300,000 bytes and their 224 fit one megabyte, four do not.
    EXPECT_EQ(ReadyNumbers(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(inspector.MemoryTotal(), 3u * (300000 + 224));
}

TEST_F(RequestInspectorTest, MemoryLimitOfFourGigabytesDoesNotWrapToZero) {
    // 4096 megabytes are 2^32 bytes, which is 0 in 32 bits. With such a limit nothing would stay
    // in the list.
    inspector.SetSettings(Settings(8096, false, false, 4096));
    for (int32_t n = 1; n <= 3; ++n) Finish(inspector, n);
    EXPECT_EQ(inspector.Count(kivnet::kInspectorReady), 3);
}

TEST_F(RequestInspectorTest, EveryRequestKeptClearsAndNeverTrims) {
    for (int32_t n = 1; n <= 3; ++n) Finish(inspector, n);
    // Switching to keeping all requests empties the lists and returns true. From then on neither
    // the count limit of 2 nor the memory limit of 0 trims anything.
    EXPECT_TRUE(inspector.SetSettings(Settings(2, true, false, 0)));
    EXPECT_EQ(inspector.Count(kivnet::kInspectorReady), 0);
    EXPECT_EQ(inspector.MemoryTotal(), 0u);
    for (int32_t n = 1; n <= 5; ++n) Finish(inspector, n);
    EXPECT_EQ(inspector.Count(kivnet::kInspectorReady), 5);
    // Switching back returns false and makes the limits count again: after the next finished
    // request the two newest remain.
    EXPECT_FALSE(inspector.SetSettings(Settings(2, false, false, 64)));
    Finish(inspector, 6);
    EXPECT_EQ(ReadyNumbers(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(inspector.GetSettings().rqLimit, 2);
}

TEST_F(RequestInspectorTest, LimitAboveZeroIsTakenOtherwiseAnswered) {
    // A limit of zero or less changes nothing and just returns the one in force, so this doubles
    // as a query.
    EXPECT_EQ(inspector.SetLimit(0), 8096);
    EXPECT_EQ(inspector.SetLimit(-5), 8096);
    EXPECT_EQ(inspector.SetLimit(3), 3);
    EXPECT_EQ(inspector.SetLimit(0), 3);
    for (int32_t n = 1; n <= 5; ++n) Finish(inspector, n);
    EXPECT_EQ(ReadyNumbers(), (std::vector<int32_t>{3, 4, 5}));
}

TEST_F(RequestInspectorTest, IndexOutsideTheListKeepsTheRecord) {
    Finish(inspector, 1);
    auto s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    // Covers a negative index, the first one past a list of one item, and one far outside. The
    // created and executed lists are empty, so there every index is outside.
    for (int32_t index : {-1, 1, 1000}) {
        kiv::TRequestInspecting r = Record(77);
        s->GetReady(index, r);
        s->GetCreated(index, r);
        s->GetExecuted(index, r);
        EXPECT_EQ(r.requestNo, 77) << index;
    }
}

TEST_F(RequestInspectorTest, NotesAreExtendedOnReadyItemsOnly) {
    Finish(inspector, 1, {}, "first");
    Finish(inspector, 2);
    inspector.RequestCreated(Record(3));
    const uint64_t before = inspector.MemoryTotal();
    inspector.RequestUpdateNote(1, "more");
    inspector.RequestUpdateNote(2, "only");
    inspector.RequestUpdateNote(3, "not ready");
    inspector.RequestUpdateNote(99, "missing");
    // " ,more" adds six bytes, separator included, and "only" adds four because there was no note
    // to separate from. The created request 3 and the unknown 99 add nothing.
    EXPECT_EQ(inspector.MemoryTotal(), before + 6 + 4);
    auto s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    std::string note;
    EXPECT_TRUE(s->GetNote(1, note));
    EXPECT_EQ(note, "first ,more");
    EXPECT_TRUE(s->GetNote(2, note));
    EXPECT_EQ(note, "only");
    // The check mark has no place in code page 1251 and comes out as a question mark. A new
    // snapshot is needed, as the old one still holds the earlier note.
    inspector.RequestUpdateNote(2, "Ещё ✓");
    s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    EXPECT_TRUE(s->GetNote(2, note));
    EXPECT_EQ(note, "only ,\xc5\xf9\xb8 ?") << "handed out in code page 1251";
    EXPECT_FALSE(s->GetNote(3, note));
}

TEST_F(RequestInspectorTest, MarkersAreReadyItemsOfTheirOwnNumbers) {
    kivtest::FakeClock::Install();
    inspector.AddLabel("label text");
    // Separates the label's time from the later two markers, so its createTime is now - 5.
    kivtest::FakeClock::Advance(5);
    inspector.AddServerTrace("trace bytes");
    inspector.AddWarning(12.5, 3.0, "bad field");
    auto s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
    ASSERT_EQ(s->GetReadyCount(), 3);
    kiv::TRequestInspecting r[3];
    for (int i = 0; i < 3; ++i) s->GetReady(i, r[i]);
    // Labels and warnings share the id 9001; the flags tell them apart. A label is stored as a
    // note, a warning as a message and a server trace as parameters, even though parameters are
    // not kept by default.
    EXPECT_EQ(r[0].id, 9001);
    EXPECT_EQ(r[1].id, 9002);
    EXPECT_EQ(r[2].id, 9001);
    EXPECT_EQ(r[1].requestNo, r[0].requestNo + 1);
    EXPECT_EQ(r[2].requestNo, r[1].requestNo + 1);
    const uint32_t now = kivnet::RequestClock();
    EXPECT_EQ(r[1].createTime, now);
    EXPECT_EQ(r[1].endReceive, now);
    EXPECT_EQ(r[0].createTime, now - 5);
    EXPECT_EQ(r[0].flags, 0x20);
    EXPECT_EQ(r[1].flags, 4);
    EXPECT_EQ(r[2].flags, 1 | 0x11);
    EXPECT_EQ(r[2].owner, 12.5);
    EXPECT_EQ(r[2].nodeId, 3.0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(s->GetParams(r[1].requestNo, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "trace bytes");
}

TEST_F(RequestInspectorTest, ClearingKeepsTheFreeListWithinTheCountLimit) {
    inspector.SetLimit(2);
    // Keeping all requests lets six items pile up in spite of the limit of 2, so the clearing has
    // more to give back than the free list holds.
    inspector.SetSettings(Settings(2, true, false, 0));
    for (int32_t n = 1; n <= 6; ++n) Finish(inspector, n);
    inspector.SetSettings(Settings(2, false, false, 64));
    inspector.Clear();
    EXPECT_EQ(inspector.Count(kivnet::kInspectorReady), 0);
    EXPECT_EQ(inspector.FreeCount(), 3);
}

TEST_F(RequestInspectorTest, SnapshotsWhileAnotherThreadFinishesRequests) {
    inspector.SetLimit(100);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int32_t n = 1; n <= 3000; ++n) Finish(inspector, n, "m", "n");
        done = true;
    });
    int snapshots = 0;
    // The second condition guarantees at least one snapshot even if the worker finishes before the
    // loop starts.
    while (!done || snapshots == 0) {
        auto s = kiv::ComPtr<kiv::IRequestInspector>::Attach(inspector.Snapshot());
        ASSERT_LE(s->GetReadyCount(), 100);
        // The worker completes one request before creating the next, so a consistent snapshot can
        // show at most one unfinished.
        ASSERT_LE(s->GetCreatedCount() + s->GetExecutedCount(), 1);
        std::string text;
        for (int32_t i = 0; i < s->GetReadyCount(); ++i) {
            kiv::TRequestInspecting r;
            s->GetReady(i, r);
            // The worker keeps trimming items meanwhile, so the snapshot must still answer for
            // those that have left the inspector's list.
            ASSERT_TRUE(s->GetMessage(r.requestNo, text));
            ASSERT_EQ(text, "m");
        }
        ++snapshots;
    }
    worker.join();
    EXPECT_EQ(ReadyNumbers().back(), 3000);
    // One byte of message, one of note and 224 per item, for the 100 items the limit allows.
    EXPECT_EQ(inspector.MemoryTotal(), 100u * (1 + 1 + 224));  // parameters are not kept by default
}

}  // namespace
