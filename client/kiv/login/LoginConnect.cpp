/*
 * Turns the configuration, the command line and, where needed, the login dialog into a connection
 * attempt, polls it to its end and then deals with logs and updates. LoginAndConnect drives this:
 * it settles the key paths and the lock file, then loops over choosing credentials, opening and
 * waiting. It leaves the loop on success, on a cancelled dialog or by an exception, which its
 * handlers log and, in an interactive run, show. The dialog passes its choices back through global
 * variables such as server.win_user and database.name, so these are read again for each attempt.
 * The update steps run only after a successful login.
 */
#include "kiv/login/LoginConnect.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "kiv/login/ClientVersion.h"
#include "kiv/login/Login.h"
#include "kiv/login/LoginWaitFrm.h"
#include "kiv/login/update_version.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/PosixCalls.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TaskDialog.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int kPollMs = 100;
// The default wait looks at the state up to 50 times in one pass of 100 ms, so an answer is
// noticed within a few milliseconds.
constexpr int kOutcomePollMs = 2;
constexpr int kWindowAfterMs = 1200;
constexpr int kErrorBufferSize = 10001;
// These two states end an attempt; the polling loop takes any other value as still connecting.
constexpr int32_t kLoggedIn = 1;
constexpr int32_t kFailed = 2;
constexpr std::string_view kDetailsMarker = "\n\n@@@\n";

// Owns the descriptor that carries the lock. It has to stay open as long as the process runs,
// because closing it gives the lock up.
platform::UniqueFd clientMutex;
bool anotherClientRunning = false;

// Keeps number and text in step. The state field is not touched, so a variable at vsDefault still
// counts as default afterwards.
void Force(cvar_t& variable, int32_t value) {
    variable.int_val = value;
    variable.strVal = value ? "1" : "0";
}

// The connection's last error (the library's texts are UTF-8), its first letter in upper case,
// split at the marker into the message and the details.
void FailureText(IConnection* connection, std::string& message, std::string& details, bool& marked) {
    std::string buffer(kErrorBufferSize, '\0');
    int32_t state = 0;
    connection->GetErrorMessage(state, buffer.data(), kErrorBufferSize);
    // The buffer was filled with zeros, so the text ends at the first one; without the cut the
    // string would carry thousands of zero characters.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    std::string text = buffer;
    if (!text.empty()) {
        // The detour through QString makes the first letter one character: a Cyrillic letter takes
        // two bytes in UTF-8 and cannot be raised byte by byte.
        QString upper = QString::fromStdString(text);
        upper[0] = upper[0].toUpper();
        text = upper.toStdString();
    }
    // For "No answer\n\n@@@\nport closed" the message is "No answer" and the details are "port
    // closed". Without a marker the whole text is the message and the details stay empty.
    const size_t at = text.find(kDetailsMarker);
    marked = at != std::string::npos;
    message = marked ? text.substr(0, at) : text;
    details = marked ? text.substr(at + kDetailsMarker.size()) : std::string();
}

}  // namespace

std::string CutChangesText(const std::string& changes) {
    constexpr int kShownLines = 20;
    size_t at = std::string::npos;
    int feeds = 0;
    for (size_t i = 0; i < changes.size() && feeds < kShownLines; ++i) {
        // Remembers the position of the 20th line feed and ends the loop there. With 19 line feeds
        // at stays npos and the text is returned whole.
        if (changes[i] == '\n' && ++feeds == kShownLines) at = i;
    }
    if (at == std::string::npos) return changes;
    // Only a carriage return before the line feed goes with it: the line's own text stays.
    if (at > 0 && changes[at - 1] == '\r') --at;
    return changes.substr(0, at) + "\n...";
}

bool ConfirmClientUpdate(const std::string& question, const std::string& changes) {
    constexpr int kUpdate = 1, kNo = 0;
    platform::TaskDialogSpec spec;
    spec.title = AppUi::GetDialogCaption();
    // The pairs go first: replacing single carriage returns before them would turn each CR LF into
    // two line breaks. The question from LoginAndConnect uses a lone carriage return as its line
    // break.
    spec.instruction = QString::fromStdString(question).replace("\r\n", "\n").replace('\r', '\n');
    spec.icon = platform::TaskDialogIcon::Question;
    spec.minimumWidth = 800;
    if (!changes.empty()) {
        spec.expandedText = QString::fromStdString(CutChangesText(changes)).replace("\r\n", "\n");
        spec.expandedFontFamily = "Courier New";
        spec.expandCaption = "Список изменений";
        spec.collapseCaption = "Скрыть список изменений";
    }
    spec.buttons = {{"Обновить", kUpdate}, {"Нет", kNo}};
    spec.defaultAnswer = kUpdate;
    // Any other answer than the update button, such as closing the dialog without choosing, counts
    // as a refusal.
    return platform::ExecuteTaskDialog(AppUi::GetDialogParentForm(), spec) == kUpdate;
}

std::string ClientMutexName(const std::string& programPath) {
    std::string path = programPath;
    // Outer quotes are dropped, so a quoted and an unquoted path give the same name. The size
    // check keeps a single quote character from matching as both ends.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    uint32_t hash = 0;
    // For the relative path "ab" the units are 0x41 and 0x42: the hash becomes 0x41, then 0x208 ^
    // 0x42 = 0x24A, so the name is "ab586". Upper case makes paths that differ in case alone hash
    // alike.
    for (char16_t unit : QString::fromStdString(path).toUpper().toStdU16String())
        hash = ((hash << 3) | (hash >> 29)) ^ unit;
    return std::filesystem::path(path).filename().string() + std::to_string(hash);
}

void CreateClientMutex() {
    if (clientMutex) return;
    std::error_code ec;
    // The kernel's link names the real program file, so clients started through different symbolic
    // links still meet at the same lock file.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string file = RuntimeFolder() + "/" + ClientMutexName(program) + ".lock";
    platform::UniqueFd fd = platform::OpenFile(file.c_str(), O_RDWR | O_CREAT, 0600);
    if (!fd) throw LastError("open " + file);
    // Nobody else holds it when it can be taken alone; then every client holds it shared.
    anotherClientRunning = platform::Lock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
    if (platform::Lock(fd.Get(), LOCK_SH) != 0) throw LastError("flock " + file);
    // An update replaces the files of the installation, which the other client is still running
    // from; hence no automatic update here.
    if (anotherClientRunning) Force(application.auto_update, 0);
    // Kept only once both lock steps are through. After an exception above, fd closes the file and
    // a later call starts again from the beginning.
    clientMutex = std::move(fd);
}

bool AnotherClientRunning() { return anotherClientRunning; }

uint32_t ConnectionOptions() {
    uint32_t options = 0;
    if (server.trusted.int_val != 0) options |= coTrusted;
    // The active directory login wins over the process user, so the two bits never appear
    // together. With trusted, active_directory and packtraffic set the result is 0x01 | 0x04 |
    // 0x20 = 0x25.
    if (server.active_directory.int_val != 0)
        options |= coOsLoginAndPassword;
    else if (server.win_user.int_val != 0)
        options |= coOsUser;
    if (HasCommandLineOption("--clientperfstats")) options |= coPerformanceLog;
    if (HasCommandLineOption("--requesttrace")) options |= coRequestTrace;
    if (server.packtraffic.int_val != 0) options |= coPackTraffic;
    if (HasCommandLineOption("--requesttracebin")) options |= coRequestTraceBinary;
    return options;
}

bool IsServerVersionSupported(const TVersionInfo& v) {
    // A difference in a higher part decides at once: 2.0.0 passes although its minor is below 3,
    // 1.2.9 fails, and 1.3.0 is the lowest that passes.
    if (v.major != 1) return v.major > 1;
    if (v.minor != 3) return v.minor > 3;
    return v.release >= 0;
}

std::string VersionInfoToStr(const TVersionInfo& v) {
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release);
    if (v.build != 0) text += " build " + std::to_string(v.build);
    return text;
}

namespace {
bool loginCancelled = false;
}  // namespace

bool LoginWasCancelled() { return loginCancelled; }

bool LoginAndConnect(IConnection* connection, TLoginData& loginData, const platform::SecretString& givenPassword,
                     const TLoginConnectSeams& seams) {
    loginCancelled = false;
    InitLoginRegistryPaths();
    // Comes before CreateClientMutex, which may set auto_update back to 0 when another client is
    // running.
    if (HasCommandLineOption("--checkupdate")) Force(application.auto_update, 1);
    CreateClientMutex();
    const bool automatic = HasCommandLineOption("--login") || database.login.int_val != 0;
    // Shift held at the start turns off both logins that use the system account, so that the
    // ordinary dialog comes up instead. It is read once and holds for the whole call.
    const bool shift = platform::ShiftKeyHeld();
    bool loginAndPassword = server.active_directory.int_val != 0 && !shift;
    if (!loginAndPassword) Force(server.active_directory, 0);
    bool osUser = !loginAndPassword && server.win_user.int_val != 0 && !shift;
    if (!osUser) Force(server.win_user, 0);
    const bool interactive = !IsNonInteractiveMode();

    auto dialog = [&](platform::SecretString& password, std::string& key, bool windowsUser) {
        return seams.showLoginDialog ? seams.showLoginDialog(connection, password, key, windowsUser)
                                     : ShowLoginDialog(connection, password, key, windowsUser, seams.services);
    };
    // A pass lasts kPollMs at most: it ends as soon as the attempt has its outcome, instead of
    // sleeping on after the answer has come.
    auto wait = [&] {
        if (seams.wait) return seams.wait();
        for (int slept = 0; slept < kPollMs; slept += kOutcomePollMs) {
            const int32_t state = connection->GetConnectionState();
            if (state == kLoggedIn || state == kFailed) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(kOutcomePollMs));
        }
    };

    std::unique_ptr<TLoginWaitFrm> window;
    bool result = false;
    try {
        if (!connection) throw Exception("Невозможно создать соединение");
        platform::SecretString password;
        std::string key;
        bool dialogShown = false;
        bool choose = true;
        // A password handed in by the caller skips the choice for the first attempt. dialogShown
        // stays false then, so a failure ends the login and does not open the dialog.
        if (!givenPassword.Empty()) {
            password = givenPassword;
            choose = false;
        } else if (HasCommandLineOption("-CLSID") && !server.name.strVal.empty() && !database.name.strVal.empty() &&
                   !database.user.strVal.empty()) {
            choose = false;
        }
        for (;;) {
            if (choose) {
                // A negative win_user is meant for a single attempt, as the dialog's shortcut sets
                // it. One still there when the choice begins is dropped, so the user chooses anew.
                if (osUser && server.win_user.int_val < 0) {
                    Force(server.win_user, 0);
                    osUser = false;
                }
                // An automatic login never sets dialogShown, so a refused password raises after
                // one attempt instead of being sent again and again. The command line's password
                // goes before the configured one.
                if (automatic) {
                    if (osUser) database.user.strVal = OsUserName();
                    std::string value;
                    if (HasCommandLineOption("--password")) {
                        GetCommandLineValue("--password", "", value);
                    } else {
                        value = database.password.strVal;
                    }
                    password = value;
                } else if (!interactive) {
                    if (osUser) database.user.strVal = OsUserName();
                } else {
                    bool answered = true;
                    if (osUser) {
                        // With a known server the process user logs in without any dialog; it is
                        // needed here only to ask for the server.
                        if (server.name.strVal.empty()) answered = dialog(password, key, true);
                    } else if (loginAndPassword) {
                        dialogShown = true;
                        answered = dialog(password, key, false);
                    } else {
                        answered = dialog(password, key, false);
                        dialogShown = true;
                    }
                    if (!answered) {
                        loginCancelled = true;
                        return false;
                    }
                }
                // A name of blanks alone counts as missing too. The check covers each path through
                // the choice, also the automatic and the non-interactive one.
                if (QString::fromStdString(server.name.strVal).trimmed().isEmpty())
                    throw DetailedException("Не задан сервер для подключения", "",
                                            "cvar.ServerName.state[" + std::to_string(server.name.state) + "]");
            }
            // From the second attempt on the choice is always made again, also when the first one
            // skipped it.
            choose = true;

            // The attempt.
            loginAndPassword = server.active_directory.int_val != 0;
            osUser = !loginAndPassword && server.win_user.int_val != 0;
            ::kiv::password.strVal = std::string(password.View());
            // The library takes UTF-8 texts and turns them into the wire's code page itself.
            const platform::SecretString proxyPassword(http_proxy_passwd.strVal);
            // The parameters are plain pointers into strings owned here and in the global
            // variables. Those strings must not be changed between filling params and the end of
            // the call to Open.
            TConnectionParams params;
            params.options = ConnectionOptions();
            params.server_name = server.name.strVal.c_str();
            params.agent_name = database.name.strVal.c_str();
            params.user_name = database.user.strVal.c_str();
            params.password = password.Data();
            params.application_name = application.name.strVal.c_str();
            params.client_version = OwnClientVersion();
            params.server_version = {1, 3, 0, 0};
            params.proxy_name = http_proxy.strVal.c_str();
            params.proxy_login = http_proxy_login.strVal.c_str();
            params.proxy_passwd = proxyPassword.Data();
            params.explicitAuthorizedKey = key.c_str();
            connection->Open(params);

            int elapsed = 0;
            int32_t state = 0;
            for (;;) {
                if (window) window->UpdateLoginInfo(server.name.strVal, database.name.strVal, database.user.strVal);
                wait();
                elapsed += kPollMs;
                // The time is counted in passes, 100 ms each, so the window first appears in the
                // 13th pass (1300 > 1200). A quick login never shows it.
                if (interactive && elapsed > kWindowAfterMs) {
                    if (!window)
                        window = std::make_unique<TLoginWaitFrm>(server.name.strVal, database.name.strVal,
                                                                 database.user.strVal);
                    std::string text(kErrorBufferSize, '\0');
                    int32_t textState = 0;
                    connection->GetErrorMessage(textState, text.data(), kErrorBufferSize);
                    // In the failed state this text is the error itself, which is reported after
                    // the loop, so it is kept out of the progress window.
                    if (textState != kFailed) window->SetInfo(text.c_str());
                    window->show();
                    // No event loop runs while this thread polls. Without this call the window
                    // would neither paint nor notice its cancel button.
                    QCoreApplication::processEvents();
                    if (window->CancelRequested()) throw Exception("Прервано пользователем");
                }
                state = connection->GetConnectionState();
                if (state == kLoggedIn || state == kFailed) break;
            }
            result = state == kLoggedIn;
            if (result) break;

            std::string message, details;
            bool marked = false;
            FailureText(connection, message, details, marked);
            // A trusted server's dialog answers at once, so there is nothing to come back to.
            if (!dialogShown || server.trusted.int_val != 0) {
                if (marked) throw DetailedException(message, "", details);
                throw Exception(message);
            }
            AppUi::AlertError(message, details);
            // The process user was chosen in the dialog and refused. The next round therefore asks
            // for a system login with a password; the -1 still switches on coOsLoginAndPassword,
            // since ConnectionOptions tests for non-zero.
            if (osUser) {
                Force(server.active_directory, 1);
                server.active_directory.int_val = -1;
                loginAndPassword = true;
            }
            osUser = false;
        }

        TVersionInfo version{};
        connection->GetServerVersionInfo(version);
        if (!IsServerVersionSupported(version)) {
            result = false;
            throw Exception("Клиент не предназначен для работы с сервером " + VersionInfoToStr(version));
        }
        loginData.ServerName = server.name.strVal;
        loginData.AgentName = database.name.strVal;
        loginData.UserName = database.user.strVal;
        loginData.Password = password;
    } catch (const DetailedException& e) {
        PutException(e);
        if (interactive) AppUi::AlertError(e.Text(), e.Detailing());
        return false;
    } catch (const Exception& e) {
        PutException(e);
        if (interactive) AppUi::AlertError(e.Message());
        return false;
    }
    // The connecting window goes before any question or message of the update can open.
    window.reset();

    // The server can switch the question off through the lowest bit, but only while the variable
    // has its default; an explicit setting stays as it is.
    if (application.confirm_update.state == vsDefault && (connection->GetLoginValue80() & 1))
        Force(application.confirm_update, 0);
    // Leaves out the log transfer as well as the update check, so a client started with this
    // option does not begin another update.
    if (HasCommandLineOption("--already-updated")) return result;
    // Filled by isClientUpdateNeeded and then read by ReadNewVersionInfo and updateClient, so the
    // check has to run before either of them.
    std::vector<uint8_t> block;
    auto updateNeeded = [&] { return seams.isClientUpdateNeeded && seams.isClientUpdateNeeded(block); };
    if (HasCommandLineOption("--checkupdate")) {
        if (updateNeeded()) {
            try {
                if (seams.updateClient) seams.updateClient(block, loginData.Password, true);
            } catch (const Exception& e) {
                Put(TLogLevel::INFO, "--checkupdate Error: " + e.Message());
            }
        }
        Put(TLogLevel::INFO, "Exit after check update version");
        if (seams.exitProgram)
            seams.exitProgram();
        else
            std::exit(0);
        return result;
    }
    if (seams.sendLogsToServer) {
        const std::string error = seams.sendLogsToServer();
        if (!error.empty()) Put(TLogLevel::INFO, "Ошибка передачи логов: " + error);
    }
    // A non-interactive run never asks the server here, as interactive is tested first. Below this
    // point neither a refusal nor a failed update changes the login's result.
    if (interactive && updateNeeded()) {
        if (application.confirm_update.int_val != 0) {
            TVersionInfo offered{};
            std::string changes;
            ReadNewVersionInfo(block, offered, &changes);
            // Both builds are 0: the versions read as major, minor and release.
            const std::string question = "На сервере найдена новая версия клиента.\rОбновить текущую версию клиента " +
                                         VersionInfoToStr(OwnClientVersion()) + " на новую " +
                                         VersionInfoToStr(offered) + "?";
            const bool confirmed = seams.confirmClientUpdate ? seams.confirmClientUpdate(question, changes)
                                                             : ConfirmClientUpdate(question, changes);
            if (!confirmed) {
                Put(TLogLevel::INFO,
                    "update version: the user has not confirmed the update, the update will not be executed");
                return result;
            }
        }
        try {
            if (seams.updateClient) seams.updateClient(block, loginData.Password, false);
        } catch (const Exception& e) {
            ShowUpdateError(e.Message());
        }
    }
    return result;
}

}  // namespace kiv
