// A row over a data-source double: the read and write conversions cell by cell, rounding, the
// key checks, the read-only test, the not-loaded log line, variants, automatic columns, the
// silent setter, stamps, and the blob columns that need no server.
#include "kivnet/rowsets/rows/Row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "../../FailingAllocations.h"
#include "../../adt/LogCapture.h"
#include "../RowTestSupport.h"
#include "kivnet/adt/hooks/LogHook.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::TableSpec;

// One column of each store type, field id = type, column index = type - 1.
TableSpec EveryType() {
    TableSpec t;
    for (int32_t type = 1; type <= 14; ++type) t.fields.push_back(FieldSpec{.id = type, .type = type});
    t.kind = 1;
    return t;
}

// Use builds fresh metadata and a row for one table and attaches the source double. The Put
// helpers write straight into the row's store, past the setters and their checks, so the reading
// tests do not depend on the writing code. Text and Double read back through the getters and turn
// null into a value that a comparison can show.
class RowTest : public ::testing::Test {
public:
    // With loadState 2 the getters answer. With 1 the row counts as not loaded: getters fail,
    // while setters log a line and still store.
    void Use(const TableSpec& table, double id = 10, int32_t loadState = 2) {
        if (metadata) metadata->Release();
        metadata = kivtest::MakeMetadata(table);
        row = RowRef::Adopt(kivtest::MakeRow(*metadata, id, loadState));
        // The source outlives the rows made by repeated calls, so its recorded changes and login
        // carry over, and tests clear or compare what they count.
        row->SetDataSource(&source);
    }
    void TearDown() override {
        row = RowRef();
        if (metadata) metadata->Release();
    }
    static int32_t Col(int32_t type) { return type - 1; }
    RecordStore& Store() { return row->Store(); }
    void PutInt(int32_t column, int32_t v) {
        // Values lie in one array per storage kind, addressed by the column's slot and not by its
        // index. Without the flag set next, the getters would still answer null.
        Store().ints[size_t(Store().columns[size_t(column)].slot)] = v;
        Store().columns[size_t(column)].flags |= kColumnHasValue;
    }
    void PutDouble(int32_t column, double v) {
        Store().doubles[size_t(Store().columns[size_t(column)].slot)] = v;
        Store().columns[size_t(column)].flags |= kColumnHasValue;
    }
    void PutText(int32_t column, const char* v) {
        Store().texts[size_t(Store().columns[size_t(column)].slot)] = v;
        Store().columns[size_t(column)].flags |= kColumnHasValue;
    }
    void PutWide(int32_t column, const char16_t* v) {
        Store().wideTexts[size_t(Store().columns[size_t(column)].slot)].SetWide(v);
        Store().columns[size_t(column)].flags |= kColumnHasValue;
    }
    std::string Text(int32_t column) {
        std::string s;
        bool isNull = true;
        EXPECT_TRUE(row->GetText(column, s, isNull)) << column;
        return isNull ? "<null>" : s;
    }
    double Double(int32_t column) {
        double v = -1;
        bool isNull = true;
        EXPECT_TRUE(row->GetDouble(column, v, isNull)) << column;
        // NaN equals nothing, so an unexpected null fails any EXPECT_EQ on the result.
        return isNull ? std::numeric_limits<double>::quiet_NaN() : v;
    }

    kivtest::SourceDouble source;
    RowsetMetadata* metadata = nullptr;
    RowRef row;
};

// --- reading -----------------------------------------------------------------------------------

struct ReadCase {
    int32_t type;
    std::function<void(RowTest&, int32_t)> put;
    // Where an ok flag is false the getter must refuse, and the expected value after it is not
    // compared.
    bool intOk;
    int32_t asInt;
    bool doubleOk;
    double asDouble;
    bool stringOk;
    std::string asString;
    bool textOk;
    std::string asText;
};

TEST_F(RowTest, EveryStoreTypeReadsAsTheConversionTableSays) {
    // Reading as int cuts toward zero, so -7.9 gives -7, and a value outside int32 such as 1e22
    // gives 0. Texts are read up to the first character that does not fit: "  12.5abc" is 12 or
    // 12.5, "x7" is 0, and "-3e2" is -3 as an int but -300 as a double. Wide text read as narrow
    // uses the Windows-1251 code page, where Ж is the byte C6.
    const std::vector<ReadCase> cases = {
        {1, [](RowTest& t, int32_t c) { t.PutInt(c, -42); }, true, -42, true, -42, true, "-42", true, "-42"},
        {7, [](RowTest& t, int32_t c) { t.PutInt(c, 1); }, true, 1, true, 1, true, "1", true, "1"},
        {2, [](RowTest& t, int32_t c) { t.PutDouble(c, -7.9); }, true, -7, true, -7.9, true, "-7.9", true, "-7.9"},
        {5, [](RowTest& t, int32_t c) { t.PutDouble(c, 1e22); }, true, 0, true, 1e22, true, "1e+22", true, "1e+22"},
        {10, [](RowTest& t, int32_t c) { t.PutDouble(c, 123456789012.0); }, true, 0, true, 123456789012.0, true,
         "123456789012", true, "123456789012"},
        {4, [](RowTest& t, int32_t c) { t.PutDouble(c, 45000.75); }, true, 45000, true, 45000.75, false, "", false, ""},
        {6, [](RowTest& t, int32_t c) { t.PutDouble(c, 301); }, false, 0, true, 301, false, "", false, ""},
        {3, [](RowTest& t, int32_t c) { t.PutText(c, "  12.5abc"); }, true, 12, true, 12.5, true, "  12.5abc", true,
         "  12.5abc"},
        {12, [](RowTest& t, int32_t c) { t.PutText(c, "x7"); }, true, 0, true, 0, true, "x7", true, "x7"},
        {13, [](RowTest& t, int32_t c) { t.PutWide(c, u"-3e2 Ж"); }, true, -3, true, -300, true, "-3e2 \xC6", true,
         "-3e2 \xC6"},
    };
    for (const ReadCase& c : cases) {
        // A new row per case keeps the value of one column type from showing up in the next case.
        Use(EveryType());
        const int32_t col = Col(c.type);
        c.put(*this, col);
        int32_t i = -1;
        double d = -1;
        bool isNull = true;
        char buffer[64];
        std::string text;
        EXPECT_EQ(row->GetInt(col, i, isNull), c.intOk) << c.type;
        if (c.intOk) {
            EXPECT_EQ(i, c.asInt) << c.type;
        }
        EXPECT_EQ(row->GetDouble(col, d, isNull), c.doubleOk) << c.type;
        if (c.doubleOk) {
            EXPECT_DOUBLE_EQ(d, c.asDouble) << c.type;
        }
        EXPECT_EQ(row->GetString(col, buffer, sizeof buffer, isNull), c.stringOk) << c.type;
        if (c.stringOk) {
            EXPECT_EQ(std::string(buffer), c.asString) << c.type;
        }
        EXPECT_EQ(row->GetText(col, text, isNull), c.textOk) << c.type;
        if (c.textOk) {
            EXPECT_EQ(text, c.asText) << c.type;
        }
        // isNull was last written by GetText, so this also requires a refused read to report null.
        EXPECT_EQ(isNull, !c.textOk) << c.type;
    }
}

TEST_F(RowTest, FloatTextsHaveFifteenSignificantDigitsAndNamesForNonFiniteValues) {
    Use(EveryType());
    // The two readers format differently: GetString keeps the exponent of a small number and
    // writes "inf" and "nan", while GetText writes the small number out in full and capitalises
    // the names.
    const struct {
        double value;
        const char* string;
        const char* text;
    } cases[] = {
        {1.0 / 3, "0.333333333333333", "0.333333333333333"},
        {2.0 / 3 * 1e-7, "6.66666666666667e-08", "0.0000000666666666666667"},
        {std::numeric_limits<double>::infinity(), "inf", "Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan", "NaN"},
        {0.0, "0", "0"},
    };
    for (const auto& c : cases) {
        PutDouble(Col(2), c.value);
        char buffer[64];
        bool isNull = true;
        ASSERT_TRUE(row->GetString(Col(2), buffer, sizeof buffer, isNull));
        EXPECT_EQ(std::string(buffer), c.string);
        EXPECT_EQ(Text(Col(2)), c.text);
    }
}

TEST_F(RowTest, BuffersAreCutToTheirSizeLessOneAndTerminated) {
    Use(EveryType());
    PutText(Col(3), "abcdef");
    PutWide(Col(13), u"уфхцч");
    // The buffers start full of x, so a missing terminator would show up in the comparison.
    char narrow[4] = {'x', 'x', 'x', 'x'};
    char16_t wide[3] = {u'x', u'x', u'x'};
    bool isNull = true;
    ASSERT_TRUE(row->GetString(Col(3), narrow, sizeof narrow, isNull));
    EXPECT_STREQ(narrow, "abc");
    // The size counts char16_t units, not bytes: 3 leaves room for two letters and the terminator.
    ASSERT_TRUE(row->GetUnicode(Col(13), wide, 3, isNull));
    EXPECT_EQ(std::u16string(wide), u"уф");
    // A narrow column read as wide text is cut by the same rule.
    ASSERT_TRUE(row->GetUnicode(Col(3), wide, 3, isNull));
    EXPECT_EQ(std::u16string(wide), u"ab");
    std::u16string w;
    // The string overload has no buffer size and returns all five letters.
    ASSERT_TRUE(row->GetWideString(Col(13), w, isNull));
    EXPECT_EQ(w, u"уфхцч");
}

TEST_F(RowTest, GettersFailOutOfRangeOrNotLoadedAndAnswerNullWithoutAValue) {
    Use(EveryType());
    int32_t i = 5;
    bool isNull = false;
    // A column without a value is a successful read with isNull set; an index outside the row is a
    // failed read that also sets isNull.
    EXPECT_TRUE(row->GetInt(Col(1), i, isNull));
    EXPECT_TRUE(isNull);
    EXPECT_FALSE(row->GetInt(99, i, isNull));
    EXPECT_TRUE(isNull);
    // The pseudo index: the row id, and never null.
    double d = 0;
    // The index one past the last column, 14 here, stands for the row id, which is why it answers
    // where 99 does not.
    EXPECT_TRUE(row->GetDouble(int32_t(row->ColumnStates().size()), d, isNull));
    EXPECT_EQ(d, 10);
    EXPECT_FALSE(isNull);
    EXPECT_FALSE(row->IsNull(int32_t(row->ColumnStates().size())));
    EXPECT_TRUE(row->IsNull(99));

    kivtest::LogCapture log;
    Use(EveryType(), 77, 1);
    // The value is in the store, so the refusal below comes from the load state alone.
    PutInt(Col(1), 3);
    EXPECT_FALSE(row->GetInt(Col(1), i, isNull));
    EXPECT_TRUE(isNull);
    // A refused read stays silent, unlike a write to a row that is not loaded.
    EXPECT_EQ(log.Count(), 0u);
}

// --- writing -----------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    int32_t type;
    std::function<bool(Row&, int32_t)> set;
    bool ok;
    std::string shown;  // GetText after the set, "<null>" for none
};

TEST_F(RowTest, EverySetterStoresAsTheConversionTableSays) {
    // These helpers bind a value to one setter, so a single table can mix all four setters and
    // leave the column to the loop.
    auto setInt = [](int32_t v) { return [v](Row& r, int32_t c) { return r.SetInt(c, v); }; };
    auto setDouble = [](double v) { return [v](Row& r, int32_t c) { return r.SetDouble(c, v); }; };
    auto setString = [](const char* v) { return [v](Row& r, int32_t c) { return r.SetString(c, v); }; };
    auto setUnicode = [](const char16_t* v) { return [v](Row& r, int32_t c) { return r.SetUnicode(c, v); }; };
    // Numbers are cut toward zero for integer columns (-7.9 becomes -7), and texts are parsed as
    // on reading, so " 42x" gives 42 and "-1.5e1" gives -15. Column type 4 refuses both string
    // setters, even for a text that is a plain number. Wide text put into a narrow column is
    // converted, Ж becoming C6.
    const std::vector<WriteCase> cases = {
        {"SetInt 1", 1, setInt(7), true, "7"},
        {"SetInt 2", 2, setInt(7), true, "7"},
        {"SetInt 3", 3, setInt(-7), true, "-7"},
        {"SetInt 12", 12, setInt(8), true, "8"},
        {"SetInt 13", 13, setInt(9), true, "9"},
        {"SetInt 6", 6, setInt(9), false, "<null>"},
        {"SetInt 8", 8, setInt(9), false, "<null>"},
        {"SetInt 11", 11, setInt(9), false, "<null>"},
        {"SetDouble 1", 1, setDouble(-7.9), true, "-7"},
        {"SetDouble 7", 7, setDouble(1.5), true, "1"},
        {"SetDouble 5", 5, setDouble(0.25), true, "0.25"},
        {"SetDouble 3", 3, setDouble(1.0 / 3), true, "0.333333333333333"},
        {"SetDouble 13", 13, setDouble(0.5), true, "0.5"},
        {"SetDouble 9", 9, setDouble(1), false, "<null>"},
        {"SetDouble 14", 14, setDouble(1), false, "<null>"},
        {"SetString 1", 1, setString(" 42x"), true, "42"},
        {"SetString 2", 2, setString("-1.5e1"), true, "-15"},
        {"SetString 4", 4, setString("2"), false, "<null>"},
        {"SetString 3", 3, setString("текст"), true, "текст"},
        {"SetString 13", 13, setString("\xC6"), true, "\xC6"},
        {"SetString 6", 6, setString("3"), false, "<null>"},
        {"SetString 14", 14, setString("3"), false, "<null>"},
        {"SetUnicode 1", 1, setUnicode(u"12"), true, "12"},
        {"SetUnicode 10", 10, setUnicode(u"3.5"), true, "3.5"},
        {"SetUnicode 4", 4, setUnicode(u"3"), false, "<null>"},
        {"SetUnicode 3", 3, setUnicode(u"Ж"), true, "\xC6"},
        {"SetUnicode 12", 12, setUnicode(u"12345678901234567890"), true, "12345678901234567890"},
        {"SetUnicode 13", 13, setUnicode(u"Ж"), true, "\xC6"},
        {"SetUnicode 8", 8, setUnicode(u"x"), false, "<null>"},
    };
    for (const WriteCase& c : cases) {
        Use(EveryType());
        const int32_t col = Col(c.type);
        EXPECT_EQ(c.set(*row.Get(), col), c.ok) << c.name;
        // GetText itself refuses types 4 and 6, which would fail inside Text, so for this group
        // the test asks just whether the column stayed null after a refused set.
        if (c.type == 8 || c.type == 9 || c.type == 14 || c.type == 11 || c.type == 6 || c.type == 4) {
            EXPECT_EQ(row->IsNull(col), !c.ok) << c.name;
            continue;
        }
        EXPECT_EQ(Text(col), c.shown) << c.name;
    }
}

TEST_F(RowTest, DateTimesAcceptOnlyDateAndIntervalColumns) {
    Use(EveryType());
    EXPECT_TRUE(row->SetDateTime(Col(4), 45000.5));
    EXPECT_TRUE(row->SetDateTime(Col(5), 0.5));
    EXPECT_FALSE(row->SetDateTime(Col(2), 1));
    double v = 0;
    bool isNull = true;
    EXPECT_TRUE(row->GetDateTime(Col(4), v, isNull));
    EXPECT_EQ(v, 45000.5);
    // Type 5 takes a date-time but does not give one back; its value has to be read as a double.
    EXPECT_FALSE(row->GetDateTime(Col(5), v, isNull));
}

TEST_F(RowTest, StringsIntoBlobColumnsBecomeTheirBytes) {
    Use(EveryType());
    // The double gets a blob list before the blob column is written.
    source.blobs = std::make_unique<BlobValueList>(0, true, 0, -1);
    ASSERT_TRUE(row->SetString(Col(8), "bytes"));
    // The length is that of the text without its terminator.
    EXPECT_EQ(row->GetValueSize(Col(8), nullptr), 5);
    EXPECT_EQ(Text(Col(8)), "bytes");
}

TEST_F(RowTest, NumericStoresRoundHalfUpAtTheScale) {
    // Values such as 2.675 and 1.005 lie slightly below their decimal form in binary, so a plain
    // check of the next digit would round them down; the expected 2.68 and 1.01 need rounding by
    // the decimal value. A negative half moves away from zero, -2.675 to -2.68, and scale -1 turns
    // rounding off.
    const struct {
        int32_t scale;
        double in;
        double stored;
    } cases[] = {
        {2, 2.675, 2.68}, {2, -2.675, -2.68}, {-1, 2.675, 2.675},
        {0, 2.5, 3},      {0, -0.4, 0},       {2, 1.005, 1.01},
        {3, 1e-9, 0},     {2, 99.995, 100},   {1, 12345678901234.56, 12345678901234.6},
    };
    for (const auto& c : cases) {
        TableSpec t{.fields = {FieldSpec{.id = 1, .type = 2, .scale = c.scale}}};
        Use(t);
        ASSERT_TRUE(row->SetDouble(0, c.in)) << c.in;
        // The comparison is exact: the result has to be the double closest to the rounded decimal,
        // with no leftover error.
        EXPECT_EQ(Double(0), c.stored) << c.in << " at " << c.scale;
    }
    // A value with no digit at the scale stays as it is.
    EXPECT_EQ(Row::RoundToScale(0.1, 5), 0.1);
}

TEST_F(RowTest, NonFiniteNumbersMakeTheColumnNullAndChanged) {
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 2, .scale = 2}}};
    Use(t);
    ASSERT_TRUE(row->SetDouble(0, 5));
    row->SetChangeState(Row::kReferenced);
    // The setter accepts NaN and reports success, but no NaN reaches the store: the earlier 5 is
    // replaced by null.
    ASSERT_TRUE(row->SetDouble(0, std::nan("")));
    EXPECT_TRUE(row->IsNull(0));
    EXPECT_TRUE(row->IsColumnModified(0));
}

TEST_F(RowTest, EmptyStringsSetNullAndTextsAreCutToTheMaxLength) {
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 3, .maxLength = 4},
                           FieldSpec{.id = 2, .type = 13, .maxLength = 4},
                           FieldSpec{.id = 3, .type = 12, .maxLength = 4}}};
    Use(t);
    ASSERT_TRUE(row->SetString(0, "0123456789"));
    // The maximum length is 4, so the rest of the text is dropped without an error.
    EXPECT_EQ(Text(0), "0123");
    ASSERT_TRUE(row->SetUnicode(1, u"абвгдеж"));
    std::u16string w;
    bool isNull = true;
    ASSERT_TRUE(row->GetWideString(1, w, isNull));
    // For wide text the limit counts letters.
    EXPECT_EQ(w, u"абвг");
    ASSERT_TRUE(row->SetString(2, "0123456789"));
    // Type 12 keeps its full text although its field has the same maximum length.
    EXPECT_EQ(Text(2), "0123456789");
    // Compact text is cut at a character boundary: "жж" is four bytes after the marker.
    ASSERT_TRUE(row->SetString(0, "\x07\x0B\xD0\xB6\xD0\xB6"));
    // What is left is two marker bytes and one two-byte letter, 2 + 2 = 4 bytes.
    EXPECT_EQ(Text(0), "\x07\x0B\xD0\xB6");
    ASSERT_TRUE(row->SetString(0, ""));
    EXPECT_TRUE(row->IsNull(0));
    // A value is stored first so that the null pointer has something to clear.
    ASSERT_TRUE(row->SetString(1, "x"));
    ASSERT_TRUE(row->SetString(1, nullptr));
    EXPECT_TRUE(row->IsNull(1));
}

TEST_F(RowTest, AnEqualValueSucceedsWithoutANotification) {
    TableSpec t{
        .fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 3}, FieldSpec{.id = 3, .type = 2}}};
    Use(t);
    ASSERT_TRUE(row->SetInt(0, 5));
    ASSERT_TRUE(row->SetString(1, "a"));
    ASSERT_TRUE(row->SetDouble(2, 1.5));
    // The first writes do notify, so the totals are taken after them and the rest of the test
    // compares differences.
    const size_t refreshes = source.refreshes.size();
    const size_t changes = source.recorder.changes.size();
    EXPECT_TRUE(row->SetInt(0, 5));
    EXPECT_TRUE(row->SetString(1, "a"));
    EXPECT_TRUE(row->SetDouble(2, 1.5));
    EXPECT_EQ(source.refreshes.size(), refreshes);
    EXPECT_EQ(source.recorder.changes.size(), changes);
    EXPECT_TRUE(row->SetInt(0, 6));
    EXPECT_EQ(source.refreshes.size(), refreshes + 1);
}

TEST_F(RowTest, KeyColumnsRefuseZeroAndIdsOfTheCachedCursors) {
    // The first column becomes the key because its code equals keyCode; its type and position play
    // no part.
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 1, .code = "NUM"}, FieldSpec{.id = 2, .type = 2, .code = "K"}},
                .kind = 1,
                .keyCode = "NUM"};
    Use(t);
    // The list holds the row's own id 10 and a foreign id 44, which the key must not take.
    source.cursorIds = {10, 44};
    ASSERT_EQ(row->ColumnStates()[0].flags & kColKey, kColKey);
    EXPECT_FALSE(row->SetInt(0, 0));
    EXPECT_FALSE(row->SetInt(0, 44));
    EXPECT_FALSE(row->SetDouble(0, 44.2));  // truncated to 44 first
    // The three refused writes left nothing behind.
    EXPECT_TRUE(row->IsNull(0));
    EXPECT_TRUE(row->SetInt(0, 45));
    // The key change is recorded through the key path, the source hears the new key.
    EXPECT_EQ(source.recorder.changes.back(), (kivtest::RecordedChange{1, 0}));
    double key = 0;
    EXPECT_TRUE(row->NewKey(key));
    EXPECT_EQ(key, 45);
    EXPECT_EQ(row->GetPrimaryKey(), 45);
    // A column without the key flag takes any value.
    EXPECT_TRUE(row->SetDouble(1, 0));
}

// The row's key becomes the new value of its key column: the code column of a table keyed by a
// code, the row-id column of a table keyed by the row id.
TEST_F(RowTest, AKeyChangeReachesTheRowsetAndTheOtherListenersWhenTheSourceHasATable) {
    struct Case {
        const char* name;
        TableSpec table;
        // Index 0 is the real column. In the second case the table has one column, so index 1 is
        // the row id, and its change is recorded under field id -1.
        int32_t column;
        double keyBefore;  // a null key column gives 0
    };
    const Case cases[] = {
        {"a code key", TableSpec{.fields = {FieldSpec{.id = 1, .type = 1, .code = "NUM"}}, .kind = 1, .keyCode = "NUM"},
         0, 0},
        {"the row id", TableSpec{.fields = {FieldSpec{.id = 1, .type = 1}}}, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is shared by both cases, so its counters start again for each.
        source.keyChanges.clear();
        source.changeNumber = 0;
        Use(c.table);
        // The key change is passed on to the other listeners when the source names a table.
        source.tableId = 101;
        EXPECT_EQ(row->GetPrimaryKey(), c.keyBefore);
        ASSERT_TRUE(row->SetDouble(c.column, 45));
        EXPECT_EQ(row->GetPrimaryKey(), 45);
        EXPECT_EQ(source.recorder.changes.back(), (kivtest::RecordedChange{c.column == 0 ? 1 : -1, 0}));
        ASSERT_EQ(source.keyChanges.size(), 1u);
        // The old key reported is the row's id, 10, in both cases, even where the key column was
        // null and GetPrimaryKey gave 0 before.
        EXPECT_EQ(source.keyChanges[0], (std::pair<double, double>{10, 45}));
        EXPECT_EQ(source.changeNumber, 1);
    }
}

// A row the cache moves to another id (a key change elsewhere) keeps its row-id column in step, so
// its key stays its id.
TEST_F(RowTest, TheRowIdColumnFollowsTheRowsNewId) {
    Use(TableSpec{.fields = {FieldSpec{.id = 1, .type = 1}}});
    row->SetId(30);
    double value = 0;
    bool isNull = true;
    // Index 1 is one past the only column, hence the row id.
    ASSERT_TRUE(row->GetDouble(1, value, isNull));
    EXPECT_FALSE(isNull);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(row->GetPrimaryKey(), 30);
}

// Nothing gives a row a write-protection label: a commit sends every column's value.
TEST_F(RowTest, NoColumnHoldsAWriteProtectionLabel) {
    Use(TableSpec{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 2}}});
    ASSERT_TRUE(row->SetDouble(1, 7));
    // The loop runs over both real columns, one of them just written, and index 2, the row id.
    for (int32_t column = 0; column <= 2; ++column) {
        SCOPED_TRACE(column);
        // The label starts at -1 so that the 0 below proves the method wrote it.
        double label = -1;
        EXPECT_EQ(row->GetMultipleWriteProtectionLabel(column, label), ProtectionLabel::kUnset);
        EXPECT_EQ(label, 0);
    }
}

TEST_F(RowTest, SettersFailOutsideATransactionAndOnReadOnlyColumns) {
    // The three columns are a plain one, a calculated one and one calculated by the client, so
    // each reason to refuse has a column of its own.
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 2, .calcKind = 1},
                           FieldSpec{.id = 3, .type = 3, .clientCalculated = true}}};
    Use(t);
    // Without a transaction all setters refuse, even on the plain column.
    source.inTransaction = false;
    EXPECT_FALSE(row->SetInt(0, 1));
    EXPECT_FALSE(row->SetString(0, "1"));
    EXPECT_FALSE(row->SetNull(0));
    EXPECT_FALSE(row->SetDateTime(0, 1));
    source.inTransaction = true;
    EXPECT_TRUE(row->SetInt(0, 1));
    EXPECT_FALSE(row->SetDouble(1, 1));  // read-only calculated
    EXPECT_FALSE(row->SetString(2, "x"));
    EXPECT_FALSE(row->SetNull(2));
    row->SetChangeState(Row::kAppended);
    EXPECT_TRUE(row->SetString(2, "x"));  // an appended row fills its client-calculated columns
    // Unchecked rows, virtual sources and rows without a source are never read-only.
    source.inTransaction = false;
    source.isVirtual = true;
    EXPECT_FALSE(row->IsColumnReadOnly(0));
    source.isVirtual = false;
    row->SetFlags(Row::kUnchecked);
    EXPECT_FALSE(row->IsColumnReadOnly(0));
    row->SetFlags(0);
    row->SetDataSource(nullptr);
    EXPECT_FALSE(row->IsColumnReadOnly(0));
}

TEST_F(RowTest, ASetterOnANotLoadedRowLogsAndStores) {
    TableSpec t{.fields = {FieldSpec{.id = 7, .type = 1, .caption = "Number", .name = "NUM"}}, .tableId = 101};
    Use(t, 55, 1);
    kivtest::LogCapture log;
    EXPECT_TRUE(row->SetInt(0, 3));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, adt::kLogError);
    // With a source attached the line names the source's table, 0 here, and not the 101 of the
    // metadata.
    EXPECT_EQ(lines[0].text,
              "Доступ к незагруженной строке данных(SetInt, rowID: 55, uid: 5, tableID: 0, fieldID: 7, fieldName: "
              "Number[NUM])");
    // The log line does not stop the write: the value is stored, yet the getter below refuses it
    // because the row is still not loaded.
    EXPECT_EQ(row->Store().ints[0], 3);
    int32_t v = 0;
    bool isNull = false;
    EXPECT_FALSE(row->GetInt(0, v, isNull));
    // Without a source the metadata's table names the row.
    row->SetDataSource(nullptr);
    row->SetInt(0, 4);
    // Without a source the uid drops out of the line as well.
    EXPECT_NE(log.All().find("(SetInt, rowID: 55, tableID: 101, fieldID: 7"), std::string::npos) << log.All();
}

TEST_F(RowTest, SetNullClearsAndAlreadyNullSucceeds) {
    Use(EveryType());
    // In this state IsColumnModified answers by the column's own mark; in an appended row all
    // columns would count as changed and the check below would prove nothing.
    row->SetChangeState(Row::kReferenced);
    EXPECT_TRUE(row->SetNull(Col(1)));
    EXPECT_FALSE(row->IsColumnModified(Col(1)));  // nothing to clear
    ASSERT_TRUE(row->SetInt(Col(1), 4));
    EXPECT_TRUE(row->SetNull(Col(1)));
    EXPECT_TRUE(row->IsNull(Col(1)));
    EXPECT_TRUE(row->IsColumnModified(Col(1)));
    EXPECT_FALSE(row->SetNull(99));
}

TEST_F(RowTest, PartiallyFilledWantsAChangedAndANullColumn) {
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 1}}};
    Use(t);
    const int32_t both[] = {0, 1};
    row->SetChangeState(Row::kReferenced);
    ASSERT_TRUE(row->SetInt(0, 1));
    // Column 0 is changed and column 1 is null, which is the mix the method looks for. Once both
    // hold values nothing is missing and it answers false.
    EXPECT_TRUE(row->IsPartiallyFilled(both, 2));
    ASSERT_TRUE(row->SetInt(1, 2));
    EXPECT_FALSE(row->IsPartiallyFilled(both, 2));
    // A missing list and an empty one both answer false.
    EXPECT_FALSE(row->IsPartiallyFilled(nullptr, 2));
    EXPECT_FALSE(row->IsPartiallyFilled(both, 0));
    // A row neither changed nor appended is never partially filled; any column of an appended row
    // counts as changed.
    Use(t);
    EXPECT_FALSE(row->IsPartiallyFilled(both, 2));
    row->SetChangeState(Row::kAppended);
    EXPECT_TRUE(row->IsPartiallyFilled(both, 2));
}

TEST_F(RowTest, SetValueCopiesBetweenRowsAndCutsTexts) {
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 3, .maxLength = 3}, FieldSpec{.id = 2, .type = 1},
                           FieldSpec{.id = 3, .type = 2}}};
    Use(t);
    RowsetMetadata* other = kivtest::MakeMetadata(t);
    RowRef from = RowRef::Adopt(kivtest::MakeRow(*other, 20));
    // This row has no data source, so its setters are not held up by a transaction or by read-only
    // columns.
    from->SetInt(1, 7);
    from->SetString(0, "abcdef");
    from->SetDouble(2, 2.5);
    // The target column comes first, then the source row and its column.
    EXPECT_TRUE(row->SetValue(1, from.Get(), 1));
    EXPECT_EQ(Text(1), "7");
    // The target field's maximum length applies to copies too: "abcdef" arrives as "abc".
    EXPECT_TRUE(row->SetValue(0, from.Get(), 0));
    EXPECT_EQ(Text(0), "abc");
    EXPECT_TRUE(row->SetValue(2, from.Get(), 2));  // a float target copies by type
    EXPECT_EQ(Double(2), 2.5);
    // The source row has three columns, so index 3 is its row id, 20.
    EXPECT_TRUE(row->SetValue(2, from.Get(), 3));  // the source's row id
    EXPECT_EQ(Double(2), 20);
    EXPECT_FALSE(row->SetValue(1, from.Get(), 9));
    EXPECT_FALSE(row->SetValue(1, nullptr, 0));
    // The second row goes before the metadata it was made from.
    from = RowRef();
    other->Release();
}

TEST_F(RowTest, VariantsWriteTheirChosenPathAndReportWhereTheValueCameFrom) {
    TableSpec t{
        .fields = {FieldSpec{.id = 1, .type = 3}, FieldSpec{.id = 2, .type = 1}, FieldSpec{.id = 3, .type = 1},
                   FieldSpec{.id = 4, .type = 11, .paths = {{.field_id = 1}, {.field_id = 2}, {.field_id = 3}}}}};
    Use(t);
    kiv::TVariantFieldValue v;
    v.null = false;
    v.data_type = 1;
    v.integer_value = 9;
    // The field id picks the path: the value goes to field 3 although field 2, earlier in the
    // list, has the same type.
    v.value_field_id = 3;
    ASSERT_TRUE(row->SetVariant(3, v));
    EXPECT_TRUE(row->IsNull(1));
    EXPECT_EQ(Text(2), "9");
    kiv::TVariantFieldValue read;
    ASSERT_TRUE(row->GetVariant(3, read));
    EXPECT_FALSE(read.null);
    EXPECT_EQ(read.integer_value, 9);
    EXPECT_EQ(read.value_field_id, 3);
    EXPECT_EQ(read.value_field_index, 2);
    // Without a field id the first path of the value's type takes it.
    v.value_field_id = 0;
    v.integer_value = 4;
    ASSERT_TRUE(row->SetVariant(3, v));
    EXPECT_EQ(Text(1), "4");
    // The earlier value 9 on the other path was cleared, so a variant has at most one filled path
    // and reading it back is unambiguous.
    EXPECT_TRUE(row->IsNull(2));
    ASSERT_TRUE(row->GetVariant(3, read));
    EXPECT_EQ(read.value_field_id, 2);
    double d = 0;
    bool isNull = true;
    // The variant column can also be read as a plain number, which comes from the filled path.
    EXPECT_TRUE(row->GetDouble(3, d, isNull));
    EXPECT_EQ(d, 4);
    // A text value goes to the text path; a null value clears every path.
    v.data_type = 3;
    v.string_value = "t";
    ASSERT_TRUE(row->SetVariant(3, v));
    EXPECT_EQ(Text(0), "t");
    v.null = true;
    ASSERT_TRUE(row->SetVariant(3, v));
    EXPECT_TRUE(row->IsNull(0) && row->IsNull(1) && row->IsNull(2));
    ASSERT_TRUE(row->GetVariant(3, read));
    EXPECT_TRUE(read.null);
    // A column of another type is not a variant.
    ASSERT_TRUE(row->SetString(0, "q"));
    EXPECT_FALSE(row->GetVariant(0, read));
    EXPECT_FALSE(row->SetVariant(0, v));
}

TEST_F(RowTest, AutomaticColumnsFollowTheLoginFromTheLastColumnToTheFirst) {
    // In this table kind 4 takes the user id, 10 the effective user id, 6 the computer name, 7 the
    // system user name, 8 the login text and 9 the login value. The last field repeats kind 10
    // with a flag that limits it to inserts.
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 2, .autoKind = 4},
                           FieldSpec{.id = 3, .type = 2, .autoKind = 10}, FieldSpec{.id = 4, .type = 3, .autoKind = 6},
                           FieldSpec{.id = 5, .type = 3, .autoKind = 7}, FieldSpec{.id = 6, .type = 3, .autoKind = 8},
                           FieldSpec{.id = 7, .type = 2, .autoKind = 9},
                           FieldSpec{.id = 8, .type = 2, .autoKind = 10, .autoFlags = 1}}};
    Use(t);
    // Nobody logged in: nothing is filled.
    ASSERT_TRUE(row->SetInt(0, 1));
    EXPECT_TRUE(row->IsNull(1));
    source.login = {.userId = 40,
                    .effectiveUserId = 0,
                    .computerName = "host",
                    .osUserName = "os",
                    .loginText = "text",
                    .loginValue = 97.5};
    // The first write was recorded as well and has to go before the order is checked.
    source.recorder.changes.clear();
    ASSERT_TRUE(row->SetInt(0, 2));
    EXPECT_EQ(Double(1), 40);
    EXPECT_EQ(Double(2), 40);  // no effective user: the logged-in one
    EXPECT_EQ(Text(3), "host");
    EXPECT_EQ(Text(4), "os");
    EXPECT_EQ(Text(5), "text");
    EXPECT_EQ(Double(6), 97.5);
    EXPECT_TRUE(row->IsNull(7));  // on insert only
    row->SetChangeState(Row::kReferenced);
    EXPECT_FALSE(row->IsColumnModified(3));  // the texts are stored unmodified
    std::vector<int32_t> order;
    for (const kivtest::RecordedChange& c : source.recorder.changes) order.push_back(c.fieldId);
    // Filling starts at the last column and the written column 1 comes at the end. Fields 4, 5 and
    // 6 are missing because the texts are stored without a notification, and field 8 because this
    // was no insert.
    EXPECT_EQ(order, (std::vector<int32_t>{7, 3, 2, 1}));
    source.login.effectiveUserId = 41;
    // Passing true asks for the insert fill, so field 8 gets its value now, and field 3 moves from
    // 40 to the effective user 41.
    row->SetAutoColumns(true, -1);
    EXPECT_EQ(Double(7), 41);
    EXPECT_EQ(Double(2), 41);
}

TEST_F(RowTest, SilentSetDoubleRefusesKeysAndThePseudoFieldWithTheirLines) {
    TableSpec t{.fields = {FieldSpec{.id = 1, .type = 1, .code = "NUM"}, FieldSpec{.id = 2, .type = 2, .scale = 1},
                           FieldSpec{.id = 3, .type = 3}},
                .kind = 1,
                .keyCode = "NUM"};
    Use(t);
    kivtest::LogCapture log;
    // A key may not change without its listeners hearing of it, so the silent setter refuses it
    // and logs why.
    EXPECT_FALSE(row->SilentSetDouble(0, 5));
    EXPECT_TRUE(row->SilentSetDouble(1, 2.25));
    // The silent path rounds to the scale like the normal one: 2.25 at one digit is 2.3.
    EXPECT_EQ(Double(1), 2.3);
    // The change is still recorded, with 1 as its second number where the key write in the earlier
    // test gave 0, but the source is not refreshed.
    EXPECT_EQ(source.recorder.changes.back(), (kivtest::RecordedChange{2, 1}));
    EXPECT_TRUE(source.refreshes.empty());
    EXPECT_FALSE(row->SilentSetDouble(2, 1));
    TableSpec kind0{.fields = {FieldSpec{.id = 1, .type = 2}}};
    Use(kind0);
    // The table has one column, so index 1 is the row id.
    EXPECT_FALSE(row->SilentSetDouble(1, 5));
    const auto lines = log.Lines();
    // Three writes were refused but two lines appear: the refusal of the text column is silent.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text,
              "SilentSetDouble: (columns_info[col_index].flags & (CIO_PRIMARY_KEY+CIO_RELATING_MASTER))!=0");
    EXPECT_EQ(lines[1].text, "SilentSetDouble: columns_info[col_index].id == PRIMARY_KEY_FIELD_ID");
}

TEST_F(RowTest, StampsTakeTheTimeOnceUntilChanged) {
    TableSpec rowStamp{.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 4, .stampKind = 2}}};
    Use(rowStamp);
    // The second argument is a field id, not a column index: field 1 changed, and the stamp lands
    // in field 2.
    row->StampModificationTime(*metadata, 1);
    // The stamp takes the current time, so the test can check no more than a lower bound.
    EXPECT_GT(Double(1), 40000);
    // A recognisable value is written past the setters; a second stamp would overwrite the 5.
    row->Store().doubles[0] = 5;
    row->StampModificationTime(*metadata, 1);
    EXPECT_EQ(Double(1), 5);                   // already changed
    row->StampModificationTime(*metadata, 2);  // the stamp itself changes nothing
    EXPECT_EQ(Double(1), 5);

    // Here the stamp belongs to a single field: field 1 names field 3 as its stamp and field 2
    // names none, so a change of field 2 leaves the stamp null.
    TableSpec fieldStamp{.fields = {FieldSpec{.id = 1, .type = 1, .stampField = 3}, FieldSpec{.id = 2, .type = 1},
                                    FieldSpec{.id = 3, .type = 4, .stampKind = 1}}};
    Use(fieldStamp);
    row->StampModificationTime(*metadata, 2);
    EXPECT_TRUE(row->IsNull(2));
    row->StampModificationTime(*metadata, 1);
    EXPECT_GT(Double(2), 40000);
}

TEST_F(RowTest, TheLibraryRowAnswersItsRowObjectAndNothingElse) {
    Use(EveryType());
    EXPECT_EQ(Row::FromInterface(row.Get()), row.Get());
    // The pointer starts non-null so that the test can see the failed query reset it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(row->QueryInterface(kiv::IUnknown::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Row::FromInterface(nullptr), nullptr);
    // This is a lower bound of 96 + 224 = 320 for a row of 14 columns, as the exact size depends
    // on the build.
    EXPECT_GT(row->CalcMemorySize(), 96 + 16 * 14);
}

// --- blob columns ------------------------------------------------------------------------------

class RowBlobTest : public RowTest {
protected:
    void SetUp() override {
        // Column 0 takes bytes, column 1 takes files, column 2 holds the size of field 1 through
        // linkField, and column 3 is plain text.
        TableSpec t{
            .fields = {FieldSpec{.id = 1, .type = 8}, FieldSpec{.id = 2, .type = 9},
                       FieldSpec{.id = 3, .type = 1, .autoKind = 11, .linkField = 1}, FieldSpec{.id = 4, .type = 3}},
            .tableId = 101};
        Use(t);
        source.blobs = std::make_unique<BlobValueList>(101, false, 0, -1);
        // Nobody is logged in, so a value that appears in the size column cannot depend on a
        // login.
        source.login.userId = 0;
    }
};

TEST_F(RowBlobTest, OnlyBlobColumnsTakeBytes) {
    const char bytes[] = "abc";
    // A text column and an index outside the row both refuse bytes.
    EXPECT_FALSE(row->SetBlob(3, bytes, 3));
    EXPECT_FALSE(row->SetBlob(99, bytes, 3));
    EXPECT_TRUE(row->SetBlob(0, bytes, 3));
    std::vector<uint8_t> read;
    EXPECT_TRUE(row->GetBlobBytes(0, read, nullptr));
    EXPECT_EQ(std::string(read.begin(), read.end()), "abc");
    // The column state is 2 for a value with content, 1 for null or empty, 4 for an uploaded file
    // and 0 for a blob whose bytes were not fetched yet.
    EXPECT_EQ(row->GetColState(0), 2);
}

TEST_F(RowBlobTest, EmptyBytesAreAValueOfLengthZero) {
    ASSERT_TRUE(row->SetBlob(0, nullptr, 0));
    // Empty bytes and null differ in IsNull but share state 1, so the state alone cannot tell them
    // apart.
    EXPECT_FALSE(row->IsNull(0));
    EXPECT_EQ(row->GetValueSize(0, nullptr), 0);
    EXPECT_EQ(row->GetColState(0), 1);
}

TEST_F(RowBlobTest, ASizeDependantFollowsTheBlob) {
    // The flag sits on the blob column, although the link is declared on the size column.
    ASSERT_EQ(row->ColumnStates()[0].flags & kColHasSizeDependants, kColHasSizeDependants);
    std::vector<uint8_t> thousand(1000, 'x');
    ASSERT_TRUE(row->SetBlobBytes(0, thousand));
    EXPECT_EQ(Text(2), "1000");
    ASSERT_TRUE(row->SetNull(0));
    // A cleared blob gives the size 0, not a null size.
    EXPECT_EQ(Text(2), "0");
    EXPECT_TRUE(row->IsNull(0));
}

TEST_F(RowBlobTest, AnUploadedFileIsStateFourWithItsChecksum) {
    std::vector<uint8_t> sha1(20);
    // The bytes run from 1 to 20, so a shifted, cut or reordered checksum would not compare equal.
    for (size_t i = 0; i < sha1.size(); ++i) sha1[i] = uint8_t(i + 1);
    EXPECT_FALSE(row->SetBlobFile(0, sha1, 10));  // not a file column
    ASSERT_TRUE(row->SetBlobFile(1, sha1, 12345));
    EXPECT_EQ(row->GetColState(1), 4);
    std::vector<uint8_t> kept;
    EXPECT_FALSE(row->GetUploadedBlobFile(1, kept));  // an unchanged row holds none
    // Storing the file does not move the row out of its unchanged state, so the test does it by
    // hand before the checksum can be read.
    row->SetChangeState(Row::kReferenced);
    ASSERT_TRUE(row->GetUploadedBlobFile(1, kept));
    EXPECT_EQ(kept, sha1);
    const BlobRef& blob = row->Store().blobs[size_t(row->Store().columns[1].slot)];
    // The identity ties the file to table 101, row 10 and field id 2, the id and not the column
    // index 1.
    EXPECT_EQ(blob.identity.mode, 3);
    EXPECT_EQ(blob.identity.tableId, 101);
    EXPECT_EQ(blob.identity.rowId, 10);
    EXPECT_EQ(blob.identity.fieldId, 2);
    EXPECT_EQ(blob.length, 12345);
    // Bytes replace the file and its checksum.
    ASSERT_TRUE(row->SetBlob(1, "z", 1));
    EXPECT_FALSE(row->GetUploadedBlobFile(1, kept));
}

TEST_F(RowBlobTest, ColumnStatesOfPlainColumns) {
    // A text column without a value has state 1 and moves to 2 once it is filled.
    EXPECT_EQ(row->GetColState(3), 1);
    ASSERT_TRUE(row->SetString(3, "x"));
    EXPECT_EQ(row->GetColState(3), 2);
    EXPECT_EQ(row->GetColState(99), 1);
    EXPECT_EQ(row->GetColState(0), 1);
    // A blob whose value from the server was never asked for.
    row->Store().columns[0].flags |= kColumnHasValue;
    row->Store().blobs[0].identity = {1, 101, 10, 1};
    EXPECT_EQ(row->GetColState(0), 0);
    // Mode 3 answers by its length.
    row->Store().blobs[0].identity.mode = 3;
    row->Store().blobs[0].length = 4;
    EXPECT_EQ(row->GetColState(0), 2);
    EXPECT_FALSE(row->IsNull(0));
    // In mode 3 the length decides: with 0 the column reads as null although its value flag is
    // still set, unlike empty bytes given to SetBlob.
    row->Store().blobs[0].length = 0;
    EXPECT_TRUE(row->IsNull(0));
}

// --- memory refused ----------------------------------------------------------------------------

class RowAllocationTest : public kivtest::HostHeapTest {};

// Every setter that allocates answers false when the host refuses, and never throws to the host;
// every block comes back.
TEST_F(RowAllocationTest, SettersFailCleanlyWhenTheHostRefusesMemory) {
    // The metadata is made before the runs, so the refusals hit just the row, the blob list and
    // the setters.
    RowsetMetadata* metadata =
        kivtest::MakeMetadata(TableSpec{.fields = {FieldSpec{.id = 1, .type = 3}, FieldSpec{.id = 2, .type = 13},
                                                   FieldSpec{.id = 3, .type = 8}, FieldSpec{.id = 4, .type = 5}}});
    kivtest::SourceDouble source;
    // The first mode refuses once and lets later requests through, so the setters after a failed
    // one go on with memory; the second keeps refusing, so the cleanup must manage without any.
    for (const kivtest::Refusal mode : {kivtest::Refusal::kOnce, kivtest::Refusal::kFromThenOn}) {
        const kivtest::FaultRun run = kivtest::RunFailingEachAllocation(host, mode, [&] {
            source.blobs = std::make_unique<BlobValueList>(0, true, 0, -1);
            RowRef row = RowRef::Adopt(kivtest::MakeRow(*metadata, 10));
            row->SetDataSource(&source);
            bool ok = row->SetDouble(0, 1.0 / 3);
            // The call stands before "&& ok", so that a setter still runs after an earlier one has
            // failed.
            ok = row->SetUnicode(1, u"текст подлиннее") && ok;
            ok = row->SetBlob(2, "abc", 3) && ok;
            ok = row->SetString(3, "2.5") && ok;
            ok = row->SetDateTime(3, 1) && ok;
            // The stored value is checked when all setters succeeded; after a refusal, false is an
            // accepted answer.
            if (ok) {
                std::string text;
                bool isNull = true;
                EXPECT_TRUE(row->GetText(0, text, isNull));
                EXPECT_EQ(text, "0.333333333333333");
            }
            // Row and blob list are given up inside the run, so their blocks are back before it
            // ends.
            row = RowRef();
            source.blobs.reset();
            return ok;
        });
        // This guards against an empty pass in which the body never asked the host for memory.
        EXPECT_GT(run.allocations, 0);
    }
    metadata->Release();
}

}  // namespace
}  // namespace kivnet
