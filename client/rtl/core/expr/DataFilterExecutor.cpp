/*
 * Compiles the flat element list of a data filter into a tree of evaluators and tests rows against
 * that tree. Init builds the tree only when some field is local; the builder descends from OR
 * through AND and NOT to single conditions and brackets. Compare evaluators convert their
 * constants once, on construction, so a row test only fetches the field's value and compares.
 * Values come from the provider's current record, so AcceptRecord moves the provider before it
 * runs the tree. Evaluators hold plain pointers to the executor and to expression elements, which
 * must outlive them.
 */
#include "rtl/core/expr/DataFilterExecutor.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/expr/TextFold.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace kiv {

namespace {

// More values than this are looked up in a hash set when the test is equality.
constexpr size_t kHashedValues = 8;
// Stored filters come from outside, and the tree is built, evaluated and freed recursively: brackets
// and negations nest at most this deep, and a filter holds at most this many connectors, brackets
// and negations in all (the tree is never deeper than that).
constexpr int kMaxNesting = 256;
constexpr int kMaxConnectors = 10000;

// Shared by both limits: the depth of nesting and the total number of connectors, brackets and
// negations.
[[noreturn]] void RaiseTooDeep() { throw Exception("Слишком глубокая вложенность выражения"); }

// Codes in neither this group nor the next, other than 4 (dates) and 7 (booleans), are judged by
// what the variant holds; see the end of TestTyped.
bool IsTextType(int32_t t) { return t == 3 || t == 12 || t == 13; }
bool IsNumberType(int32_t t) { return t == -1 || t == 1 || t == 2 || t == 5 || t == 6 || t == 10; }

// The value's text: its own when it is a text or there is no format, else the format's; blanks
// dropped for numbers (the thousands separators of formatted numbers).
std::string ConvertToString(const QVariant& value, IFormat* format, int32_t dataType) {
    // A null gives an empty text, and the constructor of TCompareEvaluator relies on that to
    // recognise null constants.
    if (VarIsEmptyOrNull(value)) return {};
    std::string text;
    if (VarIsString(value) || !format)
        text = VariantToString(value);
    else
        format->FormatValue(value, text);
    if (dataType == 1 || dataType == 2) std::erase(text, ' ');
    return text;
}

// An empty string counts as no value, the same as null, but a string of blanks does not.
bool IsEmptyValue(const QVariant& v) { return VarIsEmptyOrNull(v) || (VarIsString(v) && v.toString().isEmpty()); }

// Used when the provider reports type 0. Dates and booleans are asked about before numbers, so a
// variant that also passes as numeric keeps its narrower type.
int32_t DerivedDataType(const QVariant& v) {
    if (VarIsDateTime(v)) return 4;
    if (VarIsBoolean(v)) return 7;
    if (VarIsNumeric(v)) return 2;
    return 3;
}

// Knows only strict order and equality; callers split "less or equal" into two tests. For values
// that are not texts, "like" means equality. With NaN on either side every branch gives false.
template <class T>
bool Ordered(TUEOperation op, const T& f, const T& v) {
    switch (op) {
        case opLess: return f < v;
        case opMore: return v < f;
        case opEqual:
        case opLike: return f == v;
        default: return false;
    }
}

// The period [lo, hi) that a date denotes under a period range.
void Period(double v, TUEOperationRange range, double& lo, double& hi) {
    using namespace std::chrono;
    // Must come before the decoding below, which needs a date the calendar can express.
    if (!IsDateInRange(v)) {
        // No calendar period: no row falls into it, before it or after it.
        lo = hi = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // The time of day is dropped first, so any moment of a day leads to the same period.
    const year_month_day ymd = DecodeDate(DateOfExactly(v));
    year_month_day first = ymd;
    months length{0};
    switch (range) {
        case opDateRangeDMY:
            lo = DateOfExactly(v);
            hi = lo + 1;
            return;
        case opDateRangeMY:
            first = ymd.year() / ymd.month() / day{1};
            length = months{1};
            break;
        case opDateRangeQY: {
            // First month of the quarter by integer division: August gives (8 - 1) / 3 * 3 + 1 =
            // 7, so July; December gives 11 / 3 * 3 + 1 = 10, so October.
            const unsigned m = (static_cast<unsigned>(ymd.month()) - 1) / 3 * 3 + 1;
            first = ymd.year() / month{m} / day{1};
            length = months{3};
            break;
        }
        // The constructor calls this only for period ranges, so what is left here is the whole
        // year.
        default:
            first = ymd.year() / January / day{1};
            length = months{12};
            break;
    }
    // The start is the first of a month, so adding months cannot land on a missing day, and the
    // year carries over: 15 November 2023 by quarter gives 1 October 2023 up to, but not
    // including, 1 January 2024.
    lo = EncodeDate(first);
    hi = EncodeDate(first + length);
}

// Relies on the period ranges standing next to each other in the enumeration, from opDateRangeDMY
// to opDateRangeY.
bool IsPeriodRange(TUEOperationRange range) { return range >= opDateRangeDMY && range <= opDateRangeY; }

[[noreturn]] void RaiseOperation(TUEOperation op) {
    throw Exception("unsupported OperationKind: " + std::to_string(static_cast<int32_t>(op)));
}

// Text comparison of the field's text with the value's, case ignored under range 5.
bool TextTest(TUEOperation op, bool caseless, const std::string& field, const std::string& fieldFolded,
              const std::string& value, const std::string& valueFolded) {
    // The folded texts are read only when case is ignored and the plain ones only otherwise, so a
    // caller may leave the unused pair empty.
    const std::string& f = caseless ? fieldFolded : field;
    const std::string& v = caseless ? valueFolded : value;
    switch (op) {
        case opLike: return f.find(v) != std::string::npos;
        // An empty prefix matches any text when case is ignored and none when case counts.
        case opStartWith: return (caseless || !v.empty()) && f.starts_with(v);
        default: return Ordered(op, f, v);
    }
}

// Drops control characters and blanks at both ends. The cast to unsigned keeps bytes above 127,
// such as those of Cyrillic letters in UTF-8, from counting as negative and being cut off.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

bool ReadBooleanWord(std::string_view text, bool& value) {
    static const std::pair<const char*, bool> words[] = {{"да", true},   {"true", true},   {"1", true},  {"yes", true},
                                                         {"нет", false}, {"false", false}, {"0", false}, {"no", false}};
    const std::string folded = FoldCase(text);
    for (const auto& [word, meaning] : words) {
        // The text may be any beginning of a word: "y" reads as yes and "fal" as false. An empty
        // text begins the first word and so reads as true; in a comparison this does not matter,
        // because an empty constant is marked canNull and TestSingle answers before looking at its
        // boolean.
        if (std::string_view(word).starts_with(folded)) {
            value = meaning;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TOperatorEvaluator::TOperatorEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation)
    : TDataFilterEvaluator(filter),
      operation(operation),
      op(operation ? operation->GetOperationKind() : opAnd),
      range(operation ? operation->mOperationRange : opRangeDefault) {}

// A negation without an operand rejects the row; an operation other than opNo accepts it.
bool TUnaryEvaluator::Execute() const {
    if (op == opNo) return evaluator && !evaluator->Execute();
    return true;
}

// Joins the two halves of a range condition, which has no connector element of its own. The null
// operation makes the base constructor choose opAnd and the default range.
std::unique_ptr<TBinaryEvaluator> TBinaryEvaluator::VirtualAnd(const TDataFilterExecutor* filter) {
    auto conjunction = std::make_unique<TBinaryEvaluator>(filter, nullptr);
    conjunction->_virtualOperation = true;
    return conjunction;
}

// The right side runs only when the left has not settled the answer, which spares a fetch from the
// provider. A missing side counts as passed, so an OR with one side missing accepts every row.
bool TBinaryEvaluator::Execute() const {
    switch (op) {
        case opAnd:
            if (left && !left->Execute()) return false;
            return !right || right->Execute();
        case opOr:
            if (!left) return true;
            return left->Execute() || !right || right->Execute();
        default: return true;
    }
}

// True means that each row passing this filter also passes the other. False only means that this
// was not shown, so callers must not read it as "not a subset".
bool TBinaryEvaluator::IsSubsetFor(const TDataFilterEvaluator* other) const {
    if (op != opAnd || range != opRangeDefault || !left) return false;
    if (auto* binary = dynamic_cast<const TBinaryEvaluator*>(other)) {
        // Sides are paired by position: "a and b" is not recognised as a subset of "b and a".
        if (binary->op != opAnd || binary->range != opRangeDefault || !right || !binary->left || !binary->right)
            return false;
        return left->IsSubsetFor(binary->left.get()) && right->IsSubsetFor(binary->right.get());
    }
    // Against a single condition it is enough that the left side is a subset, since the right side
    // can only remove rows. Chains lean left, so for "a and b and c" this recursion arrives at a.
    return left->IsSubsetFor(other);
}

// ---------------------------------------------------------------------------------------------

TCompareEvaluator::TCompareEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation,
                                     TFieldExprElement* field, TConstantExprElement* constant)
    : TDataFilterEvaluator(filter),
      field(field),
      op_(operation->GetOperationKind()),
      range_(operation->mOperationRange) {
    TUEExprDatasourceField info;
    if (field && field->GetFieldInfo(info)) {
        valueId = info.ID;
        format = info.formatIntf;
    }
    // The field's type decides how a constant is written as text, while the constant's own type
    // decides which conversions are tried below.
    const int32_t fieldType = info.Datatype;
    const int32_t type = constant->DataType();
    const int32_t count = constant->Values().empty() ? 0 : constant->GetValueCount();
    for (int32_t i = 0; i < count; ++i) {
        TValue v;
        v.value = constant->GetValueByIndex(i);
        v.asString = ConvertToString(v.value, format.Get(), fieldType);
        // An empty text or a single blank stands for "no value", whatever the constant's type.
        v.canNull = v.asString.empty() || v.asString == " ";
        if (IsTextType(type)) {
            // A text constant may gain several readings at once, as the row's type is known only
            // later: "1" is a text and also the boolean true.
            if (std::optional<double> n = TextToFloat(v.asString)) v.canNumber = true, v.asNumber = *n;
            if (std::optional<double> d = TextToDateTime(v.asString)) v.canDateTime = true, v.asDateTime = *d;
            v.canBoolean = ReadBooleanWord(v.asString, v.asBoolean);
        } else if (type == 4) {
            v.canDateTime = true;
            v.asDateTime = VariantToDateTime(v.value);
        } else if (type == 7) {
            v.canBoolean = true;
            v.asBoolean = VariantToBoolean(v.value);
        } else if (IsNumberType(type)) {
            v.canNumber = true;
            v.asNumber = VariantToNumber(v.value);
        }
        v.asFolded = FoldCase(v.asString);
        // The period depends on asDateTime, so it is worked out after the conversions and once per
        // constant, not per row.
        if (v.canDateTime && IsPeriodRange(range_)) Period(v.asDateTime, range_, v.periodLo, v.periodHi);
        values.push_back(std::move(v));
    }
    // Must run before the size is taken and the sets are filled: nine constants of which one is
    // null become eight and are scanned, not hashed.
    Compact();
    hashed_ = values.size() > kHashedValues;
    if (hashed_) {
        for (const TValue& v : values) {
            // The key has to be the same form that TestList looks up: folded when case is ignored,
            // plain otherwise.
            textSet_.insert(range_ == opStringCaseInsensitive ? v.asFolded : v.asString);
            // A constant that is not a number stays out of the set and so equals no number, as in
            // the scan.
            if (v.canNumber) numberSet_.insert(v.asNumber);
        }
    }
}

// Nulls count only when there is nothing else: {null, 5, 7} becomes {5, 7}, and {null, null}
// becomes a single null. A lone value is kept as it is.
void TCompareEvaluator::Compact() {
    if (compacted) return;
    compacted = true;
    if (values.size() <= 1) return;
    size_t nulls = 0;
    for (const TValue& v : values) nulls += v.canNull ? 1 : 0;
    if (nulls == values.size())
        values.erase(values.begin() + 1, values.end());
    else if (nulls > 0)
        std::erase_if(values, [](const TValue& v) { return v.canNull; });
}

bool TCompareEvaluator::Execute() const {
    // A comparison without a field does not restrict the rows.
    if (!field) return true;
    int32_t dataType = 0;
    QVariant fieldValue;
    filter->ValueProvider()->GetColumnValue(dataType, fieldValue, valueId);
    if (dataType == 0) dataType = DerivedDataType(fieldValue);
    bool result = false;
    switch (op_) {
        case opLess:
        case opMore:
        case opEqual:
        case opLike:
        case opStartWith: result = TestList(op_, false, dataType, fieldValue); break;
        case opLessEqual:
            // With a period range the two tests together cover everything before the period's end:
            // "up to March 2024" accepts 31 March at 18:00 through equality and any day of
            // February through less.
            result = TestList(opEqual, false, dataType, fieldValue) || TestList(opLess, false, dataType, fieldValue);
            break;
        case opMoreEqual:
            result = TestList(opEqual, false, dataType, fieldValue) || TestList(opMore, false, dataType, fieldValue);
            break;
        // The negation is passed down instead of inverting the result, because empty fields have
        // their own rule: they pass "not equal" and "not like" but fail "not starts with".
        case opNoEqual: result = TestList(opEqual, true, dataType, fieldValue); break;
        case opNotLike: result = TestList(opLike, true, dataType, fieldValue); break;
        case opNotStartWith: result = TestList(opStartWith, true, dataType, fieldValue); break;
        default: RaiseOperation(op_);
    }
    filter->Idle();
    return result;
}

// Prepares the field's text once for all constants, then combines the single tests: any match for
// equality, "like" and "starts with", all constants for order and for negated tests.
bool TCompareEvaluator::TestList(TUEOperation op, bool negated, int32_t dataType, const QVariant& fieldValue) const {
    // "Like" and "starts with" work on the text of numbers and dates too, so a field shown as 1250
    // is found by 25; booleans are the exception. TestTyped repeats this condition, and the two
    // must agree, or it would compare a text that was not prepared here.
    const bool textual = IsTextType(dataType) || ((op == opLike || op == opStartWith) && dataType != 7);
    const bool caseless = range_ == opStringCaseInsensitive;
    std::string fieldText, fieldFolded;
    if (caseless && IsTextType(dataType) && VarIsString(fieldValue)) {
        // Case ignored on a text: only the folded text is compared, folded straight from UTF-16.
        const QString text = fieldValue.toString();
        fieldFolded = FoldCase(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    } else if (textual || !(IsNumberType(dataType) || dataType == 4 || dataType == 7)) {
        fieldText = ConvertToString(fieldValue, format.Get(), dataType);
        if (caseless) fieldFolded = FoldCase(fieldText);
    }
    // Many values and equality: one lookup gives what the scan would (no value is null here, since
    // nulls among several values are dropped when the tree is built).
    if (hashed_ && op == opEqual && (IsTextType(dataType) || IsNumberType(dataType))) {
        // Answers before the field is converted to a number. Dates do not take this path, since
        // under a period range equality is an interval and not one key.
        if (IsEmptyValue(fieldValue)) return negated;
        const bool found = IsTextType(dataType) ? textSet_.count(caseless ? fieldFolded : fieldText) != 0
                                                : numberSet_.count(VariantToNumber(fieldValue)) != 0;
        return negated ? !found : found;
    }
    // The field must differ from every constant: "not equal to {5, 7}" rejects both 5 and 7. An
    // empty list rejects nothing.
    if (negated) {
        for (const TValue& v : values)
            if (!TestSingle(v, op, true, dataType, fieldValue, fieldText, fieldFolded)) return false;
        return true;
    }
    if (op == opLess || op == opMore) {
        // Without this the loop below would accept each row for an empty list. With constants the
        // field must pass them all, so "less than {5, 9}" accepts 4 and rejects 6.
        if (values.empty()) return false;
        for (const TValue& v : values)
            if (!TestSingle(v, op, false, dataType, fieldValue, fieldText, fieldFolded)) return false;
        return true;
    }
    for (const TValue& v : values)
        if (TestSingle(v, op, false, dataType, fieldValue, fieldText, fieldFolded)) return true;
    return false;
}

bool TCompareEvaluator::TestSingle(const TValue& v, TUEOperation op, bool negated, int32_t dataType,
                                   const QVariant& fieldValue, const std::string& fieldText,
                                   const std::string& fieldFolded) const {
    const bool empty = IsEmptyValue(fieldValue);
    // A null constant asks only whether the field is empty, whatever the operation.
    if (v.canNull) return negated ? !empty : empty;
    // An empty field against a real constant passes only "not equal" and "not like".
    if (empty) return negated && (op == opEqual || op == opLike);
    const bool typed = TestTyped(v, op, dataType, fieldValue, fieldText, fieldFolded);
    return negated ? !typed : typed;
}

// Called only for a field with a value and a constant that is not null. The result is not yet
// negated, so a constant that cannot be read as the field's type gives false here and passes a
// negated test.
bool TCompareEvaluator::TestTyped(const TValue& v, TUEOperation op, int32_t dataType, const QVariant& fieldValue,
                                  const std::string& fieldText, const std::string& fieldFolded) const {
    const bool caseless = range_ == opStringCaseInsensitive;
    if (IsTextType(dataType) || ((op == opLike || op == opStartWith) && dataType != 7))
        return TextTest(op, caseless, fieldText, fieldFolded, v.asString, v.asFolded);
    if (dataType == 4) {
        if (!v.canDateTime) return false;
        const double f = VariantToDateTime(fieldValue);
        if (!IsPeriodRange(range_)) return Ordered(op, f, v.asDateTime);
        switch (op) {
            // The period is half-open: for March 2024 the whole of 31 March is equal, and midnight
            // of 1 April is already more.
            case opLess: return f < v.periodLo;
            case opMore: return f >= v.periodHi;
            case opEqual: return v.periodLo <= f && f < v.periodHi;
            default: return false;
        }
    }
    if (dataType == 7) {
        if (!v.canBoolean) return false;
        // False orders before true.
        return Ordered(op, VariantToBoolean(fieldValue), v.asBoolean);
    }
    if (IsNumberType(dataType)) return v.canNumber && Ordered(op, VariantToNumber(fieldValue), v.asNumber);
    if (dataType == 0 || dataType == 8 || dataType == 9 || dataType == 11 || dataType > 13 || dataType < -1) {
        // For the remaining type codes the variant itself decides, text first; a value that is
        // neither text nor number raises the error below.
        if (VarIsString(fieldValue)) return TextTest(op, caseless, fieldText, fieldFolded, v.asString, v.asFolded);
        if (VarIsNumeric(fieldValue)) return v.canNumber && Ordered(op, VariantToNumber(fieldValue), v.asNumber);
    }
    throw Exception("unsupported DataType: " + std::to_string(dataType));
}

bool TCompareEvaluator::IsSubsetFor(const TDataFilterEvaluator* other) const {
    auto* compare = dynamic_cast<const TCompareEvaluator*>(other);
    // Only the same column can narrow itself: a text found in one column says nothing of another.
    if (!compare || compare->valueId != valueId || values.size() != 1 || compare->values.size() != 1) return false;
    if (op_ != opLike || compare->op_ != opLike || range_ != opStringCaseInsensitive ||
        compare->range_ != opStringCaseInsensitive)
        return false;
    // Rows containing the longer text also contain any part of it: "invoice 12" narrows "invoice",
    // but not the other way round. Both texts are folded, as case is ignored on both sides.
    return values[0].asFolded.find(compare->values[0].asFolded) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------

TFieldCompareEvaluator::TFieldCompareEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation,
                                               TFieldExprElement* field, TFieldExprElement* argument)
    : TDataFilterEvaluator(filter),
      field(field),
      argument(argument),
      op_(operation->GetOperationKind()),
      range_(operation->mOperationRange) {
    TUEExprDatasourceField info;
    if (field && field->GetFieldInfo(info)) columnId = info.ID;
    if (argument && argument->GetFieldInfo(info)) argumentColumnId = info.ID;
}

bool TFieldCompareEvaluator::Execute() const {
    // As long as either field is missing the comparison accepts the row.
    if (!field || !argument) return true;
    int32_t type1 = 0, type2 = 0;
    QVariant v1, v2;
    filter->ValueProvider()->GetColumnValue(type1, v1, columnId);
    filter->ValueProvider()->GetColumnValue(type2, v2, argumentColumnId);
    type1 = NormalizeDataType(type1);
    type2 = NormalizeDataType(type2);
    bool result = false;
    if (VarIsEmptyOrNull(v1) || VarIsEmptyOrNull(v2)) {
        // Once one side is null, a text of blanks on the other side counts as empty as well.
        auto blank = [](const QVariant& v, int32_t type) {
            return VarIsEmptyOrNull(v) || (type == 3 && Trimmed(VariantToString(v)).empty());
        };
        const bool bothEmpty = blank(v1, type1) && blank(v2, type2);
        // Two empty sides pass only "equal" and "like"; one empty side passes only "not equal" and
        // "not like". Order comparisons fail in both cases.
        result = bothEmpty ? (op_ == opEqual || op_ == opLike) : (op_ == opNoEqual || op_ == opNotLike);
    } else {
        auto test = [&](TUEOperation op) {
            // The first field's type chooses the comparison, and the second value is converted to
            // match. Dates (4) are compared as numbers.
            switch (type1) {
                case 2:
                case 4:
                case 10: return Ordered(op, VariantToNumber(v1), VariantToNumber(v2));
                case 7: return Ordered(op, VariantToBoolean(v1), VariantToBoolean(v2));
                default: {
                    // Without a format and with type 0 the texts are taken unformatted and keep
                    // their blanks.
                    const std::string a = ConvertToString(v1, nullptr, 0), b = ConvertToString(v2, nullptr, 0);
                    const bool caseless = range_ == opStringCaseInsensitive;
                    return TextTest(op, caseless, a, caseless ? FoldCase(a) : a, b, caseless ? FoldCase(b) : b);
                }
            }
        };
        switch (op_) {
            case opLess:
            case opMore:
            case opEqual:
            case opLike:
            case opStartWith: result = test(op_); break;
            case opLessEqual: result = test(opEqual) || test(opLess); break;
            case opMoreEqual: result = test(opEqual) || test(opMore); break;
            // Plain inversion is enough here, because nulls were settled above.
            case opNoEqual: result = !test(opEqual); break;
            case opNotLike: result = !test(opLike); break;
            case opNotStartWith: result = !test(opStartWith); break;
            default: RaiseOperation(op_);
        }
    }
    filter->Idle();
    return result;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Walks the filter's list, skipping empty elements and decorations.
class TExprIterator {
public:
    // Steps onto the first usable element at once, so current is valid, or null for an empty list,
    // before the first call of next.
    explicit TExprIterator(TDataFilterExpression* expression) : expression(expression) { next(); }
    TBaseExprElement* next() {
        const auto& items = expression->Elements().Items();
        // Cleared first, so that at the end of the list, and on further calls after it, the result
        // is null.
        current = nullptr;
        while (++index < static_cast<int32_t>(items.size())) {
            TBaseExprElement* element = items[static_cast<size_t>(index)];
            const TExprElementKind kind = element->Kind();
            if (kind == eekNone || kind == eelDecor) continue;
            // These kinds have no evaluator, so the filter is refused instead of being run without
            // them.
            if (kind == eekGlobalConst || kind == eekParam || kind == eekFunc || kind == eelInsert ||
                kind == eekDatasourceProp)
                RaiseUnknownElementKind(kind);
            current = element;
            break;
        }
        return current;
    }
    bool hasNext() const { return current != nullptr; }

    TDataFilterExpression* expression;
    TBaseExprElement* current = nullptr;
    int32_t index = -1;
};

// Recursive descent with one method per priority, the loosest first: "a or b and not c" becomes
// or(a, and(b, not(c))). On success each method leaves the iterator on the first element it did
// not use; a null result means that no complete condition was found.
class TTreeBuilder {
public:
    TTreeBuilder(const TDataFilterExecutor* filter, TExprIterator& it) : filter(filter), it(it) {}

    std::unique_ptr<TDataFilterEvaluator> Or() { return Binary(upOr, &TTreeBuilder::And); }
    std::unique_ptr<TDataFilterEvaluator> And() { return Binary(upAnd, &TTreeBuilder::Not); }

private:
    using Level = std::unique_ptr<TDataFilterEvaluator> (TTreeBuilder::*)();

    std::unique_ptr<TDataFilterEvaluator> Binary(TUniPriority priority, Level operand) {
        std::unique_ptr<TDataFilterEvaluator> left = (this->*operand)();
        while (it.hasNext() && it.current->GetPriority() == priority) {
            auto* operation = dynamic_cast<TOperationExprElement*>(it.current);
            // The loop does not recurse, but each turn puts the tree one level deeper on the left:
            // "a and b and c" becomes ((a, b), c). Evaluating and freeing the tree do recurse
            // there, hence the limit on the count.
            Count();
            it.next();
            std::unique_ptr<TDataFilterEvaluator> right = (this->*operand)();
            // A connector with nothing usable after it ends the chain, and what was built before
            // it is kept.
            if (!right || !operation) break;
            auto binary = std::make_unique<TBinaryEvaluator>(filter, operation);
            binary->left = std::move(left);
            binary->right = std::move(right);
            left = std::move(binary);
        }
        return left;
    }

    // One level deeper for as long as the guard lives.
    struct TNesting {
        explicit TNesting(TTreeBuilder& builder) : depth(builder.depth) {
            builder.Count();
            if (++depth > kMaxNesting) {
                // The destructor does not run when a constructor throws, so the depth is restored
                // by hand. The 256th level is still accepted and the 257th raises.
                --depth;
                RaiseTooDeep();
            }
        }
        ~TNesting() { --depth; }
        int& depth;
    };
    void Count() {
        if (++connectors > kMaxConnectors) RaiseTooDeep();
    }

    std::unique_ptr<TDataFilterEvaluator> Not() {
        if (it.hasNext() && it.current->GetPriority() == upNot) {
            TNesting nesting(*this);
            auto* operation = dynamic_cast<TOperationExprElement*>(it.current);
            it.next();
            // Calls itself, so repeated negations work; each one takes a nesting level.
            std::unique_ptr<TDataFilterEvaluator> operand = Not();
            if (!operand || !operation) return nullptr;
            auto unary = std::make_unique<TUnaryEvaluator>(filter, operation);
            unary->evaluator = std::move(operand);
            return unary;
        }
        return Condition();
    }

    static bool IsArgument(TBaseExprElement* element) {
        return dynamic_cast<TFieldExprElement*>(element) || dynamic_cast<TConstantExprElement*>(element);
    }

    // The evaluators' constructors use the operation and the constant without checking them, so
    // wrong or null elements are turned away here with a null result.
    std::unique_ptr<TDataFilterEvaluator> Compare(TBaseExprElement* op, TBaseExprElement* fieldElement,
                                                  TBaseExprElement* argument) {
        auto* operation = dynamic_cast<TOperationExprElement*>(op);
        auto* field = dynamic_cast<TFieldExprElement*>(fieldElement);
        if (!operation || !field) return nullptr;
        if (auto* second = dynamic_cast<TFieldExprElement*>(argument))
            return std::make_unique<TFieldCompareEvaluator>(filter, operation, field, second);
        if (auto* constant = dynamic_cast<TConstantExprElement*>(argument))
            return std::make_unique<TCompareEvaluator>(filter, operation, field, constant);
        return nullptr;
    }

    std::unique_ptr<TDataFilterEvaluator> Condition() {
        if (std::unique_ptr<TDataFilterEvaluator> brace = Brace()) return brace;
        if (!it.hasNext()) return nullptr;
        TDFEConditionBlock* block = ConditionBlockOf(it.current);
        if (block && block->IsRangeForm()) {
            TBaseExprElement* first = it.current;
            if (!IsArgument(first)) return nullptr;
            TBaseExprElement* items[4] = {};
            // The order is first argument, operation, field, operation, second argument, with the
            // iterator on the first. Past the end of the list next gives null, which Compare
            // refuses.
            for (TBaseExprElement*& item : items) item = it.next();
            it.next();
            // The field is the left operand in both halves: arguments 5 and 9 with "more or equal"
            // and "less or equal" give field >= 5 and field <= 9.
            auto low = Compare(items[0], items[1], first);
            auto high = Compare(items[2], items[1], items[3]);
            if (!low || !high) return nullptr;
            auto conjunction = TBinaryEvaluator::VirtualAnd(filter);
            conjunction->left = std::move(low);
            conjunction->right = std::move(high);
            return conjunction;
        }
        auto* field = dynamic_cast<TFieldExprElement*>(it.current);
        if (!field) return nullptr;
        it.next();
        if (!it.hasNext() || it.current->GetPriority() != upCompare) return nullptr;
        auto* comparison = dynamic_cast<TOperationExprElement*>(it.current);
        if (!comparison) return nullptr;
        // Must precede Compare, since the evaluator copies the range when it is constructed. This
        // writes into the expression, which Init has replaced with a private copy.
        if (block) comparison->mOperationRange = block->Range();
        it.next();
        TBaseExprElement* argument = it.current;
        if (!IsArgument(argument)) return nullptr;
        it.next();
        return Compare(comparison, field, argument);
    }

    static bool IsSymbol(TBaseExprElement* element, TUESymbol symbol) {
        auto* s = dynamic_cast<TSymbolExprElement*>(element);
        return s && s->FValue == symbol;
    }

    std::unique_ptr<TDataFilterEvaluator> Brace() {
        // Nothing is consumed when there is no opening bracket, so Condition can go on from the
        // same element.
        if (!it.hasNext() || !IsSymbol(it.current, symLBrace)) return nullptr;
        TNesting nesting(*this);
        auto brace = std::make_unique<TBraceEvaluator>(filter);
        brace->openBrace = static_cast<TSymbolExprElement*>(it.current);
        it.next();
        brace->evaluator = Or();
        // Or stops at the first element it cannot use, so any such element before the closing
        // bracket raises this error, not only the end of the list.
        if (!it.hasNext() || !IsSymbol(it.current, symRBrace))
            throw Exception("В выражении отсутствует закрывающая скобка");
        brace->closeBrace = static_cast<TSymbolExprElement*>(it.current);
        it.next();
        return brace;
    }

    const TDataFilterExecutor* filter;
    TExprIterator& it;
    int depth = 0;
    int connectors = 0;
};

}  // namespace

std::unique_ptr<TDataFilterEvaluator> TDataFilterTree::Build(TDataFilterExpression* expression) {
    for (TBaseExprElement* element : expression->Elements().Items()) element->GetID();
    TExprIterator it(expression);
    // An empty filter has no tree, and AcceptRecord then accepts every row.
    if (!it.hasNext()) return nullptr;
    TTreeBuilder builder(filter, it);
    return builder.Or();
}

// ---------------------------------------------------------------------------------------------

void TDataFilterExecutor::Init(TDataFilterExpression* expression, ComPtr<IValueProvider> valueProvider) {
    _isLocal = false;
    // The tree goes before the copy, because its evaluators point to elements of that copy.
    _root.reset();
    _exprRef.reset();
    _expression = expression;
    _valueProvider = std::move(valueProvider);
    if (!expression) return;
    for (TBaseExprElement* element : expression->Elements().Items()) {
        auto* field = dynamic_cast<TFieldExprElement*>(element);
        TUEExprDatasourceField info;
        if (field && field->GetFieldInfo(info) && info.localField) {
            _isLocal = true;
            break;
        }
    }
    // Without a local field no tree is built and AcceptRecord lets every row through. The caller's
    // expression is then still referenced for GetContent and has to stay alive.
    if (!_isLocal) return;
    _exprRef = std::make_unique<TDataFilterExpression>(nullptr, nullptr);
    _exprRef->SetDataProvider(ComPtr<IExprDataProvider>(_valueProvider));
    // Copying through the binary form detaches the tree from the caller's expression, which may
    // later change or be freed.
    _exprRef->LoadFromBinary(expression->ToBinary());
    _expression = _exprRef.get();
    _root = TDataFilterTree(this).Build(_exprRef.get());
}

bool TDataFilterExecutor::AcceptRecord(int32_t rowIndex, double rowId) {
    // The provider has to stand on the row first, as the evaluators read the current record.
    if (_valueProvider) _valueProvider->SetCurrentRecord(rowIndex, rowId);
    return !_root || _root->Execute();
}

void TDataFilterExecutor::BeginDataScan() {
    if (_valueProvider) _valueProvider->BeginDataScan();
}

void TDataFilterExecutor::EndDataScan() {
    if (_valueProvider) _valueProvider->EndDataScan();
}

ComPtr<ILocalDataFilterHost> TDataFilterExecutor::GetLocalDataFilterHost() {
    return _valueProvider ? _valueProvider->GetLocalDataFilterHost() : nullptr;
}

std::vector<uint8_t> TDataFilterExecutor::GetContent() const {
    return _expression ? _expression->ToBinary() : std::vector<uint8_t>();
}

// Builds a temporary executor for the other filter on the same provider and compares the two trees
// without reading rows. If either has no tree, the answer is false.
bool TDataFilterExecutor::IsSubsetFor(const std::vector<uint8_t>& content) {
    TDataFilterExpression other(nullptr, nullptr);
    other.SetDataProvider(ComPtr<IExprDataProvider>(_valueProvider));
    other.LoadFromBinary(content);
    // Declared after the expression it uses, so it is released first.
    ComPtr<TDataFilterExecutor> executor(new TDataFilterExecutor);
    executor->Init(&other, _valueProvider);
    return _root && executor->Root() && _root->IsSubsetFor(executor->Root());
}

}  // namespace kiv
