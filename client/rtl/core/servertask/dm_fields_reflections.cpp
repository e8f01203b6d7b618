/*
 * Describes, for script completion, the members that a datamodel field, a datamodel parameter or a
 * server-task parameter offers. GetFieldReflection turns a data type number into a provider class,
 * and Instance picks the object of that class made for the two flags. The provider is passive: its
 * GetFields later pushes one call per member into the consumer, choosing the listing by its own
 * flags. Most classes differ only in name; the string, blob and geo ones change the listing too.
 * The listings are literal text, not derived from the script objects, so both have to be kept in
 * step by hand.
 */
#include "rtl/core/servertask/dm_fields_reflections.h"

#include <initializer_list>

#include "rtl/core/objects/Reflector.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

// One member of a listing: a property (no arguments text) or a method.
struct TMember {
    // Tells the two kinds apart, since a method without arguments has the same empty args text as
    // a property.
    bool method;
    const char* name;
    const char* args;
    const char* type;
};

constexpr TMember Prop(const char* name, const char* type) { return {false, name, "", type}; }
constexpr TMember Method(const char* name, const char* args, const char* type) { return {true, name, args, type}; }

// Makes the consumer calls in the order written, so the order of a listing is the order the
// consumer receives. The members hold bare pointers, which is enough for the string literals
// passed here.
void List(IReflectionConsumer* consumer, std::initializer_list<TMember> members) {
    for (const TMember& m : members) {
        if (m.method)
            consumer->AddMethod(m.name, m.args, m.type);
        else
            consumer->AddProperty(m.name, m.type);
    }
}

// Stands alone rather than building on ListFieldOrParam: a server-task parameter has no id, value
// or isModified, and its isParam flag plays no part.
void ListServerTaskParam(IReflectionConsumer* c) {
    List(c, {Prop("asArray", "Array"),
             Prop("asBinary", "Blob"),
             Prop("asNumber", "Number"),
             Prop("asString", "String"),
             Prop("asDateValue", "Number"),
             Prop("asDate", "DateTime"),
             Prop("asBoolean", "Boolean"),
             Prop("isNull", "Boolean"),
             Prop("name", "String"),
             Prop("caption", "String"),
             Prop("valueCount", "Number"),
             Method("toString", "", "String"),
             Method("clear", "", "void"),
             Method("valueByIndex", "index: Number", "Object"),
             Method("addValue", "...", "void"),
             Method("addMultiple", "...", "void"),
             Method("setIgnore", "", "void"),
             Prop("isIgnored", "Boolean"),
             Method("contains", "value", "Boolean"),
             Method("assign", "...", "void")});
}

// A field lists its identity under two sets of names, id and fieldID for example, while a
// parameter lists only the short set.
void ListIdentity(IReflectionConsumer* c, bool isParam) {
    List(c, {Prop("id", "Number"), Prop("dataType", "Number"), Prop("caption", "String"), Prop("name", "String")});
    if (!isParam)
        List(c, {Prop("fieldID", "Number"), Prop("fieldDataType", "Number"), Prop("fieldCaption", "String"),
                 Prop("fieldName", "String")});
}

void ListParameterBind(IReflectionConsumer* c) {
    List(c, {Prop("kind", "Number"), Prop("arg", "Number"), Method("evaluate", "", "void")});
}

void ListFieldOrParam(IReflectionConsumer* c, bool isParam) {
    ListIdentity(c, isParam);
    if (isParam) List(c, {Method("contains", "value", "Boolean")});
    List(c, {Prop("value", "Variant"), Prop("asNumber", "Number"), Prop("asString", "String"),
             Prop("asDateValue", "Number"), Prop("asDate", "DateTime"), Prop("asBoolean", "Boolean"),
             Prop("isNull", "Boolean"), Prop("isIgnored", "Boolean"), Prop("isModified", "Boolean"),
             Method("toString", "", "String"), Method("clear", "", "void"), Method("setIgnore", "", "void"),
             Method("assign", "...", "void")});
    // Here the two kinds part: the multi-value members belong to parameters, the rowset members to
    // fields.
    if (isParam) {
        List(c, {Method("addValue", "...", "void"), Method("addMultiple", "...", "void"), Prop("valueCount", "Number"),
                 Method("valueByIndex", "index: Number", "Object")});
        // A property whose type is a provider instead of a type name, so the members of bind can
        // be listed in turn. Reflector makes that provider out of a name and a listing function.
        ComPtr<IReflectionProvider> bind = Reflector("ParameterBind", ListParameterBind);
        c->AddProperty("bind", bind.Get());
    } else {
        List(c, {Method("addElementRecord", "", "void"), Prop("rowset", "RuntimeDataSet")});
    }
}

// The provider of class T with those flags, made on first request and kept for the process.
template <class T>
TFieldReflection* Instance(bool isServerTaskParam, bool isParam) {
    // The static is separate for each T, so each class has its own four objects. The order of the
    // rows must match the constructor arguments: flags true and false select instances[1][0],
    // which is T(true, false).
    static T instances[2][2] = {{T(false, false), T(false, true)}, {T(true, false), T(true, true)}};
    return &instances[isServerTaskParam][isParam];
}

}  // namespace

// The server-task flag is tested first, so with both flags set the object is listed as a
// server-task parameter.
void TFieldReflection::GetFields(IReflectionConsumer* Consumer) {
    if (isServerTaskParam)
        ListServerTaskParam(Consumer);
    else
        ListFieldOrParam(Consumer, isParam);
}

void TStringFieldReflection::GetFields(IReflectionConsumer* Consumer) {
    TFieldReflection::GetFields(Consumer);
    // The type is a union of two quoted string literals, so the quotes are part of the text.
    // Datamodel parameters get this member as well as fields.
    if (!isServerTaskParam) Consumer->AddProperty("sortModificator", "\"smDefault\"|\"smRightAlign\"");
}

void TBlobFieldReflection::GetFields(IReflectionConsumer* Consumer) {
    // The common members go first, and the blob's own follow whatever the flags are.
    TFieldReflection::GetFields(Consumer);
    List(Consumer,
         {Method("saveToFile", "FileName: String", "void"), Method("loadFromFile", "FileName: String", "void"),
          Prop("asBinary", "BinaryObject"), Prop("blobSize", "Number")});
}

// Does not call the base listing, because that would offer value conversions such as asNumber and
// asString, which are left out for this type. A change to the common members therefore has to be
// repeated here by hand.
void TGeoFieldReflection::GetFields(IReflectionConsumer* Consumer) {
    if (isServerTaskParam) {
        List(Consumer, {Prop("isNull", "Boolean"), Prop("name", "String"), Prop("caption", "String"),
                        Method("clear", "", "void"), Method("setIgnore", "", "void"), Prop("isIgnored", "Boolean")});
        return;
    }
    ListIdentity(Consumer, isParam);
    List(Consumer, {Prop("isNull", "Boolean"), Prop("isIgnored", "Boolean"), Method("clear", "", "void"),
                    Method("setIgnore", "", "void"), Method("assign", "...", "void")});
    if (!isParam) List(Consumer, {Prop("rowset", "RuntimeDataSet")});
}

ComPtr<IReflectionProvider> GetFieldReflection(int32_t dataType, bool isServerTaskParam, bool isParam) {
    TFieldReflection* instance = nullptr;
    switch (dataType) {
        case 1: instance = Instance<TIntegerFieldReflection>(isServerTaskParam, isParam); break;
        case 2:
        case 5:
        // These three numbers share one class and so the same four objects; their providers cannot
        // be told apart by name.
        case -1: instance = Instance<TDoubleFieldReflection>(isServerTaskParam, isParam); break;
        case 3: instance = Instance<TStringFieldReflection>(isServerTaskParam, isParam); break;
        case 4: instance = Instance<TDateTimeFieldReflection>(isServerTaskParam, isParam); break;
        case 6: instance = Instance<TReferenceFieldReflection>(isServerTaskParam, isParam); break;
        case 7: instance = Instance<TBooleanFieldReflection>(isServerTaskParam, isParam); break;
        case 8:
        case 9: instance = Instance<TBlobFieldReflection>(isServerTaskParam, isParam); break;
        case 14: instance = Instance<TGeoFieldReflection>(isServerTaskParam, isParam); break;
        default: {
            // Ignores both flags, so an unlisted type asked for as a server-task parameter still
            // gets the listing of a datamodel field.
            static TUnknownFieldReflection unknown;
            instance = &unknown;
        }
    }
    ComPtr<IReflectionProvider> provider;
    // The pointer goes out through the interface query, so the caller holds a reference to an
    // object that stays in static storage.
    instance->QueryInterface(IReflectionProvider::IID, reinterpret_cast<void**>(provider.Put()));
    KIV_ASSERT_MSG(provider, "client/rtl/core/dm_fields_reflections: a field reflection without its interface");
    return provider;
}

}  // namespace kiv
