// The blob value descriptor of a rowset (IDbRowset GetBlobValueDescriptor): one MD5 digest per
// column over the values of the rows described and one over the column digests, so that a host
// can tell two data sets apart without comparing them value by value. Blob and geometry values
// are fingerprinted by the server's digest of each value (request 546), never by their content.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class RowsCache;
class RowsetMetadata;

class BlobValueDescriptor {
public:
    // The null marker added for a null value and for a value that could not be had.
    static constexpr uint8_t kNullMarker[3] = {0xF0, 0x00, 0x0F};

    // withRowIds: the row-id column comes first (a cursor whose records are not virtual, a table
    // not keyed by text). basedTableId: the table the blob values are asked of.
    BlobValueDescriptor(RowsetMetadata& metadata, bool withRowIds, double basedTableId);
    ~BlobValueDescriptor();
    BlobValueDescriptor(const BlobValueDescriptor&) = delete;
    BlobValueDescriptor& operator=(const BlobValueDescriptor&) = delete;

    // A row not there adds the null marker to every column. False, with the error, when a
    // server digest failed: the descriptor is not to be written then.
    bool AddRow(kiv::IDbRow* row, double rowId, kiv::IError** error);
    // The tagged output: 8 caption, 1 the overall digest, 6 the rows, 2 the column count, then per
    // column 5 field id, 3 name, 4 digest; digests in lower-case hexadecimal.
    std::string Finish(const std::string& caption);

    // The 16 bytes as 32 lower-case hexadecimal characters, high nibble first.
    static void AppendHexDigest(const uint8_t* digest, std::string& text);

private:
    struct Column {
        int32_t index = 0;
        int32_t field_id = -1;
        int32_t type = -1;
        bool server_calculated = false;
        EVP_MD_CTX* md5 = nullptr;
        uint8_t digest[16] = {};
        bool server_digest = false;
        bool included = true;
        std::string name;
    };
    void Add(Column& column, const void* data, size_t size);
    // The server's digests of one value (546) added; none adds the null marker.
    bool HashServerBlob(Column& column, double tableId, double rowId, kiv::IError** error);

    RowsetMetadata& metadata_;
    double basedTableId_;
    std::vector<Column> columns_;
    int32_t rows_ = 0;
};

}  // namespace kivnet
