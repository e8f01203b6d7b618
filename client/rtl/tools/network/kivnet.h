// The host's only door into the network library. The library is not linked: libkivnet.so is loaded
// by its full path from the program's folder when the first session is made, started once on the
// host's services, and asked for every session. Also here: the object the library calls back
// (IHostInfo), the hooks through which the main program answers some of those calls, and the
// helpers that build, compare, pack and print version records. Used from the GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// A failed load or start of the network library.
class KivoraNetException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "KivoraNetException"; }
};

// The main program's configuration lookup ("database.dir", ...): copies at most bufferSize bytes
// of the value, without a terminating zero, and answers their number; 0 when there is none.
// Called on the library's threads.
using TGetParamValue = uint32_t (*)(const char* name, char* buffer, uint32_t bufferSize);
extern TGetParamValue GetParamValue;
// The number of scripts running; offered to other modules of the platform.
extern TActiveScriptCount getActiveScriptCount;
// The library's class-naming entry point, nil while the library is not loaded.
extern TTryGetClassNameProc TryGetClassNameFunc;

// The callbacks of the network library, called on its threads. One object is made for each load
// of the library and lives until the process ends: it is handed over as a plain pointer and counts
// no references.
class THostInfo final : public IHostInfo {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    int32_t NeedLogout() noexcept override;
    void ProfilerEnter(const char* name) noexcept override;
    void ProfilerLeave() noexcept override;
    void SetCurrentThreadName(const char* name) noexcept override;
    uint32_t GetNodeName(double nodeId, char* buffer, uint32_t bufferSize) noexcept override;
    uint32_t GetParamValue(const char* name, char* buffer, uint32_t bufferSize) noexcept override;
};

// The host's byte arrays as the library makes and reads them; one process-wide object that counts
// no references. Every operation is safe on any array and never throws (a copy that cannot be
// made leaves the variable empty).
class THostByteDynArrayManager final : public IByteDynArrayManager {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    uint8_t* GetBytes(std::vector<uint8_t>& bytes) noexcept override;
    void Assign(std::vector<uint8_t>& dst, const void* data, int32_t size) noexcept override;
    void Copy(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src) noexcept override;
    void Clear(std::vector<uint8_t>& bytes) noexcept override;
    // New bytes are zero; a length of 0 or less empties the array.
    uint8_t* SetLength(std::vector<uint8_t>& bytes, int32_t length) noexcept override;
    int32_t GetLength(const std::vector<uint8_t>& bytes) noexcept override;
};

// Loads and starts the library on first use, then asks it for a new session, which the caller
// owns. The caller fills params (size is sizeof(TSessionParams)). Raises KivoraNetException when
// the library cannot be loaded, lacks an export or makes no session; in the last two cases the
// library is unloaded again, so that the next call starts it afresh.
ComPtr<IKivoraSession> CreateKivoraSession(TSessionParams& params);

// The folder libkivnet.so is loaded from, a full path; empty (the default) means the program's own
// folder. A relative folder loads nothing.
// Only while the library is not loaded.
void SetNetLibraryFolder(std::string folder);

TVersionInfo Version(int32_t major, int32_t minor, int32_t release, int32_t build);
// The difference of the first of major, minor and release that differ (0 when none does), held
// within the range of the result; build is never compared.
int32_t CompareVersions(const TVersionInfo& a, const TVersionInfo& b);
// major << 24 | minor << 16 | release, no part masked.
uint32_t VersionToNumber(int32_t major, int32_t minor, int32_t release);
uint32_t VersionInfoToNumber(const TVersionInfo& info);
// "5.2.156"; no build.
std::string VersionInfoToString(const TVersionInfo& info);
// (n >> 24) "." ((n >> 16) & 0xFF) "." (n & 0xFFFF).
std::string VersionNumberToString(uint32_t n);

// One request through a synchronous executor of the session, its header zeroed but for the code
// and the node; the reply's bytes, or the server's error raised (CheckError). A session that
// gives no executor raises too.
std::vector<uint8_t> ExecuteSyncRequest(IKivoraSession* session, uint32_t code, double node,
                                        const std::vector<uint8_t>& body = {});

}  // namespace kiv
