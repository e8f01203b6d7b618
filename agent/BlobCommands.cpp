#include "agent/BlobCommands.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"

namespace kva {
namespace {

// A value cut without a limit of the client's (528 without tag 4) ends here.
constexpr uint32_t kHeaderBytes = 16384;

enum Status : uint8_t { kWhole = 0, kCurrent = 1, kCut = 2, kNoValue = 0xFF };

struct Identity {
    int32_t mode = 0;
    double table = 0;
    double row = 0;
    int32_t field = 0;
};

Identity ReadIdentity(const std::string& raw) {
    if (raw.size() != 24) throw MalformedBody();
    Identity id;
    std::memcpy(&id.mode, raw.data(), 4);
    std::memcpy(&id.table, raw.data() + 4, 8);
    std::memcpy(&id.row, raw.data() + 12, 8);
    std::memcpy(&id.field, raw.data() + 20, 4);
    return id;
}

// The stored value of the identity's blob field as the caller may read it (the table check makes
// sure the tables are there); nothing for an unknown row. The header names the table's database
// or the table itself (a history reader asks with the table it reads).
std::optional<DataTables::StoredBlob> Value(RequestContext& r, const Identity& id) {
    const TableDescription table = ReadableTable(r, id.table);
    const double named = r.Header().nodeId;
    if (static_cast<double>(table.database) != named && static_cast<double>(table.node) != named)
        throw TreeError("Узел " + std::to_string(table.node) + " не найден");
    const FieldDescription* field = table.Field(id.field);
    if (!field ||
        (field->type != fieldtype::kBlob && field->type != fieldtype::kBlobFile && field->type != fieldtype::kGeometry))
        throw MalformedBody();
    return r.Server().tables->BlobValue(table, id.row, id.field);
}

// The value in parts of about 256 KiB after the status byte; the first part goes as soon as it
// is made.
void SendValue(RequestContext& r, uint8_t status, const std::string& bytes, size_t length) {
    size_t at = 0;
    std::string part(1, static_cast<char>(status));
    do {
        const size_t n = std::min(length - at, kTablePartBytes - part.size());
        part.append(bytes, at, n);
        at += n;
        r.Part(part);
        part.clear();
    } while (at < length);
    r.End();
}

// 33: raw body = the identity; the reply is the value's bytes (none for no value).
void RawValue(RequestContext& r) {
    const Identity id = ReadIdentity(r.Body());
    const std::optional<DataTables::StoredBlob> blob = Value(r, id);
    const std::string none;
    const std::string& bytes = blob && blob->bytes ? *blob->bytes : none;
    if (bytes.empty()) {
        r.End();
        return;
    }
    for (size_t at = 0; at < bytes.size(); at += kTablePartBytes)
        r.Part(std::string_view(bytes).substr(at, kTablePartBytes));
    r.End();
}

// 100 and 528: a status byte, then the value (cut at the limit when it is given, and for 528
// always: at 16,384 bytes without one).
void TaggedValue(RequestContext& r) {
    const RequestBody body(r.Body());
    const std::string* raw = body.Find(3);
    if (!raw) throw MalformedBody();
    const Identity id = ReadIdentity(*raw);
    const std::optional<uint32_t> limit = body.Value<uint32_t>(4);
    const std::optional<uint32_t> size = body.Value<uint32_t>(1);
    const std::optional<uint32_t> checksum = body.Value<uint32_t>(2);
    const std::optional<DataTables::StoredBlob> blob = Value(r, id);
    if (!blob || !blob->bytes) {
        SendValue(r, kNoValue, {}, 0);
        return;
    }
    const std::string& bytes = *blob->bytes;
    if (size && checksum && *size == bytes.size()) {
        const uLong adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                    static_cast<uInt>(bytes.size()));
        if (static_cast<uint32_t>(adler) == *checksum) {
            SendValue(r, kCurrent, {}, 0);
            return;
        }
    }
    std::optional<uint32_t> cut = limit;
    if (r.Header().command == 528 && !cut) cut = kHeaderBytes;
    if (cut && *cut < bytes.size()) {
        SendValue(r, kCut, bytes, *cut);
        return;
    }
    SendValue(r, kWhole, bytes, bytes.size());
}

// 525: raw body = the identity; the reply is the value's length in 8 bytes (0 for no value).
void ValueLength(RequestContext& r) {
    const Identity id = ReadIdentity(r.Body());
    const std::optional<DataTables::StoredBlob> blob = Value(r, id);
    int64_t length = 0;
    if (blob && blob->bytes)
        length = static_cast<int64_t>(blob->bytes->size());
    else if (blob && blob->length >= 0)
        length = blob->length;
    r.Part(std::string_view(reinterpret_cast<const char*>(&length), 8));
    r.End();
}

// 546: header id = the table; body 5 the field (4 bytes), 7 the row (8 bytes). Reply: 4 the MD5
// of the stored value (16 bytes); nothing for a null value, a row kva does not have, or a blob
// file whose bytes kva does not keep.
void ValueDigest(RequestContext& r) {
    const RequestBody body(r.Body());
    const auto fieldId = body.Required<int32_t>(5);
    const auto row = body.Required<double>(7);
    const TableDescription table = ReadableTable(r, r.Header().nodeId);
    const FieldDescription* field = table.Field(fieldId);
    if (!field ||
        (field->type != fieldtype::kBlob && field->type != fieldtype::kBlobFile && field->type != fieldtype::kGeometry))
        throw MalformedBody();
    const std::optional<DataTables::StoredBlob> blob = r.Server().tables->BlobValue(table, row, fieldId);
    TagStream out;
    if (blob && blob->bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(blob->bytes->data(), blob->bytes->size(), digest, &length, EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5");
        out.Bytes(4, std::string(reinterpret_cast<const char*>(digest), length));
    }
    r.Part(out.Take());
    r.End();
}

template <void (*Command)(RequestContext&)>
void Run(RequestContext& r) {
    RunTableCommand(r, Command);
}

constexpr Command kBlobCommands[] = {
    {33, "blob value", false, false, Run<RawValue>},
    {100, "blob value by copy", false, false, Run<TaggedValue>},
    {525, "blob value length", false, false, Run<ValueLength>},
    {528, "blob value header", false, false, Run<TaggedValue>},
    {546, "blob value digest", false, false, Run<ValueDigest>},
};

}  // namespace

const Command* FindBlobCommand(uint32_t code) noexcept {
    for (const Command& c : kBlobCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
