/*
 * Keeps a log of account changes in one SQLite table and answers request 124 from it. On the
 * writing side, RecordAccount compares an account before and after a change and passes each
 * difference to Record, which inserts one row. On the reading side, FindUserHistoryCommand leads
 * to RunHistory and History, which fetch rows through Changes, filter them by kind and group them
 * by target. Both sides meet only in the table and the operation codes stored there, so a code
 * that changes its number changes the meaning of old rows.
 */
#include "agent/UserHistory.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "agent/Connection.h"
#include "agent/Database.h"
#include "agent/RequestBody.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"

namespace kva {
namespace {

// Order counts: the same constants in another sequence compare as different. The four-iterator
// form of std::equal also returns false for lists of unequal length instead of reading past the
// shorter one.
bool SameConstants(const std::vector<ConstantValue>& a, const std::vector<ConstantValue>& b) {
    auto same = [](const ConstantValue& x, const ConstantValue& y) {
        return x.id == y.id && x.kind == y.kind && x.value == y.value && x.selectionNode == y.selectionNode &&
               x.selectionField == y.selectionField && x.comment == y.comment && x.access == y.access;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// Ids held as double are cast first because std::to_string on a double would print 12 as
// "12.000000". A fraction is cut off, and the value must fit int64_t.
std::string Number(double v) { return std::to_string(static_cast<int64_t>(v)); }

// The ids of the constants whose own values differ, for the change's note.
std::string ChangedConstants(const std::vector<ConstantValue>& before, const std::vector<ConstantValue>& after) {
    // The maps point into the two argument vectors and sort by id; if an id repeats, its last
    // entry wins. New and altered ids come first, removed ones after. With 1 and 2 before, and a
    // changed 2 and a new 3 after, the list reads "2, 3, 1".
    std::map<int32_t, const ConstantValue*> old, now;
    for (const ConstantValue& c : before) old[c.id] = &c;
    for (const ConstantValue& c : after) now[c.id] = &c;
    std::string ids;
    auto add = [&](int32_t id) { ids += (ids.empty() ? "" : ", ") + std::to_string(id); };
    for (const auto& [id, c] : now) {
        auto o = old.find(id);
        // Wrapping each constant in a one-element list reuses the field comparison, so the note
        // and the check in RecordAccount agree on what counts as a change.
        if (o == old.end() || !SameConstants({*o->second}, {*c})) add(id);
    }
    for (const auto& [id, c] : old) {
        if (!now.count(id)) add(id);
    }
    return Ansi("Константы: ") + ids;
}

}  // namespace

// Runs on every construction and leaves an existing table as it is, so editing the column list
// here does not alter databases that already have it.
UserHistory::UserHistory(Database& db) : db_(db) {
    db_.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS user_history (id INTEGER PRIMARY KEY, time REAL NOT NULL, author INTEGER NOT "
             "NULL, target INTEGER NOT NULL, target_type INTEGER NOT NULL, grp REAL NOT NULL, operation INTEGER NOT "
             "NULL, comment BLOB NOT NULL);"
             "CREATE INDEX IF NOT EXISTS user_history_by_time ON user_history (time)");
    });
}

// The time is taken at the insert, so rows of one account change may carry slightly different
// times.
void UserHistory::Record(int64_t author, int64_t target, int32_t targetType, int32_t operation, double group,
                         const std::string& comment) {
    db_.Locked([&](sqlite3* h) {
        Statement s(h,
                    "INSERT INTO user_history (time, author, target, target_type, grp, operation, comment) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.Real(1, NowDays());
        s.Int(2, author);
        s.Int(3, target);
        s.Int(4, targetType);
        s.Real(5, group);
        s.Int(6, operation);
        s.Blob(7, comment);
        s.Step();
    });
}

// Both snapshots must be of the same account. A new password is not found by comparison, so the
// caller has to report it. Each row is written by its own Record call; nothing here joins them
// into one transaction.
void UserHistory::RecordAccount(int64_t author, int64_t target, const Account& before, const Account& after,
                                bool newPassword) {
    using namespace useroperation;
    const int32_t type = after.type;
    // Groups going from {3, 5} to {5, 8} give one removal row for 3 and one addition row for 8.
    // The group id travels in the grp column.
    for (int64_t g : before.groups) {
        if (std::find(after.groups.begin(), after.groups.end(), g) == after.groups.end())
            Record(author, target, type, kRoleRemoved, static_cast<double>(g));
    }
    for (int64_t g : after.groups) {
        if (std::find(before.groups.begin(), before.groups.end(), g) == before.groups.end())
            Record(author, target, type, kRoleAdded, static_cast<double>(g));
    }
    if (before.locked != after.locked) Record(author, target, type, after.locked ? kLocked : kUnlocked);
    if (newPassword) Record(author, target, type, kPassword);
    if (!SameConstants(before.constants, after.constants))
        Record(author, target, type, kConstants, 0, ChangedConstants(before.constants, after.constants));
    // A change in any of these fields gives one row, but its note shows only the new start node
    // and action, or that startup is inherited.
    const bool startChanged = before.inheritStartup != after.inheritStartup || before.rootNode != after.rootNode ||
                              before.startNode != after.startNode || before.startAction != after.startAction ||
                              before.startScript != after.startScript || before.webStartNode != after.webStartNode;
    if (startChanged) {
        const std::string note = after.inheritStartup ? Ansi("Наследуется от групп")
                                                      : Ansi("Стартовый узел ") + Number(after.startNode) +
                                                            Ansi(", команда ") + std::to_string(after.startAction);
        Record(author, target, type, kStartNode, 0, note);
    }
    std::string personal;
    // The pairs and kNames are matched by index, so a new field must be added to both at the same
    // place. The note names the changed fields without their values: a new phone and scale give
    // "Телефон, Масштаб".
    const std::pair<const std::string*, const std::string*> texts[] = {
        {&before.fio, &after.fio},     {&before.subdivision, &after.subdivision},
        {&before.post, &after.post},   {&before.phone, &after.phone},
        {&before.email, &after.email}, {&before.registerNumber, &after.registerNumber}};
    static const char* const kNames[] = {"ФИО", "Подразделение", "Должность", "Телефон", "E-mail", "Табельный номер"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        if (*texts[i].first != *texts[i].second) personal += (personal.empty() ? "" : ", ") + Ansi(kNames[i]);
    }
    if (before.scale != after.scale) personal += (personal.empty() ? "" : ", ") + Ansi("Масштаб");
    if (!personal.empty()) Record(author, target, type, kPersonal, 0, personal);
}

// The period includes from and excludes until, so adjoining periods never return a row twice. Rows
// with equal times keep their insertion order through id.
std::vector<UserChange> UserHistory::Changes(double from, std::optional<double> until, std::optional<int64_t> target) {
    return db_.Locked([&](sqlite3* h) {
        Statement s(h,
                    "SELECT time, author, target, target_type, grp, operation, comment FROM user_history "
                    "WHERE time >= ?1 AND (?2 IS NULL OR time < ?2) AND (?3 IS NULL OR target = ?3) ORDER BY time, id");
        s.Real(1, from);
        // A bound NULL makes the matching "IS NULL" test true, which switches that condition off.
        until ? s.Real(2, *until) : s.Null(2);
        target ? s.Int(3, *target) : s.Null(3);
        std::vector<UserChange> out;
        while (s.Step()) {
            out.push_back({s.RealColumn(0), s.IntColumn(1), s.IntColumn(2), static_cast<int32_t>(s.IntColumn(3)),
                           s.RealColumn(4), static_cast<int32_t>(s.IntColumn(5)), s.Column(6)});
        }
        return out;
    });
}

namespace {

// 124: administrators only; the period, one target or all, and the kinds the filter names.
void History(RequestContext& r) {
    TreeStore* tree = r.Server().tree;
    UserAccounts* accounts = r.Server().accounts;
    if (!tree || !accounts) throw TreeError("Дерево метаданных недоступно");
    Principal who = tree->Who(static_cast<int64_t>(r.LoginId()));
    // The admin mark from the tree is dropped for this request if the session has it revoked, so
    // this must come before the check below.
    if (r.Server().facts.Revoked(r.SessionId(), 1)) who.admin = false;
    if (!who.admin) throw TreeError("Операция доступна только администраторам");
    const RequestBody body(r.Body());
    const double from = body.Required<double>(1);
    const std::optional<double> until = body.Value<double>(2);
    std::optional<int64_t> target;
    if (const std::optional<double> t = body.Value<double>(3)) {
        // The target id arrives as a double. Fractions, negatives, NaN and values above 2^53,
        // where doubles stop holding every whole number, are refused before the cast: 12.5 and -1
        // are both malformed.
        if (!std::isfinite(*t) || std::floor(*t) != *t || *t < 0 || *t > 9007199254740992.0) throw MalformedBody();
        target = static_cast<int64_t>(*t);
    }
    const std::string* codes = body.Find(4);
    if (!codes) throw MalformedBody();
    const std::vector<int32_t> wanted = RequestBody::Array<int32_t>(*codes);
    auto listed = [&](int32_t op) {
        // Lock, unlock and password changes have no box of the filter: they are always listed.
        if (op == useroperation::kLocked || op == useroperation::kUnlocked || op == useroperation::kPassword)
            return true;
        return std::find(wanted.begin(), wanted.end(), op) != wanted.end();
    };
    // The map alone would sort targets by id. Changes for 9, 4, 9 must give the order 9, 4, so an
    // id is appended here before its first change enters the map.
    std::vector<int64_t> order;  // targets by their first change
    std::map<int64_t, std::vector<UserChange>> byTarget;
    for (UserChange& c : accounts->History().Changes(from, until, target)) {
        if (!listed(c.operation)) continue;
        if (!byTarget.count(c.target)) order.push_back(c.target);
        byTarget[c.target].push_back(std::move(c));
    }
    ReplyItems reply;
    for (int64_t t : order) {
        const std::vector<UserChange>& changes = byTarget[t];
        // A target without a record, or one lying in the trash, is marked by an empty item 6.
        // Without a record the name is empty and the type comes from its first listed change,
        // which exists because a target enters order only together with a change.
        const std::optional<NodeRecord> n = tree->Info(who, t);
        const bool gone = !n || n->parent == node::kTrash;
        reply.Value(3, static_cast<double>(t));
        // A node name is Windows-1251, which is its compact text as well.
        reply.Bytes(4, n ? n->name : std::string());
        reply.Value(5, n ? n->type : changes.front().targetType);
        if (gone) reply.Bytes(6, {});
        // Changes lie one after another in a single block, each beginning with item 1. Item 3 is
        // present only for role changes, so the number of items per change varies.
        ReplyItems mods;
        for (const UserChange& c : changes) {
            mods.Value(1, c.time).Value(2, static_cast<double>(c.author));
            if (c.operation == useroperation::kRoleRemoved || c.operation == useroperation::kRoleAdded)
                mods.Value(3, c.group);
            mods.Bytes(5, c.comment).Value(4, c.operation);
        }
        reply.Bytes(7, mods.Take());
    }
    // With no matching changes the request still ends normally, just without a data part.
    const std::string data = reply.Take();
    if (!data.empty()) r.Part(data);
    r.End();
}

// History sends its part only after the whole reply is built, so a TreeError raised while
// gathering it becomes a failure with no partial data before it. Exceptions of other types pass
// through.
void RunHistory(RequestContext& r) {
    try {
        History(r);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

constexpr Command kHistoryCommand{124, "user history", false, false, RunHistory};

}  // namespace

// The result points to a static constant, so callers must not free it; any other code gives
// nullptr.
const Command* FindUserHistoryCommand(uint32_t code) noexcept {
    return code == kHistoryCommand.code ? &kHistoryCommand : nullptr;
}

}  // namespace kva
