// kva's command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kva {

// The process's exit codes; --help lists them.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,   // serving stopped on an error
    kExitUsage = 2,     // the command line is wrong
    kExitDatabase = 3,  // the database cannot be opened, made or changed
    kExitListen = 4,    // the address cannot be listened on
    kExitPassword = 5,  // no usable password was given
    kExitLog = 6,       // the log file cannot be opened
};

struct Options {
    enum class Action { Serve, Embedded, InitDemo, AddUser, AddKey, PasswordRules, Notify, DatabaseSuffix, Help };
    Action action = Action::Help;
    std::string db;
    std::string listen = "127.0.0.1";
    uint16_t port = 1372;
    std::string log;
    std::string passwordFile;
    std::string user;           // --add-user, --add-key, --notify
    std::string notifyFile;     // --notify: the payload file
    std::string keyFile;        // --key-file: an OpenSSH public key line
    std::string keyName;        // --key-name, else the user's name
    std::string passwordRules;  // --password-rules: LIMIT,SET[,REALM]
    std::string keytab;         // --keytab: the service key of the integrated login
    std::string servicePrincipal = "kva/localhost";
    bool testCommands = false;
    // --embedded: the client that started kva; kva ends when it is gone (0: not watched).
    int clientPid = 0;
    // --parent-pid: the process that started kva; a served kva ends when it is gone (0: none).
    int parentPid = 0;
    bool logRequests = false;  // one log line per request: its code and header node
    // --announce-version: the server version of item 71 (major, minor, release, build).
    std::optional<std::array<int32_t, 4>> announceVersion;
    // --application: the application the served database belongs to, as agent enumerations
    // filter by it (empty: none named).
    std::string application;
    // --client-updates: the folder of the offered client update (empty: none offered), and
    // --update-signing-key: the private key its archive is signed with.
    std::string clientUpdates;
    std::string updateSigningKey;
    // --renewals: the folder of the folders the clients may renew (empty: none).
    std::string renewals;
    // --agent-icon: the file of the icon announced at login (empty: none).
    std::string agentIcon;
    // --max-connections, --login-timeout-ms, --write-stall-ms, --max-preludes,
    // --max-preludes-per-address, --prelude-timeout-ms (0: kva's defaults).
    uint32_t maxPreludes = 0;
    uint32_t maxPreludesPerAddress = 0;
    uint32_t preludeTimeoutMs = 0;
    uint32_t maxConnections = 0;
    uint32_t loginTimeoutMs = 0;
    uint32_t writeStallMs = 0;
    // --login-delay-ms BASE[,LONGEST]: the delay after one failed login of a name or address,
    // doubled after each further one up to LONGEST (0: kva's defaults).
    uint32_t loginDelayMs = 0;
    uint32_t loginDelayLongestMs = 0;
    // --personal-idle-s: an open personal transaction unused this long is rolled back (0: kva's
    // default).
    uint32_t personalIdleSeconds = 0;
    // --inline-blobs: table blob values up to this size travel inside the records (0: never).
    uint64_t inlineBlobs = 0;
    // --cursor-rows, --statement-ms: the most rows of one cursor reply, the longest run of its
    // statement.
    uint32_t cursorRows = 1000000;
    // --statement-log: the SQL statements of requests kept for request 542 (0: none).
    uint32_t statementLog = 20000;
    uint32_t statementMs = 60000;
    // --demo-folder, --demo-depth (with --init-demo): a folder of that many forms and a chain of
    // that many nested folders beside the demo tree (0: none).
    uint32_t demoFolder = 0;
    uint32_t demoDepth = 0;
    // --demo-buildup (with --init-demo): the operating-time demo under the folder "Наработка".
    bool demoBuildup = false;
    // --demo-documents (with --init-demo): the documents under the folder "Документы".
    bool demoDocuments = false;
    // --demo-agreement (with --init-demo): the agreement demo under the folder "Согласование",
    // with the users "lawyer", "accountant" and "chief", whose passwords follow the two.
    bool demoAgreement = false;
};

// false with the reason in error.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
const char* HelpText() noexcept;

}  // namespace kva
