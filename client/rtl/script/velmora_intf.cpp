/*
 * Loads the script engine library on first demand, hands out its runtimes, and carries errors and
 * host objects between engine and host. CreateJavaScriptRuntime starts the library through
 * LoadAndStart, which fills the global entry points that later calls go through. For a host object
 * the engine first asks ResolveProp about a name, then comes back with the answered index to read,
 * write or invoke. Exceptions thrown behind these resolver entry points are caught there, since
 * the methods are noexcept and an escaping exception would end the process.
 */
#include "rtl/script/velmora_intf.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/text/CodePages.h"
#include "rtl/script/ScriptOutput.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// Doubles as the mark that the library is loaded: CreateJavaScriptRuntime and
// SetScriptLibraryFolder both test it.
TCreateJSRuntimeProc CreateJSRuntimeFunc = nullptr;
TTryGetClassNameProc VelmoraTryGetClassNameFunc = nullptr;
TSetDebugTrapObjectProc SetDebugTrapObjectFunc = nullptr;

namespace {

constexpr const char* kLibraryName = "libvelmora.so";
std::string gFolder;

// A folder "/opt/app" gives "/opt/app/libvelmora.so", with or without a trailing slash. If the
// folder is empty, the bare library name comes back, which LoadAndStart does not pass to dlopen.
std::string LibraryPath() {
    std::string folder = gFolder.empty() ? GetModulePath() : gFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + kLibraryName;
}

// The format must hold exactly one %s and no other conversion. Text beyond 255 bytes is cut off.
std::string WithLibraryName(const char* format) {
    char text[256];
    std::snprintf(text, sizeof text, format, kLibraryName);
    return text;
}

void LoadAndStart() {
    const std::string path = LibraryPath();
    // Only by full path: a bare name would let the loader's search path decide which library runs.
    void* module = path.front() == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    // A path that is not absolute ends here too, without a dlopen call, so dlerror may have
    // nothing to tell; the path then serves as the inner exception's text.
    if (!module) {
        const char* reason = dlerror();
        throw Exception(WithLibraryName("Необходимая библиотека %s не найдена."),
                        std::make_exception_ptr(Exception(reason ? reason : path)));
    }
    // Both symbols are looked up before any global is set, so a library lacking one can be closed
    // again with no pointer left into it.
    auto initialize = reinterpret_cast<TVelmoraInitializeProc>(dlsym(module, "Initialize_5_2_15"));
    auto create = reinterpret_cast<TCreateJSRuntimeProc>(dlsym(module, "CreateJSRuntime"));
    if (!initialize || !create) {
        dlclose(module);
        throw Exception(WithLibraryName("Неверная версия библиотеки %s."));
    }
    CreateJSRuntimeFunc = create;
    // The engine's console writes through Qt's message handler: its lines are the scripts' output.
    InstallScriptOutput();
    // The library's files take UTF-8 names: the template goes over as it is, so that a folder
    // name outside the ANSI code page is not lost. The library is never freed from here on: it
    // holds host objects, and they hold code of its.
    const std::string logTemplate = GetLogFileNameTemplate();
    auto* hostUtils = new THostUtils;
    hostUtils->AddRef();  // kept for the life of the process, as the library keeps it
    initialize(CreateMemoryManager("js"), logTemplate.c_str(), GetLogTail(), hostUtils);
    // These two exports are optional: a missing one leaves its pointer nil and does not fail the
    // load, so callers must test the pointer first.
    VelmoraTryGetClassNameFunc = reinterpret_cast<TTryGetClassNameProc>(dlsym(module, "TryGetClassName"));
    SetDebugTrapObjectFunc = reinterpret_cast<TSetDebugTrapObjectProc>(dlsym(module, "SetDebugTrapObject"));
}

// A nil text becomes an empty string, so the engine may leave out any text of an error.
std::string Utf8Of(const char16_t* text) { return text ? platform::Utf16ToUtf8(text) : std::string(); }

}  // namespace

ComPtr<IScriptRuntime> CreateJavaScriptRuntime() {
    if (!CreateJSRuntimeFunc) LoadAndStart();
    // The entry point returns no result code; starting from nil means a call that stores nothing
    // yields an empty pointer, not a stray one.
    IScriptRuntime* runtime = nullptr;
    CreateJSRuntimeFunc(&runtime);
    return ComPtr<IScriptRuntime>::Attach(runtime);
}

// The folder is read when the library is loaded, so a later change would have no effect.
void SetScriptLibraryFolder(std::string folder) {
    KIV_ASSERT(!CreateJSRuntimeFunc);
    gFolder = std::move(folder);
}

// The texts are converted into strings of the record's own, so it stays valid after the error is
// released.
TScriptErrorInfo ScriptErrorInfo(IScriptError* error) {
    KIV_ASSERT(error);
    TScriptErrorInfo info;
    info.fileName = Utf8Of(error->GetFileName());
    info.line = error->GetLine();
    info.sourceLine = Utf8Of(error->GetSourceLine());
    info.token = Utf8Of(error->GetToken());
    info.message = Utf8Of(error->GetMessage());
    info.extraText = Utf8Of(error->GetExtraText());
    info.detailing = Utf8Of(error->GetDetails());
    return info;
}

ScriptException ScriptExceptionFromError(IScriptError* error) {
    return ScriptException::CreateFromError(ScriptErrorInfo(error));
}

// Never triggers loading. The buffer starts zeroed and its size goes along with it, bounding the
// name to 255 bytes and a terminator.
std::string ScriptLibraryClassName(IUnknown* object) {
    if (!VelmoraTryGetClassNameFunc || !object) return {};
    char buffer[256] = {};
    if (!VelmoraTryGetClassNameFunc(object, buffer, sizeof buffer)) return {};
    return std::string("velmora::") + buffer;
}

// ---------------------------------------------------------------------------------------------

TJsGcObject::TJsGcObject() = default;
TJsGcObject::~TJsGcObject() = default;

// "__GetName" gives "getName": just the first letter is lowered, and only if it is ASCII A to Z. A
// bare "__" is too short and gives an empty name.
std::string TJsGcObject::ScriptNameOfMethod(std::string_view published) {
    if (published.size() < 3 || published.substr(0, 2) != "__") return {};
    std::string name(published.substr(2));
    if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

// Overrides must also return a list that outlives the call, as callers keep the reference while
// they use it.
const std::vector<TPublishedMethod>& TJsGcObject::PublishedMethods() const {
    static const std::vector<TPublishedMethod> none;
    return none;
}

void TJsGcObject::ResolveProp(const char16_t* name, TResovleInfo& info) noexcept {
    try {
        info = {};
        const std::string text = Utf8Of(name);
        const auto& methods = PublishedMethods();
        for (size_t i = 0; i < methods.size(); ++i) {
            if (ScriptNameOfMethod(methods[i].name) != text) continue;
            info.kind = rkMethod;
            info.access = raRead;
            // The position in the list is the index InvokePublished later receives, so an object's
            // list must keep its order between resolving and calling. With two equal script names
            // the first wins.
            info.prop_index = static_cast<int32_t>(i);
            info.address = reinterpret_cast<void*>(&TJsGcObject::InvokePublished);
            return;
        }
        ResolveOwnProp(text, info);
    } catch (...) {
        PutException();
        // Drops whatever a throwing ResolveOwnProp had filled in, so the engine sees rkNone, an
        // unknown name.
        info = {};
    }
}

void TJsGcObject::GetPropValue(int32_t index, TJavaScriptVar& value) noexcept {
    try {
        GetOwnPropValue(index, value);
    } catch (...) {
        PutException();
    }
}

void TJsGcObject::SetPropValue(int32_t index, const TJavaScriptVar& value) noexcept {
    try {
        SetOwnPropValue(index, value);
    } catch (...) {
        PutException();
    }
}

void TJsGcObject::ResolveOwnProp(const std::string&, TResovleInfo&) {}
void TJsGcObject::GetOwnPropValue(int32_t, TJavaScriptVar&) {}
void TJsGcObject::SetOwnPropValue(int32_t, const TJavaScriptVar&) {}

// Reached through the address ResolveProp answers, so self is a TJsGcObject and the downcast
// holds. A caught exception becomes the script's error through args; without args it is dropped.
void TJsGcObject::InvokePublished(IPropertyResolver* self, int32_t index, IArguments* args) noexcept {
    auto* object = static_cast<TJsGcObject*>(self);
    try {
        const auto& methods = object->PublishedMethods();
        KIV_ASSERT(args && index >= 0 && static_cast<size_t>(index) < methods.size());
        methods[static_cast<size_t>(index)].invoke(*object, *args);
    } catch (const std::exception& e) {
        if (args) args->RaiseError(e.what());
    } catch (...) {
        if (args) args->RaiseError("unknown exception");
    }
}

// ---------------------------------------------------------------------------------------------

TProxyHostObject::TProxyHostObject(TJsGcObject* object) : FObject(object) {
    if (FObject) FObject->AddRef();
}

TProxyHostObject::~TProxyHostObject() {
    if (FObject) FObject->Release();
}

// The reference taken in the constructor passes to the caller, who must release it. A second call
// gives nil, and the destructor then has nothing to release.
TJsGcObject* TProxyHostObject::GetHostObject() noexcept { return std::exchange(FObject, nullptr); }

// ---------------------------------------------------------------------------------------------

void THostUtils::FloatToString(double value, std::string& text) noexcept {
    try {
        text = FloatToDecimalString(value);
    } catch (...) {
        // A failed conversion leaves an empty text, not the caller's earlier one.
        text.clear();
    }
}

int32_t THostUtils::GetLength(const std::string& text) noexcept { return static_cast<int32_t>(text.size()); }

// The pointer lasts only until the string is changed or destroyed.
const char* THostUtils::ToPChar(const std::string& text) noexcept { return text.c_str(); }

void THostUtils::Clear(std::string& text) noexcept { text.clear(); }

}  // namespace kiv
