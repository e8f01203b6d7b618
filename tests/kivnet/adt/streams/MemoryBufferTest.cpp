/*
 * Checks how a growable byte buffer moves between borrowed inline memory and heap blocks it owns.
 * The tests watch three things together: the data pointer, which shows whether memory was reused
 * or replaced; Owns and Capacity, which show the mode; and the recorded allocations of the
 * fixture's host. Later tests store UTF-16 texts in the same bytes, where the size counts the
 * terminator too.
 */
#include "kivnet/adt/streams/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"

namespace {

class MemoryBufferTest : public kivtest::HostHeapTest {};

// Filling exactly 1024 bytes must stay in the inline room without any allocation. One more byte
// grows the buffer to 2 x 1024 + 256 = 2304, and the request to the host is 16 bytes larger than
// that capacity.
TEST_F(MemoryBufferTest, AnInlineBufferKeepsUpToItsRoomAndThenMovesToAnOwnedBlock) {
    adt::InlineMemoryBuffer b;
    const uint8_t* room = b.Data();
    EXPECT_EQ(b.Capacity(), 1024u);
    EXPECT_FALSE(b.Owns());
    std::vector<uint8_t> bytes(1025);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    b.Append(bytes.data(), 1024);
    EXPECT_EQ(b.Data(), room);
    EXPECT_TRUE(host.requests.empty());

    b.Append(bytes.data() + 1024, 1);
    EXPECT_TRUE(b.Owns());
    EXPECT_EQ(b.Capacity(), 2304u);
    EXPECT_EQ(host.requests, std::vector<int32_t>{2304 + 16});
    ASSERT_EQ(b.Size(), 1025u);
    EXPECT_EQ(std::memcmp(b.Data(), bytes.data(), 1025), 0);
}

// From capacity 0 the formula gives 2 x 0 + 256 = 256, so 10 bytes get 256, while 300 bytes exceed
// it and get exactly 300. Appending nothing must not allocate, so the data pointer stays null.
TEST_F(MemoryBufferTest, AppendGrowsToTwiceTheCapacityPlus256OrWhatIsNeeded) {
    struct Case {
        uint32_t first;
        uint32_t capacity;
    };
    for (const Case& c : {Case{10, 256}, Case{300, 300}}) {
        adt::MemoryBuffer b;
        const std::string text(c.first, 'q');
        b.Append(text.data(), c.first);
        EXPECT_EQ(b.Capacity(), c.capacity) << c.first;
        EXPECT_EQ(b.Size(), c.first);
    }
    adt::MemoryBuffer b;
    b.Append("x", 0);
    EXPECT_EQ(b.Data(), nullptr);
}

// The source pointer lies inside the block that growth replaces, so the old bytes must still be
// readable when they are copied.
TEST_F(MemoryBufferTest, AppendingItsOwnBytesSurvivesTheGrowth) {
    adt::MemoryBuffer b;
    b.Assign("abcd", 4);
    b.Append(b.Data(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "abcdabcd");
}

TEST_F(MemoryBufferTest, MoveFromAnOwningBufferTakesItsBlock) {
    adt::MemoryBuffer source;
    source.Assign("payload", 7);
    const uint8_t* block = source.Data();
    {
        adt::MemoryBuffer target;
        target.Assign("old", 3);
        target.MoveFrom(source);
        EXPECT_EQ(target.Data(), block);
        EXPECT_EQ(target.Size(), 7u);
        EXPECT_TRUE(target.Owns());
        EXPECT_EQ(source.Data(), nullptr);
        EXPECT_EQ(source.Size(), 0u);
        EXPECT_EQ(source.Capacity(), 0u);
        EXPECT_FALSE(source.Owns());
        // Moving a buffer onto itself must not drop its block.
        target.MoveFrom(target);
        EXPECT_EQ(target.Data(), block);
    }
    EXPECT_TRUE(host.live.empty());
}

// Inline room cannot change hands, so the target only loses its content: an owning target ends
// with a null pointer, an inline one keeps its room at size 0. The lender keeps its 4 bytes.
TEST_F(MemoryBufferTest, MoveFromALendingBufferLeavesNoBytes) {
    adt::InlineMemoryBuffer lender;
    lender.Assign("lent", 4);
    adt::MemoryBuffer owned;
    owned.Assign("mine", 4);
    owned.MoveFrom(lender);
    EXPECT_EQ(owned.Data(), nullptr);
    EXPECT_EQ(owned.Size(), 0u);
    EXPECT_FALSE(owned.Owns());

    adt::InlineMemoryBuffer inlineTarget;
    const uint8_t* room = inlineTarget.Data();
    inlineTarget.Assign("abc", 3);
    inlineTarget.MoveFrom(lender);
    EXPECT_EQ(inlineTarget.Data(), room);
    EXPECT_EQ(inlineTarget.Capacity(), 1024u);
    EXPECT_EQ(inlineTarget.Size(), 0u);
    EXPECT_EQ(lender.Size(), 4u);
}

TEST_F(MemoryBufferTest, AssignUsesThePresentMemoryWhenItIsLargeEnough) {
    adt::InlineMemoryBuffer b;
    const uint8_t* room = b.Data();
    b.Assign("12345", 5);
    EXPECT_EQ(b.Data(), room);
    EXPECT_FALSE(b.Owns());
    adt::MemoryBuffer other;
    other.Assign("xy", 2);
    b = other;
    EXPECT_EQ(b.Data(), room);
    EXPECT_TRUE(b == other);
    other = other;
    EXPECT_EQ(other.Size(), 2u);

    // From an inline buffer whose bytes moved to the heap: its stale room is not copied.
    adt::InlineMemoryBuffer grown;
    grown.Assign("stale", 5);
    const std::string big(2000, 'b');
    grown.Assign(big.data(), 2000);
    // The heap block now begins with "bbb" while the inline room still holds "stale", so the copy
    // shows which memory was read.
    grown.SetSize(3);
    b = grown;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "bbb");
    EXPECT_EQ(b.Data(), room);
}

TEST_F(MemoryBufferTest, EqualityAndReserve) {
    adt::MemoryBuffer a, b;
    EXPECT_TRUE(a == b);
    a.Assign("abc", 3);
    b.Assign("abd", 3);
    EXPECT_FALSE(a == b);
    b.SetSize(2);
    a.SetSize(2);
    EXPECT_TRUE(a == b);
    // Reserving less than the present size cuts the content: size 2 drops to 1 along with the
    // capacity.
    a.Reserve(1);
    EXPECT_EQ(a.Capacity(), 1u);
    EXPECT_EQ(a.Size(), 1u);
    b.SetSize(40);
    EXPECT_GE(b.Capacity(), 40u);
    EXPECT_EQ(b.Data()[0], 'a');
}

TEST_F(MemoryBufferTest, HoldsZeroTerminatedUtf16Texts) {
    // Three one-byte characters become three UTF-16 units plus a terminator, 4 x 2 = 8 bytes.
    adt::MemoryBuffer b("\xC4\xEE\xEC");  // "Дом" in Windows-1251
    ASSERT_EQ(b.Size(), 8u);
    EXPECT_EQ(std::u16string(b.Wide()), u"Дом");
    EXPECT_EQ(b.Wide()[3], 0);
    EXPECT_EQ(std::u16string(b.SetWideFromAnsi("")), u"");
    EXPECT_EQ(b.Size(), 2u);
    b.SetWide(u"ab");
    EXPECT_EQ(b.Size(), 6u);
    EXPECT_EQ(std::u16string(b.Wide()), u"ab");
    // A null text is stored like an empty one, as a lone terminator of 2 bytes.
    b.SetWide(nullptr);
    EXPECT_EQ(b.Size(), 2u);
    EXPECT_EQ(b.Wide()[0], 0);
}

TEST_F(MemoryBufferTest, HoldsNumbersAsUtf16Texts) {
    adt::MemoryBuffer b;
    b.SetWideInt(-42);
    ASSERT_EQ(b.Size(), 8u);  // three units and the terminator
    EXPECT_EQ(std::u16string(b.Wide()), u"-42");
    struct Case {
        double value;
        const char16_t* text;
    };
    // The texts carry at most six significant digits, so 123456789 is rounded to 1.23457e+08,
    // while -0.0001 still stays in plain notation.
    for (const Case& c : {Case{0.5, u"0.5"}, Case{1e20, u"1e+20"}, Case{123456789.0, u"1.23457e+08"},
                          Case{-0.0001, u"-0.0001"}, Case{100.0, u"100"}}) {
        b.SetWideDouble(c.value);
        EXPECT_EQ(std::u16string(b.Wide()), c.text) << c.value;
    }
}

}  // namespace
