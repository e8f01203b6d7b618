/*
 * Computes MD5 digests over a table's stored rows and replies to request 529 with them. The
 * command resolves the table through the caller's rights, has one SELECT scan feed the digests,
 * then packs the result into a single reply part. During the scan each value is turned into
 * canonical bytes once, and those bytes go both to its field's digest and to the row buffer hashed
 * into the whole-table digest. Everything depends on fixed order: rows by ID, fields as the table
 * description lists them.
 */
#include "agent/ControlSums.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

Digest NewDigest() {
    Digest d(EVP_MD_CTX_new());
    if (!d || EVP_DigestInit_ex(d.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
    return d;
}

// Finalizes the context, so it can be called once per digest and only after the last row has been
// added. Each byte gives two digits, high half first: 0xA7 becomes "a7".
std::string HexOf(Digest& d) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(d.get(), out, &n) != 1) throw std::runtime_error("MD5 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < n; ++i) {
        text += kHex[out[i] >> 4];
        text += kHex[out[i] & 15];
    }
    return text;
}

// The canonical form of one value: a kind byte, then the value (numbers 8 bytes little-endian,
// texts and blobs a u32 length and their bytes); a blob file that keeps only its length: kind 5
// and the length.
void AddValue(std::string& out, sqlite3_stmt* s, int column, int lengthColumn) {
    // Copies the 8 bytes as they lie in memory, so the little-endian form relies on a
    // little-endian host. Integer 5 gives 01, 05 and seven zero bytes.
    auto number = [&](char kind, const void* v) {
        out += kind;
        out.append(static_cast<const char*>(v), 8);
    };
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER: {
            const int64_t v = sqlite3_column_int64(s, column);
            number('\x01', &v);
            return;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(s, column);
            number('\x02', &v);
            return;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = sqlite3_column_type(s, column) == SQLITE_TEXT;
            const void* data =
                text ? static_cast<const void*>(sqlite3_column_text(s, column)) : sqlite3_column_blob(s, column);
            const auto n = static_cast<uint32_t>(sqlite3_column_bytes(s, column));
            // The kind byte and length keep neighbouring values apart: text "ab" gives 03, 02 00
            // 00 00, 61 62, while a blob of the same bytes differs in its first byte.
            out += text ? '\x03' : '\x04';
            out.append(reinterpret_cast<const char*>(&n), 4);
            // SQLite may return a null pointer for an empty blob, so nothing is appended when the
            // length is 0.
            if (n) out.append(static_cast<const char*>(data), n);
            return;
        }
        default:
            // Reached for NULL. Callers pass -1 when there is no length column, and the value then
            // becomes the single byte 00.
            if (lengthColumn >= 0 && sqlite3_column_type(s, lengthColumn) != SQLITE_NULL) {
                const int64_t v = sqlite3_column_int64(s, lengthColumn);
                number('\x05', &v);
                return;
            }
            out += '\x00';
    }
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// 529: the header's table as the caller may read its rows.
void Sums(RequestContext& r) {
    const TableDescription table = ReadableTable(r, r.Header().nodeId);
    const TableSums sums = ComputeSums(r.Server().db, table);
    ReplyItems reply;
    reply.Bytes(1, sums.digest);
    reply.Value(2, static_cast<int32_t>(sums.fields.size()));
    // The reply's count is 32-bit, so 3000000000 rows are reported as 2147483647.
    reply.Value(6, static_cast<int32_t>(std::min<int64_t>(sums.records, INT32_MAX)));
    for (const FieldSum& f : sums.fields) reply.Value(5, f.field).Bytes(3, f.title).Bytes(4, f.digest);
    r.Part(reply.Take());
    r.End();
}

void RunSums(RequestContext& r) { RunTableCommand(r, Sums); }

constexpr Command kSumsCommand{529, "control sums", false, false, RunSums};

}  // namespace

TableSums ComputeSums(Database& db, const TableDescription& table) {
    // The columns kva made for the stored fields, and a blob file's length column.
    std::string select = "SELECT \"ID\"";
    struct Column {
        int value = -1, length = -1;  // -1: the field has none (its values are NULL)
    };
    std::vector<Column> columns;
    // Result column 0 is the ID. A stored text field, an unstored field and a stored blob file get
    // value columns 1, -1 and 2, the last with length column 3.
    int next = 1;
    for (const FieldDescription& f : table.fields) {
        Column c;
        if (f.Stored()) {
            select += ", " + Quoted(FieldColumnName(f.id));
            c.value = next++;
            if (f.type == fieldtype::kBlobFile) {
                select += ", " + Quoted(LengthColumnName(f.id));
                c.length = next++;
            }
        }
        // Unstored fields are added too, so one index serves columns, perField and table.fields.
        columns.push_back(c);
    }
    select += " FROM " + Quoted(RowsTableName(table.node)) + " ORDER BY \"ID\"";

    Digest whole = NewDigest();
    std::vector<Digest> perField;
    for (size_t i = 0; i < columns.size(); ++i) perField.push_back(NewDigest());
    TableSums sums;
    db.Locked([&](sqlite3* h) {
        Statement s(h, select.c_str());
        std::string row, value;
        while (s.Step()) {
            ++sums.records;
            row.clear();
            // The ID enters only the whole-table digest: renumbering rows without changing their
            // order leaves the field digests as they were.
            AddValue(row, s.stmt, 0, -1);
            for (size_t i = 0; i < columns.size(); ++i) {
                value.clear();
                if (columns[i].value < 0)
                    value += '\x00';
                else
                    AddValue(value, s.stmt, columns[i].value, columns[i].length);
                EVP_DigestUpdate(perField[i].get(), value.data(), value.size());
                row += value;
            }
            EVP_DigestUpdate(whole.get(), row.data(), row.size());
        }
    });
    sums.digest = HexOf(whole);
    for (size_t i = 0; i < columns.size(); ++i) {
        const FieldDescription& f = table.fields[i];
        // A field without a caption is titled by its code.
        sums.fields.push_back({f.id, Ansi(f.caption.empty() ? f.code : f.caption), HexOf(perField[i])});
    }
    return sums;
}

const Command* FindControlSumsCommand(uint32_t code) noexcept {
    return code == kSumsCommand.code ? &kSumsCommand : nullptr;
}

}  // namespace kva
