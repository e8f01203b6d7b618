// Expressions: their shared types and the table of operations with their captions, images and
// keyboard characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

enum TUESymbol : int32_t { symLBrace, symRBrace, symComma };
enum TUEOperationRange : int32_t {
    opRangeDefault,
    opDateRangeDMY,
    opDateRangeMY,
    opDateRangeQY,
    opDateRangeY,
    opStringCaseInsensitive,
    opBoolRange2,
    opBoolRange3
};
enum TUEOperation : int32_t {
    opPlus,
    opMinus,
    opMulti,
    opDiv,
    opMod,
    opLess,
    opLessEqual,
    opMore,
    opMoreEqual,
    opEqual,
    opAnd,
    opOr,
    opNo,
    opNoEqual,
    opLike,
    opNotLike,
    opStartWith,
    opNotStartWith,
    opBetween,
    opBetweenInclusive
};
using TUEOperationsSet = uint32_t;  // SetOf<TUEOperation>
struct TUEOperationInfo {
    TUEOperation operation = opPlus;
    std::string name;
    std::string caption;
    std::string translation;
    int32_t image = 0;
    std::string shortCut;
    bool rangable = false;
};
// The operations in the order the expression editor offers them.
extern const TUEOperationInfo OperationsInfo[20];

// "(", ")" and "," are symbols.
bool IsSymbol(std::string_view text, TUESymbol& symbol);
// The first operation whose keyboard character is c.
bool IsOperand(char c, TUEOperation& operation);
// The operation's image; -1 for an operation outside the table.
int32_t GetOperationImageIndex(TUEOperation operation);
// The operation's caption; "???" for an operation outside the table.
std::string GetOperationCaption(TUEOperation operation);
// The operation's row of the table; nil for an operation outside it.
const TUEOperationInfo* FindOperationInfo(TUEOperation operation);

// The operations drawn and offered apart from the others.
inline constexpr TUEOperationsSet extendedOperations =
    SetOf({opStartWith, opNotStartWith, opBetween, opBetweenInclusive});
inline constexpr TUEOperationsSet logicUniOperations = SetOf({opAnd, opOr, opNo});
inline constexpr TUEOperationsSet privateOperations = SetOf({opBetween, opBetweenInclusive});
inline constexpr TUEOperationsSet arithUniOperations = SetOf({opPlus, opMinus, opMulti, opDiv, opMod});
inline constexpr TUEOperationsSet compareUniOperations =
    SetOf({opLess, opLessEqual, opMore, opMoreEqual, opEqual, opNoEqual, opLike, opNotLike});
constexpr bool InOperations(TUEOperationsSet set, int32_t operation) {
    return operation >= 0 && operation < 32 && (set >> operation) & 1u;
}
// The icon of each operation range; 0 for none.
inline constexpr int32_t OPERATION_RANGE_INFO[8] = {0, 90024, 90025, 90026, 2160, 90007, 90010, 90009};

// The texts of symLBrace, symRBrace and symComma.
extern const char* const SymbolsInfo[3];
// The names of the built-in functions with the ids 0 to 4.
extern const char* const StandardExpressionEditorFuncs[5];

enum TUEFuncKind : int32_t { ftDate, ftMath, ftString, ftOther };
class TUniFunctionArgs;
// Makes the argument settings object of a function (the class of its arguments).
using TUniFunctionArgsClass = TUniFunctionArgs* (*)();
struct TUEFunctionInfo {
    int32_t ID = 0;
    TUEFuncKind kind = ftDate;
    std::string name;
    std::string caption;
    int32_t icon = 0;
    std::string comment;
    TUniFunctionArgsClass args = nullptr;
};
using TUEFunctionsInfo = std::vector<TUEFunctionInfo>;
struct TUEExprDatasourceField {
    int32_t ID = 0;
    double RefTableId = 0;
    std::string Caption;
    int32_t Datatype = 0;
    std::string path;
    int32_t format = 0;
    bool localField = false;
    ComPtr<IFormat> formatIntf;
};
using TUEExprDatasourceFields = std::vector<TUEExprDatasourceField>;
struct TUEExprDatasource {
    int32_t ID = 0;
    std::string Caption;
    int32_t ImageInex = 0;
    TUEExprDatasourceFields Fields;
    std::vector<TUEExprDatasource> ChildDatasources;
};
enum TUniPriority : int32_t {
    upNone,
    upOr,
    upAnd,
    upNot,
    upCompare,
    upAdd,
    upMul,
    upOperand,
    upFunction,
    upBrace,
    upCloseBrace,
    upComma,
    upInline
};

}  // namespace kiv
