// Access to the published properties of components by name: a published property is a
// Q_PROPERTY, and its type kind is told from its meta-type (one table, TypeKindOf). Lookups by
// name fail loudly when the property does not exist; each typed read or write first checks the
// property's kind and fails its assertion with the kind's name, reading and writing nothing.
// Texts are UTF-8.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/tools/errors/Bugs.h"

Q_DECLARE_METATYPE(kiv::IUnknown*)

namespace kiv {

enum TTypeKind : int32_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure
};

// A set of kinds.
class TTypeKinds {
public:
    constexpr TTypeKinds() = default;
    constexpr TTypeKinds(std::initializer_list<TTypeKind> kinds) {
        for (TTypeKind k : kinds) bits_ |= 1u << k;
    }
    constexpr bool Contains(TTypeKind kind) const { return (bits_ >> kind) & 1u; }
    constexpr bool Empty() const { return bits_ == 0; }

private:
    uint32_t bits_ = 0;
};

inline constexpr TTypeKinds OrdTypeKinds = {tkInteger, tkEnumeration, tkSet, tkPointer};
inline constexpr TTypeKinds StrTypeKinds = {tkString, tkLString, tkWString, tkUString};

// "tkInteger" ...
std::string TypeKindName(TTypeKind kind);

class EPropertyError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EPropertyError"; }
};

// The information of one published property; nil (IsNil) when there is none.
struct TPropInfo {
    QMetaProperty Prop;
    TTypeKind Kind = tkUnknown;
    bool IsNil() const { return !Prop.isValid(); }
    std::string Name() const { return Prop.name(); }
};
using TPropList = std::vector<TPropInfo>;

TTypeKind TypeKindOf(const QMetaProperty& prop);

// Lookups.
TPropInfo FindPropInfo(const QObject* instance, const std::string& propName);  // EPropertyError
// Nil when absent or (with kinds given) of another kind.
TPropInfo GetPropInfo(const QObject* instance, const std::string& propName, TTypeKinds kinds = {});
TPropInfo GetPropInfo(const QMetaObject* typeInfo, const std::string& propName);
bool IsPublishedProp(const QObject* instance, const std::string& propName);
TTypeKind PropType(const QObject* instance, const std::string& propName);  // EPropertyError
bool IsStoredProp(const QObject* instance, const TPropInfo& info);
bool IsStoredProp(const QObject* instance, const std::string& propName);
// As a variant; enumerations and sets as their names.
QVariant GetPropValue(const QObject* instance, const std::string& propName);
// From a variant; enumerations and sets may be given as names. False when not written.
bool SetPropValue(QObject* instance, const std::string& propName, const QVariant& value);
// The published properties in declaration order, and sorted by name.
TPropList GetPropList(const QObject* instance);
inline TPropList GetPropInfos(const QObject* instance) { return GetPropList(instance); }
void SortPropList(TPropList& list);
std::string GetEnumName(const TPropInfo& info, int64_t value);

// Typed accessors: the information form checks the kind; the name form looks the property up
// first (EPropertyError when missing).
std::string GetStrProp(const QObject* instance, const TPropInfo& info);
std::string GetStrProp(const QObject* instance, const std::string& propName);
void SetStrProp(QObject* instance, const TPropInfo& info, const std::string& value);
void SetStrProp(QObject* instance, const std::string& propName, const std::string& value);
inline std::string GetAnsiStrProp(const QObject* instance, const TPropInfo& info) { return GetStrProp(instance, info); }
inline void SetAnsiStrProp(QObject* instance, const TPropInfo& info, const std::string& value) {
    SetStrProp(instance, info, value);
}

IUnknown* GetInterfaceProp(const QObject* instance, const TPropInfo& info);
IUnknown* GetInterfaceProp(const QObject* instance, const std::string& propName);
void SetInterfaceProp(QObject* instance, const std::string& propName, IUnknown* value);

double GetFloatProp(const QObject* instance, const TPropInfo& info);
double GetFloatProp(const QObject* instance, const std::string& propName);
void SetFloatProp(QObject* instance, const TPropInfo& info, double value);
void SetFloatProp(QObject* instance, const std::string& propName, double value);

// An object that is not of minClass (when given) reads as nil.
QObject* GetObjectProp(const QObject* instance, const TPropInfo& info, const QMetaObject* minClass = nullptr);
QObject* GetObjectProp(const QObject* instance, const std::string& propName, const QMetaObject* minClass = nullptr);
// An object that is not of the property's class is not written.
void SetObjectProp(QObject* instance, const TPropInfo& info, QObject* value);
void SetObjectProp(QObject* instance, const std::string& propName, QObject* value);

int64_t GetOrdProp(const QObject* instance, const TPropInfo& info);
int64_t GetOrdProp(const QObject* instance, const std::string& propName);
void SetOrdProp(QObject* instance, const TPropInfo& info, int64_t value);
void SetOrdProp(QObject* instance, const std::string& propName, int64_t value);

int64_t GetInt64Prop(const QObject* instance, const std::string& propName);
void SetInt64Prop(QObject* instance, const std::string& propName, int64_t value);

QVariantList GetDynArrayProp(const QObject* instance, const std::string& propName);

// A distinct property type over a 32-bit integer or a float (KIV_DISTINCT_TYPE), by which the
// inspector chooses an editor: once registered, its properties are of the base's kind, and the
// typed accessors and GetPropValue read and write them as the base. Registering twice is harmless.
template <class T>
void RegisterDistinctType() {
    using Base = decltype(T::value);
    static_assert(std::is_same_v<Base, int32_t> || std::is_same_v<Base, double>);
    if (QMetaType::hasRegisteredConverterFunction<T, Base>()) return;
    QMetaType::registerConverter<T, Base>([](const T& t) { return t.value; });
    QMetaType::registerConverter<Base, T>([](const Base& b) { return T{b}; });
}
void SetDynArrayProp(QObject* instance, const std::string& propName, const QVariantList& value);

std::string GetEnumProp(const QObject* instance, const TPropInfo& info);
std::string GetEnumProp(const QObject* instance, const std::string& propName);
void SetEnumProp(QObject* instance, const TPropInfo& info, const std::string& value);

// "a,b", without brackets.
std::string GetSetProp(const QObject* instance, const TPropInfo& info);
void SetSetProp(QObject* instance, const TPropInfo& info, const std::string& value);

QVariant GetVariantProp(const QObject* instance, const TPropInfo& info);
void SetVariantProp(QObject* instance, const TPropInfo& info, const QVariant& value);

// For an object or interface property: whether it is nil; any other kind fails its assertion
// with "unsupported " and the kind's name.
bool IsPropZero(const QObject* instance, const std::string& propName);

}  // namespace kiv
