/*
 * Covers two tasks of an automation server. To serve, RegisterKivAutoClass parses the class id and
 * offers TKivAutoObject, with the address of the kernel variable, first on the local socket and
 * then on the bus; client calls then land in a_about and a_activate. To register,
 * RegisterFromApregFile fills the globals progid and classid, which must happen first because
 * RegisterAutomationServer and the builders of the command line and argument list read them,
 * together with server and database. The outcome of a registration goes to Notice.
 */
#include "kiv/startup/KivAuto.h"

#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <cctype>
#include <cstdlib>

#include "kiv/startup/AutoBus.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// Shared by the registration functions below, which take no parameters for them: both have to be
// loaded before the registry entries or the service file are built.
cvar_t progid{"progid", 0, "", "", vsDefault, "", ""};
cvar_t classid{"classid", 0, "", "", vsDefault, "", ""};

namespace {

// The user's classes: what HKEY_CLASSES_ROOT shows of one user.
constexpr char kClassesRoot[] = "Software\\Classes\\";
// What COM adds to the registered command line when it starts a local server.
constexpr char kAutomationSwitch[] = "-Embedding";

// A static inside a function is built at its first use, so setting a hook does not depend on the
// order in which the program's globals are initialised.
TRegistrationNotice& NoticeHook() {
    static TRegistrationNotice hook;
    return hook;
}

void Notice(bool registered, const std::string& text) {
    Put(registered ? TLogLevel::INFO : TLogLevel::WARN, text);
    // A hook replaces the message box but not the log line above, which is written either way.
    if (NoticeHook()) {
        NoticeHook()(registered, text);
        return;
    }
    // A message box needs a QApplication; with a plain QCoreApplication, or no application object
    // at all, the log line is the whole notice.
    if (!qobject_cast<QApplication*>(qApp)) return;
    if (registered)
        QMessageBox::information(nullptr, QString(), QString::fromStdString(text));
    else
        QMessageBox::warning(nullptr, QString(), QString::fromStdString(text));
}

// The format must consume exactly one double, as "%.0f" does for a node id. A result longer than
// 127 characters is cut by snprintf.
std::string Format(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The name of an argument's type, as the error of an unsupported one gives it.
std::string TypeName(const QVariant& value) {
    return value.isValid() && value.typeName() ? value.typeName() : std::string("Empty");
}

// A value that goes into the bus's command line as an argument of its own.
void CheckArgumentValue(const std::string& option, const std::string& value) {
    bool control = false;
    // Read as unsigned char so that the bytes of non-ASCII text stay at 0x80 and above; as signed
    // values they would be negative and count as control characters. An empty value passes both
    // checks.
    for (unsigned char c : value) control = control || c < 0x20 || c == 0x7f;
    if (control || (!value.empty() && value[0] == '-'))
        throw Exception("Недопустимое значение для " + option + ": \"" + value + "\"");
}

std::string ServicesFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative path is passed over, here and for HOME, since it would depend on the directory
    // the program was started in.
    if (data && data[0] == '/') return std::string(data) + "/dbus-1/services";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/dbus-1/services";
    throw Exception("no folder for the session bus's services (neither XDG_DATA_HOME nor HOME is set)");
}

// The folder with its missing levels, private to the user.
void MakeFolder(const std::string& folder) {
    // Walks the path from the top, starting after the leading slash: "/home/u/.local" tries
    // "/home", "/home/u" and, once no slash is left, the whole path. A level that exists keeps its
    // mode, as 0700 applies just to the ones made here.
    for (size_t p = folder.find('/', 1);; p = folder.find('/', p + 1)) {
        const std::string level = p == std::string::npos ? folder : folder.substr(0, p);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) throw LastError("mkdir " + level);
        if (p == std::string::npos) return;
    }
}

bool WriteServiceFile(const GUID& clsid) {
    // The builders called here raise, for instance for a value that looks like an option; the
    // caller wants a plain false, so exceptions are logged and end here.
    try {
        const std::string path = AutomationServiceFile(clsid);
        MakeFolder(path.substr(0, path.rfind('/')));
        const std::string text = "[D-BUS Service]\nName=" + AutomationBusName(clsid) +
                                 "\nExec=" + ServiceExecLine(LocalServerArguments()) + "\n";
        // QSaveFile writes to a temporary file and puts it in place on commit, so the bus does not
        // see a half-written service file and a failed write leaves an earlier one as it was.
        QSaveFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !file.commit()) {
            PutFmt(TLogLevel::WARN, "automation: %s cannot be written: %s", path.c_str(),
                   file.errorString().toUtf8().constData());
            return false;
        }
        PutFmt(TLogLevel::INFO, "automation: %s written", path.c_str());
        return true;
    } catch (const std::exception& e) {
        PutException(e);
        return false;
    }
}

}  // namespace

// The integer carries a pointer. Just the address is kept, so the variable it points to must
// outlive the object.
TKivAutoObject::TKivAutoObject(intptr_t params)
    : TAutomationObject(params), _kernel(reinterpret_cast<const ComPtr<IKivoraKernel>*>(params)) {}

void TKivAutoObject::a_about(TArguments* args) { SetResult(*args, QStringLiteral("QUORVEL Platform")); }

void TKivAutoObject::a_activate(TArguments* args) {
    KIV_ASSERT(_kernel);
    IKivoraKernel* kernel = _kernel->Get();
    if (!kernel) throw EKernelError("Ядро не инициализировано");
    QVariant first;
    GetArg(*args, 0, first);
    bool number = false;
    const double nodeId = first.toDouble(&number);
    if (!number) throw EConvertError("'" + first.toString().toStdString() + "' is not a valid floating point value");
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    TKivNodeInfo info;
    if (!tree || !tree->GetNodeInfo(nodeId, info, 0)) throw Exception(Format("Node with ID:%.0f not found", nodeId));
    // Leaves before an activator is looked up, so a folder does not end in the "not supports
    // activation" error.
    if (info.NodeTypeID == 0) return;
    ComPtr<IObjectActivator> activator;
    GetModuleInterfaceForNodeType(kernel, info.NodeTypeID, IObjectActivator::IID,
                                  reinterpret_cast<void**>(activator.Put()));
    if (!activator) {
        char text[96];
        std::snprintf(text, sizeof text, "Node with type:%d not supports activation", info.NodeTypeID);
        throw Exception(text);
    }
    TActivationDesc desc;
    desc.nodeId = nodeId;
    const int count = ArgCount(*args);
    if (count >= 2) {
        QVariant function;
        GetArg(*args, 1, function);
        desc.jsFunction = function.toString().toStdString();
    }
    if (count >= 3) {
        QVariant value;
        GetArg(*args, 2, value);
        TJavaScriptVar var;
        // The type the client sent decides, not what it could be converted to: the text "5" stays
        // a string and true becomes the integer 1, while a 64-bit integer has no case here and
        // raises its type name.
        switch (value.typeId()) {
            case QMetaType::QString:
                var.var_type = jvkString;
                var.string_value = value.toString().toStdString();
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::SChar:
            case QMetaType::UChar:
            case QMetaType::Char:
            case QMetaType::Bool:
                var.var_type = jvkInteger;
                var.int_value = value.toInt();
                break;
            case QMetaType::Float:
            case QMetaType::Double:
                var.var_type = jvkDouble;
                var.double_value = value.toDouble();
                break;
            default: throw Exception(TypeName((*args->_params)[2]));
        }
        desc.args.push_back(std::move(var));
    }
    activator->Activate(desc);
}

GUID StringToGUID(const std::string& text) {
    // Declared to return a GUID although it throws, so that a failed check can leave the function
    // in one return statement.
    auto fail = [&]() -> GUID { throw EConvertError("'" + text + "' is not a valid GUID value"); };
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return fail();
    for (size_t i = 1; i < 37; ++i) {
        // With the brace at 0, the groups of 8, 4, 4, 4 and 12 digits fill positions 1-8, 10-13,
        // 15-18, 20-23 and 25-36, which leaves the dashes at 9, 14, 19 and 24.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return fail();
    }
    char literal[39];
    text.copy(literal, 38);
    // string::copy adds no terminator, hence the 39th character.
    literal[38] = '\0';
    return MakeGuid(literal);
}

void RegisterKivAutoClass(const std::string& clsid, const ComPtr<IKivoraKernel>* kernel) {
    if (clsid.empty()) throw Exception("Не задан CLSID!");
    const GUID id = StringToGUID(clsid);
    const intptr_t params = reinterpret_cast<intptr_t>(kernel);
    RegisterAutomationClass(id, TKivAutoObject::staticMetaObject, params);
    // A missing bus is no error: the class is already registered for the local socket, so the
    // program goes on with a warning.
    if (!ServeAutomationClassOnBus(id, TKivAutoObject::staticMetaObject, params))
        Put(TLogLevel::WARN, "automation: served on the local socket only");
}

std::string LocalServerCommandLine() {
    // With database "main" and neither server nor user set, the result is the quoted path followed
    // by --login --db main --clsid and the id. The automation switch is left out because COM
    // appends it itself.
    std::string line = "\"" + GetModuleFileName() + "\" --login";
    if (!server.name.strVal.empty()) line += " --server " + server.name.strVal;
    if (!database.name.strVal.empty()) line += " --db " + database.name.strVal;
    if (!database.user.strVal.empty()) line += " --user " + database.user.strVal;
    return line + " --clsid " + classid.strVal;
}

std::vector<std::string> LocalServerArguments() {
    std::vector<std::string> argv = {GetModuleFileName(), "--login"};
    CheckArgumentValue("программы", argv[0]);
    const std::pair<const char*, const std::string*> values[] = {
        {"--server", &server.name.strVal},
        {"--db", &database.name.strVal},
        {"--user", &database.user.strVal},
        {"--clsid", &classid.strVal},
    };
    for (const auto& [option, value] : values) {
        // Unset options are dropped together with their names, but --clsid stays even when empty.
        // The option is made a std::string because comparing two const char* would compare
        // addresses.
        if (value->empty() && std::string(option) != "--clsid") continue;
        CheckArgumentValue(option, *value);
        argv.push_back(option);
        argv.push_back(*value);
    }
    argv.push_back(kAutomationSwitch);
    return argv;
}

std::string ServiceExecLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        // Inside single quotes nothing is special to the bus's splitting; a single quote itself
        // closes the quotes, stands escaped, and opens them again. The file's own layer reads "\\"
        // as one backslash, so every backslash is written twice.
        line += '\'';
        // The argument it's comes out as 'it'\\''s'. The file's layer turns that into 'it'\''s',
        // which the splitting reads as it's again. An empty argument still yields '' and so keeps
        // its place in the list.
        for (char c : arg) {
            if (c == '\'')
                line += "'\\\\''";
            else if (c == '\\')
                line += "\\\\";
            else
                line += c;
        }
        line += '\'';
    }
    return line;
}

std::string AutomationServiceFile(const GUID& clsid) {
    return ServicesFolder() + "/" + AutomationBusName(clsid) + ".service";
}

int WriteClassesRootDefault(const std::string& key, const std::string& text) {
    return StringToRegistry(kClassesRoot + key, "", text, HKEY_CURRENT_USER) ? 0 : -1;
}

bool RegisterAutomationServer() {
    GUID id;
    // The id is parsed before anything is written, so a malformed one leaves the registry and the
    // service folder untouched.
    try {
        id = StringToGUID(classid.strVal);
    } catch (const std::exception& e) {
        PutException(e);
        return false;
    }
    const std::string clsidKey = "CLSID\\" + classid.strVal;
    // The && chain stops at the first failure, so the service file is written after all three
    // registry entries have succeeded.
    return WriteClassesRootDefault(progid.strVal + "\\CLSID", classid.strVal) == 0 &&
           WriteClassesRootDefault(clsidKey + "\\ProgID", progid.strVal) == 0 &&
           WriteClassesRootDefault(clsidKey + "\\LocalServer32", LocalServerCommandLine()) == 0 && WriteServiceFile(id);
}

void SetRegistrationNoticeHook(TRegistrationNotice hook) { NoticeHook() = std::move(hook); }

void RegisterFromApregFile(const std::string& file, bool mayElevate) {
    LoadSectionFromIni("automation", {&progid, &classid}, file);
    if (progid.strVal.empty()) throw Exception("Не задан параметр: progid");
    if (classid.strVal.empty()) throw Exception("Не задан параметр: classid");
    if (!mayElevate) Put(TLogLevel::INFO, "automation: registration run with --runnedassudo");
    // From here on a failure is reported through Notice and not raised; exceptions for a missing
    // parameter come before anything has been written.
    if (RegisterAutomationServer())
        Notice(true, "Регистрация автоматного объекта завершена.");
    else
        Notice(false, "Не могу зарегистрировать автоматный объект.");
}

}  // namespace kiv
