/*
 * Serves script libraries with their name and root object, looks up integer constants and fetches
 * the running script's call stack. Writing to the request log goes from the kernel to the session
 * to its log, with the stack appended to the text.
 */
#include "rtl/core/servertask/ScriptLibrary.h"

#include <string_view>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

TScriptLibrary::TScriptLibrary(IKivoraKernel* AKernel) : _kernel(AKernel) {}

TScriptLibrary::~TScriptLibrary() = default;

void TScriptLibrary::GetName(std::string& Name) {
    std::string_view full = metaObject()->className();
    // The last separator counts, so "kiv::TScriptLibrary" gives "TScriptLibrary"; a name without
    // one is kept whole.
    const size_t colon = full.rfind("::");
    Name = std::string(colon == std::string_view::npos ? full : full.substr(colon + 2));
}

ComPtr<IUnknown> TScriptLibrary::GetRootObject() noexcept {
    // The object has several interface bases, so the cast picks one to reach IUnknown
    // unambiguously.
    return ComPtr<IUnknown>(static_cast<IReflectionProvider*>(this));
}

void TScriptLibrary::writeCallstackToRql(IArguments* arguments, const std::string& text) {
    if (!arguments || !_kernel) return;
    ComPtr<IKivoraSession> session = _kernel->GetKivoraSession();
    if (!session) return;
    ComPtr<IRequestLog> log;
    session->GetRequestLog(log.Put());
    if (!log) return;
    std::string label;
    StringWToStringA(text + ScriptCallStack(arguments), label);
    log->AddTraceLabel(label.c_str());
}

bool ResolveIntegerConst(const TIntegerConst* table, int32_t high, const char16_t* name, TResovleInfo& info) {
    if (!name) return false;
    const std::u16string_view wanted(name);
    // The bound is the last index, not a count, so -1 skips the loop.
    for (int32_t i = 0; i <= high; ++i) {
        if (table[i].name && wanted == table[i].name) {
            info.kind = rkConstInt;
            info.const_int = table[i].value;
            return true;
        }
    }
    return false;
}

// The engine's own Error object, made in the calling context, knows the frames of the script
// that is running.
std::string ScriptCallStack(IArguments* arguments) {
    if (!arguments) return {};
    ComPtr<IScriptContext> context;
    if (arguments->GetContext(context.Put()) != S_OK || !context) return {};
    TJavaScriptVar result;
    TEvaluateScriptParams params;
    params.script_source = "String(new Error().stack)";
    params.script_name = "callstack";
    params.result = &result;
    // A failed evaluation or a result that is not a string counts as no stack.
    if (context->EvaluateScript(params) != S_OK || result.var_type != jvkString) return {};
    return result.string_value;
}

}  // namespace kiv
