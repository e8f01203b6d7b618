// Cursor keys: the four words computed by hand from their formulas, identity by those words alone,
// the virtual mark, the fields that Set and Assign touch, and the dump.
#include "kivnet/rowsets/cursors/CursorKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {
namespace {

// The words over a byte sequence, straight from the definitions.
struct Words {
    uint32_t adler = 1;
    uint32_t hash = 0;
    int32_t length = 0;
    int32_t count = 0;

    // Carries the running state across calls, so splitting one byte run over two appends gives the
    // same adler, hash and length; only count tells them apart.
    void Append(const std::vector<uint8_t>& bytes) {
        // The low half starts at 1 and the high half at 0, which is why a sequence without bytes
        // leaves adler at 1.
        uint32_t a = adler & 0xFFFF, b = adler >> 16;
        for (const uint8_t byte : bytes) {
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
            // A left rotation by three: the top bits re-enter at the bottom, so 0xE0000000 turns
            // into 7 before the byte is XORed in.
            hash = byte ^ ((hash << 3) | (hash >> 29));
        }
        // Both halves are below 65521 and so fit in 16 bits; packing them can't let one spill into
        // the other.
        adler = (b << 16) | a;
        length += static_cast<int32_t>(bytes.size());
        ++count;
    }
};

// The bytes in memory order; on a little-endian machine 1.5 gives six zero bytes, then F8 3F.
std::vector<uint8_t> BytesOf(double value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// Uses EXPECT rather than ASSERT, so one run reports every word that differs.
void ExpectWords(const CursorKey& key, const Words& words) {
    EXPECT_EQ(key.adler, words.adler);
    EXPECT_EQ(key.hash, words.hash);
    EXPECT_EQ(key.length, words.length);
    EXPECT_EQ(key.count, words.count);
}

TEST(CursorKeyTest, ANewKeyHasTheDefaults) {
    const CursorKey key;
    EXPECT_EQ(key.first_word, 0);
    EXPECT_EQ(key.parent_table, -1);
    EXPECT_EQ(key.parent_row_id, -1);
    EXPECT_EQ(key.parent_data_link, -1);
    EXPECT_FALSE(key.restricted);
    EXPECT_EQ(key.cursor_type, 0);
    ExpectWords(key, Words{});
    EXPECT_TRUE(key.key.IsEmpty());
    EXPECT_EQ(key.table_id, 0);
    EXPECT_EQ(key.unique_number, 0);
    EXPECT_FALSE(key.scripted);
}

TEST(CursorKeyTest, TheFourWordsFollowTheAppends) {
    // Known values of the formulas for "abc": Adler-32 0x024D0127, hash 0x61 -> 0x36A -> 0x1B33.
    CursorKey abc;
    abc.AddString("abc");
    EXPECT_EQ(abc.adler, 0x024D0127u);
    EXPECT_EQ(abc.hash, 0x1B33u);

    CursorKey key;
    Words words;
    key.AddInt(0x01020304);
    words.Append({0x04, 0x03, 0x02, 0x01});
    // The argument is a double, and the expected words take its eight raw bytes, so the fraction
    // counts and nothing is rounded to 1.
    key.AddInt64(1.5);
    words.Append(BytesOf(1.5));
    key.AddString("Ключ");  // bytes above 0x7F count as unsigned
    const std::string text = "Ключ";
    // Copying into uint8_t turns a char that may be signed into 0 to 255: 0xD0 adds 208, not -48.
    words.Append(std::vector<uint8_t>(text.begin(), text.end()));
    key.AddString("");
    words.Append({});
    const uint8_t block[] = {0xFF, 0x80, 0x00, 0x7F};
    key.AddBytes(block, sizeof block);
    // The zero byte in the middle still rotates the hash and adds a to b, so the block must be
    // taken by its size, not up to a terminator.
    words.Append({0xFF, 0x80, 0x00, 0x7F});
    key.AddInt(-1);
    words.Append({0xFF, 0xFF, 0xFF, 0xFF});
    ExpectWords(key, words);
    // In UTF-8 the four Cyrillic letters take eight bytes, so the sum is 28: length counts bytes,
    // not characters.
    EXPECT_EQ(key.length, 4 + 8 + int32_t(text.size()) + 0 + 4 + 4);
    EXPECT_EQ(key.count, 6);
}

TEST(CursorKeyTest, AnEmptyTextOrBlockCountsOnlyAsAnAppend) {
    CursorKey key;
    key.AddString("");
    // A null text is accepted and acts like the empty one: count rises, the other three words
    // stay.
    key.AddString(nullptr);
    key.AddBytes(nullptr, 0);
    EXPECT_EQ(key.count, 3);
    EXPECT_EQ(key.length, 0);
    EXPECT_EQ(key.adler, 1u);
    EXPECT_EQ(key.hash, 0u);
}

TEST(CursorKeyTest, KeysAreTheSameByTheirFourWordsAlone) {
    CursorKey a, b, swapped;
    for (CursorKey* key : {&a, &b}) {
        key->AddInt(7);
        key->AddString("table");
    }
    // The same two appends in reverse order: length 9 and count 2 match those of a, so the
    // difference has to come from adler or hash.
    swapped.AddString("table");
    swapped.AddInt(7);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(swapped));
    EXPECT_EQ(a.length, swapped.length);

    // Neither the key bytes, the first word nor the parent fields take part.
    b.first_word = 5;
    b.Set(1, 2, KeyRecord{{1, 2, 3}, 9}, 2, true);
    EXPECT_TRUE(a.Equals(b));
}

TEST(CursorKeyTest, AVirtualKeyAppendsItsWordAndNumber) {
    CursorKey key;
    key.SetVirtual(0x11223344);
    Words words;
    // Seven letters without a terminator, appended apart from the number: the key ends with count
    // 2 and length 11.
    words.Append({'v', 'i', 'r', 't', 'u', 'a', 'l'});
    words.Append({0x44, 0x33, 0x22, 0x11});
    ExpectWords(key, words);
    EXPECT_EQ(key.cursor_type, 1);
}

TEST(CursorKeyTest, SetLeavesTheWordsAndAssignCopiesAllButTheListFields) {
    CursorKey key;
    key.AddInt(3);
    // Aggregate initialization, so the values must follow the declaration order of Words: adler,
    // hash, length, count.
    const Words before{key.adler, key.hash, key.length, key.count};
    // The key record sits between the parent row id and the data link; the last argument is
    // restricted.
    key.Set(10, 20, KeyRecord{{5, 6}, 77}, 2, true);
    ExpectWords(key, before);
    EXPECT_EQ(key.parent_table, 10);
    EXPECT_EQ(key.parent_row_id, 20);
    EXPECT_EQ(key.parent_data_link, 2);
    EXPECT_TRUE(key.restricted);
    EXPECT_EQ(key.key.bytes, (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(key.key.stamp, 77u);

    key.first_word = 4;
    // Adds two appends and sets cursor_type to 1, so the copy below has values other than the
    // defaults to carry over.
    key.SetVirtual(1);
    key.table_id = 99;
    key.unique_number = 8;
    key.scripted = true;
    CursorKey copy;
    copy.Assign(key);
    EXPECT_TRUE(copy.Equals(key));
    EXPECT_EQ(copy.first_word, 4);
    EXPECT_EQ(copy.parent_table, 10);
    EXPECT_EQ(copy.parent_row_id, 20);
    EXPECT_EQ(copy.parent_data_link, 2);
    EXPECT_TRUE(copy.restricted);
    EXPECT_EQ(copy.cursor_type, 1);
    // Checked apart from the record itself, because comparing key records ignores the stamp.
    EXPECT_EQ(copy.key.stamp, 77u);
    EXPECT_EQ(copy.key, key.key);
    EXPECT_EQ(copy.table_id, 0);
    EXPECT_EQ(copy.unique_number, 0);
    EXPECT_FALSE(copy.scripted);
}

TEST(CursorKeyTest, KeyRecordsCompareTheirBytesNotTheStamp) {
    EXPECT_EQ((KeyRecord{{1, 2}, 1}), (KeyRecord{{1, 2}, 2}));
    EXPECT_FALSE((KeyRecord{{1, 2}, 1}) == (KeyRecord{{1, 2, 0}, 1}));
    EXPECT_FALSE((KeyRecord{{1, 2}, 1}) == (KeyRecord{{1, 3}, 1}));
}

TEST(CursorKeyTest, TheDumpNamesTheParentFields) {
    CursorKey key;
    // The row id is given as a double, and the dump prints it as 25, without a fraction.
    key.Set(1001, 25.0, {}, 2, false);
    adt::StringBuilder text;
    key.Dump(text);
    EXPECT_STREQ(text.c_str(),
                 "cursor_key parent_table: 1001,cursor_key parent_row_id: 25,cursor_key parent_data_link: 2,"
                 "cursor_key cursor_type: 0");
}

TEST(CursorKeyTest, UniqueNumbersAreNeverZeroAndNeverRepeat) {
    // Compared relative to the first number, so the test doesn't depend on how many were drawn
    // before it.
    const uint32_t first = NextUniqueNumber();
    const uint32_t second = NextUniqueNumber();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
}

}  // namespace
}  // namespace kivnet
