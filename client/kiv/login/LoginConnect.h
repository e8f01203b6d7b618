// The connect procedure: decides how the user authenticates (the login dialog, an automatic
// login from the configuration, the user of the process, a trusted server), opens the
// connection, waits for it with the connecting window, lets the user try again through the dialog
// after a failure and checks the server's version. GUI thread only.
//
// The server's version and the login value come from the connection; the log transfer (an
// operation of the session, not of its connection), the self-update, the wait between two polls
// and the dialog come through TLoginConnectSeams, which the login procedure joins to the session.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kiv/login/LoginFrm.h"
#include "platform/secret/SecretString.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// Four texts (UTF-8), filled on success.
struct TLoginData {
    std::string ServerName, AgentName, UserName;
    platform::SecretString Password;
};

// Bits of TConnectionParams.options.
enum : uint32_t {
    coTrusted = 0x01,
    coOsUser = 0x02,
    coOsLoginAndPassword = 0x04,
    coPerformanceLog = 0x08,
    coRequestTrace = 0x10,
    coPackTraffic = 0x20,
    coRequestTraceBinary = 0x40,
};

struct TLoginConnectSeams {
    // Hands the client's logs to the server; an error text, or empty. Unset: nothing is sent.
    std::function<std::string()> sendLogsToServer;
    // Whether the server offers a client to update to, with the connection's client-version block
    // in block. Unset: false. The decision and the update itself belong to the self-update, which
    // fetches the new client from the server and replaces the installation's files.
    std::function<bool(std::vector<uint8_t>& block)> isClientUpdateNeeded;
    // Runs the update of block; when it started the new client it does not come back. Raises on
    // a failure.
    std::function<void(const std::vector<uint8_t>& block, const platform::SecretString& password, bool silent)>
        updateClient;
    // The question before an update. Unset: ConfirmClientUpdate.
    std::function<bool(const std::string& question, const std::string& changes)> confirmClientUpdate;
    // Ends the program normally after the update check of "--checkupdate". Unset: std::exit(0).
    std::function<void()> exitProgram;
    // Waits one poll interval (100 ms) of the procedure's clock. Unset: the GUI thread sleeps.
    std::function<void()> wait;
    // The dialog; unset: ShowLoginDialog with services.
    std::function<bool(IConnection*, platform::SecretString&, std::string&, bool)> showLoginDialog;
    TLoginFrmServices services;
};

// The client-running mutex of an installation: the program file's name and, without separator,
// the decimal hash of its upper-case path (each UTF-16 unit XOR-ed into the hash rotated left by
// 3 bits, from 0).
std::string ClientMutexName(const std::string& programPath);
// Takes the mutex (a lock file in the runtime folder, held shared for the life of the process).
// When another client of this installation holds it, auto_update becomes 0 and
// AnotherClientRunning answers true. Once per process; raises LastError when the file cannot be
// had.
void CreateClientMutex();
bool AnotherClientRunning();

// The options of a connection from the configuration variables and the command line.
uint32_t ConnectionOptions();
// (major, minor, release) not below (1, 3, 0); the build is not compared.
bool IsServerVersionSupported(const TVersionInfo& version);
// "%d.%d.%d", with " build %d" when the build is not 0.
std::string VersionInfoToStr(const TVersionInfo& version);

// The update question: a task dialog with the application's caption, the question, a question
// icon, at least 800 wide; the changes (when there are any) as its expandable text in "Courier
// New", cut to their first 20 lines. True when the user chose "Обновить".
bool ConfirmClientUpdate(const std::string& question, const std::string& changes);
// The changes as the question shows them: a text with 20 line feeds or more is cut at the end of
// its 20th line (before its CR LF, or its LF alone) and "..." follows on a line of its own.
std::string CutChangesText(const std::string& changes);

// True when logged in. Failures are logged and shown (unless the run is non-interactive) and
// answer false; a cancelled dialog answers false at once.
bool LoginAndConnect(IConnection* connection, TLoginData& loginData, const platform::SecretString& password,
                     const TLoginConnectSeams& seams = {});
// Whether the last LoginAndConnect of the process ended because the user cancelled the dialog:
// a choice to leave, which the program ends without the exit code of a failed start.
bool LoginWasCancelled();

}  // namespace kiv
