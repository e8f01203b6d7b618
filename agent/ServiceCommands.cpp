/*
 * Answers five service requests through handlers of one shape: check the caller or the request
 * where needed, do the work, then send the reply with Part and End, or leave early through Fail.
 * FindServiceCommand maps a request code to its entry in kCommands. Texts are written as UTF-8
 * here and converted on the way out, report lines to Windows-1251 and error texts to compact text.
 * CheckSystemTables needs just a SQLite handle, so it does not depend on a request.
 */
#include "agent/ServiceCommands.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "agent/AgentLog.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Notifications.h"
#include "agent/RequestAsker.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

constexpr char kAdministratorsOnly[] = "Операция доступна только администраторам";
// Applies to request 531: 1000 pairs pass, 1001 make the body malformed.
constexpr size_t kMaxEntries = 1000;
// The most lines one failed step reports: a badly damaged file would report every page.
constexpr int kMaxProblemLines = 20;

// Set during static initialisation, so the uptime counts from the start of the process; a steady
// clock keeps it right when the system time is changed.
const std::chrono::steady_clock::time_point kStarted = std::chrono::steady_clock::now();

// The tables kva makes at its start, in every database it serves (the clients' logs come with the
// first upload).
constexpr const char* kSystemTables[] = {
    "users",
    "user_keys",
    "counters",
    "sessions",
    "id_blocks",
    "applied_requests",
    "applied_changes",
    "unanswered_changes",
    "nodes",
    "acl",
    "contents",
    "content_versions",
    "tree_users",
    "node_sessions",
    "node_carried",
    "audit",
    "account_settings",
    "account_db_logins",
    "account_addresses",
    "account_constants",
    "account_values",
    "constants",
    "data_tables",
    "data_fields",
    "data_relations",
    "data_sequences",
    "row_links",
    "blob_files",
    "blob_file_pieces",
    "user_history",
    "notifications",
    "notification_deliveries",
};

// A view of the value's own bytes in the machine's order, not a copy, so the value must outlive
// the view. The type's width becomes the item's size: a uint32_t gives 4 bytes and a double 8, so
// changing a variable's type changes the reply.
template <class T>
std::string_view Raw(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

void Fail(RequestContext& r, const std::string& utf8, const std::string& extra = {}) {
    r.Fail({kivnet::CompactTextFromUtf8(utf8), kivnet::CompactTextFromUtf8(extra), ""});
}

// Ids are handled as doubles here; %.0f prints them without fraction or exponent, 61002.0 as
// "61002".
std::string IdText(double id) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", id);
    return text;
}

std::string Line(uint8_t t, const std::string& utf8) { return kivnet::EncodeItems({{t, Ansi(utf8)}}); }

// 78: lines about kva (2 and 3, Windows-1251) and its own text (10, compact text).
void ServerInformation(RequestContext& r) {
    ServerContext& s = r.Server();
    const auto& v = s.config.serverVersion;
    const std::string version =
        std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    const auto seconds = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - kStarted).count());
    char uptime[64];
    // Each unit is cut from the same total: 93784 seconds give 93784 / 86400 = 1 day, 26 % 24 = 2
    // hours, 1563 % 60 = 3 minutes and 4 seconds, shown as "1 д 02:03:04".
    std::snprintf(uptime, sizeof uptime, "%lld д %02lld:%02lld:%02lld", seconds / 86400, seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60);
    // One session can hold several connections, so distinct session ids are counted, not members.
    std::set<double> connected;
    for (const SessionPushes::Member& m : s.pushes.Members()) connected.insert(m.peer.session);
    std::string out = Line(2, "Сервер: kva " + version) + Line(2, "База данных: " + s.config.databaseName) +
                      Line(3, std::string("Время работы: ") + uptime) +
                      Line(3, "Сеансов: " + std::to_string(connected.size()) + " на связи, " +
                                  std::to_string(s.sessions.Count()) + " всего");
    out += kivnet::EncodeItems({{10, kivnet::CompactTextFromUtf8("kva — сервер приложений на SQLite")}});
    r.Part(out);
    r.End();
}

// 550: one item 1 per line of the check.
void SystemTablesCheck(RequestContext& r) {
    if (!RequestPrincipal(r).admin) return Fail(r, kAdministratorsOnly);
    std::string out;
    for (const std::string& line : r.Server().db.Locked(CheckSystemTables)) out += kivnet::EncodeItems({{1, line}});
    r.Part(out);
    r.End();
}

// 531: the entries of the header's search or query (1 source id, 2 node) whose table belongs to
// another database than item 3; one item 5 (the source ids, i32 each) per such database.
void IncompatibleConnections(RequestContext& r) {
    TreeStore& tree = RequestTree(r);
    const Principal who = RequestPrincipal(r);
    const double node = r.Header().nodeId;
    const std::optional<NodeRecord> record = tree.Info(who, static_cast<int64_t>(node));
    // The cast drops any fraction, so the id found is compared with the one asked for: 12.5 would
    // look up node 12 and is refused here.
    if (!record || static_cast<double>(record->id) != node) return Fail(r, "Узел " + IdText(node) + " не найден");
    if (record->type != nodetype::kSearch && record->type != nodetype::kQuery)
        return Fail(r, "Узел " + IdText(node) + " не является поиском или запросом");
    const RequestBody body(r.Body());
    const auto database = body.Required<double>(3);
    std::vector<int32_t> sources;
    std::vector<double> nodes;
    for (const auto& [t, data] : body.Items()) {
        if (t == 1) sources.push_back(RequestBody::Fixed<int32_t>(data));
        if (t == 2) nodes.push_back(RequestBody::Fixed<double>(data));
    }
    // Items 1 and 2 form pairs by position, the first source with the first node, so unequal
    // counts leave no valid pairing.
    if (sources.size() != nodes.size() || nodes.size() > kMaxEntries) throw MalformedBody();
    std::vector<std::pair<int64_t, std::string>> groups;  // by database, in order of first appearance
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!r.Server().tables) break;
        const std::optional<NodeRecord> source = tree.Info(who, static_cast<int64_t>(nodes[i]));
        if (!source || static_cast<double>(source->id) != nodes[i]) continue;
        const std::optional<TableDescription> table = r.Server().tables->Find(source->id);
        if (!table || static_cast<double>(table->database) == database) continue;
        // With item 3 = 5 and sources 10, 11, 12 in databases 8, 7, 8, the groups become 8 with 10
        // and 12, then 7 with 11. The linear search keeps this order, where a map would sort by
        // database id.
        auto group = groups.begin();
        while (group != groups.end() && group->first != table->database) ++group;
        if (group == groups.end()) group = groups.insert(groups.end(), {table->database, {}});
        group->second.append(Raw(sources[i]));
    }
    std::string out;
    for (const auto& [db, ids] : groups) out += kivnet::EncodeItems({{5, ids}});
    if (!out.empty()) r.Part(out);
    r.End();
}

// kva's own: header node the target (a user or a group node), body the payload.
void PostNotification(RequestContext& r) {
    const Principal who = RequestPrincipal(r);
    if (!who.admin) return Fail(r, kAdministratorsOnly);
    Notifications* notifications = r.Server().notifications;
    if (!notifications) return Fail(r, "Уведомления недоступны");
    const double target = r.Header().nodeId;
    const std::optional<NodeRecord> record = RequestTree(r).Info(who, static_cast<int64_t>(target));
    if (!record || static_cast<double>(record->id) != target) return Fail(r, "Узел " + IdText(target) + " не найден");
    if (record->type != nodetype::kUser && record->type != nodetype::kGroup)
        return Fail(r, "Узел " + IdText(target) + " не является пользователем или группой");
    // Checked before Post, so a payload that fails is neither stored nor pushed.
    if (const std::string why = Notifications::CheckPayload(r.Body()); !why.empty())
        return Fail(r, "Уведомление не в формате клиента", why);
    const int64_t id = notifications->Post(target, r.Body());
    const std::string item = Notifications::PushedItem(r.Body());
    std::vector<uint64_t> keys;
    std::map<double, bool> sessions;  // whether the session is the target's and still lacked it
    for (const SessionPushes::Member& m : r.Server().pushes.Members()) {
        auto known = sessions.find(m.peer.session);
        if (known == sessions.end()) {
            bool reaches = false;
            for (const double t : notifications->TargetsOf(m.peer.userNode)) reaches = reaches || t == target;
            // Decided once per session and remembered, because the delivery is marked at the first
            // connection seen: a second connection of that session takes the stored answer and
            // gets the push too. The && keeps sessions that are not the target's from being
            // marked.
            known = sessions.emplace(m.peer.session, reaches && notifications->MarkDelivered(id, m.peer.session)).first;
        }
        if (known->second) keys.push_back(m.key);
    }
    r.Server().pushes.PushTo(keys, kivnet::tag::kInstantMessage, item);
    uint32_t reached = 0;
    // Counts sessions, not connections: one session with two connections adds two keys above but 1
    // here.
    for (const auto& [session, pushed] : sessions) reached += pushed ? 1 : 0;
    const double posted = static_cast<double>(id);
    r.Part(kivnet::EncodeItems({{1, Raw(posted)}, {2, Raw(reached)}}));
    r.End();
}

// kva's own: 14 the session to end. Its connections get 72 and close; its locks go with it.
void EndOtherSession(RequestContext& r) {
    if (!RequestPrincipal(r).admin) return Fail(r, kAdministratorsOnly);
    const auto session = RequestBody(r.Body()).Required<double>(14);
    // Ending it would also close the connection that waits for this reply.
    if (session == r.SessionId()) return Fail(r, "Собственный сеанс так не завершается");
    if (!r.Server().sessions.Exists(session)) return Fail(r, "Сеанс " + IdText(session) + " не найден");
    r.Server().sessions.EndByAdministrator(session);
    const auto closed = static_cast<uint32_t>(r.Server().pushes.EndConnections(session));
    r.Server().log.Write(AgentLog::kInfo, "session " + IdText(session) + " ended by the user '" + r.UserName() + "' (" +
                                              std::to_string(closed) + " connections)");
    r.Part(kivnet::EncodeItems({{1, Raw(closed)}}));
    r.End();
}

constexpr Command kCommands[] = {
    {78, "server information", false, false, ServerInformation},
    {550, "system tables check", false, false, SystemTablesCheck},
    {531, "incompatible connections", false, false, IncompatibleConnections},
    {command::kPostNotification, "post notification", false, false, PostNotification},
    {command::kEndOtherSession, "end another session", false, false, EndOtherSession},
};

}  // namespace

// Runs three reading steps in turn; problems found by one do not stop the next. Texts stay UTF-8
// until add converts them.
std::vector<std::string> CheckSystemTables(sqlite3* h) {
    std::vector<std::string> lines;
    const auto add = [&](const std::string& utf8) { lines.push_back(Ansi(utf8)); };
    std::set<std::string> present;
    {
        Statement tables(h, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        while (tables.Step()) present.insert(tables.Column(0));
    }
    size_t missing = 0;
    for (const char* name : kSystemTables) {
        if (present.count(name)) continue;
        add(std::string("Ошибка: нет таблицы ") + name);
        ++missing;
    }
    const size_t all = std::size(kSystemTables);
    // Added whether or not tables are missing: with 2 of the 32 absent it follows two error lines
    // and reports 30 of 32.
    add("Системные таблицы: " + std::to_string(all - missing) + " из " + std::to_string(all) + " на месте");
    {
        // SQLite itself stops after 20 problems; the number repeats kMaxProblemLines, so raising
        // the constant alone brings no more lines here. A sound database gives the single row
        // "ok".
        Statement check(h, "PRAGMA integrity_check(20)");
        int n = 0;
        while (check.Step()) {
            const std::string text = check.Column(0);
            if (text == "ok")
                add("Целостность базы данных: нарушений нет");
            else if (n++ < kMaxProblemLines)
                add("Ошибка целостности: " + text);
        }
    }
    {
        Statement keys(h, "PRAGMA foreign_key_check");
        int n = 0;
        while (keys.Step()) {
            if (n++ >= kMaxProblemLines) continue;
            add("Ошибка внешнего ключа: таблица " + keys.Column(0) + ", строка " + std::to_string(keys.IntColumn(1)) +
                ", ссылка на таблицу " + keys.Column(2));
        }
        if (n == 0) add("Внешние ключи: нарушений нет");
    }
    return lines;
}

// The returned pointer leads into a constant static table, so it stays valid for the life of the
// process and must not be freed.
const Command* FindServiceCommand(uint32_t code) noexcept {
    for (const Command& c : kCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
