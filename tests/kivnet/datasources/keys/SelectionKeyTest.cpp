/*
 * Checks that a selection key is a running checksum over a literal word and the raw bytes of the
 * ids given with it. The first test rebuilds those byte strings by hand, derives the four words
 * from them and compares them with the key after each selection and after a reset. The second test
 * uses Equals to show that two row lists with the same tick are told apart by their number.
 */
#include "kivnet/datasources/keys/SelectionKey.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// The four words of a key over these appended bytes, computed here from the bytes themselves.
struct Words {
    uint32_t adler, hash;
    int32_t length, count;
};
Words WordsOf(const Bytes& bytes, int32_t count) {
    uint32_t hash = 0;
    // Rotates the hash left by three bits, then mixes in the byte: the bytes 1, 2 give 1, then 2 ^
    // 8 = 10.
    for (const uint8_t b : bytes) hash = b ^ ((hash << 3) | (hash >> 29));
    // Adler-32 starts from 1, so no bytes at all give 1, the first word expected of an empty key.
    return {static_cast<uint32_t>(adler32(1, bytes.data(), static_cast<uInt>(bytes.size()))), hash,
            static_cast<int32_t>(bytes.size()), count};
}

void ExpectWords(const kivnet::SelectionKey& key, const Words& w) {
    EXPECT_EQ(key.Key().adler, w.adler);
    EXPECT_EQ(key.Key().hash, w.hash);
    EXPECT_EQ(key.Key().length, w.length);
    EXPECT_EQ(key.Key().count, w.count);
}

TEST(SelectionKeyTest, EachSelectionKeysItsWordAndIds) {
    const double first = 1000000000000003, second = 7, table = 12, row = 3.5;
    const int32_t field = 9;
    const uint32_t tick = 0x01020304, number = 5;
    Bytes elements, linked, rows;
    Put(elements, "elements", 8);
    Put(elements, &first, 8);
    Put(elements, &second, 8);
    Put(linked, "data_link", 9);
    Put(linked, &field, 4);
    Put(linked, &table, 8);
    Put(linked, &row, 8);
    Put(rows, "row_enum", 8);
    Put(rows, &tick, 4);
    Put(rows, &number, 4);

    kivnet::SelectionKey key;
    EXPECT_FALSE(key.Selected());
    ExpectWords(key, {1, 0, 0, 0});
    key.SelectElements(first, second);
    EXPECT_TRUE(key.Selected());
    ExpectWords(key, WordsOf(elements, 3));
    key.SelectLinkedRows(field, table, row);
    // There is no Reset between selections: the words must cover the latest one alone, here 9 + 4
    // + 8 + 8 = 29 bytes in 4 parts.
    ExpectWords(key, WordsOf(linked, 4));
    key.SelectRows(tick, number);
    ExpectWords(key, WordsOf(rows, 3));
    EXPECT_EQ(key.Key().parent_table, -1.0) << "the ids and the uid stay";
    EXPECT_EQ(key.Key().parent_row_id, -1.0);
    EXPECT_EQ(key.Key().parent_data_link, -1);
    key.Reset();
    EXPECT_FALSE(key.Selected());
    ExpectWords(key, {1, 0, 0, 0});
}

TEST(SelectionKeyTest, ListsOfOneMillisecondDifferByTheirNumber) {
    kivnet::SelectionKey a, b;
    const uint32_t n = kivnet::NextRowListNumber();
    EXPECT_NE(kivnet::NextRowListNumber(), n);
    a.SelectRows(100, n);
    b.SelectRows(100, n + 1);
    EXPECT_FALSE(a.Key().Equals(b.Key()));
    b.SelectRows(100, n);
    EXPECT_TRUE(a.Key().Equals(b.Key()));
}

}  // namespace
}  // namespace kivtest
