// The SQL statements kva runs for requests, in one bounded in-memory ring shared by every
// connection: what the client's server-module inspector asks for with request 542 and what a
// traced cursor query brings back as server labels. The connection's trace hook feeds it, so no
// handler can run a statement that escapes it; it records the statement's template as prepared,
// never the values bound into it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kva {

// The request a statement ran for.
struct StatementRoot {
    int32_t contextType = 0;  // 0 request, 3 login
    int32_t requestNo = 0;
    int32_t requestType = 0;
    double sessionId = 0;
    double userId = 0;
    double nodeId = 0;
    double ownerId = 0;
    int32_t uid = 0;
    double createTime = 0;  // days since 1899-12-30
};

// One component between the request and the statement.
struct StatementChild {
    int32_t childType = 0;  // 3 statement, 4 data source, 7 module
    int32_t childId = 0;
    double nodeId = 0;
    double tableId = 0;
};

struct StatementRecord {
    int64_t itemNo = 0;
    StatementRoot root;
    std::vector<StatementChild> chain;  // outermost first, the statement's own last
    std::string sql;                    // UTF-8, the template with its placeholders
    std::string error;                  // UTF-8, SQLite's text
    double startTime = 0;
    int32_t executeTime = 0;  // ms to the first step's end
    int32_t closeTime = 0;    // ms to the end
    int64_t recordCount = 0;
    bool finished = false;
    uint64_t scope = 0;  // the request run that made it
};

// A narrowing of the log: every non-empty list and every non-zero value narrows.
struct StatementQuery {
    std::vector<int32_t> requestNo, requestType, uid;
    std::vector<double> userId, ownerId, nodeId;
    double sessionId = 0;
    double startTime = 0, endTime = 0;
    int32_t contextType = -1;
};

class StatementLog {
public:
    static constexpr size_t kDefaultCapacity = 20000;
    // capacity 0 keeps nothing.
    explicit StatementLog(size_t capacity) : capacity_(capacity) {}

    // Feeds the log from the statements h runs while a scope lives on the running thread.
    void Watch(sqlite3* h);
    std::vector<StatementRecord> Select(const StatementQuery& query) const;
    std::vector<StatementRecord> OfScope(uint64_t scope) const;

    // The record stream of 542's item 8 and the context stream of its item 2 (and of a trace's).
    static std::string RecordStream(const StatementRecord& record);
    static std::string ContextStream(const StatementRecord& record);

    // A request (or the login) being served on this thread: the statements run meanwhile are its.
    // A scope inside a live one changes nothing.
    class Scope {
    public:
        Scope(StatementLog* log, const StatementRoot& root);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // The login's statements learn their session and user once the login has passed.
        void SetIdentity(double sessionId, double userId);
        uint64_t Id() const noexcept { return id_; }

    private:
        friend class StatementLog;
        StatementLog* log_;
        Scope* outer_;
        uint64_t id_ = 0;
        StatementRoot root_;
        std::vector<StatementChild> chain_;
        int32_t serial_ = 0;
        struct Open {
            int64_t itemNo;
            int64_t startedNs;
            bool stepped;
        };
        std::map<sqlite3_stmt*, Open> open_;
        int64_t lastEnded_ = 0;
        sqlite3* lastEndedOn_ = nullptr;
    };
    // A component of the current scope's chain (a data source) while it lives.
    class Child {
    public:
        explicit Child(const StatementChild& child);
        ~Child();
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;

    private:
        Scope* scope_;
    };
    // The id of this thread's scope (0: none).
    static uint64_t CurrentScope() noexcept;
    // A step on h failed with message: the error of the statement of this thread's scope that has
    // just ended on h.
    static void NoteFailure(sqlite3* h, const char* message) noexcept;

private:
    static int Trace(unsigned type, void* self, void* p, void* x);
    void Started(Scope& scope, sqlite3_stmt* stmt);
    void Row(Scope& scope, sqlite3_stmt* stmt);
    void Ended(Scope& scope, sqlite3_stmt* stmt);
    StatementRecord* Find(int64_t itemNo);  // under mutex_

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<StatementRecord> ring_;
    int64_t nextItem_ = 1;
    uint64_t nextScope_ = 1;
};

}  // namespace kva
