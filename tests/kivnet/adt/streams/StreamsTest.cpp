/*
 * Exercises the stream base classes through small fakes, then the streams that write to and read
 * from a memory buffer. The fakes override just the basic operations, so Skip, Available,
 * WriteItems and GetSize32 run their inherited code, and what that code asks for is recorded or
 * preset. The memory stream tests then follow positions and sizes across a sequence of calls on
 * one stream, so the order of the steps within them matters.
 */
#include "kivnet/adt/streams/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"

namespace {

// An input stream over n bytes that records the size of every read it is asked for.
class CountingInput : public adt::InputStream {
public:
    explicit CountingInput(uint32_t size) : left_(size) {}
    // The requested size is logged before it is clamped, so reads at or past the end show up in
    // asked too, while consumed counts just the bytes delivered.
    uint32_t Read(void* dest, uint32_t n) override {
        asked.push_back(n);
        const uint32_t got = std::min(n, left_);
        std::memset(dest, 'x', got);
        left_ -= got;
        consumed += got;
        return got;
    }
    std::vector<uint32_t> asked;
    uint32_t consumed = 0;

private:
    uint32_t left_;
};

// Keeps each Write as a separate string, so call boundaries, order and empty writes stay visible.
class RecordingOutput : public adt::OutputStream {
public:
    void Write(const void* data, uint32_t n) override { writes.emplace_back(static_cast<const char*>(data), n); }
    std::vector<std::string> writes;
};

// Reports any size without holding data, which lets a 4 GiB stream be tested without the memory
// for it.
class SizedStream : public adt::SeekableInputStream {
public:
    explicit SizedStream(uint64_t size) : size_(size) {}
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint64_t GetSize() override { return size_; }
    void Seek(uint64_t) override {}
    void SeekToEnd() override {}

private:
    uint64_t size_;
};

// A short read does not end the skip; a read of 0 does. With 700 bytes and a skip of 1500, the
// first request of 1024 yields 700, the next asks for the remaining 800 and gets 0, and the loop
// stops.
TEST(InputStream, SkipReadsInPiecesOfAtMost1024) {
    struct Case {
        uint32_t size;
        uint32_t skip;
        std::vector<uint32_t> asked;
        uint32_t consumed;
    };
    const Case cases[] = {
        {3000, 1500, {1024, 476}, 1500},
        {700, 1500, {1024, 800}, 700},  // the end comes first: 700 bytes, then 0
        {3000, 0, {}, 0},
        {3000, 2048, {1024, 1024}, 2048},
    };
    for (const Case& c : cases) {
        CountingInput in(c.size);
        in.Skip(c.skip);
        EXPECT_EQ(in.consumed, c.consumed) << c.size << "/" << c.skip;
        EXPECT_EQ(in.asked, c.asked) << c.size << "/" << c.skip;
    }
}

TEST(InputStream, AvailableIsZeroByDefault) {
    CountingInput in(10);
    EXPECT_EQ(in.Available(), 0u);
}

TEST(OutputStream, WriteItemsWritesEachPieceInOrder) {
    RecordingOutput out;
    out.WriteItems(nullptr, 0);
    EXPECT_TRUE(out.writes.empty());

    // The empty piece in the middle must still reach Write as a call of its own.
    const adt::WriteItem pieces[] = {{3, "abc"}, {0, ""}, {2, "de"}};
    out.WriteItems(pieces, 3);
    EXPECT_EQ(out.writes, (std::vector<std::string>{"abc", "", "de"}));
}

TEST(SeekableInputStream, GetSize32RefusesFourGibibytes) {
    // The largest value 32 bits can hold still passes; one more must throw rather than wrap to 0.
    SizedStream fits(0xFFFFFFFFull);
    EXPECT_EQ(fits.GetSize32(), 0xFFFFFFFFu);
    SizedStream big(0x100000000ull);
    try {
        big.GetSize32();
        FAIL() << "no exception";
    } catch (const adt::Exception& e) {
        EXPECT_STREQ(e.what(), "size too big 4294967296");
    }
}

// The bytes are visible in the target right after each call, with no flush. The 3 bytes of the two
// pieces follow the first 10 and fit in the capacity of 256.
TEST(MemoryOutputStream, AppendsToTheTargetLikeTheBuffer) {
    adt::MemoryBuffer target;
    adt::MemoryOutputStream out(target);
    out.Write("", 0);
    EXPECT_EQ(target.Size(), 0u);
    EXPECT_EQ(target.Capacity(), 0u);
    out.Write("0123456789", 10);
    EXPECT_EQ(target.Capacity(), 256u);  // max(2 x 0 + 256, 10)
    const adt::WriteItem pieces[] = {{2, "ab"}, {1, "c"}};
    out.WriteItems(pieces, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Data()), target.Size()), "0123456789abc");
}

TEST(SeekableMemoryInputStream, ReadsAreClampedAtTheEnd) {
    adt::MemoryBuffer source;
    source.Append("abcdefghijkl", 12);
    adt::SeekableMemoryInputStream in(source);
    EXPECT_EQ(in.GetSize(), 12u);

    char dest[8] = {};
    in.Seek(10);
    EXPECT_EQ(in.Read(dest, 5), 2u);
    EXPECT_EQ(std::string(dest, 2), "kl");
    EXPECT_EQ(in.Position(), 12u);
    EXPECT_EQ(in.Read(dest, 5), 0u);

    // Seeking beyond the end is allowed and the position is kept as given. The bytes left must
    // count as 0 there, since an unsigned 12 - 100 would wrap to a huge length. A later seek back
    // makes the stream readable again.
    in.Seek(100);
    EXPECT_EQ(in.Read(dest, 5), 0u);
    EXPECT_EQ(in.Position(), 100u);

    in.Seek(0);
    EXPECT_EQ(in.Read(dest, 4), 4u);
    EXPECT_EQ(std::string(dest, 4), "abcd");
    in.Skip(3);
    EXPECT_EQ(in.Position(), 7u);

    in.SeekToEnd();
    EXPECT_EQ(in.Position(), 12u);
    EXPECT_EQ(in.Read(dest, 1), 0u);
}

// A buffer that was never filled has no block, so the reader must cope with a null data pointer.
TEST(SeekableMemoryInputStream, EmptySourceReadsNothing) {
    adt::MemoryBuffer source;
    adt::SeekableMemoryInputStream in(source);
    char dest[4];
    EXPECT_EQ(in.Read(dest, 4), 0u);
    EXPECT_EQ(in.GetSize32(), 0u);
}

}  // namespace
