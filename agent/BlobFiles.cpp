/*
 * Keeps uploaded files in two SQLite tables, one row per file and one per piece, both keyed by the
 * whole file's checksum. An upload opens the record with Begin, adds rows through PutPiece or
 * CopyPiece, and calls Finish, which hashes the pieces in index order and either marks the file
 * complete or drops it. Read later walks the same piece rows to serve a byte range. Database
 * access goes through Database::Locked, while the map of last stored files has its own mutex and
 * lives only in memory.
 */
#include "agent/BlobFiles.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "agent/Database.h"

namespace kva {

namespace {
// Lets a unique_ptr own the digest context, so Finish releases it on its early returns and when it
// throws.
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
}  // namespace

BlobFiles::BlobFiles(Database& db) : db_(db) {
    db_.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS blob_files (checksum BLOB PRIMARY KEY, size INTEGER NOT NULL, "
             "piece_size INTEGER NOT NULL, complete INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS blob_file_pieces (checksum BLOB NOT NULL, idx INTEGER NOT NULL, "
             "piece_checksum BLOB NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY (checksum, idx));");
    });
}

std::optional<BlobFiles::File> BlobFiles::Find(const std::string& checksum) {
    return db_.Locked([&](sqlite3* h) -> std::optional<File> {
        Statement s(h, "SELECT size, piece_size, complete FROM blob_files WHERE checksum = ?");
        s.Blob(1, checksum);
        if (!s.Step()) return std::nullopt;
        File f;
        f.size = s.IntColumn(0);
        f.pieceSize = static_cast<int32_t>(s.IntColumn(1));
        f.complete = s.IntColumn(2) != 0;
        // One slot per expected piece, rounded up: size 10 with piece size 4 gives (10 + 3) / 4 =
        // 3. Slots without a row stay empty strings, which is how BlobUpload::Finish sees what to
        // copy from its base file.
        f.pieces.resize(static_cast<size_t>(PieceCount(f.size, f.pieceSize)));
        Statement p(h, "SELECT idx, piece_checksum FROM blob_file_pieces WHERE checksum = ?");
        p.Blob(1, checksum);
        while (p.Step()) {
            const int64_t i = p.IntColumn(0);
            if (i >= 0 && i < static_cast<int64_t>(f.pieces.size())) f.pieces[static_cast<size_t>(i)] = p.Column(1);
        }
        return f;
    });
}

bool BlobFiles::Begin(const std::string& checksum, int64_t size, int32_t pieceSize) {
    // A record already there is continued only on the same grid, because piece indexes mean other
    // byte ranges under another piece size.
    if (std::optional<File> f = Find(checksum)) return f->size == size && f->pieceSize == pieceSize;
    db_.Locked([&](sqlite3* h) {
        Statement s(h, "INSERT OR IGNORE INTO blob_files (checksum, size, piece_size, complete) VALUES (?, ?, ?, 0)");
        s.Blob(1, checksum);
        s.Int(2, size);
        s.Int(3, pieceSize);
        s.Step();
    });
    return true;
}

void BlobFiles::PutPiece(const std::string& checksum, int64_t index, const std::string& bytes,
                         const std::string& pieceChecksum) {
    db_.Locked([&](sqlite3* h) {
        Statement s(h,
                    "INSERT OR REPLACE INTO blob_file_pieces (checksum, idx, piece_checksum, bytes) "
                    "VALUES (?, ?, ?, ?)");
        s.Blob(1, checksum);
        s.Int(2, index);
        s.Blob(3, pieceChecksum);
        s.Blob(4, bytes);
        s.Step();
    });
}

std::optional<std::string> BlobFiles::Piece(const std::string& checksum, int64_t index) {
    return db_.Locked([&](sqlite3* h) -> std::optional<std::string> {
        Statement s(h, "SELECT bytes FROM blob_file_pieces WHERE checksum = ? AND idx = ?");
        s.Blob(1, checksum);
        s.Int(2, index);
        if (!s.Step()) return std::nullopt;
        return s.Column(0);
    });
}

// OR IGNORE keeps a piece the target already has, and nothing is inserted when the source lacks
// that index. The copied bytes are not compared with the target here; Finish decides whether they
// fit.
void BlobFiles::CopyPiece(const std::string& from, const std::string& to, int64_t index) {
    db_.Locked([&](sqlite3* h) {
        Statement s(h,
                    "INSERT OR IGNORE INTO blob_file_pieces (checksum, idx, piece_checksum, bytes) "
                    "SELECT ?, idx, piece_checksum, bytes FROM blob_file_pieces WHERE checksum = ? AND idx = ?");
        s.Blob(1, to);
        s.Blob(2, from);
        s.Int(3, index);
        s.Step();
    });
}

BlobFiles::Finished BlobFiles::Finish(const std::string& checksum, const EVP_MD_CTX* fed, int64_t fedPieces) {
    const std::optional<File> f = Find(checksum);
    if (!f) return Finished::Lacking;
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    // The caller's running digest is copied, not finalised, so it stays usable after this call.
    if (!ctx || (fed ? EVP_MD_CTX_copy_ex(ctx.get(), fed) : EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr)) != 1)
        throw std::runtime_error("SHA-1");
    bool whole = true;
    // Pieces below fedPieces are neither read nor checked for presence, so the caller must have
    // stored them already, as BlobUpload does with StorePieces.
    for (size_t i = fed ? static_cast<size_t>(fedPieces) : 0; i < f->pieces.size() && whole; ++i) {
        const std::optional<std::string> bytes = Piece(checksum, static_cast<int64_t>(i));
        // Every piece is full except possibly the last: size 10 with piece size 4 expects 4, 4 and
        // min(4, 10 - 8) = 2 bytes. A copied piece of another length therefore counts as lacking.
        const int64_t expected = std::min<int64_t>(f->pieceSize, f->size - static_cast<int64_t>(i) * f->pieceSize);
        if (!bytes || static_cast<int64_t>(bytes->size()) != expected) {
            whole = false;
            break;
        }
        EVP_DigestUpdate(ctx.get(), bytes->data(), bytes->size());
    }
    if (!whole) return Finished::Lacking;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &n);
    // Compares raw digest bytes, so checksums are binary here, not hex text.
    const bool equal = std::string(reinterpret_cast<const char*>(digest), n) == checksum;
    db_.Locked([&](sqlite3* h) {
        if (equal) {
            Statement s(h, "UPDATE blob_files SET complete = 1 WHERE checksum = ?");
            s.Blob(1, checksum);
            s.Step();
            return;
        }
        // The pieces go together with the record; any left behind would show up as held in the
        // next upload of this checksum.
        Statement p(h, "DELETE FROM blob_file_pieces WHERE checksum = ?");
        p.Blob(1, checksum);
        p.Step();
        Statement s(h, "DELETE FROM blob_files WHERE checksum = ?");
        s.Blob(1, checksum);
        s.Step();
    });
    return equal ? Finished::Complete : Finished::Mismatch;
}

void BlobFiles::Read(const std::string& checksum, int64_t offset, int64_t length, std::string& out) {
    out.clear();
    const std::optional<File> f = Find(checksum);
    if (!f || f->pieceSize <= 0) return;
    db_.Locked([&](sqlite3* h) {
        Statement s(h, "SELECT bytes FROM blob_file_pieces WHERE checksum = ? AND idx = ?");
        // With piece size 4, offset 6 and length 5, the first pass takes 2 bytes from piece 1 at
        // position 2, and the next starts at offset 8 in piece 2. A missing piece ends the loop,
        // leaving out shorter than asked.
        while (length > 0) {
            const int64_t index = offset / f->pieceSize;
            s.Blob(1, checksum);
            s.Int(2, index);
            if (!s.Step()) break;
            // Straight from SQLite's row into out, whose memory the caller keeps from piece to piece.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s.stmt, 0));
            const auto size = static_cast<int64_t>(sqlite3_column_bytes(s.stmt, 0));
            const int64_t at = offset - index * f->pieceSize;
            // Stops at the end of a short last piece, where n would otherwise be zero or negative.
            if (at >= size) break;
            const int64_t n = std::min<int64_t>(length, size - at);
            out.append(bytes + at, static_cast<size_t>(n));
            offset += n;
            length -= n;
            // SQLite refuses new bindings on a stepped statement until it is reset. The reset also
            // ends the row's blob pointer, so the append has to come first.
            s.Reset();
        }
    });
}

void BlobFiles::Remember(double session, int64_t table, int32_t field, const std::string& checksum) {
    std::lock_guard lock(lastMutex_);
    last_[{session, table, field}] = checksum;
}

std::optional<std::string> BlobFiles::Last(double session, int64_t table, int32_t field) {
    std::lock_guard lock(lastMutex_);
    auto found = last_.find({session, table, field});
    if (found == last_.end()) return std::nullopt;
    return found->second;
}

std::string BlobFiles::Sha1(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha1(), nullptr) != 1) throw std::runtime_error("SHA-1");
    return std::string(reinterpret_cast<const char*>(digest), n);
}

}  // namespace kva
