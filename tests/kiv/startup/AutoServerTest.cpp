// The automation server: the start switch, the class factory, name resolution and calls of a
// test class, the live objects that end a windowless program, and a second process that calls
// the class over its socket (another user's process refused).
#include "kiv/startup/AutoServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIODevice>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// The class the tests serve: two published methods, one that is not published and one of another
// shape.
class TCalcObject : public TAutomationObject {
    Q_OBJECT
    Q_CLASSINFO("AutomationInterface", "{6B29FC40-CA47-1067-B31D-00DD010662DA}")

public:
    // Q_INVOKABLE puts the constructor in the meta object. The server is handed only that meta
    // object, so without it there would be no constructor to call.
    Q_INVOKABLE explicit TCalcObject(intptr_t params) : TAutomationObject(params) {}

    // The first argument counts tenfold, so swapped arguments give another sum. The parameters
    // given to the server are added so that a test can see which ones were used: 4 and 2 with
    // parameters 0 give 42.
    Q_INVOKABLE void a_Add(kiv::TArguments* args) {
        QVariant a, b;
        GetArg(*args, 0, a);
        GetArg(*args, 1, b);
        SetResult(*args, a.toInt() * 10 + b.toInt() + static_cast<int>(Params()));
    }
    Q_INVOKABLE void a_Fail(kiv::TArguments*) { throw DetailedException("деление на ноль"); }
    // Listed in the meta object, but its argument is not a TArguments pointer, so the name must
    // not resolve.
    Q_INVOKABLE void a_Shape(int) {}
    // Without Q_INVOKABLE the meta object does not list it, so its name cannot be found there.
    void a_Hidden(kiv::TArguments*) {}
};

namespace {

constexpr GUID kCalcClass = MakeGuid("{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}");
// Has to match the AutomationInterface entry of TCalcObject. The interface after it is one that
// the class does not declare.
constexpr GUID kCalcInterface = MakeGuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
constexpr GUID kOtherInterface = MakeGuid("{0000010C-0000-0000-C000-000000000046}");

// Hands ownership of the new object to the caller, so resetting the pointer ends the object. A
// refused creation fails the test and gives null.
std::unique_ptr<TAutomationObject> Make(TAutomationServer& server, const GUID& iid = IID_IDispatch) {
    TAutomationObject* made = nullptr;
    EXPECT_EQ(server.CreateInstance(false, iid, &made), S_OK);
    return std::unique_ptr<TAutomationObject>(made);
}

TEST(AutoServerStart, SwitchesAfterOneDashOrSlash) {
    struct Case {
        const char* argument;
        bool automation;
    };
    // One dash or slash, then the whole word in any letter case. Two dashes, no prefix, a longer
    // word or a dash alone do not count.
    const std::vector<Case> cases = {
        {"/embedding", true},    {"-AUTOMATION", true}, {"-Automation", true},   {"/Embedding", true},
        {"--automation", false}, {"automation", false}, {"-automations", false}, {"-", false},
    };
    for (const Case& c : cases) {
        char program[] = "kiv";
        // A copy, because argv needs writable characters and the table holds literals.
        std::string argument = c.argument;
        char* argv[] = {program, argument.data(), nullptr};
        TakeCommandLine(2, argv);
        EXPECT_EQ(IsAutomationStart(), c.automation) << c.argument;
    }
    // Leaves a command line without a switch for tests that run later in this process.
    char program[] = "kiv";
    char* argv[] = {program, nullptr};
    TakeCommandLine(1, argv);
}

// Records the reasons given for ending the program, so that a test can count them.
class AutoServer : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        SetAutomationTerminateHook([this](const char* reason) { reasons_.push_back(reason); });
    }
    void TearDown() override {
        // The classes are withdrawn while the hook is still set. The hook captures this fixture,
        // so it must be gone before the fixture is.
        RevokeAutomationClasses();
        SetAutomationTerminateHook({});
    }

    test::TempLog log_;
    std::vector<std::string> reasons_;
};

TEST_F(AutoServer, FactoryMakesOnlyDeclaredInterfacesWithoutAggregation) {
    TAutomationServer server(TCalcObject::staticMetaObject, 7);
    // Not a real address, only a value other than null: it shows that a refused creation writes
    // null. It must not be dereferenced.
    TAutomationObject* made = reinterpret_cast<TAutomationObject*>(1);
    EXPECT_EQ(server.CreateInstance(true, IID_IDispatch, &made), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, nullptr);
    made = reinterpret_cast<TAutomationObject*>(1);
    EXPECT_EQ(server.CreateInstance(false, kOtherInterface, &made), E_NOINTERFACE);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(TAutomationObject::LiveCount(), 0) << "no object was made for a refused interface";
    for (const GUID& iid : {IID_IDispatch, IUnknown::IID, kCalcInterface}) {
        std::unique_ptr<TAutomationObject> object = Make(server, iid);
        ASSERT_TRUE(object) << GuidToString(iid);
        EXPECT_TRUE(qobject_cast<TCalcObject*>(object.get()));
        EXPECT_EQ(object->Params(), 7);
    }
    EXPECT_EQ(server.CreateInstance(false, std::string("{6b29fc40-ca47-1067-b31d-00dd010662da}"), &made), S_OK)
        << "the registry text in any letter case";
    delete made;
    // Locks are counted, not switched: two on and one off leave one.
    EXPECT_EQ(server.LockServer(true), S_OK);
    EXPECT_EQ(server.LockServer(true), S_OK);
    EXPECT_EQ(server.LockServer(false), S_OK);
    EXPECT_EQ(server.Locks(), 1);
    EXPECT_EQ(AutomationMethodNames(TCalcObject::staticMetaObject), (std::vector<std::string>{"a_Add", "a_Fail"}));
}

TEST_F(AutoServer, NamesResolveFromTheLastAndCallsReportExceptions) {
    TAutomationServer server(TCalcObject::staticMetaObject, 0);
    std::unique_ptr<TAutomationObject> object = Make(server);
    ASSERT_TRUE(object);
    std::vector<int32_t> ids;
    // Names come without the a_ prefix and in any letter case. ADD, the last, is handled first and
    // gets 0, then fail gets 1. The empty id list grows to fit.
    EXPECT_EQ(object->GetIDsOfNames({"fail", "ADD"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 0})) << "two new names get ids from the last to the first";
    // Ids given out by the first call still hold in this one. The -7 marks the entries that the
    // call leaves alone.
    ids = {-7, -7, -7, -7};
    EXPECT_EQ(object->GetIDsOfNames({"Add", "Nope", "Hidden", "Fail"}, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, -7, -7, 1})) << "unknown names keep their ids, the others resolve";
    EXPECT_EQ(object->GetIDsOfNames({"Shape"}, ids), DISP_E_UNKNOWNNAME) << "not the shape of an automation method";

    QVariant result;
    TExcepInfo info;
    // 4 * 10 + 2 = 42. In the call after it the second argument is missing: GetArg then gives an
    // invalid variant, whose toInt is 0, so the call still succeeds.
    EXPECT_EQ(object->Invoke(0, {QVariant(4), QVariant(2)}, &result, &info), S_OK);
    EXPECT_EQ(result, QVariant(42));
    EXPECT_EQ(object->Invoke(0, {QVariant(4)}, nullptr, &info), S_OK) << "no result asked for, a missing argument";
    EXPECT_EQ(object->Invoke(1, {}, &result, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.source, "DetailedException");
    EXPECT_EQ(info.description, "деление на ноль");
    EXPECT_EQ(info.code, 1);
    EXPECT_EQ(object->Invoke(1, {}, &result, nullptr), DISP_E_EXCEPTION);
    // Only 0 and 1 were given out, so 2 is the first id past the end.
    for (const int32_t id : {-1, 2, 100}) EXPECT_EQ(object->Invoke(id, {}, &result, &info), DISP_E_MEMBERNOTFOUND);

    // Starts other than 0 so that the written zero can be seen; the type info pointer is preset
    // for the same reason.
    uint32_t count = 9;
    EXPECT_EQ(object->GetTypeInfoCount(count), S_OK);
    EXPECT_EQ(count, 0u);
    void* typeInfo = &count;
    EXPECT_EQ(object->GetTypeInfo(&typeInfo), E_NOTIMPL);
    EXPECT_EQ(typeInfo, nullptr);
}

TEST_F(AutoServer, ArgumentsOfTheListedKindsOnly) {
    // The order matters: the first ten are kinds that are passed on, and the last three, the
    // 64-bit integer, the byte array and the list, must come out invalid. The loop tells them
    // apart by index.
    const std::vector<QVariant> params = {
        QVariant(int16_t{-2}),
        QVariant(5),
        QVariant(2.5f),
        QVariant(0.25),
        QVariant(QString("текст")),
        QVariant(true),
        QVariant(uint8_t{200}),
        QVariant(uint16_t{60000}),
        QVariant(4000000000u),
        QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7))),
        QVariant(qlonglong{1} << 40),
        QVariant(QByteArray("b")),
        QVariant(QVariantList{1, 2}),
    };
    const TArguments args{&params, nullptr};
    EXPECT_EQ(ArgCount(args), 13);
    for (int i = 0; i < ArgCount(args); ++i) {
        // Preset to a valid value, so that a GetArg which left it untouched would fail the checks.
        QVariant value(123);
        GetArg(args, i, value);
        if (i < 10)
            EXPECT_EQ(value, params[static_cast<size_t>(i)]) << i;
        else
            EXPECT_FALSE(value.isValid()) << "kind " << params[static_cast<size_t>(i)].typeName();
    }
    for (const int outside : {-1, 13}) {
        QVariant value(1);
        GetArg(args, outside, value);
        EXPECT_FALSE(value.isValid()) << outside;
    }
    SetResult(args, QVariant(1));  // no result asked for: nothing to store, nothing to break
}

TEST_F(AutoServer, TheLastObjectEndsAProgramWithoutForms) {
    TAutomationServer server(TCalcObject::staticMetaObject, 0);
    std::unique_ptr<TAutomationObject> first = Make(server), second = Make(server);
    EXPECT_TRUE(AutomationRunning());
    EXPECT_FALSE(testing::App().quitOnLastWindowClosed()) << "the objects keep the program running";
    first.reset();
    EXPECT_TRUE(reasons_.empty()) << "one object is still alive";
    second.reset();
    EXPECT_FALSE(AutomationRunning());
    EXPECT_EQ(reasons_, (std::vector<std::string>{"TAutomationObject.Destroy"}));

    reasons_.clear();
    auto form = std::make_unique<QWidget>();
    RegisterScreenForm(form.get());
    // Made and destroyed at once, so the live count goes from 0 to 1 and back. With a form
    // registered, that gives no reason to end the program.
    Make(server).reset();
    EXPECT_TRUE(reasons_.empty()) << "a form is open: the program stays";
    EXPECT_FALSE(AutomationRunning());
}

TEST_F(AutoServer, AClassIsNoAutomationObject) {
    // QObject does not derive from TAutomationObject, and the mistake is reported at registration,
    // not at the first call.
    EXPECT_THROW(RegisterAutomationClass(kCalcClass, QObject::staticMetaObject, 0), Exception);
}

// ---------------------------------------------------------------------------------------------
// Another process on the socket

class AutoServerPeer : public AutoServer {
protected:
    void SetUp() override {
        AutoServer::SetUp();
        run_ = log_.Dir() + "run";
        std::filesystem::create_directories(run_);
        // The sockets are made below this folder, so the test's own one keeps them apart from
        // those of a running program. It has to be set before a class is registered.
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    }
    void TearDown() override {
        // The classes are withdrawn first, while the variable still names the folder their sockets
        // are in.
        AutoServer::TearDown();
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Runs body in a child process while this one serves its events; body's text, read from a
    // pipe, and its exit status.
    std::pair<std::string, int> Child(const std::function<std::string()>& body) {
        platform::UniqueFd ends[2];
        EXPECT_TRUE(platform::OpenPipe(ends));
        const pid_t pid = fork();
        if (pid == 0) {
            ends[0].Reset();
            const std::string text = body();
            platform::WriteAll(ends[1].Get(), text.data(), text.size());
            // Leaves without running the exit handlers and static destructors copied from the test
            // process, and without going on into the rest of the tests.
            _exit(0);
        }
        // Must be closed here too: the read at the end stops only when no process holds the write
        // end.
        ends[1].Reset();
        childPid_ = pid;
        int status = -1;
        QElapsedTimer timer;
        timer.start();
        // The server lives in this process, so a blocking wait would leave the child's requests
        // unanswered. Events are served in turns of about 20 ms and the child is polled between
        // them, for up to 20 seconds.
        while (timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (waitpid(pid, &status, WNOHANG) == pid) break;
        }
        // After the deadline status is still -1, which does not read as a normal exit. The child
        // is killed and then waited for, so that no zombie stays and its end of the pipe closes.
        if (!WIFEXITED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // The connection's end is seen on the next passes of the loop.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::string text;
        char chunk[4096];
        // Read only after the child has ended, so the text must fit in the pipe's buffer. A longer
        // one would block the child in its write until the deadline.
        for (ssize_t n; (n = platform::ReadSome(ends[0].Get(), chunk, sizeof chunk)) > 0;) text.append(chunk, n);
        return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    std::string run_;
    pid_t childPid_ = 0;
};

// The caller's side of the wire, as another program would speak it.
class TPeer {
public:
    // The zeroed address and the length less one keep sun_path terminated. A longer path would be
    // cut short, so the test folder's path has to fit.
    explicit TPeer(const std::string& path) : fd_(platform::OpenSocket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool Connected() const { return connected_; }
    // Sends the request written by write and answers the reply's stream; an empty reply when the
    // server closed the connection.
    template <class W>
    QByteArray Call(W write) {
        // A reply is a 4-byte size followed by that many bytes. A connection closed at either
        // point gives fewer bytes than asked for, and that becomes the empty reply.
        if (!Send(write)) return {};
        uint32_t replySize = 0;
        if (platform::ReadFull(fd_.Get(), &replySize, 4) != 4) return {};
        QByteArray reply(static_cast<qsizetype>(replySize), '\0');
        if (platform::ReadFull(fd_.Get(), reply.data(), replySize) != static_cast<ssize_t>(replySize)) return {};
        return reply;
    }
    // Sends the request without waiting for its reply; false when it could not be sent.
    template <class W>
    bool Send(W write) {
        // The body is written into memory first because its size goes ahead of it.
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        // The stream version decides how values such as variants are laid out, so both ends must
        // use the same one.
        out.setVersion(QDataStream::Qt_6_0);
        write(out);
        const uint32_t size = static_cast<uint32_t>(body.size());  // little-endian on this machine
        // A server that refused the connection may have closed it already: that is an empty
        // reply, not SIGPIPE.
        return platform::WriteAllToPipe(fd_.Get(), &size, 4) &&
               platform::WriteAllToPipe(fd_.Get(), body.constData(), size);
    }
    void Close() { fd_.Reset(); }

private:
    platform::UniqueFd fd_;
    bool connected_ = false;
};

// Cast to unsigned so that a failure code, negative as a qint32, prints as its eight digits, such
// as 80020009.
std::string Hex(qint32 hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(hr));
    return text;
}

TEST_F(AutoServerPeer, ASecondProcessCallsTheClass) {
    RegisterAutomationClass(kCalcClass, TCalcObject::staticMetaObject, 0);
    const std::string path = AutomationSocketPath(kCalcClass);
    EXPECT_NE(path.find("/kiv/automation-2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81.sock"), std::string::npos) << path;
    const auto [text, status] = Child([&] {
        TPeer peer(path);
        if (!peer.Connected()) return std::string("not connected");
        // A failed expectation in the child would be lost with it, so each result goes into a text
        // that the parent checks.
        std::string report;
        // Shared so that the stream lives to the end of the statement that dereferences it, long
        // enough for the whole chain of >>. A QDataStream cannot be copied.
        auto stream = [](const QByteArray& reply) {
            auto in = std::make_shared<QDataStream>(reply);
            in->setVersion(QDataStream::Qt_6_0);
            return in;
        };
        // Each request starts with a byte: 1 makes an object from an interface id and the
        // aggregation flag, 2 resolves names, 3 calls a method by id and 4 releases. The last
        // three go on with the object's number, which the reply to 1 gives. The replies read here
        // start with the result code.
        qint32 hr = 0;
        quint32 object = 0;
        *stream(peer.Call(
            [](QDataStream& s) { s << quint8(1) << QString("{00020400-0000-0000-C000-000000000046}") << false; })) >>
            hr >> object;
        report += "create=" + Hex(hr) + ";";
        QList<qint32> ids;
        *stream(peer.Call([&](QDataStream& s) {
            s << quint8(2) << object << QStringList{"Fail", "Add"} << QList<qint32>{-1, -1};
        })) >>
            hr >> ids;
        report += "names=" + Hex(hr) + ":" + std::to_string(ids.value(0)) + "," + std::to_string(ids.value(1)) + ";";
        // Kept now, because the next reply overwrites ids.
        const qint32 add = ids.value(1), fail = ids.value(0);
        *stream(peer.Call([&](QDataStream& s) {
            // The ids travel with the request as starting values, so the unknown name brings its
            // -5 back.
            s << quint8(2) << object << QStringList{"add", "Nope"} << QList<qint32>{-1, -5};
        })) >>
            hr >> ids;
        report += "unknown=" + Hex(hr) + ":" + std::to_string(ids.value(0)) + "," + std::to_string(ids.value(1)) + ";";
        QVariant result;
        QString source, description;
        qint32 code = 0;
        *stream(peer.Call([&](QDataStream& s) {
            s << quint8(3) << object << add << QVariantList{QVariant(3), QVariant(4)} << true;
        })) >>
            hr >> result >> source >> description >> code;
        report += "add=" + Hex(hr) + ":" + result.toString().toStdString() + ";";
        *stream(peer.Call([&](QDataStream& s) { s << quint8(3) << object << fail << QVariantList{} << true; })) >> hr >>
            result >> source >> description >> code;
        report += "fail=" + Hex(hr) + ":" + source.toStdString() + ":" + description.toStdString() + ":" +
                  std::to_string(code) + ";";
        *stream(peer.Call([&](QDataStream& s) { s << quint8(3) << object << qint32(9) << QVariantList{} << true; })) >>
            hr;
        report += "member=" + Hex(hr) + ";";
        *stream(peer.Call([&](QDataStream& s) { s << quint8(4) << object; })) >> hr;
        report += "release=" + Hex(hr) + ";";
        *stream(peer.Call([&](QDataStream& s) { s << quint8(3) << object << add << QVariantList{} << true; })) >> hr;
        // A call on the released number gets a code of its own, 80010108, not the 80020003 of an
        // unknown method id.
        report += "gone=" + Hex(hr) + ";";
        // One more object, left for the server to release when the connection closes.
        *stream(peer.Call(
            [](QDataStream& s) { s << quint8(1) << QString("{00000000-0000-0000-C000-000000000046}") << true; })) >>
            hr >> object;
        report += "aggregated=" + Hex(hr) + ";";
        *stream(peer.Call(
            [](QDataStream& s) { s << quint8(1) << QString("{6b29fc40-ca47-1067-b31d-00dd010662da}") << false; })) >>
            hr >> object;
        report += "own=" + Hex(hr) + ";";
        return report;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text,
              "create=00000000;names=00000000:1,0;unknown=80020006:0,-5;add=00000000:34;"
              "fail=80020009:DetailedException:деление на ноль:1;member=80020003;release=00000000;gone=80010108;"
              "aggregated=80040110;own=00000000;");
    EXPECT_EQ(TAutomationObject::LiveCount(), 0) << "the closed connection released its object";
    // One reason comes from the release request, the other from the second object, let go when the
    // connection closed.
    EXPECT_EQ(reasons_.size(), 2u) << "each last object of a program without forms ends it";
    const std::string log = test::TempLog::Read(log_.LogFolder() + "Kiv.log");
    EXPECT_NE(log.find("TCalcObject"), std::string::npos);
    EXPECT_NE(log.find("methods: a_Add, a_Fail"), std::string::npos) << log;
    EXPECT_NE(log.find("connection of process " + std::to_string(childPid_)), std::string::npos);
}

TEST_F(AutoServerPeer, ARegisteredClassIdIsServedAnewAndMalformedRequestsAreDropped) {
    RegisterAutomationClass(kCalcClass, TCalcObject::staticMetaObject, 1);
    RegisterAutomationClass(kCalcClass, TCalcObject::staticMetaObject, 2);
    const std::string path = AutomationSocketPath(kCalcClass);
    const auto [text, status] = Child([&] {
        std::string report;
        TPeer peer(path);
        qint32 hr = 0;
        quint32 object = 0;
        QDataStream in(peer.Call(
            [](QDataStream& s) { s << quint8(1) << QString("{00020400-0000-0000-C000-000000000046}") << false; }));
        in.setVersion(QDataStream::Qt_6_0);
        in >> hr >> object;
        QDataStream result(
            peer.Call([&](QDataStream& s) { s << quint8(2) << object << QStringList{"Add"} << QList<qint32>{-1}; }));
        QList<qint32> ids;
        result >> hr >> ids;
        QDataStream call(peer.Call([&](QDataStream& s) {
            // Arguments of 0 and 0 leave only the parameters in the sum, so the result tells which
            // registration made the object.
            s << quint8(3) << object << ids.value(0) << QVariantList{QVariant(0), QVariant(0)} << true;
        }));
        call.setVersion(QDataStream::Qt_6_0);
        QVariant sum;
        call >> hr >> sum;
        report += "params=" + sum.toString().toStdString() + ";";
        // 99 is none of the request kinds. The server closes the connection and sends no error
        // code, which Call turns into an empty reply.
        report += peer.Call([](QDataStream& s) { s << quint8(99); }).isEmpty() ? "dropped" : "answered";
        return report;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "params=2;dropped") << "the second registration's parameters serve";
    EXPECT_TRUE(AutomationClassesServed());
    RevokeAutomationClasses();
    EXPECT_FALSE(AutomationClassesServed());
    EXPECT_FALSE(TPeer(path).Connected()) << "withdrawn: the socket is gone";
    EXPECT_NE(test::TempLog::Read(log_.LogFolder() + "Kiv.log").find("sent a malformed request"), std::string::npos);
    EXPECT_EQ(TAutomationObject::LiveCount(), 0);
}

TEST_F(AutoServerPeer, APeerGoneBeforeItsAnswerLeavesTheServerServing) {
    RegisterAutomationClass(kCalcClass, TCalcObject::staticMetaObject, 0);
    const std::string path = AutomationSocketPath(kCalcClass);
    const auto create = [](QDataStream& s) {
        s << quint8(1) << QString("{00020400-0000-0000-C000-000000000046}") << false;
    };
    {
        // The system completes the connection before the event loop has run, so this process can
        // be its own peer. It must not wait for a reply, though, as no event is served meanwhile.
        TPeer gone(path);
        ASSERT_TRUE(gone.Connected());
        ASSERT_TRUE(gone.Send(create));
        gone.Close();
    }
    // The request is read and answered into the closed connection: a failed write, no SIGPIPE.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A second, ordinary peer shows that the server still answers.
    const auto [text, status] = Child([&] {
        TPeer peer(path);
        if (!peer.Connected()) return std::string("not connected");
        QDataStream reply(peer.Call(create));
        reply.setVersion(QDataStream::Qt_6_0);
        qint32 hr = -1;
        reply >> hr;
        return "create=" + Hex(hr);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "create=00000000");
    EXPECT_EQ(TAutomationObject::LiveCount(), 0) << "both connections' objects are released";
}

TEST_F(AutoServerPeer, AnotherUsersProcessIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    RegisterAutomationClass(kCalcClass, TCalcObject::staticMetaObject, 0);
    const std::string path = AutomationSocketPath(kCalcClass);
    // Open the way to the socket, as a careless setup might: the peer's uid still stops it.
    for (const std::string& folder : {log_.Dir(), run_, run_ + "/kiv"}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    const auto [text, status] = Child([&] {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("no second user");
        TPeer peer(path);
        if (!peer.Connected()) return std::string("not connected");
        // With the way open, connect itself can succeed. The refusal comes afterwards, as a
        // connection closed without a reply.
        const QByteArray reply = peer.Call(
            [](QDataStream& s) { s << quint8(1) << QString("{00020400-0000-0000-C000-000000000046}") << false; });
        return std::string(reply.isEmpty() ? "refused" : "served");
    });
    EXPECT_EQ(text, "refused");
    EXPECT_EQ(TAutomationObject::LiveCount(), 0);
    EXPECT_NE(test::TempLog::Read(log_.LogFolder() + "Kiv.log")
                  .find("refused a connection of process " + std::to_string(childPid_) + " of uid 65534"),
              std::string::npos);
}

}  // namespace
}  // namespace kiv

#include "AutoServerTest.moc"
