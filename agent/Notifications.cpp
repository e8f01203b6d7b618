/*
 * Stores notification payloads in SQLite together with one row for each delivery to a session, so
 * that a session gets a notification once. A payload should pass CheckPayload before Post keeps
 * it, since Post reads the topic key without testing its size. MarkDelivered marks one
 * notification for a session, while TakeUndelivered collects and marks all that the session lacks.
 * Both rest on the primary key (notification, session): an ignored insert means that the session
 * had it already.
 */
#include "agent/Notifications.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "agent/Database.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

using ItemList = std::vector<std::pair<uint8_t, std::string>>;

// Every item of a tagged stream, in order; throws on a truncated one.
ItemList ReadItems(const std::string& bytes) { return RequestBody(bytes).Items(); }

bool IsDouble(const std::string& data) { return data.size() == sizeof(double); }

// Returns the reason for a refusal, or an empty string. Only the sizes of 5, 6, 7 and 10 are
// tested; other tags pass with any data. A truncated nested stream throws, and CheckPayload
// catches that.
std::string CheckNotification(const std::string& nested) {
    const ItemList items = ReadItems(nested);
    if (items.empty() || items.front().first != 1) return "уведомление не начинается элементом 1";
    for (const auto& [t, data] : items) {
        if ((t == 5 || t == 6 || t == 7 || t == 10) && !IsDouble(data))
            return "элемент " + std::to_string(t) + " уведомления не из 8 байт";
    }
    return {};
}

// Copies 8 bytes whatever the size of data, so the caller must know that the item passed IsDouble.
double DoubleOf(const std::string& data) {
    double v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

}  // namespace

Notifications::Notifications(Database& db, TreeStore& tree) : db_(db), tree_(tree) {
    db_.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS notifications (id INTEGER PRIMARY KEY, target REAL NOT NULL, "
             "topic_key REAL NOT NULL, topic_text BLOB NOT NULL, payload BLOB NOT NULL, created REAL NOT NULL);"
             "CREATE INDEX IF NOT EXISTS notifications_by_target ON notifications (target);"
             "CREATE TABLE IF NOT EXISTS notification_deliveries (notification INTEGER NOT NULL "
             "REFERENCES notifications (id), session REAL NOT NULL, PRIMARY KEY (notification, session))");
    });
}

std::string Notifications::CheckPayload(const std::string& payload) {
    if (payload.size() > kMaxPayload) return "больше " + std::to_string(kMaxPayload) + " байт";
    try {
        bool topic = false;
        // Counted over all topics, so a topic without notifications passes as long as another one
        // has some.
        size_t notifications = 0;
        for (const auto& [t, data] : ReadItems(payload)) {
            if (t == 1) {
                if (!IsDouble(data)) return "ключ темы не из 8 байт";
                topic = true;
                continue;
            }
            if (t > 10) continue;  // the client skips other tags
            // Items 5, 1 are refused here, while 11, 1, 5 pass, because tags above 10 have been
            // skipped before this test.
            if (!topic) return "элемент " + std::to_string(t) + " до первой темы";
            if ((t == 4 || t == 7 || t == 8 || t == 9) && !IsDouble(data))
                return "элемент " + std::to_string(t) + " темы не из 8 байт";
            if (t == 5) {
                if (std::string why = CheckNotification(data); !why.empty()) return why;
                ++notifications;
            }
        }
        if (notifications == 0) return "нет ни одного уведомления";
    } catch (const std::exception&) {
        return "обрезанный элемент";
    }
    return {};
}

std::string Notifications::PushedItem(const std::string& payload) { return kivnet::EncodeItems({{13, payload}}); }

int64_t Notifications::Post(double target, const std::string& payload) {
    // The two topic columns come from the first topic, while the payload is stored whole. With a
    // topic of key 7 and no text, followed by one of key 8 with a text, the second 1 ends the
    // loop, so the text stays empty instead of being taken from the wrong topic.
    double key = 0;
    std::string text;
    for (const auto& [t, data] : ReadItems(payload)) {
        if (t == 1) {
            if (key != 0 || !text.empty()) break;
            key = DoubleOf(data);
        } else if (t == 2) {
            text = data;
            break;
        }
    }
    return db_.Locked([&](sqlite3* h) {
        Statement insert(h,
                         "INSERT INTO notifications (target, topic_key, topic_text, payload, created) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.Real(1, target);
        insert.Real(2, key);
        insert.Blob(3, text);
        insert.Blob(4, payload);
        insert.Real(5, NowDays());
        insert.Step();
        // Read within the same Locked call as the insert, so that the id is the one of this row.
        return static_cast<int64_t>(sqlite3_last_insert_rowid(h));
    });
}

bool Notifications::MarkDelivered(int64_t id, double session) {
    return db_.Locked([&](sqlite3* h) {
        Statement insert(h, "INSERT OR IGNORE INTO notification_deliveries (notification, session) VALUES (?1, ?2)");
        insert.Int(1, id);
        insert.Real(2, session);
        insert.Step();
        // An insert ignored for its duplicate key changes 0 rows, so a second call for the same
        // pair returns false.
        return sqlite3_changes(h) > 0;
    });
}

std::vector<double> Notifications::TargetsOf(double userNode) {
    // The node itself stays a target even when the tree knows no such user.
    std::vector<double> targets{userNode};
    if (const std::optional<UserFacts> user = tree_.User(static_cast<int64_t>(userNode))) {
        for (const int64_t group : user->groups) targets.push_back(static_cast<double>(group));
    }
    return targets;
}

std::vector<std::string> Notifications::TakeUndelivered(double session, double userNode) {
    const std::vector<double> targets = TargetsOf(userNode);
    std::vector<std::string> out;
    db_.Locked([&](sqlite3* h) {
        // Reading and marking share one transaction, so the marks are committed together after the
        // last one is made.
        Transaction t(h);
        Statement select(h,
                         "SELECT id, payload FROM notifications n WHERE target = ?1 AND NOT EXISTS "
                         "(SELECT 1 FROM notification_deliveries d WHERE d.notification = n.id AND d.session = ?2) "
                         "ORDER BY id");
        Statement insert(h, "INSERT OR IGNORE INTO notification_deliveries (notification, session) VALUES (?1, ?2)");
        std::vector<std::pair<int64_t, std::string>> found;
        for (const double target : targets) {
            select.Reset();
            select.Real(1, target);
            select.Real(2, session);
            while (select.Step()) found.emplace_back(select.IntColumn(0), select.Column(1));
        }
        // Each target gives its own ordered run, so the merged list needs sorting by id: 3 and 8
        // for the user and 5 for a group become 3, 5, 8.
        std::sort(found.begin(), found.end());
        for (const auto& [id, payload] : found) {
            insert.Reset();
            insert.Int(1, id);
            insert.Real(2, session);
            insert.Step();
            // If a target is listed twice, its notifications are found twice; the second insert
            // changes nothing, and the message is still pushed once.
            if (sqlite3_changes(h) > 0) out.push_back(PushedItem(payload));
        }
        t.Commit();
    });
    return out;
}

// Removes the delivery marks only and leaves the notifications; a session that came back under the
// same id would get them again.
void Notifications::ForgetSession(double session) {
    db_.Locked([&](sqlite3* h) {
        Statement erase(h, "DELETE FROM notification_deliveries WHERE session = ?1");
        erase.Real(1, session);
        erase.Step();
    });
}

}  // namespace kva
