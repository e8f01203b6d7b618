// The asynchronous executor against kva: its states, results, errors, cancels and chunks.
#include "kivnet/requests/AsyncExecutor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Streams_intf.h"

namespace {

using kivnet::AsyncExecutor;

class AsyncExecutorTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, kivtest::RoadTimings());
        connection_->SetNotifyWindow(true);
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva_.Port());
        connection_->SetConnectionParams(p.Get());
        connection_->StartIoThreads();
        executor_ = kiv::ComPtr<kiv::IAsyncExecutor>::Attach(new AsyncExecutor);
    }
    void TearDown() override {
        executor_.Reset();
        connection_->StopIoThreads();
        connection_.reset();
        RequestTest::TearDown();
    }

    void Start(uint32_t command, const std::string& body) {
        kiv::TRequestHeader header;
        header.RequestID = command;
        executor_->Start(header, body.data(), static_cast<int32_t>(body.size()));
    }
    // Waits on the request's event (bounded) until the executor leaves state 1.
    int32_t Settle() {
        for (int i = 0; i < 200 && executor_->GetState() == AsyncExecutor::kRunning; ++i) executor_->Wait(50);
        return executor_->GetState();
    }

    kva::test::KvaProcess kva_;
    std::unique_ptr<kivnet::ServerConnection> connection_;
    kiv::ComPtr<kiv::IAsyncExecutor> executor_;
};

TEST_F(AsyncExecutorTest, BeforeAnyStartNothingIsThere) {
    kiv::TRequestStateInfo info;
    EXPECT_FALSE(executor_->GetStateInfo(info));
    EXPECT_FALSE(executor_->SendChunk("x", 1));
    EXPECT_FALSE(executor_->NeedsChunk());
    kiv::IInputStream* chunk = reinterpret_cast<kiv::IInputStream*>(&info);
    executor_->WaitChunkRequest(&chunk);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(executor_->GetState(), AsyncExecutor::kIdle);
    std::vector<uint8_t> bytes = {1};
    kiv::IError* error = nullptr;
    EXPECT_FALSE(executor_->GetResultBytes(bytes, &error));
    EXPECT_EQ(error, nullptr);
    char text[4] = {'x', 'x', 'x', 'x'};
    int32_t percent = 0;
    executor_->GetProgress(text, sizeof text, percent);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(percent, -1);
    // A cancel before any start leaves nothing to report.
    executor_->Cancel(nullptr);
    EXPECT_EQ(executor_->GetState(), AsyncExecutor::kCancelled);
    kiv::IUnknown* result = nullptr;
    executor_->GetResult(&result, &error);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(AsyncExecutorTest, EndsDoneOrFailedAndStaysSo) {
    struct Case {
        const char* name;
        uint32_t command;
        std::string body;
        int32_t state;
        const char* reply;    // for state 2
        const char* message;  // for state 3
    } cases[] = {
        {"echo", 60001, "асинхронное эхо", AsyncExecutor::kDone, "асинхронное эхо", nullptr},
        {"server error", 60003, kivnet::EncodeItems({{1, kivnet::CompactTextFromUtf8("сбой")}}), AsyncExecutor::kFailed,
         nullptr, "сбой"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.command, c.body);
        ASSERT_EQ(Settle(), c.state) << log->All();
        EXPECT_EQ(executor_->GetState(), c.state) << "the end state is kept";
        std::vector<uint8_t> bytes;
        kiv::IError* error = nullptr;
        EXPECT_TRUE(executor_->GetResultBytes(bytes, &error));
        if (c.reply) {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.reply);
            kiv::TRequestStateInfo info;
            ASSERT_TRUE(executor_->GetStateInfo(info));
            EXPECT_EQ(info.received_bytes, std::strlen(c.reply));
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error->GetMessage(), c.message);
            error->Release();
        }
    }
}

// The host may release an executor while its request is still queued (here before the connection
// is up): the request goes out later with a body of its own, never the executor's freed memory.
TEST_F(AsyncExecutorTest, ARequestOutlivesTheExecutorThatStartedIt) {
    for (int i = 0; i < 5; ++i) Start(60001, std::string(4000, static_cast<char>('a' + i)));
    executor_.Reset();
    executor_ = kiv::ComPtr<kiv::IAsyncExecutor>::Attach(new AsyncExecutor);
    Start(60001, "после");
    ASSERT_EQ(Settle(), AsyncExecutor::kDone) << log->All();
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(executor_->GetResultBytes(bytes, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "после");
}

TEST_F(AsyncExecutorTest, CancelEndsTheRunningRequestWithItsReason) {
    struct Case {
        const char* reason;
        const char* message;
    } cases[] = {{nullptr, "Запрос прерван"}, {"пользователь", "Запрос прерван: пользователь"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const uint32_t ms = 2000;
        Start(60005, kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}}));
        executor_->Cancel(c.reason);
        EXPECT_EQ(executor_->GetState(), AsyncExecutor::kCancelled);
        kiv::IUnknown* result = nullptr;
        kiv::IError* error = nullptr;
        executor_->GetResult(&result, &error);
        EXPECT_EQ(result, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage(), c.message);
        error->Release();
    }
}

TEST_F(AsyncExecutorTest, ChunkedResultComesAsAStreamAndASecondStartIsFollowed) {
    executor_->SetOptions(AsyncExecutor::kChunkedResult);
    Start(60001, "кусок");
    kiv::IInputStream* chunk = nullptr;
    executor_->WaitChunkRequest(&chunk);
    ASSERT_NE(chunk, nullptr) << log->All();
    char bytes[32] = {};
    EXPECT_EQ(chunk->Read(bytes, sizeof bytes), static_cast<int32_t>(std::strlen("кусок")));
    EXPECT_STREQ(bytes, "кусок");
    chunk->Release();
    EXPECT_FALSE(executor_->NeedsChunk());

    // The first request is dropped by the executor but still ends; the state follows the second.
    executor_->SetOptions(0);
    Start(60003, kivnet::EncodeItems({{1, kivnet::CompactTextFromUtf8("первый")}}));
    Start(60001, "второй");
    ASSERT_EQ(Settle(), AsyncExecutor::kDone);
    kiv::IUnknown* result = nullptr;
    kiv::IError* error = nullptr;
    executor_->GetResult(&result, &error);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(error, nullptr);
    char reply[32] = {};
    EXPECT_EQ(static_cast<kiv::IInputStream*>(result)->Read(reply, sizeof reply),
              static_cast<int32_t>(std::strlen("второй")));
    result->Release();
}

TEST_F(AsyncExecutorTest, PushedChunksReachTheServerInOrder) {
    Start(60010, "");
    const std::vector<std::string> chunks = {"один", std::string(70000, 'x'), "три"};
    // A chunk is taken only once the request is sent.
    bool taken = false;
    for (int i = 0; i < 200 && !taken; ++i) {
        taken = executor_->SendChunk(chunks[0].data(), static_cast<int32_t>(chunks[0].size()));
        if (!taken) executor_->Wait(50);
    }
    ASSERT_TRUE(taken) << log->All();
    EXPECT_TRUE(executor_->SendChunk(chunks[1].data(), static_cast<int32_t>(chunks[1].size())));
    EXPECT_TRUE(executor_->SendChunk(chunks[2].data(), static_cast<int32_t>(chunks[2].size())));
    EXPECT_TRUE(executor_->SendChunk(nullptr, 0)) << "the end of the chunks";
    ASSERT_EQ(Settle(), AsyncExecutor::kDone) << log->All();
    kiv::IUnknown* result = nullptr;
    kiv::IError* error = nullptr;
    executor_->GetResult(&result, &error);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(error, nullptr);
    std::string reply(256, '\0');
    reply.resize(static_cast<size_t>(static_cast<kiv::IInputStream*>(result)->Read(reply.data(), 256)));
    result->Release();
    EXPECT_TRUE(reply == kivtest::ChunkDigest(chunks));
    EXPECT_FALSE(executor_->SendChunk("late", 4)) << "the request is over";
}

}  // namespace
