#include "kivnet/requests/ChunkQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/Error.h"

namespace {

using kivnet::ChunkedRequestParam;
using kivnet::Request;
using kivtest::FakeDriver;
using kivtest::PlainRequest;

// The host's chunk source: its chunks in order, then false; or a failure at a given chunk.
class ChunkSource final : public kiv::IChunkContainer {
public:
    ChunkSource(std::vector<std::string> chunks, int failAt = -1) : chunks_(std::move(chunks)), failAt_(failAt) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override { return --refs; }
    bool NextChunk(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override {
        if (next_ == failAt_) {
            kivnet::SetErrorOut(error, "нет файла", "extra", "detail");
            return false;
        }
        if (next_ >= static_cast<int>(chunks_.size())) return false;
        const std::string& chunk = chunks_[static_cast<size_t>(next_++)];
        bytes.assign(chunk.begin(), chunk.end());
        return true;
    }
    int refs = 0;

private:
    std::vector<std::string> chunks_;
    int failAt_;
    int next_ = 0;
};

using ChunkQueueTest = kivtest::RequestTest;

std::vector<std::string> Drain(uint32_t wireNumber) {
    std::vector<std::string> written;
    adt::MutexLock lock(kivnet::QueueLock(), "test");
    while (kivnet::Chunks()) {
        ChunkedRequestParam* item = kivnet::Chunks().Get();
        if (!item) continue;
        EXPECT_EQ(item->WireNumber(), wireNumber);
        written.emplace_back(reinterpret_cast<const char*>(item->Bytes().Data()), item->Bytes().Size());
        delete item;
    }
    return written;
}

TEST_F(ChunkQueueTest, ASourceIsAskedForTheNextChunkAsEachOneGoesOut) {
    ChunkSource source({"one", "two", "three"});
    ChunkedRequestParam* first = ChunkedRequestParam::FromContainer(42, &source, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Source(), &source);
    kivnet::Chunks().Add(first);
    EXPECT_EQ(kivnet::Chunks().Count(), 1);
    // One chunk is always prepared behind the one written; the empty one ends the chain.
    EXPECT_EQ(Drain(42), (std::vector<std::string>{"one", "two", "three", ""}));
    EXPECT_EQ(kivnet::Chunks().Count(), 0);
    EXPECT_EQ(source.refs, 0) << "every item let its source go";
    EXPECT_EQ(ChunkedRequestParam::FromContainer(1, nullptr, nullptr), nullptr);
}

TEST_F(ChunkQueueTest, AFailingSourceFailsItsRequest) {
    struct Case {
        int failAt;
        std::vector<std::string> written;
    };
    // The item whose follower cannot be had is not written either.
    const Case cases[] = {{1, {}}, {2, {"one"}}};
    for (const Case& c : cases) {
        auto* request = new PlainRequest;
        request->ChangeState(Request::kPosted);
        FakeDriver::SendNext();
        ChunkSource source({"one", "two", "three"}, c.failAt);
        kivnet::Chunks().Add(ChunkedRequestParam::FromContainer(request->RequestNumber(), &source, nullptr));
        EXPECT_EQ(Drain(request->RequestNumber()), c.written);
        EXPECT_EQ(request->GetState(), Request::kFailed);
        EXPECT_STREQ(request->Message().c_str(), "Запрос прерван: нет файла");
        EXPECT_STREQ(request->ExtraText().c_str(), "extra");
        EXPECT_EQ(kivnet::CanceledRequests().Get(), request->RequestNumber());
        EXPECT_EQ(source.refs, 0);
        request->Destroy();
    }
}

TEST_F(ChunkQueueTest, RemoveDropsOneRequestsChunksAndClearDropsAll) {
    for (uint32_t n : {7u, 8u, 7u, 9u}) kivnet::Chunks().Add(new ChunkedRequestParam(n));
    EXPECT_TRUE(kivnet::Chunks().Remove(7));
    EXPECT_FALSE(kivnet::Chunks().Remove(7));
    EXPECT_EQ(kivnet::Chunks().Count(), 2);
    kivnet::Chunks().Clear();
    EXPECT_EQ(kivnet::Chunks().Count(), 0);
    EXPECT_FALSE(kivnet::Chunks());
    adt::MutexLock lock(kivnet::QueueLock(), "test");
    EXPECT_EQ(kivnet::Chunks().Get(), nullptr);
}

TEST_F(ChunkQueueTest, FinishingARequestDropsItsChunks) {
    auto* request = new PlainRequest;
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    ChunkSource source({"a", "b"});
    kivnet::Chunks().Add(ChunkedRequestParam::FromContainer(request->RequestNumber(), &source, nullptr));
    EXPECT_EQ(source.refs, 1);
    FakeDriver::Complete(*request, "");
    EXPECT_FALSE(kivnet::Chunks());
    EXPECT_EQ(source.refs, 0);
    request->Destroy();
}

TEST_F(ChunkQueueTest, PushedChunksAreTakenOnlyWhileTheRequestIsSentOrReceiving) {
    auto* request = new PlainRequest;
    EXPECT_FALSE(request->SendChunk("x", 1)) << "inactive";
    request->ChangeState(Request::kPosted);
    EXPECT_FALSE(request->SendChunk("x", 1)) << "posted";
    {
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        request->ChangeState(Request::kSending);
        EXPECT_FALSE(request->SendChunk("x", 1)) << "sending";
    }
    request->ChangeState(Request::kSent);
    EXPECT_FALSE(kivnet::Chunks()) << "nothing was queued while it was refused";
    EXPECT_TRUE(request->SendChunk("one", 3));
    request->ChangeState(Request::kReceiving);
    EXPECT_TRUE(request->SendChunk("two", 3));
    EXPECT_TRUE(request->SendChunk(nullptr, 5)) << "nil data ends the chunks";
    EXPECT_TRUE(request->SendChunk("ignored", 0));
    EXPECT_EQ(Drain(request->RequestNumber()), (std::vector<std::string>{"one", "two", "", ""}));
    FakeDriver::Complete(*request, "");
    EXPECT_FALSE(request->SendChunk("late", 4)) << "done";
    EXPECT_FALSE(kivnet::Chunks());
    request->Destroy();
}

TEST_F(ChunkQueueTest, ASourceIsAskedOnlyOnceTheRequestIsSent) {
    auto* request = new PlainRequest;
    ChunkSource source({"a"});
    EXPECT_FALSE(request->SendContainerChunk(&source)) << "not sent";
    EXPECT_FALSE(kivnet::Chunks());
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    EXPECT_TRUE(request->SendContainerChunk(&source));
    EXPECT_EQ(Drain(request->RequestNumber()), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(source.refs, 0);
    FakeDriver::Complete(*request, "");
    request->Destroy();
}

TEST_F(ChunkQueueTest, CancelledNumbersComeOutInOrderForTheirRouteAndZeroWhenNone) {
    kivnet::CanceledRequestQueue& queue = kivnet::CanceledRequests();
    EXPECT_FALSE(queue);
    EXPECT_EQ(queue.Get(), 0u);
    // Routes 1 and 2 in turn.
    for (uint32_t n = 1; n <= 20; ++n) queue.Add(n * 3, 1 + n % 2);
    EXPECT_GE(queue.Capacity(), 20u);
    EXPECT_FALSE(queue.HasFor(3)) << "nothing for a third route";
    EXPECT_EQ(queue.Get(3), 0u);
    for (uint32_t n = 2; n <= 20; n += 2) EXPECT_EQ(queue.Get(1), n * 3) << "route 1's own, in order";
    EXPECT_FALSE(queue.HasFor(1));
    EXPECT_TRUE(queue.HasFor(2));
    EXPECT_EQ(queue.Get(), 3u) << "any route: the oldest";
    for (uint32_t n = 3; n <= 19; n += 2) EXPECT_EQ(queue.Get(2), n * 3);
    EXPECT_FALSE(queue);
}

}  // namespace
