/*
 * Holds one constant's value and converts it between the defined type and the type a script or the
 * library asks for. Script access comes in through the property and method tables at the end and
 * reaches the typed reads and setters. A setter first calls CheckModification, which refuses
 * read-only constants and saves the original, and then an Apply method builds a new value from
 * Fresh and hands it to Store. Restore brings the saved original back. The reads and writes of the
 * value take the shared guard, which has to be recursive because they also call one another.
 */
#include "kiv/kernel/ConstValues.h"

#include <QDateTime>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>

#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The types whose slot is read as a plain double. Type 4 keeps a double as well but is tested
// apart, because it is a date and reads differently as text and as a variant.
bool IsFloatType(int32_t t) { return t == -1 || t == 2 || t == 5 || t == 6 || t == 10; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool TryTextToInt(std::string_view text, int32_t& v) {
    std::string_view s = TrimBlanks(text);
    // from_chars takes a leading minus but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: " +12 " gives 12, while "12a" and "3.7" fail. A number
    // beyond 32 bits fails through ec.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool TryTextToFloat(std::string_view text, double& v) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan"; isfinite turns them down. The decimal sign is a point
    // whatever the locale.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

int32_t TextToInt(const std::string& text) {
    int32_t v = 0;
    // ApplyString converts before it stores, so this exception leaves the constant's value as it
    // was.
    if (!TryTextToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

double TextToFloat(const std::string& text) {
    double v = 0;
    if (!TryTextToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

// A double cut toward zero into the 32-bit range.
int32_t Truncated(double v) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    // Values outside the range stick to the nearer limit: 3e9 gives 2147483647, while -2.7 is
    // simply cut to -2.
    if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The current value of the date function a function value holds.
double FunctionValue(const TConstValue& v) {
    const int32_t code = v.v_int();
    // A code outside 0 to 255 is read as sfDate. The function is evaluated at each read, so the
    // result moves with time.
    const auto f = code >= 0 && code <= 255 ? static_cast<TDateTimeFunction>(code) : sfDate;
    return GetFuncValue(f);
}

QVariant DateVariant(double days) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    // Days become milliseconds, rounded to the nearest: 1.5 is 129600000 ms after the base, that
    // is 1899-12-31 12:00.
    return QVariant(base.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0))));
}

// The library's value read of one value, the defined type deciding.
QVariant LibValueOf(const TConstValue& v, int32_t type) {
    // A null value gives a variant holding nullptr, which a caller can tell from the invalid
    // variant returned below for a type without a branch.
    if (v.is_null) return QVariant::fromValue(nullptr);
    if (type == 1 || type == 7) return QVariant(v.v_int());
    if (IsFloatType(type)) return QVariant(v.v_float());
    // Only a date evaluates its function here; for the other types the slot or the text is read
    // whatever is_function says.
    if (type == 4) return DateVariant(v.is_function ? FunctionValue(v) : v.v_float());
    if (type == 3) return QVariant(QString::fromStdString(v.v_str));
    return {};
}

// Writes exactly one item per value. The flags are tested before the type, and ignore wins over
// null, null over function. The type is the value's own data_type, not the descriptor's, which is
// why Fresh copies the defined type into each new value.
void WriteValueItem(TTaggedWriter& w, const TConstValue& v) {
    if (v.is_ignore) return w.PutEmpty(26);
    if (v.is_null) return w.PutEmpty(17);
    // A function travels as its result at the time of writing, under the same tag as a stored
    // date, so the item does not show that it was a function.
    if (v.is_function) return w.PutDouble(16, FunctionValue(v));
    const int32_t t = v.data_type;
    if (t == 1 || t == 7) return w.PutInt(13, v.v_int());
    if (IsFloatType(t)) return w.PutDouble(14, v.v_float());
    if (t == 4) return w.PutDouble(16, v.v_float());
    if (t == 3 || t == 12) return w.PutAnsi(15, StringToAnsi(v.v_str));
    if (t == 13) return w.PutUnicode(34, platform::Utf8ToUtf16(v.v_str));
    // A type without a branch is written like an ignored value, so the item is not missing from
    // the block.
    w.PutEmpty(26);
}

double NumberOf(const TJavaScriptVar& v) {
    if (v.var_type == jvkInteger || v.var_type == jvkBoolean) return v.int_value;
    if (v.var_type == jvkDouble || v.var_type == jvkDateTime) return v.double_value;
    // Strings, objects and undefined count as 0, so assigning the text "5" to AsNumber stores 0
    // and not 5.
    return 0;
}

TJavaScriptVar Var(int32_t kind) {
    TJavaScriptVar v;
    v.var_type = kind;
    return v;
}
TJavaScriptVar IntVar(int32_t kind, int32_t i) {
    TJavaScriptVar v = Var(kind);
    v.int_value = i;
    return v;
}
TJavaScriptVar DoubleVar(int32_t kind, double d) {
    TJavaScriptVar v = Var(kind);
    v.double_value = d;
    return v;
}
TJavaScriptVar StringVar(std::string s) {
    TJavaScriptVar v = Var(jvkString);
    v.string_value = std::move(s);
    return v;
}

// The script properties, by prop_index.
enum TProp : int32_t {
    // These values index kProps and are handed to the script engine as prop_index, so the two
    // lists must keep the same order.
    pDataType,
    pCaption,
    pName,
    pValue,
    pAsNumber,
    pAsString,
    pAsDateValue,
    pAsDate,
    pAsBoolean,
    pIsNull,
    pIsIgnored,
    pIsModified,
};
struct TPropName {
    const char* name;
    bool writable;
};
// A row's position is its TProp value. A row added or moved here without the same change in TProp
// would make a script name read another property.
constexpr TPropName kProps[] = {
    {"DataType", false}, {"Caption", false}, {"Name", false},       {"value", true},
    {"AsNumber", true},  {"AsString", true}, {"AsDateValue", true}, {"AsDate", true},
    {"AsBoolean", true}, {"IsNull", false},  {"IsIgnored", false},  {"isModified", false},
};

// Copies the script arguments into plain values, so that AddValue does not depend on the script
// engine. This happens before AddValue takes the guard.
std::vector<TConstArgument> ArgumentsOf(IArguments& args) {
    std::vector<TConstArgument> out;
    const int32_t n = args.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TConstArgument a;
        a.kind = args.GetType(i);
        switch (a.kind) {
            case jvkInteger: a.int_value = args.GetInteger(i); break;
            case jvkBoolean: a.int_value = args.GetBoolean(i); break;
            case jvkDouble: a.double_value = args.GetDouble(i); break;
            case jvkDateTime: a.double_value = args.GetDateTime(i); break;
            case jvkString: args.GetString(i, a.string_value); break;
            case jvkObject: {
                ComPtr<IUnknown> object;
                args.GetObject(i, object.Put());
                // Only whether the object is null is kept; AddValue needs nothing else of it.
                a.object_is_null = !object;
                break;
            }
            default: break;
        }
        // An argument of an unknown kind is added too, with just its kind; AddValue passes over
        // it.
        out.push_back(std::move(a));
    }
    return out;
}

// The cast relies on the handlers in PublishedMethods being called with a TConst and nothing else.
TConst& Self(TJsGcObject& o) { return static_cast<TConst&>(o); }

}  // namespace

double LocalNowDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Needed only for tm_gmtoff, the local offset from UTC in seconds at this moment, daylight
    // saving included.
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. For t = 129600 this gives
    // 25570.5, and an offset of 10800 seconds adds 0.125: 1970-01-02, 15:00 local time.
    const double utcDays = static_cast<double>(t) / 86400.0 + 25569.0;
    return utcDays + static_cast<double>(local.tm_gmtoff) / 86400.0 + static_cast<double>(ms) / 86400000.0;
}

// The guard is shared by whoever is given the same pointer and must not be null, as each lock
// dereferences it.
TConst::TConst(bool virtual_, bool readonly, TConstGuard guard)
    : isVirtual(virtual_), isReadonly(readonly), guard_(std::move(guard)) {}

void TConst::GetState(TConstState& state) const {
    // One lock around the four reads makes them describe the same moment.
    Lock lock(*guard_);
    state.isNull = value.is_null;
    state.isIgnore = value.is_ignore;
    state.isFunction = value.is_function;
    state.isMultiValue = !multiValues.empty();
}

// ---------------------------------------------------------------------------------------------
// Script reads

double TConst::AsNumber() const {
    Lock lock(*guard_);
    if (value.is_null || value.is_ignore) return 0;
    if (value.is_function) return FunctionValue(value);
    const int32_t t = desc.data_type;
    if (t == 1 || t == 7) return value.v_int();
    // A date is given as its day number, so 1.5 stands for noon on 1899-12-31.
    if (t == 2 || t == 4 || t == 5 || t == 6 || t == 10) return value.v_float();
    double d = 0;
    // Text that is no number reads as 0 without an error; only writing such text to a numeric
    // constant raises one.
    if (t == 3 && TryTextToFloat(value.v_str, d)) return d;
    return 0;
}

bool TConst::AsBoolean() const {
    Lock lock(*guard_);
    if (value.is_null || value.is_ignore) return false;
    if (value.is_function) return FunctionValue(value) != 0;
    const int32_t t = desc.data_type;
    if (t == 1 || t == 7) return value.v_int() != 0;
    if (t == 2 || t == 4 || t == 5 || t == 6 || t == 10) return value.v_float() != 0;
    // Text ends here, so a string constant reads as false whatever it holds, "1" included.
    return false;
}

std::string TConst::AsString() const {
    Lock lock(*guard_);
    if (value.is_null || value.is_ignore) return {};
    // A function gives its day number as text, while a stored date goes through DateTimeToStrChk
    // below.
    if (value.is_function) return FloatToStr(FunctionValue(value));
    const int32_t t = desc.data_type;
    if (t == 1) return std::to_string(value.v_int());
    if (IsFloatType(t)) return FloatToStr(value.v_float());
    if (t == 3) return value.v_str;
    if (t == 4) return DateTimeToStrChk(value.v_float());
    if (t == 7) return value.v_int() != 0 ? "Да" : "Нет";
    return {};
}

double TConst::AsDateValue() const {
    Lock lock(*guard_);
    if (value.is_null || value.is_ignore) return 0;
    if (value.is_function) return FunctionValue(value);
    // Strict about the type: a float constant gives 0 here although AsNumber would return its
    // number.
    return desc.data_type == 4 ? value.v_float() : 0;
}

TJavaScriptVar TConst::Value() const {
    Lock lock(*guard_);
    // An object variable without an object is the script's null, and the empty kind is undefined.
    // Both flags can be set at once, since SetValue only adds the null flag to an ignored
    // constant; null then decides here.
    if (value.is_null) return Var(jvkObject);
    if (value.is_ignore) return Var(jvkEmpty);
    if (value.is_function) return DoubleVar(jvkDateTime, FunctionValue(value));
    const int32_t t = desc.data_type;
    if (t == 1) return IntVar(jvkInteger, value.v_int());
    if (t == 3) return StringVar(value.v_str);
    if (t == 4) return DoubleVar(jvkDateTime, value.v_float());
    if (IsFloatType(t)) return DoubleVar(jvkDouble, value.v_float());
    if (t == 7) return IntVar(jvkBoolean, value.v_int() != 0 ? 1 : 0);
    return Var(jvkEmpty);
}

// ---------------------------------------------------------------------------------------------
// The library's reads

int32_t TConst::LibInt() const {
    Lock lock(*guard_);
    // The ignore flag is not looked at in this read, nor in the other Lib reads. An ignored
    // constant gives what its slot or text still holds, because ResetState keeps them.
    if (value.is_null) return 0;
    // A function value's integer is its function's code.
    if (value.is_function) return value.v_int();
    const int32_t t = desc.data_type;
    if (t == 1 || t == 7) return value.v_int();
    if (IsFloatType(t) || t == 4) return Truncated(value.v_float());
    int32_t i = 0;
    // Text must be a whole number here: "3.7" gives 0, while a float constant of 3.7 gives 3.
    if (t == 3 && TryTextToInt(value.v_str, i)) return i;
    return 0;
}

double TConst::LibDouble() const {
    Lock lock(*guard_);
    if (value.is_null) return 0;
    const int32_t t = desc.data_type;
    if (t == 1 || t == 7) return value.v_int();
    if (IsFloatType(t)) return value.v_float();
    // The function is evaluated only for a date constant. LibInt differs: it returns the
    // function's code.
    if (t == 4) return value.is_function ? FunctionValue(value) : value.v_float();
    double d = 0;
    if (t == 3 && TryTextToFloat(value.v_str, d)) return d;
    return 0;
}

std::string TConst::LibString() const {
    Lock lock(*guard_);
    if (value.is_null) return {};
    // A function value reads as its current date, as the script read gives it.
    if (value.is_function) return FloatToStr(FunctionValue(value));
    const int32_t t = desc.data_type;
    // A boolean gives "1" or "0" when stored by the setters here, not the words that AsString
    // returns to scripts.
    if (t == 1 || t == 7) return std::to_string(value.v_int());
    if (IsFloatType(t) || t == 4) return FloatToStr(value.v_float());
    if (t == 3) return value.v_str;
    return {};
}

QVariant TConst::LibValue() const {
    Lock lock(*guard_);
    if (multiValues.empty()) return LibValueOf(value, desc.data_type);
    QVariantList list;
    // Each element is read by the constant's defined type, whatever data_type the element itself
    // carries.
    for (const TConstValue& v : multiValues) list.push_back(LibValueOf(v, desc.data_type));
    return QVariant(list);
}

void TConst::WriteValueItems(TTaggedWriter& w) const {
    Lock lock(*guard_);
    if (multiValues.empty()) return WriteValueItem(w, value);
    for (const TConstValue& v : multiValues) WriteValueItem(w, v);
}

// ---------------------------------------------------------------------------------------------
// Script writes

void TConst::CheckModification() {
    // Raised before anything is touched, so a refused write leaves the constant and its saved
    // original alone.
    if (isReadonly) throw Exception("Запрещено менять значение константы \"" + desc.title + "\" [" + desc.name + "]");
    // Only the first write saves the original. A second one would otherwise save the script's own
    // value, and Restore could not get back past it. The copy is taken even if the write then
    // turns out to change nothing.
    if (!scriptModified && !originalAssigned) {
        originalValue = value;
        originalMultiValues = multiValues;
        originalAssigned = true;
    }
}

TConstValue TConst::Fresh() const {
    // The slot and the text are carried over on purpose: a setter replaces one of them, and the
    // other stays equal, so Store's comparison sees just the real difference.
    TConstValue v = value;
    v.data_type = desc.data_type;
    v.is_function = v.is_null = v.is_ignore = false;
    return v;
}

void TConst::ResetState() {
    // Drops the flags and the list but keeps the number and the text. Callers that want null or
    // ignore must set the flag afterwards.
    value = Fresh();
    multiValues.clear();
}

// The comparison covers every field, and the slot bit by bit, so 0.0 and -0.0 count as different.
// Storing an equal value does not clear an earlier scriptModified; Restore does that.
void TConst::Store(const TConstValue& v) {
    // A value that leaves the null, ignored, function or list state is a change even when its
    // slot holds the same number.
    if (!(v == value) || !multiValues.empty()) scriptModified = true;
    value = v;
    multiValues.clear();
}

// Type 7 is not handled, so a number written to a boolean constant returns false and changes
// nothing. For 2.9, type 1 stores 2, the float and date types store 2.9, and type 3 stores the
// number's text.
bool TConst::ApplyNumber(double d) {
    TConstValue v = Fresh();
    switch (desc.data_type) {
        case -1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 10: v.set_float(d); break;
        case 1: v.set_int(Truncated(d)); break;
        case 3: v.v_str = FloatToStr(d); break;
        default: return false;
    }
    Store(v);
    return true;
}

// Takes fewer float types than ApplyNumber: -1, 6 and 10 are refused here, and so is text.
bool TConst::ApplyBoolean(bool b) {
    TConstValue v = Fresh();
    switch (desc.data_type) {
        case 1:
        case 7: v.set_int(b ? 1 : 0); break;
        case 2:
        case 4:
        case 5: v.set_float(b ? 1 : 0); break;
        default: return false;
    }
    Store(v);
    return true;
}

bool TConst::ApplyString(const std::string& s) {
    TConstValue v = Fresh();
    switch (desc.data_type) {
        case 1: v.set_int(TextToInt(s)); break;
        case 2:
        case 4:
        case 5:
        // A date constant also wants a number here: "45000" is taken as a day number, while
        // "01.01.2020" raises EConvertError because the text is not used up.
        case 10: v.set_float(TextToFloat(s)); break;
        case 3: v.v_str = s; break;
        default: return false;
    }
    Store(v);
    return true;
}

// Integer and text constants refuse a date, though ApplyNumber would accept the same double for
// them.
bool TConst::ApplyDate(double d) {
    TConstValue v = Fresh();
    switch (desc.data_type) {
        case 2:
        case 4:
        case 5: v.set_float(d); break;
        default: return false;
    }
    Store(v);
    return true;
}

void TConst::SetAsNumber(double v) {
    Lock lock(*guard_);
    // CheckModification has to come before the change, or the new value would be saved as the
    // original. A type that refuses the value leaves the constant unchanged without an error; the
    // same holds for the setters below.
    CheckModification();
    ApplyNumber(v);
}

void TConst::SetAsBoolean(bool v) {
    Lock lock(*guard_);
    CheckModification();
    ApplyBoolean(v);
}

void TConst::SetAsString(const std::string& v) {
    Lock lock(*guard_);
    CheckModification();
    ApplyString(v);
}

void TConst::SetAsDateValue(double v) {
    Lock lock(*guard_);
    CheckModification();
    ApplyDate(v);
}

void TConst::SetValue(const TJavaScriptVar& v) {
    Lock lock(*guard_);
    CheckModification();
    switch (v.var_type) {
        case jvkEmpty: break;
        case jvkObject:
            // A real object cannot be stored, so the assignment is dropped; only the script's null
            // goes on to the flag below.
            if (v.object_value) return;
            break;
        case jvkInteger: ApplyNumber(v.int_value); return;
        case jvkDouble:
        case jvkDateTime: ApplyNumber(v.double_value); return;
        case jvkString: ApplyString(v.string_value); return;
        case jvkBoolean: ApplyBoolean(v.int_value != 0); return;
        default: return;
    }
    // Null or undefined: only the null flag.
    if (!value.is_null) scriptModified = true;
    // The slot, the text, the list and the other flags stay, unlike in Clear, which resets the
    // state first.
    value.is_null = true;
}

void TConst::Clear() {
    Lock lock(*guard_);
    CheckModification();
    // Tested before ResetState, which lowers the flag. Clearing a constant that is already null is
    // therefore no change.
    if (!value.is_null) scriptModified = true;
    ResetState();
    value.is_null = true;
}

void TConst::SetIgnore() {
    Lock lock(*guard_);
    CheckModification();
    if (!value.is_ignore) scriptModified = true;
    ResetState();
    value.is_ignore = true;
}

void TConst::AddValue(const std::vector<TConstArgument>& args) {
    Lock lock(*guard_);
    CheckModification();
    // A working copy is needed because each successful Apply call goes through Store, which
    // empties multiValues. A single value held before is not part of the list: adding 1 and 2 to
    // an integer constant holding 9 gives the list 1, 2.
    TConstValueDynArray list = multiValues;
    for (const TConstArgument& a : args) {
        bool set = false;
        switch (a.kind) {
            case jvkEmpty:
                // Undefined: the constant is ignored and the rest is not looked at.
                if (!value.is_ignore) scriptModified = true;
                ResetState();
                value.is_ignore = true;
                return;
            case jvkObject:
                // Null resets the constant but not the working list, so (1, null, 2) still ends as
                // the list 1, 2. With null as the last argument the constant ends null and without
                // a list. Other objects are passed over.
                if (a.object_is_null) {
                    if (!value.is_null) scriptModified = true;
                    ResetState();
                    value.is_null = true;
                }
                continue;
            case jvkInteger:
            case jvkBoolean: set = ApplyNumber(a.int_value); break;
            case jvkDouble: set = ApplyNumber(a.double_value); break;
            case jvkString: set = ApplyString(a.string_value); break;
            case jvkDateTime: set = ApplyDate(a.double_value); break;
            default: continue;
        }
        // The defined type refused this argument; it is left out and the next one is tried.
        if (!set) continue;
        list.push_back(value);
        // Apply left the newest element in value. The first one is put back, so that the
        // single-value reads give the head of the list.
        value = list.front();
        value.is_ignore = false;
        // Written back after each added argument, so if a later text raises EConvertError, the
        // elements added before it remain: (1, "abc") on an integer constant leaves the list 1.
        multiValues = list;
    }
}

void TConst::Restore() {
    Lock lock(*guard_);
    if (!scriptModified || !originalAssigned) return;
    value = originalValue;
    multiValues = originalMultiValues;
    // originalAssigned stays true, so the saved original serves the next round of changes too and
    // is not taken again.
    scriptModified = false;
}

// ---------------------------------------------------------------------------------------------
// The script binding

const std::vector<TPublishedMethod>& TConst::PublishedMethods() const {
    // One table serves all the constants; the handlers hold no state and get their constant as the
    // first argument.
    static const std::vector<TPublishedMethod> methods = {
        {"__toString", [](TJsGcObject& o, IArguments& a) { a.SetResultString(Self(o).AsString().c_str()); }},
        {"__Clear", [](TJsGcObject& o, IArguments&) { Self(o).Clear(); }},
        {"__SetIgnore", [](TJsGcObject& o, IArguments&) { Self(o).SetIgnore(); }},
        {"__AddValue", [](TJsGcObject& o, IArguments& a) { Self(o).AddValue(ArgumentsOf(a)); }},
        {"__restore", [](TJsGcObject& o, IArguments&) { Self(o).Restore(); }},
    };
    return methods;
}

void TConst::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kProps)); ++i) {
        // The match is exact and case-sensitive: "value" and "isModified" start with a small
        // letter, the other names do not. For an unknown name info is left as it came.
        if (name != kProps[i].name) continue;
        info.kind = rkProperty;
        info.access = kProps[i].writable ? raReadWrite : raRead;
        info.prop_index = i;
        return;
    }
}

void TConst::GetOwnPropValue(int32_t index, TJavaScriptVar& v) {
    // Held across the whole read although Value, AsNumber and the others lock again; this works
    // because the mutex is recursive.
    Lock lock(*guard_);
    switch (index) {
        case pDataType: v = IntVar(jvkInteger, desc.data_type); break;
        case pCaption: v = StringVar(desc.title); break;
        case pName: v = StringVar(desc.name); break;
        case pValue: v = Value(); break;
        case pAsNumber: v = DoubleVar(jvkDouble, AsNumber()); break;
        case pAsString: v = StringVar(AsString()); break;
        case pAsDateValue: v = DoubleVar(jvkDouble, AsDateValue()); break;
        // The same number as AsDateValue, but marked as a date-time for the script instead of a
        // plain double.
        case pAsDate: v = DoubleVar(jvkDateTime, AsDate()); break;
        case pAsBoolean: v = IntVar(jvkBoolean, AsBoolean() ? 1 : 0); break;
        case pIsNull: v = IntVar(jvkBoolean, value.is_null ? 1 : 0); break;
        case pIsIgnored: v = IntVar(jvkBoolean, value.is_ignore ? 1 : 0); break;
        case pIsModified: v = IntVar(jvkBoolean, scriptModified ? 1 : 0); break;
        default: break;
    }
}

// Takes no lock itself, as each setter does. An index of a read-only property falls to the default
// and changes nothing.
void TConst::SetOwnPropValue(int32_t index, const TJavaScriptVar& v) {
    switch (index) {
        case pValue: SetValue(v); break;
        case pAsNumber: SetAsNumber(NumberOf(v)); break;
        case pAsString: SetAsString(v.string_value); break;
        case pAsDateValue:
        case pAsDate: SetAsDateValue(NumberOf(v)); break;
        case pAsBoolean: SetAsBoolean(NumberOf(v) != 0); break;
        default: break;
    }
}

}  // namespace kiv
