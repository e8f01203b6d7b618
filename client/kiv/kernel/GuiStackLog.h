// The diagnostic dump thread: it runs for the whole process and, while the user holds Ctrl, Alt
// and Shift together, writes every two seconds the connection's and the requests' state to the
// client log (with M also the node-content cache, with D also the datamodels), and every request
// the request inspector knows into a request file (".rql") in the log folder. A dump is also asked
// for by SIGUSR1 (SIGUSR2: with the cache and the datamodels, or with the choice that sigqueue's
// value carries: bit 0 M, bit 1 D), which "kiv --dump[=md]" sends to the running client. On every
// pass it watches the memory manager and logs once when memory becomes scarce. The kernel hands
// it the session after the session is made and takes it back before the session is closed; the
// handing over is locked, so the thread never uses a session that the GUI thread has just
// released.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// The keys that ask for a dump.
struct TDumpKeys {
    bool ctrlAltShift = false;
    bool m = false;
    bool d = false;
};
using TDumpKeysReader = std::function<TDumpKeys()>;

// Writes the session's known requests into a new request file "hng-yyyymmdd-hhnnsszzz[_n].rql" of
// folder (with its trailing "/"; empty: the log folder), mode 0600 and never over an existing
// file, and logs "RQL file: " and its name; nothing without a session. now stamps the name. The
// readme of the file tells of this session: the dump never calls into the GUI thread's kernel.
void DumpRequestsToRql(IKivoraSession* session, const TLogTime& now, const std::string& folder = {});

class TGuiStackLogThread {
public:
    // The thread starts at once; keys is read on it, once per pass.
    explicit TGuiStackLogThread(TDumpKeysReader keys,
                                std::chrono::milliseconds period = std::chrono::milliseconds(2000));
    // Stops the thread and waits for its pass to end.
    ~TGuiStackLogThread();

    void SetSession(ComPtr<IKivoraSession> session);
    ComPtr<IKivoraSession> Session() const;
    // Asks for one dump now, as if the keys were held; safe inside a signal handler.
    void RequestDump(bool m, bool d) noexcept;
    // The passes done so far, and a wait for the next one to end (false when none ended in time).
    uint64_t Passes() const { return passes_.load(); }
    // The passes that wrote a dump.
    uint64_t Dumps() const { return dumps_.load(); }
    bool WaitForPass(uint64_t after, std::chrono::milliseconds timeout) const;
    // False once an exception ended the thread.
    bool Running() const { return running_.load(); }

    // The clock that stamps the request files (empty: the local time) and their folder (empty: the
    // log folder). Set before the session is handed over.
    std::function<TLogTime()> clock;
    std::string rqlFolder;

private:
    void Run(std::stop_token stop);
    // True when it wrote a dump.
    bool Pass();

    TDumpKeysReader keys_;
    std::chrono::milliseconds period_;
    mutable std::mutex lock_;
    mutable std::condition_variable_any passed_;
    ComPtr<IKivoraSession> session_;
    bool pressured_ = false;  // the last pass found memory scarce
    std::atomic<uint64_t> passes_{0};
    std::atomic<uint64_t> dumps_{0};
    std::atomic<bool> running_{true};
    // Dumps asked for apart from the keys: 1 a dump, 2 with M, 4 with D.
    std::atomic<uint32_t> requested_{0};
    platform::UniqueFd wake_;  // an eventfd: a request or the stop wakes the thread's wait
    std::jthread thread_;
};

// The keys as the application last saw them: the program's key events keep them (the
// application's event filter calls NoteDumpKeys).
TDumpKeys ApplicationDumpKeys();
void NoteDumpKeys(uint32_t modifiers, int key, bool pressed);
// No key is held any more: the program's windows lost the focus, so their key releases go elsewhere.
void ForgetDumpKeys();

// The process's dump thread over the application's keys, with SIGUSR1 and SIGUSR2 asking it for
// dumps: started once by the program's start; the session is handed to it only when it runs.
void StartGuiStackLogThread();
void SetGuiStackLogSession(ComPtr<IKivoraSession> session);
// The process's thread; nil before the start and after the stop.
TGuiStackLogThread* GuiStackLogThread();
// Stops it and gives the two signals back to their defaults.
void StopGuiStackLogThread();

}  // namespace kiv
