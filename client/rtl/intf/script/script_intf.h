// Script frameworks, script libraries and script objects. Declarations only: the code that
// implements an interface declares its operations in slot order (the comment gives their number
// and, where fixed, their names).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/script/JavaScriptVar.h"
#include "rtl/intf/kernel/core_intf.h"

class QObject;

namespace kiv {

class TJsGcObject;
class IScriptBinaryObject;
class IScriptGeometryObject;
class IScriptFrameworkFactory;
class IScriptFramework;
class IScriptLibraryProvider;
class IScriptLibrary;
class IScriptDebugInfo;
class ISimpleObjectComponent;
class IUnresolvedPropertyHandler;
class ICustomDetachableObject;

// A component's script event as its form's IScriptExecutor runs it: the handler's source and name
// as the engine evaluates them, and the value the handler gives back.
struct TScriptEvent {
    QObject* sender = nullptr;
    std::string source;
    std::string name;
    TJavaScriptVar result;
};
// The bytes of a script's binary object, for host code.
class IScriptBinaryObject : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FBF3E7A6-85B9-452D-ADD8-BF89B96CD982}");
    // 1. A copy of the content.
    virtual std::vector<uint8_t> GetRawData() noexcept = 0;
    // 2. The content becomes a copy of data; the position stays.
    virtual void SetRawData(std::span<const uint8_t> data) noexcept = 0;
    // 3. The object itself.
    virtual TJsGcObject* GetScriptObject() noexcept = 0;
    // 4. The first byte and the length; a constant empty area (never nil) and 0 when empty.
    virtual const uint8_t* GetData(int32_t& size) noexcept = 0;

protected:
    ~IScriptBinaryObject() = default;
};
KIV_INTERFACE(IScriptGeometryObject, IUnknown, "{7D693A4C-72D4-4174-A889-590A12D8102C}");    // 4
KIV_INTERFACE(IScriptFrameworkFactory, IUnknown, "{179E9C16-B49B-4063-A7EF-4423D5135EE1}");  // 8
// Reached by slot position: detaching (the 14th operation) is named, the operations before it
// reserved until the script framework declares them.
class IScriptFramework : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{09C5EE49-2957-4126-A7B9-801065C62402}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}
    virtual void Reserved9() noexcept {}
    virtual void Reserved10() noexcept {}
    virtual void Reserved11() noexcept {}
    virtual void Reserved12() noexcept {}
    virtual void Reserved13() noexcept {}
    // Lets go of the script objects of one component.
    virtual void DetachComponent(QObject* component) noexcept = 0;

protected:
    ~IScriptFramework() = default;
};  // 18
// A library of script objects that a module offers under a name.
class IScriptLibrary : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5DA1F3D8-D18B-46E6-AD30-30196A5494BB}");
    // The object scripts see as the library; nil when the library is itself that object.
    virtual ComPtr<IUnknown> GetRootObject() noexcept = 0;

protected:
    ~IScriptLibrary() = default;
};
// Makes the named script library; nil for a name the module does not know.
class IScriptLibraryProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4AB7481A-CC8E-48A4-9930-BD214A6FCEA8}");
    virtual ComPtr<IScriptLibrary> CreateLibrary(const std::string& name) noexcept = 0;

protected:
    ~IScriptLibraryProvider() = default;
};
KIV_INTERFACE(IScriptDebugInfo, IUnknown, "{F8AAC6A4-73F8-4392-A94B-9D1B3076676C}");            // 1
KIV_INTERFACE(ISimpleObjectComponent, IUnknown, "{72CF6F8D-097B-4F0A-94DC-69ABDE4DB37C}");      // 0
KIV_INTERFACE(IUnresolvedPropertyHandler, IUnknown, "{25BF4476-1691-48A1-ADC1-6B2570590B86}");  // 2
KIV_INTERFACE(ICustomDetachableObject, IUnknown, "{49EE66C2-9D2E-458F-9456-1FBC81FA8B6F}");     // 0

}  // namespace kiv
