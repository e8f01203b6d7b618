// The parameter row: each parameter a column, read in every type the host asks for, written
// through the root's setters so that consumers hear of it; the shortcuts that leave an unchanged
// value alone; copies from another parameter row.
#include "kivnet/datasources/table/ParamRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ParamRootFixture.h"
#include "kivnet/datasources/table/ParamRowset.h"

namespace kivtest {
namespace {

// A row of another kind with one value per column: {null, integer, floating, text}.
class ValueRow final : public Uncounted<kiv::IDbRow> {
public:
    struct Value {
        bool isNull;
        int32_t integer;
        double floating;
        const char* text;
    };
    explicit ValueRow(std::vector<Value> values) : values_(std::move(values)) {}

    void GetID(double& id) noexcept override { id = 1; }
    int32_t GetState() noexcept override { return 2; }
    int32_t IndexOfField(int32_t fieldId) noexcept override { return fieldId; }
    bool GetInt(int32_t i, int32_t& value, bool& isNull) noexcept override {
        isNull = values_[size_t(i)].isNull;
        value = values_[size_t(i)].integer;
        return true;
    }
    bool GetDouble(int32_t i, double& value, bool& isNull) noexcept override {
        isNull = values_[size_t(i)].isNull;
        value = values_[size_t(i)].floating;
        return true;
    }
    bool GetString(int32_t i, char* buffer, int32_t size, bool& isNull) noexcept override {
        isNull = values_[size_t(i)].isNull;
        std::snprintf(buffer, size_t(size), "%s", values_[size_t(i)].text);
        return true;
    }
    bool GetDateTime(int32_t i, double& value, bool& isNull) noexcept override { return GetDouble(i, value, isNull); }
    bool GetUnicode(int32_t i, char16_t* buffer, int32_t size, bool& isNull) noexcept override {
        isNull = values_[size_t(i)].isNull;
        const std::string text = values_[size_t(i)].text;
        const size_t n = std::min(text.size(), size_t(size - 1));
        for (size_t k = 0; k < n; ++k) buffer[k] = char16_t(text[k]);
        buffer[n] = 0;
        return true;
    }
    bool IsNull(int32_t i) noexcept override { return values_[size_t(i)].isNull; }
    // Nothing else is asked of a source row.
    bool SetInt(int32_t, int32_t) noexcept override { return false; }
    bool SetDouble(int32_t, double) noexcept override { return false; }
    bool GetText(int32_t, std::string&, bool&) noexcept override { return false; }
    bool SetString(int32_t, const char*) noexcept override { return false; }
    bool SetDateTime(int32_t, double) noexcept override { return false; }
    bool GetBlob(int32_t, kiv::IBlobReader**, bool&) noexcept override { return false; }
    bool SetBlob(int32_t, const void*, int32_t) noexcept override { return false; }
    bool SetNull(int32_t) noexcept override { return false; }
    int32_t GetChangeState() noexcept override { return 0; }
    bool SetValue(int32_t, kiv::IDbRow*, int32_t) noexcept override { return false; }
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override { *metadata = nullptr; }
    bool GetVariant(int32_t, kiv::TVariantFieldValue&) noexcept override { return false; }
    bool SetVariant(int32_t, const kiv::TVariantFieldValue&) noexcept override { return false; }
    bool Unsupported(int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void GetTableID(double& tableId) noexcept override { tableId = 0; }
    bool SetUnicode(int32_t, const char16_t*) noexcept override { return false; }
    bool GetWideString(int32_t, std::u16string&, bool&) noexcept override { return false; }
    int64_t GetValueSize(int32_t, kiv::IError**) noexcept override { return 0; }
    bool GetTextBytes(int32_t, std::vector<uint8_t>&, bool*, kiv::IError**) noexcept override { return false; }
    bool SetBlobBytes(int32_t, const std::vector<uint8_t>&) noexcept override { return false; }
    bool SetWideString(int32_t, const std::u16string&) noexcept override { return false; }
    void BeginEdit() noexcept override {}
    void EndEdit() noexcept override {}
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 0; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobLimited(int32_t, int32_t, kiv::IBlobReader**, bool&) noexcept override { return false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool GetBlobHeader(int32_t, int32_t, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool IsPartiallyFilled(const int32_t*, int32_t) noexcept override { return false; }
    bool IsColumnModified(int32_t) noexcept override { return false; }

private:
    std::vector<Value> values_;
};

class ParamRowTest : public ParamRootTest {
protected:
    // Columns 0 integer, 1 floating, 2 text, 3 date-time, 4 binary, 5 wide text.
    kivnet::RootDataSource& Six() {
        return Loaded({{1, 1, "int"}, {2, 2, "float"}, {3, 3, "text"}, {4, 4, "date"}, {5, 8, "bin"}, {6, 13, "wide"}});
    }
    static kivnet::ParamRow& RowOf(kivnet::RootDataSource& root) {
        return *static_cast<kivnet::ParamRowset*>(root.Rowset())->Row();
    }
    static double IdOf(kiv::IDbRow& row) {
        double id = 0;
        row.GetID(id);
        return id;
    }
    static std::string Text(kiv::IDbRow& row, int32_t column, int32_t size = 64) {
        std::vector<char> buffer(size_t(size), 'x');
        bool isNull = true;
        EXPECT_TRUE(row.GetString(column, buffer.data(), size, isNull));
        return buffer.data();
    }
};

TEST_F(ParamRowTest, ValuesReadInTheFormsTheHostAsksFor) {
    kivnet::RootDataSource& root = Six();
    kiv::IError* error = nullptr;
    ASSERT_TRUE(root.SetInteger(1, 42, false, &error));
    ASSERT_TRUE(root.SetDouble(2, 0.1, false, &error));
    ASSERT_TRUE(root.SetString(3, "12.5abc", false, &error));
    ASSERT_TRUE(root.SetBytes(5, "\x01\x02\x03", 3, &error));
    ASSERT_TRUE(root.SetWideString(6, u"Жук", false, &error));
    kivnet::ParamRow& row = RowOf(root);
    struct Case {
        int32_t column;
        std::string text;  // GetString into 64 bytes
        std::u16string wide;
        int32_t integer;
        double floating;
        int64_t size;
    };
    const Case cases[] = {
        {0, "42", u"42", 42, 42, 4},
        {1, "0.10000000000000000555", u"0.1", 0, 0.1, 8},
        {2, "12.5abc", u"12.5abc", 12, 12.5, 7},
        {5, "\xC6\xF3\xEA", u"Жук", 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Text(row, c.column), c.text);
        std::u16string wide;
        bool isNull = true;
        std::string whole;
        EXPECT_TRUE(row.GetText(c.column, whole, isNull));
        EXPECT_EQ(whole, c.text) << "the same text, uncut";
        EXPECT_TRUE(row.GetWideString(c.column, wide, isNull));
        EXPECT_FALSE(isNull);
        EXPECT_EQ(wide, c.wide);
        int32_t integer = -1;
        double floating = -1;
        EXPECT_TRUE(row.GetInt(c.column, integer, isNull));
        EXPECT_TRUE(row.GetDouble(c.column, floating, isNull));
        if (c.column != 5) {
            EXPECT_EQ(integer, c.integer);
            EXPECT_EQ(floating, c.floating);
        }
        EXPECT_EQ(row.GetValueSize(c.column, &error), c.size);
        EXPECT_EQ(row.GetColState(c.column), 2);
    }
    EXPECT_EQ(row.GetValueSize(4, &error), 3);
    std::string bytes;
    bool isNull = false;
    EXPECT_TRUE(row.GetText(4, bytes, isNull));
    EXPECT_EQ(bytes, "\x01\x02\x03") << "the whole text of a binary value is its bytes";
    EXPECT_EQ(Text(row, 4), "") << "a C string of one is not given";
    EXPECT_TRUE(row.GetText(3, bytes, isNull));
    EXPECT_TRUE(isNull);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(Text(row, 0, 10), "42") << "an integer into a 10-byte buffer";
    EXPECT_EQ(Text(row, 1, 5), "0.10") << "a number text is cut to the buffer too";
    ASSERT_TRUE(root.SetDouble(2, 3, false, &error));
    EXPECT_EQ(Text(row, 1), "3.") << "a whole number keeps its decimal point";
    EXPECT_EQ(row.GetValueSize(3, &error), 0) << "no value";
    EXPECT_TRUE(row.IsNull(3));
    EXPECT_EQ(row.GetColState(3), 1);
}

TEST_F(ParamRowTest, ACutTextNeverSplitsACharacter) {
    kivnet::RootDataSource& root = Six();
    kiv::IError* error = nullptr;
    // "ab" and Ω (two bytes in UTF-8), which 1251 cannot hold: kept as compact text in its UTF-8 form.
    ASSERT_TRUE(root.SetString(3, "ab\xCE\xA9", false, &error));
    kivnet::ParamRow& row = RowOf(root);
    EXPECT_EQ(Text(row, 2, 6),
              "\x07\x0B"
              "ab")
        << "Ω does not fit whole";
    EXPECT_EQ(Text(row, 2, 7),
              "\x07\x0B"
              "ab\xCE\xA9");
    char16_t units[3];
    bool isNull = true;
    ASSERT_TRUE(row.GetUnicode(0, units, 3, isNull));
    EXPECT_EQ(std::u16string(units), u"");
}

// The row takes and gives texts in the wire's form, the parameter list's setter UTF-8: a text set
// through the row reads back through it as it was given, and the list holds it as the wire carries it.
TEST_F(ParamRowTest, ARowsTextIsTheWiresFormBothWays) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"1251", "\xcf\xf0\xe8"},  // "При"
        {"compact text", "\x07\x0B" "ab\xCE\xA9"},  // "abΩ"
        {"ASCII", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(row.SetString(2, c.text.c_str()));
        EXPECT_EQ(Text(row, 2), c.text);
    }
}

TEST_F(ParamRowTest, ColumnsBeyondTheParametersAnswerFalse) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    for (const int32_t column : {-1, 6}) {
        SCOPED_TRACE(column);
        int32_t integer = 0;
        bool isNull = false;
        char buffer[8];
        EXPECT_FALSE(row.GetInt(column, integer, isNull));
        EXPECT_FALSE(row.GetString(column, buffer, 8, isNull));
        EXPECT_FALSE(row.SetInt(column, 1));
        EXPECT_FALSE(row.SetString(column, "x"));
        EXPECT_FALSE(row.SetNull(column));
        EXPECT_FALSE(row.SetBlob(column, "x", 1));
        EXPECT_TRUE(row.IsNull(column));
    }
    EXPECT_EQ(row.IndexOfField(4), 3);
    EXPECT_EQ(row.IndexOfField(99), -1);
}

TEST_F(ParamRowTest, AnUnchangedValueIsLeftAlone) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    ASSERT_TRUE(row.SetInt(0, 42));
    double id = IdOf(row);
    EXPECT_FALSE(row.SetInt(0, 42)) << "the same one value";
    EXPECT_EQ(IdOf(row), id);
    EXPECT_TRUE(row.SetInt(0, 43));
    EXPECT_NE(IdOf(row), id);

    ASSERT_TRUE(row.SetDouble(1, 2.5));
    EXPECT_FALSE(row.SetDouble(1, 2.5));
    ASSERT_TRUE(row.SetDateTime(3, 45000.5));
    id = IdOf(row);
    EXPECT_FALSE(row.SetDateTime(3, 45000.5));
    EXPECT_EQ(IdOf(row), id);
    EXPECT_TRUE(row.SetString(2, "x"));
    id = IdOf(row);
    EXPECT_TRUE(row.SetString(2, "x")) << "texts have no shortcut";
    EXPECT_NE(IdOf(row), id);
}

TEST_F(ParamRowTest, SetNullOnlyWhenThereIsAValue) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    EXPECT_FALSE(row.SetNull(0)) << "no values";
    ASSERT_TRUE(row.SetInt(0, 7));
    const double id = IdOf(row);
    EXPECT_TRUE(row.SetNull(0));
    EXPECT_NE(IdOf(row), id);
    EXPECT_TRUE(row.IsNull(0));
    EXPECT_FALSE(row.SetNull(0)) << "one null value already";
}

TEST_F(ParamRowTest, TheBlobIsACopyOfTheBinaryValue) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    kiv::IBlobReader* reader = nullptr;
    bool isNull = false;
    EXPECT_FALSE(row.GetBlob(4, &reader, isNull));
    EXPECT_TRUE(isNull);
    ASSERT_TRUE(row.SetBlob(4, "abc", 3));
    ASSERT_TRUE(row.GetBlobLimited(4, 1, &reader, isNull));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(isNull);
    ASSERT_TRUE(row.SetBlob(4, "xy", 2)) << "the parameter changes while the reader lives";
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(reader->GetBytes(bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    reader->Release();
    std::vector<uint8_t> text;
    EXPECT_TRUE(row.GetTextBytes(4, text, &isNull, &error));
    EXPECT_EQ(std::string(text.begin(), text.end()), "xy");
    EXPECT_FALSE(row.GetBlob(0, &reader, isNull)) << "not a binary parameter";
}

TEST_F(ParamRowTest, SetValueFromAnotherParameterRowCopiesValuesAndBinding) {
    kivnet::RootDataSource& from = Six();
    kivnet::RootDataSource& to = Six();
    kiv::IError* error = nullptr;
    ASSERT_TRUE(from.SetInteger(1, 5, false, &error));
    ASSERT_TRUE(from.SetInteger(1, 6, true, &error));
    kiv::TParamInfo::TBind bind;
    bind.SetAsConstant(4);
    from.SetParamBind(1, bind, &error);
    ASSERT_EQ(TakeError(error), "");
    kivnet::ParamRow& target = RowOf(to);
    const double id = IdOf(target);
    EXPECT_FALSE(target.SetValue(0, &RowOf(from), 6)) << "no such source column";
    ASSERT_TRUE(target.SetValue(0, &RowOf(from), 0));
    const kivnet::ParamEntry& copied = to.Params()[0];
    ASSERT_EQ(copied.values.Count(), 2u);
    EXPECT_EQ(copied.values[0].as_integer, 5);
    EXPECT_EQ(copied.values[1].as_integer, 6);
    EXPECT_EQ(copied.bind_kind, 2);
    EXPECT_EQ(copied.bind_arg, 4);
    EXPECT_NE(IdOf(target), id);
    // Whatever the column's type: the parameter itself is copied, no value converted.
    ASSERT_TRUE(target.SetValue(2, &RowOf(from), 0));
    EXPECT_EQ(to.Params()[2].values.Count(), 2u);
}

// From a row of another kind: through the getter of this column's type; a null column empties.
TEST_F(ParamRowTest, SetValueFromAnotherRowConvertsByTheColumnsType) {
    kivnet::RootDataSource& root = Six();
    kivnet::ParamRow& row = RowOf(root);
    ValueRow source({{false, 42, 2.5, "12.5"}, {true, 0, 0, ""}});
    ASSERT_TRUE(row.SetValue(0, &source, 0));
    EXPECT_EQ(Text(row, 0), "42");
    ASSERT_TRUE(row.SetValue(1, &source, 0));
    EXPECT_EQ(Text(row, 1), "2.5");
    ASSERT_TRUE(row.SetValue(2, &source, 0));
    EXPECT_EQ(Text(row, 2), "12.5");
    ASSERT_TRUE(row.SetValue(3, &source, 0));
    double date = 0;
    bool isNull = true;
    EXPECT_TRUE(row.GetDateTime(3, date, isNull));
    EXPECT_EQ(date, 2.5);
    ASSERT_TRUE(row.SetValue(5, &source, 0));
    std::u16string wide;
    EXPECT_TRUE(row.GetWideString(5, wide, isNull));
    EXPECT_EQ(wide, u"12.5");
    EXPECT_FALSE(row.SetValue(4, &source, 0)) << "no conversion into a binary column";
    EXPECT_FALSE(row.SetValue(0, &source, 0)) << "the same value: nothing to do";
    EXPECT_TRUE(row.SetValue(0, &source, 1)) << "a null source column empties the parameter";
    EXPECT_TRUE(row.IsNull(0));
}

}  // namespace
}  // namespace kivtest
