// The scripted server and the settable memory total that the data-path suites build on: what a
// request sent is kept whole, the answer arrives as the parts given, an unscripted command fails
// as a server error, and a caller blocked in a wait is served from the server's thread.
#include "../ScriptedServer.h"

#include <gtest/gtest.h>

#include "../CountingMemoryManager.h"

namespace {

using kivnet::Request;
using kivtest::PlainRequest;
using kivtest::ScriptedServer;
using ScriptedRoad = kivtest::RequestTest;

// Counts the result parts as they arrive.
class PartCountingRequest final : public kivnet::RefCountedRequest {
public:
    // The extra reference belongs to the test, which gives it back with Release() at its end, so
    // parts can still be read once the request is done.
    explicit PartCountingRequest(uint32_t command) {
        SetCommand(command);
        AddRef();
    }
    void ProcessChunck(const void* data, uint32_t size) override {
        // Copied by pointer and length, one entry per part; the base call that follows stores the
        // bytes Result() copies out later.
        parts.emplace_back(static_cast<const char*>(data), size);
        Request::ProcessChunck(data, size);
    }
    std::vector<std::string> parts;
};

// Builds the string by length and not up to a terminator, so zero bytes inside an answer survive.
std::string Result(Request& request) {
    adt::MemoryBuffer bytes;
    request.CopyResult(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

TEST_F(ScriptedRoad, KeepsHeaderAndBodyAndAnswersInParts) {
    ScriptedServer server;
    const std::string tags = kivtest::TagBytes(3, "abc") + kivtest::TagBytes(4, std::string(300, 'x'));
    // The cuts ignore item borders. The first item is tag, length and "abc", 5 bytes in all, so
    // the cut at 2 parts its header from its text, and the cut at 202 falls among the x's.
    server.Answer(100, {tags.substr(0, 2), tags.substr(2, 200), tags.substr(202)});
    auto* request = new PartCountingRequest(100);
    const std::string body = "\x03\x02hi";
    request->SetBody(body.data(), uint32_t(body.size()));
    request->SetNodeId(400);
    request->SetSessionId(7);
    request->ChangeState(Request::kPosted);

    // Start() was not called, so the queue is served here on the test's own thread and the state
    // can be checked at once.
    EXPECT_EQ(server.ServeQueued(), 1);
    ASSERT_EQ(request->GetState(), Request::kDone);
    EXPECT_EQ(request->parts.size(), 3u);
    EXPECT_EQ(Result(*request), tags);
    // Offset 5 is the first byte after the 5-byte "abc" item, which is where the 300-byte item
    // begins.
    EXPECT_EQ(tags.substr(5, 1), "\xFF") << "a value above 240 bytes takes the long form";
    const auto sent = server.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 100u);
    EXPECT_EQ(sent[0].nodeId, 400);
    EXPECT_EQ(sent[0].sessionId, 7u);
    EXPECT_EQ(sent[0].body, body);
    request->Release();
}

TEST_F(ScriptedRoad, UnscriptedAndFailedCommandsFailAsServerErrors) {
    ScriptedServer server;
    server.Fail(33, "Нет прав");
    auto* unscripted = new PlainRequest(12);
    auto* failed = new PlainRequest(33);
    unscripted->ChangeState(Request::kPosted);
    failed->ChangeState(Request::kPosted);
    EXPECT_EQ(server.ServeQueued(), 2);
    EXPECT_EQ(unscripted->GetState(), Request::kFailed);
    EXPECT_EQ(failed->GetState(), Request::kFailed);
    EXPECT_STREQ(failed->Message().c_str(), "Нет прав");
    EXPECT_EQ(server.SentCount(33), 1u);
    EXPECT_EQ(server.SentCount(12), 1u);
    unscripted->Destroy();
    failed->Destroy();
}

TEST_F(ScriptedRoad, ServesAWaitingCallerFromItsThread) {
    ScriptedServer server;
    server.Run(528, [](const kivtest::SentRequest& sent) {
        // The zero byte needs the count constructor, since a plain literal would end at it and
        // give an empty part.
        return ScriptedServer::Parts{std::string(1, '\0'), sent.body};
    });
    // WaitResult() blocks this thread, so the answer has to come from the server's own.
    server.Start();
    auto* request = new PlainRequest(528);
    request->SetBody("echo", 4);
    request->ChangeState(Request::kPosted);
    EXPECT_TRUE(request->WaitResult(true));
    EXPECT_EQ(Result(*request), std::string("\x00", 1) + "echo");
    server.Stop();
    request->Destroy();
}

using SettableTotal = kivtest::HostHeapTest;

TEST_F(SettableTotal, TheLibraryHeapAnswersTheTotalTheTestSets) {
    EXPECT_EQ(adt::HeapMemoryManager()->GetAllocatedTotal(), 0);
    // The library asks the host at the time of the call, so a total set after the first read shows
    // in the second.
    host.SetAllocatedTotal(1258291201);
    EXPECT_EQ(adt::HeapMemoryManager()->GetAllocatedTotal(), 1258291201);
}

}  // namespace
