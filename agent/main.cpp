// kva's entry point: the command line, the database tools, and serving until SIGTERM or SIGINT
// (an embedded kva also until its client tells it to stop or is gone, one with a parent to watch
// until that parent is gone).
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/AgreementDemo.h"
#include "agent/BlobFiles.h"
#include "agent/ClientUpdates.h"
#include "agent/BuildupDemo.h"
#include "agent/DocumentsDemo.h"
#include "agent/CursorDemo.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/GlobalConstants.h"
#include "agent/KerberosAcceptor.h"
#include "agent/LoginMethods.h"
#include "agent/Notifications.h"
#include "agent/Options.h"
#include "agent/PasswordRules.h"
#include "agent/Server.h"
#include "agent/Sessions.h"
#include "agent/ShutdownWatch.h"
#include "agent/StatementLog.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"
#include "kivnet/auth/SshKeys.h"
#include "platform/posix/UniqueFd.h"
#include "rtl/intf/net/AgentDatabase.h"

namespace {

using kva::Options;

// The passwords, one a line (a trailing CR is dropped); false when fewer lines came or one is empty.
bool ReadPasswords(const Options& o, size_t count, std::vector<std::string>& out) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (!o.passwordFile.empty()) {
        file.open(o.passwordFile);
        if (!file) return false;
        in = &file;
    }
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        if (!std::getline(*in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return false;
        out.push_back(line);
    }
    return true;
}

int MakeUsers(const Options& o, kva::Database::Mode mode, const std::vector<std::string>& names) {
    std::vector<std::string> passwords;
    if (!ReadPasswords(o, names.size(), passwords)) {
        std::fprintf(stderr, "kva: %zu non-empty password line(s) expected\n", names.size());
        return kva::kExitPassword;
    }
    std::string error;
    auto db = kva::Database::Open(o.db, mode, error);
    if (!db) {
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitDatabase;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!db->AddUser(names[i], passwords[i], error)) {
            std::fprintf(stderr, "kva: user '%s': %s\n", names[i].c_str(), error.c_str());
            return kva::kExitDatabase;
        }
    }
    return kva::kExitOk;
}

// A further user of a database; where the database has a tree, the user gets a user node in it.
int AddMember(const Options& o) {
    const int made = MakeUsers(o, kva::Database::Mode::OpenExisting, {o.user});
    if (made != kva::kExitOk) return made;
    std::string error;
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    try {
        if (!db) throw std::runtime_error(error);
        kva::TreeStore store(*db);
        kva::Principal anyone;
        anyone.admin = true;
        if (store.Info(anyone, kva::node::kUsers))
            store.AddMember(static_cast<int64_t>(db->FindUser(o.user)->id), o.user);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kva: the user's node: %s\n", e.what());
        return kva::kExitDatabase;
    }
    return kva::kExitOk;
}

// A key of an OpenSSH public key file ("type base64 comment") for a user.
int AddKey(const Options& o) {
    std::ifstream in(o.keyFile);
    std::string line, error;
    std::getline(in, line);
    const std::string blob = kva::OpenSshPublicKeyBlob(line);
    if (blob.empty() || !kivnet::LoadSshKey(blob, {}, error)) {
        std::fprintf(stderr, "kva: %s is no OpenSSH public key file %s\n", o.keyFile.c_str(), error.c_str());
        return kva::kExitUsage;
    }
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    if (!db || !db->AddUserKey(o.keyName.empty() ? o.user : o.keyName, o.user, blob, error)) {
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitDatabase;
    }
    return kva::kExitOk;
}

// The demo database: the two users (and the agreement's three), then the demo tree tied to them.
int InitDemo(const Options& o) {
    std::vector<std::string> users{"admin", "user"};
    if (o.demoAgreement) users.insert(users.end(), {"lawyer", "accountant", "chief"});
    const int made = MakeUsers(o, kva::Database::Mode::CreateNew, users);
    if (made != kva::kExitOk) return made;
    std::string error;
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    try {
        if (!db) throw std::runtime_error(error);
        kva::TreeStore tree(*db);
        tree.AddDemo(static_cast<int64_t>(db->FindUser("admin")->id), static_cast<int64_t>(db->FindUser("user")->id));
        kva::UserAccounts(*db).AddDemo();
        kva::DataTables tables(*db, tree);
        tables.AddDemo();
        for (const auto& [name, id] :
             kva::AddCursorDemo(*db, tree, tables, static_cast<int64_t>(db->FindUser("admin")->id)))
            std::printf("%s:%lld\n", name.c_str(), static_cast<long long>(id));
        const auto login = [&](const char* name) { return static_cast<int64_t>(db->FindUser(name)->id); };
        kva::AddDemoConstants(*db, tree,
                              o.demoAgreement ? std::optional<double>(kva::agreement::kBranches) : std::nullopt);
        if (o.demoBuildup) kva::AddBuildupDemo(*db, tree, tables, login("admin"));
        if (o.demoDocuments) {
            kva::AddDocumentsDemo(*db, tree, login("admin"), login("user"));
            std::printf("demo-documents:%lld\n", static_cast<long long>(kva::documents::kFolder));
        }
        if (o.demoAgreement)
            kva::AddAgreementDemo(*db, tree, tables,
                                  {login("admin"), login("user"), login("lawyer"), login("accountant"), login("chief")});
        if (o.demoFolder > 0 || o.demoDepth > 0) {
            const kva::TreeStore::BulkIds ids = tree.AddBulk(o.demoFolder, o.demoDepth);
            if (ids.folder) std::printf("demo-folder:%lld\n", static_cast<long long>(ids.folder));
            if (ids.deepest) std::printf("demo-tree:%lld\n", static_cast<long long>(ids.deepest));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kva: the demo tree: %s\n", e.what());
        return kva::kExitDatabase;
    }
    return kva::kExitOk;
}

int SetPasswordRules(const Options& o) {
    kva::PasswordRules rules;
    std::string error;
    if (!kva::ParsePasswordRules(o.passwordRules, rules, error)) {
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitUsage;
    }
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    try {
        if (!db) throw std::runtime_error(error);
        kva::TreeStore(*db).SetServerContent(kva::node::kUsers, kva::EncodePasswordRules(rules));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kva: the password rules: %s\n", e.what());
        return kva::kExitDatabase;
    }
    return kva::kExitOk;
}

// The bytes of a file, at most limit + 1 of them (so that a caller sees one that is too long);
// false when it cannot be read.
bool ReadBoundedFile(const std::string& path, size_t limit, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(limit + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    if (!in.is_open() || in.bad() || (!in.eof() && !in)) {
        std::fprintf(stderr, "kva: cannot read %s\n", path.c_str());
        return false;
    }
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

// A notification for a user of the database: its sessions get it as they log in.
int Notify(const Options& o) {
    std::string payload;
    if (!ReadBoundedFile(o.notifyFile, kva::Notifications::kMaxPayload, payload)) return kva::kExitUsage;
    if (const std::string why = kva::Notifications::CheckPayload(payload); !why.empty()) {
        std::fprintf(stderr, "kva: %s is no notification payload: %s\n", o.notifyFile.c_str(), why.c_str());
        return kva::kExitUsage;
    }
    std::string error;
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    try {
        if (!db) throw std::runtime_error(error);
        const std::optional<kva::UserRecord> user = db->FindUser(o.user);
        if (!user) throw std::runtime_error("no user " + o.user);
        kva::TreeStore tree(*db);
        const double node = tree.ClientUserId(static_cast<int64_t>(user->id));
        if (!tree.User(static_cast<int64_t>(node)))
            throw std::runtime_error("the user " + o.user + " has no user node");
        const int64_t id = kva::Notifications(*db, tree).Post(node, payload);
        std::printf("notification:%lld\n", static_cast<long long>(id));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kva: the notification: %s\n", e.what());
        return kva::kExitDatabase;
    }
    return kva::kExitOk;
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The name of kva's own OS user.
std::string OsUserName() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(::getuid());
}

// The embedded agent's database: made on first start with the OS user as its only user, its
// administrator. Its password is random and forgotten at once: an embedded kva logs its user in
// without one, and no other kva can log anybody in on that file.
bool MakeOwnDatabase(const std::string& path, const std::string& user, std::string& error) {
    auto db = kva::Database::Open(path, kva::Database::Mode::CreateNew, error);
    if (!db) return false;
    unsigned char random[24];
    if (RAND_bytes(random, sizeof random) != 1) {
        error = "no random bytes";
        return false;
    }
    std::string password;
    for (const unsigned char b : random) password += "0123456789abcdef"[b & 15];
    if (!db->AddUser(user, password, error)) return false;
    OPENSSL_cleanse(password.data(), password.size());
    try {
        kva::TreeStore(*db).AddOwner(static_cast<int64_t>(db->FindUser(user)->id), user);
    } catch (const std::exception& e) {
        error = std::string("the tree: ") + e.what();
        return false;
    }
    return true;
}

// The name enumerations list for the database file: the file's name without the database suffix,
// or without its last extension when it has another ending.
std::string DatabaseName(const std::string& path) {
    const std::string file = std::filesystem::path(path).filename().string();
    const std::string_view name = kiv::AgentDatabaseName(file);
    return name.empty() ? std::filesystem::path(path).stem().string() : std::string(name);
}

int Serve(const Options& o) {
    kva::AgentLog log;
    if (!o.log.empty() && !log.Open(o.log)) {
        std::fprintf(stderr, "kva: cannot open the log file %s\n", o.log.c_str());
        return kva::kExitLog;
    }
    std::string error;
    const bool embedded = o.action == Options::Action::Embedded;
    const std::string owner = embedded ? OsUserName() : std::string();
    if (embedded && !std::filesystem::exists(o.db) && !MakeOwnDatabase(o.db, owner, error)) {
        // A half-made file would be taken for a database on the next start.
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(o.db + suffix, ignored);
        error = "cannot make the database " + o.db + ": " + error;
        log.Write(kva::AgentLog::kError, error);
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitDatabase;
    }
    auto db = kva::Database::Open(o.db, kva::Database::Mode::OpenExisting, error);
    if (!db) {
        log.Write(kva::AgentLog::kError, error);
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitDatabase;
    }
    // Stop signals are read from a descriptor, so every thread made from here on keeps them blocked.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    kiv::platform::UniqueFd signals(signalfd(-1, &stop, SFD_CLOEXEC));

    kva::SessionRegistry sessions;
    kva::TreeStore tree(*db);
    kva::UserAccounts accounts(*db);
    kva::DataTables tables(*db, tree);
    kva::BlobFiles blobFiles(*db);
    kva::Notifications notifications(*db, tree);
    tables.SetInlineBlobLimit(o.inlineBlobs);
    tables.SetCursorLimits(o.cursorRows, o.statementMs);
    tables.SetLog(&log);
    kva::PrepareConstants(*db);
    db->Locked(kva::PrepareRowLinks);
    kva::ServerConfig config;
    config.testCommands = o.testCommands;
    config.logRequests = o.logRequests;
    if (o.announceVersion) config.serverVersion = *o.announceVersion;
    config.databaseName = DatabaseName(o.db);
    config.application = o.application;
    config.peerUser = owner;
    config.renewals = o.renewals;
    if (!o.agentIcon.empty()) {
        // A small picture: it travels in every login's prelude.
        constexpr size_t kAgentIconLimit = 64 * 1024;
        if (!ReadBoundedFile(o.agentIcon, kAgentIconLimit, config.agentIcon)) return kva::kExitUsage;
        if (config.agentIcon.size() > kAgentIconLimit) {
            std::fprintf(stderr, "kva: %s is longer than 64 KiB\n", o.agentIcon.c_str());
            return kva::kExitUsage;
        }
    }
    if (!o.clientUpdates.empty()) {
        // A folder whose offer cannot be made offers nothing; the clients work on with their own version.
        std::string why;
        config.updates = kva::ClientUpdates::Open(o.clientUpdates, o.updateSigningKey, why);
        if (!config.updates) log.Write(kva::AgentLog::kError, why + ": no client update is offered");
        // The client refuses an archive it cannot check: an unsigned offer updates no one.
        if (config.updates && o.updateSigningKey.empty())
            log.Write(kva::AgentLog::kWarn, "the client update is offered unsigned");
    }
    if (o.maxConnections) config.maxConnections = o.maxConnections;
    if (o.maxPreludes) config.maxPreludes = o.maxPreludes;
    if (o.maxPreludesPerAddress) config.maxPreludesPerAddress = o.maxPreludesPerAddress;
    if (o.preludeTimeoutMs) config.preludeTimeoutMs = static_cast<int>(o.preludeTimeoutMs);
    if (o.loginTimeoutMs) config.loginTimeoutMs = static_cast<int>(o.loginTimeoutMs);
    if (o.writeStallMs) config.writeStallMs = static_cast<int>(o.writeStallMs);
    std::unique_ptr<kva::KerberosAcceptor> kerberos;
    if (!o.keytab.empty() && !(kerberos = kva::KerberosAcceptor::Open(o.keytab, o.servicePrincipal, error))) {
        log.Write(kva::AgentLog::kError, error);
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitUsage;
    }
    kva::StatementLog statements(o.statementLog);
    db->WatchStatements(&statements);
    kva::ServerContext context{*db, sessions, log, std::move(config), HostName(), &tree, {}, {}, kerberos.get(),
                               {},  {}};
    context.accounts = &accounts;
    context.statements = &statements;
    context.tables = &tables;
    context.blobFiles = &blobFiles;
    context.notifications = &notifications;
    if (o.loginDelayMs) {
        context.loginThrottle.SetDelays(std::chrono::milliseconds(o.loginDelayMs),
                                        std::chrono::milliseconds(o.loginDelayLongestMs));
    }
    // Sessions are kept in the database, so that a client resumes its session (and its resent
    // changes are not applied twice) after kva restarts. A session's metadata locks, personal
    // agent sessions, id blocks and applied requests go when the session ends.
    db->PruneEndedSessions();
    {
        std::vector<kva::SessionInfo> kept;
        for (const kva::StoredSession& s : db->Sessions()) kept.push_back({s.id, s.loginValue, s.userId, false});
        sessions.Restore(kept);
    }
    sessions.OnMade([&context](const kva::SessionInfo& s) { context.db.KeepSession({s.id, s.loginValue, s.userId}); });
    sessions.OnEnd([&context](double id) {
        context.db.ForgetSession(id);
        context.locks.ReleaseSession(id);
        context.facts.Forget(id);
        context.agentSessions.EndAll(id);
        if (context.notifications) context.notifications->ForgetSession(id);
    });
    context.agentSessions.WatchIdle(std::chrono::seconds(o.personalIdleSeconds ? o.personalIdleSeconds : 600), log);
    kva::Server server(context);
    if (!server.Listen(o.listen, o.port, error)) {
        log.Write(kva::AgentLog::kError, error);
        std::fprintf(stderr, "kva: %s\n", error.c_str());
        return kva::kExitListen;
    }
    log.Write(kva::AgentLog::kInfo, "listening on " + o.listen + ":" + std::to_string(server.Port()) +
                                        (embedded ? " for the OS user '" + owner + "' only" : "") +
                                        (o.testCommands ? " with the test commands" : ""));
    // Embedded: standard input is the client's command pipe, and the client may go at any time;
    // served for a parent: the parent may go at any time, by a crash too.
    std::optional<kva::ShutdownWatch> watch;
    if (embedded) watch.emplace(STDIN_FILENO, kva::ShutdownWatch::Watched{o.clientPid, false}, signals.Get(), log);
    if (o.parentPid != 0) watch.emplace(-1, kva::ShutdownWatch::Watched{o.parentPid, true}, signals.Get(), log);
    std::printf("client-port:%u\n", server.Port());
    std::fflush(stdout);
    server.Run(watch ? watch->StopFd() : signals.Get());
    log.Write(kva::AgentLog::kInfo, "stopped");
    return kva::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    std::string error;
    if (!kva::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "kva: %s (kva --help tells more)\n", error.c_str());
        return kva::kExitUsage;
    }
    switch (options.action) {
        case Options::Action::Help: std::fputs(kva::HelpText(), stdout); return kva::kExitOk;
        case Options::Action::DatabaseSuffix:
            std::printf("%.*s\n", static_cast<int>(kiv::kAgentDatabaseSuffix.size()), kiv::kAgentDatabaseSuffix.data());
            return kva::kExitOk;
        case Options::Action::InitDemo: return InitDemo(options);
        case Options::Action::AddUser: return AddMember(options);
        case Options::Action::AddKey: return AddKey(options);
        case Options::Action::PasswordRules: return SetPasswordRules(options);
        case Options::Action::Notify: return Notify(options);
        case Options::Action::Serve:
        case Options::Action::Embedded: return Serve(options);
    }
    return kva::kExitUsage;
}
