// The diagnostic dump thread: it runs for the whole process and, while the user holds Ctrl, Alt
// and Shift together, writes every two seconds the connection's and the requests' state to the
// client log (with M also the node-content cache, with D also the datamodels). On every pass it
// watches the memory manager and logs once when memory becomes scarce. The kernel hands it the
// session after the session is made and takes it back before the session is closed; the handing
// over is locked, so the thread never uses a session that the GUI thread has just released.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

// The keys that ask for a dump.
struct TDumpKeys {
    bool ctrlAltShift = false;
    bool m = false;
    bool d = false;
};
using TDumpKeysReader = std::function<TDumpKeys()>;

class TGuiStackLogThread {
public:
    // The thread starts at once; keys is read on it, once per pass.
    explicit TGuiStackLogThread(TDumpKeysReader keys,
                                std::chrono::milliseconds period = std::chrono::milliseconds(2000));
    // Stops the thread and waits for its pass to end.
    ~TGuiStackLogThread();

    void SetSession(ComPtr<IKivoraSession> session);
    ComPtr<IKivoraSession> Session() const;
    // The passes done so far, and a wait for the next one to end (false when none ended in time).
    uint64_t Passes() const { return passes_.load(); }
    bool WaitForPass(uint64_t after, std::chrono::milliseconds timeout) const;

private:
    void Run(std::stop_token stop);
    void Pass();

    TDumpKeysReader keys_;
    std::chrono::milliseconds period_;
    mutable std::mutex lock_;
    mutable std::condition_variable_any passed_;
    ComPtr<IKivoraSession> session_;
    bool pressured_ = false;  // the last pass found memory scarce
    std::atomic<uint64_t> passes_{0};
    std::condition_variable_any wake_;
    std::jthread thread_;
};

// The keys as the application last saw them: the program's key events keep them (the
// application's event filter calls NoteDumpKeys).
TDumpKeys ApplicationDumpKeys();
void NoteDumpKeys(uint32_t modifiers, int key, bool pressed);

// The process's dump thread over the application's keys: started once by the program's start;
// the session is handed to it only when it runs. GUI thread.
void StartGuiStackLogThread();
void SetGuiStackLogSession(ComPtr<IKivoraSession> session);

}  // namespace kiv
