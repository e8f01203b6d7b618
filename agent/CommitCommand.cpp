/*
 * Applies one client commit: a body of tagged items becomes a list of records, and these are
 * carried out in order within one database transaction. CommitRows first looks for a recorded
 * reply under the digest of the request, then parses the body, resolves and checks the tables it
 * names, and hands the records to an Applier. The reply is recorded in that same transaction, so a
 * resend is answered without applying the change again. Change notices go to other sessions after
 * the commit, or wait in the agent session's open transaction until EndPersonalTransactions
 * commits it. Errors travel as exceptions, which CommitCommand turns into the answer.
 */
#include "agent/CommitCommand.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/AgentSessions.h"
#include "agent/AuditLog.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/RowChanges.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

// The most records one commit holds, and the bytes of one reply part at most (parts end at a
// record's end, so a modification number and its values always travel together).
constexpr size_t kMaxRecords = 200000;
// CommitRows closes a part once a whole record has brought it to this size, so the last record of
// a part may carry it past the figure.
constexpr size_t kReplyPartBytes = 256 * 1024;
// The longest a commit's reply is held back by the test switch.
constexpr uint32_t kMaxReplyHoldMs = 60000;

// The bound is 2^53, up to which a double holds each whole number exactly. Callers cast an id to
// int64_t after this test, so NaN, infinities, fractions such as 1.5, zero and negative ids have
// to fail here.
bool WholeId(double id) { return std::isfinite(id) && id > 0 && id <= 9007199254740992.0 && std::floor(id) == id; }

// Seventeen significant digits are enough to tell any two doubles apart, and a whole id comes out
// without a fraction: 42.0 gives "42".
std::string IdText(double id) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", id);
    return text;
}

// A refusal of the whole commit, answered with its text.
class Refusal : public TreeError {
public:
    // Being a TreeError, it reaches the first handler of CommitCommand, which answers with the
    // text itself. Thrown while records are applied, it also leaves the transaction before its
    // Commit, so no record of the body is kept.
    explicit Refusal(const std::string& text) : TreeError(text) {}
};

// One value of a values block: a field (-1 the row-id pseudo-field) and its value item, or the
// write-protection label that stands in its place.
struct Value {
    int32_t field = 0;
    uint8_t item = 0;  // 0: none yet
    std::string_view data;  // into the request's body, which outlives the commit's work
    // Set by 25, 26 or 27. ReadValues lets a value have either an item or labels, never both and
    // never neither.
    bool labelled = false;
    std::optional<double> label;    // 26 (25: labelled, no value)
    std::optional<double> current;  // 27
};

// The two ends of a link between rows, plus a word that is stored with it. LinkOf fills it from
// the wire form.
struct Link {
    double table = 0, row = 0, linkedTable = 0, linkedRow = 0;
    int32_t word = 0;
};

// A field of another table whose references to a renamed row must follow the new id. Item 20 opens
// it and two items 12 fill ids; any other count is refused.
struct ReferenceUpdate {
    double table = 0;
    int32_t field = 0;
    std::vector<double> ids;  // new, old
};

// One change as the client sent it. ReadBody sets the kind once, and the kind decides which of the
// other members have a meaning; the views inside the values point into the request's body, so a
// record must not outlive it.
struct Record {
    enum Kind { None, Edit, Append, Copy, Delete, KeyChange, Clone, LinkRows } kind = None;
    double database = 0;
    double owner = 0;
    double table = 0;
    std::string deleteText;
    std::optional<int32_t> number;
    double row = 0;    // 1, 2, 3, 16
    double other = 0;  // 23 the new id, 17 the copied row
    std::vector<Value> values;
    std::vector<Value> key;          // 37, or the fields of 33
    bool keyBytes = false;           // key holds 33's fields
    std::optional<Link> parentLink;  // the 6 after an append
    std::optional<Link> link;        // 6 or 7 of a link record
    // Derived in ReadBody from the item's tag and the link's word; AddLink receives it as the kind
    // of the link.
    int32_t linkKind = 0;            // 5, 6 or 7
    std::optional<Link> clone;       // 18's item 1
    std::vector<ReferenceUpdate> references;
};

// The commit as parsed. The owner is a node whose view right is checked, and the audit number is
// passed on with the text of a kept deletion.
struct Body {
    double owner = 0, audit = 0;
    std::vector<Record> records;
};

template <class T>
T Fixed(std::string_view data) {
    return RequestBody::Fixed<T>(data);
}

// Four doubles and a 32-bit word, 4 * 8 + 4 = 36 bytes without padding. The members are copied one
// by one because the struct itself may be padded at its end and the bytes need not be aligned.
Link LinkOf(std::string_view data) {
    if (data.size() != 36) throw MalformedBody();
    Link l;
    std::memcpy(&l.table, data.data(), 8);
    std::memcpy(&l.row, data.data() + 8, 8);
    std::memcpy(&l.linkedTable, data.data() + 16, 8);
    std::memcpy(&l.linkedRow, data.data() + 24, 8);
    std::memcpy(&l.word, data.data() + 32, 4);
    // Ids of rows and tables are numbers: a NaN or an infinity names nothing.
    for (const double id : {l.table, l.row, l.linkedTable, l.linkedRow})
        if (!std::isfinite(id)) throw MalformedBody();
    return l;
}

// Tags that carry a value, 10 being the null. The labels 25 to 27 are left out on purpose of
// ReadValues, which treats them apart; whether a tag suits the field's type is decided later by
// CellOf, which must know each tag added here.
bool IsValueItem(uint8_t tag) {
    switch (tag) {
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 24:
        case 34:
        case 35: return true;
        default: return false;
    }
}

// A values block (202, 37) or the key bytes of 33 (whose fields come as 32): each field item
// starts a value, which takes one value item or labels. The blob-file checksums after a values
// block (32 + item) are the client's knowledge only and are not applied.
std::vector<Value> ReadValues(std::string_view block, uint8_t fieldTag) {
    std::vector<Value> out;
    size_t fields = 0;
    // A first pass counts the fields so that the vector is allocated once.
    for (const auto& [tag, data] : ItemViews(block)) fields += tag == fieldTag || tag == 22;
    out.reserve(fields);
    bool checksum = false;  // the current 32 of a values block
    for (const auto& [tag, data] : ItemViews(block)) {
        // Tested ahead of 32: for the key bytes of 33 the field tag is itself 32, and its fields
        // must not be taken for checksums.
        if (tag == fieldTag || tag == 22) {
            out.push_back({tag == 22 ? -1 : Fixed<int32_t>(data), 0, {}, false, {}, {}});
            checksum = false;
        } else if (tag == 32) {
            Fixed<int32_t>(data);
            checksum = true;
        } else if (IsValueItem(tag)) {
            // The value item right after a checksum's 32 belongs to the checksum and is dropped.
            // In 4, 12, 32, 15 the 12 is the field's value and the 15 is skipped.
            if (checksum) {
                checksum = false;
                continue;
            }
            if (out.empty() || out.back().item != 0 || out.back().labelled) throw MalformedBody();
            out.back().item = tag;
            out.back().data = data;
        } else if (tag == 25 || tag == 26 || tag == 27) {
            // Several labels may follow one field, so an earlier label is no error here, while a
            // value item before them is. A 26 with the expected value and a 27 with the new one
            // together describe one guarded change.
            if (out.empty() || out.back().item != 0 || checksum) throw MalformedBody();
            Value& v = out.back();
            v.labelled = true;
            if (tag == 26) v.label = Fixed<double>(data);
            if (tag == 27) v.current = Fixed<double>(data);
            // A 25 has no data and leaves the label empty, which Cells later compares as "the
            // stored value is null".
            if (tag == 25 && !data.empty()) throw MalformedBody();
        }
    }
    // Can be judged only after the loop, since a field's item or labels come after the field
    // itself.
    for (const Value& v : out)
        if (v.item == 0 && !v.labelled) throw MalformedBody();
    return out;
}

// The records in order: each 30 starts one; 5 and 36 hold until they are given again. The values
// stay views into the bytes.
Body ReadBody(std::string_view bytes, double database) {
    Body body;
    double table = 0;
    std::string deleteText;
    // Points into a vector that grows and may move its elements. It is set anew after each
    // emplace_back, so do not keep a copy of it across a 30.
    Record* r = nullptr;
    // Refuses an item that needs a record when no 30 has come yet.
    auto need = [&] {
        if (!r) throw MalformedBody();
        return r;
    };
    // Fixes the record's kind. Repeating the same kind is allowed, so a delete may carry both 3
    // and 33, but an edit that later receives a 2 is refused.
    auto kind = [&](Record::Kind k) {
        if (need()->kind != Record::None && r->kind != k) throw MalformedBody();
        r->kind = k;
    };
    for (const auto& [tag, data] : ItemViews(bytes)) {
        switch (tag) {
            case 29: body.owner = Fixed<double>(data); break;
            case 28:
                body.audit = Fixed<double>(data);
                if (!std::isfinite(body.audit)) throw MalformedBody();
                break;
            // Applies to the records that start after it; until a 55 comes, the database is the
            // node id of the request's header.
            case 55: database = Fixed<double>(data); break;
            case 30:
                if (body.records.size() >= kMaxRecords) throw Refusal("Слишком много записей в одной фиксации");
                body.records.emplace_back();
                r = &body.records.back();
                r->database = database;
                r->owner = Fixed<double>(data);
                r->table = table;
                r->deleteText = deleteText;
                break;
            case 31:
                // The item is read for its size alone and its value is not used, as with 42 below.
                need();
                Fixed<int32_t>(data);
                break;
            // Sets the current record's table and the default for those that follow. With 30, 5 =
            // 7, 2, 30, 2 both appended records belong to table 7.
            case 5: need()->table = table = Fixed<double>(data); break;
            case 36: need()->deleteText = deleteText = data; break;
            case 38: need()->number = Fixed<int32_t>(data); break;
            case 42:
                need();
                Fixed<uint8_t>(data);
                break;
            case 37: need()->key = ReadValues(data, 4); break;
            case 1:
                kind(Record::Edit);
                r->row = Fixed<double>(data);
                break;
            case 23:
                // A key change arrives as an edit first: 1 gives the old id, then 23 turns the
                // kind over and gives the new one. A second 23 finds the kind already changed and
                // is refused.
                if (need()->kind != Record::Edit) throw MalformedBody();
                r->kind = Record::KeyChange;
                r->other = Fixed<double>(data);
                break;
            case 2:
                kind(Record::Append);
                r->row = Fixed<double>(data);
                break;
            case 19:
                // Checked for its place and its 20 bytes; the content is not used.
                if (need()->kind != Record::Append || data.size() != 20) throw MalformedBody();
                break;
            case 16:
                kind(Record::Copy);
                r->row = Fixed<double>(data);
                break;
            case 17:
                if (need()->kind != Record::Copy) throw MalformedBody();
                r->other = Fixed<double>(data);
                break;
            case 202:
                // The kind must be known before the values, and a second block after one that held
                // fields is refused.
                if (need()->kind == Record::None || !r->values.empty()) throw MalformedBody();
                r->values = ReadValues(data, 4);
                break;
            case 6:
            case 7:
                // The meaning of a 6 depends on what came before. After 2 or 16 it is the new
                // row's parent link; in a record without a kind it makes the record a link of its
                // own, so an append must give its 2 first.
                if (need()->kind == Record::Append || r->kind == Record::Copy) {
                    if (tag != 6 || r->parentLink) throw MalformedBody();
                    r->parentLink = LinkOf(data);
                } else {
                    kind(Record::LinkRows);
                    if (r->link) throw MalformedBody();
                    r->link = LinkOf(data);
                    // A 7 gives kind 6. A 6 gives kind 7 when the link's word is 1, and kind 5
                    // otherwise.
                    r->linkKind = tag == 7 ? 6 : r->link->word == 1 ? 7 : 5;
                }
                break;
            case 3:
                kind(Record::Delete);
                r->row = Fixed<double>(data);
                break;
            case 33:
                kind(Record::Delete);
                r->key = ReadValues(data, 32);
                r->keyBytes = true;
                break;
            case 18: {
                kind(Record::Clone);
                // The item is a body of its own, and its item 1 holds the two rows whose links are
                // copied.
                const RequestBody nested(data);
                const std::string* head = nested.Find(1);
                if (!head) throw MalformedBody();
                r->clone = LinkOf(*head);
                break;
            }
            case 20: {
                // Of the 16 bytes the first 8 are the table and the next 4 the field; the last 4
                // are not read.
                if (need()->kind != Record::KeyChange || data.size() != 16) throw MalformedBody();
                ReferenceUpdate u;
                std::memcpy(&u.table, data.data(), 8);
                std::memcpy(&u.field, data.data() + 8, 4);
                r->references.push_back(u);
                break;
            }
            case 12:
                // Belongs to the latest 20 of the record: the first 12 is the new id, the second
                // the old one, a third is refused. Inside a values block 12 is a number instead,
                // but those items are read by ReadValues and never reach this switch.
                if (!r || r->references.empty() || r->references.back().ids.size() >= 2) throw MalformedBody();
                r->references.back().ids.push_back(Fixed<double>(data));
                break;
            default: break;  // items kva does not read
        }
    }
    // The ids follow their 20, so a missing one shows only when the whole body has been read.
    // KeyChange indexes both without a test of its own.
    for (const Record& each : body.records) {
        for (const ReferenceUpdate& u : each.references)
            if (u.ids.size() != 2) throw MalformedBody();
    }
    return body;
}

std::string FieldName(const FieldDescription& f) { return f.caption.empty() ? f.code : f.caption; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "Поле" has 8 bytes and counts
// as 4, which is how the field's length is measured.
size_t CodePoints(const std::string& utf8) {
    size_t n = 0;
    for (const char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

// The value item as the field's stored value; a value of another type or size, or a text above
// the field's length, refuses the commit.
Cell CellOf(const TableDescription& t, const FieldDescription& f, uint8_t item, std::string_view d) {
    // Returns the refusal instead of throwing it, so that "throw wrong()" at each use plainly ends
    // the path.
    const auto wrong = [&] {
        return Refusal("Значение поля \"" + FieldName(f) + "\" не соответствует его типу [ид таблицы: " +
                       std::to_string(t.node) + ", ид поля: " + std::to_string(f.id) + "]");
    };
    // A length of 0 or less means the field has no limit.
    const auto text = [&](std::string utf8) {
        if (f.maxLength > 0 && CodePoints(utf8) > static_cast<size_t>(f.maxLength))
            throw Refusal("Значение поля \"" + FieldName(f) + "\" длиннее " + std::to_string(f.maxLength) +
                          " символов");
        return Cell::Utf8(std::move(utf8));
    };
    // Null fits a field of any type at this point. Whether the field may be empty is checked once
    // the row is complete, by MissingRequired.
    if (item == 10) {
        if (!d.empty()) throw wrong();
        return {};
    }
    using namespace fieldtype;
    switch (f.type) {
        case kInteger:
            if (item != 11 || d.size() != 4) throw wrong();
            return Cell::Int(Fixed<int32_t>(d));
        case kBoolean:
            // Both wire forms are stored as 0 or 1, so a 4-byte 5 becomes 1.
            if (item == 34 && d.size() == 1) return Cell::Int(d[0] != 0);
            if (item == 11 && d.size() == 4) return Cell::Int(Fixed<int32_t>(d) != 0);
            throw wrong();
        case kNumber:
        case kInterval:
        case kReference:
        case kNode:
            if (item != 12 || d.size() != 8) throw wrong();
            return Cell::Number(Fixed<double>(d));
        case kDateTime:
            if (item != 14 || d.size() != 8) throw wrong();
            return Cell::Number(Fixed<double>(d));
        case kText:
        case kBigNumber:
            if (item != 13) throw wrong();
            return text(kivnet::Utf8FromCompactText(d));
        case kWideText: {
            // UTF-16 comes in units of two bytes. The units are copied into a string first, as the
            // view may start at an odd address.
            if (item != 24 || d.size() % 2 != 0) throw wrong();
            std::u16string wide(d.size() / 2, u'\0');
            if (!d.empty()) std::memcpy(wide.data(), d.data(), d.size());
            return text(kiv::platform::Utf16ToUtf8(wide));
        }
        case kBlob:
        case kGeometry:
            if (item != 15) throw wrong();
            return Cell::Bytes(std::string(d));
        case kBlobFile:
            if (item == 15) return Cell::Bytes(std::string(d));
            if (item == 35 && d.size() == 20) {
                // A file of the content store, named by its SHA-1 (what 522 reads back).
                static const char kHex[] = "0123456789abcdef";
                std::string name = "sha1:";
                for (const char c : d) {
                    // The cast keeps a byte above 127 from being a negative char, which would
                    // index before the table. 20 bytes give 40 digits, 45 characters with the
                    // prefix.
                    name += kHex[static_cast<uint8_t>(c) >> 4];
                    name += kHex[static_cast<uint8_t>(c) & 15];
                }
                return Cell::Bytes(name);
            }
            throw wrong();
        // A field of a type not listed can only be set to null, which was handled above.
        default: throw wrong();
    }
}

// Brings integers and reals to one type, so a stored integer 5 equals a label of 5.0. Null, text
// and bytes give nothing, which in turn equals an empty label.
std::optional<double> Numeric(const Cell& c) {
    if (c.kind == Cell::Integer) return static_cast<double>(c.integer);
    if (c.kind == Cell::Real) return c.real;
    return std::nullopt;
}

// A field given twice takes its last value; the fields keep the order of their last values.
FieldCells LastOfEach(FieldCells cells) {
    // A row of a few dozen fields is looked ahead of each field; a longer one, which a body may
    // hold, through a set.
    constexpr size_t kLookAhead = 64;
    if (cells.size() > kLookAhead) {
        FieldCells last;
        std::set<int32_t> seen;
        // Walking backwards, the first sight of a field is its last value; the reversal then
        // restores the order. Both ways of this function must agree: fields 1, 2, 1 with values a,
        // b, c become 2 = b, 1 = c.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it)
            if (seen.insert(it->first).second) last.push_back(std::move(*it));
        std::reverse(last.begin(), last.end());
        return last;
    }
    // Compacts in place: kept never runs ahead of i, so the cells still to be compared have not
    // been moved from. The test against i avoids moving a cell onto itself.
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < cells.size() && !later; ++j) later = cells[j].first == cells[i].first;
        if (later) continue;
        if (kept != i) cells[kept] = std::move(cells[i]);
        ++kept;
    }
    cells.resize(kept);
    return cells;
}

// The changes of one commit, applied record by record on one connection.
// The stored values of a record's key (37, or the fields of 33) in the table.
FieldCells KeyCells(const TableDescription& t, const Record& rec) {
    FieldCells cells;
    for (const Value& v : rec.key) {
        const FieldDescription* f = t.Field(v.field);
        // The fields of 33 must be part of a key or unique key of the table, while 37 may name any
        // stored field. Labels describe a change and make no sense in a key.
        if (!f || !f->Stored() || v.labelled || (rec.keyBytes && !f->uniqueKey && !f->key)) throw MalformedBody();
        cells.emplace_back(f->id, CellOf(t, *f, v.item, v.data));
    }
    return LastOfEach(std::move(cells));
}

// Holds the state of one commit: the notices collected over all its records and the server values
// of the record at hand. It works on the handle it is given and opens no transaction; an exception
// from Apply must end the whole commit, since earlier records are already written.
class Applier {
public:
    Applier(RequestContext& r, sqlite3* h, const std::map<double, TableDescription>& tables, const Body& body)
        : r_(r), rows_(h), audit_(h), tables_(tables), body_(body), now_(NowDays()) {
        // An effective user of 0 means none was set, and the login user stands in for it.
        const double effective = r.Server().facts.EffectiveUser(r.SessionId());
        effectiveUser_ = effective != 0 ? effective : r.UserId();
    }

    // The reply items of the record (38 and its server values); empty without a 38.
    std::string Apply(const Record& rec) {
        // The reply carries the server's values record by record; without this, one record's
        // values would be repeated under the next one's number.
        assigned_.clear();
        switch (rec.kind) {
            case Record::None: break;  // a row the client's cache no longer held: nothing to do
            case Record::Edit: Edit(rec); break;
            case Record::Append:
            case Record::Copy: Append(rec); break;
            case Record::Delete: Delete(rec); break;
            case Record::KeyChange: KeyChange(rec); break;
            case Record::Clone:
                // The links go from the first row to the linked one, which is why CheckedTables
                // asks for change rights on the linked table and for view on the other.
                rows_.CopyLinks(rec.clone->table, rec.clone->row, rec.clone->linkedTable, rec.clone->linkedRow);
                break;
            case Record::LinkRows:
                rows_.AddLink({rec.link->table, rec.link->row, rec.link->linkedTable, rec.link->linkedRow, rec.linkKind,
                               rec.link->word});
                break;
        }
        // A record without a number is applied all the same; there is just nothing to match a
        // reply to.
        if (!rec.number) return {};
        TagStream out;
        out.Int(38, *rec.number);
        for (const auto& [field, cell] : assigned_) {
            out.Int(39, field);
            // Text goes out as 41 and numbers as 40. A value that is no number would go out as 0.
            if (cell.kind == Cell::Text)
                out.Bytes(41, kivnet::CompactTextFromUtf8(cell.bytes));
            else
                out.Double(40, Numeric(cell).value_or(0));
        }
        return out.Take();
    }

    // Replication entries by table: row id at 0, the kind at 28 (0 changed or added, 2 deleted).
    const std::map<double, std::string>& Changed() const { return changed_; }

private:
    // CheckedTables has entered the table of each record whose kind comes here, under the same
    // double, so at() finds it. A new kind that calls this must be covered there too.
    const TableDescription& Table(const Record& rec) const { return tables_.at(rec.table); }

    // Entries of one table are joined in the order of the changes, so a receiver reads them as
    // they happened.
    void Note(double table, double row, int32_t kind) { changed_[table] += ReplicationEntry(row, kind); }

    [[noreturn]] void NotFound(const TableDescription& t, double row) {
        throw Refusal("Запись " + IdText(row) + " не найдена в таблице " + std::to_string(t.node));
    }

    [[noreturn]] static void Taken(double id) { throw Refusal("Запись " + IdText(id) + " уже существует"); }

    // A new row's id: one of the ids kva handed out to this session. An id outside them that a
    // row holds is refused as taken.
    void CheckIssuedId(const TableDescription& t, double id) {
        // Passing does not mean the id is free: an id from the session's block returns before the
        // table is asked. Append relies on the insert itself to notice a taken one.
        if (!WholeId(id)) throw MalformedBody();
        if (rows_.InSessionBlock(r_.SessionId(), id)) return;
        if (rows_.Exists(t, id)) Taken(id);
        throw Refusal("Идентификатор записи " + IdText(id) + " не выдан этому сеансу");
    }

    // ... and not taken.
    void CheckNewId(const TableDescription& t, double id) {
        // Used before a copy and a key change, where Append's reliance on the insert does not
        // apply.
        CheckIssuedId(t, id);
        if (rows_.Exists(t, id)) Taken(id);
    }

    // A key wins over the row id in the record. It must lead to a row, otherwise the commit is
    // refused.
    double RowOf(const TableDescription& t, const Record& rec) {
        if (rec.key.empty()) return rec.row;
        const std::optional<double> found = rows_.FindByValues(t, KeyCells(t, rec));
        if (!found) throw Refusal("Запись по ключу не найдена в таблице " + std::to_string(t.node));
        return *found;
    }

    // The client's values as stored values, with the labels checked against the row's values.
    FieldCells Cells(const TableDescription& t, const Record& rec, double row, bool edit) {
        FieldCells cells;
        cells.reserve(rec.values.size());
        for (const Value& v : rec.values) {
            // The pseudo-field names the row itself and is not stored. If it has a value, that
            // value must repeat the row's id.
            if (v.field == -1) {
                if (v.item != 0 && (v.item != 12 || v.data.size() != 8 || Fixed<double>(v.data) != row))
                    throw MalformedBody();
                continue;
            }
            const FieldDescription* f = t.Field(v.field);
            if (!f)
                throw Refusal("Поле " + std::to_string(v.field) + " не найдено в таблице " + std::to_string(t.node));
            if (!f->Stored())
                throw Refusal("Попытка сохранения поля \"" + FieldName(*f) + "\", которое не хранится в СУБД");
            if (v.labelled) {
                // Labels guard an existing value against a change made meanwhile, so a new row
                // cannot have them, and the comparison is done in numbers, which leaves out the
                // other types.
                if (!edit || (f->type != fieldtype::kInteger && f->type != fieldtype::kNumber &&
                              f->type != fieldtype::kDateTime && f->type != fieldtype::kReference &&
                              f->type != fieldtype::kInterval && f->type != fieldtype::kNode))
                    throw MalformedBody();
                const std::optional<Cell> stored = rows_.Value(t, row, f->id);
                if (!stored) NotFound(t, row);
                // The label is what the client believes is stored. With a label of 10 and a
                // current of 12, a stored 10 becomes 12, while a stored 11 refuses the commit.
                if (Numeric(*stored) != v.label) throw Refusal("Запись изменена другим пользователем");
                // Without a 27 the label is a check only and the field is not written.
                if (v.current) {
                    cells.emplace_back(f->id, f->type == fieldtype::kInteger
                                                  ? Cell::Int(static_cast<int64_t>(*v.current))
                                                  : Cell::Number(*v.current));
                }
                continue;
            }
            cells.emplace_back(f->id, CellOf(t, *f, v.item, v.data));
        }
        return LastOfEach(std::move(cells));
    }

    void Assign(FieldCells& cells, int32_t field, Cell value) {
        // The server's value replaces whatever the client sent for the field, and is kept for the
        // reply so that the client learns it.
        std::erase_if(cells, [&](const auto& c) { return c.first == field; });
        cells.emplace_back(field, value);
        assigned_.emplace_back(field, std::move(value));
    }

    // The values kva sets itself: the user columns from the session, kva's time in the stamps
    // and in the fields of the current time, sequences of new rows left without a number.
    void ServerValues(const TableDescription& t, bool insert, FieldCells& cells) {
        // The fields the client gave, before kva adds its own.
        const size_t given = cells.size();
        std::vector<int32_t> changed(given);
        // Taken before Assign adds and removes cells: the stamps below must react to the client's
        // fields, not to those kva fills in.
        for (size_t i = 0; i < given; ++i) changed[i] = cells[i].first;
        for (const FieldDescription& f : t.fields) {
            if (!f.Stored()) continue;
            // With the low bit of autoFlags clear the value is renewed on each save; with it set,
            // only a new row receives it.
            const bool always = (f.autoFlags & 1) == 0;
            if (f.autoKind == 4 && f.linkField == 0 && (insert || always)) {
                Assign(cells, f.id, Cell::Number(r_.UserId()));
            } else if (f.autoKind == 10 && (insert || always)) {
                Assign(cells, f.id, Cell::Number(effectiveUser_));
            } else if (f.autoKind == 2 && f.type == fieldtype::kDateTime && (insert || always)) {
                Assign(cells, f.id, Cell::Number(now_));
            } else if (f.autoKind == 1 && insert) {
                auto given = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == f.id; });
                // A number the client chose is kept; a missing or null one takes the next of the
                // sequence. This holds for copied rows too, since they come here as inserts and
                // their own cells count, not those of the source.
                if (given == cells.end() || given->second.kind == Cell::Null) {
                    const int64_t next = r_.Server().tables->NextSequenceValue(t.node, f.id);
                    const bool number = f.type == fieldtype::kInteger || f.type == fieldtype::kNumber;
                    if (number || f.type == fieldtype::kText || f.type == fieldtype::kBigNumber ||
                        f.type == fieldtype::kWideText)
                        Assign(cells, f.id, number ? Cell::Int(next) : Cell::Utf8(std::to_string(next)));
                }
            }
        }
        for (const FieldDescription& f : t.fields) {
            if (!f.Stored() || f.type != fieldtype::kDateTime) continue;
            // Kind 2 is stamped on each save. Kind 1 is stamped only when the client gave a field
            // that names this one as its stampField and is no stamp itself.
            bool stamp = f.stampKind == 2;
            if (f.stampKind == 1) {
                for (const FieldDescription& g : t.fields)
                    stamp = stamp || (g.stampField == f.id && g.stampKind == 0 &&
                                      std::find(changed.begin(), changed.end(), g.id) != changed.end());
            }
            if (stamp) Assign(cells, f.id, Cell::Number(now_));
        }
    }

    static void Required(const std::optional<std::string>& missing) {
        if (missing) throw Refusal("Поле \"" + *missing + "\" должно содержать значение");
    }
    // Reads the stored row, because an edit brings only some of its fields and the rest have to be
    // counted in.
    void CheckRequired(const TableDescription& t, double row) { Required(rows_.MissingRequired(t, row)); }

    void Edit(const Record& rec) {
        const TableDescription& t = Table(rec);
        const double row = RowOf(t, rec);
        if (!rows_.Exists(t, row)) NotFound(t, row);
        FieldCells cells = Cells(t, rec, row, true);
        // Runs after Cells, so the labels are compared with the stored row and the server's values
        // override those of the client.
        ServerValues(t, false, cells);
        rows_.Update(t, row, cells);
        // Checked after the write; the refusal undoes the update by ending the transaction without
        // a commit.
        CheckRequired(t, row);
        Note(static_cast<double>(t.node), row, 0);
        Audit(t, row, audit::kEdit);
    }

    void Append(const Record& rec) {
        const TableDescription& t = Table(rec);
        if (rec.kind == Record::Copy)
            CheckNewId(t, rec.row);
        else
            CheckIssuedId(t, rec.row);
        FieldCells cells = Cells(t, rec, rec.row, false);
        ServerValues(t, true, cells);
        if (rec.kind == Record::Copy) {
            // The source row is duplicated first and the record's values are then laid over it. In
            // the other order the copy would bring the old values back.
            if (!rows_.Copy(t, rec.row, rec.other)) NotFound(t, rec.other);
            rows_.Update(t, rec.row, cells);
            CheckRequired(t, rec.row);
        } else {
            // One statement per new row: the table's key refuses a taken id, and what the row
            // leaves empty is what its values leave empty.
            if (!rows_.Insert(t, rec.row, cells)) Taken(rec.row);
            Required(RowChanges::MissingRequired(t, cells));
        }
        if (rec.parentLink) {
            const Link& l = *rec.parentLink;
            // The parent link is stored with kind 1, which the kinds 5 to 7 of separate link
            // records do not use.
            rows_.AddLink({l.table, l.row, l.linkedTable, l.linkedRow, 1, l.word});
        }
        Note(static_cast<double>(t.node), rec.row, 0);
        Audit(t, rec.row, audit::kInsert);
    }

    void Delete(const Record& rec) {
        const TableDescription& t = Table(rec);
        const double row = RowOf(t, rec);
        if (!rows_.Exists(t, row)) NotFound(t, row);
        // Asked before the row is removed, as the refusal names the row that still refers to it. A
        // referring row has to be deleted or changed by an earlier record.
        if (const std::optional<Reference> used = rows_.Referencing(t.node, row)) {
            throw Refusal("Запись " + IdText(row) + " таблицы " + std::to_string(t.node) +
                          " нельзя удалить: на неё ссылается запись " + IdText(used->row) + " таблицы " +
                          std::to_string(used->table));
        }
        rows_.Delete(t, row);
        // Without a text from item 36 the row goes and no deletion is kept. The text holds for
        // later records as well until another 36 comes.
        if (!rec.deleteText.empty())
            rows_.KeepDeletion(t, row, kivnet::Utf8FromCompactText(rec.deleteText), body_.audit, r_.UserId());
        Note(static_cast<double>(t.node), row, 2);
        Audit(t, row, audit::kDelete);
    }

    void KeyChange(const Record& rec) {
        const TableDescription& t = Table(rec);
        const double from = rec.row, to = rec.other;
        if (!rows_.Exists(t, from)) NotFound(t, from);
        // The new id must come from the session's block and be free, the same rule as for a copied
        // row.
        CheckNewId(t, to);
        // Renamed first, so everything below, labels included, works on the row under its new id.
        rows_.ChangeId(t, from, to);
        FieldCells cells = Cells(t, rec, to, true);
        ServerValues(t, false, cells);
        rows_.Update(t, to, cells);
        CheckRequired(t, to);
        // To other sessions a key change is a deletion of the old id and an addition of the new
        // one. For 10 to 20, row 10 is sent with kind 2 and row 20 with kind 0.
        Note(static_cast<double>(t.node), from, 2);
        Note(static_cast<double>(t.node), to, 0);
        Audit(t, to, audit::kEdit);
        for (const ReferenceUpdate& u : rec.references) {
            const TableDescription& referring = tables_.at(u.table);
            const FieldDescription* f = referring.Field(u.field);
            // The update must name a stored reference field that points to this very table, and
            // repeat the change as new id, then old: for 10 to 20 the ids are 20, 10.
            if (!f || !f->Stored() || f->type != fieldtype::kReference ||
                f->referenceTable != static_cast<double>(t.node) || u.ids[0] != to || u.ids[1] != from)
                throw MalformedBody();
            // Each row whose reference moved is announced under its own table, so that other
            // sessions reload it.
            for (const double changed : rows_.ReplaceReference(referring, u.field, from, to)) Note(u.table, changed, 0);
        }
    }

    // The audit names the session's login user: the effective user (559) is a claim for the user
    // columns only.
    void Audit(const TableDescription& t, double row, audit::Op op) { audit_.Add(t, row, op, r_.UserId(), now_); }

    RequestContext& r_;
    RowChanges rows_;
    AuditLog audit_;
    const std::map<double, TableDescription>& tables_;
    const Body& body_;
    // Read once per commit: all stamps and audit entries of its records have the same time.
    const double now_;
    double effectiveUser_ = 0;
    // Server values of the record being applied, waiting for its reply.
    FieldCells assigned_;
    std::map<double, std::string> changed_;
};

// A record of a rows cache keyed by its owner names the owner node in 5 (the form of a datamodel,
// no table): its table is the one of those the owner's sources loaded rows of in this session
// that holds the record's row, found by its key (37) when it has one, else by its id. A name that
// finds no table or more than one stays as it is, for the checks to refuse.
void ResolveOwnerTables(RequestContext& r, Body& body) {
    // Records of one table follow each other: each name is looked up once.
    std::map<double, bool> tables;
    // Remembers the answer for each name, as a body may hold up to kMaxRecords records.
    const auto isTable = [&](double id) {
        auto found = tables.find(id);
        if (found == tables.end())
            found = tables.emplace(id, r.Server().tables->Find(static_cast<int64_t>(id)).has_value()).first;
        return found->second;
    };
    for (Record& rec : body.records) {
        // Links and clones carry their tables in the link itself and do not use the record's
        // table.
        if (rec.kind == Record::None || rec.kind == Record::LinkRows || rec.kind == Record::Clone) continue;
        // A name that is already a table needs no search. The test for a whole id stands first
        // because isTable casts to int64_t.
        if (!WholeId(rec.table) || isTable(rec.table)) continue;
        std::vector<TableDescription> loaded;
        for (const double id : r.Server().facts.LoadedTables(r.SessionId(), rec.table)) {
            std::optional<TableDescription> t = r.Server().tables->Find(static_cast<int64_t>(id));
            // A database of 0 in the record fits any table.
            if (t && (rec.database == 0 || static_cast<double>(t->database) == rec.database)) loaded.push_back(*t);
        }
        if (loaded.empty()) continue;
        std::vector<double> holding;
        r.Server().db.Locked([&](sqlite3* h) {
            RowChanges rows(h);
            for (const TableDescription& t : loaded) {
                bool holds = false;
                try {
                    holds =
                        rec.key.empty() ? rows.Exists(t, rec.row) : rows.FindByValues(t, KeyCells(t, rec)).has_value();
                } catch (const TreeError&) {
                    // a key of fields this table lacks, or of values they cannot hold, names none of its rows
                }
                if (holds) holding.push_back(static_cast<double>(t.node));
            }
        });
        // Exactly one match counts. If two loaded tables both hold a row 15, the name is left
        // alone rather than guessed.
        if (holding.size() == 1) rec.table = holding.front();
    }
}

// Every table the commit changes needs the change bits; every other node it names, view.
std::map<double, TableDescription> CheckedTables(RequestContext& r, const Body& body) {
    std::map<double, TableDescription> tables;
    auto changeable = [&](double id, double database) {
        auto found = tables.find(id);
        // ChangeableTable and the audit test run once per table, but the database is compared for
        // each record, since two records may name the same table with different databases.
        if (found == tables.end()) {
            found = tables.emplace(id, ChangeableTable(r, id)).first;
            if (r.Server().db.Locked([&](sqlite3* h) { return IsAuditTable(h, found->second.node); }))
                throw TreeError("Записи таблицы аудита " + IdText(id) + " пишет только сервер");
        }
        if (database != 0 && static_cast<double>(found->second.database) != database)
            throw TreeError("Узел " + IdText(id) + " не найден");
    };
    std::set<double> named;
    // 0 stands for no owner, here and in the records.
    if (body.owner != 0) named.insert(body.owner);
    for (const Record& rec : body.records) {
        if (rec.owner != 0) named.insert(rec.owner);
        if (rec.kind == Record::None) continue;
        if (rec.kind == Record::LinkRows || rec.kind == Record::Clone) {
            // A link changes the table at its first end, a clone the one at its linked end. The
            // other end needs only the view right.
            const Link& l = rec.link ? *rec.link : *rec.clone;
            changeable(rec.kind == Record::Clone ? l.linkedTable : l.table, 0);
            named.insert(rec.kind == Record::Clone ? l.table : l.linkedTable);
            continue;
        }
        changeable(rec.table, rec.database);
        if (rec.parentLink) named.insert(rec.parentLink->table);
        for (const ReferenceUpdate& u : rec.references) changeable(u.table, rec.database);
    }
    const Principal who = Caller(r);
    for (const double id : named) {
        // A table found changeable above has passed the stronger check.
        if (id == 0 || tables.count(id)) continue;
        const std::optional<NodeRecord> node =
            WholeId(id) ? r.Server().tree->Info(who, static_cast<int64_t>(id)) : std::nullopt;
        // A node that does not exist and one the caller may not view get the same text.
        if (!node || (node->mask & right::kView) == 0) throw TreeError("Узел " + IdText(id) + " не найден");
    }
    return tables;
}

// The request's number is not part of the digest, so a resend is recognised under a new number.
// The node id is, because it serves as the default database and the same bytes mean another change
// under another node. The leading word sets these digests apart from others of the same bytes.
std::string Digest(RequestContext& r) {
    const double node = r.Header().nodeId;
    const kivnet::Sha256Digest d =
        kivnet::Sha256Of({"commit", std::string_view(reinterpret_cast<const char*>(&node), sizeof node), r.Body()});
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// The reply parts as they were recorded: per part its u32 length and its bytes.
std::string PackParts(const std::vector<std::string>& parts) {
    // Lengths are written in the machine's own byte order; UnpackParts is the counterpart and must
    // change with this.
    std::string out;
    for (const std::string& p : parts) {
        const auto n = static_cast<uint32_t>(p.size());
        out.append(reinterpret_cast<const char*>(&n), 4).append(p);
    }
    return out;
}
std::vector<std::string> UnpackParts(const std::string& packed) {
    std::vector<std::string> parts;
    for (size_t at = 0; at + 4 <= packed.size();) {
        uint32_t n;
        std::memcpy(&n, packed.data() + at, 4);
        at += 4;
        // A length reaching past the end stops the reading, and the parts before it are still
        // returned.
        if (at + n > packed.size()) break;
        parts.push_back(packed.substr(at, n));
        at += n;
    }
    return parts;
}

// Looks the reply up by login session and digest, so an equal request of another session is not
// taken for a resend.
std::optional<std::string> Recorded(sqlite3* h, double session, const std::string& digest) {
    Statement s(h, "SELECT reply FROM applied_changes WHERE session = ?1 AND digest = ?2 LIMIT 1");
    s.Real(1, session);
    s.Blob(2, digest);
    if (!s.Step()) return std::nullopt;
    return s.Column(0);
}

// Must run within the commit's own transaction: then the change and its record are kept together
// or not at all, and a resend meets either both or neither.
void RecordReply(sqlite3* h, RequestContext& r, const std::string& digest, const std::string& reply) {
    Statement s(h,
                "INSERT OR REPLACE INTO applied_changes (session, number, digest, connection, reply) VALUES (?1, "
                "?2, ?3, 0, ?4)");
    s.Real(1, r.SessionId());
    s.Int(2, r.Header().number);
    s.Blob(3, digest);
    s.Blob(4, reply);
    s.Step();
}

// One notice per table, with all its entries joined.
void Push(RequestContext& r, const std::map<double, std::string>& changed) {
    for (const auto& [table, entries] : changed)
        r.PushToOtherSessions(kivnet::tag::kNotification, ReplicationNotice(table, entries));
}

// The error arrives as text, so the lock conflict is told by comparing with SQLite's own message.
// An exception with anything added to that message would not match and would be answered as a
// general error.
bool Busy(const std::exception& e) { return std::strcmp(e.what(), sqlite3_errstr(SQLITE_BUSY)) == 0; }

constexpr char kBusyText[] = "Данные заняты незавершённой транзакцией другого сеанса, повторите позже";

void CommitRows(RequestContext& r) {
    if (!r.Server().tables || !r.Server().tree) throw TreeError("Данные таблиц недоступны");
    // The words 0 and 0xFFFFFFFF mean that no agent session is named; the change is then committed
    // at once.
    const uint32_t word = r.Header().sessionId;
    std::shared_ptr<PersonalTransaction> personal;
    if (word != 0 && word != 0xFFFFFFFF) {
        Database& db = r.Server().db;
        try {
            personal = r.Server().agentSessions.Transaction(static_cast<int32_t>(word), r.SessionId(), [&db] {
                std::unique_ptr<SideConnection> side = db.OpenSide();
                // IMMEDIATE takes the write lock at the start, so a conflict with another writer
                // shows here and not halfway through the records.
                Exec(side->handle, "BEGIN IMMEDIATE");
                return side;
            });
        } catch (const std::runtime_error& e) {
            if (Busy(e)) throw TreeError(kBusyText);
            throw;
        }
        if (!personal) throw TreeError(UnknownAgentSession(static_cast<int32_t>(word)));
    }
    // Stands before the first Locked call, so that the search for a recorded reply, the checks and
    // the changes work with the agent session's connection when there is one.
    Database::Through through(personal ? personal->side.get() : nullptr);
    const std::string digest = Digest(r);
    const std::optional<std::string> recorded =
        r.Server().db.Locked([&](sqlite3* h) { return Recorded(h, r.SessionId(), digest); });
    if (recorded) {
        r.Server().log.Write(AgentLog::kInfo,
                             "commit " + std::to_string(r.Header().number) + " came again: answered as recorded");
        // The recorded parts are sent with the cuts they had the first time. Nothing is parsed,
        // checked or pushed again.
        for (const std::string& part : UnpackParts(*recorded)) r.Part(part);
        r.End();
        return;
    }
    // Parsing, resolving and checking are done before the transaction opens, so a malformed body
    // or a missing right is refused before anything is written. The tables are resolved first, as
    // the checks use the resolved ones.
    Body body = ReadBody(r.Body(), r.Header().nodeId);
    ResolveOwnerTables(r, body);
    const std::map<double, TableDescription> tables = CheckedTables(r, body);
    std::vector<std::string> parts;
    std::map<double, std::string> changed;
    try {
        r.Server().db.Locked([&](sqlite3* h) {
            Transaction t(h);
            Applier apply(r, h, tables, body);
            std::string part;
            for (const Record& rec : body.records) {
                part += apply.Apply(rec);
                // Tested after a whole record, which keeps its number and values in one part.
                if (part.size() >= kReplyPartBytes) {
                    parts.push_back(std::move(part));
                    part.clear();
                }
            }
            if (!part.empty()) parts.push_back(std::move(part));
            // Goes in ahead of the commit, and after the last part is closed, since the record
            // must hold the complete reply.
            RecordReply(h, r, digest, PackParts(parts));
            t.Commit();
            // Copied out because the Applier ends with this block, and only after the commit, so
            // that a failed one announces nothing.
            changed = apply.Changed();
        });
    } catch (const std::runtime_error& e) {
        if (Busy(e)) throw TreeError(kBusyText);
        throw;
    }
    // The rows are not visible to other sessions while the agent session's transaction is open.
    // Their notices are added to those of its earlier commits and go out after the COMMIT.
    if (personal) {
        std::lock_guard lock(personal->side->mutex);
        for (const auto& [table, entries] : changed) personal->pending[table] += entries;
    } else {
        Push(r, changed);
    }
    // The test switch: the change is kept, its reply comes late (the connection reads nothing
    // meanwhile) or is lost with the connection, as when the network breaks between the two.
    if (r.Server().config.testCommands) {
        const AgentSessions::ReplyHold hold = r.Server().agentSessions.TakeCommitReplyHold(r.SessionId());
        // Held to kMaxReplyHoldMs, so a hold of 90000 sleeps for 60000.
        if (hold.ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(hold.ms, kMaxReplyHoldMs)));
        if (hold.drop) {
            r.Close(kivnet::tag::kClose);
            return;
        }
    }
    // Only the first part carries the flag. A commit without numbered records has no parts and is
    // answered by the end alone.
    uint32_t flags = kivnet::kResultDelivering;
    for (const std::string& part : parts) {
        r.Part(part, flags);
        flags = 0;
    }
    r.End();
}

// The order of the handlers matters: texts meant for the client come first, then format errors,
// and the general handler last, which logs the cause and answers without it.
void CommitCommand(RequestContext& r) {
    try {
        CommitRows(r);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    } catch (const std::invalid_argument&) {
        r.Fail({kivnet::CompactTextFromUtf8("Неверный формат параметров запроса"), "", ""});
    } catch (const std::exception& e) {
        r.Server().log.Write(AgentLog::kError, std::string("commit: ") + e.what());
        r.Fail({kivnet::CompactTextFromUtf8("Ошибка записи данных таблицы"), "", ""});
    }
}

constexpr Command kCommit{32, "commit records", false, false, CommitCommand};

}  // namespace

// The entry for callers outside this unit; the table entry kCommit uses the inner function
// directly.
void Commit(RequestContext& r) { CommitCommand(r); }

// Ends the open transactions of all agent sessions of the login session and sends one answer for
// them together.
void EndPersonalTransactions(RequestContext& r, bool commit) {
    std::string failure;
    // The test switch fails this 51 as a refused commit does: everything rolled back.
    if (commit && r.Server().config.testCommands && r.Server().agentSessions.TakeCommitFailure(r.SessionId())) {
        commit = false;
        failure = AgentSessions::kFailedCommitText;
    }
    // Taken out of the sessions in both cases, commit or not, so no later request can join a
    // transaction that is ending.
    for (const std::shared_ptr<PersonalTransaction>& open : r.Server().agentSessions.EndAll(r.SessionId())) {
        if (!commit) continue;  // rolled back as the last holder lets it go
        std::lock_guard lock(open->side->mutex);
        try {
            // The notices follow the COMMIT: a session that reloads on a notice must find the new
            // rows.
            Exec(open->side->handle, "COMMIT");
            Push(r, open->pending);
        } catch (const std::exception& e) {
            r.Server().log.Write(AgentLog::kError,
                                 std::string("a personal transaction could not be kept: ") + e.what());
            // The loop goes on after a failure. Of two transactions the second may be kept
            // although the first was not, and the client still receives the failure.
            failure = "Транзакция не зафиксирована";
        }
    }
    if (!failure.empty()) {
        r.Fail({kivnet::CompactTextFromUtf8(failure), "", ""});
        return;
    }
    r.End();
}

std::shared_ptr<PersonalTransaction> ReadingTransaction(ServerContext& context, uint32_t code, uint32_t sessionWord,
                                                        double loginSession) {
    // The command codes that read through the agent session's open transaction and so see its
    // uncommitted rows; for others the result is null.
    static constexpr uint32_t kReads[] = {30, 31, 33, 100, 525, 528};
    if (sessionWord == 0 || sessionWord == 0xFFFFFFFF) return nullptr;
    if (std::find(std::begin(kReads), std::end(kReads), code) == std::end(kReads)) return nullptr;
    // Asks for a transaction that is already open, without the means to begin one that CommitRows
    // passes along: a read does not start a transaction.
    return context.agentSessions.OpenTransaction(static_cast<int32_t>(sessionWord), loginSession);
}

const Command* FindCommitCommand(uint32_t code) noexcept { return code == kCommit.code ? &kCommit : nullptr; }

}  // namespace kva
