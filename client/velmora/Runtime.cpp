/*
 * Makes script contexts and runs operations over those attached to it. The runtime keeps bare
 * pointers to its contexts while each context holds a reference to the runtime, so there is no
 * cycle, but a context has to be detached before it dies. The list, the listener and the running
 * script's name are used under mutex_; the counters are atomic and do without it.
 */
#include "velmora/Runtime.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "velmora/Context.h"

namespace velmora {

HRESULT TScriptRuntime::CreateContext(IScriptContext** out) noexcept {
    if (!out) return E_POINTER;
    try {
        // The engine needs the host's application object; without one it would end the process.
        if (!QCoreApplication::instance()) throw std::logic_error("no application object");
        *out = new TScriptContext(this);
        (*out)->AddRef();
        return S_OK;
    } catch (...) {
        *out = nullptr;
        // Making the error record can throw as well; the former last error then stays and the
        // caller still gets E_FAIL.
        try {
            TErrorData data;
            data.kind = sekHost;
            data.message = QStringLiteral("Не удалось создать контекст сценария");
            lastError_ = ComPtr<IScriptError>(new TScriptError(std::move(data)));
        } catch (...) {
        }
        return E_FAIL;
    }
}

void TScriptRuntime::Attach(TScriptContext* context) {
    std::lock_guard lock(mutex_);
    contexts_.push_back(context);
}

// Waits for an InterruptAll or IsRunning in progress, whose loops use the bare pointers. A context
// that is not in the list changes nothing.
void TScriptRuntime::Detach(TScriptContext* context) noexcept {
    std::lock_guard lock(mutex_);
    contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), context), contexts_.end());
}

// Works on a copy of the list so that mutex_, which is not recursive, is free while the contexts
// collect: releasing host objects can run host code that calls the runtime again.
void TScriptRuntime::CollectGarbage() noexcept {
    std::vector<TScriptContext*> contexts;
    try {
        std::lock_guard lock(mutex_);
        contexts = contexts_;
    } catch (...) {
        return;
    }
    for (TScriptContext* context : contexts) context->CollectGarbage();
}

int32_t TScriptRuntime::GetContextCount() noexcept {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(contexts_.size());
}

void TScriptRuntime::InterruptAll() noexcept {
    std::lock_guard lock(mutex_);
    // Runs under mutex_, so Interrupt must not call a method of the runtime that locks it.
    for (TScriptContext* context : contexts_) context->Interrupt();
}

int32_t TScriptRuntime::IsRunning() noexcept {
    std::lock_guard lock(mutex_);
    return std::any_of(contexts_.begin(), contexts_.end(), [](TScriptContext* c) { return c->IsRunning(); }) ? 1 : 0;
}

const char* TScriptRuntime::GetVersion() noexcept {
    // Built on the first call and kept for the life of the process, so the pointer stays valid
    // after the runtime is gone.
    static const std::string version = std::string("QJSEngine ") + qVersion();
    return version.c_str();
}

HRESULT TScriptRuntime::GetHostTypeManager(IHostTypeManager** out) noexcept {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT TScriptRuntime::GetRemoteDebugger(IRemoteDebugger** out) noexcept {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

void TScriptRuntime::SetDebuggerStateListener(IDebuggerStateListener* listener) noexcept {
    std::lock_guard lock(mutex_);
    listener_ = ComPtr<IDebuggerStateListener>(listener);
}

HRESULT TScriptRuntime::GetLastError(IScriptError** out) noexcept {
    if (!out) return E_POINTER;
    std::lock_guard lock(mutex_);
    *out = lastError_.Get();
    if (*out) (*out)->AddRef();
    return *out ? S_OK : S_FALSE;
}

void TScriptRuntime::SetRunningScriptName(const std::string& name) {
    std::lock_guard lock(mutex_);
    runningName_ = name;
}

int32_t TScriptRuntime::GetRunningScriptName(char* buffer, int32_t bufferSize) noexcept {
    if (!buffer || bufferSize <= 0) return 0;
    std::lock_guard lock(mutex_);
    const size_t n = std::min(runningName_.size(), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, runningName_.data(), n);
    buffer[n] = '\0';
    // The count leaves out the terminator: a 10-byte name in a buffer of 8 is cut to 7 bytes and
    // answers 7.
    return static_cast<int32_t>(n);
}

}  // namespace velmora
