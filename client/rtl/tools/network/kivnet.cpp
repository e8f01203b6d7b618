#include "rtl/tools/network/kivnet.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/debug/Profiler.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

TGetParamValue GetParamValue = nullptr;
TActiveScriptCount getActiveScriptCount = nullptr;
TTryGetClassNameProc TryGetClassNameFunc = nullptr;

namespace {

void* gModule = nullptr;
std::string gFolder;

// Every host object ever handed to a loaded library; the library may call one as long as it
// runs, so none is ever freed.
std::vector<THostInfo*>* gHostInfos = new std::vector<THostInfo*>;

std::string LibraryPath() {
    std::string folder = gFolder.empty() ? GetModulePath() : gFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "libkivnet.so";
}

// The library stays mapped (it is loaded with RTLD_NODELETE): once started it may have threads,
// callbacks and memory of the host's that point into it.
void Unload() {
    dlclose(gModule);
    gModule = nullptr;
    TryGetClassNameFunc = nullptr;
}

template <class Proc>
Proc Export(const char* name) {
    return reinterpret_cast<Proc>(dlsym(gModule, name));
}

// The loader leaves errno unspecified: a file that cannot be opened tells why, and one that opens
// but does not load is no loadable module.
int LoadErrorCode(const std::string& path) {
    if (errno != 0) return errno;
    if (!platform::OpenFile(path.c_str(), O_RDONLY, 0, platform::Links::Follow)) return errno;
    return ENOEXEC;
}

void LoadAndStart() {
    const std::string path = LibraryPath();
    // Only by full path: a bare or relative name would let the loader's search or the current
    // folder decide which library runs.
    const bool fullPath = path.front() == '/';
    errno = 0;
    void* module = fullPath ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
    if (!module) {
        const int code = fullPath ? LoadErrorCode(path) : ENOENT;
        const char* reason = fullPath ? dlerror() : nullptr;
        char text[128];
        std::snprintf(text, sizeof text, "%s, %d", "Ошибка при загрузке kivnet.dll", code);
        throw KivoraNetException(text, std::make_exception_ptr(Exception(reason ? reason : path)));
    }
    gModule = module;
    // Whatever stops the start leaves the library unloaded, so that the next call starts afresh.
    try {
        auto initialize = Export<TInitializeProc>("Initialize_5_2_156");
        if (!initialize) throw KivoraNetException("Неверная версия kivnet.dll");
        // The library's files take UTF-8 names: the template goes over as it is, so that a folder
        // name outside the ANSI code page is not lost.
        const std::string logTemplate = GetLogFileNameTemplate();
        auto* hostInfo = new THostInfo;
        gHostInfos->push_back(hostInfo);
        const int logTail = GetLogTail();
        IMemoryManager* memoryManager = CreateMemoryManager("net");
        initialize(memoryManager, logTemplate.c_str(), logTail, hostInfo);
    } catch (...) {
        Unload();
        throw;
    }
    TryGetClassNameFunc = Export<TTryGetClassNameProc>("TryGetClassName");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HRESULT THostInfo::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The kernel that tells batch mode and whose "metabase" module names the nodes is not part of the
// runtime library; until a kernel is there, the library is told to go on reconnecting and gets
// no node names.
int32_t THostInfo::NeedLogout() noexcept { return 0; }

uint32_t THostInfo::GetNodeName(double, char*, uint32_t) noexcept { return 0; }

void THostInfo::ProfilerEnter(const char* name) noexcept {
    try {
        KivnetEnter(name);
    } catch (...) {
        // A thread the profiler refuses goes unmeasured; nothing may reach the library.
    }
}

void THostInfo::ProfilerLeave() noexcept {
    try {
        KivnetLeave();
    } catch (...) {
    }
}

void THostInfo::SetCurrentThreadName(const char* name) noexcept {
    try {
        kiv::SetCurrentThreadName(AnsiCharsToString(name));
    } catch (...) {
    }
}

uint32_t THostInfo::GetParamValue(const char* name, char* buffer, uint32_t bufferSize) noexcept {
    try {
        return kiv::GetParamValue ? kiv::GetParamValue(name, buffer, bufferSize) : 0;
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------

HRESULT THostByteDynArrayManager::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint8_t* THostByteDynArrayManager::GetBytes(std::vector<uint8_t>& bytes) noexcept {
    return bytes.empty() ? nullptr : bytes.data();
}

void THostByteDynArrayManager::Assign(std::vector<uint8_t>& dst, const void* data, int32_t size) noexcept {
    try {
        const auto* first = static_cast<const uint8_t*>(data);
        if (first && size > 0)
            dst.assign(first, first + size);
        else
            dst.clear();
    } catch (...) {
        dst.clear();
    }
}

void THostByteDynArrayManager::Copy(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src) noexcept {
    if (&dst == &src) return;
    Assign(dst, src.data(), static_cast<int32_t>(src.size()));
}

void THostByteDynArrayManager::Clear(std::vector<uint8_t>& bytes) noexcept { std::vector<uint8_t>().swap(bytes); }

uint8_t* THostByteDynArrayManager::SetLength(std::vector<uint8_t>& bytes, int32_t length) noexcept {
    try {
        if (length <= 0) {
            Clear(bytes);
            return nullptr;
        }
        bytes.resize(static_cast<size_t>(length), 0);
        return bytes.data();
    } catch (...) {
        Clear(bytes);
        return nullptr;
    }
}

int32_t THostByteDynArrayManager::GetLength(const std::vector<uint8_t>& bytes) noexcept {
    return static_cast<int32_t>(bytes.size());
}

// ---------------------------------------------------------------------------------------------

ComPtr<IKivoraSession> CreateKivoraSession(TSessionParams& params) {
    if (!gModule) LoadAndStart();
    auto create = Export<TCreateKivoraSessionProc>("CreateKivoraSession");
    if (!create) {
        Unload();
        throw KivoraNetException("Неверная версия kivnet.dll");
    }
    IKivoraSession* session = nullptr;
    create(&session, &params);
    if (!session) {
        Unload();
        throw KivoraNetException("Ошибка инициализации kivnet.dll");
    }
    return ComPtr<IKivoraSession>::Attach(session);
}

void SetNetLibraryFolder(std::string folder) {
    KIV_ASSERT(!gModule);
    gFolder = std::move(folder);
}

// ---------------------------------------------------------------------------------------------

TVersionInfo Version(int32_t major, int32_t minor, int32_t release, int32_t build) {
    return {major, minor, release, build};
}

namespace {

// a - b, held to the range of the result so that parts far apart keep the sign of the difference.
int32_t Difference(int32_t a, int32_t b) {
    const int64_t d = int64_t{a} - int64_t{b};
    return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t CompareVersions(const TVersionInfo& a, const TVersionInfo& b) {
    if (a.major != b.major) return Difference(a.major, b.major);
    if (a.minor != b.minor) return Difference(a.minor, b.minor);
    return Difference(a.release, b.release);
}

uint32_t VersionToNumber(int32_t major, int32_t minor, int32_t release) {
    return static_cast<uint32_t>(major) << 24 | static_cast<uint32_t>(minor) << 16 | static_cast<uint32_t>(release);
}

uint32_t VersionInfoToNumber(const TVersionInfo& info) { return VersionToNumber(info.major, info.minor, info.release); }

std::string VersionInfoToString(const TVersionInfo& info) {
    return std::to_string(info.major) + "." + std::to_string(info.minor) + "." + std::to_string(info.release);
}

std::string VersionNumberToString(uint32_t n) {
    return std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 0xFF) + "." + std::to_string(n & 0xFFFF);
}

std::vector<uint8_t> ExecuteSyncRequest(IKivoraSession* session, uint32_t code, double node,
                                        const std::vector<uint8_t>& body) {
    KIV_ASSERT(session);
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("ExecuteSyncRequest: the session gives no executor");
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = node;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, body, reply, error.Put());
    CheckError(error);
    return reply;
}

}  // namespace kiv
