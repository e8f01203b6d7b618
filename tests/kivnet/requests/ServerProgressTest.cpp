/*
 * Checks how progress items reported by a server are gathered into a stack of tasks and handed on
 * to a host as a shorter stream. Blocks of tagged items are written in memory, applied to a
 * ServerProgress, and read back as readable strings for the number of task levels the host already
 * knows. The progress object remembers what it has delivered, so each delivery changes what the
 * next one contains and the order of calls within a test matters. The last test takes the same
 * path through a request and its event.
 */
#include "kivnet/requests/ServerProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/AsyncErrorList.h"

namespace {

using kivnet::ServerProgress;

// A block of items as the server writes it.
class Block {
public:
    Block& Text(uint8_t tag, const std::string& text) {
        writer_.WriteTag(tag, text.data(), static_cast<uint32_t>(text.size()));
        return *this;
    }
    Block& Value(uint8_t tag, int32_t value) {
        writer_.WriteInt(tag, value);
        return *this;
    }
    Block& Empty(uint8_t tag) {
        writer_.WriteTag(tag, nullptr, 0);
        return *this;
    }
    void ApplyTo(ServerProgress& progress, double nodeId = 0) {
        // The writer is flushed before the buffer is read; without that the block could reach
        // Apply() incomplete.
        writer_.Flush();
        progress.Apply(buffer_.Data(), buffer_.Size(), nodeId);
    }
    adt::MemoryBuffer& Bytes() {
        writer_.Flush();
        return buffer_;
    }

private:
    adt::MemoryBuffer buffer_;
    // Bound to buffer_, which therefore has to be declared first.
    adt::TaggedBufferWriter writer_{buffer_};
};

// The delivered items as "tag" or "tag=text" or "tag#value", in order.
std::vector<std::string> Delivered(ServerProgress& progress, int32_t knownDepth) {
    adt::MemoryBuffer out;
    // A depth of -1 asks for everything; otherwise it is the number of task levels the host has
    // open, from which the enter (11) and leave (12) items follow.
    progress.Deliver(out, knownDepth);
    std::vector<std::string> items;
    adt::TaggedBufferReader reader(out);
    while (const uint8_t tag = reader.NextTag()) {
        std::string item = std::to_string(tag);
        // Tags 4 to 7 carry integers. The others carry text or nothing, and an item without bytes
        // is listed as its bare tag.
        if (tag >= 4 && tag <= 7) {
            item += "#" + std::to_string(reader.ReadInt(tag));
        } else if (reader.Size()) {
            adt::String text;
            reader.ReadString(text);
            item += "=" + std::string(text.c_str());
        }
        items.push_back(item);
    }
    return items;
}

using ServerProgressTest = kivtest::RequestTest;

TEST_F(ServerProgressTest, EverythingAtNegativeDepthThenOnlyLogLines) {
    ServerProgress progress;
    Block().Text(1, "Загрузка").Text(2, "шаг 1").Value(5, 10).Value(6, 3).Text(3, "строка").ApplyTo(progress);
    EXPECT_EQ(progress.StateVersion(), 1);
    // The numbers come in the fixed order 7, 4, 5, 6 and together: 7 and 4 were not in the block
    // and are delivered as 0. The log line comes last.
    EXPECT_EQ(Delivered(progress, -1),
              (std::vector<std::string>{"1=Загрузка", "8", "2=шаг 1", "16", "7#0", "4#0", "5#10", "6#3", "3=строка"}));
    EXPECT_EQ(progress.DeliveredVersion(), 1);
    EXPECT_TRUE(Delivered(progress, 0).empty()) << "nothing changed, no log lines";
    Block().Text(3, "ещё").ApplyTo(progress);
    EXPECT_EQ(Delivered(progress, 1), (std::vector<std::string>{"3=ещё"}));
}

TEST_F(ServerProgressTest, NestedTasksAreEnteredAndOnlyChangedTextsSent) {
    ServerProgress progress;
    Block().Text(1, "верх").ApplyTo(progress);
    // The result is dropped on purpose: the call marks the outer caption as delivered, so it does
    // not come again below.
    Delivered(progress, 0);
    Block().Empty(11).Text(1, "вложенная").Value(6, 50).ApplyTo(progress);
    // The host knows one level and there are two, so 11 leads. The new task has no text for tag 2,
    // which is sent empty, and its tag 5 starts at 100.
    EXPECT_EQ(Delivered(progress, 1),
              (std::vector<std::string>{"11", "1=вложенная", "8", "2", "16", "7#0", "4#0", "5#100", "6#50"}));
    Block().Value(6, 60).ApplyTo(progress);
    EXPECT_EQ(Delivered(progress, 2), (std::vector<std::string>{"7#0", "4#0", "5#100", "6#60"}));
}

TEST_F(ServerProgressTest, APopAloneWaitsForTheNextChangeAndThenTheHostLeavesTheLevel) {
    ServerProgress progress;
    Block().Text(1, "верх").Empty(11).Text(1, "низ").ApplyTo(progress);
    Delivered(progress, -1);
    Block().Empty(12).ApplyTo(progress);
    // The pop does not count as a change of state, so nothing is sent although the host is one
    // level too deep.
    EXPECT_TRUE(Delivered(progress, 2).empty());
    Block().Text(2, "дальше").ApplyTo(progress);
    // Two known levels against one left give a single 12. The outer caption is unchanged and stays
    // out.
    EXPECT_EQ(Delivered(progress, 2), (std::vector<std::string>{"12", "2=дальше", "7#0", "4#0", "5#100", "6#0"}));
    EXPECT_EQ(progress.Tasks().size(), 1u);
}

TEST_F(ServerProgressTest, MessagesGoToTheirListsAndAtMostAHundredAreKept) {
    ServerProgress progress;
    // These lists outlive the test, so their growth is compared and not their size.
    const int32_t errorsBefore = kivnet::AsyncErrors().Count();
    const int32_t logBefore = kivnet::ServerLogRecords().Count();
    Block block;
    // The empty error text adds no record: two items with tag 9 raise the error count by one.
    block.Text(9, "ошибка сервера").Text(9, "").Text(10, "строка журнала");
    for (int i = 0; i < 120; ++i) block.Text(14, "m" + std::to_string(i));
    // An unknown tag is skipped without failing the block. The node id 77 ends up in the log
    // record.
    block.Text(99, "unknown").ApplyTo(progress, 77);
    EXPECT_EQ(kivnet::AsyncErrors().Count(), errorsBefore + 1);
    EXPECT_EQ(kivnet::ServerLogRecords().Count(), logBefore + 1);
    EXPECT_EQ(kivnet::ServerLogRecords().FirstNodeId(), 77);
    EXPECT_EQ(progress.ServerMessageCount(), 100u);
    adt::StringBuilder joined;
    progress.AppendServerMessages(joined);
    // The first hundred messages are kept, m0 to m99; the later ones reach the log alone.
    EXPECT_EQ(std::string(joined.c_str()).substr(0, 6), "m0m1m2");
    EXPECT_NE(log->All().find("m119"), std::string::npos) << "every message is logged";
}

TEST_F(ServerProgressTest, ACutBlockKeepsWhatCameBeforeAndABadValueIsRefused) {
    ServerProgress progress;
    Block block;
    block.Text(1, "до обрыва").Text(2, "текст");
    adt::MemoryBuffer& bytes = block.Bytes();
    // The two bytes cut off belong to the second text, whose stated length now runs past the end.
    // The caption before it has been applied by then and stays.
    EXPECT_THROW(progress.Apply(bytes.Data(), bytes.Size() - 2, 0), adt::TaggedReaderException);
    EXPECT_STREQ(progress.Tasks().back().caption.c_str(), "до обрыва");

    Block wrong;
    // Tag 6 holds an integer, and two bytes of text are not accepted as one.
    wrong.Text(6, "xy");
    EXPECT_THROW(wrong.ApplyTo(progress), adt::TaggedReaderException);
}

TEST_F(ServerProgressTest, TheRequestHandsProgressToTheHostAndSignalsIt) {
    auto* request = new kivtest::PlainRequest;
    const uint32_t before = request->Event().Signals();
    Block block;
    block.Text(1, "задача");
    adt::MemoryBuffer& bytes = block.Bytes();
    request->ProcessServerRequestState(bytes.Data(), bytes.Size());
    EXPECT_GT(request->Event().Signals(), before);
    std::vector<uint8_t> host;
    request->GetServerRequestState(host, -1);
    ASSERT_GE(host.size(), 2u);
    EXPECT_EQ(host[0], 1);
    // Byte 0 is the tag and byte 1 the length, which fits the one-byte form because the caption is
    // short.
    EXPECT_EQ(std::string(host.begin() + 2, host.begin() + 2 + host[1]), "задача");
    request->Destroy();
}

}  // namespace
