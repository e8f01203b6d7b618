#include "rtl/tools/DebugSys.h"

#include "rtl/tools/SysLog.h"

#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace kiv {

namespace {

using TGetTraceInfo = void (*)(const void* addr, TLocationInformation* info);

// Loaded once, by full path from the program's folder; a missing library or export costs one
// ERROR line and is not tried again.
TGetTraceInfo TraceInfo() {
    static std::once_flag once;
    static TGetTraceInfo proc = nullptr;
    std::call_once(once, [] {
        const std::string path = GetModulePath() + "libtessik.so";
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            PutFmt(TLogLevel::ERROR, "GetLocationInfo::LoadLibrary=%d", errno);
            return;
        }
        proc = reinterpret_cast<TGetTraceInfo>(dlsym(lib, "GetTraceInfo"));
        if (!proc) {
            PutFmt(TLogLevel::ERROR, "GetLocationInfo::GetProcAddress=%d", errno);
            dlclose(lib);
        }
    });
    return proc;
}

}  // namespace

bool GetLocationInfo(const void* addr, TLocationInformation& info) {
    TGetTraceInfo proc = TraceInfo();
    if (!proc) return false;
    info = TLocationInformation{};
    proc(addr, &info);
    return true;
}

}  // namespace kiv
