/*
 * Carries a script's access to a host object over to the host and back. The wrapper looks the name
 * up through the object's resolver on each access, then answers a constant, reads or writes a
 * property, or runs a method, according to the kind found. Values cross by way of FromVar and
 * ToVar. For a method, call puts a TArguments on its stack; the host reads the arguments and
 * leaves a result or an error in it, and an error becomes a script error only after the host's
 * procedure has returned.
 */
#include "velmora/HostBridge.h"

#include "velmora/Context.h"
#include "velmora/Runtime.h"
#include "velmora/Values.h"

namespace velmora {

// HostObjectOf reads this property to get from a proxy back to its wrapper, so both sides have to
// use this one constant.
const QString THostBridge::kBridgeKey = QStringLiteral("\u0001velmora.host");

THostBridge::THostBridge(TScriptContext& context, IUnknown* object, ComPtr<IPropertyResolver> resolver)
    : context_(context), object_(object), resolver_(std::move(resolver)) {
    // Counts wrappers, not distinct host objects; the destructor takes the same one off again.
    context_.Runtime().HostObjectWrapped();
}

THostBridge::~THostBridge() {
    // The engine may delete a wrapper while it is being destroyed: the context's list of wrappers
    // and the runtime outlive the engine.
    context_.BridgeGone(this);
    context_.Runtime().HostObjectReleased();
}

// Nothing is kept between accesses: prop_index and address are used right after the lookup that
// gave them.
TResovleInfo THostBridge::Resolve(const QString& name) {
    TResovleInfo info;
    resolver_->ResolveProp(reinterpret_cast<const char16_t*>(name.utf16()), info);
    return info;
}

int THostBridge::kind(const QString& name) { return Resolve(name).kind; }

QJSValue THostBridge::get(const QString& name) {
    const TResovleInfo info = Resolve(name);
    switch (info.kind) {
        case rkProperty: {
            // A property that cannot be read gives undefined without an error, whereas set throws
            // for one that cannot be written.
            if (!(info.access & raRead)) return QJSValue();
            TJavaScriptVar value;
            resolver_->GetPropValue(info.prop_index, value);
            return FromVar(context_, value);
        }
        case rkConstDouble: return QJSValue(info.const_double);
        case rkConstInt: return QJSValue(info.const_int);
        case rkConstObject:
            return info.const_object ? context_.WrapHostObject(info.const_object) : QJSValue(QJSValue::NullValue);
        // Methods and unknown names read as undefined here; a method is reached through call only.
        default: return QJSValue();
    }
}

bool THostBridge::set(const QString& name, const QJSValue& value) {
    const TResovleInfo info = Resolve(name);
    // Constants, methods and unknown names end here too, with the same message as a read-only
    // property.
    if (info.kind != rkProperty || !(info.access & raWrite)) {
        context_.ThrowError(QStringLiteral("Свойство %1 не может быть изменено").arg(name), QString());
        return false;
    }
    TJavaScriptVar var;
    ToVar(context_, value, var);
    resolver_->SetPropValue(info.prop_index, var);
    return true;
}

QJSValue THostBridge::call(const QString& name, const QJSValue& args) {
    const TResovleInfo info = Resolve(name);
    // A method resolved without an address counts as not found, so the cast below never calls a
    // null pointer.
    if (info.kind != rkMethod || !info.address) {
        context_.ThrowError(QStringLiteral("Метод %1 не найден").arg(name), QString());
        return QJSValue();
    }
    TArguments arguments(context_, object_, args);
    // The procedure gets the resolver as its object, not object_, which the host sees through
    // GetThis. The cast checks nothing: the host's procedure must have exactly the signature of
    // TJsHostMethodProc.
    reinterpret_cast<TJsHostMethodProc>(info.address)(resolver_.Get(), info.prop_index, &arguments);
    // A raised error wins over a result, whichever of the two the host set first.
    if (arguments.Raised()) {
        context_.ThrowError(arguments.ErrorMessage(), arguments.ErrorDetails());
        return QJSValue();
    }
    return arguments.Result();
}

// ---------------------------------------------------------------------------------------------

TArguments::TArguments(TScriptContext& context, IUnknown* self, const QJSValue& args)
    : context_(context), self_(self), args_(args), count_(args.property(QStringLiteral("length")).toInt()) {}

// Adds no reference, as AddRef and Release count nothing here: the object lives on the stack of
// THostBridge::call, so a pointer the host keeps is dead once its method returns.
HRESULT TArguments::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// An index outside 0 to count_ - 1 gives undefined, which the getters then convert: with two
// arguments, GetInteger(2) answers 0, GetBoolean(2) answers 0 and GetDouble(2) answers NaN.
QJSValue TArguments::At(int32_t index) const {
    return index < 0 || index >= count_ ? QJSValue() : args_.property(static_cast<quint32>(index));
}

HRESULT TArguments::GetContext(IScriptContext** out) noexcept {
    *out = &context_;
    context_.AddRef();
    return S_OK;
}

int32_t TArguments::GetType(int32_t index) noexcept { return KindOf(context_, At(index)); }
int32_t TArguments::GetInteger(int32_t index) noexcept { return At(index).toInt(); }
double TArguments::GetDouble(int32_t index) noexcept { return At(index).toNumber(); }

void TArguments::GetString(int32_t index, std::string& out) noexcept { ReadText(At(index), out); }
int32_t TArguments::GetBoolean(int32_t index) noexcept { return At(index).toBool() ? 1 : 0; }
double TArguments::GetDateTime(int32_t index) noexcept { return DateTimeOf(At(index)); }
HRESULT TArguments::GetObject(int32_t index, IUnknown** out) noexcept { return ReadObject(context_, At(index), out); }

void TArguments::GetTaggedObject(int32_t index, std::vector<uint8_t>& out) noexcept {
    try {
        out = BytesOf(context_, At(index));
    } catch (...) {
        out.clear();
    }
}

HRESULT TArguments::GetArray(int32_t index, IScriptArray** out) noexcept { return ReadArray(context_, At(index), out); }
void TArguments::GetVar(int32_t index, TJavaScriptVar& out) noexcept { ReadVar(context_, At(index), out); }

// self_ is only borrowed for the call, so the caller gets a reference of its own to release.
HRESULT TArguments::GetThis(IUnknown** out) noexcept {
    *out = self_;
    if (self_) self_->AddRef();
    return self_ ? S_OK : S_FALSE;
}

void TArguments::SetResultEmpty() noexcept { result_ = QJSValue(); }
void TArguments::SetResultInteger(int32_t value) noexcept { result_ = QJSValue(value); }
void TArguments::SetResultDouble(double value) noexcept { result_ = QJSValue(value); }

// A null value becomes an empty string, not undefined; undefined is left only when the conversion
// throws.
void TArguments::SetResultString(const char* value) noexcept {
    try {
        result_ = QJSValue(Utf8Text(value));
    } catch (...) {
        result_ = QJSValue();
    }
}

void TArguments::SetResultBoolean(int32_t value) noexcept { result_ = QJSValue(value != 0); }

void TArguments::SetResultDateTime(double value) noexcept {
    try {
        result_ = DateValue(context_.Engine(), value);
    } catch (...) {
        result_ = QJSValue();
    }
}

// Going through a var leaves the choice to FromVar: an object of this library turns back into its
// script value, any other is wrapped, and null becomes script null.
void TArguments::SetResultObject(IUnknown* value) noexcept {
    TJavaScriptVar v;
    v.var_type = jvkObject;
    v.object_value = ComPtr<IUnknown>(value);
    SetResultVar(v);
}

void TArguments::SetResultArray(IScriptArray* value) noexcept {
    TJavaScriptVar v;
    v.var_type = jvkArray;
    v.array_value = ComPtr<IScriptArray>(value);
    SetResultVar(v);
}

void TArguments::SetResultVar(const TJavaScriptVar& value) noexcept {
    try {
        result_ = FromVar(context_, value);
    } catch (...) {
        result_ = QJSValue();
    }
}

HRESULT TArguments::NewArray(IScriptArray** out) noexcept { return context_.NewArray(out); }

void TArguments::RaiseError(const char* message) noexcept { RaiseErrorWithDetails(message, nullptr); }

void TArguments::RaiseErrorWithDetails(const char* message, const char* details) noexcept {
    try {
        // Set before the texts are converted, so that the call still fails, with whatever text was
        // stored, if a conversion throws.
        raised_ = true;
        message_ = Utf8Text(message);
        details_ = Utf8Text(details);
    } catch (...) {
    }
}

}  // namespace velmora
