#include "rtl/tools/debug/DebugSys.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

using TGetTraceInfo = void (*)(const void* addr, TLocationInformation* info);

// Loaded once, by full path from the program's folder; a missing library or export costs one
// ERROR line and is not tried again. A program folder that is not known loads nothing: a bare
// name would let the loader's search decide which library runs.
TGetTraceInfo TraceInfo() {
    static std::once_flag once;
    static TGetTraceInfo proc = nullptr;
    std::call_once(once, [] {
        const std::string folder = GetModulePath();
        const bool fullPath = folder.starts_with('/');
        void* lib = fullPath ? dlopen((folder + "libtessik.so").c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!lib) {
            PutFmt(TLogLevel::ERROR, "GetLocationInfo::LoadLibrary=%d", fullPath ? errno : ENOENT);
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

std::atomic<TActiveFormCaptionWriter> gCaptionWriter{nullptr};
bool gTrackerStarted = false;  // GUI thread only

}  // namespace

bool GetLocationInfo(const void* addr, TLocationInformation& info) {
    TGetTraceInfo proc = TraceInfo();
    if (!proc) return false;
    info = TLocationInformation{};
    proc(addr, &info);
    return true;
}

void SetActiveFormCaptionWriter(TActiveFormCaptionWriter writer) { gCaptionWriter.store(writer); }

void InitMemoryTracker() {
    QCoreApplication* application = QCoreApplication::instance();
    if (gTrackerStarted || !application) return;
    gTrackerStarted = true;
    // Runs for the rest of the process, on the application's thread.
    auto* timer = new QTimer(application);
    timer->setObjectName(QStringLiteral("MemoryTracker"));
    QObject::connect(timer, &QTimer::timeout, [] {
        try {
            if (TActiveFormCaptionWriter writer = gCaptionWriter.load()) writer(GetMemoryUsageString(' '));
        } catch (...) {
            // Nothing may leave a timer's slot; the caption shows the next report.
        }
    });
    timer->start(1000);
}

}  // namespace kiv
