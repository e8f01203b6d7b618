/*
 * Publishes automation classes on the session bus and turns incoming calls into calls of
 * automation objects. Each served class id has a TBusClass with its own bus connection, a factory,
 * the objects made so far and a cache of callers' user ids. Its TBusObjects receives the calls
 * under "/", checks the caller, then either creates an object or finds one by its path and invokes
 * the named method on it. When a caller leaves the bus, the watcher makes Forget release what that
 * caller held. ServeAutomationClassOnBus keeps a TBusClass only if its Serve succeeded.
 */
#include "kiv/startup/AutoBus.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <map>
#include <memory>

#include "kiv/startup/AutoServer.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

const QString kObjectsPath = QStringLiteral("/objects/");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kUnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

QString Interface() { return QString::fromLatin1(kAutomationBusInterface); }

// An error name from an exception's class: the letters, digits and "_" of it.
QString ErrorName(const std::string& source) {
    QString element;
    for (char c : source)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') element += QChar(c);
    // An element of a D-Bus error name may be neither empty nor begin with a digit, hence the "E":
    // "2Big" becomes "E2Big", and "my::Error" needs none and becomes "myError".
    if (element.isEmpty() || element[0].isDigit()) element.prepend(QChar('E'));
    return Interface() + "." + element;
}

QString HresultText(HRESULT hr) {
    // The cast keeps a negative code from being printed with a minus sign. toUpper also raises the
    // "x" of the prefix, which replace puts back: 0x8000ffff comes out as "0x8000FFFF".
    return QStringLiteral("0x%1").arg(static_cast<uint32_t>(hr), 8, 16, QChar('0')).toUpper().replace("0X", "0x");
}

class TBusClass;

// The objects of one class id under "/".
class TBusObjects : public QDBusVirtualObject {
public:
    // The owner holds this object as a member, so the reference lives as long as it is needed.
    explicit TBusObjects(TBusClass& owner) : owner_(owner) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    TBusClass& owner_;
};

// Each class id gets a connection of its own because the objects of every class are published
// under the same root path "/". The members are initialised in the order of their declaration:
// busName_ must precede connectionName_, and that must precede connection_ and watcher_, as each
// is built from the one before.
class TBusClass {
public:
    TBusClass(const GUID& clsid, const QMetaObject& cls, intptr_t params)
        : server(cls, params),
          cls_(&cls),
          busName_(QString::fromStdString(AutomationBusName(clsid))),
          connectionName_("kiv-automation-" + busName_),
          connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)),
          objects_(*this),
          watcher_(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration) {
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, &watcher_,
                         [this](const QString& caller) { Forget(caller); });
    }
    // New calls are cut off first, then the objects are released, and only then is the connection
    // given up. disconnectFromBus drops Qt's named reference; the connection itself closes when
    // the members that hold a copy of it are destroyed.
    ~TBusClass() {
        if (connection_.isConnected()) {
            connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            connection_.unregisterService(busName_);
        }
        objects.clear();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    // The objects are registered before the name is claimed, so that a client waiting for the name
    // finds them there as soon as it appears. On false the caller is expected to destroy this
    // instance, which undoes the steps already taken.
    bool Serve() {
        if (!connection_.isConnected()) {
            PutFmt(TLogLevel::WARN, "automation: no session bus (%s)",
                   connection_.lastError().message().toUtf8().constData());
            return false;
        }
        if (!connection_.registerVirtualObject(QStringLiteral("/"), &objects_, QDBusConnection::SubPath)) {
            Put(TLogLevel::WARN, "automation: the objects cannot be published on the session bus");
            return false;
        }
        // Without queueing the answer is final at once: either the name is ours now, or another
        // connection has it and serving fails. Nobody can take the name over later.
        const auto reply = connection_.interface()->registerService(
            busName_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            PutFmt(TLogLevel::WARN, "automation: the bus name %s is not ours (%s)", busName_.toUtf8().constData(),
                   reply.error().message().toUtf8().constData());
            return false;
        }
        PutFmt(TLogLevel::INFO, "automation: %s served on the session bus as %s", cls_->className(),
               busName_.toUtf8().constData());
        return true;
    }

    // Whether the caller runs as this process's user; asked of the bus once per caller.
    bool SameUser(const QString& caller) {
        auto it = uids_.find(caller);
        if (it == uids_.end()) {
            const auto uid = connection_.interface()->serviceUid(caller);
            // A failed query is stored as -1. Kept in 64 bits it cannot equal any real user id,
            // not even 4294967295, so such a caller is refused.
            it = uids_.emplace(caller, uid.isValid() ? static_cast<int64_t>(uid.value()) : -1).first;
            // Watching begins with the first call, so that Forget also clears the cached id of a
            // caller that never made an object.
            watcher_.addWatchedService(caller);
        }
        return it->second == static_cast<int64_t>(geteuid());
    }

    void Forget(const QString& caller) {
        uids_.erase(caller);
        watcher_.removeWatchedService(caller);
        // The objects go one by one: the last one may end the program's event loop.
        for (auto it = objects.begin(); it != objects.end();) {
            if (it->second.owner == caller)
                it = objects.erase(it);
            else
                ++it;
        }
    }

    struct TBusObject {
        // The bus name of the calling connection, as message.service() gives it; handleMessage
        // compares it on each later call.
        QString owner;
        std::unique_ptr<TAutomationObject> object;
    };
    TAutomationServer server;
    // The key is the number at the end of the object's path.
    std::map<quint32, TBusObject> objects;
    quint32 nextObject = 1;
    const QMetaObject* Class() const { return cls_; }

private:
    const QMetaObject* cls_;
    QString busName_;
    QString connectionName_;
    QDBusConnection connection_;
    TBusObjects objects_;
    QDBusServiceWatcher watcher_;
    std::map<QString, int64_t> uids_;
};

void Reply(const QDBusConnection& connection, const QDBusMessage& reply) { connection.send(reply); }

std::vector<QVariant> Arguments(const QDBusMessage& message) {
    // A client may send an argument plainly or wrapped in a variant; one layer of wrapping is
    // removed, so that a method sees the same value in both cases.
    std::vector<QVariant> args;
    for (const QVariant& a : message.arguments())
        args.push_back(a.userType() == qMetaTypeId<QDBusVariant>() ? a.value<QDBusVariant>().variant() : a);
    return args;
}

// False leaves the message to Qt; true means that a reply has been sent here, which each such path
// does exactly once. The user check stands before the interface, path and arguments are looked at,
// so a refused caller learns nothing about them.
bool TBusObjects::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString iface = message.interface();
    // The bus's own interfaces (introspection, ping) are answered by the connection.
    if (iface.startsWith(QLatin1String("org.freedesktop.DBus."))) return false;
    if (!owner_.SameUser(message.service())) {
        PutFmt(TLogLevel::WARN, "automation: refused a call of %s, a process of another user",
               message.service().toUtf8().constData());
        Reply(connection, message.createErrorReply(kAccessDenied, QStringLiteral("another user's process")));
        return true;
    }
    // D-Bus lets a method call omit its interface, so an empty one is accepted.
    if (!iface.isEmpty() && iface != Interface()) {
        Reply(connection, message.createErrorReply(kUnknownMethod, "no interface " + iface));
        return true;
    }
    const QString path = message.path();
    const QString member = message.member();
    if (path == QLatin1String("/")) {
        if (member != QLatin1String("CreateInstance")) {
            Reply(connection, message.createErrorReply(kUnknownMethod, "no method " + member));
            return true;
        }
        const QList<QVariant> args = message.arguments();
        if (args.size() != 1 || args[0].typeId() != QMetaType::QString) {
            Reply(connection, message.createErrorReply(kInvalidArgs, QStringLiteral("CreateInstance(s iid)")));
            return true;
        }
        TAutomationObject* made = nullptr;
        const HRESULT hr = owner_.server.CreateInstance(false, args[0].toString().toStdString(), &made);
        if (hr != S_OK) {
            Reply(connection, message.createErrorReply(ErrorName("HRESULT"), HresultText(hr)));
            return true;
        }
        // Numbers are handed out upwards and not given back on release, so a path kept by a client
        // does not come to mean a newer object. The map takes ownership of the object together
        // with the caller's name.
        const quint32 id = owner_.nextObject++;
        owner_.objects[id] = {message.service(), std::unique_ptr<TAutomationObject>(made)};
        Reply(connection,
              message.createReply(QVariant::fromValue(QDBusObjectPath(kObjectsPath + QString::number(id)))));
        return true;
    }
    bool number = false;
    // "/objects/12" gives 12. For "/objects/" or "/objects/x" the conversion leaves number false,
    // as does any path outside the prefix, and the lookup is then skipped.
    const quint32 id = path.startsWith(kObjectsPath) ? path.mid(kObjectsPath.size()).toUInt(&number) : 0;
    const auto it = number ? owner_.objects.find(id) : owner_.objects.end();
    // Someone else's object is answered exactly like a missing one, so a caller cannot tell which
    // numbers are in use.
    if (it == owner_.objects.end() || it->second.owner != message.service()) {
        Reply(connection, message.createErrorReply(kUnknownObject, "no object " + path));
        return true;
    }
    // Compared with exact letter case and before the method lookup: "Release" always means letting
    // go, while "release" goes on to the object's own methods.
    if (member == QLatin1String("Release")) {
        Reply(connection, message.createReply());
        owner_.objects.erase(it);  // after the reply: the last object may end the event loop
        return true;
    }
    TAutomationObject* object = it->second.object.get();
    std::vector<int32_t> ids;
    if (object->GetIDsOfNames({member.toStdString()}, ids) != S_OK) {
        Reply(connection, message.createErrorReply(kUnknownMethod, "no method " + member));
        return true;
    }
    QVariant result;
    TExcepInfo info;
    // The info is filled in only for DISP_E_EXCEPTION; other failures have just their code to
    // report.
    const HRESULT hr = object->Invoke(ids[0], Arguments(message), &result, &info);
    if (hr == DISP_E_EXCEPTION) {
        Reply(connection, message.createErrorReply(ErrorName(info.source), QString::fromStdString(info.description)));
    } else if (hr != S_OK) {
        Reply(connection, message.createErrorReply(ErrorName("HRESULT"), HresultText(hr)));
    } else {
        // The result's type differs from call to call, so it travels inside a variant. An invalid
        // QVariant means that the method set no result, and the reply is then empty.
        Reply(connection, result.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(result)))
                                           : message.createReply());
    }
    return true;
}

QString TBusObjects::introspect(const QString& path) const {
    QString xml = "<interface name=\"" + Interface() + "\">";
    if (path == QLatin1String("/")) {
        xml +=
            "<method name=\"CreateInstance\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"object\" type=\"o\" direction=\"out\"/></method>";
    } else {
        xml += "<method name=\"Release\"/>";
        // The "a_" prefix is cut off because clients call without it: a_about is listed as
        // "about". No arguments are listed, since the methods take them as one untyped list.
        for (const std::string& name : AutomationMethodNames(*owner_.Class()))
            xml += "<method name=\"" + QString::fromStdString(name.substr(2)) + "\"/>";
    }
    return xml + "</interface>";
}

std::map<std::string, std::unique_ptr<TBusClass>>& Classes() {
    // The map is allocated and not freed, so no bus connection is torn down by static destruction
    // at exit; entries go through erase or clear.
    static auto* classes = new std::map<std::string, std::unique_ptr<TBusClass>>;
    return *classes;
}

}  // namespace

std::string AutomationBusName(const GUID& clsid) {
    std::string digits;
    for (char c : GuidToString(clsid))
        if (c != '{' && c != '}' && c != '-') digits += c;
    // An element of a bus name must not begin with a digit, which a class id may do, hence the "C"
    // before the digits.
    return std::string(kAutomationBusInterface) + ".C" + digits;
}

bool ServeAutomationClassOnBus(const GUID& clsid, const QMetaObject& cls, intptr_t params) {
    const std::string key = GuidToString(clsid);
    // The old instance has to go before the new one is built: it owns the bus name, and its
    // connection has the same name in Qt. If the new one then fails to serve, the class id is left
    // without any.
    Classes().erase(key);
    auto served = std::make_unique<TBusClass>(clsid, cls, params);
    if (!served->Serve()) return false;
    Classes()[key] = std::move(served);
    return true;
}

void RevokeAutomationClassesOnBus() { Classes().clear(); }

// Asks Qt's shared session connection, which is separate from those of the served classes.
bool SessionBusAvailable() { return QDBusConnection::sessionBus().isConnected(); }

}  // namespace kiv
