// Key values: the forms of each type, nulls, the hash that widens each byte with its sign, the
// serialized key, and the key of a record against the key of the master values it belongs to.
#include "kivnet/datasources/keys/KeyValueList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {
namespace {

std::vector<uint8_t> Serialized(const KeyValueList& list) {
    std::vector<uint8_t> out;
    list.Serialize(out);
    return out;
}

std::vector<uint8_t> Le(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
}

TEST(KeyValueListTest, ValueFormsByType) {
    struct Case {
        const char* name;
        void (*append)(KeyValueList&);
        std::vector<uint8_t> types;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"integer as double", [](KeyValueList& l) { l.AppendNumber(2); }, {0}, {0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"boolean", [](KeyValueList& l) { l.AppendBoolean(1); }, {0}, {1, 0, 0, 0}},
        {"text", [](KeyValueList& l) { l.AppendText("ab", 2); }, {0}, {'a', 'b'}},
        {"empty text", [](KeyValueList& l) { l.AppendText("", 0); }, {0}, {0}},
        {"wide text", [](KeyValueList& l) { l.AppendWideText(u"Я", 1); }, {0}, {0x2F, 0x04}},
        {"empty wide text", [](KeyValueList& l) { l.AppendWideText(u"", 0); }, {0}, {0, 0}},
        {"null text", [](KeyValueList& l) { l.AppendNull(3); }, {0}, {0}},
        {"null wide text", [](KeyValueList& l) { l.AppendNull(13); }, {0}, {0, 0}},
        {"null integer", [](KeyValueList& l) { l.AppendNull(1); }, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueList list;
        c.append(list);
        EXPECT_EQ(list.Types(), c.types);
        EXPECT_EQ(list.Bytes(), c.bytes);
    }
}

TEST(KeyValueListTest, TheHashShiftsAndWidensEachByteWithItsSign) {
    KeyValueList high, low;
    high.AppendText("\xC0", 1);
    low.AppendText("\x40", 1);
    EXPECT_EQ(static_cast<uint32_t>(high.Hash()), 0xFFFFFFC0u);
    EXPECT_EQ(static_cast<uint32_t>(low.Hash()), 0x40u);
    // A shift: the bits pushed out at the top are lost, not rotated in.
    KeyValueList many;
    many.AppendText("\x40\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 11);
    uint32_t expected = 0;
    for (const uint8_t b : std::vector<uint8_t>{0x40, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) expected = (expected << 3) ^ b;
    EXPECT_EQ(static_cast<uint32_t>(many.Hash()), expected);
}

TEST(KeyValueListTest, SerializedKeyIsHashBitmapAndBytes) {
    EXPECT_TRUE(Serialized(KeyValueList{}).empty());
    KeyValueList list;
    list.AppendBoolean(5);
    list.AppendNull(1);
    for (int i = 0; i < 8; ++i) list.AppendText("x", 1);
    const std::vector<uint8_t> key = Serialized(list);
    const uint32_t hash = static_cast<uint32_t>(list.Hash());
    std::vector<uint8_t> expected = Le(&hash, 4);
    // Ten values: the second is null, so bit 1 of the first byte stays clear.
    expected.push_back(0xFD);
    expected.push_back(0x03);
    expected.insert(expected.end(), {5, 0, 0, 0});
    expected.insert(expected.end(), 8, 'x');
    EXPECT_EQ(key, expected);
    // A null text and an empty text make the same key.
    KeyValueList nullText, emptyText;
    nullText.AppendNull(3);
    emptyText.AppendText("", 0);
    EXPECT_EQ(Serialized(nullText), Serialized(emptyText));
}

TEST(KeyValueListTest, ConstantsOfAnEntry) {
    KeyRelation entry;
    EXPECT_EQ(entry.own_index, -2);
    EXPECT_EQ(entry.master_index, -2);
    KeyValueList list;
    EXPECT_FALSE(list.AppendConstant(entry));  // no constant: the value comes from the master
    entry.fixed_type = 1;
    const int32_t seven = 7;
    std::memcpy(entry.value, &seven, 4);
    EXPECT_TRUE(list.AppendConstant(entry));
    entry.fixed_type = 9;  // a blob file: no key form, treated as no constant
    EXPECT_FALSE(list.AppendConstant(entry));
    entry.fixed_type = 3;
    entry.is_null = true;
    EXPECT_TRUE(list.AppendConstant(entry));
    KeyValueList expected;
    expected.AppendNumber(7);
    EXPECT_EQ(list.Types(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(list.Bytes(), expected.Bytes());
}

TEST(KeyValueListTest, TheKeyOfARecordEqualsTheKeyOfItsMasterValues) {
    ParamMetadata* metadata = new ParamMetadata;
    for (const auto& [id, type] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 6}}) {
        FieldDescriptor& f = metadata->AppendField();
        f.id = id;
        f.type = type;
    }
    metadata->EndFilling();
    std::vector<KeyRelation> entries(4);
    entries[0].own_field = 3, entries[0].own_index = 2, entries[0].own_type = 6;
    entries[1].own_field = -1, entries[1].own_type = -1;
    entries[2].own_field = 2, entries[2].own_index = 1, entries[2].own_type = 3;
    entries[3].fixed_type = 7;
    const int32_t one = 1;
    std::memcpy(entries[3].value, &one, 4);
    // Columns 1 and 3 present, the text null.
    std::string record = "\x05";
    const int32_t number = 4;
    const double reference = 12;
    record.append(reinterpret_cast<const char*>(&number), 4).append(reinterpret_cast<const char*>(&reference), 8);
    std::vector<uint8_t> key;
    KeyValueList::ReadFromRecord(entries, 99, record.data(), static_cast<uint32_t>(record.size()), *metadata, key);
    KeyValueList master;
    master.AppendNumber(12);
    master.AppendNumber(99);
    master.AppendNull(3);
    master.AppendBoolean(1);
    EXPECT_EQ(key, Serialized(master));
    metadata->Release();
}

}  // namespace
}  // namespace kivnet
