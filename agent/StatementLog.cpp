#include "agent/StatementLog.h"

#include <algorithm>
#include <chrono>

#include "agent/TagStream.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

namespace {

thread_local StatementLog::Scope* current = nullptr;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Days since 1899-12-30, as the client's date-times count.
double Now() {
    constexpr double kUnixEpochDays = 25569.0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return kUnixEpochDays + static_cast<double>(ms) / 86400000.0;
}

int32_t Ms(int64_t ns) { return static_cast<int32_t>(std::min<int64_t>(ns / 1000000, INT32_MAX)); }

template <class T>
bool Narrows(const std::vector<T>& list, T value) {
    return !list.empty() && std::find(list.begin(), list.end(), value) == list.end();
}

}  // namespace

void StatementLog::Watch(sqlite3* h) {
    if (capacity_ == 0) return;
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, &StatementLog::Trace, this);
}

int StatementLog::Trace(unsigned type, void* self, void* p, void* x) {
    Scope* scope = current;
    auto* log = static_cast<StatementLog*>(self);
    if (!scope || scope->log_ != log) return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    if (type == SQLITE_TRACE_STMT) {
        // A trigger's program reports itself as a comment: it is a part of its statement.
        const char* text = static_cast<const char*>(x);
        if (text && text[0] == '-' && text[1] == '-') return 0;
        log->Started(*scope, stmt);
    } else if (type == SQLITE_TRACE_ROW) {
        log->Row(*scope, stmt);
    } else if (type == SQLITE_TRACE_PROFILE) {
        log->Ended(*scope, stmt);
    }
    return 0;
}

void StatementLog::Started(Scope& scope, sqlite3_stmt* stmt) {
    StatementRecord record;
    record.root = scope.root_;
    record.chain = scope.chain_;
    StatementChild own{3, ++scope.serial_, 0, 0};
    for (const StatementChild& c : scope.chain_) {
        if (c.childType == 4) own.tableId = c.nodeId;
    }
    record.chain.push_back(own);
    const char* sql = sqlite3_sql(stmt);  // the template: bound values never show in it
    record.sql = sql ? sql : "";
    record.startTime = Now();
    record.scope = scope.id_;
    scope.lastEnded_ = 0;
    std::lock_guard lock(mutex_);
    record.itemNo = nextItem_++;
    scope.open_[stmt] = {record.itemNo, SteadyNs(), false};
    ring_.push_back(std::move(record));
    if (ring_.size() > capacity_) ring_.pop_front();
}

StatementRecord* StatementLog::Find(int64_t itemNo) {
    if (ring_.empty() || itemNo < ring_.front().itemNo || itemNo > ring_.back().itemNo) return nullptr;
    return &ring_[static_cast<size_t>(itemNo - ring_.front().itemNo)];
}

void StatementLog::Row(Scope& scope, sqlite3_stmt* stmt) {
    const auto it = scope.open_.find(stmt);
    if (it == scope.open_.end()) return;
    const int64_t elapsed = SteadyNs() - it->second.startedNs;
    std::lock_guard lock(mutex_);
    StatementRecord* record = Find(it->second.itemNo);
    if (!record) return;
    ++record->recordCount;
    if (!it->second.stepped) record->executeTime = Ms(elapsed);
    it->second.stepped = true;
}

void StatementLog::Ended(Scope& scope, sqlite3_stmt* stmt) {
    const auto it = scope.open_.find(stmt);
    if (it == scope.open_.end()) return;
    // kva's own clock, as for the first row, so that the first step never seems to end later.
    const int64_t ns = SteadyNs() - it->second.startedNs;
    {
        std::lock_guard lock(mutex_);
        if (StatementRecord* record = Find(it->second.itemNo)) {
            if (!it->second.stepped) record->executeTime = Ms(ns);
            record->closeTime = Ms(ns);
            record->finished = true;
        }
    }
    scope.lastEnded_ = it->second.itemNo;
    scope.lastEndedOn_ = sqlite3_db_handle(stmt);
    scope.open_.erase(it);
}

void StatementLog::NoteFailure(sqlite3* h, const char* message) noexcept {
    Scope* scope = current;
    if (!scope || scope->lastEnded_ == 0 || scope->lastEndedOn_ != h || !message) return;
    StatementLog& log = *scope->log_;
    std::lock_guard lock(log.mutex_);
    if (StatementRecord* record = log.Find(scope->lastEnded_); record && record->error.empty()) {
        try {
            record->error = message;
        } catch (...) {
        }
    }
    scope->lastEnded_ = 0;
}

std::vector<StatementRecord> StatementLog::Select(const StatementQuery& q) const {
    std::vector<StatementRecord> out;
    std::lock_guard lock(mutex_);
    for (const StatementRecord& r : ring_) {
        const StatementRoot& root = r.root;
        if (Narrows(q.requestNo, root.requestNo) || Narrows(q.requestType, root.requestType) ||
            Narrows(q.uid, root.uid) || Narrows(q.userId, root.userId) || Narrows(q.ownerId, root.ownerId) ||
            Narrows(q.nodeId, root.nodeId))
            continue;
        if (q.sessionId != 0 && root.sessionId != q.sessionId) continue;
        if (q.startTime != 0 && r.startTime < q.startTime) continue;
        if (q.endTime != 0 && r.startTime > q.endTime) continue;
        if (q.contextType != -1 && root.contextType != q.contextType) continue;
        out.push_back(r);
    }
    return out;
}

std::vector<StatementRecord> StatementLog::OfScope(uint64_t scope) const {
    std::vector<StatementRecord> out;
    std::lock_guard lock(mutex_);
    // Scopes overlap (long requests run beside others), so the whole ring is looked at.
    for (const StatementRecord& r : ring_) {
        if (r.scope == scope) out.push_back(r);
    }
    return out;
}

std::string StatementLog::ContextStream(const StatementRecord& record) {
    const StatementRoot& root = record.root;
    TagStream s;
    s.Int(16, root.contextType)
        .Int(1, root.requestNo)
        .Int(2, root.requestType)
        .Double(3, root.sessionId)
        .Double(4, root.ownerId)
        .Int(5, root.uid)
        .Double(6, root.createTime)
        .Double(7, root.nodeId)
        .Double(8, root.userId);
    for (const StatementChild& c : record.chain) {
        s.Int(9, c.childType).Int(10, c.childId).Double(11, c.nodeId).Double(14, c.tableId);
    }
    return s.Take();
}

std::string StatementLog::RecordStream(const StatementRecord& record) {
    TagStream s;
    s.Value(1, record.itemNo).Bytes(2, ContextStream(record)).Bytes(3, kivnet::CompactTextFromUtf8(record.sql));
    if (!record.error.empty()) s.Bytes(6, kivnet::CompactTextFromUtf8(record.error));
    s.Int(7, record.executeTime).Int(8, record.closeTime).Value(9, record.recordCount).Double(10, record.startTime);
    if (!record.finished) s.Value(11, uint8_t{0});
    return s.Take();
}

StatementLog::Scope::Scope(StatementLog* log, const StatementRoot& root) : log_(log), outer_(current), root_(root) {
    if (!log_ || outer_) return;
    if (root_.createTime == 0) root_.createTime = Now();
    {
        std::lock_guard lock(log_->mutex_);
        id_ = log_->nextScope_++;
    }
    if (root_.contextType == 0) chain_.push_back({7, root_.requestType, 0, 0});
    current = this;
}

StatementLog::Scope::~Scope() {
    if (current == this) current = outer_;
}

void StatementLog::Scope::SetIdentity(double sessionId, double userId) {
    if (current != this) return;
    root_.sessionId = sessionId;
    root_.userId = userId;
    std::lock_guard lock(log_->mutex_);
    for (StatementRecord& r : log_->ring_) {
        if (r.scope != id_) continue;
        r.root.sessionId = sessionId;
        r.root.userId = userId;
    }
}

uint64_t StatementLog::CurrentScope() noexcept { return current ? current->id_ : 0; }

StatementLog::Child::Child(const StatementChild& child) : scope_(current) {
    if (scope_) scope_->chain_.push_back(child);
}

StatementLog::Child::~Child() {
    if (scope_) scope_->chain_.pop_back();
}

}  // namespace kva
