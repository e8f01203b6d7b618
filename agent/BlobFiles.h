// The content store of uploaded files: each file by its whole SHA-1 {size, piece size, complete}
// with its pieces {index, piece SHA-1, bytes}, kept in kva's database. An upload that breaks off
// keeps the pieces it brought, so the next one sends only the rest. Also in memory: the file each
// session stored last into a table's field, which an upload of a changed file builds on.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kva {

class Database;

class BlobFiles {
public:
    explicit BlobFiles(Database& db);  // makes its tables when missing
    // The database the store keeps its files in.
    Database& Db() const { return db_; }

    struct File {
        int64_t size = 0;
        int32_t pieceSize = 0;
        bool complete = false;
        std::vector<std::string> pieces;  // each piece's SHA-1 by index; empty for a piece not held
    };
    std::optional<File> Find(const std::string& checksum);
    // Opens the file's record, or continues the one there; false when the record there has
    // another size or piece size.
    bool Begin(const std::string& checksum, int64_t size, int32_t pieceSize);
    // A piece with its SHA-1 (pieceChecksum), which the caller made.
    void PutPiece(const std::string& checksum, int64_t index, const std::string& bytes,
                  const std::string& pieceChecksum);
    std::optional<std::string> Piece(const std::string& checksum, int64_t index);
    // Copies a piece of another file that this one lacks.
    void CopyPiece(const std::string& from, const std::string& to, int64_t index);
    // With every piece there and their whole SHA-1 equal to the checksum, the file becomes
    // complete; a file whose pieces give another checksum is dropped; one that lacks pieces stays
    // as it is, for the upload that brings them. fed, when given, is the whole SHA-1 over the
    // file's first fedPieces pieces already (an upload's, as they came): only the rest is read.
    enum class Finished { Complete, Lacking, Mismatch };
    Finished Finish(const std::string& checksum, const EVP_MD_CTX* fed = nullptr, int64_t fedPieces = 0);
    // The bytes of [offset, offset + length) of a file, into out (emptied first; its memory is
    // reused), as far as the file has them.
    void Read(const std::string& checksum, int64_t offset, int64_t length, std::string& out);

    void Remember(double session, int64_t table, int32_t field, const std::string& checksum);
    std::optional<std::string> Last(double session, int64_t table, int32_t field);

    static std::string Sha1(std::string_view bytes);
    static int64_t PieceCount(int64_t size, int32_t pieceSize) {
        return pieceSize > 0 ? (size + pieceSize - 1) / pieceSize : 0;
    }

private:
    Database& db_;
    std::mutex lastMutex_;
    std::map<std::tuple<double, int64_t, int32_t>, std::string> last_;
};

}  // namespace kva
