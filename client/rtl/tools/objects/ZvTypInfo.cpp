/*
 * Reaches Qt properties through the meta-object system and routes their values by kind. A lookup
 * pairs a QMetaProperty with the kind from TypeKindOf in a TPropInfo; accessors that take a name
 * get that pair from FindPropInfo, while those that take a TPropInfo reuse one already found.
 * Values then mostly pass through Read and Write, which turn distinct types into their base and
 * back, though SetPropValue hands values other than names straight to Qt. Nothing is cached here,
 * so a kind reflects the converters registered at the moment of the lookup.
 */
#include "rtl/tools/objects/ZvTypInfo.h"

#include <QMetaEnum>
#include <QStringList>
#include <algorithm>

namespace kiv {

namespace {

// Indexed by the numeric value of TTypeKind, so the order must follow the enumeration: tkInt64 is
// 16 and its name stands at index 16.
const char* const kKindNames[] = {"tkUnknown", "tkInteger",  "tkChar",    "tkEnumeration", "tkFloat",   "tkString",
                                  "tkSet",     "tkClass",    "tkMethod",  "tkWChar",       "tkLString", "tkWString",
                                  "tkVariant", "tkArray",    "tkRecord",  "tkInterface",   "tkInt64",   "tkDynArray",
                                  "tkUString", "tkClassRef", "tkPointer", "tkProcedure"};

// The property's kind must be one of kinds: else the assertion fails with the kind's name.
void CheckKind(const TPropInfo& info, TTypeKinds kinds) {
    KIV_ASSERT(!info.IsNil());
    if (!kinds.Contains(info.Kind)) detail::AssertionFailed(TypeKindName(info.Kind), __FILE__, __LINE__);
}

// An invalid property becomes a default TPropInfo, whose IsNil is true, so TypeKindOf is not asked
// about it.
TPropInfo InfoOf(const QMetaProperty& prop) { return prop.isValid() ? TPropInfo{prop, TypeKindOf(prop)} : TPropInfo{}; }

// A registered distinct type: its base, which the accessors read and write.
bool IsDistinct(const TPropInfo& info) {
    // The built-in int and double have ids below QMetaType::User. A type from User upwards gets
    // one of these two kinds after TypeKindOf found its converter to int32_t or double, so BaseOf
    // names a type it can be converted to.
    return (info.Kind == tkInteger || info.Kind == tkFloat) && info.Prop.metaType().id() >= QMetaType::User;
}
QMetaType BaseOf(const TPropInfo& info) {
    return info.Kind == tkFloat ? QMetaType::fromType<double>() : QMetaType::fromType<int32_t>();
}

QVariant Read(const QObject* instance, const TPropInfo& info) {
    KIV_ASSERT(instance && !info.IsNil());
    QVariant v = info.Prop.read(instance);
    // Without this step GetOrdProp would ask for a conversion from the distinct type straight to
    // qlonglong, for which RegisterDistinctType registers nothing.
    if (IsDistinct(info)) v.convert(BaseOf(info));
    return v;
}

void Write(QObject* instance, const TPropInfo& info, const QVariant& value) {
    KIV_ASSERT(instance && !info.IsNil());
    QVariant v = value;
    // Two conversions, since RegisterDistinctType links the type with its base alone: the text
    // "12" for a distinct integer first becomes int32_t 12, then the property's type. If either
    // fails, nothing has been written yet.
    if (IsDistinct(info) && !(v.convert(BaseOf(info)) && v.convert(info.Prop.metaType())))
        throw EPropertyError("Property " + info.Name() + " cannot be written");
    // Qt answers false for a property without a setter or a value it cannot convert; the exception
    // spares the accessors a result to check.
    if (!info.Prop.write(instance, v)) throw EPropertyError("Property " + info.Name() + " cannot be written");
}

bool IsList(const QMetaType& type) {
    const int id = type.id();
    if (id == QMetaType::QStringList || id == QMetaType::QVariantList || id == QMetaType::QByteArrayList) return true;
    // The name is null for an invalid type, and a string_view must not be built from null. Lists
    // with other element types are told by this name, for example QList<int>.
    const std::string_view name = type.name() ? type.name() : "";
    return name.starts_with("QList<") || name.starts_with("std::vector<");
}

// A bool gives 0 or 1, which GetEnumName turns into False or True.
int64_t OrdValue(const QVariant& v) { return v.toLongLong(); }

}  // namespace

std::string TypeKindName(TTypeKind kind) {
    // A negative kind becomes a huge size_t, so the one comparison rejects values off both ends of
    // the table.
    const auto i = static_cast<size_t>(kind);
    return i < std::size(kKindNames) ? kKindNames[i] : "tkUnknown";
}

// The one table from meta-types to kinds.
TTypeKind TypeKindOf(const QMetaProperty& prop) {
    // isEnumType is true for flags as well, so isFlagType has to separate the two.
    if (prop.isEnumType()) return prop.isFlagType() ? tkSet : tkEnumeration;
    const QMetaType type = prop.metaType();
    switch (type.id()) {
        // Bool counts as an enumeration with the names False and True. It has no QMetaEnum, so
        // GetEnumName and SetEnumProp test for this meta-type before they use the enumerator.
        case QMetaType::Bool: return tkEnumeration;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: return tkChar;
        case QMetaType::QChar: return tkWChar;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt: return tkInteger;
        // Long goes with the 64-bit kinds even where the platform's long has 32 bits, so a
        // property has the same kind on all platforms.
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return tkInt64;
        case QMetaType::Float:
        case QMetaType::Double: return tkFloat;
        case QMetaType::QString: return tkUString;
        case QMetaType::QByteArray: return tkLString;
        case QMetaType::QVariant: return tkVariant;
        // Must be settled in the switch: void* carries the IsPointer flag too and would end as
        // tkInterface below.
        case QMetaType::VoidStar: return tkPointer;
        default: break;
    }
    // Tested before IsPointer, because a pointer to a QObject class can carry both flags and would
    // otherwise be taken for an interface.
    if (type.flags() & QMetaType::PointerToQObject) return tkClass;
    if (type.flags() & QMetaType::IsPointer) return tkInterface;
    if (IsList(type)) return tkDynArray;
    // Distinct types are recognised by the converters from RegisterDistinctType. Until that has
    // run, a property of such a type is tkUnknown and the integer and float accessors reject it. A
    // type with converters to both bases counts as an integer.
    if (QMetaType::hasRegisteredConverterFunction(type, QMetaType::fromType<int32_t>())) return tkInteger;
    if (QMetaType::hasRegisteredConverterFunction(type, QMetaType::fromType<double>())) return tkFloat;
    const std::string_view name = type.name() ? type.name() : "";
    if (name == "std::string") return tkLString;
    return tkUnknown;
}

TPropInfo FindPropInfo(const QObject* instance, const std::string& propName) {
    TPropInfo info = GetPropInfo(instance, propName);
    // A null instance ends here as well, since GetPropInfo returns nil for it.
    if (info.IsNil()) throw EPropertyError("Property " + propName + " does not exist");
    return info;
}

TPropInfo GetPropInfo(const QObject* instance, const std::string& propName, TTypeKinds kinds) {
    if (!instance) return {};
    // metaObject() is virtual, so the properties of the object's actual class are searched,
    // whatever the pointer's static type.
    TPropInfo info = GetPropInfo(instance->metaObject(), propName);
    // An empty set of kinds means no filter, which is what FindPropInfo gets by default.
    if (!info.IsNil() && !kinds.Empty() && !kinds.Contains(info.Kind)) return {};
    return info;
}

TPropInfo GetPropInfo(const QMetaObject* typeInfo, const std::string& propName) {
    if (!typeInfo) return {};
    // The match is exact, letter case included, and covers properties inherited from base classes.
    const int index = typeInfo->indexOfProperty(propName.c_str());
    return index < 0 ? TPropInfo{} : InfoOf(typeInfo->property(index));
}

bool IsPublishedProp(const QObject* instance, const std::string& propName) {
    return !GetPropInfo(instance, propName).IsNil();
}

TTypeKind PropType(const QObject* instance, const std::string& propName) {
    return FindPropInfo(instance, propName).Kind;
}

bool IsStoredProp(const QObject* instance, const TPropInfo& info) {
    KIV_ASSERT(instance && !info.IsNil());
    // The instance is checked but does not influence the answer: the stored flag belongs to the
    // property's declaration in the class.
    return info.Prop.isStored();
}

bool IsStoredProp(const QObject* instance, const std::string& propName) {
    return IsStoredProp(instance, FindPropInfo(instance, propName));
}

QVariant GetPropValue(const QObject* instance, const std::string& propName) {
    const TPropInfo info = FindPropInfo(instance, propName);
    if (info.Kind == tkSet) return QString::fromStdString(GetSetProp(instance, info));
    // Bool properties take this path too, so true comes back as the string "True" and not as a
    // bool variant.
    if (info.Kind == tkEnumeration) return QString::fromStdString(GetEnumProp(instance, info));
    return Read(instance, info);
}

bool SetPropValue(QObject* instance, const std::string& propName, const QVariant& value) {
    const TPropInfo info = FindPropInfo(instance, propName);
    // Texts for sets and enumerations are read as names, and an unknown name throws instead of
    // returning false. For a bool property this means "True" is accepted and "true" throws.
    if (value.typeId() == QMetaType::QString && info.Kind == tkSet) {
        SetSetProp(instance, info, value.toString().toStdString());
        return true;
    }
    if (value.typeId() == QMetaType::QString && info.Kind == tkEnumeration) {
        SetEnumProp(instance, info, value.toString().toStdString());
        return true;
    }
    // Goes past Write, so a refusal by Qt comes back as false and not as an EPropertyError.
    return info.Prop.write(instance, value);
}

TPropList GetPropList(const QObject* instance) {
    TPropList list;
    if (!instance) return list;
    const QMetaObject* mo = instance->metaObject();
    // Counting from 0 includes the base classes, so QObject's own objectName comes before the
    // properties of derived classes.
    for (int i = 0; i < mo->propertyCount(); ++i) list.push_back(InfoOf(mo->property(i)));
    return list;
}

void SortPropList(TPropList& list) {
    // Byte order, so capitals come before small letters: "Width" precedes "align". Entries with
    // equal names keep their order. The list must hold no nil entries, whose name would be a null
    // pointer for strcmp.
    std::stable_sort(list.begin(), list.end(), [](const TPropInfo& a, const TPropInfo& b) {
        return std::strcmp(a.Prop.name(), b.Prop.name()) < 0;
    });
}

std::string GetEnumName(const TPropInfo& info, int64_t value) {
    KIV_ASSERT(!info.IsNil());
    if (info.Prop.metaType().id() == QMetaType::Bool) return value ? "True" : "False";
    const char* key = info.Prop.enumerator().valueToKey(static_cast<int>(value));
    // A value without a key comes back as its digits, for example "7".
    return key ? key : std::to_string(value);
}

// ---------------------------------------------------------------------------------------------

std::string GetStrProp(const QObject* instance, const TPropInfo& info) {
    // No kind is checked: whatever QVariant can turn into text is readable here, so an integer
    // property holding 5 gives "5".
    return Read(instance, info).toString().toStdString();
}
std::string GetStrProp(const QObject* instance, const std::string& propName) {
    return GetStrProp(instance, FindPropInfo(instance, propName));
}
void SetStrProp(QObject* instance, const TPropInfo& info, const std::string& value) {
    Write(instance, info, QString::fromStdString(value));
}
void SetStrProp(QObject* instance, const std::string& propName, const std::string& value) {
    SetStrProp(instance, FindPropInfo(instance, propName), value);
}

IUnknown* GetInterfaceProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, {tkInterface});
    // No reference is added here for the caller.
    return Read(instance, info).value<IUnknown*>();
}
IUnknown* GetInterfaceProp(const QObject* instance, const std::string& propName) {
    return GetInterfaceProp(instance, FindPropInfo(instance, propName));
}
void SetInterfaceProp(QObject* instance, const std::string& propName, IUnknown* value) {
    const TPropInfo info = FindPropInfo(instance, propName);
    CheckKind(info, {tkInterface});
    Write(instance, info, QVariant::fromValue(value));
}

double GetFloatProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, {tkFloat});
    return Read(instance, info).toDouble();
}
double GetFloatProp(const QObject* instance, const std::string& propName) {
    return GetFloatProp(instance, FindPropInfo(instance, propName));
}
void SetFloatProp(QObject* instance, const TPropInfo& info, double value) {
    CheckKind(info, {tkFloat});
    Write(instance, info, value);
}
void SetFloatProp(QObject* instance, const std::string& propName, double value) {
    SetFloatProp(instance, FindPropInfo(instance, propName), value);
}

QObject* GetObjectProp(const QObject* instance, const TPropInfo& info, const QMetaObject* minClass) {
    CheckKind(info, {tkClass});
    QObject* object = Read(instance, info).value<QObject*>();
    // The caller cannot tell an object of the wrong class from an empty property; both give null.
    // An object of minClass itself passes, since inherits includes the class.
    if (object && minClass && !object->metaObject()->inherits(minClass)) return nullptr;
    return object;
}
QObject* GetObjectProp(const QObject* instance, const std::string& propName, const QMetaObject* minClass) {
    return GetObjectProp(instance, FindPropInfo(instance, propName), minClass);
}
void SetObjectProp(QObject* instance, const TPropInfo& info, QObject* value) {
    CheckKind(info, {tkClass});
    const QMetaObject* propertyClass = info.Prop.metaType().metaObject();
    // A mismatch returns without an exception and leaves the old value in place. A null value
    // skips the test and is written, which clears the property; the test is also skipped when the
    // meta-type knows no class.
    if (value && propertyClass && !value->metaObject()->inherits(propertyClass)) return;
    // The variant is built with the property's own pointer type from the address of the local
    // pointer, so Qt sees an exact type match. This relies on QObject being the first base class,
    // as moc requires.
    Write(instance, info, QVariant(info.Prop.metaType(), &value));
}
void SetObjectProp(QObject* instance, const std::string& propName, QObject* value) {
    SetObjectProp(instance, FindPropInfo(instance, propName), value);
}

int64_t GetOrdProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, OrdTypeKinds);
    const QVariant v = Read(instance, info);
    // A variant holding void* has no conversion to an integer, so the address is taken out and
    // widened by hand.
    if (info.Kind == tkPointer) return static_cast<int64_t>(reinterpret_cast<intptr_t>(v.value<void*>()));
    return OrdValue(v);
}
int64_t GetOrdProp(const QObject* instance, const std::string& propName) {
    return GetOrdProp(instance, FindPropInfo(instance, propName));
}
void SetOrdProp(QObject* instance, const TPropInfo& info, int64_t value) {
    CheckKind(info, OrdTypeKinds);
    QVariant v;
    // Any number but 0 stores true. Pointers go back through intptr_t, the reverse of GetOrdProp.
    // The remaining kinds are passed as int, so their value must fit 32 bits; wider properties are
    // tkInt64 and belong to SetInt64Prop.
    if (info.Prop.metaType().id() == QMetaType::Bool)
        v = QVariant(value != 0);
    else if (info.Kind == tkPointer)
        v = QVariant::fromValue(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    else
        v = QVariant(static_cast<int>(value));
    Write(instance, info, v);
}
void SetOrdProp(QObject* instance, const std::string& propName, int64_t value) {
    SetOrdProp(instance, FindPropInfo(instance, propName), value);
}

int64_t GetInt64Prop(const QObject* instance, const std::string& propName) {
    const TPropInfo info = FindPropInfo(instance, propName);
    // Strict in both directions: a 32-bit integer property fails here, and a tkInt64 property
    // fails in GetOrdProp, because OrdTypeKinds leaves that kind out.
    CheckKind(info, {tkInt64});
    return Read(instance, info).toLongLong();
}
void SetInt64Prop(QObject* instance, const std::string& propName, int64_t value) {
    const TPropInfo info = FindPropInfo(instance, propName);
    CheckKind(info, {tkInt64});
    Write(instance, info, QVariant(static_cast<qlonglong>(value)));
}

QVariantList GetDynArrayProp(const QObject* instance, const std::string& propName) {
    const TPropInfo info = FindPropInfo(instance, propName);
    CheckKind(info, {tkDynArray});
    // Qt converts the container element by element: a QStringList of "a" and "b" gives two
    // variants.
    return Read(instance, info).value<QVariantList>();
}
void SetDynArrayProp(QObject* instance, const std::string& propName, const QVariantList& value) {
    const TPropInfo info = FindPropInfo(instance, propName);
    CheckKind(info, {tkDynArray});
    Write(instance, info, value);
}

std::string GetEnumProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, OrdTypeKinds);
    // Other ordinal kinds pass the check as well; a plain integer has no enumerator, so 42 reads
    // as "42".
    return GetEnumName(info, OrdValue(Read(instance, info)));
}
std::string GetEnumProp(const QObject* instance, const std::string& propName) {
    return GetEnumProp(instance, FindPropInfo(instance, propName));
}
void SetEnumProp(QObject* instance, const TPropInfo& info, const std::string& value) {
    CheckKind(info, OrdTypeKinds);
    if (info.Prop.metaType().id() == QMetaType::Bool) {
        if (value != "True" && value != "False") throw EPropertyError("Invalid property value " + value);
        Write(instance, info, QVariant(value == "True"));
        return;
    }
    bool ok = false;
    // The flag is needed because keyToValue returns -1 on failure, which may also be the value of
    // a real key.
    const int v = info.Prop.enumerator().keyToValue(value.c_str(), &ok);
    if (!ok) throw EPropertyError("Invalid property value " + value);
    Write(instance, info, QVariant(v));
}

std::string GetSetProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, OrdTypeKinds);
    const QMetaEnum e = info.Prop.enumerator();
    const int value = static_cast<int>(OrdValue(Read(instance, info)));
    std::string text;
    for (int i = 0; i < e.keyCount(); ++i) {
        const int bit = e.value(i);
        // A key with value 0 would match any value, so it is left out. A key of several bits needs
        // all of them set: with A=1, B=2 and AB=3, the value 3 gives "A,B,AB" and the value 1
        // gives "A". Bits that no key covers do not appear in the text.
        if (bit == 0 || (value & bit) != bit) continue;
        if (!text.empty()) text += ',';
        text += e.key(i);
    }
    return text;
}
void SetSetProp(QObject* instance, const TPropInfo& info, const std::string& value) {
    CheckKind(info, OrdTypeKinds);
    const QMetaEnum e = info.Prop.enumerator();
    int bits = 0;
    // Empty parts are dropped, so an empty text clears the set. With A=1 and B=2, "A, B" gives 1 |
    // 2 = 3, and repeating a name changes nothing. A part made of blanks alone is not empty: it is
    // trimmed to "" and throws.
    for (const QString& name : QString::fromStdString(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int bit = e.keyToValue(name.trimmed().toUtf8().constData(), &ok);
        if (!ok) throw EPropertyError("Invalid property element: " + name.trimmed().toStdString());
        bits |= bit;
    }
    // Reached after all names were recognised, so a wrong element leaves the property as it was.
    Write(instance, info, QVariant(bits));
}

QVariant GetVariantProp(const QObject* instance, const TPropInfo& info) {
    CheckKind(info, {tkVariant});
    return Read(instance, info);
}
void SetVariantProp(QObject* instance, const TPropInfo& info, const QVariant& value) {
    CheckKind(info, {tkVariant});
    Write(instance, info, value);
}

bool IsPropZero(const QObject* instance, const std::string& propName) {
    const TPropInfo info = FindPropInfo(instance, propName);
    if (info.Kind == tkClass) return Read(instance, info).value<QObject*>() == nullptr;
    if (info.Kind == tkInterface) return Read(instance, info).value<IUnknown*>() == nullptr;
    // Must not return, since no result follows it.
    detail::AssertionFailed("unsupported " + TypeKindName(info.Kind), __FILE__, __LINE__);
}

}  // namespace kiv
