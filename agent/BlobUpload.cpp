#include "agent/BlobUpload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "agent/Database.h"

namespace kva {

namespace {

// The folder of the connection's database file, where the spool takes the same disk; the system's
// temporary folder for a database without a file.
std::string SpoolFolder(Database& db) {
    return db.Locked([](sqlite3* h) {
        const char* file = sqlite3_db_filename(h, "main");
        const std::filesystem::path folder = file && *file ? std::filesystem::path(file).parent_path()
                                                           : std::filesystem::temp_directory_path();
        return folder.string();
    });
}

// A file of the upload's own that no other process can open: unlinked as soon as it is made, so it
// goes with its descriptor whatever ends kva.
int OpenSpool(const std::string& folder) {
    std::string pattern = folder + "/.kva-upload-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("upload spool: " + std::string(std::strerror(errno)));
    ::unlink(pattern.c_str());
    return fd;
}

// Calls io(done) (a read or write of the spool from byte done on) until size bytes went through.
template <class Io>
void AllBytes(size_t size, Io io) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = io(done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("upload spool: " + std::string(n < 0 ? std::strerror(errno) : "at its end"));
        done += static_cast<size_t>(n);
    }
}

}  // namespace

BlobUpload::BlobUpload(BlobFiles& files, std::string checksum, int64_t size, int32_t pieceSize)
    : files_(files), checksum_(std::move(checksum)), size_(size), pieceSize_(pieceSize) {
    accepted_ = files_.Begin(checksum_, size_, pieceSize_);
    if (!accepted_) return;
    spool_ = OpenSpool(SpoolFolder(files_.Db()));
    whole_.reset(EVP_MD_CTX_new());
    if (!whole_ || EVP_DigestInit_ex(whole_.get(), EVP_sha1(), nullptr) != 1) throw std::runtime_error("SHA-1");
}

BlobUpload::~BlobUpload() {
    if (spool_ >= 0) ::close(spool_);
}

void BlobUpload::Put(int64_t index, const std::string& bytes) {
    const int64_t at = index * pieceSize_;
    AllBytes(bytes.size(), [&](size_t done) {
        return ::pwrite(spool_, bytes.data() + done, bytes.size() - done, at + static_cast<int64_t>(done));
    });
    pieces_[index] = {static_cast<int64_t>(bytes.size()), BlobFiles::Sha1(bytes)};
    if (index == fedPieces_) {
        EVP_DigestUpdate(whole_.get(), bytes.data(), bytes.size());
        ++fedPieces_;
    } else if (index < fedPieces_) {
        // A piece sent again may differ from the one hashed: the store's pieces decide.
        EVP_DigestInit_ex(whole_.get(), EVP_sha1(), nullptr);
        fedPieces_ = 0;
    }
}

void BlobUpload::ReadSpool(int64_t index, std::string& bytes) const {
    const int64_t at = index * pieceSize_;
    AllBytes(bytes.size(), [&](size_t done) {
        return ::pread(spool_, bytes.data() + done, bytes.size() - done, at + static_cast<int64_t>(done));
    });
}

void BlobUpload::StorePieces() {
    std::string bytes;
    for (const auto& [index, piece] : pieces_) {
        bytes.resize(static_cast<size_t>(piece.first));
        ReadSpool(index, bytes);
        files_.PutPiece(checksum_, index, bytes, piece.second);
    }
    pieces_.clear();
}

void BlobUpload::Keep() {
    if (pieces_.empty()) return;
    files_.Db().Transacted([&] { StorePieces(); });
}

BlobFiles::Finished BlobUpload::Finish(const std::optional<std::string>& base) {
    BlobFiles::Finished finished = BlobFiles::Finished::Lacking;
    files_.Db().Transacted([&] {
        StorePieces();
        if (base && *base != checksum_) {
            const std::optional<BlobFiles::File> f = files_.Find(checksum_);
            for (size_t i = 0; f && i < f->pieces.size(); ++i)
                if (f->pieces[i].empty()) files_.CopyPiece(*base, checksum_, static_cast<int64_t>(i));
        }
        finished = files_.Finish(checksum_, whole_.get(), fedPieces_);
    });
    return finished;
}

}  // namespace kva
