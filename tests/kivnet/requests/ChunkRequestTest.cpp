#include "kivnet/requests/ChunkRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "../RequestTestSupport.h"

namespace {

using kivnet::Request;
using kivtest::FakeDriver;

class TestChunkRequest final : public kivnet::ChunkRequest {
public:
    TestChunkRequest() {
        SetCommand(33);
        AddRef();
    }
};

using ChunkRequestTest = kivtest::RequestTest;

std::string ReadChunk(kiv::IInputStream& chunk, int32_t step) {
    std::string all;
    char buffer[16];
    int32_t n;
    while ((n = chunk.Read(buffer, step)) > 0) all.append(buffer, n);
    EXPECT_EQ(n, 0);
    return all;
}

TEST_F(ChunkRequestTest, EveryPartWithBytesIsOneChunkTakenOldestFirst) {
    auto* request = new TestChunkRequest;
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    const uint32_t before = request->Event().Signals();
    {
        adt::MutexLock lock(kivnet::ReceiveLock(), "test");
        request->ChangeState(Request::kReceiving);
        for (const char* part : {"first", "", "second part", "3"}) request->ProcessChunck(part, std::strlen(part));
        request->ProcessChunck(nullptr, 0);
        request->ChangeState(Request::kDone);
    }
    EXPECT_GE(request->Event().Signals(), before + 3);
    EXPECT_EQ(request->ReceivedBytes(), 17);
    char none[4];
    EXPECT_EQ(request->InternalRead(none, 4), 0) << "the request keeps no result of its own";
    for (const char* expected : {"first", "second part", "3"}) {
        EXPECT_TRUE(request->HasChunk());
        kiv::IInputStream* chunk = request->GetChunk();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(ReadChunk(*chunk, 4), expected);
        EXPECT_EQ(chunk->Release(), 0u);
    }
    EXPECT_FALSE(request->HasChunk());
    EXPECT_EQ(request->GetChunk(), nullptr);
    request->Release();
}

TEST_F(ChunkRequestTest, UntakenChunksGoWithTheRequestAndTakenOnesWithTheirReader) {
    auto* request = new TestChunkRequest;
    request->ReceivedSend("", 0);
    request->ProcessChunck("a", 1);
    request->ProcessChunck("bb", 2);
    kiv::IInputStream* taken = request->GetChunk();
    request->Release();  // frees the request and the chunk still in its list
    EXPECT_EQ(ReadChunk(*taken, 100), "a");
    taken->Release();
}

TEST_F(ChunkRequestTest, AnExecutorRequestKeepsNoChunks) {
    class Plain final : public kivnet::AssyncRequest {};
    auto* request = new Plain;
    request->AddRef();
    request->ProcessChunck("x", 1);
    request->ReceivedSend("xy", 2);
    EXPECT_FALSE(request->HasChunk());
    EXPECT_EQ(request->GetChunk(), nullptr);
    char result[4];
    EXPECT_EQ(request->InternalRead(result, 4), 2) << "its parts are its own result";
    request->Release();
}

}  // namespace
