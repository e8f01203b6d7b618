// The pieces of one upload (520) on their way into the content store. A piece that comes is hashed
// and kept in a spool file of the upload's own (unlinked at once, beside the database file), and
// while the pieces come in order they feed the whole file's SHA-1 too. When the transfer ends, the
// pieces go into the store in one transaction: a transfer that completes is checked and finished in
// that same transaction, one that breaks off (cancel, dropped connection, idle, a refused piece)
// keeps the pieces that came, for the next 521. A transfer commits the file's record when it starts
// and its pieces when it ends, instead of once per piece: each commit costs the database file a
// sync and a checkpoint.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent/BlobFiles.h"

namespace kva {

class BlobUpload {
public:
    // Opens the file's record or continues the one there (BlobFiles::Begin); not Accepted when the
    // record there has another size or piece size.
    BlobUpload(BlobFiles& files, std::string checksum, int64_t size, int32_t pieceSize);
    ~BlobUpload();
    BlobUpload(const BlobUpload&) = delete;
    BlobUpload& operator=(const BlobUpload&) = delete;

    bool Accepted() const { return accepted_; }
    // A piece of the grid (the caller checked offset and length); a piece sent again replaces the
    // one before.
    void Put(int64_t index, const std::string& bytes);
    // The transfer broke off: the pieces that came go into the store.
    void Keep();
    // The client's chunks ended: the pieces that came go into the store, the ones still missing
    // come from base (the session's last file of the field) when given, and the file is finished,
    // all in one transaction.
    BlobFiles::Finished Finish(const std::optional<std::string>& base);

private:
    struct ContextFree {
        void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
    };
    // Writes the pieces that came (inside the caller's transaction); the spool is empty after.
    void StorePieces();
    void ReadSpool(int64_t index, std::string& bytes) const;

    BlobFiles& files_;
    std::string checksum_;
    int64_t size_;
    int32_t pieceSize_;
    bool accepted_ = false;
    int spool_ = -1;
    // The pieces in the spool by index, with their length and SHA-1.
    std::map<int64_t, std::pair<int64_t, std::string>> pieces_;
    // The whole file's SHA-1 over the first fedPieces_ pieces, as they came.
    std::unique_ptr<EVP_MD_CTX, ContextFree> whole_;
    int64_t fedPieces_ = 0;
};

}  // namespace kva
