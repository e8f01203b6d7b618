// The program's automation object and its registration: the object's two methods against a
// kernel of doubles, the class id text, the registered command line and its argument list, the
// registration run from an ".apreg" file, and the object served on a private session bus (a
// client's calls, and the bus starting the registered command line).
#include "kiv/startup/KivAuto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/SpawnedProcess.h"
#include "../StartDoubles.h"
#include "kiv/startup/ApregFile.h"
#include "kiv/startup/AutoBus.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/system/RegUtils.h"

namespace kiv {
namespace {

constexpr char kClassId[] = "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}";

// The module of the tests' node type 11, recording the whole descriptor of each activation.
class TDescModule : public test::TRecordingModule {
public:
    std::vector<TActivationDesc> descs;
    void Activate(TActivationDesc& desc) override {
        test::TRecordingModule::Activate(desc);
        // Stores a copy, so the tests can look at the descriptor after the activation has
        // returned.
        descs.push_back(desc);
    }
};

// The object against a kernel whose tree knows node 10 (type 11, served by the module), 20 (a
// folder) and 30 (a type no module serves).
class KivAutoObject : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        tree->types = {{10, 11}, {20, 0}, {30, 30}};
        // The module text ties node type 11 to testmod, so node 10 can be activated, while type 30
        // is left without a module.
        test::FitStartNeighbours(*kernelDouble, tree.Get(), module.Get(),
                                 "[module]\nname = testmod\n[node_type]\nid = 11\n");
        kernel = ComPtr<IKivoraKernel>(kernelDouble.Get());
        object = Make();
    }
    // Creates the object through the server class, as for a real client. The context passed is the
    // address of the kernel pointer, not the kernel itself, so a test can clear the pointer later
    // and the existing object sees the change.
    std::unique_ptr<TAutomationObject> Make() {
        TAutomationServer server(TKivAutoObject::staticMetaObject, reinterpret_cast<intptr_t>(&kernel));
        TAutomationObject* made = nullptr;
        EXPECT_EQ(server.CreateInstance(false, IID_IDispatch, &made), S_OK);
        return std::unique_ptr<TAutomationObject>(made);
    }
    // Calls the method by its client's name; the error's description, empty on success.
    std::string Call(const char* name, const std::vector<QVariant>& args, QVariant* result = nullptr,
                     std::string* source = nullptr) {
        // Follows the two steps of a late-bound client, first looking up the id for the name and
        // then invoking by id.
        std::vector<int32_t> ids;
        EXPECT_EQ(object->GetIDsOfNames({name}, ids), S_OK) << name;
        TExcepInfo info;
        const HRESULT hr = object->Invoke(ids[0], args, result, &info);
        if (source) *source = info.source;
        // Only DISP_E_EXCEPTION carries a description. Another failure code becomes the fixed text
        // HRESULT, so it cannot pass for a success.
        return hr == S_OK ? std::string() : (hr == DISP_E_EXCEPTION ? info.description : "HRESULT");
    }

    test::TempLog log;
    ComPtr<test::TKernelDouble> kernelDouble = test::MakeKernelDouble();
    ComPtr<test::TKnownNodes> tree{new test::TKnownNodes};
    ComPtr<TDescModule> module{new TDescModule};
    ComPtr<IKivoraKernel> kernel;
    // Declared after kernel and so destroyed before it, since the object holds that member's
    // address.
    std::unique_ptr<TAutomationObject> object;
};

TEST_F(KivAutoObject, AboutNamesThePlatform) {
    QVariant result;
    EXPECT_EQ(Call("about", {}, &result), "");
    EXPECT_EQ(result.toString(), "QUORVEL Platform");
    // The class declares its methods with the prefix a_, while clients call them without it, as
    // Call("about") does above.
    EXPECT_EQ(AutomationMethodNames(TKivAutoObject::staticMetaObject),
              (std::vector<std::string>{"a_about", "a_activate"}));
}

TEST_F(KivAutoObject, ActivateBuildsTheDescriptorByArguments) {
    const struct {
        // The node id, then optionally the script function and one argument for it. The argument's
        // own type picks the descriptor's type: text, integer or double, with true passed as the
        // integer 1.
        std::vector<QVariant> args;
        std::string function;
        int32_t type;  // of the script argument; -1 for none
        std::string text;
        int32_t integer;
        double real;
    } cases[] = {
        {{10}, "", -1, "", 0, 0},
        {{QStringLiteral("10")}, "", -1, "", 0, 0},  // any value that converts to a number
        {{10.0, QStringLiteral("f")}, "f", -1, "", 0, 0},
        {{10, QStringLiteral("f"), QStringLiteral("x")}, "f", jvkString, "x", 0, 0},
        {{10, QStringLiteral("f"), 5}, "f", jvkInteger, "", 5, 0},
        {{10, QStringLiteral("f"), true}, "f", jvkInteger, "", 1, 0},
        {{10, QStringLiteral("f"), 2.5}, "f", jvkDouble, "", 0, 2.5},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a size of 1 proves that this one call activated the node
        // exactly once.
        module->descs.clear();
        ASSERT_EQ(Call("activate", c.args), "") << c.function << " " << c.type;
        ASSERT_EQ(module->descs.size(), 1u);
        const TActivationDesc& d = module->descs[0];
        EXPECT_EQ(d.nodeId, 10);
        EXPECT_EQ(d.jsFunction, c.function);
        ASSERT_EQ(d.args.size(), c.type < 0 ? 0u : 1u);
        if (c.type < 0) continue;
        EXPECT_EQ(d.args[0].var_type, c.type);
        // The value fields that do not belong to the argument's type are checked as well. For 2.5
        // the integer must stay 0, and for 5 the real must stay 0.
        EXPECT_EQ(d.args[0].string_value, c.text);
        EXPECT_EQ(d.args[0].int_value, c.integer);
        EXPECT_EQ(d.args[0].double_value, c.real);
    }
}

TEST_F(KivAutoObject, ActivateErrorsActivateNothing) {
    const struct {
        std::vector<QVariant> args;
        std::string error;
        // The name of the exception class. A node id that is no number fails in the conversion
        // with EConvertError, and the other failures come as plain Exception. For a date or a list
        // the message is the name of the type that cannot be passed on.
        std::string source;
    } cases[] = {
        {{99}, "Node with ID:99 not found", "Exception"},
        {{30}, "Node with type:30 not supports activation", "Exception"},
        {{10, QStringLiteral("f"), QDateTime(QDate(2024, 3, 5), QTime(14, 7))}, "QDateTime", "Exception"},
        {{10, QStringLiteral("f"), QVariantList{1, 2}}, "QVariantList", "Exception"},
        {{QStringLiteral("десять")}, "'десять' is not a valid floating point value", "EConvertError"},
        {{20}, "", ""},  // a folder: no error and no effect
    };
    for (const auto& c : cases) {
        std::string source;
        EXPECT_EQ(Call("activate", c.args, nullptr, &source), c.error);
        EXPECT_EQ(source, c.source) << c.error;
    }
    // Checked after the whole loop, so one activation by any of the cases would fail it.
    EXPECT_TRUE(module->descs.empty());
    kernel = nullptr;  // before the kernel exists, and after it is finalised
    EXPECT_EQ(Call("activate", {10}), "Ядро не инициализировано");
}

TEST(KivAutoClassId, OnlyTheBracedForm) {
    // Lower case digits are accepted and come back in upper case, so class ids can be compared as
    // text after a round trip.
    EXPECT_EQ(GuidToString(StringToGUID("{2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81}")), kClassId);
    // Among these are a text without braces, one with a digit short, one with a plus in place of a
    // dash, and one with a letter that is no hex digit.
    for (const char* bad : {"", "2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81", "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A8}",
                            "{2F0E1C44+7D1B-4B7E-9C51-0A3E5D6F7A81}", "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7AG1}"}) {
        EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
    }
    // The inner handler checks the message and throws on, so the outer macro can check that
    // something was thrown at all. Without the rethrow the macro would fail.
    EXPECT_THROW(
        {
            try {
                RegisterKivAutoClass("", nullptr);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Не задан CLSID!");
                throw;
            }
        },
        Exception);
}

// ---------------------------------------------------------------------------------------------
// The registered command line

class KivAutoRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = log.Dir() + "home";
        std::filesystem::create_directories(root_);
        // Points the settings and data folders into the test's own folder, so that registering
        // does not touch those of the user running the tests.
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        classid.strVal = kClassId;
    }
    void TearDown() override {
        // The settings, the hook, the arguments and the environment belong to the whole process
        // and would otherwise leak into later tests.
        for (cvar_t* v : {&server.name, &database.name, &database.user, &progid, &classid}) v->strVal.clear();
        SetRegistrationNoticeHook(nullptr);
        test::TakeArguments({});
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void Connection(const std::string& s, const std::string& d, const std::string& u) {
        server.name.strVal = s;
        database.name.strVal = d;
        database.user.strVal = u;
    }
    test::TempLog log;
    // The expected command lines start with this path. Its initialiser uses log, so it must be
    // declared after it.
    const std::string program = log.Dir() + "bin/Kiv";
    std::string root_;
};

TEST_F(KivAutoRegistration, CommandLineAndArgumentsOfTheConnection) {
    const struct {
        std::string server, database, user;
        // The text form quotes only the program and joins the rest with spaces, so a server named
        // "a b" can no longer be told from two words. The argument list below keeps it as one
        // element.
        std::string line;
        std::vector<std::string> argv;
    } cases[] = {
        {"", "", "", "\"" + program + "\" --login --clsid " + kClassId, {program, "--login", "--clsid", kClassId}},
        {"srv:5001",
         "main",
         "ivanov",
         "\"" + program + "\" --login --server srv:5001 --db main --user ivanov --clsid " + kClassId,
         {program, "--login", "--server", "srv:5001", "--db", "main", "--user", "ivanov", "--clsid", kClassId}},
        {"a b",
         "",
         "o'brien \"x\"",
         "\"" + program + "\" --login --server a b --user o'brien \"x\" --clsid " + kClassId,
         {program, "--login", "--server", "a b", "--user", "o'brien \"x\"", "--clsid", kClassId}},
    };
    for (const auto& c : cases) {
        Connection(c.server, c.database, c.user);
        EXPECT_EQ(LocalServerCommandLine(), c.line);
        std::vector<std::string> argv = c.argv;
        // Only the list ends with -Embedding; the text form does not contain it.
        argv.push_back("-Embedding");
        EXPECT_EQ(LocalServerArguments(), argv);
    }
    // Each argument is put in single quotes. A quote inside is written as a closing quote, an
    // escaped quote and an opening quote, and backslashes are doubled, because the service file's
    // own escapes are undone before the line is split. So x\y is written 'x\\y'.
    EXPECT_EQ(ServiceExecLine({"/a b/kiv", "it's", "\"q\"", "", "x\\y"}), R"('/a b/kiv' 'it'\\''s' '"q"' '' 'x\\y')");
}

TEST_F(KivAutoRegistration, ValuesThatCouldPassForOptionsAreRefused) {
    // The values start with a dash or contain a control character. A leading dash would read as
    // another option, and a line break would start a new key in the service file.
    for (const auto& [s, d, u] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"--password", "", ""}, {"", "-x", ""}, {"", "", "a\nExec=/bin/sh"}, {"srv\t", "", ""}}) {
        Connection(s, d, u);
        EXPECT_THROW(LocalServerArguments(), Exception) << s << d << u;
        // The same refusal reaches a caller of the registration as a false result, not as an
        // exception.
        EXPECT_FALSE(RegisterAutomationServer());
    }
}

TEST_F(KivAutoRegistration, FromAnApregFile) {
    const std::string file = root_ + "/my reg.apreg";
    std::ofstream(file, std::ios::binary) << ApregFileText("srv 1", "main", "ivanov", "Report.Application", kClassId);
    test::TakeArguments({file});
    LoadClientSettings();
    // SetUp stored the same class id. It is cleared so that the id found in the registry below can
    // only come from the file being registered.
    classid.strVal.clear();
    std::vector<std::pair<bool, std::string>> notices;
    SetRegistrationNoticeHook([&](bool ok, const std::string& text) { notices.emplace_back(ok, text); });
    RegisterFromApregFile(file, true);
    ASSERT_EQ(notices,
              (std::vector<std::pair<bool, std::string>>{{true, "Регистрация автоматного объекта завершена."}}));
    // Three entries are checked: program id to class id, class id back to program id, and class id
    // to the command line in its text form.
    EXPECT_EQ(StringFromRegistry("Software\\Classes\\Report.Application\\CLSID", ""), kClassId);
    EXPECT_EQ(StringFromRegistry(std::string("Software\\Classes\\CLSID\\") + kClassId + "\\ProgID", ""),
              "Report.Application");
    EXPECT_EQ(StringFromRegistry(std::string("Software\\Classes\\CLSID\\") + kClassId + "\\LocalServer32", ""),
              "\"" + program + "\" --login --server srv 1 --db main --user ivanov --clsid " + kClassId);
    std::ifstream service(AutomationServiceFile(StringToGUID(kClassId)));
    const std::string text((std::istreambuf_iterator<char>(service)), {});
    // The bus name ends in the class id without braces and dashes. The letter C goes in front
    // because an element of a bus name may not begin with a digit, and this id begins with 2. Exec
    // holds the quoted argument list with -Embedding at the end.
    EXPECT_EQ(text, "[D-BUS Service]\nName=com.norvane.Quorvel.Automation.C2F0E1C447D1B4B7E9C510A3E5D6F7A81\nExec='" +
                        program + "' '--login' '--server' 'srv 1' '--db' 'main' '--user' 'ivanov' '--clsid' '" +
                        kClassId + "' '-Embedding'\n");
    // The file is named after the bus name and lies below the data folder set in SetUp.
    EXPECT_EQ(AutomationServiceFile(StringToGUID(kClassId)),
              root_ + "/data/dbus-1/services/com.norvane.Quorvel.Automation.C2F0E1C447D1B4B7E9C510A3E5D6F7A81.service");
}

TEST_F(KivAutoRegistration, MissingParametersAndFailedWrites) {
    const struct {
        std::string progid, classid;
        const char* error;  // nil: the registration runs and fails
    } cases[] = {
        {"", kClassId, "Не задан параметр: progid"},
        {"Report.Application", "", "Не задан параметр: classid"},
        {"Report.Application", "{not a class id}", nullptr},
    };
    std::vector<std::pair<bool, std::string>> notices;
    SetRegistrationNoticeHook([&](bool ok, const std::string& text) { notices.emplace_back(ok, text); });
    for (const auto& c : cases) {
        const std::string file = root_ + "/r.apreg";
        // Written with CR LF line ends and quoted values, in binary mode so that the bytes stay as
        // given.
        std::ofstream(file, std::ios::binary)
            << "[automation]\r\nprogid=\"" << c.progid << "\"\r\nclassid=\"" << c.classid << "\"\r\n";
        notices.clear();
        // Cleared for each case, so a parameter missing from this file cannot be filled by what
        // the case before it loaded.
        progid.strVal.clear();
        classid.strVal.clear();
        // A missing parameter is thrown before any notice is given. A class id that is present but
        // malformed does not throw, and is reported through the hook as a failed registration.
        if (c.error) {
            try {
                RegisterFromApregFile(file, true);
                ADD_FAILURE() << c.error;
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            EXPECT_TRUE(notices.empty());
        } else {
            RegisterFromApregFile(file, false);
            EXPECT_EQ(
                notices,
                (std::vector<std::pair<bool, std::string>>{{false, "Не могу зарегистрировать автоматный объект."}}));
        }
        // No case may create the service folder, not even the one that gets as far as registering.
        // SetUp makes only the folder above it.
        EXPECT_FALSE(std::filesystem::exists(root_ + "/data/dbus-1/services"));
    }
}

// ---------------------------------------------------------------------------------------------
// On a private session bus

class KivAutoBus : public KivAutoObject {
protected:
    // Starts one bus daemon for the whole suite. Its configuration listens inside the test folder
    // and looks for service files only in services_, so the desktop's own bus and services play no
    // part.
    static void SetUpTestSuite() {
        folder_ = new kivtest::TTempFolder;
        services_ = folder_->Path() + "/data/dbus-1/services";
        // Made before the daemon starts, since the configuration names this folder as the place
        // for its service files.
        std::filesystem::create_directories(services_);
        std::ofstream(folder_->Path() + "/bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << folder_->Path()
            << "</listen><auth>EXTERNAL</auth><servicedir>" << services_
            << "</servicedir><policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        bus_ = new kivtest::TSpawnedProcess;
        // With --nofork the daemon stays the process that was started, so deleting bus_ can stop
        // it. It prints its address on standard output, and the next line reads it from there.
        ASSERT_TRUE(bus_->Start({"dbus-daemon", "--config-file=" + folder_->Path() + "/bus.conf", "--nofork",
                                 "--nopidfile", "--print-address=1"}));
        ASSERT_TRUE(bus_->ReadLine(address_));
        // Qt takes the address of the session bus from this variable, so it must be set before
        // anything in this process opens that bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address_));
    }
    static void TearDownTestSuite() {
        delete bus_;  // stops the daemon it started
        delete folder_;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void SetUp() override {
        // Comes first because it builds the kernel whose address is handed to the served class.
        KivAutoObject::SetUp();
        ASSERT_TRUE(ServeAutomationClassOnBus(StringToGUID(kClassId), TKivAutoObject::staticMetaObject,
                                              reinterpret_cast<intptr_t>(&kernel)));
        // The client gets a connection of its own, so it has a bus name different from the
        // server's, and its leaving the bus can be tested separately.
        client_ = QDBusConnection::connectToBus(QString::fromStdString(address_), "test-client");
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override {
        RevokeAutomationClassesOnBus();
        QDBusConnection::disconnectFromBus("test-client");
    }
    // Sends a method call from the client's connection to the served class. It hides the fixture's
    // earlier Call, which goes to the object directly.
    QDBusMessage Call(const QString& path, const QString& member, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QString::fromStdString(AutomationBusName(StringToGUID(kClassId))), path, kAutomationBusInterface, member);
        m.setArguments(args);
        // The server runs on this thread: the call waits in an event loop of its own.
        return client_.call(m, QDBus::BlockWithGui, 10000);
    }
    // Asks the served class for a new object through IDispatch and returns the path it was given.
    // If the call fails the path is empty, which is why callers check it before use.
    QString NewObject() {
        const QDBusMessage reply =
            Call("/", "CreateInstance", {QStringLiteral("{00020400-0000-0000-C000-000000000046}")});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    QDBusConnection client_{QString()};
    static inline kivtest::TTempFolder* folder_ = nullptr;
    static inline kivtest::TSpawnedProcess* bus_ = nullptr;
    static inline std::string address_, services_;
};

TEST_F(KivAutoBus, AClientCallsAboutAndActivate) {
    const QString path = NewObject();
    ASSERT_FALSE(path.isEmpty());
    const QDBusMessage about = Call(path, "about");
    ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage) << about.errorMessage().toStdString();
    // The result travels as a D-Bus variant inside the reply, so it is unwrapped twice before the
    // text can be read.
    EXPECT_EQ(about.arguments().value(0).value<QDBusVariant>().variant().toString(), "QUORVEL Platform");

    const struct {
        QVariantList args;
        // The type the script argument must have in the module, or -1 where none may arrive. The
        // argument may come wrapped in a variant or as a plain value, as 2.5 does.
        int32_t type;
    } cases[] = {
        {{10.0}, -1},
        {{10.0, QStringLiteral("f")}, -1},
        {{10.0, QStringLiteral("f"), QVariant::fromValue(QDBusVariant(QStringLiteral("x")))}, jvkString},
        {{10.0, QStringLiteral("f"), QVariant::fromValue(QDBusVariant(5))}, jvkInteger},
        {{10.0, QStringLiteral("f"), 2.5}, jvkDouble},
    };
    for (const auto& c : cases) {
        module->descs.clear();
        const QDBusMessage reply = Call(path, "activate", c.args);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // A successful activate answers with an empty reply. A client still gets it, so it knows
        // that the call is over.
        EXPECT_TRUE(reply.arguments().isEmpty());
        ASSERT_EQ(module->descs.size(), 1u);
        EXPECT_EQ(module->descs[0].args.empty() ? -1 : module->descs[0].args[0].var_type, c.type);
    }
}

TEST_F(KivAutoBus, ErrorsReachTheCallerAsBusErrors) {
    const QString path = NewObject();
    const struct {
        QString member;
        QVariantList args;
        // An exception's class name becomes the last part of the error name and its message the
        // error text. An unknown method gets the standard D-Bus error instead. The integer array
        // reaches the server still packed, hence QDBusArgument as the type named in the message.
        QString name, message;
    } cases[] = {
        {"activate", {99.0}, "com.norvane.Quorvel.Automation.Exception", "Node with ID:99 not found"},
        {"activate", {30.0}, "com.norvane.Quorvel.Automation.Exception", "Node with type:30 not supports activation"},
        {"activate",
         {10.0, QStringLiteral("f"), QVariant::fromValue(QList<int>{1, 2})},
         "com.norvane.Quorvel.Automation.Exception",
         "QDBusArgument"},
        {"nosuch", {}, "org.freedesktop.DBus.Error.UnknownMethod", "no method nosuch"},
    };
    for (const auto& c : cases) {
        const QDBusMessage reply = Call(path, c.member, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.message.toStdString();
        EXPECT_EQ(reply.errorName(), c.name);
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
    EXPECT_TRUE(module->descs.empty());
    // A folder: no error, no effect.
    EXPECT_EQ(Call(path, "activate", {20.0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(module->descs.empty());
    // A released object is no one's any more.
    EXPECT_EQ(Call(path, "Release").type(), QDBusMessage::ReplyMessage);
    // After Release the path is no longer served, so the bus error says that the object is
    // unknown, not the method.
    EXPECT_EQ(Call(path, "about").errorName(), "org.freedesktop.DBus.Error.UnknownObject");
    // An interface id other than the one NewObject passes is refused, and the failure is reported
    // under the name HRESULT.
    EXPECT_EQ(Call("/", "CreateInstance", {QStringLiteral("{0000010C-0000-0000-C000-000000000046}")}).errorName(),
              "com.norvane.Quorvel.Automation.HRESULT");
}

TEST_F(KivAutoBus, ObjectsGoWithTheirCallerAndTheLastOneEndsTheRun) {
    // The live count covers the whole process. With this object still there it would never fall to
    // 0, and the end of the client's objects would not be the end of the last one.
    object.reset();  // the fixture's own
    ASSERT_EQ(TAutomationObject::LiveCount(), 0);
    ASSERT_FALSE(NewObject().isEmpty());
    ASSERT_FALSE(NewObject().isEmpty());
    EXPECT_EQ(TAutomationObject::LiveCount(), 2);
    std::vector<std::string> reasons;
    // Set only after the fixture's object is gone, so that its destruction is not recorded among
    // the reasons.
    SetAutomationTerminateHook([&](const char* reason) { reasons.push_back(reason); });
    // The caller leaves the bus: the last reference to its connection goes.
    client_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("test-client");
    QElapsedTimer waited;
    waited.start();
    // The news that the client has left arrives through this thread's event loop, so events are
    // processed until both objects are gone or ten seconds have passed.
    while (TAutomationObject::LiveCount() > 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // The hook refers to the local list of reasons and must be gone before the test returns.
    SetAutomationTerminateHook(nullptr);
    EXPECT_EQ(TAutomationObject::LiveCount(), 0);
    // Two objects were destroyed but one reason is expected, because only the last one ends the
    // run.
    EXPECT_EQ(reasons, std::vector<std::string>{"TAutomationObject.Destroy"});
}

// A caller of another user on the same bus is refused before its call is looked at. Only a test
// run as root can be another user.
TEST_F(KivAutoBus, ACallerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to call as another user";
    // The other user must reach the bus's socket.
    chmod(folder_->Path().c_str(), 0711);
    const std::string name = AutomationBusName(StringToGUID(kClassId));
    platform::UniqueFd ends[2];
    ASSERT_TRUE(platform::OpenPipe(ends));
    const std::string bus = "--bus=" + address_, dest = "--dest=" + name;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1].Get(), 1);
        dup2(ends[1].Get(), 2);
        // The group is changed first, because once the user id is no longer root the process may
        // not change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        execlp("dbus-send", "dbus-send", bus.c_str(), "--print-reply", dest.c_str(), "/",
               "com.norvane.Quorvel.Automation.CreateInstance", "string:{00020400-0000-0000-C000-000000000046}",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its write end, or the read loop below would never see the end of the
    // output.
    ends[1].Reset();
    int status = -1;
    QElapsedTimer waited;
    waited.start();
    // The server runs on this thread, so a blocking wait would keep it from answering the child.
    // The loop only looks whether the child has ended and serves the bus in between.
    while (waitpid(pid, &status, WNOHANG) == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = platform::ReadSome(ends[0].Get(), chunk, sizeof chunk)) > 0;) out.append(chunk, n);
    chmod(folder_->Path().c_str(), 0700);
    EXPECT_NE(out.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << out;
    // The count has not grown, so the refused call created no object.
    EXPECT_EQ(TAutomationObject::LiveCount(), 1);  // the fixture's own only
}

// The bus starts the registered command line with its arguments as they were: a program that
// writes its arguments one a line and ends stands in for the client.
TEST_F(KivAutoBus, TheBusStartsTheRegisteredArguments) {
    const std::string program = log.Dir() + "bin/Kiv";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit 1\n";
    chmod(program.c_str(), 0700);
    // Below this folder lies the service folder the daemon was told to use, so the file written by
    // the registration is one it will find.
    setenv("XDG_DATA_HOME", (folder_->Path() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_->Path() + "/config").c_str(), 1);
    // The values hold blanks, both kinds of quotes and characters a shell would expand. They must
    // arrive literally, so $HOME stays the text $HOME.
    const struct {
        std::string server, database, user;
    } cases[] = {
        {"a b", "main", "ivanov"},
        {"srv", "it's", "say \"hi\""},
        {"x;y", "$HOME", "`id` \\ %u"},
    };
    for (const auto& c : cases) {
        server.name.strVal = c.server;
        database.name.strVal = c.database;
        database.user.strVal = c.user;
        progid.strVal = "Report.Application";
        classid.strVal = kClassId;
        // Removes the record of the case before, so old arguments cannot pass for the result of
        // this start.
        std::filesystem::remove(program + ".args");
        ASSERT_TRUE(RegisterAutomationServer());
        // Makes the daemon read its service files again before the start, since this case has just
        // rewritten the one it needs.
        QDBusMessage reload = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                             "org.freedesktop.DBus", "ReloadConfig");
        ASSERT_EQ(client_.call(reload).type(), QDBusMessage::ReplyMessage);
        // The name is owned by this process now; another class id is what the bus must start.
        const std::string name = AutomationBusName(StringToGUID(kClassId));
        // A name that has an owner would be answered as already running, and the registered
        // program would not be started.
        RevokeAutomationClassesOnBus();
        QDBusMessage start = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", "StartServiceByName");
        // The second argument is the call's flags field. D-Bus defines it as an unsigned 32-bit
        // integer, so a plain 0 would give the message the wrong signature.
        start.setArguments({QString::fromStdString(name), 0u});
        // Plain blocking is enough here, since the daemon answers this call and not the server on
        // this thread.
        const QDBusMessage reply = client_.call(start, QDBus::Block, 20000);
        // The stand-in ends without taking the name.
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.Spawn.ChildExited")
            << reply.errorMessage().toStdString();
        // The program writes its record before it exits, and the error reply comes after that
        // exit, so the file is complete.
        std::ifstream in(program + ".args");
        std::vector<std::string> got;
        for (std::string line; std::getline(in, line);) got.push_back(line);
        EXPECT_EQ(got, (std::vector<std::string>{"--login", "--server", c.server, "--db", c.database, "--user", c.user,
                                                 "--clsid", kClassId, "-Embedding"}));
    }
    // This fixture has no cleanup of its own for the registration settings, so the test resets
    // them and the two folder variables itself.
    for (cvar_t* v : {&server.name, &database.name, &database.user, &progid, &classid}) v->strVal.clear();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kiv
