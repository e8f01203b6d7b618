#include "agent/BlobFileCommands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/BlobFiles.h"
#include "agent/BlobUpload.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"

namespace kva {
namespace {

constexpr int32_t kMaxPieceSize = 16 << 20;
// The data of one download item at most.
constexpr int64_t kDownloadPartBytes = 1 << 20;
// The pieces a download compares by.
constexpr int64_t kDownloadPieceBytes = 4 << 20;
// An upload whose client sends nothing this long is given up (its pieces stay).
constexpr uint32_t kUploadIdleMs = 60000;
// A row value that names a stored file: this prefix and the file's SHA-1 in 40 hex digits.
constexpr std::string_view kStoredFilePrefix = "sha1:";

BlobFiles& Files(RequestContext& r) {
    if (!r.Server().blobFiles) throw TreeError("Данные таблиц недоступны");
    return *r.Server().blobFiles;
}

void CheckBlobFileField(const TableDescription& table, int32_t field) {
    const FieldDescription* f = table.Field(field);
    if (!f || f->type != fieldtype::kBlobFile) throw MalformedBody();
}

// The body of 521 and 520.
struct Upload {
    int64_t size = 0;
    int32_t pieceSize = 0;
    std::string checksum;
    int32_t field = 0;
};

Upload ReadUpload(const RequestBody& body) {
    Upload u;
    u.size = body.Required<int64_t>(1);
    u.pieceSize = body.Required<int32_t>(2);
    const std::string* checksum = body.Find(3);
    u.field = body.Required<int32_t>(4);
    if (!checksum || checksum->size() != 20 || u.size < 0 || u.pieceSize <= 0 || u.pieceSize > kMaxPieceSize)
        throw MalformedBody();
    u.checksum = *checksum;
    return u;
}

TagStream& AddPieces(TagStream& reply, const BlobFiles::File& f) {
    for (const std::string& piece : f.pieces) reply.Bytes(5, piece);
    return reply;
}

// 521: what kva holds of the file, else the pieces of the session's last file of the field.
void Query(RequestContext& r) {
    const TableDescription table = ChangeableTable(r, r.Header().nodeId);
    const Upload u = ReadUpload(RequestBody(r.Body()));
    CheckBlobFileField(table, u.field);
    BlobFiles& files = Files(r);
    TagStream reply;
    if (const std::optional<BlobFiles::File> f = files.Find(u.checksum)) {
        reply.Value<int64_t>(1, f->size);
        if (f->complete) {
            reply.Bytes(3, u.checksum);
            files.Remember(r.SessionId(), table.node, u.field, u.checksum);
        }
        AddPieces(reply, *f);
    } else if (const std::optional<std::string> last = files.Last(r.SessionId(), table.node, u.field)) {
        const std::optional<BlobFiles::File> base = files.Find(*last);
        reply.Value<int64_t>(1, base ? base->size : 0);
        if (base) AddPieces(reply, *base);
    } else {
        reply.Value<int64_t>(1, 0);
    }
    r.Part(reply.Take());
    r.End();
}

// The chunks of 520 into the upload until the client's 89 (true), or until the transfer breaks
// off (false: cancelled or dropped; throws when the client sent nothing for too long or a piece off
// the grid).
bool TakePieces(RequestContext& r, const Upload& u, BlobUpload& upload) {
    uint32_t idle = 0;
    for (;;) {
        std::string chunk;
        if (r.NextChunk(chunk, 500)) {
            idle = 0;
            const RequestBody piece(chunk);
            const auto offset = piece.Required<int64_t>(7);
            const std::string* bytes = piece.Find(6);
            if (!bytes) throw MalformedBody();
            const auto length = static_cast<int64_t>(bytes->size());
            if (offset < 0 || offset % u.pieceSize != 0 || offset >= u.size ||
                length != std::min<int64_t>(u.pieceSize, u.size - offset))
                throw TreeError("Часть файла вне его границ");
            upload.Put(offset / u.pieceSize, *bytes);
            continue;
        }
        if (r.ChunksEnded()) return true;
        if (r.WaitCancelled(0)) return false;
        idle += 500;
        if (idle >= kUploadIdleMs) throw TreeError("Загрузка файла прервана");
    }
}

// 520: the same body, then the pieces as chunks {7 offset, 6 bytes}; the pieces not sent come from
// the file kva holds already, or from the base 521 offered. However the transfer ends, the pieces
// that came are stored, in one transaction.
void Store(RequestContext& r) {
    const TableDescription table = ChangeableTable(r, r.Header().nodeId);
    const Upload u = ReadUpload(RequestBody(r.Body()));
    CheckBlobFileField(table, u.field);
    BlobFiles& files = Files(r);
    BlobUpload upload(files, u.checksum, u.size, u.pieceSize);
    if (!upload.Accepted()) throw MalformedBody();
    bool ended = false;
    try {
        ended = TakePieces(r, u, upload);
    } catch (...) {
        // The refusal stands even when the pieces cannot be kept.
        try {
            upload.Keep();
        } catch (const std::exception& e) {
            r.Server().log.Write(AgentLog::kError, std::string("the pieces of an upload are lost: ") + e.what());
        }
        throw;
    }
    if (!ended) {
        upload.Keep();  // the pieces stay for the next upload
        return;
    }
    switch (upload.Finish(files.Last(r.SessionId(), table.node, u.field))) {
        case BlobFiles::Finished::Complete: break;
        // A client that stopped early (its cancel may come after its last chunk) comes back for the rest.
        case BlobFiles::Finished::Lacking: throw TreeError("Загрузка файла прервана");
        case BlobFiles::Finished::Mismatch: throw TreeError("Контрольная сумма загруженного файла не совпадает");
    }
    files.Remember(r.SessionId(), table.node, u.field, u.checksum);
    r.End();
}

bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string FromHex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// What a download sends from: a stored file, or the bytes a row keeps.
struct Source {
    std::optional<std::string> checksum;
    std::string bytes;
    int64_t size = 0;
};

Source StoredSource(BlobFiles& files, const std::string& checksum) {
    const std::optional<BlobFiles::File> f = files.Find(checksum);
    if (!f || !f->complete) throw TreeError("Файл не найден на сервере");
    return {checksum, {}, f->size};
}

Source RowSource(RequestContext& r, BlobFiles& files, const TableDescription& table, double row, int32_t field) {
    const std::optional<DataTables::StoredBlob> blob = r.Server().tables->BlobValue(table, row, field);
    if (!blob) throw TreeError("Запись не найдена");
    if (!blob->bytes) {
        if (blob->length > 0) throw TreeError("Содержимое файла не хранится на сервере");
        return {};
    }
    const std::string& v = *blob->bytes;
    if (v.size() == kStoredFilePrefix.size() + 40 && v.starts_with(kStoredFilePrefix) &&
        IsHex(std::string_view(v).substr(kStoredFilePrefix.size())))
        return StoredSource(files, FromHex(std::string_view(v).substr(kStoredFilePrefix.size())));
    return {std::nullopt, v, static_cast<int64_t>(v.size())};
}

// The bytes of a range of the source into out (its memory reused from piece to piece).
void Range(BlobFiles& files, const Source& s, int64_t offset, int64_t length, std::string& out) {
    if (s.checksum) return files.Read(*s.checksum, offset, length, out);
    out.assign(s.bytes, static_cast<size_t>(offset), static_cast<size_t>(length));
}

// 522: header id = the table; body 4 field, 3 a stored file's checksum or 8 the row, then 9 (no
// local data) or {2 size, 5 SHA-1} per local piece. The reply: 1 the total, then {7 offset,
// 10 data} of every piece the client lacks, at most 1 MiB of data each.
void Download(RequestContext& r) {
    const TableDescription table = ReadableTable(r, r.Header().nodeId);
    const RequestBody body(r.Body());
    const auto field = body.Required<int32_t>(4);
    CheckBlobFileField(table, field);
    BlobFiles& files = Files(r);
    Source source;
    if (const std::string* checksum = body.Find(3)) {
        if (checksum->size() != 20) throw MalformedBody();
        source = StoredSource(files, *checksum);
    } else {
        source = RowSource(r, files, table, body.Required<double>(8), field);
    }
    std::vector<std::pair<int32_t, std::string>> local;
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 2) local.emplace_back(RequestBody::Fixed<int32_t>(data), std::string());
        if (tag == 5) {
            if (local.empty()) throw MalformedBody();
            local.back().second = data;
        }
    }
    r.Part(TagStream().Value<int64_t>(1, source.size).Take());
    // One piece and one part buffer for the whole reply: a fresh 4 MiB and 1 MiB for each cost the
    // server more page faults than the bytes cost copies.
    std::string piece;
    TagStream part;
    for (int64_t offset = 0, i = 0; offset < source.size; offset += kDownloadPieceBytes, ++i) {
        if (r.WaitCancelled(0)) return;
        const int64_t length = std::min(kDownloadPieceBytes, source.size - offset);
        Range(files, source, offset, length, piece);
        if (i < static_cast<int64_t>(local.size()) && local[i].first == length &&
            local[i].second == BlobFiles::Sha1(piece))
            continue;
        for (int64_t at = 0; at < length; at += kDownloadPartBytes) {
            const int64_t n = std::min(kDownloadPartBytes, length - at);
            part.Clear();
            part.Value<int64_t>(7, offset + at)
                .Bytes(10, std::string_view(piece).substr(static_cast<size_t>(at), static_cast<size_t>(n)));
            r.Part(part.Data());
        }
    }
    r.End();
}

template <void (*Command)(RequestContext&)>
void Run(RequestContext& r) {
    RunTableCommand(r, Command);
}

constexpr Command kBlobFileCommands[] = {
    {520, "blob file upload", false, true, Run<Store>, false, true},
    {521, "blob file query", false, false, Run<Query>},
    {522, "blob file download", false, true, Run<Download>},
};

}  // namespace

const Command* FindBlobFileCommand(uint32_t code) noexcept {
    for (const Command& c : kBlobFileCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
