// The tag streams with the host refusing each of their allocations in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../FailingAllocations.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/Streams.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/WideString.h"

namespace {

using kivtest::Refusal;
using kivtest::RunFailingEachAllocation;
using Bytes = std::vector<uint8_t>;

const std::string kLong(5000, 'q');                             // over the staging block and the reader's window
const std::string kText = "\xCF\xF0\xE8\xE2\xE5\xF2 and more";  // 1251 text, read back as UTF-8

// The same elements through any writer.
void WriteElements(adt::TaggedWriter& w) {
    w.WriteInt(1, -5);
    w.WriteString(2, kText.c_str());
    w.WriteTag(3, kLong.data(), static_cast<uint32_t>(kLong.size()));
    adt::MemoryTaggedWriter nested;
    nested.WriteInt(1, 42);
    nested.WriteString(2, "inner");
    w.WriteNested(4, nested);
    w.WriteString(5, kText.c_str());
}

Bytes ExpectedBytes() {
    adt::MemoryTaggedWriter w;
    WriteElements(w);
    return Bytes(w.Data(), w.Data() + w.Size());
}

// Reads what WriteElements wrote and checks every value (the nested stream is skipped).
void ReadElements(adt::TaggedReader& r) {
    constexpr uint32_t nestedSize = 6 + 7;  // an integer and "inner", each with its header
    EXPECT_EQ(r.ReadInt(1), -5);
    adt::String text;
    r.ReadString(2, text);
    EXPECT_EQ(std::string(text.View()), kText);
    adt::MemoryBuffer block;
    r.ReadMemoryBuffer(3, block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), block.Size()), kLong);
    EXPECT_EQ(r.NextTag(), 4);
    EXPECT_EQ(r.Size(), nestedSize);
    adt::String utf8;
    EXPECT_EQ(r.NextTag(), 5);
    r.ReadUtf8String(utf8);
    EXPECT_EQ(std::string(utf8.View()), "Привет and more");
    EXPECT_EQ(r.NextTag(), 0);
}

class TaggedStreamsAllocationTest : public kivtest::HostHeapTest {};

TEST_F(TaggedStreamsAllocationTest, WritersSucceedWithTheRightBytesOrFailCleanly) {
    const Bytes expected = ExpectedBytes();
    struct Writer {
        const char* name;
        bool (*write)(const Bytes& expected);
    };
    const Writer writers[] = {
        {"memory writer",
         [](const Bytes& want) {
             adt::MemoryTaggedWriter w;
             WriteElements(w);
             EXPECT_EQ(Bytes(w.Data(), w.Data() + w.Size()), want);
             return true;
         }},
        {"buffer writer",
         [](const Bytes& want) {
             adt::MemoryBuffer target;
             {
                 adt::TaggedBufferWriter w(target);
                 WriteElements(w);
             }
             EXPECT_EQ(Bytes(target.Data(), target.Data() + target.Size()), want);
             return true;
         }},
        {"stream writer",
         [](const Bytes& want) {
             adt::MemoryBuffer target;
             adt::MemoryOutputStream out(target);
             adt::StreamTaggedWriter w(out);
             WriteElements(w);
             w.Flush();
             EXPECT_EQ(Bytes(target.Data(), target.Data() + target.Size()), want);
             return true;
         }},
    };
    for (const Writer& writer : writers) {
        for (Refusal mode : {Refusal::kOnce, Refusal::kFromThenOn}) {
            SCOPED_TRACE(writer.name);
            const kivtest::FaultRun run = RunFailingEachAllocation(host, mode, [&] { return writer.write(expected); });
            EXPECT_GT(run.allocations, 0) << "the run refused nothing";
        }
    }
}

TEST_F(TaggedStreamsAllocationTest, ReadersSucceedWithTheRightValuesOrFailCleanly) {
    const Bytes bytes = ExpectedBytes();
    struct Reader {
        const char* name;
        bool (*read)(const Bytes& bytes);
    };
    const Reader readers[] = {
        {"buffer reader",
         [](const Bytes& in) {
             adt::MemoryBuffer source;
             source.Assign(in.data(), static_cast<uint32_t>(in.size()));
             adt::TaggedBufferReader r(source);
             ReadElements(r);
             return true;
         }},
        {"stream reader",
         [](const Bytes& in) {
             adt::MemoryBuffer source;
             source.Assign(in.data(), static_cast<uint32_t>(in.size()));
             adt::SeekableMemoryInputStream stream(source);
             adt::StreamTaggedReader r(stream);
             ReadElements(r);
             return true;
         }},
        {"memory reader with a block of its own",
         [](const Bytes& in) {
             adt::MemoryTaggedReader r;
             uint8_t* room = r.PrepareBuffer(static_cast<uint32_t>(in.size()));
             std::copy(in.begin(), in.end(), room);
             ReadElements(r);
             return true;
         }},
    };
    for (const Reader& reader : readers) {
        for (Refusal mode : {Refusal::kOnce, Refusal::kFromThenOn}) {
            SCOPED_TRACE(reader.name);
            const kivtest::FaultRun run = RunFailingEachAllocation(host, mode, [&] { return reader.read(bytes); });
            EXPECT_GT(run.allocations, 0) << "the run refused nothing";
        }
    }
}

}  // namespace
