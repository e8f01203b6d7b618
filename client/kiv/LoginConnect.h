// The connect procedure: decides how the user authenticates (the login dialog, an automatic
// login from the configuration, the user of the process, a trusted server), opens the
// connection, waits for it with the connecting window, lets the user try again through the dialog
// after a failure and checks the server's version. GUI thread only.
//
// The server's version and the login value come from the connection; the log transfer (an
// operation of the session, not of its connection), the wait between two polls and the dialog
// come through TLoginConnectSeams, which the kernel's initialisation joins to the session.
#pragma once

#include <functional>
#include <string>

#include "kiv/LoginFrm.h"
#include "platform/secret/SecretString.h"
#include "rtl/intf/kivnet_intf.h"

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
    // Whether the server offers a client newer than this one. Unset: false (the client does not
    // update itself yet).
    std::function<bool()> isClientUpdateNeeded;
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

// True when logged in. Failures are logged and shown (unless the run is non-interactive) and
// answer false; a cancelled dialog answers false at once.
bool LoginAndConnect(IConnection* connection, TLoginData& loginData, const platform::SecretString& password,
                     const TLoginConnectSeams& seams = {});

}  // namespace kiv
