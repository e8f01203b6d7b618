/*
 * Keeps users, sessions, id blocks and the replies to change requests in SQLite, and opens the
 * connections to that file. Open must succeed first: it makes the tables and counter rows that the
 * other methods count on. Work of a single step takes the mutex and runs one bound statement,
 * while changes that must stand or fall together run inside Transacted, where an exception rolls
 * them back. A change request goes through ResentReply first, then RecordApplied when it is new,
 * and Answered later drops the records whose replies are known to have arrived. Startup and
 * administration calls mostly report through an error string, the rest throw.
 */
#include "agent/Database.h"

#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

#include "agent/FilterSql.h"
#include "agent/SqlStatement.h"
#include "kivnet/auth/PasswordHash.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

// SQLite lets one connection write at a time, even in WAL mode. A statement that meets another
// connection's lock, such as a side connection's open transaction, waits up to 5 seconds before it
// fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// Added to the id counter to make a block's base. A double holds whole numbers exactly up to 2^53,
// about 9.007e15, so ids from here upwards stay distinct until the counter nears that limit.
constexpr double kIdOrigin = 1e12;

// Converts strictly: false when the conversion reports a negative count, so no character is
// silently replaced and two different passwords cannot end up as the same bytes. An empty text
// converts to an empty one.
bool To1251(const std::string& utf8, std::string& out) {
    // A character takes at least one byte in UTF-8 and exactly one in the code page, so the
    // input's size is always room enough; the resize below cuts the rest.
    out.assign(utf8.size(), '\0');
    if (utf8.empty()) return true;
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, out.data(), static_cast<int>(out.size()));
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

bool MakeStoredKey(const std::string& name, const std::string& salt, const std::string& password, std::string& key) {
    std::string name1251, password1251;
    if (!To1251(name, name1251) || !To1251(password, password1251)) return false;
    const kivnet::Sha256Digest digest = kivnet::MakePasswordHashSHA256(name1251, salt, password1251);
    // The digest's raw bytes, not hex. They may include zero bytes, which is why salt and key are
    // bound and read as blobs with their length.
    key.assign(digest.begin(), digest.end());
    return true;
}

std::unique_ptr<Database> Database::Open(const std::string& path, Mode mode, std::string& error) {
    struct stat st {};
    // Any failure of stat counts as absent, not just a missing file.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (mode == Mode::CreateNew && exists) {
        error = "the database file exists already: " + path;
        return nullptr;
    }
    // Besides giving a clear message, this mode leaves SQLITE_OPEN_CREATE out of the flags, so a
    // file that vanishes after the check is not made anew and empty.
    if (mode == Mode::OpenExisting && !exists) {
        error = "no database file: " + path;
        return nullptr;
    }
    sqlite3* db = nullptr;
    // Every use of the connection is under the statement lock (Locked, Transacted and the calls
    // here), so SQLite's own lock around each call would only cost: a listing of 10,000 nodes
    // makes over 250,000 calls.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                      (mode == Mode::CreateNew ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed. The message is SQLite's own memory, so it is copied before the close. Without a
        // handle, the close does nothing.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // From here the object owns the handle, so every later return closes it. The constructor is
    // private, which rules out make_unique.
    std::unique_ptr<Database> out(new Database(db, path));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    RegisterFilterFunctions(db);
    // Comes before the first statement, because SQLite gives the WAL files it creates the
    // permissions of the database file.
    if (mode == Mode::CreateNew) ::chmod(path.c_str(), 0600);
    // Runs at every open, and the chain stops at the first failure. IF NOT EXISTS and OR IGNORE
    // leave present tables and counters as they are, so server_id keeps its first value. That
    // value lies between 1 and 2^53 - 1: the remainder is at most 9007199254740990 in size, and
    // taking abs after the modulo avoids the overflow it would meet on the smallest 64-bit
    // integer.
    if (!out->Exec("PRAGMA journal_mode=WAL", error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                   "salt BLOB NOT NULL, key BLOB NOT NULL)",
                   error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS user_keys (name TEXT PRIMARY KEY, user INTEGER NOT NULL "
                   "REFERENCES users (id), blob BLOB NOT NULL)",
                   error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)", error) ||
        !out->Exec("INSERT OR IGNORE INTO counters (name, value) VALUES ('id_ids', 0)", error) ||
        !out->Exec("INSERT OR IGNORE INTO counters (name, value) VALUES ('test_count', 0)", error) ||
        // Made once per database file: clients tell two servers apart by it where address and
        // port cannot (behind a proxy, or over IPv6).
        !out->Exec("INSERT OR IGNORE INTO counters (name, value) VALUES ('server_id', "
                   "(abs(random() % 9007199254740991) + 1))",
                   error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS applied_requests (user REAL NOT NULL, key BLOB NOT NULL, "
                   "result BLOB NOT NULL, PRIMARY KEY (user, key))",
                   error) ||
        // The id blocks handed out to live sessions: the ids base + 1 .. base + size are theirs.
        !out->Exec("CREATE TABLE IF NOT EXISTS id_blocks (base REAL NOT NULL, size INTEGER NOT NULL, "
                   "session REAL NOT NULL)",
                   error) ||
        !out->Exec("CREATE INDEX IF NOT EXISTS id_blocks_session ON id_blocks (session)", error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS sessions (id REAL PRIMARY KEY, login_value INTEGER NOT NULL, "
                   "user REAL NOT NULL)",
                   error) ||
        // The reply of each commit, by the session and the request's number, with the digest of
        // its body (which its modification numbers make unique): a resent commit is answered from
        // here. The older table had no digest; its records only matter to sessions of the kva that
        // wrote them.
        !out->Exec("DROP TABLE IF EXISTS applied", error) ||
        !out->Exec("CREATE TABLE IF NOT EXISTS applied_changes (session REAL NOT NULL, number INTEGER NOT NULL, "
                   "digest BLOB NOT NULL, connection INTEGER NOT NULL, reply BLOB NOT NULL, "
                   "PRIMARY KEY (session, number))",
                   error) ||
        !out->Exec("CREATE INDEX IF NOT EXISTS applied_changes_digest ON applied_changes (session, digest)", error) ||
        // The replies of the other change requests that may not have reached the client, with the
        // digest of the request, the connection it came on and when (milliseconds of the wall
        // clock, which goes on across a restart): a resend after a lost reply is answered from here.
        !out->Exec("CREATE TABLE IF NOT EXISTS unanswered_changes (id INTEGER PRIMARY KEY, session REAL NOT NULL, "
                   "connection INTEGER NOT NULL, number INTEGER NOT NULL, digest BLOB NOT NULL, at INTEGER NOT NULL, "
                   "reply BLOB NOT NULL)",
                   error) ||
        !out->Exec("CREATE INDEX IF NOT EXISTS unanswered_changes_session ON unanswered_changes (session, digest)",
                   error)) {
        return nullptr;
    }
    return out;
}

// SQLite refuses to close a connection that still has prepared statements, so none may outlive
// this object.
Database::~Database() { sqlite3_close(db_); }

// Null in every thread at first. Through sets and restores it, so one thread's side connection
// never redirects another thread's work.
thread_local SideConnection* Database::through_ = nullptr;

// Throws where Open would return null. The caller owns the result, and closing it leaves the main
// connection alone.
std::unique_ptr<SideConnection> Database::OpenSide() {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        const std::string error = h ? sqlite3_errmsg(h) : "out of memory";
        sqlite3_close(h);
        throw std::runtime_error(error);
    }
    auto side = std::make_unique<SideConnection>(h);
    // The timeout and the filter functions belong to a connection, not to the file, so each new
    // handle needs them again.
    sqlite3_busy_timeout(h, kBusyTimeoutMs);
    RegisterFilterFunctions(h);
    // A side connection is watched only if WatchStatements was called before it was opened.
    if (statements_) statements_->Watch(h);
    return side;
}

// Takes no lock itself: Open calls it before anyone else has the object, PruneEndedSessions from
// within Transacted. It suits fixed SQL without values, as nothing is bound.
bool Database::Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool Database::AddUser(const std::string& name, const std::string& password, std::string& error) {
    if (name.empty()) {
        error = "a user needs a name";
        return false;
    }
    // A new salt per user gives two users with the same password different keys.
    std::string salt(kivnet::kSha256SaltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) {
        error = "no random bytes for the salt";
        return false;
    }
    std::string key;
    if (!MakeStoredKey(name, salt, password, key)) {
        error = "name and password must be Windows-1251 characters";
        return false;
    }
    // The key is made before the lock is taken, so hashing doesn't hold up other threads.
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO users (name, salt, key) VALUES (?1, ?2, ?3)");
    insert.Text(1, name);
    insert.Blob(2, salt);
    insert.Blob(3, key);
    // A taken name shows up here, through the UNIQUE constraint, and SQLite's message becomes the
    // error. Checking beforehand would need a second statement and add nothing.
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::optional<UserRecord> Database::FindUser(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT id, salt, key FROM users WHERE name = ?1");
    select.Text(1, name);
    if (sqlite3_step(select.stmt) != SQLITE_ROW) return std::nullopt;
    UserRecord user;
    // Ids are doubles throughout the interface but integers in this table; the conversion is exact
    // up to 2^53.
    user.id = static_cast<double>(sqlite3_column_int64(select.stmt, 0));
    user.name = name;
    user.salt = select.Column(1);
    user.key = select.Column(2);
    return user;
}

// Salt and key change in one statement, since a key only matches the salt it was made with. An id
// that no user has changes no row and doesn't throw.
void Database::SetUserKey(double id, const std::string& salt, const std::string& key) {
    std::lock_guard lock(mutex_);
    Statement update(db_, "UPDATE users SET salt = ?2, key = ?3 WHERE id = ?1");
    sqlite3_bind_int64(update.stmt, 1, static_cast<int64_t>(id));
    update.Blob(2, salt);
    update.Blob(3, key);
    if (sqlite3_step(update.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

bool Database::AddUserKey(const std::string& keyName, const std::string& userName, const std::string& publicBlob,
                          std::string& error) {
    // Looked up first because the row refers to the user by id. When the user is unknown and the
    // key name is empty too, the unknown user is what gets reported.
    const std::optional<UserRecord> user = FindUser(userName);
    if (!user || keyName.empty()) {
        error = user ? "a key needs a name" : "no user '" + userName + "'";
        return false;
    }
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO user_keys (name, user, blob) VALUES (?1, ?2, ?3)");
    insert.Text(1, keyName);
    sqlite3_bind_int64(insert.stmt, 2, static_cast<int64_t>(user->id));
    insert.Blob(3, publicBlob);
    // Key names are unique across all users, so a name held by one user fails here for any other
    // as well.
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// The join fetches the key and its owner in one statement, so both come from the same state of the
// database.
std::optional<UserKey> Database::FindUserKey(const std::string& keyName) {
    std::lock_guard lock(mutex_);
    Statement select(db_,
                     "SELECT u.id, u.name, u.salt, u.key, k.blob FROM user_keys k JOIN users u ON u.id = k.user "
                     "WHERE k.name = ?1");
    select.Text(1, keyName);
    if (sqlite3_step(select.stmt) != SQLITE_ROW) return std::nullopt;
    UserKey key;
    key.user.id = static_cast<double>(sqlite3_column_int64(select.stmt, 0));
    key.user.name = select.Column(1);
    key.user.salt = select.Column(2);
    key.user.key = select.Column(3);
    key.publicBlob = select.Column(4);
    return key;
}

double Database::NextIdBlock(uint32_t blockSize, double session) {
    double base = 0;
    // Counter and block record change together: if the insert fails, the counter goes back too and
    // no ids are lost.
    Transacted([&] {
        {
            // The counter is the number of ids handed out so far, so blocks of any size follow each
            // other. The statement ends before the commit.
            Statement next(db_, "UPDATE counters SET value = value + ?1 WHERE name = 'id_ids' RETURNING value - ?1");
            sqlite3_bind_int64(next.stmt, 1, blockSize);
            if (sqlite3_step(next.stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
            // RETURNING sees the updated value, so the block size is subtracted again. With the
            // counter at 0, a block of 100 stores 100 and gets base 1e12, its ids ending in 001 to
            // 100; a following block of 50 gets base 1e12 + 100.
            base = kIdOrigin + static_cast<double>(sqlite3_column_int64(next.stmt, 0));
        }
        Statement keep(db_, "INSERT INTO id_blocks (base, size, session) VALUES (?1, ?2, ?3)");
        sqlite3_bind_double(keep.stmt, 1, base);
        sqlite3_bind_int64(keep.stmt, 2, blockSize);
        sqlite3_bind_double(keep.stmt, 3, session);
        if (sqlite3_step(keep.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    });
    return base;
}

// Keeping an id that is already there replaces its login value and user.
void Database::KeepSession(const StoredSession& session) {
    std::lock_guard lock(mutex_);
    Statement keep(db_, "INSERT OR REPLACE INTO sessions (id, login_value, user) VALUES (?1, ?2, ?3)");
    sqlite3_bind_double(keep.stmt, 1, session.id);
    sqlite3_bind_int64(keep.stmt, 2, session.loginValue);
    sqlite3_bind_double(keep.stmt, 3, session.userId);
    if (sqlite3_step(keep.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

std::vector<StoredSession> Database::Sessions() {
    std::lock_guard lock(mutex_);
    Statement read(db_, "SELECT id, login_value, user FROM sessions ORDER BY id");
    std::vector<StoredSession> out;
    while (sqlite3_step(read.stmt) == SQLITE_ROW) {
        out.push_back({sqlite3_column_double(read.stmt, 0), static_cast<uint32_t>(sqlite3_column_int64(read.stmt, 1)),
                       sqlite3_column_double(read.stmt, 2)});
    }
    return out;
}

// One transaction, so a failure midway leaves the session whole instead of kept without its blocks
// or replies. An unknown session deletes nothing.
void Database::ForgetSession(double session) {
    Transacted([&] {
        for (const char* sql : {"DELETE FROM sessions WHERE id = ?1", "DELETE FROM id_blocks WHERE session = ?1",
                                "DELETE FROM applied_changes WHERE session = ?1",
                                "DELETE FROM unanswered_changes WHERE session = ?1"}) {
            Statement forget(db_, sql);
            sqlite3_bind_double(forget.stmt, 1, session);
            if (sqlite3_step(forget.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        }
    });
}

// Blocks and replies are written without checking that their session is kept, so some can be left
// without one. For the same reason this must run before new sessions take blocks: those of a
// session not yet passed to KeepSession would go too.
void Database::PruneEndedSessions() {
    Transacted([&] {
        std::string error;
        if (!Exec("DELETE FROM id_blocks WHERE session NOT IN (SELECT id FROM sessions)", error) ||
            !Exec("DELETE FROM applied_changes WHERE session NOT IN (SELECT id FROM sessions)", error) ||
            !Exec("DELETE FROM unanswered_changes WHERE session NOT IN (SELECT id FROM sessions)", error)) {
            throw std::runtime_error(error);
        }
    });
}

namespace {

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// For statements that yield no rows: any result but SQLITE_DONE throws, which also rolls back a
// surrounding Transacted.
void Step(sqlite3* db, Statement& statement) {
    if (sqlite3_step(statement.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

// Equal digests on the same connection are separate requests, hence the connection test. Say
// connection 3 left records 7 and 8 with one digest: connection 4 asks and gets 7, which becomes
// its own, asks again and gets 8, and a third time gets nothing, so that request counts as new.
std::optional<Database::Resent> Database::ResentReply(const AppliedKey& key) {
    std::lock_guard lock(mutex_);
    Statement seen(db_,
                   "SELECT id, reply FROM unanswered_changes WHERE session = ?1 AND digest = ?2 AND connection <> ?3 "
                   "AND at >= ?4 ORDER BY id LIMIT 1");
    sqlite3_bind_double(seen.stmt, 1, key.session);
    seen.Blob(2, key.digest);
    // The unsigned connection number is stored as the signed integer of the same bits. Every
    // method here converts it alike, and it is only compared for equality, so large values still
    // match.
    sqlite3_bind_int64(seen.stmt, 3, static_cast<int64_t>(key.connection));
    // With the clock at 1,000,000 ms, records from 400,000 on qualify. Taking a record over
    // doesn't renew its time, so the limit runs from when the change was recorded.
    sqlite3_bind_int64(seen.stmt, 4, WallClockMs() - kResendLimitMs);
    if (sqlite3_step(seen.stmt) != SQLITE_ROW) return std::nullopt;
    Resent resent{sqlite3_column_int64(seen.stmt, 0), seen.Column(1)};
    // Its reply may again not arrive, now on this connection.
    Statement move(db_, "UPDATE unanswered_changes SET connection = ?1 WHERE id = ?2");
    sqlite3_bind_int64(move.stmt, 1, static_cast<int64_t>(key.connection));
    sqlite3_bind_int64(move.stmt, 2, resent.record);
    Step(db_, move);
    return resent;
}

// For connection 4 and answeredUpTo 11, this deletes the session's records of other connections
// and connection 4's up to 11, keeps its record 12, then adds the new one. The mutex is recursive,
// so the call works inside a transaction this thread already holds.
int64_t Database::RecordApplied(const AppliedKey& key, const std::string& reply, int64_t answeredUpTo) {
    std::lock_guard lock(mutex_);
    Statement done(db_,
                   "DELETE FROM unanswered_changes WHERE session = ?1 AND (connection <> ?2 OR id <= ?3)");
    sqlite3_bind_double(done.stmt, 1, key.session);
    sqlite3_bind_int64(done.stmt, 2, static_cast<int64_t>(key.connection));
    sqlite3_bind_int64(done.stmt, 3, answeredUpTo);
    Step(db_, done);
    Statement record(db_,
                     "INSERT INTO unanswered_changes (session, connection, number, digest, at, reply) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    sqlite3_bind_double(record.stmt, 1, key.session);
    sqlite3_bind_int64(record.stmt, 2, static_cast<int64_t>(key.connection));
    sqlite3_bind_int64(record.stmt, 3, key.number);
    record.Blob(4, key.digest);
    sqlite3_bind_int64(record.stmt, 5, WallClockMs());
    record.Blob(6, reply);
    Step(db_, record);
    // SQLite keeps this value per connection, so it must be read before the lock is released, or
    // another thread's insert could change it.
    return sqlite3_last_insert_rowid(db_);
}

// Narrower than the clean-up in RecordApplied: records of the session's other connections stay, as
// an answer here says nothing about theirs.
void Database::Answered(double session, uint64_t connection, int64_t upTo) {
    std::lock_guard lock(mutex_);
    Statement done(db_, "DELETE FROM unanswered_changes WHERE session = ?1 AND connection = ?2 AND id <= ?3");
    sqlite3_bind_double(done.stmt, 1, session);
    sqlite3_bind_int64(done.stmt, 2, static_cast<int64_t>(connection));
    sqlite3_bind_int64(done.stmt, 3, upTo);
    Step(db_, done);
}

// With the counter at 5, amount 3 gives 8 and records it. The same user and key later answer 8
// again, whatever the counter has reached and whatever amount is passed.
uint32_t Database::ApplyTestCount(double userId, const std::string& key, uint32_t amount, bool& duplicate) {
    uint32_t result = 0;
    Transacted([&] {
        Statement seen(db_, "SELECT result FROM applied_requests WHERE user = ?1 AND key = ?2");
        sqlite3_bind_double(seen.stmt, 1, userId);
        seen.Blob(2, key);
        duplicate = sqlite3_step(seen.stmt) == SQLITE_ROW;
        if (duplicate) {
            result = static_cast<uint32_t>(std::stoul(seen.Column(0)));
        } else {
            Statement add(db_, "UPDATE counters SET value = value + ?1 WHERE name = 'test_count' RETURNING value");
            sqlite3_bind_int64(add.stmt, 1, amount);
            if (sqlite3_step(add.stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
            // The counter is 64 bits wide and the answer its low 32. The shortened value is what
            // gets recorded, so a repeat answers exactly the same.
            result = static_cast<uint32_t>(sqlite3_column_int64(add.stmt, 0));
            // The primary key on user and key backs up the lookup above: a second insert of the
            // same pair fails, and the exception undoes the addition.
            Statement record(db_, "INSERT INTO applied_requests (user, key, result) VALUES (?1, ?2, ?3)");
            sqlite3_bind_double(record.stmt, 1, userId);
            record.Blob(2, key);
            record.Blob(3, std::to_string(result));
            if (sqlite3_step(record.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        }
    });
    return result;
}

std::string Database::ServerId() {
    std::lock_guard lock(mutex_);
    Statement read(db_, "SELECT value FROM counters WHERE name = 'server_id'");
    if (sqlite3_step(read.stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
    // Given as text, since the number can need up to 53 bits.
    return std::to_string(sqlite3_column_int64(read.stmt, 0));
}

uint32_t Database::TestCounter() {
    std::lock_guard lock(mutex_);
    Statement read(db_, "SELECT value FROM counters WHERE name = 'test_count'");
    if (sqlite3_step(read.stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
    return static_cast<uint32_t>(sqlite3_column_int64(read.stmt, 0));
}

}  // namespace kva
