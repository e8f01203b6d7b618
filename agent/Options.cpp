#include "agent/Options.h"

#include <cstdlib>

namespace kva {

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    bool serve = false;
    int actions = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else if (a == "--listen") {
            if (!value(o.listen)) return false;
        } else if (a == "--port") {
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long port = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || port > 65535) {
                error = "not a port: " + text;
                return false;
            }
            o.port = static_cast<uint16_t>(port);
        } else if (a == "--log") {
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
            if (!value(o.user)) return false;
            o.action = Options::Action::AddKey;
            ++actions;
        } else if (a == "--test-commands") {
            o.testCommands = true;
        } else if (a == "--log-requests") {
            o.logRequests = true;
        } else if (a == "--init-demo") {
            if (!value(o.db)) return false;
            o.action = Options::Action::InitDemo;
            ++actions;
        } else if (a == "--add-user") {
            if (!value(o.user)) return false;
            o.action = Options::Action::AddUser;
            ++actions;
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    if (actions > 1) {
        error = "--init-demo, --add-user and --add-key exclude each other";
        return false;
    }
    if (actions == 0) {
        if (!serve) {
            error = "--db FILE is needed";
            return false;
        }
        o.action = Options::Action::Serve;
    }
    if (o.action == Options::Action::AddUser && o.db.empty()) {
        error = "--add-user needs --db FILE";
        return false;
    }
    if (o.action == Options::Action::AddKey && (o.db.empty() || o.keyFile.empty())) {
        error = "--add-key needs --db FILE and --key-file FILE";
        return false;
    }
    return true;
}

const char* HelpText() noexcept {
    return "kva: the stand-in application server\n"
           "\n"
           "  kva --db FILE [--listen ADDR] [--port N] [--log FILE] [--test-commands]\n"
           "      [--keytab FILE [--service-principal NAME]] [--log-requests]\n"
           "      serve the database FILE on ADDR (default 127.0.0.1) and port N (default 1372;\n"
           "      0 takes a free port); the line \"client-port:N\" on standard output tells the port;\n"
           "      with a keytab, clients may log in by Kerberos as the service NAME (kva/localhost);\n"
           "      --log-requests logs each request's command code and node\n"
           "  kva --init-demo FILE [--password-file PW]\n"
           "      make a demo database with the users \"admin\" and \"user\"; their passwords are the\n"
           "      first and second line of PW, or of standard input\n"
           "  kva --add-user NAME --db FILE [--password-file PW]\n"
           "      add a user; the password is the first line of PW or of standard input\n"
           "  kva --add-key NAME --key-file PUB --db FILE [--key-name KEY]\n"
           "      let the user log in with the private key of the OpenSSH public key file PUB,\n"
           "      under the key name KEY (default: the user's name)\n"
           "  kva --help\n"
           "\n"
           "exit codes: 0 done, 1 serving failed, 2 wrong command line, 3 database error,\n"
           "            4 cannot listen, 5 no usable password, 6 cannot open the log file\n";
}

}  // namespace kva
