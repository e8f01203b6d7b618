/*
 * Runs automation objects for other processes over Unix sockets and holds the object model that
 * both this transport and the bus use. RegisterAutomationClass opens a listening socket per class
 * id; Accept turns each waiting client into a TConnection, Serve gathers its bytes into framed
 * requests, and Answer carries one out on the class's factory or on an object of that connection.
 * Objects find their methods through Qt's meta-object data, so GetIDsOfNames has to give out an id
 * before Invoke can use it. The count of live objects decides when the program may end. The
 * registry is not locked, so this side belongs to the thread of the event loop.
 */
#include "kiv/startup/AutoServer.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Counts the objects of both transports, since the constructor and destructor of TAutomationObject
// keep it.
std::atomic<int> gLiveObjects{0};
std::atomic<bool> gAutomationRunning{false};

TAutomationTerminate& TerminateHook() {
    // Made on first use, so a hook may be set without regard to the order in which static objects
    // are initialised.
    static TAutomationTerminate hook;
    return hook;
}

// A message longer than this is no request of ours: the connection is dropped.
constexpr uint32_t kMaxMessage = 16u << 20;
// A peer that takes no reply for this long is dropped rather than hold the GUI thread.
constexpr int kSendTimeoutSeconds = 5;

std::string Upper(std::string s) {
    // The unsigned char parameter matters: toupper is undefined for the negative values that a
    // plain char can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Decides what clients can reach: a public slot or invokable method named "a_..." with a single
// TArguments* parameter. The type is compared by its ending, so a spelling with a namespace, such
// as "kiv::TArguments*", counts too. Invoke relies on this check when it passes its argument
// without a type test.
bool IsMethodOfAutomation(const QMetaMethod& m) {
    return m.access() == QMetaMethod::Public &&
           (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot) &&
           m.name().startsWith("a_") && m.parameterCount() == 1 &&
           QByteArray(m.parameterTypeName(0)).endsWith("TArguments*");
}

// iid in upper case.
bool Declares(const QMetaObject& cls, const std::string& iid) {
    // IUnknown is granted by any class without being declared.
    if (iid == GuidToString(IUnknown::IID)) return true;
    // classInfoCount includes inherited entries, so an interface declared in a base class counts,
    // and one class may declare several.
    for (int i = 0; i < cls.classInfoCount(); ++i) {
        const QMetaClassInfo info = cls.classInfo(i);
        if (std::strcmp(info.name(), "AutomationInterface") == 0 && Upper(info.value()) == iid) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Serving a class id over its socket

struct TConnection;

struct TRegistration {
    std::unique_ptr<TAutomationServer> server;
    std::string className;
    platform::UniqueFd listener;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string path;
};

// One client process's connection. Its objects are numbered per connection and die with it, so a
// client that crashes leaves none behind.
struct TConnection {
    TAutomationServer* server = nullptr;  // owned by the registry, which never frees a server in use
    platform::UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;
    // Bytes received but not yet answered; may end in the middle of a message.
    std::string in;
    std::map<quint32, std::unique_ptr<TAutomationObject>> objects;
    quint32 nextObject = 1;
    pid_t pid = 0;
};

struct TRegistry {
    std::map<std::string, std::unique_ptr<TRegistration>> classes;  // by class id text
    // A withdrawn class's factory lives on for the connections made before.
    std::vector<std::unique_ptr<TAutomationServer>> withdrawn;
    std::vector<std::unique_ptr<TConnection>> connections;
};
// Returns the pointer by reference, so that RegisterAutomationClass can set it; until then it is
// null and callers that may come earlier have to test it.
TRegistry*& Registry() {
    static TRegistry* registry = nullptr;  // made on first use, lives to the end of the process
    return registry;
}

void Withdraw(TRegistration& r) {
    // The notifier goes before its descriptor is closed, or it would watch a closed or reused
    // number.
    r.notifier.reset();
    // The file is removed only if a listener was opened.
    if (r.listener) unlink(r.path.c_str());
    r.listener.Reset();
    // Open connections hold a plain pointer to this factory and go on using it, so it is moved
    // aside rather than freed; r.server is null afterwards.
    Registry()->withdrawn.push_back(std::move(r.server));
}

// The connection is destroyed before this returns, so a caller must not touch c again. A pointer
// that is no longer in the list is ignored.
void Drop(TConnection* c) {
    auto& all = Registry()->connections;
    const auto it = std::find_if(all.begin(), all.end(), [c](const auto& p) { return p.get() == c; });
    if (it == all.end()) return;
    // Taken out of the list before anything is torn down, so that a second Drop for the same
    // connection, reached while its objects are being destroyed, finds nothing.
    std::unique_ptr<TConnection> gone = std::move(*it);
    all.erase(it);
    gone->notifier->setEnabled(false);
    // The notifier may be the one whose signal runs now: it goes when the event loop comes back.
    gone->notifier.release()->deleteLater();
    gone->fd.Reset();
    // Comes last because destroying the last live object may end the program's event loop; by then
    // the descriptor is closed and the list is in order.
    gone->objects.clear();
}

QByteArray Frame(const QByteArray& body) {
    QByteArray frame(4, '\0');
    const uint32_t size = static_cast<uint32_t>(body.size());
    // The length goes in front with its lowest byte first and does not count its own four bytes: a
    // body of 300 bytes is preceded by 2c 01 00 00.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return frame + body;
}

// One request; false when it is malformed.
bool Answer(TConnection& c, const QByteArray& body, QByteArray& reply) {
    QDataStream in(body);
    // The version fixes how strings, lists and variants are encoded; the client has to use the
    // same one, whatever Qt it is built with.
    in.setVersion(QDataStream::Qt_6_0);
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    quint8 op = 0;
    in >> op;
    auto object = [&](quint32 id) -> TAutomationObject* {
        const auto it = c.objects.find(id);
        return it == c.objects.end() ? nullptr : it->second.get();
    };
    switch (op) {
        // Creates an object. Numbering starts at 1, so an id of 0 beside the result code tells the
        // client that there is none.
        case 1: {
            QString iidText;
            bool aggregated = false;
            in >> iidText >> aggregated;
            if (in.status() != QDataStream::Ok) return false;
            TAutomationObject* made = nullptr;
            const HRESULT hr = c.server->CreateInstance(aggregated, iidText.toStdString(), &made);
            quint32 id = 0;
            if (made) {
                id = c.nextObject++;
                c.objects[id].reset(made);
            }
            out << static_cast<qint32>(hr) << id;
            return true;
        }
        case 2: {
            quint32 id = 0;
            QStringList names;
            QList<qint32> ids;
            in >> id >> names >> ids;
            if (in.status() != QDataStream::Ok) return false;
            TAutomationObject* o = object(id);
            if (!o) {
                // The client's ids go back unchanged, so the reply has the same layout as a
                // successful one.
                out << static_cast<qint32>(RPC_E_DISCONNECTED) << ids;
                return true;
            }
            std::vector<std::string> n;
            for (const QString& s : names) n.push_back(s.toStdString());
            std::vector<int32_t> result(ids.begin(), ids.end());
            // Brought to one id per name: missing ones are filled with -1, surplus ones cut off.
            // For an unknown name, the value that the client sent stays in place.
            result.resize(n.size(), -1);
            const HRESULT hr = o->GetIDsOfNames(n, result);
            out << static_cast<qint32>(hr) << QList<qint32>(result.begin(), result.end());
            return true;
        }
        case 3: {
            quint32 id = 0;
            qint32 dispId = 0;
            QVariantList args;
            bool wantResult = false;
            in >> id >> dispId >> args >> wantResult;
            if (in.status() != QDataStream::Ok) return false;
            TAutomationObject* o = object(id);
            QVariant result;
            TExcepInfo info;
            const HRESULT hr = o ? o->Invoke(dispId, std::vector<QVariant>(args.begin(), args.end()),
                                             wantResult ? &result : nullptr, &info)
                                 : RPC_E_DISCONNECTED;
            out << static_cast<qint32>(hr) << result << QString::fromStdString(info.source)
                << QString::fromStdString(info.description) << static_cast<qint32>(info.code);
            return true;
        }
        case 4: {
            quint32 id = 0;
            in >> id;
            if (in.status() != QDataStream::Ok) return false;
            // Releasing the same id twice is answered with RPC_E_DISCONNECTED the second time, as
            // the entry is gone.
            const bool held = c.objects.erase(id) != 0;
            out << static_cast<qint32>(held ? S_OK : RPC_E_DISCONNECTED);
            return true;
        }
        case 5: {
            bool lock = false;
            in >> lock;
            if (in.status() != QDataStream::Ok) return false;
            out << static_cast<qint32>(c.server->LockServer(lock));
            return true;
        }
        case 6:
        case 7: {
            quint32 id = 0;
            in >> id;
            if (in.status() != QDataStream::Ok) return false;
            TAutomationObject* o = object(id);
            if (!o) {
                out << static_cast<qint32>(RPC_E_DISCONNECTED);
            } else if (op == 6) {
                // Request 6 adds a count to its reply, request 7 sends the code alone, and for an
                // unknown object both send just RPC_E_DISCONNECTED.
                uint32_t count = 0;
                const HRESULT hr = o->GetTypeInfoCount(count);
                out << static_cast<qint32>(hr) << static_cast<quint32>(count);
            } else {
                void* info = nullptr;
                out << static_cast<qint32>(o->GetTypeInfo(&info));
            }
            return true;
        }
        // An unknown operation cannot be skipped sensibly, so it counts as malformed and Serve
        // closes the connection.
        default: return false;
    }
}

// Reads once per activation; if more is waiting, the notifier fires again. What has arrived may be
// part of a request or several of them, so the loop answers each complete one and leaves the rest
// in the buffer.
void Serve(TConnection* c) {
    char chunk[65536];
    const ssize_t got = platform::ReadSome(c->fd.Get(), chunk, sizeof chunk);
    // Zero means that the peer closed its end; a failed read is treated in the same way.
    if (got <= 0) {
        Drop(c);
        return;
    }
    c->in.append(chunk, static_cast<size_t>(got));
    // A method may run a nested event loop: this connection waits until its request is answered.
    c->notifier->setEnabled(false);
    while (c->in.size() >= 4) {
        uint32_t size = 0;
        // The inner cast prevents sign extension: without it a byte such as 0x80 would set the
        // upper bits of the size.
        for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(c->in[i])) << (8 * i);
        // Tested before the body is waited for, so a huge announced length cannot make the buffer
        // grow towards it.
        if (size > kMaxMessage) {
            PutFmt(TLogLevel::WARN, "automation: process %d sent a message of %u bytes; the connection is closed",
                   static_cast<int>(c->pid), size);
            Drop(c);
            return;
        }
        // A message of 10 bytes needs 14 in the buffer; with 12 there, the loop stops and the next
        // read goes on from here.
        if (c->in.size() < 4 + size) break;
        // Copied out, since the erase below moves the buffer's contents.
        const QByteArray body(c->in.data() + 4, static_cast<qsizetype>(size));
        c->in.erase(0, 4 + size);
        QByteArray reply;
        if (!Answer(*c, body, reply)) {
            PutFmt(TLogLevel::WARN, "automation: process %d sent a malformed request; the connection is closed",
                   static_cast<int>(c->pid));
            Drop(c);
            return;
        }
        const QByteArray framed = Frame(reply);
        // A peer gone before its answer must not end this program with SIGPIPE.
        if (!platform::WriteAllToPipe(c->fd.Get(), framed.constData(), static_cast<size_t>(framed.size()))) {
            Drop(c);
            return;
        }
    }
    // Reached only while c is still alive: the paths that drop it have returned before.
    c->notifier->setEnabled(true);
}

void Accept(TRegistration* r) {
    // One activation may stand for several waiting clients, so it accepts until none is left.
    for (;;) {
        platform::UniqueFd fd = platform::AcceptSocket(r->listener.Get(), nullptr, nullptr);
        if (!fd) return;  // none waiting (the listener does not block)
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel supplies the peer's credentials, so the process cannot claim another user id.
        // A refused socket is closed when fd goes out of scope.
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
            PutFmt(TLogLevel::WARN, "automation: refused a connection of process %d of uid %u",
                   static_cast<int>(peer.pid), static_cast<unsigned>(peer.uid));
            continue;
        }
        const timeval timeout{kSendTimeoutSeconds, 0};
        // With the limit a write to a peer that does not read fails instead of blocking, and Serve
        // then drops the connection.
        setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        auto c = std::make_unique<TConnection>();
        c->server = r->server.get();
        c->fd = std::move(fd);
        c->pid = peer.pid;
        c->notifier = std::make_unique<QSocketNotifier>(c->fd.Get(), QSocketNotifier::Read);
        // Stays valid when the unique_ptr is moved into the list or the list grows, because the
        // TConnection itself does not move.
        TConnection* raw = c.get();
        QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [raw] { Serve(raw); });
        PutFmt(TLogLevel::INFO, "automation: %s: connection of process %d", r->className.c_str(),
               static_cast<int>(peer.pid));
        Registry()->connections.push_back(std::move(c));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool IsAutomationStart() {
    // Accepts "-" or "/" before the word in any letter case, so "/Automation" and "-embedding"
    // both match, but "--automation" does not.
    for (const std::string& arg : TakenArguments()) {
        if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
        const std::string rest = Upper(arg.substr(1));
        if (rest == "AUTOMATION" || rest == "EMBEDDING") return true;
    }
    return false;
}

int ArgCount(const TArguments& args) { return args._params ? static_cast<int>(args._params->size()) : 0; }

void GetArg(const TArguments& args, int index, QVariant& value) {
    // Cleared first, so an index out of range or a type not listed below yields an invalid value
    // rather than whatever the caller had in it.
    value = QVariant();
    if (index < 0 || index >= ArgCount(args)) return;
    const QVariant& given = (*args._params)[static_cast<size_t>(index)];
    switch (given.typeId()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Float:
        case QMetaType::Double:
        case QMetaType::QDateTime:
        case QMetaType::QDate:
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::SChar:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt: value = given; break;
        default: break;
    }
}

void SetResult(const TArguments& args, const QVariant& value) {
    if (args._return) *args._return = value;
}

TAutomationObject::TAutomationObject(intptr_t params) : params_(params) {
    ++gLiveObjects;
    gAutomationRunning = true;
    // While clients hold objects, closing the last window must not end the program. The cast gives
    // null when there is no GUI application, and nothing is changed then.
    if (auto* app = qobject_cast<QGuiApplication*>(qApp)) app->setQuitOnLastWindowClosed(false);
}

// Only the last object goes past the first line. With forms still open the program stays for its
// user, and the restored setting ends it when the last window closes; with none it ends now,
// through the hook if one is set, otherwise by quitting the event loop.
TAutomationObject::~TAutomationObject() {
    if (--gLiveObjects > 0) return;
    gAutomationRunning = false;
    if (auto* app = qobject_cast<QGuiApplication*>(qApp)) app->setQuitOnLastWindowClosed(true);
    if (!ScreenForms().empty()) return;
    const char* reason = "TAutomationObject.Destroy";
    Put(TLogLevel::INFO, reason);
    if (TerminateHook())
        TerminateHook()(reason);
    else if (qApp)
        QCoreApplication::quit();
}

int TAutomationObject::LiveCount() { return gLiveObjects.load(); }

HRESULT TAutomationObject::GetTypeInfoCount(uint32_t& count) {
    // Zero tells the client that no type information exists, which agrees with E_NOTIMPL from
    // GetTypeInfo.
    count = 0;
    return S_OK;
}

HRESULT TAutomationObject::GetTypeInfo(void** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// An id is a position in _methods and not Qt's method index. Entries are appended and not removed
// here, so an id once given stays good. Names are taken from last to first: with _methods empty,
// {"about", "close"} gives close 0 and about 1, and asking again returns the same numbers.
HRESULT TAutomationObject::GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids) {
    ids.resize(names.size(), -1);
    HRESULT result = S_OK;
    const QMetaObject* cls = metaObject();
    for (size_t i = names.size(); i-- > 0;) {
        const std::string wanted = Upper("a_" + names[i]);
        int found = -1;
        for (int m = 0; m < cls->methodCount() && found < 0; ++m)
            if (IsMethodOfAutomation(cls->method(m)) && Upper(cls->method(m).name().toStdString()) == wanted) found = m;
        if (found < 0) {
            // The remaining names are still resolved, so the caller gets the ids that exist along
            // with the error.
            result = DISP_E_UNKNOWNNAME;
            continue;
        }
        const QMetaMethod method = cls->method(found);
        auto at = std::find(_methods.begin(), _methods.end(), method);
        if (at == _methods.end()) at = _methods.insert(_methods.end(), method);
        ids[i] = static_cast<int32_t>(at - _methods.begin());
    }
    return result;
}

HRESULT TAutomationObject::Invoke(int32_t dispId, const std::vector<QVariant>& params, QVariant* result,
                                  TExcepInfo* info) {
    // Rejects ids that GetIDsOfNames has not given out, including the -1 that stands for an
    // unknown name.
    if (dispId < 0 || static_cast<size_t>(dispId) >= _methods.size()) return DISP_E_MEMBERNOTFOUND;
    TArguments args{&params, result};
    TArguments* passed = &args;
    // The layout that qt_metacall expects: first the place for a return value, here none, then the
    // address of each argument. The argument is itself a pointer, hence the address of passed.
    void* argv[] = {nullptr, &passed};
    auto fail = [&](const char* source, const char* message) {
        if (info) *info = TExcepInfo{source, message, 1};
        return DISP_E_EXCEPTION;
    };
    // Nothing may be thrown into the event loop that delivered the request, so each exception
    // becomes DISP_E_EXCEPTION. Exception is caught first because it can name its class to the
    // client; the others are reported under the plain name "Exception".
    try {
        // The method's own slot, without the name checks of QMetaMethod::invoke: its one
        // parameter was checked when its id was given out.
        qt_metacall(QMetaObject::InvokeMetaMethod, _methods[static_cast<size_t>(dispId)].methodIndex(), argv);
    } catch (const Exception& e) {
        return fail(e.ClassName(), e.what());
    } catch (const std::exception& e) {
        return fail("Exception", e.what());
    } catch (...) {
        return fail("Exception", "unknown exception");
    }
    return S_OK;
}

std::vector<std::string> AutomationMethodNames(const QMetaObject& cls) {
    std::vector<std::string> names;
    for (int m = 0; m < cls.methodCount(); ++m)
        if (IsMethodOfAutomation(cls.method(m))) names.push_back(cls.method(m).name().toStdString());
    return names;
}

bool AutomationRunning() { return gAutomationRunning.load(); }

// An empty hook brings back the default of quitting the event loop.
void SetAutomationTerminateHook(TAutomationTerminate hook) { TerminateHook() = std::move(hook); }

TAutomationServer::TAutomationServer(const QMetaObject& cls, intptr_t params) : _class(&cls), _params(params) {}

HRESULT TAutomationServer::CreateInstance(bool aggregated, const GUID& iid, TAutomationObject** object) {
    return CreateInstance(aggregated, GuidToString(iid), object);
}

HRESULT TAutomationServer::CreateInstance(bool aggregated, const std::string& iid, TAutomationObject** object) {
    *object = nullptr;
    // An object cannot be made part of another, so such a request fails before the interface is
    // looked at.
    if (aggregated) return CLASS_E_NOAGGREGATION;
    if (!Declares(*_class, Upper(iid))) return E_NOINTERFACE;
    // Works only for a class whose constructor taking intptr_t is marked Q_INVOKABLE; otherwise it
    // returns null and the result is E_FAIL. On S_OK the object belongs to the caller.
    QObject* made = _class->newInstance(Q_ARG(intptr_t, _params));
    *object = qobject_cast<TAutomationObject*>(made);
    if (!*object) {
        delete made;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TAutomationServer::LockServer(bool lock) {
    locks_ += lock ? 1 : -1;
    return S_OK;
}

std::string AutomationSocketPath(const GUID& clsid) {
    std::string digits;
    for (char ch : GuidToString(clsid))
        if (ch != '{' && ch != '}') digits += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return RuntimeFolder() + "/automation-" + digits + ".sock";
}

void RegisterAutomationClass(const GUID& clsid, const QMetaObject& cls, intptr_t params) {
    if (!cls.inherits(&TAutomationObject::staticMetaObject))
        throw Exception(std::string("automation: ") + cls.className() + " is no automation object");
    if (!Registry()) Registry() = new TRegistry;
    const std::string key = GuidToString(clsid);
    // An earlier registration goes first, because it uses the same socket path and its removal
    // deletes that file. If a later step throws, the class id is therefore no longer served.
    if (const auto it = Registry()->classes.find(key); it != Registry()->classes.end()) {
        Withdraw(*it->second);
        Registry()->classes.erase(it);
    }
    auto r = std::make_unique<TRegistration>();
    r->server = std::make_unique<TAutomationServer>(cls, params);
    r->className = cls.className();
    r->path = AutomationSocketPath(clsid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit as well, hence ">=": with the 108 bytes of sun_path on
    // Linux, a path of 107 characters is the longest accepted.
    if (r->path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        throw LastError("automation socket name too long: " + r->path);
    }
    std::memcpy(address.sun_path, r->path.c_str(), r->path.size() + 1);
    r->listener = platform::OpenSocket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (!r->listener) throw LastError("socket");
    // A socket left by a program that ended without withdrawing is no one's any more.
    unlink(r->path.c_str());
    if (bind(r->listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw LastError("bind " + r->path);
    if (listen(r->listener.Get(), 16) != 0) throw LastError("listen " + r->path);
    r->notifier = std::make_unique<QSocketNotifier>(r->listener.Get(), QSocketNotifier::Read);
    // The registration stays at its address when the unique_ptr moves into the map, and Withdraw
    // destroys the notifier before the registration goes.
    TRegistration* raw = r.get();
    QObject::connect(r->notifier.get(), &QSocketNotifier::activated, r->notifier.get(), [raw] { Accept(raw); });
    std::string methods;
    for (const std::string& name : AutomationMethodNames(cls)) methods += (methods.empty() ? "" : ", ") + name;
    PutFmt(TLogLevel::INFO, "automation: %s served as %s at %s; methods: %s", key.c_str(), cls.className(),
           r->path.c_str(), methods.c_str());
    // Stored only after each step has succeeded; on an exception r closes the listener on its way
    // out.
    Registry()->classes[key] = std::move(r);
}

bool AutomationClassesServed() { return Registry() && !Registry()->classes.empty(); }

void RevokeAutomationClasses() {
    if (!Registry()) return;
    // Only the listeners close: connections already accepted keep their objects and go on being
    // served by the factories set aside.
    for (auto& [key, r] : Registry()->classes) Withdraw(*r);
    Registry()->classes.clear();
}

}  // namespace kiv
