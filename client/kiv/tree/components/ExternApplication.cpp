/*
 * Keeps the settings of an external application as a tagged stream and starts the program they
 * describe. BuildExternLaunch turns the settings and this client's login into a program with
 * arguments; Launch checks an outside program, asks the user about it and starts the process;
 * StartApplication adds optional waiting and error reporting to the caller. The design-time and
 * runtime components share these settings and the stream code, and the class factory creates and
 * loads both. The question to the user and the source of the login sit in function-local statics
 * that two setters replace.
 */
#include "kiv/tree/components/ExternApplication.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/components/FormComponents.h"
#include "platform/paths/UserFolders.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// These numbers are the stored format. Giving a tag another number makes existing content lose
// that value, because Load finds values by tag.
constexpr TBinTag kTagApplication = 1, kTagCommandLine = 2, kTagCurrentFolder = 3, kTagServer = 4, kTagDatabase = 5,
                  kTagCurrentUser = 7, kTagUser = 8, kTagPassword = 9, kTagShowLogin = 10, kTagAppType = 11,
                  kTagIniFile = 12, kTagDescription = 13, kTagNodeId = 14, kTagNodeAction = 15, kTagUseSelfDb = 16;
constexpr TBinTag kTagComponentStream = 40;
constexpr int32_t kRunActionId = 1, kRunActionImage = 19, kComponentImage = 44;
constexpr uint32_t kHidden = 1, kEnumFlags = 64;
constexpr const char* kDefaultDescription = "Внешнее приложение";
constexpr const char* kRunCaption = "Запуск";
constexpr const char* kCannotStart = "Невозможно запустить приложение ";
constexpr const char* kNotEnded = "Программа не завершилась за указанное время";
constexpr const char* kWaitFailed = "В процессе выполнения программы произошла ошибка";
// The start action parameter the second client gets with its start node.
constexpr const char* kStartActionParam = "268435456";

// Strings of the stream are 1251 bytes, left out when empty.
void PutText(TTaggedWriter& writer, TBinTag tag, const std::string& text) {
    if (!text.empty()) PutStoredText(writer, tag, text);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone gives an empty string. After this test the search from the end must
    // find a character, so the length below is valid: for two blanks, "a b" and one blank, first
    // is 2, last is 4 and 3 characters remain.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

[[noreturn]] void CannotStart(const TExternLaunch& launch, const std::string& reason) {
    // The password travels in a field of its own, which Text does not print, so it does not get
    // into this message.
    throw DetailedException(kCannotStart + std::string("\"") + launch.Text() + "\"", reason);
}

std::string NodeIdText(double id) {
    char text[64];
    // Prints the id without decimals or exponent: 12345678901 stays 12345678901, where
    // std::to_string would add six decimal places.
    std::snprintf(text, sizeof text, "%.0f", id);
    return text;
}

TExternProgramQuestion& Question() {
    // Returned by reference, so SetExternProgramQuestion can replace the stored function. This
    // default names the node when the id is above zero and otherwise speaks of a form.
    static TExternProgramQuestion question = [](const std::string& program, double nodeId) {
        const std::string where = nodeId > 0 ? "Программу задаёт узел " + NodeIdText(nodeId) : "Программу задаёт форма";
        // The refusing answer is the default: a program of the server's content runs only when asked for.
        return AppUi::ConfirmRemove(
            QString::fromStdString(where + ". Разрешение запомнится для этой программы и узла."),
            QString::fromStdString("Запустить программу \"" + program + "\"?"), QString::fromUtf8("Запустить"), {},
            nullptr, QString::fromUtf8("Не запускать"));
    };
    return question;
}

// The confirmed programs, per login of this client, in the user's own settings file.
QString ConfirmationKey(const TOwnClient& own, const std::string& program, double nodeId) {
    // The line breaks keep the parts apart: "a" with "bc" and "ab" with "c" would otherwise join
    // to the same text.
    const std::string login = own.server + '\n' + own.database + '\n' + own.user;
    // The node id is part of the entry, so a yes given for one node does not cover the same
    // program in another.
    const std::string entry = NodeIdText(nodeId) + '\n' + program;
    const auto hash = [](const std::string& s) {
        // A program path contains slashes, which QSettings takes as group separators; hex digits
        // do not. Half of the digest, 32 digits, is kept.
        return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex().left(32);
    };
    // The slash added here is meant as a separator: one group per login, one key per node and
    // program.
    return QString::fromLatin1(hash(login) + "/" + hash(entry));
}

bool Confirmed(const TOwnClient& own, const std::string& program, double nodeId) {
    QSettings settings(QString::fromStdString(platform::UserConfigFolder() + "/external-programs.ini"),
                       QSettings::IniFormat);
    const QString key = ConfirmationKey(own, program, nodeId);
    // The full program text is stored as the value and compared again, so an equal shortened hash
    // alone does not count as consent.
    if (settings.value(key).toString() == QString::fromStdString(program)) return true;
    // A refusal is not written down, so the next start asks again.
    if (!Question()(program, nodeId)) return false;
    settings.setValue(key, QString::fromStdString(program));
    // Writes the answer to the file before the program is started.
    settings.sync();
    return true;
}

// An outside program must be named by an absolute path to an executable regular file.
void CheckOutsideProgram(const TExternLaunch& launch) {
    struct stat st {};
    // A bare name such as "tool" is refused, since what it means would depend on the search path
    // or the current folder.
    if (launch.program.empty() || launch.program[0] != '/')
        CannotStart(launch, "Программа должна быть задана полным путём к исполняемому файлу");
    // stat follows symbolic links, so a link is judged by the file it points to.
    if (stat(launch.program.c_str(), &st) != 0) CannotStart(launch, std::strerror(errno));
    // Folders usually carry the execute permission too, so access alone would let them through.
    if (!S_ISREG(st.st_mode) || access(launch.program.c_str(), X_OK) != 0)
        CannotStart(launch, "Файл не является исполняемой программой");
}

// Waits for the end with events processed; after a moment a window offers to stop waiting.
TExternWaitResult WaitForEnd(TProcessEnd& end, int seconds) {
    // A range from 0 to 0 shows a busy bar, as the progress of another program is unknown.
    QProgressDialog progress(QString::fromUtf8("Ожидание завершения программы..."), QString::fromUtf8("Отмена"), 0, 0,
                             QApplication::activeWindow());
    progress.setWindowTitle(QString::fromUtf8(kDefaultDescription));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    QElapsedTimer clock;
    clock.start();
    // Widened before multiplying: 3000000 seconds give 3000000000 milliseconds, which does not fit
    // in a 32-bit int.
    const qint64 limit = static_cast<qint64>(seconds) * 1000;
    while (!end.WaitFor(20)) {
        // Keeps the windows painted and lets the cancel button work while this loop holds the
        // caller.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Cancelling and running out of time give the same result, which StartApplication reports
        // as an error. No signal is sent to the program here.
        if (progress.wasCanceled() || clock.elapsed() >= limit) return TExternWaitResult::TimedOut;
        progress.setValue(0);
    }
    // The error number is zero for a normal end; otherwise StartApplication turns it into text for
    // the details.
    return end.Error() == 0 ? TExternWaitResult::Ended : TExternWaitResult::Failed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TFcExternApplication::Load(TTaggedReader& reader) {
    // A tag of 0 ends the stream. A value whose tag is absent keeps what the object held before,
    // and Store leaves out empty strings, so load into a newly made object.
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagApplication: app_name = GetStoredText(reader); break;
            case kTagCommandLine: app_param = GetStoredText(reader); break;
            case kTagCurrentFolder: app_folder = GetStoredText(reader); break;
            case kTagServer: kiv_server = GetStoredText(reader); break;
            case kTagDatabase: kiv_database = GetStoredText(reader); break;
            case kTagUser: kiv_user = GetStoredText(reader); break;
            case kTagPassword: kiv_password = GetStoredText(reader); break;
            case kTagIniFile: kiv_ini_file = GetStoredText(reader); break;
            case kTagCurrentUser: kiv_user_from_con = reader.GetBool(); break;
            case kTagShowLogin: kiv_show_login = reader.GetBool(); break;
            case kTagUseSelfDb: kiv_use_self_db = reader.GetBool(); break;
            // A larger number is cut to its low 8 bits: 257 loads as 1.
            case kTagAppType: app_type = static_cast<uint8_t>(reader.GetInt()); break;
            case kTagNodeId: kiv_node_id = reader.GetDouble(); break;
            case kTagNodeAction: kiv_node_action = reader.GetInt(); break;
            // Tags without a case go to the hook, where a derived class can pick up its own.
            default: ReadTag(tag, reader);
        }
    }
}

// The empty body leaves the value unread, and the next NextTag goes on from there.
// TDtExternApplication uses the hook for its description.
void TFcExternApplication::ReadTag(TBinTag, TTaggedReader&) {}

void TFcExternApplication::Store(TTaggedWriter& writer) {
    writer.PutInt(kTagAppType, app_type);
    PutText(writer, kTagApplication, app_name);
    PutText(writer, kTagCommandLine, app_param);
    PutText(writer, kTagCurrentFolder, app_folder);
    PutText(writer, kTagServer, kiv_server);
    PutText(writer, kTagDatabase, kiv_database);
    PutText(writer, kTagIniFile, kiv_ini_file);
    writer.PutBool(kTagUseSelfDb, kiv_use_self_db);
    writer.PutDouble(kTagNodeId, kiv_node_id);
    writer.PutInt(kTagNodeAction, kiv_node_action);
    writer.PutBool(kTagCurrentUser, kiv_user_from_con);
    // A login is written only when the component has one of its own. With the flag set, values
    // still held in memory do not reach the stream.
    if (!kiv_user_from_con) {
        PutText(writer, kTagUser, kiv_user);
        PutText(writer, kTagPassword, kiv_password);
    }
    writer.PutBool(kTagShowLogin, kiv_show_login);
}

void TFcExternApplication::LoadStoredComponent(TTaggedReader& reader) {
    std::unique_ptr<TMemoryTaggedReader> nested;
    while (TBinTag tag = reader.NextTag()) {
        // Other tags of the component stream are passed over without reading their values.
        if (tag != kTagComponentStream) continue;
        // Steps from the empty marker tag to the stream tag that StoreStoredComponent writes after
        // it; GetStream needs the reader to stand there.
        reader.NextTag();
        reader.GetStream(TagStream, nested);
    }
    // Without a nested stream the component keeps its defaults.
    if (nested) Load(*nested);
}

void TFcExternApplication::StoreStoredComponent(TTaggedWriter& writer) {
    // The properties go into a writer of their own first, because they are stored as one nested
    // stream behind the marker tag.
    TMemoryTaggedWriter properties;
    Store(properties);
    writer.PutEmpty(kTagComponentStream);
    writer.PutStream(TagStream, properties);
}

// ---------------------------------------------------------------------------------------------

TOwnClient CurrentOwnClient() {
    // Read anew at each call, so a start sees the login as it is at that moment.
    TOwnClient own;
    own.program = OwnProgramPath();
    own.server = server.name.strVal;
    own.database = database.name.strVal;
    own.user = database.user.strVal;
    own.password = password.strVal;
    own.winUser = server.win_user.int_val;
    own.activeDirectory = server.active_directory.int_val;
    return own;
}

std::string TExternLaunch::Text() const {
    const auto shown = [](const std::string& a) {
        // Quotes words with blanks for display: the argument my file appears as "my file". Quotes
        // inside a word are not escaped, so the text serves messages and the log; StartProcess
        // gets the list itself.
        return a.find_first_of(" \t") == std::string::npos ? a : "\"" + a + "\"";
    };
    std::string text = shown(program);
    for (const std::string& a : args) text += " " + shown(a);
    return text;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    // g_shell_parse_argv reports an error for an empty line, while here no arguments is a normal
    // case.
    if (Trimmed(line).empty()) return {};
    gchar** words = nullptr;
    GError* error = nullptr;
    // Splits by shell quoting rules without expanding anything: -f "my file" $HOME gives three
    // words, the last one literally $HOME. An unclosed quote is an error and is thrown on.
    if (!g_shell_parse_argv(line.c_str(), nullptr, &words, &error)) {
        // Copied before g_error_free releases the message.
        const std::string reason = error ? error->message : "";
        if (error) g_error_free(error);
        throw DetailedException(kCannotStart + std::string("\"") + line + "\"", reason);
    }
    std::vector<std::string> result;
    // The word list ends with a null pointer. The words are copied, so the list can be freed right
    // after.
    for (gchar** w = words; *w; ++w) result.emplace_back(*w);
    g_strfreev(words);
    return result;
}

bool BuildExternLaunch(const TFcExternApplication& app, const TOwnClient& own, TExternLaunch& launch) {
    // Clears what an earlier use left, above all the password fields.
    launch = {};
    // A type other than eatKivora counts as an outside program, in line with the page that the
    // editor shows for it.
    if (app.app_type != eatKivora) {
        launch.outside = true;
        launch.folder = Trimmed(app.app_folder);
        launch.program = Trimmed(app.app_name);
        launch.args = SplitCommandLine(app.app_param);
        if (launch.program.empty()) {
            // Without a program the command line's first word names it.
            if (launch.args.empty()) return false;
            // With an empty name and the parameters "/usr/bin/env -i" the program becomes
            // /usr/bin/env and the single argument -i remains.
            launch.program = launch.args.front();
            launch.args.erase(launch.args.begin());
        }
        return true;
    }
    launch.program = own.program;
    std::vector<std::string>& a = launch.args;
    // This client's password and login go on only to this client's own server and database.
    const bool ownTarget = (app.kiv_server.empty() || app.kiv_server == own.server) &&
                           (app.kiv_database.empty() || app.kiv_database == own.database);
    if (!app.kiv_ini_file.empty()) a.insert(a.end(), {"--ini", app.kiv_ini_file});
    // Passed when no login window is wanted and there is a login to use: this client's on its own
    // target, or the one stored in the component.
    if (!app.kiv_show_login && (ownTarget || !app.kiv_user_from_con)) a.push_back("--login");
    if (!app.kiv_server.empty()) a.insert(a.end(), {"--server", app.kiv_server});
    if (!app.kiv_database.empty()) a.insert(a.end(), {"--db", app.kiv_database});
    if (app.kiv_user_from_con) {
        a.insert(a.end(), {"--user", own.user});
        if (!own.password.empty() && ownTarget) {
            // The password goes through standard input, so it appears neither in the process list
            // nor in the logged text. The flag, passwordOnStdin and password must be set together,
            // as Launch relies on the second to send the third.
            a.push_back("--password-stdin");
            launch.passwordOnStdin = true;
            launch.password = own.password;
        }
        a.insert(a.end(), {"--win_user", std::to_string(own.winUser)});
        a.insert(a.end(), {"--active-directory", std::to_string(own.activeDirectory)});
        // Fills in the names left empty above, matching how ownTarget treats them. With both empty
        // on srv1 and base1, the arguments name base1 and srv1, each once.
        if (app.kiv_database.empty()) a.insert(a.end(), {"--db", own.database});
        if (app.kiv_server.empty()) a.insert(a.end(), {"--server", own.server});
    } else {
        if (!app.kiv_user.empty()) a.insert(a.end(), {"--user", app.kiv_user});
        if (!app.kiv_password.empty()) {
            a.push_back("--password-stdin");
            launch.passwordOnStdin = true;
            launch.password = app.kiv_password;
        }
        // A stored login does not take over this client's winUser setting.
        a.insert(a.end(), {"--win_user", "0"});
    }
    // The component's own parameters follow the built arguments and stand before the start node. A
    // line that cannot be split throws, and nothing is started.
    const std::vector<std::string> extra = SplitCommandLine(app.app_param);
    a.insert(a.end(), extra.begin(), extra.end());
    // The editor clears kiv_use_self_db for a foreign server or database, where the same id would
    // mean another node.
    if (app.kiv_use_self_db && app.kiv_node_id > 0) {
        a.insert(a.end(), {"--start_node", NodeIdText(app.kiv_node_id)});
        a.insert(a.end(), {"--start_action", std::to_string(app.kiv_node_action)});
        a.insert(a.end(), {"--sap", kStartActionParam});
    }
    return true;
}

// The function must be callable, since Confirmed calls it without a test.
void SetExternProgramQuestion(TExternProgramQuestion question) { Question() = std::move(question); }

namespace {

TOwnClientSource& OwnClientSource() {
    // Empty until SetOwnClientSource is called; Launch then uses CurrentOwnClient.
    static TOwnClientSource source;
    return source;
}

}  // namespace

// Setting an empty source brings CurrentOwnClient back.
void SetOwnClientSource(TOwnClientSource source) { OwnClientSource() = std::move(source); }

namespace {

// The start; the process's end, or none when nothing started.
std::shared_ptr<TProcessEnd> Launch(TFcExternApplication& app, double nodeId) {
    const TOwnClient own = OwnClientSource() ? OwnClientSource()() : CurrentOwnClient();
    TExternLaunch launch;
    // Neither a program nor a command line is set: nothing to start, and no error.
    if (!BuildExternLaunch(app, own, launch)) return nullptr;
    if (launch.outside) {
        // Checked before the question, so the user is not asked about a program that is missing or
        // not executable. This client's own program skips both steps.
        CheckOutsideProgram(launch);
        if (!Confirmed(own, launch.program, nodeId)) {
            Put(TLogLevel::INFO, "external application not confirmed: " + launch.program);
            // A refusal looks to the caller like nothing to start: StartApplication returns
            // without an error.
            return nullptr;
        }
    }
    Put(TLogLevel::INFO, "external application: " + launch.Text());
    // Must be built before the next line overwrites the password in launch. The line break ends
    // the input for the reader.
    std::string input = launch.passwordOnStdin ? launch.password + "\n" : std::string();
    launch.password.assign(launch.password.size(), '\0');
    try {
        return StartProcess(launch.program, launch.args, launch.folder, launch.passwordOnStdin ? &input : nullptr);
    } catch (const EProcessStartFailed& e) {
        // Turns the error number into the same kind of message as the checks above, with the
        // program named and the reason as details.
        CannotStart(launch, std::strerror(e.Code()));
    }
}

}  // namespace

void StartApplication(TFcExternApplication& app, IArguments* args, double nodeId) {
    // The first argument is the number of seconds to wait. Without arguments it is 0, which means
    // start and return at once.
    const int seconds = args && args->GetCount() != 0 ? args->GetInteger(0) : 0;
    if (!args) {
        // Without args there is nobody to report to, so exceptions go on to the caller.
        Launch(app, nodeId);
        return;
    }
    try {
        const std::shared_ptr<TProcessEnd> end = Launch(app, nodeId);
        // Ends here without a result value when nothing started or no waiting was asked for.
        if (!end || seconds <= 0) return;
        // The result is set only when the program ended without an error in time; the other two
        // outcomes raise an error in the calling script.
        switch (WaitForEnd(*end, seconds)) {
            case TExternWaitResult::Ended: args->SetResultBoolean(1); break;
            case TExternWaitResult::TimedOut: args->RaiseError(kNotEnded); break;
            case TExternWaitResult::Failed:
                args->RaiseErrorWithDetails(kWaitFailed, std::strerror(end->Error()));
                break;
        }
    } catch (const DetailedException& e) {
        // Handlers are tried in order, so this one stands before the general one; otherwise the
        // reason given to CannotStart would be lost.
        args->RaiseErrorWithDetails(e.Text().c_str(), e.ExtraText().c_str());
    } catch (const std::exception& e) {
        args->RaiseError(e.what());
    }
}

// ---------------------------------------------------------------------------------------------

TDtExternApplicationAction::TDtExternApplicationAction(TDtExternApplication* owner) : TImplements(owner), app(owner) {}

// A component named App1 gives App1[Запуск].
std::string TDtExternApplicationAction::GetObjectName() { return app->GetObjectName() + "[" + kRunCaption + "]"; }

void TDtExternApplicationAction::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "Category" || propName == "Name") options.flags |= kHidden;
}

TagAction TDtExternApplicationAction::GetActionTag() {
    TagAction tag;
    // Links the action to its component by id, so m_id must be set before the tag is asked for.
    tag.component_id = app->m_id;
    tag.namespace_ = 2;
    tag.action_id = kRunActionId;
    return tag;
}

TDtExternApplication::TDtExternApplication(QObject* owner)
    : TImplements(owner), runAction(new TDtExternApplicationAction(this)) {}

void TDtExternApplication::Store(TTaggedWriter& writer) {
    TFcExternApplication::Store(writer);
    // Added after the common properties. An empty description is left out, and GetDescription then
    // supplies the default text.
    PutText(writer, kTagDescription, description);
}

void TDtExternApplication::ReadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == kTagDescription) description = GetStoredText(reader);
}

void TDtExternApplication::GetFields(IReflectionConsumer* consumer) {
    static const std::pair<const char*, const char*> kFields[] = {
        {"applicationType", "Integer"}, {"application", "String"}, {"commandLine", "String"},
        {"currentFolder", "String"},    {"server", "String"},      {"database", "String"},
        {"currentUser", "Boolean"},     {"user", "String"},        {"password", "String"},
        {"iniFile", "String"},          {"showLogin", "Boolean"},  {"useSelfDb", "Boolean"},
        {"nodeId", "Double"},           {"nodeAction", "Integer"},
    };
    for (const auto& [name, type] : kFields) consumer->AddProperty(name, type);
    // The optional number becomes argument 0, which StartApplication reads as the seconds to wait.
    consumer->AddMethod("execute", "[seconds: number]", "void");
}

std::string TDtExternApplication::GetDescription() { return description.empty() ? kDefaultDescription : description; }

// The index is ignored, because the component has a single action. GetActionInfoByID relies on
// this when it passes an id in its place.
void TDtExternApplication::GetActionInfo(int32_t, TActionInfo& info) {
    info.name = kRunCaption;
    info.hint = kRunCaption;
    info.image_index = kRunActionImage;
    info.id = kRunActionId;
}

void TDtExternApplication::GetActionInfoByID(int32_t id, TActionInfo& info) { GetActionInfo(id, info); }

void TDtExternApplication::StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) {
    header = {};
    // The factory checks this type on loading and takes m_id back from the header, so both must be
    // set for the component to be found again.
    header.type_id = kExternApplicationType;
    header.id = m_id;
    StoreStoredComponent(writer);
}

void TDtExternApplication::GetTranslations(TTranslationArray& translations) {
    // Appended, so entries already in the list stay. Property names are spelled here as in
    // GetPropOptions, with a capital first letter, unlike the names in GetFields.
    translations.insert(translations.end(), {
                                                {"ApplicationType", "Тип"},
                                                {"Application", "Приложение"},
                                                {"CommandLine", "Параметры в командной строке"},
                                                {"CurrentFolder", "Рабочая папка"},
                                                {"Server", "Сервер"},
                                                {"Database", "База данных"},
                                                {"CurrentUser", "Текущий пользователь"},
                                                {"User", "Пользователь"},
                                                {"Password", "Пароль"},
                                                {"IniFile", "Ini файл"},
                                                {"ShowLogin", "Показать окно подключения"},
                                                {"UseSelfDB", "Использовать свою базу"},
                                                {"NodeID", "Узел запуска"},
                                                {"NodeAction", "Команда для узла запуска"},
                                                {"eatKivora", "Подключение к базе"},
                                                {"eatExternal", "Внешнее приложение"},
                                            });
}

void TDtExternApplication::GetPropOptions(const std::string& propName, TPropOptions& options) {
    const bool kivora = app_type == eatKivora;
    // An empty name asks about the component itself, not about one of its properties.
    if (propName.empty()) {
        options.image_index = kComponentImage;
    } else if (propName == "ApplicationType") {
        options.flags |= kEnumFlags;
    } else if (propName == "Application") {
        // CommandLine has no case here and stays visible for both types, as BuildExternLaunch uses
        // the parameters in either.
        if (app_type != eatExternal) options.flags |= kHidden;
    } else if (propName == "Server" || propName == "Database" || propName == "CurrentUser" || propName == "UseSelfDB" ||
               propName == "NodeID" || propName == "NodeAction" || propName == "ShowLogin") {
        if (!kivora) options.flags |= kHidden;
    } else if (propName == "User" || propName == "Password" || propName == "IniFile") {
        // The stored user and password are kept for older forms and never shown.
        options.flags |= kHidden;
    }
}

// ---------------------------------------------------------------------------------------------

TRtExternApplicationAction::TRtExternApplicationAction(TRtExternApplication* owner)
    : TCustomActionWithInterface(owner), app(owner) {}

bool TRtExternApplicationAction::Execute() {
    // The result is always true; a failed start leaves as an exception instead.
    app->Execute();
    return true;
}

QObject* TRtExternApplication::GetAction(int32_t) {
    // Created at the first request and reused afterwards, with the component as its owner. The
    // index is ignored, as there is one action.
    if (!runAction) runAction = new TRtExternApplicationAction(this);
    return runAction;
}

bool TRtExternApplication::Execute() {
    // Null arguments mean no waiting, and errors are thrown to the caller.
    StartApplication(*this, nullptr);
    return true;
}

void TRtExternApplication::__Execute(kiv::IArguments* args) {
    // held lives until the method ends. StartApplication may process events for many seconds while
    // waiting and still needs args afterwards to report the outcome.
    ComPtr<IArguments> held(args);
    StartApplication(*this, args);
}

// ---------------------------------------------------------------------------------------------

QObject* TFcExternApplicationClassFactory::CreateDesignComponent(TCreationEnv& env) {
    // Stands before new, so if the check throws there is nothing to delete.
    CheckComponentType(env, kExternApplicationType);
    auto* component = new TDtExternApplication(env.owner);
    component->m_id = env.header.id;
    return component;
}

QObject* TFcExternApplicationClassFactory::LoadDesignComponent(TCreationEnv& env) {
    // The cast is valid because CreateDesignComponent makes exactly this type.
    auto* component = static_cast<TDtExternApplication*>(CreateDesignComponent(env));
    try {
        // Without a reader the component keeps its defaults.
        if (env.reader) component->LoadStoredComponent(*env.reader);
    } catch (...) {
        // The caller gets no pointer when loading fails, so a half-loaded component would
        // otherwise stay with its owner.
        delete component;
        throw;
    }
    return component;
}

QObject* TFcExternApplicationClassFactory::LoadRuntimeComponent(TCreationEnv& env) {
    // The design path gets this check through CreateDesignComponent; here it has to be made
    // directly.
    CheckComponentType(env, kExternApplicationType);
    auto* component = new TRtExternApplication(env.owner);
    component->m_id = env.header.id;
    try {
        if (env.reader) component->LoadStoredComponent(*env.reader);
    } catch (...) {
        delete component;
        throw;
    }
    return component;
}

}  // namespace kiv
