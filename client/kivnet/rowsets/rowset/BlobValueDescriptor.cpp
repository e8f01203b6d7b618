/*
 * Builds an MD5 fingerprint of a rowset, column by column, as rows are fed in, and packs it into a
 * tagged string. The constructor picks the columns and opens one running digest for each; AddRow
 * feeds them one row at a time in a fixed binary form, so two results match only if the rows came
 * in the same order. Blob and geometry values go through HashServerBlob, which blocks on a server
 * request and adds the digests found in the reply. Finish closes the running digests, so it is
 * called once, after the last AddRow.
 */
#include "kivnet/rowsets/rowset/BlobValueDescriptor.h"

#include <memory>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "platform/text/CodePages.h"

namespace kivnet {
namespace {

constexpr uint32_t kBlobDigestCommand = 546;

// The server's digest of one blob value, on the caller's thread.
class BlobDigestCommand final : public Request {
public:
    // The table goes in twice, as the node addressed and as the table of the executor context. The
    // session id is -1 cast to unsigned, that is 0xFFFFFFFF.
    explicit BlobDigestCommand(double tableId) {
        SetCommand(kBlobDigestCommand);
        SetNodeId(tableId);
        SetSessionId(static_cast<uint32_t>(-1));
        kiv::TExecutorContext context;
        context.table = tableId;
        SetContext(context);
        SetSynchronous(true);
    }
};

// Appends one tagged value to the text through a buffer of its own. The writer is flushed before
// the buffer is read, since bytes still staged in it would be missing from the output.
void Tag(std::string& out, uint8_t tag, const void* data, size_t size) {
    adt::MemoryBuffer buffer;
    adt::TaggedBufferWriter writer(buffer);
    writer.WriteTag(tag, data, static_cast<uint32_t>(size));
    writer.Flush();
    out.append(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

}  // namespace

BlobValueDescriptor::BlobValueDescriptor(RowsetMetadata& metadata, bool withRowIds, double basedTableId)
    : metadata_(metadata), basedTableId_(basedTableId) {
    const std::vector<FieldDescriptor>& fields = metadata.Fields();
    if (withRowIds) {
        // The row id is read one place past the last field: with 4 fields (0 to 3) its index is 4.
        // Its field_id and type keep their default of -1, and that type is what sends it to the
        // double branch in AddRow.
        Column& id = columns_.emplace_back();
        id.index = static_cast<int32_t>(fields.size());
        id.name = "PrimaryKey";
    }
    for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
        const FieldDescriptor& f = fields[static_cast<size_t>(i)];
        // Fields of type 11 and calculated fields other than kind 2 get no column. Kind 2 gets one
        // that AddRow feeds, but Finish leaves it out of the count, the overall digest and the
        // output.
        if (f.type == 11 || (f.calc_kind != 0 && f.calc_kind != 2)) continue;
        Column& c = columns_.emplace_back();
        c.index = i;
        c.field_id = f.id;
        c.type = f.type;
        c.server_calculated = f.calc_kind == 2;
        // The server finds a blob value by its row id, so without row ids no digest can be asked
        // for and HashServerBlob adds the null marker instead.
        c.server_digest = withRowIds && (f.type == 8 || f.type == 9 || f.type == 14);
        c.name = f.name;
    }
    for (Column& c : columns_) {
        c.md5 = EVP_MD_CTX_new();
        if (!c.md5 || EVP_DigestInit_ex(c.md5, EVP_md5(), nullptr) != 1) adt::ThrowBadAlloc();
    }
}

// Finish only finalises the column contexts and does not free them, so they are released here
// whether or not Finish ran.
BlobValueDescriptor::~BlobValueDescriptor() {
    for (Column& c : columns_) EVP_MD_CTX_free(c.md5);
}

void BlobValueDescriptor::Add(Column& column, const void* data, size_t size) {
    EVP_DigestUpdate(column.md5, data, size);
}

// Sends the field id (tag 5) and the row id (tag 7) to the server and blocks until the answer is
// there. Each 16-byte digest under tag 4 of the reply is added to the column in reply order; other
// tags are passed over. False means the request failed and the column digest was left as it was.
bool BlobValueDescriptor::HashServerBlob(Column& column, double tableId, double rowId, kiv::IError** error) {
    if (!column.server_digest) {
        Add(column, kNullMarker, sizeof kNullMarker);
        return true;
    }
    adt::MemoryBuffer body;
    {
        adt::TaggedBufferWriter writer(body);
        writer.WriteInt(5, column.field_id);
        writer.WriteTag(7, &rowId, 8);
        writer.Flush();
    }
    std::unique_ptr<Request, RequestDestroyer> request(new BlobDigestCommand(tableId));
    request->CopyBody(body.Data(), body.Size());
    request->ChangeState(Request::kPosted);
    // A finished wait alone is no success: the request may have ended in the failed state, so both
    // are tested before the reply is read.
    if (!request->WaitResult(true) || request->GetState() == Request::kFailed) {
        SetErrorOut(error, request->Message().c_str(), request->ExtraText().c_str(), request->Detailing().c_str());
        return false;
    }
    adt::MemoryBuffer reply;
    request->CopyResult(reply);
    adt::TaggedBufferReader reader(reply);
    bool any = false;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != 4) continue;
        uint8_t digest[16];
        reader.ReadFixed(digest, sizeof digest);
        Add(column, digest, sizeof digest);
        any = true;
    }
    if (!any) Add(column, kNullMarker, sizeof kNullMarker);
    return true;
}

// Counts the row before looking at it, so a missing row is part of the row total too. On false the
// columns before the failing one already hold this row's values and the later ones do not.
bool BlobValueDescriptor::AddRow(kiv::IDbRow* row, double rowId, kiv::IError** error) {
    ++rows_;
    for (Column& c : columns_) {
        if (!row) {
            Add(c, kNullMarker, sizeof kNullMarker);
            continue;
        }
        bool isNull = false;
        if (c.type == -1) {
            double value = 0;
            row->GetDouble(c.index, value, isNull);
            isNull ? Add(c, kNullMarker, sizeof kNullMarker) : Add(c, &value, 8);
            continue;
        }
        switch (c.type) {
            case 1: {
                int32_t value = 0;
                row->GetInt(c.index, value, isNull);
                if (!isNull) Add(c, &value, 4);
                break;
            }
            case 7: {
                int32_t value = 0;
                row->GetInt(c.index, value, isNull);
                // Any nonzero value becomes 1, so 1 and -1 give the same digest.
                const uint8_t flag = value != 0 ? 1 : 0;
                if (!isNull) Add(c, &flag, 1);
                break;
            }
            case 3:
            case 12:
            case 13: {
                std::u16string text;
                row->GetWideString(c.index, text, isNull);
                const std::string utf8 = kiv::platform::Utf16ToUtf8(text);
                // An empty text adds no bytes while a null one adds the three marker bytes after
                // the switch, which keeps the two apart.
                if (!isNull && !utf8.empty()) Add(c, utf8.data(), utf8.size());
                break;
            }
            case 8:
            case 9:
            case 14: {
                // For types 8 and 9 the inner row, where there is one, is asked through
                // CheckLoaded before the column state is read below. The interface obtained by
                // QueryInterface carries a reference and is released here.
                if (c.type != 14) {
                    IGetRowObject* object = nullptr;
                    if (row->QueryInterface(IGetRowObject::IID, reinterpret_cast<void**>(&object)) == kiv::S_OK &&
                        object) {
                        if (Row* inner = object->GetRowObject())
                            inner->CheckLoaded("GetBlobValueDescriptor", c.field_id);
                        object->Release();
                    }
                }
                // State 1: the column holds no value.
                isNull = row->GetColState(c.index) == 1;
                if (isNull) break;
                // Geometry (type 14) is asked of the metadata's own table, the other blob types of
                // the table given to the constructor.
                double tableId = basedTableId_;
                if (c.type == 14) metadata_.GetTableID(tableId);
                if (!HashServerBlob(c, tableId, rowId, error)) return false;
                break;
            }
            case 2:
            case 4:
            case 5:
            case 6:
            case 10: {
                double value = 0;
                row->GetDouble(c.index, value, isNull);
                if (!isNull) Add(c, &value, 8);
                break;
            }
            // An unknown type drops the column for good, as nothing sets the flag back. It is
            // noticed only on a row that exists, so a descriptor fed no such row still lists the
            // column.
            default: c.included = false; break;
        }
        if (isNull && !c.server_digest) Add(c, kNullMarker, sizeof kNullMarker);
    }
    return true;
}

// The byte 0xA7 gives "a7": 0xA7 >> 4 is 10, the letter a, and 0xA7 & 0x0F is 7.
void BlobValueDescriptor::AppendHexDigest(const uint8_t* digest, std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
}

std::string BlobValueDescriptor::Finish(const std::string& caption) {
    EVP_MD_CTX* overall = EVP_MD_CTX_new();
    if (!overall || EVP_DigestInit_ex(overall, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(overall);
        adt::ThrowBadAlloc();
    }
    int32_t described = 0;
    for (Column& c : columns_) {
        if (!c.included || c.server_calculated) continue;
        unsigned int length = 0;
        EVP_DigestFinal_ex(c.md5, c.digest, &length);
        // The overall digest runs over the raw 16 bytes of each column digest, not over their
        // hexadecimal text, and so depends on column order. With three columns of which one is
        // server-calculated it covers 32 bytes and described ends at 2.
        EVP_DigestUpdate(overall, c.digest, sizeof c.digest);
        ++described;
    }
    uint8_t total[16];
    unsigned int length = 0;
    EVP_DigestFinal_ex(overall, total, &length);
    EVP_MD_CTX_free(overall);
    std::string out;
    Tag(out, 8, caption.data(), caption.size());
    std::string hex;
    AppendHexDigest(total, hex);
    Tag(out, 1, hex.data(), hex.size());
    Tag(out, 6, &rows_, 4);
    Tag(out, 2, &described, 4);
    for (const Column& c : columns_) {
        // The same test as in the loop above, so the columns written agree with the count under
        // tag 2.
        if (!c.included || c.server_calculated) continue;
        Tag(out, 5, &c.field_id, 4);
        Tag(out, 3, c.name.data(), c.name.size());
        hex.clear();
        AppendHexDigest(c.digest, hex);
        Tag(out, 4, hex.data(), hex.size());
    }
    return out;
}

}  // namespace kivnet
