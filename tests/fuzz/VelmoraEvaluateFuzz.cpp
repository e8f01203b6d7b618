// Arbitrary script text evaluated by the engine under a time limit: it ends in a result or a
// script error, never in a crash or a hang.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "velmora/Context.h"
#include "velmora/Runtime.h"

namespace {

kiv::IScriptContext* Context() {
    static kiv::IScriptContext* context = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        auto* runtime = new velmora::TScriptRuntime;
        runtime->AddRef();
        runtime->SetDefaultTimeLimit(200);
        kiv::IScriptContext* c = nullptr;
        if (runtime->CreateContext(&c) != kiv::S_OK) std::abort();
        return c;
    }();
    return context;
}

}  // namespace

// The engine keeps its script heap in pages of its own, which the leak checker does not scan: what
// the engine allocates and refers to from there only would be reported as leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Qml.so\nleak:libQt6Core.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As compact text, so that any bytes are a text the engine reads.
    const std::string source = "\x07\x0B" + std::string(reinterpret_cast<const char*>(data), size);
    kiv::TJavaScriptVar result;
    kiv::TEvaluateScriptParams params;
    params.script_source = source.c_str();
    params.script_name = "fuzz.js";
    params.result = &result;
    if (Context()->EvaluateScript(params) != kiv::S_OK) {
        kiv::ComPtr<kiv::IScriptError> error;
        if (Context()->GetLastError(error.Put()) != kiv::S_OK || !error) std::abort();  // a failure must say why
    }
    return 0;
}
