/*
 * Serialises a rowset's field list and its rows into nested tagged data. WriteFieldList describes
 * the fields; WriteRow writes one row as its key followed by a nested block of values. Inside that
 * block WriteFields walks the metadata in order and hands each value to WriteValue, or to
 * WriteBlobFile for blob files, which go out in chunks closed by a SHA-1 digest. The packer keeps
 * a reference to the metadata, which must outlive it.
 */
#include "kivnet/rowsets/rowset/RowPacker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// Some numbers occur twice because a tag is read by its nesting level: 10 is a field's id inside
// the field list but the block of values in a row, and 12 is a type in the list but a blob chunk
// among the values.
enum : uint8_t {
    kFieldList = 1,
    kFieldIdTag = 1,
    kListFieldId = 10,
    kNull = 2,
    kInteger = 3,
    kNumber = 4,
    kText = 5,
    kDate = 6,
    kBlobText = 7,
    kWideText = 8,
    kGeometry = 9,
    kFields = 10,
    kBlobIdentity = 11,
    kBlobChunkTag = 12,
    kBlobDigest = 13,
    kKind = 27,
    kMaxLength = 14,
    kType = 12,
    kRepeated = 56,
    kKeyValue = 4,
};
constexpr int32_t kBlobFileType = 9;

// A failed getter raises its error's text, or a plain one.
[[noreturn]] void RaiseRowError(kiv::IError* error, const char* what) {
    // The message is copied before the error is released, since its text may go with it.
    std::string text = error && error->GetMessage() ? error->GetMessage() : what;
    if (error) error->Release();
    throw adt::Exception(text.c_str());
}

// Frees the digest context on every way out, including an exception from the writer in the middle
// of a blob.
struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

RowPacker::RowPacker(RowsetMetadata& metadata, const kiv::TRowsetPackRecordParams* params) : metadata_(metadata) {
    // Without parameters, or with an empty filter, filter_ stays empty, which WriteFields takes as
    // all fields.
    if (!params || params->fieldFilterCount <= 0 || !params->fieldFilter) return;
    for (int32_t i = 0; i < params->fieldFilterCount; ++i) filter_.insert(params->fieldFilter[i]);
}

void RowPacker::WriteFieldList(adt::TaggedWriter& out) const {
    adt::MemoryTaggedWriter list;
    list.WriteInt(kKind, metadata_.GetKind());
    // The filter is not applied here: the list names every field of the metadata, calculated ones
    // too.
    for (const FieldDescriptor& field : metadata_.Fields()) {
        list.WriteInt(kListFieldId, field.id);
        list.WriteInt(kType, field.type);
        list.WriteInt(kMaxLength, field.max_length);
        if (field.tag56) list.WriteTag(kRepeated, nullptr, 0);
    }
    list.Flush();
    out.WriteNested(kFieldList, list);
}

// The row's key as a double, read from the column the metadata gives for field id -1. It is 0 when
// both kind and key kind are 1, and also when the key is null.
double RowPacker::KeyValue(kiv::IDbRow& row) const {
    if (metadata_.GetKind() == 1 && metadata_.KeyKind() == 1) return 0;
    int32_t index = -1;
    metadata_.IndexOfFieldID(-1, index);
    double value = 0;
    bool isNull = false;
    row.GetDouble(index, value, isNull);
    return isNull ? 0 : value;
}

// The values are gathered in memory and the key is read before anything goes to the output, so a
// getter that throws leaves no half-written row there.
void RowPacker::WriteRow(kiv::IDbRow& row, double rowId, adt::TaggedWriter& out) const {
    adt::MemoryTaggedWriter fields;
    WriteFields(row, rowId, fields);
    fields.Flush();
    const double key = KeyValue(row);
    out.WriteTag(kKeyValue, &key, 8);
    out.WriteNested(kFields, fields);
}

void RowPacker::WriteFields(kiv::IDbRow& row, double rowId, adt::TaggedWriter& out) const {
    const std::vector<FieldDescriptor>& fields = metadata_.Fields();
    for (int32_t index = 0; index < static_cast<int32_t>(fields.size()); ++index) {
        const FieldDescriptor& field = fields[static_cast<size_t>(index)];
        if (field.calc_kind != 0) continue;
        // A field marked tag56 is written under tag 10 whatever the filter says, and a second time
        // when the filter lets it through. With a filter of only field 5, a marked field 7 appears
        // just as tag 10 with id 7 and its value.
        if (filter_.empty() || filter_.count(field.id) != 0) {
            out.WriteInt(kFieldIdTag, field.id);
            if (field.type == kBlobFileType) {
                // The null tag goes out ahead of any blob file. For a null blob it is all that
                // follows the field id; otherwise identity, chunks and digest come after it.
                out.WriteTag(kNull, nullptr, 0);
                WriteBlobFile(row, index, field.id, rowId, out);
            } else {
                WriteValue(row, index, field.type, out);
            }
        }
        if (field.tag56) {
            out.WriteInt(kFields, field.id);
            WriteValue(row, index, field.type, out);
        }
    }
}

// A case that writes its value returns; one that finds null breaks out to the null tag at the end,
// as does an unknown type. Types 0 and 11 write nothing at all, so the field id before them stands
// alone.
void RowPacker::WriteValue(kiv::IDbRow& row, int32_t index, int32_t type, adt::TaggedWriter& out) {
    bool isNull = false;
    switch (type) {
        case 0:
        case 11: return;
        case 1:
        case 7: {
            int32_t value = 0;
            row.GetInt(index, value, isNull);
            if (isNull) break;
            out.WriteTag(kInteger, &value, 4);
            return;
        }
        case -1:
        case 2:
        case 5:
        case 6:
        case 10: {
            double value = 0;
            row.GetDouble(index, value, isNull);
            if (isNull) break;
            out.WriteTag(kNumber, &value, 8);
            return;
        }
        case 4: {
            double value = 0;
            row.GetDateTime(index, value, isNull);
            if (isNull) break;
            out.WriteTag(kDate, &value, 8);
            return;
        }
        case 3:
        case 12:
        case 8:
        case 9:
        case 14: {
            std::vector<uint8_t> bytes;
            kiv::IError* error = nullptr;
            if (!row.GetTextBytes(index, bytes, &isNull, &error)) RaiseRowError(error, "GetTextBytes");
            // A getter that succeeds may still hand back an error object, which is released and
            // not raised.
            if (error) error->Release();
            if (isNull) break;
            // Types 3 and 12 become tag 5, type 14 becomes tag 9, and types 8 and 9 become tag 7.
            const uint8_t tag = type == 3 || type == 12 ? kText : type == 14 ? kGeometry : kBlobText;
            out.WriteTag(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
            return;
        }
        case 13: {
            std::u16string text;
            row.GetWideString(index, text, isNull);
            if (isNull) break;
            adt::String compact;
            adt::WideToCompactText(text.c_str(), compact);
            out.WriteTag(kWideText, compact.c_str(), compact.Length());
            return;
        }
        default: break;
    }
    out.WriteTag(kNull, nullptr, 0);
}

void RowPacker::WriteBlobFile(kiv::IDbRow& row, int32_t index, int32_t fieldId, double rowId, adt::TaggedWriter& out) {
    kiv::IBlobReader* reader = nullptr;
    bool isNull = false;
    // A null blob ends quietly even if the getter returned false; a failure without the null flag
    // raises. A reader handed out along with either is released first.
    if (!row.GetBlob(index, &reader, isNull) || isNull || !reader) {
        if (reader) reader->Release();
        if (isNull) return;
        throw adt::Exception("GetBlob");
    }
    // From here on the reader is released on return and on exception alike.
    std::unique_ptr<kiv::IBlobReader, void (*)(kiv::IBlobReader*)> held(reader,
                                                                        [](kiv::IBlobReader* r) { r->Release(); });
    reader->Wait();
    const void* data = nullptr;
    int32_t size = 0;
    kiv::IError* error = nullptr;
    if (!reader->GetData(data, size, &error)) RaiseRowError(error, "GetData");
    if (error) error->Release();
    // Three doubles, 24 bytes in all: the table id, the field id and the row id. The table id is
    // asked of the row itself and takes the first place.
    double identity[3] = {0, static_cast<double>(fieldId), rowId};
    row.GetTableID(identity[0]);
    out.WriteTag(kBlobIdentity, identity, sizeof identity);
    DigestContext digest;
    if (!digest.ctx || EVP_DigestInit_ex(digest.ctx, EVP_sha1(), nullptr) != 1) adt::ThrowBadAlloc();
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t total = size > 0 ? static_cast<uint32_t>(size) : 0;
    uint32_t done = 0;
    // The body runs at least once, so an empty blob still gives one chunk of length 0. A blob of
    // two and a half times kBlobChunk gives two full chunks and a half one. The digest takes the
    // same pieces in the same order and so covers the whole content.
    do {
        const uint32_t piece = std::min(kBlobChunk, total - done);
        out.WriteTag(kBlobChunkTag, bytes + done, piece);
        EVP_DigestUpdate(digest.ctx, bytes + done, piece);
        // The staged bytes go on after each chunk: a large blob is not held twice.
        out.Flush();
        done += piece;
    } while (done < total);
    uint8_t sha1[20];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.ctx, sha1, &length);
    out.WriteTag(kBlobDigest, sha1, sizeof sha1);
}

}  // namespace kivnet
