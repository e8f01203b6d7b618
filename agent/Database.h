// kva's data: one SQLite file in WAL mode with a busy timeout, every value bound. Users are kept as
// {name, salt, key} where key is the salted SHA-256 password key of the login, so the password
// itself is never stored. One connection serves the whole process, one statement at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace kva {

struct UserRecord {
    double id = 0;
    std::string name;  // UTF-8
    std::string salt;  // 16 bytes
    std::string key;   // 32 bytes
};

// A public key a user logs in with (certificate login), found by its key name.
struct UserKey {
    UserRecord user;
    std::string publicBlob;  // the SSH public key blob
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
    // What the database keeps for a session (its id blocks); when it ends, and for every session
    // when kva starts (sessions do not outlive kva).
    void ForgetSession(double session);
    void ForgetAllSessions();
    // Runs f(connection) under the statement lock, for work of several statements (the tree's).
    template <class F>
    auto Locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f(db_);
    }

    // A change that a resend must not apply twice: adds amount to the test counter and records the
    // result under the user and the request's key, in one transaction. A key already recorded for
    // the user changes nothing and answers the recorded result (duplicate set).
    uint32_t ApplyTestCount(double userId, const std::string& key, uint32_t amount, bool& duplicate);
    uint32_t TestCounter();

private:
    explicit Database(sqlite3* db) noexcept : db_(db) {}
    bool Exec(const char* sql, std::string& error);

    std::mutex mutex_;
    sqlite3* db_;
};

// The key a user's password makes with a salt: SHA-256 over the Windows-1251 bytes of name and
// password (UTF-8 in); false when a text has a character that code page lacks.
bool MakeStoredKey(const std::string& name, const std::string& salt, const std::string& password, std::string& key);

}  // namespace kva
