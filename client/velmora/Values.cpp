/*
 * Converts between script values and TJavaScriptVar, and implements the arrays, objects and
 * functions through which the host works on live script values. ToVar picks the kind with KindOf,
 * copies numbers, text, dates and bytes, and wraps the rest; FromVar goes the other way and
 * unwraps. An array, object or function that goes out to the host and returns to its context is
 * therefore the same script value, and a host object goes back to the host as its own pointer. The
 * Read functions put ToVar and its relatives behind a catch for the noexcept getters.
 */
#include "velmora/Values.h"

#include <QByteArray>
#include <QDateTime>
#include <QJSValueIterator>
#include <QVariant>
#include <cmath>
#include <limits>

#include "velmora/Context.h"
#include "velmora/HostBridge.h"

namespace velmora {

namespace {
// Day 0 of the host's date numbers: the whole part counts days from here and the fraction is the
// time of day, so 1.5 is noon on the day after.
const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

std::string Utf8Of(const QJSValue& value) { return value.toString().toStdString(); }

// A script value belongs to one engine, so a wrapper made by another context gives null instead of
// its value. A null own or one of another class gives null too, as dynamic_cast answers null for
// both.
template <class Wrapper>
QJSValue OwnValue(TScriptContext& context, TOwnObject* own) {
    auto* wrapper = dynamic_cast<Wrapper*>(own);
    if (!wrapper || &wrapper->Context() != &context) return QJSValue(QJSValue::NullValue);
    return wrapper->Value();
}
}  // namespace

QString Utf8Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Day count plus the fraction of the day, in local time: 18:00 on the day after kDayZero gives 1 +
// 64800000 / 86400000 = 1.75. Before day 0 the fraction still counts forward, so 06:00 on the day
// before gives -1 + 0.25 = -0.75. An invalid date gives 0, the same number as midnight of
// kDayZero.
double DateTimeOf(const QJSValue& date) {
    const QDateTime local = date.toDateTime().toLocalTime();
    if (!local.isValid()) return 0;
    return static_cast<double>(kDayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / kMsPerDay;
}

QJSValue DateValue(QJSEngine& engine, double dateTime) {
    // NaN and infinities have no day to convert, so they become an invalid date.
    if (!std::isfinite(dateTime)) return engine.toScriptValue(QDateTime());
    // floor, not truncation, keeps the fraction from being negative and so matches DateTimeOf:
    // -0.75 splits into day -1 and 0.25, which is 21600000 ms or 06:00.
    const double days = std::floor(dateTime);
    const int ms = static_cast<int>(std::lround((dateTime - days) * kMsPerDay));
    QDateTime at(kDayZero.addDays(static_cast<qint64>(days)), QTime(0, 0));
    // The rounding can give a full 86400000 ms, which QTime could not hold; added to midnight, it
    // moves on to the next day.
    return engine.toScriptValue(at.addMSecs(ms));
}

// The order of the tests matters: dates, arrays and buffers are objects as well, so jvkObject is
// what remains when none of them fits. Functions and host objects also answer jvkObject; ToVar
// tells them apart.
int32_t KindOf(TScriptContext& context, const QJSValue& value) {
    if (value.isUndefined()) return jvkEmpty;
    if (value.isNull()) return jvkObject;  // a nil object
    if (value.isBool()) return jvkBoolean;
    if (value.isNumber()) {
        const double d = value.toNumber();
        // Script numbers have one type, so the value decides: 3.0 is an integer, while 2.5,
        // 2147483648, NaN and the infinities are doubles. Negative zero stays a double because an
        // int32_t would lose its sign.
        const bool integral = std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<int32_t>::min() &&
                              d <= std::numeric_limits<int32_t>::max() && !(d == 0 && std::signbit(d));
        return integral ? jvkInteger : jvkDouble;
    }
    if (value.isString()) return jvkString;
    if (value.isDate()) return jvkDateTime;
    if (value.isArray()) return jvkArray;
    return context.BufferOf(value).isNull() ? jvkObject : jvkTaggedObject;
}

std::vector<uint8_t> BytesOf(TScriptContext& context, const QJSValue& value) {
    const QJSValue buffer = context.BufferOf(value);
    // A value that is no buffer gives the same empty result as a buffer of length 0; KindOf tells
    // the two apart.
    if (buffer.isNull()) return {};
    const QVariant v = buffer.toVariant();
    if (v.typeId() != QMetaType::QByteArray) return {};
    const QByteArray bytes = v.toByteArray();
    return {bytes.begin(), bytes.end()};
}

// The pointer is borrowed from the wrapper, without a reference. An object without the key yields
// no QObject, and qobject_cast passes that null through.
IUnknown* HostObjectOf(const QJSValue& value) {
    if (!value.isObject()) return nullptr;
    auto* bridge = qobject_cast<THostBridge*>(value.property(THostBridge::kBridgeKey).toQObject());
    return bridge ? bridge->Object() : nullptr;
}

void ToVar(TScriptContext& context, const QJSValue& value, TJavaScriptVar& out) {
    // Clears what an earlier value left, since only the field that belongs to var_type is filled
    // below.
    out = TJavaScriptVar();
    out.var_type = KindOf(context, value);
    switch (out.var_type) {
        case jvkBoolean: out.int_value = value.toBool() ? 1 : 0; break;
        case jvkInteger: out.int_value = value.toInt(); break;
        case jvkDouble: out.double_value = value.toNumber(); break;
        case jvkString: out.string_value = Utf8Of(value); break;
        case jvkDateTime: out.double_value = DateTimeOf(value); break;
        case jvkTaggedObject: out.tagged_jso = BytesOf(context, value); break;
        case jvkArray: out.array_value = ComPtr<IScriptArray>(new TScriptArray(context, value)); break;
        case jvkObject:
            // A null leaves object_value empty, which FromVar turns back into null. The host
            // object is looked for before the wrappers, so that the host gets its own pointer back
            // and not a script object around its proxy.
            if (value.isNull())
                break;
            else if (IUnknown* host = HostObjectOf(value))
                out.object_value = ComPtr<IUnknown>(host);
            else if (value.isCallable())
                out.object_value = ComPtr<IUnknown>(static_cast<IScriptFunction*>(new TScriptFunction(context, value)));
            else
                out.object_value = ComPtr<IUnknown>(static_cast<IScriptObject*>(new TScriptObject(context, value)));
            break;
        default: break;
    }
}

QJSValue FromVar(TScriptContext& context, const TJavaScriptVar& value) {
    QJSEngine& engine = context.Engine();
    switch (value.var_type) {
        case jvkInteger: return QJSValue(value.int_value);
        case jvkDouble: return QJSValue(value.double_value);
        case jvkString: return QJSValue(QString::fromStdString(value.string_value));
        case jvkBoolean: return QJSValue(value.int_value != 0);
        case jvkDateTime: return DateValue(engine, value.double_value);
        case jvkTaggedObject:
            // The QByteArray copies the bytes, so the script's buffer does not depend on the var.
            // The engine presents it to scripts as an ArrayBuffer.
            return engine.toScriptValue(QByteArray(reinterpret_cast<const char*>(value.tagged_jso.data()),
                                                   static_cast<qsizetype>(value.tagged_jso.size())));
        case jvkArray: return OwnValue<TScriptArray>(context, OwnObjectOf(value.array_value.Get()));
        case jvkObject: {
            if (!value.object_value) return QJSValue(QJSValue::NullValue);
            // Null for an object of the host, which then fails both casts and is wrapped.
            TOwnObject* own = OwnObjectOf(value.object_value.Get());
            if (dynamic_cast<TScriptObject*>(own)) return OwnValue<TScriptObject>(context, own);
            if (dynamic_cast<TScriptFunction*>(own)) return OwnValue<TScriptFunction>(context, own);
            return context.WrapHostObject(value.object_value.Get());
        }
        // Covers jvkEmpty and any kind not listed above.
        default: return QJSValue(QJSValue::UndefinedValue);
    }
}

void ReadText(const QJSValue& value, std::string& out) noexcept {
    try {
        // Converts as a script would, so undefined gives the text "undefined", not an empty one;
        // GetString with an index past the end answers that.
        out = Utf8Of(value);
    } catch (...) {
        out.clear();
    }
}

// Only objects and functions give S_OK; a number, string, array or buffer answers S_FALSE with
// null, just as a script null does. Detach hands the var's reference over to the caller.
HRESULT ReadObject(TScriptContext& context, const QJSValue& value, IUnknown** out) noexcept {
    if (!out) return E_POINTER;
    try {
        TJavaScriptVar v;
        ToVar(context, value, v);
        *out = v.object_value.Detach();
        return *out ? S_OK : S_FALSE;
    } catch (...) {
        *out = nullptr;
        return E_FAIL;
    }
}

// A new wrapper starts with a count of 0, so the AddRef makes the one reference the caller has to
// release.
HRESULT ReadArray(TScriptContext& context, const QJSValue& value, IScriptArray** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!value.isArray()) return S_FALSE;
    try {
        *out = new TScriptArray(context, value);
        (*out)->AddRef();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void ReadVar(TScriptContext& context, const QJSValue& value, TJavaScriptVar& out) noexcept {
    try {
        ToVar(context, value, out);
    } catch (...) {
        // ToVar may have set the kind before it threw, so the half-filled var is replaced by an
        // empty one.
        out = TJavaScriptVar();
    }
}

// ---------------------------------------------------------------------------------------------

TScriptArray::TScriptArray(TScriptContext& context, QJSValue array)
    : contextRef_(&context), context_(context), array_(std::move(array)) {}

QJSValue TScriptArray::At(int32_t index) const {
    // Without the test, -1 would be cast to 4294967295 and looked up as a property. An index past
    // the end is simply not found and gives undefined.
    return index < 0 ? QJSValue() : array_.property(static_cast<quint32>(index));
}

int32_t TScriptArray::GetLength() noexcept { return array_.property(QStringLiteral("length")).toInt(); }

void TScriptArray::SetLength(int32_t length) noexcept {
    // A smaller length drops the elements beyond it, as in a script; a negative one empties the
    // array.
    array_.setProperty(QStringLiteral("length"), QJSValue(length < 0 ? 0 : length));
}

int32_t TScriptArray::GetType(int32_t index) noexcept { return KindOf(context_, At(index)); }
int32_t TScriptArray::GetInteger(int32_t index) noexcept { return At(index).toInt(); }
double TScriptArray::GetDouble(int32_t index) noexcept { return At(index).toNumber(); }

void TScriptArray::GetString(int32_t index, std::string& out) noexcept { ReadText(At(index), out); }
int32_t TScriptArray::GetBoolean(int32_t index) noexcept { return At(index).toBool() ? 1 : 0; }
double TScriptArray::GetDateTime(int32_t index) noexcept { return DateTimeOf(At(index)); }
HRESULT TScriptArray::GetObject(int32_t index, IUnknown** out) noexcept { return ReadObject(context_, At(index), out); }
HRESULT TScriptArray::GetArray(int32_t index, IScriptArray** out) noexcept {
    return ReadArray(context_, At(index), out);
}
void TScriptArray::GetVar(int32_t index, TJavaScriptVar& out) noexcept { ReadVar(context_, At(index), out); }

void TScriptArray::SetVar(int32_t index, const TJavaScriptVar& value) noexcept {
    try {
        // An index past the end lengthens the array: with length 2, setting index 4 makes the
        // length 5 and leaves 2 and 3 unset. A negative index is ignored.
        if (index >= 0) array_.setProperty(static_cast<quint32>(index), FromVar(context_, value));
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------

TScriptObject::TScriptObject(TScriptContext& context, QJSValue object)
    : contextRef_(&context), context_(context), object_(std::move(object)) {}

int32_t TScriptObject::HasProperty(const char* name) noexcept {
    try {
        // Also finds names inherited from the prototype, which GetPropertyNames does not list.
        return object_.hasProperty(Utf8Text(name)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void TScriptObject::GetProperty(const char* name, TJavaScriptVar& out) noexcept {
    try {
        ToVar(context_, object_.property(Utf8Text(name)), out);
    } catch (...) {
        out = TJavaScriptVar();
    }
}

void TScriptObject::SetProperty(const char* name, const TJavaScriptVar& value) noexcept {
    try {
        object_.setProperty(Utf8Text(name), FromVar(context_, value));
    } catch (...) {
    }
}

void TScriptObject::GetPropertyNames(std::string& out) noexcept {
    try {
        out.clear();
        QJSValueIterator it(object_);
        while (it.hasNext()) {
            it.next();
            // The separator goes before each name but the first, so "a" and "b" give "a\nb"
            // without a trailing newline, and an object without properties gives an empty text.
            if (!out.empty()) out += '\n';
            out += it.name().toStdString();
        }
    } catch (...) {
        out.clear();
    }
}

// ---------------------------------------------------------------------------------------------

TScriptFunction::TScriptFunction(TScriptContext& context, QJSValue function)
    : contextRef_(&context), context_(context), function_(std::move(function)) {}

// Calls the function with undefined as its this. When the script throws, Invoke has set the
// context's last error and the answer is E_FAIL with result untouched. A null result means that
// the caller does not want the value.
HRESULT TScriptFunction::Call(int32_t argc, const TJavaScriptVar* argv, TJavaScriptVar* result) noexcept {
    try {
        QJSValueList args;
        // An argument wrapped by another context arrives as null, by the rule in OwnValue.
        for (int32_t i = 0; i < argc; ++i) args.append(FromVar(context_, argv[i]));
        QJSValue value;
        if (!context_.Invoke(function_, QJSValue(), args, value)) return E_FAIL;
        if (result) ToVar(context_, value, *result);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace velmora
