/*
 * Stores, renames and deletes users' named filters, choosing the action by the tag found in the
 * request body. Input is checked before the transaction starts; the right to change an existing
 * filter is checked inside it, on the same connection and just before the write. Two columns are
 * easily confused: user is the login a filter belongs to, owner is the tree node it hangs on.
 * Refusals are thrown as TreeError and turned into the failure reply in Run.
 */
#include "agent/SavedFilters.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>

#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/Database.h"
#include "agent/FilterReader.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

constexpr uint32_t kSavedFilters = 534;
const char* const kNoRight = "Нет прав на изменение фильтра";

// Run at the start of each transaction here, so the later statements can count on the table; when
// it exists, nothing changes.
void Prepare(sqlite3* h) {
    Exec(h,
         "CREATE TABLE IF NOT EXISTS data_filters (id REAL PRIMARY KEY, user REAL NOT NULL, owner REAL NOT NULL, "
         "control REAL NOT NULL, name TEXT NOT NULL, content BLOB NOT NULL, sort REAL NOT NULL, created_by REAL "
         "NOT NULL, created REAL NOT NULL, modified_by REAL NOT NULL, modified REAL NOT NULL)");
}

// Ids travel as doubles, which hold every whole number up to 2 to the power 53, the bound here.
// Zero, negatives, fractions, NaN and infinities fail.
bool WholeId(double id) { return std::isfinite(id) && id > 0 && id <= 9007199254740992.0 && std::floor(id) == id; }

// Counts the bytes that do not continue a UTF-8 character, so the limit is in characters: "Имя"
// has 6 bytes and counts as 3.
size_t Characters(const std::string& utf8) {
    size_t n = 0;
    for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string CheckedName(const std::string& compact) {
    std::string name = kivnet::Utf8FromCompactText(compact);
    if (name.empty()) throw TreeError("Имя фильтра не задано");
    if (Characters(name) > kMaxFilterNameChars) throw TreeError("Имя фильтра длиннее 255 символов");
    return name;
}

double FilterId(const std::string& data) {
    const auto id = RequestBody::Fixed<double>(data);
    if (!WholeId(id)) throw MalformedBody();
    return id;
}

// Refuses a filter that is not there or that the caller may not change.
void CheckOwn(sqlite3* h, double id, const Principal& who) {
    Statement s(h, "SELECT user FROM data_filters WHERE id = ?");
    s.Real(1, id);
    if (!s.Step()) throw TreeError("Фильтр " + IdText(id) + " не найден");
    // The login is compared with the user column, not with owner; an administrator passes for any
    // filter that exists.
    if (!who.admin && s.RealColumn(0) != static_cast<double>(who.login)) throw TreeError(kNoRight);
}

void Store(RequestContext& r, const Principal& who, const std::string& block) {
    const RequestBody body(block);
    std::optional<double> id;
    if (const std::string* d = body.Find(1)) id = FilterId(*d);
    // Tag 2 names a user, but the filter is the authenticated user's: what it says is not read.
    const double owner = body.Required<double>(3);
    const double control = body.Required<double>(4);
    const std::string* nameData = body.Find(5);
    if (!nameData) throw MalformedBody();
    const std::string name = CheckedName(*nameData);
    const std::string* contentData = body.Find(6);
    const std::string content = contentData ? *contentData : std::string();
    if (content.size() > kMaxFilterContentBytes) throw TreeError("Содержимое фильтра больше 1 МиБ");
    // Called for its check alone, also on empty content: the result is dropped and the bytes are
    // stored as they came.
    ReadFilter(content);
    const double sort = body.Value<double>(7).value_or(0);
    // SQLite stores a NaN as NULL, which these NOT NULL columns would refuse only later, inside
    // the transaction.
    if (!std::isfinite(owner) || !std::isfinite(control) || !std::isfinite(sort)) throw MalformedBody();
    // An owner of 0 stands for no node and skips the lookup. WholeId comes before the cast, as a
    // double outside the integer's range must not be converted. A node that is missing and one the
    // caller may not view get the same answer.
    if (owner != 0) {
        const std::optional<NodeRecord> n =
            WholeId(owner) ? r.Server().tree->Info(who, static_cast<int64_t>(owner)) : std::nullopt;
        if (!n || (n->mask & right::kView) == 0) throw TreeError("Узел " + IdText(owner) + " не найден");
    }
    const double user = static_cast<double>(who.login);
    const double now = NowDays();
    Database& db = r.Server().db;
    // A block's ids start one above its base, as RowChanges::InSessionBlock also counts them: base
    // 500 gives filter 501.
    const double stored = id ? *id : db.NextIdBlock(1, r.SessionId()) + 1;
    db.Transacted([&] {
        db.Locked([&](sqlite3* h) {
            Prepare(h);
            if (id) {
                CheckOwn(h, *id, who);
                // user, created_by and created are left out, so a filter changed by an
                // administrator still belongs to its user.
                Statement s(h,
                            "UPDATE data_filters SET owner = ?, control = ?, name = ?, content = ?, sort = ?, "
                            "modified_by = ?, modified = ? WHERE id = ?");
                s.Real(1, owner);
                s.Real(2, control);
                s.Text(3, name);
                s.Blob(4, content);
                s.Real(5, sort);
                s.Real(6, user);
                s.Real(7, now);
                s.Real(8, *id);
                s.Step();
                return;
            }
            // There is no column list, so the eleven values must keep the order of the columns in
            // Prepare; a column added there needs its value here.
            Statement s(h, "INSERT INTO data_filters VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            s.Real(1, stored);
            s.Real(2, user);
            s.Real(3, owner);
            s.Real(4, control);
            s.Text(5, name);
            s.Blob(6, content);
            s.Real(7, sort);
            s.Real(8, user);
            s.Real(9, now);
            s.Real(10, user);
            s.Real(11, now);
            s.Step();
        });
    });
    // Sent once the transaction call has returned, for an update as well as an insert, so the
    // client gets the filter's id either way.
    r.Part(ReplyItems().Value(1, stored).Take());
}

void Change(RequestContext& r, const Principal& who, double id, const std::optional<std::string>& newName) {
    Database& db = r.Server().db;
    db.Transacted([&] {
        db.Locked([&](sqlite3* h) {
            Prepare(h);
            CheckOwn(h, id, who);
            Statement s(h, newName ? "UPDATE data_filters SET name = ?, modified_by = ?, modified = ? WHERE id = ?"
                                   : "DELETE FROM data_filters WHERE id = ?");
            // The id is the last parameter in both texts: the fourth when renaming, the first when
            // deleting.
            int at = 1;
            if (newName) {
                s.Text(at++, *newName);
                s.Real(at++, static_cast<double>(who.login));
                s.Real(at++, NowDays());
            }
            s.Real(at, id);
            s.Step();
        });
    });
}

void SavedFilters(RequestContext& r) {
    if (!r.Server().tree) throw TreeError("Дерево метаданных недоступно");
    const Principal who = Caller(r);
    const RequestBody body(r.Body());
    // The first tag found in the order 2, 3, 7 decides, and the others are ignored. These are the
    // outer body's tags; the block under 2 has its own numbering, which Store reads.
    if (const std::string* block = body.Find(2)) {
        Store(r, who, *block);
    } else if (const std::string* id = body.Find(3)) {
        Change(r, who, FilterId(*id), std::nullopt);
    } else if (const std::string* renamed = body.Find(7)) {
        const std::string* name = body.Find(8);
        if (!name) throw MalformedBody();
        Change(r, who, FilterId(*renamed), CheckedName(*name));
    } else {
        throw MalformedBody();
    }
    r.End();
}

void Run(RequestContext& r) {
    try {
        SavedFilters(r);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

constexpr Command kCommand{kSavedFilters, "saved data filters", false, false, Run};

}  // namespace

const Command* FindSavedFiltersCommand(uint32_t code) noexcept { return code == kSavedFilters ? &kCommand : nullptr; }

}  // namespace kva
