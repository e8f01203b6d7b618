/*
 * Compares the operation table of the expression editor with a written copy, row by row as text,
 * and checks the lookups that work on it. Captions and images are found by operation, while
 * operators and punctuation are recognised from what is typed. The lookups are tried with values
 * outside their range as well as inside it.
 */
#include "rtl/intf/script/UniExprTypes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kiv {
namespace {

// Each row as operation number, name, caption, translation, image, key and rangable, "|" between
// them, in the editor's order.
const char* const kRows[] = {
    "0|!=| + |Сложение(+)|2140|+|0",
    "1|!=| - |Вычитание(-)|2141|-|0",
    "2|!=| * |Умножение(*)|2142|*|0",
    "3|!=| / |Деление(/)|2143|/|0",
    "4|!=| % |Модуль от операции деления(%)|90011|%|0",
    "9|!=| = |Равно(=)|90017|=|1",
    "13|!=| <> |Не равно(<>)|90021||1",
    "7|!=| > |Больше(>)|90015|>|1",
    "8|!=| >= |Больше или равно(>=)|90016||1",
    "5|!=| < |Меньше(<)|90013|<|1",
    "6|!=| <= |Меньше или равно(<=)|90014||1",
    "14|!=| СОД. |Содержит(like)|90027|@|1",
    "15|!=| НЕ СОД. |Не содержит(not like)|90028||1",
    "10|&&|И|И(&&)|90018|&|0",
    "11||||ИЛИ|Или(||||)|90019|||0",
    "12|!|НЕ|Не(!)|90020|!|0",
    "16|!=| НАЧ.С  |Начинается с|-1||0",
    "17|!=| НЕ НАЧ.С  |Не начинается с|-1||0",
    "18|!=|>,<|Вхождение(>,<)|-1||0",
    "19|!=|>=,<=|Вхождение включительно(>=,<=)|-1||0",
};

// The joined text is only compared as a whole and never split again, so fields may contain the
// separator: operation 11 with the name || begins as 11||||ИЛИ.
std::string RowOf(const TUEOperationInfo& info) {
    std::ostringstream out;
    out << static_cast<int>(info.operation) << '|' << info.name << '|' << info.caption << '|' << info.translation << '|'
        << info.image << '|' << info.shortCut << '|' << (info.rangable ? 1 : 0);
    return out.str();
}

TEST(UniExprTypesTest, TheOperationTableHoldsItsTwentyRowsInOrder) {
    // Stops the test on a length mismatch, as the loop below indexes both arrays with one counter.
    ASSERT_EQ(std::size(OperationsInfo), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) EXPECT_EQ(RowOf(OperationsInfo[i]), kRows[i]) << "row " << i;
    for (const TUEOperationInfo& info : OperationsInfo) {
        // Operation numbers are not row positions: operation 9 stands at index 5. The lookup
        // therefore has to go by the operation field.
        EXPECT_EQ(GetOperationCaption(info.operation), info.caption);
        EXPECT_EQ(GetOperationImageIndex(info.operation), info.image);
    }
}

// The valid numbers run from 0 to 19, so 20 and -1 are the nearest ones outside.
TEST(UniExprTypesTest, OperationsOutsideTheTableHaveNoCaptionOrImage) {
    EXPECT_EQ(GetOperationCaption(static_cast<TUEOperation>(20)), "???");
    // An image of -1 does not by itself mean an unknown operation, since rows 16 to 19 hold it
    // too.
    EXPECT_EQ(GetOperationImageIndex(static_cast<TUEOperation>(-1)), -1);
}

TEST(UniExprTypesTest, KeysAndSymbolsAreRecognised) {
    const std::pair<char, TUEOperation> keys[] = {{'@', opLike}, {'<', opLess}, {'>', opMore}, {'=', opEqual},
                                                  {'&', opAnd},  {'|', opOr},   {'!', opNo},   {'%', opMod}};
    for (const auto& [key, operation] : keys) {
        // opBetween is none of the expected results, so a call that returns true without storing
        // an operation fails.
        TUEOperation found = opBetween;
        EXPECT_TRUE(IsOperand(key, found)) << key;
        EXPECT_EQ(found, operation) << key;
    }
    TUEOperation untouched = opBetween;
    for (char c : {'a', 'Z', ' ', '(', '\0'}) EXPECT_FALSE(IsOperand(c, untouched)) << int(c);
    // A rejected character must leave the output argument as it was.
    EXPECT_EQ(untouched, opBetween);

    const std::pair<const char*, TUESymbol> symbols[] = {{"(", symLBrace}, {")", symRBrace}, {",", symComma}};
    for (const auto& [text, symbol] : symbols) {
        TUESymbol found = symComma;
        EXPECT_TRUE(IsSymbol(text, found)) << text;
        EXPECT_EQ(found, symbol) << text;
    }
    TUESymbol none = symLBrace;
    // The whole text has to be the symbol: a doubled bracket or a leading space is refused.
    for (const char* text : {"", "((", " (", "+"}) EXPECT_FALSE(IsSymbol(text, none)) << text;
}

}  // namespace
}  // namespace kiv
