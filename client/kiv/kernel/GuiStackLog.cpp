#include "kiv/kernel/GuiStackLog.h"

#include <Qt>
#include <memory>

#include "rtl/tools/ExpMM.h"
#include "rtl/tools/SysLog.h"

namespace kiv {

namespace {

std::atomic<uint32_t> gModifiers{0};
std::atomic<bool> gKeyM{false}, gKeyD{false};

// Texts from the network library are 8-bit in the system code page; the log takes them as they are.
void Dump(const char* head, const std::string& text) { Put(TLogLevel::INFO, head + text); }

}  // namespace

TGuiStackLogThread::TGuiStackLogThread(TDumpKeysReader keys, std::chrono::milliseconds period)
    : keys_(std::move(keys)), period_(period), thread_([this](std::stop_token stop) { Run(stop); }) {}

TGuiStackLogThread::~TGuiStackLogThread() {
    thread_.request_stop();
    thread_.join();
}

void TGuiStackLogThread::SetSession(ComPtr<IKivoraSession> session) {
    ComPtr<IKivoraSession> old;
    {
        std::lock_guard guard(lock_);
        old = std::move(session_);
        session_ = std::move(session);
    }
    // The old reference goes outside the lock: its release may close a session.
}

ComPtr<IKivoraSession> TGuiStackLogThread::Session() const {
    std::lock_guard guard(lock_);
    return session_;
}

bool TGuiStackLogThread::WaitForPass(uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return passed_.wait_for(guard, timeout, [&] { return passes_.load() > after; });
}

void TGuiStackLogThread::Run(std::stop_token stop) {
    std::mutex sleep;
    while (!stop.stop_requested()) {
        Pass();
        {
            std::lock_guard guard(lock_);
            ++passes_;
        }
        passed_.notify_all();
        std::unique_lock guard(sleep);
        wake_.wait_for(guard, stop, period_, [] { return false; });
    }
}

void TGuiStackLogThread::Pass() {
    const TDumpKeys keys = keys_();
    if (keys.ctrlAltShift) {
        if (const ComPtr<IKivoraSession> session = Session()) {
            std::string text;
            session->GetConnectionDebugInfo(text);
            Dump("+++++++ gui call stack +++++++\r\n", text);
            if (keys.m) {
                ComPtr<INodesStorage> storage;
                session->GetNodesStorage(storage.Put());
                text.clear();
                if (storage) storage->DumpCache(text);
                Dump("++++++++++ mtd dump ++++++++++\r\n", text);
            }
            text.clear();
            session->GetRequestsDebugInfo(text);
            Dump("+++++++ requests +++++++\r\n", text);
            // The request file needs the request inspector's file format, which is not built yet.
            Put(TLogLevel::INFO, "TGuiStackLogThread: the request file (.rql) is not built yet");
            if (keys.d) {
                text.clear();
                session->GetDatamodelsDebugInfo(text);
                Dump("+++++++ datamodels +++++++\r\n", text);
            }
        }
    }
    char report[1024];
    const int length = IsMemoryPressuredReport(report, sizeof report);
    if (length != 0 && !pressured_) Put(TLogLevel::WARN, std::string("memory usage: ") + std::string(report, length));
    pressured_ = length != 0;
}

TDumpKeys ApplicationDumpKeys() {
    const uint32_t held = gModifiers.load() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return {held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), gKeyM.load(), gKeyD.load()};
}

void NoteDumpKeys(uint32_t modifiers, int key, bool pressed) {
    gModifiers = modifiers;
    if (key == Qt::Key_M) gKeyM = pressed;
    if (key == Qt::Key_D) gKeyD = pressed;
}

namespace {

std::unique_ptr<TGuiStackLogThread>& ProcessThread() {
    static std::unique_ptr<TGuiStackLogThread> thread;
    return thread;
}

}  // namespace

void StartGuiStackLogThread() {
    if (!ProcessThread()) ProcessThread() = std::make_unique<TGuiStackLogThread>(ApplicationDumpKeys);
}

void SetGuiStackLogSession(ComPtr<IKivoraSession> session) {
    if (ProcessThread()) ProcessThread()->SetSession(std::move(session));
}

}  // namespace kiv
