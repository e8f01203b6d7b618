/*
 * Pins down the value layer below the parameters: single typed values, arrays of them, and
 * conversions to and from QVariant, text, dates and pasted text. Most tests run tables of named
 * cases, whose names appear in a failure message. Dates are counts of days with the time as a
 * fraction, so 45000 is 15.03.2023 and 45000.5 is noon of that day. Values and variants each have
 * their own comparison, and the two differ in how they treat mixed kinds.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <chrono>
#include <cmath>

#include "rtl/core/params/ValueTexts.h"
#include "rtl/core/params/param_list.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// A value is filled by a method after construction, so these helpers let a case build one inside
// an initializer list.
TSingleValue Bool(bool b) {
    TSingleValue v;
    v.fromBool(b);
    return v;
}
TSingleValue Int(int64_t i) {
    TSingleValue v;
    v.fromInt(i);
    return v;
}
TSingleValue Dbl(double d) {
    TSingleValue v;
    v.fromDouble(d);
    return v;
}
TSingleValue Str(const std::string& s) {
    TSingleValue v;
    v.fromString(s);
    return v;
}
TSingleValue Bin(TBytes b) {
    TSingleValue v;
    v.fromBinary(std::move(b));
    return v;
}
TSingleValue DateV(double d) {
    TSingleValue v;
    v.fromDate(d);
    return v;
}

// The whole part of the current day count, so the time of day drops out.
double Today() { return std::floor(NowDateTime()); }

TEST(SingleValue, EveryFromClearsWhatTheKindBefore) {
    // One object goes through several kinds, because a text or bytes left from an earlier kind
    // would make it differ from a fresh value with the same content.
    TSingleValue v = Str("abc");
    v.fromInt(5);
    EXPECT_EQ(v, Int(5));
    EXPECT_TRUE(v.text.empty());
    v.fromBinary({1, 2});
    v.fromVariant(QVariant(QString("x")));
    EXPECT_TRUE(v.bin_val.empty());
    EXPECT_EQ(v.text, "x");
    v.fromVariant(QVariant());
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(v.text.empty());
}

TEST(SingleValue, FromVariantTakesTheKindNeverTheValue) {
    // The static type of the variant decides the kind. A double of 3.0 stays a double although it
    // is whole, and the unsigned 4000000000 must not turn negative on its way through 32 bits.
    const struct {
        const char* name;
        QVariant in;
        TSingleType type;
        double number;
    } cases[] = {
        {"int32", QVariant(7), svtInt, 7},
        {"int16", QVariant::fromValue(static_cast<short>(-3)), svtInt, -3},
        {"uint8", QVariant::fromValue(static_cast<uchar>(200)), svtInt, 200},
        {"uint32", QVariant::fromValue(4000000000u), svtInt, 4000000000.0},
        {"int64", QVariant::fromValue(static_cast<qlonglong>(5000000000LL)), svtInt, 5000000000.0},
        {"single", QVariant::fromValue(2.5f), svtDouble, 2.5},
        {"double", QVariant(2.75), svtDouble, 2.75},
        {"double that is whole", QVariant(3.0), svtDouble, 3},
        {"date", VarFromDateTime(45000.5), svtDate, 45000.5},
        {"bool", QVariant(true), svtBool, 1},
        {"empty", QVariant(), svtNull, 0},
        {"null", VarNull(), svtNull, 0},
        {"other kind", QVariant::fromValue(QVariantMap{}), svtNull, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSingleValue v;
        v.fromVariant(c.in);
        EXPECT_EQ(v.dataType, c.type);
        EXPECT_DOUBLE_EQ(v.number, c.number);
    }
}

TEST(SingleValue, FromVariantRefusesArraysWithAnOrdinaryException) {
    TSingleValue v;
    // One value cannot hold a list. VariantToParamVal is the way for both inputs: it makes one
    // value per list element, and a single binary value from a byte array.
    EXPECT_THROW(v.fromVariant(QVariantList{1, 2}), EAssertionFailed);
    EXPECT_THROW(v.fromVariant(QByteArray("ab")), EAssertionFailed);
}

TEST(SingleValue, ConversionsOutOfEachKind) {
    const struct {
        const char* name;
        TSingleValue v;
        int64_t asInt;
        double asDouble;
        std::string asText;
    } cases[] = {
        {"null", TSingleValue(), 0, 0, ""},
        {"true", Bool(true), 1, 1, "Да"},
        {"false", Bool(false), 0, 0, "Нет"},
        {"int holding 2.9",
         [] {
             TSingleValue v;
             v.dataType = svtInt;
             v.number = 2.9;
             return v;
         }(),
         2, 2, "2"},
        {"negative double", Dbl(-2.5), -2, -2.5, "-2.5"},
        {"date at midnight", DateV(45000), 45000, 45000, "15.03.2023"},
        {"date with time", DateV(45000.5), 45000, 45000.5, "15.03.2023 12:00"},
        {"text of a number", Str("12.75"), 12, 12.75, "12.75"},
        {"text of no number", Str("abc"), 0, 0, "abc"},
        {"binary", Bin({1}), 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.toInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.asDouble);
        EXPECT_EQ(c.v.toString(), c.asText);
    }
}

TEST(SingleValue, ToVariantKeepsIdsAbove32Bits) {
    // This is above 2147483647, the largest signed 32-bit number, so a conversion through 32 bits
    // would damage the id.
    const TSingleValue id = Int(3000000000LL);
    const QVariant v = id.toVariant();
    EXPECT_EQ(v.typeId(), QMetaType::LongLong);
    EXPECT_EQ(v.toLongLong(), 3000000000LL);
    TSingleValue back;
    back.fromVariant(v);
    EXPECT_EQ(back, id);
    // A value that fits 32 bits keeps its value and its order.
    EXPECT_EQ(Int(5).toVariant().toInt(), 5);
    EXPECT_LT(Int(5).compare(id), 0);
}

TEST(SingleValue, ToVariantByKind) {
    EXPECT_TRUE(VarIsNull(TSingleValue().toVariant()));
    EXPECT_EQ(Bool(true).toVariant().typeId(), QMetaType::Bool);
    EXPECT_EQ(Dbl(1.5).toVariant().typeId(), QMetaType::Double);
    const QVariant date = DateV(45000.25).toVariant();
    EXPECT_EQ(VarKind(date), TVarKind::Date);
    EXPECT_DOUBLE_EQ(VarNumber(date), 45000.25);
    EXPECT_EQ(Str("Да").toVariant().toString(), QString("Да"));
    // The length is passed explicitly because the first byte is zero, and a C string would end
    // there.
    EXPECT_EQ(Bin({0, 255}).toVariant().toByteArray(), QByteArray("\x00\xFF", 2));
}

TEST(SingleValue, CompareByClassElseByDataType) {
    // Booleans, integers, doubles and dates compare as numbers. Across other kinds the result is
    // the distance between the data types: null to integer is 2 and null to text is 5, so text
    // against integer gives 5 - 2 = 3, whatever the contents.
    const struct {
        const char* name;
        TSingleValue a, b;
        int expected;
    } cases[] = {
        {"two nulls", TSingleValue(), TSingleValue(), 0},
        {"true and 1 are numbers", Bool(true), Int(1), 0},
        {"int and double", Int(2), Dbl(2.5), -1},
        {"date and int", DateV(10), Int(9), 1},
        {"text 1 and int 1", Str("1"), Int(1), 3},
        {"null before a value", TSingleValue(), Int(0), -2},
        {"null before a text", TSingleValue(), Str(""), -5},
        {"texts case-sensitive", Str("B"), Str("a"), -1},
        {"equal texts", Str("Ёж"), Str("Ёж"), 0},
        {"basic plane letter after a surrogate pair", Str("\uFF21"), Str("\U0001F600"), 1},
        {"binaries by length", Bin({9}), Bin({1, 1}), -1},
        {"binaries by byte, unsigned", Bin({200}), Bin({100}), 1},
        {"binary and text", Bin({1}), Str("x"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int r = c.a.compare(c.b);
        // For results of 0 and 1 in size only the sign counts, since a comparison within one kind
        // may return any magnitude. Larger expected numbers are type distances and are checked
        // exactly below.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.expected < 0 ? -1 : c.expected > 0 ? 1 : 0);
        if (std::abs(c.expected) > 1) {
            EXPECT_EQ(r, c.expected);
        }
    }
}

TEST(ParamValue, ArrayFunctions) {
    // No values at all and a single null both count as null. Two nulls do not: they form an array,
    // whose type is that of a null.
    EXPECT_TRUE(ParamValIsNull({}));
    EXPECT_TRUE(ParamValIsNull(NullToParamVal()));
    const TSingleValues twoNulls(2);
    EXPECT_FALSE(ParamValIsNull(twoNulls));
    EXPECT_TRUE(ParamValIsArray(twoNulls));
    EXPECT_FALSE(ParamValIsArray(IntToParamVal(1)));
    EXPECT_EQ(GetParamValType(StringToParamVal("a")), svtString);
    EXPECT_EQ(GetParamValType(twoNulls), svtNull);
    EXPECT_TRUE(ParamValIsBinary(BinaryToParamVal({1})));
    // Empty bytes give no value at all rather than one binary value of length 0.
    EXPECT_TRUE(BinaryToParamVal({}).empty());
    EXPECT_EQ(ParamValToBinary(BinaryToParamVal({4, 5})), (TBytes{4, 5}));
    // Bytes are given back only for exactly one value; two binaries are not joined.
    EXPECT_TRUE(ParamValToBinary({Bin({1}), Bin({2})}).empty());
    EXPECT_EQ(GetParamValType(DateToParamVal(1)), svtDate);
    EXPECT_EQ(GetParamValType(BoolToParamVal(true)), svtBool);
    EXPECT_EQ(ParamValToDoubleArray({Int(1), Str("2.5"), Bool(true)}), (std::vector<double>{1, 2.5, 1}));
}

TEST(ParamValue, CompareByLengthThenElements) {
    // The shorter array comes first whatever it holds, so 100 stands before the pair 1 and 2.
    // Elements are compared only at equal length.
    EXPECT_EQ(ParamValCompare({Int(100)}, {Int(1), Int(2)}), -1);
    EXPECT_EQ(ParamValCompare({Int(1), Str("b")}, {Int(1), Str("a")}), 1);
    EXPECT_EQ(ParamValCompare({Int(1), Dbl(2)}, {Bool(true), Int(2)}), 0);
    // With different lengths the result is their difference, here 3 - 1 = 2.
    EXPECT_EQ(CompareByteArrays({1, 2, 3}, {1}), 2);
    EXPECT_EQ(CompareByteArrays({1, 2}, {1, 3}), -1);
    EXPECT_EQ(CompareByteArrays({}, {}), 0);
}

TEST(ParamValue, FromAndToVariants) {
    // An empty variant gives no values, a null variant gives one null value. The way back does not
    // keep the difference, since no values turn into a null variant.
    EXPECT_TRUE(VariantToParamVal(QVariant()).empty());
    const TSingleValues null = VariantToParamVal(VarNull());
    ASSERT_EQ(null.size(), 1u);
    EXPECT_TRUE(null[0].isNull());
    const TSingleValues bytes = VariantToParamVal(QByteArray("\x01\x02", 2));
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], Bin({1, 2}));
    const TSingleValues list = VariantToParamVal(QVariantList{1, QString("a"), VarNull()});
    EXPECT_EQ(list, (TSingleValues{Int(1), Str("a"), TSingleValue()}));
    EXPECT_TRUE(VarIsNull(ParamValToVariant({})));
    EXPECT_EQ(ParamValToVariant({Int(4)}).toLongLong(), 4);
    const QVariant back = ParamValToVariant(list);
    ASSERT_EQ(VarKind(back), TVarKind::Array);
    EXPECT_EQ(back.toList().size(), 3);
    // A list survives the round trip with its kinds and its null element.
    EXPECT_EQ(VariantToParamVal(back), list);
}

TEST(VariantConversions, NumberBooleanDateAndText) {
    EXPECT_DOUBLE_EQ(VariantToNumber(QVariant(QString(" 2.5 "))), 2.5);
    // The decimal separator is a dot, so a comma makes the text unreadable, and unreadable text
    // counts as 0.
    EXPECT_DOUBLE_EQ(VariantToNumber(QVariant(QString("2,5"))), 0);
    EXPECT_DOUBLE_EQ(VariantToNumber(VarFromDateTime(45000.5)), 45000.5);
    EXPECT_DOUBLE_EQ(VariantToNumber(QVariant(true)), 1);
    EXPECT_DOUBLE_EQ(VariantToNumber(VarNull()), 0);

    // Texts are trimmed and matched without regard to case as words first, then read as a number:
    // 2 is true, 0 is false, and text that is neither is false. A date is false although its day
    // count is not zero.
    const struct {
        const char* name;
        QVariant in;
        bool expected;
    } booleans[] = {
        {"да with blanks", QVariant(QString(" да ")), true},
        {"Д", QVariant(QString("Д")), true},
        {"t", QVariant(QString("t")), true},
        {"нет", QVariant(QString("Нет")), false},
        {"F", QVariant(QString("F")), false},
        {"text 0", QVariant(QString("0")), false},
        {"text 2", QVariant(QString("2")), true},
        {"abc", QVariant(QString("abc")), false},
        {"date", VarFromDateTime(45000), false},
        {"number", QVariant(0.5), true},
        {"zero", QVariant(0), false},
        {"null", VarNull(), false},
        {"boolean", QVariant(true), true},
    };
    for (const auto& c : booleans) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VariantToBoolean(c.in), c.expected);
    }

    const double now = NowDateTime();
    // Null and unreadable text give the current moment, not 0 or an error. The tolerance is one
    // second, because the clock moves on between the calls.
    EXPECT_NEAR(VariantToDateTime(VarNull()), now, 1.0 / 86400);
    EXPECT_NEAR(VariantToDateTime(QVariant(QString("not a date"))), now, 1.0 / 86400);
    EXPECT_DOUBLE_EQ(VariantToDateTime(QVariant(QString("15.03.2023 12:00"))), 45000.5);
    EXPECT_DOUBLE_EQ(VariantToDateTime(QVariant(45000)), 45000);

    // True becomes -1 here, while a TSingleValue holding true gives Да, so the two text forms
    // cannot be exchanged.
    EXPECT_EQ(VariantToString(QVariant(true)), "-1");
    EXPECT_EQ(VariantToString(QVariant(false)), "0");
    EXPECT_EQ(VariantToString(QVariant(2.5)), "2.5");
    EXPECT_EQ(VariantToString(QVariant::fromValue(static_cast<qlonglong>(3000000000LL))), "3000000000");
    EXPECT_EQ(VariantToString(VarFromDateTime(45000)), "15.03.2023");
    EXPECT_EQ(VariantToString(VarNull()), "");
}

TEST(VariantConversions, QuorvelTypesAndCasts) {
    EXPECT_EQ(VariantTypeToQuorvelType(QVariant::fromValue(static_cast<uchar>(1))), 1);
    EXPECT_EQ(VariantTypeToQuorvelType(QVariant(1.5f)), 2);
    EXPECT_EQ(VariantTypeToQuorvelType(VarFromDateTime(1)), 4);
    EXPECT_EQ(VariantTypeToQuorvelType(QVariant(QString())), 3);
    EXPECT_EQ(VariantTypeToQuorvelType(QVariant(false)), 7);
    // A byte array has no matching type and gives 0.
    EXPECT_EQ(VariantTypeToQuorvelType(QByteArray("a")), 0);

    QVariant v = QVariant(QString("Да"));
    // The word is understood as a boolean, but the result is stored as the double 1. Plain number
    // reading would have given 0 for it.
    CastVariantToQuorvelType(7, v);
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(v.toDouble(), 1);
    v = QVariant(true);
    // A variant that is already a boolean is left as it is instead of being turned into a number.
    CastVariantToQuorvelType(1, v);
    EXPECT_EQ(v.typeId(), QMetaType::Bool);
    v = QVariant(5);
    CastVariantToQuorvelType(3, v);
    EXPECT_EQ(v, QVariant(QString("5")));
    v = QVariant();
    CastVariantToQuorvelType(1, v);
    // An empty variant leaves the cast as a null one, so a caller testing for emptiness afterwards
    // has to test for null.
    EXPECT_TRUE(VarIsNull(v));
    v = QVariant(QString("12.5"));
    CastVariantToQuorvelType(2, v);
    EXPECT_DOUBLE_EQ(v.toDouble(), 12.5);
    v = QVariant(QString("text"));
    CastVariantToQuorvelType(3, v);
    EXPECT_EQ(v, QVariant(QString("text")));
}

TEST(VariantConversions, DoubleArraysReadOnlyTheirKinds) {
    const QVariantList items{QVariant(1),
                             QVariant::fromValue(static_cast<short>(2)),
                             QVariant(2.5f),
                             VarFromDateTime(3),
                             QVariant::fromValue(static_cast<qlonglong>(4)),
                             QVariant(QString("5")),
                             VarNull(),
                             QVariant()};
    // Elements of a kind that is not read, such as the 64-bit 4 and the text 5, give 0 in their
    // place, so positions and length match the input.
    EXPECT_EQ(VariantToDoubleArray(items), (std::vector<double>{1, 2, 2.5, 3, 0, 0, 0, 0}));
    // A lone value follows other rules than an element: its text is parsed, and null or unreadable
    // text raises, while an empty variant gives one 0.
    EXPECT_EQ(VariantToDoubleArray(QVariant(QString("7.5"))), (std::vector<double>{7.5}));
    EXPECT_EQ(VariantToDoubleArray(QVariant()), (std::vector<double>{0}));
    EXPECT_THROW(VariantToDoubleArray(VarNull()), EVariantError);
    EXPECT_THROW(VariantToDoubleArray(QVariant(QString("abc"))), EVariantError);
}

TEST(VariantConversions, FieldTypeNotation) {
    // Types 1 and 7 share notation 1, a group that includes dates, directories and fractions
    // shares 2, and the remaining types tested stand for themselves.
    const struct {
        int32_t type, notation;
    } cases[] = {{1, 1}, {7, 1}, {4, 2}, {5, 2}, {6, 2}, {10, 2}, {-1, 2}, {2, 2}, {3, 3}, {13, 13}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(FieldTypeNotation(c.type), c.notation) << c.type;
}

// Understands the single word today, refuses other texts and raises for one of them, so a test can
// drive the three outcomes of a format. ParseValue yields an empty variant, hence a date in the
// result can come only from TextToDate.
class DateFormatDouble : public TImplements<TInterfacedObject, IFormat, IDateFormat> {
public:
    int32_t GetID() override { return 401; }
    // Only reading a date is asked of it.
    int32_t GetDataType() override { return 4; }
    void FormatValue(const QVariant&, std::string& text) override { text.clear(); }
    void GetName(std::string& name) override { name = "today"; }
    void ParseValue(const std::string&, QVariant& value) override { value = QVariant(); }
    bool IsValidText(const std::string& text) override { return text == "today"; }
    void GetEditMask(std::string& mask) override { mask.clear(); }
    bool TextToDate(const std::string& text, double& date) override {
        if (text == "raise") throw Exception("broken format");
        if (text != "today") return false;
        date = 45000;
        return true;
    }
    void DateToValue(double, QVariant&) override {}
};

TEST(VariantConversions, ValueFromString) {
    EXPECT_DOUBLE_EQ(ValueFromString("12.5", 1, nullptr).toDouble(), 12.5);
    // Even for type 1 a number read from text is a double, which keeps the fraction of 12.5.
    EXPECT_EQ(ValueFromString("12.5", 1, nullptr).typeId(), QMetaType::Double);
    // Number types answer unreadable text with an empty variant, where VariantToNumber would give
    // 0, so a caller can tell failure from zero.
    for (const int32_t type : {1, 2, 6, 12, -1}) EXPECT_TRUE(VarIsEmpty(ValueFromString("abc", type, nullptr))) << type;
    for (const int32_t type : {3, 11, 13}) EXPECT_EQ(ValueFromString("abc", type, nullptr), QVariant(QString("abc")));
    EXPECT_EQ(ValueFromString("Нет", 7, nullptr), QVariant(false));
    EXPECT_EQ(ValueFromString("FALSE", 7, nullptr), QVariant(false));
    EXPECT_EQ(ValueFromString("0", 7, nullptr), QVariant(false));
    // A word that is not one of the negative ones counts as true here, whereas VariantToBoolean
    // gives false for an unknown word such as abc.
    EXPECT_EQ(ValueFromString("yes", 7, nullptr), QVariant(true));
    for (const int32_t type : {0, 5, 8, 9, 10, 14})
        EXPECT_TRUE(VarIsEmpty(ValueFromString("1", type, nullptr))) << type;

    const QVariant date = ValueFromString("15.03.2023", 4, nullptr);
    EXPECT_EQ(VarKind(date), TVarKind::Date);
    EXPECT_DOUBLE_EQ(VarNumber(date), 45000);
    const ComPtr<IFormat> format(static_cast<IFormat*>(new DateFormatDouble));
    // The same word fails without a format and reads as 45000 with one, so the format widens what
    // is accepted.
    EXPECT_TRUE(VarIsEmpty(ValueFromString("today", 4, nullptr)));
    EXPECT_DOUBLE_EQ(VarNumber(ValueFromString("today", 4, format.Get())), 45000);
    // The exception of the format does not reach the caller: a format that raises and one that
    // refuses both end as an empty variant.
    EXPECT_TRUE(VarIsEmpty(ValueFromString("raise", 4, format.Get())));
    EXPECT_TRUE(VarIsEmpty(ValueFromString("never", 4, format.Get())));
}

// The two header lines of the program's own copy, then a line of two cells.
const std::string kPasted = "[a\r\nb]\r\n1\t2";

TEST(PastedText, HeaderLinesGiveNoValuesInFullDataMode) {
    // In full data mode the header runs from the opening bracket to the line with the closing one,
    // and its cells are skipped. Without the mode they come first, giving four texts instead of
    // two.
    EXPECT_EQ(ValuesFromPastedText(kPasted, 3, nullptr, true), (QVariantList{QString("1"), QString("2")}));
    EXPECT_EQ(ValuesFromPastedText(kPasted, 3, nullptr, false),
              (QVariantList{QString("[a"), QString("b]"), QString("1"), QString("2")}));
    for (const bool full : {true, false})
        EXPECT_EQ(ValuesFromPastedText(kPasted, 2, nullptr, full), (QVariantList{1.0, 2.0})) << full;
    // A header line without brackets ends the header at once; empty cells give nothing.
    EXPECT_EQ(ValuesFromPastedText("title\r\n\t3\t\r\n4", 2, nullptr, true), (QVariantList{3.0, 4.0}));
}

QGuiApplication& App() {
    // Set before the application is created, so the test needs no display. A platform chosen from
    // outside is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to these arguments for its whole life, so they have static
    // storage like the application itself, which is created on first use and not deleted.
    static int argc = 1;
    static char name[] = "params-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

TEST(PastedText, FullDataModeOnlyWhileTheClipboardOffersTheFormat) {
    // The format may still be on the clipboard from elsewhere, and it would switch the mode on for
    // the first check.
    App().clipboard()->clear();
    EXPECT_EQ(ValueFromClipboardText(kPasted, 3, nullptr).size(), 4);
    // A single byte is enough: the text comes in as an argument, and only the presence of the
    // format is needed to change the mode.
    ReplaceClipboardMemory(RegisterClipboardFormat(kFullDataClipboardFormat), "x", 1);
    EXPECT_EQ(ValueFromClipboardText(kPasted, 3, nullptr), (QVariantList{QString("1"), QString("2")}));
    App().clipboard()->clear();
}

TEST(UniqueValues, FirstSeenOrderAndOneValuePerText) {
    EXPECT_EQ(UniqueValues({1, 2, 1, 3, 2}), (QVariantList{1, 2, 3}));
    // Equal numbers of different types count as one value, and the one seen first is kept.
    EXPECT_EQ(UniqueValues({1, 1.0}), (QVariantList{1}));
    EXPECT_EQ(UniqueValues({QString("b"), QString("a"), QString("b")}), (QVariantList{QString("b"), QString("a")}));
    // Null and empty are two different values here, so four inputs leave two.
    EXPECT_EQ(UniqueValues({VarNull(), VarNull(), QVariant(), QVariant()}).size(), 2);
    EXPECT_EQ(UniqueValues({QByteArray("a"), QByteArray("a"), QByteArray("b")}).size(), 2);
    EXPECT_EQ(UniqueValues({2.5, 2.5, 2.25}), (QVariantList{2.5, 2.25}));
    // A text is the number it reads as only when it is that number's text.
    EXPECT_EQ(UniqueValues({QString("2.5"), 2.5, QString("1"), 1}), (QVariantList{QString("2.5"), QString("1")}));
    // The text 2.50 reads as 2.5, but that number is written 2.5, so both stay. In the same way
    // 1e3 is not the text of 1000.
    EXPECT_EQ(UniqueValues({QString("2.50"), 2.5, QString("1e3"), 1000}).size(), 4);
    EXPECT_EQ(UniqueValues({QString("15.03.2023"), VarFromDateTime(45000)}).size(), 2);
    EXPECT_EQ(UniqueValues({true, QString("True"), true}).size(), 2);
    EXPECT_EQ(UniqueValues({}), QVariantList{});
    EXPECT_EQ(UniqueValues({5}), QVariantList{5});
}

TEST(VarCompare, OrderOfVariants) {
    // Mixed scalars are brought to numbers where that works. Where it does not, the result is -1
    // in either order, as with x and 9, so in those cases it does not say which value is smaller.
    const struct {
        const char* name;
        QVariant a, b;
        int expected;
    } cases[] = {
        {"two empties", QVariant(), QVariant(), 0},
        {"empty first", QVariant(), VarNull(), -1},
        {"empty last", VarNull(), QVariant(), 1},
        {"two nulls", VarNull(), VarNull(), 0},
        {"null first", VarNull(), QVariant(0), -1},
        {"null last", QVariant(0), VarNull(), 1},
        {"int and double", QVariant(1), QVariant(1.0), 0},
        {"numbers", QVariant(2), QVariant(1.5), 1},
        {"large ints", QVariant::fromValue(static_cast<qlonglong>(9007199254740993LL)),
         QVariant::fromValue(static_cast<qlonglong>(9007199254740992LL)), 1},
        {"texts", QVariant(QString("a")), QVariant(QString("b")), -1},
        {"text read as a number", QVariant(QString("10")), QVariant(9), 1},
        {"text that is no number", QVariant(QString("x")), QVariant(9), -1},
        {"no number either way", QVariant(9), QVariant(QString("x")), -1},
        {"dates", VarFromDateTime(2), VarFromDateTime(1), 1},
        {"booleans", QVariant(false), QVariant(true), -1},
        {"kinds that do not compare", QVariant::fromValue(QVariantMap{}), QVariant(1), -1},
        {"array after a scalar", QVariantList{1}, QVariant(5), 1},
        {"scalar before an array", QVariant(5), QVariantList{1}, -1},
        {"arrays by high bound", QVariantList{1, 2, 3}, QVariantList{9}, 2},
        {"arrays by elements", QVariantList{1, 3}, QVariantList{1, 2}, 1},
        {"equal arrays", QVariantList{1, QString("a")}, QVariantList{1.0, QString("a")}, 0},
        {"byte arrays", QByteArray("ab"), QByteArray("ac"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarCompare(c.a, c.b), c.expected);
    }
}

TEST(ValueTexts, NumbersAndDatesUnderTheGlobalSettings) {
    double d = -1;
    const struct {
        const char* text;
        bool reads;
        double value;
    } numbers[] = {{"12.5", true, 12.5}, {" -3 ", true, -3}, {"+4", true, 4},    {"1e3", true, 1000}, {"1,5", false, 0},
                   {"", false, 0},       {"inf", false, 0},  {"0x10", false, 0}, {"1 000", false, 0}};
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToFloat(c.text, d), c.reads);
        // The number is checked only after a successful read, so nothing is promised about the
        // output variable after a refusal.
        if (c.reads) {
            EXPECT_DOUBLE_EQ(d, c.value);
        }
    }
    // The sum is slightly above 0.3 in binary, and the text shows fewer digits than would reveal
    // it.
    EXPECT_EQ(FloatToText(0.1 + 0.2), "0.3");
    EXPECT_EQ(FloatToText(1e20), "1E20");

    const double thisYear = static_cast<double>(static_cast<int>(DecodeDate(Today()).year()));
    const struct {
        const char* text;
        bool reads;
        double value;
    } dates[] = {
        {"15.03.2023", true, 45000},
        {"5.3.2023", true, 44990},
        {" 15.03.2023 12:00 ", true, 45000.5},
        {"15.03.2023 06:00:30", true, 45000.25 + 30.0 / 86400},
        {"12:00", true, 0.5},
        {"31.02.2023", false, 0},
        {"15.03.2023 25:00", false, 0},
        {"2023-03-15", false, 0},
        {"", false, 0},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToDateTime(c.text, d), c.reads);
        if (c.reads) {
            EXPECT_NEAR(d, c.value, 1e-9);
        }
    }
    // A missing year is filled with the current one, so the year is compared with the clock and
    // not with a fixed number.
    ASSERT_TRUE(TextToDateTime("01.01", d));
    EXPECT_EQ(static_cast<double>(static_cast<int>(DecodeDate(d).year())), thisYear);
    // A year of two digits is completed to 2023, which gives the same day count as the long form.
    ASSERT_TRUE(TextToDateTime("15.03.23", d));
    EXPECT_DOUBLE_EQ(d, 45000);
    // The time is written only when there is one: 45000.5 shows 12:00, while the whole number
    // 45000 shows the date alone.
    EXPECT_EQ(DateTimeToText(45000.5), "15.03.2023 12:00");
    EXPECT_EQ(DateTimeToText(45000), "15.03.2023");
}

}  // namespace
}  // namespace kiv
