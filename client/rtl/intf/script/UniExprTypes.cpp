/*
 * Holds the constant table of expression operations and answers lookups in it by operation or by
 * keyboard character. The image and caption getters both go through FindOperationInfo, while
 * IsOperand scans the rows itself. Brackets and the comma are kept apart, with their own texts and
 * recogniser. The lookups change no shared state.
 */
#include "rtl/intf/script/UniExprTypes.h"

namespace kiv {

// Row order differs from the enum's, so a row must be searched for, not indexed: opLess is 5, but
// row 5 holds opEqual.
const TUEOperationInfo OperationsInfo[20] = {
    {opPlus, "!=", " + ", "Сложение(+)", 2140, "+", false},
    {opMinus, "!=", " - ", "Вычитание(-)", 2141, "-", false},
    {opMulti, "!=", " * ", "Умножение(*)", 2142, "*", false},
    {opDiv, "!=", " / ", "Деление(/)", 2143, "/", false},
    {opMod, "!=", " % ", "Модуль от операции деления(%)", 90011, "%", false},
    {opEqual, "!=", " = ", "Равно(=)", 90017, "=", true},
    {opNoEqual, "!=", " <> ", "Не равно(<>)", 90021, "", true},
    {opMore, "!=", " > ", "Больше(>)", 90015, ">", true},
    {opMoreEqual, "!=", " >= ", "Больше или равно(>=)", 90016, "", true},
    {opLess, "!=", " < ", "Меньше(<)", 90013, "<", true},
    {opLessEqual, "!=", " <= ", "Меньше или равно(<=)", 90014, "", true},
    {opLike, "!=", " СОД. ", "Содержит(like)", 90027, "@", true},
    {opNotLike, "!=", " НЕ СОД. ", "Не содержит(not like)", 90028, "", true},
    {opAnd, "&&", "И", "И(&&)", 90018, "&", false},
    {opOr, "||", "ИЛИ", "Или(||||)", 90019, "|", false},
    {opNo, "!", "НЕ", "Не(!)", 90020, "!", false},
    {opStartWith, "!=", " НАЧ.С  ", "Начинается с", -1, "", false},
    {opNotStartWith, "!=", " НЕ НАЧ.С  ", "Не начинается с", -1, "", false},
    {opBetween, "!=", ">,<", "Вхождение(>,<)", -1, "", false},
    {opBetweenInclusive, "!=", ">=,<=", "Вхождение включительно(>=,<=)", -1, "", false},
};

// Indexed by TUESymbol, so the order must follow that enum. These texts are padded; IsSymbol
// accepts only the bare character.
const char* const SymbolsInfo[3] = {" ( ", " ) ", ", "};
// The position is the function's id, so reordering changes ids: 3 is trim.
const char* const StandardExpressionEditorFuncs[5] = {"roundTo", "max", "min", "trim", "abs"};

// The pointer leads into the static table; callers must not free it.
const TUEOperationInfo* FindOperationInfo(TUEOperation operation) {
    for (const TUEOperationInfo& info : OperationsInfo)
        if (info.operation == operation) return &info;
    return nullptr;
}

// Compares the whole text; on false, symbol keeps its old value.
bool IsSymbol(std::string_view text, TUESymbol& symbol) {
    if (text == "(")
        symbol = symLBrace;
    else if (text == ")")
        symbol = symRBrace;
    else if (text == ",")
        symbol = symComma;
    else
        return false;
    return true;
}

bool IsOperand(char c, TUEOperation& operation) {
    for (const TUEOperationInfo& info : OperationsInfo) {
        // Only one-character shortcuts can match: '&' gives opAnd, though its name is "&&".
        if (info.shortCut.size() == 1 && info.shortCut[0] == c) {
            operation = info.operation;
            return true;
        }
    }
    return false;
}

int32_t GetOperationImageIndex(TUEOperation operation) {
    const TUEOperationInfo* info = FindOperationInfo(operation);
    // Some rows, such as opBetween, store -1 themselves, so -1 does not prove the operation is
    // absent.
    return info ? info->image : -1;
}

std::string GetOperationCaption(TUEOperation operation) {
    const TUEOperationInfo* info = FindOperationInfo(operation);
    // Padding comes along unchanged: opPlus gives " + ", but opAnd has no spaces around it.
    return info ? info->caption : "???";
}

}  // namespace kiv
