// A table read's chunks as the receiving thread hands them over: counted records, the queue fed,
// and the memory limit at its bounds (bytes really passed through the request, with a fake
// allocated total), refused with its message and details.
#include "kivnet/datasources/direct/TableReaderRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../RequestTestSupport.h"
#include "../ParamTestStreams.h"

namespace kivtest {
namespace {

using kivnet::TableReaderRequest;

// 262144000 is 250 MiB received and 734003200 is 700 MiB allocated. A chunk is refused only when
// both totals are above their limits; being equal to a limit doesn't count as passing it.
TEST(TableReaderRequestLimit, BothTotalsMustBePassedStrictly) {
    struct Case {
        int64_t received;
        uint32_t allocated;
        bool refused;
    };
    // In turn: received at its limit with far more allocated, received one byte over with
    // allocated at its limit, both one over, and only allocated over. Just the third is refused.
    for (const Case& c : {Case{262144000, 800u << 20, false}, Case{262144001, 734003200, false},
                          Case{262144001, 734003201, true}, Case{262144000, 734003201, false}}) {
        EXPECT_EQ(TableReaderRequest::OverLimit(c.received, c.allocated), c.refused)
            << c.received << " " << c.allocated;
    }
}

class TableReaderRequestChunks : public RequestTest {
protected:
    // 5 MiB divides the received limit evenly, 50 chunks making 262144000 bytes, so a loop of them
    // can stop exactly on the bound.
    static constexpr uint32_t kBigChunk = 5 << 20;
    void TearDown() override {
        // The source is static and outlives the request, so a fake total left in place would reach
        // later tests.
        TableReaderRequest::SetAllocatedTotalSource(nullptr);
        if (request_) request_->Destroy();
        RequestTest::TearDown();
    }
    // Overwrites request_ without destroying the old one; a test that calls it twice has to
    // destroy the first request itself.
    void Make(double filterId) {
        request_ = new TableReaderRequest(records_, 77, "Сотрудники", true);
        request_->SetIds(77, filterId);
    }
    // One element of exactly the size (its header included).
    static std::vector<uint8_t> Element(uint32_t size) {
        // The header's length isn't known beforehand, so lengths from 1 to 15 are tried until
        // header and payload add up to the size. The size must be above 15, as the subtraction is
        // unsigned. If nothing fits, the result is empty and Feed's size check fails.
        const std::vector<uint8_t> payload(size, 0);
        for (uint32_t header = 1; header < 16; ++header) {
            const std::vector<uint8_t> bytes = Stream().Tag(30, payload.data(), size - header).Bytes();
            if (bytes.size() == size) return bytes;
        }
        return {};
    }
    // A chunk of the size (one byte: the end tag), which the queue takes when it is accepted.
    bool Feed(uint32_t size) {
        static const std::vector<uint8_t> big = Element(kBigChunk);
        static const std::vector<uint8_t> small(1, 0);
        const std::vector<uint8_t>& chunk = size == kBigChunk ? big : small;
        EXPECT_EQ(chunk.size(), size);
        request_->ProcessChunck(chunk.data(), size);
        // The pop tells whether the chunk was accepted and also empties the queue, so the 250 MiB
        // fed by the limit test don't pile up.
        return records_->Pop() != nullptr;
    }
    void Allocated(uint32_t total) {
        TableReaderRequest::SetAllocatedTotalSource([total] { return total; });
    }

    // Shared by the test and the request, which lets Feed pop what the request has just queued.
    std::shared_ptr<kivnet::TableReaderRecords> records_ = std::make_shared<kivnet::TableReaderRecords>(77);
    TableReaderRequest* request_ = nullptr;
};

TEST_F(TableReaderRequestChunks, RecordsAtTheTopLevelAreCounted) {
    Make(0);
    Stream s;
    // Four tags 21 are sent, but the two inside the nested element don't count, so the total is 2.
    s.Tag(21).Double(1, 1).Tag(2).Tag(21).Double(1, 2).Tag(2).Nested(9, Stream().Tag(21).Tag(21));
    const std::vector<uint8_t> bytes = s.Bytes();
    request_->ProcessChunck(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(request_->RecordCount(), 2u);
    EXPECT_EQ(request_->ReceivedBytes(), static_cast<int64_t>(bytes.size()));
    auto chunk = records_->Pop();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(BufferBytes(chunk->bytes), bytes);
}

TEST_F(TableReaderRequestChunks, TheLimitAtItsBoundsWithRealBytes) {
    struct Case {
        double filterId;
        std::string id;
    };
    for (const Case& c : {Case{0, "77"}, Case{5, "5"}}) {
        SCOPED_TRACE(c.id);
        if (request_) request_->Destroy();
        Make(c.filterId);
        // The highest possible allocated total, so that only the received limit keeps the chunks
        // coming in.
        Allocated(0xFFFFFFFFu);
        // Exactly the received limit in 5 MiB chunks: each still below it when it came.
        for (int64_t sent = 0; sent < TableReaderRequest::kReceivedLimit; sent += kBigChunk)
            ASSERT_TRUE(Feed(kBigChunk));
        ASSERT_EQ(request_->ReceivedBytes(), TableReaderRequest::kReceivedLimit);
        // The total is compared before the new chunk is added: 262144000 isn't over the limit yet,
        // and only afterwards does it become 262144001.
        EXPECT_TRUE(Feed(1)) << "at the received limit a chunk still goes in, however much is allocated";
        Allocated(TableReaderRequest::kAllocatedLimit);
        EXPECT_TRUE(Feed(1)) << "above the received limit, at the allocated one";
        EXPECT_NE(request_->GetState(), kivnet::Request::kFailed);
        Allocated(TableReaderRequest::kAllocatedLimit + 1);
        EXPECT_FALSE(Feed(1)) << "both limits passed";
        EXPECT_EQ(request_->GetState(), kivnet::Request::kFailed);
        EXPECT_STREQ(request_->Message().c_str(), "Превышен допустимый размер полученных записей");
        // The id in brackets is the filter's when there is one (5), otherwise the table's (77). No
        // records are counted because the chunks hold tag 30 only.
        EXPECT_EQ(std::string(request_->Detailing().c_str()),
                  "узел: Сотрудники[" + c.id +
                      "], загружено: 262144002 байт, 0 записей, всего выделено памяти: "
                      "734003201 байт");
        // Only the two accepted single bytes were added; the refused one isn't counted.
        EXPECT_EQ(request_->ReceivedBytes(), TableReaderRequest::kReceivedLimit + 2);
    }
}

}  // namespace
}  // namespace kivtest
