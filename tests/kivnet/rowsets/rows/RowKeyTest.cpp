// Row keys: unused values, nullness, and values compared in the row column's store type.
#include "kivnet/rowsets/rows/RowKey.h"

#include <gtest/gtest.h>

#include "../RowTestSupport.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::TableSpec;

// Fills the members of all types at once; data_type tells which of them counts, and the others
// stay at zero or empty unless a case sets them.
kiv::TVariantFieldValue Value(int32_t type, int32_t i, double d, const char* s = "", const char16_t* w = u"") {
    kiv::TVariantFieldValue v;
    v.null = false;
    v.data_type = type;
    v.integer_value = i;
    v.double_value = d;
    v.string_value = s;
    v.wide_string_value = w;
    return v;
}

class RowKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        metadata = kivtest::MakeMetadata(TableSpec{
            .fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 2}, FieldSpec{.id = 3, .type = 3},
                       FieldSpec{.id = 4, .type = 13}, FieldSpec{.id = 5, .type = 8}}});
        row = RowRef::Adopt(kivtest::MakeRow(*metadata, 10));
        row->SetDataSource(&source);
        // Columns 0 to 3 get values and column 4 is left NULL on purpose, for the test of null
        // keys.
        row->SetInt(0, 12);
        row->SetDouble(1, 2.5);
        row->SetString(2, "12");
        row->SetUnicode(3, u"жук");
        key = new RowKey(*metadata);
        // This reference is the one that TearDown gives back with Release.
        key->AddRef();
    }
    void TearDown() override {
        key->Release();
        row = RowRef();
        metadata->Release();
    }
    kivtest::SourceDouble source;
    RowsetMetadata* metadata = nullptr;
    RowRef row;
    RowKey* key = nullptr;
};

// An empty key matches no row, rather than every row. Clear and ClearValue both bring the key back
// to that state, and columns outside 0 to 4 are refused.
TEST_F(RowKeyTest, AKeyWithoutUsedValuesNeverMatches) {
    EXPECT_FALSE(key->Matches(*row.Get()));
    ASSERT_TRUE(key->SetValue(0, Value(1, 12, 0)));
    EXPECT_TRUE(key->Matches(*row.Get()));
    key->Clear();
    EXPECT_FALSE(key->Matches(*row.Get()));
    ASSERT_TRUE(key->SetValue(0, Value(1, 12, 0)));
    EXPECT_TRUE(key->ClearValue(0));
    EXPECT_FALSE(key->Matches(*row.Get()));
    EXPECT_FALSE(key->ClearValue(5));
    EXPECT_FALSE(key->SetValue(-1, Value(1, 1, 0)));
    // Starts as a non-null pointer, so that the check below proves the failed call set it to null.
    void* out = &out;
    EXPECT_EQ(key->QueryInterface(kiv::IUnknown::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RowKeyTest, ANullValueMatchesOnlyANullColumn) {
    kiv::TVariantFieldValue null = Value(1, 0, 0);
    null.null = true;
    ASSERT_TRUE(key->SetValue(4, null));
    EXPECT_TRUE(key->Matches(*row.Get()));
    // The null for column 4 is still in the key and still matches; one used value that differs,
    // null against 12, is enough to fail the whole key.
    ASSERT_TRUE(key->SetValue(0, null));
    EXPECT_FALSE(key->Matches(*row.Get()));
    ASSERT_TRUE(key->SetValue(0, Value(1, 12, 0)));
    ASSERT_TRUE(row->SetNull(0));
    EXPECT_FALSE(key->Matches(*row.Get()));
}

// The key's value is converted, not the row's: 12.9 becomes 12 and matches the integer column,
// while the integer 2 becomes 2.0 and differs from 2.5. Texts compare exactly, so a trailing space
// counts, and narrow text with one byte a letter is widened before it meets the Unicode column.
TEST_F(RowKeyTest, ValuesAreConvertedToTheColumnsType) {
    const struct {
        int32_t column;
        kiv::TVariantFieldValue value;
        bool matches;
    } cases[] = {
        {0, Value(3, 0, 0, "12"), true},
        {0, Value(3, 0, 0, "13"), false},
        {0, Value(2, 0, 12.9), true},
        {0, Value(13, 0, 0, "", u"12"), true},
        {0, Value(7, 12, 0), true},
        {1, Value(1, 2, 0), false},
        {1, Value(3, 0, 0, "2.5"), true},
        {2, Value(1, 12, 0), true},
        {2, Value(2, 0, 12), true},
        {2, Value(3, 0, 0, "12 "), false},
        {3, Value(13, 0, 0, "", u"жук"), true},
        {3, Value(3, 0, 0, "\xE6\xF3\xEA"), true},
        {3, Value(13, 0, 0, "", u"жу"), false},
    };
    for (const auto& c : cases) {
        // Without this the value of the previous case would stay in use and have to match too.
        key->Clear();
        ASSERT_TRUE(key->SetValue(c.column, c.value));
        EXPECT_EQ(key->Matches(*row.Get()), c.matches) << c.column << " " << c.value.data_type;
    }
}

}  // namespace
}  // namespace kivnet
