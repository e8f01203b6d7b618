// A script context over one QJSEngine of its own: its globals, the scripts evaluated in it, its
// last error, its time limit and interruption. Used on the thread that made it, except Interrupt.
#pragma once

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include "velmora/Errors.h"
#include "velmora/Objects.h"

namespace velmora {

class TScriptRuntime;

class TScriptContext final : public TInternal<IScriptContext> {
public:
    explicit TScriptContext(TScriptRuntime* runtime);
    const char* ClassName() const noexcept override { return "TScriptContext"; }

    HRESULT EvaluateScript(TEvaluateScriptParams& params) noexcept override;
    HRESULT CallFunction(TCallFunctionParams& params) noexcept override;
    HRESULT SetGlobalObject(const char* name, IUnknown* object) noexcept override;
    void Interrupt() noexcept override;
    HRESULT GetLastError(IScriptError** out) noexcept override;
    void SetTimeLimit(int32_t ms) noexcept override;
    HRESULT NewArray(IScriptArray** out) noexcept override;
    void CollectGarbage() noexcept override;

    QJSEngine& Engine() noexcept { return engine_; }
    TScriptRuntime& Runtime() noexcept { return *runtime_; }
    bool IsRunning() noexcept;
    // A host object (answering IPropertyResolver) as scripts see it: a proxy over a wrapper that
    // holds one reference; null for nil, undefined for an object that answers no resolver.
    QJSValue WrapHostObject(IUnknown* object);
    // Calls fn with args, catching what it throws; an error sets the last error and answers
    // false.
    bool Invoke(const QJSValue& fn, const QJSValue& self, const QJSValueList& args, QJSValue& result);
    // The ArrayBuffer of an ArrayBuffer or typed array (a copy of a typed array's bytes); null for
    // any other value.
    QJSValue BufferOf(const QJSValue& value);
    // Throws a script error from inside a host call.
    void ThrowError(const QString& message, const QString& details);
    // Told by the wrappers of host objects.
    void BridgeMade(QObject* bridge);
    void BridgeGone(QObject* bridge) noexcept;

protected:
    ~TScriptContext() override;

private:
    // Runs body under the time limit, in the outermost call only; false when it was interrupted
    // (the last error then says so).
    template <class Body>
    bool Guarded(Body&& body);
    void SetError(TErrorData data);
    TErrorData ErrorOf(const QJSValue& error, const QStringList& trace) const;
    QString SourceLine(const QString& fileName, int line) const;
    // Deletes the wrappers the engine has collected and queued for deletion.
    void DeleteCollectedBridges();

    ComPtr<IScriptRuntime> runtimeRef_;
    TScriptRuntime* runtime_;
    std::unordered_set<QObject*> bridges_;  // outlives the engine, which deletes the rest
    QJSEngine engine_;
    QJSValue hostFactory_;
    QJSValue invoker_;
    QJSValue bufferOf_;
    QHash<QString, QString> sources_;  // script name -> text, for the source line of an error
    ComPtr<IScriptError> lastError_;
    int32_t timeLimit_ = 0;
    int depth_ = 0;

    // Guarded by mutex_: whether a script runs and whether it was told to stop.
    std::mutex mutex_;
    std::condition_variable finished_;
    bool running_ = false;
    bool interrupted_ = false;
};

}  // namespace velmora
