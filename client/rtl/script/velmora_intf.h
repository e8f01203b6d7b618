// The door into the script engine. The engine library libvelmora.so is not linked: it is loaded by
// its full path from the program's folder when the first script runtime is made, started once on
// the host's memory manager ("js") and string services, and then asked for every runtime. Also
// here: the records and interfaces that script values, calls, errors and host objects cross with,
// and the base class of the host objects that scripts see.
//
// Every interface method of the library is noexcept and reports failure by its result and the
// context's last IScriptError. Texts cross as UTF-8 unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/net/ExpMM_intf.h"
#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/script/JavaScriptVar.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class IScriptContext;
class IScriptError;
class IHostTypeManager;
class IRemoteDebugger;
class IDebuggerStateListener;

struct TEvaluateScriptParams {
    IUnknown* sender = nullptr;
    // The text in the ANSI code page, or compact text (07 0B and UTF-8).
    const char* script_source = nullptr;
    // The file name that errors and stacks show.
    const char* script_name = nullptr;
    PJavaScriptVar result = nullptr;  // may be nil
};

struct TCallFunctionParams {
    IUnknown* sender = nullptr;
    const char* function_name = nullptr;  // a global function
    int32_t argc = 0;
    PJavaScriptVar argv = nullptr;    // argc values
    PJavaScriptVar result = nullptr;  // may be nil
};

// What a kind of TResovleInfo says a name is.
enum TResolveKind : int32_t {
    rkNone = 0,      // the object has no such name
    rkProperty = 1,  // read and written by prop_index through Get/SetPropValue
    rkConstInt = 2,  // const_int, as the libraries' constant tables answer their names
    rkConstDouble = 3,
    rkConstObject = 4,
    rkMethod = 5,  // address is a TJsHostMethodProc called with prop_index
};
enum TResolveAccess : int32_t { raRead = 1, raWrite = 2, raReadWrite = 3 };

class IArguments;
class IPropertyResolver;
// A host method as the engine calls it: the resolver that answered it, the index it answered.
using TJsHostMethodProc = void (*)(IPropertyResolver* self, int32_t index, IArguments* args) noexcept;

// What a property resolver answers for a name.
struct TResovleInfo {
    int32_t kind = rkNone;
    int32_t access = 0;
    int32_t prop_index = 0;
    double const_double = 0;
    int32_t const_int = 0;
    IUnknown* const_object = nullptr;
    void* address = nullptr;
};

struct TStackFrameInfo {
    double module_id = 0;
    uint32_t line_no = 0;
    const char16_t* frame_name = nullptr;
};
using PStackFrameInfo = TStackFrameInfo*;

struct TScriptDebugInfo {
    double id = 0;
    char name[32] = {};
    char debugString[4096] = {};
};

// A script engine: its contexts share nothing but the engine library.
class IScriptRuntime : public IScriptInternal {
public:
    static constexpr GUID IID = MakeGuid("{4084B0BC-17BE-4BE1-8884-39C42F423F83}");
    // 1. A new context with globals of its own.
    virtual HRESULT CreateContext(IScriptContext** out) noexcept = 0;
    // 2. Collects the garbage of every context; host objects whose wrappers go are released.
    virtual void CollectGarbage() noexcept = 0;
    // 3. The number of contexts alive.
    virtual int32_t GetContextCount() noexcept = 0;
    // 4, 5. The time limit of each evaluation and call of contexts made from now on, in ms
    // (0: none). A context past it interrupts itself.
    virtual void SetDefaultTimeLimit(int32_t ms) noexcept = 0;
    virtual int32_t GetDefaultTimeLimit() noexcept = 0;
    // 6. Interrupts whatever runs in any context of this runtime; any thread.
    virtual void InterruptAll() noexcept = 0;
    // 7. Whether a script runs in one of the contexts now; any thread.
    virtual int32_t IsRunning() noexcept = 0;
    // 8. The engine's version text, as "QJSEngine 6.4.2".
    virtual const char* GetVersion() noexcept = 0;
    // 9. The host type manager; this engine has none (E_NOTIMPL, nil).
    virtual HRESULT GetHostTypeManager(IHostTypeManager** out) noexcept = 0;
    // 10. The remote debugger; this engine has none (E_NOTIMPL, nil).
    virtual HRESULT GetRemoteDebugger(IRemoteDebugger** out) noexcept = 0;
    // 11. Keeps the listener told of debugger state changes; without a debugger it is never
    // called, only held (nil lets it go).
    virtual void SetDebuggerStateListener(IDebuggerStateListener* listener) noexcept = 0;
    // 12. The number of evaluations and calls run so far.
    virtual int32_t GetRunCount() noexcept = 0;
    // 13. The number of host objects the contexts' wrappers hold.
    virtual int32_t GetHostObjectCount() noexcept = 0;
    // 14. The last error of the runtime's own operations (a context that could not be made).
    virtual HRESULT GetLastError(IScriptError** out) noexcept = 0;
    // 15. The script name of what runs now, empty when nothing does; copied into buffer.
    virtual int32_t GetRunningScriptName(char* buffer, int32_t bufferSize) noexcept = 0;

protected:
    ~IScriptRuntime() = default;
};

class IDebuggerStateListener : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6269DD3A-EB7C-4408-89B1-C6E50218A640}");
    virtual void DebuggerStateChanged(int32_t state) noexcept = 0;

protected:
    ~IDebuggerStateListener() = default;
};

// Library-side interfaces whose operations this engine does not offer: identity only.
KIV_INTERFACE(IRemoteDebugger, IUnknown, "{E4965353-B217-40C3-86E4-660D6BCE7BC0}");  // 8
KIV_INTERFACE_NO_IID(IHostTypeManager, IUnknown);                                    // 41

// One script context: its globals, the scripts evaluated in it, the functions they define.
class IScriptContext : public IScriptInternal {
public:
    // 1. Runs a script. S_OK, or E_FAIL with the last error set.
    virtual HRESULT EvaluateScript(TEvaluateScriptParams& params) noexcept = 0;
    // 2. Calls a global function. S_OK, or E_FAIL with the last error set.
    virtual HRESULT CallFunction(TCallFunctionParams& params) noexcept = 0;
    // 3. Shows a host object (answering IPropertyResolver) to scripts under a global name; nil
    // removes the name. The wrapper holds one reference until the engine collects it.
    virtual HRESULT SetGlobalObject(const char* name, IUnknown* object) noexcept = 0;
    // 4. Stops what runs now, from any thread; it ends with "Выполнение сценария прервано".
    virtual void Interrupt() noexcept = 0;
    // 5. The error of the last evaluation or call that failed; nil when none did.
    virtual HRESULT GetLastError(IScriptError** out) noexcept = 0;
    // 6. The time limit of each evaluation and call, in ms; 0: none.
    virtual void SetTimeLimit(int32_t ms) noexcept = 0;
    // 7. A new empty script array of this context.
    virtual HRESULT NewArray(IScriptArray** out) noexcept = 0;
    // 8. Collects this context's garbage.
    virtual void CollectGarbage() noexcept = 0;

protected:
    ~IScriptContext() = default;
};

// The arguments of a script's call to a host method, and the call's result.
class IArguments : public IScriptInternal {
public:
    virtual HRESULT GetContext(IScriptContext** out) noexcept = 0;  // 1
    virtual int32_t GetCount() noexcept = 0;                        // 2
    // 3. The TJavaScriptVarKind of an argument; jvkEmpty past the end and for undefined, jvkObject
    // with a nil object for null.
    virtual int32_t GetType(int32_t index) noexcept = 0;
    virtual int32_t GetInteger(int32_t index) noexcept = 0;                // 4
    virtual double GetDouble(int32_t index) noexcept = 0;                  // 5
    virtual void GetString(int32_t index, std::string& out) noexcept = 0;  // 6
    virtual int32_t GetBoolean(int32_t index) noexcept = 0;                // 7
    virtual double GetDateTime(int32_t index) noexcept = 0;                // 8
    // 9. A host object or the engine's IScriptObject / IScriptFunction; nil for other values.
    virtual HRESULT GetObject(int32_t index, IUnknown** out) noexcept = 0;
    // 10. The bytes of an ArrayBuffer or typed array argument; empty for other values.
    virtual void GetTaggedObject(int32_t index, std::vector<uint8_t>& out) noexcept = 0;
    virtual HRESULT GetArray(int32_t index, IScriptArray** out) noexcept = 0;  // 11
    virtual void GetVar(int32_t index, TJavaScriptVar& out) noexcept = 0;      // 12
    // 13. The host object the method was called on.
    virtual HRESULT GetThis(IUnknown** out) noexcept = 0;
    virtual void SetResultEmpty() noexcept = 0;                           // 14
    virtual void SetResultInteger(int32_t value) noexcept = 0;            // 15
    virtual void SetResultDouble(double value) noexcept = 0;              // 16
    virtual void SetResultString(const char* value) noexcept = 0;         // 17
    virtual void SetResultBoolean(int32_t value) noexcept = 0;            // 18
    virtual void SetResultDateTime(double value) noexcept = 0;            // 19
    virtual void SetResultObject(IUnknown* value) noexcept = 0;           // 20
    virtual void SetResultArray(IScriptArray* value) noexcept = 0;        // 21
    virtual void SetResultVar(const TJavaScriptVar& value) noexcept = 0;  // 22
    virtual HRESULT NewArray(IScriptArray** out) noexcept = 0;            // 23
    // 24, 25. The call ends with a script error of this message (and details) once the host
    // method returns.
    virtual void RaiseError(const char* message) noexcept = 0;
    virtual void RaiseErrorWithDetails(const char* message, const char* details) noexcept = 0;

protected:
    ~IArguments() = default;
};

// A script object of the engine's (not a host object).
class IScriptObject : public IScriptInternal {
public:
    virtual int32_t HasProperty(const char* name) noexcept = 0;                            // 1
    virtual void GetProperty(const char* name, TJavaScriptVar& out) noexcept = 0;          // 2
    virtual void SetProperty(const char* name, const TJavaScriptVar& value) noexcept = 0;  // 3
    // 4. The own enumerable property names, "\n"-separated.
    virtual void GetPropertyNames(std::string& out) noexcept = 0;

protected:
    ~IScriptObject() = default;
};

// A script function.
class IScriptFunction : public IScriptInternal {
public:
    // 1. S_OK, or E_FAIL with the context's last error set.
    virtual HRESULT Call(int32_t argc, const TJavaScriptVar* argv, TJavaScriptVar* result) noexcept = 0;

protected:
    ~IScriptFunction() = default;
};

// The interfaces of the engine's own script values carry no identity of their own; the engine
// answers these for them, so that the host tells an object_value of its from a host object.
inline constexpr GUID kScriptObjectIdentity = MakeGuid("{3F1E2B7C-5A64-4C1D-8E92-7B0D4A6C1F35}");
inline constexpr GUID kScriptFunctionIdentity = MakeGuid("{9C47D0A2-1E3B-4F58-A6D7-2C8E5B91F064}");

template <class I>
ComPtr<I> ScriptValueAs(IUnknown* object, const GUID& identity) noexcept {
    ComPtr<I> r;
    if (object) object->QueryInterface(identity, reinterpret_cast<void**>(r.Put()));
    return r;
}
inline ComPtr<IScriptObject> AsScriptObject(IUnknown* object) noexcept {
    return ScriptValueAs<IScriptObject>(object, kScriptObjectIdentity);
}
inline ComPtr<IScriptFunction> AsScriptFunction(IUnknown* object) noexcept {
    return ScriptValueAs<IScriptFunction>(object, kScriptFunctionIdentity);
}

// An error of a script. Texts are zero-terminated UTF-16, alive as long as the error.
class IScriptError : public IUnknown {
public:
    virtual int32_t GetKind() noexcept = 0;                // 1: TScriptErrorKind
    virtual const char16_t* GetFileName() noexcept = 0;    // 2
    virtual int32_t GetLine() noexcept = 0;                // 3: from 1; 0 when unknown
    virtual const char16_t* GetSourceLine() noexcept = 0;  // 4: the text of that line
    virtual const char16_t* GetToken() noexcept = 0;       // 5: the error's name, as "SyntaxError"
    virtual int32_t GetColumn() noexcept = 0;              // 6: from 1; 0 when unknown
    virtual const char16_t* GetMessage() noexcept = 0;     // 7
    virtual const char16_t* GetExtraText() noexcept = 0;   // 8: a thrown object's extraText
    virtual const char16_t* GetDetails() noexcept = 0;     // 9: the script stack
    virtual int32_t GetCode() noexcept = 0;                // 10: a thrown object's code, else 0

protected:
    ~IScriptError() = default;
};
enum TScriptErrorKind : int32_t { sekSyntax = 1, sekRuntime = 2, sekInterrupted = 3, sekHost = 4 };

// The names of a host object scripts may enumerate.
class IPropertyEnum : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B47322AA-2894-4F1E-9F25-C3A56E2DE7F7}");
    virtual int32_t GetPropCount() noexcept = 0;
    virtual const char16_t* GetPropName(int32_t index) noexcept = 0;

protected:
    ~IPropertyEnum() = default;
};

// How the engine reads and writes the names of a host object. Names are zero-terminated UTF-16.
class IPropertyResolver : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B21A7C87-FDB9-4523-BC6B-C5780968C141}");
    virtual void ResolveProp(const char16_t* name, TResovleInfo& info) noexcept = 0;
    virtual void GetPropValue(int32_t index, TJavaScriptVar& value) noexcept = 0;
    virtual void SetPropValue(int32_t index, const TJavaScriptVar& value) noexcept = 0;

protected:
    ~IPropertyResolver() = default;
};

class TJsGcObject;
class IJsGcObject : public IUnknown {
public:
    virtual TJsGcObject* GetToJsObject() noexcept = 0;

protected:
    ~IJsGcObject() = default;
};

// The host's services to the engine library.
class IHostUtils : public IUnknown {
public:
    // The decimal notation of FloatToDecimalString.
    virtual void FloatToString(double value, std::string& text) noexcept = 0;
    virtual int32_t GetLength(const std::string& text) noexcept = 0;  // bytes
    virtual const char* ToPChar(const std::string& text) noexcept = 0;
    virtual void Clear(std::string& text) noexcept = 0;

protected:
    ~IHostUtils() = default;
};

class IHostObject : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B9F4913F-0877-470E-9CF0-7467A39C5106}");
    // The held object; the holder gives up its ownership and holds nil from then on.
    virtual TJsGcObject* GetHostObject() noexcept = 0;

protected:
    ~IHostObject() = default;
};

// A host method that scripts call by its published name.
struct TPublishedMethod {
    const char* name;  // "__Name": scripts call it as "name"
    void (*invoke)(TJsGcObject& self, IArguments& args);
};

// Base of host objects that scripts see. It frees itself on its last release. Its published
// methods are answered by the resolver before the names ResolveOwnProp knows; a method that throws
// ends the script's call with the exception's message as a script error.
class TJsGcObject : public TImplements<TInterfacedObject, IJsGcObject, IPropertyResolver> {
public:
    TJsGcObject();

    TJsGcObject* GetToJsObject() noexcept override { return this; }
    void ResolveProp(const char16_t* name, TResovleInfo& info) noexcept override;
    void GetPropValue(int32_t index, TJavaScriptVar& value) noexcept override;
    void SetPropValue(int32_t index, const TJavaScriptVar& value) noexcept override;

    // "__Name" -> "name"; empty for a name that is not of that form.
    static std::string ScriptNameOfMethod(std::string_view published);

protected:
    ~TJsGcObject() override;
    // The class's published methods; the base has none.
    virtual const std::vector<TPublishedMethod>& PublishedMethods() const;
    // The other names; the base versions know none and keep values as they are.
    virtual void ResolveOwnProp(const std::string& name, TResovleInfo& info);
    virtual void GetOwnPropValue(int32_t index, TJavaScriptVar& value);
    virtual void SetOwnPropValue(int32_t index, const TJavaScriptVar& value);

private:
    static void InvokePublished(IPropertyResolver* self, int32_t index, IArguments* args) noexcept;
};

// Holds one host object until the engine takes it.
class TProxyHostObject final : public TImplements<TInterfacedObject, IHostObject> {
public:
    explicit TProxyHostObject(TJsGcObject* object);  // takes one reference
    TJsGcObject* GetHostObject() noexcept override;

protected:
    ~TProxyHostObject() override;

private:
    TJsGcObject* FObject;
};

class THostUtils final : public TImplements<TInterfacedObject, IHostUtils> {
public:
    void FloatToString(double value, std::string& text) noexcept override;
    int32_t GetLength(const std::string& text) noexcept override;
    const char* ToPChar(const std::string& text) noexcept override;
    void Clear(std::string& text) noexcept override;
};

// Marks script constants; no fields.
class JSCONST {};

// The library's exports.
using TVelmoraInitializeProc = int32_t (*)(IMemoryManager* memoryManager, const char* logFileNameTemplate,
                                           int32_t logTail, IHostUtils* hostUtils) noexcept;
using TCreateJSRuntimeProc = void (*)(IScriptRuntime** runtime) noexcept;
using TSetDebugTrapObjectProc = void (*)(IUnknown* object) noexcept;

// The library's entry points, nil until it is loaded.
extern TCreateJSRuntimeProc CreateJSRuntimeFunc;
extern TTryGetClassNameProc VelmoraTryGetClassNameFunc;
extern TSetDebugTrapObjectProc SetDebugTrapObjectFunc;

// A new script runtime, which the caller owns; the library is loaded and started on first use.
// Raises Exception when the library is not in the program's folder ("Необходимая библиотека %s
// не найдена.") or lacks an entry point ("Неверная версия библиотеки %s."); in both cases the
// library is left unloaded, so that the next call tries again. GUI thread only.
ComPtr<IScriptRuntime> CreateJavaScriptRuntime();

// The folder libvelmora.so is loaded from, a full path; empty (the default) means the program's
// own folder. Only while the library is not loaded.
void SetScriptLibraryFolder(std::string folder);

// What the engine tells of an error, as the exceptions take it.
TScriptErrorInfo ScriptErrorInfo(IScriptError* error);
// ScriptException.CreateFromError over the engine's error.
ScriptException ScriptExceptionFromError(IScriptError* error);
// "velmora::" and the class name the library gives for one of its objects; empty when it gives
// none or is not loaded.
std::string ScriptLibraryClassName(IUnknown* object);

}  // namespace kiv
