/*
 * Runs scripts in a QJSEngine for a host that talks to it through HRESULT methods. EvaluateScript
 * and CallFunction convert their input, run the code inside Guarded, which applies the time limit
 * and handles interruption, and convert the result back. A failed run leaves its description in
 * lastError_ for GetLastError, with the source line looked up in sources_. Host objects reach
 * scripts as proxies over bridge objects, which bridges_ tracks until they are deleted. The mutex
 * guards the running and interrupted flags, which the watchdog thread and Interrupt also use.
 */
#include "velmora/Context.h"

#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/text/CodePages.h"
#include "velmora/HostBridge.h"
#include "velmora/Log.h"
#include "velmora/Runtime.h"
#include "velmora/Values.h"

namespace velmora {

namespace {

// A host object as scripts see it: names are asked of the wrapper; method functions are made
// once per name.
const char* const kHostFactory = R"((function (b, key) {
    var methods = Object.create(null);
    return new Proxy({}, {
        get: function (t, n) {
            if (typeof n !== 'string') return undefined;
            if (n === key) return b;
            var f = methods[n];
            if (f) return f;
            if (b.kind(n) === 5) {
                f = function (...a) { return b.call(n, a); };
                methods[n] = f;
                return f;
            }
            return b.get(n);
        },
        set: function (t, n, v) { return typeof n === 'string' && b.set(n, v); },
        has: function (t, n) { return typeof n === 'string' && (n === key || b.kind(n) !== 0); }
    });
}))";

// Calls a function and tells what it threw from what it returned.
const char* const kInvoker = R"((function (f, self, args) {
    try { return { ok: true, value: f.apply(self, args) }; }
    catch (e) { return { ok: false, error: e }; }
}))";

// The ArrayBuffer of a value's bytes, null for a value that holds none.
const char* const kBufferOf = R"((function (v) {
    if (v instanceof ArrayBuffer) return v;
    if (ArrayBuffer.isView(v)) return v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength);
    return null;
}))";

const QString kInterrupted = QStringLiteral("Выполнение сценария прервано");

// The script text: compact text (07 0B and UTF-8) or the ANSI code page.
QString SourceText(const char* text) {
    // A null pointer counts as empty text, and the text ends at its first zero byte. The bytes 07
    // 0B 41 give "A".
    if (!text) return {};
    const std::string_view bytes(text);
    if (bytes.size() >= 2 && bytes[0] == '\x07' && bytes[1] == '\x0B')
        return QString::fromUtf8(bytes.data() + 2, static_cast<qsizetype>(bytes.size() - 2));
    // The first call only measures; the second fills a buffer of exactly that length. Empty text
    // or a failed conversion gives an empty string.
    const int n = platform::MultiByteToWide(1251, bytes, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    platform::MultiByteToWide(1251, bytes, wide.data(), n);
    return QString::fromStdU16String(wide);
}

// The script name a file URL of the engine's stands for.
QString ScriptName(const QString& url) {
    // Turns "file:main.js" back into "main.js", the form under which EvaluateScript stores the
    // source; with the URL form SourceLine would find nothing. Other text is returned unchanged.
    const QUrl u(url);
    return u.isLocalFile() ? u.toLocalFile() : url;
}

// The engine's stack with script names in place of its file URLs.
QString StackText(const QString& stack) {
    QStringList lines = stack.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        line.replace(QLatin1String("@file:"), QLatin1String("@"));
        if (line.startsWith(QLatin1String("file:"))) line.remove(0, 5);
    }
    return lines.join(QLatin1Char('\n'));
}

// The frames of a trace ("function:line:column:file") in the stack's form ("function@file:line").
QString TraceText(const QStringList& trace) {
    QStringList lines;
    for (const QString& frame : trace) {
        const QStringList parts = frame.split(QLatin1Char(':'));
        if (parts.size() < 4) continue;
        lines.append(parts[0] + QLatin1Char('@') + ScriptName(parts.mid(3).join(QLatin1Char(':'))) + QLatin1Char(':') +
                     QString::number(std::abs(parts[1].toInt())));
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives empty text for a missing property or one that is not a string, so that ErrorOf can go on
// to its next source.
QString TextProperty(const QJSValue& object, const char* name) {
    if (!object.isObject()) return {};
    const QJSValue v = object.property(QLatin1String(name));
    return v.isString() ? v.toString() : QString();
}

}  // namespace

TScriptContext::TScriptContext(TScriptRuntime* runtime) : runtimeRef_(runtime), runtime_(runtime) {
    // The console only: no file system, network or module loading of the engine's offered.
    engine_.installExtensions(QJSEngine::ConsoleExtension);
    // Each helper text is a function in parentheses, so evaluating it yields the function itself,
    // which is kept and called later.
    hostFactory_ = engine_.evaluate(QString::fromUtf8(kHostFactory));
    invoker_ = engine_.evaluate(QString::fromUtf8(kInvoker));
    bufferOf_ = engine_.evaluate(QString::fromUtf8(kBufferOf));
    timeLimit_ = runtime_->GetDefaultTimeLimit();
    runtime_->Attach(this);
}

TScriptContext::~TScriptContext() {
    runtime_->Detach(this);
    DeleteCollectedBridges();
    // The function values are dropped while engine_ still exists, whatever the order in which the
    // members are destroyed.
    hostFactory_ = QJSValue();
    invoker_ = QJSValue();
    bufferOf_ = QJSValue();
}

QJSValue TScriptContext::BufferOf(const QJSValue& value) {
    // Rules out common non-buffer values without entering script code. For a view at offset 4 with
    // 8 bytes the helper returns a copy of bytes 4 to 11, so changes to it do not reach the
    // original; an ArrayBuffer is returned itself.
    if (!value.isObject() || value.isArray() || value.isCallable() || value.isDate())
        return QJSValue(QJSValue::NullValue);
    return bufferOf_.call({value});
}

void TScriptContext::BridgeMade(QObject* bridge) { bridges_.insert(bridge); }
// Must be called before a bridge's memory goes, because DeleteCollectedBridges uses the pointers
// in this set.
void TScriptContext::BridgeGone(QObject* bridge) noexcept { bridges_.erase(bridge); }

void TScriptContext::DeleteCollectedBridges() {
    // The engine queues the wrappers it collects for deletion; only these are deleted here, not
    // what else of the host's waits in the thread's queue.
    const std::vector<QObject*> bridges(bridges_.begin(), bridges_.end());
    // Works on a copy because a deletion can change bridges_ during the loop; the lookup skips a
    // bridge that an earlier deletion removed.
    for (QObject* bridge : bridges)
        if (bridges_.count(bridge)) QCoreApplication::sendPostedEvents(bridge, QEvent::DeferredDelete);
}

bool TScriptContext::IsRunning() noexcept {
    std::lock_guard lock(mutex_);
    return running_;
}

// Runs body as one guarded run and returns false if it failed or was interrupted. Only the
// outermost run starts a watchdog; a nested one, as when a host method called by a script calls a
// script function, shares the outer limit and interruption.
template <class Body>
bool TScriptContext::Guarded(Body&& body) {
    runtime_->CountRun();
    if (depth_ > 0) {
        ++depth_;
        const bool ok = body();
        --depth_;
        return ok;
    }
    {
        std::lock_guard lock(mutex_);
        // Must be set before the watchdog starts, which would otherwise take the run for finished
        // and stop watching.
        running_ = true;
        interrupted_ = false;
    }
    std::thread watchdog;
    if (timeLimit_ > 0) {
        const auto limit = std::chrono::milliseconds(timeLimit_);
        watchdog = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            // wait_for returns false only if the limit passed with running_ still set. With a
            // limit of 500 ms, a script done after 200 ms wakes the thread early and nothing is
            // interrupted.
            if (!finished_.wait_for(lock, limit, [this] { return !running_; })) {
                interrupted_ = true;
                engine_.setInterrupted(true);
            }
        });
    }
    ++depth_;
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        ok = false;
    }
    --depth_;
    bool interrupted = false;
    {
        std::lock_guard lock(mutex_);
        // From here on a late Interrupt or watchdog finds no run and leaves the engine alone, as
        // both check running_ under this mutex.
        running_ = false;
        interrupted = interrupted_;
        interrupted_ = false;
    }
    finished_.notify_all();
    // Joined before the engine's flag is cleared, so that the watchdog cannot set it afterwards
    // and stop the next run.
    if (watchdog.joinable()) watchdog.join();
    engine_.setInterrupted(false);
    // An interruption outranks the body's outcome: its error replaces one set by the body, and the
    // run fails even if the body had just succeeded.
    if (interrupted) {
        TErrorData data;
        data.kind = sekInterrupted;
        data.message = kInterrupted;
        SetError(std::move(data));
        Log("script interrupted");
        return false;
    }
    return ok;
}

void TScriptContext::Interrupt() noexcept {
    std::lock_guard lock(mutex_);
    // Without a run there is nothing to stop, and the request is not kept for the next one.
    if (!running_) return;
    interrupted_ = true;
    engine_.setInterrupted(true);
}

void TScriptContext::SetError(TErrorData data) { lastError_ = ComPtr<IScriptError>(new TScriptError(std::move(data))); }

QString TScriptContext::SourceLine(const QString& fileName, int line) const {
    auto it = sources_.find(fileName);
    if (it == sources_.end() || line <= 0) return {};
    const QStringList lines = it.value().split(QLatin1Char('\n'));
    if (line > lines.size()) return {};
    QString text = lines[line - 1];
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

// Builds the error record from the thrown value and, if given, the engine's trace. Scripts may
// throw anything: for throw "x" the message is "x", and the position can come only from the trace.
TErrorData TScriptContext::ErrorOf(const QJSValue& error, const QStringList& trace) const {
    TErrorData d;
    if (error.isError()) {
        d.message = TextProperty(error, "message");
        d.token = TextProperty(error, "name");
        d.fileName = ScriptName(TextProperty(error, "fileName"));
        d.line = error.property(QStringLiteral("lineNumber")).toInt();
        if (d.token == QLatin1String("SyntaxError")) d.kind = sekSyntax;
    } else {
        d.message = error.toString();
    }
    d.extraText = TextProperty(error, "extraText");
    d.details = TextProperty(error, "details");
    // Details come from the first source that has text: the error's own property, its stack, then
    // the trace.
    if (d.details.isEmpty()) d.details = StackText(TextProperty(error, "stack"));
    if (d.details.isEmpty()) d.details = TraceText(trace);
    if (error.isObject() && error.property(QStringLiteral("code")).isNumber())
        d.code = error.property(QStringLiteral("code")).toInt();
    // A frame of the trace is "function:line:column:file".
    if (!trace.isEmpty()) {
        const QString& frame = trace.front();
        const qsizetype a = frame.indexOf(QLatin1Char(':'));
        const qsizetype b = frame.indexOf(QLatin1Char(':'), a + 1);
        const qsizetype c = frame.indexOf(QLatin1Char(':'), b + 1);
        if (a >= 0 && b > a && c > b) {
            if (d.line == 0) d.line = std::abs(frame.mid(a + 1, b - a - 1).toInt());
            d.column = frame.mid(b + 1, c - b - 1).toInt();
            if (d.fileName.isEmpty()) d.fileName = ScriptName(frame.mid(c + 1));
        }
    }
    // Comes last because the trace may just have supplied the file name or line it needs.
    d.sourceLine = SourceLine(d.fileName, d.line);
    return d;
}

HRESULT TScriptContext::EvaluateScript(TEvaluateScriptParams& params) noexcept {
    try {
        const QString source = SourceText(params.script_source);
        const QString name = SourceText(params.script_name);
        // Stored before the run so that its errors can quote the source, and kept afterwards for
        // functions called later. A script of the same name replaces the text.
        sources_.insert(name, source);
        runtime_->SetRunningScriptName(name.toStdString());
        QJSValue result;
        const bool ok = Guarded([&] {
            QStringList trace;
            result = engine_.evaluate(source, name, 1, &trace);
            // A script can throw a value that is no Error, such as throw 5; then only the filled
            // trace shows the failure.
            if (!trace.isEmpty() || result.isError()) {
                SetError(ErrorOf(result, trace));
                return false;
            }
            return true;
        });
        runtime_->SetRunningScriptName({});
        if (!ok) return E_FAIL;
        if (params.result) ToVar(*this, result, *params.result);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Calls fn through the script helper, since a direct call would not tell a returned Error object
// from a thrown one. A function that returns an Error therefore succeeds here.
bool TScriptContext::Invoke(const QJSValue& fn, const QJSValue& self, const QJSValueList& args, QJSValue& result) {
    return Guarded([&] {
        QJSValue list = engine_.newArray(static_cast<uint>(args.size()));
        for (qsizetype i = 0; i < args.size(); ++i) list.setProperty(static_cast<quint32>(i), args[i]);
        const QJSValue outcome = invoker_.call({fn, self, list});
        if (!outcome.property(QStringLiteral("ok")).toBool()) {
            // If the helper itself was broken off, outcome is the error and has no "ok" property;
            // otherwise the error is the value the helper caught.
            const QJSValue error = outcome.isError() ? outcome : outcome.property(QStringLiteral("error"));
            SetError(ErrorOf(error, {}));
            return false;
        }
        result = outcome.property(QStringLiteral("value"));
        return true;
    });
}

HRESULT TScriptContext::CallFunction(TCallFunctionParams& params) noexcept {
    try {
        const QString name = Utf8Text(params.function_name);
        // The name is looked up as a single property of the global object, so "a.b" does not reach
        // into an object a.
        const QJSValue fn = engine_.globalObject().property(name);
        if (!fn.isCallable()) {
            TErrorData data;
            data.message = QStringLiteral("Функция %1 не найдена").arg(name);
            data.token = name;
            SetError(std::move(data));
            return E_FAIL;
        }
        QJSValueList args;
        for (int32_t i = 0; i < params.argc; ++i) args.append(FromVar(*this, params.argv[i]));
        QJSValue result;
        if (!Invoke(fn, engine_.globalObject(), args, result)) return E_FAIL;
        if (params.result) ToVar(*this, result, *params.result);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

QJSValue TScriptContext::WrapHostObject(IUnknown* object) {
    if (!object) return QJSValue(QJSValue::NullValue);
    ComPtr<IPropertyResolver> resolver;
    // An object without a property resolver gives undefined, which SetGlobalObject reports as
    // E_NOINTERFACE; null was already mapped to script null.
    if (object->QueryInterface(IPropertyResolver::IID, reinterpret_cast<void**>(resolver.Put())) != S_OK || !resolver)
        return QJSValue();
    auto* bridge = new THostBridge(*this, object, std::move(resolver));
    BridgeMade(bridge);
    // The proxy returns the bridge itself when asked for the key, so the bridge can be recovered
    // from a script value. Each call builds a new bridge and proxy, so the same object wrapped
    // twice gives two distinct script values.
    return hostFactory_.call({engine_.newQObject(bridge), QJSValue(THostBridge::kBridgeKey)});
}

void TScriptContext::ThrowError(const QString& message, const QString& details) {
    QJSValue error = engine_.newErrorObject(QJSValue::GenericError, message);
    // ErrorOf prefers this property to the stack if the script leaves the error uncaught.
    if (!details.isEmpty()) error.setProperty(QStringLiteral("details"), details);
    engine_.throwError(error);
}

HRESULT TScriptContext::SetGlobalObject(const char* name, IUnknown* object) noexcept {
    try {
        const QString key = Utf8Text(name);
        if (!object) {
            // The engine keeps a deleted property's last value reachable: clear it first, so
            // that the wrapper it held can be collected.
            engine_.globalObject().setProperty(key, QJSValue());
            engine_.globalObject().deleteProperty(key);
            return S_OK;
        }
        const QJSValue wrapped = WrapHostObject(object);
        if (wrapped.isUndefined()) return E_NOINTERFACE;
        engine_.globalObject().setProperty(key, wrapped);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TScriptContext::GetLastError(IScriptError** out) noexcept {
    if (!out) return E_POINTER;
    *out = lastError_.Get();
    // The caller gets a reference of its own to release; before any error is set, it gets null and
    // S_FALSE.
    if (*out) (*out)->AddRef();
    return *out ? S_OK : S_FALSE;
}

// Zero, also used for negative values, means no watchdog. Guarded reads the limit when an
// outermost run starts, so a change made during a run applies from the next one.
void TScriptContext::SetTimeLimit(int32_t ms) noexcept { timeLimit_ = ms < 0 ? 0 : ms; }

HRESULT TScriptContext::NewArray(IScriptArray** out) noexcept {
    try {
        *out = new TScriptArray(*this, engine_.newArray());
        (*out)->AddRef();
        return S_OK;
    } catch (...) {
        *out = nullptr;
        return E_FAIL;
    }
}

void TScriptContext::CollectGarbage() noexcept {
    try {
        engine_.collectGarbage();
        // Follows the collection because that is what queues the bridges for deletion; without it
        // they would wait for the thread's event processing.
        DeleteCollectedBridges();
    } catch (...) {
    }
}

}  // namespace velmora
