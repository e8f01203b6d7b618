// What script completion learns about script objects: a provider describes one script type to a
// consumer, member by member. Header-only.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/design/design_intf.h"

class QObject;

namespace kiv {

enum TFieldKind : int32_t { fkPropertyField, fkMethodField };

struct TFieldInfo {
    TFieldKind Kind = fkPropertyField;
    std::string Name;
    std::string Arguments;
    std::string FieldType;
};

class IReflectionProvider;

// The receiver of member descriptions.
class IReflectionConsumer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{83BD6085-8493-4578-8BF2-1340829611A3}");
    virtual void AddProperty(const std::string& Name, const std::string& TypeName) = 0;
    virtual void AddProperty(const std::string& Name, IReflectionProvider* Provider) = 0;
    virtual void AddProperty(const std::string& Name, QObject* Obj) = 0;
    virtual void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) = 0;
    virtual void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider* Provider) = 0;
    // Fields[0..lastIndex].
    virtual void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) = 0;
    virtual TScriptType GetScriptType() = 0;

protected:
    ~IReflectionConsumer() = default;
};

// The description of one script object type.
class IReflectionProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7358DF5E-F98A-443C-96F5-D82AFB5AE110}");
    virtual void GetName(std::string& Name) = 0;
    virtual void GetFields(IReflectionConsumer* Consumer) = 0;

protected:
    ~IReflectionProvider() = default;
};

// The description of a named script library for completion; nil for a name the module does not know.
class IScriptLibraryReflectionProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E2EE81E2-05C3-446D-A995-245F26AC1B47}");
    virtual ComPtr<IReflectionProvider> GetLibraryReflection(const std::string& name) noexcept = 0;

protected:
    ~IScriptLibraryReflectionProvider() = default;
};

}  // namespace kiv
