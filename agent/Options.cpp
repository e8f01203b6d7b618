/*
 * Turns the command line into an Options value in two stages: the loop reads the arguments from
 * left to right and checks each value by itself, then the tests after it judge the combination.
 * Between the stages, serve records --db, actions counts the arguments that choose an exclusive
 * action, demoSizes records a demo option, and embedded overrides the action. Each false return
 * leaves its reason in error. --help and --database-suffix return at once, so later arguments and
 * the combination tests do not matter to them.
 */
#include "agent/Options.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kva {
namespace {

// The help text spells out this limit and kMaxDemoDepth as plain numbers, so a change here needs
// the same change there.
constexpr unsigned long kMaxDemoFolder = 1000000;
constexpr unsigned long kMaxStatementLog = 10000000;
constexpr unsigned long kMaxDemoDepth = 10000;

// Takes a decimal number from 1 to INT32_MAX and writes pid only on success. Zero is refused
// because a parentPid of 0 means that none was given.
bool ParseProcessId(const std::string& text, int& pid, std::string& error) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so for 12x end points at the x and the
    // text is refused. An empty text also leaves end at the terminator, hence its own test.
    if (text.empty() || *end != '\0' || value <= 0 || value > INT32_MAX) {
        error = "not a process id: " + text;
        return false;
    }
    pid = static_cast<int>(value);
    return true;
}

}  // namespace

// Writes only the fields that the arguments name, so o must come in with its defaults. After a
// false return it may be partly filled.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    // Set by --db alone. --login and --init-demo fill o.db as well but leave this false, which is
    // how the tests after the loop tell them apart.
    bool serve = false;
    bool embedded = false;
    bool demoSizes = false;
    // Counts arguments, not different actions, so --add-user given twice is refused too.
    int actions = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like and moves i past it: in --log --port, the
        // text --port becomes the log file's name.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (a == "--help" || a == "-h") {
            o.action = Options::Action::Help;
            return true;
        } else if (a == "--db") {
            if (!value(o.db)) return false;
            serve = true;
        } else if (a == "--embedded") {
            embedded = true;
        } else if (a == "--login-delay-ms") {
            // BASE or BASE,LONGEST
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long base = std::strtoul(text.c_str(), &end, 10);
            // The default also bounds a BASE given alone: 70000 is refused, since it exceeds
            // 60000, while 70000,90000 passes.
            unsigned long longest = 60000;
            if (*end == ',') longest = std::strtoul(end + 1, &end, 10);
            // BASE needs no upper test of its own, as it may not exceed LONGEST, which may not
            // exceed 600000. When nothing follows the comma, LONGEST reads as 0 and fails for
            // being less than BASE.
            if (text.empty() || text[0] == '-' || *end != '\0' || base == 0 || longest < base || longest > 600000) {
                error = a + " needs BASE[,LONGEST] in milliseconds, 0 < BASE <= LONGEST <= 600000: " + text;
                return false;
            }
            o.loginDelayMs = static_cast<uint32_t>(base);
            o.loginDelayLongestMs = static_cast<uint32_t>(longest);
        } else if (a == "--login") {
            if (!value(o.db)) return false;
        } else if (a == "--am-proc") {
            if (!value(text) || !ParseProcessId(text, o.clientPid, error)) return false;
        } else if (a == "--parent-pid") {
            if (!value(text) || !ParseProcessId(text, o.parentPid, error)) return false;
        } else if (a == "--max-connections" || a == "--login-timeout-ms" || a == "--write-stall-ms" ||
                   a == "--cursor-rows" || a == "--statement-ms" || a == "--personal-idle-s" ||
                   a == "--max-preludes" || a == "--max-preludes-per-address" || a == "--prelude-timeout-ms") {
            // Nine options share this check, and the chain of conditions below picks the field by
            // name. Its last branch stands for --write-stall-ms, so an option added to the
            // condition above without a branch of its own would set writeStallMs instead.
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long n = std::strtoul(text.c_str(), &end, 10);
            // Zero is refused, and so is -5, which strtoul wraps to a number far above the bound.
            // The bound also keeps the value within uint32_t.
            if (text.empty() || *end != '\0' || n == 0 || n > 100000000) {
                error = a + " needs a positive number: " + text;
                return false;
            }
            (a == "--max-connections"            ? o.maxConnections
             : a == "--max-preludes"             ? o.maxPreludes
             : a == "--max-preludes-per-address" ? o.maxPreludesPerAddress
             : a == "--prelude-timeout-ms"       ? o.preludeTimeoutMs
             : a == "--login-timeout-ms"         ? o.loginTimeoutMs
             : a == "--cursor-rows"      ? o.cursorRows
             : a == "--statement-ms"     ? o.statementMs
             : a == "--personal-idle-s"  ? o.personalIdleSeconds
                                         : o.writeStallMs) = static_cast<uint32_t>(n);
        } else if (a == "--statement-log") {
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long n = std::strtoul(text.c_str(), &end, 10);
            // Zero is a valid value here and keeps no statements. As strtoul gives 0 for an empty
            // text too, the text itself has to be tested.
            if (text.empty() || text[0] == '-' || *end != '\0' || n > kMaxStatementLog) {
                error = a + " needs a number from 0 to " + std::to_string(kMaxStatementLog) + ": " + text;
                return false;
            }
            o.statementLog = static_cast<uint32_t>(n);
        } else if (a == "--demo-folder" || a == "--demo-depth") {
            if (!value(text)) return false;
            // The option's name picks both the limit and the field: 20000 passes for --demo-folder
            // but is refused for --demo-depth.
            const unsigned long limit = a == "--demo-folder" ? kMaxDemoFolder : kMaxDemoDepth;
            char* end = nullptr;
            const unsigned long n = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || text[0] == '-' || *end != '\0' || n > limit) {
                error = a + " needs a number from 0 to " + std::to_string(limit) + ": " + text;
                return false;
            }
            (a == "--demo-folder" ? o.demoFolder : o.demoDepth) = static_cast<uint32_t>(n);
            // Set whatever the number is, so even --demo-folder 0 is refused without --init-demo.
            demoSizes = true;
        } else if (a == "--demo-buildup") {
            o.demoBuildup = true;
            demoSizes = true;
        } else if (a == "--demo-documents") {
            o.demoDocuments = true;
            demoSizes = true;
        } else if (a == "--demo-agreement") {
            o.demoAgreement = true;
            demoSizes = true;
        } else if (a == "--inline-blobs") {
            if (!value(text)) return false;
            char* end = nullptr;
            // No limit is set for this size, so an overflow shows only in errno. strtoull sets it
            // to ERANGE but never clears it, so an older error would otherwise refuse a good
            // number.
            errno = 0;
            const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
            // The sign needs its own test: strtoull turns -1 into the largest value without
            // setting errno.
            if (text.empty() || *end != '\0' || text[0] == '-' || errno != 0) {
                error = "not a size: " + text;
                return false;
            }
            o.inlineBlobs = n;
        } else if (a == "--listen") {
            if (!value(o.listen)) return false;
        } else if (a == "--port") {
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long port = std::strtoul(text.c_str(), &end, 10);
            // Port 0 passes and asks for a free port, while -1 wraps far above 65535 and is
            // refused.
            if (text.empty() || *end != '\0' || port > 65535) {
                error = "not a port: " + text;
                return false;
            }
            o.port = static_cast<uint16_t>(port);
        } else if (a == "--log") {
            // This and the other file and folder options are stored as given; whether the path
            // exists is not looked at here.
            if (!value(o.log)) return false;
        } else if (a == "--password-file") {
            if (!value(o.passwordFile)) return false;
        } else if (a == "--keytab") {
            if (!value(o.keytab)) return false;
        } else if (a == "--service-principal") {
            if (!value(o.servicePrincipal)) return false;
        } else if (a == "--key-file") {
            if (!value(o.keyFile)) return false;
        } else if (a == "--key-name") {
            if (!value(o.keyName)) return false;
        } else if (a == "--add-key") {
            // --add-key, --add-user and --notify all keep the name in o.user, which works because
            // no more than one action gets past the count below.
            if (!value(o.user)) return false;
            o.action = Options::Action::AddKey;
            ++actions;
        } else if (a == "--password-rules") {
            if (!value(o.passwordRules)) return false;
            o.action = Options::Action::PasswordRules;
            ++actions;
        } else if (a == "--application") {
            if (!value(o.application)) return false;
        } else if (a == "--client-updates") {
            if (!value(o.clientUpdates)) return false;
        } else if (a == "--update-signing-key") {
            if (!value(o.updateSigningKey)) return false;
        } else if (a == "--renewals") {
            if (!value(o.renewals)) return false;
        } else if (a == "--agent-icon") {
            if (!value(o.agentIcon)) return false;
        } else if (a == "--database-suffix") {
            // Returning here lets the option work without --db, which the tests after the loop
            // would demand.
            o.action = Options::Action::DatabaseSuffix;
            return true;
        } else if (a == "--test-commands") {
            o.testCommands = true;
        } else if (a == "--log-requests") {
            o.logRequests = true;
        } else if (a == "--announce-version") {
            if (!value(text)) return false;
            std::array<int32_t, 4> v{};
            int used = 0, build = 0;
            bool ok = std::sscanf(text.c_str(), "%d.%d.%d%n", &v[0], &v[1], &v[2], &used) == 3;
            // For 1.2.3, used equals the size of the text, and reading a std::string at that index
            // gives the terminating zero, so the fourth number stays 0. The test of ok comes first
            // because used is not set by a failed scan.
            if (ok && text[static_cast<size_t>(used)] == '.') {
                ok = std::sscanf(text.c_str() + used, ".%d%n", &v[3], &build) == 1;
                used += build;
            }
            // Refuses a tail: for 1.2.3x, used is 5 while the text has 6 characters.
            ok = ok && static_cast<size_t>(used) == text.size();
            // %d accepts a sign, so 1.-2.3 gets through the scan and is refused here.
            if (!ok || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) {
                error = "not a version A.B.C[.D]: " + text;
                return false;
            }
            o.announceVersion = v;
        } else if (a == "--init-demo") {
            if (!value(o.db)) return false;
            o.action = Options::Action::InitDemo;
            ++actions;
        } else if (a == "--notify") {
            // Two arguments follow, the user and then the payload file; the short-circuit keeps
            // that order and stops at the first one missing.
            if (!value(o.user) || !value(o.notifyFile)) return false;
            o.action = Options::Action::Notify;
            ++actions;
        } else if (a == "--add-user") {
            if (!value(o.user)) return false;
            o.action = Options::Action::AddUser;
            ++actions;
        } else {
            // A bare word that no option has taken as its value ends up here too.
            error = "unknown argument: " + a;
            return false;
        }
    }
    // Settled before the other tests: an embedded run has its database from --login, so serve is
    // false and the demand for --db below would refuse it.
    if (embedded) {
        if (actions > 0 || serve || o.parentPid != 0) {
            error = "--embedded takes its database with --login, its client with --am-proc, and no other action";
            return false;
        }
        if (o.db.empty()) {
            error = "--embedded needs --login FILE";
            return false;
        }
        // Only the client's own machine can reach an embedded kva, on a port the system chose.
        o.action = Options::Action::Embedded;
        // Written after the loop, so these win over a --listen or --port anywhere on the command
        // line.
        o.listen = "127.0.0.1";
        o.port = 0;
        return true;
    }
    // Both halves are needed: --db with --add-user sets serve although nothing is served, and
    // --login alone names a database without serving it.
    if (o.parentPid != 0 && (actions > 0 || !serve)) {
        error = "--parent-pid is for serving a database (--db FILE) only";
        return false;
    }
    if (actions > 1) {
        error = "--init-demo, --add-user, --add-key, --password-rules and --notify exclude each other";
        return false;
    }
    if (actions == 0) {
        // Tests serve, not o.db, so --login without --embedded does not start a server.
        if (!serve) {
            error = "--db FILE is needed";
            return false;
        }
        o.action = Options::Action::Serve;
    }
    // Comes after the default action is set, so a demo option beside a plain --db is measured
    // against Serve and refused.
    if (demoSizes && o.action != Options::Action::InitDemo) {
        error = "--demo-folder, --demo-depth, --demo-buildup, --demo-documents and --demo-agreement go with --init-demo only";
        return false;
    }
    // This test and the ones after it look at o.db once the loop is over, so --db may stand before
    // or after the action. --init-demo needs no such test, as its own value fills o.db.
    if (o.action == Options::Action::AddUser && o.db.empty()) {
        error = "--add-user needs --db FILE";
        return false;
    }
    if (o.action == Options::Action::Notify && o.db.empty()) {
        error = "--notify needs --db FILE";
        return false;
    }
    if (o.action == Options::Action::PasswordRules && o.db.empty()) {
        error = "--password-rules needs --db FILE";
        return false;
    }
    // The key name is not demanded, because it has a default, the user's name.
    if (o.action == Options::Action::AddKey && (o.db.empty() || o.keyFile.empty())) {
        error = "--add-key needs --db FILE and --key-file FILE";
        return false;
    }
    return true;
}

// Returns one string literal, so the pointer stays valid for the whole run and nobody frees it.
// The defaults and limits in it are typed by hand and do not follow the code, so a changed option,
// default or exit code has to be changed here as well.
const char* HelpText() noexcept {
    return "kva: the stand-in application server\n"
           "\n"
           "  kva --db FILE [--listen ADDR] [--port N] [--log FILE] [--test-commands]\n"
           "      [--keytab FILE [--service-principal NAME]] [--log-requests] [--application APP]\n"
           "      [--announce-version A.B.C[.D]] [--parent-pid PID] [--max-connections N]\n"
           "      [--login-timeout-ms MS] [--write-stall-ms MS] [--inline-blobs N]\n"
           "      [--max-preludes N] [--max-preludes-per-address N] [--prelude-timeout-ms MS]\n"
           "      [--cursor-rows N] [--statement-ms MS] [--personal-idle-s S]\n"
           "      [--client-updates DIR [--update-signing-key KEY]] [--renewals DIR]\n"
           "      [--login-delay-ms MS[,LONGEST]] [--agent-icon ICON] [--statement-log N]\n"
           "      serve the database FILE on ADDR (default 127.0.0.1) and port N (default 1372;\n"
           "      0 takes a free port); the line \"client-port:N\" on standard output tells the port;\n"
           "      with a keytab, clients may log in by Kerberos as the service NAME (kva/localhost);\n"
           "      --log-requests logs each request's command code and node; the database belongs\n"
           "      to the application APP, as agent enumerations filter by it; --announce-version\n"
           "      announces that server version at login instead of kva's own; with --parent-pid\n"
           "      kva stops as on SIGTERM when its parent, the process PID, is gone (at once when\n"
           "      PID is not its parent); at most N connections (1000) are served at once, more are\n"
           "      closed as they come; a client has MS (90000) for its prelude and login, and one\n"
           "      that reads nothing for MS (30000) while kva has data for it is disconnected;\n"
           "      table blob values of at most N bytes (0: none, the default) travel inside records;\n"
           "      a personal session's open transaction unused for S seconds (600) is rolled back;\n"
           "      clients are offered the client update of DIR/offer.ini, signed with the Ed25519\n"
           "      private key KEY (PEM), and the folder renewals of DIR/NAME/version.no, NAME.zip;\n"
           "      a failed login holds the next logins of its name and address back MS (1000),\n"
           "      twice as long after each further failure, at most LONGEST (60000);\n"
           "      every login announces the picture of the file ICON (at most 64 KiB) as its icon;\n"
           "      the last N SQL statements of requests (20000; 0: none) are kept for request 542\n"
           "  kva --embedded --login FILE [--log FILE] [--am-proc PID]\n"
           "      the local agent of one client: serves FILE (made on first start, with the\n"
           "      OS user as its only user) on a free loopback port to this OS user only, logged\n"
           "      in without a password; prints \"client-port:N\", and ends on the line \"q\" or the\n"
           "      end of standard input, or when the process PID is gone\n"
           "  kva --init-demo FILE [--password-file PW] [--demo-folder N] [--demo-depth D] [--demo-buildup]\n"
           "                  [--demo-documents] [--demo-agreement]\n"
           "      make a demo database with the users \"admin\" and \"user\"; their passwords are the\n"
           "      first and second line of PW, or of standard input; with N (at most 1000000) a\n"
           "      folder of N forms, with D (at most 10000) a chain of D nested folders, whose ids\n"
           "      the lines \"demo-folder:ID\" and \"demo-tree:ID\" (the deepest) tell; with\n"
           "      --demo-buildup the operating-time demo in the folder \"Наработка\"; with\n"
           "      --demo-documents the documents in the folder \"Документы\", whose id the line\n"
           "      \"demo-documents:ID\" tells\n"
           "      --demo-agreement the agreement demo in the folder \"Согласование\" and the users\n"
           "      \"lawyer\", \"accountant\" and \"chief\", whose passwords are the next three lines\n"
           "  kva --add-user NAME --db FILE [--password-file PW]\n"
           "      add a user; the password is the first line of PW or of standard input\n"
           "  kva --add-key NAME --key-file PUB --db FILE [--key-name KEY]\n"
           "      let the user log in with the private key of the OpenSSH public key file PUB,\n"
           "      under the key name KEY (default: the user's name)\n"
           "  kva --password-rules LIMIT,SET[,REALM] --db FILE\n"
           "      the database's password rules (node 2): minimum length LIMIT (0: none), SET bit 0\n"
           "      a new password must differ from the old one, bit 1 it must mix letter cases,\n"
           "      digits and other characters; REALM the fixed salt of the password keys\n"
           "  kva --notify USER PAYLOAD --db FILE\n"
           "      post the notification of the file PAYLOAD (the client's layout, at most 64 KiB)\n"
           "      for the user USER: its sessions get it when they log in next\n"
           "  kva --database-suffix\n"
           "      print the file name ending of a database (NAME followed by it is the database NAME)\n"
           "  kva --help\n"
           "\n"
           "exit codes: 0 done, 1 serving failed, 2 wrong command line, 3 database error,\n"
           "            4 cannot listen, 5 no usable password, 6 cannot open the log file\n";
}

}  // namespace kva
