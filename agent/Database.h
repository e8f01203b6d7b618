// kva's data: one SQLite file in WAL mode with a busy timeout, every value bound. Users are kept as
// {name, salt, key} where key is the salted SHA-256 password key of the login, so the password
// itself is never stored. One connection serves the whole process, one statement at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/SqlStatement.h"

namespace kva {

struct UserRecord {
    double id = 0;
    std::string name;  // UTF-8
    std::string salt;  // 16 bytes
    std::string key;   // 32 bytes
};

// A server session as the database keeps it, so that a client resumes it after kva restarts.
struct StoredSession {
    double id = 0;
    uint32_t loginValue = 0;
    double userId = 0;
};

// A public key a user logs in with (certificate login), found by its key name.
struct UserKey {
    UserRecord user;
    std::string publicBlob;  // the SSH public key blob
};

// A connection of its own to kva's database file, with its own statement lock: the open
// transaction of a personal agent session. Closed (its open transaction rolled back) when it goes.
class SideConnection {
public:
    explicit SideConnection(sqlite3* h) noexcept : handle(h) {}
    ~SideConnection() {
        for (const auto& [sql, stmt] : kept) sqlite3_finalize(stmt);
        if (sqlite3_get_autocommit(handle) == 0) sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;
    sqlite3* const handle;
    std::recursive_mutex mutex;
    // Statements prepared once for this connection (under mutex), finalized before it closes.
    std::map<std::string, sqlite3_stmt*> kept;
};

class Database {
public:
    enum class Mode { OpenExisting, CreateNew };

    // nil with the reason in error.
    static std::unique_ptr<Database> Open(const std::string& path, Mode mode, std::string& error);
    ~Database();

    // A new user with a fresh random salt; false (error set) when the name is taken or empty.
    // Name and password are UTF-8; the key is made over their Windows-1251 bytes, as the client
    // hashes them.
    bool AddUser(const std::string& name, const std::string& password, std::string& error);
    std::optional<UserRecord> FindUser(const std::string& name);
    // The user's new salt and key (a password change).
    void SetUserKey(double id, const std::string& salt, const std::string& key);
    // Stores a public key blob of a user under a key name (false, error set, when the user is
    // unknown or the name taken).
    bool AddUserKey(const std::string& keyName, const std::string& userName, const std::string& publicBlob,
                    std::string& error);
    std::optional<UserKey> FindUserKey(const std::string& keyName);
    // The base of the next identifier block of blockSize ids (base + 1 .. base + blockSize); blocks
    // never overlap, whatever their sizes, also across restarts. The block is the session's: its
    // ids are refused to the others (TreeStore::Add) while the session lives.
    double NextIdBlock(uint32_t blockSize, double session);
    // The live server sessions: kept when made, gone with everything kept for them (id blocks,
    // applied requests) when the session ends.
    void KeepSession(const StoredSession& session);
    std::vector<StoredSession> Sessions();
    void ForgetSession(double session);
    // At start: what is kept for sessions that are no longer kept goes.
    void PruneEndedSessions();

    // Runs f(connection) under the statement lock, for work of several statements (the tree's).
    // The lock is the thread's own while it holds it, so work of a transaction may call on.
    // While a Through lives on the thread, the connection is its side connection.
    template <class F>
    auto Locked(F&& f) {
        if (SideConnection* side = through_) {
            std::lock_guard lock(side->mutex);
            return f(side->handle);
        }
        std::lock_guard lock(mutex_);
        return f(db_);
    }
    // Runs f() in one transaction under the statement lock: committed when f returns, rolled back
    // when it throws. The tree's own transactions inside it become parts of it.
    template <class F>
    void Transacted(F&& f) {
        Locked([&](sqlite3* h) {
            Transaction t(h);
            f();
            t.Commit();
        });
    }
    // A new connection to the same file (WAL, the same busy timeout).
    std::unique_ptr<SideConnection> OpenSide();
    // The statements of requests on this connection and on every side connection go to log.
    void WatchStatements(StatementLog* log) {
        statements_ = log;
        log->Watch(db_);
    }
    // Locked and Transacted of this thread work on side while the object lives: reads and changes
    // inside a personal session's open transaction see that transaction's own changes.
    // The side connection of this thread's Through, or nil.
    static SideConnection* CurrentSide() noexcept { return through_; }
    class Through {
    public:
        explicit Through(SideConnection* side) noexcept : previous_(through_) { through_ = side; }
        ~Through() { through_ = previous_; }
        Through(const Through&) = delete;
        Through& operator=(const Through&) = delete;

    private:
        SideConnection* previous_;
    };

    // The change requests whose replies may not have reached the client: a resend of one of them
    // (the same request under a new number on a later connection of the session) is answered from
    // its record instead of being applied again. A record stays a candidate until a later request
    // of its connection is answered, another connection of the session applies a change of its
    // own, or the client's resend limit has passed.
    static constexpr int64_t kResendLimitMs = 600000;
    struct AppliedKey {
        double session = 0;
        uint32_t number = 0;
        std::string digest;       // of the command, the header's node and the body
        uint64_t connection = 0;  // unique to the connection that brought the request
    };
    struct Resent {
        int64_t record = 0;  // now the asking connection's
        std::string reply;   // as recorded, under the number of the first sending
    };
    // The oldest candidate of another connection of the session with the key's digest, within the
    // resend limit; taken over by the key's connection.
    std::optional<Resent> ResentReply(const AppliedKey& key);
    // In the transaction of the change: the key's connection answered this change, so its records
    // up to answeredUpTo are no candidates any more, and since a connection resends before
    // anything new, neither are those of the session's other connections. The new record's id.
    int64_t RecordApplied(const AppliedKey& key, const std::string& reply, int64_t answeredUpTo);
    // A later request of the connection was answered: its records up to upTo are no candidates.
    void Answered(double session, uint64_t connection, int64_t upTo);

    // A change that a resend must not apply twice: adds amount to the test counter and records the
    // result under the user and the request's key, in one transaction. A key already recorded for
    // the user changes nothing and answers the recorded result (duplicate set).
    uint32_t ApplyTestCount(double userId, const std::string& key, uint32_t amount, bool& duplicate);
    uint32_t TestCounter();
    // The random id of this database file, the same for every connection and every run.
    std::string ServerId();

private:
    Database(sqlite3* db, std::string path) noexcept : db_(db), path_(std::move(path)) {}
    bool Exec(const char* sql, std::string& error);

    static thread_local SideConnection* through_;
    std::recursive_mutex mutex_;
    sqlite3* db_;
    std::string path_;
    StatementLog* statements_ = nullptr;
};

// The key a user's password makes with a salt: SHA-256 over the Windows-1251 bytes of name and
// password (UTF-8 in); false when a text has a character that code page lacks.
bool MakeStoredKey(const std::string& name, const std::string& salt, const std::string& password, std::string& key);

}  // namespace kva
